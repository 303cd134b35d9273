#pragma once
// The host's C interface for the engine's webcam texture: one controller per opened camera
// runs a capture session; each frame becomes a native texture through the CoreVideo texture
// cache and is handed to the engine with the camera's user data. Main thread only (frames
// arrive on the main queue).
#include <cstdint>
#include <memory>
#include <string>
#include "platform/ios/services/VideoSampling.h"

class CameraCaptureController : public AVCaptureVideoDataOutputSampleBufferDelegate
{
public:
    ~CameraCaptureController() override;
    bool initCapture(AVCaptureDevice* device, int width, int height, float fps);
    void start();
    void pause();
    void stop();
    std::string pickPresetFromWidth(int width, int height);
    // Null when the device has no active format or the format lists no range.
    const AVFrameRateRange* pickFrameRateRange(float fps);
    void captureOutputDidOutputSampleBuffer(CMSampleBufferRef buffer) override;

    AVCaptureDevice* captureDevice = nullptr;
    std::unique_ptr<AVCaptureSession> captureSession;
    std::unique_ptr<AVCaptureDeviceInput> captureInput;
    std::unique_ptr<AVCaptureVideoDataOutput> captureOutput;
    CMVideoSampling cmVideoSampling;
    void* userData = nullptr;
    uint64_t width = 0;
    uint64_t height = 0;
};

// The engine's side of a frame: the native texture (0 when none could be made) and the
// camera's user data. The engine installs its receiver; without one frames are dropped.
typedef void (*WebCamFrameReceiver)(intptr_t nativeTexture, void* userData);
void SetWebCamFrameReceiver(WebCamFrameReceiver receiver);
void DeliverWebCamFrame(intptr_t nativeTexture, void* userData);

typedef void (*CameraEnumerateCallback)(void* engine, const char* name, bool frontFacing);
void CameraCaptureEnumerateDevices(void* engine, CameraEnumerateCallback callback);
// The caller owns the controller; null on failure.
CameraCaptureController* CameraCaptureCreate(int deviceIndex, int width, int height, int fps, void* userData);
void CameraCaptureStart(CameraCaptureController* controller);
void CameraCapturePause(CameraCaptureController* controller);
// Stops and frees the controller.
void CameraCaptureStop(CameraCaptureController* controller);
void GetCameraCaptureFrameSize(CameraCaptureController* controller, uint32_t* width, uint32_t* height);
// Copies the current frame, bottom row first, as packed BGRA rows of width x 4 bytes. A size
// other than the frame's copies nothing.
void KyrelCameraCaptureReadToMemory(CameraCaptureController* controller, void* destination, int width, int height);
int KyrelCameraCaptureVideoRotationDeg(CameraCaptureController* controller);
bool CameraCaptureIsVideoFlipped(CameraCaptureController* controller);

// Hands these functions to the engine's webcam textures (done once at start-up).
void InstallCameraCaptureForWebCams();
