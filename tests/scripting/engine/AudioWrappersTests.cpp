// The audio wrappers over the audio module's internal calls in the running player:
// PlayClipAtPoint's temporary object and its delayed destruction at each time scale, a clip that
// cannot play making nothing, the short overloads' defaults; and WebCamDevice's record.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Talvex/Bindings/Calls/ServicesCalls.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/WebCam.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"
#include "tests/support/AudioTestSignals.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/InternalCallDoubles.h"

namespace audiowrapperstest
{
using namespace KyrelEngine;
using KyrelEngine::AudioClip;
using KyrelEngine::AudioSource;
using KyrelEngine::GameObject;
using KyrelEngine::Object;
using KyrelEngine::Vector3;
namespace TimeCalls = TalvexICall::KyrelEngine_Time;

// What one PlayOneShot call received, apart from the source it was made on.
struct OneShotCall
{
    TalvexObject* clip;
    float volumeScale;
};
std::vector<OneShotCall> g_OneShots;
void RecordPlayOneShot(TalvexObject*, TalvexObject* clip, float volumeScale)
{
    g_OneShots.push_back({clip, volumeScale});
}

class AudioWrappers : public LiveObjectsTest
{
protected:
    // The time scale belongs to the running player and not to the test. Left at 0, it would hold
    // game time still for the tests that follow.
    void TearDown() override
    {
        TimeCalls::set_timeScale(1.0f);
        // A clip that a test has already destroyed is still in the list and is passed to the call
        // again.
        for (AudioClip* clip : m_Clips)
            Object_DestroyImmediate(clip);
        m_Clips.clear();
        LiveObjectsTest::TearDown();
    }
    // A mono 440 Hz clip of the length given.
    AudioClip* Tone(double seconds)
    {
        ::AudioClip* clip = static_cast<::AudioClip*>(CreateObjectByClassId(::AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        const std::vector<uint8_t> tone = audiotest::EncodeSine(440, 0.5f, seconds);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns one.
        EXPECT_TRUE(clip->InitFromMemory(tone.data(), tone.size(), false, false, 0, 20, 0));
        // The clip is built on the engine's side, while the wrappers take its managed object, so
        // the tests are handed that one.
        AudioClip* managed = static_cast<AudioClip*>(ObjectToScriptingObject(clip));
        m_Clips.push_back(managed);
        return managed;
    }
    AudioSource* Source()
    {
        GameObject* gameObject = GameObject_New(TalvexStringNew("source"));
        // Listed before the component is added, so the object is on record even if adding fails.
        m_Made.push_back(gameObject);
        return GameObject_AddComponent<AudioSource>(gameObject);
    }
    // The sources on the temporary one-shot objects.
    static std::vector<AudioSource*> OneShotSources()
    {
        // Searches the live objects anew on each call, so a test can watch the temporary object
        // appear and disappear. It is told apart from other sources by the name of its game
        // object.
        std::vector<AudioSource*> found;
        TalvexArrayOf<Object*>* sources = Object_FindObjectsOfType(TypeOf<AudioSource>());
        for (uintptr_t i = 0; i < TalvexArrayLength(sources); ++i)
        {
            AudioSource* source = static_cast<AudioSource*>(TalvexArrayGet(sources, intptr_t(i)));
            if (TalvexStringToUtf8(Object_get_name(Component_get_gameObject(source))) == kOneShotAudioObjectName)
                found.push_back(source);
        }
        return found;
    }

    // The clips made by Tone, kept for TearDown to destroy.
    TalvexGCVector<AudioClip*> m_Clips;
};

TEST_F(AudioWrappers, PlayClipAtPointMakesOneSourceAtThePointWithTheClip)
{
    AudioClip* clip = Tone(0.1);
    ASSERT_NEAR(AudioClip_get_length(clip), 0.1f, 1e-3f);
    // An object left over from an earlier test would spoil the count below, so there must be none
    // at the start.
    ASSERT_TRUE(OneShotSources().empty());
    AudioSource_PlayClipAtPoint(clip, Vector3{1, 2, 3});
    const std::vector<AudioSource*> made = OneShotSources();
    ASSERT_EQ(made.size(), 1u);
    AudioSource* source = made[0];
    EXPECT_EQ(TalvexArrayLength(GameObject_GetComponents<AudioSource>(Component_get_gameObject(source))), 1u);
    EXPECT_EQ(AudioSource_get_clip(source), clip);
    // The call gave no volume, so this is the overload's default.
    EXPECT_EQ(AudioSource_get_volume(source), 1.0f);
    EXPECT_TRUE(AudioSource_get_isPlaying(source));
    const Vector3 at = Transform_get_position(Component_get_transform(source));
    EXPECT_EQ(at.x, 1.0f);
    EXPECT_EQ(at.y, 2.0f);
    EXPECT_EQ(at.z, 3.0f);
    // Ten frames have to cover the clip's 0.1 seconds of game time, after which the object must be
    // gone.
    liveengine::RunFrames(10);
    EXPECT_TRUE(OneShotSources().empty());
}

// The object goes after the clip's length times the time scale of game time; at scale 0 at
// the next pass of delayed calls.
TEST_F(AudioWrappers, TheTemporaryObjectGoesAfterTheLengthAtTheTimeScale)
{
    AudioClip* clip = Tone(0.2);
    const float length = AudioClip_get_length(clip);
    // With the 0.2 second clip the expected delays are 0.2, 0.1 and 0 seconds of game time. At
    // scale 0.5 game time runs at half speed, so 0.1 of it still lasts the 0.2 real seconds that
    // the sound needs.
    for (float scale : {1.0f, 0.5f, 0.0f})
    {
        SCOPED_TRACE(scale);
        TimeCalls::set_timeScale(scale);
        // Lets a frame pass under the new scale before the starting time is read.
        liveengine::RunFrames(1);
        const float start = TimeCalls::get_time();
        AudioSource_PlayClipAtPoint(clip, Vector3{0, 0, 0}, 0.5f);
        ASSERT_EQ(OneShotSources().size(), 1u);
        EXPECT_EQ(AudioSource_get_volume(OneShotSources()[0]), 0.5f);
        int frames = 0;
        // The last game time at which the object was still seen. Together with the time it was
        // first found missing, this brackets the moment of destruction to one frame.
        float lastAlive = start;
        // The limit of 100 frames ends the loop if the object never goes, and the assertion after
        // it then reports the failure.
        while (!OneShotSources().empty() && frames < 100)
        {
            lastAlive = TimeCalls::get_time();
            liveengine::RunFrames(1);
            ++frames;
        }
        ASSERT_TRUE(OneShotSources().empty());
        const float gone = TimeCalls::get_time();
        const float delay = length * scale;
        // The object may not outlive its delay at the last sighting, nor be gone before the delay
        // is over. The small margin absorbs float rounding.
        EXPECT_LT(lastAlive - start, delay + 1e-4f);
        EXPECT_GE(gone - start, delay - 1e-4f);
        // At scale 0 game time stands still and both differences are 0, so only the frame count
        // can show that one pass was enough. Otherwise the object may be late by one frame of 0.02
        // seconds times the scale: at 0.5 it has to be gone by about 0.11.
        if (scale == 0.0f)
            EXPECT_EQ(frames, 1);
        else
            EXPECT_LE(gone - start, delay + 0.02f * scale + 1e-4f);
    }
}

TEST_F(AudioWrappers, AClipThatCannotPlayRaisesBeforeAnythingIsMade)
{
    AudioClip* destroyed = Tone(0.1);
    Object_DestroyImmediate(destroyed);
    // A null pointer and a managed object whose engine side is destroyed have to fail alike,
    // although the second pointer is not null.
    for (AudioClip* clip : {static_cast<AudioClip*>(nullptr), destroyed})
    {
        EXPECT_EQ(liveengine::RaisedBy([&] { AudioSource_PlayClipAtPoint(clip, Vector3{0, 0, 0}); }), "NullReferenceException: ");
        // The exception alone is not enough: a source made before the check would stay behind in
        // the scene.
        EXPECT_TRUE(OneShotSources().empty());
    }
    liveengine::RunFrames(1);
}

TEST_F(AudioWrappers, TheShortOverloadsSupplyTheirDefaults)
{
    AudioSource* source = Source();
    AudioClip* clip = Tone(0.1);
    {
        // The block limits the double to the PlayOneShot part. The Play calls after it are checked
        // by what they write to the console.
        InternalCallDoubles doubles;
        doubles.Install<"KyrelEngine.AudioSource::PlayOneShot", void(TalvexObject*, TalvexObject*, float)>(DoubleFunction(&RecordPlayOneShot));
        g_OneShots.clear();
        AudioSource_PlayOneShot(source, clip);
        ASSERT_EQ(g_OneShots.size(), 1u);
        EXPECT_EQ(g_OneShots[0].clip, clip);
        EXPECT_EQ(g_OneShots[0].volumeScale, 1.0f);
    }
    ConsoleCapture console;
    AudioSource_Play(source);
    // Checked before the second Play, since both calls write to the same capture and the warning
    // would be found from then on.
    EXPECT_EQ(console.Text().find("Delayed playback"), std::string::npos) << console.Text();
    // An explicit delay is what brings the warning, so the short form must not pass one on.
    AudioSource_Play(source, 44100);
    EXPECT_NE(console.Text().find("Delayed playback via the optional argument of Play is deprecated"), std::string::npos) << console.Text();
}

// The callbacks' native-function form: the reader fills the samples through the first
// element's address (null for a null array), the position arrives as it is; a clip without
// callbacks ignores both entry points.
std::vector<float*> g_ReaderCalls;
std::vector<int32_t> g_Positions;
// Notes the address it was given and writes only sample 1, so a non-null buffer must hold at least
// two floats.
void NativeReader(float* data)
{
    g_ReaderCalls.push_back(data);
    if (data != nullptr)
        data[1] = 0.5f;
}
void NativeSetPosition(int32_t position) { g_Positions.push_back(position); }

TEST_F(AudioWrappers, TheSampleCallbacksCallTheirNativeFunctions)
{
    AudioClip* clip = Tone(0.1);
    TalvexArrayOf<float>* samples = TalvexArrayNewOf<float>(4);
    g_ReaderCalls.clear();
    g_Positions.clear();
    // Neither callback is set yet, so both entry points must return without calling anything.
    AudioClip_InvokePCMReaderCallback_Internal(clip, samples);
    AudioClip_InvokePCMSetPositionCallback_Internal(clip, 7);
    EXPECT_TRUE(g_ReaderCalls.empty());
    EXPECT_TRUE(g_Positions.empty());

    clip->m_PCMReaderCallback = PCMReaderCallback_FromNativeFunction(&NativeReader);
    clip->m_PCMSetPositionCallback = PCMSetPositionCallback_FromNativeFunction(&NativeSetPosition);
    AudioClip_InvokePCMReaderCallback_Internal(clip, samples);
    // A null array does not suppress the call: the reader still runs and receives a null address.
    AudioClip_InvokePCMReaderCallback_Internal(clip, nullptr);
    AudioClip_InvokePCMSetPositionCallback_Internal(clip, 44100);
    ASSERT_EQ(g_ReaderCalls.size(), 2u);
    // The reader gets the address of the managed array's own elements and not of a copy, which is
    // why its 0.5 can be read back from index 1.
    EXPECT_EQ(g_ReaderCalls[0], reinterpret_cast<float*>(samples->Elements()));
    EXPECT_EQ(TalvexArrayGet(samples, 1), 0.5f);
    EXPECT_EQ(g_ReaderCalls[1], nullptr);
    EXPECT_EQ(g_Positions, std::vector<int32_t>{44100});
    // The clip lives on until TearDown, so the callbacks are taken off before the test ends.
    clip->m_PCMReaderCallback = nullptr;
    clip->m_PCMSetPositionCallback = nullptr;
}

// Strings need the managed runtime: the started player's.
class WebCamDeviceRecord : public LiveObjectsTest
{
};

TEST_F(WebCamDeviceRecord, FrontFacingIsBitZeroAndTheNameCrossesAsUtf8)
{
    // The values 2 and 3 show that only the lowest bit counts: 2 is non-zero yet not front facing,
    // and 3 is front facing with another bit set.
    const struct
    {
        int32_t flags;
        bool front;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}};
    for (const auto& test : cases)
    {
        WebCamDevice device{nullptr, test.flags};
        EXPECT_EQ(WebCamDevice_get_isFrontFacing(&device), test.front) << test.flags;
    }

    WebCamDevice unnamed{nullptr, 3};
    // A missing name stays null in both directions and does not become an empty string. The flags
    // cross whole, including the bit that the front-facing test ignores.
    WebCamDeviceNative native = WebCamDevice_ToNative(unnamed);
    EXPECT_EQ(native.m_Name, nullptr);
    EXPECT_EQ(native.m_Flags, 3);
    WebCamDevice back = WebCamDevice_FromNative(native);
    EXPECT_EQ(WebCamDevice_get_name(&back), nullptr);
    EXPECT_EQ(back.m_Flags, 3);

    // The two escaped bytes are one non-ASCII letter in UTF-8, so a conversion through any other
    // encoding would change the text.
    WebCamDevice named{TalvexStringNew("Kamera \xc3\xbc"), 1};
    native = WebCamDevice_ToNative(named);
    ASSERT_NE(native.m_Name, nullptr);
    EXPECT_STREQ(native.m_Name, "Kamera \xc3\xbc");
    // Converted back while the native name still exists, as the release below ends its life.
    back = WebCamDevice_FromNative(native);
    EXPECT_EQ(TalvexStringToUtf8(WebCamDevice_get_name(&back)), "Kamera \xc3\xbc");
    // Releasing also sets the record's pointer to null, so no stale name can be read from it
    // afterwards.
    WebCamDevice_ReleaseNative(native);
    EXPECT_EQ(native.m_Name, nullptr);
}
} // namespace audiowrapperstest
