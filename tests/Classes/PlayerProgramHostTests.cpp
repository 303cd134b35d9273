// kyrel-player through its host: the life-cycle lines, scripted input, the end of a run by a
// signal, the window under Xvfb, and the SDL window's events in-process (SDL's dummy driver).
#include <gtest/gtest.h>
#include <SDL2/SDL.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include "Classes/SDLWindow.h"
#include "Runtime/Player/PlayerHost.h"
#include "substitutes/uikit/UIApplication.h"
#include "tests/support/BundledData.h"
#include "tests/support/HostHarness.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

namespace
{
// The life-cycle lines of the output, in order.
std::vector<std::string> LifeCycleLines(const std::string& output)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < output.size())
    {
        size_t end = output.find('\n', start);
        // A last line without a newline ends at the end of the text. The next start then lies one
        // past it, which ends the loop.
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        // rfind with position 0 can match only at the start of the line, so an arrow further along
        // in a message does not count.
        if (line.rfind("-> ", 0) == 0)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

TEST(PlayerProgramHost, EveryAPIRunsTheLifeCycleAndPresentsTheFrames)
{
    for (const char* api : {"gles3", "gles2", "none"})
    {
        PlayerRunResult run = RunPlayerProgram(std::string("-batchmode -api ") + api + " -frames 3");
        EXPECT_EQ(0, run.exitCode) << api << "\n" << run.output;
        // The lists are compared whole, so an extra resign or a second activation fails as surely
        // as a missing line.
        EXPECT_EQ((std::vector<std::string>{"-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()",
                                            "-> applicationWillTerminate()"}),
                  LifeCycleLines(run.output))
            << api;
        EXPECT_NE(std::string::npos, run.output.find("kyrel-player: ran 3 frames")) << api << "\n" << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("OpenGLES error")) << api << "\n" << run.output;
    }
}

TEST(PlayerProgramHost, TheScreenOptionSizesTheMainScreen)
{
    const std::string path = "/tmp/kyrel-screen-" + std::to_string(getpid()) + ".png";
    PlayerRunResult run = RunPlayerProgram("-batchmode -screen 320x200 -frames 1 -screenshot " + path);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Requesting Resolution: 320x200")) << run.output;
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, file);
    unsigned char header[24] = {};
    // A PNG starts with an 8-byte signature, then the length and the name of its header chunk, 4
    // bytes each. The width follows at byte 16 and the height at byte 20, so 24 bytes are enough.
    EXPECT_EQ(24u, fread(header, 1, 24, file));
    fclose(file);
    remove(path.c_str());
    // Both numbers are stored with the high byte first, and the lower two bytes suffice for sizes
    // below 65536: 320 is 1 * 256 + 64, and 200 is 0 * 256 + 200.
    EXPECT_EQ(320, (header[18] << 8) | header[19]);
    EXPECT_EQ(200, (header[22] << 8) | header[23]);

    // A zero width, a missing height and text after a complete size: each must be refused, not
    // rounded or cut to something usable.
    for (const char* bad : {"-screen 0x10", "-screen 640", "-screen 10x10x"})
    {
        run = RunPlayerProgram(std::string("-batchmode ") + bad);
        EXPECT_EQ(1, run.exitCode) << bad;
        EXPECT_NE(std::string::npos, run.output.find("kyrel-player: -screen needs <width>x<height>")) << bad << run.output;
    }
}

