#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include "substitutes/audiokit/AudioKit.h"
#include "tests/substitutes/audiokit/KitWavSystem.h"

using namespace audiokit;

namespace
{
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
        // The pause and the resume take effect at the engine's time of each, sample exact,
        // though neither falls on a block boundary: the tone stops at 0.5 s, resumes at 1.0 s
        // where it left off.
        for (size_t i = 0; i < 66150; ++i)
        {
            const bool silent = i >= 22050 && i < 44100;
            const double expected = silent ? 0.0 : 0.5 * std::sin(2 * M_PI * 440.0 * double(i < 22050 ? i : i - 22050) / 44100.0);
            ASSERT_NEAR(expected, out.at(i, 0), 1e-4) << i;
        }
    }
}

namespace
{
double g_KitEngineTime = 0;
double KitReadEngineTime() { return g_KitEngineTime; }
} // namespace

// Between two updates the engine's time runs ahead of the mix (whole blocks): a stop, a
// release or a pause takes effect at the engine's time it was made at, sample exact. The tone
// plays from 0; the mix stands at 0.29 s (12288 frames mixed) when each case acts at 0.30 s.
TEST(AudioKitStandIn, ChangesTakeEffectAtTheEngineTime)
{
    struct Case
    {
        const char* name;
        void (*act)(Sound* sound, Channel& channel);
        size_t silentFrom, silentTo; // then the tone goes on where it stopped
    };
    const Case cases[] = {
        {"stop", [](Sound*, Channel& c) {
             uint32_t hi = 1, lo = 0;
             c.system->getDSPClock(&hi, &lo);
             EXPECT_EQ(13230u, lo); // the engine's time, not the 12288 frames mixed
             EXPECT_EQ(kOK, c.stop());
             bool playing = true;
             EXPECT_EQ(kErrInvalidHandle, c.isPlaying(&playing)); // the handle dies at once
         }, 13230, 26460},
        {"release", [](Sound* sound, Channel& c) {
             EXPECT_EQ(kOK, sound->release());
             float frequency = 0;
             EXPECT_EQ(kErrInvalidHandle, sound->getDefaults(&frequency));
             EXPECT_EQ(kErrInvalidHandle, c.setVolume(1));
         }, 13230, 26460},
        {"pause, then stop later", [](Sound*, Channel& c) {
             c.setPaused(true);
             g_KitEngineTime = 0.31;
             c.stop();
         }, 13230, 26460},
        {"pause and resume at once", [](Sound*, Channel& c) {
             c.setPaused(true);
             c.setPaused(false);
         }, 26460, 26460},
        {"pause, resume later", [](Sound*, Channel& c) {
             c.setPaused(true);
             g_KitEngineTime = 0.31;
             c.setPaused(false);
         }, 13230, 13671},
        {"an engine time behind the last update's", [](Sound*, Channel& c) {
             g_KitEngineTime = 0.2;
             c.stop();
         }, 12789, 26460},
    };
    const std::vector<uint8_t> tone = audiotest::EncodeSine(440, 0.5f, 2.0);
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        KitWavSystem kit("engine-time");
        g_KitEngineTime = 0;
        ASSERT_EQ(kOK, kit.system->setOutputClock(&KitReadEngineTime));
        Sound* sound = kit.Tone(tone);
        Channel channel;
        kit.system->playSound(sound, false, &channel);
        kit.Run(0.29);
        g_KitEngineTime = 0.30;
        test.act(sound, channel);
        kit.Run(0.6);
        const audiotest::WavSignal out = kit.Finish();
        ASSERT_EQ(26460u, out.frames());
        const size_t gap = test.silentTo - test.silentFrom;
        for (size_t i = 0; i < out.frames(); ++i)
        {
            const bool silent = i >= test.silentFrom && i < test.silentTo;
            const double expected = silent ? 0.0 : 0.5 * std::sin(2 * M_PI * 440.0 * double(i < test.silentFrom ? i : i - gap) / 44100.0);
            ASSERT_NEAR(expected, out.at(i, 0), 1e-4) << i;
        }
    }
}

namespace
{
int KitConstantRead(DSPState*, float*, float* out, unsigned length, int, int outchannels)
{
    for (unsigned i = 0; i < length * unsigned(outchannels); ++i)
        out[i] = 0.25f;
    return 0;
}
} // namespace

