// Strings, arrays, boxing, literals and the checked operations of compiled code.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "tests/talvex/TestClasses.h"
#include "talvex/TalvexContainers.h"

using TalvexObjectTest = TalvexTest;

// Each case is converted to UTF-16 and back, and the text that comes back differs from the input
// just where the bytes were malformed, because a replaced sequence returns as the encoding of
// U+FFFD.
TEST_F(TalvexObjectTest, StringsConvertBetweenUtf8AndUtf16)
{
    // The byte count is given beside the pointer since strlen would stop at an embedded NUL, and
    // the expected results are string objects so that comparison covers their full length.
    struct Case { const char* utf8; size_t bytes; std::u16string utf16; std::string back; };
    const Case cases[] = {
        { "", 0, u"", "" },
        { "Ghost", 5, u"Ghost", "Ghost" },
        { "caf\xc3\xa9", 5, u"caf\u00e9", "caf\xc3\xa9" },
        { "\xe5\xb9\xbd\xe9\x9c\x8a", 6, u"\u5e7d\u970a", "\xe5\xb9\xbd\xe9\x9c\x8a" },
        { "\xf0\x9f\x91\xbb!", 5, u"\U0001F47B!", "\xf0\x9f\x91\xbb!" },          // a surrogate pair
        { "a\0b", 3, std::u16string(u"a\0b", 3), std::string("a\0b", 3) },        // an embedded NUL with a length
        { "x\xff" "y", 3, u"x\uFFFDy", "x\xef\xbf\xbdy" },                        // invalid UTF-8
        { "\xc3", 1, u"\uFFFD", "\xef\xbf\xbd" },                                 // cut short
        { "\xed\xa0\x80", 3, u"\uFFFD\uFFFD\uFFFD", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" }, // an encoded surrogate
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.back);
        // The length counts bytes, not characters: the accented case passes 5 bytes and must give
        // 4 UTF-16 units, while the surrogate pair case passes 5 bytes and gives 3.
        TalvexString* string = TalvexStringNewLength(c.utf8, static_cast<uint32_t>(c.bytes));
        ASSERT_NE(string, nullptr);
        EXPECT_EQ(TalvexObjectGetClass(string), TalvexGetStringClass());
        EXPECT_EQ(std::u16string(TalvexStringChars(string), TalvexStringLength(string)), c.utf16);
        // The unit just past the reported length has to be a terminator that the length leaves
        // out, so the characters can also be read as a NUL-terminated string.
        EXPECT_EQ(TalvexStringChars(string)[TalvexStringLength(string)], u'\0');
        EXPECT_EQ(TalvexStringToUtf8(string), c.back);
    }
    EXPECT_EQ(TalvexStringLength(TalvexStringNew("Ghost")), 5);
    // A null C string gives a null managed string, not an empty one. The way back maps null to
    // empty text, so a round trip cannot tell the two apart.
    EXPECT_EQ(TalvexStringNew(nullptr), nullptr);
    EXPECT_EQ(TalvexStringToUtf8(nullptr), "");

    // 0xD800 opens a surrogate pair that the following b cannot complete. The conversion replaces
    // that one unit and must still keep the b after it.
    const char16_t lone[] = { u'a', 0xD800, u'b' };
    // The expected literal is split before b because b is a hex digit and would otherwise be read
    // as part of the escape.
    EXPECT_EQ(TalvexStringToUtf8(TalvexStringNewUtf16(lone, 3)), "a\xef\xbf\xbd" "b");
}

// Comparing pointers instead of text is what shows that a literal is made once; two equal strings
// at different addresses would fail here.
TEST_F(TalvexObjectTest, StringLiteralsAreCreatedOnceByIndex)
{
    uint32_t hello = TalvexRegisterStringLiteral("Hello");
    uint32_t world = TalvexRegisterStringLiteral("World");
    EXPECT_NE(hello, world);
    TalvexString* first = TalvexGetStringLiteral(hello);
    EXPECT_EQ(TalvexStringToUtf8(first), "Hello");
    EXPECT_EQ(TalvexGetStringLiteral(hello), first);
    EXPECT_EQ(TalvexStringToUtf8(TalvexGetStringLiteral(world)), "World");
    // The collection sits between two lookups of one index, so a literal that was freed or made
    // again shows up as another address or as damaged text.
    TalvexGCCollect();
    EXPECT_EQ(TalvexGetStringLiteral(hello), first);
    EXPECT_EQ(TalvexStringToUtf8(first), "Hello");
}

