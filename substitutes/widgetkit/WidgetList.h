#pragma once
// What the widget kit shows this frame, as a list a test or a tool reads beside a screen shot:
// every widget its switched-on panels draw (its object's path, kind, rectangle on the screen,
// panel and widget depth, drawing rank, final alpha, a label's text, a sprite's name) and every
// touch target (its rectangle and the target a tap at its centre reaches). Written as JSON.
#include <string>

namespace widgetkit
{
// The list as JSON text; an empty list when no panel is up.
std::string DescribeWidgets();
// Writes DescribeWidgets() to the file; false (and the reason) when it cannot be written.
bool WriteWidgetList(const char* path, std::string* error);
// The centre, in screen pixels from the top-left corner, of the shown touch target whose object
// has the path (names from the root, "/" between); false when none is shown.
bool FindTouchTarget(const std::string& path, float* x, float* y);
} // namespace widgetkit
