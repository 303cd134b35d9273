#pragma once
// What the GLES devices ask of the host about its GL display. The host (which sits above the
// engine) installs its functions here; without a host every request fails or does nothing.

struct GLESHostHooks
{
    // Prepares rendering of the main display and makes its context current; false on failure.
    bool (*initializeMainDisplay)(int apiCode) = nullptr;
    void (*makeContextCurrent)() = nullptr;
    void (*clearCurrentContext)() = nullptr;
    void (*destroyDevice)() = nullptr;
    // Ends a frame on the display (the headless host keeps the frame for screenshots).
    void (*present)() = nullptr;
};
void SetGLESHostHooks(const GLESHostHooks& hooks);
const GLESHostHooks& GetGLESHostHooks();

// Called by both device constructors before anything else.
bool InitializeMainDisplayGLES(int apiCode);
void MakeGLESContextCurrentThunk();
void ClearCurrentGLESContext();
// The context is never lost here, so no reset is ever needed.
bool IsGLESStateValid();
bool HandleGLESInvalidState(bool* needsReset);
void PlatformDestroyGLESDevice();
// The device's PresentToScreen: the host ends the frame on its display.
void CallGLESHostPresent();

// The framebuffer that stands for the screen, as the device first found it bound (-1: not yet).
int GetDefaultFramebufferGLES();
void SetDefaultFramebufferGLES(int framebuffer);
