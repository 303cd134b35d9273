#include "substitutes/audiokit/AudioKitEffects.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace audiokit
{
namespace
{
constexpr float kPi = 3.14159265358979f;
constexpr int kMaxEffectChannels = 8;

float KitFlush(float v)
{
    return std::fabs(v) < 1e-25f ? 0.0f : v;
}

// The coefficient of a one-pole low-pass y += (1 - a)(x - y) whose gain at the frequency is
// the ratio (0 < ratio <= 1): 0 passes everything.
float KitOnePoleForGain(float ratio, float hertz, int rate)
{
    if (!(ratio < 0.9999f))
        return 0.0f;
    ratio = std::max(ratio, 0.0001f);
    const float c = std::cos(2.0f * kPi * std::min(hertz, 0.49f * float(rate)) / float(rate));
    const float r2 = ratio * ratio;
    const float b = 1.0f - r2 * c;
    const float d = 1.0f - r2;
    const float disc = std::max(0.0f, b * b - d * d);
    return std::clamp((b - std::sqrt(disc)) / d, 0.0f, 0.9999f);
}

// --- low-pass and high-pass: second-order sections, resonance as Q --------------------------

const KitParameterRange kPassRanges[] = {{10, 22000, 5000}, {1, 10, 1}};

class KitBiquad : public KitEffect
{
public:
    KitBiquad(int rate, bool highPass) : KitEffect(kPassRanges, 2, rate), m_HighPass(highPass) { Changed(); }
    void Process(float* samples, unsigned frames, int channels) override
    {
        channels = std::min(channels, kMaxEffectChannels);
        for (int c = 0; c < channels; ++c)
        {
            float x1 = m_X1[c], x2 = m_X2[c], y1 = m_Y1[c], y2 = m_Y2[c];
            for (unsigned f = 0; f < frames; ++f)
            {
                float& s = samples[size_t(f) * channels + c];
                const float x = s;
                const float y = m_B0 * x + m_B1 * x1 + m_B2 * x2 - m_A1 * y1 - m_A2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = KitFlush(y);
                s = y;
            }
            m_X1[c] = x1, m_X2[c] = x2, m_Y1[c] = y1, m_Y2[c] = y2;
        }
    }

protected:
    void Changed() override
    {
        // Below the Nyquist frequency whatever the output rate.
        const float cutoff = std::min(m_Values[0], 0.45f * float(m_Rate));
        const float w = 2.0f * kPi * cutoff / float(m_Rate);
        const float cw = std::cos(w), alpha = std::sin(w) / (2.0f * m_Values[1]);
        const float a0 = 1.0f + alpha;
        if (m_HighPass)
        {
            m_B0 = (1.0f + cw) / 2.0f / a0;
            m_B1 = -(1.0f + cw) / a0;
        }
        else
        {
            m_B0 = (1.0f - cw) / 2.0f / a0;
            m_B1 = (1.0f - cw) / a0;
        }
        m_B2 = m_B0;
        m_A1 = -2.0f * cw / a0;
        m_A2 = (1.0f - alpha) / a0;
    }

private:
    bool m_HighPass;
    float m_B0 = 1, m_B1 = 0, m_B2 = 0, m_A1 = 0, m_A2 = 0;
    float m_X1[kMaxEffectChannels] = {}, m_X2[kMaxEffectChannels] = {}, m_Y1[kMaxEffectChannels] = {}, m_Y2[kMaxEffectChannels] = {};
};

// --- echo: a delay line whose every repeat is the one before times the decay ratio ----------

// delay (ms), decay ratio, maximum channels (unused), dry mix, wet mix
const KitParameterRange kEchoRanges[] = {{10, 5000, 500}, {0, 1, 0.5f}, {0, 16, 0}, {0, 1, 1}, {0, 1, 1}};

class KitEcho : public KitEffect
{
public:
    explicit KitEcho(int rate) : KitEffect(kEchoRanges, 5, rate) {}
    void Process(float* samples, unsigned frames, int channels) override
    {
        const size_t delay = std::max<size_t>(1, size_t(std::lround(m_Values[0] * 0.001f * float(m_Rate))));
        if (m_Delay != delay || m_Channels != channels)
        {
            m_Delay = delay;
            m_Channels = channels;
            m_Line.assign(delay * size_t(channels), 0.0f);
            m_Pos = 0;
        }
        const float decay = m_Values[1], dry = m_Values[3], wet = m_Values[4];
        for (unsigned f = 0; f < frames; ++f)
        {
            float* frame = samples + size_t(f) * channels;
            float* line = &m_Line[m_Pos * size_t(channels)];
            for (int c = 0; c < channels; ++c)
            {
                const float x = frame[c];
                const float echo = decay * line[c];
                line[c] = KitFlush(x + echo);
                frame[c] = dry * x + wet * echo;
            }
            if (++m_Pos == m_Delay)
                m_Pos = 0;
        }
    }

private:
    KitEffectBuffer m_Line;
    size_t m_Delay = 0, m_Pos = 0;
    int m_Channels = 0;
};

// --- distortion: a soft clipper; level 0 passes the signal ---------------------------------

const KitParameterRange kDistortionRanges[] = {{0, 1, 0.5f}};

class KitDistortion : public KitEffect
{
public:
    explicit KitDistortion(int rate) : KitEffect(kDistortionRanges, 1, rate) {}
    void Process(float* samples, unsigned frames, int channels) override
    {
        const float level = std::min(m_Values[0], 0.999f);
        if (level == 0.0f)
            return;
        const float k = 2.0f * level / (1.0f - level);
        for (size_t i = 0; i < size_t(frames) * channels; ++i)
            samples[i] = (1.0f + k) * samples[i] / (1.0f + k * std::fabs(samples[i]));
    }
};

// --- chorus: three delay taps modulated a third of a cycle apart ----------------------------

// dry, wet 1, wet 2, wet 3, delay (ms), rate (Hz), depth
const KitParameterRange kChorusRanges[] = {{0, 1, 0.5f}, {0, 1, 0.5f}, {0, 1, 0.5f}, {0, 1, 0.5f}, {0.1f, 100, 40}, {0, 20, 0.8f}, {0, 1, 0.03f}};

class KitChorus : public KitEffect
{
public:
    explicit KitChorus(int rate) : KitEffect(kChorusRanges, 7, rate)
    {
        // The longest tap: the delay's maximum swung by the full depth, and a frame to read past.
        m_Length = size_t(0.2f * float(rate)) + 4;
    }
    void Process(float* samples, unsigned frames, int channels) override
    {
        if (m_Channels != channels)
        {
            m_Channels = channels;
            m_Line.assign(m_Length * size_t(channels), 0.0f);
            m_Pos = 0;
        }
        const float base = m_Values[4] * 0.001f * float(m_Rate);
        const float step = 2.0f * kPi * m_Values[5] / float(m_Rate);
        const float depth = m_Values[6];
        for (unsigned f = 0; f < frames; ++f)
        {
            float* frame = samples + size_t(f) * channels;
            for (int c = 0; c < channels; ++c)
                m_Line[m_Pos * size_t(channels) + c] = frame[c];
            float taps[3];
            for (int t = 0; t < 3; ++t)
                taps[t] = std::clamp(base * (1.0f + depth * std::sin(m_Phase + float(t) * 2.0f * kPi / 3.0f)), 0.0f, float(m_Length - 2));
            for (int c = 0; c < channels; ++c)
            {
                float out = m_Values[0] * frame[c];
                for (int t = 0; t < 3; ++t)
                {
                    const float back = taps[t];
                    const size_t whole = size_t(back);
                    const float frac = back - float(whole);
                    const size_t i0 = (m_Pos + m_Length - whole) % m_Length;
                    const size_t i1 = (i0 + m_Length - 1) % m_Length;
                    const float a = m_Line[i0 * size_t(channels) + c], b = m_Line[i1 * size_t(channels) + c];
                    out += m_Values[1 + t] * (a + (b - a) * frac);
                }
                frame[c] = out;
            }
            m_Phase += step;
            if (m_Phase > 2.0f * kPi)
                m_Phase -= 2.0f * kPi;
            if (++m_Pos == m_Length)
                m_Pos = 0;
        }
    }

private:
    KitEffectBuffer m_Line;
    size_t m_Length = 0, m_Pos = 0;
    int m_Channels = 0;
    float m_Phase = 0;
};

// --- SFX reverb -----------------------------------------------------------------------------

// dry level, room, room HF, decay time, decay HF ratio, reflections, reflections delay, reverb,
// reverb delay, diffusion, density, HF reference, room LF, LF reference
const KitParameterRange kReverbRanges[] = {
    {-10000, 0, 0},       {-10000, 0, -10000}, {-10000, 0, 0},  {0.1f, 20, 1},     {0.1f, 2, 0.5f},
    {-10000, 1000, -10000}, {0, 0.3f, 0.02f},  {-10000, 2000, 0}, {0, 0.1f, 0.04f}, {0, 100, 100},
    {0, 100, 100},        {20, 20000, 5000},   {-10000, 0, 0},  {20, 1000, 250},
};

class KitSFXReverb : public KitEffect
{
public:
    explicit KitSFXReverb(int rate) : KitEffect(kReverbRanges, 14, rate), m_Core(rate) { Changed(); }
    void Process(float* samples, unsigned frames, int channels) override
    {
        m_Mono.resize(frames);
        const float scale = 1.0f / float(std::max(channels, 1));
        for (unsigned f = 0; f < frames; ++f)
        {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += samples[size_t(f) * channels + c];
            m_Mono[f] = sum * scale;
        }
        const float dry = KitMillibelsToGain(m_Values[0]);
        for (size_t i = 0; i < size_t(frames) * channels; ++i)
            samples[i] *= dry;
        m_Core.Process(m_Mono.data(), samples, frames, channels, 1.0f);
    }

protected:
    void Changed() override
    {
        KitReverbSettings s;
        s.dryLevel = m_Values[0];
        s.room = m_Values[1];
        s.roomHF = m_Values[2];
        s.decayTime = m_Values[3];
        s.decayHFRatio = m_Values[4];
        s.reflections = m_Values[5];
        s.reflectionsDelay = m_Values[6];
        s.reverb = m_Values[7];
        s.reverbDelay = m_Values[8];
        s.diffusion = m_Values[9];
        s.density = m_Values[10];
        s.hfReference = m_Values[11];
        s.roomLF = m_Values[12];
        s.lfReference = m_Values[13];
        m_Core.Configure(s);
    }

private:
    KitReverbCore m_Core;
    KitEffectBuffer m_Mono;
};
} // namespace

float KitMillibelsToGain(float millibels)
{
    if (!(millibels > -10000.0f))
        return 0.0f;
    return std::pow(10.0f, millibels / 2000.0f);
}

void* KitEffect::operator new(size_t size)
{
    void* p = KitEffectAllocate(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void KitEffect::operator delete(void* p)
{
    KitEffectFree(p);
}

KitEffect::KitEffect(const KitParameterRange* ranges, int count, int rate) : m_Ranges(ranges), m_Count(count), m_Rate(rate)
{
    for (int i = 0; i < count; ++i)
        m_Values[i] = ranges[i].defaultValue;
}

bool KitEffect::SetParameter(int index, float value)
{
    if (index < 0 || index >= m_Count)
        return false;
    const KitParameterRange& r = m_Ranges[index];
    m_Values[index] = std::isnan(value) ? r.defaultValue : std::clamp(value, r.minimum, r.maximum);
    Changed();
    return true;
}

std::unique_ptr<KitEffect> KitCreateEffect(int type, int rate)
{
    switch (type)
    {
    case 3: return std::unique_ptr<KitEffect>(new KitBiquad(rate, false));
    case 5: return std::unique_ptr<KitEffect>(new KitBiquad(rate, true));
    case 6: return std::unique_ptr<KitEffect>(new KitEcho(rate));
    case 8: return std::unique_ptr<KitEffect>(new KitDistortion(rate));
    case 12: return std::unique_ptr<KitEffect>(new KitChorus(rate));
    case 17: return std::unique_ptr<KitEffect>(new KitSFXReverb(rate));
    default: return nullptr;
    }
}

const char* KitEffectName(int type)
{
    switch (type)
    {
    case -1: return "custom";
    case 3: return "lowpass";
    case 5: return "highpass";
    case 6: return "echo";
    case 8: return "distortion";
    case 12: return "chorus";
    case 17: return "sfxreverb";
    default: return "passthrough";
    }
}

// --- the reverb core ------------------------------------------------------------------------

namespace
{
// Delay-line lengths at 44.1 kHz and full density: mutually prime, about 32-37 ms.
constexpr size_t kLineBase[4] = {1422, 1491, 1557, 1617};
constexpr size_t kDiffuserBase[2] = {142, 379};
// Early reflection taps after the reflections delay (ms at full density) and their gains.
constexpr float kTapMs[6] = {0.0f, 3.1f, 7.3f, 11.9f, 17.0f, 23.3f};
constexpr float kTapGain[6] = {0.45f, 0.36f, 0.32f, 0.27f, 0.22f, 0.18f};
constexpr float kMaxPreDelaySeconds = 0.3f + 0.1f + 0.03f;
} // namespace

KitReverbCore::KitReverbCore(int rate) : m_Rate(rate)
{
    const float scale = float(rate) / 44100.0f;
    m_PreDelay.assign(size_t(kMaxPreDelaySeconds * float(rate)) + 2, 0.0f);
    for (int i = 0; i < kLines; ++i)
        m_Lines[i].assign(size_t(float(kLineBase[i]) * scale) + 2, 0.0f);
    for (int i = 0; i < 2; ++i)
        m_Diffusers[i].assign(size_t(float(kDiffuserBase[i]) * scale) + 1, 0.0f);
}

void KitReverbCore::Configure(const KitReverbSettings& s)
{
    const float rate = float(m_Rate);
    const float density = std::clamp(s.density, 0.0f, 100.0f) / 100.0f;
    const float decay = std::clamp(s.decayTime, 0.1f, 20.0f);
    const float hfDecay = decay * std::clamp(s.decayHFRatio, 0.1f, 2.0f);
    const float hfReference = std::clamp(s.hfReference, 20.0f, 20000.0f);
    for (int i = 0; i < kLines; ++i)
    {
        // Lower density: shorter lines, sparser echoes.
        const size_t length = std::clamp<size_t>(size_t(float(m_Lines[i].size() - 2) * (0.4f + 0.6f * density)), 1, m_Lines[i].size() - 1);
        if (length != m_LineLength[i])
        {
            m_LineLength[i] = length;
            m_LinePos[i] = 0;
        }
        const float seconds = float(length) / rate;
        m_LineGain[i] = std::pow(10.0f, -3.0f * seconds / decay);
        const float hfGain = std::pow(10.0f, -3.0f * seconds / hfDecay);
        m_Damping[i] = KitOnePoleForGain(hfGain / m_LineGain[i], hfReference, m_Rate);
    }
    m_DiffusionCoefficient = 0.7f * std::clamp(s.diffusion, 0.0f, 100.0f) / 100.0f;
    const float reflectionsDelay = std::clamp(s.reflectionsDelay, 0.0f, 0.3f);
    const size_t limit = m_PreDelay.size() - 1;
    for (int t = 0; t < 6; ++t)
        m_ReflectionTaps[t] = std::min(limit, size_t((reflectionsDelay + kTapMs[t] * 0.001f * (0.5f + 0.5f * density)) * rate));
    m_LateDelay = std::min(limit, size_t((reflectionsDelay + std::clamp(s.reverbDelay, 0.0f, 0.1f)) * rate));
    m_RoomGain = KitMillibelsToGain(std::clamp(s.room, -10000.0f, 0.0f));
    m_ReflectionGain = KitMillibelsToGain(std::clamp(s.reflections, -10000.0f, 1000.0f));
    // The network's four lines sum to about twice a line's level: halved.
    m_LateGain = 0.5f * KitMillibelsToGain(std::clamp(s.reverb, -10000.0f, 2000.0f)) * std::sqrt(1.0f - m_LineGain[0] * m_LineGain[0]);
    m_HFCoefficient = KitOnePoleForGain(KitMillibelsToGain(std::clamp(s.roomHF, -10000.0f, 0.0f)), hfReference, m_Rate);
    m_LFGain = KitMillibelsToGain(std::clamp(s.roomLF, -10000.0f, 0.0f));
    const float lf = std::clamp(s.lfReference, 20.0f, 1000.0f);
    m_LFCoefficient = std::exp(-2.0f * kPi * lf / rate);
}

void KitReverbCore::Process(const float* input, float* output, unsigned frames, int channels, float gain)
{
    const size_t preLength = m_PreDelay.size();
    float energy = 0;
    const float wetGain = gain * m_RoomGain;
    for (unsigned f = 0; f < frames; ++f)
    {
        m_PreDelay[m_PreDelayPos] = input[f];
        m_SinceInput = input[f] != 0.0f ? 0 : m_SinceInput + 1;
        // Taps are shorter than the line: one wrap at most, no division per tap.
        auto back = [&](size_t n) { return m_PreDelay[m_PreDelayPos >= n ? m_PreDelayPos - n : m_PreDelayPos + preLength - n]; };
        float early = 0;
        for (int t = 0; t < 6; ++t)
            early += kTapGain[t] * back(m_ReflectionTaps[t]);
        early *= m_ReflectionGain;
        // Input diffusion: two all-pass sections.
        float x = back(m_LateDelay);
        for (int d = 0; d < 2; ++d)
        {
            KitEffectBuffer& line = m_Diffusers[d];
            const float delayed = line[m_DiffuserPos[d]];
            const float w = x + m_DiffusionCoefficient * delayed;
            x = delayed - m_DiffusionCoefficient * w;
            line[m_DiffuserPos[d]] = KitFlush(w);
            if (++m_DiffuserPos[d] == line.size())
                m_DiffuserPos[d] = 0;
        }
        float outs[kLines];
        for (int i = 0; i < kLines; ++i)
        {
            const float o = m_Lines[i][m_LinePos[i]];
            m_DampState[i] = KitFlush(o + m_Damping[i] * (m_DampState[i] - o));
            outs[i] = m_LineGain[i] * m_DampState[i];
        }
        // Householder-like orthogonal mix (a scaled 4 x 4 Hadamard matrix).
        const float a = outs[0] + outs[1], b = outs[0] - outs[1], c = outs[2] + outs[3], d = outs[2] - outs[3];
        const float mixed[kLines] = {0.5f * (a + c), 0.5f * (b + d), 0.5f * (a - c), 0.5f * (b - d)};
        for (int i = 0; i < kLines; ++i)
        {
            m_Lines[i][m_LinePos[i]] = KitFlush(x + mixed[i]);
            if (++m_LinePos[i] >= m_LineLength[i])
                m_LinePos[i] = 0;
        }
        float wet[2] = {early + m_LateGain * (outs[0] + outs[2]), early + m_LateGain * (outs[1] + outs[3])};
        for (int s = 0; s < 2; ++s)
        {
            // Room HF: a low-pass with the room HF level at the HF reference; room LF: the low
            // band's level.
            m_HFState[s] = KitFlush(wet[s] + m_HFCoefficient * (m_HFState[s] - wet[s]));
            m_LFState[s] = KitFlush(m_HFState[s] + m_LFCoefficient * (m_LFState[s] - m_HFState[s]));
            wet[s] = (m_HFState[s] + (m_LFGain - 1.0f) * m_LFState[s]) * wetGain;
        }
        energy += outs[0] * outs[0] + outs[1] * outs[1] + std::fabs(early);
        float* frame = output + size_t(f) * channels;
        if (channels == 1)
            frame[0] += 0.5f * (wet[0] + wet[1]);
        else
        {
            frame[0] += wet[0];
            frame[1] += wet[1];
        }
        if (++m_PreDelayPos == preLength)
            m_PreDelayPos = 0;
    }
    m_Energy = energy;
}
} // namespace audiokit
