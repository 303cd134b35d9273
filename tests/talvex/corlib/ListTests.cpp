// List`1: growth, the checks of its arguments, versions and enumeration, and its layout.
#include "tests/talvex/corlib/CorlibTest.h"
#include <cstdlib>
#include <cstring>
#include "talvex/TalvexInternal.h"

using ListTest = CorlibTest;

namespace
{
    // Copies the list out through get_Count and get_Item, so comparisons see the items a caller
    // would see and no spare room in the store.
    std::vector<int32_t> Items(TalvexList<int32_t>* list)
    {
        std::vector<int32_t> items;
        for (int32_t i = 0; i < TalvexList_get_Count(list); ++i)
            items.push_back(TalvexList_get_Item(list, i));
        return items;
    }
}

namespace
{
    // A full collection every `interval` allocations for one test, then what the
    // environment asked for again.
    struct ListGCStressScope
    {
        explicit ListGCStressScope(uint64_t interval) { TalvexSetGCStressInterval(interval); }
        ~ListGCStressScope()
        {
            // The destructor reads the environment again instead of saving the earlier interval.
            // With the variable unset it passes 0.
            const char* stress = getenv("TALVEX_GC_STRESS");
            TalvexSetGCStressInterval(stress != nullptr ? strtoull(stress, nullptr, 10) : 0);
        }
    };

    // Every byte of the store past the list's size is zero.
    template<typename T>
    bool TailIsClear(TalvexList<T>* list)
    {
        // Works on raw bytes, so it serves numbers and references alike. An int32_t list with 3
        // items in a store of 4 has bytes 12 to 15 checked.
        const char* items = list->_items->Elements();
        size_t end = list->_items->length * sizeof(T);
        for (size_t at = static_cast<size_t>(list->_size) * sizeof(T); at < end; ++at)
            if (items[at] != 0)
                return false;
        return true;
    }

    // Dropped arrays full of junk, so the collector hands out dirty blocks next.
    void LeaveDirtyBlocks(intptr_t length)
    {
        // The length counts items and memset wants bytes, hence the sizeof. No array is kept after
        // its fill, so each can be collected at once.
        for (int i = 0; i < 4; ++i)
            memset(TalvexArrayNewPlainOf<int32_t>(length)->Elements(), 0x5A, static_cast<size_t>(length) * sizeof(int32_t));
    }
}

