/*
 * Holds the process-wide list of controllers and keeps those that belong to SDL pads up to date.
 * Connecting allocates a controller and appends it to the list; disconnecting removes and deletes
 * it, so a pointer kept elsewhere is dead afterwards. Each poll opens new pads, drops detached
 * ones and copies the state of the rest into their controllers, using a map that ties an SDL
 * handle to its controller. No lock guards the list, the map or the availability flag.
 */
#include "substitutes/gamecontroller/GameController.h"
#include <SDL.h>
#include <algorithm>
#include <map>

namespace
{
bool s_FrameworkAvailable = false;
std::vector<GCController*> s_Controllers;

struct SDLPad
{
    SDL_GameController* handle;
    GCController* controller;
    // Start state at the previous poll, so that a button held down calls the pause handler once
    // and not on every poll.
    bool startWasDown;
};
// Keyed by SDL's instance id, because a device index can change when another device comes or goes.
std::map<int, SDLPad> s_SDLPads;

float AxisValue(SDL_GameController* pad, SDL_GameControllerAxis axis)
{
    // SDL axes run from -32768 to 32767, so the lowest reading gives about -1.00003 and is clamped
    // to -1.
    const float value = float(SDL_GameControllerGetAxis(pad, axis)) / 32767.0f;
    return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}

bool Button(SDL_GameController* pad, SDL_GameControllerButton button)
{
    return SDL_GameControllerGetButton(pad, button) != 0;
}
} // namespace

void GCControllerDirectionPad::Set(float x, float y)
{
    xAxis.value = x;
    yAxis.value = y;
    // The comparisons are strict: exactly 0.5 presses nothing, while x = 0.7 with y = 0.7 presses
    // both right and up.
    right.Set(x > 0.5f);
    left.Set(x < -0.5f);
    up.Set(y > 0.5f);
    down.Set(y < -0.5f);
}

GCController::GCController(bool extended) : m_Extended(extended) {}

bool GCFrameworkAvailable()
{
    return s_FrameworkAvailable;
}

void GCSetFrameworkAvailable(bool available)
{
    s_FrameworkAvailable = available;
}

const std::vector<GCController*>& GCControllers()
{
    return s_Controllers;
}

GCController* GCConnectController(bool extended)
{
    GCController* controller = new GCController(extended);
    s_Controllers.push_back(controller);
    return controller;
}

void GCDisconnectController(GCController* controller)
{
    // The remaining controllers keep their order.
    s_Controllers.erase(std::remove(s_Controllers.begin(), s_Controllers.end(), controller), s_Controllers.end());
    delete controller;
}

void GCDisconnectAllControllers()
{
    for (GCController* controller : s_Controllers)
        delete controller;
    s_Controllers.clear();
    s_SDLPads.clear();
}

void GCPressPause(GCController* controller)
{
    if (controller != nullptr && controller->controllerPausedHandler)
        controller->controllerPausedHandler(controller);
}

void GCPollSDLControllers()
{
    // Without the subsystem the poll ends here and leaves the availability flag as it was.
    if ((SDL_WasInit(SDL_INIT_GAMECONTROLLER) & SDL_INIT_GAMECONTROLLER) == 0)
        return;
    s_FrameworkAvailable = true;
    // Refreshes SDL's view of the pads; the reads below would otherwise depend on someone else
    // pumping events.
    SDL_GameControllerUpdate();
    for (int index = 0; index < SDL_NumJoysticks(); ++index)
    {
        if (!SDL_IsGameController(index))
            continue;
        const int instance = int(SDL_JoystickGetDeviceInstanceID(index));
        if (s_SDLPads.count(instance) != 0)
            continue;
        SDL_GameController* handle = SDL_GameControllerOpen(index);
        // A failed open leaves no entry in the map, so the next poll tries again.
        if (handle == nullptr)
            continue;
        GCController* controller = GCConnectController(true);
        controller->sdlInstance = instance;
        // With the flag false, a start button already held when the pad is first seen counts as a
        // new press.
        s_SDLPads[instance] = SDLPad{handle, controller, false};
    }
    for (auto it = s_SDLPads.begin(); it != s_SDLPads.end();)
    {
        SDLPad& pad = it->second;
        if (!SDL_GameControllerGetAttached(pad.handle))
        {
            SDL_GameControllerClose(pad.handle);
            GCDisconnectController(pad.controller);
            // erase returns the next entry, so this path must skip the increment at the end of the
            // loop.
            it = s_SDLPads.erase(it);
            continue;
        }
        // Never null here, as every controller in the map was connected as extended.
        GCExtendedGamepad& state = *pad.controller->GetExtendedGamepad();
        SDL_GameController* h = pad.handle;
        // SDL's y axes grow downwards; the kit's grow upwards.
        state.leftThumbstick.Set(AxisValue(h, SDL_CONTROLLER_AXIS_LEFTX), -AxisValue(h, SDL_CONTROLLER_AXIS_LEFTY));
        state.rightThumbstick.Set(AxisValue(h, SDL_CONTROLLER_AXIS_RIGHTX), -AxisValue(h, SDL_CONTROLLER_AXIS_RIGHTY));
        // Opposite directions held together cancel out: 1 - 1 = 0.
        const float dx = float(Button(h, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) - float(Button(h, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
        const float dy = float(Button(h, SDL_CONTROLLER_BUTTON_DPAD_UP)) - float(Button(h, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
        state.dpad.Set(dx, dy);
        state.buttonA.Set(Button(h, SDL_CONTROLLER_BUTTON_A));
        state.buttonB.Set(Button(h, SDL_CONTROLLER_BUTTON_B));
        state.buttonX.Set(Button(h, SDL_CONTROLLER_BUTTON_X));
        state.buttonY.Set(Button(h, SDL_CONTROLLER_BUTTON_Y));
        state.leftShoulder.Set(Button(h, SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
        state.rightShoulder.Set(Button(h, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
        // Set would flatten the trigger to 0 or 1, so value and isPressed are written separately.
        // A reading of 16384 gives about 0.50002 and counts as pressed; 16383 does not.
        state.leftTrigger.value = std::max(0.0f, AxisValue(h, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        state.leftTrigger.isPressed = state.leftTrigger.value > 0.5f;
        state.rightTrigger.value = std::max(0.0f, AxisValue(h, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        state.rightTrigger.isPressed = state.rightTrigger.value > 0.5f;
        const bool start = Button(h, SDL_CONTROLLER_BUTTON_START);
        // Runs after the copying above, so the handler sees this poll's state.
        if (start && !pad.startWasDown)
            GCPressPause(pad.controller);
        pad.startWasDown = start;
        ++it;
    }
}
