// Queue`1, Stack`1, Hashtable and StringBuilder.
#include "tests/talvex/corlib/CorlibTest.h"

using CollectionTest = CorlibTest;

// Each round adds three values and takes two, so the queue nets one entry a round. After 50 rounds
// 150 values went in and 100 came out: next is 150, expected is 100, and the queue holds 100 to
// 149. The checks below are written in terms of these two counters.
TEST_F(CollectionTest, QueueIsFirstInFirstOutAcrossGrowthAndWrapAround)
{
    TalvexQueue<int32_t>* queue = TalvexQueue_New<int32_t>();
    int32_t next = 0;
    int32_t expected = 0;
    // Interleaved so the ring wraps before it grows.
    for (int round = 0; round < 50; ++round)
    {
        for (int i = 0; i < 3; ++i)
            TalvexQueue_Enqueue(queue, next++);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(TalvexQueue_Dequeue(queue), expected++);
    }
    EXPECT_EQ(TalvexQueue_get_Count(queue), 50);
    EXPECT_EQ(TalvexQueue_Peek(queue), expected);
    EXPECT_TRUE(TalvexQueue_Contains(queue, next - 1));
    // 0 was the first value dequeued, so finding it would mean the search also reads slots of the
    // ring that are no longer in use.
    EXPECT_FALSE(TalvexQueue_Contains(queue, 0));
    TalvexArrayOf<int32_t>* items = TalvexQueue_ToArray(queue);
    EXPECT_EQ(TalvexArrayGet(items, 0), expected);
    EXPECT_EQ(TalvexArrayGet(items, 49), next - 1);
    // The walk starts at the oldest entry, 100, and must end with walked equal to next, 150. The
    // equality after the loop catches a walk that stops early, which the check inside the loop
    // can't see.
    TalvexQueueEnumerator<int32_t>* walker = TalvexQueue_GetEnumerator(queue);
    int32_t walked = expected;
    while (TalvexQueueEnumerator_MoveNext(walker))
        ASSERT_EQ(TalvexQueueEnumerator_get_Current(walker), walked++);
    EXPECT_EQ(walked, next);
    walker = TalvexQueue_GetEnumerator(queue);
    // Any change to the queue invalidates an enumerator taken before it, even one that has not
    // moved yet. MoveNext must raise rather than walk the changed ring.
    TalvexQueue_Enqueue(queue, 0);
    EXPECT_EQ(RaisedClass([&] { TalvexQueueEnumerator_MoveNext(walker); }), "System.InvalidOperationException");
    TalvexQueue_Clear(queue);
    EXPECT_EQ(RaisedBy([&] { TalvexQueue_Dequeue(queue); }), "System.InvalidOperationException: Queue empty.");
    EXPECT_EQ(RaisedClass([&] { TalvexQueue_Peek(queue); }), "System.InvalidOperationException");
}

TEST_F(CollectionTest, StackIsLastInFirstOut)
{
    TalvexStack<TalvexString*>* stack = TalvexStack_New<TalvexString*>();
    for (const char* word : { "a", "b", "c", "d", "e" })
        TalvexStack_Push(stack, S(word));
    EXPECT_EQ(TalvexStack_get_Count(stack), 5);
    EXPECT_EQ(U(TalvexStack_Peek(stack)), "e");
    EXPECT_EQ(U(TalvexStack_Pop(stack)), "e");
    // The array is in pop order, so index 0 is the top of the stack. With "e" popped that is "d",
    // and the enumerator gives the same order.
    EXPECT_EQ(U(TalvexArrayGet(TalvexStack_ToArray(stack), 0)), "d");
    // The string searched for comes from a second call of S, not from the stack, so the match is
    // meant to rest on the text.
    EXPECT_TRUE(TalvexStack_Contains(stack, S("a")));
    std::string walked;
    TalvexStackEnumerator<TalvexString*>* walker = TalvexStack_GetEnumerator(stack);
    while (TalvexStackEnumerator_MoveNext(walker))
        walked += U(TalvexStackEnumerator_get_Current(walker));
    EXPECT_EQ(walked, "dcba");
    while (TalvexStack_get_Count(stack) > 0)
        TalvexStack_Pop(stack);
    EXPECT_EQ(RaisedBy([&] { TalvexStack_Pop(stack); }), "System.InvalidOperationException: Stack empty.");
}

