// Input through the host: touches from the views to the touch table and the emulated mouse,
// motion sensors, game controllers and location, each frame as the harness drives it.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>
#include "Classes/HostState.h"
#include "Classes/MotionSensors.h"
#include "Classes/SDLWindow.h"
#include "Classes/ScriptedInput.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/Interface/InputFrameInterface.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Player/PlayerHost.h"
#include "substitutes/coremotion/CoreMotion.h"
#include "substitutes/gamecontroller/GameController.h"
#include "tests/support/HostHarness.h"

namespace
{
// "%g" keeps six significant digits and drops trailing zeros, so 20.0f reads "20" and the largest
// float reads "3.40282e+38", the form the expected lines use.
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
    // The axes and emulated buttons are read after this step. The touch loop, the axis reads and
    // the event loop all have to come before InputEndFrame, which closes the frame they describe.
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
    // PopEvent takes the events out as it prints them, so a later frame's line shows only what was
    // queued since.
    while (GetInputEventQueue().PopEvent(event))
        line << " e" << event.type << "b" << event.button << "@" << Number(event.mousePosition.x) << ","
             << Number(event.mousePosition.y);
    input.InputEndFrame();
    return line.str();
}

TEST(InputHost, ScriptedInputFileFramesMatchTheFixture)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch(PortraitInputHostOptions()));
    host.RunLoopTurn();
    host.Vsync(2);
    // Whatever the launch and the two warm-up frames queued is dropped here, or it would show up
    // in the first expected line.
    GetInputEventQueue().Clear();
    std::vector<ScriptedEvent> events;
    std::vector<std::string> errors;
    // The leading number is the frame in which PlayUpTo delivers the line. The script's touches 1
    // and 2 are reported as fingers 0 and 1.
    ASSERT_TRUE(ParseScriptedInput("0 touch 1 began 100 100\n"
                                   "1 touch 1 moved 110 100\n"
                                   "1 touch 2 began 200 200\n"
                                   "2 touch 1 moved 120 100\n"
                                   "2 touch 2 moved 210 200\n"
                                   "3 touch 1 ended 120 100\n"
                                   "4 touch 2 ended 210 200\n",
                                   events, errors));
    ScriptedInputPlayer player(events);
    // Touch positions are doubled and counted from the bottom of a 960 pixel high screen: (100,
    // 100) becomes (200, 960 - 200 = 760). Mouse events are doubled but keep the top-left origin.
    // With two fingers the mouse sits at their mean: in frame 1 the fingers are at x 220 and 400,
    // so it is at 310. "Mouse X" is a tenth of the mouse's move: 310 - 200 = 110 gives 11, and 420
    // - 330 = 90 in frame 4 gives 9.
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
    // The script ends at frame 4. The sixth line checks that an ended touch is reported for one
    // frame and is gone in the next.
    for (int frame = 0; frame < int(std::size(expected)); ++frame)
    {
        // The touches are delivered before the vsync, so that they belong to the frame described
        // right after it.
        player.PlayUpTo(frame);
        host.Vsync();
        EXPECT_EQ(expected[frame], DescribeFrame()) << "frame " << frame;
    }
}

