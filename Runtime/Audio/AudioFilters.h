#pragma once
// The built-in filter components: each wraps one kit DSP unit (AudioFilter) and differs from
// the others only in its fields, their ranges and the DSP parameters they set. Parameters reach
// the DSP through Apply: at awake, on enabling, and when a source drives a low-pass cutoff by
// distance.
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Math/AnimationCurve.h"

class AudioChorusFilter : public AudioFilter
{
    REGISTER_CLASS(AudioChorusFilter, AudioFilter, kClassID_AudioChorusFilter);
    DECLARE_OBJECT_SERIALIZE();
public:
    AudioChorusFilter(MemLabel label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void ResetFields() override;
    void Apply() override;

    float m_DryMix, m_WetMix1, m_WetMix2, m_WetMix3, m_Delay, m_Rate, m_Depth;
};

class AudioDistortionFilter : public AudioFilter
{
    REGISTER_CLASS(AudioDistortionFilter, AudioFilter, kClassID_AudioDistortionFilter);
    DECLARE_OBJECT_SERIALIZE();
public:
    AudioDistortionFilter(MemLabel label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void ResetFields() override;
    void Apply() override;

    float m_DistortionLevel;
};

class AudioEchoFilter : public AudioFilter
{
    REGISTER_CLASS(AudioEchoFilter, AudioFilter, kClassID_AudioEchoFilter);
    DECLARE_OBJECT_SERIALIZE();
public:
    AudioEchoFilter(MemLabel label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void ResetFields() override;
    void Apply() override;

    uint32_t m_Delay; // milliseconds
    float m_DecayRatio, m_WetMix, m_DryMix;
};

class AudioHighPassFilter : public AudioFilter
{
    REGISTER_CLASS(AudioHighPassFilter, AudioFilter, kClassID_AudioHighPassFilter);
    DECLARE_OBJECT_SERIALIZE();
public:
    AudioHighPassFilter(MemLabel label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void ResetFields() override;
    void Apply() override;

    float m_CutoffFrequency, m_HighpassResonanceQ;
};

class AudioLowPassFilter : public AudioFilter
{
    REGISTER_CLASS(AudioLowPassFilter, AudioFilter, kClassID_AudioLowPassFilter);
    DECLARE_OBJECT_SERIALIZE();
public:
    AudioLowPassFilter(MemLabel label, ObjectCreationMode mode);
    ~AudioLowPassFilter() override;
    // Whether any low-pass filter exists: the sources' per-step update looks for one only then.
    static bool AnyExist();
    void CheckConsistency() override;
    void ResetFields() override;
    void Apply() override;
    // The cutoff by distance: 22000 Hz at the curve's 0 down to 10 Hz at its 1, applied.
    void SetCutoffFromCurveValue(float value);

    float m_CutoffFrequency, m_LowpassResonanceQ;
    AnimationCurve m_LowpassLevelCustomCurve;
};

class AudioReverbFilter : public AudioFilter
{
    REGISTER_CLASS(AudioReverbFilter, AudioFilter, kClassID_AudioReverbFilter);
    DECLARE_OBJECT_SERIALIZE();
public:
    AudioReverbFilter(MemLabel label, ObjectCreationMode mode);
    void CheckConsistency() override;
    void ResetFields() override;
    void Apply() override;
    // The preset's fields, for codes 0 to 26; other codes keep the filter's own.
    void LoadPresetFields();

    float m_DryLevel, m_Room, m_RoomHF, m_RoomRolloff, m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel, m_ReverbLevel,
        m_ReverbDelay, m_Diffusion, m_Density, m_HFReference, m_RoomLF, m_LFReference, m_ReflectionsDelay;
    int32_t m_ReverbPreset;

private:
    void SetDefaults();
};
