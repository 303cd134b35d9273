/*
 * Plays a video either into a view or as a series of textures. loadVideo starts an asynchronous
 * load, prepareAsset builds the item and the player, and checkReadiness announces the player once
 * both the current item and the item's status have been reported. Only then does _play start
 * playback; without a view it also opens an asset reader, from which curFrameTexture pulls frames
 * to match the player's clock. Callbacks hold a bare pointer to the player, so each teardown step
 * detaches them before letting go of its object.
 */
#include "platform/ios/services/VideoPlayer.h"
#include "Runtime/Log/LogAssert.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIApplication.h"

namespace
{
// One flag for all players: the first one whose curFrameTexture handles the change clears it for
// the others too.
bool s_AudioRouteChanged = false;

void OnAudioRouteChanged(void*, const char*, const void*, const void*)
{
    s_AudioRouteChanged = true;
}
} // namespace

bool VideoPlayerAudioRouteChanged()
{
    return s_AudioRouteChanged;
}

VideoPlayer::VideoPlayer() : _alive(std::make_shared<bool>(true)) {}

// The flag goes down first, so an asset that finishes loading later finds it false and leaves the
// deleted player alone.
VideoPlayer::~VideoPlayer()
{
    *_alive = false;
    unloadPlayer();
}

void VideoPlayer::reportError(const std::string& text, const char* category)
{
    PrintToConsole("[%s]Error: %s\n", category, text.c_str());
}

// True means only that loading has begun; failures found later are printed, not returned.
bool VideoPlayer::loadVideo(const NSURL& url)
{
    std::shared_ptr<AVURLAsset> asset = AVURLAsset::URLAssetWithURL(url);
    if (!asset)
        return false;
    std::shared_ptr<bool> alive = _alive;
    asset->loadValuesAsynchronouslyForKeys({"tracks", "playable"}, [this, alive, asset]() {
        // The work is posted to the main run loop, so the flag is tested there, just before the
        // player is used, and not when the load completes.
        RunLoop::Main().Post([this, alive, asset]() {
            if (*alive)
                prepareAsset(asset);
        });
    });
    return true;
}

void VideoPlayer::prepareAsset(const std::shared_ptr<AVURLAsset>& asset)
{
    // Both keys are checked for failure before playable() is asked, since its answer counts only
    // once the key has loaded.
    for (const char* key : {"tracks", "playable"})
    {
        std::string error;
        if (asset->statusOfValueForKey(key, &error) == AVKeyValueStatusFailed)
        {
            reportError(error, "prepareAsset");
            return;
        }
    }
    if (!asset->playable())
    {
        reportError("Item cannot be played", "prepareAsset");
        return;
    }
    if (_playerItem)
    {
        // The player may still hold the old item, so dropping this reference alone would not stop
        // its callbacks.
        _playerItem->statusObserver = nullptr;
        _playerItem->didPlayToEnd = nullptr;
        _playerItem.reset();
    }
    // The new item is not ready until its own status says so (else the old item's readiness
    // would announce it early, and twice).
    _assetReady = false;
    _playerReady = false;
    _playerItem = std::make_shared<AVPlayerItem>(asset);
    _playerItem->statusObserver = [this](int status) { onItemStatus(status); };
    _playerItem->didPlayToEnd = [this]() {
        if (delegate != nullptr)
            delegate->onPlayerDidFinishPlayingVideo();
    };
    // The player is kept from one load to the next, so its observers are added only once.
    if (!_player)
    {
        _player = std::make_shared<AVPlayer>(_playerItem);
        _player->observeCurrentItem([this](AVPlayerItem* item) { onCurrentItem(item); });
        _player->allowsExternalPlayback = false;
        AddNotificationObserver(this, AVAudioSessionRouteChangeNotification, &OnAudioRouteChanged);
        _observingRoute = true;
    }
    // A reused player still has the previous item and gets the new one; a player just made with
    // the item is only rewound.
    if (_player->currentItem() != _playerItem.get())
        _player->replaceCurrentItemWithPlayerItem(_playerItem);
    else
        _player->seekToTime(kCMTimeZero);
}

void VideoPlayer::onCurrentItem(AVPlayerItem* item)
{
    if (item == nullptr)
        return;
    _itemReady = true;
    checkReadiness();
}

