/*
 * Runs script windows in two passes around the scripts' own GUI calls. BeginWindows hands an input
 * event to at most one window before the scripts see it, and DoWindow then records what each
 * script declares. EndWindows runs the windows on repaint, and on layout after dropping the
 * undeclared ones. The declarations made during a layout event keep their handles, so the
 * BeginWindows of the event that follows can still call a window function. Both passes save and
 * restore the GUI colours, enabled flag and matrix, because each window runs with those it was
 * declared under.
 */
#include "Runtime/IMGUI/GUIWindows.h"
#include <algorithm>
#include "Runtime/IMGUI/GUIStyleDrawing.h"

namespace
{
void Release(uint32_t& handle)
{
    if (handle != 0 && GetGUIWindowHooks().releaseHandle)
        GetGUIWindowHooks().releaseHandle(handle);
    handle = 0;
}

// The style pointer goes with its handle: it must not be used once the handle is given back.
void ReleaseWindowHandles(GUIWindow& window)
{
    Release(window.functionHandle);
    Release(window.skinHandle);
    Release(window.styleHandle);
    window.style = nullptr;
}

GUIWindow* FindWindow(const GUIWindowList* list, int id)
{
    if (!list)
        return nullptr;
    for (GUIWindow* window : list->windows)
        if (window->id == id)
            return window;
    return nullptr;
}

// Depths become 0, 1, 2 and so on, so a window set to -1 lands in front and the others keep their
// order. With depths 0, 1, 2 and the last one clicked, 0, 1, -1 sorts to -1, 0, 1 and is
// renumbered.
void Sort(GUIWindowList& list)
{
    std::stable_sort(list.windows.begin(), list.windows.end(), [](const GUIWindow* a, const GUIWindow* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < list.windows.size(); ++i)
        list.windows[i]->depth = int(i);
    list.needsSort = false;
}

struct SavedState
{
    ColorRGBAf color, backgroundColor, contentColor;
    int enabled;
    Matrix4x4f matrix;

    explicit SavedState(const GUIState& state)
        : color(state.color)
        , backgroundColor(state.backgroundColor)
        , contentColor(state.contentColor)
        , enabled(state.enabled)
        , matrix(state.clipState.matrix)
    {
    }
    void Restore(GUIState& state) const
    {
        state.color = color;
        state.backgroundColor = backgroundColor;
        state.contentColor = contentColor;
        state.enabled = enabled;
        // Set through GUIClip rather than assigned, so that the event's mouse position follows the
        // matrix back.
        GUIClip::SetMatrix(state.clipState, state.GetEvent(), matrix);
    }
};

// Front to back, the first window whose rect holds the mouse in its own matrix's space. Leaves
// the GUI matrix changed: callers restore it.
GUIWindow* WindowUnderMouse(GUIState& state, GUIWindowList& list)
{
    for (GUIWindow* window : list.windows)
    {
        // A fresh copy for each window: SetMatrix rewrites the mouse position, and the real event
        // must stay as it was.
        GUIEvent copy = state.GetEvent();
        GUIClip::SetMatrix(state.clipState, copy, window->matrix);
        if (window->rect.Contains(copy.mousePosition.x, copy.mousePosition.y))
            return window;
    }
    return nullptr;
}

void RunWindow(GUIState& state, GUIWindowList& list, GUIWindow& window)
{
    // The handle is 0 once released and until the script declares the window again.
    if (window.functionHandle == 0)
        return;
    state.color = window.color;
    state.backgroundColor = window.backgroundColor;
    state.contentColor = window.contentColor;
    state.enabled = window.enabled;
    GUIClip::SetMatrix(state.clipState, state.GetEvent(), window.matrix);
    list.currentWindow = &window;

    GUIEvent& event = state.GetEvent();
    const bool repaint = event.type == kGUIRepaint;
    const bool mouseInside = window.rect.Contains(event.mousePosition.x, event.mousePosition.y);
    if (repaint && mouseInside)
        state.mouseUsed = 1;
    const int savedFocus = state.windowHasFocus;
    const bool focused = list.focusedWindowID == window.id;
    state.windowHasFocus = savedFocus && focused ? 1 : 0;
    if (repaint && window.style)
        GUIStyleDrawing::Draw(state, *window.style, window.rect, window.title, mouseInside, false, focused, false);

    GUIClip::Push(state.clipState, event, window.rect, Vector2f(0, 0), Vector2f(0, 0), false);
    // The window runs on its own object state, so the caller's is put back afterwards.
    ObjectGUIState* savedObject = state.objectGUIState;
    state.BeginOnGUI(window.objectGUIState);
    state.windowHasFocus = focused ? 1 : 0;
    if (GetGUIWindowHooks().callWindowFunction)
        GetGUIWindowHooks().callWindowFunction(state, window);
    state.EndOnGUI();
    state.objectGUIState = savedObject;
    GUIClip::Pop(state.clipState, state.GetEvent());
    list.currentWindow = nullptr;
    state.windowHasFocus = savedFocus;
}

void DestroyWindow(GUIWindow* window)
{
    ReleaseWindowHandles(*window);
    delete window;
}
} // namespace

GUIWindowList::~GUIWindowList()
{
    for (GUIWindow* window : windows)
        DestroyWindow(window);
}

GUIWindowHooks& GetGUIWindowHooks()
{
    static GUIWindowHooks hooks;
    return hooks;
}

namespace GUIWindows
{
// Finds or creates the window for the id and takes over the declaration. After a MoveWindow the
// stored rect wins over the passed one for a single declaration, and the return value tells the
// script about it: a window moved to x = 30 while the script still passes 10 returns 30 once, then
// follows the script again.
Rectf DoWindow(GUIState& state, int id, const Rectf& rect, uint32_t functionHandle, const GUIContent& title, const GUIStyle* style,
               uint32_t styleHandle, uint32_t skinHandle, bool forceRect)
{
    if (!state.windows)
        state.windows = new GUIWindowList();
    GUIWindowList& list = *state.windows;
    GUIWindow* window = FindWindow(&list, id);
    if (!window)
    {
        window = new GUIWindow();
        window->id = id;
        list.windows.push_back(window);
        list.needsSort = true;
    }
    if (window->moved)
        window->moved = false;
    else
        window->rect = rect;
    window->title = title;
    // Before the new values are stored: it frees the previous declaration's handles and also
    // clears the style set below.
    ReleaseWindowHandles(*window);
    window->functionHandle = functionHandle;
    window->styleHandle = styleHandle;
    window->skinHandle = skinHandle;
    window->style = style;
    window->used = true;
    window->color = state.color;
    window->backgroundColor = state.backgroundColor;
    window->contentColor = state.contentColor;
    window->enabled = state.enabled ? 1 : 0;
    window->matrix = state.clipState.matrix;
    window->forceRect = forceRect;
    return window->rect;
}

void MoveWindow(GUIState& state, int id, const Rectf& rect)
{
    GUIWindow* window = FindWindow(state.windows, id);
    // An equal rect leaves the flag alone, so the script's next rect is not ignored for nothing.
    if (window && window->rect != rect)
    {
        window->rect = rect;
        window->moved = true;
    }
}

Rectf GetWindowRect(const GUIState& state, int id)
{
    const GUIWindow* window = FindWindow(state.windows, id);
    return window ? window->rect : Rectf(0, 0, 0, 0);
}

GUIWindow* GetFocusedWindow(GUIState& state)
{
    return state.windows ? FindWindow(state.windows, state.windows->focusedWindowID) : nullptr;
}

void BeginWindows(GUIState& state)
{
    if (!state.windows)
        return;
    GUIWindowList& list = *state.windows;
    const SavedState saved(state);
    GUIEvent& event = state.GetEvent();
    GUIClip::EnterGUIClip(state.clipState, event);
    // Hit testing takes the first match, so the order must be right before the switch.
    if (list.needsSort)
        Sort(list);

    GUIWindow* run = nullptr;
    switch (event.type)
    {
        case kGUIMouseDown:
            // Cleared first, so a click outside the windows drops the focus.
            list.focusedWindowID = -1;
            run = WindowUnderMouse(state, list);
            if (run)
            {
                run->depth = -1;
                list.focusedWindowID = run->id;
                Sort(list);
            }
            break;
        case kGUIMouseUp:
        case kGUIMouseMove:
        case kGUIMouseDrag:
            // While a control is hot, the focused window keeps receiving the mouse even when it
            // has left the rect.
            run = state.controls->hotControl != 0 ? GetFocusedWindow(state) : WindowUnderMouse(state, list);
            break;
        case kGUIScrollWheel:
        case 9:
        case 10:
        case 15: run = WindowUnderMouse(state, list); break;
        // No window runs here; the scripts' own controls just lose hover while a window covers the
        // mouse.
        case kGUIRepaint: state.controls->hoverEnabled = WindowUnderMouse(state, list) == nullptr; break;
        case kGUILayout:
            // DoWindow sets the mark again; EndWindows destroys the windows still without it.
            for (GUIWindow* window : list.windows)
                window->used = false;
            break;
        default: run = GetFocusedWindow(state); break;
    }
    if (run)
        RunWindow(state, list, *run);
    // Also undoes the matrix that the hit test leaves changed, even when no window ran.
    saved.Restore(state);
    GUIClip::ExitGUIClip(state.clipState, state.GetEvent());
}

void EndWindows(GUIState& state)
{
    if (!state.windows)
        return;
    GUIWindowList& list = *state.windows;
    const SavedState saved(state);
    GUIEvent& event = state.GetEvent();
    // Read now, since a window function may change the event's type and the release at the end
    // depends on the one that came in.
    const int type = event.type;
    GUIClip::EnterGUIClip(state.clipState, event);
    // Walked by index over the count taken before: a window declared by a window function joins
    // the array (and runs) at the next event.
    if (type == kGUIRepaint)
    {
        GUIWindow* under = WindowUnderMouse(state, list);
        // Back to front, so nearer windows paint over farther ones; only the window under the
        // mouse may show hover.
        for (size_t i = list.windows.size(); i-- > 0;)
        {
            state.controls->hoverEnabled = list.windows[i] == under;
            RunWindow(state, list, *list.windows[i]);
        }
        state.controls->hoverEnabled = true;
    }
    else if (type == kGUILayout)
    {
        // From the end, so an erase does not shift the entries still to be visited.
        for (size_t i = list.windows.size(); i-- > 0;)
        {
            if (!list.windows[i]->used)
            {
                DestroyWindow(list.windows[i]);
                list.windows.erase(list.windows.begin() + std::ptrdiff_t(i));
                // Closes the gap in the depths: 0, 2 becomes 0, 1.
                list.needsSort = true;
            }
        }
        if (!FindWindow(&list, list.focusedWindowID))
            list.focusedWindowID = -1;
        if (list.needsSort)
            Sort(list);
        const size_t count = list.windows.size();
        for (size_t i = 0; i < count; ++i)
            RunWindow(state, list, *list.windows[i]);
    }
    saved.Restore(state);
    GUIClip::ExitGUIClip(state.clipState, state.GetEvent());
    // After a layout the handles stay for the next event's BeginWindows.
    if (type != kGUILayout)
        ReleaseHandles(state);
}

// The windows themselves stay, with their rect, depth and focus; RunWindow skips them until they
// are declared again.
void ReleaseHandles(GUIState& state)
{
    if (!state.windows)
        return;
    for (GUIWindow* window : state.windows->windows)
        ReleaseWindowHandles(*window);
}
} // namespace GUIWindows
