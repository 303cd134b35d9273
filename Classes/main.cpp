// kyrel-player: the program entry. Starts the runtime with the process's command line, checks
// the data folder, runs one batch of jobs through the job scheduler and shuts down again.
//
//   kyrel-player [-data <folder>] [-documents <folder>] [-caches <folder>] [-batchmode]
//                [-frames <count>] [-fixedstep <seconds>]
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/PlayerLoop.h"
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

// One job of the start-up batch: sums the integers of its slice.
struct SumSlice
{
    uint64_t first;
    uint64_t count;
    uint64_t sum;
};

static void* SumSliceJob(void* userData)
{
    SumSlice* slice = static_cast<SumSlice*>(userData);
    uint64_t sum = 0;
    for (uint64_t i = 0; i < slice->count; ++i)
        sum += slice->first + i;
    slice->sum = sum;
    return nullptr;
}

// Sums 0 .. kJobCount * kSliceSize - 1 in kJobCount jobs; false when the scheduler refused
// the group or the total is wrong.
static bool RunStartupJobs(JobScheduler& scheduler)
{
    enum { kJobCount = 64 };
    const uint64_t kSliceSize = 10000;
    SumSlice slices[kJobCount];

    int group = scheduler.BeginGroup(kJobCount);
    if (group < 0)
        return false;
    for (int i = 0; i < kJobCount; ++i)
    {
        slices[i].first = uint64_t(i) * kSliceSize;
        slices[i].count = kSliceSize;
        slices[i].sum = 0;
        scheduler.SubmitJob(group, SumSliceJob, &slices[i], nullptr);
    }
    scheduler.WaitForGroup(group);

    uint64_t total = 0;
    for (int i = 0; i < kJobCount; ++i)
        total += slices[i].sum;
    const uint64_t n = kJobCount * kSliceSize;
    const uint64_t expected = n * (n - 1) / 2;

    char message[200];
    snprintf(message, sizeof(message), "kyrel-player: %d jobs ran on %d worker threads, total %llu (%s)",
             int(kJobCount), scheduler.GetWorkerCount(), (unsigned long long)total,
             total == expected ? "correct" : "WRONG");
    if (total == expected)
        LogString(message);
    else
        ErrorString(message);
    return total == expected;
}

// With a fixed step, frame i happens at game time i * step, so every run is the same.
static double s_FixedFrameStep;
static uint32_t s_FrameIndex;
static double FixedStepClock()
{
    return s_FrameIndex * s_FixedFrameStep;
}

// Runs the player loop `frames` times; a positive fixed step replaces the real clock.
static void RunFrames(int frames, double fixedStep)
{
    if (!BehaviourManagersExist())
        CreateBehaviourManagers();
    TimeManager* time = new TimeManager(kMemDefault, kCreateObjectDefault);
    SetTimeManager(time);
    if (fixedStep > 0.0)
    {
        s_FixedFrameStep = fixedStep;
        time->SetClock(&FixedStepClock);
    }
    for (s_FrameIndex = 0; s_FrameIndex < uint32_t(frames); ++s_FrameIndex)
        PlayerLoop();

    char message[200];
    snprintf(message, sizeof(message), "kyrel-player: ran %d frames, game time %.3f s", frames, time->GetCurTime());
    LogString(message);

    SetTimeManager(nullptr);
    delete time;
    DestroyBehaviourManagers();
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
    SetCurrentDirectory(PathToAbsolutePath(dataFolder));

    PrintToConsole("kyrel-player: starting (data folder %s, %d processors%s)\n", dataFolder.c_str(),
                   GetProcessorCount(), IsInteractiveSession() ? "" : ", batch mode");

    CreateJobScheduler();
    bool jobsOk = RunStartupJobs(*GetJobScheduler());
    DestroyJobScheduler();

    RunFrames(int(frames), fixedStep);

    return jobsOk ? 0 : 1;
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
