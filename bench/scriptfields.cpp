// Script field serialization against the native field transfer (goal: at most 2x each way):
// writing, then reading, a script object of 20 mixed fields (numbers, booleans, strings, vectors,
// a colour, a quaternion and an int array) against a C++ class with the same 20 fields and its
// own Transfer; and the time to build a script class's four command programs.
#include <benchmark/benchmark.h>
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/Serialization/ScriptSerialization.h"
#include "Runtime/Talvex/Serialization/ScriptSerializationBuilder.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "scripting/engine/KyrelEngine.h"

namespace
{
// A field added or changed here must also be changed in the registration below, in NativeFields
// and its Transfer, and in both Make functions, or the two sides no longer do the same work.
struct BenchFields : KyrelEngine::TalvexBehaviour
{
    int32_t health, armor, level, score, lives, team;
    float speed, jump, gravity, drag;
    bool visible, alive;
    double time;
    TalvexString* name;
    TalvexString* tag;
    KyrelEngine::Vector3 position, velocity;
    KyrelEngine::Color tint;
    KyrelEngine::Quaternion rotation;
    TalvexArrayOf<int32_t>* inventory;
    TALVEX_OBJECT(BenchFields);
};
TALVEX_CLASS(BenchFields, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Bench", "BenchFields", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(health, kTalvexFieldPublic); TALVEX_FIELD(armor, kTalvexFieldPublic); TALVEX_FIELD(level, kTalvexFieldPublic);
    TALVEX_FIELD(score, kTalvexFieldPublic); TALVEX_FIELD(lives, kTalvexFieldPublic); TALVEX_FIELD(team, kTalvexFieldPublic);
    TALVEX_FIELD(speed, kTalvexFieldPublic); TALVEX_FIELD(jump, kTalvexFieldPublic); TALVEX_FIELD(gravity, kTalvexFieldPublic);
    TALVEX_FIELD(drag, kTalvexFieldPublic); TALVEX_FIELD(visible, kTalvexFieldPublic); TALVEX_FIELD(alive, kTalvexFieldPublic);
    TALVEX_FIELD(time, kTalvexFieldPublic); TALVEX_FIELD(name, kTalvexFieldPublic); TALVEX_FIELD(tag, kTalvexFieldPublic);
    TALVEX_FIELD(position, kTalvexFieldPublic); TALVEX_FIELD(velocity, kTalvexFieldPublic); TALVEX_FIELD(tint, kTalvexFieldPublic);
    TALVEX_FIELD(rotation, kTalvexFieldPublic); TALVEX_FIELD(inventory, kTalvexFieldPublic);
}

// The native twin: the same fields with their field list.
struct NativeFloats3
{
    float x, y, z;
    static const char* GetTypeString() { return "Vector3f"; }
    template<class T> void Transfer(T& transfer) { TRANSFER(x); TRANSFER(y); TRANSFER(z); }
};
// Serves the colour as well as the quaternion, so x, y, z and w hold tint's red, green, blue and
// alpha. Both then carry the type name Quaternionf, but the values moved are still four floats.
struct NativeFloats4
{
    float x, y, z, w;
    static const char* GetTypeString() { return "Quaternionf"; }
    template<class T> void Transfer(T& transfer) { TRANSFER(x); TRANSFER(y); TRANSFER(z); TRANSFER(w); }
};
struct NativeFields
{
    int32_t health, armor, level, score, lives, team;
    float speed, jump, gravity, drag;
    bool visible, alive;
    double time;
    EngineString name, tag;
    NativeFloats3 position, velocity;
    NativeFloats4 tint, rotation;
    DynamicArray<int32_t> inventory;

