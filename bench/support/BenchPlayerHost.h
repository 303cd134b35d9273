#pragma once
// The player's host launched in a benchmark's own process on the folders, as kyrel-player
// launches it (after PrepareHostLaunch, the command line and the host's options are set):
// true once the engine is up and the application controller exists. Only the benchmarks that
// link the host include this.
#include "Classes/HostState.h"
#include "Classes/KyrelAppController.h"
#include "Classes/KyrelView.h"
#include "Runtime/Player/PlayerPaths.h"
#include "platform/ios/PlayerPrefs.h"
#include "substitutes/uikit/ApplicationInfo.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIApplication.h"
#include "substitutes/uikit/UIView.h"

inline bool LaunchBenchPlayerHost(const PlayerPaths& paths)
{
    HostOptions& options = GetHostOptions();
    ApplyPlayerFolders(paths);
    OpenPlayerPreferences();
    options.dataFolder = paths.data;
    options.bundlePath = paths.application;
    SetMainBundlePath(paths.data);
    SetMainScreenSize(options.screenWidth, options.screenHeight, 1.0);
    SetInterfaceOrientation(3);
    SetDeviceOrientation(3);
    RegisterKyrelAppControllerClass();
    if (!ApplicationLaunch("KyrelAppController"))
        return false;
    ApplicationBecomeActive();
    RunLoop::Main().RunUntilIdle();
    return engineReady && KyrelAppController::Get() != nullptr;
}
