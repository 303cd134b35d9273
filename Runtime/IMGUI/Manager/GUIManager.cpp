#include "Runtime/IMGUI/Manager/GUIManager.h"
#include <algorithm>
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIFrameHooks.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "platform/ios/UserAuthorization.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "talvex/TalvexRecords.h"
#include "talvex/TalvexRuntime.h"

std::atomic<int32_t> g_GUIFramePending{0};

namespace
{
GUIManager* s_Manager = nullptr;
// The GUI state the last OnGUI began with, so that its entry can cycle focus over it.
ObjectGUIState* s_LastBegunState = nullptr;

// One script GUI call in progress. A deferred frame makes the native state current at once
// (plain stores) but holds the top-level clip and the managed begin back until the call first
// reaches the GUI; a call that never does skips them and their ends.
struct GUIFrameRecord
{
    const TalvexMethod* begin = nullptr;
    int32_t skinMode = 0;
    int32_t instanceID = 0;
    int32_t layoutType = 0;
    bool deferred = false;
    bool begun = false;
    bool begunInLayout = false;
    // Begun only after OnGUI returned, for a layout pass: the tree ends empty.
    bool laidOutEmpty = false;
};
// Innermost last: an OnGUI may dispatch an event of its own. Main thread only, as the GUI is.
std::vector<GUIFrameRecord> s_Frames;
// The managed GUI's copy of the word, once it has handed it over: frames are held back only then.
std::atomic<int32_t>* s_ManagedPending = nullptr;

void SetFramePending(int32_t value)
{
    g_GUIFramePending.store(value, std::memory_order_relaxed);
    if (s_ManagedPending != nullptr)
        s_ManagedPending->store(value, std::memory_order_relaxed);
}

// A held-back begin is running; the skin the last one made current (the default one, with its
// font as the engine's default font) is still the current one: no font was set since.
bool s_InFrameBegin = false;
bool s_BeginsSkinCurrent = false;

// The call's GUI state made current, its frame held back.
inline void BeginDeferredFrame(GUIState& state, void** objectGUIState, const TalvexMethod* begin, int skinMode, int instanceID, int layoutType)
{
    // An enclosing call's frame begins before this one does.
    BeginGUIFrameOnUse();
    if (*objectGUIState == nullptr)
        *objectGUIState = KYREL_NEW(ObjectGUIState, kMemFont)();
    ObjectGUIState* objectState = static_cast<ObjectGUIState*>(*objectGUIState);
    s_LastBegunState = objectState;
    // Filled in place: a record built aside and copied in stalls on the partial stores.
    GUIFrameRecord& frame = s_Frames.emplace_back();
    frame.begin = begin;
    frame.skinMode = skinMode;
    frame.instanceID = instanceID;
    frame.layoutType = layoutType;
    frame.deferred = true;
    state.BeginOnGUI(*objectState);
    SetFramePending(1);
}

bool BeginDeferredOnGUI(void** objectGUIState, const ScriptingMethod& begin, int skinMode, int instanceID, int layoutType)
{
    GUIState* state = GetGUIStatePtr();
    if (state == nullptr || objectGUIState == nullptr || s_ManagedPending == nullptr)
        return false;
    BeginDeferredFrame(*state, objectGUIState, begin.method, skinMode, instanceID, layoutType);
    return true;
}

// A layout pass that made no layout call leaves the tree a layout pass of nothing makes; when the
// tree is that already (or the call has no automatic layout, or the event is no layout), and the
// skin is the one a begin makes current, the frame that never began is ended here and the
// event's type returned. Otherwise -1: the frame has begun (now, so that its managed end lays
// the empty tree out or its begin sets the skin) and ends as begun frames do.
inline int EndDeferredFrame(GUIState& stateRef, void* objectGUIState);

int EndDeferredOnGUI(void* objectGUIState)
{
    GUIState* state = GetGUIStatePtr();
    if (s_Frames.empty() || state == nullptr)
        return -1;
    return EndDeferredFrame(*state, objectGUIState);
}

// EndDeferredOnGUI once the GUI state and the call's frame record are known to be there.
inline int EndDeferredFrame(GUIState& stateRef, void* objectGUIState)
{
    GUIState* const state = &stateRef;
    GUIFrameRecord& frame = s_Frames.back();
    if (!frame.deferred || frame.begun)
        return -1;
    const ObjectGUIState* object = static_cast<const ObjectGUIState*>(objectGUIState);
    const bool emptyTreeKept = frame.layoutType == 1 && object != nullptr && object->layoutTreeEmpty;
    const bool layoutToEnd = frame.layoutType != 0 && state->GetEvent().type == kGUILayout && !emptyTreeKept;
    // A skin some call made current stays until a begin makes the default one current again.
    if (layoutToEnd || !s_BeginsSkinCurrent)
    {
        const bool automatic = layoutToEnd && frame.layoutType == 1;
        BeginPendingGUIFrame();
        s_Frames.back().laidOutEmpty = automatic;
        return -1;
    }
    s_Frames.pop_back();
    SetFramePending(0);
    state->EndOnGUI();
    // What entering and leaving the top-level clip leaves of the event: its delta taken through
    // the previous position (a zero delta stays as it is).
    GUIEvent& event = state->GetEvent();
    if (event.delta.x != 0.0f || event.delta.y != 0.0f)
    {
        const Vector2f previous(event.mousePosition.x - event.delta.x, event.mousePosition.y - event.delta.y);
        event.delta = Vector2f(event.mousePosition.x - previous.x, event.mousePosition.y - previous.y);
    }
    return event.type;
}

void BeginDeferredGUI()
{
    BeginPendingGUIFrame();
}

bool NoAuthorizationPending()
{
    const UserAuthorizationState& authorization = GetUserAuthorizationState();
    return authorization.requestedMask == 0 && authorization.dialogInstanceID == 0;
}

bool CallScriptOnGUI(Behaviour& behaviour, int layoutType, int skinMode)
{
    return static_cast<TalvexBehaviour&>(behaviour).DoGUI(layoutType, skinMode);
}

// OnGUI takes and answers nothing: the runtime's invoke of a proved method, without its guard
// frame (what escapes is caught here). The raised exception, or null.
ScriptingObjectPtr InvokeOnGUI(const TalvexMethod* method, ScriptingObjectPtr instance)
{
    try
    {
        // Proved for an instance and taking nothing: its invoker at once.
        const uint32_t word = method->invokeReady.word.load(std::memory_order_acquire);
        if (word == kTalvexInvokeReadyInstance && instance != nullptr)
            method->invoker(instance, nullptr);
        else
            TalvexRuntimeInvokeCellsUnguarded(method, instance, nullptr, 0, true);
    }
    catch (...)
    {
        ScriptingObjectPtr exception = nullptr;
        TalvexRuntimeDeliverRaised(&exception);
        return exception;
    }
    return nullptr;
}

// TalvexBehaviour::DoGUI's call made within the event, which has already checked what DoGUI
// checks of the GUI (its state, the seams, the managed side watching): the deferred frame's
// begin and end inline, the behaviour read once.
bool CallScriptOnGUIDirectly(TalvexBehaviour& behaviour, int layoutType, GUIState& state, const TalvexMethod* begin)
{
    TalvexBehaviour::GUICall call;
    if (!behaviour.GetDirectGUICall(call))
        return behaviour.DoGUI(layoutType, 0);
    BeginDeferredFrame(state, call.objectGUIState, begin, 0, call.instanceID, layoutType);
    const ScriptingObjectPtr exception = InvokeOnGUI(call.method, call.instance);
    // The script may have destroyed the behaviour: only its GUI state pointer is read after this.
    void* guiState = GetCachedNativePtr(call.instance) != nullptr ? *call.objectGUIState : nullptr;
    if (exception != nullptr)
        return TalvexBehaviour::EndGUICallFromException(exception, guiState, call.instanceID, true);
    // The frame record pushed above is the innermost again: the call's own frames ended.
    const int typeAfter = s_Frames.empty() ? -1 : EndDeferredFrame(state, guiState);
    if (typeAfter >= 0)
        return typeAfter == kGUIUsed;
    return TalvexBehaviour::EndBegunGUICall(layoutType, guiState);
}

bool ScriptUsesLayout(Behaviour& behaviour)
{
    return static_cast<TalvexBehaviour&>(behaviour).GetUseGUILayout();
}

void MakeHead(BehaviourListNode& head)
{
    head.previous = head.next = &head;
}

void MakeMasterEventCurrent()
{
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    if (common.makeMasterEventCurrent.IsNull())
        return;
    // Once per event: the runtime's invoke directly, no argument block.
    ScriptingObjectPtr exception = nullptr;
    TalvexRuntimeInvoke(common.makeMasterEventCurrent.method, nullptr, nullptr, &exception);
    if (exception != nullptr)
        LogScriptException(exception, 0, "");
}

// The windows code enters and leaves the top-level clip itself. Entering empties the clip stack,
// so a second pair around it would leave the clip stack empty at the outer exit and log a
// clip imbalance for every event that has a window.
void DrawWindowsInTopClip(GUIState& state)
{
    GUIWindows::EndWindows(state);
}

void AddGUIBehaviour(BehaviourListNode& node)
{
    if (s_Manager != nullptr)
        s_Manager->AddGUIScript(node);
}

void FreeObjectGUIState(void* objectGUIState)
{
    ObjectGUIState* state = static_cast<ObjectGUIState*>(objectGUIState);
    if (state != nullptr)
        KYREL_DELETE(state, kMemFont);
}

int CurrentEventType()
{
    GUIState* state = GetGUIStatePtr();
    return state ? state->GetEvent().type : kGUIIgnore;
}

bool RepaintGUI()
{
    return s_Manager != nullptr && s_Manager->Repaint();
}

// The manager joins the frame and the script behaviours at start-up; the GUI state itself is
// the player's GUI module's.
void InstallGUIManager()
{
    InitGUIManager();
    TalvexBehaviourSeams seams = GetTalvexBehaviourSeams();
    seams.addGUIBehaviour = &AddGUIBehaviour;
    seams.beginOnGUI = &BeginOnGUIForBehaviour;
    seams.endOnGUI = &EndOnGUIForBehaviour;
    seams.freeObjectGUIState = &FreeObjectGUIState;
    seams.currentEventType = &CurrentEventType;
    seams.beginDeferredOnGUI = &BeginDeferredOnGUI;
    seams.endDeferredOnGUI = &EndDeferredOnGUI;
    seams.beginDeferredGUI = &BeginDeferredGUI;
    SetTalvexBehaviourSeams(&seams);
    GUIFrameHooks& hooks = GetGUIFrameHooks();
    hooks.dispatchEvents = &DispatchGuiEvents;
    hooks.repaint = &RepaintGUI;
    SetUserAuthorizationRequestListener(&WakeGUIRepaint);
}

void RemoveGUIManager()
{
    GUIFrameHooks& hooks = GetGUIFrameHooks();
    if (hooks.dispatchEvents == &DispatchGuiEvents)
        hooks.dispatchEvents = nullptr;
    if (hooks.repaint == &RepaintGUI)
        hooks.repaint = nullptr;
    SetUserAuthorizationRequestListener(nullptr);
    WakeGUIRepaint();
    TalvexBehaviourSeams seams = GetTalvexBehaviourSeams();
    if (seams.addGUIBehaviour == &AddGUIBehaviour)
    {
        seams.addGUIBehaviour = nullptr;
        seams.beginOnGUI = nullptr;
        seams.endOnGUI = nullptr;
        seams.currentEventType = nullptr;
        seams.beginDeferredOnGUI = nullptr;
        seams.endDeferredOnGUI = nullptr;
        seams.beginDeferredGUI = nullptr;
        SetTalvexBehaviourSeams(&seams);
    }
    CleanupGUIManager();
}

InitCleanupToken s_GUIManagerToken(&InstallGUIManager, &RemoveGUIManager);
} // namespace

