// Input through the host: touches from the views to the touch table and the emulated mouse,
// motion sensors, game controllers and location, each frame as the harness drives it.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>
#include "Classes/MotionSensors.h"
#include "Classes/ScriptedInput.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Player/PlayerHost.h"
#include "substitutes/coremotion/CoreMotion.h"
#include "substitutes/gamecontroller/GameController.h"
#include "tests/support/HostHarness.h"

namespace
{
// A 320 x 480 point portrait screen at scale 2: 640 x 960 pixels.
HostHarnessOptions InputOptions()
{
    HostHarnessOptions options;
    options.screenWidth = 320;
    options.screenHeight = 480;
    options.scale = 2.0;
    options.defaultOrientation = 1;
    options.inputManager = true;
    // One frame per refresh.
    options.targetFrameRate = 60;
    return options;
}

std::string Number(float value)
{
    char text[32];
    snprintf(text, sizeof(text), "%g", double(value));
    return text;
}

// The frame's touches, two axes and the queued mouse events as one line, then the end of the
// frame (the player loop's input steps and the queue's clear).
std::string DescribeFrame()
{
    InputManager& input = GetInputManager();
    input.InputProcess(1.0f / 60.0f);
    std::ostringstream line;
    for (uint32_t i = 0; i < GetTouchCount(); ++i)
    {
        TouchValue touch;
        GetTouch(i, touch);
        line << "touch " << touch.fingerId << " phase " << touch.phase << " at " << Number(touch.position[0]) << ","
             << Number(touch.position[1]) << " d " << Number(touch.deltaPosition[0]) << "," << Number(touch.deltaPosition[1])
             << "; ";
    }
    line << "Fire1 " << input.GetButton("Fire1") << " Fire2 " << input.GetButton("Fire2") << " MouseX "
         << Number(input.GetAxis("Mouse X")) << ";";
    InputEvent event;
    while (GetInputEventQueue().PopEvent(event))
        line << " e" << event.type << "b" << event.button << "@" << Number(event.mousePosition.x) << ","
             << Number(event.mousePosition.y);
    input.InputEndFrame();
    return line.str();
}

TEST(InputHost, ScriptedInputFileFramesMatchTheFixture)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch(InputOptions()));
    host.RunLoopTurn();
    host.Vsync(2);
    GetInputEventQueue().Clear();
    std::vector<ScriptedEvent> events;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseScriptedInput("0 touch 1 began 100 100\n"
                                   "1 touch 1 moved 110 100\n"
                                   "1 touch 2 began 200 200\n"
                                   "2 touch 1 moved 120 100\n"
                                   "2 touch 2 moved 210 200\n"
                                   "3 touch 1 ended 120 100\n"
                                   "4 touch 2 ended 210 200\n",
                                   events, errors));
    ScriptedInputPlayer player(events);
    const char* const expected[] = {
        "touch 0 phase 0 at 200,760 d 0,0; Fire1 1 Fire2 0 MouseX 20; e2b0@200,200 e0b0@200,200",
        "touch 0 phase 1 at 220,760 d 20,0; touch 1 phase 0 at 400,560 d 0,0; Fire1 1 Fire2 1 MouseX 11; "
        "e3b0@310,300 e0b1@310,300",
        "touch 0 phase 1 at 240,760 d 20,0; touch 1 phase 1 at 420,560 d 20,0; Fire1 1 Fire2 1 MouseX 2; "
        "e3b1@330,300",
        // The emulated buttons follow the count of fingers: one finger left holds button 0.
        "touch 0 phase 3 at 240,760 d 0,0; touch 1 phase 2 at 420,560 d 0,0; Fire1 1 Fire2 0 MouseX 0; "
        "e1b1@330,300 e1b0@3.40282e+38,3.40282e+38",
        "touch 1 phase 3 at 420,560 d 0,0; Fire1 0 Fire2 0 MouseX 9; e2b0@420,400 e1b0@420,400 "
        "e1b0@3.40282e+38,3.40282e+38",
        "Fire1 0 Fire2 0 MouseX 0;",
    };
    for (int frame = 0; frame < int(std::size(expected)); ++frame)
    {
        player.PlayUpTo(frame);
        host.Vsync();
        EXPECT_EQ(expected[frame], DescribeFrame()) << "frame " << frame;
    }
}

