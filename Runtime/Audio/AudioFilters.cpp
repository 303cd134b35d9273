/*
 * Implements the chorus, distortion, echo, high-pass, low-pass and reverb filters on top of the
 * AudioFilter base. Each constructor picks the DSP type, which the base needs before it can create
 * the DSP. From there the fields are the source of truth: Transfer stores them, CheckConsistency
 * clamps them, and Apply sends them to the DSP, doing nothing while there is none. Parameters are
 * addressed by number, so the order in each Apply is part of the contract with the kit. The
 * low-pass filter also counts its instances, and the reverb filter can overwrite its fields from a
 * preset.
 */
#include "Runtime/Audio/AudioFilters.h"
#include <algorithm>
#include <atomic>
#include "Runtime/Audio/AudioReverbPresets.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Math/AnimationCurveTransfer.h"

IMPLEMENT_CLASS(AudioChorusFilter)
KYREL_REGISTER_BUILT_CLASS(AudioChorusFilter)
IMPLEMENT_CLASS(AudioDistortionFilter)
KYREL_REGISTER_BUILT_CLASS(AudioDistortionFilter)
IMPLEMENT_CLASS(AudioEchoFilter)
KYREL_REGISTER_BUILT_CLASS(AudioEchoFilter)
IMPLEMENT_CLASS(AudioHighPassFilter)
KYREL_REGISTER_BUILT_CLASS(AudioHighPassFilter)
IMPLEMENT_CLASS(AudioLowPassFilter)
KYREL_REGISTER_BUILT_CLASS(AudioLowPassFilter)
IMPLEMENT_CLASS(AudioReverbFilter)
KYREL_REGISTER_BUILT_CLASS(AudioReverbFilter)

namespace
{
// Sends the values as parameters 0, 1, ... in order.
void SetParameters(audiokit::DSP* dsp, std::initializer_list<float> values)
{
    // A value's place in the list is its parameter number, so inserting or reordering values in a
    // caller redirects all that follow.
    int index = 0;
    for (float value : values)
        dsp->setParameter(index++, value);
}
} // namespace

// ---- Chorus ----------------------------------------------------------------------------------

AudioChorusFilter::AudioChorusFilter(MemLabel label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    // The base constructor leaves kNoDSPType here, with which CreateDSP refuses to make anything.
    m_DSPType = audiokit::kDSPChorus;
    m_DryMix = m_WetMix1 = m_WetMix2 = m_WetMix3 = 0.5f;
    m_Delay = 40;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
}

template<class TransferFunction>
void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Remapping deals with references between objects. These plain numbers hold none, so only the
    // base class takes part in that pass.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        transfer.Transfer(m_DryMix, "m_DryMix");
        transfer.Transfer(m_WetMix1, "m_WetMix1");
        transfer.Transfer(m_WetMix2, "m_WetMix2");
        transfer.Transfer(m_WetMix3, "m_WetMix3");
        transfer.Transfer(m_Delay, "m_Delay");
        transfer.Transfer(m_Rate, "m_Rate");
        transfer.Transfer(m_Depth, "m_Depth");
    }
}
IMPLEMENT_OBJECT_SERIALIZE(AudioChorusFilter)

void AudioChorusFilter::ResetFields()
{
    Super::ResetFields();
    m_DryMix = m_WetMix1 = m_WetMix2 = m_WetMix3 = 0.5f;
    m_Delay = 40;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
}

void AudioChorusFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // The depth shares the 0 to 1 range of the mixes and is clamped along with them.
    for (float* mix : {&m_DryMix, &m_WetMix1, &m_WetMix2, &m_WetMix3, &m_Depth})
        *mix = std::clamp(*mix, 0.0f, 1.0f);
    // Never reaches 0: a stored 0 becomes 0.1, and 250 becomes 100.
    m_Delay = std::clamp(m_Delay, 0.1f, 100.0f);
    m_Rate = std::clamp(m_Rate, 0.0f, 20.0f);
}

// Sends parameters 0 to 6: the dry mix is 0, the three wet mixes are 1 to 3, then come delay, rate
// and depth.
void AudioChorusFilter::Apply()
{
    if (m_DSP != nullptr)
        SetParameters(m_DSP, {m_DryMix, m_WetMix1, m_WetMix2, m_WetMix3, m_Delay, m_Rate, m_Depth});
}

