/*
 * Exercises the script field serializer end to end: which fields a class's command program keeps,
 * the exact bytes a write gives, what a read makes of whole, short or damaged streams, how the
 * remap visits references, and what the type tree says about each field. Tests fill script
 * instances by hand, send them through the fixture's write, read and type-tree helpers or through
 * Remap below, then compare bytes, object identity, console text and the notes left by script
 * callbacks. Programs are built for one transfer key and may be published in a script cache, so
 * tests that count build reports start their console capture before the first transfer. Notes and
 * recorded IDs add up until cleared or replaced, which makes the order of passes within a test
 * matter.
 */
#include <atomic>
#include <cstring>
#include <thread>
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/Serialization/ScriptSerializationBackend.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "talvex/TalvexRuntime.h"
#include "tests/Runtime/Talvex/Serialization/SerializationFixture.h"
#include "tests/Runtime/Talvex/Serialization/SerializationTestScripts.h"
#include "tests/support/ConsoleCapture.h"

namespace sertest
{
namespace
{
using KyrelEngine::Vector3;

// The names of the field commands of a class's program for the key, in program order.
std::vector<std::string> ProgramFieldNames(const char* className, TransferBackendKey key)
{
    // The program is built straight into a local list, without going through the cache that
    // GetScriptSerializationCommands publishes. A test can therefore ask for the same class under
    // several keys, and each call builds afresh.
    ScriptSerializationCommandList list;
    BuildScriptFieldCommandsForKey(ScriptBuilderInput{TestClass(className), &GetScriptingManager().GetCommonClasses(), 0, key}, list);
    std::vector<std::string> names;
    for (const ScriptSerializationCommand& command : list.commands)
    {
        // Not every command need carry a field name, and constructing a std::string from null is
        // undefined, so unnamed commands are left out. The result can be shorter than the program.
        if (command.data.name != nullptr)
            names.push_back(command.data.name);
    }
    return names;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa". An empty text gives 0 for any non-empty part, which is how a silent console
// shows up in the tests.
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A null string gets its own visible text, so an assertion can tell null from empty. The round
// trip depends on this: a null element must come back as "", and "<null>" would fail there.
std::string Utf8(TalvexString* string)
{
    return string != nullptr ? TalvexStringToUtf8(string) : std::string("<null>");
}

// Builds a script list whose capacity differs from its count, to prove that the serializer goes by
// _size. NewList<int32_t>(8, {5, 6, 7}) has an _items array of length 8 and _size 3. The capacity
// must be at least the number of values, because each value is stored at index _size before _size
// grows.
template<class T>
TalvexList<T>* NewList(int capacity, std::initializer_list<T> values)
{
    TalvexList<T>* list = TalvexNew<TalvexList<T>>(TalvexClassOf<TalvexList<T>>());
    list->_items = TalvexArrayNewOf<T>(capacity);
    for (const T& value : values)
        TalvexArraySet(list->_items, list->_size++, value);
    return list;
}

// The script-side object for a native one. Tests compare the result by pointer, so they rely on
// repeated calls for a living object giving the same script object.
TalvexObject* Twin(Object& object)
{
    return ObjectToScriptingObject(&object);
}

// Stands in for the ID mapping of a remap. It logs each ID and its flags in the order the transfer
// hands them over, then answers from a small table; an ID that is not in the table comes back
// unchanged, so an empty table is the identity mapping. The logs are not reset between passes.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    int GenerateInstanceID(int instanceID, uint32_t metaFlags) override
    {
        seen.push_back(instanceID);
        flags.push_back(metaFlags);
        // The first matching pair decides and its answer is not looked up again. With {{one, two},
        // {two, one}} the ID one becomes two and stops there, so a table can express a swap.
        for (const std::pair<int, int>& entry : answers)
        {
            if (entry.first == instanceID)
                return entry.second;
        }
        return instanceID;
    }
    std::vector<int> seen;
    std::vector<uint32_t> flags;
    std::vector<std::pair<int, int>> answers;
};

// Runs one remap pass over an object's fields. With writeBack false the functor is still asked for
// each reference, but its answers are not stored; with true they replace the IDs. The transfer is
// given the functor's address, so the functor has to live until the pass ends.
void Remap(ScriptingObjectPtr object, RecordingFunctor& functor, bool writeBack)
{
    RemapReferencesTransfer transfer(0, writeBack);
    transfer.SetGenerateIDFunctor(&functor);
    TransferScriptFieldsRemap(transfer, object, GetScriptingObjectClass(object), nullptr);
}
} // namespace

// ---- Selection ---------------------------------------------------------------------------------

TEST_F(ScriptSerializationTest, SelectionKeepsExactlyTheSerializableFields)
{
    // Accepted: the public int, float, string, bool, byte, sbyte, double; a list of Int64; a
    // private field with SerializeField; a field of its own class when that is an engine object.
    // Refused: long, ulong, uint, short, ushort, char and arrays of them, a private field, a
    // read-only field (even with SerializeField), NonSerialized, a delegate, a dotted name.
    EXPECT_EQ((std::vector<std::string>{"i", "f", "s", "b", "by", "sb", "d", "longList", "withAttribute", "self"}),
              ProgramFieldNames("Selection", kTransferBackendTypeTree));
    // SerializePrivateVariables opens the class's own private fields, not its base's.
    EXPECT_EQ((std::vector<std::string>{"basePublic", "ownHidden"}), ProgramFieldNames("PrivateHolder", kTransferBackendTypeTree));
    // A plain class holding its own type refuses that field.
    EXPECT_EQ((std::vector<std::string>{"x"}), ProgramFieldNames("PlainSelf", kTransferBackendTypeTree));
}

// Two plain classes that nest each other would expand without end, so the build cuts off at depth
// eight. What is checked is that the cut is reported once and that the fields above it are all
// still in the program.
TEST_F(ScriptSerializationTest, MutualNestingStopsAtDepthEightWithOneErrorPerBuild)
{
    // The test holds this cache itself and releases it at the end. Asking one cache for its
    // programs again and again is what separates a build from a reuse.
    TalvexScriptCache* cache = BuildScriptMethodTable(TestClass("DeepHolder"), false, nullptr);
    ASSERT_NE(nullptr, cache);
    ConsoleCapture capture;
    uint8_t reported = 0;
    // The first request does the building. The reported flag goes in as 0 and comes back as 1
    // because the depth error was printed during this call.
    const ScriptSerializationCommandList* write = GetScriptSerializationCommands(cache, kTransferBackendWrite, reported);
    ASSERT_NE(nullptr, write);
    EXPECT_EQ(1u, CountOf(capture.Text(), "Serialization depth limit exceeded at 'SerTest::NestB'. There may be an object composition cycle"))
        << capture.Text();
    EXPECT_EQ(1, reported);
    // The published programs serve every later call without another build or report.
    uint8_t again = 0;
    // Pointer equality is the proof of reuse: a second build would give another list, and would
    // also print the depth error again, which the count below would show as 2.
    EXPECT_EQ(write, GetScriptSerializationCommands(cache, kTransferBackendWrite, again));
    EXPECT_EQ(1u, CountOf(capture.Text(), "depth limit"));

    // Unnamed commands are gathered under the empty key, since a null name cannot become a
    // std::string. The counts per name then show how often each nested field was expanded into the
    // flat program.
    std::map<std::string, int> counts;
    for (const ScriptSerializationCommand& command : write->commands)
        counts[command.data.name != nullptr ? command.data.name : ""]++;
    // NestA at depths 1, 3, 5, 7 keeps b; NestB at 2, 4, 6 keeps a and loses it at 8; the
    // struct in NestB at depth 8 and the struct inside it at depth 9 are still there.
    EXPECT_EQ(4, counts["b"]);
    // The sum is one from the holder plus one each from NestB at depths 2, 4 and 6. A limit one
    // level higher or lower would shift this count or the one for b.
    EXPECT_EQ(4, counts["a"]); // the holder's own, then three NestB
    EXPECT_EQ(4, counts["outer"]);
    EXPECT_EQ(4, counts["inner"]);
    TalvexScriptCache::Release(cache);
}

TEST_F(ScriptSerializationTest, ClassWithoutSerializedFieldsHasEmptyPrograms)
{
    // The four keys are checked one by one because each has its own program, and a field kept by
    // mistake could show up in just one of them.
    for (TransferBackendKey key : {kTransferBackendRead, kTransferBackendWrite, kTransferBackendTypeTree, kTransferBackendRemap})
        EXPECT_TRUE(ProgramFieldNames("Enemy", key).empty());
    Enemy* enemy = NewScript<Enemy>("Enemy");
    // No fields means no bytes at all: there is no header, count or padding written for the script
    // part.
    EXPECT_EQ(0u, WriteScript(enemy).size());
}

TEST_F(ScriptSerializationTest, ThreadsRacingForTheFirstBuildShareOnePublishedCache)
{
    // Four threads ask one cache for its first programs at the same moment. Whichever thread
    // publishes first, all of them must end up with the published lists and not with a private
    // copy.
    TalvexScriptCache* cache = BuildScriptMethodTable(TestClass("BoolInt"), false, nullptr);
    ASSERT_NE(nullptr, cache);
    // Start from a cache no transfer has built programs for yet.
    FreeScriptSerializationCommandCache(cache->serializationCommands.exchange(nullptr));
    const int kThreads = 4;
    std::atomic<int> ready{0};
    // Each thread writes only its own slot, so the array needs no lock. The joins below make the
    // slots visible to the main thread before it reads them.
    const ScriptSerializationCommandList* results[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back([&, i]() {
            // A new thread has to be attached to the scripting runtime before it runs code that
            // works with script classes, and it is detached again as its last act.
            TalvexThread* thread = AttachScriptingThread();
            // A simple start gate: each thread counts itself in and spins until all four have
            // arrived. Without it the first thread could finish the build before the others start,
            // and nothing would race.
            ready.fetch_add(1);
            while (ready.load() < kThreads)
            {
            }
            uint8_t reported = 0;
            // Threads 0 and 2 ask for the read program, 1 and 3 for the write program. So there is
            // a race between equal keys as well as between different keys on the same cache.
            results[i] = GetScriptSerializationCommands(cache, TransferBackendKey(i % 2 == 0 ? kTransferBackendRead : kTransferBackendWrite), reported);
            DetachScriptingThread(thread);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    uint8_t reported = 0;
    // Asked again after the race, the cache names the published lists. Comparing the threads'
    // results with these catches a thread that lost the race but returned the list it had built
    // itself.
    const ScriptSerializationCommandList* read = GetScriptSerializationCommands(cache, kTransferBackendRead, reported);
    const ScriptSerializationCommandList* write = GetScriptSerializationCommands(cache, kTransferBackendWrite, reported);
    ASSERT_NE(nullptr, read);
    ASSERT_NE(read, write);
    for (int i = 0; i < kThreads; ++i)
        EXPECT_EQ(i % 2 == 0 ? read : write, results[i]);
    TalvexScriptCache::Release(cache);
}

// ---- Golden bytes --------------------------------------------------------------------------------

TEST_F(ScriptSerializationTest, WrittenFormsMatchTheirBytes)
{
    // A bool takes one byte and is padded to four, so the int starts at byte 4. Its value
    // 0x01020304 appears as 4, 3, 2, 1, low byte first.
    BoolInt* boolInt = NewScript<BoolInt>("BoolInt");
    boolInt->b = true;
    boolInt->i = 0x01020304;
    EXPECT_EQ((std::vector<int>{1, 0, 0, 0, 4, 3, 2, 1}), ToInts(WriteScript(boolInt)));

    OneString* five = NewScript<OneString>("OneString");
    // A string is a four-byte length, its characters, then zeros up to the next multiple of four:
    // 4 + 5 + 3 gives 12 bytes for "hello".
    five->s = TalvexStringNew("hello");
    EXPECT_EQ((std::vector<int>{5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}), ToInts(WriteScript(five)));
    // Cut at a NUL; a null string is written empty.
    const char16_t withNul[] = {'a', 'b', 0, 'c'};
    // The explicit length of 4 is what carries the NUL into the string. The stream must hold
    // length 2 with 'a' and 'b', so neither the 'c' nor the old length of 4 gets out.
    five->s = TalvexStringNewUtf16(withNul, 4);
    EXPECT_EQ((std::vector<int>{2, 0, 0, 0, 'a', 'b', 0, 0}), ToInts(WriteScript(five)));
    five->s = nullptr;
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), ToInts(WriteScript(five)));

    BoolArray* bools = NewScript<BoolArray>("BoolArray");
    // Element 1 is left at its initial false. Array elements are packed one byte each and only the
    // block as a whole is padded: count 3, bytes 1 0 1, one zero, then the int. Padding each
    // element would move `after` from offset 8 to offset 16.
    bools->a = TalvexArrayNewOf<bool>(3);
    TalvexArrayAt(bools->a, 0) = true;
    TalvexArrayAt(bools->a, 2) = true;
    bools->after = 7;
    EXPECT_EQ((std::vector<int>{3, 0, 0, 0, 1, 0, 1, 0, 7, 0, 0, 0}), ToInts(WriteScript(bools)));

    StringList* strings = NewScript<StringList>("StringList");
    // Unlike bools, strings are padded one at a time: 4 bytes of count, 8 for "a" and 8 for "bc"
    // make 20. The capacity of 4 must not show in the stream.
    strings->list = NewList<TalvexString*>(4, {TalvexStringNew("a"), TalvexStringNew("bc")});
    EXPECT_EQ((std::vector<int>{2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 2, 0, 0, 0, 'b', 'c', 0, 0}), ToInts(WriteScript(strings)));

    // A null array is count 0; a list writes its count, not its capacity.
    IntArray* ints = NewScript<IntArray>("IntArray");
    // The array field before the list is left null, so the expected bytes begin with its zero
    // count. The list follows with 3, although its backing array holds 8.
    ints->list = NewList<int32_t>(8, {5, 6, 7});
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0}), ToInts(WriteScript(ints)));
}

