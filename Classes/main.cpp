// kyrel-player: the program entry. Reads the host's options, prepares the launch, keeps the
// command line for the engine and hands the main thread to the application, whose controller
// starts the engine, chooses the rendering API, starts graphics on the first activation and
// then renders one frame per display-link tick until the run ends.
//
//   kyrel-player [-data <folder>] [-documents <folder>] [-caches <folder>] [-library <folder>]
//                [-device <model>] [-batchmode]
//                [-frames <count>] [-fixedstep <seconds> [-clock <seconds>] [-unpaced]]
//                [-api gles3|gles2|metal|none]
//                [-screen <width>x<height>] [-window] [-input <file>]
//                [-screenshot <file>...] [-screenshotframe <n>...] [-widgetlist]
//                [-metaltrace <file>] [-audiowav <file>]
//
// kyrel-player -help prints the table of options (kPlayerOptions below).
//
// -widgetlist writes beside each screen shot <name>.png a <name>.widgets.json: what the widget
// kit showed in that frame (see substitutes/widgetkit/WidgetList.h), for checks of the screens.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Classes/DisplayManager.h"
#include "Classes/GlesHelper.h"
#include "Classes/HostPacing.h"
#include "Classes/HostState.h"
#include "Classes/KyrelAppController.h"
#include "Classes/KyrelView.h"
#include "Classes/SDLWindow.h"
#include "substitutes/audiokit/AudioKit.h"
#include "Classes/ScriptedInput.h"
#include "platform/ios/DeviceIdentity.h"
#include "platform/ios/PlatformPaths.h"
#include "platform/ios/PlayerPrefs.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPaths.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Startup/CommandLine.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "Runtime/Transform/Transform.h"
#include "platform/ios/PlatformInfo.h"
#include "substitutes/eagl/EAGL.h"
#include "substitutes/gamecontroller/GameController.h"
#include "substitutes/uikit/ApplicationInfo.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIApplication.h"
#include "substitutes/widgetkit/WidgetList.h"

#ifndef KYREL_DEFAULT_DATA_FOLDER
#define KYREL_DEFAULT_DATA_FOLDER "data"
#endif

namespace
{
// The options the player reads, for -help and for refusing a switch it does not know. The
// engine reads -automated, -fmodprofiler and -fmoddebuglevel itself.
struct PlayerOption
{
    const char* name;
    const char* argument;
    const char* what;
};
const PlayerOption kPlayerOptions[] = {
    {"data", "<folder>", "the data folder to play (default: the bundled one)"},
    {"documents", "<folder>", "where the save and the preferences live"},
    {"caches", "<folder>", "the application's caches folder"},
    {"library", "<folder>", "the library folder (default: <documents>-library)"},
    {"device", "<model>", "the hardware model string the player reports"},
    {"frames", "<count>", "frames to present before the run ends (default 10)"},
    {"fixedstep", "<seconds>", "a fixed time step instead of the real clock"},
    {"clock", "<seconds>", "with -fixedstep: the calendar starts there (since 1970)"},
    {"unpaced", "", "with -fixedstep: present each frame at once, not at 60 Hz"},
    {"batchmode", "", "no interactive session"},
    {"automated", "", "no interactive session (as the test harnesses start it)"},
    {"api", "gles3|gles2|metal|none", "the first rendering API to try (default gles3)"},
    {"screen", "<width>x<height>", "the main screen's size in pixels (default 640x480)"},
    {"window", "", "show the screen in an SDL window; the mouse is the finger"},
    {"input", "<file>", "scripted touches, keys and events, one a line"},
    {"screenshot", "<file>...", "write the last (or each -screenshotframe) frame as PNG"},
    {"screenshotframe", "<n>...", "with -screenshot: the frames to take, rising"},
    {"widgetlist", "", "with -screenshot: the widgets shown, as JSON beside each"},
    {"metaltrace", "<file>", "with -api metal: every recorded command buffer as text"},
    {"audiowav", "<file>", "the run's sound as a WAV file"},
    {"fmodprofiler", "", "starts the audio kit with its profiling flag"},
    {"fmoddebuglevel", "<n>", "the audio kit's debug level"},
    {"help", "", "print this table"},
};

void PrintPlayerOptions(FILE* out)
{
    fprintf(out, "usage: kyrel-player [options]\n");
    for (const PlayerOption& option : kPlayerOptions)
    {
        const std::string head = std::string("-") + option.name + (option.argument[0] != '\0' ? " " : "") + option.argument;
        fprintf(out, "  %-28s %s\n", head.c_str(), option.what);
    }
}

bool IsHelpSwitch(const char* argument)
{
    return strcmp(argument, "-help") == 0 || strcmp(argument, "--help") == 0 || strcmp(argument, "-h") == 0;
}

// The first switch of the command line that no option names (ASCII case ignored, as the
// engine's look-up does), or null. Values never start with '-', so every such word is a switch.
const char* FindUnknownSwitch(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (argv[i][0] != '-')
            continue;
        bool known = false;
        for (const PlayerOption& option : kPlayerOptions)
            known = known || strcasecmp(argv[i] + 1, option.name) == 0;
        if (!known)
            return argv[i];
    }
    return nullptr;
}