TEST(PlayerProgramHost, AScriptedInputFileDrivesTheLifeCycle)
{
    const std::string path = "/tmp/kyrel-input-" + std::to_string(getpid()) + ".txt";
    FILE* file = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, file);
    // Each line starts with the frame it belongs to. The resign and the activation share frame 3
    // and must run in file order; the termination at frame 4 comes long before the 100 frames
    // asked for.
    fputs("1 touch 1 began 10 10\n2 touch 1 ended 10 10\n2 rotate 1\n3 resign\n3 activate\n4 terminate\n", file);
    // Closing writes out the buffered text, which has to be on disk before the player opens the
    // file.
    fclose(file);
    PlayerRunResult run = RunPlayerProgram("-batchmode -frames 100 -input " + path);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ((std::vector<std::string>{"-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()", "-> applicationWillResignActive()",
                                        "-> applicationDidBecomeActive()", "-> applicationWillTerminate()"}),
              LifeCycleLines(run.output))
        << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("kyrel-player: ran")) << "the run ended before its frames";

    file = fopen(path.c_str(), "w");
    fputs("1 touch 1 began 10\n", file);
    fclose(file);
    run = RunPlayerProgram("-batchmode -input " + path);
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos, run.output.find("line 1: expected \"touch")) << run.output;
    remove(path.c_str());
    run = RunPlayerProgram("-batchmode -input /nonexistent/input.txt");
    EXPECT_EQ(1, run.exitCode);
    EXPECT_NE(std::string::npos, run.output.find("kyrel-player: -input cannot read /nonexistent/input.txt")) << run.output;
}

// Scripted pads through the whole player: the character demo's platform input controller walks
// the character by the input manager's default "Horizontal" and "Vertical" axes, so where the
// character ends shows what the left stick made of them. The camera follows the character, so
// only the first steps' directions are plain: stick up walks away from the camera (+z), right
// and left start towards +x and -x.
TEST(PlayerProgramHost, AScriptedPadsLeftStickDrivesTheDefaultAxes)
{
    // The inclusive ranges for the place where the character ends. A limit of 100 leaves that side
    // practically open, and the height is not checked.
    struct Case
    {
        const char* input;
        float minX, maxX, minZ, maxZ;
    };
    // The first case has no input and fixes the resting place at 0, 0 within 0.01. The dead-zone
    // and right-stick cases must end in that same range, while a working stick has to move the
    // character at least 1 unit.
    const Case cases[] = {
        {"", -0.01f, 0.01f, -0.01f, 0.01f},
        {"0 pad 1 lefty 1\n", -0.5f, 0.5f, 3.0f, 100.0f},
        {"0 pad 1 leftx 1\n", 1.0f, 100.0f, -100.0f, 100.0f},
        {"0 pad 1 leftx -1\n", -100.0f, -1.0f, -100.0f, 100.0f},
        // Inside the joystick axes' dead zone.
        {"0 pad 1 leftx 0.1\n", -0.01f, 0.01f, -0.01f, 0.01f},
        // The right stick is no axis of the defaults.
        {"0 pad 1 rightx 1\n0 pad 1 righty 1\n", -0.01f, 0.01f, -0.01f, 0.01f},
        // Any controller moves the merged axes (the first is connected with it, untouched).
        {"0 pad 2 lefty 1\n", -0.5f, 0.5f, 3.0f, 100.0f},
    };
    const std::string path = "/tmp/kyrel-pad-input-" + std::to_string(getpid()) + ".txt";
    const std::string player = PlayerProgramPath();
    // The demo's data lies beside the player program: the program's file name is cut off at the
    // last slash and the folder name put in its place.
    const std::string data = player.substr(0, player.rfind('/')) + "/character-demo";
    for (const Case& c : cases)
    {
        // 40 frames of 0.02 seconds give 0.8 seconds of game time however fast the machine is, so
        // the distances are repeatable.
        std::string arguments = "-data " + data + " -api none -frames 40 -fixedstep 0.02";
        if (c.input[0] != '\0')
        {
            FILE* file = fopen(path.c_str(), "w");
            ASSERT_NE(nullptr, file);
            fputs(c.input, file);
            fclose(file);
            arguments += " -input " + path;
        }
        const PlayerRunResult run = RunPlayerProgram(arguments);
        ASSERT_EQ(0, run.exitCode) << c.input << run.output;
        const size_t at = run.output.find("kyrel-player: Character at (");
        // Asserted before the position is used as an offset: npos would point far outside the
        // text.
        ASSERT_NE(std::string::npos, at) << run.output;
        float x = 0, y = 0, z = 0;
        // sscanf answers how many values it converted; fewer than 3 means the line does not have
        // the expected form.
        ASSERT_EQ(3, sscanf(run.output.c_str() + at, "kyrel-player: Character at (%f, %f, %f)", &x, &y, &z)) << run.output;
        EXPECT_TRUE(x >= c.minX && x <= c.maxX && z >= c.minZ && z <= c.maxZ) << c.input << "ended at " << x << ", " << z;
    }
    remove(path.c_str());
}

