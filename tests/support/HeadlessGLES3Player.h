#pragma once
// The player started in-process once per process over the bundled data, drawing with OpenGL ES
// 3.0 into the headless display (Mesa) as its back buffer, on a manual clock of 0.02 s a frame,
// the first level loaded. For suites that look at what the engine draws in real frames. Only
// the GL suites link it (tests/CMakeLists.txt).
#include <gtest/gtest.h>

namespace headlessplayer
{
// Starts on the first call with a screen of width x height pixels; later calls answer the first
// call's result whatever size they name.
bool Start(int width, int height);

// Advances the clock by one step and runs one frame of the player loop (which presents), per count.
void RunFrames(int count);

// Unloads what the tests left and stops the job scheduler's workers at the end. A suite adds one:
//   ::testing::AddGlobalTestEnvironment(new headlessplayer::Environment)
class Environment : public ::testing::Environment
{
    void TearDown() override;
};
} // namespace headlessplayer