// One screen shot of the run: its file and the presented frame (from 1) it is taken of.
struct DriverShot
{
    std::string file;
    int frame = 0;
};

// What the driver does besides the run loop: the frame count, the fixed step, the screen
// shots (in frame order), scripted input and the window.
struct DriverOptions
{
    int frames = 10;
    std::vector<DriverShot> shots;
    std::unique_ptr<ScriptedInputPlayer> input;
};
DriverOptions s_Driver;
std::atomic<bool> s_TerminateSignal{false};
int s_DriverExitStatus = 0;
// The shots whose capture is over, and the presented-frame count when the next was asked for
// (-1: not asked yet).
size_t s_ShotsDone = 0;
int s_ShotRequestedAt = -1;
bool s_WidgetLists = false;

void OnTerminateSignal(int)
{
    s_TerminateSignal = true;
}

// The world position a root game object reached, for the log of a run: the default data's
// sample script moves "Mover" every frame.
void ReportScriptedObjectPosition(const char* name)
{
    Transform* transform = Transform::FindByRootPath(name);
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    PrintToConsole("kyrel-player: %s at (%g, %g, %g)\n", name, position.x, position.y, position.z);
}

// The number after "-name" into value (left alone when the switch is absent); false, after
// one line on the console, when it is missing or not a number of the allowed range.
bool ReadNumberOption(const char* name, double minimum, double maximum, double& value)
{
    if (!HasArgument(name))
        return true;
    std::string text = GetFirstArgumentValue(name);
    char* end = nullptr;
    double number = text.empty() ? 0.0 : strtod(text.c_str(), &end);
    if (text.empty() || end == nullptr || *end != '\0' || !(number >= minimum && number <= maximum))
    {
        PrintToConsole("kyrel-player: -%s needs a number from %g to %g\n", name, minimum, maximum);
        return false;
    }
    value = number;
    return true;
}

// The whole number after "-name" into value (left alone when the switch is absent); false,
// after one line on the console, when it is missing, has a fraction or lies outside the range.
bool ReadCountOption(const char* name, long minimum, long maximum, int& value)
{
    if (!HasArgument(name))
        return true;
    const std::string text = GetFirstArgumentValue(name);
    char* end = nullptr;
    errno = 0;
    const long number = text.empty() ? 0 : strtol(text.c_str(), &end, 10);
    if (text.empty() || errno != 0 || end != text.c_str() + text.size() || number < minimum || number > maximum)
    {
        PrintToConsole("kyrel-player: -%s needs a whole number from %ld to %ld\n", name, minimum, maximum);
        return false;
    }
    value = int(number);
    return true;
}

// The value of "-name <value>" (left alone when absent); false, after one console line, when
// the switch is given without one.
bool ReadTextOption(const char* name, const char* what, std::string& value)
{
    if (!HasArgument(name))
        return true;
    std::string text = GetFirstArgumentValue(name);
    if (text.empty())
    {
        PrintToConsole("kyrel-player: -%s needs a %s\n", name, what);
        return false;
    }
    value = text;
    return true;
}