    static const char* GetTypeString() { return "NativeFields"; }
    // One template both writes and reads, so the order of these lines is the order of the data.
    // Moving a line changes both directions together, and bytes written before the move no longer
    // read back correctly.
    template<class T> void Transfer(T& transfer)
    {
        TRANSFER(health); TRANSFER(armor); TRANSFER(level); TRANSFER(score); TRANSFER(lives); TRANSFER(team);
        TRANSFER(speed); TRANSFER(jump); TRANSFER(gravity); TRANSFER(drag);
        // Two booleans can leave the position off a boundary. Aligning at this point in both
        // directions keeps the reader in step with the writer before the double.
        TRANSFER(visible); TRANSFER(alive); transfer.Align();
        TRANSFER(time); TRANSFER(name); TRANSFER(tag);
        TRANSFER(position); TRANSFER(velocity); TRANSFER(tint); TRANSFER(rotation);
        TRANSFER(inventory);
    }
};

ScriptingClassPtr s_Class = nullptr;
TalvexScriptCache* s_Cache = nullptr;
// A handle, not a raw pointer, holds the shared script object: it keeps the object reachable
// between benchmarks, and each one fetches the pointer from it when it starts.
TalvexGCHandle s_Handle = 0;

// Needs s_Class to be set. The string and array lengths must equal those in MakeNative, because
// the amount of data affects the time: 10 and 4 characters, and 8 integers.
BenchFields* MakeScriptObject()
{
    BenchFields* object = static_cast<BenchFields*>(CreateScriptingObject(s_Class));
    object->health = 100; object->armor = 20; object->level = 3; object->score = 12345; object->lives = 2; object->team = 1;
    object->speed = 4.5f; object->jump = 2.0f; object->gravity = -9.8f; object->drag = 0.1f;
    object->visible = true; object->alive = true; object->time = 12.5;
    object->name = TalvexStringNew("Player One");
    object->tag = TalvexStringNew("Hero");
    object->position = {1, 2, 3}; object->velocity = {0, 1, 0}; object->tint = {1, 0.5f, 0.25f, 1}; object->rotation = {0, 0, 0, 1};
    object->inventory = TalvexArrayNewOf<int32_t>(8);
    return object;
}

NativeFields MakeNative()
{
    NativeFields native; // every field is set below
    native.health = 100; native.armor = 20; native.level = 3; native.score = 12345; native.lives = 2; native.team = 1;
    native.speed = 4.5f; native.jump = 2.0f; native.gravity = -9.8f; native.drag = 0.1f;
    native.visible = true; native.alive = true; native.time = 12.5;
    native.name = "Player One";
    native.tag = "Hero";
    native.position = {1, 2, 3}; native.velocity = {0, 1, 0}; native.tint = {1, 0.5f, 0.25f, 1}; native.rotation = {0, 0, 0, 1};
    native.inventory.resize(8);
    return native;
}

// Runs function between InitWrite and CompleteWriting, so bytes should be used only after the
// return. The cacher and transfer are made anew on each call, a cost that falls on the script and
// native sides alike.
template<class Function>
void WriteInto(DynamicArray<uint8_t>& bytes, Function&& function)
{
    MemoryCacherWrite cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    function(transfer);
    transfer.GetCachedWriter().CompleteWriting();
}

template<class Function>
void ReadFrom(const DynamicArray<uint8_t>& bytes, Function&& function)
{
    // The cacher takes an array of non-const block pointers, hence the cast; the address of this
    // one pointer serves as an array of one block.
    uint8_t* block = const_cast<uint8_t*>(bytes.data());
    // The block size is one more than the data, so the end offset still falls in the only block:
    // with 200 bytes, 200 / 201 gives block 0, while 200 / 200 would give block 1, which the array
    // does not have. With no bytes the block size is 1, not 0.
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size() + 1);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    function(transfer);
    transfer.GetCachedReader().End();
}