// ---- Distortion ------------------------------------------------------------------------------

AudioDistortionFilter::AudioDistortionFilter(MemLabel label, ObjectCreationMode mode) : AudioFilter(label, mode), m_DistortionLevel(0.5f)
{
    m_DSPType = audiokit::kDSPDistortion;
}

template<class TransferFunction>
void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!TransferFunction::kIsRemapping)
        transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}
IMPLEMENT_OBJECT_SERIALIZE(AudioDistortionFilter)

void AudioDistortionFilter::ResetFields()
{
    Super::ResetFields();
    m_DistortionLevel = 0.5f;
}

void AudioDistortionFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // Keeps the level that Apply sends as the DSP's only parameter between 0 and 1.
    m_DistortionLevel = std::clamp(m_DistortionLevel, 0.0f, 1.0f);
}

void AudioDistortionFilter::Apply()
{
    if (m_DSP != nullptr)
        m_DSP->setParameter(0, m_DistortionLevel);
}

// ---- Echo ------------------------------------------------------------------------------------

AudioEchoFilter::AudioEchoFilter(MemLabel label, ObjectCreationMode mode)
    : AudioFilter(label, mode), m_Delay(500), m_DecayRatio(0.5f), m_WetMix(1), m_DryMix(1)
{
    m_DSPType = audiokit::kDSPEcho;
}

template<class TransferFunction>
void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        transfer.Transfer(m_Delay, "m_Delay");
        transfer.Transfer(m_DecayRatio, "m_DecayRatio");
        transfer.Transfer(m_WetMix, "m_WetMix");
        transfer.Transfer(m_DryMix, "m_DryMix");
    }
}
IMPLEMENT_OBJECT_SERIALIZE(AudioEchoFilter)

void AudioEchoFilter::ResetFields()
{
    Super::ResetFields();
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_WetMix = m_DryMix = 1;
}

// The delay ends up between 10 and 5000: 0 becomes 10 and 7000 becomes 5000, while 0xFFFFFFFF
// reads as -1 and so also becomes 10.
void AudioEchoFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // Compared as a signed value: a stored delay of 2^31 or more counts as negative.
    m_Delay = uint32_t(std::clamp(int32_t(m_Delay), 10, 5000));
    m_DecayRatio = std::clamp(m_DecayRatio, 0.0f, 1.0f);
    m_WetMix = std::clamp(m_WetMix, 0.0f, 1.0f);
    m_DryMix = std::clamp(m_DryMix, 0.0f, 1.0f);
}

// Sets the parameters one by one because SetParameters can only fill consecutive numbers, and here
// one is left out.
void AudioEchoFilter::Apply()
{
    if (m_DSP == nullptr)
        return;
    // Parameter 2 (the kit's channel count) keeps the kit's value.
    m_DSP->setParameter(0, float(m_Delay));
    m_DSP->setParameter(1, m_DecayRatio);
    // Dry comes before wet in the kit's numbering, the reverse of the order in which Transfer
    // stores them.
    m_DSP->setParameter(3, m_DryMix);
    m_DSP->setParameter(4, m_WetMix);
}

// ---- High-pass -------------------------------------------------------------------------------

AudioHighPassFilter::AudioHighPassFilter(MemLabel label, ObjectCreationMode mode)
    : AudioFilter(label, mode), m_CutoffFrequency(5000), m_HighpassResonanceQ(1)
{
    m_DSPType = audiokit::kDSPHighPass;
}

template<class TransferFunction>
void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
        transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
    }
}
IMPLEMENT_OBJECT_SERIALIZE(AudioHighPassFilter)

void AudioHighPassFilter::ResetFields()
{
    Super::ResetFields();
    m_CutoffFrequency = 5000;
    m_HighpassResonanceQ = 1;
}

void AudioHighPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // A cutoff of 0 becomes 10, and one of 48000 becomes 22000.
    m_CutoffFrequency = std::clamp(m_CutoffFrequency, 10.0f, 22000.0f);
    m_HighpassResonanceQ = std::clamp(m_HighpassResonanceQ, 1.0f, 10.0f);
}

// Parameter 0 is the cutoff and parameter 1 the resonance; the low-pass filter uses the same
// order.
void AudioHighPassFilter::Apply()
{
    if (m_DSP != nullptr)
        SetParameters(m_DSP, {m_CutoffFrequency, m_HighpassResonanceQ});
}

