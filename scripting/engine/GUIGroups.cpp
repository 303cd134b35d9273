/*
 * Opens and closes the nested containers of a GUI call: plain groups, scroll views and windows.
 * Groups and scroll views push a clip on opening and pop it on closing, so Begin and End calls
 * must pair and nest strictly. A scroll view also keeps a state object under its control
 * identifier and puts it on the stack in GUI_Statics; the closing call takes it back, and may
 * leave a wheel-scrolled position there for the next opening call to pick up. Windows go straight
 * to the native window list. The end of the code registers the script-visible members.
 */
#include "scripting/engine/GUIGroups.h"
#include <cmath>
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"

namespace KyrelEngine
{
namespace
{
// Compares in the coordinates of the clip in force at the call, so callers test before pushing
// their own clip or after popping it.
bool Groups_ContainsMouse(Rect position)
{
    return Rect_Contains(&position, Vector3_op_Implicit(Event_get_mousePosition(Event_get_current())));
}

// Halves away from zero, as the clip's scroll offset is snapped.
float Groups_RoundAway(float value)
{
    // For example 2.5 gives 3 and -2.5 gives -3, whatever the current floating-point rounding
    // mode.
    return std::round(value);
}

// What a scrollbar takes in identifiers when it is not drawn, so the ones after it keep theirs.
void Groups_SkipScrollbarIDs(GUIStatics* statics)
{
    // The count and order stand in for what a drawn scrollbar takes: one slider, then two repeat
    // buttons. Changing either shifts the identifiers of later controls between events, and with
    // them their state objects and hot control.
    GUIUtility_GetControlID(statics->sliderHash, FocusType_Passive);
    GUIUtility_GetControlID(statics->repeatButtonHash, FocusType_Passive);
    GUIUtility_GetControlID(statics->repeatButtonHash, FocusType_Passive);
}

// Sets nothing, yet the first GUI_BeginScrollView reads apply before writing it, so a new object
// has to start with apply false.
void ScrollViewState_ctor(ScrollViewState*) {}
void GUI_BeginGroupMember(Rect position, GUIContent* content, GUIStyle* style) { GUI_BeginGroup(position, content, style); }
// GUI_BeginScrollView and GUI_EndScrollView are overloaded, so the bare name does not select one
// function; each wrapper here fixes one signature for the registration below.
Vector2 GUI_BeginScrollViewShort(Rect position, Vector2 scrollPosition, Rect viewRect) { return GUI_BeginScrollView(position, scrollPosition, viewRect); }
Vector2 GUI_BeginScrollViewFull(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                GUIStyle* horizontalScrollbar, GUIStyle* verticalScrollbar, GUIStyle* background)
{
    return GUI_BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar,
                               verticalScrollbar, background);
}
void GUI_EndScrollViewShort() { GUI_EndScrollView(); }
void GUI_EndScrollViewWheel(bool handleScrollWheel) { GUI_EndScrollView(handleScrollWheel); }
} // namespace

void GUI_BeginGroup(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility_CheckOnGUI();
    // Taken on every event, even when nothing is drawn, so that the controls after the group keep
    // their identifiers.
    const int32_t id = GUIUtility_GetControlID(GUI_Statics()->beginGroupHash, FocusType_Passive);
    // A group with neither content nor style only clips: it draws nothing and does not mark the
    // mouse as used.
    if (content != GUIContent_get_none() || style != GUIStyle_get_none())
    {
        if (Event_get_type(Event_get_current()) == EventType_Repaint)
            GUIStyle_Draw(style, position, content, id, false);
        else if (Groups_ContainsMouse(position))
            GUIUtility_set_mouseUsed(true);
    }
    GUIClip_Push(position, Vector2{0, 0}, Vector2{0, 0}, false);
}

void GUI_EndGroup()
{
    // Removes only the clip. Closing a scroll view this way would leave its state on the stack,
    // where the next GUI_EndScrollView would take it for its own.
    GUIClip_Pop();
}

Vector2 GUI_BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect)
{
    GUISkin* skin = GUI_get_skin();
    return GUI_BeginScrollView(position, scrollPosition, viewRect, false, false, GUISkin_get_horizontalScrollbar(skin),
                               GUISkin_get_verticalScrollbar(skin), GUISkin_get_scrollView(skin));
}

