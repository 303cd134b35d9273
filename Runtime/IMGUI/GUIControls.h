#pragma once
// The controls that run for every button, toggle and label of every event, done natively.
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/UTF16String.h"
#include "Runtime/Math/Rect.h"

class GUIState;

namespace GUI
{
// Whether the button was clicked.
bool DoButton(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
// The toggle's new value.
bool DoToggle(GUIState& state, const Rectf& rect, int controlID, bool value, const GUIContent& content, const GUIStyle& style);
void DoLabel(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
} // namespace GUI