// Literals are kept in blocks of growing size: indices on both sides of block edges keep their
// own strings, made once, through collections and from several threads at once.
TEST_F(TalvexObjectTest, StringLiteralsAcrossBlocksAndThreads)
{
    // Registration receives bare c_str() pointers, so the texts have static storage and outlive
    // the test for a table that may go on using those pointers.
    static std::vector<std::string> texts;
    texts.clear();
    for (int i = 0; i < 300; ++i)
        texts.push_back("literal " + std::to_string(i));
    // Registration starts after the last push_back. Growth of the vector can move its strings,
    // which would invalidate pointers taken earlier.
    std::vector<uint32_t> indices;
    for (const std::string& text : texts)
        indices.push_back(TalvexRegisterStringLiteral(text.c_str()));
    // The literals are held in a vector the collector can see, so that keeping them does not hang
    // on pointers in memory it does not scan.
    TalvexGCVector<TalvexString*> first(indices.size(), nullptr);
    std::vector<std::thread> threads;
    // The workers just count mismatches, atomically, and the one check on the total waits until
    // they have been joined.
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // A thread has to attach before it touches managed objects and detach before it ends.
            // Without the attachment, object creation raises InvalidOperationException.
            TalvexThread* attached = TalvexThreadAttach();
            for (size_t k = 0; k < indices.size(); ++k)
            {
                // 7 and 300 share no factor, so the walk visits each index exactly once, and the
                // offset starts the threads at 0, 31, 62 and 93. Thread 1 goes 31, 38, 45 and so
                // on, which makes threads meet at literals others may be creating.
                const size_t i = (k * 7 + size_t(t) * 31) % indices.size();
                if (TalvexStringToUtf8(TalvexGetStringLiteral(indices[i])) != texts[i])
                    ++mismatches;
            }
            TalvexThreadDetach(attached);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
    // The addresses are recorded after the threads have ended and compared again after a
    // collection: the same address means the literal was not made twice, the same text that its
    // memory was not reused.
    for (size_t i = 0; i < indices.size(); ++i)
        first[i] = TalvexGetStringLiteral(indices[i]);
    TalvexGCCollect();
    for (size_t i = 0; i < indices.size(); ++i)
    {
        EXPECT_EQ(TalvexGetStringLiteral(indices[i]), first[i]) << i;
        EXPECT_EQ(TalvexStringToUtf8(first[i]), texts[i]) << i;
    }
}

TEST_F(TalvexObjectTest, ArraysAreZeroedAndNegativeLengthsOverflow)
{
    TalvexArray* numbers = TalvexArrayNew(TalvexGetPrimitiveClass(kTalvexTypeI4), 1000);
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(TalvexArrayLength(numbers), 1000u);
    // A one-dimensional array made this way carries no bounds record; its length alone describes
    // it.
    EXPECT_EQ(numbers->bounds, nullptr);
    // Array classes are shared per element class and rank, so comparing class pointers is enough
    // to compare array types.
    EXPECT_EQ(TalvexObjectGetClass(numbers), TalvexArrayClassGet(TalvexGetPrimitiveClass(kTalvexTypeI4), 1));
    for (uintptr_t i = 0; i < 1000; ++i)
        ASSERT_EQ(*reinterpret_cast<int32_t*>(TalvexArrayAddress(numbers, 4, i)), 0);

    TalvexArray* vectors = TalvexArrayNew(TalvexClassOf<TestVector3>(), 3);
    // The address is the index scaled by the element size the caller passes in, so that size must
    // match the array's real element class. The expected offset is cast to a signed type because a
    // pointer difference is signed.
    EXPECT_EQ(TalvexArrayAddress(vectors, sizeof(TestVector3), 2) - vectors->Elements(), 2 * static_cast<long>(sizeof(TestVector3)));
    EXPECT_EQ(TalvexArrayLength(TalvexArrayNew(TalvexClassOf<TestActor>(), 0)), 0u);
    // The length of a null array reads as 0 and raises nothing, unlike element access through
    // TalvexArrayGet, which raises NullReferenceException on null.
    EXPECT_EQ(TalvexArrayLength(nullptr), 0u);

    EXPECT_EQ(RaisedBy([] { TalvexArrayNew(TalvexClassOf<TestActor>(), -1); }),
              "System.OverflowException: Arithmetic operation resulted in an overflow.");
    // INTPTR_MAX eight-byte elements need more bytes than a pointer-sized integer can count, so
    // the length must be refused before such a product is used. It is reported as out of memory,
    // while a negative length is an overflow.
    EXPECT_EQ(RaisedBy([] { TalvexArrayNew(TalvexGetPrimitiveClass(kTalvexTypeR8), INTPTR_MAX); }),
              "System.OutOfMemoryException: Array dimensions exceeded supported range.");
}