// "-screenshot <file>..." with "-screenshotframe <n>...": the files paired with the frames in
// order, the frames rising and at most the last; one file without frames is taken of the last.
bool ReadShotOptions(int frames)
{
    std::vector<int> shotFrames;
    if (HasArgument("screenshotframe"))
    {
        const std::vector<std::string> texts = GetArgumentValues("screenshotframe");
        if (texts.empty())
        {
            PrintToConsole("kyrel-player: -screenshotframe needs a whole number from 1 to 1000000000\n");
            return false;
        }
        for (const std::string& text : texts)
        {
            char* end = nullptr;
            errno = 0;
            const long number = strtol(text.c_str(), &end, 10);
            if (text.empty() || errno != 0 || end != text.c_str() + text.size() || number < 1 || number > 1000000000)
            {
                PrintToConsole("kyrel-player: -screenshotframe needs a whole number from 1 to 1000000000\n");
                return false;
            }
            if (number > frames)
            {
                PrintToConsole("kyrel-player: -screenshotframe %ld is after the last frame (%d)\n", number, frames);
                return false;
            }
            if (!shotFrames.empty() && number <= shotFrames.back())
            {
                PrintToConsole("kyrel-player: -screenshotframe needs rising frames (%ld after %d)\n", number, shotFrames.back());
                return false;
            }
            shotFrames.push_back(int(number));
        }
    }
    if (!HasArgument("screenshot"))
        return true;
    const std::vector<std::string> files = GetArgumentValues("screenshot");
    if (files.empty())
    {
        PrintToConsole("kyrel-player: -screenshot needs a file\n");
        return false;
    }
    if (shotFrames.empty())
        shotFrames.push_back(frames);
    if (shotFrames.size() != files.size())
    {
        PrintToConsole("kyrel-player: -screenshotframe needs one frame for each -screenshot file (files: %zu, frames: %zu)\n", files.size(), shotFrames.size());
        return false;
    }
    for (size_t i = 0; i < files.size(); ++i)
        s_Driver.shots.push_back(DriverShot{files[i], shotFrames[i]});
    return true;
}

bool ReadScreenOption(HostOptions& options)
{
    if (!HasArgument("screen"))
        return true;
    const std::string text = GetFirstArgumentValue("screen");
    int width = 0, height = 0;
    char extra = 0;
    if (sscanf(text.c_str(), "%dx%d%c", &width, &height, &extra) != 2 || width < 1 || height < 1 || width > 8192 || height > 8192)
    {
        PrintToConsole("kyrel-player: -screen needs <width>x<height>, each from 1 to 8192\n");
        return false;
    }
    options.screenWidth = width;
    options.screenHeight = height;
    return true;
}

bool ReadAPIOption(HostOptions& options)
{
    if (!HasArgument("api"))
        return true;
    const std::string value = GetFirstArgumentValue("api");
    if (value != "gles3" && value != "gles2" && value != "metal" && value != "none")
    {
        PrintToConsole("kyrel-player: -api needs gles3, gles2, metal or none\n");
        return false;
    }
    options.api = value;
    return true;
}

