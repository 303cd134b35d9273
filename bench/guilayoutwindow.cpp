// The automatic-layout controls in a window, in one run so the pair compares. Goal: a window of
// 20 GUILayout buttons through a layout, an input and a repaint event costs at most 2.5x 20
// GUI.Button calls at fixed rectangles in the same three events.
//
//   BM_LayoutWindowButtons  a script's GUI call per event that runs a window's function (the
//                           window's layout cache and skin, its layout pass in the layout event)
//                           asking GUILayout.Button 20 times
//   BM_FixedButtons         the same script's GUI call per event (a behaviour's default frame,
//                           with its automatic layout) asking GUI.Button 20 times at fixed
//                           rectangles: the goal's baseline
// Both run in the player started over the bundled data with the null device; the input event is a
// mouse-down beside the buttons, and each of it and the repaint follows a layout event, as the GUI
// manager dispatches them.
#include <benchmark/benchmark.h>
#include <string>
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Player/PlayerHost.h"
#include "bench/support/BenchGUIFrame.h"
#include "bench/support/BenchMain.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/GUILayoutControls.h"

#ifndef KYREL_BENCH_DATA_FOLDER
#define KYREL_BENCH_DATA_FOLDER "Data"
#define KYREL_BENCH_APPLICATION_FOLDER "."
#endif

namespace guilayoutbench
{
namespace KE = KyrelEngine;
const int kButtons = 20;
const int32_t kWindowID = 5;
const int32_t kScriptID = 777;
bool g_LayoutPlayerStarted = false;
TalvexString* g_Captions[kButtons];

struct LayoutWindowScript : TalvexObject { TALVEX_OBJECT(LayoutWindowScript); };
void LayoutWindowScript_Contents(int32_t)
{
    for (int i = 0; i < kButtons; ++i)
        benchmark::DoNotOptimize(KE::GUILayout_Button(g_Captions[i]));
}
} // namespace guilayoutbench

TALVEX_CLASS(guilayoutbench::LayoutWindowScript, TalvexObject, "Assembly-CSharp", "Bench", "LayoutWindowScript", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("Contents", guilayoutbench::LayoutWindowScript_Contents, kTalvexMethodPublic);
}

namespace guilayoutbench
{
// As the GUI manager dispatches them: every event after a layout pass of its own.
const int kEventTypes[] = {kGUILayout, kGUIMouseDown, kGUILayout, kGUIRepaint};

struct WindowBench
{
    ObjectGUIState script;
    KE::WindowFunction* contents = nullptr;
    KE::GUISkin* skin = nullptr;
    KE::GUIStyle* window = nullptr;
};

void SetEvent(int type)
{
    GUIEvent& event = GetGUIState().GetEvent();
    event.type = type;
    event.mousePosition = Vector2f(400, 400);
}

bool BeginWindowBench(benchmark::State& state, WindowBench& bench)
{
    if (!EnterBenchGUIFrame(state, g_LayoutPlayerStarted))
        return false;
    for (int i = 0; i < kButtons; ++i)
        g_Captions[i] = TalvexStringNew(("Button " + std::to_string(i + 1)).c_str());
    const TalvexMethod* method = TalvexClassGetMethodFromName(TalvexClassOf<LayoutWindowScript>(), "Contents", 1);
    bench.contents = static_cast<KE::WindowFunction*>(TalvexDelegateNew(TalvexClassOf<KE::WindowFunction>(), nullptr, method));
    bench.skin = KE::GUIUtility_GetDefaultSkin();
    bench.window = KE::GUISkin_get_window(bench.skin);
    return true;
}

void EndWindowBench()
{
    ExitBenchGUIFrame();
}

void BM_LayoutWindowButtons(benchmark::State& state)
{
    WindowBench bench;
    if (!BeginWindowBench(state, bench))
        return;
    GUIState& gui = GetGUIState();
    for (auto _ : state)
        for (int type : kEventTypes)
        {
            SetEvent(type);
            gui.BeginOnGUI(bench.script);
            KE::GUIUtility_BeginGUI(0, kScriptID, 1);
            KE::GUI_CallWindowDelegate(bench.contents, kWindowID, bench.skin, 1, 200, 600, bench.window);
            KE::GUIUtility_EndGUI(1);
            gui.EndOnGUI();
        }
    EndWindowBench();
}
BENCHMARK(BM_LayoutWindowButtons);

void BM_FixedButtons(benchmark::State& state)
{
    WindowBench bench;
    if (!BeginWindowBench(state, bench))
        return;
    GUIState& gui = GetGUIState();
    KE::GUIStyle* button = KE::GUISkin_get_button(bench.skin);
    for (auto _ : state)
        for (int type : kEventTypes)
        {
            SetEvent(type);
            gui.BeginOnGUI(bench.script);
            KE::GUIUtility_BeginGUI(0, kScriptID, 1);
            for (int i = 0; i < kButtons; ++i)
                benchmark::DoNotOptimize(KE::GUI_Button(KE::Rect{12, 24 + 28.0f * float(i), 176, 24}, KE::GUIContent_Temp(g_Captions[i]), button));
            KE::GUIUtility_EndGUI(1);
            gui.EndOnGUI();
        }
    EndWindowBench();
}
BENCHMARK(BM_FixedButtons);
} // namespace guilayoutbench

void BenchSetUp()
{
    PlayerHostCallbacks callbacks;
    callbacks.selectedRenderingAPI = [] { return 0; };
    SetPlayerHostCallbacks(callbacks);
    guilayoutbench::g_LayoutPlayerStarted = PlayerStartNoGraphics(KYREL_BENCH_APPLICATION_FOLDER, KYREL_BENCH_DATA_FOLDER) && PlayerStartGraphics();
}
