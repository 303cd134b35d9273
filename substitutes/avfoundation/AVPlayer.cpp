/*
 * Plays and reads movies without a real media pipeline. An AVURLAsset opens a local file as a
 * MovieFile when its values are loaded, while other URLs count as playable with no movie behind
 * them. AVPlayer decodes nothing: it computes its position from the main loop's clock and the
 * rate, and reports readiness and the end of the item through callbacks. AVAssetReader takes the
 * other path, handing the opened movie's frames one by one to its single track output as sample
 * buffers.
 */
#include "substitutes/avfoundation/AVPlayer.h"
#include <cmath>
#include <cstring>
#include "substitutes/uikit/RunLoop.h"

const char* const AVAudioSessionRouteChangeNotification = "AVAudioSessionRouteChangeNotification";

bool NSURL::isFileURL() const
{
    return string.rfind("file://", 0) == 0 || (!string.empty() && string[0] == '/');
}

std::string NSURL::path() const
{
    return string.rfind("file://", 0) == 0 ? string.substr(7) : string;
}

std::shared_ptr<AVURLAsset> AVURLAsset::URLAssetWithURL(const NSURL& url)
{
    if (url.string.empty())
        return nullptr;
    std::shared_ptr<AVURLAsset> asset(new AVURLAsset());
    asset->m_URL = url;
    return asset;
}

void AVURLAsset::loadValuesAsynchronouslyForKeys(const std::vector<std::string>&, std::function<void()> completion)
{
    if (!m_Loaded)
    {
        // Set before the attempt, so a file that failed to open is not tried again; later calls
        // just run the completion.
        m_Loaded = true;
        if (m_URL.isFileURL())
        {
            m_Movie.reset(new MovieFile());
            // A null movie is the mark of failure that the status, the player and the reader all
            // test.
            if (!m_Movie->Open(m_URL.path(), &m_Error))
                m_Movie.reset();
            m_Playable = m_Movie != nullptr;
        }
        else
        {
            // A stream plays to a view; nothing of it is fetched here.
            m_Playable = true;
        }
    }
    // Called before this method returns, so the caller must be ready for its completion to run
    // inside the call.
    if (completion)
        completion();
}

int AVURLAsset::statusOfValueForKey(const std::string& key, std::string* error) const
{
    if (!m_Loaded)
        return AVKeyValueStatusUnknown;
    // Only the tracks key reports the failed open; other keys answer loaded once loading has run.
    if (key == "tracks" && m_URL.isFileURL() && m_Movie == nullptr)
    {
        if (error != nullptr)
            *error = m_Error;
        return AVKeyValueStatusFailed;
    }
    return AVKeyValueStatusLoaded;
}

std::vector<AVAssetTrack> AVURLAsset::tracksWithMediaTypeVideo() const
{
    AVAssetTrack t;
    t.trackID = 1;
    t.isVideo = true;
    if (m_Movie != nullptr)
    {
        t.naturalWidth = m_Movie->header().width;
        t.naturalHeight = m_Movie->header().height;
    }
    // One video track is listed even without a movie; its size is then left at the defaults.
    return {t};
}

std::vector<AVAssetTrack> AVURLAsset::tracksWithMediaTypeAudio() const
{
    std::vector<AVAssetTrack> tracks;
    const uint32_t count = m_Movie != nullptr ? m_Movie->header().audioTracks : 0;
    for (uint32_t i = 0; i < count && i < 16; i++)
    {
        AVAssetTrack t;
        // Ids continue after the video track's 1, so three audio tracks get 2, 3 and 4. The cap of
        // 16 bounds the list whatever count the header holds.
        t.trackID = int(2 + i);
        tracks.push_back(t);
    }
    return tracks;
}

CMTime AVURLAsset::duration() const
{
    // A valid zero, not an invalid time; currentTime takes an end of 0 as no end to stop at.
    if (m_Movie == nullptr)
        return CMTimeMake(0, 1);
    return CMTimeMake(m_Movie->header().duration, m_Movie->header().timescale);
}

AVPlayer::AVPlayer(std::shared_ptr<AVPlayerItem> item) : m_Alive(std::make_shared<bool>(true))
{
    m_BaseClock = RunLoop::Main().Now();
    replaceCurrentItemWithPlayerItem(std::move(item));
}

AVPlayer::~AVPlayer()
{
    *m_Alive = false;
}

void AVPlayer::replaceCurrentItemWithPlayerItem(std::shared_ptr<AVPlayerItem> item)
{
    m_Item = std::move(item);
    m_BaseSeconds = 0;
    m_BaseClock = RunLoop::Main().Now();
    m_EndSent = false;
    // The observer is told of the change before the new item's status is decided, and gets null
    // when the item was removed.
    if (m_ItemObserver)
        m_ItemObserver(m_Item.get());
    BecomeCurrent();
}

void AVPlayer::BecomeCurrent()
{
    if (!m_Item)
        return;
    // The item learns whether it can play on a later turn of the main loop.
    std::weak_ptr<AVPlayerItem> weak = m_Item;
    // With the weak item and this shared flag, the pending block neither keeps the item alive nor
    // reports for a player that is gone.
    std::shared_ptr<bool> alive = m_Alive;
    RunLoop::Main().Post([weak, alive]() {
        std::shared_ptr<AVPlayerItem> item = weak.lock();
        // An item already judged is skipped, so putting it back in a player does not repeat its
        // status callback.
        if (!*alive || !item || item->status != AVPlayerItemStatusUnknown)
            return;
        // A file needs its opened movie by the time this block runs, or the item fails.
        const bool readable = !item->asset->URL().isFileURL() || item->asset->movie() != nullptr;
        item->status = readable ? AVPlayerItemStatusReadyToPlay : AVPlayerItemStatusFailed;
        if (!readable)
            item->error = "The file could not be read.";
        if (item->statusObserver)
            item->statusObserver(item->status);
    });
}

