#pragma once
// The operations of the audio module the player calls. The module sets its interface at its
// start-up and clears it with null at its clean-up; readers fetch the pointer each time and
// skip their work when it is null. A second registration replaces the first.
class IAudio
{
public:
    virtual ~IAudio() {}
    // Pauses or resumes all audio.
    virtual void SetPause(bool pause) = 0;
    // Once per fixed step.
    virtual void FixedUpdate() = 0;
    // Once per frame.
    virtual void Update() = 0;
    // On quit: every video texture stops, then is unloaded from and uploaded to the device again.
    virtual void ResetVideoTextures() = 0;
    // Once per frame while the device is valid.
    virtual void UpdateVideoTextures() = 0;
    // Before a level unload.
    virtual void OnLevelLoadVideoTextures() = 0;
};

void SetAudioInterface(IAudio* audio);
IAudio* GetAudioInterface();
