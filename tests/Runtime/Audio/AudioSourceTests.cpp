#include <gtest/gtest.h>
#include <unistd.h>
#include <cmath>
#include <cstring>
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "tests/support/NullPhysics.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"

namespace audiosourcetest
{
using audiofixture::AudioTest;
using audiofixture::Entries;

std::vector<uint8_t> SineTone(double seconds = 1.0)
{
    return audiotest::EncodeSine(440, 0.5f, seconds);
}

// Levels at the WAV sink for a 0.5 sine played for 1 s: each setting scales both channels.
TEST_F(AudioTest, LevelsAtTheSinkFollowTheSettings)
{
    struct Case
    {
        const char* name;
        double factor;
        bool is3D;
        void (*setup)(AudioManager&, AudioSource&, AudioClip&);
    };
    const Case cases[] = {
        {"2d", 1.0, false, [](AudioManager&, AudioSource&, AudioClip&) {}},
        {"volume", 0.5, false, [](AudioManager&, AudioSource& s, AudioClip&) { s.SetVolume(0.5f); }},
        {"master", 0.5, false, [](AudioManager& m, AudioSource&, AudioClip&) { m.SetVolume(0.5f); }},
        {"mute", 0.0, false, [](AudioManager&, AudioSource& s, AudioClip&) { s.SetMute(true); }},
        {"logarithmic", 0.25, true, [](AudioManager&, AudioSource& s, AudioClip&) {
             s.SetRolloffMode(kRolloffLogarithmic);
             s.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 0, 4));
         }},
        {"linear", 0.5, true, [](AudioManager&, AudioSource& s, AudioClip&) {
             s.SetRolloffMode(kRolloffLinear);
             s.SetMinDistance(0);
             s.SetMaxDistance(500);
             s.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 0, 250));
         }},
        {"custom", 0.84375, true, [](AudioManager&, AudioSource& s, AudioClip&) {
             s.SetRolloffMode(kRolloffCustom);
             s.SetMaxDistance(1);
             s.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 0, 0.25f));
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioManager& m = StartManager();
        MakeListener();
        AudioClip& clip = MakeClip(SineTone(), c.is3D);
        AudioSource& source = MakeSource(&clip);
        c.setup(m, source, clip);
        source.Play(0);
        RunTo(1.0);
        const audiotest::WavSignal out = FinishWav();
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
        TearDown();
        SetUp();
    }
}

TEST_F(AudioTest, OneShotAtHalfScaleAndStopEndsIt)
{
    StartManager();
    AudioClip& clip = MakeClip(SineTone());
    AudioSource& source = MakeSource(nullptr);
    source.PlayOneShot(clip, 0.5f);
    EXPECT_FALSE(source.IsPlaying()); // one-shots do not count
    RunTo(0.5);
    ASSERT_EQ(1u, source.GetOneShots().size());
    source.Stop(true);
    EXPECT_TRUE(source.GetOneShots().empty());
    RunTo(1.0);
    const audiotest::WavSignal out = FinishWav();
    EXPECT_NEAR(0.25, audiotest::Peak(out, 0, 0.1, 0.45), 0.005);
    EXPECT_LT(audiotest::Peak(out, 0, 0.55, 1.0), 1e-4);
}

