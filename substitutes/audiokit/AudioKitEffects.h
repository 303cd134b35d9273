#pragma once
// The kit's built-in DSP units (chorus, distortion, echo, high-pass, low-pass, SFX reverb) and
// the reverb core the 3D reverbs share. Internal to the kit: the mixer runs them under its lock.
// Every parameter is limited to its unit's range when it is set (NaN takes the default), so no
// value sizes a delay line beyond the unit's maximum or makes a filter unstable.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#include "substitutes/audiokit/AudioKit.h"

namespace audiokit
{
// Kit memory for the units' delay lines (DSP buffer type).
void* KitEffectAllocate(size_t bytes);
void KitEffectFree(void* p);

template<class T>
struct KitEffectAllocator
{
    using value_type = T;
    KitEffectAllocator() = default;
    template<class U> KitEffectAllocator(const KitEffectAllocator<U>&) {}
    T* allocate(size_t n)
    {
        void* p = n <= SIZE_MAX / sizeof(T) ? KitEffectAllocate(n * sizeof(T)) : nullptr;
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { KitEffectFree(p); }
    bool operator==(const KitEffectAllocator&) const { return true; }
};
using KitEffectBuffer = std::vector<float, KitEffectAllocator<float>>;

struct KitParameterRange
{
    float minimum, maximum, defaultValue;
};

class KitEffect
{
public:
    virtual ~KitEffect() = default;
    int ParameterCount() const { return m_Count; }
    // False for an index the unit does not have; the value is stored limited to its range.
    bool SetParameter(int index, float value);
    float GetParameter(int index) const { return m_Values[index]; }
    // Processes frames of interleaved samples in place.
    virtual void Process(float* samples, unsigned frames, int channels) = 0;

    static void* operator new(size_t size);
    static void operator delete(void* p);

protected:
    KitEffect(const KitParameterRange* ranges, int count, int rate);
    // Called after a parameter changed, before the next block.
    virtual void Changed() {}
    const KitParameterRange* m_Ranges;
    int m_Count;
    int m_Rate;
    float m_Values[16];
};

// A unit of a kit DSP type (3 low-pass, 5 high-pass, 6 echo, 8 distortion, 12 chorus, 17 SFX
// reverb); null for the types the kit has no unit for (they pass the signal).
std::unique_ptr<KitEffect> KitCreateEffect(int type, int rate);
const char* KitEffectName(int type);

// The reverb of the SFX reverb unit and of the kit's 3D reverbs: early reflections plus a
// feedback-delay network, set from a reverb-properties record's fields.
struct KitReverbSettings
{
    float dryLevel = 0;       // millibels
    float room = -10000;      // millibels: the whole wet signal
    float roomHF = 0;         // millibels at the HF reference
    float roomLF = 0;         // millibels at the LF reference
    float decayTime = 1;      // seconds to fall by 60 dB
    float decayHFRatio = 0.5; // HF decay time over decay time
    float reflections = -10000; // millibels, relative to room
    float reflectionsDelay = 0.02; // seconds
    float reverb = 0;         // millibels, relative to room
    float reverbDelay = 0.04; // seconds after the reflections
    float diffusion = 100;    // percent
    float density = 100;      // percent
    float hfReference = 5000; // hertz
    float lfReference = 250;  // hertz
};

class KitReverbCore
{
public:
    explicit KitReverbCore(int rate);
    void Configure(const KitReverbSettings& settings);
    // Adds the wet signal of a mono input, times gain, into interleaved output frames.
    void Process(const float* monoInput, float* output, unsigned frames, int channels, float gain);
    // True while the tail still sounds (a silent input leaves it ringing for a while).
    bool Ringing() const { return m_SinceInput < m_PreDelay.size() || m_Energy > 1e-12f; }
    bool Silent() const { return m_RoomGain == 0.0f; }

private:
    int m_Rate;
    KitEffectBuffer m_PreDelay;
    size_t m_PreDelayPos = 0;
    static constexpr int kLines = 4;
    KitEffectBuffer m_Lines[kLines];
    size_t m_LinePos[kLines] = {};
    size_t m_LineLength[kLines] = {};
    float m_LineGain[kLines] = {};
    float m_Damping[kLines] = {};
    float m_DampState[kLines] = {};
    KitEffectBuffer m_Diffusers[2];
    size_t m_DiffuserPos[2] = {};
    float m_DiffusionCoefficient = 0.7f;
    size_t m_ReflectionTaps[6] = {};
    float m_ReflectionGain = 0, m_LateGain = 0, m_RoomGain = 0;
    size_t m_LateDelay = 0;
    float m_HFCoefficient = 0, m_HFState[2] = {};
    float m_LFCoefficient = 0, m_LFGain = 1, m_LFState[2] = {};
    float m_Energy = 0;
    size_t m_SinceInput = SIZE_MAX / 2;
};

float KitMillibelsToGain(float millibels);
} // namespace audiokit
