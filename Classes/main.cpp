// kyrel-player: the program entry. Starts the runtime with the process's command line, starts
// the engine on the data folder, loads the first level, runs the frames and shuts down again.
//
//   kyrel-player [-data <folder>] [-documents <folder>] [-caches <folder>] [-batchmode]
//                [-frames <count>] [-fixedstep <seconds>] [-api gles3|gles2|metal|none]
//                [-screenshot <file>] [-metaltrace <file>]
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "Classes/HeadlessGLES2Host.h"
#include "Classes/HeadlessGLES3Host.h"
#include "Classes/MetalHost.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/GfxDevice/ScreenshotPNG.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Startup/CommandLine.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "Runtime/Transform/Transform.h"
#include "platform/ios/PlatformInfo.h"

#ifndef KYREL_DEFAULT_DATA_FOLDER
#define KYREL_DEFAULT_DATA_FOLDER "data"
#endif

// Starts the runtime, then keeps the command line (referred to, so argv must outlive it).
// False when the runtime could not start; the reason is already in the log.
static bool PlayerSetCommandLine(int argc, char** argv)
{
    bool started = RuntimeInitialize();
    SetCommandLine(argc, argv);
    return started;
}

// A line feed first, so the player's output starts on a line of its own. When standard output
// is no file (a pipe or a terminal) nothing more is needed here: console texts are printed
// to it as they are.
static void RedirectConsole()
{
    fputs("\n", stdout);
    fflush(stdout);
}

// With a fixed step, frame i happens at game time i * step, so every run is the same.
static double s_FixedFrameStep;
static uint32_t s_FrameIndex;
static double FixedStepClock()
{
    return s_FrameIndex * s_FixedFrameStep;
}

// The folder as an absolute path (against the process's working directory when relative).
static std::string AbsoluteFolder(const std::string& folder)
{
    if (!folder.empty() && folder[0] == '/')
        return folder;
    char buffer[4096];
    if (getcwd(buffer, sizeof(buffer)) == nullptr)
        return folder;
    return std::string(buffer) + "/" + folder;
}

// Runs the player loop `frames` times, or until a frame asks to quit; a positive fixed step
// replaces the real clock. The time manager is the one the global data brought.
static void RunFrames(int frames, double fixedStep)
{
    TimeManager& time = GetTimeManager();
    if (fixedStep > 0.0)
    {
        s_FixedFrameStep = fixedStep;
        s_FrameIndex = 0;
        time.SetClock(&FixedStepClock);
        time.ResetTime();
    }
    int ran = 0;
    for (s_FrameIndex = 0; s_FrameIndex < uint32_t(frames) && !IsQuitRequested(); ++s_FrameIndex)
    {
        // A paused player skips its frames.
        if (GetPlayerPause() == kPlayerRunning)
        {
            // Under Metal the host prepares each frame's command buffer and drawable first.
            if (IsMetalHostStarted())
                HostPrepareMetalFrame();
            PlayerLoop();
        }
        ++ran;
    }

    PrintToConsole("kyrel-player: ran %d frames, game time %.3f s\n", ran, time.GetCurTime());
    time.SetClock(nullptr);
}

// The world position a root game object reached, for the log of a run: the default data's
// sample script moves "Mover" every frame.
static void ReportScriptedObjectPosition(const char* name)
{
    Transform* transform = Transform::FindByRootPath(name);
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    PrintToConsole("kyrel-player: %s at (%g, %g, %g)\n", name, position.x, position.y, position.z);
}

// The number after "-name" into value (left alone when the switch is absent); false, after
// one line on the console, when it is missing or not a number of the allowed range.
static bool ReadNumberOption(const char* name, double minimum, double maximum, double& value)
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

// The value of "-name <folder>" into folder (left alone when the switch is absent). False, after
// one line on the console, when the switch is given without a folder.
static bool ReadFolderOption(const char* name, std::string& folder)
{
    if (!HasArgument(name))
        return true;
    std::string value = GetFirstArgumentValue(name);
    if (value.empty())
    {
        PrintToConsole("kyrel-player: -%s needs a folder\n", name);
        return false;
    }
    folder = value;
    return true;
}

// The rendering APIs the host can be asked for, with the API code the engine's device start-up
// takes (2 OpenGL ES 2.0, 3 OpenGL ES 3.0, 4 Metal; none: no API device).
enum { kHostAPINone = 0 };
struct HostRenderingAPI
{
    const char* name;
    int code;
};
static const HostRenderingAPI kHostRenderingAPIs[] = {{"gles3", 3}, {"gles2", 2}, {"metal", 4}, {"none", kHostAPINone}};

// The headless display the host gives the device.
static const int kScreenWidth = 640;
static const int kScreenHeight = 480;