void VideoPlayer::onItemStatus(int status)
{
    if (status == AVPlayerItemStatusFailed)
    {
        reportError(_playerItem ? _playerItem->error : std::string(), "prepareAsset");
        return;
    }
    if (status != AVPlayerItemStatusReadyToPlay || !_playerItem)
        return;
    const std::vector<AVAssetTrack> video = _playerItem->asset->tracksWithMediaTypeVideo();
    // Without a video track the size stays as it was.
    if (!video.empty())
    {
        _videoWidth = video[0].naturalWidth;
        _videoHeight = video[0].naturalHeight;
    }
    _duration = _playerItem->duration();
    _assetReady = true;
    checkReadiness();
}

// The two reports may come in either order; whichever comes second finds both flags set and makes
// the announcement.
void VideoPlayer::checkReadiness()
{
    if (_itemReady && _assetReady)
    {
        _playerReady = true;
        if (delegate != nullptr)
            delegate->onPlayerReady();
    }
}

bool VideoPlayer::_play(VideoPlayerView* view)
{
    if (!_playerReady)
        return false;
    // A view shows the player's own output. Without one a reader is set up for textures; if that
    // fails, the error is printed and playback still starts.
    if (view != nullptr)
        view->player = _player;
    else
        prepareReader();
    _curFrameTimestamp = _lastFrameTimestamp = kCMTimeZero;
    _player->play();
    return true;
}

void VideoPlayer::prepareReader()
{
    if (!_playerReady)
        return;
    cleanupAssetReader();
    std::shared_ptr<AVURLAsset> asset = _playerItem->asset;
    // An asset reader works on local files only, so a streamed video yields no textures.
    if (!asset->URL().isFileURL())
    {
        reportError("non-file url. no video to texture.", "prepareReader");
        return;
    }
    std::string error;
    _reader = AVAssetReader::assetReaderWithAsset(asset, &error);
    if (!_reader)
    {
        reportError(error, "prepareReader");
        return;
    }
    _reader->timeRangeStart = kCMTimeZero;
    _reader->timeRangeDuration = _duration;
    _videoOut = std::make_unique<AVAssetReaderTrackOutput>();
    _videoOut->pixelFormat = kCVPixelFormatType_32BGRA;
    // Lets the output hand over its sample data without a copy; such buffers must be treated as
    // read-only.
    _videoOut->alwaysCopiesSampleData = false;
    if (!_reader->canAddOutput(_videoOut.get()))
    {
        reportError("canAddOutput returned false", "prepareReader");
        return;
    }
    _reader->addOutput(_videoOut.get());
    if (_reader->startReading())
    {
        // Ends the sampling of an earlier run and releases its last buffer before sampling starts
        // anew.
        cleanupCVTextureCache();
        StartVideoSampling(&_videoSampling);
    }
    else
    {
        reportError(_reader->error, "prepareReader");
    }
}

intptr_t VideoPlayer::curFrameTexture()
{
    if (!_reader)
        return 0;
    intptr_t result = CurrentVideoSamplingTexture(&_videoSampling);
    const CMTime now = _player ? _player->currentTime() : kCMTimeZero;
    // After an audio route change the system pauses playback: it is resumed once and the flag
    // cleared (also when it was still playing), so that a pause made later holds.
    if (s_AudioRouteChanged && _player)
    {
        if (_player->rate() == 0.0f)
            _player->setRate(1.0f);
        s_AudioRouteChanged = false;
    }
    // While the clock stands still, or once the reader has stopped, the last texture is returned
    // again.
    if (CMTimeCompare(now, _curTime) == 0 || _reader->status != AVAssetReaderStatusReading)
        return result;
    _curTime = now;
    // Reads on until a frame lies past the clock, dropping those before it. With frames at 0,
    // 0.033 and 0.067 s and the clock at 0.05, all three are read and the last is kept. At 0.06
    // that frame is still ahead, so nothing is read and the same texture is returned.
    while (_reader->status == AVAssetReaderStatusReading)
    {
        if (CMTimeCompare(_curFrameTimestamp, _curTime) > 0)
            break;
        // Each copied buffer is owned here and has to be released before the pointer is
        // overwritten, so at most one is held.
        if (_cmSampleBuffer != nullptr)
            CMSampleBufferRelease(_cmSampleBuffer);
        _cmSampleBuffer = _videoOut->copyNextSampleBuffer();
        // No further buffer means the reader has ended or failed; sampling is stopped and 0 tells
        // the caller there is no texture.
        if (_cmSampleBuffer == nullptr)
        {
            cleanupCVTextureCache();
            return 0;
        }
        _curFrameTimestamp = CMSampleBufferGetPresentationTimeStamp(_cmSampleBuffer);
    }
    if (CMTimeCompare(_lastFrameTimestamp, _curFrameTimestamp) >= 0)
        return result;
    _lastFrameTimestamp = _curFrameTimestamp;
    int w = 0, h = 0;
    result = SampleVideoFrame(&_videoSampling, _cmSampleBuffer, &w, &h);
    _videoWidth = w;
    _videoHeight = h;
    return result;
}