TEST_F(ScriptSerializationTest, SmallIntegersArePaddedToFourBytes)
{
    // Int16 fields never pass the selection; the kind still serves list elements and its
    // scalar command pads each value to 4 bytes, so two in a row take 8.
    struct TwoShorts
    {
        // Space for the object header, so that the offsets below count from the start of the
        // object, as they do for a real script instance.
        uint8_t header[kScriptObjectHeaderSize];
        int16_t first;
        int16_t second;
    } data{};
    data.first = 0x0102;
    data.second = 0x0304;
    ScriptSerializationCommandList list;
    ScriptFieldInfo info{};
    info.offset = offsetof(TwoShorts, first);
    info.kind = kScriptKindInt16;
    // The commands are put together by hand because a class build would refuse these fields. Each
    // command takes its own copy of info, which is why info can be changed and used again for the
    // second one.
    ScriptSerializationCommand first{&ScriptSerializationDetail::ScalarCommand<BinaryWriteTransfer, kScriptKindInt16>, info};
    info.offset = offsetof(TwoShorts, second);
    ScriptSerializationCommand second{&ScriptSerializationDetail::ScalarCommand<BinaryWriteTransfer, kScriptKindInt16>, info};
    list.commands.push_back(first);
    list.commands.push_back(second);

    Bytes bytes;
    MemoryCacherWrite cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    // The context points at the start of the struct, header included, to match the offsets in the
    // commands. Its cursor starts out null, and the check after the run relies on that.
    ScriptTransferContext context{1, reinterpret_cast<uint8_t*>(&data), nullptr, nullptr, nullptr, nullptr};
    RunScriptSerializationCommands(list, &transfer, context);
    EXPECT_EQ(nullptr, context.cursor); // the run's cursor was on its own frame
    // Output goes through a cached writer, so the bytes may be looked at only once writing has
    // been completed.
    transfer.GetCachedWriter().CompleteWriting();
    // 0x0102 is stored as 2, 1 and padded with two zeros, then 0x0304 follows in the same way:
    // eight bytes for two shorts that take four in memory.
    EXPECT_EQ((std::vector<int>{2, 1, 0, 0, 4, 3, 0, 0}), ToInts(bytes));
}

