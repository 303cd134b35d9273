#pragma once
// The engine side of the player's life: the two start-up phases (without graphics, then
// with graphics), the first level, the pause, focus and quit notifications and the final
// clean-up. The host calls them in this order:
//
//   RuntimeInitialize -> command line -> PlayerInitEngineNoGraphics -> PlayerInitEngineGraphics
//   -> PlayerLoadFirstLevel -> SetPlayerFocus(true) -> frames -> PlayerCleanup(true, true)
//   -> RuntimeCleanup
//
// A start-up phase that fails prints one console line and returns false; the host then ends
// the process with status 1. Everything here runs on the main thread.

// Pause states of the player.
enum PlayerPauseState
{
    kPlayerRunning = 0,
    kPlayerPausedSilently = 1, // paused without telling scripts
    kPlayerPaused = 2,
};

// Registers every internal call, then starts the managed runtime (its root domain "TALVEX Root
// Domain") over the folder of the managed assemblies; before any managed code runs. True.
bool InitializeScriptingRuntime(const char* dataDirectory, const char* configDirectory, int argc, const char* const* argv);

// Resolves both folders (against the working directory when relative), checks that the data
// folder holds "mainData", creates the persistent manager over the data folder (where it opens
// relative names), maps the built-in resource paths, initialises the engine and preloads the
// settings managers.
bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* applicationFolder);
// Registers the engine classes, builds the class tables and the message IDs, fills the
// manager context and runs the classes' init callbacks. Always true.
bool InitializeEngine();

// Initialises the graphics side of the engine, then loads all global managers.
bool PlayerInitEngineGraphics();
// Prints the engine version, creates the job scheduler, runs the classes' graphics-init
// callbacks and builds the message handler tables; only once. Always true.
bool InitializeEngineGraphics();

// Loads the first level ("mainData": binds the level managers) and resets the time manager.
void PlayerLoadFirstLevel();

// 2 -> 1 is refused; only entering 2 and returning to 0 send "OnApplicationPause". Nothing
// happens while the build settings are not loaded.
void SetPlayerPause(int state);
int GetPlayerPause();
// Sends "OnApplicationFocus" when the data is new enough to expect it.
void SetPlayerFocus(bool focused);

// Sends "OnApplicationQuit"; unless forced, a receiver may cancel the quit by clearing the
// quit-requested flag, which returns false with the player running again. Otherwise shuts
// the player down (and the engine with cleanupEngine) and returns true.
bool PlayerCleanup(bool cleanupEngine, bool forced);
// For a program whose process ends after PlayerCleanup (the player, not a host that starts the
// engine again): the engine's clean-up then leaves the objects' blocks to the exit, their
// destruction running all the same (SetObjectBlocksLeftToExit). Off by default.
void SetProcessEndsAfterPlayerCleanup(bool ends);
// The hardware report at graphics start, and its request released at clean-up.
void PlayerSendHardwareReport();
void PlayerReleaseHardwareReport();

// The quit-requested flag: set by a script asking to quit, checked by the host after each
// frame. It belongs to the input manager, which is not built yet.
void SetQuitRequested(bool requested);
bool IsQuitRequested();

// -1 until set: the host's default frame rate.
int GetTargetFrameRate();
void SetTargetFrameRate(int frameRate);

// "<version> (<build identifier>)", fixed when the engine is built.
const char* GetEngineVersionText();
// Whether InitializeEngineGraphics has run (and the engine has not been cleaned up since).
bool IsEngineGraphicsInitialized();

// The reports of damaged data the loader made in this process so far (read out of bounds,
// mismatched serialization, unreadable files): the player ends with a failing status when
// there were any.
int GetPlayerLoadErrorCount();