// Adds 600 items to a number list and a string list. At each growth of the number list it checks
// that all earlier items are intact and that the unused end of both stores is zero, even when the
// new store comes from a dirty block.
TEST_F(ListTest, GrowingKeepsTheItemsAndLeavesTheRestOfTheStoreClear)
{
    // The first round runs with an interval of 0 and the second with 16, so in the second round
    // collections also fall in the middle of adds.
    for (uint64_t stress : { 0u, 16u })
    {
        SCOPED_TRACE(stress);
        // Declared inside the loop, so its destructor runs at the end of each round, and also when
        // a failed ASSERT leaves the test early.
        ListGCStressScope scope(stress);

        // The handles keep both lists alive through the collections, and each pass fetches its
        // pointers from them again.
        TalvexGCHandle numbersHandle = TalvexGCHandleNew(TalvexList_New<int32_t>(), false);
        TalvexGCHandle stringsHandle = TalvexGCHandleNew(TalvexList_New<TalvexString*>(), false);
        for (int32_t i = 0; i < 600; ++i)
        {
            auto* numbers = static_cast<TalvexList<int32_t>*>(TalvexGCHandleGetTarget(numbersHandle));
            auto* strings = static_cast<TalvexList<TalvexString*>*>(TalvexGCHandleGetTarget(stringsHandle));
            // Before this add the list holds i items, so a store of exactly that length is full
            // and the add must grow it. At i = 0 the store has length 0, so the first add grows
            // too.
            bool grows = static_cast<uintptr_t>(i) == numbers->_items->length;
            // The junk has to be made before the add, since the add is what asks for the new
            // store.
            if (grows)
                LeaveDirtyBlocks(i * 2 + 16);
            // The value i * 7 + 1 is never zero, so an item lost in the copy cannot pass for a
            // cleared slot.
            TalvexList_Add(numbers, i * 7 + 1);
            TalvexList_Add(strings, TalvexInt32_ToString(i));
            if (!grows)
                continue;
            // A full collection right after the growth shows that the strings are reachable
            // through the new store before they are read back.
            TalvexGCCollect();
            ASSERT_TRUE(TailIsClear(numbers)) << "after growing to " << numbers->_items->length;
            ASSERT_TRUE(TailIsClear(strings)) << "after growing to " << strings->_items->length;
            // The bound includes i, so the item added in this pass is checked along with the older
            // ones.
            for (int32_t k = 0; k <= i; ++k)
            {
                ASSERT_EQ(TalvexList_get_Item(numbers, k), k * 7 + 1);
                ASSERT_EQ(U(TalvexList_get_Item(strings, k)), std::to_string(k));
            }
        }
        // ToArray fills its whole copy.
        auto* numbers = static_cast<TalvexList<int32_t>*>(TalvexGCHandleGetTarget(numbersHandle));
        TalvexArrayOf<int32_t>* copy = TalvexList_ToArray(numbers);
        // The copy is as long as the count, 600, and not as long as the store, which may have
        // spare room. Its last item is 599 * 7 + 1 = 4194.
        ASSERT_EQ(TalvexArrayLength(copy), 600u);
        EXPECT_EQ(TalvexArrayGet(copy, 599), 599 * 7 + 1);
        TalvexGCHandleFree(numbersHandle);
        TalvexGCHandleFree(stringsHandle);
    }
}

// Reads the metadata of two list classes. Both answer to the same name, namespace and image, yet
// they are separate classes with the same four fields in the same order.
TEST_F(ListTest, IntAndStringListsAreClassesOfOneNameWithItemsAsTheSecondField)
{
    TalvexClass* ints = TalvexClassOf<TalvexList<int32_t>>();
    TalvexClass* strings = TalvexClassOf<TalvexList<TalvexString*>>();
    ASSERT_NE(ints, nullptr);
    ASSERT_NE(strings, nullptr);
    EXPECT_NE(ints, strings);
    for (TalvexClass* klass : { ints, strings })
    {
        EXPECT_STREQ(TalvexClassGetName(klass), "List`1");
        EXPECT_STREQ(TalvexClassGetNamespace(klass), "System.Collections.Generic");
        EXPECT_STREQ(TalvexImageGetName(TalvexClassGetImage(klass)), "mscorlib");
        // An ASSERT, because the lines below index fields 0 to 3 and would have nothing to read if
        // there were fewer.
        ASSERT_EQ(TalvexClassGetFieldCount(klass), 4u);
        EXPECT_STREQ(TalvexFieldGetName(TalvexClassGetField(klass, 0)), "_emptyArray");
        EXPECT_TRUE((TalvexFieldGetFlags(TalvexClassGetField(klass, 0)) & kTalvexFieldStatic) != 0);
        EXPECT_STREQ(TalvexFieldGetName(TalvexClassGetField(klass, 1)), "_items");
        EXPECT_STREQ(TalvexFieldGetName(TalvexClassGetField(klass, 2)), "_size");
        EXPECT_STREQ(TalvexFieldGetName(TalvexClassGetField(klass, 3)), "_version");
        // The size must sit exactly one pointer after the items, so a change to the field order or
        // a field put between them fails here.
        EXPECT_EQ(TalvexFieldGetOffset(TalvexClassGetField(klass, 2)), TalvexFieldGetOffset(TalvexClassGetField(klass, 1)) + sizeof(void*));
    }
    // In the int list the items field is typed as the one-dimensional array of Int32, and not as
    // an array of some general element.
    EXPECT_EQ(TalvexTypeGetClass(TalvexFieldGetType(TalvexClassGetField(ints, 1))), TalvexArrayClassGet(TalvexGetPrimitiveClass(kTalvexTypeI4), 1));
}

