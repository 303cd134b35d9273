/*
 * Models video cameras as data and produces their frames on request. AVSetCaptureDevices fills a
 * file-wide list of devices, an AVCaptureDeviceInput points at one of them, and an
 * AVCaptureSession joins such an input to an output. While the session runs, EmitFrame draws an
 * image of the preset's size, wraps it in a reference-counted sample buffer stamped with a CMTime,
 * and posts it to the main loop, where the output's delegate receives it. Sessions, inputs and
 * outputs are linked by plain pointers, so the caller keeps them alive while they are attached.
 */
#include "substitutes/avfoundation/AVCapture.h"
#include <cmath>
#include <cstring>
#include "substitutes/uikit/RunLoop.h"

const char* const AVCaptureSessionPreset352x288 = "AVCaptureSessionPreset352x288";
const char* const AVCaptureSessionPreset640x480 = "AVCaptureSessionPreset640x480";
const char* const AVCaptureSessionPreset1280x720 = "AVCaptureSessionPreset1280x720";
const char* const AVCaptureSessionPreset1920x1080 = "AVCaptureSessionPreset1920x1080";
const char* const AVCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";

namespace
{
std::vector<std::unique_ptr<AVCaptureDevice>> s_Devices;
int s_VideoAuthorization = AVAuthorizationStatusAuthorized;
} // namespace

CMTime CMTimeMake(int64_t value, int32_t timescale)
{
    // Bit 1 is set for a positive scale only, so CMTimeMake(5, 0) is an invalid time that
    // CMTimeGetSeconds reads as 0.
    return CMTime{value, timescale, timescale > 0 ? 1u : 0u};
}

CMTime CMTimeMakeWithSeconds(double seconds, int32_t timescale)
{
    if (timescale <= 0 || !std::isfinite(seconds))
        return CMTime{};
    // Rounds to the nearest tick: 0.0333 s at scale 600 is 19.98, stored as 20.
    return CMTimeMake(int64_t(std::llround(seconds * double(timescale))), timescale);
}

double CMTimeGetSeconds(CMTime time)
{
    if (!(time.flags & 1) || time.timescale <= 0)
        return 0.0;
    return double(time.value) / double(time.timescale);
}

int CMTimeCompare(CMTime a, CMTime b)
{
    const bool va = (a.flags & 1) && a.timescale > 0, vb = (b.flags & 1) && b.timescale > 0;
    // An invalid time sorts below a valid one, even a negative one.
    if (!va || !vb)
        return va == vb ? 0 : (va ? 1 : -1);
    // Exact: value / scale compared by cross multiplication in 128 bits.
    const __int128 l = __int128(a.value) * b.timescale, r = __int128(b.value) * a.timescale;
    // Both scales are positive here, so the products keep the order of the times: 1/30 against
    // 20/600 compares 600 with 600 and gives 0.
    return l < r ? -1 : (l > r ? 1 : 0);
}

// Takes its own reference on the image, so the creator can drop its own right afterwards.
CMSampleBuffer::CMSampleBuffer(CVPixelBufferRef img, CMTime time) : image(CVPixelBufferRetain(img)), presentationTime(time) {}

CMSampleBuffer::~CMSampleBuffer()
{
    CVPixelBufferRelease(image);
}

void CMSampleBuffer::Release()
{
    // The count starts at 1 for the creator, and the last release deletes the object, so a counted
    // sample must come from new.
    if (--m_RefCount == 0)
        delete this;
}

CVImageBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef buffer)
{
    return buffer != nullptr ? buffer->image : nullptr;
}

CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef buffer)
{
    return buffer != nullptr ? buffer->presentationTime : CMTime{};
}

void CMSampleBufferRelease(CMSampleBufferRef buffer)
{
    if (buffer != nullptr)
        buffer->Release();
}

bool AVCaptureSessionPresetSize(const std::string& preset, int* width, int* height)
{
    struct Entry
    {
        const char* name;
        int w, h;
    };
    static const Entry kPresets[] = {{AVCaptureSessionPreset352x288, 352, 288},
                                     {AVCaptureSessionPreset640x480, 640, 480},
                                     {AVCaptureSessionPreset1280x720, 1280, 720},
                                     {AVCaptureSessionPreset1920x1080, 1920, 1080},
                                     {AVCaptureSessionPresetHigh, 1280, 720}};
    for (const Entry& e : kPresets)
        if (preset == e.name)
        {
            *width = e.w;
            *height = e.h;
            return true;
        }
    // On false, width and height are left as they were.
    return false;
}

AVCaptureDevice::AVCaptureDevice(const AVCaptureDeviceSetting& setting) : m_Setting(setting)
{
    for (const auto& r : setting.frameRateRanges)
    {
        AVFrameRateRange range;
        // The highest rate gives the shortest duration: 30 frames a second is 600 / 30 = 20 ticks,
        // and 24 is 25 ticks. A rate of 0 has no duration and gives an invalid time.
        range.minFrameRate = r.first;
        range.maxFrameRate = r.second;
        // Durations in a time scale fine enough for fractional rates.
        range.minFrameDuration = r.second > 0 ? CMTimeMake(int64_t(std::llround(600.0 / r.second)), 600) : CMTime{};
        range.maxFrameDuration = r.first > 0 ? CMTimeMake(int64_t(std::llround(600.0 / r.first)), 600) : CMTime{};
        m_Ranges.push_back(range);
    }
}

