/*
 * Runs buttons, toggles and labels directly against the GUI state. Buttons and toggles share one
 * click handler, which acts on the event type the state reports for the control's ID, and record a
 * press in the process-wide hotControl until the release. Labels only draw.
 */
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"

namespace
{
// The same for each button: the order of the requests tells buttons apart, not the hint.
const int kButtonHint = 2001146706;

// Handles one event for a clickable control; true when it was clicked.
bool HandleClick(GUIState& state, const Rectf& rect, int id, const GUIContent& content, const GUIStyle& style, bool on)
{
    GUIEvent& event = state.GetEvent();
    const bool inside = rect.Contains(event.mousePosition.x, event.mousePosition.y);
    int& hot = state.controls->hotControl;
    bool clicked = false;
    switch (state.GetTypeForControl(id))
    {
        case kGUIMouseDown:
            if (inside)
            {
                // Captures the mouse, so the release reaches this control even outside the clip.
                hot = id;
                event.type = kGUIUsed;
            }
            break;
        case kGUIMouseUp:
            if (hot == id)
            {
                // A release outside the rect still frees the mouse and uses the event, but is no
                // click.
                hot = 0;
                event.type = kGUIUsed;
                clicked = inside;
            }
            break;
        case kGUIMouseDrag:
            if (hot == id)
                event.type = kGUIUsed;
            break;
        case kGUIKeyDown:
            if (event.character == ' ' && state.keyboardControl == id)
            {
                event.type = kGUIUsed;
                clicked = true;
            }
            break;
        case kGUIRepaint:
            GUIStyleDrawing::DrawWithControlID(state, style, rect, content, id, on);
            break;
        default:
            break;
    }
    // Only ever set here; BeginOnGUI clears it.
    if (clicked)
        state.changed = 1;
    return clicked;
}
} // namespace

namespace GUI
{
bool DoButton(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    // Asked for in every event, before its type is looked at, so that the replay order of IDs
    // stays the same.
    const int id = state.GetControlID(kButtonHint, 0, rect);
    return HandleClick(state, rect, id, content, style, false);
}

bool DoToggle(GUIState& state, const Rectf& rect, int controlID, bool value, const GUIContent& content, const GUIStyle& style)
{
    return HandleClick(state, rect, controlID, content, style, value) ? !value : value;
}

void DoLabel(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    // Takes no control ID, so labels leave the ID replay alone.
    if (state.GetEvent().type == kGUIRepaint)
        GUIStyleDrawing::Draw(state, style, rect, content, false, false, false, false);
}
} // namespace GUI