GUIManager::GUIManager()
{
    MakeHead(m_GUIScripts);
    m_Calls.onGUI = &CallScriptOnGUI;
    m_Calls.usesLayout = &ScriptUsesLayout;
    m_Calls.exclusiveBehaviour = &UpdateUserAuthorizationDialog;
}

// The nodes are the behaviours': they are only unlinked.
GUIManager::~GUIManager()
{
    while (m_GUIScripts.next != &m_GUIScripts)
        m_GUIScripts.next->Unlink();
    m_GUIScripts.previous = m_GUIScripts.next = nullptr;
    delete m_KeyboardState.windows;
}

void GUIManager::AddGUIScript(BehaviourListNode& node)
{
    if (&node == &m_GUIScripts)
        return;
    WakeGUIRepaint();
    node.Unlink();
    node.InsertBefore(m_GUIScripts);
}

bool GUIManager::CallOnGUI(Behaviour& behaviour, int layoutType)
{
    if (m_DirectCalls.state != nullptr)
        return CallScriptOnGUIDirectly(static_cast<TalvexBehaviour&>(behaviour), layoutType, *m_DirectCalls.state, m_DirectCalls.begin);
    return m_Calls.onGUI != nullptr && m_Calls.onGUI(behaviour, layoutType, 0);
}