TEST_F(ScriptSerializationTest, MatrixStreamIsRowAfterRow)
{
    Bytes bytes;
    // The stream holds the floats 1 to 16 in order, so a value tells its own position: the value
    // at stream index n is n + 1.
    for (int i = 1; i <= 16; ++i)
    {
        const float value = float(i);
        uint8_t raw[4];
        memcpy(raw, &value, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    OneMatrix* matrix = NewScript<OneMatrix>("OneMatrix");
    // Sixteen floats of four bytes are used up, no more and no fewer.
    EXPECT_EQ(64u, ReadScript(matrix, bytes));
    // Named elements are checked as well as the bytes, because a read and a write that both
    // swapped rows and columns would still give back the same stream. Index 1 holds 2 and belongs
    // to row 0; index 4 holds 5 and starts row 1.
    EXPECT_EQ(2.0f, matrix->m.m01); // row 0, column 1
    EXPECT_EQ(5.0f, matrix->m.m10); // row 1, column 0
    // The write has to lay the matrix out in the same order as the read took it.
    EXPECT_EQ(ToInts(bytes), ToInts(WriteScript(matrix)));
}

// ---- Round trip --------------------------------------------------------------------------------

TEST_F(ScriptSerializationTest, EveryKindSurvivesWriteThenRead)
{
    GameObject& target = MakeGameObject("target");
    AllKinds* source = NewScript<AllKinds>("AllKinds");
    // Values are picked to show a wrong width or sign: 200 does not fit a signed byte, and -3 and
    // -5 come back wrong if read as unsigned or cut short.
    source->b = true; source->i = -5; source->f = 1.5f; source->d = 2.25; source->by = 200; source->sb = -3;
    // The last letter takes two bytes in UTF-8 but one UTF-16 unit, so a length counted in units
    // instead of bytes would cut the text.
    source->s = TalvexStringNew("caf\xc3\xa9");
    source->v2 = {1, 2}; source->v3 = {3, 4, 5}; source->v4 = {6, 7, 8, 9}; source->r = {1, 2, 3, 4};
    source->q = {0.5f, 0.5f, 0.5f, 0.5f};
    // Fills the sixteen floats through a pointer to the first, which needs them to lie next to
    // each other in memory. The order does not matter here, since the whole matrix is compared
    // later.
    for (int i = 0; i < 16; ++i)
        (&source->m.m00)[i] = float(i * 3);
    source->bounds = {{1, 2, 3}, {4, 5, 6}}; source->c = {0.1f, 0.2f, 0.3f, 0.4f}; source->c32 = {1, 2, 3, 4};
    // The mask has its top bit set and must keep all 32 bits. The short-based enum is the one kind
    // in this object that the serializer does not support; it is reported and skipped.
    source->mask.m_Mask = 0x80000001; source->intEnum = kIntEnumB; source->byteEnum = kByteEnumB; source->shortEnum = kShortEnumA;
    // Curve, gradient, offset and style are script objects with a native object behind them. They
    // are made through the engine's own class handles, and NativeOf reaches the native part, which
    // is what gets serialized.
    source->curve = reinterpret_cast<KyrelEngine::AnimationCurve*>(NewScriptObject(GetScriptingManager().GetCommonClasses().animationCurve));
    NativeOf<AnimationCurve>(source->curve).AddKey(Keyframe(0.0f, 1.0f));
    NativeOf<AnimationCurve>(source->curve).AddKey(Keyframe(2.0f, 3.0f));
    NativeOf<AnimationCurve>(source->curve).m_PostInfinity = kCurveWrapRepeat;
    source->gradient = reinterpret_cast<KyrelEngine::Gradient*>(NewScriptObject(GetScriptingManager().GetCommonClasses().gradient));
    NativeOf<Gradient>(source->gradient).m_Keys[1] = GradientKeyColor(10, 20, 30, 40);
    source->offset = reinterpret_cast<KyrelEngine::RectOffset*>(NewScriptObject(GetScriptingManager().GetCommonClasses().rectOffset));
    NativeOf<::RectOffset>(source->offset) = ::RectOffset{1, 2, 3, 4};
    source->style = reinterpret_cast<KyrelEngine::GUIStyle*>(NewScriptObject(GetScriptingManager().GetCommonClasses().guiStyle));
    NativeOf<GUIStyle>(source->style).m_Name = "box";
    // No object with ID 44 is made here. The ID must still come back as 44, so a style's
    // references travel as plain IDs, without the lookup that a game object field gets.
    NativeOf<GUIStyle>(source->style).m_Hover.m_Background.instanceID = 44;
    NativeOf<GUIStyle>(source->style).m_FixedHeight = 12.0f;
    source->gameObject = reinterpret_cast<KyrelEngine::GameObject*>(Twin(target));
    source->ints = TalvexArrayNewOf<int32_t>(2);
    TalvexArrayAt(source->ints, 1) = 99;
    // Element 1 stays null on purpose. The stream cannot express a null string, so it comes back
    // as an empty one.
    source->strings = TalvexArrayNewOf<TalvexString*>(2);
    TalvexArraySet(source->strings, 0, TalvexStringNew("x"));
    source->vectors = TalvexArrayNewOf<Vector3>(1);
    TalvexArrayAt(source->vectors, 0) = Vector3{7, 8, 9};
    source->byteEnums = TalvexArrayNewOf<ByteEnum>(1);
    TalvexArrayAt(source->byteEnums, 0) = kByteEnumA;
    source->gameObjects = TalvexArrayNewOf<KyrelEngine::GameObject*>(2);
    TalvexArraySet(source->gameObjects, 1, reinterpret_cast<KyrelEngine::GameObject*>(Twin(target)));
    source->offsets = TalvexArrayNewOf<KyrelEngine::RectOffset*>(2); // both null: zero offsets
    source->intList = NewList<int32_t>(8, {1, 2, 3});
    // 2^40 does not fit in 32 bits, so a list element handled as an int would lose it.
    source->longList = NewList<int64_t>(2, {int64_t(1) << 40});
    source->item = nullptr;
    // Three cases in one array: an object with a value, a null, and an object left at its
    // defaults.
    source->items = TalvexArrayNewOf<Item*>(3);
    Item* first = TalvexNew<Item>(TalvexClassOf<Item>());
    first->value = 11;
    TalvexArraySet(source->items, 0, first);
    TalvexArraySet(source->items, 2, TalvexNew<Item>(TalvexClassOf<Item>()));
    source->points = TalvexArrayNewOf<Point>(1);
    TalvexArrayAt(source->points, 0) = Point{4, 0.5f};
    source->point = Point{-1, 2.5f};

    ConsoleCapture capture;
    // The capture above has to be open already, because the enum is reported while the program is
    // built, which happens inside this first write.
    const Bytes bytes = WriteScript(source);
    EXPECT_EQ(1u, CountOf(capture.Text(), "Unsupported enum type 'SerTest.ShortEnum' used for field 'shortEnum' in class 'AllKinds'"))
        << capture.Text();
    // Writing filled the null nested field and the null element with new instances.
    ASSERT_NE(nullptr, source->item);
    ASSERT_NE(nullptr, TalvexArrayGet(source->items, 1));

    AllKinds* copy = NewScript<AllKinds>("AllKinds");
    // A value the source does not have. The field is not in the stream, so 77 must still be there
    // after the read; a 0 or the source's value would mean that the field was touched.
    copy->shortEnum = ShortEnum(77);
    // The read must use exactly as many bytes as the write gave. A field padded differently on the
    // two sides would show up here first.
    EXPECT_EQ(bytes.size(), ReadScript(copy, bytes));
    EXPECT_TRUE(copy->b); EXPECT_EQ(-5, copy->i); EXPECT_EQ(1.5f, copy->f); EXPECT_EQ(2.25, copy->d);
    EXPECT_EQ(200, copy->by); EXPECT_EQ(-3, copy->sb); EXPECT_EQ("caf\xc3\xa9", Utf8(copy->s));
    // The plain value structs are compared byte for byte, so floats must match in their bits and
    // not just nearly.
    EXPECT_EQ(0, memcmp(&source->v2, &copy->v2, sizeof(KyrelEngine::Vector2)));
    EXPECT_EQ(0, memcmp(&source->v3, &copy->v3, sizeof(Vector3)));
    EXPECT_EQ(0, memcmp(&source->v4, &copy->v4, sizeof(KyrelEngine::Vector4)));
    EXPECT_EQ(0, memcmp(&source->r, &copy->r, sizeof(KyrelEngine::Rect)));
    EXPECT_EQ(0, memcmp(&source->q, &copy->q, sizeof(KyrelEngine::Quaternion)));
    EXPECT_EQ(0, memcmp(&source->m, &copy->m, sizeof(KyrelEngine::Matrix4x4)));
    EXPECT_EQ(0, memcmp(&source->bounds, &copy->bounds, sizeof(KyrelEngine::Bounds)));
    EXPECT_EQ(0, memcmp(&source->c, &copy->c, sizeof(KyrelEngine::Color)));
    EXPECT_EQ(0, memcmp(&source->c32, &copy->c32, sizeof(KyrelEngine::Color32)));
    EXPECT_EQ(int32_t(0x80000001), copy->mask.m_Mask);
    EXPECT_EQ(kIntEnumB, copy->intEnum);
    EXPECT_EQ(kByteEnumB, copy->byteEnum);
    EXPECT_EQ(ShortEnum(77), copy->shortEnum); // skipped: keeps its constructed value
    ASSERT_NE(nullptr, copy->curve);
    EXPECT_EQ(2, NativeOf<AnimationCurve>(copy->curve).GetKeyCount());
    EXPECT_EQ(3.0f, NativeOf<AnimationCurve>(copy->curve).GetKey(1).value);
    EXPECT_EQ(kCurveWrapRepeat, NativeOf<AnimationCurve>(copy->curve).GetPostInfinity());
    ASSERT_NE(nullptr, copy->gradient);
    EXPECT_EQ(GradientKeyColor(10, 20, 30, 40), NativeOf<Gradient>(copy->gradient).m_Keys[1]);
    ASSERT_NE(nullptr, copy->offset);
    // The source offset was made as {1, 2, 3, 4}; top is its third member, after left and right.
    EXPECT_EQ(3, NativeOf<::RectOffset>(copy->offset).top);
    ASSERT_NE(nullptr, copy->style);
    EXPECT_EQ("box", std::string(NativeOf<GUIStyle>(copy->style).m_Name.c_str()));
    EXPECT_EQ(44, NativeOf<GUIStyle>(copy->style).m_Hover.m_Background.instanceID);
    EXPECT_EQ(12.0f, NativeOf<GUIStyle>(copy->style).m_FixedHeight);
    // The source never set this flag. It is true because a new style starts that way, and the
    // default has to survive the trip too.
    EXPECT_TRUE(NativeOf<GUIStyle>(copy->style).m_RichText);
    EXPECT_EQ(Twin(target), copy->gameObject);
    ASSERT_NE(nullptr, copy->ints);
    EXPECT_EQ(2u, TalvexArrayLength(copy->ints));
    EXPECT_EQ(99, TalvexArrayAt(copy->ints, 1));
    EXPECT_EQ(0u, TalvexArrayLength(copy->bools)); // a null array reads back empty
    EXPECT_EQ("x", Utf8(TalvexArrayGet(copy->strings, 0)));
    EXPECT_EQ("", Utf8(TalvexArrayGet(copy->strings, 1))); // a null element reads as empty, not null
    EXPECT_EQ(8.0f, TalvexArrayAt(copy->vectors, 0).y);
    EXPECT_EQ(kByteEnumA, TalvexArrayAt(copy->byteEnums, 0));
    EXPECT_EQ(nullptr, TalvexArrayGet(copy->gameObjects, 0));
    EXPECT_EQ(Twin(target), TalvexArrayGet(copy->gameObjects, 1));
    ASSERT_EQ(2u, TalvexArrayLength(copy->offsets));
    ASSERT_NE(nullptr, TalvexArrayGet(copy->offsets, 0));
    EXPECT_EQ(0, NativeOf<::RectOffset>(TalvexArrayGet(copy->offsets, 0)).left);
    ASSERT_NE(nullptr, copy->intList);
    // The count comes from the stream. The source's backing array of 8 leaves no trace in the
    // copy.
    EXPECT_EQ(3, copy->intList->_size);
    EXPECT_EQ(3, TalvexArrayAt(copy->intList->_items, 2));
    EXPECT_EQ(int64_t(1) << 40, TalvexArrayAt(copy->longList->_items, 0));
    EXPECT_EQ(0, copy->stringList->_size); // a null list field reads as a list of size 0
    ASSERT_NE(nullptr, copy->item);
    ASSERT_EQ(3u, TalvexArrayLength(copy->items));
    EXPECT_EQ(11, TalvexArrayGet(copy->items, 0)->value);
    EXPECT_NE(nullptr, TalvexArrayGet(copy->items, 1));
    EXPECT_EQ(0.5f, TalvexArrayAt(copy->points, 0).y);
    EXPECT_EQ(-1, copy->point.x);
    EXPECT_EQ(2.5f, copy->point.y);
    EXPECT_EQ(bytes.size(), WriteScript(copy).size());
    // The copy differs from the source in memory: null arrays have become empty ones, null strings
    // "", and the skipped enum is 77. None of that may show in the bytes, since null and empty are
    // written alike and the enum is not written at all.
    EXPECT_EQ(ToInts(bytes), ToInts(WriteScript(copy)));
}

TEST_F(ScriptSerializationTest, UnsupportedEnumIsReportedOncePerBackend)
{
    TalvexScriptCache* cache = BuildScriptMethodTable(TestClass("AllKinds"), false, nullptr);
    ASSERT_NE(nullptr, cache);
    ConsoleCapture capture;
    AllKinds* object = NewScript<AllKinds>("AllKinds");
    // Passing the cache makes this write build and publish the programs. The second write finds
    // them there and must add no report, which leaves one report for each of the four transfer
    // keys.
    const Bytes bytes = WriteScript(object, cache);
    WriteScript(object, cache);
    // The remap program keeps no enum field, but its build classifies the field too.
    EXPECT_EQ(4u, CountOf(capture.Text(), "Unsupported enum type 'SerTest.ShortEnum'")) << capture.Text();
    TalvexScriptCache::Release(cache);
}

TEST_F(ScriptSerializationTest, ReadWithSameCountsKeepsArraysAndElementObjects)
{
    ConsoleCapture quiet;
    AllKinds* object = NewScript<AllKinds>("AllKinds");
    object->ints = TalvexArrayNewOf<int32_t>(3);
    object->items = TalvexArrayNewOf<Item*>(2);
    Item* kept = TalvexNew<Item>(TalvexClassOf<Item>());
    // The mark is not serialized, so it survives only if the read fills this very object. A new
    // Item in its place would have lost the 123.
    kept->transientMark = 123;
    TalvexArraySet(object->items, 0, kept);
    object->intList = NewList<int32_t>(8, {1, 2, 3});
    TalvexArrayOf<int32_t>* listItems = object->intList->_items;
    TalvexArrayOf<int32_t>* ints = object->ints;
    TalvexArrayOf<Item*>* items = object->items;
    // The write comes before `made` is taken, because writing is what puts an instance into the
    // null element 1.
    const Bytes bytes = WriteScript(object);
    Item* made = TalvexArrayGet(object->items, 1);

    ReadScript(object, bytes);
    EXPECT_EQ(ints, object->ints);
    EXPECT_EQ(items, object->items);
    EXPECT_EQ(kept, TalvexArrayGet(object->items, 0));
    EXPECT_EQ(made, TalvexArrayGet(object->items, 1));
    EXPECT_EQ(123, kept->transientMark); // not serialized: untouched
    EXPECT_EQ(listItems, object->intList->_items);

    // Another count: a new array with new element objects.
    object->ints = TalvexArrayNewOf<int32_t>(1);
    // The stream holds 3 ints and 2 items, while the arrays now have lengths 1 and 5. One has to
    // grow and the other shrink, so both directions are covered.
    object->items = TalvexArrayNewOf<Item*>(5);
    TalvexArrayOf<int32_t>* shorter = object->ints;
    ReadScript(object, bytes);
    EXPECT_NE(shorter, object->ints);
    EXPECT_EQ(3u, TalvexArrayLength(object->ints));
    EXPECT_EQ(2u, TalvexArrayLength(object->items));
    EXPECT_NE(kept, TalvexArrayGet(object->items, 0));
}

TEST_F(ScriptSerializationTest, NullStyleIsWrittenAsDefaultsAndReadAsANewStyle)
{
    ConsoleCapture quiet;
    AllKinds* object = NewScript<AllKinds>("AllKinds");
    object->styles = TalvexArrayNewOf<KyrelEngine::GUIStyle*>(2);
    const Bytes bytes = WriteScript(object);
    // Written from throwaway default styles: the fields stay null.
    EXPECT_EQ(nullptr, object->style);
    EXPECT_EQ(nullptr, TalvexArrayGet(object->styles, 0));

    // Cleared after the write so that the count at the end covers the read alone: one style field
    // plus two array elements makes three hook calls.
    Notes().clear();
    AllKinds* copy = NewScript<AllKinds>("AllKinds");
    ReadScript(copy, bytes);
    ASSERT_NE(nullptr, copy->style);
    // One default that is true and one that is false are checked, so a style that is merely zeroed
    // would not pass.
    EXPECT_TRUE(NativeOf<GUIStyle>(copy->style).m_StretchWidth);
    EXPECT_FALSE(NativeOf<GUIStyle>(copy->style).m_WordWrap);
    ASSERT_EQ(2u, TalvexArrayLength(copy->styles));
    EXPECT_NE(nullptr, TalvexArrayGet(copy->styles, 1));
    // The hook ran for the field and for each element.
    EXPECT_EQ(3u, Notes().size());
}

// ---- Mended faults of the read ---------------------------------------------------------------------

TEST_F(ScriptSerializationTest, CorruptCountsAreRefusedBeforeAllocating)
{
    struct Case
    {
        const char* className;
        Bytes bytes;
    };
    // Counts are stored low byte first: the rows hold -1, 0x40000000, 0x7fffffff twice, and -2.
    // The second is chosen for its size in bytes: 0x40000000 ints of four bytes are 2^32, which
    // wraps to 0 in 32-bit arithmetic and would then seem to fit.
    const Case cases[] = {
        {"IntArray", MakeBytes({0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0})},          // negative element block
        {"IntArray", MakeBytes({0x00, 0x00, 0x00, 0x40, 1, 0, 0, 0})},          // too many for the bytes left
        {"StringList", MakeBytes({0xff, 0xff, 0xff, 0x7f, 1, 0, 0, 0})},        // strings
        {"ItemArray", MakeBytes({0xff, 0xff, 0xff, 0x7f, 0, 0, 0, 0})},         // nested classes
        {"BoolArray", MakeBytes({0xfe, 0xff, 0xff, 0xff, 1, 1, 0, 0})},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.className);
        // The object is made from its class handle, since the C++ type changes with each case. For
        // the same reason the field is looked up below instead of being named.
        ScriptingObjectPtr object = NewScriptObject(TestClass(test.className));
        ConsoleCapture capture;
        ReadScript(object, test.bytes);
        EXPECT_EQ(1u, CountOf(capture.Text(), "is corrupted")) << capture.Text();
        // The array field holds an empty array.
        ScriptingFieldPtr field = TalvexClassGetField(TestClass(test.className), 0);
        // Field 0 is the one inspected, so a class used in the table must have its array or list
        // as its first field.
        ASSERT_NE(nullptr, field);
        // The reference is loaded straight from the object's memory at the field's offset. It must
        // not be null: a refused count still leaves a usable empty container.
        ScriptingObjectPtr value = LoadScriptReference(reinterpret_cast<uint8_t*>(object) + GetScriptingFieldOffset(field));
        ASSERT_NE(nullptr, value);
        // A list and an array keep their length in different places, so the class decides how to
        // look. Only _size is read through the cast, and the element type named there plays no
        // part.
        if (IsScriptingGenericListClass(GetScriptingObjectClass(value)))
            EXPECT_EQ(0, reinterpret_cast<TalvexList<TalvexString*>*>(value)->_size);
        else
            EXPECT_EQ(0u, TalvexArrayLength(reinterpret_cast<TalvexArray*>(value)));
    }
}

// Elements with nothing in the stream need no bytes after the count: a stream of the count alone
// gives that many (new) elements. A count no data would hold is still refused as damage.
TEST_F(ScriptSerializationTest, ArrayOfElementsWithoutStreamDataTakesItsCountFromAShortStream)
{
    struct Case
    {
        Bytes bytes;
        uint32_t length;
        bool reported;
    };
    // With no bytes per element, the bytes left in the stream cannot limit the count. That is why
    // 3 is accepted with nothing after it, while 0x7fffffff and -1 are still turned down and leave
    // an empty array.
    const Case cases[] = {
        {MakeBytes({3, 0, 0, 0}), 3, false},
        {MakeBytes({0, 0, 0, 0}), 0, false},
        {MakeBytes({0xff, 0xff, 0xff, 0x7f}), 0, true},
        {MakeBytes({0xff, 0xff, 0xff, 0xff}), 0, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.length);
        BlankArray* object = NewScript<BlankArray>("BlankArray");
        ConsoleCapture capture;
        ReadScript(object, test.bytes);
        EXPECT_EQ(test.reported, CountOf(capture.Text(), "is corrupted") == 1) << capture.Text();
        ASSERT_NE(nullptr, object->blanks);
        ASSERT_EQ(test.length, TalvexArrayLength(object->blanks));
        // The accepted count must give real objects, not an array of nulls, even though nothing
        // was read for them.
        for (uint32_t i = 0; i < test.length; ++i)
            EXPECT_NE(nullptr, TalvexArrayGet(object->blanks, i));
    }
}

// Values read as one block keep, from a short stream, every field lying wholly inside it.
TEST_F(ScriptSerializationTest, AShortStreamKeepsTheFieldsLyingWhollyInsideIt)
{
    // In the stream a lies at byte 0, b at 4, c at 8, v at 16 and d at 28, which makes the 32
    // bytes checked below. The cut lengths are chosen against these offsets.
    AdjacentValues* whole = NewScript<AdjacentValues>("AdjacentValues");
    whole->a = 5;
    whole->b = 6;
    whole->c = 2.5;
    whole->v = KyrelEngine::Vector3{1.0f, 2.0f, 3.0f};
    whole->d = 9;
    const Bytes written = WriteScript(whole);
    ASSERT_EQ(32u, written.size());

    struct Case
    {
        size_t length;
        int fieldsKept; // a, b, c, v, d
    };
    // Cuts fall on field ends and just short of them. At 12 bytes half of c is there, so only a
    // and b count; at 27 the vector lacks its last byte and is lost; at 28 it is whole and d is
    // missing.
    const Case cases[] = {{6, 1}, {8, 2}, {12, 2}, {16, 3}, {27, 3}, {28, 4}, {31, 4}, {32, 5}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.length);
        AdjacentValues* read = NewScript<AdjacentValues>("AdjacentValues");
        ConsoleCapture capture;
        Bytes cut;
        cut.assign(written.data(), written.data() + test.length);
        ReadScript(read, cut);
        // A short stream is reported (against the stream's length and the object's range).
        EXPECT_EQ(test.fieldsKept < 5, CountOf(capture.Text(), "is corrupted") != 0) << capture.Text();
        // A field beyond the cut keeps the value of a new object, here 0. Since the fields are
        // read as one block, this shows that a partly present field is not filled with leftover
        // bytes.
        EXPECT_EQ(test.fieldsKept >= 1 ? 5 : 0, read->a);
        EXPECT_EQ(test.fieldsKept >= 2 ? 6 : 0, read->b);
        EXPECT_EQ(test.fieldsKept >= 3 ? 2.5 : 0.0, read->c);
        // z is the last component and takes bytes 24 to 27, so it is the one that the 27-byte cut
        // runs through.
        EXPECT_EQ(test.fieldsKept >= 4 ? 3.0f : 0.0f, read->v.z);
        EXPECT_EQ(test.fieldsKept >= 5 ? 9 : 0, read->d);
    }
}