// What the GUI reads: each frame's queue in order, emptied by the frame's end.
TEST(InputHost, ScriptedTouchesQueueMouseEventsUntilTheFrameEnds)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch(PortraitInputHostOptions()));
    host.RunLoopTurn();
    host.Vsync(2);
    IInputFrame* frame = GetInputFrameInterface();
    ASSERT_NE(nullptr, frame);
    // Empties the queue of anything left by the launch, so that turn 0 holds only the first
    // scripted touch.
    frame->EventQueueEndFrame();
    std::vector<ScriptedEvent> events;
    std::vector<std::string> errors;
    ASSERT_TRUE(ParseScriptedInput("0 touch 1 began 100 100\n1 touch 1 moved 110 120\n2 touch 1 ended 110 120\n", events, errors));
    ScriptedInputPlayer player(events);
    // Type and position of each queued event (a release also queues the mouse leaving).
    const std::vector<std::string> expected[] = {{"2@200,200", "0@200,200"}, {"3@220,240"}, {"1@220,240", "1@far"}};
    for (int turn = 0; turn < 3; ++turn)
    {
        player.PlayUpTo(turn);
        host.Vsync();
        GetInputManager().InputProcess(1.0f / 60.0f);
        std::vector<std::string> queued;
        InputEventQueue& queue = GetInputEventQueue();
        // The events are read by index and not popped, so the queue is still full when the frame
        // ends. The zero count checked below therefore comes from the end of the frame and not
        // from the reading.
        for (size_t i = 0; i < queue.GetCount(); ++i)
        {
            const InputEvent event = queue.Get(i);
            // The leaving event carries the largest float as its position. Any x above 1e30 is
            // written as "far", which keeps that number out of the expected strings.
            const bool far = event.mousePosition.x > 1e30f;
            queued.push_back(std::to_string(event.type) + "@" + (far ? "far" : Number(event.mousePosition.x) + "," + Number(event.mousePosition.y)));
        }
        EXPECT_EQ(expected[turn], queued) << "frame " << turn;
        GetInputManager().InputEndFrame();
        frame->EventQueueEndFrame();
        EXPECT_EQ(0u, queue.GetCount());
    }
}

// Mode 0 on the application's view makes the host drop its touches: the touch goes through the
// usual delivery and a frame, yet the touch table stays empty. The mode is set by a free function
// and not by the harness, so the test clears it itself.
TEST(InputHost, TouchOnAnIgnoredViewIsNeverReported)
{
    HostHarness host;
    ASSERT_TRUE(host.Launch(PortraitInputHostOptions()));
    host.RunLoopTurn();
    PlayerSetTouchViewMode(GetAppKyrelView(), 0);
    host.Touch(1, 0, 10, 10);
    host.Vsync();
    EXPECT_EQ(0u, GetTouchCount());
    PlayerClearTouchViewMode(GetAppKyrelView());
}

// Launch has to run before Code or Frame is used: it brings up the host and fills in the input
// pointer, which is null until then. The framework flag decides whether controllers are read at
// all.
struct ControllerFixture
{
    HostHarness host;
    InputManager* input = nullptr;
    int Code(const char* name) const { return StringToKey(name); }
    void Launch(bool framework = true)
    {
        HostHarnessOptions options = PortraitInputHostOptions();
        options.controllerFramework = framework;
        ASSERT_TRUE(host.Launch(options));
        host.RunLoopTurn();
        input = &GetInputManager();
    }
    // A frame and the end of its input frame; answers (held, down, up) of a key in the frame.
    std::string Frame(const char* key)
    {
        // The vsync reads the controllers into the keys, and InputEndFrame then retires the down
        // and up marks. Reading between the two is what lets a press show "D" in one frame only.
        host.Vsync();
        const int code = StringToKey(key);
        // The three letters are independent of each other: "HD-" is a fresh press, "H--" a key
        // still held, "--U" a release, and "HDU" a key that went both down and up within the
        // frame.
        std::string state = std::string(input->GetKey(code) ? "H" : "-") + (input->GetKeyDown(code) ? "D" : "-") +
                            (input->GetKeyUp(code) ? "U" : "-");
        input->InputEndFrame();
        return state;
    }
};

