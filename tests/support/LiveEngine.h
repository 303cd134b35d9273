#pragma once
// The player started once per process over the bundled data, without frames: the scripting
// manager awake over the managed images, every internal call registered, the first level
// loaded. For suites that drive the scripting interface as compiled scripts do.
#include <gtest/gtest.h>
#include <functional>
#include <string>

namespace liveengine
{
// Starts on the first call; false (with the start-up console text) when the player could not.
bool Start(std::string* startText = nullptr);

// Advances the player's fixed clock by one step (0.02 s) and runs one frame of the player
// loop, per count: delayed destruction and the script callbacks take effect.
void RunFrames(int count);
// The same with frames of `step` seconds (1.0 / 30: the game's frame rate).
void RunFrames(int count, double step);

// Runs the frames the clock takes to settle after the player's start when they are still ahead:
// the first keeps the time, the next takes 0.02 s whatever the step, and the unscaled time stands
// still until the third, which moves it by all three. A test's own frames are then as long as it
// asks, whether or not an earlier test of the process ran frames; the first frame's GUI has also
// loaded its shared materials. Does nothing after them (a level load takes the first two again:
// a test that loads one runs its own).
void PassStartFrames();

// Runs the function as managed code would: "" when it returned, else "<exception class>:
// <message>" of the managed exception it raised.
std::string RaisedBy(const std::function<void()>& function);

// Unloads what the tests left and stops the job scheduler's workers at the end, so no
// player thread outlives the program's clean-up. A suite adds one:
//   ::testing::AddGlobalTestEnvironment(new liveengine::Environment)
class Environment : public ::testing::Environment
{
    void TearDown() override;
};
} // namespace liveengine
