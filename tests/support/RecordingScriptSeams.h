#pragma once
// A recording stand-in for what script behaviours reach in later areas (TalvexBehaviourSeams):
// the GUI manager's and the cameras' behaviour lists, the image filters, the OnGUI state and
// the audio custom filters. Installed while the object lives; the previous seams come back after.
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Talvex/TalvexBehaviour.h"

class RecordingScriptSeams
{
public:
    RecordingScriptSeams();
    ~RecordingScriptSeams();
    RecordingScriptSeams(const RecordingScriptSeams&) = delete;
    RecordingScriptSeams& operator=(const RecordingScriptSeams&) = delete;

    // What was asked, in order: "addGUI", "addRenderObject", "addImageFilter", "removeImageFilter",
    // "beginOnGUI (new state)", "beginOnGUI", "endOnGUI", "endOnGUI (exception)", "createAudioFilter",
    // "setDSPBypass 0|1".
    std::vector<std::string> calls;
    // The lists the behaviours' nodes are linked into (circular, with these heads).
    BehaviourListNode guiList;
    BehaviourListNode renderObjectList;
    // The type the current event has after OnGUI (12: used).
    int currentEventType = 0;

    static RecordingScriptSeams* Current();

private:
    TalvexBehaviourSeams m_Previous;
    RecordingScriptSeams* m_PreviousRecorder;
};