TEST_F(ScriptSerializationTest, BooleansReadAsZeroOrOne)
{
    BoolInt* boolInt = NewScript<BoolInt>("BoolInt");
    // The stored byte is 7, which is true but not a valid bool in memory. The read has to turn it
    // into 1.
    ReadScript(boolInt, MakeBytes({7, 0, 0, 0, 1, 0, 0, 0}));
    uint8_t raw;
    // The byte is copied out instead of being compared as a bool, because the compiler may assume
    // that a bool holds 0 or 1 and could hide a stored 7.
    memcpy(&raw, &boolInt->b, 1);
    EXPECT_EQ(1, raw);
    BoolArray* bools = NewScript<BoolArray>("BoolArray");
    // 0x80 has its lowest bit clear, so keeping only that bit would wrongly give false. Two bytes
    // of padding follow the two elements, and the 9 checks that the read goes on at the right
    // place.
    ReadScript(bools, MakeBytes({2, 0, 0, 0, 0x80, 0, 0, 0, 9, 0, 0, 0}));
    ASSERT_EQ(2u, TalvexArrayLength(bools->a));
    memcpy(&raw, &TalvexArrayAt(bools->a, 0), 1);
    EXPECT_EQ(1, raw);
    EXPECT_EQ(9, bools->after);
}

