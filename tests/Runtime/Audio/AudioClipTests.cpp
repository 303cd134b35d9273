// When a clip makes its sound: a decoded clip that gave its bytes away is read again from its
// file when the kit restarts, and a clip whose sound failed is not made again at every play.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "tests/Runtime/Audio/AudioTestSupport.h"
#include "tests/support/AudioTestSignals.h"
#include "tools/lib/SerializedFileWriter.h"

namespace audiocliptest
{
using audiofixture::AudioTest;

std::vector<uint8_t> Tone(double seconds)
{
    return audiotest::EncodeSine(440, 0.5f, seconds);
}

size_t CreateSoundCalls(const std::vector<std::string>& calls)
{
    size_t count = 0;
    for (const std::string& call : calls)
        count += call.rfind("createSound", 0) == 0 ? 1 : 0;
    return count;
}

TEST_F(AudioTest, ADecodedClipIsReadAgainFromItsFileWhenTheKitRestarts)
{
    char folder[] = "/tmp/kyrel-audioclip-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string path = std::string(folder) + "/clips.bytes";
    {
        // Made before the kit starts, the clip keeps its bytes for the file.
        AudioClip& source = MakeClip(Tone(0.5));
        ASSERT_FALSE(source.GetAudioData().empty());
        SerializedFileWriter writer;
        writer.AddObject(1, source);
        ASSERT_TRUE(writer.WriteToFile(path));
        DeleteObject(&source);
    }
    CreatePersistentManager();
    StartManager(false);
    AudioClip* clip = static_cast<AudioClip*>(GetPersistentManager().ReadObject(GetPersistentManager().GetInstanceIdForPath(path, 1)));
    ASSERT_NE(nullptr, clip);
    EXPECT_TRUE(clip->GetAudioData().empty()); // decoded into a sample at its awake
    ASSERT_NE(nullptr, clip->GetSound());

    manager->RestartKit();
    EXPECT_NE(nullptr, clip->GetSound());
    EXPECT_NEAR(0.5f, clip->GetLength(), 0.001f);
    AudioSource& player = MakeSource(clip);
    player.Play(0);
    RunTo(0.1);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(Messages(kLogModeError).empty());

    DeleteObject(&player);
    DeleteObject(clip);
    DestroyPersistentManager();
    DeleteFileOrDirectory(folder);
}

TEST_F(AudioTest, AClipWhoseSoundFailedIsNotMadeAgainAtEachPlay)
{
    StartManager(false);
    std::vector<uint8_t> damaged = Tone(0.2);
    damaged.resize(30);
    AudioClip& broken = MakeClip(damaged);
    EXPECT_EQ(nullptr, broken.GetSound());
    AudioSource& source = MakeSource(&broken);
    manager->GetSystem()->setCallRecording(true);
    source.Play(0);
    source.Play(0);
    EXPECT_EQ(0u, CreateSoundCalls(manager->GetSystem()->takeRecordedCalls()));
    EXPECT_FALSE(source.IsPlaying());
}
} // namespace audiocliptest
