// Motion sensors through the host: accelerometer samples on the motion queue's thread, the
// orientation corrections, location, and controller pauses pressed from another thread.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "Classes/MotionSensors.h"
#include "Classes/ScriptedInput.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "substitutes/coremotion/CoreMotion.h"
#include "substitutes/gamecontroller/GameController.h"
#include "tests/support/HostHarness.h"

namespace
{
// Runs the same steps with the accelerometer at 60 samples a second and switched off by a
// frequency of 0, where the sensors must not be started and no sample may appear. The acceleration
// is set by hand and time moves only through the harness, so the sample counts are exact.
TEST(InputHost, AccelerometerSamplesArriveOnTheMotionThreadAtTheFrequency)
{
    for (int frequency : {60, 0})
    {
        SCOPED_TRACE(frequency);
        HostHarness host;
        HostHarnessOptions options = PortraitInputHostOptions();
        options.accelerometerFrequency = frequency;
        ASSERT_TRUE(host.Launch(options));
        host.RunLoopTurn();
        CMSetDeviceAcceleration(0.1, -0.9, 0.0);
        host.Vsync(1);
        // One frame of 1/60 s: one sample; four frames later four more each second of them.
        host.Vsync(1);
        if (frequency == 0)
        {
            EXPECT_FALSE(AreMotionSensorsStarted());
            EXPECT_EQ(0, GetAccelerationSampleCount());
            continue;
        }
        ASSERT_EQ(1, GetAccelerationSampleCount());
        const AccelerationSample sample = GetAccelerationSample(0);
        EXPECT_NEAR(1.0f / 60.0f, sample.deltaTime, 1e-5f);
        EXPECT_FLOAT_EQ(0.1f, sample.x);
        EXPECT_FLOAT_EQ(-0.9f, sample.y);
        host.AdvanceClock(3.0 / 60.0);
        host.Vsync(1);
        // The clock moved on 3/60 s and the frame adds 1/60 s, which at 60 a second is 4 samples.
        // It is not 5, because the earlier frame's sample is no longer in the list.
        EXPECT_EQ(4, GetAccelerationSampleCount());
    }
}

// Checks the correction functions alone first and then the same turn through a running host, so a
// failure tells the arithmetic from the wiring.
TEST(InputHost, SensorVectorsFollowTheContentOrientation)
{
    float x = 0.1f, y = -0.9f;
    // Orientation 4 is a quarter turn: the new x is the old y and the new y is the old x negated,
    // so (0.1, -0.9) becomes (-0.9, -0.1).
    CorrectVectorForOrientation(4, x, y);
    EXPECT_FLOAT_EQ(-0.9f, x);
    EXPECT_FLOAT_EQ(-0.1f, y);
    // Orientations 1 to 4 add 0, 180, 90 and 270 degrees, and the result is wrapped below 360: 350
    // + 270 = 620 gives 260. The last row shows that the wrap also applies when nothing is added.
    const struct
    {
        int orientation;
        float heading, corrected;
    } headings[] = {{2, 10, 190}, {4, 350, 260}, {1, 10, 10}, {3, 100, 190}, {1, 370, 10}};
    for (const auto& h : headings)
        EXPECT_FLOAT_EQ(h.corrected, CorrectHeadingForOrientation(h.orientation, h.heading)) << h.orientation;
    // The identity rotation, with w last. Upside down is a half turn about z, which moves the 1
    // from w to z.
    float q[4] = {0, 0, 0, 1};
    CorrectAttitudeForOrientation(2, q);
    EXPECT_FLOAT_EQ(1.0f, q[2]);
    EXPECT_FLOAT_EQ(0.0f, q[3]);

    // Through the host in landscape right: the sample and the heading are turned.
    HostHarness host;
    HostHarnessOptions options = PortraitInputHostOptions();
    options.accelerometerFrequency = 60;
    options.defaultOrientation = 4;
    options.allowedOrientations = 8;
    ASSERT_TRUE(host.Launch(options));
    host.RunLoopTurn();
    host.Vsync(2);
    // The expected values below hold only once the content has really turned, so the test stops
    // here if it has not.
    ASSERT_EQ(4, KyrelCurrentOrientation());
    CMSetDeviceAcceleration(0.1, -0.9, 0.0);
    host.Vsync(1);
    ASSERT_GE(GetAccelerationSampleCount(), 1);
    EXPECT_FLOAT_EQ(-0.9f, GetAccelerationSample(0).x);
    EXPECT_FLOAT_EQ(-0.1f, GetAccelerationSample(0).y);
    // The attitude in landscape right is the correction itself.
    EXPECT_FLOAT_EQ(-0.70710677f, GetSensorValues().attitude[2]);
    LocationDidUpdateHeading(350, 350, 1, 2, 3, 100);
    EXPECT_FLOAT_EQ(260.0f, GetSensorValues().magneticHeading);
    // The raw field (1, 2, 3) is turned like the acceleration, so its x is now the old y, 2.
    EXPECT_FLOAT_EQ(2.0f, GetSensorValues().headingRaw[0]);
    EXPECT_EQ(2, GetHeadingStatus());
    LocationDidUpdate(1000, 48.5, 7.5, 120, 5, 6);
    EXPECT_EQ(2, GetLocationStatus());
    EXPECT_FLOAT_EQ(48.5f, GetSensorValues().latitude);
    // A single failure moves both the location and the heading from status 2 to 3.
    LocationDidFail();
    EXPECT_EQ(3, GetLocationStatus());
    EXPECT_EQ(3, GetHeadingStatus());
    EXPECT_FALSE(LocationShouldDisplayHeadingCalibration());
}

TEST(InputHost, ScriptedAccelerationAndPads)
{
    std::vector<ScriptedEvent> events;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseScriptedInput("0 accel 0.5 -0.25 1\n0 pad 2 a 1\n0 pad 1 lefty 1\n1 pad 2 pause 0\n2 text hello world  \n",
                                   events, errors));
    ASSERT_EQ(5u, events.size());
    EXPECT_EQ(kScriptedAccel, events[0].kind);
    EXPECT_DOUBLE_EQ(-0.25, events[0].y);
    EXPECT_EQ(kScriptedPad, events[1].kind);
    EXPECT_EQ("a", events[1].element);
    EXPECT_EQ(kScriptedText, events[4].kind);
    // Text runs to the end of its line, and the trailing spaces belong to it.
    EXPECT_EQ("hello world  ", events[4].text);

