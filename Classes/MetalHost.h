#pragma once
// The host's Metal display: the Metal device and command queue it creates when Metal is
// selected, the drawable (a texture of the screen size) with its depth and stencil, and the
// calls around each frame: StartMetalFrame before the engine's frame, MetalHostStartFrameRendering
// from the device's BeginFrame, MetalHostPresent from its PresentToScreen.
#include <string>
#include "substitutes/metal/Metal.h"

// Creates the device, queue and drawables and installs the device's host hooks; tears down.
bool StartMetalHost(int width, int height);
// The device alone (device and bundle hooks): the display manager's connections own the
// surfaces and the caller installs the frame and present hooks.
bool StartMetalHostDevice();
void StopMetalHost();
bool IsMetalHostStarted();

mtl::Device* GetMetalDevice();
const mtl::Bundle* GetMetalBundle();
mtl::CommandQueue* GetMainDisplayMetalCommandQueue();
void MetalHostInitMainDisplayRendering(int* width, int* height);
void MetalHostStartFrameRendering();
void MetalHostPresent();
// The engine's last pass of the frame ends on the back buffer (before the displays present).
void EndMetalFrameOnBackBuffer();

// Prepares the next frame (raises the frame counter, hands the drawable's surfaces over).
void HostPrepareMetalFrame();
int GetHostMetalFrameCount();
mtl::Drawable* GetHostCurrentDrawable();
// The main display's surface record (null before the host starts).
struct KyrelDisplaySurfaceMTL;
KyrelDisplaySurfaceMTL* GetMetalHostSurface();

// When set, every committed command buffer is appended to this file as text.
bool SetMetalTraceFile(const std::string& path, std::string& error);