// Plain arrays make no promise about their initial elements, so the test writes the vectors before
// it reads them and checks just the header on a fresh block.
TEST_F(TalvexObjectTest, PlainValueArraysAreTypedUnscannedAndFallBackForReferences)
{
    TalvexArrayOf<TestVector3>* vectors = TalvexArrayNewPlainOf<TestVector3>(4);
    ASSERT_NE(vectors, nullptr);
    EXPECT_EQ(TalvexArrayLength(vectors), 4u);
    // The header must be set up even when the elements are not cleared: words left over from an
    // earlier object would be taken for a real bounds or monitor pointer.
    EXPECT_EQ(vectors->bounds, nullptr);
    EXPECT_EQ(vectors->monitor, nullptr);
    EXPECT_EQ(TalvexObjectGetClass(vectors), TalvexArrayClassGet(TalvexClassOf<TestVector3>(), 1));
    for (intptr_t i = 0; i < 4; ++i)
        TalvexArrayAt(vectors, i) = TestVector3 { float(i), 1.0f, 2.0f };
    TalvexGCCollect();   // the block stays while referenced, values intact
    EXPECT_EQ(TalvexArrayGet(vectors, 3).x, 3.0f);
    EXPECT_EQ(TalvexArrayLength(TalvexArrayNewPlainOf<TestVector3>(0)), 0u);

    // Elements that may hold references get the ordinary, cleared block.
    TalvexArray* actors = TalvexArrayNewPlainValues(TalvexClassOf<TestActor>(), 3);
    EXPECT_EQ(TalvexObjectGetClass(actors), TalvexArrayClassGet(TalvexClassOf<TestActor>(), 1));
    // A stale word in a reference slot would look like an object pointer to the collector, which
    // is why these slots must read null although the caller asked for a plain array.
    for (uintptr_t i = 0; i < 3; ++i)
        EXPECT_EQ(reinterpret_cast<TalvexObject**>(actors->Elements())[i], nullptr);

    EXPECT_EQ(RaisedBy([] { TalvexArrayNewPlainValues(TalvexClassOf<TestVector3>(), -1); }),
              "System.OverflowException: Arithmetic operation resulted in an overflow.");
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that leaves the rest of the message open.
    EXPECT_EQ(RaisedBy([] { TalvexArrayNewPlainValues(nullptr, 1); }).rfind("System.ArgumentNullException", 0), 0u);
}

