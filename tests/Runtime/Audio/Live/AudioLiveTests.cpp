// Audio as compiled scripts reach it, over the started player: script filters on the kit's
// mixer thread (halving, disabled, raising, a clip-less generator), and the AudioSource and
// AudioClip internal calls with their warnings. The kit is restarted into a WAV file, and the
// output clock is driven by hand.
#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <memory>
#include <mutex>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Bindings/AudioCalls.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/AudioTestSignals.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace audiolivetest
{
// The script classes are empty: their behaviour comes from the free functions below, bound by name
// through AUDIO_LIVE_SCRIPT.
struct Halver : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(Halver); };
struct Raiser : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(Raiser); };
struct Generator : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(Generator); };

namespace
{
::testing::Environment* const s_AudioLiveEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// SetUp stores the test's thread here, and the generator compares its own thread with it.
std::thread::id s_AudioLiveMainThread;
// Atomic because the generator writes it on the mixer thread while the test reads it.
std::atomic<bool> s_AudioLiveOffMain{false};
// Kept between calls so the sine runs on smoothly from one block to the next. The test resets it
// before playback begins.
double s_AudioLivePhase = 0;

// Scales the samples in place. Every sample gets the same factor, so the channel count does not
// matter.
void Halver_OnAudioFilterRead(Halver*, TalvexArrayOf<float>* data, int32_t)
{
    for (uint32_t i = 0; i < data->length; ++i)
        TalvexArrayAt(data, intptr_t(i)) *= 0.5f;
}
// Raises before touching the data, so the test can check that the block passes through unchanged.
void Raiser_OnAudioFilterRead(Raiser*, TalvexArrayOf<float>*, int32_t)
{
    TalvexRaise<TalvexInvalidOperationException>("filter failed");
}
// Fills the interleaved buffer one frame at a time, with the same value in each channel. The loop
// condition admits whole frames only, so a trailing partial frame would stay as it was.
void Generator_OnAudioFilterRead(Generator*, TalvexArrayOf<float>* data, int32_t channels)
{
    s_AudioLiveOffMain = std::this_thread::get_id() != s_AudioLiveMainThread;
    for (uint32_t i = 0; i + uint32_t(channels) <= data->length; i += uint32_t(channels))
    {
        const float v = 0.5f * float(std::sin(s_AudioLivePhase));
        // One frame's advance for 880 Hz at 44100 frames per second, about 0.125 radians. The
        // pitch is right only when the mixer runs at that rate.
        s_AudioLivePhase += 2.0 * M_PI * 880.0 / 44100.0;
        for (int32_t c = 0; c < channels; ++c)
            TalvexArrayAt(data, intptr_t(i + uint32_t(c))) = v;
    }
}

double s_AudioLiveClock = 0;
double AudioLiveReadClock()
{
    return s_AudioLiveClock;
}

// The instance IDs of the logged filter failures (the log hook runs on the mixer thread).
std::mutex s_AudioLiveLogLock;
// Guarded by the lock above while the mixer runs. The test clears it before installing the hook
// and compares it after Finish has stopped the kit, so it takes no lock there.
std::vector<int> s_AudioLiveFailureIDs;
// Stands in for the script exception dispatch: it notes the instance ID of the expected failure,
// then forwards everything to the normal log, where the console capture can find the text.
void AudioLiveRecordFailure(const char* message, const std::string& callbackTrace, const std::string& consoleTrace, int errorNumber,
                            const char* file, int line, int mode, int instanceID)
{
    if (std::string(message).find("filter failed") != std::string::npos)
    {
        // The inner scope releases the lock before the entry is dispatched, so no logging code
        // runs while it is held.
        std::lock_guard<std::mutex> lock(s_AudioLiveLogLock);
        s_AudioLiveFailureIDs.push_back(instanceID);
    }
    DispatchLogEntry(message, callbackTrace, consoleTrace, errorNumber, file, line, mode, instanceID, 0);
}

// Counts matches that do not overlap, resuming after the end of each one: "abab" holds "ab" twice.
// The text searched for must not be empty, or the search would never move forward.
size_t AudioLiveCount(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}
} // namespace

