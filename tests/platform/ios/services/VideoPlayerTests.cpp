// The video player over the movie stand-in, into Metal stand-in textures: readiness, the
// decoder following the player's clock, seeks, failures, volume, a second asset and the
// audio-route resume.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>
#include "platform/ios/services/VideoPlayer.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIApplication.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// The device and the clock are reached through globals because the callbacks handed to the host
// and the run loop capture nothing. This pointer owns nothing; the fixture's reference keeps the
// device alive.
mtl::Device* s_VideoDevice = nullptr;
// Time in seconds, moved only by the tests, so playback positions are exact and no test has to
// wait.
double s_VideoNow = 0;

struct CountingDelegate : VideoPlayerDelegate
{
    void onPlayerReady() override { ready++; }
    void onPlayerDidFinishPlayingVideo() override { finished++; }
    int ready = 0;
    int finished = 0;
};

class VideoPlayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        device = mtl::Ref<mtl::Device>::Adopt(new mtl::Device("video test"));
        s_VideoDevice = device.Get();
        VideoHostGraphics host;
        host.selectedRenderingAPI = [] { return 4; };
        host.metalDevice = [] { return s_VideoDevice; };
        SetVideoHostGraphics(host);
        // Must be back at 0 before the clock is installed, since the value is left over from the
        // previous test.
        s_VideoNow = 0;
        RunLoop::Main().SetClock([] { return s_VideoNow; });
        // Eight 4 x 2 frames, one a second; every byte of frame i is i + 1.
        path = "/tmp/kyrel-video-test-" + std::to_string(getpid()) + ".kmov";
        MovieHeader h;
        h.width = 4;
        h.height = 2;
        // Ten units make a second, so a duration of 80 is 8 s and the sample times 0, 10 up to 70
        // fall on whole seconds.
        h.timescale = 10;
        h.duration = 80;
        h.audioTracks = 1;
        std::vector<int64_t> times;
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < 8; i++)
        {
            times.push_back(i * 10);
            // 4 x 2 pixels of four bytes each. Values start at 1 so that FrameOf can use 0 for "no
            // texture".
            frames.push_back(std::vector<uint8_t>(4 * 2 * 4, uint8_t(i + 1)));
        }
        ASSERT_TRUE(MovieFile::WriteFile(path, h, times, frames));
        player.delegate = &delegate;
    }
    void TearDown() override
    {
        // The player is a member and outlives TearDown, so it has to let go of its buffers and
        // textures here, before the live-object counts below are taken.
        player.unloadPlayer();
        RunLoop::Main().Reset();
        RunLoop::Main().SetClock(nullptr);
        SetVideoHostGraphics(VideoHostGraphics());
        std::remove(path.c_str());
        s_VideoDevice = nullptr;
        // The device reference goes before the counts as well, because the fixture's own hold on
        // it would otherwise outlast the check for zero live objects.
        device = nullptr;
        EXPECT_EQ(CVLivePixelBufferCount(), 0);
        EXPECT_EQ(mtl::TotalLiveObjectCount(), 0) << mtl::DescribeLiveObjects();
    }

    // Brings the player to the state most tests start from. Running the loop between loading and
    // the readiness check is required, because readiness is delivered on the main queue. A failed
    // assertion leaves only this helper.
    void LoadAndPlayToTexture()
    {
        ASSERT_TRUE(player.loadVideo(NSURL{"file://" + path}));
        RunLoop::Main().RunUntilIdle();
        ASSERT_TRUE(player.readyToPlay());
        ASSERT_TRUE(player.playToTexture());
    }
    // The frame number a texture shows (0 for none).
    static int FrameOf(intptr_t texture)
    {
        if (texture == 0)
            return 0;
        uint8_t bgra[4];
        // Reads the single pixel at the origin, so four bytes are enough. The 16 is the length of
        // a full row, 4 pixels of 4 bytes. One byte then identifies the frame, as all bytes of a
        // frame are equal.
        reinterpret_cast<mtl::Texture*>(texture)->getBytes(bgra, 16, mtl::MakeRegion(0, 0, 0, 1, 1, 1), 0);
        return bgra[0];
    }

    mtl::Ref<mtl::Device> device;
    std::string path;
    CountingDelegate delegate;
    VideoPlayer player;
};
} // namespace

TEST_F(VideoPlayerTest, LoadingMakesThePlayerReadyWithSizeAndDuration)
{
    EXPECT_FALSE(player.setAudioVolume(0.5f)) << "not ready yet";
    ASSERT_TRUE(player.loadVideo(NSURL{"file://" + path}));
    EXPECT_EQ(delegate.ready, 0) << "readiness arrives on the main queue";
    RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(delegate.ready, 1);
    EXPECT_DOUBLE_EQ(player.videoWidth(), 4);
    EXPECT_FLOAT_EQ(player.durationSeconds(), 8.0f);
    EXPECT_TRUE(player.setAudioVolume(0.5f));
    ASSERT_EQ(player.player()->currentItem()->audioMix.size(), 1u);
    EXPECT_FLOAT_EQ(player.player()->currentItem()->audioMix[0].volume, 0.5f);
    EXPECT_TRUE(VideoPlayer::CanPlayToTexture(NSURL{"file://" + path}));
}

TEST_F(VideoPlayerTest, TwoRequestsAtOnePlayerTimeGiveOneTextureWithoutDecoding)
{
    LoadAndPlayToTexture();
    s_VideoNow = 0.5;
    const intptr_t first = player.curFrameTexture();
    const int decoded = player.trackOutput()->decodedSamples;
    // At 0.5 s the sample at 0 s is not later than the clock, so the decoder goes on to the one at
    // 1 s, which holds the value 2.
    EXPECT_EQ(FrameOf(first), 2) << "the decoder runs to the first sample later than the clock";
    EXPECT_EQ(player.curFrameTexture(), first);
    EXPECT_EQ(player.trackOutput()->decodedSamples, decoded);
}