TEST_F(TalvexObjectTest, TailClearedArraysClearOnlyWhatTheCallerDoesNotFill)
{
    // Blocks the collector hands out again are dirty: fill and drop same-sized arrays first,
    // so a tail left uncleared shows up as the junk pattern.
    const intptr_t length = 300;   // past the small-array carving, a block of its own
    // The first number is how many elements the caller says it will fill, the second the first
    // index that must read zero. Out-of-range claims are clamped: -5 acts as 0 and clears
    // everything, 307 acts as 300 and clears nothing.
    struct Case { intptr_t filled; intptr_t cleared; };
    const Case cases[] = { { 100, 100 }, { 0, 0 }, { length, length }, { -5, 0 }, { length + 7, length } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.filled);
        // Which block the allocator hands out is not fixed, so several rounds with eight dirtied
        // arrays raise the chance that the new array lands on a dirty one.
        for (int round = 0; round < 4; ++round)
        {
            // The arrays are dropped as soon as they are filled, so the next collection can free
            // them. An element that was not cleared would read 0x5A5A5A5A.
            for (int junk = 0; junk < 8; ++junk)
                memset(TalvexArrayNewPlainOf<int32_t>(length)->Elements(), 0x5A, length * sizeof(int32_t));
            TalvexGCCollect();
            TalvexArrayOf<int32_t>* array = TalvexArrayNewTailClearedOf<int32_t>(length, c.filled);
            ASSERT_EQ(TalvexArrayLength(array), static_cast<uintptr_t>(length));
            EXPECT_EQ(array->bounds, nullptr);
            EXPECT_EQ(array->monitor, nullptr);
            EXPECT_EQ(TalvexObjectGetClass(array), TalvexArrayClassGet(TalvexGetPrimitiveClass(kTalvexTypeI4), 1));
            // The head of the array is left unchecked because its content is up to the caller. For
            // the first case the loop covers elements 100 to 299.
            for (intptr_t i = c.cleared; i < length; ++i)
                ASSERT_EQ(TalvexArrayGet(array, i), 0) << "element " << i;
        }
    }

    // Elements the collector scans come fully cleared, the filled part included.
    TalvexArray* actors = TalvexArrayNewTailCleared(TalvexClassOf<TestActor>(), 3, 2);
    EXPECT_EQ(TalvexObjectGetClass(actors), TalvexArrayClassGet(TalvexClassOf<TestActor>(), 1));
    // Slots 0 and 1 were declared as filled by the caller and must still be null, since a
    // collection could scan the array before the caller gets to fill them.
    for (uintptr_t i = 0; i < 3; ++i)
        EXPECT_EQ(reinterpret_cast<TalvexObject**>(actors->Elements())[i], nullptr);

    EXPECT_EQ(RaisedBy([] { TalvexArrayNewTailCleared(TalvexGetPrimitiveClass(kTalvexTypeI4), -1, 0); }),
              "System.OverflowException: Arithmetic operation resulted in an overflow.");
    EXPECT_EQ(RaisedBy([] { TalvexArrayNewTailCleared(TalvexGetPrimitiveClass(kTalvexTypeR8), INTPTR_MAX, 0); }),
              "System.OutOfMemoryException: Array dimensions exceeded supported range.");
    EXPECT_EQ(RaisedBy([] { TalvexArrayNewTailCleared(nullptr, 1, 0); }).rfind("System.ArgumentNullException", 0), 0u);
}

