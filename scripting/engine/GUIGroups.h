#pragma once
// The containers of the immediate-mode GUI: groups (a clipped, moved origin), scroll views
// (scrollbars, the scroll wheel and a scrolled clip, their state kept per control identifier)
// and windows, whose function the native window list calls back through CallWindowDelegate.
#include "scripting/engine/GUIFrame.h"

namespace KyrelEngine
{
struct ScrollViewState : TalvexObject
{
    Rect position;
    Rect visibleRect;
    Rect viewRect;
    Vector2 scrollPosition;
    bool apply;
    bool hasScrollTo;
    TALVEX_OBJECT(ScrollViewState);
};

void GUI_BeginGroup(Rect position, GUIContent* content, GUIStyle* style);
void GUI_EndGroup();
Vector2 GUI_BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect);
Vector2 GUI_BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                            GUIStyle* horizontalScrollbar, GUIStyle* verticalScrollbar, GUIStyle* background);
void GUI_EndScrollView();
void GUI_EndScrollView(bool handleScrollWheel);
Rect GUI_Window(int32_t id, Rect clientRect, WindowFunction* func, TalvexString* text);
Rect GUI_DoWindow(int32_t id, Rect clientRect, WindowFunction* func, GUIContent* title, GUIStyle* style, GUISkin* skin, bool forceRectOnLayout);
} // namespace KyrelEngine