void BM_ScriptFieldsWrite(benchmark::State& state)
{
    BenchFields* object = static_cast<BenchFields*>(GetGCHandleTarget(s_Handle));
    DynamicArray<uint8_t> bytes;
    for (auto _ : state)
    {
        WriteInto(bytes, [&](BinaryWriteTransfer& transfer) { TransferScriptFieldsWrite(transfer, object, s_Class, s_Cache); });
        benchmark::DoNotOptimize(bytes.data());
    }
    // The size left by the last iteration, reported so that the amounts of data behind the two
    // write timings can be compared.
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ScriptFieldsWrite);

void BM_NativeFieldsWrite(benchmark::State& state)
{
    NativeFields native = MakeNative();
    DynamicArray<uint8_t> bytes;
    for (auto _ : state)
    {
        WriteInto(bytes, [&](BinaryWriteTransfer& transfer) { transfer.Transfer(native, "Base"); });
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_NativeFieldsWrite);

void BM_ScriptFieldsRead(benchmark::State& state)
{
    BenchFields* object = static_cast<BenchFields*>(GetGCHandleTarget(s_Handle));
    DynamicArray<uint8_t> bytes;
    // The input is written once, before timing, from the same object that is then read into. Each
    // read therefore brings back the values the object already had, and the write benchmark can
    // share it.
    WriteInto(bytes, [&](BinaryWriteTransfer& transfer) { TransferScriptFieldsWrite(transfer, object, s_Class, s_Cache); });
    for (auto _ : state)
    {
        ReadFrom(bytes, [&](BinaryReadTransfer& transfer) { TransferScriptFieldsRead(transfer, object, s_Class, s_Cache); });
        benchmark::DoNotOptimize(object->health);
    }
}
BENCHMARK(BM_ScriptFieldsRead);

void BM_NativeFieldsRead(benchmark::State& state)
{
    NativeFields native = MakeNative();
    DynamicArray<uint8_t> bytes;
    // The native reader gets bytes from the native writer, not from the script one, so this
    // benchmark does not depend on the two layouts being identical.
    WriteInto(bytes, [&](BinaryWriteTransfer& transfer) { transfer.Transfer(native, "Base"); });
    for (auto _ : state)
    {
        ReadFrom(bytes, [&](BinaryReadTransfer& transfer) { transfer.Transfer(native, "Base"); });
        benchmark::DoNotOptimize(native.health);
    }
}
BENCHMARK(BM_NativeFieldsRead);

// The four programs of the class, built as a class's first transfer builds them.
void BM_BuildFourPrograms(benchmark::State& state)
{
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    size_t commands = 0;
    for (auto _ : state)
    {
        for (TransferBackendKey key : {kTransferBackendRead, kTransferBackendWrite, kTransferBackendTypeTree, kTransferBackendRemap})
        {
            // A fresh list for each key, so every program is built from empty; one iteration
            // covers all four builds. The summed command count gives the work a result that is
            // used after the loop.
            ScriptSerializationCommandList list;
            BuildScriptFieldCommandsForKey(ScriptBuilderInput{s_Class, &common, 0, key}, list);
            commands += list.commands.size();
        }
    }
    benchmark::DoNotOptimize(commands);
}
BENCHMARK(BM_BuildFourPrograms);
} // namespace

// The order matters: the runtime and the engine start first, scripting is then awakened with both
// assemblies, and the class is looked up by name after that. The method table and the object both
// need s_Class, so they come last.
void BenchSetUp()
{
    const char* const arguments[] = {""};
    InitializeScriptingRuntime(".", ".", 1, arguments);
    InitializeEngine();
    AwakeBenchScripting({"KyrelEngine.dll", "Assembly-CSharp.dll"});
    s_Class = FindScriptingClass("Assembly-CSharp.dll", "Bench", "BenchFields");
    s_Cache = BuildScriptMethodTable(s_Class, false, nullptr);
    s_Handle = CreateGCHandle(MakeScriptObject());
}

void BenchTearDown()
{
    // Released in the reverse order of creation: the object's handle first, then the method cache.
    FreeGCHandle(s_Handle);
    TalvexScriptCache::Release(s_Cache);
}
