/*
 * Runs a camera for the engine's webcam textures through plain functions that take a controller
 * pointer. CameraCaptureCreate picks a device by index and builds its session, start and pause run
 * and halt it, and CameraCaptureStop tears it down and frees the controller. While the session
 * runs, a captured sample goes through SampleVideoFrame, its size is stored, and
 * DeliverWebCamFrame passes the texture to the one installed receiver. The frame can also be read
 * back from the same sampling state. A static initializer at the end installs the function table.
 */
#include "platform/ios/services/CameraCapture.h"
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Audio/Interface/WebCamCapture.h"
#include "substitutes/uikit/UIKitAssert.h"

namespace
{
const char* const kCameraCaptureSource = "Classes/Kyrel/CameraCapture";
WebCamFrameReceiver s_Receiver = nullptr;
} // namespace

void SetWebCamFrameReceiver(WebCamFrameReceiver receiver)
{
    s_Receiver = receiver;
}

void DeliverWebCamFrame(intptr_t nativeTexture, void* userData)
{
    if (s_Receiver != nullptr)
        s_Receiver(nativeTexture, userData);
}

CameraCaptureController::~CameraCaptureController()
{
    if (captureSession)
        stop();
}

bool CameraCaptureController::initCapture(AVCaptureDevice* device, int w, int h, float fps)
{
    // Only a denied permission stops here; a status that is not yet decided goes on to open the
    // device. A false return from this method comes before a session exists, so the destructor
    // then has nothing to stop.
    if (AVCaptureDeviceAuthorizationStatusForVideo() == AVAuthorizationStatusDenied)
        return false;
    captureDevice = device;
    captureInput = AVCaptureDeviceInput::deviceInputWithDevice(device);
    captureOutput = std::make_unique<AVCaptureVideoDataOutput>();
    if (!captureOutput || !captureInput)
        return false;
    captureOutput->alwaysDiscardsLateVideoFrames = true;
    // AVFoundation wants the device locked while its frame durations change. If the lock is
    // refused, the rate stays as it is and the capture is still set up.
    if (device->lockForConfiguration())
    {
        if (const AVFrameRateRange* range = pickFrameRateRange(fps))
        {
            if (device->answersActiveFrameDurations())
            {
                device->activeVideoMinFrameDuration = range->minFrameDuration;
                device->activeVideoMaxFrameDuration = range->maxFrameDuration;
            }
        }
        else
        {
            // With no usable range the limit goes on the output instead, as the shortest time
            // between frames: 30 fps gives 1/30 of a second.
            captureOutput->minFrameDuration = CMTimeMake(1, int32_t(fps));
        }
        device->unlockForConfiguration();
    }
    captureOutput->delegate = this;
    captureOutput->pixelFormat = kCVPixelFormatType_32BGRA;
    captureSession = std::make_unique<AVCaptureSession>();
    captureSession->addInput(captureInput.get());
    captureSession->addOutput(captureOutput.get());
    // The session has to exist with its input attached by now, because pickPresetFromWidth asks it
    // which presets it accepts.
    captureSession->sessionPreset = pickPresetFromWidth(w, h);
    StartVideoSampling(&cmVideoSampling);
    width = 0;
    height = 0;
    return true;
}

void CameraCaptureController::start()
{
    if (captureSession)
        captureSession->startRunning();
}

void CameraCaptureController::pause()
{
    if (captureSession)
        captureSession->stopRunning();
}

void CameraCaptureController::stop()
{
    if (captureSession)
    {
        // Taken apart in the reverse order of initCapture: the session halts and lets go of its
        // input and output before those are freed. Clearing captureSession also keeps the
        // destructor from stopping a second time.
        captureSession->stopRunning();
        captureSession->removeInput(captureInput.get());
        captureSession->removeOutput(captureOutput.get());
    }
    captureDevice = nullptr;
    captureInput.reset();
    captureOutput.reset();
    captureSession.reset();
    StopVideoSampling(&cmVideoSampling);
}