// With nothing that could sound the mixer renders nothing, but its clock runs on: the DSP clock
// answers the engine's time, the WAV file gets the silence, and a tone started a second in
// plays from its start at that frame. A DSP on a group can make sound with no channel playing,
// so it is rendered.
TEST(AudioKitStandIn, SilenceIsNotRenderedButTheClockRunsOn)
{
    const std::vector<uint8_t> tone = audiotest::EncodeSine(440, 0.5f, 0.5);
    {
        KitWavSystem kit("silence");
        g_KitEngineTime = 1.0;
        ASSERT_EQ(kOK, kit.system->setOutputClock(&KitReadEngineTime));
        kit.Run(1.0);
        EXPECT_EQ(0u, kit.system->getRenderedBlockCount());
        uint32_t hi = 1, lo = 0;
        kit.system->getDSPClock(&hi, &lo);
        EXPECT_EQ(0u, hi);
        EXPECT_EQ(44100u, lo);
        Channel channel;
        kit.system->playSound(kit.Tone(tone), false, &channel);
        g_KitEngineTime = 2.0;
        kit.Run(2.0);
        EXPECT_GT(kit.system->getRenderedBlockCount(), 0u);
        const audiotest::WavSignal out = kit.Finish();
        ASSERT_EQ(88200u, out.frames());
        for (size_t i = 0; i < 88200; ++i)
        {
            const bool sounding = i >= 44100 && i < 66150;
            const double expected = sounding ? 0.5 * std::sin(2 * M_PI * 440.0 * double(i - 44100) / 44100.0) : 0.0;
            ASSERT_NEAR(expected, out.at(i, 0), 1e-4) << i;
            ASSERT_NEAR(expected, out.at(i, 1), 1e-4) << i;
        }
    }
    {
        KitWavSystem kit("silence-dsp");
        DSPDescription d;
        d.read = &KitConstantRead;
        DSP* dsp = nullptr;
        ChannelGroup* master = nullptr;
        ASSERT_EQ(kOK, kit.system->createDSP(&d, &dsp));
        ASSERT_EQ(kOK, kit.system->getMasterChannelGroup(&master));
        ASSERT_EQ(kOK, master->addDSP(dsp));
        kit.Run(0.5);
        EXPECT_GT(kit.system->getRenderedBlockCount(), 0u);
        const audiotest::WavSignal out = kit.Finish();
        ASSERT_EQ(22050u, out.frames());
        EXPECT_FLOAT_EQ(0.25f, out.at(100, 0));
        EXPECT_FLOAT_EQ(0.25f, out.at(22049, 1));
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

namespace
{
// Memory callbacks that count the live bytes of each type and their peaks.
struct KitMemoryCount
{
    std::mutex lock;
    std::map<void*, std::pair<size_t, unsigned>> blocks;
    size_t live[9] = {}, peak[9] = {};
    bool mismatchedFree = false;
};
KitMemoryCount g_KitMemory;
void* KitCountAlloc(unsigned size, unsigned type)
{
    void* p = std::malloc(size == 0 ? 1 : size);
    std::lock_guard<std::mutex> g(g_KitMemory.lock);
    g_KitMemory.blocks[p] = {size, type};
    const unsigned slot = type & 8 ? 8 : type & 7;
    g_KitMemory.live[slot] += size;
    g_KitMemory.peak[slot] = std::max(g_KitMemory.peak[slot], g_KitMemory.live[slot]);
    return p;
}
void KitCountFree(void* p, unsigned type)
{
    {
        std::lock_guard<std::mutex> g(g_KitMemory.lock);
        auto it = g_KitMemory.blocks.find(p);
        if (it == g_KitMemory.blocks.end() || it->second.second != type)
            g_KitMemory.mismatchedFree = true;
        else
        {
            g_KitMemory.live[type & 8 ? 8 : type & 7] -= it->second.first;
            g_KitMemory.blocks.erase(it);
        }
    }
    std::free(p);
}

// Installs the counting callbacks for one scope (no system may exist meanwhile outside it).
struct KitCountingMemory
{
    KitCountingMemory()
    {
        std::lock_guard<std::mutex> g(g_KitMemory.lock);
        g_KitMemory.blocks.clear();
        for (int i = 0; i < 9; ++i)
            g_KitMemory.live[i] = g_KitMemory.peak[i] = 0;
        g_KitMemory.mismatchedFree = false;
        EXPECT_EQ(kOK, Memory_Initialize(&KitCountAlloc, nullptr, &KitCountFree));
    }
    ~KitCountingMemory() { Memory_Initialize(nullptr, nullptr, nullptr); }
};

audiotest::WavSignal KitRenderTone(const std::vector<uint8_t>& bytes, bool stream, bool loop, float pitch, double seconds, const char* name)
{
    KitWavSystem kit(name);
    Sound* sound = kit.Tone(bytes, kOpenMemory | kMode2D | (loop ? kLoopNormal : kLoopOff) | (stream ? uint32_t(kCreateStream) : 0u));
    Channel channel;
    EXPECT_EQ(kOK, kit.system->playSound(sound, true, &channel));
    float frequency = 0;
    sound->getDefaults(&frequency);
    channel.setFrequency(frequency * pitch);
    channel.setPaused(false);
    for (int frame = 1; frame * 0.02 <= seconds + 1e-9; ++frame)
        kit.Run(frame * 0.02);
    return kit.Finish();
}

struct KitStreamFailure
{
    int code;
    void* userData;
};
std::vector<KitStreamFailure> g_KitStreamFailures;
void KitRecordStreamFailure(System*, int code, void* userData) { g_KitStreamFailures.push_back({code, userData}); }
} // namespace

// A stream is decoded ahead by the stream thread into a bounded ring: it plays the same samples
// as the sound decoded whole (plain, looping, resampled), and never holds the decoded sound.
TEST(AudioKitStandIn, StreamsPlayLikeSamplesFromBoundedMemory)
{
    struct Case
    {
        const char* name;
        double length;
        bool loop;
        float pitch;
        double run;
        int format;
    };
    const int wav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    const Case cases[] = {{"long", 3.0, false, 1.0f, 3.2, wav},
                          {"loop", 0.25, true, 1.0f, 1.2, wav},
                          {"pitched-loop", 0.3, true, 1.37f, 1.5, wav},
                          {"ends", 0.5, false, 0.8f, 1.0, wav},
                          {"ogg", 1.5, false, 1.0f, 1.6, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                          {"mpeg", 1.5, true, 1.0f, 1.6, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> tone = audiotest::EncodeSine(440, 0.5f, c.length, c.format);
        const audiotest::WavSignal sample = KitRenderTone(tone, false, c.loop, c.pitch, c.run, "sample");
        audiotest::WavSignal streamed;
        {
            KitCountingMemory memory;
            streamed = KitRenderTone(tone, true, c.loop, c.pitch, c.run, "stream");
            EXPECT_EQ(0u, g_KitMemory.peak[kMemorySample]);
            // The ring and one chunk, whatever the sound's length.
            EXPECT_LE(g_KitMemory.peak[kMemoryStreamDecode], (32768u + 4096u) * sizeof(float));
            EXPECT_GT(g_KitMemory.peak[kMemoryStreamFile], 0u); // the copy of the bytes
            EXPECT_GT(g_KitMemory.peak[kMemoryDSPBuffer], 0u);
            EXPECT_FALSE(g_KitMemory.mismatchedFree);
            EXPECT_TRUE(g_KitMemory.blocks.empty());
        }
        ASSERT_EQ(sample.frames(), streamed.frames());
        double worst = 0;
        for (size_t i = 0; i < sample.frames(); ++i)
            worst = std::max(worst, double(std::fabs(sample.at(i, 0) - streamed.at(i, 0))));
        EXPECT_LT(worst, 1e-4);
        EXPECT_GT(audiotest::Peak(streamed, 0, c.run - 0.2, c.run - 0.1), c.loop ? 0.4 : -1.0);
    }
}

// Stream handles: a second play takes the stream over from its start, a seek restarts it, a
// sound released while its stream is decoded goes cleanly, and the memory routing types hold.
TEST(AudioKitStandIn, StreamPlaysSeeksAndReleases)
{
    KitCountingMemory memory;
    {
        KitWavSystem kit("stream-handles");
        System* other = nullptr;
        EXPECT_EQ(kOK, System_Create(&other));
        EXPECT_EQ(kErrInitialization, Memory_Initialize(nullptr, nullptr, nullptr)); // systems exist
        EXPECT_EQ(kOK, Memory_Initialize(&KitCountAlloc, nullptr, &KitCountFree)); // the same ones
        other->release();
        const std::vector<uint8_t> tone = audiotest::EncodeSine(440, 0.5f, 2.0);
        Sound* sound = kit.Tone(tone, kOpenMemory | kCreateStream | kLoopOff);
        uint32_t length = 0;
        EXPECT_EQ(kOK, sound->getLength(&length, 2));
        EXPECT_EQ(88200u, length);
        Channel first, second;
        kit.system->playSound(sound, false, &first);
        kit.Run(0.5);
        uint32_t position = 0;
        first.getPosition(&position);
        EXPECT_EQ(21u * 1024u, position); // whole blocks mixed
        kit.system->playSound(sound, false, &second);
        bool playing = false;
        EXPECT_EQ(kErrInvalidHandle, first.isPlaying(&playing));
        second.getPosition(&position);
        EXPECT_EQ(0u, position);
        EXPECT_EQ(kOK, second.setPosition(44100));
        kit.system->waitForStreams();
        kit.Run(0.6);
        second.getPosition(&position);
        EXPECT_NEAR(44100.0 + 0.1 * 44100, double(position), 1100.0);
        // Released while the stream thread may be decoding it.
        second.setPosition(1000);
        EXPECT_EQ(kOK, sound->release());
        EXPECT_EQ(kErrInvalidHandle, second.isPlaying(&playing));
        kit.Run(0.8);
        // Sample data and objects through their own types.
        Sound* sample = kit.Tone(tone);
        EXPECT_GT(g_KitMemory.live[kMemorySample], 88200u * sizeof(float) - 1);
        EXPECT_GT(g_KitMemory.live[kMemoryOther], 0u);
        sample->release();
        EXPECT_EQ(0u, g_KitMemory.live[kMemorySample]);
    }
    EXPECT_FALSE(g_KitMemory.mismatchedFree);
    EXPECT_TRUE(g_KitMemory.blocks.empty());
}

// A stream whose file loses its data while it plays reports the failure once through update
// (with the sound's user data) and plays silence; its channel ends.
TEST(AudioKitStandIn, DamagedStreamReportsOnceAndPlaysSilence)
{
    const std::string file = KitTestWavPath("damaged-stream");
    const std::vector<uint8_t> tone = audiotest::EncodeSine(440, 0.5f, 3.0);
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(tone.data(), 1, tone.size(), f);
    std::fclose(f);
    g_KitStreamFailures.clear();
    KitWavSystem kit("damaged");
    kit.system->setStreamErrorCallback(&KitRecordStreamFailure);
    int owner = 0;
    CreateSoundInfo info;
    info.userdata = &owner;
    Sound* sound = nullptr;
    ASSERT_EQ(kOK, kit.system->createSound(file.c_str(), kCreateStream | kLoopNormal, &info, &sound));
    ASSERT_EQ(0, truncate(file.c_str(), 200)); // the rest of the data is gone
    Channel channel;
    kit.system->playSound(sound, false, &channel);
    for (int frame = 1; frame <= 100; ++frame)
        kit.Run(frame * 0.02);
    ASSERT_EQ(1u, g_KitStreamFailures.size());
    EXPECT_EQ(kErrFileEOF, g_KitStreamFailures[0].code);
    EXPECT_EQ(&owner, g_KitStreamFailures[0].userData);
    bool playing = false;
    EXPECT_EQ(kErrInvalidHandle, channel.isPlaying(&playing));
    const audiotest::WavSignal out = kit.Finish();
    EXPECT_GT(audiotest::Peak(out, 0, 0.0, 0.09), 0.4); // the first chunk decoded at creation
    EXPECT_LT(audiotest::Peak(out, 0, 1.0, 2.0), 1e-6); // then silence (after the ring and the file buffer)
    std::remove(file.c_str());
}

// The cone: full level inside the inside angle, the outside volume beyond the outside angle,
// linear between; a zero orientation or a 360 degree cone changes nothing.
TEST(AudioKitStandIn, ConeScalesTheLevelTowardTheListener)
{
    struct Case
    {
        const char* name;
        float inside, outside, outsideVolume;
        Vector orientation;
        double factor;
    };
    // The source is 4 ahead of the listener; the listener lies along -z from it.
    const Case cases[] = {{"facing", 90, 270, 0.2f, {0, 0, -1}, 1.0},  {"side", 90, 270, 0.2f, {1, 0, 0}, 0.6},
                          {"behind", 90, 270, 0.2f, {0, 0, 1}, 0.2},   {"full-cone", 360, 360, 1.0f, {0, 0, 1}, 1.0},
                          {"no-orientation", 90, 270, 0.2f, {0, 0, 0}, 1.0}};
    const std::vector<uint8_t> tone = audiotest::EncodeSine(440, 0.5f, 0.5);
    g_KitTestGain = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        KitWavSystem kit(c.name);
        kit.system->set3DRolloffCallback(&KitTestRolloff);
        Channel channel;
        kit.system->playSound(kit.Tone(tone), true, &channel);
        channel.setMode(kMode3D);
        const Vector ahead{0, 0, 4};
        channel.set3DAttributes(&ahead, nullptr);
        EXPECT_EQ(kOK, channel.set3DConeSettings(c.inside, c.outside, c.outsideVolume));
        EXPECT_EQ(kOK, channel.set3DConeOrientation(c.orientation));
        channel.setPaused(false);
        kit.Run(0.02);
        kit.Run(0.5);
        const audiotest::WavSignal out = kit.Finish();
        EXPECT_NEAR(0.5 * c.factor, audiotest::Peak(out, 0, 0.1, 0.45), 0.005);
    }
    KitWavSystem kit("cone-errors");
    Channel channel;
    kit.system->playSound(kit.Tone(tone), true, &channel);
    EXPECT_EQ(kErrInvalidParam, channel.set3DConeSettings(200, 100, 0.5f));
    EXPECT_EQ(kErrInvalidParam, channel.set3DConeSettings(90, 400, 0.5f));
    EXPECT_EQ(kErrInvalidParam, channel.set3DConeSettings(90, 180, NAN));
    EXPECT_EQ(kErrInvalidFloat, channel.set3DConeOrientation(Vector{NAN, 0, 0}));
}

// Four voices at once sum to twice full scale: the output stays within full scale. Once they
// have ended a voice just below full scale plays sample for sample as it was written.
TEST(AudioKitStandIn, TheOutputStaysWithinFullScaleAndALoneVoiceKeepsItsLevel)
{
    KitWavSystem kit("limiter");
    const std::vector<uint8_t> loud = audiotest::EncodeSine(440, 0.5f, 0.3);
    for (int i = 0; i < 4; ++i)
    {
        Channel channel;
        ASSERT_EQ(kOK, kit.system->playSound(kit.Tone(loud), false, &channel));
    }
    kit.Run(0.02);
    kit.Run(1.0);
    std::vector<float> alone(size_t(0.3 * 44100));
    for (size_t i = 0; i < alone.size(); ++i)
        alone[i] = 0.99f * static_cast<float>(std::sin(2.0 * M_PI * 330.0 * double(i + 1) / 44100.0));
    Channel single;
    ASSERT_EQ(kOK, kit.system->playSound(kit.Tone(audiotest::EncodeSamples(alone)), false, &single));
    kit.Run(1.02);
    kit.Run(1.5);
    const audiotest::WavSignal out = kit.Finish();
    ASSERT_EQ(2, out.channels);
    size_t beyond = 0;
    for (float sample : out.samples)
        beyond += std::fabs(sample) > 1.0f;
    EXPECT_EQ(0u, beyond);
    // The four are still heard, held at full scale.
    EXPECT_NEAR(1.0, audiotest::Peak(out, 0, 0.05, 0.25), 0.01);
    const size_t start = audiotest::FirstSound(out, size_t(0.9 * 44100));
    ASSERT_LT(start + alone.size(), out.frames());
    size_t changed = 0;
    for (size_t i = 0; i < alone.size(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            changed += out.at(start + i, ch) != alone[i];
    EXPECT_EQ(0u, changed);
}