bool ReadInputOption()
{
    std::string path;
    if (!ReadTextOption("input", "file", path))
        return false;
    if (path.empty())
        return true;
    // A folder opens as a stream that reads nothing: it would run with no events at all.
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
    {
        PrintToConsole("kyrel-player: -input %s is a folder, not a file of events\n", path.c_str());
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        PrintToConsole("kyrel-player: -input cannot read %s\n", path.c_str());
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<ScriptedEvent> events;
    std::vector<std::string> errors;
    if (!ParseScriptedInput(text.str(), events, errors))
    {
        for (const std::string& error : errors)
            PrintToConsole("kyrel-player: -input %s %s\n", path.c_str(), error.c_str());
        return false;
    }
    s_Driver.input.reset(new ScriptedInputPlayer(std::move(events)));
    s_Driver.input->SetTargetFinder([](const std::string& path, double* x, double* y) {
        float px = 0.0f, py = 0.0f;
        if (!widgetkit::FindTouchTarget(path, &px, &py))
            return false;
        // The screen's pixels in the main view's points.
        const KyrelView* view = GetAppKyrelView();
        const double scale = view != nullptr && view->contentScaleFactor > 0 ? view->contentScaleFactor : 1.0;
        *x = px / scale;
        *y = py / scale;
        return true;
    });
    return true;
}

// The console line of the shot asked for once its present is over: the file written, or why
// not (status 1).
void ReportPresentedShot(const KyrelAppController& app)
{
    if (s_ShotRequestedAt < 0 || app.presentedFrames <= s_ShotRequestedAt)
        return;
    const DriverShot& shot = s_Driver.shots[s_ShotsDone++];
    s_ShotRequestedAt = -1;
    const char* error = "";
    if (GetLastScreenshotResult(&error))
    {
        PrintToConsole("kyrel-player: wrote %s\n", shot.file.c_str());
        // The widgets as they stand after the frame the shot shows: scripts run again only in the next.
        if (s_WidgetLists)
        {
            const size_t dot = shot.file.rfind('.');
            const size_t slash = shot.file.rfind('/');
            const std::string list = (dot != std::string::npos && (slash == std::string::npos || dot > slash) ? shot.file.substr(0, dot) : shot.file) + ".widgets.json";
            std::string why;
            if (widgetkit::WriteWidgetList(list.c_str(), &why))
                PrintToConsole("kyrel-player: wrote %s\n", list.c_str());
            else
            {
                PrintToConsole("kyrel-player: -widgetlist %s: %s\n", list.c_str(), why.c_str());
                s_DriverExitStatus = 1;
            }
        }
    }
    else
    {
        PrintToConsole("kyrel-player: -screenshot %s: %s\n", shot.file.c_str(), error[0] != '\0' ? error : "no frame was presented");
        s_DriverExitStatus = 1;
    }
}

// Ends the run after the last frame: the run's report while the engine still runs, then the
// termination handler.
void FinishRun(KyrelAppController& app)
{
    PrintToConsole("kyrel-player: ran %d frames, game time %.3f s\n", app.presentedFrames,
                   GetTimeManagerPtr() != nullptr ? GetTimeManager().GetCurTime() : 0.0);
    ReportScriptedObjectPosition("Mover");
    ReportScriptedObjectPosition("Animated Cube");
    ReportScriptedObjectPosition("White Cube");
    ReportScriptedObjectPosition("Character");
    ReportPresentedShot(app);
    // A shot still waiting for its present (or never asked for) was not written.
    for (size_t i = s_ShotsDone; i < s_Driver.shots.size(); ++i)
    {
        PrintToConsole("kyrel-player: -screenshot %s: no frame was presented\n", s_Driver.shots[i].file.c_str());
        s_DriverExitStatus = 1;
    }
    ApplicationTerminate();
}

// The main thread after launch: refreshes of the screen at 60 Hz on a steady clock (paced by
// HostRefreshPacer), the run loop's blocks between them, scripted and window events, until
// the run ends.
void RunHostDriver()
{
    RunLoop& loop = RunLoop::Main();
    KyrelAppController* app = KyrelAppController::Get();
    if (app == nullptr)
        return;
    PrintToConsole("kyrel-player: starting (data folder %s, %d processors%s)\n", GetHostOptions().dataFolder.c_str(), GetProcessorCount(),
                   IsInteractiveSession() ? "" : ", batch mode");
    if (GetHostOptions().window && app->GetKyrelView() != nullptr)
        AttachLayerToSDLWindow(app->GetKyrelView()->GetGLLayer());

    HostRefreshPacer pacer(loop);
    while (!loop.IsStopped())
    {
        // Each shot's frame takes it at its present; the next is asked for once that present is over.
        ReportPresentedShot(*app);
        if (s_ShotRequestedAt < 0 && s_ShotsDone < s_Driver.shots.size() && app->presentedFrames >= s_Driver.shots[s_ShotsDone].frame - 1)
        {
            RequestHostScreenshot(s_Driver.shots[s_ShotsDone].file.c_str());
            s_ShotRequestedAt = app->presentedFrames;
        }
        loop.RunPending();
        if (loop.IsStopped() || IsApplicationTerminated())
            break;
        if (s_TerminateSignal)
        {
            ApplicationTerminate();
            break;
        }
        if (IsSDLWindowOpen())
            PumpSDLWindowEvents();
        if (s_Driver.input != nullptr && engineReady)
            s_Driver.input->PlayUpTo(app->presentedFrames);
        if (IsApplicationTerminated())
            break;
        if (app->presentedFrames >= s_Driver.frames && app->startKyrelCount > 0)
        {
            FinishRun(*app);
            break;
        }
        // One sleep to the refresh that brings the next frame; with a window, one to each
        // refresh, so its events are read as often as the screen refreshes.
        if (GetHostOptions().unpaced)
            loop.Refresh();
        else
            pacer.Pace(IsSDLWindowOpen() ? 1 : 0);
    }
    if (app->exitStatus != 0)
        s_DriverExitStatus = app->exitStatus;
    // The window closes once the engine is down.
    if (IsSDLWindowOpen())
        CloseSDLWindow();
}

int RunPlayer(int argc, char** argv)
{
    HostOptions& options = GetHostOptions();
    std::string dataFolder = KYREL_DEFAULT_DATA_FOLDER;
    std::string documents, caches, library, deviceModel;
    int frames = 10;
    std::string audioWav;
    if (!ReadTextOption("audiowav", "file", audioWav))
        return 1;
    if (!ReadTextOption("data", "folder", dataFolder) || !ReadTextOption("documents", "folder", documents) ||
        !ReadTextOption("caches", "folder", caches) || !ReadTextOption("library", "folder", library) ||
        !ReadTextOption("device", "model", deviceModel) || !ReadCountOption("frames", 0, 1000000000, frames) ||
        !ReadNumberOption("fixedstep", 0, 10, options.fixedStep) || !ReadAPIOption(options) || !ReadScreenOption(options) ||
        !ReadNumberOption("clock", 0, 253402300799.0, options.calendarStart) || !ReadShotOptions(frames) || !ReadInputOption())
        return 1;
    options.unpaced = HasArgument("unpaced");
    s_WidgetLists = HasArgument("widgetlist");
    if ((options.calendarStart > 0 || options.unpaced) && options.fixedStep <= 0)
    {
        PrintToConsole("kyrel-player: -clock and -unpaced need -fixedstep\n");
        return 1;
    }
    if (HasArgument("metaltrace"))
    {
        options.metalTrace = GetFirstArgumentValue("metaltrace");
        if (options.metalTrace.empty() || options.api != "metal")
        {
            PrintToConsole("kyrel-player: -metaltrace needs a file and -api metal\n");
            return 1;
        }
    }
    // After the options' own checks, so a value that is missing says so on its one line.
    if (const char* unknown = FindUnknownSwitch(argc, argv))
    {
        fprintf(stderr, "kyrel-player: unknown option %s\n", unknown);
        PrintPlayerOptions(stderr);
        return 1;
    }
    s_Driver.frames = frames;
    if (!IsDirectoryCreated(dataFolder))
    {
        PrintToConsole("kyrel-player: data folder not found: %s (tools/run-player.sh builds the game's data, or "
                       "`cmake --build build/release --target kyrel-demo-data`)\n",
                       dataFolder.c_str());
        return 1;
    }
    // Resolved once, against the working directory of the start: nothing later opens a file
    // against the working directory.
    const PlayerPaths paths = ResolvePlayerPaths(dataFolder, documents, caches, library);
    ApplyPlayerFolders(paths);
    LockPlayerDocuments();
    if (!deviceModel.empty())
        SetDeviceModelOverride(deviceModel);
    // The preferences file lives in the documents folder just chosen.
    OpenPlayerPreferences();

    // The data folder lies inside the application folder, as "Data" does in a built player;
    // the application's info file and resources are in the data folder.
    options.dataFolder = paths.data;
    options.bundlePath = paths.application;
    SetMainBundlePath(paths.data);
    SetMainScreenSize(options.screenWidth, options.screenHeight, 1.0);
    SetInterfaceOrientation(options.screenWidth > options.screenHeight ? 3 : 1);
    SetDeviceOrientation(GetInterfaceOrientation());

    options.window = HasArgument("window");
    if (options.window && !OpenSDLWindow(options.screenWidth, options.screenHeight))
        return 1;
    // The audio kit's output: a WAV file of the run's sound (mixed up to the engine's time, so
    // a run writes the same samples every time), else SDL audio with a window, else no sound.
    if (!audioWav.empty())
    {
        char* cwd = getcwd(nullptr, 0);
        const std::string path = audioWav[0] == '/' || cwd == nullptr ? audioWav : std::string(cwd) + "/" + audioWav;
        std::free(cwd);
        audiokit::SetDefaultOutput(audiokit::kOutputWav, path);
    }
    else if (options.window)
        audiokit::SetDefaultOutput(audiokit::kOutputSDL);
    signal(SIGINT, &OnTerminateSignal);
    signal(SIGTERM, &OnTerminateSignal);
    // A long frame stops at its next safe point rather than running to its end.
    SetPlayerLoopStopQuery([] { return s_TerminateSignal.load(); });

    RegisterKyrelAppControllerClass();
    const int launched = UIApplicationMain(argc, argv, "KyrelAppController", &RunHostDriver);
    if (IsSDLWindowOpen())
        CloseSDLWindow();
    // The scripted input came from the engine's allocator: give it back before the engine's
    // clean-up, not at static destruction after it.
    s_Driver.input.reset();
    if (launched != 0)
        return 1;
    return s_DriverExitStatus;
}
} // namespace

