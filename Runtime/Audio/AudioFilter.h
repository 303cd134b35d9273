#pragma once
// Filters: AudioFilter is the abstract base of the built-in filter components, each wrapping one
// kit DSP. AudioCustomFilter is a script behaviour's filter: a kit DSP whose read callback, on
// the kit's mixer thread, hands each block to the script's "OnAudioFilterRead" and copies the
// result back.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "substitutes/audiokit/AudioKit.h"

class AudioSource;
class TalvexBehaviour;

class AudioFilter : public Behaviour
{
    REGISTER_ABSTRACT_CLASS(AudioFilter, Behaviour, kClassID_AudioFilter);
    DECLARE_OBJECT_SERIALIZE();
public:
    enum { kNoDSPType = 0x10000 };
    AudioFilter(MemLabel label, ObjectCreationMode mode);
    ~AudioFilter() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    audiokit::DSP* GetDSP();
    void CreateDSP();
    void ReleaseDSP();
    // The subclass's apply operation (its Update): sends its fields to the DSP; none in the base.
    virtual void Apply() {}
    void Update() override { Apply(); }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
    int m_DSPType;
    audiokit::DSP* m_DSP;
};

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(TalvexBehaviour& behaviour);
    virtual ~AudioCustomFilter();

    void Init();
    audiokit::DSP* GetOrCreateDSP();
    audiokit::DSP* GetDSP() const { return m_DSP; }
    void Cleanup();
    TalvexBehaviour& GetBehaviour() const { return m_Behaviour; }
    AudioSource* GetPlayingSource() const { return m_PlayingSource; }
    void SetPlayingSource(AudioSource* source) { m_PlayingSource = source; }

    static int Read(audiokit::DSPState* state, float* in, float* out, unsigned length, int inchannels, int outchannels);

private:
    audiokit::DSP* m_DSP;
    TalvexBehaviour& m_Behaviour;
    AudioSource* m_PlayingSource;
};

// The script filter of a DSP (its user data when the DSP is a script filter's), or null.
AudioCustomFilter* GetCustomFilterOfDSP(audiokit::DSP* dsp);

// A behaviour's script filter when this module made it, else null.
AudioCustomFilter* GetModuleCustomFilter(void* filter);

// Fills or clears the audio seams of the script behaviours.
void InstallAudioBehaviourSeams();
void RemoveAudioBehaviourSeams();
