// The player's frames on the bundled demo scene (OpenGL ES 3 on the headless display): what
// the directional light's shadow casters resolved is kept from frame to frame while the scene
// stays as it is.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/ShadowCasterTable.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/support/BundledData.h"

namespace
{
// Starts the player as its host does, with OpenGL ES 3, and runs frames of the demo scene;
// "" when the kept casters survived, else what went wrong.
std::string RunDemoFramesKeepingShadowCasters()
{
    InstallHeadlessGLES3Host(320, 240);
    PlayerHostCallbacks callbacks;
    callbacks.selectedRenderingAPI = [] { return int(apiOpenGLES3); };
    SetPlayerHostCallbacks(callbacks);
    if (!PlayerStartNoGraphics(BundledApplicationFolder(), BundledDataFolder()) || !PlayerStartGraphics())
        return "the player did not start";
    PlayerStartFirstLevel();
    // The first frames make the shadow map, its programs and the casters' draws; by the eighth
    // the text cache has dropped the title's laid-out mesh (unused for more than 5 frames).
    for (int frame = 0; frame < 8; frame++)
        PlayerRunFrame();
    RendererScene* scene = GetRendererScenePtr();
    if (scene == nullptr)
        return "no renderer scene";
    ShadowCasterTable& table = scene->GetShadowCasterTable();
    const size_t draws = table.GetDrawCount();
    const uint64_t refreshes = table.GetRefreshCount();
    const uint32_t generation = GetDrawBindingGeneration();
    if (draws == 0 || refreshes == 0)
        return "the demo scene's light collected no casters";
    for (int frame = 0; frame < 5; frame++)
        PlayerRunFrame();
    char text[160] = "";
    if (table.GetRefreshCount() != refreshes || table.GetDrawCount() != draws || GetDrawBindingGeneration() != generation)
        snprintf(text, sizeof(text), "refreshes %llu -> %llu, draws %zu -> %zu, generation %u -> %u", (unsigned long long)refreshes,
                 (unsigned long long)table.GetRefreshCount(), draws, table.GetDrawCount(), generation, GetDrawBindingGeneration());
    return text;
}
} // namespace

// The player is started in a child of its own: it is one per process, and the suite's other
// fixtures make their devices and scenes in this one.
TEST(PlayerShadowFrames, AnUnchangedSceneKeepsItsShadowCasterDrawsAcrossFrames)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // The start-up's console lines are the player's, not the test's.
            if (freopen("/dev/null", "w", stdout) == nullptr)
                _exit(2);
            const std::string failure = RunDemoFramesKeepingShadowCasters();
            fprintf(stderr, "%s\n", failure.empty() ? "kept" : failure.c_str());
            fflush(stderr);
            _exit(failure.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "kept");
}
