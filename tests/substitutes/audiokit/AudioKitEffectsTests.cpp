// The kit's DSP units and 3D reverbs, heard through the WAV output.
#include <gtest/gtest.h>
#include <cmath>
#include "substitutes/audiokit/AudioKit.h"
#include "tests/substitutes/audiokit/KitWavSystem.h"

using namespace audiokit;

namespace
{
DSP* KitUnitOnMaster(System* system, int type)
{
    DSP* dsp = nullptr;
    EXPECT_EQ(kOK, system->createDSPByType(type, &dsp));
    ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    EXPECT_EQ(kOK, master->addDSP(dsp));
    return dsp;
}

Channel KitPlay(KitWavSystem& kit, Sound* sound)
{
    Channel channel;
    EXPECT_EQ(kOK, kit.system->playSound(sound, false, &channel));
    return channel;
}

size_t KitPeakFrame(const audiotest::WavSignal& w, double t0, double t1)
{
    size_t best = size_t(t0 * w.rate);
    for (size_t i = best; i < std::min(w.frames(), size_t(t1 * w.rate)); ++i)
        if (std::fabs(w.at(i, 0)) > std::fabs(w.at(best, 0)))
            best = i;
    return best;
}
} // namespace

// Every parameter is limited to its unit's range when set; NaN takes the default, so nothing
// sizes a delay line absurdly or makes a filter unstable.
TEST(AudioKitEffects, DSPUnitsLimitEveryParameterToItsRange)
{
    KitWavSystem kit("ranges");
    struct Case
    {
        int type, index;
        float value, expected;
    };
    const Case cases[] = {
        {kDSPLowPass, 0, -5.0f, 10.0f},          {kDSPLowPass, 0, NAN, 5000.0f},       {kDSPLowPass, 0, 1e9f, 22000.0f},
        {kDSPLowPass, 1, 0.5f, 1.0f},            {kDSPHighPass, 1, 100.0f, 10.0f},     {kDSPHighPass, 0, 3.0f, 10.0f},
        {kDSPEcho, 0, 0.0f, 10.0f},              {kDSPEcho, 0, 2147483648.0f, 5000.0f}, {kDSPEcho, 0, NAN, 500.0f},
        {kDSPEcho, 1, -1.0f, 0.0f},              {kDSPDistortion, 0, 2.0f, 1.0f},      {kDSPChorus, 4, 0.0f, 0.1f},
        {kDSPChorus, 5, 1e6f, 20.0f},            {kDSPSFXReverb, 6, 1e9f, 0.3f},       {kDSPSFXReverb, 6, NAN, 0.02f},
        {kDSPSFXReverb, 3, INFINITY, 20.0f},     {kDSPSFXReverb, 1, -1e9f, -10000.0f}, {kDSPSFXReverb, 13, 5000.0f, 1000.0f},
        {kDSPSFXReverb, 7, 2500.0f, 2000.0f},
    };
    for (const Case& c : cases)
    {
        DSP* dsp = nullptr;
        ASSERT_EQ(kOK, kit.system->createDSPByType(c.type, &dsp));
        EXPECT_EQ(kOK, dsp->setParameter(c.index, c.value));
        float value = -1;
        EXPECT_EQ(kOK, dsp->getParameter(c.index, &value));
        EXPECT_FLOAT_EQ(c.expected, value) << "type " << c.type << " index " << c.index << " value " << c.value;
        dsp->release();
    }
    // Indices a unit does not have.
    DSP* lowPass = nullptr;
    kit.system->createDSPByType(kDSPLowPass, &lowPass);
    float value = 0;
    EXPECT_EQ(kErrInvalidParam, lowPass->setParameter(2, 1.0f));
    EXPECT_EQ(kErrInvalidParam, lowPass->getParameter(-1, &value));
    // A 3D reverb's record is limited the same way.
    Reverb* reverb = nullptr;
    ASSERT_EQ(kOK, kit.system->createReverb(&reverb));
    ReverbProperties p{};
    p.ReflectionsDelay = 1e9f;
    p.DecayTime = NAN;
    p.Room = 5000;
    p.HFReference = -3;
    ASSERT_EQ(kOK, reverb->setProperties(&p));
    ReverbProperties q{};
    reverb->getProperties(&q);
    EXPECT_FLOAT_EQ(0.3f, q.ReflectionsDelay);
    EXPECT_FLOAT_EQ(0.1f, q.DecayTime);
    EXPECT_EQ(0, q.Room);
    EXPECT_FLOAT_EQ(20.0f, q.HFReference);
    EXPECT_EQ(kErrInvalidFloat, reverb->set3DAttributes(nullptr, NAN, 1.0f));
}

