// Legacy networking hot paths.
// Packing the state of 1,000 Transform payloads (local position, rotation and scale with their
// tolerances) in delta form against the plain form, where a tenth of the objects moved since the
// last exchange; goal: delta at most 1.5x plain. The bytes per update of both are reported.
// Reading 10,000 view identifiers against reading 10,000 32-bit ints from a bit stream; goal: at
// most 2x.
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/StatePacker.h"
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
    state.counters["bytes_per_update"] = double(bytes) / kViews;
    state.SetItemsProcessed(state.iterations() * kViews);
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
    state.counters["bytes_per_update"] = double(bytes) / kViews;
    state.SetItemsProcessed(state.iterations() * kViews);
}
BENCHMARK(BM_PackTransformsDelta);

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
}  // namespace
