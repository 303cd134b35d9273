// The built-in filters, the reverb presets and the reverb zones: their fields, ranges and the
// parameters the kit records, then what they do to sound at the WAV sink.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <utility>
#include "Runtime/Audio/AudioReverbPresets.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"

namespace audiofiltertest
{
using audiofixture::AudioTest;

namespace
{
// The (index, value) pairs of the recorded setParameter calls of a unit.
std::vector<std::pair<int, float>> SentParameters(const std::vector<std::string>& calls, const std::string& unit)
{
    std::vector<std::pair<int, float>> sent;
    const std::string prefix = "setParameter " + unit + " ";
    for (const std::string& call : calls)
        if (call.compare(0, prefix.size(), prefix) == 0)
        {
            int index = 0;
            float value = 0;
            if (std::sscanf(call.c_str() + prefix.size(), "%d %f", &index, &value) == 2)
                sent.emplace_back(index, value);
        }
    return sent;
}

float SentValue(const std::vector<std::pair<int, float>>& sent, int index)
{
    for (const std::pair<int, float>& p : sent)
        if (p.first == index)
            return p.second;
    return NAN;
}

std::vector<int> SentIndices(const std::vector<std::pair<int, float>>& sent)
{
    std::vector<int> indices;
    for (const std::pair<int, float>& p : sent)
        indices.push_back(p.first);
    return indices;
}

double Decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}
} // namespace

