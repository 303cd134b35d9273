/*
 * Holds one engine for the whole process and drives it on a hand-moved clock. Start makes a single
 * attempt and keeps its outcome and console text in the statics here, which later calls return and
 * TearDown consults. The frame functions move the clock and run the player loop, so they need a
 * successful Start first.
 */
#include "tests/support/LiveEngine.h"
#include "tests/support/BundledData.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LevelUnload.h"

namespace liveengine
{
namespace
{
bool s_Tried = false;
bool s_Started = false;
std::string s_StartText;
double s_Clock = 0.0;
const double kFrameStep = 0.02;

double LiveEngineClock()
{
    return s_Clock;
}
} // namespace

bool Start(std::string* startText)
{
    if (!s_Tried)
    {
        // Set before the attempt, so a failed start is not repeated: later calls return false with
        // the same text.
        s_Tried = true;
        ConsoleCapture capture;
        const char* const arguments[] = {""};
        InitializeScriptingRuntime(BundledDataFolder(), BundledDataFolder(), 1, arguments);
        s_Started = PlayerInitEngineNoGraphics(BundledDataFolder(), BundledApplicationFolder()) && PlayerInitEngineGraphics();
        if (s_Started)
        {
            GetTimeManager().SetClock(&LiveEngineClock);
            GetTimeManager().SetFixedDeltaTime(float(kFrameStep));
            PlayerLoadFirstLevel();
        }
        s_StartText = capture.Text();
    }
    if (startText != nullptr)
        *startText = s_StartText;
    return s_Started;
}

void RunFrames(int count)
{
    RunFrames(count, kFrameStep);
}

void RunFrames(int count, double step)
{
    for (int i = 0; i < count; ++i)
    {
        // The clock moves before the loop runs, so the frame sees its new time: from 0.0, two
        // default steps give frames at 0.02 and 0.04.
        s_Clock += step;
        PlayerLoop();
    }
}

void PassStartFrames()
{
    // The player's start resets the clock's frame count with its start frames.
    while (GetTimeManager().GetRenderFrameCount() < 3)
        RunFrames(1);
}

std::string RaisedBy(const std::function<void()>& function)
{
    try
    {
        function();
    }
    catch (const TalvexExceptionWrapper& wrapper)
    {
        TalvexObject* exception = wrapper.GetException();
        return std::string(TalvexClassGetName(TalvexObjectGetClass(exception))) + ": " + TalvexExceptionGetMessage(exception);
    }
    return std::string();
}

void Environment::TearDown()
{
    // Without a started engine there is nothing to unload or stop.
    if (!s_Started)
        return;
    UnloadLevelObjects();
    DestroyJobScheduler();
}
} // namespace liveengine