// The player's exit status: 0 a clean run; 1 the player could not start (a bad command line,
// no data folder, data it cannot run on); 2 it ran, but data read during start-up or loading
// was damaged (the last line counts the errors); 3 it ran, but a script raised an exception that
// nothing caught.
enum PlayerExitStatus
{
    kExitClean = 0,
    kExitStartFailed = 1,
    kExitDamagedData = 2,
    kExitScriptException = 3,
};

int main(int argc, char** argv)
{
    // The player's controllers (scripted pads, a window's SDL pads) all come through the
    // game-controller kit, so it is there before the launch probes for it once: a probe that
    // found it missing would leave every controller unread for the whole run.
    for (int i = 1; i < argc; ++i)
    {
        if (IsHelpSwitch(argv[i]))
        {
            PrintPlayerOptions(stdout);
            return kExitClean;
        }
    }
    GCSetFrameworkAvailable(true);
    PrepareHostLaunch();
    if (PlayerSetCommandLine(argc, argv) == 0)
        return kExitStartFailed;
    // Script modules are compiled in: nothing to register. The gyroscope stays off.
    gyroscopeFeatureEnabled = false;
    // A closed pipe on the console must not end the process.
    signal(SIGPIPE, SIG_IGN);
    // Nothing runs the engine again after its clean-up: the exit takes the objects' memory back.
    SetProcessEndsAfterPlayerCleanup(true);

    int exitCode = RunPlayer(argc, argv);
    // The controller's termination ran the engine's and the runtime's clean-up; after a failed
    // start-up this is the only one.
    RuntimeCleanup();
    // Damaged data and script exceptions do not stop the run, but it must not pass for a clean
    // one. Damaged data comes first: the exceptions it makes scripts raise are its consequences.
    const int exceptions = GetLoggedExceptionCount();
    if (exceptions != 0)
    {
        PrintToConsole("kyrel-player: %d uncaught script exceptions\n", exceptions);
        if (exitCode == kExitClean)
            exitCode = kExitScriptException;
    }
    if (const int loadErrors = GetPlayerLoadErrorCount())
    {
        PrintToConsole("kyrel-player: %d errors while loading data\n", loadErrors);
        if (exitCode == kExitClean || exitCode == kExitScriptException)
            exitCode = kExitDamagedData;
    }
    return exitCode;
}
