// The raw-touch controller on the live engine (0.02 s a frame), driven by the left mouse button
// as a touch: a press held still past half a second walks, one that moved 10 pixels stays a
// drag, and a release stops the walk but keeps its mark until the next press.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "game/TouchController.h"
#include "tests/game/ghosts/GhostRoomFixture.h"
#include "tests/support/InternalCallDoubles.h"

namespace touchcontrollertest
{
using namespace ghosttest;

// The texts the GUI's style draws, as the frame's repaint draws them.
std::vector<std::string>& DrawnTexts()
{
    static std::vector<std::string> s_Texts;
    return s_Texts;
}
void RecordDraw(TalvexObject* content, KE::Internal_DrawArguments*)
{
    auto* drawn = static_cast<KE::GUIContent*>(content);
    DrawnTexts().push_back(drawn != nullptr && drawn->m_Text != nullptr ? TalvexStringToUtf8(drawn->m_Text) : std::string());
}

class Touch : public GhostRoom
{
protected:
    void SetUp() override
    {
        GhostRoom::SetUp();
        PlacePlayer(KE::Vector3{0.0f, 0.0f, 0.0f});
        m_Touch = KE::GameObject_AddComponent<TouchController>(m_Player);
        liveengine::RunFrames(1);
    }
    void TearDown() override
    {
        Press(false);
        GhostRoom::TearDown();
    }
    static void Press(bool down) { GetInputManager().SetKeyState(kFirstMouseButtonKey, down); }
    static void At(float x, float y) { GetInputManager().SetMousePosition(Vector2f(x, y)); }

    TouchController* m_Touch = nullptr;
    InternalCallDoubles m_Doubles;
};

// Held within 10 pixels: 0.48 s is not yet a walk, 0.52 s is; the walk moves forward
// half a unit a second. A release stops it at once, Scaling stays until the next press.
TEST_F(Touch, AStillPressWalksAfterHalfASecond)
{
    ASSERT_NE(nullptr, m_Touch->con);
    At(100.0f, 100.0f);
    Press(true);
    liveengine::RunFrames(1);
    EXPECT_TRUE(m_Touch->StartTouch);
    EXPECT_FALSE(m_Touch->Scaling);
    At(103.0f, 105.0f); // 8 pixels off: still within the slack
    // (0.02 s steps summed in single precision reach half a second only about the 25th.)
    liveengine::RunFrames(24);
    EXPECT_NEAR(0.48f, m_Touch->PressingTime, 1e-4f);
    EXPECT_FALSE(m_Touch->Scaling) << "0.48 s is not past half a second";
    liveengine::RunFrames(2);
    EXPECT_TRUE(m_Touch->Scaling);
    const KE::Vector3 before = PlayerPosition();
    liveengine::RunFrames(10);
    const KE::Vector3 walked = PlayerPosition();
    EXPECT_NEAR(0.1f, std::hypot(walked.x - before.x, walked.z - before.z), 0.03f) << "0.2 s at 0.5 a second";

    Press(false);
    liveengine::RunFrames(5);
    EXPECT_FALSE(m_Touch->StartTouch);
    EXPECT_TRUE(m_Touch->Scaling) << "kept until the next press";
    const KE::Vector3 stopped = PlayerPosition();
    liveengine::RunFrames(5);
    EXPECT_FLOAT_EQ(stopped.x, PlayerPosition().x);
    EXPECT_FLOAT_EQ(stopped.z, PlayerPosition().z);
    Press(true);
    liveengine::RunFrames(1);
    EXPECT_FALSE(m_Touch->Scaling);
}

// A press 10 pixels off its start (|dx| + |dy|) never walks, however long; coming back within
// the slack walks. A drag moves forward by its height and turns by its width.
TEST_F(Touch, ADragStaysADragUntilItComesBack)
{
    At(200.0f, 200.0f);
    Press(true);
    liveengine::RunFrames(1);
    At(206.0f, 204.0f);
    const auto yawNow = [this] {
        KE::Quaternion rotation = KE::Transform_get_rotation(KE::GameObject_get_transform(m_Player));
        return KE::Quaternion_get_eulerAngles(&rotation).y;
    };
    const float yaw = yawNow();
    liveengine::RunFrames(40);
    EXPECT_FALSE(m_Touch->Scaling);
    EXPECT_NEAR(yaw + 40 * 6.0f * 0.02f * 0.1f, yawNow(), 1e-3f) << "6 pixels wide turn 0.012 degrees a frame";
    At(205.0f, 204.0f);
    liveengine::RunFrames(1);
    EXPECT_TRUE(m_Touch->Scaling);
}
// The walk's label goes through the managed GUI: no draw while the press is a drag or still
// short, the label in each frame's repaint once it walks, and still after the release (it stays
// until the next press).
TEST_F(Touch, TheWalkShowsItsLabelThroughTheGUI)
{
    m_Doubles.Install<"KyrelEngine.GUIStyle::Internal_Draw">(&RecordDraw);
    // (The live scene's other GUI scripts draw their own texts beside it.)
    const auto labels = [] { return std::count(DrawnTexts().begin(), DrawnTexts().end(), std::string("Walking")); };
    DrawnTexts().clear();
    At(100.0f, 100.0f);
    Press(true);
    liveengine::RunFrames(20);
    EXPECT_EQ(0, labels()) << "not walking yet";
    EXPECT_FALSE(DrawnTexts().empty()) << "the frames repaint the GUI";
    liveengine::RunFrames(10);
    ASSERT_TRUE(m_Touch->Scaling);
    const auto walking = labels();
    EXPECT_GE(walking, 1);
    EXPECT_LE(walking, 5) << "once a repaint, from the 26th frame";
    Press(false);
    liveengine::RunFrames(3);
    EXPECT_EQ(walking + 3, labels()) << "one repaint a frame after the release too";
    Press(true);
    liveengine::RunFrames(1);
    const auto pressed = labels();
    liveengine::RunFrames(3);
    EXPECT_EQ(pressed, labels()) << "the next press takes the label away";
}
} // namespace touchcontrollertest