TEST_F(ScriptSerializationTest, ReferenceOfAnotherClassIsStoredAsNull)
{
    GameObject& gameObject = MakeGameObject("holder");
    // The component at index 0 serves as a living object of the wrong class. The reference can be
    // resolved, so only the class check can turn it into null.
    Object* transform = gameObject.GetComponentAtIndex(0);
    ASSERT_NE(nullptr, transform);
    // Data naming a transform where the field (and the array's elements) hold game objects.
    WithReferences* source = NewScript<WithReferences>("WithReferences");
    source->gameObject = reinterpret_cast<KyrelEngine::GameObject*>(Twin(*transform));
    source->gameObjects = TalvexArrayNewOf<KyrelEngine::GameObject*>(2);
    // Stored raw, as only corrupt or foreign data would hold it.
    *GetScriptingArrayObjectElementAddress(reinterpret_cast<TalvexArray*>(source->gameObjects), 0) = Twin(*transform);
    TalvexArraySet(source->gameObjects, 1, reinterpret_cast<KyrelEngine::GameObject*>(Twin(gameObject)));
    // Taken before the remap at the end of the test, which changes the source itself by clearing
    // the wrong references.
    const Bytes bytes = WriteScript(source);

    WithReferences* copy = NewScript<WithReferences>("WithReferences");
    ReadScript(copy, bytes);
    EXPECT_EQ(nullptr, copy->gameObject);
    EXPECT_EQ(nullptr, TalvexArrayGet(copy->gameObjects, 0));
    EXPECT_EQ(Twin(gameObject), TalvexArrayGet(copy->gameObjects, 1));

    // The remap stores the same check.
    RecordingFunctor functor;
    // Write-back is off, yet the wrong references still become null: the class check stores its
    // result on any pass, while mapped IDs are stored only when asked for.
    Remap(source, functor, false);
    EXPECT_EQ(nullptr, source->gameObject);
    EXPECT_EQ(nullptr, TalvexArrayGet(source->gameObjects, 0));
}

