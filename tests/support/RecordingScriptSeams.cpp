#include "tests/support/RecordingScriptSeams.h"

namespace
{
RecordingScriptSeams* s_Recorder = nullptr;
// Stands for the state record the GUI area would make.
int s_GuiState = 0;
int s_AudioFilter = 0;

void Record(const std::string& call)
{
    if (s_Recorder != nullptr)
        s_Recorder->calls.push_back(call);
}

void MakeCircular(BehaviourListNode& head)
{
    head.previous = head.next = &head;
}
} // namespace

RecordingScriptSeams::RecordingScriptSeams()
    : m_Previous(GetTalvexBehaviourSeams()), m_PreviousRecorder(s_Recorder)
{
    MakeCircular(guiList);
    MakeCircular(renderObjectList);
    s_Recorder = this;
    TalvexBehaviourSeams seams;
    seams.addGUIBehaviour = [](BehaviourListNode& node) {
        Record("addGUI");
        node.InsertBefore(s_Recorder->guiList);
    };
    seams.addRenderObjectBehaviour = [](BehaviourListNode& node) {
        Record("addRenderObject");
        node.InsertBefore(s_Recorder->renderObjectList);
    };
    seams.addImageFilter = [](Object&, TalvexBehaviour&, bool, bool) { Record("addImageFilter"); };
    seams.removeImageFilter = [](Object&, TalvexBehaviour&) { Record("removeImageFilter"); };
    seams.beginOnGUI = [](void** state) {
        Record(*state == nullptr ? "beginOnGUI (new state)" : "beginOnGUI");
        *state = &s_GuiState;
    };
    seams.endOnGUI = [](void*, bool throughException) { Record(throughException ? "endOnGUI (exception)" : "endOnGUI"); };
    seams.freeObjectGUIState = [](void*) {};
    seams.currentEventType = [] { return s_Recorder != nullptr ? s_Recorder->currentEventType : 0; };
    seams.createAudioCustomFilter = [](TalvexBehaviour&) -> void* {
        Record("createAudioFilter");
        return &s_AudioFilter;
    };
    seams.destroyAudioCustomFilter = [](void*) {};
    seams.getAudioCustomFilterDSP = [](void* filter) { return filter; };
    seams.getExistingAudioCustomFilterDSP = [](void* filter) { return filter; };
    seams.setDSPBypass = [](void*, bool bypass) { Record(bypass ? "setDSPBypass 1" : "setDSPBypass 0"); };
    SetTalvexBehaviourSeams(&seams);
}

RecordingScriptSeams::~RecordingScriptSeams()
{
    SetTalvexBehaviourSeams(&m_Previous);
    s_Recorder = m_PreviousRecorder;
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
    return s_Recorder;
}
