// The test executables' main: starts the engine runtime once for the process (memory
// manager routing, start-up callbacks), as the player does, then runs the tests.
#include <gtest/gtest.h>
#include "Runtime/Startup/RuntimeInitialize.h"

int main(int argc, char** argv)
{
    RuntimeInitialize();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