// ---- Callbacks ---------------------------------------------------------------------------------

TEST_F(ScriptSerializationTest, CallbacksRunAroundTheFields)
{
    Callbacks* object = NewScript<Callbacks>("Callbacks");
    object->a = 1;
    object->item = TalvexNew<CallbackItem>(TalvexClassOf<CallbackItem>());
    object->item->v = 2;
    object->z = 3;
    const Bytes bytes = WriteScript(object);
    // The outer object's hook runs first and the nested one only when its field is reached. Each
    // outer hook notes a and then adds 1000, so a goes from 1 to 1001 between the note and the
    // write.
    EXPECT_EQ((std::vector<std::string>{"before a=1", "item before v=2"}), Notes());
    // OnBeforeSerialize changed the first field before it was written.
    EXPECT_EQ(1001, int(bytes[0] | bytes[1] << 8));

    Notes().clear();
    Callbacks* copy = NewScript<Callbacks>("Callbacks");
    ReadScript(copy, bytes);
    // OnAfterDeserialize saw the last field read; the nested class's ran inside its group.
    EXPECT_EQ((std::vector<std::string>{"item after v=2", "after a=1001 z=3"}), Notes());

    Notes().clear();
    RecordingFunctor functor;
    // A pass without write-back runs only the hooks that come before serialization, since nothing
    // is loaded afterwards. It still changes the object: a is noted as 1001 and left at 2001.
    Remap(copy, functor, false);
    EXPECT_EQ((std::vector<std::string>{"before a=1001", "item before v=2"}), Notes());
    Notes().clear();
    // With write-back both hooks run, as the fields count as loaded again. The note before shows
    // the 2001 left by the last pass, and the note after shows 3001.
    Remap(copy, functor, true);
    EXPECT_EQ((std::vector<std::string>{"before a=2001", "item before v=2", "item after v=2", "after a=3001 z=3"}), Notes());
    // The class holds no references, so the functor is never asked. The hooks run all the same.
    EXPECT_TRUE(functor.seen.empty());
}