std::string CameraCaptureController::pickPresetFromWidth(int w, int)
{
    struct Preset
    {
        const char* name;
        int width;
    };
    const Preset presets[] = {{AVCaptureSessionPreset352x288, 352},
                              {AVCaptureSessionPreset640x480, 640},
                              {AVCaptureSessionPreset1280x720, 1280},
                              {AVCaptureSessionPreset1920x1080, 1920}};
    // Far enough from a real width that the first accepted preset wins. For a width of 700 the
    // distances are 348, 60, 580 and 1220, so 640x480 is picked if the session takes it. The
    // comparison is strict, so a tie keeps the smaller preset: 960 lies 320 from both 640 and 1280
    // and gets 640. The height plays no part.
    int bestWidth = -10000;
    const char* best = nullptr;
    for (const Preset& p : presets)
    {
        if (std::abs(w - p.width) < std::abs(w - bestWidth) && captureSession && captureSession->canSetSessionPreset(p.name))
        {
            bestWidth = p.width;
            best = p.name;
        }
    }
    if (best == nullptr)
    {
        ReportAssertionFailure(kCameraCaptureSource, 129, "Cannot pick capture preset");
        return AVCaptureSessionPresetHigh;
    }
    return best;
}

const AVFrameRateRange* CameraCaptureController::pickFrameRateRange(float fps)
{
    if (captureDevice == nullptr || !captureDevice->hasActiveFormat())
        return nullptr;
    const std::vector<AVFrameRateRange>& ranges = captureDevice->videoSupportedFrameRateRanges();
    const AVFrameRateRange* best = nullptr;
    double bestDistance = 0;
    for (const AVFrameRateRange& r : ranges)
    {
        // The rate nearest to the request that this range can give. A request for 60 against a
        // range of 2 to 30 reaches 30, a distance of 30; against 30 to 60 it reaches 60, a
        // distance of 0, and that range wins. The result points into the device's own list.
        double reachable;
        if (fps > r.maxFrameRate)
            reachable = r.maxFrameRate;
        else if (fps > r.minFrameRate)
            reachable = fps;
        else
            reachable = r.minFrameRate;
        const double distance = std::fabs(double(fps) - reachable);
        if (best == nullptr || distance < bestDistance)
        {
            best = &r;
            bestDistance = distance;
        }
    }
    if (best == nullptr)
        ReportAssertionFailure(kCameraCaptureSource, 160, "Cannot pick frame rate range");
    return best;
}

void CameraCaptureController::captureOutputDidOutputSampleBuffer(CMSampleBufferRef buffer)
{
    int w = 0, h = 0;
    const intptr_t texture = SampleVideoFrame(&cmVideoSampling, buffer, &w, &h);
    // The size is stored before delivery, so a receiver that asks for the frame size gets that of
    // the frame it was just handed. Until the first frame it is 0 by 0.
    width = uint64_t(w);
    height = uint64_t(h);
    DeliverWebCamFrame(texture, userData);
}

void CameraCaptureEnumerateDevices(void* engine, CameraEnumerateCallback callback)
{
    if (callback == nullptr)
        return;
    for (AVCaptureDevice* d : AVCaptureDevicesWithMediaTypeVideo())
        callback(engine, d->localizedName().c_str(), d->position() == AVCaptureDevicePositionFront);
}

CameraCaptureController* CameraCaptureCreate(int deviceIndex, int width, int height, int fps, void* userData)
{
    // The index counts positions in the same device list that CameraCaptureEnumerateDevices walks
    // in order.
    const std::vector<AVCaptureDevice*> devices = AVCaptureDevicesWithMediaTypeVideo();
    // An index the engine got from an older enumeration may be out of range now.
    if (deviceIndex < 0 || deviceIndex >= int(devices.size()))
        return nullptr;
    CameraCaptureController* controller = new CameraCaptureController();
    if (!controller->initCapture(devices[size_t(deviceIndex)], width, height, float(fps)))
    {
        delete controller;
        return nullptr;
    }
    // Set before the caller can start the session, so frames delivered later carry it.
    controller->userData = userData;
    return controller;
}

void CameraCaptureStart(CameraCaptureController* controller)
{
    if (controller != nullptr)
        controller->start();
}

void CameraCapturePause(CameraCaptureController* controller)
{
    if (controller != nullptr)
        controller->pause();
}

void CameraCaptureStop(CameraCaptureController* controller)
{
    if (controller == nullptr)
        return;
    controller->stop();
    delete controller;
}

