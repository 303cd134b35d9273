// The test executables' main: starts the engine runtime once for the process (memory
// manager routing, start-up callbacks), as the player does, then runs the tests.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <string>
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
    // The documents and caches folders (preferences, the installation's identifier, caches)
    // default to the user's own: tests and the players they start get a folder of their own.
    char home[] = "/tmp/kyrel-test-home-XXXXXX";
    const bool ownHome = mkdtemp(home) != nullptr;
    if (ownHome)
    {
        setenv("XDG_DATA_HOME", (std::string(home) + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (std::string(home) + "/cache").c_str(), 1);
    }
    // The software GL driver rasterises on the calling thread: its helper threads (one per
    // core, in every GL test process of a parallel run) once crashed the leak checker while
    // it stopped them, and the suites' 64 x 64 images gain nothing from them.
    setenv("LP_NUM_THREADS", "0", 0);
    RuntimeInitialize();
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (ownHome)
    {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
#if defined(KYREL_TEST_LEAK_CHECK)
    // The leak check runs here, while the libraries' helper threads (the GL driver's) sit idle:
    // at exit it would race with the threads those libraries stop in their own exit handlers,
    // which now and then crashes the checker. A leak still ends the process with a failure.
    __lsan_do_leak_check();
#endif
    return result;
}