// ---- Low-pass --------------------------------------------------------------------------------

namespace
{
// Objects are also made on the loading thread.
std::atomic<int> s_LowPassFilterCount{0};
} // namespace

AudioLowPassFilter::AudioLowPassFilter(MemLabel label, ObjectCreationMode mode)
    : AudioFilter(label, mode), m_CutoffFrequency(5000), m_LowpassResonanceQ(1)
{
    m_DSPType = audiokit::kDSPLowPass;
    // Outside its keys the curve holds the value of the nearest end key, so a curve with a single
    // key is constant.
    m_LowpassLevelCustomCurve.m_PreInfinity = m_LowpassLevelCustomCurve.m_PostInfinity = kCurveWrapClamp;
    // Counted from construction to destruction, so a disabled filter, or one whose DSP was never
    // made, counts too.
    ++s_LowPassFilterCount;
}

AudioLowPassFilter::~AudioLowPassFilter()
{
    --s_LowPassFilterCount;
}

// A cheap test for whether any low-pass filter object exists. Relaxed order is enough because the
// answer is only a count and no other data is published through it.
bool AudioLowPassFilter::AnyExist()
{
    return s_LowPassFilterCount.load(std::memory_order_relaxed) != 0;
}

template<class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
        transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
        // The stored name differs from the field's name; changing it would lose the curve in
        // existing data.
        TransferAnimationCurve(transfer, m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
    }
}
IMPLEMENT_OBJECT_SERIALIZE(AudioLowPassFilter)

void AudioLowPassFilter::ResetFields()
{
    Super::ResetFields();
    m_CutoffFrequency = 5000;
    m_LowpassResonanceQ = 1;
    // The keys are removed directly in the container, so the curve's cached evaluation has to be
    // dropped by hand.
    m_LowpassLevelCustomCurve.m_Curve.clear();
    m_LowpassLevelCustomCurve.InvalidateCache();
    // Gives the emptied curve its default key, which is computed from the cutoff set above, so
    // this call comes last.
    CheckConsistency();
}

void AudioLowPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_CutoffFrequency = std::clamp(m_CutoffFrequency, 10.0f, 22000.0f);
    m_LowpassResonanceQ = std::clamp(m_LowpassResonanceQ, 1.0f, 10.0f);
    // An empty curve gets one key that matches the cutoff: 5000 gives 1 - 5000/22000, about 0.773.
    // The cutoff is clamped first, which keeps the key between 0 and just under 1. A curve that
    // already has keys is left as it is, even when the cutoff has changed.
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
        m_LowpassLevelCustomCurve.AddKey(Keyframe(0.0f, 1.0f - m_CutoffFrequency / 22000.0f));
}

void AudioLowPassFilter::Apply()
{
    if (m_DSP != nullptr)
        SetParameters(m_DSP, {m_CutoffFrequency, m_LowpassResonanceQ});
}

// Maps 0 to 22000 and 1 to 10, so a higher curve value cuts more. The field itself is overwritten
// and not clamped, so the value must lie between 0 and 1 to stay in range. The default key is
// scaled slightly differently: the one for 5000 comes back as about 5008.
void AudioLowPassFilter::SetCutoffFromCurveValue(float value)
{
    m_CutoffFrequency = 22000.0f - 21990.0f * value;
    Apply();
}

// ---- Reverb ----------------------------------------------------------------------------------

AudioReverbFilter::AudioReverbFilter(MemLabel label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_DSPType = audiokit::kDSPSFXReverb;
    // The constructor and ResetFields share this call, so their defaults cannot drift apart.
    SetDefaults();
}

template<class TransferFunction>
void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        transfer.Transfer(m_DryLevel, "m_DryLevel");
        transfer.Transfer(m_Room, "m_Room");
        transfer.Transfer(m_RoomHF, "m_RoomHF");
        transfer.Transfer(m_RoomRolloff, "m_RoomRolloff");
        transfer.Transfer(m_DecayTime, "m_DecayTime");
        transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
        transfer.Transfer(m_ReflectionsLevel, "m_ReflectionsLevel");
        transfer.Transfer(m_ReverbLevel, "m_ReverbLevel");
        transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
        transfer.Transfer(m_Diffusion, "m_Diffusion");
        transfer.Transfer(m_Density, "m_Density");
        transfer.Transfer(m_HFReference, "m_HFReference");
        transfer.Transfer(m_RoomLF, "m_RoomLF");
        transfer.Transfer(m_LFReference, "m_LFReference");
        transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
        // Both the preset and the fields it controls are stored. With a preset that has
        // properties, Apply replaces those fields again after loading.
        transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    }
}
IMPLEMENT_OBJECT_SERIALIZE(AudioReverbFilter)

