#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include "substitutes/audiokit/AudioKit.h"
#include "tests/support/AudioTestSignals.h"

using namespace audiokit;

namespace
{
std::string KitTestWavPath(const char* name)
{
    return testing::TempDir() + "/audiokit-" + std::to_string(getpid()) + "-" + name + ".wav";
}

// A started system writing to a WAV file; Run advances the engine's time.
struct KitWavSystem
{
    System* system = nullptr;
    std::string path;
    explicit KitWavSystem(const char* name, int speakerMode = 2)
    {
        path = KitTestWavPath(name);
        SetDefaultOutput(kOutputWav, path);
        System_Create(&system);
        system->setSpeakerMode(speakerMode);
        EXPECT_EQ(kOK, system->init(100, 0, nullptr));
        SetDefaultOutput(kOutputNoSound);
    }
    ~KitWavSystem()
    {
        if (system)
            system->release();
        std::remove(path.c_str());
    }
    void Run(double seconds)
    {
        system->setOutputTime(seconds);
        system->update();
    }
    audiotest::WavSignal Finish()
    {
        system->close();
        return audiotest::ReadWav(path);
    }
    Sound* Tone(const std::vector<uint8_t>& bytes, uint32_t mode = kOpenMemory | kLoopOff | kMode2D)
    {
        CreateSoundInfo info;
        info.length = static_cast<uint32_t>(bytes.size());
        Sound* sound = nullptr;
        EXPECT_EQ(kOK, system->createSound(reinterpret_cast<const char*>(bytes.data()), mode, &info, &sound));
        return sound;
    }
};

float g_KitTestGain = 1;
float KitTestRolloff(Channel, float) { return g_KitTestGain; }

int KitHalvingRead(DSPState*, float* in, float* out, unsigned length, int inchannels, int)
{
    for (unsigned i = 0; i < length * unsigned(inchannels); ++i)
        out[i] = in[i] * 0.5f;
    return 0;
}
int KitSilentRead(DSPState*, float*, float*, unsigned, int, int) { return 0; }

std::atomic<bool> g_KitGeneratorOffMain{false};
std::thread::id g_KitMainThread;
double g_KitGeneratorPhase = 0;
int KitGeneratorRead(DSPState*, float*, float* out, unsigned length, int, int outchannels)
{
    g_KitGeneratorOffMain = std::this_thread::get_id() != g_KitMainThread;
    for (unsigned f = 0; f < length; ++f)
    {
        const float v = 0.5f * static_cast<float>(std::sin(g_KitGeneratorPhase));
        g_KitGeneratorPhase += 2 * M_PI * 880.0 / 44100.0;
        for (int c = 0; c < outchannels; ++c)
            out[f * outchannels + c] = v;
    }
    return 0;
}
} // namespace

