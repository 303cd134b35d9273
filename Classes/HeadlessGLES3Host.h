#pragma once
// The headless display as the OpenGL ES 3.0 device's back buffer: the display's colour and
// depth renderbuffers become the device's back-buffer surfaces, its framebuffer is registered
// for them, and each present keeps the frame (for "-screenshot").

// Installs the display host (InstallHeadlessGLESHost) for OpenGL ES 3.0 at this size and the
// device factory of renderer 11: the factory builds the device and attaches the display.
void InstallHeadlessGLES3Host(int width, int height);

// Wraps the display's buffers as the back buffer of the current OpenGL ES 3.0 device and binds
// it. False when no such device or no display is there.
bool AttachHeadlessDisplayToGLES3();
// Destroys the wrapping surfaces (the device calls it through its destroy hook as well).
void DetachHeadlessDisplayFromGLES3();

// RGBA8 pixels of the last presented frame, bottom row first (empty before a present).
const unsigned char* GetHeadlessPresentedFrame(int* width, int* height);