// The pad is connected and its button is down, so the controllerFramework option alone accounts
// for the key staying up.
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
    // The stick's sign is turned over on the way into the table: pushed up it is +1 on the pad and
    // -1 on axis 1 of joystick 1.
    EXPECT_FLOAT_EQ(-1.0f, f.input->GetJoystickPosition(1, 1));
    EXPECT_TRUE(f.input->GetKey(f.Code("joystick 1 button 14")));
    EXPECT_TRUE(f.input->GetKey(f.Code("joystick button 14")));
    f.input->InputEndFrame();
    // A single controller: the shared name follows it exactly.
    EXPECT_EQ("H--", f.Frame("joystick button 14"));
    pad->GetGamepad()->buttonA.Set(false);
    // The release is marked in one frame, and the next shows nothing. The stick is left pushed up
    // through these frames for the axis check at the end.
    EXPECT_EQ("--U", f.Frame("joystick button 14"));
    EXPECT_EQ("---", f.Frame("joystick button 14"));
    // The merged row and the default inverted "Vertical" joystick axis.
    f.host.Vsync();
    f.input->InputProcess(0.1f);
    // The inverted axis turns the table's -1 back into +1, so a stick pushed up gives a positive
    // "Vertical".
    EXPECT_FLOAT_EQ(1.0f, f.input->GetAxes()[10].value);
}

TEST(InputHost, TwoControllersShareTheJoystickButtonNames)
{
    ControllerFixture f;
    f.Launch();
    GCConnectController(true);
    GCController* second = GCConnectController(false);
    second->GetGamepad()->buttonA.Set(true);
    // The directional pad feeds two places at once: pushed right it is button 5 of the second
    // joystick and also +1 on its axis 0.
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
    // This frame takes in the change of both buttons and is not checked. The frame after it shows
    // the lasting pattern, in which "H" still appears although the release comes last.
    f.Frame("joystick button 14");
    EXPECT_EQ("HDU", f.Frame("joystick button 14"));
}

// A pause press has no matching release from the pad. The host makes one itself in the following
// frame, so the key reads down once and then up once.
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
    // Two presses before the same frame cancel out. The key was up after the previous frame, so it
    // ends where it began and shows neither a down nor an up mark.
    GCPressPause(pad);
    GCPressPause(pad);
    EXPECT_EQ("---", f.Frame("joystick 1 button 0"));
}

// A window's SDL game controller (a virtual one here) is read into the joystick table and keys
// every frame, and its left stick drives the default "Horizontal" and "Vertical" axes.
TEST(InputHost, AWindowsSDLGameControllerReachesTheAxes)
{
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER)) << SDL_GetError();
    // The virtual device gets SDL's full number of axes and buttons, so that the left stick and
    // button A set below exist on it. It is opened next because the setters take the handle and
    // not the index.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(index);
    ASSERT_NE(nullptr, stick) << SDL_GetError();
    {
        // The inner block ends the host's life before the stick is closed and detached, so the
        // host does not outlive the device it reads.
        ControllerFixture f;
        f.Launch();
        // This option alone switches on the reading of SDL controllers; the test opens no window.
        // It is a process-wide setting, so it is put back to false before the block ends.
        GetHostOptions().window = true;
        // SDL's y grows downwards: -32768 is the stick pushed fully up.
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
        SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 1);
        f.host.Vsync();
        // The SDL device appears in the same list as the framework's controllers, and so shares
        // the joystick rows and key names used in the tests above.
        ASSERT_EQ(1u, GCControllers().size());
        EXPECT_FLOAT_EQ(1.0f, f.input->GetJoystickPosition(1, 0));
        // SDL already gives up as negative, so here the sign is kept: -32768 becomes -1 and 32767
        // becomes +1. The inverted "Vertical" axis then reads +1, as it does for the other pads.
        EXPECT_FLOAT_EQ(-1.0f, f.input->GetJoystickPosition(1, 1));
        EXPECT_TRUE(f.input->GetKey(f.Code("joystick 1 button 14")));
        f.input->InputProcess(0.1f);
        EXPECT_FLOAT_EQ(1.0f, f.input->GetAxis("Horizontal"));
        EXPECT_FLOAT_EQ(1.0f, f.input->GetAxis("Vertical"));
        f.input->InputEndFrame();
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 0);
        SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, 0);
        SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_A, 0);
        EXPECT_EQ("--U", f.Frame("joystick 1 button 14"));
        f.input->InputProcess(0.1f);
        EXPECT_FLOAT_EQ(0.0f, f.input->GetAxis("Horizontal"));
        GetHostOptions().window = false;
    }
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}
} // namespace