// Levels of a 0.5 sine through the mixer: each setting scales both channels by its factor.
TEST(AudioKitStandIn, LevelsOfASinePlayedThroughTheMixer)
{
    struct Case
    {
        const char* name;
        float factor;
        void (*setup)(System*, Channel&, ChannelGroup*);
    };
    const Case cases[] = {
        {"plain", 1.0f, [](System*, Channel&, ChannelGroup*) {}},
        {"volume", 0.5f, [](System*, Channel& c, ChannelGroup*) { c.setVolume(0.5f); }},
        {"group", 0.5f, [](System*, Channel&, ChannelGroup* g) { g->setVolume(0.5f); }},
        {"mute", 0.0f, [](System*, Channel& c, ChannelGroup*) { c.setMute(true); }},
        {"nanvolume", 0.0f, [](System*, Channel& c, ChannelGroup*) { c.setVolume(NAN); }},
        {"loudvolume", 1.0f, [](System*, Channel& c, ChannelGroup*) { c.setVolume(1e30f); }},
        {"3d-ahead", 0.25f, [](System* s, Channel& c, ChannelGroup*) {
             g_KitTestGain = 0.25f;
             s->set3DRolloffCallback(&KitTestRolloff);
             c.setMode(kMode3D);
             const Vector ahead{0, 0, 4};
             c.set3DAttributes(&ahead, nullptr);
         }},
        {"halving-dsp", 0.5f, [](System* s, Channel&, ChannelGroup* g) {
             DSPDescription d;
             d.read = &KitHalvingRead;
             DSP* dsp = nullptr;
             s->createDSP(&d, &dsp);
             g->addDSP(dsp);
         }},
        {"silent-dsp-passes", 1.0f, [](System* s, Channel&, ChannelGroup* g) {
             DSPDescription d;
             d.read = &KitSilentRead;
             DSP* dsp = nullptr;
             s->createDSP(&d, &dsp);
             g->addDSP(dsp);
         }},
    };
    const std::vector<uint8_t> tone = audiotest::EncodeSine(440, 0.5f, 1.0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitWavSystem kit(c.name);
        Sound* sound = kit.Tone(tone);
        ChannelGroup* group = nullptr;
        kit.system->createChannelGroup("G", &group);
        Channel channel;
        ASSERT_EQ(kOK, kit.system->playSound(sound, true, &channel));
        channel.setChannelGroup(group);
        c.setup(kit.system, channel, group);
        channel.setPaused(false);
        for (int frame = 1; frame <= 50; ++frame)
            kit.Run(frame * 0.02);
        const audiotest::WavSignal out = kit.Finish();
        ASSERT_EQ(44100u, out.frames());
        ASSERT_EQ(2, out.channels);
        for (int ch = 0; ch < 2; ++ch)
        {
            if (c.factor == 0)
                EXPECT_LT(audiotest::Peak(out, ch, 0.0, 1.0), 1e-4);
            else
            {
                EXPECT_NEAR(0.354 * c.factor, audiotest::Rms(out, ch, 0.1, 0.9), 0.005);
                EXPECT_NEAR(0.5 * c.factor, audiotest::Peak(out, ch, 0.1, 0.9), 0.005);
            }
        }
    }
    g_KitTestGain = 1;
}