Vector2 GUI_BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                            GUIStyle* horizontalScrollbar, GUIStyle* verticalScrollbar, GUIStyle* background)
{
    GUIUtility_CheckOnGUI();
    GUIStatics* statics = GUI_Statics();
    const int32_t id = GUIUtility_GetControlID(statics->scrollviewHash, FocusType_Passive);
    // The state is found by identifier, so it follows the view from event to event only while the
    // calls before it take the same number of identifiers.
    auto* state = TalvexCast<ScrollViewState>(GUIUtility_GetStateObject(TypeOf<ScrollViewState>(), id));
    // A wheel turn handled by GUI_EndScrollView overrides the script's position once. The script
    // sees the new value through the return value and must pass it back next time, or the view
    // jumps back.
    if (state->apply)
    {
        scrollPosition = state->scrollPosition;
        state->apply = false;
    }
    state->position = position;
    state->scrollPosition = scrollPosition;
    state->viewRect = viewRect;
    // Origin from the content, size from the screen area; the scrollbars shrink it further below,
    // except on Layout and Used events, where it keeps the full size.
    state->visibleRect = Rect{viewRect.m_XMin, viewRect.m_YMin, position.m_Width, position.m_Height};
    // Pushed so that nested views close in reverse order, each GUI_EndScrollView finding the state
    // of the innermost open view.
    KyrelEngineInternal::GenericStack_Push(static_cast<KyrelEngineInternal::GenericStack*>(statics->s_ScrollViewStates), state);

    Rect clip = position;
    const EventType type = Event_get_type(Event_get_current());
    if (type == EventType_Layout)
    {
        // Layout neither measures nor draws the bars, but uses up the identifiers of both,
        // horizontal first, as the other events do.
        Groups_SkipScrollbarIDs(statics);
        Groups_SkipScrollbarIDs(statics);
    }
    else if (type != EventType_Used)
    {
        GUIStyle* none = GUIStyle_get_none();
        bool needsHorizontal = alwaysShowHorizontal;
        bool needsVertical = alwaysShowVertical;
        const float horizontalRoom = GUIStyle_get_fixedHeight(horizontalScrollbar) + float(RectOffset_get_top(GUIStyle_get_margin(horizontalScrollbar)));
        auto takeHorizontalRoom = [&] {
            state->visibleRect.m_Height = position.m_Height - horizontalRoom;
            clip.m_Height = position.m_Height - horizontalRoom;
        };
        if (needsHorizontal || viewRect.m_Width > position.m_Width)
        {
            needsHorizontal = true;
            takeHorizontalRoom();
        }
        // Compares with clip, not position, because a horizontal bar may already have taken some
        // of the height.
        if (needsVertical || viewRect.m_Height > clip.m_Height)
        {
            needsVertical = true;
            const float room = GUIStyle_get_fixedWidth(verticalScrollbar) + float(RectOffset_get_left(GUIStyle_get_margin(verticalScrollbar)));
            state->visibleRect.m_Width = position.m_Width - room;
            clip.m_Width = position.m_Width - room;
            // The vertical bar can itself make the content too wide. With a 200 by 100 position,
            // 200 by 300 content and 16 of room per bar, 300 > 100 asks for the vertical bar, the
            // clip narrows to 184, and 200 > 184 then adds the horizontal one, leaving a height of
            // 84. The vertical test needs no repeat, as that bar is already on.
            if (!needsHorizontal && viewRect.m_Width > clip.m_Width)
            {
                needsHorizontal = true;
                takeHorizontalRoom();
            }
        }
        // Covers the whole position, bar strips included, and is drawn first so that the bars land
        // on top.
        if (type == EventType_Repaint && background != none)
            GUIStyle_Draw(background, position, Groups_ContainsMouse(position), false, needsHorizontal && needsVertical, false);

        if (needsHorizontal && horizontalScrollbar != none)
        {
            const float height = GUIStyle_get_fixedHeight(horizontalScrollbar);
            // Sits on the bottom edge and is only as wide as the clip, so it stops short of the
            // vertical bar. At height 100 with a bar of 15 and a top margin of 1, the clip ends at
            // 84 and the bar starts at 85.
            scrollPosition.x = GUI_HorizontalScrollbar(Rect{position.m_XMin, position.m_YMin + position.m_Height - height, clip.m_Width, height},
                                                       scrollPosition.x, clip.m_Width, 0.0f, viewRect.m_Width, horizontalScrollbar);
        }
        else
        {
            Groups_SkipScrollbarIDs(statics);
            // Without scrollbar styles the script scrolls: its position stays, within the overflow.
            scrollPosition.x = horizontalScrollbar == none ? Mathf_Clamp(scrollPosition.x, 0.0f, std::max(viewRect.m_Width - position.m_Width, 0.0f)) : 0.0f;
        }
        if (needsVertical && verticalScrollbar != none)
        {
            const float width = GUIStyle_get_fixedWidth(verticalScrollbar);
            const float left = clip.m_XMin + clip.m_Width + float(RectOffset_get_left(GUIStyle_get_margin(verticalScrollbar)));
            scrollPosition.y = GUI_VerticalScrollbar(Rect{left, position.m_YMin, width, clip.m_Height}, scrollPosition.y, clip.m_Height, 0.0f,
                                                     viewRect.m_Height, verticalScrollbar);
        }
        else
        {
            Groups_SkipScrollbarIDs(statics);
            // A styled bar that is not needed resets the position to 0, since the content then
            // fits.
            scrollPosition.y = verticalScrollbar == none ? Mathf_Clamp(scrollPosition.y, 0.0f, std::max(viewRect.m_Height - position.m_Height, 0.0f)) : 0.0f;
        }
    }
    // Moves the content against the scroll and brings the corner of viewRect to the corner of the
    // clip: scrolled to 50 with a view starting at 10, the offset is -60. Only the offset is
    // rounded; the returned position keeps its fraction.
    const Vector2 offset{Groups_RoundAway(-scrollPosition.x - viewRect.m_XMin), Groups_RoundAway(-scrollPosition.y - viewRect.m_YMin)};
    GUIClip_Push(clip, offset, Vector2{0, 0}, false);
    return scrollPosition;
}

