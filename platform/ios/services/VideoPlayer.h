#pragma once
// Plays a movie into a view (through the view's player) or into GPU textures: an asset
// reader decodes the video track in step with the player's clock and each decoded frame
// becomes a native texture through the video sampling routines. Loading is asynchronous; the
// delegate hears when the movie is ready and when it played to its end. Main thread only.
#include <memory>
#include <string>
#include "platform/ios/services/VideoSampling.h"
#include "substitutes/avfoundation/AVPlayer.h"

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void onPlayerReady() {}
    virtual void onPlayerDidFinishPlayingVideo() {}
};

// A view whose layer shows a player.
class VideoPlayerView
{
public:
    ~VideoPlayerView() { player = nullptr; }
    std::shared_ptr<AVPlayer> player;
};

class VideoPlayer
{
public:
    VideoPlayer();
    ~VideoPlayer();
    static bool CanPlayToTexture(const NSURL& url) { return url.isFileURL(); }

    bool loadVideo(const NSURL& url);
    bool playToView(VideoPlayerView* view) { return _play(view); }
    bool playToTexture() { return _play(nullptr); }
    // The native texture for the player's current time (0: none).
    intptr_t curFrameTexture();
    bool isPlaying() const;
    void pause();
    void resume();
    void rewind() { seekToTimestamp(kCMTimeZero); }
    void seekTo(float seconds) { seekToTimestamp(CMTimeMakeWithSeconds(seconds, 1)); }
    void seekToTimestamp(CMTime time);
    bool setAudioVolume(float volume);
    bool readyToPlay() const { return _playerReady; }
    double videoWidth() const { return _videoWidth; }
    double videoHeight() const { return _videoHeight; }
    CMTime duration() const { return _duration; }
    float durationSeconds() const;
    void unloadPlayer();

    VideoPlayerDelegate* delegate = nullptr;

    // For the tests.
    AVPlayer* player() const { return _player.get(); }
    AVAssetReaderTrackOutput* trackOutput() const { return _videoOut.get(); }

private:
    bool _play(VideoPlayerView* view);
    void prepareAsset(const std::shared_ptr<AVURLAsset>& asset);
    void onItemStatus(int status);
    void onCurrentItem(AVPlayerItem* item);
    void checkReadiness();
    void prepareReader();
    void cleanupCVTextureCache();
    void cleanupAssetReader();
    void cleanupPlayer();
    void reportError(const std::string& text, const char* category);

    std::shared_ptr<AVPlayerItem> _playerItem;
    std::shared_ptr<AVPlayer> _player;
    std::unique_ptr<AVAssetReader> _reader;
    std::unique_ptr<AVAssetReaderTrackOutput> _videoOut;
    CMSampleBufferRef _cmSampleBuffer = nullptr;
    CMVideoSampling _videoSampling;
    CMTime _duration = kCMTimeZero;
    CMTime _curTime = kCMTimeZero;
    CMTime _curFrameTimestamp = kCMTimeZero;
    CMTime _lastFrameTimestamp = kCMTimeZero;
    double _videoWidth = 0, _videoHeight = 0;
    bool _playerReady = false;
    bool _assetReady = false;
    bool _itemReady = false;
    bool _observingRoute = false;
    // Cleared when the player goes, so queued completions of an old load do nothing.
    std::shared_ptr<bool> _alive;
};

// The audio-route flag: set by a route change, cleared once playback was resumed after it.
bool VideoPlayerAudioRouteChanged();