// Pan law: centre plays at full level on both sides; full right silences the left.
TEST(AudioKitStandIn, PanLawAndThreeDimensionalSide)
{
    const std::vector<uint8_t> tone = audiotest::EncodeSine(440, 0.5f, 0.5);
    struct Case
    {
        const char* name;
        float pan;
        bool side3D;
        double left, right;
    };
    const Case cases[] = {{"centre", 0, false, 0.5, 0.5}, {"right", 1, false, 0, 0.5}, {"half-left", -0.5f, false, 0.5, 0.25},
                          {"3d-right", 0, true, 0, 0.5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitWavSystem kit(c.name);
        Channel channel;
        kit.system->playSound(kit.Tone(tone), true, &channel);
        channel.setPan(c.pan);
        if (c.side3D)
        {
            channel.setMode(kMode3D);
            const Vector right{2, 0, 0};
            channel.set3DAttributes(&right, nullptr);
            channel.set3DMinMaxDistance(10, 100); // within the minimum: gain 1
        }
        channel.setPaused(false);
        kit.Run(0.5);
        const audiotest::WavSignal out = kit.Finish();
        EXPECT_NEAR(c.left, audiotest::Peak(out, 0, 0.05, 0.45), 0.005);
        EXPECT_NEAR(c.right, audiotest::Peak(out, 1, 0.05, 0.45), 0.005);
    }
}

// A DSP-clock start delays the channel to the sample; pausing inserts silence and the tone
// resumes where it stopped.
TEST(AudioKitStandIn, StartDelayAndPauseKeepPhase)
{
    const std::vector<uint8_t> tone = audiotest::EncodeSine(440, 0.5f, 2.0);
    {
        KitWavSystem kit("delay");
        Channel channel;
        kit.system->playSound(kit.Tone(tone), true, &channel);
        EXPECT_EQ(kOK, channel.setDelay(0, 0, 44100));
        uint32_t hi = 1, lo = 0;
        channel.getDelay(0, &hi, &lo);
        EXPECT_EQ(0u, hi);
        EXPECT_EQ(44100u, lo);
        channel.setPaused(false);
        kit.Run(1.5);
        const audiotest::WavSignal out = kit.Finish();
        EXPECT_NEAR(44100.0, double(audiotest::FirstSound(out, 0, 1e-6f)), 2.0); // sample-exact, sin(0) is silent
    }
    {
        KitWavSystem kit("pause");
        Channel channel;
        kit.system->playSound(kit.Tone(tone), false, &channel);
        kit.Run(0.5);
        channel.setPaused(true);
        kit.Run(1.0);
        channel.setPaused(false);
        kit.Run(1.5);
        const audiotest::WavSignal out = kit.Finish();
        // Silence starts at a block boundary near 0.5 s and lasts until one near 1.0 s.
        size_t silenceStart = 0;
        for (size_t i = 22050 - 1100; i < 22050 + 1100; ++i)
            if (std::fabs(out.at(i, 0)) < 1e-7f && std::fabs(out.at(i + 1, 0)) < 1e-7f && std::fabs(out.at(i + 50, 0)) < 1e-7f)
            {
                silenceStart = i;
                break;
            }
        ASSERT_GT(silenceStart, 0u);
        const size_t resume = audiotest::FirstSound(out, silenceStart + 100, 1e-7f);
        const double silence = double(resume - silenceStart) / 44100.0;
        EXPECT_NEAR(0.5, silence, 1024.0 / 44100.0);
        for (size_t i = resume; i < resume + 2000; ++i)
        {
            const double expected = 0.5 * std::sin(2 * M_PI * 440.0 * double(i - (resume - silenceStart)) / 44100.0);
            ASSERT_NEAR(expected, out.at(i, 0), 1e-3) << i;
        }
    }
}

// A DSP played as a sound generates on the mixer thread, not the caller's.
TEST(AudioKitStandIn, DSPGeneratorRunsOnTheMixerThread)
{
    g_KitMainThread = std::this_thread::get_id();
    g_KitGeneratorPhase = 0;
    KitWavSystem kit("generator");
    DSPDescription d;
    d.read = &KitGeneratorRead;
    DSP* dsp = nullptr;
    ASSERT_EQ(kOK, kit.system->createDSP(&d, &dsp));
    Channel channel;
    ASSERT_EQ(kOK, kit.system->playDSP(dsp, false, &channel));
    kit.Run(1.0);
    EXPECT_TRUE(g_KitGeneratorOffMain);
    // Releasing the DSP ends its channel.
    EXPECT_EQ(kOK, dsp->release());
    bool playing = false;
    EXPECT_EQ(kErrInvalidHandle, channel.isPlaying(&playing));
    const audiotest::WavSignal out = kit.Finish();
    EXPECT_NEAR(880.0, audiotest::MeasuredFrequency(out, 0.1, 0.9), 8.8);
}

// Handles: an ended channel answers 36; a reused slot does not answer for the old handle.
TEST(AudioKitStandIn, StaleChannelsAnswerInvalidHandle)
{
    KitWavSystem kit("stale");
    Sound* sound = kit.Tone(audiotest::EncodeSine(440, 0.5f, 0.1));
    Channel first;
    kit.system->playSound(sound, false, &first);
    kit.Run(0.5); // the sound ends
    bool playing = true;
    EXPECT_EQ(kErrInvalidHandle, first.isPlaying(&playing));
    Channel second;
    kit.system->playSound(sound, false, &second);
    EXPECT_EQ(first.index, second.index);
    EXPECT_EQ(kErrInvalidHandle, first.setVolume(0.5f));
    EXPECT_EQ(kOK, second.setVolume(0.5f));
    EXPECT_EQ(kOK, sound->release());
    EXPECT_EQ(kErrInvalidHandle, second.stop());
}

// Outside data: unsupported types, ranges outside the file, damaged bytes and absurd rates
// give an error code or stay inside the sound; a system that never initialised answers an
// error for every call.
TEST(AudioKitStandIn, BadInputAnswersErrors)
{
    KitWavSystem kit("bad");
    kit.system->setCallRecording(true);
    const std::vector<uint8_t> tone = audiotest::EncodeSine(440, 0.5f, 0.2);
    Sound* sound = nullptr;
    struct TypeCase
    {
        int type;
        int result;
    };
    for (const TypeCase& c : {TypeCase{10, kErrFormat}, TypeCase{12, kErrFormat}, TypeCase{17, kErrFormat}, TypeCase{21, kErrFormat},
                              TypeCase{24, kErrFormat}, TypeCase{20, kOK}, TypeCase{13, kOK}})
    {
        CreateSoundInfo info;
        info.length = static_cast<uint32_t>(tone.size());
        info.suggestedsoundtype = c.type;
        EXPECT_EQ(c.result, kit.system->createSound(reinterpret_cast<const char*>(tone.data()), kOpenMemory, &info, &sound)) << c.type;
        if (sound)
            sound->release();
    }
    const std::vector<std::string> calls = kit.system->takeRecordedCalls();
    ASSERT_EQ(7u, calls.size());
    EXPECT_EQ("createSound type 24 -> 25", calls[4]);

    // Damaged bytes.
    std::vector<uint8_t> damaged(tone.begin(), tone.begin() + 40);
    CreateSoundInfo info;
    info.length = static_cast<uint32_t>(damaged.size());
    EXPECT_NE(kOK, kit.system->createSound(reinterpret_cast<const char*>(damaged.data()), kOpenMemory, &info, &sound));

    // File ranges: inside plays, outside or wrapping is refused.
    const std::string file = KitTestWavPath("range");
    FILE* f = std::fopen(file.c_str(), "wb");
    const std::vector<uint8_t> padding(100, 0);
    std::fwrite(padding.data(), 1, padding.size(), f);
    std::fwrite(tone.data(), 1, tone.size(), f);
    std::fclose(f);
    struct RangeCase
    {
        uint32_t offset, length;
        bool ok;
    };
    for (const RangeCase& c : {RangeCase{100, uint32_t(tone.size()), true}, RangeCase{100, uint32_t(tone.size() + 1), false},
                               RangeCase{uint32_t(tone.size() + 200), 10, false}, RangeCase{100, 0xfffffff0u, false}})
    {
        CreateSoundInfo range;
        range.fileoffset = c.offset;
        range.length = c.length;
        const int result = kit.system->createSound(file.c_str(), 0, &range, &sound);
        EXPECT_EQ(c.ok, result == kOK) << c.offset << " " << c.length;
        if (result == kOK)
            sound->release();
    }
    std::remove(file.c_str());

    // An absurd frequency and a reversed one stay inside the sample data.
    Sound* s = kit.Tone(tone, kOpenMemory | kLoopNormal);
    Channel fast, reverse;
    kit.system->playSound(s, false, &fast);
    kit.system->playSound(s, false, &reverse);
    fast.setFrequency(1e30f);
    reverse.setFrequency(-44100);
    kit.Run(0.3);
    bool playing = false;
    EXPECT_EQ(kOK, reverse.isPlaying(&playing));

    System* never = nullptr;
    System_Create(&never);
    Sound* none = nullptr;
    uint32_t hi, lo;
    EXPECT_EQ(kErrSpeakerMode, never->setSpeakerMode(7));
    EXPECT_EQ(kErrUninitialized, never->update());
    EXPECT_EQ(kErrUninitialized, never->createSound(reinterpret_cast<const char*>(tone.data()), kOpenMemory, &info, &none));
    EXPECT_EQ(kErrUninitialized, never->getDSPClock(&hi, &lo));
    EXPECT_EQ(kErrUninitialized, never->set3DListenerAttributes(0, nullptr, nullptr, nullptr, nullptr));
    never->release();
}

TEST(AudioKitStandIn, ErrorTextsAndGroupWiring)
{
    EXPECT_STREQ("Unknown error. ", ErrorText(96));
    EXPECT_STREQ("The audio format is not supported. ", ErrorText(25));
    for (int code = 0; code <= 95; ++code)
    {
        const std::string text = ErrorText(code);
        EXPECT_EQ(' ', text.back()) << code;
    }
    KitWavSystem kit("groups");
    kit.system->setCallRecording(true);
    ChannelGroup *master = nullptr, *a = nullptr, *b = nullptr;
    kit.system->getMasterChannelGroup(&master);
    kit.system->createChannelGroup("A", &a);
    kit.system->createChannelGroup("B", &b);
    EXPECT_EQ(kOK, a->addGroup(b));
    EXPECT_EQ(kErrInvalidParam, b->addGroup(a)); // a cycle
    ChannelGroup* parent = nullptr;
    b->getParentGroup(&parent);
    EXPECT_EQ(a, parent);
    EXPECT_EQ(std::vector<std::string>{"addGroup A <- B"}, kit.system->takeRecordedCalls());
    EXPECT_EQ(kOK, b->release());
    EXPECT_EQ(kErrInvalidHandle, b->setVolume(1));
}