void AVPlayer::observeCurrentItem(std::function<void(AVPlayerItem*)> observer)
{
    m_ItemObserver = std::move(observer);
    if (m_ItemObserver)
        m_ItemObserver(m_Item.get());
}

void AVPlayer::setRate(float rate)
{
    const double now = RunLoop::Main().Now();
    // Banks the time played at the old rate before switching. From base 4 s, pausing after 2 s at
    // rate 1 stores 6 s, and rate 0 then holds it there.
    m_BaseSeconds += (now - m_BaseClock) * double(m_Rate);
    m_BaseClock = now;
    m_Rate = rate;
}

CMTime AVPlayer::currentTime()
{
    double seconds = m_BaseSeconds + (RunLoop::Main().Now() - m_BaseClock) * double(m_Rate);
    if (m_Item)
    {
        const double end = CMTimeGetSeconds(m_Item->duration());
        // The end is noticed only when someone asks for the time, so didPlayToEnd depends on
        // currentTime being polled.
        if (end > 0 && seconds >= end)
        {
            seconds = end;
            if (!m_EndSent)
            {
                // Set before the callback, so a currentTime call made inside it does not send the
                // end twice. A seek clears it and lets the end be reported again.
                m_EndSent = true;
                if (m_Item->didPlayToEnd)
                    m_Item->didPlayToEnd();
            }
        }
    }
    return CMTimeMakeWithSeconds(seconds, 600);
}

void AVPlayer::seekToTime(CMTime time)
{
    seekCount++;
    // An invalid time seeks to the start, since it converts to 0 seconds. The rate is kept.
    m_BaseSeconds = CMTimeGetSeconds(time);
    m_BaseClock = RunLoop::Main().Now();
    m_EndSent = false;
}

CMSampleBufferRef AVAssetReaderTrackOutput::copyNextSampleBuffer()
{
    if (m_Reader == nullptr || m_Reader->status != AVAssetReaderStatusReading)
        return nullptr;
    const MovieFile* movie = m_Reader->m_Asset->movie();
    if (movie == nullptr || m_Next >= movie->header().frameCount)
    {
        // Running out of frames is what completes the reader; further calls return null at the
        // status check above.
        m_Reader->status = AVAssetReaderStatusCompleted;
        return nullptr;
    }
    const MovieHeader& h = movie->header();
    // The pixels are copied as one block, so the rows must be packed with no padding.
    CVPixelBufferRef image = CVPixelBufferCreateWithRowBytes(int(h.width), int(h.height), size_t(h.width) * 4);
    std::memcpy(image->bytes.data(), movie->FramePixels(m_Next), movie->frameBytes());
    CMSampleBufferRef sample = new CMSampleBuffer(image, CMTimeMake(movie->FrameTime(m_Next), h.timescale));
    CVPixelBufferRelease(image);
    m_Next++;
    decodedSamples++;
    // The caller owns the returned sample and must release it; the sample holds the image.
    return sample;
}

std::unique_ptr<AVAssetReader> AVAssetReader::assetReaderWithAsset(std::shared_ptr<AVURLAsset> asset, std::string* error)
{
    if (!asset || asset->movie() == nullptr)
    {
        if (error != nullptr)
            *error = "Cannot Open";
        return nullptr;
    }
    std::unique_ptr<AVAssetReader> reader(new AVAssetReader());
    reader->m_Asset = std::move(asset);
    return reader;
}

AVAssetReader::~AVAssetReader()
{
    // An output may outlive its reader; with the link cleared it returns null instead of following
    // a dead pointer.
    if (m_Output != nullptr)
        m_Output->m_Reader = nullptr;
}

bool AVAssetReader::canAddOutput(AVAssetReaderTrackOutput* output) const
{
    // Takes one output, before reading starts, and only in BGRA, the layout the frames are copied
    // in.
    return output != nullptr && m_Output == nullptr && status == AVAssetReaderStatusUnknown && output->pixelFormat == kCVPixelFormatType_32BGRA;
}

void AVAssetReader::addOutput(AVAssetReaderTrackOutput* output)
{
    if (!canAddOutput(output))
        return;
    m_Output = output;
    output->m_Reader = this;
    output->m_Next = 0;
}

bool AVAssetReader::startReading()
{
    // A reader starts once. Calling again while it is reading marks it failed, and its output then
    // delivers nothing more.
    if (status != AVAssetReaderStatusUnknown || m_Output == nullptr)
    {
        error = "Cannot start reading";
        status = AVAssetReaderStatusFailed;
        return false;
    }
    status = AVAssetReaderStatusReading;
    return true;
}

void AVAssetReader::cancelReading()
{
    // A completed or failed reader keeps its status. Cancelling before the start also rules out a
    // later startReading.
    if (status == AVAssetReaderStatusReading || status == AVAssetReaderStatusUnknown)
        status = AVAssetReaderStatusCancelled;
}