    // Among these are numbers that are not finite or far too large, pad numbers on either side of
    // the accepted range, an element the reader does not know, a missing value, and text that is
    // empty with or without the space after the word.
    const char* const bad[] = {"0 accel 1 2", "0 accel nan 0 0", "0 accel 1e9 0 0", "0 pad 0 a 1", "0 pad 12 a 1",
                               "0 pad 1 start 1", "0 pad 1 a", "0 text", "0 text "};
    for (const char* line : bad)
    {
        std::vector<ScriptedEvent> none;
        std::vector<std::string> lineErrors;
        EXPECT_FALSE(ParseScriptedInput(line, none, lineErrors)) << line;
        EXPECT_TRUE(none.empty()) << line;
    }

    HostHarness host;
    HostHarnessOptions options = PortraitInputHostOptions();
    options.accelerometerFrequency = 60;
    // The player program makes the framework present before the launch probes for it.
    options.controllerFramework = true;
    ASSERT_TRUE(host.Launch(options));
    host.RunLoopTurn();
    ScriptedInputPlayer player(events);
    player.PlayUpTo(0);
    host.Vsync(1);
    // The test connects no controller itself; playing the pad lines did. They name pads 2 and 1,
    // so both must exist.
    ASSERT_EQ(2u, GCControllers().size());
    InputManager& input = GetInputManager();
    EXPECT_TRUE(input.GetKey(StringToKey("joystick 2 button 14")));
    // The script's lefty of 1 reads as -1 here: the vertical axis changes sign on its way to the
    // input manager.
    EXPECT_FLOAT_EQ(-1.0f, input.GetJoystickPosition(1, 1));
    ASSERT_GE(GetAccelerationSampleCount(), 1);
    EXPECT_FLOAT_EQ(0.5f, GetAccelerationSample(0).x);
    // Closes the input frame, so that the key down checked below can only come from the events of
    // frame 1.
    input.InputEndFrame();
    player.PlayUpTo(1);
    host.Vsync(1);
    // The pause line carries the value 0 and still counts as a press.
    EXPECT_TRUE(input.GetKeyDown(StringToKey("joystick 2 button 0")));
}

TEST(InputHost, PausePressedOnAnotherThreadReachesTheFrame)
{
    HostHarness host;
    HostHarnessOptions options = PortraitInputHostOptions();
    options.controllerFramework = true;
    ASSERT_TRUE(host.Launch(options));
    host.RunLoopTurn();
    GCController* pad = GCConnectController(true);
    host.Vsync();
    InputManager& input = GetInputManager();
    // The pad was connected and seen in a frame of its own, and that frame's input is closed
    // before the press, so the key down belongs to the press alone.
    input.InputEndFrame();
    std::thread other([pad] { GCPressPause(pad); });
    // Joining before the next frame guarantees the press has happened by then; without it the
    // check would depend on thread timing.
    other.join();
    host.Vsync();
    EXPECT_TRUE(input.GetKeyDown(StringToKey("joystick 1 button 0")));
}
} // namespace
