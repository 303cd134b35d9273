/*
 * Shows the GL layer's frames in an SDL window and turns that window's input into touches,
 * keyboard text and application state changes. OpenSDLWindow creates the window, and
 * AttachLayerToSDLWindow hangs two present routes on the layer: one lends out the window surface's
 * own memory, the other flips and scales a finished frame. Both end by updating the window and
 * counting the present. PumpSDLWindowEvents drains SDL's queue and has to be called regularly for
 * input to arrive.
 */
#include "Classes/Keyboard.h"
#include "Classes/SDLWindow.h"
#include <SDL2/SDL.h>
#include <cstring>
#include "Classes/ScriptedInput.h"
#include "Runtime/Log/LogAssert.h"
#include "substitutes/eagl/EAGL.h"
#include "substitutes/uikit/UIApplication.h"
#include "substitutes/uikit/UIView.h"

namespace
{
// Null while no window is open; PresentToSDLWindow and PumpSDLWindowEvents then return at once.
SDL_Window* s_SDLWindow = nullptr;
int s_SDLPresentCount = 0;
// Makes mouse motion count as a drag only between the left button's press and release.
bool s_SDLMouseDown = false;
// Finger touches get identifiers above the mouse's 0.
const int kFingerTouchBase = 1;

// The window surface's memory when it holds B, G, R, A bytes a pixel (the driver reads into it
// directly), else null.
SDL_Surface* DirectWindowSurface(int width, int height)
{
    SDL_Surface* surface = s_SDLWindow != nullptr ? SDL_GetWindowSurface(s_SDLWindow) : nullptr;
    // This route cannot scale, so the size must match exactly, and the pitch check rules out
    // padding at the row ends: 640 pixels need a pitch of 2560.
    if (surface == nullptr || surface->w != width || surface->h != height || surface->pitch != width * 4)
        return nullptr;
    const Uint32 format = surface->format->format;
    if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888)
        return nullptr;
    return surface;
}

// After true the surface stays locked until WindowPresentTargetDone; after false nothing is left
// locked.
bool WindowPresentTarget(int width, int height, uint8_t** pixels, int* pitch, void*)
{
    SDL_Surface* surface = DirectWindowSurface(width, height);
    if (surface == nullptr || SDL_LockSurface(surface) != 0)
        return false;
    *pixels = static_cast<uint8_t*>(surface->pixels);
    *pitch = surface->pitch;
    return true;
}

// Must follow a WindowPresentTarget that returned true, with the window still open, because it
// unlocks that surface. The unlock comes before the update that shows the pixels.
void WindowPresentTargetDone(void*)
{
    SDL_Surface* surface = SDL_GetWindowSurface(s_SDLWindow);
    SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(s_SDLWindow);
    ++s_SDLPresentCount;
}

void PresentLayerFrame(const uint8_t* rgba, int width, int height, void*)
{
    PresentToSDLWindow(rgba, width, height);
}

// Window pixels to the main view's points.
void WindowToPoints(double x, double y, double& px, double& py)
{
    // A scale of zero or less counts as 1, which avoids a division by zero. At scale 2, pixel 300
    // is point 150.
    const double scale = GetMainScreen()->scale > 0 ? GetMainScreen()->scale : 1.0;
    px = x / scale;
    py = y / scale;
}
} // namespace

bool OpenSDLWindow(int width, int height)
{
    // An open window is kept as it is, so another size in a second call has no effect.
    if (s_SDLWindow != nullptr)
        return true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        PrintToConsole("kyrel-player: -window: %s\n", SDL_GetError());
        return false;
    }
    // Game controllers are optional: without the subsystem the window simply has none.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    // Frames reach the window through its own surface: SDL makes no GL context of its own
    // current on the thread the engine's context lives on.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    s_SDLWindow = SDL_CreateWindow("Kyrel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_SHOWN);
    // The surface is requested at once, so a failure shows here and not at the first present. The
    // error is printed before CloseSDLWindow, whose SDL calls could replace the message.
    if (s_SDLWindow == nullptr || SDL_GetWindowSurface(s_SDLWindow) == nullptr)
    {
        PrintToConsole("kyrel-player: -window: %s\n", SDL_GetError());
        CloseSDLWindow();
        return false;
    }
    return true;
}

