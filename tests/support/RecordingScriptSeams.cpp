/*
 * Swaps the table of script behaviour callbacks for one that notes each request by name and does
 * just enough work for the behaviours to carry on. The callbacks capture nothing, so they find the
 * active recorder through a file-level pointer. The constructor saves both the old table and the
 * old recorder, and the destructor puts them back. Recorders can therefore nest, provided they are
 * destroyed in reverse order of creation.
 */
#include "tests/support/RecordingScriptSeams.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
RecordingScriptSeams* s_ScriptSeamsRecorder = nullptr;
// Only its address matters: it gives the audio callbacks a non-null filter to pass around.
int s_SeamAudioFilter = 0;

void RecordScriptSeamCall(const std::string& call)
{
    if (s_ScriptSeamsRecorder != nullptr)
        s_ScriptSeamsRecorder->calls.push_back(call);
}

void MakeSeamListCircular(BehaviourListNode& head)
{
    // An empty circular list is a head linked to itself, which is also the test the destructor
    // uses to stop.
    head.previous = head.next = &head;
}
} // namespace

RecordingScriptSeams::RecordingScriptSeams()
    : m_Previous(GetTalvexBehaviourSeams()), m_PreviousRecorder(s_ScriptSeamsRecorder)
{
    MakeSeamListCircular(guiList);
    MakeSeamListCircular(renderObjectList);
    s_ScriptSeamsRecorder = this;
    TalvexBehaviourSeams seams;
    seams.addGUIBehaviour = [](BehaviourListNode& node) {
        RecordScriptSeamCall("addGUI");
        // Inserting before the head of a circular list appends at the end, so nodes keep the order
        // in which they were added.
        node.InsertBefore(s_ScriptSeamsRecorder->guiList);
    };
    seams.addRenderObjectBehaviour = [](BehaviourListNode& node) {
        RecordScriptSeamCall("addRenderObject");
        node.InsertBefore(s_ScriptSeamsRecorder->renderObjectList);
    };
    seams.addImageFilter = [](Object&, TalvexBehaviour&, bool, bool) { RecordScriptSeamCall("addImageFilter"); };
    seams.removeImageFilter = [](Object&, TalvexBehaviour&) { RecordScriptSeamCall("removeImageFilter"); };
    // The state record is made as the GUI manager makes it, which frees it once these seams are
    // gone; the GUI depth is raised for the call as the GUI state does.
    seams.beginOnGUI = [](void** state) {
        RecordScriptSeamCall(*state == nullptr ? "beginOnGUI (new state)" : "beginOnGUI");
        if (*state == nullptr)
            *state = KYREL_NEW(ObjectGUIState, kMemFont)();
        if (GUIState* gui = GetGUIStatePtr())
            ++gui->onGUIDepth;
    };
    seams.endOnGUI = [](void*, bool throughException) {
        RecordScriptSeamCall(throughException ? "endOnGUI (exception)" : "endOnGUI");
        // Lowered on the exception path too, so the depth balances the increment in beginOnGUI.
        if (GUIState* gui = GetGUIStatePtr())
            --gui->onGUIDepth;
    };
    seams.freeObjectGUIState = [](void* state) {
        ObjectGUIState* record = static_cast<ObjectGUIState*>(state);
        KYREL_DELETE(record, kMemFont);
    };
    seams.currentEventType = [] { return s_ScriptSeamsRecorder != nullptr ? s_ScriptSeamsRecorder->currentEventType : 0; };
    seams.createAudioCustomFilter = [](TalvexBehaviour&) -> void* {
        RecordScriptSeamCall("createAudioFilter");
        return &s_SeamAudioFilter;
    };
    // Nothing to free, since the filter handed out is a static variable.
    seams.destroyAudioCustomFilter = [](void*) {};
    seams.getAudioCustomFilterDSP = [](void* filter) { return filter; };
    seams.getExistingAudioCustomFilterDSP = [](void* filter) { return filter; };
    seams.setDSPBypass = [](void*, bool bypass) { RecordScriptSeamCall(bypass ? "setDSPBypass 1" : "setDSPBypass 0"); };
    SetTalvexBehaviourSeams(&seams);
}

RecordingScriptSeams::~RecordingScriptSeams()
{
    SetTalvexBehaviourSeams(&m_Previous);
    s_ScriptSeamsRecorder = m_PreviousRecorder;
    // Nodes still linked leave the lists before the heads go.
    while (guiList.next != &guiList)
        guiList.next->Unlink();
    // Reads the first node afresh each time, because Unlink changes the list during the loop.
    while (renderObjectList.next != &renderObjectList)
        renderObjectList.next->Unlink();
    guiList.previous = guiList.next = nullptr;
    renderObjectList.previous = renderObjectList.next = nullptr;
}

RecordingScriptSeams* RecordingScriptSeams::Current()
{
    return s_ScriptSeamsRecorder;
}
