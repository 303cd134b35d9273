#pragma once
// A GUI frame for the managed GUI's benchmarks, in the player started over the bundled data:
// no script's GUI running, the master event current with a fresh event, the top-level clip
// entered. False, with the benchmark skipped, when the player did not start.
#include <benchmark/benchmark.h>
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "scripting/engine/GUIFrame.h"

inline bool EnterBenchGUIFrame(benchmark::State& state, bool playerStarted)
{
    if (!playerStarted || !GetGUIStatePtr())
    {
        state.SkipWithError("the player did not start");
        return false;
    }
    GUIState& gui = GetGUIState();
    gui.onGUIDepth = 0;
    KyrelEngine::Event_Internal_MakeMasterEventCurrent();
    GUIEvent event;
    gui.SetEvent(event);
    GUIClip::EnterGUIClip(gui.clipState, gui.GetEvent());
    return true;
}

inline void ExitBenchGUIFrame()
{
    GUIClip::ExitGUIClip(GetGUIState().clipState, GetGUIState().GetEvent());
}
