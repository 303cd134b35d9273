// A script method named one edit away from a message the engine sends (a letter changed, added,
// dropped, or two swapped) gets one warning naming the class and the method when the class's
// method table is built; the method is still registered, just never called by the engine.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "scripting/engine/KyrelEngine.h"
#include "tests/Runtime/Talvex/Scripts/ScriptsFixture.h"
#include "tests/Runtime/Talvex/Scripts/TestScripts.h"
#include "tests/support/ConsoleCapture.h"

namespace scripttest
{
// Typos of Update, OnMouseDown (swapped letters), Start (a letter added) and LateUpdate (one
// dropped), beside names that are no typo of any message.
struct NearMissNames : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(NearMissNames); };

namespace
{
void NearMiss_Updte(NearMissNames*) { Note("Updte"); }
void NearMiss_OnMouseDwon(NearMissNames*) {}
void NearMiss_Starts(NearMissNames*) {}
void NearMiss_LatUpdate(NearMissNames*) {}
void NearMiss_Upgrade(NearMissNames*) {}
void NearMiss_Fire(NearMissNames*) {}

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace
} // namespace scripttest

TALVEX_CLASS(scripttest::NearMissNames, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "NearMissNames", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Updte", scripttest::NearMiss_Updte, kTalvexMethodPrivate);
    TALVEX_METHOD("OnMouseDwon", scripttest::NearMiss_OnMouseDwon, kTalvexMethodPrivate);
    TALVEX_METHOD("Starts", scripttest::NearMiss_Starts, kTalvexMethodPrivate);
    TALVEX_METHOD("LatUpdate", scripttest::NearMiss_LatUpdate, kTalvexMethodPrivate);
    TALVEX_METHOD("Upgrade", scripttest::NearMiss_Upgrade, kTalvexMethodPublic);
    TALVEX_METHOD("Fire", scripttest::NearMiss_Fire, kTalvexMethodPublic);
}

namespace scripttest
{
// Two components of the class and a few frames: each typo is reported once, by class and method.
TEST_F(LiveScripts, AMethodOneEditFromAMessageIsReportedOnce)
{
    ConsoleCapture capture;
    GameObject& first = MakeGameObject("near miss 1");
    GameObject& second = MakeGameObject("near miss 2");
    ASSERT_NE(nullptr, AddScript(first, TestClass("NearMissNames")));
    ASSERT_NE(nullptr, AddScript(second, TestClass("NearMissNames")));
    RunFrames(2);
    const std::string text = capture.Text();
    EXPECT_EQ(1, CountOf(text, "Script warning (NearMissNames): Updte() is no message the engine sends, so it is never called. "
                               "Did you mean Update()?"))
        << text;
    EXPECT_EQ(1, CountOf(text, "(NearMissNames): OnMouseDwon()")) << text;
    EXPECT_EQ(1, CountOf(text, "Did you mean OnMouseDown()?")) << text;
    EXPECT_EQ(1, CountOf(text, "(NearMissNames): Starts()")) << text;
    EXPECT_EQ(1, CountOf(text, "(NearMissNames): LatUpdate()")) << text;
    EXPECT_EQ(4, CountOf(text, "Script warning (NearMissNames)")) << text;
    EXPECT_EQ(0, CountOf(text, "Upgrade")) << text;
    EXPECT_EQ(0, CountOf(text, "Fire")) << text;
    EXPECT_EQ(Events().end(), std::find(Events().begin(), Events().end(), "Updte")) << "the engine never calls Updte";
}
} // namespace scripttest
