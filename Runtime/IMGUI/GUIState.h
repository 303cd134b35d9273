#pragma once
// The state of the immediate-mode GUI call in progress, shared by the native controls and the
// managed GUI: colours, enabled, control identifiers and keyboard focus, the clip stack and the
// current event. Main thread only.
#include <cstdint>
#include <vector>
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

// Event types the GUI distinguishes (the input queue's values).
enum GUIEventType
{
    kGUIMouseDown = 0,
    kGUIMouseUp = 1,
    kGUIMouseMove = 2,
    kGUIMouseDrag = 3,
    kGUIKeyDown = 4,
    kGUIKeyUp = 5,
    kGUIScrollWheel = 6,
    kGUIRepaint = 7,
    kGUILayout = 8,
    kGUIIgnore = 11,
    kGUIUsed = 12,
};

// The GUI's view of one event. The input area sits above this one, so the dispatch copies its
// queued events into this record.
struct GUIEvent
{
    int32_t type = kGUIIgnore;
    Vector2f mousePosition = Vector2f(0.0f, 0.0f);
    Vector2f delta = Vector2f(0.0f, 0.0f);
    int32_t button = 0;
    int32_t modifiers = 0;
    int32_t clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
};

// The control identifiers one behaviour (or one window) asked for, replayed event by event.
struct IDList
{
    struct Entry
    {
        int hint;
        int id;
        bool focusable;
        Rectf rect;
    };

    // Tab search: 1 looking for the focused control, 2 focused control seen, 3 next one found.
    int searchState = 1;
    int firstFocusable = -1;
    int lastFocusable = -1;
    int previousFocusable = -1;
    int nextFocusable = -1;
    bool focusedSeen = false;
    std::vector<Entry> entries;
    size_t replayIndex = 0;

    void BeginCall()
    {
        searchState = 1;
        firstFocusable = -1;
        lastFocusable = -1;
        previousFocusable = -1;
        nextFocusable = -1;
        focusedSeen = false;
        replayIndex = 0;
    }
};

struct ObjectGUIState
{
    IDList idList;
    // The behaviour's layout tree is the one a layout pass without layout calls leaves, so a
    // later such pass may skip the frame altogether.
    bool layoutTreeEmpty = false;
};

// Survives between events in the GUI manager.
struct GUIWindowList;
struct GUIKeyboardState
{
    int keyboardControl = 0;
    int windowHasFocus = 1;
    GUIWindowList* windows = nullptr;
};

// Shared by every GUI state of the process.
struct GUIControlRecord
{
    int nextControlID = 1;
    int hotControl = 0;
    bool hoverEnabled = true;
};

class GUIState
{
public:
    static void Create();
    static void Destroy();

    GUIState();
    ~GUIState();

    // Copies the event into the current event record.
    void SetEvent(const GUIEvent& event);
    GUIEvent& GetEvent() { return *m_CurrentEvent; }
    const GUIEvent& GetEvent() const { return *m_CurrentEvent; }
    // The managed master event's record replaces the state's own (null restores it).
    void SetNativeEvent(GUIEvent* event) { m_CurrentEvent = event ? event : &m_OwnEvent; }

    // Inline: each OnGUI call of an event begins and ends one.
    void BeginOnGUI(ObjectGUIState& objectState)
    {
        objectGUIState = &objectState;
        color = backgroundColor = contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
        enabled = 1;
        changed = 0;
        depth = 1;
        objectState.idList.BeginCall();
        ++onGUIDepth;
    }
    void EndOnGUI()
    {
        objectGUIState = nullptr;
        --onGUIDepth;
    }

    // focusType: 0 passive, 1 keyboard, 2 native; focusable when 1 or above 2.
    int GetControlID(int hint, int focusType)
    {
        // The common case, inline: a replay whose next entry is the one asked for, in an event
        // without tab bookkeeping.
        if (objectGUIState)
        {
            IDList& list = objectGUIState->idList;
            const int type = m_CurrentEvent->type;
            if (list.replayIndex < list.entries.size() && list.entries[list.replayIndex].hint == hint && type != kGUIUsed && type != kGUIKeyDown)
                return list.entries[list.replayIndex++].id;
        }
        return FindOrAddControl(hint, focusType == 1 || focusType > 2, nullptr);
    }
    int GetControlID(int hint, int focusType, const Rectf& rect);

    void LoadKeyboardState(GUIKeyboardState& state);
    void SaveKeyboardState(GUIKeyboardState& state);
    // Moves keyboard focus over the lists in their order.
    void CycleKeyboardFocus(const std::vector<IDList*>& lists, bool forward);

    // The event type scripts see, and the one a control with this ID reacts to.
    int GetEventType() const;
    // A type as scripts see it under this state (an event of their own, not the current one).
    int FilterEventType(int type) const;
    int GetTypeForControl(int controlID) const;

    ColorRGBAf color;
    ColorRGBAf backgroundColor;
    ColorRGBAf contentColor;
    int enabled = 1;
    int changed = 0;
    int depth = 1;
    int keyboardControl = 0;
    int windowHasFocus = 1;
    GUIWindowList* windows = nullptr;
    ObjectGUIState* objectGUIState = nullptr;
    GUIClipState clipState;
    int mouseUsed = 0;
    GUIControlRecord* controls;
    int onGUIDepth = 0;

private:
    int FindOrAddControl(int hint, bool focusable, const Rectf* rect);

    GUIEvent m_OwnEvent;
    GUIEvent* m_CurrentEvent;
};

// The process's one state (GUIState::Create); inline, as every GUI call asks for it.
extern GUIState* g_GUIState;
inline GUIState& GetGUIState()
{
    return *g_GUIState;
}
inline GUIState* GetGUIStatePtr()
{
    return g_GUIState;
}
// The result of a focus search: the control to focus, or 0.
int FindNextKeyboardFocus(const std::vector<IDList*>& lists, bool forward);
