#pragma once
// The GUI manager: the list of behaviours with OnGUI, the per-frame dispatch of the queued input
// events and the end-of-frame repaint. One event goes to the layout pass of every behaviour
// that uses automatic layout, then to the input pass (front to back, until one uses it) or the
// repaint (back to front), with the windows interleaved by GUI depth; keyboard focus moves with
// Tab. What survives between events (keyboard control, window focus, the window list) is lent
// to the GUI state for one event. Main thread only.
#include <atomic>
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/IMGUI/GUIState.h"

class Behaviour;
struct InputEvent;
struct TalvexMethod;

// How the manager reaches a behaviour: its OnGUI call (layout flag, skin mode; whether the
// event was used) and whether it uses automatic layout; and the behaviour that takes the events
// alone while it exists (the pending user-authorization request's dialog). Script behaviours
// and the user-authorization state by default.
struct GUIScriptCalls
{
    bool (*onGUI)(Behaviour& behaviour, int layoutType, int skinMode) = nullptr;
    bool (*usesLayout)(Behaviour& behaviour) = nullptr;
    Behaviour* (*exclusiveBehaviour)() = nullptr;
};

struct GUIScriptEntry
{
    int depth;
    Behaviour* behaviour;
    ObjectGUIState* objectGUIState;
};

class GUIManager
{
public:
    GUIManager();
    ~GUIManager();

    void AddGUIScript(BehaviourListNode& node);
    // Dispatches one event (frontToBack: input rather than repaint); the event's type is the
    // final one on return (12 when used).
    void DoGUIEvent(GUIEvent& event, bool frontToBack);
    // The end-of-frame repaint. True when it may sleep: no GUI behaviour, no authorization
    // request or leftover dialog, so the next repaint would leave all a script can read exactly
    // as this one did, until something wakes it (WakeGUIRepaint).
    bool Repaint();
    // Remembers the frame's last input event, the one a repaint is made from.
    void SetLastInputEvent(const GUIEvent& event);

    bool GetMouseUsed() const { return m_MouseUsed; }
    GUIKeyboardState& GetKeyboardState() { return m_KeyboardState; }
    const std::vector<GUIScriptEntry>& GetSortedScripts() const { return m_SortedScripts; }
    void SetScriptCalls(const GUIScriptCalls& calls) { m_Calls = calls; }
    const GUIScriptCalls& GetScriptCalls() const { return m_Calls; }

private:
    bool CallOnGUI(Behaviour& behaviour, int layoutType);
    bool RepaintMaySleep() const;
    // The walk over the list of an event in progress: the nodes as it found them, waiting in
    // `pending`, and the index of the one being served; fast while the nodes stay in place.
    struct ListWalk
    {
        BehaviourListNode* pending;
        const std::vector<BehaviourListNode*>* nodes;
        size_t serving;
        bool fast;
    };
    void SettleWalk(ListWalk& walk);

    BehaviourListNode m_GUIScripts;
    bool m_MouseUsed = false;
    std::vector<GUIScriptEntry> m_SortedScripts;
    // The layout candidates' storage between events, so an event allocates none; an event
    // dispatched from inside an OnGUI finds it taken and uses its own.
    std::vector<Behaviour*> m_CandidateStorage;
    std::vector<BehaviourListNode*> m_WalkStorage;
    ListWalk* m_Walk = nullptr;
    GUIEvent m_LastInputEvent;
    GUIKeyboardState m_KeyboardState;
    GUIScriptCalls m_Calls;
    // For the event being dispatched: the GUI state and the managed frame begin when the script
    // calls are made directly (null state: through m_Calls).
    struct DirectCalls
    {
        GUIState* state = nullptr;
        const TalvexMethod* begin = nullptr;
    };
    DirectCalls m_DirectCalls;
};

// The GUI's copy of a queued input event.
GUIEvent GUIEventFromInputEvent(const InputEvent& event);

// Creates the manager (and the GUI state when there is none); the clean-up destroys both.
void InitGUIManager();
void CleanupGUIManager();
GUIManager* GetGUIManagerPtr();
// The frame's input pass over the queued input events; events a GUI used leave the queue.
void DispatchGuiEvents();
// The seams a script behaviour's OnGUI runs between: the behaviour's GUI state (made on first
// use) becomes current inside the top-level clip, and is left after.
void BeginOnGUIForBehaviour(void** objectGUIState);
void EndOnGUIForBehaviour(void* objectGUIState, bool throughException);

// A script's GUI call begins its frame (the top-level clip and the managed begin) only when it
// first reaches the GUI: every internal call of the GUI's state and events, and the managed
// GUI's static data, check the word first (the managed side its own copy). The word is non-zero
// while a frame waits, or while the repaint sleeps (kGUIRepaintAsleep: the first use wakes it,
// so a script that reads Event.current outside OnGUI finds the repaint running again from the
// frame's end on); only the main thread writes it, but any thread may read it on its way to the
// GUI's data.
extern std::atomic<int32_t> g_GUIFramePending;
inline constexpr int32_t kGUIRepaintAsleep = 2;
void BeginPendingGUIFrame();
// The repaint runs again from the current frame's end on: a GUI behaviour came, an input event,
// an authorization request, a use of the GUI.
void WakeGUIRepaint();
// The managed GUI's copy of the word, written with it from now on (null: none). Frames are held
// back only while the managed side watches.
void WatchPendingGUIFrames(std::atomic<int32_t>* word);
// The GUI's default font was set (by a skin made current): a frame that never begins may be
// skipped only while no font was set since the last frame's begin made the default skin current.
void NoteGUIDefaultFontSet();
inline void BeginGUIFrameOnUse()
{
    if (g_GUIFramePending.load(std::memory_order_relaxed) != 0) [[unlikely]]
        BeginPendingGUIFrame();
}
