// The native GUI, in one run so each pair compares. Goals: replaying 200 controls through
// GetControlID costs at most 2x looking the same 200 hints up in a plain array; drawing 100
// styled buttons (background and a cached 8-character label) costs at most 2x drawing their
// backgrounds alone with DrawGUITexture.
//
//   BM_GetControlIDReplay  one OnGUI call of a behaviour that asks for 200 controls, replayed
//                          after a first call made their entries
//   BM_PlainHintLookup     200 hints found in a plain array of 200 entries, each search
//                          starting past the last match (the replay's own search)
//   BM_StyledButtons       100 GUIStyle draws of a bordered background and the label "Button 1"
//   BM_ButtonBackgrounds   the same 100 backgrounds through DrawGUITexture with the clip material
// The drawing pair runs in the player started over the bundled data with the null device
// (the CPU side of drawing: state choice, layout look-up, vertices, material passes).
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUITextureDrawing.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Shaders/Material.h"
#include "bench/support/BenchMain.h"

#ifndef KYREL_BENCH_DATA_FOLDER
#define KYREL_BENCH_DATA_FOLDER "Data"
#define KYREL_BENCH_APPLICATION_FOLDER "."
#endif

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

bool g_PlayerStarted = false;
const int kButtons = 100;

Rectf ButtonRect(int i)
{
    return Rectf(float(10 + (i % 10) * 70), float(10 + (i / 10) * 30), 64, 24);
}

// A repaint with the top-level clip entered; false when the player is missing.
bool BeginRepaint(benchmark::State& state)
{
    if (!g_PlayerStarted || !GetGUIStatePtr())
    {
        state.SkipWithError("the player did not start");
        return false;
    }
    GUIState& gui = GetGUIState();
    GUIEvent repaint;
    repaint.type = kGUIRepaint;
    gui.SetEvent(repaint);
    GUIClip::EnterGUIClip(gui.clipState, gui.GetEvent());
    return true;
}

void BM_StyledButtons(benchmark::State& state)
{
    if (!BeginRepaint(state))
        return;
    GUIState& gui = GetGUIState();
    GUIStyle style;
    style.m_Normal.m_Background.instanceID = Texture2D::GetWhiteTexture()->GetInstanceID();
    style.m_Border = RectOffset{4, 4, 4, 4};
    style.m_Alignment = 4;
    GUIContent content;
    content.text = UTF16String("Button 1");
    for (auto _ : state)
        for (int i = 0; i < kButtons; ++i)
            GUIStyleDrawing::Draw(gui, style, ButtonRect(i), content, false, false, false, false);
}
BENCHMARK(BM_StyledButtons);

void BM_ButtonBackgrounds(benchmark::State& state)
{
    if (!BeginRepaint(state))
        return;
    GUIState& gui = GetGUIState();
    Texture2D* white = Texture2D::GetWhiteTexture();
    Material* material = GetGUIMaterial(kGUIMaterialClip);
    const Matrix4x4f clip = GUIClip::ClipTextureMatrix(gui.clipState.visibleRect);
    for (auto _ : state)
        for (int i = 0; i < kButtons; ++i)
            DrawGUITexture(ButtonRect(i), white, Rectf(0, 0, 1, 1), RectOffset{4, 4, 4, 4}, ColorRGBA32(255, 255, 255, 255), material, &clip);
}
BENCHMARK(BM_ButtonBackgrounds);
} // namespace

void BenchSetUp()
{
    PlayerHostCallbacks callbacks;
    callbacks.selectedRenderingAPI = [] { return 0; };
    SetPlayerHostCallbacks(callbacks);
    g_PlayerStarted = PlayerStartNoGraphics(KYREL_BENCH_APPLICATION_FOLDER, KYREL_BENCH_DATA_FOLDER) && PlayerStartGraphics();
}