// The literal's bytes, NUL bytes inside it included.
template<size_t N>
std::string BytesOf(const char (&text)[N])
{
    // N counts the literal's closing NUL, so N - 1 leaves it out. Giving the length keeps inner
    // NULs: "1\0 resign\n" stays 10 bytes, where a string made from the pointer alone would stop
    // after the "1".
    return std::string(text, N - 1);
}

// A bad command line or input file ends the run before it starts: status 1 and a line that
// says what was wrong.
TEST(PlayerProgramHost, BadOptionsAndInputFilesEndWithStatusOneAndSayWhy)
{
    const std::string folder = "/tmp/kyrel-input-folder-" + std::to_string(getpid());
    const std::string file = folder + "/events.txt";
    // The folder has two uses: it is itself given as a bad -input, and it holds the event file of
    // the later cases.
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    struct Case
    {
        std::string arguments;
        std::string inputText; // written to the input file first, when not empty
        std::string expected;
    };
    // Numbers must be whole to their last character, so 2.7 is not taken as 2 nor 1e3 as 1. In the
    // last case the literal is split because "\05" would be read as one octal escape instead of a
    // NUL followed by a 5.
    const Case cases[] = {
        {"-input " + folder, "", "kyrel-player: -input " + folder + " is a folder, not a file of events"},
        {"-frames 2.7", "", "kyrel-player: -frames needs a whole number from 0 to 1000000000"},
        {"-frames 1e3", "", "kyrel-player: -frames needs a whole number from 0 to 1000000000"},
        {"-frames 3 -screenshotframe 1.5", "", "kyrel-player: -screenshotframe needs a whole number from 1 to 1000000000"},
        {"-input " + file, BytesOf("1\0 resign\n"), "line 1: expected a frame number first"},
        {"-input " + file, BytesOf("1 touch 1 began 10\0" "5 10\n"), "line 1: expected \"touch"},
    };
    for (const Case& c : cases)
    {
        // Adds the arguments to a failure's message, since the cases share the same checks.
        SCOPED_TRACE(c.arguments);
        if (!c.inputText.empty())
        {
            FILE* input = fopen(file.c_str(), "wb");
            ASSERT_NE(nullptr, input);
            // fwrite takes the length from the string; fputs would stop at the first NUL and lose
            // the part under test.
            fwrite(c.inputText.data(), 1, c.inputText.size(), input);
            fclose(input);
        }
        const PlayerRunResult run = RunPlayerProgram("-batchmode " + c.arguments);
        EXPECT_EQ(1, run.exitCode) << run.output;
        EXPECT_NE(std::string::npos, run.output.find(c.expected)) << run.output;
    }
    // The file goes first, because rmdir removes only an empty folder.
    remove(file.c_str());
    rmdir(folder.c_str());
}

// Starts the command with its output in a file; answers the process id.
pid_t StartProgram(const std::vector<std::string>& arguments, const std::string& outputPath)
{
    // Everything the child needs is made before the fork: it only opens, duplicates and execs
    // (other threads of this process may hold the allocator's lock).
    std::vector<char*> argv;
    // The pointers refer to the caller's strings, which live until the exec. The const_cast only
    // fits the argument type of execvp, which does not change them.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // execvp finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    const char* path = outputPath.c_str();
    const pid_t pid = fork();
    // The parent leaves here with the child's id, or with -1 when the fork failed, which is why
    // callers check for an id above 0.
    if (pid != 0)
        return pid;
    const int out = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard output and standard error share one open file, so their lines land in a single text
    // one after the other.
    dup2(out, 1);
    dup2(out, 2);
    execvp(argv[0], argv.data());
    // Reached only when the exec failed. _exit skips the exit handlers and the buffered output
    // copied from the parent, which must not run a second time in the child; 127 is the shell's
    // status for a command not found.
    _exit(127);
}

