#pragma once
// The host's camera capture as the webcam texture reaches it: the host installs its functions
// at start-up (the engine cannot link the host's services below it). Without them there is no
// camera. Every function runs on the main thread; frames arrive on the main queue.
#include <cstdint>

class CameraCaptureController;

struct WebCamCaptureFunctions
{
    typedef void (*EnumerateCallback)(void* engine, const char* name, bool frontFacing);
    typedef void (*FrameReceiver)(intptr_t nativeTexture, void* userData);
    void (*enumerateDevices)(void* engine, EnumerateCallback callback) = nullptr;
    // Null for a bad index or a camera that cannot be opened.
    CameraCaptureController* (*create)(int deviceIndex, int width, int height, int fps, void* userData) = nullptr;
    void (*start)(CameraCaptureController* controller) = nullptr;
    void (*pause)(CameraCaptureController* controller) = nullptr;
    // Stops and frees the controller; frames still queued for it are dropped.
    void (*stop)(CameraCaptureController* controller) = nullptr;
    void (*getFrameSize)(CameraCaptureController* controller, uint32_t* width, uint32_t* height) = nullptr;
    // Packed 32-bit rows, bottom row first; copies nothing for a size other than the frame's.
    void (*readToMemory)(CameraCaptureController* controller, void* destination, int width, int height) = nullptr;
    int (*videoRotationDeg)(CameraCaptureController* controller) = nullptr;
    bool (*isVideoFlipped)(CameraCaptureController* controller) = nullptr;
    bool (*canUseTextureCache)() = nullptr;
    void (*setFrameReceiver)(FrameReceiver receiver) = nullptr;
};

// Copies the table (null clears it).
void SetWebCamCaptureFunctions(const WebCamCaptureFunctions* functions);
const WebCamCaptureFunctions& GetWebCamCaptureFunctions();