// A click through an echo of 500 ms and decay 0.5: the dry click, then each repeat half the one
// before, at the delay's multiples.
TEST(AudioKitEffects, EchoRepeatsEachRepeatTimesTheDecay)
{
    KitWavSystem kit("echo");
    DSP* echo = KitUnitOnMaster(kit.system, kDSPEcho);
    echo->setParameter(0, 500.0f);
    echo->setParameter(1, 0.5f);
    KitPlay(kit, kit.Tone(audiotest::EncodeClick(0.1)));
    kit.Run(1.6);
    const audiotest::WavSignal w = kit.Finish();
    const double expected[] = {1.0, 0.5, 0.25, 0.125};
    for (int k = 0; k < 4; ++k)
    {
        const size_t at = KitPeakFrame(w, k * 0.5 - (k ? 0.01 : 0), k * 0.5 + 0.01);
        EXPECT_EQ(size_t(k) * 22050, at) << k;
        EXPECT_NEAR(expected[k], w.at(at, 0), 1e-6) << k;
        EXPECT_NEAR(expected[k], w.at(at, 1), 1e-6) << k;
    }
    EXPECT_LT(audiotest::Peak(w, 0, 0.001, 0.49), 1e-6);
}

// Distortion level 0 leaves every sample as it was; level 0.5 lifts a 0.5 sine's peak to 0.75.
// A chorus with only its first tap and no depth delays the input by its delay.
TEST(AudioKitEffects, DistortionAndChorusShapes)
{
    const std::vector<uint8_t> sine = audiotest::EncodeSine(440, 0.5f, 0.5);
    audiotest::WavSignal plain, clean, driven;
    {
        KitWavSystem kit("plain");
        KitPlay(kit, kit.Tone(sine));
        kit.Run(0.4);
        plain = kit.Finish();
    }
    for (float level : {0.0f, 0.5f})
    {
        KitWavSystem kit(level == 0 ? "clean" : "driven");
        KitUnitOnMaster(kit.system, kDSPDistortion)->setParameter(0, level);
        KitPlay(kit, kit.Tone(sine));
        kit.Run(0.4);
        (level == 0 ? clean : driven) = kit.Finish();
    }
    ASSERT_EQ(plain.samples.size(), clean.samples.size());
    EXPECT_EQ(plain.samples, clean.samples);
    EXPECT_NEAR(0.75, audiotest::Peak(driven, 0, 0.1, 0.3), 1e-3);

    KitWavSystem kit("chorus");
    DSP* chorus = KitUnitOnMaster(kit.system, kDSPChorus);
    const float settings[] = {0.0f, 1.0f, 0.0f, 0.0f, 40.0f, 0.8f, 0.0f};
    for (int i = 0; i < 7; ++i)
        chorus->setParameter(i, settings[i]);
    KitPlay(kit, kit.Tone(audiotest::EncodeClick(0.1)));
    kit.Run(0.2);
    const audiotest::WavSignal w = kit.Finish();
    EXPECT_EQ(size_t(0.04 * 44100), KitPeakFrame(w, 0, 0.2));
    EXPECT_NEAR(1.0, audiotest::Peak(w, 0, 0, 0.2), 1e-3); // the tap reads between two frames
}

// A click and a long reverb at the origin (minimum 2, maximum 6): the tail's level follows the
// listener's distance, linear between the distances; a channel whose room level is -10000 or
// an inactive reverb leaves none.
TEST(AudioKitEffects, ReverbBusFollowsTheListenersDistance)
{
    struct Case
    {
        const char* name;
        float listenerX;
        int roomLevel;
        bool active;
        double share; // of the tail heard within the minimum distance
    };
    const Case cases[] = {
        {"inside", 1, 0, true, 1.0}, {"between", 4, 0, true, 0.5}, {"beyond", 8, 0, true, 0.0},
        {"no-send", 0, -10000, true, 0.0}, {"inactive", 0, 0, false, 0.0}, {"half-send", 0, -602, true, 0.5},
    };
    double full = 0;
    for (const Case& c : cases)
    {
        KitWavSystem kit(c.name);
        Reverb* reverb = nullptr;
        ASSERT_EQ(kOK, kit.system->createReverb(&reverb));
        ReverbProperties p{0, -1, 1.0f, 0, 0, 0, 4.0f, 1.0f, 1.0f, -10000, 0.01f, 0, 0.02f, 0.25f, 0.0f, 5000, 250, 100, 100, 0x33F};
        reverb->setProperties(&p);
        const Vector origin{0, 0, 0}, listener{c.listenerX, 0, 0};
        reverb->set3DAttributes(&origin, 2, 6);
        reverb->setActive(c.active);
        kit.system->set3DListenerAttributes(0, &listener, nullptr, nullptr, nullptr);
        Channel channel = KitPlay(kit, kit.Tone(audiotest::EncodeClick(0.1)));
        channel.setReverbProperties(0, c.roomLevel);
        kit.Run(1.0);
        const audiotest::WavSignal w = kit.Finish();
        const double tail = audiotest::Rms(w, 0, 0.3, 0.9);
        if (c.share == 1.0)
        {
            full = tail;
            EXPECT_GT(tail, 1e-4) << c.name;
        }
        else if (c.share == 0.0)
            EXPECT_EQ(0.0, audiotest::Peak(w, 0, 0.05, 1.0)) << c.name;
        else
            EXPECT_NEAR(c.share, tail / full, 0.01) << c.name;
    }
}