std::string ReadWholeFile(const std::string& path)
{
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    // A file that is not there yet reads as empty text. The waiting loops below rely on this, as
    // they may look before the child has created its output.
    if (file == nullptr)
        return text;
    char buffer[512];
    size_t got;
    // fread may deliver less than a full buffer, so only the bytes it reports are appended.
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, got);
    fclose(file);
    return text;
}

TEST(PlayerProgramHost, ATerminationSignalEndsTheRunThroughTheHandler)
{
    const std::string output = "/tmp/kyrel-signal-" + std::to_string(getpid()) + ".txt";
    // The frame count is far more than the test waits for, so the run should end by the signal and
    // not by itself.
    const pid_t pid = StartProgram({PlayerProgramPath(), "-batchmode", "-api", "none", "-frames", "100000"}, output);
    ASSERT_GT(pid, 0);
    // Wait until frames run, then ask it to stop.
    for (int i = 0; i < 200 && ReadWholeFile(output).find("starting (data folder") == std::string::npos; ++i)
        usleep(50000);
    // The loop polls up to 200 times at 50 ms, so it gives up after about 10 seconds. The start
    // message comes before the frames; this extra pause gives some of them time to run.
    usleep(300000);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    const std::string text = ReadWholeFile(output);
    remove(output.c_str());
    // A process killed by SIGTERM's default action would not count as exited. A normal exit with
    // status 0 shows that the handler took the signal.
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(0, WEXITSTATUS(status)) << text;
    EXPECT_EQ("-> applicationWillTerminate()", LifeCycleLines(text).back()) << text;
}

// Frames of the physics demo with a pile of boxes that all touch take a few tenths of a second
// each, nearly all of it in the physics steps: a SIGTERM lands inside one, and the run ends at
// that frame's next safe point through the same handler, long before the frames asked for.
TEST(PlayerProgramHost, ATerminationSignalDuringALongFrameEndsTheRunSoonAfter)
{
    // A writable array, because mkdtemp replaces the six X characters in place with the name it
    // chose.
    char folder[] = "/tmp/kyrel-longframe-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    const std::string root = folder;
    const std::string data = root + "/app/Data", documents = root + "/documents", output = root + "/output.txt";
    // The paths are quoted for the shell, and the pile of 200 boxes is what makes the frames long.
    const std::string make = "'" + std::string(BuildFolder()) + "/kyrel-mkdata' '" + data + "' --demo physics --pile 200 2>&1";
    const int made = std::system(make.c_str());
    ASSERT_TRUE(WIFEXITED(made) && WEXITSTATUS(made) == 0) << make;
    ASSERT_EQ(0, mkdir(documents.c_str(), 0755));
    // The real-time pause between frames would give the signal an easy moment; unpaced frames keep
    // the process inside the physics steps nearly all the time.
    const pid_t pid = StartProgram({PlayerProgramPath(), "-batchmode", "-api", "none", "-frames", "100000", "-fixedstep", "0.02", "-unpaced",
                                    "-data", data, "-documents", documents},
                                   output);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 200 && ReadWholeFile(output).find("starting (data folder") == std::string::npos; ++i)
        usleep(50000);
    usleep(600000);
    int status = 0;
    // With WNOHANG, waitpid answers 0 while the child still runs. Its id here would mean that the
    // run had ended by itself, and the time measured below would prove nothing.
    ASSERT_EQ(0, waitpid(pid, &status, WNOHANG)) << "the run ended before the signal";
    kill(pid, SIGTERM);
    // The steady clock is not moved by changes to the system time, so the difference is a true
    // duration.
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    // The output lies inside the folder that is deleted next, so it is read first.
    const std::string text = ReadWholeFile(output);
    std::system(("rm -rf '" + root + "'").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(0, WEXITSTATUS(status)) << text;
    EXPECT_EQ("-> applicationWillTerminate()", LifeCycleLines(text).back()) << text;
    // Generous: a frame here takes well under a second, the clean-up less.
    EXPECT_LT(seconds, 10.0) << text;
}

