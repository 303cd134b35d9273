/*
 * Holds the one GUI state of the process and answers what controls ask of it: a stable ID, the
 * event type they may react to and the next keyboard focus. IDs are replayed from the current
 * object's IDList in request order, and key-down events also note focus neighbours there, which
 * FindNextKeyboardFocus reads afterwards. The control record outlives the state, while the window
 * list passes between the state and a GUIKeyboardState.
 */
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIFrameHooks.h"
#include "Runtime/IMGUI/GUIWindows.h"

GUIState* g_GUIState = nullptr;

namespace
{
// Kept for the process, across re-creations of the state: IDs only ever grow.
GUIControlRecord* g_Controls = nullptr;

const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);
} // namespace

void GUIState::Create()
{
    // Not made anew on a second Create, or the ID counter would restart and hand out IDs already
    // in use.
    if (!g_Controls)
        g_Controls = new GUIControlRecord();
    delete g_GUIState;
    g_GUIState = new GUIState();
}

void GUIState::Destroy()
{
    delete g_GUIState;
    g_GUIState = nullptr;
}

GUIState::GUIState()
    : color(kWhite)
    , backgroundColor(kWhite)
    , contentColor(kWhite)
    , m_CurrentEvent(&m_OwnEvent)
{
    if (!g_Controls)
        g_Controls = new GUIControlRecord();
    controls = g_Controls;
}

GUIState::~GUIState()
{
    // Null after SaveKeyboardState, which hands the list over.
    delete windows;
}

void GUIState::SetEvent(const GUIEvent& event)
{
    *m_CurrentEvent = event;
}

int GUIState::FindOrAddControl(int hint, bool focusable, const Rectf* rect)
{
    // Without an object there is no list to replay, so each request gets a fresh ID.
    if (!objectGUIState)
        return controls->nextControlID++;
    const GUIEvent& event = GetEvent();
    // Returns before the replay index moves or an entry is added.
    if (event.type == kGUIUsed)
        return -1;

    IDList& list = objectGUIState->idList;
    // The search starts where the last match left off, so a control asked for in one event
    // only is skipped by later events that ask in the same order.
    IDList::Entry* entry = nullptr;
    // Example: with hints A, B, C stored, asking for A and then C skips B and leaves the index at
    // 3.
    for (size_t i = list.replayIndex; i < list.entries.size(); ++i)
    {
        if (list.entries[i].hint == hint)
        {
            list.replayIndex = i + 1;
            entry = &list.entries[i];
            break;
        }
    }
    // The new entry goes to the end and the index behind it, so later requests in this event
    // append too.
    if (!entry)
    {
        if (list.entries.size() == list.entries.capacity())
            list.entries.reserve(list.entries.empty() ? 1 : list.entries.size() * 2);
        list.entries.push_back({hint, controls->nextControlID++, focusable, Rectf(-1.0f, -1.0f, -1.0f, -1.0f)});
        list.replayIndex = list.entries.size();
        // Taken after push_back, which may have moved the entries.
        entry = &list.entries.back();
    }
    const int id = entry->id;

    // Example: focusable IDs 5, 6, 7 with focus on 6 give first 5, previous 5, next 7 and last 7.
    if (event.type == kGUIKeyDown && enabled == 1 && focusable)
    {
        if (list.searchState == 1)
        {
            if (list.firstFocusable == -1)
                list.firstFocusable = id;
            if (id == keyboardControl)
            {
                list.searchState = 2;
                list.focusedSeen = true;
            }
            else
                list.previousFocusable = id;
        }
        else if (list.searchState == 2)
        {
            list.nextFocusable = id;
            list.searchState = 3;
        }
        list.lastFocusable = id;
    }
    // A layout event keeps the rect stored earlier.
    if (rect && focusable && event.type != kGUILayout && event.type != kGUIUsed)
        entry->rect = *rect;
    return id;
}

int GUIState::GetControlID(int hint, int focusType, const Rectf& rect)
{
    return FindOrAddControl(hint, focusType == 1 || focusType > 2, &rect);
}