TEST_F(TalvexObjectTest, CheckedArrayAccessRaisesForBadIndexesAndWrongElementClasses)
{
    TalvexArrayOf<int32_t>* numbers = TalvexArrayNewOf<int32_t>(3);
    TalvexArrayAt(numbers, 2) = 9;
    EXPECT_EQ(TalvexArrayGet(numbers, 2), 9);
    // The indexes are one below the first element, one past the last, and the most negative value,
    // which would overflow if it were scaled to a byte offset before the check.
    for (intptr_t index : { intptr_t(-1), intptr_t(3), INTPTR_MIN })
        EXPECT_EQ(RaisedBy([&] { TalvexArrayGet(numbers, index); }), "System.IndexOutOfRangeException: Index was outside the bounds of the array.");
    // The cast gives the template an element type to deduce, which a bare nullptr lacks.
    EXPECT_EQ(RaisedBy([] { TalvexArrayGet(static_cast<TalvexArrayOf<int32_t>*>(nullptr), 0); }), "System.NullReferenceException");

    // An Enemy[] seen as an Actor[] accepts enemies and null, not plain actors.
    TalvexArrayOf<TestActor*>* enemies = TalvexArrayCast<TestActor*>(TalvexArrayNewOf<TestEnemy*>(2));
    TestEnemy* enemy = Make<TestEnemy>();
    TalvexArraySet<TestActor*>(enemies, 0, enemy);
    TalvexArraySet<TestActor*>(enemies, 1, nullptr);
    EXPECT_EQ(TalvexArrayGet(enemies, 0), enemy);
    TestActor* actor = Make<TestActor>();
    // The C++ types permit this store, so the run-time check is the one thing that keeps an Actor
    // out of an array whose other users expect enemies.
    EXPECT_EQ(RaisedBy([&] { TalvexArraySet<TestActor*>(enemies, 1, actor); }),
              "System.ArrayTypeMismatchException: Attempted to access an element as a type incompatible with the array.");
    EXPECT_EQ(RaisedBy([&] { TalvexArraySet<TestActor*>(enemies, 2, enemy); }), "System.IndexOutOfRangeException: Index was outside the bounds of the array.");

    TalvexArrayOf<TalvexRef<TestIDamageable>>* damageables = TalvexArrayNewOf<TalvexRef<TestIDamageable>>(1);
    // The check takes no index and stores nothing, so it can be tested apart from the bounds
    // check.
    TalvexArrayStoreCheck(damageables, actor);  // interfaces count
    EXPECT_EQ(RaisedBy([&] { TalvexArrayStoreCheck(damageables, TalvexStringNew("no")); }).substr(0, 37), "System.ArrayTypeMismatchException: At");

    // The untyped array API hands an array on only as the element type it really has.
    TalvexObject* untyped = numbers;
    // A successful cast returns the same array without copying, so writes through either pointer
    // reach the same elements.
    EXPECT_EQ(TalvexArrayCast<int32_t>(untyped), numbers);
    EXPECT_EQ(RaisedBy([&] { TalvexArrayCast<double>(untyped); }),
              "System.InvalidCastException: Unable to cast object of type 'System.Int32[]' to type 'System.Double[]'.");
    // Enemy[] to Actor[] is allowed, the other direction is not, even though this array holds
    // nothing but null. The array's class decides, not its content.
    EXPECT_EQ(RaisedBy([&] { TalvexArrayCast<TestEnemy*>(TalvexArrayNewOf<TestActor*>(1)); }).substr(0, 28), "System.InvalidCastException:");

    // A jagged array holds arrays: string[][] takes string[] elements, and nothing else.
    TalvexArrayOf<TalvexArrayOf<TalvexString*>*>* rows = TalvexArrayNewOf<TalvexArrayOf<TalvexString*>*>(2);
    // The expected class is built in two steps of rank 1, an array of string[] and not a string
    // array of rank 2.
    EXPECT_EQ(TalvexObjectGetClass(rows), TalvexArrayClassGet(TalvexArrayClassGet(TalvexGetStringClass(), 1), 1));
    TalvexArrayOf<TalvexString*>* row = TalvexArrayNewOf<TalvexString*>(1);
    TalvexArraySet(rows, 0, row);
    EXPECT_EQ(TalvexArrayGet(rows, 0), row);
    TalvexObject* rowsUntyped = rows;
    EXPECT_EQ(TalvexArrayCast<TalvexArrayOf<TalvexString*>*>(rowsUntyped), rows);
    EXPECT_EQ(RaisedBy([&] { TalvexArrayStoreCheck(rows, TalvexStringNew("no")); }).substr(0, 37), "System.ArrayTypeMismatchException: At");
}

TEST_F(TalvexObjectTest, CastsLetNullAndInstancesThroughAndRaiseOtherwise)
{
    TestEnemy* enemy = Make<TestEnemy>();
    TalvexObject* asObject = enemy;
    EXPECT_EQ(TalvexCast<TestActor>(asObject), enemy);
    EXPECT_EQ(TalvexCast<TestEnemy>(nullptr), nullptr);
    // TalvexAs answers a failed cast with null where TalvexCast raises, so its result has to be
    // tested before use.
    EXPECT_EQ(TalvexAs<TestBoss>(asObject), nullptr);
    EXPECT_EQ(TalvexObjectIsInstance(asObject, TalvexClassOf<TestIDamageable>()), asObject);
    EXPECT_EQ(TalvexObjectIsInstance(nullptr, TalvexClassOf<TestActor>()), nullptr);
    TalvexRef<TalvexObject> checked = asObject;
    EXPECT_TRUE(TalvexCast<TestActor>(checked) == enemy);
    EXPECT_FALSE(TalvexAs<TestBoss>(checked));
    EXPECT_EQ(RaisedBy([&] { TalvexCast<TestBoss>(checked); }).substr(0, 28), "System.InvalidCastException:");
    // The message names the object's run-time class, Game.Enemy, although the pointer is typed as
    // a plain object.
    EXPECT_EQ(RaisedBy([&] { TalvexCast<TestBoss>(asObject); }),
              "System.InvalidCastException: Unable to cast object of type 'Game.Enemy' to type 'Game.Boss'.");
    EXPECT_EQ(RaisedBy([&] { TalvexObjectCastChecked(TalvexStringNew("x"), TalvexClassOf<TestIDamageable>()); }),
              "System.InvalidCastException: Unable to cast object of type 'System.String' to type 'Game.IDamageable'.");
}