void GUIManager::DoGUIEvent(GUIEvent& callerEvent, bool frontToBack)
{
    GUIState* statePtr = GetGUIStatePtr();
    if (statePtr == nullptr)
        return;
    GUIState& state = *statePtr;
    // Dispatched from inside an OnGUI: that call's frame begins first, and the outer walk puts
    // what it served back in the list this event serves.
    BeginGUIFrameOnUse();
    if (m_Walk != nullptr && m_Walk->fast)
        SettleWalk(*m_Walk);
    MakeMasterEventCurrent();
    state.SetEvent(callerEvent);
    GUIEvent& event = state.GetEvent();
    state.LoadKeyboardState(m_KeyboardState);

    Behaviour* dialog = m_Calls.exclusiveBehaviour != nullptr ? m_Calls.exclusiveBehaviour() : nullptr;
    if (m_GUIScripts.next == &m_GUIScripts && dialog == nullptr)
    {
        // Nothing to call: the keyboard state goes back at once, or the next event would find
        // the window list gone.
        m_MouseUsed = false;
        state.SaveKeyboardState(m_KeyboardState);
        callerEvent.type = event.type;
        return;
    }

    // The script calls made here rather than through DoGUI while nothing it checks can differ:
    // the default calls, the seams the GUI installed, the managed side watching for frames.
    // Saved for an event dispatched from inside an OnGUI.
    const DirectCalls outerDirectCalls = m_DirectCalls;
    m_DirectCalls = DirectCalls{};
    if (m_Calls.onGUI == &CallScriptOnGUI && s_ManagedPending != nullptr && GetTalvexBehaviourSeams().beginDeferredOnGUI == &BeginDeferredOnGUI)
        m_DirectCalls = DirectCalls{&state, GetScriptingManager().GetCommonClasses().beginGUI.method};

    const int typeOnEntry = event.type;
    int tabDirection = 0;
    if (typeOnEntry == kGUIKeyDown && (event.character == 9 || event.character == 25))
        tabDirection = (event.modifiers & 1) ? -1 : 1;

    // The list is served as it stood when the event came: behaviours disabled meanwhile drop
    // out, behaviours enabled meanwhile wait for the next event. The nodes wait in `pending`;
    // while no list changes, they stay where they are and go back whole at the end. Once one
    // does, those served go back (before any enabled meanwhile) and each node left is moved back
    // before it is served.
    std::vector<Behaviour*> candidates;
    candidates.swap(m_CandidateStorage);
    candidates.clear();
    std::vector<BehaviourListNode*> nodes;
    nodes.swap(m_WalkStorage);
    nodes.clear();
    bool used = false;
    BehaviourListNode pending;
    MakeHead(pending);
    if (dialog != nullptr)
        candidates.push_back(dialog);
    else if (m_GUIScripts.next != &m_GUIScripts)
    {
        pending.next = m_GUIScripts.next;
        pending.previous = m_GUIScripts.previous;
        pending.next->previous = &pending;
        pending.previous->next = &pending;
        MakeHead(m_GUIScripts);
        for (BehaviourListNode* node = pending.next; node != &pending; node = node->next)
            nodes.push_back(node);
    }
    const bool scriptLayout = m_Calls.usesLayout == &ScriptUsesLayout;
    auto serve = [&](Behaviour* behaviour) {
        if (behaviour == nullptr)
            return;
        if (scriptLayout ? static_cast<TalvexBehaviour*>(behaviour)->GetUseGUILayout() : (m_Calls.usesLayout != nullptr && m_Calls.usesLayout(*behaviour)))
            candidates.push_back(behaviour);
        else if (!used)
            used = CallOnGUI(*behaviour, 0);
    };
    ListWalk walk{&pending, &nodes, 0, true};
    ListWalk* const outerWalk = m_Walk;
    m_Walk = &walk;
    const uint64_t editsAtStart = gBehaviourListEdits;
    for (; walk.serving < nodes.size() && walk.fast; ++walk.serving)
    {
        serve(nodes[walk.serving]->owner);
        if (gBehaviourListEdits != editsAtStart && walk.fast)
            SettleWalk(walk);
    }
    m_Walk = outerWalk;
    if (walk.fast)
    {
        // Nothing changed: every node was served and the list is the one the event found.
        if (pending.next != &pending)
        {
            m_GUIScripts.next = pending.next;
            m_GUIScripts.previous = pending.previous;
            m_GUIScripts.next->previous = &m_GUIScripts;
            m_GUIScripts.previous->next = &m_GUIScripts;
        }
    }
    else
    {
        while (pending.next != &pending)
        {
            BehaviourListNode& node = *pending.next;
            node.Unlink();
            node.InsertBefore(m_GUIScripts);
            serve(node.owner);
        }
    }
    pending.previous = pending.next = nullptr;
    nodes.swap(m_WalkStorage);

    m_SortedScripts.clear();
    if (!candidates.empty())
    {
        event.type = kGUILayout;
        GUIWindows::BeginWindows(state);
        for (Behaviour* behaviour : candidates)
        {
            s_LastBegunState = nullptr;
            CallOnGUI(*behaviour, 1);
            m_SortedScripts.push_back(GUIScriptEntry{state.depth, behaviour, s_LastBegunState});
        }
        DrawWindowsInTopClip(state);
        // Stable by depth; in place, as the few entries are mostly in order already.
        for (size_t i = 1; i < m_SortedScripts.size(); ++i)
            for (size_t j = i; j > 0 && m_SortedScripts[j].depth < m_SortedScripts[j - 1].depth; --j)
                std::swap(m_SortedScripts[j], m_SortedScripts[j - 1]);
        event.type = typeOnEntry;
    }

    if (frontToBack)
    {
        state.mouseUsed = m_MouseUsed ? 1 : 0;
        if (!used && !m_SortedScripts.empty())
        {
            size_t windowsAt = m_SortedScripts.size() - 1;
            for (size_t k = 0; k < m_SortedScripts.size(); ++k)
                if (m_SortedScripts[k].depth >= 1)
                {
                    windowsAt = k;
                    break;
                }
            for (size_t k = 0; k < m_SortedScripts.size(); ++k)
            {
                if (k == windowsAt)
                    GUIWindows::BeginWindows(state);
                used = CallOnGUI(*m_SortedScripts[k].behaviour, 1);
                if (k == windowsAt)
                    GUIWindows::EndWindows(state);
                if (used)
                    break;
            }
        }
    }
    else
    {
        state.mouseUsed = 0;
        m_MouseUsed = false;
        GUIWindows::BeginWindows(state);
        bool windowsDrawn = false;
        for (size_t k = m_SortedScripts.size(); k-- > 0;)
        {
            CallOnGUI(*m_SortedScripts[k].behaviour, 1);
            if (!windowsDrawn && (k == 0 || m_SortedScripts[k - 1].depth < 1))
            {
                DrawWindowsInTopClip(state);
                windowsDrawn = true;
            }
        }
        if (!windowsDrawn)
            DrawWindowsInTopClip(state);
    }

    if (frontToBack)
    {
        if (typeOnEntry == kGUIMouseDown && !used)
            state.keyboardControl = 0;
        if (typeOnEntry == kGUIMouseDown || typeOnEntry == kGUIMouseUp)
            state.mouseUsed = (state.mouseUsed != 0 || used) ? 1 : 0;
    }

    if (tabDirection != 0 && !used && !m_SortedScripts.empty())
    {
        std::vector<IDList*> lists;
        if (GUIWindow* focused = GUIWindows::GetFocusedWindow(state))
            lists.push_back(&focused->objectGUIState.idList);
        else
            for (const GUIScriptEntry& entry : m_SortedScripts)
                if (entry.objectGUIState != nullptr)
                    lists.push_back(&entry.objectGUIState->idList);
        state.CycleKeyboardFocus(lists, tabDirection == 1);
    }

    state.SaveKeyboardState(m_KeyboardState);
    GUIWindows::ReleaseHandles(state);
    m_MouseUsed = state.mouseUsed != 0;
    candidates.swap(m_CandidateStorage);
    m_DirectCalls = outerDirectCalls;
    callerEvent.type = used ? kGUIUsed : event.type;
}