// Takes the window list over from the record, which is left null so that there is one owner.
void GUIState::LoadKeyboardState(GUIKeyboardState& state)
{
    keyboardControl = state.keyboardControl;
    windowHasFocus = state.windowHasFocus;
    // Windows declared outside the manager's events have no other owner.
    if (windows != state.windows)
        delete windows;
    windows = state.windows;
    state.windows = nullptr;
}

void GUIState::SaveKeyboardState(GUIKeyboardState& state)
{
    state.keyboardControl = keyboardControl;
    state.windowHasFocus = windowHasFocus;
    state.windows = windows;
    // Cleared so that neither the destructor nor the next LoadKeyboardState deletes the list now
    // held by the record.
    windows = nullptr;
}

int FindNextKeyboardFocus(const std::vector<IDList*>& lists, bool forward)
{
    const int count = int(lists.size());
    if (count == 0)
        return 0;
    int seen = -1;
    for (int i = 0; i < count; ++i)
    {
        if (lists[i]->focusedSeen)
        {
            seen = i;
            break;
        }
    }
    if (forward)
    {
        if (seen >= 0 && lists[seen]->nextFocusable != -1)
            return lists[seen]->nextFocusable;
        // Wraps round and tries the focused list last: with three lists and focus in 1, the order
        // is 2, 0, 1.
        const int start = seen >= 0 ? (seen + 1) % count : 0;
        for (int step = 0; step < count; ++step)
        {
            const IDList& list = *lists[(start + step) % count];
            if (list.firstFocusable != -1)
                return list.firstFocusable;
        }
        return 0;
    }
    if (seen >= 0 && lists[seen]->previousFocusable != -1)
        return lists[seen]->previousFocusable;
    // From the list before the focused one (from the end without one), the start list last.
    const int start = seen >= 0 ? seen : 0;
    for (int step = 1; step <= count; ++step)
    {
        // Adding count keeps the index positive, as % keeps the sign in C++: (0 - 1) % 3 is -1,
        // which becomes 2.
        const IDList& list = *lists[((start - step) % count + count) % count];
        if (list.lastFocusable != -1)
            return list.lastFocusable;
    }
    return 0;
}

void GUIState::CycleKeyboardFocus(const std::vector<IDList*>& lists, bool forward)
{
    // A result of 0 clears the focus when no list has a focusable control.
    keyboardControl = FindNextKeyboardFocus(lists, forward);
}

int GUIState::GetEventType() const
{
    return FilterEventType(GetEvent().type);
}

int GUIState::FilterEventType(int t) const
{
    // Disabled controls still lay out and draw, but get no input.
    if (!enabled)
        return (t == kGUIRepaint || t == kGUILayout || t == kGUIUsed) ? t : kGUIIgnore;
    if ((t == kGUIMouseDown || t == kGUIMouseUp || t == 9 || t == 10) && !clipState.mouseInClip)
        return kGUIIgnore;
    return t;
}

int GUIState::GetTypeForControl(int controlID) const
{
    const int hot = controls->hotControl;
    // With no control holding the mouse, a control sees what scripts see.
    if (hot == 0)
        return GetEventType();
    const int t = GetEvent().type;
    if (t >= kGUIKeyDown && t <= kGUIScrollWheel)
    {
        if (!enabled)
            return kGUIIgnore;
        // The hot and the focused control get these even with the mouse outside the clip.
        return (clipState.mouseInClip || hot == controlID || keyboardControl == controlID) ? t : kGUIIgnore;
    }
    if (t >= kGUIRepaint)
        return t;
    if (!enabled)
        return kGUIIgnore;
    // Example: while 7 is hot and the mouse is outside the clip, 7 gets the mouse up and 8 gets
    // kGUIIgnore.
    return (clipState.mouseInClip || hot == controlID) ? t : kGUIIgnore;
}

GUIFrameHooks& GetGUIFrameHooks()
{
    // Built on the first call with null hooks; each caller shares this one record.
    static GUIFrameHooks hooks;
    return hooks;
}