TEST_F(CollectionTest, HashtableKeysCompareByValueAndMissingKeysReadAsNull)
{
    TalvexHashtable* table = TalvexHashtable_New();
    TalvexHashtable_Add(table, S("time"), TalvexBox<float>(1.5f));
    TalvexHashtable_set_Item(table, TalvexBox<int32_t>(3), S("three"));
    // Setting an existing key replaces its value, so the count stays 2. The boxed float becomes a
    // boxed double, and the check below must therefore unbox it as double: the static_cast does
    // not check the type in the box.
    TalvexHashtable_set_Item(table, S("time"), TalvexBox<double>(2.0));
    EXPECT_EQ(TalvexHashtable_get_Count(table), 2);
    EXPECT_EQ(*static_cast<double*>(TalvexObjectUnbox(TalvexHashtable_get_Item(table, S("time")))), 2.0);
    EXPECT_EQ(U(static_cast<TalvexString*>(TalvexHashtable_get_Item(table, TalvexBox<int32_t>(3)))), "three");
    EXPECT_EQ(TalvexHashtable_get_Item(table, S("missing")), nullptr);
    EXPECT_TRUE(TalvexHashtable_ContainsValue(table, S("three")));
    // Unlike set_Item, Add refuses a key that is already present. The null value plays no part in
    // this; only a null key is refused, as the next check shows.
    EXPECT_EQ(RaisedBy([&] { TalvexHashtable_Add(table, S("time"), nullptr); }),
              "System.ArgumentException: Item has already been added. Key in dictionary: 'time'  Key being added: 'time'");
    EXPECT_EQ(RaisedClass([&] { TalvexHashtable_set_Item(table, nullptr, nullptr); }), "System.ArgumentNullException");

    TalvexHashtableEnumerator* enumerator = TalvexHashtable_GetEnumerator(table);
    int entries = 0;
    while (TalvexHashtableEnumerator_MoveNext(enumerator))
    {
        TalvexObject* boxed = TalvexHashtableEnumerator_get_Current(enumerator);
        EXPECT_EQ(boxed->klass, TalvexClassOf<TalvexDictionaryEntry>());
        ++entries;
    }
    EXPECT_EQ(entries, 2);
    EXPECT_EQ(TalvexList_get_Count(TalvexHashtable_get_Keys(table)), 2);
    // The second Remove finds no such key and must pass quietly. The first has already changed the
    // table, which is what makes the old enumerator raise below, although it had run to its end.
    TalvexHashtable_Remove(table, S("time"));
    TalvexHashtable_Remove(table, S("time"));
    EXPECT_FALSE(TalvexHashtable_ContainsKey(table, S("time")));
    EXPECT_EQ(RaisedClass([&] { TalvexHashtableEnumerator_MoveNext(enumerator); }), "System.InvalidOperationException");
}

TEST_F(CollectionTest, StringBuilderEditsItsText)
{
    TalvexStringBuilder* builder = TalvexStringBuilder_New();
    TalvexStringBuilder_Append(builder, S("Score: "));
    // The argument's C++ type picks the overload: int32_t is written as digits, char16_t as one
    // character and bool as "True". The explicit int32_t keeps that choice visible.
    TalvexStringBuilder_Append(builder, int32_t(1200));
    TalvexStringBuilder_Append(builder, u'/');
    TalvexStringBuilder_Append(builder, 0.25f);
    TalvexStringBuilder_Append(builder, true);
    TalvexStringBuilder_AppendLine(builder);
    TalvexStringBuilder_AppendFormat(builder, S("[{0,3}]"), TalvexBox<int32_t>(7));
    EXPECT_EQ(U(TalvexStringBuilder_ToString(builder)), "Score: 1200/0.25True\n[  7]");
    for (int i = 0; i < 100; ++i)
        TalvexStringBuilder_Append(builder, u'x');
    // The text so far has 26 characters: 7 for "Score: ", 4 for "1200", 1 for the slash, 4 for
    // "0.25", 4 for "True", 1 for the newline and 5 for "[  7]". The 100 added ones make 126.
    EXPECT_EQ(TalvexStringBuilder_get_Length(builder), 126);
    // The edits build on each other, so their order matters: cutting to 5 leaves "Score", the
    // insert gives ">> Score", the replacement ">> Core", and removing one character "> Core".
    TalvexStringBuilder_set_Length(builder, 5);
    TalvexStringBuilder_Insert(builder, 0, S(">> "));
    TalvexStringBuilder_Replace(builder, S("Sc"), S("C"));
    TalvexStringBuilder_Remove(builder, 0, 1);
    EXPECT_EQ(U(TalvexStringBuilder_ToString(builder)), "> Core");
    EXPECT_EQ(U(TalvexStringBuilder_ToString(builder, 2, 4)), "Core");
    TalvexStringBuilder_set_Chars(builder, 0, u'<');
    EXPECT_EQ(TalvexStringBuilder_get_Chars(builder, 0), u'<');
    TalvexStringBuilder_Clear(builder);
    EXPECT_EQ(U(TalvexStringBuilder_ToString(builder)), "");

    // These range checks need the builder empty, as Clear left it: index 0 is then already outside
    // the text, and position 1 lies beyond the end for Insert.
    EXPECT_EQ(RaisedClass([&] { TalvexStringBuilder_get_Chars(builder, 0); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { TalvexStringBuilder_Remove(builder, 0, 1); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { TalvexStringBuilder_Insert(builder, 1, S("a")); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { TalvexStringBuilder_set_Length(builder, -1); }), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { TalvexStringBuilder_Replace(builder, S(""), S("a")); }), "System.ArgumentException");
    EXPECT_EQ(RaisedClass([] { TalvexStringBuilder_Append(static_cast<TalvexStringBuilder*>(nullptr), u'a'); }), "System.NullReferenceException");
}