// ---- Remap ---------------------------------------------------------------------------------------

TEST_F(ScriptSerializationTest, RemapVisitsReferencesAndWritesBackOnlyWhenAsked)
{
    GameObject& one = MakeGameObject("one");
    GameObject& two = MakeGameObject("two");
    WithReferences* object = NewScript<WithReferences>("WithReferences");
    object->i = 5;
    object->curve = reinterpret_cast<KyrelEngine::AnimationCurve*>(NewScriptObject(GetScriptingManager().GetCommonClasses().animationCurve));
    object->gameObject = reinterpret_cast<KyrelEngine::GameObject*>(Twin(one));
    // Element 1 stays null. A null reference is handed to the functor as ID 0 and not skipped,
    // which keeps the recorded order in step with the array.
    object->gameObjects = TalvexArrayNewOf<KyrelEngine::GameObject*>(3);
    TalvexArraySet(object->gameObjects, 0, reinterpret_cast<KyrelEngine::GameObject*>(Twin(one)));
    TalvexArraySet(object->gameObjects, 2, reinterpret_cast<KyrelEngine::GameObject*>(Twin(two)));
    object->style = reinterpret_cast<KyrelEngine::GUIStyle*>(NewScriptObject(GetScriptingManager().GetCommonClasses().guiStyle));
    GUIStyle& style = NativeOf<GUIStyle>(object->style);
    style.m_Normal.m_Background.instanceID = 11;
    style.m_Hover.m_Background.instanceID = 12;
    style.m_Active.m_Background.instanceID = 13;
    style.m_OnNormal.m_Background.instanceID = 14;
    style.m_Font.instanceID = 15;
    const int idOne = one.GetInstanceID();
    const int idTwo = two.GetInstanceID();

    RecordingFunctor functor;
    // The two objects are swapped and one style ID is changed. The IDs not listed here have to
    // come through as they are.
    functor.answers = {{idOne, idTwo}, {idTwo, idOne}, {11, 21}};
    Remap(object, functor, false);
    // Int, vector and curve fields hand nothing over; the style its nine IDs in state order.
    EXPECT_EQ((std::vector<int>{idOne, idOne, 0, idTwo, 11, 12, 13, 0, 14, 0, 0, 0, 15}), functor.seen);
    for (uint32_t flags : functor.flags)
        EXPECT_EQ(uint32_t(kMetaFlag800), flags);
    // After a pass without write-back the field, the array element and the style still hold their
    // old references, though the functor gave other answers.
    EXPECT_EQ(Twin(one), object->gameObject);
    EXPECT_EQ(Twin(two), TalvexArrayGet(object->gameObjects, 2));
    EXPECT_EQ(11, NativeOf<GUIStyle>(object->style).m_Normal.m_Background.instanceID);

    // Now the answers are stored, and each place is mapped once from its old value: the field and
    // element 0 go from one to two, and element 2 goes from two to one.
    Remap(object, functor, true);
    EXPECT_EQ(Twin(two), object->gameObject);
    EXPECT_EQ(Twin(two), TalvexArrayGet(object->gameObjects, 0));
    EXPECT_EQ(Twin(one), TalvexArrayGet(object->gameObjects, 2));
    EXPECT_EQ(21, NativeOf<GUIStyle>(object->style).m_Normal.m_Background.instanceID);
    EXPECT_EQ(5, object->i);

    // A destroyed reference becomes null on any pass; an answered 0 too.
    DestroyObjectChecked(&two);
    // This functor has no answers and returns IDs unchanged, and write-back is off. The field goes
    // null only because the object it named is destroyed.
    RecordingFunctor plain;
    Remap(object, plain, false);
    EXPECT_EQ(nullptr, object->gameObject);
    RecordingFunctor zero;
    // Element 2 refers to the first object since the swap, so that is the ID to answer with 0.
    zero.answers = {{idOne, 0}};
    Remap(object, zero, true);
    EXPECT_EQ(nullptr, TalvexArrayGet(object->gameObjects, 2));
}

TEST_F(ScriptSerializationTest, RemapOfNullArrayStoresAnEmptyOneOnlyUnderWriteBack)
{
    WithReferences* object = NewScript<WithReferences>("WithReferences");
    RecordingFunctor functor;
    Remap(object, functor, false);
    // Without write-back a null array is left alone, since storing an empty one would change the
    // object on a pass that is only meant to look.
    EXPECT_EQ(nullptr, object->gameObjects);
    // The null style field holds a new default style whatever the flag.
    ASSERT_NE(nullptr, object->style);
    // The null array adds nothing to the record, because it has no elements to ask about.
    EXPECT_EQ(10u, functor.seen.size()); // the null reference, then the style's nine zeros
    Remap(object, functor, true);
    ASSERT_NE(nullptr, object->gameObjects);
    EXPECT_EQ(0u, TalvexArrayLength(object->gameObjects));
    // One hook call for each of the two passes. The style made by the first pass is still there in
    // the second, so the hook is not tied to making the style.
    EXPECT_EQ((std::vector<std::string>{"style hook ", "style hook "}), Notes());
}

