#pragma once
// Movie playback: assets over our movie files (MovieFile.h), items, a player whose clock is
// the main run loop's, and an asset reader that decodes the video track into sample buffers.
// A URL that is not a file URL makes an asset that plays (to a view) but cannot be read. Key
// loading completes at once on the caller's thread (the callers move the completion to the
// main queue themselves). Opens no network connection. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "substitutes/avfoundation/AVCapture.h"
#include "substitutes/avfoundation/MovieFile.h"

struct NSURL
{
    std::string string;
    // "file://" URLs and plain absolute paths.
    bool isFileURL() const;
    std::string path() const;
};

enum AVKeyValueStatus
{
    AVKeyValueStatusUnknown = 0,
    AVKeyValueStatusLoading = 1,
    AVKeyValueStatusLoaded = 2,
    AVKeyValueStatusFailed = 3,
};

struct AVAssetTrack
{
    int trackID = 0;
    bool isVideo = false;
    double naturalWidth = 0, naturalHeight = 0;
};

class AVURLAsset
{
public:
    // Null for an empty URL.
    static std::shared_ptr<AVURLAsset> URLAssetWithURL(const NSURL& url);
    void loadValuesAsynchronouslyForKeys(const std::vector<std::string>& keys, std::function<void()> completion);
    int statusOfValueForKey(const std::string& key, std::string* error) const;
    bool playable() const { return m_Playable; }
    const NSURL& URL() const { return m_URL; }
    std::vector<AVAssetTrack> tracksWithMediaTypeVideo() const;
    std::vector<AVAssetTrack> tracksWithMediaTypeAudio() const;
    CMTime duration() const;
    // The decoded movie (null for a URL that is not a file).
    const MovieFile* movie() const { return m_Movie.get(); }

private:
    NSURL m_URL;
    std::unique_ptr<MovieFile> m_Movie;
    std::string m_Error;
    bool m_Loaded = false;
    bool m_Playable = false;
};

struct AVAudioMixInputParameters
{
    int trackID = 0;
    float volume = 1.0f;
    CMTime time;
};

enum AVPlayerItemStatus
{
    AVPlayerItemStatusUnknown = 0,
    AVPlayerItemStatusReadyToPlay = 1,
    AVPlayerItemStatusFailed = 2,
};

class AVPlayerItem
{
public:
    explicit AVPlayerItem(std::shared_ptr<AVURLAsset> asset) : asset(std::move(asset)) {}
    std::shared_ptr<AVURLAsset> asset;
    int status = AVPlayerItemStatusUnknown;
    std::string error;
    std::vector<AVAudioMixInputParameters> audioMix;
    CMTime duration() const { return asset->duration(); }
    // "status" observation: called with the new status (at once with the current one too).
    std::function<void(int)> statusObserver;
    // The end notification.
    std::function<void()> didPlayToEnd;
};

class AVPlayer
{
public:
    explicit AVPlayer(std::shared_ptr<AVPlayerItem> item);
    ~AVPlayer();
    AVPlayerItem* currentItem() const { return m_Item.get(); }
    void replaceCurrentItemWithPlayerItem(std::shared_ptr<AVPlayerItem> item);
    // "currentItem" observation: called with the new item (at once with the current one).
    void observeCurrentItem(std::function<void(AVPlayerItem*)> observer);
    void play() { setRate(1.0f); }
    void pause() { setRate(0.0f); }
    float rate() const { return m_Rate; }
    void setRate(float rate);
    CMTime currentTime();
    void seekToTime(CMTime time);
    bool allowsExternalPlayback = true;
    int seekCount = 0;

private:
    void BecomeCurrent();
    std::shared_ptr<AVPlayerItem> m_Item;
    std::function<void(AVPlayerItem*)> m_ItemObserver;
    float m_Rate = 0;
    double m_BaseSeconds = 0; // player time at m_BaseClock
    double m_BaseClock = 0;
    bool m_EndSent = false;
    std::shared_ptr<bool> m_Alive;
};

enum AVAssetReaderStatus
{
    AVAssetReaderStatusUnknown = 0,
    AVAssetReaderStatusReading = 1,
    AVAssetReaderStatusCompleted = 2,
    AVAssetReaderStatusFailed = 3,
    AVAssetReaderStatusCancelled = 4,
};

class AVAssetReaderTrackOutput
{
public:
    uint32_t pixelFormat = kCVPixelFormatType_32BGRA;
    bool alwaysCopiesSampleData = true;
    // The next sample (owned by the caller), or null at the end.
    CMSampleBufferRef copyNextSampleBuffer();
    int decodedSamples = 0;

private:
    friend class AVAssetReader;
    class AVAssetReader* m_Reader = nullptr;
    uint32_t m_Next = 0;
};

class AVAssetReader
{
public:
    // Null with an error for an asset without a readable movie.
    static std::unique_ptr<AVAssetReader> assetReaderWithAsset(std::shared_ptr<AVURLAsset> asset, std::string* error);
    ~AVAssetReader();
    CMTime timeRangeStart;
    CMTime timeRangeDuration;
    bool canAddOutput(AVAssetReaderTrackOutput* output) const;
    void addOutput(AVAssetReaderTrackOutput* output);
    bool startReading();
    void cancelReading();
    int status = AVAssetReaderStatusUnknown;
    std::string error;

private:
    friend class AVAssetReaderTrackOutput;
    std::shared_ptr<AVURLAsset> m_Asset;
    AVAssetReaderTrackOutput* m_Output = nullptr;
};

// The audio session's route-change notification name.
extern const char* const AVAudioSessionRouteChangeNotification;
