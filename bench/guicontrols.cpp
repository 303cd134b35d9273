// The managed GUI's fixed-position controls, in one run so the pair compares. Goal: dragging a
// slider through GUI.HorizontalSlider for 100 events costs at most 1.3x evaluating the same 100
// events with a SliderHandler made and handled directly.
//
//   BM_SliderDragEvents     100 drag events of a script's GUI call, each asking GUI.HorizontalSlider
//                           (its control identifier, checks and handler) for the new value
//   BM_SliderHandlerDirect  the same 100 events, each a SliderHandler of the slider's identifier
//                           handled directly: the goal's baseline
// Both run in the player started over the bundled data with the null device, the slider held
// (its drag started by a mouse-down) and the pointer moving along it.
#include <benchmark/benchmark.h>
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Player/PlayerHost.h"
#include "bench/support/BenchGUIFrame.h"
#include "bench/support/BenchMain.h"
#include "scripting/engine/GUIControls.h"

#ifndef KYREL_BENCH_DATA_FOLDER
#define KYREL_BENCH_DATA_FOLDER "Data"
#define KYREL_BENCH_APPLICATION_FOLDER "."
#endif

namespace
{
namespace KE = KyrelEngine;
const int kDragEvents = 100;
bool g_ControlsPlayerStarted = false;

struct SliderBench
{
    ObjectGUIState script;
    KE::GUIStyle* trough = nullptr;
    KE::GUIStyle* thumb = nullptr;
    int32_t id = 0;
    KE::Rect rect{0, 0, 210, 20};
};

void SetMouse(int type, float x)
{
    GUIEvent& event = GetGUIState().GetEvent();
    event.type = type;
    event.mousePosition = Vector2f(x, 10);
}

// The slider pressed on its thumb, so that the drags that follow move it.
bool BeginSliderBench(benchmark::State& state, SliderBench& bench)
{
    if (!EnterBenchGUIFrame(state, g_ControlsPlayerStarted))
        return false;
    GUIState& gui = GetGUIState();
    bench.trough = KE::GUIStyle_New();
    bench.thumb = KE::GUIStyle_New();
    static_cast<::GUIStyle*>(bench.thumb->m_Ptr)->m_FixedWidth = 10;
    SetMouse(kGUIMouseDown, 5);
    gui.BeginOnGUI(bench.script);
    KE::GUI_HorizontalSlider(bench.rect, 0, 0, 200, bench.trough, bench.thumb);
    bench.id = KE::GUIUtility_get_hotControl();
    gui.EndOnGUI();
    if (bench.id == 0)
    {
        state.SkipWithError("the slider did not take the mouse");
        return false;
    }
    return true;
}

void EndSliderBench()
{
    KE::GUIUtility_set_hotControl(0);
    ExitBenchGUIFrame();
}

void BM_SliderDragEvents(benchmark::State& state)
{
    SliderBench bench;
    if (!BeginSliderBench(state, bench))
        return;
    GUIState& gui = GetGUIState();
    float value = 0;
    for (auto _ : state)
        for (int i = 0; i < kDragEvents; ++i)
        {
            SetMouse(kGUIMouseDrag, float(5 + i * 2));
            gui.BeginOnGUI(bench.script);
            value = KE::GUI_HorizontalSlider(bench.rect, value, 0, 200, bench.trough, bench.thumb);
            gui.EndOnGUI();
            benchmark::DoNotOptimize(value);
        }
    EndSliderBench();
}
BENCHMARK(BM_SliderDragEvents);

void BM_SliderHandlerDirect(benchmark::State& state)
{
    SliderBench bench;
    if (!BeginSliderBench(state, bench))
        return;
    GUIState& gui = GetGUIState();
    float value = 0;
    for (auto _ : state)
        for (int i = 0; i < kDragEvents; ++i)
        {
            SetMouse(kGUIMouseDrag, float(5 + i * 2));
            gui.BeginOnGUI(bench.script);
            KE::SliderHandler handler = KE::SliderHandler_New(bench.rect, value, 0, 0, 200, bench.trough, bench.thumb, true, bench.id);
            value = KE::SliderHandler_Handle(&handler);
            gui.EndOnGUI();
            benchmark::DoNotOptimize(value);
        }
    EndSliderBench();
}
BENCHMARK(BM_SliderHandlerDirect);
} // namespace

void BenchSetUp()
{
    PlayerHostCallbacks callbacks;
    callbacks.selectedRenderingAPI = [] { return 0; };
    SetPlayerHostCallbacks(callbacks);
    g_ControlsPlayerStarted = PlayerStartNoGraphics(KYREL_BENCH_APPLICATION_FOLDER, KYREL_BENCH_DATA_FOLDER) && PlayerStartGraphics();
}
