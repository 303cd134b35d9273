// kyrel-player: the program entry. Starts the runtime with the process's command line, starts
// the engine on the data folder, loads the first level, runs the frames and shuts down again.
//
//   kyrel-player [-data <folder>] [-documents <folder>] [-caches <folder>] [-batchmode]
//                [-frames <count>] [-fixedstep <seconds>]
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Startup/CommandLine.h"
#include "Runtime/Startup/RuntimeInitialize.h"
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
            PlayerLoop();
        ++ran;
    }

    PrintToConsole("kyrel-player: ran %d frames, game time %.3f s\n", ran, time.GetCurTime());
    time.SetClock(nullptr);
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

// Everything between runtime start and end; its locals are gone before the runtime cleans up.
static int RunPlayer()
{
    std::string dataFolder = KYREL_DEFAULT_DATA_FOLDER;
    std::string documents;
    std::string caches;
    double frames = 10;
    double fixedStep = 0;
    if (!ReadFolderOption("data", dataFolder) || !ReadFolderOption("documents", documents) ||
        !ReadFolderOption("caches", caches) || !ReadNumberOption("frames", 0, 1e9, frames) ||
        !ReadNumberOption("fixedstep", 0, 10, fixedStep))
        return 1;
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
    if (!PlayerInitEngineNoGraphics(absoluteDataFolder.c_str(), applicationFolder.c_str()))
        return 1;
    PrintToConsole("kyrel-player: starting (data folder %s, %d processors%s)\n", dataFolder.c_str(),
                   GetProcessorCount(), IsInteractiveSession() ? "" : ", batch mode");
    // The null graphics device needs no creation.
    if (!PlayerInitEngineGraphics())
        return 1;
    PlayerLoadFirstLevel();
    SetPlayerFocus(true);

    RunFrames(int(frames), fixedStep);

    PlayerCleanup(true, true);
    return 0;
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
