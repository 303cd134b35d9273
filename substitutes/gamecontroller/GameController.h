#pragma once
// Game controllers as the host reads them: the list of connected controllers, each with an
// extended-gamepad profile (two thumbsticks and two triggers besides the gamepad's elements)
// or only the gamepad profile, and a pause handler the controller calls when its pause button
// is pressed. Whether the framework is present at all is a switch (absent by default, as on a
// device without it). Controllers come from the test harness (GCConnectController) or, in a
// window, from SDL2's game-controller API (GCPollSDLControllers). Main thread, apart from the
// pause handler, which SDL controllers and GCPressPause call on the thread that asks.
#include <functional>
#include <vector>

struct GCControllerButtonInput
{
    float value = 0;
    bool isPressed = false;
    void Set(bool pressed)
    {
        isPressed = pressed;
        value = pressed ? 1.0f : 0.0f;
    }
};

struct GCControllerAxisInput
{
    float value = 0; // -1 to 1
};

struct GCControllerDirectionPad
{
    GCControllerAxisInput xAxis, yAxis;
    GCControllerButtonInput up, down, left, right;
    // Sets both axes and the four direction buttons from x and y.
    void Set(float x, float y);
};

struct GCGamepad
{
    GCControllerDirectionPad dpad;
    GCControllerButtonInput buttonA, buttonB, buttonX, buttonY;
    GCControllerButtonInput leftShoulder, rightShoulder;
};

struct GCExtendedGamepad : GCGamepad
{
    GCControllerDirectionPad leftThumbstick, rightThumbstick;
    GCControllerButtonInput leftTrigger, rightTrigger;
};

class GCController;
typedef std::function<void(GCController*)> GCControllerPausedHandler;

class GCController
{
public:
    explicit GCController(bool extended);
    // Null for a controller with the gamepad profile only.
    GCExtendedGamepad* GetExtendedGamepad() { return m_Extended ? &m_Pad : nullptr; }
    GCGamepad* GetGamepad() { return &m_Pad; }
    GCControllerPausedHandler controllerPausedHandler;
    // SDL's instance identifier, or -1 for a controller made by the harness.
    int sdlInstance = -1;

private:
    bool m_Extended;
    GCExtendedGamepad m_Pad;
};

// Whether the framework is there (the host probes it at launch).
bool GCFrameworkAvailable();
void GCSetFrameworkAvailable(bool available);
// The connected controllers in order.
const std::vector<GCController*>& GCControllers();
GCController* GCConnectController(bool extended);
void GCDisconnectController(GCController* controller);
void GCDisconnectAllControllers();
// The pause button: calls the controller's pause handler when it has one.
void GCPressPause(GCController* controller);

// Windowed player: opens the game controllers SDL knows, reads their state into the
// controllers above and calls the pause handler for a newly pressed start button. Needs SDL
// initialised with its game-controller subsystem; makes the framework present.
void GCPollSDLControllers();
