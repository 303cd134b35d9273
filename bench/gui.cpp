// The native GUI's control identifiers, in one run so the two compare. Goal: replaying 200
// controls through GetControlID costs at most 2x looking the same 200 hints up in a plain array.
//
//   BM_GetControlIDReplay  one OnGUI call of a behaviour that asks for 200 controls, replayed
//                          after a first call made their entries
//   BM_PlainHintLookup     200 hints found in a plain array of 200 entries, each search
//                          starting past the last match (the replay's own search)
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/IMGUI/GUIState.h"
#include "bench/support/BenchMain.h"

namespace
{
const int kControls = 200;

void BM_GetControlIDReplay(benchmark::State& state)
{
    GUIState gui;
    ObjectGUIState object;
    GUIEvent event;
    event.type = kGUIRepaint;
    gui.SetEvent(event);
    for (int pass = 0; pass < 2; ++pass)
    {
        gui.BeginOnGUI(object);
        for (int i = 0; i < kControls; ++i)
            gui.GetControlID(1000 + i % 7, i % 2);
        gui.EndOnGUI();
    }
    for (auto _ : state)
    {
        gui.BeginOnGUI(object);
        int sum = 0;
        for (int i = 0; i < kControls; ++i)
            sum += gui.GetControlID(1000 + i % 7, i % 2);
        gui.EndOnGUI();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_GetControlIDReplay);

void BM_PlainHintLookup(benchmark::State& state)
{
    struct Hint
    {
        int hint;
        int id;
    };
    std::vector<Hint> hints;
    for (int i = 0; i < kControls; ++i)
        hints.push_back({1000 + i % 7, i + 1});
    for (auto _ : state)
    {
        int sum = 0;
        size_t next = 0;
        for (int i = 0; i < kControls; ++i)
        {
            const int wanted = 1000 + i % 7;
            benchmark::DoNotOptimize(wanted);
            for (size_t j = next; j < hints.size(); ++j)
            {
                if (hints[j].hint == wanted)
                {
                    sum += hints[j].id;
                    next = j + 1;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainHintLookup);
} // namespace

void BenchSetUp()
{
}