namespace
{
// ---- A real X server: the window's mouse presses become touches ----------------------------

namespace xvfb
{
// libX11 and libXtst are loaded at run time: only this test needs them, and only their
// libraries (not their headers) are installed.
typedef void* (*OpenDisplayFunction)(const char*);
// The functions are found by name at run time, so nothing checks these signatures against the
// libraries. They have to follow the C prototypes by hand, with the display passed as a plain
// pointer.
typedef int (*CloseDisplayFunction)(void*);
typedef int (*FlushFunction)(void*);
// The arguments after the display are the screen, x, y and a delay. Screen -1 stands for the one
// the pointer is on.
typedef int (*FakeMotionFunction)(void*, int, int, int, unsigned long);
typedef int (*FakeButtonFunction)(void*, unsigned, int, unsigned long);

// Owns one Xvfb child process. Start looks for a free display number and waits for the server.
// Stop ends the child and collects it, and can be called again without effect because pid is back
// at -1. The destructor stops the server on every way out of the test, failed assertions included.
struct XServer
{
    pid_t pid = -1;
    std::string display;
    bool Start()
    {
        // The search starts between 70 and 169 depending on the process id, so that tests running
        // side by side tend to try different displays first. It goes up to 399.
        for (int number = 70 + getpid() % 100; number < 400; ++number)
        {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            // A socket or a lock file means the number is taken, and a lock can be there before
            // its socket is.
            if (access(socket.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0)
                continue;
            display = ":" + std::to_string(number);
            pid = fork();
            if (pid == 0)
            {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", static_cast<char*>(nullptr));
                // execlp returns only when it fails. _exit then ends the child without running the
                // exit handlers or flushing the stream buffers it copied from the test process.
                _exit(127);
            }
            // A loaded machine can take many seconds to start the server; one that exits at
            // once lost the display to another server, so the next number is tried.
            bool exited = false;
            // Up to 600 waits of 50 ms make 30 seconds. The socket's appearance is the sign that
            // the server is up.
            for (int wait = 0; wait < 600 && !exited; ++wait)
            {
                if (access(socket.c_str(), F_OK) == 0)
                    return true;
                usleep(50000);
                // With WNOHANG this returns 0 while the child runs, and its pid once it has ended,
                // which also collects it.
                exited = waitpid(pid, nullptr, WNOHANG) == pid;
            }
            if (!exited)
            {
                Stop();
                return false;
            }
            // The child has been collected, so its number may be given to another process.
            // Forgetting it keeps Stop from signalling a stranger.
            pid = -1;
        }
        return false;
    }
    void Stop()
    {
        // The guard matters because kill treats 0 and -1 as groups: -1 would signal every process
        // the user is allowed to signal.
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~XServer() { Stop(); }
};
} // namespace xvfb

TEST(InputHost, WindowMousePressesUnderXvfbBecomeTouches)
{
    if (system("command -v Xvfb > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (x11 == nullptr || xtst == nullptr)
        GTEST_SKIP() << "libX11 or libXtst is not installed";
    auto openDisplay = reinterpret_cast<xvfb::OpenDisplayFunction>(dlsym(x11, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<xvfb::CloseDisplayFunction>(dlsym(x11, "XCloseDisplay"));
    auto flush = reinterpret_cast<xvfb::FlushFunction>(dlsym(x11, "XFlush"));
    auto fakeMotion = reinterpret_cast<xvfb::FakeMotionFunction>(dlsym(xtst, "XTestFakeMotionEvent"));
    auto fakeButton = reinterpret_cast<xvfb::FakeButtonFunction>(dlsym(xtst, "XTestFakeButtonEvent"));
    ASSERT_TRUE(openDisplay && closeDisplay && flush && fakeMotion && fakeButton);

    // Declared before the harness, so it is destroyed after it: the X server is still there while
    // the host shuts down.
    xvfb::XServer server;
    ASSERT_TRUE(server.Start());
    const char* previousDriver = getenv("SDL_VIDEODRIVER");
    // The values are copied because a later setenv may invalidate the pointers getenv returned.
    const std::string savedDriver = previousDriver != nullptr ? previousDriver : "";
    const char* previousDisplay = getenv("DISPLAY");
    const std::string savedDisplay = previousDisplay != nullptr ? previousDisplay : "";
    // SDL looks at these variables when its video part starts, so they have to be set before the
    // window is opened.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", server.display.c_str(), 1);

    HostHarness host;
    HostHarnessOptions options = PortraitInputHostOptions();
    // At scale 1 a window point is one pixel, so the press at (100, 50) can be compared with the
    // touch without doubling.
    options.scale = 1.0;
    ASSERT_TRUE(host.Launch(options));
    host.RunLoopTurn();
    host.Vsync();
    ASSERT_TRUE(OpenSDLWindow(320, 480));
    // A second connection to the same server plays the part of the user. Its presses travel
    // through the X server and reach SDL as real input.
    void* display = openDisplay(server.display.c_str());
    ASSERT_NE(nullptr, display);
    // The window is mapped by the X server a moment after it is made.
    for (int i = 0; i < 30; ++i)
    {
        usleep(10000);
        PumpSDLWindowEvents();
    }
    // Faked motion is given in screen coordinates, so the window's position is added to the point
    // inside it.
    int windowX = 0, windowY = 0;
    SDL_GetWindowPosition(SDL_GetWindowFromID(1), &windowX, &windowY);

    // Press at (100, 50) in the window, move to (110, 60): pumped until the touch arrives.
    auto pumpUntil = [&](auto done) {
        // Gives up after 200 rounds of 10 ms, about 2 seconds. Running out of time is not reported
        // here; the assertions that follow catch it.
        for (int i = 0; i < 200 && !done(); ++i)
        {
            usleep(10000);
            PumpSDLWindowEvents();
        }
    };
    fakeMotion(display, -1, windowX + 100, windowY + 50, 0);
    fakeButton(display, 1, 1, 0);
    // Xlib buffers its requests. Without the flush the motion and the press could stay in this
    // process while the loop below waits for them.
    flush(display);
    pumpUntil([] { return GetTouchCount() > 0 || GetActiveTouchCount() > 0 || GetInputManager().GetMouseButton(0); });
    host.Vsync();
    ASSERT_EQ(1u, GetTouchCount());
    TouchValue touch;
    ASSERT_TRUE(GetTouch(0, touch));
    EXPECT_EQ(0, touch.phase);
    EXPECT_NEAR(100.0f, touch.position[0], 1.0f);
    // Touches count y from the bottom, so 50 below the window's top is 430 in a 480 high window.
    // One pixel of tolerance is allowed.
    EXPECT_NEAR(480.0f - 50.0f, touch.position[1], 1.0f);
    EXPECT_TRUE(GetInputManager().GetMouseButton(0));
    GetInputManager().InputEndFrame();

    fakeButton(display, 1, 0, 0);
    flush(display);
    pumpUntil([] { return GetTouchCount() == 0; });
    host.Vsync();
    ASSERT_EQ(1u, GetTouchCount());
    ASSERT_TRUE(GetTouch(0, touch));
    EXPECT_EQ(3, touch.phase);
    EXPECT_TRUE(GetInputManager().GetMouseButtonUp(0));

    closeDisplay(display);
    CloseSDLWindow();
    setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
    // An empty saved value stands for a variable that was not set, so it is removed again and not
    // left behind as an empty string.
    if (savedDriver.empty())
        unsetenv("SDL_VIDEODRIVER");
    setenv("DISPLAY", savedDisplay.c_str(), 1);
    if (savedDisplay.empty())
        unsetenv("DISPLAY");
}
} // namespace