// One list passes through all the edits in turn, so each expected sequence follows from the one
// before it.
TEST_F(ListTest, AddInsertRemoveAndSearchKeepOrder)
{
    TalvexList<int32_t>* list = TalvexList_New<int32_t>();
    EXPECT_EQ(TalvexList_get_Capacity(list), 0);
    for (int32_t i = 0; i < 10; ++i)
        TalvexList_Add(list, i);
    EXPECT_EQ(TalvexList_get_Count(list), 10);
    // The capacity started at 0 and is 16 after ten adds, so the store grows ahead of the count
    // instead of by one slot at a time.
    EXPECT_EQ(TalvexList_get_Capacity(list), 16);
    TalvexList_Insert(list, 0, 100);
    // After the insert at 0 the count is 11, so index 11 is the end: inserting at the count is
    // allowed and appends.
    TalvexList_Insert(list, 11, 200);
    // Index 5 holds 4 here, because the 100 in front moved each number up by one. The next line
    // removes 7 by value, not by index.
    TalvexList_RemoveAt(list, 5);
    EXPECT_TRUE(TalvexList_Remove(list, 7));
    EXPECT_FALSE(TalvexList_Remove(list, 42));
    EXPECT_EQ(Items(list), (std::vector<int32_t>{ 100, 0, 1, 2, 3, 5, 6, 8, 9, 200 }));
    EXPECT_EQ(TalvexList_IndexOf(list, 8), 7);
    EXPECT_TRUE(TalvexList_Contains(list, 200));
    // Takes out three items from index 1, which are 0, 1 and 2, and leaves 100, 3, 5, 6, 8, 9, 200
    // to be reversed.
    TalvexList_RemoveRange(list, 1, 3);
    TalvexList_Reverse(list);
    EXPECT_EQ(Items(list), (std::vector<int32_t>{ 200, 9, 8, 6, 5, 3, 100 }));
    TalvexList_Sort(list);
    EXPECT_EQ(Items(list), (std::vector<int32_t>{ 3, 5, 6, 8, 9, 100, 200 }));
    TalvexArrayOf<int32_t>* array = TalvexList_ToArray(list);
    EXPECT_EQ(array->length, 7u);
    EXPECT_EQ(TalvexArrayGet(array, 6), 200);
    // The list is its own source: it must append the 7 items it had at the start, even if its
    // store is replaced on the way.
    TalvexList_AddRange(list, list);
    EXPECT_EQ(TalvexList_get_Count(list), 14);
    // Index 6 is the last item of the first half and index 7 the first of the appended half, so
    // the pair 200, 3 shows the seam.
    EXPECT_EQ(Items(TalvexList_GetRange(list, 6, 2)), (std::vector<int32_t>{ 200, 3 }));
    TalvexList_Clear(list);
    EXPECT_EQ(TalvexList_get_Count(list), 0);
}

// RemoveAt's shift at every size around its block sizes, and over a few distances: each byte
// lands where memmove puts it, and nothing outside the block is touched.
TEST(ListShift, EverySizeMovesAsMemmoveDoes)
{
    for (size_t bytes = 0; bytes <= 600; ++bytes)
        for (size_t distance : { 1, 4, 12, 16, 40 })
        {
            // The layout is 16 guard bytes, the gap of `distance` bytes, the block to move, and 16
            // more guard bytes. The move goes from offset 16 + distance down to offset 16.
            std::vector<uint8_t> expected(16 + distance + bytes + 16);
            // Since 7 is odd, the pattern repeats only after 256 bytes, so a byte taken from a
            // nearby wrong place shows up as a difference.
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] = static_cast<uint8_t>(i * 7 + 3);
            // The copy must be taken before memmove changes the first buffer, so that both moves
            // start from the same bytes.
            std::vector<uint8_t> actual = expected;
            // Source and destination overlap whenever the block is longer than the distance, which
            // memcpy would not allow.
            memmove(expected.data() + 16, expected.data() + 16 + distance, bytes);
            TalvexListDetail::ShiftDown(actual.data() + 16, actual.data() + 16 + distance, bytes);
            // Comparing the whole buffers covers the guards as well as the block, so a write
            // before or after it fails too.
            ASSERT_EQ(expected, actual) << bytes << " bytes down by " << distance;
        }
}