TEST(PlayerProgramHost, TheWindowShowsTheFramesUnderXvfb)
{
    // The shell's own lookup decides: without xvfb-run the test is skipped, not failed.
    if (system("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    const std::string path = "/tmp/kyrel-window-" + std::to_string(getpid()) + ".png";
    // The option -a lets xvfb-run pick a free display number, so runs side by side do not collide.
    // popen reads standard output alone, hence the redirection of the errors into it.
    std::string command = "xvfb-run -a '" + std::string(PlayerProgramPath()) + "' -batchmode -window -frames 30 -screenshot " + path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(nullptr, pipe);
    std::string text;
    char buffer[512];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        text.append(buffer, got);
    // pclose waits for the command and answers a status in waitpid's form, so the same macros take
    // it apart.
    const int status = pclose(pipe);
    remove(path.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(std::string::npos, text.find("kyrel-player: ran 30 frames")) << text;
    EXPECT_EQ(std::string::npos, text.find("OpenGLES error")) << text;
    EXPECT_EQ("-> applicationWillTerminate()", LifeCycleLines(text).back()) << text;
}

// The touch is held as a copy, so the test can read it after the window's events have been
// handled.
struct TouchCall
{
    int call;
    HostTouch touch;
};
// The recorder is a plain function without a context argument, so its results go to this list,
// which the test clears before use.
std::vector<TouchCall> s_WindowTouches;
void RecordWindowTouch(int call, const HostTouch* changed, int, const HostTouch*, int)
{
    // Only the first changed touch is kept, which is enough for a single mouse pointer; the counts
    // are ignored, so there has to be at least one.
    s_WindowTouches.push_back(TouchCall{call, changed[0]});
}

TEST(PlayerProgramHost, WindowEventsBecomeTouchesFocusAndTermination)
{
    // SDL chooses its video driver when video is initialised, so the variable has to be set before
    // the window opens.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    HostHarness host;
    ASSERT_TRUE(host.Launch());
    host.RunLoopTurn();
    ASSERT_TRUE(OpenSDLWindow(640, 480));
    s_WindowTouches.clear();
    // Installed after the launch and the window, so the list holds just the touches made from the
    // events below.
    GetPlayerHostSeams().touchTableUpdate = &RecordWindowTouch;

    SDL_Event event = {};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = 100;
    event.button.y = 50;
    SDL_PushEvent(&event);
    // SDL_PushEvent copies the event into the queue, so the variable can be used again at once. It
    // is cleared because SDL_Event is a union, and fields of the previous kind would otherwise
    // show through.
    event = {};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = 110;
    event.motion.y = 60;
    SDL_PushEvent(&event);
    event = {};
    event.type = SDL_MOUSEBUTTONUP;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.x = 110;
    event.button.y = 60;
    SDL_PushEvent(&event);
    // Pushing only queues the events; this call turns all three into touches, in the order they
    // were pushed.
    PumpSDLWindowEvents();
    // Asserted because the checks below index the first three entries.
    ASSERT_EQ(3u, s_WindowTouches.size());
    // The calls are numbered by what happened: 0 for the button going down, 1 for the motion and 2
    // for the release.
    EXPECT_EQ(0, s_WindowTouches[0].call);
    EXPECT_EQ(1, s_WindowTouches[1].call);
    EXPECT_EQ(2, s_WindowTouches[2].call);
    EXPECT_FLOAT_EQ(100.0f, s_WindowTouches[0].touch.x);
    EXPECT_FLOAT_EQ(60.0f, s_WindowTouches[2].touch.y);

    event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&event);
    PumpSDLWindowEvents();
    EXPECT_EQ(1, host.Engine().Count("setPaused(1)"));
    // The type set for the lost focus still stands, so only the kind of window event changes.
    event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    SDL_PushEvent(&event);
    PumpSDLWindowEvents();
    // The count covers the whole life of the host, so the regained focus must be the first and
    // only unpause.
    EXPECT_EQ(1, host.Engine().Count("setPaused(0)"));

    event = {};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);
    PumpSDLWindowEvents();
    EXPECT_TRUE(IsApplicationTerminated());
    // Closing the window already ends the application, so the test makes no Terminate() call of
    // its own; the engine has to be shut down exactly once.
    EXPECT_EQ(1, host.Engine().shutdownCount);
    CloseSDLWindow();
    // Put back only after the window is closed, so later tests and child processes see the usual
    // environment.
    unsetenv("SDL_VIDEODRIVER");
}
} // namespace