TEST(InputHost, TouchOnAnIgnoredViewIsNeverReported)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch(InputOptions()));
    host.RunLoopTurn();
    PlayerSetTouchViewMode(GetAppKyrelView(), 0);
    host.Touch(1, 0, 10, 10);
    host.Vsync();
    EXPECT_EQ(0u, GetTouchCount());
    PlayerClearTouchViewMode(GetAppKyrelView());
}

struct ControllerFixture
{
    HostHarness host;
    InputManager* input = nullptr;
    int Code(const char* name) const { return StringToKey(name); }
    void Launch(bool framework = true)
    {
        HostHarnessOptions options = InputOptions();
        options.controllerFramework = framework;
        ASSERT_TRUE(host.Launch(options));
        host.RunLoopTurn();
        input = &GetInputManager();
    }
    // A frame and the end of its input frame; answers (held, down, up) of a key in the frame.
    std::string Frame(const char* key)
    {
        host.Vsync();
        const int code = StringToKey(key);
        std::string state = std::string(input->GetKey(code) ? "H" : "-") + (input->GetKeyDown(code) ? "D" : "-") +
                            (input->GetKeyUp(code) ? "U" : "-");
        input->InputEndFrame();
        return state;
    }
};

TEST(InputHost, WithoutTheFrameworkNoJoystickKeyChanges)
{
    ControllerFixture f;
    f.Launch(false);
    GCController* pad = GCConnectController(true);
    pad->GetGamepad()->buttonA.Set(true);
    EXPECT_EQ("---", f.Frame("joystick button 14"));
}

TEST(InputHost, OneExtendedGamepad)
{
    ControllerFixture f;
    f.Launch();
    GCController* pad = GCConnectController(true);
    pad->GetExtendedGamepad()->leftThumbstick.Set(0.0f, 1.0f);
    pad->GetGamepad()->buttonA.Set(true);
    f.host.Vsync();
    EXPECT_FLOAT_EQ(-1.0f, f.input->GetJoystickPosition(1, 1));
    EXPECT_TRUE(f.input->GetKey(f.Code("joystick 1 button 14")));
    EXPECT_TRUE(f.input->GetKey(f.Code("joystick button 14")));
    f.input->InputEndFrame();
    // A single controller: the shared name follows it exactly.
    EXPECT_EQ("H--", f.Frame("joystick button 14"));
    pad->GetGamepad()->buttonA.Set(false);
    EXPECT_EQ("--U", f.Frame("joystick button 14"));
    EXPECT_EQ("---", f.Frame("joystick button 14"));
    // The merged row and the default inverted "Vertical" joystick axis.
    f.host.Vsync();
    f.input->InputProcess(0.1f);
    EXPECT_FLOAT_EQ(1.0f, f.input->GetAxes()[10].value);
}

TEST(InputHost, TwoControllersShareTheJoystickButtonNames)
{
    ControllerFixture f;
    f.Launch();
    GCConnectController(true);
    GCController* second = GCConnectController(false);
    second->GetGamepad()->buttonA.Set(true);
    second->GetGamepad()->dpad.Set(1.0f, 0.0f);
    f.host.Vsync();
    EXPECT_FALSE(f.input->GetKey(f.Code("joystick 1 button 14")));
    EXPECT_TRUE(f.input->GetKey(f.Code("joystick 2 button 14")));
    EXPECT_TRUE(f.input->GetKey(f.Code("joystick 2 button 5")));
    EXPECT_FLOAT_EQ(1.0f, f.input->GetJoystickPosition(2, 0));
    f.input->InputEndFrame();
    // Released by the first, pressed by the second in every frame.
    EXPECT_EQ("HDU", f.Frame("joystick button 14"));
    EXPECT_EQ("HDU", f.Frame("joystick button 14"));

    // Only the first holds A: pressed then released in every frame, from the first frame on.
    second->GetGamepad()->buttonA.Set(false);
    GCControllers()[0]->GetGamepad()->buttonA.Set(true);
    f.Frame("joystick button 14");
    EXPECT_EQ("HDU", f.Frame("joystick button 14"));
}

TEST(InputHost, PausePressReportsOneFrame)
{
    ControllerFixture f;
    f.Launch();
    GCController* pad = GCConnectController(true);
    f.host.Vsync(); // the pause handler is installed by the first frame
    f.input->InputEndFrame();
    GCPressPause(pad);
    EXPECT_EQ("HD-", f.Frame("joystick 1 button 0"));
    EXPECT_EQ("--U", f.Frame("joystick 1 button 0"));
    GCPressPause(pad);
    GCPressPause(pad);
    EXPECT_EQ("---", f.Frame("joystick 1 button 0"));
}

} // namespace