// The value of "-api" into api (left alone when absent); false, after one console line, for
// a name the host does not know.
static bool ReadRenderingAPIOption(int& api)
{
    if (!HasArgument("api"))
        return true;
    const std::string value = GetFirstArgumentValue("api");
    for (const HostRenderingAPI& entry : kHostRenderingAPIs)
    {
        if (value == entry.name)
        {
            api = entry.code;
            return true;
        }
    }
    PrintToConsole("kyrel-player: -api needs gles3, gles2, metal or none\n");
    return false;
}

static const char* RenderingAPIName(int api)
{
    for (const HostRenderingAPI& entry : kHostRenderingAPIs)
        if (entry.code == api)
            return entry.name;
    return "none";
}

// The colour the host clears the screen to when nothing else renders the frame.
static const float kHostClearColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
static bool s_HostClearsFrame = false;
static void (*s_PipelineOffscreenCameras)() = nullptr;

// Runs first in the frame render, before any camera draws over it.
static void HostClearFrame()
{
    GetGfxDevice().Clear(kGfxClearAll, kHostClearColor, 1.0f, 0);
    if (s_PipelineOffscreenCameras != nullptr)
        s_PipelineOffscreenCameras();
}

// The player loop reaches the device through these.
static void InstallDeviceHooks()
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.gfxIsStateValid = []() { return GetGfxDevice().IsValidState(); };
    hooks.gfxHandleInvalidState = []() { return GetGfxDevice().HandleInvalidState(); };
    hooks.gfxIsReadyToBeginFrame = []() { return GetGfxDevice().IsReadyToBeginFrame(); };
    hooks.gfxBeginFrame = []() { GetGfxDevice().BeginFrame(); };
    hooks.gfxEndFrame = []() { GetGfxDevice().EndFrame(); };
    hooks.gfxPresentFrame = []() { GetGfxDevice().PresentFrame(); };
    hooks.gfxResetFrameStats = []() { GetGfxDevice().ResetFrameStats(); };
    hooks.screenGetSize = [](int* width, int* height) {
        *width = GetScreenManager().GetWidth();
        *height = GetScreenManager().GetHeight();
        return true;
    };
    // The Metal host clears the frame before the cameras render, as its drawable's old
    // contents are never loaded (and a frame without cameras shows the clear colour).
    s_HostClearsFrame = IsMetalHostStarted() || IsHeadlessGLES2HostInstalled();
    if (s_HostClearsFrame)
    {
        s_PipelineOffscreenCameras = hooks.renderOffscreenCameras;
        hooks.renderOffscreenCameras = &HostClearFrame;
    }
}

static void RemoveDeviceHooks()
{
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.gfxIsStateValid = nullptr;
    hooks.gfxHandleInvalidState = nullptr;
    hooks.gfxIsReadyToBeginFrame = nullptr;
    hooks.gfxBeginFrame = nullptr;
    hooks.gfxEndFrame = nullptr;
    hooks.gfxPresentFrame = nullptr;
    hooks.gfxResetFrameStats = nullptr;
    hooks.screenGetSize = nullptr;
    // The engine may have taken its hooks away already at its clean-up.
    if (s_HostClearsFrame && hooks.renderOffscreenCameras == &HostClearFrame)
        hooks.renderOffscreenCameras = s_PipelineOffscreenCameras;
    s_PipelineOffscreenCameras = nullptr;
    s_HostClearsFrame = false;
}

// Creates the device of the chosen API and the screen. The device start-up knows only the
// API devices, so the null device ("none") is installed here. False after one console line.
static bool StartGraphicsDevice(int api, const std::string& metalTrace)
{
    if (api == 4)
    {
        StartMetalHost(kScreenWidth, kScreenHeight);
        std::string error;
        if (!metalTrace.empty() && !SetMetalTraceFile(metalTrace, error))
        {
            PrintToConsole("kyrel-player: -metaltrace %s\n", error.c_str());
            StopMetalHost();
            return false;
        }
    }
    // The OpenGL ES 2.0 device draws into the host's headless display.
    if (api == 2)
        InstallHeadlessGLES2Host(kScreenWidth, kScreenHeight);
    // The OpenGL ES 3.0 device draws into the host's headless display.
    if (api == 3)
        InstallHeadlessGLES3Host(kScreenWidth, kScreenHeight);
    if (api == kHostAPINone)
    {
        NullGfxDevice* device = new NullGfxDevice();
        device->SetScreenSize(kScreenWidth, kScreenHeight);
        SetGfxDevice(device);
        UpdatePrePassCapability(GetGraphicsCaps());
    }
    else if (!InitializeGfxDevice(api))
    {
        PrintToConsole("kyrel-player: no graphics device for -api %s in this build\n", RenderingAPIName(api));
        StopMetalHost();
        return false;
    }
    const char* unsupported = GetGPUUnsupportedReason(GetGraphicsCaps());
    if (unsupported[0] != '\0')
    {
        PrintToConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported);
        DestroyGfxDevice();
        StopMetalHost();
        return false;
    }
    CreateScreenManager();
    GetScreenManager().SetSize(float(kScreenWidth), float(kScreenHeight));
    InstallDeviceHooks();
    return true;
}