// A list changed during the walk (or an event is dispatched from inside it): the nodes served
// so far, and the one being served, that still wait go back to the list, before any behaviour
// enabled meanwhile, and the walk moves each node left back as it serves it. A node still
// waiting is one the event found (nothing else links into the waiting list), so comparing
// addresses tells which were served without reading a node that may be gone.
void GUIManager::SettleWalk(ListWalk& walk)
{
    walk.fast = false;
    const std::vector<BehaviourListNode*>& nodes = *walk.nodes;
    BehaviourListNode& before = *m_GUIScripts.next;
    size_t at = 0;
    BehaviourListNode* node = walk.pending->next;
    while (node != walk.pending)
    {
        while (at < nodes.size() && nodes[at] != node)
            ++at;
        if (at > walk.serving)
            break;
        BehaviourListNode* const next = node->next;
        node->Unlink();
        node->InsertBefore(before);
        node = next;
    }
}

void GUIManager::SetLastInputEvent(const GUIEvent& event)
{
    // The next repaint is made from it.
    WakeGUIRepaint();
    m_LastInputEvent = event;
}

bool GUIManager::RepaintMaySleep() const
{
    if (m_GUIScripts.next != &m_GUIScripts || !s_Frames.empty() || s_ManagedPending == nullptr)
        return false;
    if (GetGUIFrameHooks().wakeRepaint == nullptr || g_GUIFramePending.load(std::memory_order_relaxed) != 0)
        return false;
    // Another exclusive behaviour than the authorization dialog's may come at any time.
    return m_Calls.exclusiveBehaviour == nullptr || (m_Calls.exclusiveBehaviour == &UpdateUserAuthorizationDialog && NoAuthorizationPending());
}