// Follows the version counter and the vacated slots through removals, refused calls, a growing add
// and a wrap of the counter.
TEST_F(ListTest, RemoveAtShiftsTheRestMovesTheVersionAndClearsAVacatedReference)
{
    TalvexList<int32_t>* numbers = TalvexList_New<int32_t>();
    TalvexList<TalvexString*>* strings = TalvexList_New<TalvexString*>();
    for (int32_t i = 0; i < 6; ++i)
    {
        TalvexList_Add(numbers, i);
        TalvexList_Add(strings, TalvexInt32_ToString(i));
    }
    // Taken before the removals, so it remembers an old version and must refuse to move once they
    // are done.
    TalvexListEnumerator<int32_t>* walker = TalvexList_GetEnumerator(numbers);
    // From 0 to 5, index 5 drops the 5, index 0 drops the 0, and index 2 of the remaining 1, 2, 3,
    // 4 drops the 3. That leaves 1, 2, 4.
    for (int32_t index : { 5, 0, 2 })   // the last, the first, one inside
    {
        SCOPED_TRACE(index);
        const int32_t version = numbers->_version;
        TalvexList_RemoveAt(numbers, index);
        TalvexList_RemoveAt(strings, index);
        EXPECT_EQ(numbers->_version, version + 1);
        EXPECT_TRUE(TailIsClear(strings));   // the collector must not see a moved-out reference
    }
    EXPECT_EQ(Items(numbers), (std::vector<int32_t>{ 1, 2, 4 }));
    ASSERT_EQ(TalvexList_get_Count(strings), 3);
    EXPECT_EQ(U(TalvexList_get_Item(strings, 2)), "4");
    EXPECT_EQ(RaisedClass([&] { TalvexListEnumerator_MoveNext(walker); }), "System.InvalidOperationException");

    // A refused index changes nothing.
    const int32_t version = numbers->_version;
    // With three items, 3 is the first index past the end and -1 lies below the range. Both must
    // be refused before the version or an item changes.
    for (int32_t index : { 3, -1 })
        EXPECT_EQ(RaisedClass([&] { TalvexList_RemoveAt(numbers, index); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(numbers->_version, version);
    EXPECT_EQ(Items(numbers), (std::vector<int32_t>{ 1, 2, 4 }));
    TalvexList_Add(numbers, 9);
    EXPECT_EQ(numbers->_version, version + 1);
    EXPECT_EQ(Items(numbers), (std::vector<int32_t>{ 1, 2, 4, 9 }));

    // An item taken from the list's own store while the add grows it; the growing add moves
    // the version by one too.
    TalvexList_set_Capacity(numbers, 4);
    // Read after the capacity is set, so the check below measures the add alone. The capacity of 4
    // equals the count, which forces that add to grow.
    const int32_t beforeGrowth = numbers->_version;
    // Slot 3 holds 9, so the list must end in 9, 9. The value has to survive the change of store.
    TalvexList_Add(numbers, TalvexArrayAt(numbers->_items, 3));
    EXPECT_EQ(Items(numbers), (std::vector<int32_t>{ 1, 2, 4, 9, 9 }));
    EXPECT_EQ(numbers->_version, beforeGrowth + 1);

    // The version wraps as an int32_t does, and the size beside it is untouched by the wrap.
    for (int32_t last : { INT32_MAX, -1 })
    {
        numbers->_version = last;
        TalvexList_Add(numbers, 7);
        // The expected value is added as unsigned, because signed overflow is undefined in C++.
        // INT32_MAX becomes INT32_MIN, and -1 becomes 0.
        EXPECT_EQ(numbers->_version, static_cast<int32_t>(static_cast<uint32_t>(last) + 1u));
        // Looks the new item up through the count, so a carry from the version into the size would
        // make this fail.
        EXPECT_EQ(TalvexList_get_Item(numbers, TalvexList_get_Count(numbers) - 1), 7);
    }
    EXPECT_EQ(TalvexList_get_Count(numbers), 7);
}

// The strings passed to the searches are new objects, so the matches rest on their text.
TEST_F(ListTest, StringListsCompareByValue)
{
    TalvexList<TalvexString*>* names = TalvexList_New<TalvexString*>();
    TalvexList_Add(names, S("pear"));
    TalvexList_Add(names, S("Apple"));
    TalvexList_Add(names, nullptr);
    TalvexList_Add(names, S("apple"));
    // The answer is 3 and not 1, so "Apple" does not match: the search respects case. A null can
    // be searched for like any other item.
    EXPECT_EQ(TalvexList_IndexOf(names, S("apple")), 3);
    EXPECT_EQ(TalvexList_IndexOf(names, static_cast<TalvexString*>(nullptr)), 2);
    TalvexList_Sort(names);
    // Null sorts first, and "apple" comes before "Apple". Ordering by character code would put the
    // capital first, since 'A' is 0x41 and 'a' is 0x61.
    EXPECT_EQ(TalvexList_get_Item(names, 0), nullptr);
    EXPECT_EQ(U(TalvexList_get_Item(names, 1)), "apple");
    EXPECT_EQ(U(TalvexList_get_Item(names, 2)), "Apple");
    EXPECT_EQ(U(TalvexList_get_Item(names, 3)), "pear");
}

TEST_F(ListTest, BadArgumentsRaiseTheirExceptions)
{
    TalvexList<int32_t>* list = TalvexList_New<int32_t>();
    TalvexList_Add(list, 1);
    // The list holds one item, so index 1, equal to the count, is the nearest index that must be
    // refused.
    EXPECT_EQ(RaisedBy([&] { TalvexList_get_Item(list, 1); }),
              "System.ArgumentOutOfRangeException: Index was out of range. Must be non-negative and less than the size of the collection.\nParameter name: index");
    EXPECT_EQ(RaisedClass([&] { TalvexList_get_Item(list, -1); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { TalvexList_set_Item(list, 1, 5); }), "System.ArgumentOutOfRangeException");
    // Insert accepts an index equal to the count, so index 1 would be valid here. The test uses 3,
    // which lies past it.
    EXPECT_EQ(RaisedClass([&] { TalvexList_Insert(list, 3, 5); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { TalvexList_RemoveAt(list, 1); }), "System.ArgumentOutOfRangeException");
    // Neither number is out of range by itself, but two items from index 0 exceed the count of 1.
    // That raises ArgumentException, not the out-of-range kind.
    EXPECT_EQ(RaisedClass([&] { TalvexList_RemoveRange(list, 0, 2); }), "System.ArgumentException");
    EXPECT_EQ(RaisedClass([&] { TalvexList_New<int32_t>(-1); }), "System.ArgumentOutOfRangeException");
    // A capacity of 0 is below the count of 1 and would have to drop an item, so it is refused.
    EXPECT_EQ(RaisedClass([&] { TalvexList_set_Capacity(list, 0); }), "System.ArgumentOutOfRangeException");
    // The cast names the array form of AddRange, which elsewhere takes a list. A null source
    // raises ArgumentNullException, while a null list in the next check raises
    // NullReferenceException.
    EXPECT_EQ(RaisedClass([&] { TalvexList_AddRange(list, static_cast<TalvexArrayOf<int32_t>*>(nullptr)); }), "System.ArgumentNullException");
    EXPECT_EQ(RaisedClass([] { TalvexList_Add(static_cast<TalvexList<int32_t>*>(nullptr), 1); }), "System.NullReferenceException");
    // Objects have no default order.
    TalvexList<TalvexObject*>* objects = TalvexList_New<TalvexObject*>();
    // Two objects are needed, because a list with one item can be sorted without comparing
    // anything.
    TalvexList_Add(objects, TalvexObjectNew(TalvexGetObjectClass()));
    TalvexList_Add(objects, TalvexObjectNew(TalvexGetObjectClass()));
    EXPECT_EQ(RaisedClass([&] { TalvexList_Sort(objects); }), "System.InvalidOperationException");
}

TEST_F(ListTest, EnumeratorsSeeEveryItemAndFailAfterAChange)
{
    TalvexList<int32_t>* list = TalvexList_New<int32_t>();
    for (int32_t i = 1; i <= 3; ++i)
        TalvexList_Add(list, i * 10);
    TalvexListEnumerator<int32_t>* enumerator = TalvexList_GetEnumerator(list);
    std::vector<int32_t> seen;
    while (TalvexListEnumerator_MoveNext(enumerator))
        seen.push_back(TalvexListEnumerator_get_Current(enumerator));
    EXPECT_EQ(seen, (std::vector<int32_t>{ 10, 20, 30 }));
    // A finished enumerator keeps answering false instead of raising or starting again.
    EXPECT_FALSE(TalvexListEnumerator_MoveNext(enumerator));

    // Through the IEnumerator interface, as a coroutine or reflection would walk it.
    enumerator = TalvexList_GetEnumerator(list);
    // The interface slots are found by position: 0 is used as MoveNext and 1 as Current.
    const TalvexMethod* moveNext = TalvexGetInterfaceMethod(enumerator, TalvexClassOf<TalvexIEnumerator>(), 0);
    const TalvexMethod* current = TalvexGetInterfaceMethod(enumerator, TalvexClassOf<TalvexIEnumerator>(), 1);
    TalvexObject* exception = nullptr;
    // The invoke hands a managed exception back through its last argument, so the lambda raises it
    // again for RaisedClass to catch. Current must fail here because MoveNext has not run yet.
    EXPECT_EQ(RaisedClass([&] { TalvexObject* r = TalvexRuntimeInvoke(current, enumerator, nullptr, &exception); if (exception) TalvexRaiseException(exception); (void)r; }),
              "System.InvalidOperationException");
    TalvexObject* moved = TalvexRuntimeInvoke(moveNext, enumerator, nullptr, &exception);
    // The variable is shared with the refused call above, so this passes only if a successful
    // invoke leaves null in it.
    ASSERT_EQ(exception, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(TalvexObjectUnbox(moved)));
    TalvexObject* boxed = TalvexRuntimeInvoke(current, enumerator, nullptr, &exception);
    ASSERT_NE(boxed, nullptr);
    // The invoke returns an object, so the int arrives boxed and has to be unboxed before it can
    // be compared.
    EXPECT_EQ(*static_cast<int32_t*>(TalvexObjectUnbox(boxed)), 10);

    // foreach over the list as an IEnumerable.
    EXPECT_TRUE(TalvexClassIsSubclassOf(TalvexClassOf<TalvexList<int32_t>>(), TalvexClassOf<TalvexIEnumerable>(), true));
    const TalvexMethod* getEnumerator = TalvexGetInterfaceMethod(list, TalvexClassOf<TalvexIEnumerable>(), 0);
    TalvexObject* walker = TalvexRuntimeInvoke(getEnumerator, list, nullptr, &exception);
    ASSERT_NE(walker, nullptr);
    EXPECT_TRUE(TalvexClassIsSubclassOf(walker->klass, TalvexClassOf<TalvexIEnumerator>(), true));

    // The enumerator stands on the first item with more to come, so the failure below is due to
    // the add and not to reaching the end.
    TalvexList_Add(list, 40);
    EXPECT_EQ(RaisedBy([&] { TalvexListEnumerator_MoveNext(enumerator); }),
              "System.InvalidOperationException: Collection was modified; enumeration operation may not execute.");
}

// Adds 1000 freshly made strings to a list held by a handle, collects three times, and reads the
// first and last back.
TEST_F(ListTest, ItemsHeldOnlyByAListSurviveCollections)
{
    TalvexList<TalvexString*>* list = TalvexList_New<TalvexString*>();
    TalvexGCHandle handle = TalvexGCHandleNew(list, false);
    // The local pointer is dropped and the list is fetched through the handle for each add, so the
    // handle is what keeps it alive.
    list = nullptr;
    for (int32_t i = 0; i < 1000; ++i)
        TalvexList_Add(static_cast<TalvexList<TalvexString*>*>(TalvexGCHandleGetTarget(handle)), TalvexString_Concat(S("item "), TalvexInt32_ToString(i)));
    for (int round = 0; round < 3; ++round)
        TalvexGCCollect();
    list = static_cast<TalvexList<TalvexString*>*>(TalvexGCHandleGetTarget(handle));
    EXPECT_EQ(U(TalvexList_get_Item(list, 999)), "item 999");
    EXPECT_EQ(U(TalvexList_get_Item(list, 0)), "item 0");
    TalvexGCHandleFree(handle);
}

namespace
{
    // The walk may report its finds in several calls, so the counts are added up in the int behind
    // userData.
    void CountReported(TalvexObject** objects, int count, void* userData)
    {
        (void)objects;
        *static_cast<int*>(userData) += count;
    }
}

TEST_F(ListTest, TheReachabilityWalkFollowsAListsItemsAndADictionarysValues)
{
    TalvexList<TalvexObject*>* list = TalvexList_New<TalvexObject*>();
    for (int i = 0; i < 5; ++i)
        TalvexList_Add(list, TalvexObjectNew(TalvexClassOf<TalvexRandom>()));
    // The list is nested as a dictionary value, so the walk has to go from the table to the list
    // and from there to its items.
    auto* table = TalvexDictionary_New<TalvexString*, TalvexList<TalvexObject*>*>();
    TalvexDictionary_Add(table, S("randoms"), list);
    int reported = 0;
    TalvexLivenessWalk* walk = TalvexLivenessBegin(TalvexClassOf<TalvexRandom>(), 2, &CountReported, &reported);
    TalvexLivenessFromRoot(table, walk);
    TalvexLivenessEnd(walk);
    // The five randoms are counted, but not the key, the list or the table itself, since the walk
    // was asked for the TalvexRandom class.
    EXPECT_EQ(reported, 5);
}

TEST_F(ListTest, ListsOfCheckedReferencesHoldAndCompareTheirTargets)
{
    using Ref = TalvexRef<TalvexRandom>;
    TalvexList<Ref>* list = TalvexList_New<Ref>();
    Ref first = TalvexRandom_New(1);
    TalvexList_Add(list, first);
    // A null may be stored, searched for and read back without an exception. The exception comes
    // when the missing reference is used.
    TalvexList_Add(list, nullptr);
    EXPECT_EQ(TalvexList_IndexOf(list, first), 0);
    EXPECT_EQ(TalvexList_IndexOf(list, nullptr), 1);
    Ref missing = TalvexList_get_Item(list, 1);
    // Get hands over the bare null and the called method raises, while the next check raises from
    // the arrow operator itself.
    EXPECT_EQ(RaisedClass([&] { TalvexRandom_Next(missing.Get()); }), "System.NullReferenceException");
    EXPECT_EQ(RaisedClass([&] { (void)missing->inext; }), "System.NullReferenceException");
    EXPECT_EQ(TalvexList_get_Item(list, 0)->inextp, 21);
}
