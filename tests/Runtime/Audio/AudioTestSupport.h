/*
 * Runs audio code in simulated time and reads the mixed sound back as samples. SetUp resets the
 * shared clock and log entries. StartManager must come before RunTo and FinishWav, since both use
 * the manager it stores. RunTo moves the clock and the manager together, and FinishWav stops the
 * kit and reads what it wrote. The clock and the entries are function-local statics, so hooks that
 * are plain functions reach them without a fixture pointer.
 */
#pragma once
// The audio fixture: the audio classes registered over the transform test environment, an audio
// manager in its slot writing a WAV file through the kit, a manual output clock, the log
// entries recorded, and helpers to make clips, sources and listeners and to run frames.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "tests/support/AudioTestSignals.h"
#include "tests/support/TransformTestSupport.h"

namespace audiofixture
{
struct LogEntry
{
    std::string message;
    int mode;
    int instanceID;
};
inline std::vector<LogEntry>& Entries()
{
    static std::vector<LogEntry> entries;
    return entries;
}
// Matches the stack trace hook's signature. The reference arguments are left untouched, so the
// hook records an entry without altering it.
inline void RecordLogEntry(const std::string& message, std::string&, std::string&, int, std::string&, int&, int mode, int instanceID)
{
    Entries().push_back(LogEntry{message, mode, instanceID});
}
// Returns a reference so that SetUp can reset the time and RunTo can advance it, while ReadClock
// gives the manager the value alone.
inline double& Clock()
{
    static double clock = 0;
    return clock;
}
inline double ReadClock()
{
    return Clock();
}

class AudioTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The static initializer runs the lambda once per process, in the first test's SetUp.
        // Registrations precede BuildClassTables, so a class a new test needs has to be added
        // above that call.
        static const bool registered = [] {
            SetClassCallbacks(Behaviour::kClassID, &Behaviour::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(AudioManager::kClassID, &AudioManager::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(AudioBehaviour::kClassID, &AudioBehaviour::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(AudioSource::kClassID, &AudioSource::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(AudioListener::kClassID, &AudioListener::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(AudioClip::kClassID, &AudioClip::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(AudioFilter::kClassID, &AudioFilter::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(AudioReverbFilter::kClassID, &AudioReverbFilter::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(AudioHighPassFilter::kClassID, &AudioHighPassFilter::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(AudioChorusFilter::kClassID, &AudioChorusFilter::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(AudioReverbZone::kClassID, &AudioReverbZone::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(AudioEchoFilter::kClassID, &AudioEchoFilter::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(AudioLowPassFilter::kClassID, &AudioLowPassFilter::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(AudioDistortionFilter::kClassID, &AudioDistortionFilter::RegisterClass, nullptr, nullptr, nullptr);
            // Bodies only mark objects moved by physics here: no physics module is started.
            SetClassCallbacks(Rigidbody::kClassID, &Rigidbody::RegisterClass, nullptr, nullptr, nullptr);
            xformtest::EnsureTransformTestEnvironment();
            BuildClassTables();
            return true;
        }();
        (void)registered;
        xformtest::StartTestMessageHandler();
        AudioSource::InitializeClass();
        AudioListener::InitializeClass();
        BuildMessageHandlerTables();
        // Emptied before the hook goes in, so a test sees no entries from the one before it.
        Entries().clear();
        SetStackTraceHook(&RecordLogEntry);
        Clock() = 0;
        AudioManager::SetOutputClock(&ReadClock);
        // Process ID and test name keep test processes running side by side from writing to the
        // same file.
        wavPath = testing::TempDir() + "/audio-" + std::to_string(getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
    }

    void TearDown() override
    {
        // IDs are collected rather than pointers because deleting one object can take others with
        // it, as a game object does its components. Looking each ID up again gives null for those
        // already gone.
        std::vector<int> leftovers;
        FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
        {
            Object* object = FindObjectById(instanceID);
            if (object != nullptr && object != manager)
                DeleteObject(object);
        }
        // The slot is emptied before the manager is deleted, so it does not hold a dangling
        // pointer. The manager goes last, after the sources and clips that were using it.
        SetManagerByIndex(ManagerContext::kAudioManager, nullptr);
        if (manager != nullptr)
            DeleteObject(manager);
        manager = nullptr;
        AudioManager::SetOutputClock(nullptr);
        audiokit::SetDefaultOutput(audiokit::kOutputNoSound);
        SetStackTraceHook(nullptr);
        std::remove(wavPath.c_str());
    }

    // A started manager writing the WAV file (or the no-sound output).
    AudioManager& StartManager(bool wav = true)
    {
        // The kit takes the default output when it starts, so it is set before AwakeAfterLoad and
        // put back to no sound afterwards. A kit started later then leaves this WAV file alone.
        audiokit::SetDefaultOutput(wav ? audiokit::kOutputWav : audiokit::kOutputNoSound, wavPath);
        manager = static_cast<AudioManager*>(CreateObjectByClassId(AudioManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kAudioManager, manager);
        manager->AwakeAfterLoad(kDefaultAwake);
        audiokit::SetDefaultOutput(audiokit::kOutputNoSound);
        return *manager;
    }

    // Frames of 0.02 s up to the time: each a fixed step and an update.
    void RunTo(double seconds)
    {
        // The target is an absolute time: RunTo(0.5) and then RunTo(1.0) runs 25 frames and 25
        // more. The 1e-9 absorbs rounding in the repeated 0.02 additions, which could otherwise
        // cause an extra frame.
        while (Clock() + 1e-9 < seconds)
        {
            Clock() += 0.02;
            manager->FixedUpdate();
            manager->Update();
        }
    }

    // Shutting the kit down first completes the file before it is read. The manager object itself
    // stays until TearDown.
    audiotest::WavSignal FinishWav()
    {
        manager->ShutdownKit();
        return audiotest::ReadWav(wavPath);
    }

    // The clip belongs to no game object; the sweep in TearDown deletes it.
    AudioClip& MakeClip(const std::vector<uint8_t>& bytes, bool is3D = false, int stream = 0, int type = 20)
    {
        AudioClip* clip = static_cast<AudioClip*>(CreateObjectByClassId(AudioClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        clip->InitFromMemory(bytes.data(), bytes.size(), is3D, false, stream, type, 0);
        return *clip;
    }

    // The position is set before the component is added, so the source already wakes in its place.
    // With play on awake off, the test decides when it starts.
    AudioSource& MakeSource(AudioClip* clip, const Vector3f& position = Vector3f(0, 0, 0), const char* name = "source")
    {
        GameObject& go = xformtest::MakeGameObject(name);
        go.GetTransform()->SetPosition(position);
        AudioSource& source = static_cast<AudioSource&>(xformtest::AddComponent(go, AudioSource::kClassID));
        source.SetPlayOnAwake(false);
        source.SetAudioClip(clip);
        return source;
    }

    // A component of the class on the game object, awake (and enabled when the object is).
    template<class T>
    T& Add(Component& beside)
    {
        // The cast relies on T::kClassID naming T itself, so T must be a component class with its
        // own registered ID.
        return static_cast<T&>(xformtest::AddComponent(*beside.GetGameObject(), T::kClassID));
    }

    AudioListener& MakeListener(const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject& go = xformtest::MakeGameObject("listener");
        go.GetTransform()->SetPosition(position);
        return static_cast<AudioListener&>(xformtest::AddComponent(go, AudioListener::kClassID));
    }

    // Compares the whole mode value, not single bits, and keeps the order in which the entries
    // were logged.
    std::vector<std::string> Messages(int mode) const
    {
        std::vector<std::string> out;
        for (const LogEntry& e : Entries())
            if (e.mode == mode)
                out.push_back(e.message);
        return out;
    }

    // Null until StartManager runs; TearDown accepts null for tests that never start one.
    AudioManager* manager = nullptr;
    std::string wavPath;
};
} // namespace audiofixture
