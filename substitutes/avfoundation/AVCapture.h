#pragma once
// Camera capture. The cameras and the video authorization come from settings (tests and the
// harness set them); a running session makes a synthetic BGRA frame of its preset's size on
// each EmitFrame and hands it to the output's delegate on the main queue. Main thread only,
// except EmitFrame, which may be called from any thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "substitutes/corevideo/CoreVideo.h"

struct CMTime
{
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0; // 1: valid
};
CMTime CMTimeMake(int64_t value, int32_t timescale);
CMTime CMTimeMakeWithSeconds(double seconds, int32_t timescale);
double CMTimeGetSeconds(CMTime time);
// -1, 0 or 1 (invalid times compare as 0 against each other).
int CMTimeCompare(CMTime a, CMTime b);
constexpr CMTime kCMTimeZero = {0, 1, 1};

// A decoded or captured frame: an image buffer at a presentation time. Reference counted.
class CMSampleBuffer
{
public:
    CMSampleBuffer(CVPixelBufferRef image, CMTime time);
    ~CMSampleBuffer();
    void Retain() { m_RefCount++; }
    void Release();
    CVPixelBufferRef image;
    CMTime presentationTime;

private:
    int m_RefCount = 1;
};
typedef CMSampleBuffer* CMSampleBufferRef;
CVImageBufferRef CMSampleBufferGetImageBuffer(CMSampleBufferRef buffer);
CMTime CMSampleBufferGetPresentationTimeStamp(CMSampleBufferRef buffer);
void CMSampleBufferRelease(CMSampleBufferRef buffer);

enum AVCaptureDevicePosition
{
    AVCaptureDevicePositionUnspecified = 0,
    AVCaptureDevicePositionBack = 1,
    AVCaptureDevicePositionFront = 2,
};

enum AVAuthorizationStatus
{
    AVAuthorizationStatusNotDetermined = 0,
    AVAuthorizationStatusRestricted = 1,
    AVAuthorizationStatusDenied = 2,
    AVAuthorizationStatusAuthorized = 3,
};

struct AVFrameRateRange
{
    double minFrameRate = 0;
    double maxFrameRate = 0;
    CMTime minFrameDuration; // 1 / maxFrameRate
    CMTime maxFrameDuration; // 1 / minFrameRate
};

extern const char* const AVCaptureSessionPreset352x288;
extern const char* const AVCaptureSessionPreset640x480;
extern const char* const AVCaptureSessionPreset1280x720;
extern const char* const AVCaptureSessionPreset1920x1080;
extern const char* const AVCaptureSessionPresetHigh;
// The frame size of a preset (High: 1280 x 720); false for an unknown name.
bool AVCaptureSessionPresetSize(const std::string& preset, int* width, int* height);

// One camera as the settings describe it.
struct AVCaptureDeviceSetting
{
    std::string localizedName;
    int position = AVCaptureDevicePositionBack;
    std::vector<std::string> presets; // the presets its session can take
    bool hasActiveFormat = true;
    std::vector<std::pair<double, double>> frameRateRanges; // (min, max) of the active format
    bool canLockForConfiguration = true;
    bool answersActiveFrameDurations = true;
    bool inputFails = false;   // the device input cannot be made
    size_t rowPadding = 0;     // bytes after each row of its frames
    bool solid = false;        // frames of one colour (solidPixel, B G R A) instead of the pattern
    uint8_t solidPixel[4] = {0, 0, 0, 255};
};

class AVCaptureDevice
{
public:
    explicit AVCaptureDevice(const AVCaptureDeviceSetting& setting);
    const std::string& localizedName() const { return m_Setting.localizedName; }
    int position() const { return m_Setting.position; }
    bool hasActiveFormat() const { return m_Setting.hasActiveFormat; }
    const std::vector<AVFrameRateRange>& videoSupportedFrameRateRanges() const { return m_Ranges; }
    bool lockForConfiguration();
    void unlockForConfiguration();
    bool answersActiveFrameDurations() const { return m_Setting.answersActiveFrameDurations; }
    CMTime activeVideoMinFrameDuration;
    CMTime activeVideoMaxFrameDuration;
    const AVCaptureDeviceSetting& setting() const { return m_Setting; }
    bool locked = false;

private:
    AVCaptureDeviceSetting m_Setting;
    std::vector<AVFrameRateRange> m_Ranges;
};

// The cameras (video devices) in the settings' order; they live until the settings change.
void AVSetCaptureDevices(const std::vector<AVCaptureDeviceSetting>& devices);
std::vector<AVCaptureDevice*> AVCaptureDevicesWithMediaTypeVideo();
void AVSetVideoAuthorizationStatus(int status);
int AVCaptureDeviceAuthorizationStatusForVideo();

class AVCaptureDeviceInput
{
public:
    // Null when the device's input cannot be made.
    static std::unique_ptr<AVCaptureDeviceInput> deviceInputWithDevice(AVCaptureDevice* device);
    AVCaptureDevice* device() const { return m_Device; }

private:
    explicit AVCaptureDeviceInput(AVCaptureDevice* device) : m_Device(device) {}
    AVCaptureDevice* m_Device;
};

class AVCaptureVideoDataOutputSampleBufferDelegate
{
public:
    virtual ~AVCaptureVideoDataOutputSampleBufferDelegate() = default;
    virtual void captureOutputDidOutputSampleBuffer(CMSampleBufferRef buffer) = 0;
};

class AVCaptureVideoDataOutput
{
public:
    bool alwaysDiscardsLateVideoFrames = false;
    CMTime minFrameDuration;
    uint32_t pixelFormat = 0; // from the video settings
    // Frames go to the delegate on the main queue.
    AVCaptureVideoDataOutputSampleBufferDelegate* delegate = nullptr;
};

class AVCaptureSession
{
public:
    AVCaptureSession();
    ~AVCaptureSession();
    bool canSetSessionPreset(const std::string& preset) const;
    std::string sessionPreset;
    void addInput(AVCaptureDeviceInput* input) { m_Input = input; }
    void addOutput(AVCaptureVideoDataOutput* output) { m_Output = output; }
    void removeInput(AVCaptureDeviceInput* input);
    void removeOutput(AVCaptureVideoDataOutput* output);
    void startRunning() { m_Running = true; }
    void stopRunning() { m_Running = false; }
    bool isRunning() const { return m_Running; }

    // The camera's next frame: when running with an input and an output, a frame of the
    // preset's size whose pixels carry the frame number is posted to the main queue. Answers
    // whether one was made.
    bool EmitFrame();
    int framesEmitted() const { return m_Frames; }

private:
    AVCaptureDeviceInput* m_Input = nullptr;
    AVCaptureVideoDataOutput* m_Output = nullptr;
    bool m_Running = false;
    int m_Frames = 0;
    std::shared_ptr<bool> m_Alive;
};

// The synthetic pixel of a captured frame (B, G, R, A): frame number, x and y mixed.
void AVSyntheticPixel(int frame, int x, int y, uint8_t out[4]);