static void StopGraphicsDevice()
{
    RemoveDeviceHooks();
    DestroyScreenManager();
    DestroyGfxDevice();
    StopMetalHost();
}

// Everything between runtime start and end; its locals are gone before the runtime cleans up.
static int RunPlayer()
{
    std::string dataFolder = KYREL_DEFAULT_DATA_FOLDER;
    std::string documents;
    std::string caches;
    double frames = 10;
    double fixedStep = 0;
    int api = 3; // gles3 unless -api says otherwise
    std::string screenshot;
    if (!ReadFolderOption("data", dataFolder) || !ReadFolderOption("documents", documents) ||
        !ReadFolderOption("caches", caches) || !ReadNumberOption("frames", 0, 1e9, frames) ||
        !ReadNumberOption("fixedstep", 0, 10, fixedStep) || !ReadRenderingAPIOption(api))
        return 1;
    if (HasArgument("screenshot"))
    {
        screenshot = GetFirstArgumentValue("screenshot");
        if (screenshot.empty())
        {
            PrintToConsole("kyrel-player: -screenshot needs a file\n");
            return 1;
        }
    }
    std::string metalTrace;
    if (HasArgument("metaltrace"))
    {
        metalTrace = GetFirstArgumentValue("metaltrace");
        if (metalTrace.empty() || api != 4)
        {
            PrintToConsole("kyrel-player: -metaltrace needs a file and -api metal\n");
            return 1;
        }
    }
    if (!IsDirectoryCreated(dataFolder))
    {
        PrintToConsole("kyrel-player: data folder not found: %s\n", dataFolder.c_str());
        return 1;
    }
    if (!documents.empty())
        SetDocumentsPath(documents);
    if (!caches.empty())
        SetCachesPath(caches);

    // The data folder lies inside the application folder, as "Data" does in a built player.
    const std::string absoluteDataFolder = AbsoluteFolder(dataFolder);
    const EngineString applicationFolder = DeleteLastPathNameComponent(absoluteDataFolder);
    // Every internal call is registered and the managed runtime started before any managed
    // code runs; the assemblies are compiled in, so their folder is the data folder.
    const char* const runtimeArguments[] = {""};
    InitializeScriptingRuntime(absoluteDataFolder.c_str(), absoluteDataFolder.c_str(), 1, runtimeArguments);
    if (!PlayerInitEngineNoGraphics(absoluteDataFolder.c_str(), applicationFolder.c_str()))
        return 1;
    PrintToConsole("kyrel-player: starting (data folder %s, %d processors%s)\n", dataFolder.c_str(),
                   GetProcessorCount(), IsInteractiveSession() ? "" : ", batch mode");
    if (!StartGraphicsDevice(api, metalTrace))
        return 1;
    if (!PlayerInitEngineGraphics())
    {
        StopGraphicsDevice();
        return 1;
    }
    PlayerLoadFirstLevel();
    SetPlayerFocus(true);

    RunFrames(int(frames), fixedStep);
    ReportScriptedObjectPosition("Mover");

    int exitCode = 0;
    if (!screenshot.empty())
    {
        std::string error;
        // The GL host keeps each presented frame; the other devices are asked for theirs.
        int width = 0, height = 0;
        const unsigned char* frame = GetHeadlessPresentedFrame(&width, &height);
        if (frame != nullptr ? WriteRGBA32PNG(frame, width, height, screenshot.c_str(), error)
                             : WriteScreenshotPNG(GetGfxDevice(), kScreenWidth, kScreenHeight, screenshot.c_str(), error))
        {
            PrintToConsole("kyrel-player: wrote %s\n", screenshot.c_str());
        }
        else
        {
            PrintToConsole("kyrel-player: -screenshot %s: %s\n", screenshot.c_str(), error.c_str());
            exitCode = 1;
        }
    }

    PlayerCleanup(true, true);
    StopGraphicsDevice();
    return exitCode;
}

int main(int argc, char** argv)
{
    if (!PlayerSetCommandLine(argc, argv))
        return 1;
    // A closed pipe on the console must not end the process.
    signal(SIGPIPE, SIG_IGN);
    RedirectConsole();

    int exitCode = RunPlayer();
    RuntimeCleanup();
    return exitCode;
}
