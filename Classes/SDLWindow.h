#pragma once
// The main screen in an SDL2 window: each present of the main display's GL layer is copied
// into it, so a windowed run renders exactly what a headless one does. Mouse button 1 and
// finger events become touches on the engine view, focus changes resign and re-activate the
// application, and closing the window terminates it.

class CAEAGLLayer;

// Opens a window of the size (pixels); false after one console line when SDL cannot.
bool OpenSDLWindow(int width, int height);
void CloseSDLWindow();
bool IsSDLWindowOpen();
// Routes the layer's presents into the window.
void AttachLayerToSDLWindow(CAEAGLLayer* layer);
// Handles the pending window events.
void PumpSDLWindowEvents();
// Copies one presented frame (RGBA8, bottom row first) into the window and shows it.
void PresentToSDLWindow(const unsigned char* rgba, int width, int height);
int GetSDLWindowPresentCount();
