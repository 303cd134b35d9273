#include "tests/support/RecordingScriptSeams.h"

namespace
{
RecordingScriptSeams* s_ScriptSeamsRecorder = nullptr;
// Stands for the state record the GUI area would make.
int s_SeamGuiState = 0;
int s_SeamAudioFilter = 0;

void RecordScriptSeamCall(const std::string& call)
{
    if (s_ScriptSeamsRecorder != nullptr)
        s_ScriptSeamsRecorder->calls.push_back(call);
}

void MakeSeamListCircular(BehaviourListNode& head)
{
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
        node.InsertBefore(s_ScriptSeamsRecorder->guiList);
    };
    seams.addRenderObjectBehaviour = [](BehaviourListNode& node) {
        RecordScriptSeamCall("addRenderObject");
        node.InsertBefore(s_ScriptSeamsRecorder->renderObjectList);
    };
    seams.addImageFilter = [](Object&, TalvexBehaviour&, bool, bool) { RecordScriptSeamCall("addImageFilter"); };
    seams.removeImageFilter = [](Object&, TalvexBehaviour&) { RecordScriptSeamCall("removeImageFilter"); };
    seams.beginOnGUI = [](void** state) {
        RecordScriptSeamCall(*state == nullptr ? "beginOnGUI (new state)" : "beginOnGUI");
        *state = &s_SeamGuiState;
    };
    seams.endOnGUI = [](void*, bool throughException) { RecordScriptSeamCall(throughException ? "endOnGUI (exception)" : "endOnGUI"); };
    seams.freeObjectGUIState = [](void*) {};
    seams.currentEventType = [] { return s_ScriptSeamsRecorder != nullptr ? s_ScriptSeamsRecorder->currentEventType : 0; };
    seams.createAudioCustomFilter = [](TalvexBehaviour&) -> void* {
        RecordScriptSeamCall("createAudioFilter");
        return &s_SeamAudioFilter;
    };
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
    while (renderObjectList.next != &renderObjectList)
        renderObjectList.next->Unlink();
    guiList.previous = guiList.next = nullptr;
    renderObjectList.previous = renderObjectList.next = nullptr;
}

RecordingScriptSeams* RecordingScriptSeams::Current()
{
    return s_ScriptSeamsRecorder;
}