TEST_F(VideoPlayerTest, SeeksMoveThePlayerNotTheDecoder)
{
    LoadAndPlayToTexture();
    s_VideoNow = 0.5;
    player.curFrameTexture();
    // Forward: 2.7 s at time scale 1 is 3 s; samples are read until one passes it.
    player.seekTo(2.7f);
    EXPECT_NEAR(CMTimeGetSeconds(player.player()->currentTime()), 3.0, 1e-9);
    // The clock stands at 3 s. Decoding continues past the samples at 2 s and 3 s and stops at 4
    // s, whose bytes are 5.
    EXPECT_EQ(FrameOf(player.curFrameTexture()), 5);
    // Backward: the next sample of the decoder's position, kept until the clock reaches it.
    player.seekTo(1.0f);
    // The decoder does not go back with the player. Its next sample is the one at 5 s, value 6,
    // although the clock now reads 1 s.
    EXPECT_EQ(FrameOf(player.curFrameTexture()), 6);
    // The clock moves to 3 s, still short of the 5 s sample on show, so the frame stays and the
    // decode count must not change.
    s_VideoNow += 2.0;
    const int decoded = player.trackOutput()->decodedSamples;
    EXPECT_EQ(FrameOf(player.curFrameTexture()), 6);
    EXPECT_EQ(player.trackOutput()->decodedSamples, decoded);
}

TEST_F(VideoPlayerTest, EndOfTheStreamFreesTheTextureAndTellsTheDelegate)
{
    LoadAndPlayToTexture();
    // Past the last sample at 7 s and the end at 8 s, so the decoder runs out without finding a
    // later sample.
    s_VideoNow = 9.0;
    EXPECT_EQ(player.curFrameTexture(), 0);
    EXPECT_EQ(delegate.finished, 1);
    s_VideoNow = 10.0;
    EXPECT_EQ(player.curFrameTexture(), 0);
}

TEST_F(VideoPlayerTest, NetworkURLPlaysToAViewButNotToATexture)
{
    ConsoleCapture console;
    const NSURL url{"http://example.invalid/movie.kmov"};
    EXPECT_FALSE(VideoPlayer::CanPlayToTexture(url));
    ASSERT_TRUE(player.loadVideo(url));
    RunLoop::Main().RunUntilIdle();
    ASSERT_TRUE(player.readyToPlay());
    // Succeeds even though no reader could be prepared. The failure shows only in the console
    // message and in the 0 returned for the texture.
    EXPECT_TRUE(player.playToTexture());
    EXPECT_EQ(console.Text(), "[prepareReader]Error: non-file url. no video to texture.\n");
    EXPECT_EQ(player.curFrameTexture(), 0);
    VideoPlayerView view;
    EXPECT_TRUE(player.playToView(&view));
    EXPECT_EQ(view.player.get(), player.player());
}

TEST_F(VideoPlayerTest, DamagedFileIsReportedAndNeverReady)
{
    // Replaces the movie written by SetUp at the same path, so TearDown still removes it.
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("KMOV but not much more", f);
    std::fclose(f);
    ConsoleCapture console;
    // Loading is accepted because the contents are examined later. The damage is reported once the
    // main loop has run.
    ASSERT_TRUE(player.loadVideo(NSURL{"file://" + path}));
    RunLoop::Main().RunUntilIdle();
    EXPECT_FALSE(player.readyToPlay());
    EXPECT_EQ(console.Text(), "[prepareAsset]Error: movie file shorter than its header\n");
    EXPECT_FALSE(player.playToTexture());
    EXPECT_FALSE(player.loadVideo(NSURL{""}));
}

TEST_F(VideoPlayerTest, SecondAssetReusesThePlayerAndIsReadyAgain)
{
    LoadAndPlayToTexture();
    AVPlayer* first = player.player();
    AVPlayerItem* firstItem = first->currentItem();
    // A plain path without the file scheme is accepted too. The delegate hears of readiness a
    // second time, and the existing player receives a new item.
    ASSERT_TRUE(player.loadVideo(NSURL{path}));
    RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(delegate.ready, 2);
    EXPECT_EQ(player.player(), first);
    EXPECT_NE(player.player()->currentItem(), firstItem);
}

TEST_F(VideoPlayerTest, PauseSurvivesAnAudioRouteChange)
{
    LoadAndPlayToTexture();
    // A route change while paused resumes playback once.
    player.pause();
    PostNotification(AVAudioSessionRouteChangeNotification, nullptr, nullptr);
    s_VideoNow = 0.5;
    // The request for a frame is what acts on the route change: it resumes playback and uses the
    // change up, so the flag reads false afterwards.
    player.curFrameTexture();
    EXPECT_TRUE(player.isPlaying());
    EXPECT_FALSE(VideoPlayerAudioRouteChanged());
    // A later pause holds over further requests.
    player.pause();
    s_VideoNow = 1.5;
    player.curFrameTexture();
    s_VideoNow = 2.5;
    player.curFrameTexture();
    EXPECT_FALSE(player.isPlaying());
    // So does one made after a change that found the player playing.
    player.resume();
    PostNotification(AVAudioSessionRouteChangeNotification, nullptr, nullptr);
    // This request uses up the change while the player is already playing. Were it still pending,
    // the next request would undo the pause that follows.
    player.curFrameTexture();
    player.pause();
    s_VideoNow = 3.0;
    player.curFrameTexture();
    EXPECT_FALSE(player.isPlaying());
}
