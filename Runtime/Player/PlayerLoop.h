#pragma once
// One frame of the game: time, input, the fixed-step simulation, the script update passes,
// animation, particles, skinning, rendering and the end-of-frame work, always in the same
// order, on the main thread.
//
// Modules built separately, and the engine services that the loop calls but that live in
// other areas, join the frame through PlayerLoopHooks (Interface/PlayerLoopHooks.h): a table
// of optional functions, in the frame's order, that the modules' records fill in
// (PlayerModules.h). A null entry is skipped (for the device queries: the device counts as
// valid and ready). Audio joins through its module interface (Runtime/Audio/Interface/).
#include <cstdint>
#include "Runtime/Player/Interface/PlayerLoopHooks.h"

// Modes of the delayed-call passes the loop runs.
enum PlayerLoopDelayedCallMode
{
    kDelayedCallsFixedStep = 1,
    kDelayedCallsAfterUpdate = 2,
    kDelayedCallsFrameStart = 4,
    kDelayedCallsEndOfFrame = 32,
};


// Host clock ticks spent in the timed groups, read by the host when it presents a frame and
// cleared after each present (so the render ticks are those of the frame before).
struct PlayerLoopFrameTiming
{
    uint64_t fixedUpdateTicks;
    uint64_t physicsTicks;
    uint64_t updateTicks;
    uint64_t delayedCallTicks;
    uint64_t skinningTicks;
    uint64_t animationTicks;
    uint64_t renderTicks;
    uint32_t fixedStepCount;
};

const PlayerLoopFrameTiming& GetPlayerLoopFrameTiming();

// Incremented once per frame; dynamic fonts stamp glyph use with it.
uint32_t GetFontFrameCounter();

// Runs one frame. False when the frame was skipped because the graphics device is lost.
bool PlayerLoop();

// The host's request to end the run (a terminate signal), asked at the frame's safe points:
// between its phases, where no script, physics step or render is under way. When it answers
// true the frame stops there, the quit flag is set as a script's quit sets it, and the host
// ends the run through its termination handler. Null: never asked.
void SetPlayerLoopStopQuery(bool (*query)());

// For the tests: clears the frame flags and the timing record.
void ResetPlayerLoopStateForTests();