void GUI_EndScrollView()
{
    GUI_EndScrollView(true);
}

void GUI_EndScrollView(bool handleScrollWheel)
{
    auto* stack = static_cast<KyrelEngineInternal::GenericStack*>(GUI_Statics()->s_ScrollViewStates);
    // Peek raises System.InvalidOperationException when no scroll view is open, before any clip is
    // popped.
    auto* state = static_cast<ScrollViewState*>(KyrelEngineInternal::GenericStack_Peek(stack));
    GUIUtility_CheckOnGUI();
    // The clip has to go before the mouse test below, because state->position was given in the
    // coordinates outside the view.
    GUIClip_Pop();
    KyrelEngineInternal::GenericStack_Pop(stack);
    Event* current = Event_get_current();
    if (!handleScrollWheel || Event_get_type(current) != EventType_ScrollWheel || !Groups_ContainsMouse(state->position))
        return;
    const Vector2 delta = Event_get_delta(current);
    // Each unit of wheel movement scrolls by 20. From y 50 with delta 3, content 400 high and 100
    // visible, the result is 110, within the limit of 300.
    state->scrollPosition.x = Mathf_Clamp(state->scrollPosition.x + delta.x * 20.0f, 0.0f, state->viewRect.m_Width - state->visibleRect.m_Width);
    state->scrollPosition.y = Mathf_Clamp(state->scrollPosition.y + delta.y * 20.0f, 0.0f, state->viewRect.m_Height - state->visibleRect.m_Height);
    // The position was already returned to the script by the opening call, so the new one waits in
    // the state for the next opening. Using the event keeps an enclosing scroll view from also
    // scrolling on it.
    state->apply = true;
    Event_Use(current);
}

Rect GUI_Window(int32_t id, Rect clientRect, WindowFunction* func, TalvexString* text)
{
    GUISkin* skin = GUI_get_skin();
    // The same skin supplies the window style and is passed along for the window's contents. The
    // function is not called here but handed to the native window list.
    return GUI_DoWindow(id, clientRect, func, GUIContent_Temp(text), GUISkin_get_window(skin), skin, true);
}

Rect GUI_DoWindow(int32_t id, Rect clientRect, WindowFunction* func, GUIContent* title, GUIStyle* style, GUISkin* skin, bool forceRectOnLayout)
{
    return TalvexICall::KyrelEngine_GUI::INTERNAL_CALL_DoWindow(id, &clientRect, func, title, style, skin, forceRectOnLayout);
}

// This registration supplies the type and parameterless constructor that GUIUtility_GetStateObject
// needs to create the state.
TALVEX_CLASS(ScrollViewState, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "ScrollViewState", kTalvexTypeAttrSealed)
{
    TALVEX_FIELD(position, kTalvexFieldPublic);
    TALVEX_FIELD(visibleRect, kTalvexFieldPublic);
    TALVEX_FIELD(viewRect, kTalvexFieldPublic);
    TALVEX_FIELD(scrollPosition, kTalvexFieldPublic);
    TALVEX_FIELD(apply, kTalvexFieldPublic);
    TALVEX_FIELD(hasScrollTo, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(ScrollViewState_ctor);
}

TALVEX_CLASS_EXTENSION(GUI, Containers)
{
    // Overloads share one script name and are told apart by the signatures of the functions bound
    // to them. DoWindow is private, so scripts reach it through Window.
    TALVEX_STATIC_METHOD("BeginGroup", GUI_BeginGroupMember, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("EndGroup", GUI_EndGroup, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BeginScrollView", GUI_BeginScrollViewShort, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BeginScrollView", GUI_BeginScrollViewFull, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("EndScrollView", GUI_EndScrollViewShort, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("EndScrollView", GUI_EndScrollViewWheel, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Window", GUI_Window, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DoWindow", GUI_DoWindow, kTalvexMethodPrivate);
}
} // namespace KyrelEngine