// Also cleans up a failed open, when the window may be null. Destroying a window frees its
// surface, which is why surface pointers are fetched again for each use.
void CloseSDLWindow()
{
    if (s_SDLWindow != nullptr)
        SDL_DestroyWindow(s_SDLWindow);
    s_SDLWindow = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

bool IsSDLWindowOpen()
{
    return s_SDLWindow != nullptr;
}

void AttachLayerToSDLWindow(CAEAGLLayer* layer)
{
    if (layer == nullptr)
        return;
    // The callbacks work from the file's own window pointer, so the user pointers stay null and
    // the layer may be attached before the window opens.
    layer->presentTarget = &WindowPresentTarget;
    layer->presentTargetDone = &WindowPresentTargetDone;
    layer->presentTargetUser = nullptr;
    layer->presentListener = &PresentLayerFrame;
    layer->presentListenerUser = nullptr;
}

void PresentToSDLWindow(const unsigned char* rgba, int width, int height)
{
    SDL_Surface* window = s_SDLWindow != nullptr ? SDL_GetWindowSurface(s_SDLWindow) : nullptr;
    if (window == nullptr || rgba == nullptr || width <= 0 || height <= 0)
        return;
    // GL rows come bottom first; the window's top first. The frame is turned into a surface of
    // its own and scaled onto the window (its size may differ after a rotation).
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
    if (frame == nullptr)
        return;
    const size_t rowBytes = size_t(width) * 4;
    if (SDL_LockSurface(frame) == 0)
    {
        // Rows are copied one by one because the surface's pitch may exceed width * 4. At height
        // 480, surface row 0 takes frame row 479.
        for (int y = 0; y < height; ++y)
            memcpy(static_cast<uint8_t*>(frame->pixels) + size_t(y) * size_t(frame->pitch), rgba + size_t(height - 1 - y) * rowBytes, rowBytes);
        SDL_UnlockSurface(frame);
    }
    // The frame is stretched over the whole window; its aspect ratio is not kept.
    SDL_BlitScaled(frame, nullptr, window, nullptr);
    SDL_FreeSurface(frame);
    SDL_UpdateWindowSurface(s_SDLWindow);
    ++s_SDLPresentCount;
}

int GetSDLWindowPresentCount()
{
    return s_SDLPresentCount;
}

void PumpSDLWindowEvents()
{
    if (s_SDLWindow == nullptr)
        return;
    SDL_Event event;
    int width = 0, height = 0;
    // Finger positions arrive as fractions of the window, so its size is needed to turn them into
    // pixels.
    SDL_GetWindowSize(s_SDLWindow, &width, &height);
    while (SDL_PollEvent(&event))
    {
        double x = 0, y = 0;
        switch (event.type)
        {
        case SDL_QUIT: ApplicationTerminate(); break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                ApplicationTerminate();
            else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
                ApplicationResignActive();
            else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                ApplicationBecomeActive();
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touch devices also send emulated mouse events; those are the fingers' already.
            if (event.button.button != SDL_BUTTON_LEFT || event.button.which == SDL_TOUCH_MOUSEID)
                break;
            WindowToPoints(event.button.x, event.button.y, x, y);
            s_SDLMouseDown = event.type == SDL_MOUSEBUTTONDOWN;
            SendHostTouch(0, s_SDLMouseDown ? kTouchPhaseBegan : kTouchPhaseEnded, x, y);
            break;
        case SDL_MOUSEMOTION:
            if (!s_SDLMouseDown || event.motion.which == SDL_TOUCH_MOUSEID)
                break;
            WindowToPoints(event.motion.x, event.motion.y, x, y);
            SendHostTouch(0, kTouchPhaseMoved, x, y);
            break;
        case SDL_TEXTINPUT: KeyboardTypeText(event.text.text); break;
        // Backspace and Return produce no text event, so they are taken from the key events; typed
        // characters arrive as SDL_TEXTINPUT.
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_BACKSPACE)
                UIKeyboardBackspace();
            else if (event.key.keysym.sym == SDLK_RETURN)
                UIKeyboardPressReturn();
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
        {
            WindowToPoints(double(event.tfinger.x) * width, double(event.tfinger.y) * height, x, y);
            const int phase = event.type == SDL_FINGERDOWN ? kTouchPhaseBegan : (event.type == SDL_FINGERUP ? kTouchPhaseEnded : kTouchPhaseMoved);
            // The mask keeps the low 16 bits of SDL's finger id, so identifiers run from 1 to
            // 65536 and never meet the mouse's 0.
            SendHostTouch(kFingerTouchBase + int(event.tfinger.fingerId & 0xFFFF), phase, x, y);
            break;
        }
        default: break;
        }
    }
}