void AudioReverbFilter::ResetFields()
{
    Super::ResetFields();
    SetDefaults();
}

void AudioReverbFilter::SetDefaults()
{
    m_DryLevel = m_Room = m_RoomHF = 0;
    m_RoomRolloff = 10;
    m_DecayTime = 1;
    m_DecayHFRatio = 0.5f;
    m_ReflectionsLevel = -10000;
    m_ReverbLevel = 0;
    m_ReverbDelay = 0.04f;
    m_Diffusion = m_Density = 100;
    m_HFReference = 5000;
    m_RoomLF = 0;
    m_LFReference = 250;
    m_ReflectionsDelay = 0;
    // Set along with the fields so that a reset also drops a preset chosen earlier.
    m_ReverbPreset = kReverbPresetUser;
}

void AudioReverbFilter::CheckConsistency()
{
    Super::CheckConsistency();
    for (float* level : {&m_DryLevel, &m_Room, &m_RoomHF, &m_RoomRolloff, &m_RoomLF})
        *level = std::clamp(*level, -10000.0f, 0.0f);
    m_DecayTime = std::clamp(m_DecayTime, 0.1f, 20.0f);
    m_DecayHFRatio = std::clamp(m_DecayHFRatio, 0.1f, 2.0f);
    // The two wet levels may go above 0, up to 1000 here and 2000 for the reverb, unlike the
    // levels in the loop above.
    m_ReflectionsLevel = std::clamp(m_ReflectionsLevel, -10000.0f, 1000.0f);
    m_ReverbLevel = std::clamp(m_ReverbLevel, -10000.0f, 2000.0f);
    m_ReverbDelay = std::clamp(m_ReverbDelay, 0.0f, 0.1f);
    m_Diffusion = std::clamp(m_Diffusion, 0.0f, 100.0f);
    m_Density = std::clamp(m_Density, 0.0f, 100.0f);
    m_HFReference = std::clamp(m_HFReference, 20.0f, 20000.0f);
    m_LFReference = std::clamp(m_LFReference, 20.0f, 10000.0f);
}

// Copies the preset over the component's own fields, so values set by hand in them are lost at the
// next Apply while a preset is active. When GetReverbPreset returns null the fields stay as they
// are.
void AudioReverbFilter::LoadPresetFields()
{
    const audiokit::ReverbProperties* preset = GetReverbPreset(m_ReverbPreset);
    if (preset == nullptr)
        return;
    // The preset's levels are converted to float because the filter's fields and the DSP
    // parameters are floats.
    m_Room = float(preset->Room);
    m_RoomHF = float(preset->RoomHF);
    m_DecayTime = preset->DecayTime;
    m_DecayHFRatio = preset->DecayHFRatio;
    m_ReflectionsLevel = float(preset->Reflections);
    m_ReverbLevel = float(preset->Reverb);
    m_ReverbDelay = preset->ReverbDelay;
    m_Diffusion = preset->Diffusion;
    m_Density = preset->Density;
    m_HFReference = preset->HFReference;
    m_RoomLF = float(preset->RoomLF);
    m_LFReference = preset->LFReference;
}

// Reloads the preset at each call, so a change of m_ReverbPreset takes effect here without a
// separate step.
void AudioReverbFilter::Apply()
{
    if (m_DSP == nullptr)
        return;
    // The dry level, room rolloff and reflections delay are the filter's own under any preset.
    LoadPresetFields();
    // Fills parameters 0 to 13. The order is not that of Transfer: the reflections delay, stored
    // near the end, is parameter 6, right after the reflections level.
    SetParameters(m_DSP, {m_DryLevel, m_Room, m_RoomHF, m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel, m_ReflectionsDelay,
                          m_ReverbLevel, m_ReverbDelay, m_Diffusion, m_Density, m_HFReference, m_RoomLF, m_LFReference});
}