TEST_F(TalvexObjectTest, CheckedReferencesRaiseOnNull)
{
    // The null is written out because this type is trivially default constructible: a local
    // without an initialiser would hold an undefined pointer.
    TalvexRef<TestActor> none = nullptr;
    EXPECT_EQ(RaisedBy([&] { none->health = 1; }), "System.NullReferenceException");
    EXPECT_EQ(RaisedBy([&] { (*none).health = 1; }), "System.NullReferenceException");
    TalvexRef<TestActor> some = Make<TestActor>();
    some->health = 3;
    EXPECT_EQ(some.Get()->health, 3);

    // A reference field of a managed object: zero is null, and the natural spelling
    // through it raises instead of crashing.
    static_assert(std::is_trivially_default_constructible_v<TalvexRef<TestActor>> && sizeof(TalvexRef<TestActor>) == sizeof(void*));
    TestActor* actor = Make<TestActor>();
    EXPECT_FALSE(actor->target);
    EXPECT_EQ(RaisedBy([&] { actor->target->health -= 10; }), "System.NullReferenceException");
    // The actor targets itself, so the decrement through the reference lands on its own health:
    // 100 - 10 = 90.
    actor->target = actor;
    actor->target->health -= 10;
    EXPECT_EQ(actor->health, 90);
    // Passed on, it stays checked; a derived reference converts to its base.
    TalvexRef<TestActor> passed = actor->target;
    TalvexRef<TestActor> fromEnemy = TalvexRef<TestEnemy>(Make<TestEnemy>());
    EXPECT_TRUE(passed == actor && fromEnemy);
    static_assert(!std::is_convertible_v<TalvexRef<TestActor>, TestActor*>, "no implicit raw pointer");
}

TEST_F(TalvexObjectTest, BoxingCopiesValuesAndCheckedUnboxingMatchesClasses)
{
    TestVector3 value = { 1.0f, 2.0f, 3.0f };
    TalvexObject* box = TalvexBox(value);
    ASSERT_NE(box, nullptr);
    // Changing the original after boxing shows that the box owns a copy; its x must stay 1.
    value.x = 9.0f;
    EXPECT_EQ(static_cast<TestVector3*>(TalvexObjectUnbox(box))->x, 1.0f);
    EXPECT_EQ(TalvexObjectGetClass(box), TalvexClassOf<TestVector3>());

    TalvexObject* number = TalvexBox<int32_t>(7);
    EXPECT_EQ(*static_cast<int32_t*>(TalvexObjectUnboxChecked(number, TalvexGetPrimitiveClass(kTalvexTypeI4))), 7);
    // An enum unboxes as its underlying type and back.
    TalvexObject* team = TalvexBox(TestTeam::Blue);
    EXPECT_EQ(TalvexObjectGetClass(team), TalvexClassFromName(TalvexImageLoaded("Assembly-CSharp"), "Game", "Team"));
    EXPECT_EQ(*static_cast<int32_t*>(TalvexObjectUnboxChecked(team, TalvexGetPrimitiveClass(kTalvexTypeI4))), 1);
    // The rule works in both directions: a boxed int is accepted where the enum's class is asked
    // for.
    EXPECT_NE(TalvexObjectUnboxChecked(number, TalvexObjectGetClass(team)), nullptr);
    // Unboxing never widens. The value 7 would fit in 64 bits, but the classes differ, so the call
    // is refused.
    EXPECT_EQ(RaisedBy([&] { TalvexObjectUnboxChecked(number, TalvexGetPrimitiveClass(kTalvexTypeI8)); }),
              "System.InvalidCastException: Unable to cast object of type 'System.Int32' to type 'System.Int64'.");
    // Null raises here, unlike in a cast, because there is no value to hand out.
    EXPECT_EQ(RaisedBy([&] { TalvexObjectUnboxChecked(nullptr, TalvexGetPrimitiveClass(kTalvexTypeI4)); }), "System.NullReferenceException");

    // A reference type "boxes" to the reference it is given.
    TalvexObject* actor = Make<TestActor>();
    // The argument is the address of the reference, the same convention as for a value, and the
    // reference read from there comes back unchanged.
    EXPECT_EQ(TalvexValueBox(TalvexClassOf<TestActor>(), &actor), actor);
}
