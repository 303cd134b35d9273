// Legacy networking hot paths.
// Packing the state of 1,000 Transform payloads (local position, rotation and scale with their
// tolerances) in delta form against the plain form, where a tenth of the objects moved since the
// last exchange; goal: delta at most 1.5x plain. The bytes per update of both are reported.
// The same through 1,000 network views observing their Transforms (the whole state packet: header,
// view identifier and payload), delta mode against plain mode.
// Reading 10,000 view identifiers against reading 10,000 32-bit ints from a bit stream; goal: at
// most 2x.
// A server's frame (NetworkManager::NetworkUpdate) while a hostile peer on loopback floods it with
// forged kit events, repeated hellos and truncated messages (48 rounds of 19 packets between two
// frames: near the most a connection may deliver in a frame before it is closed as a flood) and
// opens silent connections, against a quiet server's frame; goal: every frame under 50 ms (the
// counter max_frame_ms). Arg 0: the attacker sends each message as a datagram of its own; arg 1:
// it sends a step's messages together, as a kit peer stepped once a frame does.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <thread>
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
#include "tests/support/HostilePeer.h"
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

// Frames of the server in s_Manager, the attacker (when given) acting between two frames.
void RunServerFrames(benchmark::State& state, hostile::HostilePeer* attacker)
{
    double longest = 0.0;
    int64_t frame = 0;
    for (auto _ : state)
    {
        if (attacker != nullptr)
        {
            state.PauseTiming();
            attacker->Flood(48);
            if (frame % 16 == 0)
                attacker->OpenSilent(2);
            attacker->Step();
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        s_Manager->NetworkUpdate();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        ++frame;
    }
    state.counters["max_frame_ms"] = longest;
}

void BM_ServerFrameQuiet(benchmark::State& state)
{
    if (!s_Manager->InitializeServer(4, 0))
    {
        state.SkipWithError("the server did not start");
        return;
    }
    RunServerFrames(state, nullptr);
    s_Manager->Disconnect(0, true);
}
BENCHMARK(BM_ServerFrameQuiet)->Unit(benchmark::kMicrosecond);

void BM_ServerFrameUnderHostilePeer(benchmark::State& state)
{
    if (!s_Manager->InitializeServer(4, 0))
    {
        state.SkipWithError("the server did not start");
        return;
    }
    {
        hostile::HostilePeer attacker;
        attacker.SetPaced(state.range(0) != 0);
        bool joined = attacker.Start(s_Manager->GetOwnPort());
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        bool said = false;
        while (joined && s_Manager->GetConnectionCount() == 0 && std::chrono::steady_clock::now() < end)
        {
            if (attacker.Step() && !said)
            {
                attacker.Hello();
                said = true;
            }
            s_Manager->NetworkUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (s_Manager->GetConnectionCount() == 0)
            state.SkipWithError("the hostile peer did not connect");
        else
            RunServerFrames(state, &attacker);
    }
    s_Manager->Disconnect(0, true);
}
// A fixed count of frames: the attacker's own time (paused) grows with its backlog, which the
// iteration estimate does not see. Repeated, as the longest frames come with the second attack
// on the same manager (each repetition reports its own mean and longest frame).
BENCHMARK(BM_ServerFrameUnderHostilePeer)->Arg(0)->Arg(1)->Iterations(300)->Repetitions(3)->Unit(benchmark::kMicrosecond);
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
