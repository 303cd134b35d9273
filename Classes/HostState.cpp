/*
 * Holds the flags the host's parts share, its run options, and the table of engine functions it
 * calls. The table starts with the player's own functions; callers get a reference to it and may
 * replace entries, until ResetHostEngineCalls fills it afresh. ResetHostState restores the flags
 * only and leaves the table and the options alone.
 */
#include "Classes/HostState.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerStartup.h"
#include "substitutes/uikit/UIKitAssert.h"

OSVersionFlagsRecord OSVersionFlags;
bool engineReady = false;
bool didResignActive = false;
bool skipPresent = false;
bool startScheduled = false;
bool autorotationActive = false;
bool gyroscopeFeatureEnabled = false;

namespace
{
HostEngineCalls PlayerEngineCalls()
{
    // The struct has no default initialisers, so each pointer has to be assigned here; a newly
    // added member left out would hold an indeterminate value.
    HostEngineCalls calls;
    calls.startNoGraphics = &PlayerStartNoGraphics;
    calls.startGraphics = &PlayerStartGraphics;
    calls.loadFirstLevel = &PlayerStartFirstLevel;
    calls.runFrame = &PlayerRunFrame;
    calls.runFrameForced = &PlayerRunFrameForced;
    calls.updateInput = &PlayerUpdateInput;
    calls.setPaused = &PlayerSetPaused;
    calls.isPaused = &PlayerIsPaused;
    calls.setFocus = &PlayerSetFocus;
    calls.shutdown = &PlayerShutdown;
    calls.finishRendering = &PlayerFinishRendering;
    calls.targetFrameRate = &GetTargetFrameRate;
    return calls;
}

HostEngineCalls s_HostEngineCalls = PlayerEngineCalls();
HostOptions s_HostOptions;
} // namespace

HostEngineCalls& GetHostEngineCalls()
{
    return s_HostEngineCalls;
}

void ResetHostEngineCalls()
{
    s_HostEngineCalls = PlayerEngineCalls();
}

HostOptions& GetHostOptions()
{
    return s_HostOptions;
}

void ResetHostState()
{
    OSVersionFlags = OSVersionFlagsRecord();
    engineReady = false;
    didResignActive = false;
    skipPresent = false;
    startScheduled = false;
    autorotationActive = false;
    gyroscopeFeatureEnabled = false;
}

void HostAssert(bool condition, const char* source, int line, const char* description)
{
    if (!condition)
        ReportAssertionFailure(source, line, description);
}