bool VideoPlayer::isPlaying() const
{
    return _playerReady && _player && _player->rate() != 0.0f;
}

void VideoPlayer::pause()
{
    // _playerReady is set only after the player has reported an item, and unloadPlayer clears
    // both, so _player needs no check of its own.
    if (_playerReady && _player->rate() != 0.0f)
        _player->pause();
}

void VideoPlayer::resume()
{
    if (_playerReady && _player->rate() == 0.0f)
        _player->play();
}

void VideoPlayer::seekToTimestamp(CMTime time)
{
    if (_player)
        _player->seekToTime(time);
    // The reader itself is not moved. After a forward seek the next curFrameTexture reads through
    // the frames in between until it passes the new time.
    _curFrameTimestamp = _lastFrameTimestamp = time;
}

bool VideoPlayer::setAudioVolume(float volume)
{
    if (!_playerReady)
        return false;
    std::vector<AVAudioMixInputParameters> mix;
    for (const AVAssetTrack& track : _playerItem->asset->tracksWithMediaTypeAudio())
    {
        AVAudioMixInputParameters p;
        p.trackID = track.trackID;
        p.volume = volume;
        p.time = kCMTimeZero;
        mix.push_back(p);
    }
    // Replaces the whole mix, with one entry for each audio track. The mix belongs to this item,
    // so the volume has to be set again after another load.
    _playerItem->audioMix = mix;
    return true;
}

float VideoPlayer::durationSeconds() const
{
    // Bit 1 of the flags marks a valid CMTime; an invalid duration counts as 0.
    return (_duration.flags & 1) ? float(CMTimeGetSeconds(_duration)) : 0.0f;
}

void VideoPlayer::cleanupCVTextureCache()
{
    if (_cmSampleBuffer != nullptr)
        CMSampleBufferRelease(_cmSampleBuffer);
    _cmSampleBuffer = nullptr;
    StopVideoSampling(&_videoSampling);
}

void VideoPlayer::cleanupAssetReader()
{
    if (_reader)
        _reader->cancelReading();
    // The reader goes before the output, because it was given only a bare pointer to it.
    _reader.reset();
    _videoOut.reset();
}

void VideoPlayer::cleanupPlayer()
{
    if (_player)
    {
        if (_observingRoute)
            RemoveNotificationObserver(this, AVAudioSessionRouteChangeNotification);
        _observingRoute = false;
        // The player's current item need not be _playerItem, so its status callback is detached
        // separately.
        if (_player->currentItem() != nullptr)
            _player->currentItem()->statusObserver = nullptr;
        _player->observeCurrentItem(nullptr);
        _player->pause();
        _player.reset();
    }
    if (_playerItem)
    {
        _playerItem->didPlayToEnd = nullptr;
        _playerItem->statusObserver = nullptr;
        _playerItem.reset();
    }
}

void VideoPlayer::unloadPlayer()
{
    // The sample buffer and textures go first, then the reader they came from, then the player.
    // The flags are cleared last, so playback calls are refused until another load is ready.
    cleanupCVTextureCache();
    cleanupAssetReader();
    cleanupPlayer();
    _videoWidth = _videoHeight = 0;
    _duration = _curTime = _curFrameTimestamp = _lastFrameTimestamp = kCMTimeZero;
    _playerReady = _assetReady = _itemReady = false;
}