bool GUIManager::Repaint()
{
    GUIEvent event = m_LastInputEvent;
    event.type = kGUIRepaint;
    DoGUIEvent(event, false);
    if (!RepaintMaySleep())
        return false;
    // Left as this repaint made it: the master event current, the event a repaint from the last
    // input event, the keyboard state lent back. Only the GUI's own calls (which wake it on their
    // way in), an input event or a new behaviour could change what the next one would do.
    SetFramePending(kGUIRepaintAsleep);
    return true;
}

GUIEvent GUIEventFromInputEvent(const InputEvent& in)
{
    GUIEvent out;
    out.type = in.type;
    out.mousePosition = in.mousePosition;
    out.delta = in.delta;
    out.button = in.button;
    out.modifiers = in.modifiers;
    out.clickCount = in.clickCount;
    out.character = in.character;
    out.keyCode = in.keyCode;
    return out;
}

void InitGUIManager()
{
    if (s_Manager == nullptr)
        s_Manager = KYREL_NEW(GUIManager, kMemFont)();
}

void CleanupGUIManager()
{
    KYREL_DELETE(s_Manager, kMemFont);
    s_Manager = nullptr;
}

GUIManager* GetGUIManagerPtr()
{
    return s_Manager;
}

void DispatchGuiEvents()
{
    if (s_Manager == nullptr)
        return;
    // A request written into the authorization state directly, not raised through its call.
    if (g_GUIFramePending.load(std::memory_order_relaxed) == kGUIRepaintAsleep && !NoAuthorizationPending())
        WakeGUIRepaint();
    InputEventQueue& queue = GetInputEventQueue();
    if (queue.GetCount() > 0)
        s_Manager->SetLastInputEvent(GUIEventFromInputEvent(queue.Get(queue.GetCount() - 1)));
    std::vector<size_t> usedIndices;
    for (size_t i = 0; i < queue.GetCount(); ++i)
    {
        GUIEvent event = GUIEventFromInputEvent(queue.Get(i));
        if (event.type == kGUIMouseMove)
            continue;
        s_Manager->DoGUIEvent(event, true);
        if (event.type == kGUIUsed)
            usedIndices.push_back(i);
    }
    // Highest first. An OnGUI that pops events makes indices stale: one at or past the count is
    // skipped, and none is erased twice.
    std::sort(usedIndices.begin(), usedIndices.end());
    usedIndices.erase(std::unique(usedIndices.begin(), usedIndices.end()), usedIndices.end());
    for (size_t k = usedIndices.size(); k-- > 0;)
        if (usedIndices[k] < queue.GetCount())
            queue.Erase(usedIndices[k]);
}