TEST(PlayerProgramHost, TheScreenshotFrameOptionPicksAPresentedFrame)
{
    const std::string path = "/tmp/kyrel-shotframe-" + std::to_string(getpid()) + ".png";
    PlayerRunResult run = RunPlayerProgram("-batchmode -frames 3 -screenshotframe 2 -screenshot " + path);
    EXPECT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("kyrel-player: wrote " + path)) << run.output;
    EXPECT_EQ(2, ReadPNGColourType(path)) << "an RGB file, no alpha channel";
    remove(path.c_str());

    // Several files in one run: each at its frame, in order, the last on the last frame.
    const std::string stem = "/tmp/kyrel-shotframes-" + std::to_string(getpid());
    // Files and frames are paired by position: -1.png with frame 1, -2.png with 2 and -4.png with
    // 4. Frame 3 has no file and is passed over.
    run = RunPlayerProgram("-batchmode -frames 4 -screenshot " + stem + "-1.png " + stem + "-2.png " + stem + "-4.png -screenshotframe 1 2 4");
    EXPECT_EQ(0, run.exitCode) << run.output;
    size_t previous = 0;
    for (const char* shot : {"-1.png", "-2.png", "-4.png"})
    {
        // The search begins at the previous file's message, so a file written out of order is not
        // found.
        const size_t at = run.output.find("kyrel-player: wrote " + stem + shot, previous);
        EXPECT_NE(std::string::npos, at) << shot << run.output;
        // After a miss the old position is kept. Starting from npos would make the later files
        // fail as well and hide which one was missing.
        previous = at == std::string::npos ? previous : at;
        EXPECT_EQ(2, ReadPNGColourType(stem + shot)) << shot;
        remove((stem + shot).c_str());
    }

    // Frames must lie within the run and rise strictly, so 5 after 5 is refused like 3 after 5.
    // Two files without any -screenshotframe count as one frame, which gives the message with 2
    // files and 1 frame.
    const std::pair<const char*, const char*> bad[] = {
        {"-frames 3 -screenshotframe 4", "kyrel-player: -screenshotframe 4 is after the last frame (3)"},
        {"-screenshotframe 0", "kyrel-player: -screenshotframe needs a whole number from 1 to 1000000000"},
        {"-frames 9 -screenshot a.png b.png -screenshotframe 5 3", "kyrel-player: -screenshotframe needs rising frames (3 after 5)"},
        {"-frames 9 -screenshot a.png b.png -screenshotframe 5 5", "kyrel-player: -screenshotframe needs rising frames (5 after 5)"},
        {"-frames 9 -screenshot a.png b.png", "kyrel-player: -screenshotframe needs one frame for each -screenshot file (files: 2, frames: 1)"},
        {"-frames 9 -screenshot a.png -screenshotframe 2 3", "kyrel-player: -screenshotframe needs one frame for each -screenshot file (files: 1, frames: 2)"},
    };
    for (const auto& [arguments, expected] : bad)
    {
        run = RunPlayerProgram(std::string("-batchmode ") + arguments);
        EXPECT_EQ(1, run.exitCode) << arguments;
        EXPECT_NE(std::string::npos, run.output.find(expected)) << arguments << run.output;
    }
}
