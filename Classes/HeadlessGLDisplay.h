#pragma once
// The host's GL display without a window system: an EGL surfaceless display, an OpenGL ES
// context made current without a config or surface, and a display framebuffer that stands in
// for the window's back buffer (framebuffer 0 is incomplete without a surface).
// Main thread only; one display per process.

// Opens the display, makes an ES context of the API (2 or 3) current and binds a display
// framebuffer of the given size. Answers false, after one console line, when any step fails
// (everything made so far is released again). Calling it while open answers true.
bool OpenHeadlessGLDisplay(int api, int width, int height);
// Releases the framebuffer and the context; the EGL display itself stays initialised.
void CloseHeadlessGLDisplay();
bool IsHeadlessGLDisplayOpen();

// The GL name of the display framebuffer (0 while closed) and its size.
unsigned GetHeadlessGLDisplayFramebuffer();
int GetHeadlessGLDisplayWidth();
int GetHeadlessGLDisplayHeight();
// Binds the display framebuffer again (after rendering elsewhere).
void BindHeadlessGLDisplayFramebuffer();
// Makes the display's context current on the calling thread.
bool MakeHeadlessGLContextCurrent();

// Installs the display as the GLES devices' host: the devices' main-display request opens it
// (for the API given here, whatever code the device passes) at this size and binds its
// framebuffer; context requests make it current or not current.
void InstallHeadlessGLESHost(int api, int width, int height);
