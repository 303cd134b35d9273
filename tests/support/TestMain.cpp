// The test executables' main: starts the engine runtime once for the process (memory
// manager routing, start-up callbacks), as the player does, then runs the tests.
#include <gtest/gtest.h>
#include "Runtime/Startup/RuntimeInitialize.h"

#if defined(__SANITIZE_ADDRESS__)
#define KYREL_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KYREL_TEST_LEAK_CHECK 1
#endif
#endif
#if defined(KYREL_TEST_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv)
{
    RuntimeInitialize();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#if defined(KYREL_TEST_LEAK_CHECK)
    // The leak check runs here, while the libraries' helper threads (the GL driver's) sit idle:
    // at exit it would race with the threads those libraries stop in their own exit handlers,
    // which now and then crashes the checker. A leak still ends the process with a failure.
    __lsan_do_leak_check();
#endif
    return result;
}