void BeginOnGUIForBehaviour(void** objectGUIState)
{
    GUIState* state = GetGUIStatePtr();
    if (state == nullptr || objectGUIState == nullptr)
        return;
    // An enclosing call's frame begins before this one does.
    BeginGUIFrameOnUse();
    if (*objectGUIState == nullptr)
        *objectGUIState = KYREL_NEW(ObjectGUIState, kMemFont)();
    ObjectGUIState* objectState = static_cast<ObjectGUIState*>(*objectGUIState);
    s_LastBegunState = objectState;
    // A frame made whole at once.
    s_Frames.emplace_back();
    GUIClip::EnterGUIClip(state->clipState, state->GetEvent());
    state->BeginOnGUI(*objectState);
}

void EndOnGUIForBehaviour(void* objectGUIState, bool)
{
    GUIState* state = GetGUIStatePtr();
    if (state == nullptr)
        return;
    bool deferred = false, begun = false;
    if (!s_Frames.empty())
    {
        const GUIFrameRecord& frame = s_Frames.back();
        deferred = frame.deferred;
        begun = frame.begun;
        if (deferred && objectGUIState != nullptr)
        {
            ObjectGUIState& object = *static_cast<ObjectGUIState*>(objectGUIState);
            if (frame.laidOutEmpty)
                object.layoutTreeEmpty = true;
            else if (frame.begunInLayout)
                object.layoutTreeEmpty = false;
        }
        s_Frames.pop_back();
    }
    // Enclosing frames began before this one did.
    SetFramePending(0);
    state->EndOnGUI();
    GUIEvent& event = state->GetEvent();
    if (deferred && !begun)
    {
        // What entering and leaving the top-level clip leaves of the event: its delta taken
        // through the previous position.
        const Vector2f previous(event.mousePosition.x - event.delta.x, event.mousePosition.y - event.delta.y);
        event.delta = Vector2f(event.mousePosition.x - previous.x, event.mousePosition.y - previous.y);
        return;
    }
    GUIClip::ExitGUIClip(state->clipState, event);
}

