#pragma once
// One GUI event of a script's OnGUI, run in place: the current event set to the type and mouse
// position, the script's GUI state begun and ended around the body inside the event's clip, so
// that its controls get the same identifiers in every event.
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"

template<typename Body>
void RunScriptGUIEvent(ObjectGUIState& script, int type, float x, float y, Body body)
{
    GUIState& state = GetGUIState();
    GUIEvent& event = state.GetEvent();
    event = GUIEvent{};
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    GUIClip::EnterGUIClip(state.clipState, event);
    state.BeginOnGUI(script);
    body();
    state.EndOnGUI();
    GUIClip::ExitGUIClip(state.clipState, event);
}
