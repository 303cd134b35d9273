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
#include "Runtime/Talvex/TalvexBehaviour.h"

namespace
{
GUIManager* s_Manager = nullptr;
// The GUI state the last OnGUI began with, so that its entry can cycle focus over it.
ObjectGUIState* s_LastBegunState = nullptr;

bool CallScriptOnGUI(Behaviour& behaviour, int layoutType, int skinMode)
{
    return static_cast<TalvexBehaviour&>(behaviour).DoGUI(layoutType, skinMode);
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

void RepaintGUI()
{
    if (s_Manager != nullptr)
        s_Manager->Repaint();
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
    SetTalvexBehaviourSeams(&seams);
    GUIFrameHooks& hooks = GetGUIFrameHooks();
    hooks.dispatchEvents = &DispatchGuiEvents;
    hooks.repaint = &RepaintGUI;
}

void RemoveGUIManager()
{
    GUIFrameHooks& hooks = GetGUIFrameHooks();
    if (hooks.dispatchEvents == &DispatchGuiEvents)
        hooks.dispatchEvents = nullptr;
    if (hooks.repaint == &RepaintGUI)
        hooks.repaint = nullptr;
    TalvexBehaviourSeams seams = GetTalvexBehaviourSeams();
    if (seams.addGUIBehaviour == &AddGUIBehaviour)
    {
        seams.addGUIBehaviour = nullptr;
        seams.beginOnGUI = nullptr;
        seams.endOnGUI = nullptr;
        seams.currentEventType = nullptr;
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
    node.Unlink();
    node.InsertBefore(m_GUIScripts);
}

bool GUIManager::CallOnGUI(Behaviour& behaviour, int layoutType)
{
    return m_Calls.onGUI != nullptr && m_Calls.onGUI(behaviour, layoutType, 0);
}

void GUIManager::DoGUIEvent(GUIEvent& callerEvent, bool frontToBack)
{
    GUIState* statePtr = GetGUIStatePtr();
    if (statePtr == nullptr)
        return;
    GUIState& state = *statePtr;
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

    const int typeOnEntry = event.type;
    int tabDirection = 0;
    if (typeOnEntry == kGUIKeyDown && (event.character == 9 || event.character == 25))
        tabDirection = (event.modifiers & 1) ? -1 : 1;

    // Each node is moved back to the tail before it is served: behaviours disabled meanwhile
    // drop out, behaviours enabled meanwhile wait for the next event.
    std::vector<Behaviour*> candidates;
    candidates.swap(m_CandidateStorage);
    candidates.clear();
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
    }
    while (pending.next != &pending)
    {
        BehaviourListNode& node = *pending.next;
        node.Unlink();
        node.InsertBefore(m_GUIScripts);
        Behaviour* behaviour = node.owner;
        if (behaviour == nullptr)
            continue;
        if (m_Calls.usesLayout != nullptr && m_Calls.usesLayout(*behaviour))
            candidates.push_back(behaviour);
        else if (!used)
            used = CallOnGUI(*behaviour, 0);
    }
    pending.previous = pending.next = nullptr;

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
    callerEvent.type = used ? kGUIUsed : event.type;
}

void GUIManager::Repaint()
{
    GUIEvent event = m_LastInputEvent;
    event.type = kGUIRepaint;
    DoGUIEvent(event, false);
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
    if (*objectGUIState == nullptr)
        *objectGUIState = KYREL_NEW(ObjectGUIState, kMemFont)();
    ObjectGUIState* objectState = static_cast<ObjectGUIState*>(*objectGUIState);
    s_LastBegunState = objectState;
    GUIClip::EnterGUIClip(state->clipState, state->GetEvent());
    state->BeginOnGUI(*objectState);
}

void EndOnGUIForBehaviour(void*, bool)
{
    GUIState* state = GetGUIStatePtr();
    if (state == nullptr)
        return;
    state->EndOnGUI();
    GUIClip::ExitGUIClip(state->clipState, state->GetEvent());
}