bool AVCaptureDevice::lockForConfiguration()
{
    if (!m_Setting.canLockForConfiguration)
        return false;
    locked = true;
    return true;
}

void AVCaptureDevice::unlockForConfiguration()
{
    locked = false;
}

void AVSetCaptureDevices(const std::vector<AVCaptureDeviceSetting>& devices)
{
    // Destroys the old devices, so pointers handed out earlier, including those held by inputs,
    // must not be used after this.
    s_Devices.clear();
    for (const AVCaptureDeviceSetting& d : devices)
        s_Devices.push_back(std::make_unique<AVCaptureDevice>(d));
}

std::vector<AVCaptureDevice*> AVCaptureDevicesWithMediaTypeVideo()
{
    std::vector<AVCaptureDevice*> result;
    for (const auto& d : s_Devices)
        result.push_back(d.get());
    return result;
}

void AVSetVideoAuthorizationStatus(int status)
{
    s_VideoAuthorization = status;
}

int AVCaptureDeviceAuthorizationStatusForVideo()
{
    return s_VideoAuthorization;
}

std::unique_ptr<AVCaptureDeviceInput> AVCaptureDeviceInput::deviceInputWithDevice(AVCaptureDevice* device)
{
    if (device == nullptr || device->setting().inputFails)
        return nullptr;
    return std::unique_ptr<AVCaptureDeviceInput>(new AVCaptureDeviceInput(device));
}

AVCaptureSession::AVCaptureSession() : m_Alive(std::make_shared<bool>(true)) {}

AVCaptureSession::~AVCaptureSession()
{
    *m_Alive = false;
}

bool AVCaptureSession::canSetSessionPreset(const std::string& preset) const
{
    if (m_Input == nullptr)
        return false;
    for (const std::string& p : m_Input->device()->setting().presets)
        if (p == preset)
            return true;
    // The High preset is accepted for any attached camera, even one that does not list it.
    return preset == AVCaptureSessionPresetHigh;
}

void AVCaptureSession::removeInput(AVCaptureDeviceInput* input)
{
    // Only the attached input is detached; passing an earlier one leaves its successor in place.
    if (m_Input == input)
        m_Input = nullptr;
}

void AVCaptureSession::removeOutput(AVCaptureVideoDataOutput* output)
{
    if (m_Output == output)
        m_Output = nullptr;
}

void AVSyntheticPixel(int frame, int x, int y, uint8_t out[4])
{
    // Values wrap at 256: frame 3 at x 254 gives 257, stored as 1.
    out[0] = uint8_t(x + frame);
    out[1] = uint8_t(y);
    out[2] = uint8_t(frame * 7);
    out[3] = 255;
}

bool AVCaptureSession::EmitFrame()
{
    int w = 0, h = 0;
    if (!m_Running || m_Input == nullptr || m_Output == nullptr || !AVCaptureSessionPresetSize(sessionPreset, &w, &h))
        return false;
    // Counted only once the checks have passed, so refused calls leave no gap in the numbering,
    // and the first frame is 1.
    const int frame = ++m_Frames;
    const AVCaptureDeviceSetting& setting = m_Input->device()->setting();
    // The stride includes the camera's padding: 640 pixels with 64 extra bytes make 2624 bytes a
    // row. Rows must therefore be stepped by bytesPerRow, not by width.
    CVPixelBufferRef image = CVPixelBufferCreateWithRowBytes(w, h, size_t(w) * 4 + setting.rowPadding);
    for (int y = 0; y < h; y++)
    {
        uint8_t* row = image->bytes.data() + size_t(y) * image->bytesPerRow;
        for (int x = 0; x < w; x++)
        {
            if (setting.solid)
                std::memcpy(row + size_t(x) * 4, setting.solidPixel, 4);
            else
                AVSyntheticPixel(frame, x, y, row + size_t(x) * 4);
        }
    }
    // Stamps run at a nominal 30 a second whatever the real interval between calls: frame 45 is at
    // 1.5 s.
    CMSampleBuffer* sample = new CMSampleBuffer(image, CMTimeMake(frame, 30));
    CVPixelBufferRelease(image);
    // The block shares this flag with the session, so it can test it before touching any member
    // through this.
    std::shared_ptr<bool> alive = m_Alive;
    RunLoop::Main().Post([this, alive, sample]() {
        // A session stopped or gone meanwhile drops the frame.
        if (*alive && m_Running && m_Output != nullptr && m_Output->delegate != nullptr)
            m_Output->delegate->captureOutputDidOutputSampleBuffer(sample);
        // Runs for dropped frames too, giving up the creator's reference. A delegate that keeps
        // the sample past its callback has to Retain it.
        sample->Release();
    });
    // True means a frame was queued; it may still be dropped before delivery.
    return true;
}