// A delayed start is silent for its delay, a pause inserts its length of silence and the tone
// resumes in phase, each to the frame of the engine's time.
TEST_F(AudioTest, DelayAndPauseAtTheSink)
{
    AudioManager& m = StartManager();
    AudioClip& clip = MakeClip(SineTone(2.0));
    AudioSource& delayed = MakeSource(&clip, Vector3f(0, 0, 0), "delayed");
    delayed.Play(-1.0); // one second after the next update
    EXPECT_TRUE(delayed.IsPlaying());
    RunTo(1.5);
    audiotest::WavSignal out = FinishWav();
    // The next update is at 0.02 s; the tone's first sample is sin 0, so its first sound is
    // one frame later.
    EXPECT_EQ(size_t(std::floor(0.02 * 44100)) + 44100 + 1, audiotest::FirstSound(out, 0, 1e-6f));

    TearDown();
    SetUp();
    StartManager();
    AudioClip& clip2 = MakeClip(SineTone(2.0));
    AudioSource& source = MakeSource(&clip2);
    source.Play(0);
    RunTo(0.5);
    const size_t pausedAt = size_t(std::floor(audiofixture::Clock() * 44100));
    manager->SetPause(true);
    EXPECT_EQ(1, manager->GetPausedSourceCount());
    RunTo(1.0);
    const size_t resumedAt = size_t(std::floor(audiofixture::Clock() * 44100));
    manager->SetPause(false);
    manager->SetPause(false); // the same state again changes nothing
    EXPECT_EQ(1, manager->GetPlayingSourceCount());
    RunTo(1.5);
    out = FinishWav();
    const size_t gap = resumedAt - pausedAt;
    for (size_t i = 0; i < resumedAt + 1000; ++i)
    {
        const bool silent = i >= pausedAt && i < resumedAt;
        const double expected = silent ? 0.0 : 0.5 * std::sin(2 * M_PI * 440.0 * double(i < pausedAt ? i : i - gap) / 44100.0);
        ASSERT_NEAR(expected, out.at(i, 0), 1e-3) << i;
    }
    (void)m;
}

// The settings keep their ranges; the kit never sees an out-of-range value from them.
// The kit is only sent 3D values that changed: a move must still reach it, and a fresh channel
// from a new Play must get the unchanged position too.
TEST_F(AudioTest, ThreeDLevelFollowsMovesAndReplays)
{
    StartManager();
    MakeListener();
    AudioClip& clip = MakeClip(SineTone(), true);
    AudioSource& source = MakeSource(&clip);
    source.SetLoop(true);
    source.SetRolloffMode(kRolloffLogarithmic);
    Transform& where = *source.GetGameObject()->GetTransform();
    where.SetPosition(Vector3f(0, 0, 4));
    source.Play(0);
    RunTo(0.5);
    where.SetPosition(Vector3f(0, 0, 2));
    RunTo(1.0);
    source.Stop(true);
    source.Play(0);
    RunTo(1.5);
    const audiotest::WavSignal out = FinishWav();
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR(0.354 * 0.25, audiotest::Rms(out, ch, 0.1, 0.45), 0.005);
        EXPECT_NEAR(0.354 * 0.5, audiotest::Rms(out, ch, 0.6, 0.95), 0.005);
        EXPECT_NEAR(0.354 * 0.5, audiotest::Rms(out, ch, 1.1, 1.45), 0.005);
    }
}

