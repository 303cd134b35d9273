/*
 * Feeds made-up system touches through the touch input code and checks what a game would read
 * back. Make builds a touch, Send hands it to ProcessTouchEvents, and UpdateTouchFrame turns what
 * has gathered into the state of one frame. The tests then read that state as touches, as an
 * emulated mouse in the input manager and as queued input events. Input manager, screen and event
 * queue are shared by the whole process, so the fixture sets them up and takes them down around
 * each test.
 */
#include <gtest/gtest.h>
#include <cfloat>
#include <vector>
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/InputTestSupport.h"

namespace
{
// A 320 x 480 point view on a 640 x 960 pixel screen.
const int kEngineView = 1;
// Only the addresses of these constants matter: they serve as view identities, so each view needs
// an object of its own.
const int kToolbar = 2;
const int kOtherView = 3;

class TouchInputTest : public testing::Test
{
protected:
    void SetUp() override
    {
        input = &MakeFreshInputManager();
        CreateScreenManager();
        GetScreenManager().SetSize(640, 960);
        InitializeTouchInput();
        GetInputEventQueue().Clear();
        // ViewModes sets modes for these two views and does not undo them itself, so each test
        // starts by clearing them.
        ClearViewTouchMode(&kToolbar);
        ClearViewTouchMode(&kOtherView);
    }
    void TearDown() override
    {
        ShutdownPlatformInput();
        GetInputEventQueue().Clear();
        DestroyScreenManager();
        ReleaseInputManager();
    }

    // Phases are 0 for down, 1 moved, 2 stationary, 3 lifted and 4 cancelled. Positions are in
    // points with y growing downward; the 320 x 480 view on the 640 x 960 screen makes one point
    // two pixels.
    HostTouch Make(int id, int phase, float x, float y, float px, float py, double time, const void* view = &kEngineView)
    {
        HostTouch touch;
        touch.identifier = id;
        touch.phase = phase;
        touch.x = x;
        touch.y = y;
        touch.previousX = px;
        touch.previousY = py;
        touch.timestamp = time;
        touch.view = view;
        touch.viewWidth = 320;
        touch.viewHeight = 480;
        // The engine view position is shifted by (10, 20) from the view's own, so a reported
        // position shows which of the two was used.
        touch.engineX = x + 10;
        touch.engineY = y + 20;
        touch.enginePreviousX = px + 10;
        touch.enginePreviousY = py + 20;
        touch.engineViewWidth = 320;
        touch.engineViewHeight = 480;
        return touch;
    }
    // Sends one changed touch; "all" is the changed one plus those given.
    void Send(const HostTouch& touch, std::vector<HostTouch> others = {})
    {
        // The vector is the function's own copy, so the caller's list stays as it was. Callers
        // must name the other fingers still down, because a touch left out of the list counts as
        // stale.
        others.push_back(touch);
        ProcessTouchEvents(&touch, 1, others.data(), int(others.size()));
    }
    std::vector<TouchValue> Reported()
    {
        std::vector<TouchValue> touches(GetTouchCount());
        for (uint32_t i = 0; i < touches.size(); ++i)
            EXPECT_TRUE(GetTouch(i, touches[i]));
        return touches;
    }
    std::vector<InputEvent> TakeEvents()
    {
        // Popping empties the queue, so the next call returns only events queued after this one.
        std::vector<InputEvent> events;
        InputEvent event;
        while (GetInputEventQueue().PopEvent(event))
            events.push_back(event);
        return events;
    }