void WakeGUIRepaint()
{
    if (g_GUIFramePending.load(std::memory_order_relaxed) == kGUIRepaintAsleep)
        SetFramePending(0);
    if (void (*wake)() = GetGUIFrameHooks().wakeRepaint)
        wake();
}

void BeginPendingGUIFrame()
{
    // No frame waits while the repaint sleeps.
    if (g_GUIFramePending.load(std::memory_order_relaxed) == kGUIRepaintAsleep)
    {
        WakeGUIRepaint();
        return;
    }
    SetFramePending(0);
    if (s_Frames.empty())
        return;
    GUIFrameRecord& frame = s_Frames.back();
    if (!frame.deferred || frame.begun)
        return;
    frame.begun = true;
    GUIState* state = GetGUIStatePtr();
    if (state == nullptr)
        return;
    frame.begunInLayout = state->GetEvent().type == kGUILayout;
    GUIClip::EnterGUIClip(state->clipState, state->GetEvent());
    if (frame.begin == nullptr)
        return;
    int32_t values[3] = {frame.skinMode, frame.instanceID, frame.layoutType};
    void* args[3] = {&values[0], &values[1], &values[2]};
    // As the call's own begin would be: what it raises is logged and the call goes on.
    ScriptingObjectPtr exception = nullptr;
    s_InFrameBegin = true;
    TalvexRuntimeInvoke(frame.begin, nullptr, args, &exception);
    s_InFrameBegin = false;
    // A begin that ran through made the default skin current, with its font (set now, or the
    // engine's already).
    s_BeginsSkinCurrent = exception == nullptr;
    if (exception != nullptr)
        LogScriptException(exception, 0, "");
}

void NoteGUIDefaultFontSet()
{
    if (!s_InFrameBegin)
        s_BeginsSkinCurrent = false;
}

void WatchPendingGUIFrames(std::atomic<int32_t>* word)
{
    s_ManagedPending = word;
    if (word != nullptr)
        word->store(g_GUIFramePending.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