// The preset table, row by row as published: the fields that differ between rows, then those
// every row shares.
TEST(AudioReverbPresets, TheTwentySevenRows)
{
    struct Row
    {
        int code, environment;
        float envDiffusion;
        int room, roomHF;
        float decay, decayHF;
        int reflections;
        float reflectionsDelay;
        int reverb;
        float reverbDelay, diffusion, density;
        unsigned flags;
        float modulationTime, modulationDepth;
    };
    const Row rows[] = {
        {0, -1, 1.0f, -10000, -10000, 1.0f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.0f, 0.0f, 0x33F, 0.25f, 0.0f},
        {1, 0, 1.0f, -1000, -100, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 100.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {2, 1, 1.0f, -1000, -6000, 0.17f, 0.1f, -1204, 0.001f, 207, 0.002f, 100.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {3, 2, 1.0f, -1000, -454, 0.4f, 0.83f, -1646, 0.002f, 53, 0.003f, 100.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {4, 3, 1.0f, -1000, -1200, 1.49f, 0.54f, -370, 0.007f, 1030, 0.011f, 100.0f, 60.0f, 0x3F, 0.25f, 0.0f},
        {5, 4, 1.0f, -1000, -6000, 0.5f, 0.1f, -1376, 0.003f, -1104, 0.004f, 100.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {6, 5, 1.0f, -1000, -300, 2.31f, 0.64f, -711, 0.012f, 83, 0.017f, 100.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {7, 6, 1.0f, -1000, -476, 4.32f, 0.59f, -789, 0.02f, -289, 0.03f, 100.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {8, 7, 1.0f, -1000, -500, 3.92f, 0.7f, -1230, 0.02f, -2, 0.029f, 100.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {9, 8, 1.0f, -1000, 0, 2.91f, 1.3f, -602, 0.015f, -302, 0.022f, 100.0f, 100.0f, 0x1F, 0.25f, 0.0f},
        {10, 9, 1.0f, -1000, -698, 7.24f, 0.33f, -1166, 0.02f, 16, 0.03f, 100.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {11, 10, 1.0f, -1000, -1000, 10.05f, 0.23f, -602, 0.02f, 198, 0.03f, 100.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {12, 11, 1.0f, -1000, -4000, 0.3f, 0.1f, -1831, 0.002f, -1630, 0.03f, 100.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {13, 12, 1.0f, -1000, -300, 1.49f, 0.59f, -1219, 0.007f, 441, 0.011f, 100.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {14, 13, 1.0f, -1000, -237, 2.7f, 0.79f, -1214, 0.013f, 395, 0.02f, 100.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {15, 14, 0.3f, -1000, -270, 1.49f, 0.86f, -1204, 0.007f, -4, 0.011f, 100.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {16, 15, 0.3f, -1000, -3300, 1.49f, 0.54f, -2560, 0.162f, -229, 0.088f, 79.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {17, 16, 0.5f, -1000, -800, 1.49f, 0.67f, -2273, 0.007f, -1691, 0.011f, 50.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {18, 17, 0.27f, -1000, -2500, 1.49f, 0.21f, -2780, 0.3f, -1434, 0.1f, 27.0f, 100.0f, 0x1F, 0.25f, 0.0f},
        {19, 18, 1.0f, -1000, -1000, 1.49f, 0.83f, -10000, 0.061f, 500, 0.025f, 100.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {20, 19, 0.21f, -1000, -2000, 1.49f, 0.5f, -2466, 0.179f, -1926, 0.1f, 21.0f, 100.0f, 0x3F, 0.25f, 0.0f},
        {21, 20, 1.0f, -1000, 0, 1.65f, 1.5f, -1363, 0.008f, -1153, 0.012f, 100.0f, 100.0f, 0x1F, 0.25f, 0.0f},
        {22, 21, 0.8f, -1000, -1000, 2.81f, 0.14f, 429, 0.014f, 1023, 0.021f, 80.0f, 60.0f, 0x3F, 0.25f, 0.0f},
        {23, 22, 1.0f, -1000, -4000, 1.49f, 0.1f, -449, 0.007f, 1700, 0.011f, 100.0f, 100.0f, 0x3F, 1.18f, 0.348f},
        {24, 23, 0.5f, -1000, 0, 8.39f, 1.39f, -115, 0.002f, 985, 0.03f, 100.0f, 100.0f, 0x1F, 0.25f, 0.0f},
        {25, 24, 0.6f, -1000, -400, 17.23f, 0.56f, -1713, 0.02f, -613, 0.03f, 100.0f, 100.0f, 0x1F, 0.25f, 0.31f},
        {26, 25, 0.5f, -1000, -151, 7.56f, 0.91f, -626, 0.02f, 774, 0.03f, 100.0f, 100.0f, 0x1F, 0.25f, 0.0f},
    };
    ASSERT_EQ(27u, std::size(rows));
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.code);
        const audiokit::ReverbProperties* p = GetReverbPreset(r.code);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0, p->Instance);
        EXPECT_EQ(r.environment, p->Environment);
        EXPECT_FLOAT_EQ(r.envDiffusion, p->EnvDiffusion);
        EXPECT_EQ(r.room, p->Room);
        EXPECT_EQ(r.roomHF, p->RoomHF);
        EXPECT_EQ(0, p->RoomLF);
        EXPECT_FLOAT_EQ(r.decay, p->DecayTime);
        EXPECT_FLOAT_EQ(r.decayHF, p->DecayHFRatio);
        EXPECT_FLOAT_EQ(1.0f, p->DecayLFRatio);
        EXPECT_EQ(r.reflections, p->Reflections);
        EXPECT_FLOAT_EQ(r.reflectionsDelay, p->ReflectionsDelay);
        EXPECT_EQ(r.reverb, p->Reverb);
        EXPECT_FLOAT_EQ(r.reverbDelay, p->ReverbDelay);
        EXPECT_FLOAT_EQ(r.modulationTime, p->ModulationTime);
        EXPECT_FLOAT_EQ(r.modulationDepth, p->ModulationDepth);
        EXPECT_FLOAT_EQ(5000.0f, p->HFReference);
        EXPECT_FLOAT_EQ(250.0f, p->LFReference);
        EXPECT_FLOAT_EQ(r.diffusion, p->Diffusion);
        EXPECT_FLOAT_EQ(r.density, p->Density);
        EXPECT_EQ(r.flags, p->Flags);
    }
    // Code 27 and above, and negative codes, are the component's own setting.
    EXPECT_EQ(nullptr, GetReverbPreset(27));
    EXPECT_EQ(nullptr, GetReverbPreset(1000));
    EXPECT_EQ(nullptr, GetReverbPreset(-1));
}

// The consistency check's edge cases, and what each filter sends (checked on the parameters
// the kit records).
TEST_F(AudioTest, FilterRangesAndTheParametersTheySend)
{
    StartManager(false);
    MakeListener();
    AudioSource& source = MakeSource(nullptr);
    audiokit::System* kit = manager->GetSystem();

    AudioEchoFilter& echo = Add<AudioEchoFilter>(source);
    const std::pair<uint32_t, uint32_t> delays[] = {{0, 10}, {9, 10}, {6000, 5000}, {2147483648u, 10}, {4294967295u, 10}, {700, 700}};
    for (const std::pair<uint32_t, uint32_t>& d : delays)
    {
        echo.m_Delay = d.first;
        echo.CheckConsistency();
        EXPECT_EQ(d.second, echo.m_Delay) << d.first;
    }
    kit->setCallRecording(true);
    echo.Apply();
    const std::vector<std::pair<int, float>> echoSent = SentParameters(kit->takeRecordedCalls(), "echo");
    EXPECT_EQ((std::vector<int>{0, 1, 3, 4}), SentIndices(echoSent)); // index 2 keeps the kit's value
    EXPECT_FLOAT_EQ(700.0f, SentValue(echoSent, 0));

    AudioChorusFilter& chorus = Add<AudioChorusFilter>(source);
    chorus.m_Delay = 0;
    chorus.m_Depth = 3;
    chorus.CheckConsistency();
    EXPECT_FLOAT_EQ(0.1f, chorus.m_Delay);
    EXPECT_FLOAT_EQ(1.0f, chorus.m_Depth);
    kit->takeRecordedCalls();
    chorus.Apply();
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6}), SentIndices(SentParameters(kit->takeRecordedCalls(), "chorus")));

    AudioHighPassFilter& highPass = Add<AudioHighPassFilter>(source);
    highPass.m_HighpassResonanceQ = 0.5f;
    highPass.m_CutoffFrequency = 1e6f;
    highPass.CheckConsistency();
    EXPECT_FLOAT_EQ(1.0f, highPass.m_HighpassResonanceQ);
    EXPECT_FLOAT_EQ(22000.0f, highPass.m_CutoffFrequency);

    AudioDistortionFilter& distortion = Add<AudioDistortionFilter>(source);
    EXPECT_FLOAT_EQ(0.5f, distortion.m_DistortionLevel);
    kit->takeRecordedCalls();
    distortion.Apply();
    EXPECT_EQ((std::vector<int>{0}), SentIndices(SentParameters(kit->takeRecordedCalls(), "distortion")));

    // A reset low-pass filter has the single key 1 - 5000 / 22000.
    AudioLowPassFilter& lowPass = Add<AudioLowPassFilter>(source);
    lowPass.m_LowpassLevelCustomCurve.AddKey(Keyframe(0.5f, 0.3f));
    lowPass.m_CutoffFrequency = 100;
    lowPass.ResetFields();
    ASSERT_EQ(1, lowPass.m_LowpassLevelCustomCurve.GetKeyCount());
    EXPECT_EQ(0.0f, lowPass.m_LowpassLevelCustomCurve.GetKey(0).time);
    EXPECT_EQ(0.77272725f, lowPass.m_LowpassLevelCustomCurve.GetKey(0).value);
    EXPECT_EQ(kCurveWrapClamp, lowPass.m_LowpassLevelCustomCurve.GetPreInfinity());
    EXPECT_EQ(kCurveWrapClamp, lowPass.m_LowpassLevelCustomCurve.GetPostInfinity());

    // The default room rolloff 10 becomes 0 and never reaches the DSP.
    AudioReverbFilter& reverb = Add<AudioReverbFilter>(source);
    reverb.m_RoomRolloff = 10;
    reverb.CheckConsistency();
    EXPECT_EQ(0.0f, reverb.m_RoomRolloff);
    // Preset 1 sends its room, room HF and decay whatever the fields say, but the filter's own
    // dry level and reflections delay.
    reverb.m_ReverbPreset = 1;
    reverb.m_Room = -5000;
    reverb.m_RoomHF = -7000;
    reverb.m_DecayTime = 9;
    reverb.m_DryLevel = -300;
    reverb.m_ReflectionsDelay = 0.05f;
    kit->takeRecordedCalls();
    reverb.Apply();
    const std::vector<std::pair<int, float>> reverbSent = SentParameters(kit->takeRecordedCalls(), "sfxreverb");
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}), SentIndices(reverbSent));
    EXPECT_FLOAT_EQ(-300.0f, SentValue(reverbSent, 0));
    EXPECT_FLOAT_EQ(-1000.0f, SentValue(reverbSent, 1));
    EXPECT_FLOAT_EQ(-100.0f, SentValue(reverbSent, 2));
    EXPECT_FLOAT_EQ(1.49f, SentValue(reverbSent, 3));
    EXPECT_FLOAT_EQ(0.05f, SentValue(reverbSent, 6));
    // A user preset sends the fields as they are; a negative code too.
    for (int code : {27, -4})
    {
        reverb.m_ReverbPreset = code;
        reverb.m_Room = -2500;
        reverb.Apply();
        EXPECT_FLOAT_EQ(-2500.0f, SentValue(SentParameters(kit->takeRecordedCalls(), "sfxreverb"), 1)) << code;
    }
}

// Defaults, clamps and the preset fields a zone reloads at every awake.
TEST_F(AudioTest, ReverbZoneFieldsAndActivation)
{
    StartManager(false);
    AudioListener& listener = MakeListener();
    AudioReverbZone& zone = Add<AudioReverbZone>(listener);
    EXPECT_EQ(10.0f, zone.m_MinDistance);
    EXPECT_EQ(15.0f, zone.m_MaxDistance);
    EXPECT_EQ(1, zone.m_ReverbPreset);
    EXPECT_EQ(-1000, zone.m_Room);
    EXPECT_EQ(-100, zone.m_RoomHF);
    EXPECT_FLOAT_EQ(1.49f, zone.m_DecayTime);
    EXPECT_FLOAT_EQ(0.83f, zone.m_DecayHFRatio);
    EXPECT_EQ(-2602, zone.m_Reflections);
    EXPECT_FLOAT_EQ(0.007f, zone.m_ReflectionsDelay);
    EXPECT_EQ(200, zone.m_Reverb);
    EXPECT_FLOAT_EQ(0.011f, zone.m_ReverbDelay);
    EXPECT_EQ(5000.0f, zone.m_HFReference);
    EXPECT_EQ(0.0f, zone.m_RoomRolloffFactor);
    EXPECT_EQ(100.0f, zone.m_Diffusion);
    EXPECT_EQ(100.0f, zone.m_Density);
    EXPECT_EQ(250.0f, zone.m_LFReference);
    EXPECT_EQ(0, zone.m_RoomLF);
    ASSERT_NE(nullptr, zone.GetReverb());
    EXPECT_EQ(1, manager->GetReverbZoneCount());

    zone.m_MinDistance = -5;
    zone.m_MaxDistance = -7;
    zone.CheckConsistency();
    EXPECT_EQ(0.0f, zone.m_MinDistance);
    EXPECT_EQ(0.0f, zone.m_MaxDistance);
    zone.m_MinDistance = 4;
    zone.m_MaxDistance = 3;
    zone.m_Room = 50;
    zone.m_Reflections = 5000;
    zone.m_ReflectionsDelay = 1;
    zone.m_HFReference = 10;
    zone.m_LFReference = 5000;
    zone.m_RoomRolloffFactor = 11;
    zone.CheckConsistency();
    EXPECT_EQ(4.0f, zone.m_MaxDistance);
    EXPECT_EQ(0, zone.m_Room);
    EXPECT_EQ(1000, zone.m_Reflections);
    EXPECT_FLOAT_EQ(0.3f, zone.m_ReflectionsDelay);
    EXPECT_EQ(1000.0f, zone.m_HFReference);
    EXPECT_EQ(1000.0f, zone.m_LFReference);
    EXPECT_EQ(10.0f, zone.m_RoomRolloffFactor);

    // A preset zone takes every property from the preset at awake, and sends the preset.
    zone.m_ReverbPreset = 11;
    zone.m_DecayTime = 2;
    zone.AwakeAfterLoad(kDefaultAwake);
    EXPECT_FLOAT_EQ(10.05f, zone.m_DecayTime);
    EXPECT_EQ(0.0f, zone.m_RoomRolloffFactor);
    audiokit::ReverbProperties sent{};
    zone.GetReverb()->getProperties(&sent);
    EXPECT_FLOAT_EQ(10.05f, sent.DecayTime);
    // The user preset keeps the fields and sends them in the user record; the rolloff factor
    // still reads 0 after awake.
    zone.m_ReverbPreset = 27;
    zone.m_DecayTime = 3;
    zone.m_RoomRolloffFactor = 5;
    zone.AwakeAfterLoad(kDefaultAwake);
    EXPECT_FLOAT_EQ(3.0f, zone.m_DecayTime);
    EXPECT_EQ(0.0f, zone.m_RoomRolloffFactor);
    zone.GetReverb()->getProperties(&sent);
    EXPECT_FLOAT_EQ(3.0f, sent.DecayTime);
    EXPECT_EQ(-1, sent.Environment);
    EXPECT_EQ(0x33Fu, sent.Flags);
    EXPECT_FLOAT_EQ(0.25f, sent.ModulationTime);

    // Disabling keeps the kit reverb but deactivates it; enabling again reactivates it.
    audiokit::Reverb* reverb = zone.GetReverb();
    zone.SetEnabled(false);
    bool active = true;
    reverb->getActive(&active);
    EXPECT_FALSE(active);
    EXPECT_EQ(reverb, zone.GetReverb());
    EXPECT_EQ(0, manager->GetReverbZoneCount());
    zone.SetEnabled(true);
    reverb->getActive(&active);
    EXPECT_TRUE(active);
    EXPECT_EQ(1, manager->GetReverbZoneCount());
    // Moving the zone moves the kit reverb at the next update.
    zone.GetGameObject()->GetTransform()->SetPosition(Vector3f(3, 0, 0));
    RunTo(0.02);
    audiokit::Vector position;
    reverb->get3DAttributes(&position, nullptr, nullptr);
    EXPECT_EQ(3.0f, position.x);
}

// A low-pass at 1000 Hz on the listener keeps a 200 Hz tone within 1 dB and lowers an 8 kHz
// tone by at least 24 dB; a high-pass at 1000 Hz does the reverse.
TEST_F(AudioTest, LowAndHighPassOnTheListener)
{
    struct Case
    {
        bool highPass;
        float hz;
        double minDb, maxDb;
    };
    const Case cases[] = {
        {false, 200, -1, 1}, {false, 8000, -200, -24}, {true, 8000, -1, 1}, {true, 200, -200, -24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.highPass ? "high-pass " : "low-pass ") + std::to_string(int(c.hz)));
        StartManager();
        AudioListener& listener = MakeListener();
        if (c.highPass)
        {
            AudioHighPassFilter& filter = Add<AudioHighPassFilter>(listener);
            filter.m_CutoffFrequency = 1000;
            filter.Apply();
        }
        else
        {
            AudioLowPassFilter& filter = Add<AudioLowPassFilter>(listener);
            filter.m_CutoffFrequency = 1000;
            filter.Apply();
        }
        AudioSource& source = MakeSource(&MakeClip(audiotest::EncodeSine(c.hz, 0.5f, 1.0)));
        source.Play(0);
        RunTo(1.0);
        const audiotest::WavSignal out = FinishWav();
        for (int ch = 0; ch < 2; ++ch)
        {
            const double db = Decibels(audiotest::Rms(out, ch, 0.2, 0.9) / (0.5 / std::sqrt(2.0)));
            EXPECT_GE(db, c.minDb) << ch;
            EXPECT_LE(db, c.maxDb) << ch;
        }
        TearDown();
        SetUp();
    }
}

// An echo of 500 ms and decay 0.5 on the listener turns a click into peaks 1, 0.5 and 0.25 at
// 0, 0.5 and 1 s.
TEST_F(AudioTest, EchoTurnsAClickIntoDecayingRepeats)
{
    StartManager();
    AudioListener& listener = MakeListener();
    AudioEchoFilter& echo = Add<AudioEchoFilter>(listener);
    EXPECT_EQ(500u, echo.m_Delay);
    EXPECT_EQ(0.5f, echo.m_DecayRatio);
    AudioSource& source = MakeSource(&MakeClip(audiotest::EncodeClick(0.1)));
    source.Play(0);
    RunTo(1.3);
    const audiotest::WavSignal out = FinishWav();
    const size_t click = audiotest::FirstSound(out, 0, 0.1f);
    ASSERT_LT(click, out.frames());
    const double expected[] = {1.0, 0.5, 0.25};
    for (int k = 0; k < 3; ++k)
    {
        const size_t at = click + size_t(k) * 22050;
        EXPECT_NEAR(expected[k], out.at(at, 0), 0.01 * expected[k]) << k;
        EXPECT_NEAR(expected[k], out.at(at, 1), 0.01 * expected[k]) << k;
        EXPECT_LT(audiotest::Peak(out, 0, double(at + 2) / 44100, double(at + 22048) / 44100), 1e-4) << k;
    }
}

// A source's low-pass follows its level curve over distance: the cutoff is 22000 - 21990 v for
// the curve's v at the distance over the maximum, and the 8 kHz tone is lowered by what a
// second-order low-pass at that cutoff takes away.
TEST_F(AudioTest, SourceLowPassFollowsItsCurveOverDistance)
{
    for (float distance : {50.0f, 90.0f})
    {
        SCOPED_TRACE(distance);
        double rms[2] = {0, 0};
        float cutoff = 0;
        for (int withFilter = 0; withFilter < 2; ++withFilter)
        {
            StartManager();
            MakeListener();
            AudioSource& source = MakeSource(&MakeClip(audiotest::EncodeSine(8000, 0.5f, 1.0), true), Vector3f(0, 0, distance));
            source.SetRolloffMode(kRolloffLinear);
            source.SetMinDistance(0);
            source.SetMaxDistance(100);
            AudioLowPassFilter* filter = withFilter ? &Add<AudioLowPassFilter>(source) : nullptr;
            // A second key after the one the check made, (0, 0.7727...).
            if (filter != nullptr)
                filter->m_LowpassLevelCustomCurve.AddKey(Keyframe(1.0f, 1.0f));
            source.Play(0);
            RunTo(1.0);
            if (filter != nullptr)
            {
                const float v = filter->m_LowpassLevelCustomCurve.Evaluate(distance / 100.0f);
                cutoff = filter->m_CutoffFrequency;
                EXPECT_FLOAT_EQ(22000.0f - 21990.0f * v, cutoff);
                float kitCutoff = 0;
                filter->GetDSP()->getParameter(0, &kitCutoff);
                EXPECT_FLOAT_EQ(cutoff, kitCutoff);
            }
            rms[withFilter] = audiotest::Rms(FinishWav(), 0, 0.2, 0.9);
            TearDown();
            SetUp();
        }
        // The analogue second-order response at 8 kHz with Q 1 (the digital one falls up to
        // about 2 dB further there, the frequency warping; 90 and 50 differ by 50 dB).
        const double r = 8000.0 / cutoff;
        const double response = 1.0 / std::sqrt((1 - r * r) * (1 - r * r) + r * r);
        EXPECT_NEAR(Decibels(response), Decibels(rms[1] / rms[0]), 2.5) << "cutoff " << cutoff;
    }
}

// A click inside a zone: preset 11 (hangar) leaves a tail 1-2 s later at least 20 dB above
// preset 3's (room); preset 0 leaves nothing after 50 ms, nor does a source that bypasses the
// zones or a listener beyond the zone's maximum distance.
TEST_F(AudioTest, ReverbZoneTails)
{
    struct Case
    {
        const char* name;
        int preset;
        bool bypass;
        float listenerX;
    };
    const Case cases[] = {
        {"hangar", 11, false, 0}, {"room", 3, false, 0}, {"off", 0, false, 0}, {"bypass", 11, true, 0}, {"beyond", 11, false, 20},
    };
    double hangar = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartManager();
        AudioListener& listener = MakeListener(Vector3f(c.listenerX, 0, 0));
        GameObject& zoneObject = xformtest::MakeGameObject("zone");
        AudioReverbZone& zone = static_cast<AudioReverbZone&>(xformtest::AddComponent(zoneObject, AudioReverbZone::kClassID));
        zone.m_ReverbPreset = c.preset;
        zone.AwakeAfterLoad(kDefaultAwake);
        AudioSource& source = MakeSource(&MakeClip(audiotest::EncodeClick(0.1)), Vector3f(c.listenerX, 0, 0));
        source.SetBypassReverbZones(c.bypass);
        (void)listener;
        source.Play(0);
        RunTo(2.1);
        const audiotest::WavSignal out = FinishWav();
        const double tail = std::max(audiotest::Rms(out, 0, 1.0, 2.0), audiotest::Rms(out, 1, 1.0, 2.0));
        if (c.preset == 11 && !c.bypass && c.listenerX == 0)
        {
            hangar = tail;
            EXPECT_GT(tail, 1e-5);
        }
        else if (c.preset == 3)
            EXPECT_GE(Decibels(hangar / std::max(tail, 1e-30)), 20.0) << tail;
        else
            EXPECT_LT(std::max(audiotest::Peak(out, 0, 0.05, 2.0), audiotest::Peak(out, 1, 0.05, 2.0)), 1e-3);
        TearDown();
        SetUp();
    }
}
} // namespace audiofiltertest