    InputManager* input = nullptr;
};

TEST_F(TouchInputTest, FingerDownMovedTwiceAndLiftedBetweenFrames)
{
    Send(Make(7, 0, 100, 100, 100, 100, 1.0));
    Send(Make(7, 1, 110, 100, 100, 100, 1.01));
    Send(Make(7, 1, 110, 90, 110, 100, 1.02));
    Send(Make(7, 3, 110, 90, 110, 90, 1.03));
    // Down and lift fall into the same frame. This update still reports phase 0 and keeps the lift
    // for the next one, so even a very short tap is seen first as down and then as lifted.
    UpdateTouchFrame();
    std::vector<TouchValue> touches = Reported();
    ASSERT_EQ(1u, touches.size());
    EXPECT_EQ(0, touches[0].phase);
    EXPECT_EQ(0, touches[0].fingerId);
    // Both moves add up. In x, 100 to 110 points gives 20 pixels; in y, 100 to 90 points is an
    // upward move, and reported y grows upward, so it is +20 as well.
    EXPECT_FLOAT_EQ(20.0f, touches[0].deltaPosition[0]);
    EXPECT_FLOAT_EQ(20.0f, touches[0].deltaPosition[1]);
    EXPECT_FLOAT_EQ(220.0f, touches[0].position[0]);
    EXPECT_FLOAT_EQ(960.0f - 180.0f, touches[0].position[1]);
    EXPECT_FLOAT_EQ(110.0f, touches[0].rawPosition[0]);
    // The time runs from the down at 1.0 to the lift at 1.03.
    EXPECT_NEAR(0.03f, touches[0].deltaTime, 1e-5f);

    UpdateTouchFrame();
    touches = Reported();
    ASSERT_EQ(1u, touches.size());
    EXPECT_EQ(3, touches[0].phase);
    EXPECT_FLOAT_EQ(0.0f, touches[0].deltaPosition[0]);

    // A lifted touch is reported for one frame and is gone in the following one.
    UpdateTouchFrame();
    EXPECT_EQ(0u, GetTouchCount());
}

TEST_F(TouchInputTest, RestingFingerReportsStationary)
{
    Send(Make(1, 0, 10, 10, 10, 10, 1.0));
    UpdateTouchFrame();
    Send(Make(1, 1, 20, 10, 10, 10, 1.5));
    UpdateTouchFrame();
    for (int frame = 0; frame < 2; ++frame)
    {
        UpdateTouchFrame();
        const std::vector<TouchValue> touches = Reported();
        ASSERT_EQ(1u, touches.size());
        EXPECT_EQ(2, touches[0].phase);
        EXPECT_FLOAT_EQ(0.0f, touches[0].deltaPosition[0]);
        // With no new event the movement drops to zero, but the time keeps the value of the last
        // move, 1.5 - 1.0.
        EXPECT_FLOAT_EQ(0.5f, touches[0].deltaTime);
    }
}

TEST_F(TouchInputTest, NewFingerTakesTheLowestFreeSlot)
{
    const HostTouch a = Make(100, 0, 10, 10, 10, 10, 1.0);
    const HostTouch b = Make(200, 0, 50, 50, 50, 50, 1.0);
    Send(a);
    Send(b, {a});
    UpdateTouchFrame();
    Send(Make(100, 3, 10, 10, 10, 10, 1.1), {b});
    // The first update reports the lift and the second frees slot 0. Finger 200 keeps slot 1
    // meanwhile, so finger 300 gets fingerId 0: the number comes from the slot, not from the
    // system's identifier.
    UpdateTouchFrame();
    UpdateTouchFrame();
    const HostTouch c = Make(300, 0, 70, 70, 70, 70, 1.2);
    Send(c, {b});
    UpdateTouchFrame();
    const std::vector<TouchValue> touches = Reported();
    ASSERT_EQ(2u, touches.size());
    EXPECT_EQ(0, touches[0].fingerId);
    EXPECT_EQ(0, touches[0].phase);
    EXPECT_FLOAT_EQ(140.0f, touches[0].position[0]);
    EXPECT_EQ(1, touches[1].fingerId);
    // The second finger was only listed, not changed, so it reads as stationary although its
    // listed copy still carries phase 0.
    EXPECT_EQ(2, touches[1].phase);
}

TEST_F(TouchInputTest, ViewModes)
{
    // Mode 0 drops the touches of a view; mode 1 keeps them but takes their position in the engine
    // view.
    SetViewTouchMode(&kToolbar, 0);
    SetViewTouchMode(&kOtherView, 1);
    Send(Make(1, 0, 10, 10, 10, 10, 1.0, &kToolbar));
    UpdateTouchFrame();
    EXPECT_EQ(0u, GetTouchCount());

    // Measured in the engine view: (20, 30) there.
    Send(Make(2, 0, 10, 10, 10, 10, 1.0, &kOtherView));
    UpdateTouchFrame();
    std::vector<TouchValue> touches = Reported();
    ASSERT_EQ(1u, touches.size());
    // In pixels this is (10 + 10) * 2 = 40 across and 960 - (10 + 20) * 2 = 900 up.
    EXPECT_FLOAT_EQ(40.0f, touches[0].position[0]);
    EXPECT_FLOAT_EQ(960.0f - 60.0f, touches[0].position[1]);
    EXPECT_FLOAT_EQ(20.0f, touches[0].rawPosition[0]);

    // Any other mode takes the view out of both sets: its own bounds again.
    SetViewTouchMode(&kOtherView, 5);
    Send(Make(2, 1, 10, 10, 10, 10, 1.1, &kOtherView));
    UpdateTouchFrame();
    touches = Reported();
    ASSERT_EQ(1u, touches.size());
    EXPECT_FLOAT_EQ(20.0f, touches[0].position[0]);
}

TEST_F(TouchInputTest, ZeroSizedViewReadsOrigin)
{
    HostTouch touch = Make(1, 0, 10, 10, 10, 10, 1.0);
    // One zero side is enough: the height is still 480, yet y also reads 0 instead of 960 - 20 =
    // 940. The touch itself is still reported.
    touch.viewWidth = 0;
    Send(touch);
    UpdateTouchFrame();
    const std::vector<TouchValue> touches = Reported();
    ASSERT_EQ(1u, touches.size());
    EXPECT_FLOAT_EQ(0.0f, touches[0].position[0]);
    EXPECT_FLOAT_EQ(0.0f, touches[0].position[1]);
}

TEST_F(TouchInputTest, StaleTouchIsCancelledWithOneError)
{
    ConsoleCapture capture;
    Send(Make(1, 0, 10, 10, 10, 10, 1.0));
    UpdateTouchFrame();
    Send(Make(1, 1, 12, 10, 10, 10, 1.1));
    // The system forgets touch 1: the next event lists only touch 2.
    const HostTouch other = Make(2, 0, 50, 50, 50, 50, 1.2);
    // Touch 1 is absent from the list of all touches, which makes it stale. It keeps its slot for
    // one more frame with phase 4, next to the new touch 2.
    ProcessTouchEvents(&other, 1, &other, 1);
    UpdateTouchFrame();
    const std::vector<TouchValue> touches = Reported();
    ASSERT_EQ(2u, touches.size());
    EXPECT_EQ(4, touches[0].phase);
    int errors = 0;
    // The comparison is evaluated before the addition, so each chunk that holds the message adds
    // 1.
    for (const std::string& chunk : capture.Chunks())
        errors += chunk.find("Stale touch detected!") != std::string::npos;
    EXPECT_EQ(1, errors);
}

TEST_F(TouchInputTest, The129thTouchIsIgnored)
{
    std::vector<HostTouch> all;
    for (int i = 0; i < 129; ++i)
        all.push_back(Make(1000 + i, 0, float(i), 0, float(i), 0, 1.0));
    // All 129 touches arrive in one call and fill the 128 slots in order. Index 127 therefore
    // holds x = 127 * 2 = 254, and the touch at x = 128 finds no slot.
    ProcessTouchEvents(all.data(), int(all.size()), all.data(), int(all.size()));
    UpdateTouchFrame();
    EXPECT_EQ(128u, GetTouchCount());
    TouchValue last;
    ASSERT_TRUE(GetTouch(127, last));
    EXPECT_FLOAT_EQ(254.0f, last.position[0]);
}

TEST_F(TouchInputTest, TwoFingersDriveTheEmulatedMouse)
{
    const HostTouch a = Make(1, 0, 100, 100, 100, 100, 1.0);
    const HostTouch b = Make(2, 0, 200, 100, 200, 100, 1.0);
    Send(a);
    Send(b, {a});
    UpdateTouchFrame();
    EXPECT_TRUE(input->GetMouseButton(0));
    EXPECT_TRUE(input->GetMouseButton(1));
    EXPECT_FALSE(input->GetMouseButton(2));
    // The mouse sits midway between the fingers: (200 + 400) / 2 = 300 across, and 960 - 100 * 2 =
    // 760 up.
    EXPECT_FLOAT_EQ(300.0f, input->GetMousePosition().x);
    EXPECT_FLOAT_EQ(760.0f, input->GetMousePosition().y);
    std::vector<InputEvent> events = TakeEvents();
    // The first position counts as a move from (0, 0), then the two presses.
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(kInputEventMouseMove, events[0].type);
    EXPECT_EQ(kInputEventMouseDown, events[1].type);
    EXPECT_EQ(0, events[1].button);
    EXPECT_FLOAT_EQ(200.0f, events[1].mousePosition.y); // GUI coordinates, origin top left
    EXPECT_EQ(kInputEventMouseDown, events[2].type);
    EXPECT_EQ(1, events[2].button);
    input->InputEndFrame();

    const HostTouch a2 = Make(1, 1, 110, 100, 100, 100, 1.1);
    const HostTouch b2 = Make(2, 1, 210, 100, 200, 100, 1.1);
    Send(a2, {b});
    Send(b2, {a2});
    UpdateTouchFrame();
    events = TakeEvents();
    // Both fingers moved, but the frame yields a single drag, for button 1 of the two held. The
    // midpoint went from 300 to 320 pixels, hence a delta of 20.
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(kInputEventMouseDrag, events[0].type);
    EXPECT_EQ(1, events[0].button);
    EXPECT_FLOAT_EQ(20.0f, events[0].delta.x);
    input->InputEndFrame();

    const HostTouch a3 = Make(1, 3, 110, 100, 110, 100, 1.2);
    const HostTouch b3 = Make(2, 3, 210, 100, 210, 100, 1.2);
    Send(a3, {b2});
    Send(b3);
    UpdateTouchFrame();
    EXPECT_FALSE(input->GetMouseButton(0));
    EXPECT_TRUE(input->GetMouseButtonUp(0));
    EXPECT_TRUE(input->GetMouseButtonUp(1));
    events = TakeEvents();
    ASSERT_EQ(4u, events.size());
    // Each button gives two events in a row: its own release, then a release of button 0 at a
    // position far off the screen. Button 1 thus owns events 2 and 3.
    for (int button = 0; button < 2; ++button)
    {
        const InputEvent& up = events[2 * button];
        const InputEvent& away = events[2 * button + 1];
        EXPECT_EQ(kInputEventMouseUp, up.type);
        EXPECT_EQ(button, up.button);
        EXPECT_EQ(kInputEventMouseUp, away.type);
        EXPECT_EQ(0, away.button);
        EXPECT_EQ(FLT_MAX, away.mousePosition.x);
        EXPECT_EQ(3.4028235e38f, away.mousePosition.y);
    }
}

TEST_F(TouchInputTest, WithoutMouseSimulationButtonsStay)
{
    input->SetSimulateMouseWithTouches(false);
    Send(Make(1, 0, 100, 100, 100, 100, 1.0));
    UpdateTouchFrame();
    // With simulation off the button state stays up, yet the mouse position still follows the
    // finger and the move and press events are still queued.
    EXPECT_FALSE(input->GetMouseButton(0));
    EXPECT_FLOAT_EQ(200.0f, input->GetMousePosition().x);
    const std::vector<InputEvent> events = TakeEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(kInputEventMouseDown, events[1].type);
    Send(Make(1, 3, 100, 100, 100, 100, 1.1));
    UpdateTouchFrame();
    EXPECT_FALSE(input->GetMouseButtonUp(0));
}

TEST_F(TouchInputTest, AccelerationSamplesOfTheCurrentFrame)
{
    QueueAccelerationSample(0.1f, 0.2f, 0.3f, 10.0);
    QueueAccelerationSample(0.4f, 0.5f, 0.6f, 10.25);
    ASSERT_EQ(2, GetAccelerationSampleCount());
    EXPECT_FLOAT_EQ(0.1f, GetAccelerationSample(0).x);
    // The time is the distance to the sample before: 10.25 - 10.0.
    EXPECT_FLOAT_EQ(0.25f, GetAccelerationSample(1).deltaTime);
    // Together with the first two, 202 samples are offered within one frame; the count stops at
    // the limit.
    for (int i = 0; i < 200; ++i)
        QueueAccelerationSample(1, 1, 1, 11.0 + i);
    EXPECT_EQ(kMaxAccelerationSamples, GetAccelerationSampleCount());
    // A new frame starts a new queue.
    UpdateTouchFrame();
    QueueAccelerationSample(0.7f, 0.8f, 0.9f, 300.0);
    ASSERT_EQ(1, GetAccelerationSampleCount());
    float last[3];
    // The array receives x, y and z in that order, so index 1 is the 0.8 queued last.
    GetLastAcceleration(last);
    EXPECT_FLOAT_EQ(0.8f, last[1]);
}
} // namespace