TEST_F(ScriptSerializationTest, RemapProgramKeepsOnlyReferenceFields)
{
    // The order is that of the program, so it also fixes the order in which a remap asks for IDs.
    EXPECT_EQ((std::vector<std::string>{"gameObject", "gameObjects", "style"}), ProgramFieldNames("WithReferences", kTransferBackendRemap));
    // Numbers, curves and a nested class without references drop out.
    ConsoleCapture quiet;
    EXPECT_EQ((std::vector<std::string>{"style", "gameObject", "styles", "gameObjects"}), ProgramFieldNames("AllKinds", kTransferBackendRemap));
}

// ---- Type tree ---------------------------------------------------------------------------------

TEST_F(ScriptSerializationTest, TypeTreeNodesDescribeTheFields)
{
    TreeScript* object = NewScript<TreeScript>("TreeScript");
    const TypeTree tree = ScriptTypeTree(object);
    struct Node
    {
        const char* path;
        const char* type;
        // A size of -1 marks nodes whose length depends on the data: strings, arrays, and a nested
        // class that holds a string. A reference has a fixed size of 8.
        int32_t size;
        // All the bits given here must be set and all those in flagsClear must be absent. Bits in
        // neither mask are left unchecked, so a row states only what matters for its node.
        uint32_t flagsSet;
        uint32_t flagsClear;
    };
    const uint32_t kAlign = kAlignAfterFieldFlag;
    const Node nodes[] = {
        {"Base.i", "int", 4, 0x800, 0x100 | kAlign},
        {"Base.b", "UInt8", 1, 0x900 | kAlign, 0},
        {"Base.s", "string", -1, 0x800, 0},
        {"Base.s.Array", "Array", -1, 0x801 | kAlign, 0},
        {"Base.s.Array.data", "char", 1, 0x801, 0},
        {"Base.v", "Vector3f", 12, 0x200800, 0},
        {"Base.v.z", "float", 4, 0x200800, 0},
        {"Base.r", "Rectf", 16, 0x800, 0x200000},
        {"Base.r.height", "float", 4, 0x800, 0},
        {"Base.boolArray", "vector", -1, 0x900 | kAlign, 0},
        {"Base.boolArray.Array", "Array", -1, 0x900 | kAlign, 0},
        {"Base.boolArray.Array.data", "UInt8", 1, 0x900, kAlign},
        {"Base.sbyteArray", "vector", -1, 0x800 | kAlign, 0},
        {"Base.sbyteArray.Array", "Array", -1, 0x800, kAlign},
        {"Base.sbyteArray.Array.data", "SInt8", 1, 0x800, 0},
        {"Base.items", "Item", -1, 0x800, 0},
        {"Base.items.Array.data", "Generic Talvex", -1, 0x800, 0},
        {"Base.items.Array.data.value", "int", 4, 0x800, 0},
        {"Base.items.Array.data.label", "string", -1, 0x800, 0},
        {"Base.enemy", "PPtr<$Enemy>", 8, 0x800, 0},
        {"Base.enemy.m_PathID", "int", 4, 0x801, 0},
        {"Base.texture", "PPtr<$Texture>", 8, 0x800, 0},
    };
    for (const Node& expected : nodes)
    {
        SCOPED_TRACE(expected.path);
        // The paths in the table start with "Base." for easier reading, but the lookup begins
        // below the root, so the first five characters are skipped.
        const TypeTree* node = FindTypeTreeNodeByPath(tree, expected.path + 5);
        ASSERT_NE(nullptr, node) << TypeTreeToText(tree).c_str();
        EXPECT_EQ(expected.type, std::string(node->m_Type.c_str()));
        EXPECT_EQ(expected.size, node->m_ByteSize);
        EXPECT_EQ(expected.flagsSet, node->m_MetaFlag & expected.flagsSet);
        EXPECT_EQ(0u, node->m_MetaFlag & expected.flagsClear);
    }
    EXPECT_EQ(2, FindTypeTreeNodeByPath(tree, "r")->m_Version);
    // Outside the assertions: clang runs the offset macro's pragmas out of order inside another
    // macro's arguments.
    const int32_t offsetOfI = int32_t(TALVEX_OFFSETOF(TreeScript, i));
    const int32_t offsetOfV = int32_t(TALVEX_OFFSETOF(TreeScript, v));
    EXPECT_EQ(offsetOfI, FindTypeTreeNodeByPath(tree, "i")->m_ByteOffset);
    // z is the third float of the vector, two floats of four bytes past its start, so nested
    // offsets count from the script object and not from the vector.
    EXPECT_EQ(offsetOfV + 8, FindTypeTreeNodeByPath(tree, "v.z")->m_ByteOffset);
    EXPECT_EQ(2u, FindTypeTreeNodeByPath(tree, "items.Array.data")->m_Children.size());
}

TEST_F(ScriptSerializationTest, ReferenceTypeNamesOfAnyLengthFit)
{
    LongNameHolder* object = NewScript<LongNameHolder>("LongNameHolder");
    const TypeTree tree = ScriptTypeTree(object);
    const TypeTree* node = FindTypeTreeNodeByPath(tree, "target");
    ASSERT_NE(nullptr, node);
    const std::string expected = std::string("PPtr<$") + GetScriptingClassName(TalvexClassOf<LongNamedTarget>()) + ">";
    // Guards the point of the test: the name has to be longer than 128 characters. The wrapping
    // adds seven, so the class name needs at least 122; if someone shortens it, the test fails
    // here.
    EXPECT_GT(expected.size(), 128u);
    EXPECT_EQ(expected, std::string(node->m_Type.c_str()));
}

TEST_F(ScriptSerializationTest, TypeTreeOfNullNestedFieldMakesTheInstance)
{
    AllKinds* object = NewScript<AllKinds>("AllKinds");
    ConsoleCapture quiet;
    // Describing a class needs an instance to walk, so a null nested field is filled on the way.
    // Building a type tree therefore changes the object it is given.
    const TypeTree tree = ScriptTypeTree(object);
    EXPECT_NE(nullptr, object->item);
    const TypeTree* item = FindTypeTreeNodeByPath(tree, "item");
    ASSERT_NE(nullptr, item);
    EXPECT_EQ("Item", std::string(item->m_Type.c_str()));
    // The style field was null as well, yet its inner nodes are there.
    EXPECT_NE(nullptr, FindTypeTreeNodeByPath(tree, "style.m_OnFocused.m_Background"));
    // A reference inside a native type has no dollar sign in its type name, unlike the script
    // fields in the table above, such as "PPtr<$Texture>".
    EXPECT_EQ("PPtr<Font>", std::string(FindTypeTreeNodeByPath(tree, "style.m_Font")->m_Type.c_str()));
    EXPECT_EQ("GradientNEW", std::string(FindTypeTreeNodeByPath(tree, "gradient")->m_Type.c_str()));
    EXPECT_EQ("Keyframe", std::string(FindTypeTreeNodeByPath(tree, "curve.m_Curve.Array.data")->m_Type.c_str()));
}
} // namespace sertest
