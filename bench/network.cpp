// Legacy networking hot paths.
// Packing the state of 1,000 Transform payloads (local position, rotation and scale with their
// tolerances) in delta form against the plain form, where a tenth of the objects moved since the
// last exchange; goal: delta at most 1.5x plain. The bytes per update of both are reported.
// The same through 1,000 network views observing their Transforms (the whole state packet: header,
// view identifier and payload), delta mode against plain mode.
// Reading 10,000 view identifiers against reading 10,000 32-bit ints from a bit stream; goal: at
// most 2x.
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchObjects.h"
#include "tests/support/NetworkClasses.h"
#include "substitutes/netkit/BitStream.h"

namespace
{
constexpr int kViews = 1000;
constexpr int kIDs = 10000;

struct TransformState
{
    float position[3];
    float rotation[4];
    float scale[3];
};

std::vector<TransformState> MakeStates(float offset)
{
    std::vector<TransformState> states(kViews);
    for (int i = 0; i < kViews; ++i)
    {
        float moved = i % 10 == 0 ? offset : 0.0f;
        states[i] = {{float(i) + moved, 1.0f, -float(i)}, {0, 0, 0, 1}, {1, 1, 1}};
    }
    return states;
}

// The bytes one update of the last iteration took per object, and the objects packed.
void ReportPacking(benchmark::State& state, size_t bytes)
{
    state.counters["bytes_per_update"] = double(bytes) / kViews;
    state.SetItemsProcessed(state.iterations() * kViews);
}

void Pack(StatePacker& p, TransformState& s)
{
    p.SerializeVector3(s.position, 0.00001f);
    p.SerializeQuaternion(s.rotation, 0.0001f);
    p.SerializeVector3(s.scale, 0.00001f);
}

void BM_PackTransformsPlain(benchmark::State& state)
{
    std::vector<TransformState> states = MakeStates(0.5f);
    netkit::BitStream stream;
    size_t bytes = 0;
    for (auto _ : state)
    {
        bytes = 0;
        for (TransformState& s : states)
        {
            stream.Reset();
            StatePacker p(stream, false);
            Pack(p, s);
            bytes += stream.GetNumberOfBytesUsed();
        }
        benchmark::DoNotOptimize(bytes);
    }
    ReportPacking(state, bytes);
}
BENCHMARK(BM_PackTransformsPlain);

void BM_PackTransformsDelta(benchmark::State& state)
{
    std::vector<TransformState> previousStates = MakeStates(0.0f);
    std::vector<TransformState> states = MakeStates(0.5f);
    std::vector<std::vector<uint8_t>> previous(kViews);
    for (int i = 0; i < kViews; ++i)
    {
        netkit::BitStream stream;
        StatePacker p(stream, &previous[i], nullptr, 0, false);
        Pack(p, previousStates[i]);
    }
    netkit::BitStream stream;
    std::vector<uint8_t> record;
    record.reserve(64);
    size_t bytes = 0;
    for (auto _ : state)
    {
        bytes = 0;
        for (int i = 0; i < kViews; ++i)
        {
            stream.Reset();
            record.clear();
            StatePacker p(stream, &record, previous[i].data(), previous[i].size(), false);
            Pack(p, states[i]);
            if (p.HasWrittenSomething())
                bytes += stream.GetNumberOfBytesUsed();
        }
        benchmark::DoNotOptimize(bytes);
    }
    ReportPacking(state, bytes);
}
BENCHMARK(BM_PackTransformsDelta);

// 1,000 views with their Transforms; a tenth of them moved by `offset` from their start.
struct BenchViews
{
    std::vector<NetworkView*> views;
    std::vector<Transform*> transforms;

    BenchViews()
    {
        for (int i = 0; i < kViews; ++i)
        {
            GameObject& gameObject = MakeBenchGameObject(Vector3f(float(i), 1.0f, -float(i)));
            auto& view = static_cast<NetworkView&>(AddBenchComponent(gameObject, NetworkView::kClassID));
            NetworkViewID id;
            id.SetAllocatedID(uint32_t(i));
            view.SetViewID(id);
            views.push_back(&view);
            transforms.push_back(gameObject.GetTransform());
        }
    }
    ~BenchViews()
    {
        for (NetworkView* view : views)
            DestroyGameObjectHierarchy(*view->GetGameObject());
    }
    void Move(float offset)
    {
        for (int i = 0; i < kViews; i += 10)
            transforms[size_t(i)]->SetLocalPosition(Vector3f(float(i) + offset, 1.0f, -float(i)));
    }
};

void BM_PackViewsPlain(benchmark::State& state)
{
    BenchViews views;
    views.Move(0.5f);
    netkit::BitStream stream;
    size_t bytes = 0;
    for (auto _ : state)
    {
        bytes = 0;
        for (NetworkView* view : views.views)
            if (view->PackState(stream, nullptr, nullptr, 0, kStateUpdate))
                bytes += stream.GetNumberOfBytesUsed();
        benchmark::DoNotOptimize(bytes);
    }
    ReportPacking(state, bytes);
}
BENCHMARK(BM_PackViewsPlain);

void BM_PackViewsDelta(benchmark::State& state)
{
    BenchViews views;
    std::vector<std::vector<uint8_t>> previous(kViews);
    netkit::BitStream stream;
    for (int i = 0; i < kViews; ++i)
        views.views[size_t(i)]->PackState(stream, &previous[size_t(i)], nullptr, 0, kInitialState);
    views.Move(0.5f);
    std::vector<uint8_t> record;
    record.reserve(64);
    size_t bytes = 0;
    for (auto _ : state)
    {
        bytes = 0;
        for (int i = 0; i < kViews; ++i)
        {
            record.clear();
            const std::vector<uint8_t>& reference = previous[size_t(i)];
            // An update in which nothing changed is not sent.
            if (views.views[size_t(i)]->PackState(stream, &record, reference.data(), reference.size(), kStateUpdate))
                bytes += stream.GetNumberOfBytesUsed();
        }
        benchmark::DoNotOptimize(bytes);
    }
    ReportPacking(state, bytes);
}
BENCHMARK(BM_PackViewsDelta);

void BM_ReadViewIDs(benchmark::State& state)
{
    netkit::BitStream stream;
    for (int i = 0; i < kIDs; ++i)
    {
        NetworkViewID id;
        id.SetAllocatedID(uint32_t(i * 7));
        id.Write(stream);
    }
    for (auto _ : state)
    {
        stream.ResetReadPointer();
        uint32_t sum = 0;
        NetworkViewID id;
        for (int i = 0; i < kIDs; ++i)
        {
            id.Read(stream);
            sum += id.GetIDNumber();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kIDs);
}
BENCHMARK(BM_ReadViewIDs);

void BM_ReadInt32s(benchmark::State& state)
{
    netkit::BitStream stream;
    for (int i = 0; i < kIDs; ++i)
        stream.Write(uint32_t(i * 7));
    for (auto _ : state)
    {
        stream.ResetReadPointer();
        uint32_t sum = 0;
        for (int i = 0; i < kIDs; ++i)
        {
            uint32_t v;
            stream.Read(v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kIDs);
}
BENCHMARK(BM_ReadInt32s);

NetworkManager* s_Manager = nullptr;
}  // namespace

void BenchSetUp()
{
    RegisterNetworkClasses();
    s_Manager = static_cast<NetworkManager*>(CreateObjectByClassId(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kNetworkManager, s_Manager);
}

void BenchTearDown()
{
    SetManagerByIndex(ManagerContext::kNetworkManager, nullptr);
    DeleteObject(s_Manager);
}
