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
SDL_Window* s_SDLWindow = nullptr;
SDL_Renderer* s_SDLRenderer = nullptr;
SDL_Texture* s_SDLTexture = nullptr;
int s_SDLTextureWidth = 0;
int s_SDLTextureHeight = 0;
int s_SDLPresentCount = 0;
bool s_SDLMouseDown = false;
// Finger touches get identifiers above the mouse's 0.
const int kFingerTouchBase = 1;

void PresentLayerFrame(const uint8_t* rgba, int width, int height, void*)
{
    PresentToSDLWindow(rgba, width, height);
}

// Window pixels to the main view's points.
void WindowToPoints(double x, double y, double& px, double& py)
{
    const double scale = GetMainScreen()->scale > 0 ? GetMainScreen()->scale : 1.0;
    px = x / scale;
    py = y / scale;
}
} // namespace

bool OpenSDLWindow(int width, int height)
{
    if (s_SDLWindow != nullptr)
        return true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
    {
        PrintToConsole("kyrel-player: -window: %s\n", SDL_GetError());
        return false;
    }
    // The window only shows finished frames: a software renderer, so SDL never makes a GL
    // context of its own current on the thread the engine's context lives on.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    s_SDLWindow = SDL_CreateWindow("Kyrel", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_SHOWN);
    if (s_SDLWindow != nullptr)
        s_SDLRenderer = SDL_CreateRenderer(s_SDLWindow, -1, SDL_RENDERER_SOFTWARE);
    if (s_SDLRenderer == nullptr)
    {
        PrintToConsole("kyrel-player: -window: %s\n", SDL_GetError());
        CloseSDLWindow();
        return false;
    }
    return true;
}

void CloseSDLWindow()
{
    if (s_SDLTexture != nullptr)
        SDL_DestroyTexture(s_SDLTexture);
    if (s_SDLRenderer != nullptr)
        SDL_DestroyRenderer(s_SDLRenderer);
    if (s_SDLWindow != nullptr)
        SDL_DestroyWindow(s_SDLWindow);
    s_SDLTexture = nullptr;
    s_SDLRenderer = nullptr;
    s_SDLWindow = nullptr;
    s_SDLTextureWidth = s_SDLTextureHeight = 0;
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
    layer->presentListener = &PresentLayerFrame;
    layer->presentListenerUser = nullptr;
}

void PresentToSDLWindow(const unsigned char* rgba, int width, int height)
{
    if (s_SDLRenderer == nullptr || rgba == nullptr || width <= 0 || height <= 0)
        return;
    if (s_SDLTexture == nullptr || s_SDLTextureWidth != width || s_SDLTextureHeight != height)
    {
        if (s_SDLTexture != nullptr)
            SDL_DestroyTexture(s_SDLTexture);
        s_SDLTexture = SDL_CreateTexture(s_SDLRenderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height);
        s_SDLTextureWidth = width;
        s_SDLTextureHeight = height;
        if (s_SDLTexture == nullptr)
            return;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(s_SDLTexture, nullptr, &pixels, &pitch) != 0)
        return;
    // GL rows come bottom first; the window's top first.
    const size_t rowBytes = size_t(width) * 4;
    for (int y = 0; y < height; ++y)
        memcpy(static_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch), rgba + size_t(height - 1 - y) * rowBytes, rowBytes);
    SDL_UnlockTexture(s_SDLTexture);
    SDL_RenderCopy(s_SDLRenderer, s_SDLTexture, nullptr, nullptr);
    SDL_RenderPresent(s_SDLRenderer);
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
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
        {
            WindowToPoints(double(event.tfinger.x) * width, double(event.tfinger.y) * height, x, y);
            const int phase = event.type == SDL_FINGERDOWN ? kTouchPhaseBegan : (event.type == SDL_FINGERUP ? kTouchPhaseEnded : kTouchPhaseMoved);
            SendHostTouch(kFingerTouchBase + int(event.tfinger.fingerId & 0xFFFF), phase, x, y);
            break;
        }
        default: break;
        }
    }
}