TEST_F(AudioTest, SettingsKeepTheirRanges)
{
    StartManager(false);
    AudioSource& source = MakeSource(nullptr);
    struct Case
    {
        const char* name;
        void (*set)(AudioSource&);
        float (*get)(const AudioSource&);
        float expected;
    };
    const Case cases[] = {
        {"volume high", [](AudioSource& s) { s.SetVolume(3); }, [](const AudioSource& s) { return s.GetVolume(); }, 1},
        {"volume nan", [](AudioSource& s) { s.SetVolume(NAN); }, [](const AudioSource& s) { return s.GetVolume(); }, 0},
        {"pitch kept", [](AudioSource& s) { s.SetPitch(5); }, [](const AudioSource& s) { return s.GetPitch(); }, 5},
        {"pitch reverse", [](AudioSource& s) { s.SetPitch(-1); }, [](const AudioSource& s) { return s.GetPitch(); }, -1},
        {"pitch inf ignored", [](AudioSource& s) { s.SetPitch(INFINITY); }, [](const AudioSource& s) { return s.GetPitch(); }, -1},
        {"priority", [](AudioSource& s) { s.SetPriority(300); }, [](const AudioSource& s) { return float(s.GetPriority()); }, 255},
        {"doppler", [](AudioSource& s) { s.SetDopplerLevel(-2); }, [](const AudioSource& s) { return s.GetDopplerLevel(); }, 0},
        {"pan", [](AudioSource& s) { s.SetPan(-4); }, [](const AudioSource& s) { return s.GetPan(); }, -1},
        {"min", [](AudioSource& s) { s.SetMinDistance(-1); }, [](const AudioSource& s) { return s.GetMinDistance(); }, 0},
        {"max zero", [](AudioSource& s) { s.SetMaxDistance(0); }, [](const AudioSource& s) { return s.GetMaxDistance(); }, 0.000001f},
    };
    for (const Case& c : cases)
    {
        c.set(source);
        EXPECT_FLOAT_EQ(c.expected, c.get(source)) << c.name;
    }
    EXPECT_EQ(std::vector<std::string>{"Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
              Messages(kLogModeError));
    source.SetPitch(5);
    source.CheckConsistency();
    EXPECT_EQ(3.0f, source.GetPitch());

    // A maximum below the minimum after loading ends just above it; reset restores the curves.
    source.SetMinDistance(10);
    source.ResetFields();
    EXPECT_EQ(2, source.GetCustomRolloffCurve().GetKeyCount());
    EXPECT_EQ(1.0f, source.GetCustomRolloffCurve().GetKey(0).value);
    EXPECT_EQ(0.0f, source.GetCustomRolloffCurve().GetKey(1).value);
    EXPECT_EQ(1.0f, source.GetPanLevelCurve().GetKey(0).value);
    EXPECT_EQ(0.0f, source.GetSpreadCurve().GetKey(0).value);
}

TEST(AudioRolloff, DistanceGainEdges)
{
    struct Case
    {
        int mode;
        float min, max, d, gain;
    };
    const Case cases[] = {
        {kRolloffLogarithmic, 1, 500, 0.5f, 1},  {kRolloffLogarithmic, 1, 500, 0, 1},    {kRolloffLogarithmic, 0, 500, 0, 1},
        {kRolloffLogarithmic, 1, 500, 4, 0.25f}, {kRolloffLinear, 5, 5.0000005f, 5, 1},  {kRolloffLinear, 0, 500, 250, 0.5f},
        {kRolloffLinear, 0, 500, 600, 0},        {kRolloffCustom, 0, 1, 0.25f, 0.84375f}, {7, 1, 2, 3, 1},
    };
    // The gain needs no manager: rolloff scale 1 without one.
    for (const Case& c : cases)
    {
        AudioSource source(kMemBaseObject, kCreateObjectDefault);
        source.ResetFields();
        source.SetRolloffMode(c.mode);
        source.SetMinDistance(c.min);
        source.SetMaxDistance(c.max);
        EXPECT_NEAR(c.gain, ComputeRolloffGain(source, c.d), 1e-5f) << c.mode << " " << c.d;
    }
}

// Play on a disabled source warns; a paused channel resumes in place; a second Play restarts;
// a different clip stops the source, the same one does not.
TEST_F(AudioTest, PlayStopAndClipChanges)
{
    StartManager(false);
    AudioClip& clip = MakeClip(SineTone());
    AudioClip& other = MakeClip(SineTone());
    AudioSource& source = MakeSource(&clip);
    source.SetEnabled(false);
    source.Play(0);
    ASSERT_EQ(1u, Messages(kLogModeWarning).size());
    EXPECT_EQ("Can not play a disabled audio source", Messages(kLogModeWarning)[0]);
    EXPECT_EQ(source.GetInstanceID(), audiofixture::Entries().back().instanceID);
    source.SetEnabled(true);
    source.Play(0);
    RunTo(0.2);
    EXPECT_TRUE(source.IsPlaying());
    const audiokit::Channel first = source.GetChannel();
    manager->SetPause(true);
    EXPECT_FALSE(source.IsPlaying());
    manager->SetPause(false);
    EXPECT_EQ(first, source.GetChannel()); // resumed in place
    source.Play(0);
    EXPECT_FALSE(first == source.GetChannel()); // restarted
    source.SetAudioClip(&clip);
    EXPECT_TRUE(source.IsPlaying());
    source.SetAudioClip(&other);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(0, manager->GetPlayingSourceCount());

    // A clip-less source without filters plays nothing, silently.
    AudioSource& empty = MakeSource(nullptr, Vector3f(0, 0, 0), "empty");
    audiofixture::Entries().clear();
    empty.Play(0);
    EXPECT_FALSE(empty.IsPlaying());
    EXPECT_TRUE(audiofixture::Entries().empty());
}

// Group wiring: dry -> wet -> FX_UseVol; bypassing effects hangs dry under the parent directly.
TEST_F(AudioTest, GroupWiringFollowsBypassFlags)
{
    StartManager(false);
    AudioSource& source = MakeSource(nullptr);
    manager->GetSystem()->setCallRecording(true);
    source.SetupGroups();
    EXPECT_EQ((std::vector<std::string>{"addGroup Wet Group <- Dry Group", "addGroup FX_UseVol <- Wet Group"}),
              manager->GetSystem()->takeRecordedCalls());
    source.SetBypassEffects(true);
    EXPECT_EQ(std::vector<std::string>{"addGroup FX_UseVol <- Dry Group"}, manager->GetSystem()->takeRecordedCalls());
    source.SetBypassListenerEffects(true);
    source.SetBypassEffects(false);
    EXPECT_EQ((std::vector<std::string>{"addGroup Wet Group <- Dry Group", "addGroup NoFX_UseVol <- Wet Group"}),
              manager->GetSystem()->takeRecordedCalls());
}

// The start clock of a huge delay saturates: the source never starts and nothing wraps.
TEST_F(AudioTest, HugeDelaySaturatesTheStartClock)
{
    StartManager();
    AudioClip& clip = MakeClip(SineTone());
    AudioSource& source = MakeSource(&clip);
    source.Play(double(UINT64_MAX) * (-1.0 / 44100.0));
    RunTo(0.5);
    uint32_t hi = 0, lo = 0;
    source.GetChannel().getDelay(0, &hi, &lo);
    EXPECT_EQ(UINT64_MAX, (uint64_t(hi) << 32) | lo);
    const audiotest::WavSignal out = FinishWav();
    EXPECT_LT(audiotest::Peak(out, 0, 0.0, 0.5), 1e-6);
}

// Clips: sound-type retry only for the hardware decoder, types from extensions, streams.
TEST_F(AudioTest, ClipCreationAndTypeRetry)
{
    StartManager(false);
    manager->GetSystem()->setCallRecording(true);
    // An MPEG stream asks for the hardware decoder first, then plain MPEG.
    const std::vector<uint8_t> tone = SineTone(0.2);
    audiokit::CreateSoundInfo info;
    info.length = uint32_t(tone.size());
    info.suggestedsoundtype = 13;
    audiokit::Sound* sound = manager->CreateSound(reinterpret_cast<const char*>(tone.data()), info, 0x400804A | 0x880, false);
    ASSERT_NE(nullptr, sound);
    sound->release();
    EXPECT_EQ((std::vector<std::string>{"createSound type 24 -> 25", "createSound type 13 -> 0"}), manager->GetSystem()->takeRecordedCalls());
    AudioClip& tracker = MakeClip(SineTone(0.2), false, 1, 21);
    EXPECT_EQ(nullptr, tracker.GetSound());
    EXPECT_EQ(std::vector<std::string>{"createSound type 21 -> 25"}, manager->GetSystem()->takeRecordedCalls());
    EXPECT_EQ("The audio format is not supported. ", manager->GetLastKitErrorText());
    std::vector<uint8_t> damaged = SineTone(0.2);
    damaged.resize(30);
    AudioClip& broken = MakeClip(damaged, false, 0, 20);
    EXPECT_EQ(nullptr, broken.GetSound());
    EXPECT_EQ(1u, manager->GetSystem()->takeRecordedCalls().size()); // no retry

    // Decoded on load: the bytes are dropped; a stream keeps them and plays one sound per play.
    AudioClip& sample = MakeClip(SineTone(0.5));
    EXPECT_TRUE(sample.GetAudioData().empty());
    EXPECT_NEAR(0.5f, sample.GetLength(), 0.001f);
    AudioClip& stream = MakeClip(audiotest::EncodeSine(440, 0.5f, 0.5, SF_FORMAT_OGG | SF_FORMAT_VORBIS), false, 1, 14);
    EXPECT_FALSE(stream.GetAudioData().empty());
    AudioSource& a = MakeSource(&stream, Vector3f(0, 0, 0), "a");
    AudioSource& b = MakeSource(&stream, Vector3f(0, 0, 0), "b");
    a.Play(0);
    b.Play(0);
    EXPECT_EQ(2, stream.GetStreamInstanceCount());
    a.Stop(true);
    AudioSource& c = MakeSource(&stream, Vector3f(0, 0, 0), "c");
    c.Play(0);
    EXPECT_EQ(2, stream.GetStreamInstanceCount());

    struct ExtensionCase
    {
        const char* extension;
        int type;
    };
    for (const ExtensionCase& e : {ExtensionCase{"MP3", 13}, ExtensionCase{"ogg", 14}, ExtensionCase{"Wav", 20}, ExtensionCase{"xm", 21},
                                   ExtensionCase{"mp3?x=1", 0}})
        EXPECT_EQ(e.type, AudioClip::GetTypeFromExtension(e.extension)) << e.extension;
}

// Streamed clips of a file with a streamed side file keep only the range of their bytes there and
// stream them from the file; a range outside the file is an error and no sound; a side file that
// loses its data while the clip plays is logged with the clip and plays silence.
TEST_F(AudioTest, StreamedClipsFromTheResourceImage)
{
    const std::vector<uint8_t> tone = SineTone(1.0);
    const std::string sidePath = wavPath + ".resS";
    auto writeSideFile = [&] {
        FILE* f = std::fopen(sidePath.c_str(), "wb");
        const std::vector<uint8_t> padding(100, 7);
        std::fwrite(padding.data(), 1, padding.size(), f);
        std::fwrite(tone.data(), 1, tone.size(), f);
        std::fclose(f);
    };
    writeSideFile();
    // The serialized clip with the size and offset in place of its bytes.
    auto clipBytes = [&](uint32_t offset, uint32_t size) {
        AudioClip* empty = static_cast<AudioClip*>(CreateObjectByClassId(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        empty->InitFromMemory(nullptr, 0, false, false, 2, 20, 0);
        xformtest::Bytes bytes = xformtest::WriteObjectBytes(*empty);
        DeleteObject(empty);
        bytes.resize(bytes.size() - 4); // the empty array's count
        for (uint32_t word : {size, offset})
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(word >> (8 * i)));
        return bytes;
    };
    ResourceImage side;
    side.path = sidePath.c_str();
    ResourceImage* images[kResourceImageCount] = {nullptr, nullptr, &side};

    struct Case
    {
        const char* name;
        uint32_t offset, size;
        bool plays;
    };
    const Case cases[] = {{"inside", 100, uint32_t(tone.size()), true},
                          {"past-the-end", 100, uint32_t(tone.size() + 1), false},
                          {"offset-past-the-file", 0xFFFFFFF0u, 16, false},
                          {"empty", 100, 0, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartManager(false);
        Entries().clear();
        AudioClip* clip = static_cast<AudioClip*>(CreateObjectByClassId(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        xformtest::ReadObjectBytes(*clip, clipBytes(c.offset, c.size), 0, images);
        EXPECT_TRUE(clip->GetAudioData().empty());
        clip->AwakeAfterLoad(kDefaultAwake);
        EXPECT_EQ(c.plays, clip->GetSound() != nullptr);
        if (c.plays)
        {
            EXPECT_EQ(sidePath, clip->GetResourcePath());
            EXPECT_NEAR(1.0f, clip->GetLength(), 0.001f);
            EXPECT_TRUE(Entries().empty());
        }
        else
        {
            ASSERT_EQ(1u, Entries().size());
            EXPECT_EQ(kLogModeError, Entries()[0].mode);
            EXPECT_EQ(clip->GetInstanceID(), Entries()[0].instanceID);
            EXPECT_NE(std::string::npos, Entries()[0].message.find("lies outside its resource file")) << Entries()[0].message;
            EXPECT_TRUE(clip->GetResourcePath().empty());
        }
        DeleteObject(clip);
        SetManagerByIndex(ManagerContext::kAudioManager, nullptr);
        DeleteObject(manager);
        manager = nullptr;
    }

    // Played: the stream reads the side file as it goes. Without a side file the bytes are inline.
    StartManager(true);
    AudioClip* clip = static_cast<AudioClip*>(CreateObjectByClassId(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    xformtest::ReadObjectBytes(*clip, clipBytes(100, uint32_t(tone.size())), 0, images);
    clip->AwakeAfterLoad(kDefaultAwake);
    AudioSource& source = MakeSource(clip);
    source.Play(0);
    RunTo(1.0);
    AudioClip* inlineClip = static_cast<AudioClip*>(CreateObjectByClassId(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    const std::vector<uint8_t> shortTone = SineTone(0.01); // the reader helper holds one block
    AudioClip& written = MakeClip(shortTone, false, 2, 14); // a stream keeps its bytes
    xformtest::ReadObjectBytes(*inlineClip, xformtest::WriteObjectBytes(written), 0, nullptr);
    EXPECT_EQ(shortTone.size(), inlineClip->GetAudioData().size());
    EXPECT_TRUE(inlineClip->GetResourcePath().empty());

    // The side file loses its data before the clip plays again.
    Entries().clear();
    ASSERT_EQ(0, truncate(sidePath.c_str(), 200));
    source.Play(0);
    RunTo(3.0);
    EXPECT_FALSE(source.IsPlaying());
    const std::vector<std::string> errors = Messages(kLogModeError);
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("The audio stream could not be read: The data ended before the sound was complete. ", errors[0]);
    EXPECT_EQ(clip->GetInstanceID(), Entries().back().instanceID);
    const audiotest::WavSignal out = FinishWav();
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR(0.354, audiotest::Rms(out, ch, 0.1, 0.9), 0.005);
        EXPECT_NEAR(0.5, audiotest::Peak(out, ch, 0.1, 0.9), 0.005);
    }
    EXPECT_LT(audiotest::Peak(out, 0, 2.0, 2.9), 1e-6);
    std::remove(sidePath.c_str());
}

// A physics module that answers one velocity for every body.
class FixedVelocityPhysics : public NullPhysics
{
public:
    Vector3f GetRigidbodyVelocity(Component& body) override
    {
        asked = body.GetClassID();
        return Vector3f(3, 0, -4);
    }
    int asked = 0;
};

// Steps of 0.02 s for the position-change velocity.
class StepClock : public IScriptPlayerServices
{
public:
    float GetDeltaTime() override { return 0.02f; }
};

// What the 3D pass gives the kit: a body's velocity from the physics module (the position's
// change without the module or without a body), and the cone along the rotation's Euler angles
// (the cone itself stays 360 degrees, full volume).
TEST_F(AudioTest, ThreeDVelocityAndConeReachTheKit)
{
    StartManager(false);
    MakeListener();
    AudioClip& clip = MakeClip(SineTone(2.0), true);
    AudioSource& body = MakeSource(&clip, Vector3f(0, 0, 0), "body");
    xformtest::AddComponent(*body.GetGameObject(), Rigidbody::kClassID);
    AudioSource& plain = MakeSource(&clip, Vector3f(0, 0, 0), "plain");
    plain.GetGameObject()->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0, float(M_PI) / 2, 0)));
    FixedVelocityPhysics physics;
    SetPhysicsModuleInterface(&physics);
    StepClock clock;
    SetScriptPlayerServices(&clock);
    body.Play(0);
    plain.Play(0);
    RunTo(0.02);
    struct Case
    {
        AudioSource* source;
        Vector3f move;
        Vector3f velocity;
        Vector3f cone;
    };
    // Each step is 0.02 s: a move of 0.1 is a speed of 5.
    const Case cases[] = {{&body, Vector3f(1, 0, 0), Vector3f(3, 0, -4), Vector3f(0, 0, 0)},
                          {&plain, Vector3f(0, 0, 0.1f), Vector3f(0, 0, 5), Vector3f(0, 1, 0)}};
    for (const Case& c : cases)
    {
        Transform* t = c.source->GetGameObject()->GetTransform();
        t->SetPosition(t->GetPosition() + c.move);
    }
    RunTo(0.04);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source->GetGameObject()->GetName());
        audiokit::Vector position, velocity, cone;
        ASSERT_EQ(audiokit::kOK, c.source->GetChannel().get3DAttributes(&position, &velocity));
        EXPECT_NEAR(c.velocity.x, velocity.x, 1e-3f);
        EXPECT_NEAR(c.velocity.z, velocity.z, 1e-3f);
        c.source->GetChannel().get3DConeOrientation(&cone);
        EXPECT_NEAR(c.cone.x, cone.x, 1e-5f);
        EXPECT_NEAR(c.cone.y, cone.y, 1e-5f);
        EXPECT_NEAR(c.cone.z, cone.z, 1e-5f);
        float inside = 0, outside = 0, outsideVolume = 0;
        c.source->GetChannel().get3DConeSettings(&inside, &outside, &outsideVolume);
        EXPECT_EQ(360.0f, inside);
        EXPECT_EQ(360.0f, outside);
        EXPECT_EQ(1.0f, outsideVolume);
    }
    EXPECT_EQ(int(Rigidbody::kClassID), physics.asked);
    // Without the module, the body's velocity is its position's change too.
    SetPhysicsModuleInterface(nullptr);
    Transform* t = body.GetGameObject()->GetTransform();
    t->SetPosition(t->GetPosition() + Vector3f(-0.1f, 0, 0));
    RunTo(0.06);
    audiokit::Vector velocity;
    body.GetChannel().get3DAttributes(nullptr, &velocity);
    EXPECT_NEAR(-5.0f, velocity.x, 1e-3f);
    SetScriptPlayerServices(nullptr);
}

// The kit's memory goes under the engine label of its type (the low 16 bits).
TEST_F(AudioTest, KitMemoryTypesChooseEngineLabels)
{
    struct Case
    {
        unsigned type;
        MemLabel label;
    };
    for (const Case& c : {Case{0, kMemFMOD}, Case{1, kMemFMODStream}, Case{2, kMemFMODStream}, Case{4, kMemFMODSample},
                          Case{8, kMemFMODExtraDSP}, Case{0x10004, kMemFMODSample}, Case{16, kMemFMOD}})
        EXPECT_EQ(c.label, AudioKitMemoryLabel(c.type)) << c.type;
}

// A manager whose kit never started answers nothing and crashes nothing.
TEST_F(AudioTest, FailedStartLeavesPassesInert)
{
    audiokit::SetDefaultOutput(audiokit::kOutputWav, "/nonexistent-folder/x.wav");
    manager = static_cast<AudioManager*>(CreateObjectByClassId(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kAudioManager, manager);
    manager->AwakeAfterLoad(kDefaultAwake);
    EXPECT_FALSE(manager->IsStarted());
    EXPECT_EQ(std::vector<std::string>{"FMOD failed to initialize ... The output could not be created. "}, Messages(kLogModeError));
    AudioClip& clip = MakeClip(SineTone(0.2));
    AudioSource& source = MakeSource(&clip);
    source.Play(0);
    manager->SetPause(true);
    manager->Update();
    manager->FixedUpdate();
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioTest, ListenerVelocityCountsFromItsEnablingPosition)
{
    StartManager(false);
    AudioListener& listener = MakeListener(Vector3f(10, 0, 0));
    EXPECT_EQ(Vector3f(10, 0, 0), listener.GetLastPosition());
    EXPECT_EQ(&listener, manager->GetActiveListener());
    AudioListener& second = MakeListener(Vector3f(0, 0, 0));
    EXPECT_EQ(&second, manager->GetActiveListener());
    second.SetEnabled(false);
    EXPECT_EQ(&listener, manager->GetActiveListener());
}
} // namespace audiosourcetest