void GetCameraCaptureFrameSize(CameraCaptureController* controller, uint32_t* width, uint32_t* height)
{
    *width = controller != nullptr ? uint32_t(controller->width) : 0;
    *height = controller != nullptr ? uint32_t(controller->height) : 0;
}

void KyrelCameraCaptureReadToMemory(CameraCaptureController* controller, void* destination, int width, int height)
{
    if (controller == nullptr || destination == nullptr)
        return;
    CVPixelBufferRef image = static_cast<CVPixelBufferRef>(controller->cmVideoSampling.cvImageBuffer);
    // A size other than the frame's, or rows shorter than the pixels they should hold, would
    // read past the frame: nothing is copied.
    if (image == nullptr || width <= 0 || height <= 0 || uint64_t(width) != controller->width || uint64_t(height) != controller->height)
    {
        ReportAssertionFailure(kCameraCaptureSource, __LINE__, "width == _width && height == _height");
        return;
    }
    // Rows in the buffer may be padded, so source steps by rowBytes and destination by packed. At
    // a width of 640, packed is 2560 bytes. With a height of 480, destination row 0 is source row
    // 479. The caller's block must hold packed times height bytes.
    const size_t rowBytes = CVPixelBufferGetBytesPerRow(image);
    const size_t packed = size_t(width) * 4;
    if (rowBytes < packed || CVPixelBufferGetHeight(image) < height)
        return;
    // The base address may be used only between lock and unlock, so no return may be added in
    // between.
    CVPixelBufferLockBaseAddress(image, kCVPixelBufferLock_ReadOnly);
    const uint8_t* source = CVPixelBufferGetBaseAddress(image);
    uint8_t* dest = static_cast<uint8_t*>(destination);
    // Straight from the locked buffer: no temporary copy is needed for the row reversal.
    for (int i = 0; i < height; i++)
        std::memcpy(dest + size_t(i) * packed, source + size_t(height - 1 - i) * rowBytes, packed);
    CVPixelBufferUnlockBaseAddress(image, kCVPixelBufferLock_ReadOnly);
}

int KyrelCameraCaptureVideoRotationDeg(CameraCaptureController* controller)
{
    const VideoHostGraphics& host = GetVideoHostGraphics();
    // Without a host function the orientation counts as 1, which gives 90 degrees. A null
    // controller counts as a back camera; front and back differ by 180 degrees in orientations 3
    // and 4 only.
    const int o = host.currentOrientation != nullptr ? host.currentOrientation() : 1;
    const bool front = controller != nullptr && controller->captureDevice != nullptr && controller->captureDevice->position() == AVCaptureDevicePositionFront;
    switch (o)
    {
    case 1: return 90;
    case 2: return 270;
    case 3: return front ? 180 : 0;
    case 4: return front ? 0 : 180;
    default: ReportAssertionFailure(kCameraCaptureSource, __LINE__, "unknown interface orientation"); return 0;
    }
}

bool CameraCaptureIsVideoFlipped(CameraCaptureController* controller)
{
    return controller != nullptr && controller->cmVideoSampling.cvTextureCacheTexture != nullptr &&
           IsCVTextureFlipped(controller->cmVideoSampling.cvTextureCacheTexture);
}

void InstallCameraCaptureForWebCams()
{
    WebCamCaptureFunctions f;
    f.enumerateDevices = &CameraCaptureEnumerateDevices;
    f.create = &CameraCaptureCreate;
    f.start = &CameraCaptureStart;
    f.pause = &CameraCapturePause;
    f.stop = &CameraCaptureStop;
    f.getFrameSize = &GetCameraCaptureFrameSize;
    f.readToMemory = &KyrelCameraCaptureReadToMemory;
    f.videoRotationDeg = &KyrelCameraCaptureVideoRotationDeg;
    f.isVideoFlipped = &CameraCaptureIsVideoFlipped;
    f.canUseTextureCache = &CanUseCVTextureCache;
    f.setFrameReceiver = &SetWebCamFrameReceiver;
    SetWebCamCaptureFunctions(&f);
}

namespace
{
// The host's services start with the program: the webcam textures find the cameras at once.
const bool s_CameraCaptureInstalled = (InstallCameraCaptureForWebCams(), true);
} // namespace