// Opens the class registration and leaves the body to the braces after each use. The script's
// class name is the C++ type name turned into a string, so the two cannot drift apart.
#define AUDIO_LIVE_SCRIPT(Type) TALVEX_CLASS(Type, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "AudioTests", #Type, kTalvexTypeAttrPublic)
// The method name is what ties the function to the audio callback. It is registered as private, so
// these tests also cover callbacks that scripts do not make public.
AUDIO_LIVE_SCRIPT(Halver) { TALVEX_METHOD("OnAudioFilterRead", Halver_OnAudioFilterRead, kTalvexMethodPrivate); }
AUDIO_LIVE_SCRIPT(Raiser) { TALVEX_METHOD("OnAudioFilterRead", Raiser_OnAudioFilterRead, kTalvexMethodPrivate); }
AUDIO_LIVE_SCRIPT(Generator) { TALVEX_METHOD("OnAudioFilterRead", Generator_OnAudioFilterRead, kTalvexMethodPrivate); }

// Borrows the already running player's audio manager instead of creating one, so each test has to
// hand it back started and on the normal clock. Test bodies follow one path: MakeSource, Play,
// RunTo, then Finish for the recorded signal.
class AudioLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        manager = GetAudioManagerPtr();
        ASSERT_NE(nullptr, manager);
        s_AudioLiveMainThread = std::this_thread::get_id();
        // The name holds the process ID but no test name, so the tests of one process share the
        // path and TearDown removes the file after each.
        wavPath = testing::TempDir() + "/audio-live-" + std::to_string(getpid()) + ".wav";
        // The kit again, into the WAV file: every source of the level stops with the old kit.
        manager->ShutdownKit();
        audiokit::SetDefaultOutput(audiokit::kOutputWav, wavPath);
        // The clock is zeroed and installed before the manager wakes, so the new kit starts at
        // time 0 and times in the WAV line up with RunTo.
        s_AudioLiveClock = 0;
        AudioManager::SetOutputClock(&AudioLiveReadClock);
        manager->AwakeAfterLoad(kDefaultAwake);
        audiokit::SetDefaultOutput(audiokit::kOutputNoSound);
        ASSERT_TRUE(manager->IsStarted());
        // Created last, so messages from starting the player and the kit stay out of the captured
        // text.
        console.reset(new ConsoleCapture());
    }
    // Undoes SetUp and leaves the player running for the next test. Objects go while the manager
    // still has its test clock; then the kit is stopped, the real clock returns and the manager
    // wakes on the no-sound output. After Finish the kit is already down, so ShutdownKit is then
    // called a second time.
    void TearDown() override
    {
        console.reset();
        for (KyrelEngine::GameObject* go : made)
            KyrelEngine::Object_DestroyImmediate(go);
        made.clear();
        manager->ShutdownKit();
        AudioManager::SetOutputClock(nullptr);
        manager->AwakeAfterLoad(kDefaultAwake);
        // Removed after the shutdown, when the kit no longer has the file in use.
        std::remove(wavPath.c_str());
    }

    // A game object with an AudioSource and, when named, a script; the source does not play
    // on its own.
    template<class Script = Halver>
    AudioSource& MakeSource(bool withScript, KyrelEngine::TalvexBehaviour** behaviour = nullptr)
    {
        KyrelEngine::GameObject* go = KyrelEngine::GameObject_New(TalvexStringNew("Audio"));
        made.push_back(go);
        KyrelEngine::GameObject_AddComponent(go, TalvexStringNew("AudioSource"));
        if (withScript)
        {
            // The script is added after the AudioSource, so the source is already there when the
            // script joins the object. The out parameter is written only when a script was asked
            // for.
            Script* added = KyrelEngine::GameObject_AddComponent<Script>(go);
            if (behaviour != nullptr)
                *behaviour = added;
        }
        ::GameObject* native = ScriptingObjectToObject<::GameObject>(go);
        AudioSource* source = nullptr;
        // Finds the native source by walking the components of the native object, as the managed
        // call's result is not kept. Should there be several, the last one wins.
        for (int i = 0; native != nullptr && i < native->GetComponentCount(); ++i)
            if (AudioSource* s = dynamic_cast<AudioSource*>(native->GetComponentAtIndex(i)))
                source = s;
        EXPECT_NE(nullptr, source);
        // The component woke when it was added, before play on awake could be turned off, so
        // anything it started is stopped as well.
        source->SetPlayOnAwake(false);
        source->Stop(true);
        return *source;
    }

    // A two-second 440 Hz sine with amplitude 0.5. Its RMS is 0.5 / √2, about 0.354, the level the
    // tests expect from an unfiltered source. The clip is recorded so that Finish can delete it.
    AudioClip& MakeTone()
    {
        AudioClip* clip = static_cast<AudioClip*>(CreateObjectByClassId(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        const std::vector<uint8_t> tone = audiotest::EncodeSine(440, 0.5f, 2.0);
        clip->InitFromMemory(tone.data(), tone.size(), false, false, 0, 20, 0);
        clips.push_back(clip);
        return *clip;
    }

    // Advances in frames of 0.02 s to an absolute time, with updates but no fixed steps. The small
    // tolerance keeps rounding from adding a frame at the end.
    void RunTo(double seconds)
    {
        while (s_AudioLiveClock + 1e-9 < seconds)
        {
            s_AudioLiveClock += 0.02;
            manager->Update();
        }
    }

    // The shutdown comes first for two reasons: it completes the WAV file, and it ends playback
    // before the clips are deleted. The manager then stays stopped until TearDown wakes it again,
    // so call this once all playback is done.
    audiotest::WavSignal Finish()
    {
        manager->ShutdownKit();
        for (AudioClip* clip : clips)
            DeleteObject(clip);
        clips.clear();
        return audiotest::ReadWav(wavPath);
    }

    AudioManager* manager = nullptr;
    std::string wavPath;
    // Objects that TearDown destroys. A test that destroys one itself must take it out first, as
    // the last test does.
    TalvexGCVector<KyrelEngine::GameObject*> made;
    std::unique_ptr<ConsoleCapture> console;
    // Clips hang on no game object, so destroying the made objects does not cover them; Finish
    // deletes them.
    std::vector<AudioClip*> clips;
};

// Plays the same tone through three script states. The halver brings 0.354 down to 0.177, while a
// disabled or raising filter must leave the level at 0.354. The 0.005 tolerance is far smaller
// than the gap between the two levels.
TEST_F(AudioLive, ScriptFiltersProcessOnTheMixerThread)
{
    struct Case
    {
        const char* script;
        bool disable;
        double factor;
    };
    for (const Case& c : {Case{"Halver", false, 0.5}, Case{"Halver", true, 1.0}, Case{"Raiser", false, 1.0}})
    {
        SCOPED_TRACE(std::string(c.script) + (c.disable ? " disabled" : ""));
        KyrelEngine::TalvexBehaviour* behaviour = nullptr;
        // The script type is a template argument, so the name in the table has to be turned into a
        // type here. A new script in the table needs its own branch, or it would run as Halver.
        AudioSource& source = std::string(c.script) == "Raiser" ? MakeSource<Raiser>(true, &behaviour) : MakeSource<Halver>(true, &behaviour);
        ::TalvexBehaviour* native = ScriptingObjectToObject<::TalvexBehaviour>(behaviour);
        ASSERT_NE(nullptr, native);
        if (c.disable)
            native->SetEnabled(false);
        // Cleared before the recording hook is installed and playback starts, so the IDs belong to
        // this case alone.
        s_AudioLiveFailureIDs.clear();
        SetScriptExceptionDispatch(&AudioLiveRecordFailure);
        source.SetAudioClip(&MakeTone());
        source.Play(0);
        RunTo(1.0);
        const audiotest::WavSignal out = Finish();
        // Taken out after Finish, when the kit is down and can no longer report a failure through
        // it.
        SetScriptExceptionDispatch(nullptr);
        ASSERT_EQ(2, out.channels);
        // The window leaves out the first and last tenth of a second, so the start and end of
        // playback do not affect the level.
        EXPECT_NEAR(0.354 * c.factor, audiotest::Rms(out, 0, 0.1, 0.9), 0.005);
        if (std::string(c.script) == "Raiser")
        {
            // One second is 44100 frames, which holds 43 whole blocks of 1024, or 44032 frames.
            // The filter raises once in each, so 43 failures are expected.
            EXPECT_EQ(size_t(44032 / 1024), AudioLiveCount(console->Text(), "filter failed")); // once per block mixed
            // Each with the behaviour's instance ID.
            EXPECT_EQ(std::vector<int>(44032 / 1024, native->GetInstanceID()), s_AudioLiveFailureIDs);
        }
        // Finish has stopped the kit, so the next case needs a fresh one. After the last case this
        // leaves the fixture set up, ready for the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

// A filter added while the source plays joins its chain at once.
TEST_F(AudioLive, AFilterAddedAtRunTimeJoinsTheChain)
{
    // Starts without a script, so the first half second gives the unfiltered level to compare
    // with.
    AudioSource& source = MakeSource(false);
    source.SetAudioClip(&MakeTone());
    source.Play(0);
    RunTo(0.5);
    // MakeSource put its game object at the back of the list, so this is the object that is
    // playing.
    KyrelEngine::GameObject_AddComponent<Halver>(made.back());
    RunTo(1.0);
    const audiotest::WavSignal out = Finish();
    // The two windows stay 0.05 s clear of the change at 0.5 s. Mixing goes by blocks of 1024
    // frames, about 0.023 s, so the switch need not fall exactly on that time.
    EXPECT_NEAR(0.354, audiotest::Rms(out, 0, 0.1, 0.45), 0.005);
    EXPECT_NEAR(0.177, audiotest::Rms(out, 0, 0.55, 0.95), 0.005);
}

// Covers a source with no clip at all: the script alone supplies the sound, and its life decides
// whether the source counts as playing.
TEST_F(AudioLive, AClipLessSourcePlaysItsScriptGenerator)
{
    // Both values are reset before Play, while the generator is not yet running on the mixer
    // thread.
    s_AudioLivePhase = 0;
    s_AudioLiveOffMain = false;
    KyrelEngine::TalvexBehaviour* behaviour = nullptr;
    AudioSource& source = MakeSource<Generator>(true, &behaviour);
    source.Play(0);
    EXPECT_TRUE(source.IsPlaying());
    RunTo(1.0);
    EXPECT_TRUE(s_AudioLiveOffMain);
    // Destroying the behaviour stops the source it plays in.
    KyrelEngine::Object_DestroyImmediate(behaviour);
    // Checked before any further frame, so the stop must take effect within the destroy call
    // itself.
    EXPECT_FALSE(source.IsPlaying());
    RunTo(1.5);
    const audiotest::WavSignal out = Finish();
    // The tolerance of 8.8 Hz is one percent of 880. The silence check starts at 1.1 s, a tenth of
    // a second after the behaviour was destroyed.
    EXPECT_NEAR(880.0, audiotest::MeasuredFrequency(out, 0.1, 0.9), 8.8);
    EXPECT_LT(audiotest::Peak(out, 0, 1.1, 1.5), 1e-4);
}

// A changed speaker mode restarts the kit: the built-in filter gets a new DSP with its own
// settings, the zone a new active reverb, the disabled script filter stays bypassed, and the
// WAV output carries on through the rebuilt chain.
TEST_F(AudioLive, KitRestartRecreatesFiltersZonesAndScriptFilterBypass)
{
    // Restarts the kit twice: once with the script disabled, to see that its bypass survives, and
    // once with it enabled, to see that the bypass is lifted. The tone then plays through the
    // final chain.
    KyrelEngine::TalvexBehaviour* behaviour = nullptr;
    AudioSource& source = MakeSource<Halver>(true, &behaviour);
    ::TalvexBehaviour* script = ScriptingObjectToObject<::TalvexBehaviour>(behaviour);
    ASSERT_NE(nullptr, script);
    script->SetEnabled(false);
    KyrelEngine::GameObject_AddComponent(made.back(), TalvexStringNew("AudioLowPassFilter"));
    KyrelEngine::GameObject_AddComponent(made.back(), TalvexStringNew("AudioReverbZone"));
    ::GameObject& go = *source.GetGameObject();
    AudioLowPassFilter* lowPass = static_cast<AudioLowPassFilter*>(go.FindComponentExact(kClassID_AudioLowPassFilter));
    AudioReverbZone* zone = static_cast<AudioReverbZone*>(go.FindComponentExact(kClassID_AudioReverbZone));
    ASSERT_NE(nullptr, lowPass);
    ASSERT_NE(nullptr, zone);
    // Writing the field alone does not reach the DSP; Apply passes it on. The value of 100 is what
    // the new DSP must report after the restart.
    lowPass->m_CutoffFrequency = 100;
    lowPass->Apply();
    zone->m_ReverbPreset = 0; // off: the tone's level stays the filter's alone
    zone->AwakeAfterLoad(kDefaultAwake);
    ASSERT_NE(nullptr, zone->GetReverb());

    // The player's output stays configured for the run: each start takes it.
    audiokit::SetDefaultOutput(audiokit::kOutputWav, wavPath);
    const int mode = manager->GetActiveSpeakerMode();
    // Picks whichever of 3 and 4 is not active, so the mode changes whatever the player began
    // with.
    manager->SetSpeakerMode(mode == 3 ? 4 : 3);
    manager->AwakeAfterLoad(kDefaultAwake);
    ASSERT_TRUE(manager->IsStarted());
    EXPECT_NE(mode, manager->GetActiveSpeakerMode());

    // DSP and reverb pointers are fetched again after each restart, because those from before
    // belonged to the old kit.
    audiokit::DSP* dsp = lowPass->GetDSP();
    ASSERT_NE(nullptr, dsp);
    float cutoff = 0;
    EXPECT_EQ(0, dsp->getParameter(0, &cutoff));
    EXPECT_EQ(100.0f, cutoff);
    ASSERT_NE(nullptr, zone->GetReverb());
    bool active = false;
    EXPECT_EQ(0, zone->GetReverb()->getActive(&active));
    EXPECT_TRUE(active);
    audiokit::DSP* scriptDSP = static_cast<audiokit::DSP*>(script->GetExistingAudioFilterDSP());
    ASSERT_NE(nullptr, scriptDSP);
    bool bypass = false;
    EXPECT_EQ(0, scriptDSP->getBypass(&bypass));
    EXPECT_TRUE(bypass);
    // An enabled script filter is heard again after a restart.
    script->SetEnabled(true);
    // Going back to the first mode is itself a change, so it brings about the second restart and
    // leaves the manager as the test found it.
    manager->SetSpeakerMode(mode);
    manager->AwakeAfterLoad(kDefaultAwake);
    scriptDSP = static_cast<audiokit::DSP*>(script->GetExistingAudioFilterDSP());
    ASSERT_NE(nullptr, scriptDSP);
    EXPECT_EQ(0, scriptDSP->getBypass(&bypass));
    EXPECT_FALSE(bypass);

    source.SetAudioClip(&MakeTone());
    source.Play(0);
    RunTo(1.0);
    const audiotest::WavSignal out = Finish();
    audiokit::SetDefaultOutput(audiokit::kOutputNoSound);
    ASSERT_EQ(2, out.channels);
    // 440 Hz through a 100 Hz low-pass (about 26 dB down) and the halving script filter.
    const double rms = audiotest::Rms(out, 0, 0.2, 0.9);
    // About 26 dB down is a factor near 0.05, so roughly 0.009 is expected between bounds of
    // 0.0053 and 0.0124. Without the halving the level would be near 0.018, and without the
    // low-pass 0.177; both fall outside.
    EXPECT_GT(rms, 0.177 * 0.03);
    EXPECT_LT(rms, 0.177 * 0.07);
}

// Calls the bindings directly with managed objects, as a script would, and checks the native
// source behind them. The settings come first, then a delayed playback measured in the WAV file,
// then a call on a destroyed source.
TEST_F(AudioLive, InternalCallsReachTheSource)
{
    AudioSource& source = MakeSource(false);
    AudioClip& clip = MakeTone();
    TalvexObject* self = ObjectToScriptingObject(&source);
    TalvexObject* managedClip = ObjectToScriptingObject(&clip);
    ASSERT_NE(nullptr, self);
    TalvexICall::KyrelEngine_AudioSource::set_clip(self, managedClip);
    EXPECT_EQ(&clip, source.GetAudioClip());
    EXPECT_EQ(managedClip, TalvexICall::KyrelEngine_AudioSource::get_clip(self));

    // Pitch: NaN and infinity warn and change nothing; 5 is stored as it is.
    TalvexICall::KyrelEngine_AudioSource::set_pitch(self, NAN);
    TalvexICall::KyrelEngine_AudioSource::set_pitch(self, INFINITY);
    EXPECT_TRUE(console->Contains("Attempt to set pitch to NaN value from script ignored!"));
    EXPECT_TRUE(console->Contains("Attempt to set pitch to infinite value from script ignored!"));
    TalvexICall::KyrelEngine_AudioSource::set_pitch(self, 5.0f);
    EXPECT_EQ(5.0f, TalvexICall::KyrelEngine_AudioSource::get_pitch(self));
    // Pitch and mute go back to normal because the same source is heard in the recording below.
    TalvexICall::KyrelEngine_AudioSource::set_pitch(self, 1.0f);
    TalvexICall::KyrelEngine_AudioSource::set_volume(self, 2.0f);
    // A volume of 2 reads back as 1: it is clamped at the top, unlike the pitch of 5 above.
    EXPECT_EQ(1.0f, TalvexICall::KyrelEngine_AudioSource::get_volume(self));
    TalvexICall::KyrelEngine_AudioSource::set_mute(self, true);
    EXPECT_TRUE(TalvexICall::KyrelEngine_AudioSource::get_mute(self));
    TalvexICall::KyrelEngine_AudioSource::set_mute(self, false);
    // An empty result means nothing was raised, so a null clip is accepted without an exception.
    EXPECT_EQ("", liveengine::RaisedBy([&] { TalvexICall::KyrelEngine_AudioSource::PlayOneShot(self, nullptr, 1.0f); }));
    EXPECT_NEAR(2.0f, TalvexICall::KyrelEngine_AudioClip::get_length(managedClip), 0.001f);

    // Play(44100): one second of silence after the next update, one warning.
    console->Clear();
    TalvexICall::KyrelEngine_AudioSource::Play(self, 44100);
    // The source counts as playing during the delay, before any sound is heard.
    EXPECT_TRUE(TalvexICall::KyrelEngine_AudioSource::get_isPlaying(self));
    RunTo(1.5);
    EXPECT_EQ(1u, AudioLiveCount(console->Text(), "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"));
    TalvexICall::KyrelEngine_AudioSource::Stop(self);
    EXPECT_FALSE(TalvexICall::KyrelEngine_AudioSource::get_isPlaying(self));
    const audiotest::WavSignal out = Finish();
    // Dividing the index of the first audible frame by the sample rate gives seconds. The
    // allowance is one block of 1024 frames plus a millisecond, about 0.024 s.
    const double start = double(audiotest::FirstSound(out, 0, 1e-6f)) / out.rate;
    EXPECT_NEAR(1.02, start, 1024.0 / 44100 + 1e-3); // the update after the call is at 0.02 s

    // A destroyed source raises.
    KyrelEngine::Object_DestroyImmediate(made.back());
    // Taken off the list so that TearDown does not destroy the object again.
    made.pop_back();
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // text begins with the exception's name, whatever message follows.
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { TalvexICall::KyrelEngine_AudioSource::get_volume(self); }).rfind("NullReferenceException", 0));
}
} // namespace audiolivetest
