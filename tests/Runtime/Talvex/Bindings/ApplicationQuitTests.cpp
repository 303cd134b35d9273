// Application.Quit from a script, end to end: the player's host drives the started player's
// real frames, a script asks to quit in its Update, the frame runs to its end, and the host
// ends the run through its termination with exit status 0.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Classes/HostState.h"
#include "Classes/KyrelAppController.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerStartup.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/RuntimeServices.h"
#include "substitutes/uikit/RunLoop.h"
#include "substitutes/uikit/UIApplication.h"
#include "tests/support/HostHarness.h"
#include "tests/support/LiveEngine.h"

namespace applicationquittest
{
std::vector<std::string>& Notes()
{
    static std::vector<std::string> s_Notes;
    return s_Notes;
}

// Quits in its first Update; notes each callback with whether a quit is pending.
struct QuitOnFirstUpdate : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(QuitOnFirstUpdate); };
// Updates after the quitting script in the same frame.
struct LateNoter : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(LateNoter); };

namespace
{
void QuitOnFirstUpdate_Update(QuitOnFirstUpdate*)
{
    Notes().push_back("Update");
    KyrelEngine::Application_Quit();
}
void QuitOnFirstUpdate_LateUpdate(QuitOnFirstUpdate*) { Notes().push_back(IsQuitRequested() ? "LateUpdate:quitting" : "LateUpdate"); }
void LateNoter_Update(LateNoter*) { Notes().push_back("other Update"); }
} // namespace
} // namespace applicationquittest

TALVEX_CLASS(applicationquittest::QuitOnFirstUpdate, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "BindingTests", "QuitOnFirstUpdate",
             kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Update", applicationquittest::QuitOnFirstUpdate_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("LateUpdate", applicationquittest::QuitOnFirstUpdate_LateUpdate, kTalvexMethodPrivate);
}
TALVEX_CLASS(applicationquittest::LateNoter, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "BindingTests", "LateNoter", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Update", applicationquittest::LateNoter_Update, kTalvexMethodPrivate);
}

namespace applicationquittest
{
TEST(ApplicationQuit, AScriptsQuitEndsThePlayerAfterItsFrameWithStatusZero)
{
    std::string text;
    ASSERT_TRUE(liveengine::Start(&text)) << text;
    // The host harness brings its own null device and takes its screen manager down when the
    // run ends; the started player's are put back afterwards for the rest of this program.
    GfxDevice* playerDevice = GetGfxDevicePtr();
    {
        HostHarness host;
        HostHarnessOptions options;
        options.api = "none";
        ASSERT_TRUE(host.Launch(options));
        host.RunLoopTurn();
        // The real frames of the started player in place of the harness's stand-in.
        GetHostEngineCalls().runFrame = &PlayerRunFrame;

        KyrelEngine::GameObject* gameObject = KyrelEngine::GameObject_New(TalvexStringNew("Quitter"));
        ASSERT_NE(KyrelEngine::GameObject_AddComponent<QuitOnFirstUpdate>(gameObject), nullptr);
        ASSERT_NE(KyrelEngine::GameObject_AddComponent<LateNoter>(gameObject), nullptr);
        Notes().clear();
        // The display link fires every second refresh (30 frames a second by default).
        host.Vsync(2);

        // The frame ran to its end after the request; then the run ended through termination.
        ASSERT_FALSE(Notes().empty());
        EXPECT_EQ(Notes().front(), "Update");
        EXPECT_NE(std::find(Notes().begin(), Notes().end(), "other Update"), Notes().end());
        EXPECT_EQ(Notes().back(), "LateUpdate:quitting");
        EXPECT_TRUE(IsApplicationTerminated());
        EXPECT_TRUE(RunLoop::Main().IsStopped());
        EXPECT_EQ(host.Engine().shutdownCount, 1);
        EXPECT_EQ(host.App().exitStatus, 0);

        // No frame runs after it.
        const size_t notes = Notes().size();
        host.Vsync(4);
        EXPECT_EQ(Notes().size(), notes);

        KyrelEngine::Object_DestroyImmediate(gameObject);
    }
    SetQuitRequested(false);
    if (!IsGfxDevice())
        SetGfxDevice(playerDevice);
    if (GetScreenManagerPtr() == nullptr)
        CreateScreenManager(&CreateScreenManagerIPhone);
}
} // namespace applicationquittest
