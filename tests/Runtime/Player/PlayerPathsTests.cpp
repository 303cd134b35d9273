// The player's folders, resolved once at start-up against the working directory of that moment.
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>
#include "Runtime/Player/PlayerPaths.h"
#include "platform/ios/PlatformInfo.h"
#include "platform/ios/PlatformPaths.h"

TEST(PlayerPaths, RelativeFoldersResolveAgainstTheWorkingDirectory)
{
    char buffer[4096];
    ASSERT_NE(nullptr, getcwd(buffer, sizeof(buffer)));
    const std::string cwd = buffer;
    // The working directory without its trailing slash ("" for "/").
    const std::string base = cwd == "/" ? std::string() : cwd;
    struct Case
    {
        const char* given;
        std::string data;
        std::string application;
    };
    // Each row gives the input, the data folder and its parent as the application folder. A
    // trailing slash and a leading "./" are dropped, "." becomes the working directory itself, and
    // "/Data" has the empty string as its parent.
    const Case cases[] = {
        {"/srv/game/Data", "/srv/game/Data", "/srv/game"},
        {"/srv/game/Data/", "/srv/game/Data", "/srv/game"},
        {"game/Data", base + "/game/Data", base + "/game"},
        {"./Data", base + "/Data", base},
        {".", cwd, cwd.substr(0, cwd.find_last_of('/'))},
        {"/Data", "/Data", ""},
    };
    for (const Case& c : cases)
    {
        // The other three folders stay the same for every row and cover an empty, a relative and
        // an absolute path, the last with a trailing slash to drop.
        const PlayerPaths paths = ResolvePlayerPaths(c.given, "", "caches", "/lib/");
        EXPECT_EQ(c.data, paths.data) << c.given;
        EXPECT_EQ(c.application, paths.application) << c.given;
        // An empty folder stays empty: the platform's default.
        EXPECT_EQ("", paths.documents) << c.given;
        EXPECT_EQ(base + "/caches", paths.caches) << c.given;
        EXPECT_EQ("/lib", paths.library) << c.given;
    }
}

TEST(PlayerPaths, OnlyTheFoldersGivenReachThePlatform)
{
    // Known values are set first, so a folder that was overwritten can be told from one left
    // alone. The caches folder is given as empty and must keep its earlier path.
    SetDocumentsPath("/before/documents");
    SetCachesPath("/before/caches");
    ApplyPlayerFolders(ResolvePlayerPaths("/srv/Data", "/run/documents", "", ""));
    EXPECT_EQ("/run/documents", GetDocumentsPath());
    EXPECT_EQ("/before/caches", GetCachesPath());
    // These paths are global to the process, so both are emptied again for the tests that follow.
    SetDocumentsPath("");
    SetCachesPath("");
}
