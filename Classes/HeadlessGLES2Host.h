#pragma once
// The headless GL display as the OpenGL ES 2.0 device's screen: the device factory opens the
// display for API 2, and the display's framebuffer and renderbuffers become the device's back
// buffer.

// Installs the display as the GLES host and the device factory of renderer code 8.
void InstallHeadlessGLES2Host(int width, int height);
bool IsHeadlessGLES2HostInstalled();
// The display's pixels (RGBA, rows bottom-up) as last presented; null before the first present.
const unsigned char* GetHeadlessGLES2PresentedFrame(int* width, int* height);
// Hands the open display's buffers to the current OpenGL ES 2.0 device; false without either.
bool AttachHeadlessDisplayToGLES2();
void DetachHeadlessDisplayFromGLES2();
