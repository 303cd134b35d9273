// The sample script SampleMover as the player runs it: its serialized fields from the bundled
// level, Update moving its game object and remembering the last positions in its collected
// list, and a touch (OnMouseDown, sent as a message until touches reach objects) starting the
// coroutine that shrinks it away, raises the static event Vanished once and destroys it. Written
// against the script-facing classes only, as another script would use it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "scripting/engine/ObjectModel.h"
#include "scripting/samples/SampleMover.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/LiveEngine.h"

// A listener of SampleMover.Vanished: notes the instance ID of each mover that vanished.
struct SampleMoverWatcher : TalvexObject
{
    TALVEX_OBJECT(SampleMoverWatcher);
};

namespace samplemovertest
{
std::vector<int32_t>& Vanished()
{
    static std::vector<int32_t> ids;
    return ids;
}

void SampleMoverWatcher_OnVanished(SampleMover* mover)
{
    Vanished().push_back(KyrelEngine::Object_GetInstanceID(mover));
}
} // namespace samplemovertest

TALVEX_CLASS(SampleMoverWatcher, TalvexObject, "Assembly-CSharp", "Tests", "SampleMoverWatcher", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("OnVanished", samplemovertest::SampleMoverWatcher_OnVanished, kTalvexMethodPublic);
}

namespace samplemovertest
{
using KyrelEngine::GameObject;
using KyrelEngine::Vector3;

::testing::Environment* const s_SampleMoverUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

class SampleMoverLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        Vanished().clear();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Made)
        {
            if (KyrelEngine::Object_op_Implicit(gameObject))
                KyrelEngine::Object_DestroyImmediate(gameObject);
        }
        m_Made.clear();
    }

    // A new game object with the script, the fields as the data would give them.
    SampleMover* MakeMover(const char* name, Vector3 step, float fadeSeconds, int32_t maxVisited)
    {
        GameObject* gameObject = KyrelEngine::GameObject_New(TalvexStringNew(name));
        m_Made.push_back(gameObject);
        SampleMover* mover = KyrelEngine::GameObject_AddComponent<SampleMover>(gameObject);
        if (mover == nullptr)
            return nullptr;
        mover->step = step;
        mover->fadeSeconds = fadeSeconds;
        mover->maxVisited = maxVisited;
        return mover;
    }

    TalvexGCVector<GameObject*> m_Made;
};

Vector3 PositionOf(SampleMover* mover)
{
    return KyrelEngine::Transform_get_position(KyrelEngine::Component_get_transform(mover));
}

float ScaleOf(SampleMover* mover)
{
    return KyrelEngine::Transform_get_localScale(KyrelEngine::Component_get_transform(mover)).x;
}

// The level's mover has the values the data writer gave its serialized fields.
TEST_F(SampleMoverLive, TheLevelsMoverHasItsSerializedFields)
{
    GameObject* level = KyrelEngine::GameObject_Find(TalvexStringNew("Mover"));
    ASSERT_NE(nullptr, level);
    SampleMover* mover = KyrelEngine::GameObject_GetComponent<SampleMover>(level);
    ASSERT_NE(nullptr, mover);
    EXPECT_EQ(0.5f, mover->fadeSeconds);
    EXPECT_EQ(16, mover->maxVisited);
    EXPECT_EQ(0.0f, mover->step.y);
    ASSERT_NE(nullptr, mover->visited) << "Awake made the list";
}

// Each Update moves the game object by the step (doubled after the fourth) and remembers the new
// position; the list keeps the last maxVisited, oldest first, and survives collections.
TEST_F(SampleMoverLive, UpdateMovesAndRemembersTheLastPositions)
{
    SampleMover* mover = MakeMover("walker", Vector3{1.0f, 0.0f, 0.5f}, 0.1f, 3);
    ASSERT_NE(nullptr, mover);
    liveengine::RunFrames(5);
    TalvexGCCollect();
    const Vector3 position = PositionOf(mover);
    EXPECT_EQ(6.0f, position.x);
    EXPECT_EQ(3.0f, position.z);
    ASSERT_EQ(3, TalvexList_get_Count(mover->visited));
    const float expectedX[] = {3.0f, 4.0f, 6.0f};
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(expectedX[i], TalvexList_get_Item(mover->visited, i).x) << "entry " << i;

    mover->maxVisited = 0;
    liveengine::RunFrames(1);
    EXPECT_EQ(3, TalvexList_get_Count(mover->visited)) << "no room: nothing more remembered";
}

// A touch stops the mover, shrinks it away frame by frame, raises Vanished once (a second touch
// starts nothing) and destroys its game object.
TEST_F(SampleMoverLive, ATouchShrinksItAwayRaisesVanishedAndDestroysIt)
{
    SampleMover* mover = MakeMover("ghost", Vector3{1.0f, 0.0f, 0.0f}, 0.1f, 4);
    ASSERT_NE(nullptr, mover);
    TalvexMethod* onVanished = TalvexClassGetMethodFromName(TalvexClassOf<SampleMoverWatcher>(), "OnVanished", 1);
    ASSERT_NE(nullptr, onVanished);
    SampleMoverVanishedHandler* handler =
        TalvexCast<SampleMoverVanishedHandler>(TalvexDelegateNew(TalvexClassOf<SampleMoverVanishedHandler>(), nullptr, onVanished));
    SampleMover::add_Vanished(handler);
    liveengine::RunFrames(1);
    GameObject* gameObject = KyrelEngine::Component_get_gameObject(mover);
    const int32_t id = KyrelEngine::Object_GetInstanceID(mover);
    const Vector3 touchedAt = PositionOf(mover);

    EXPECT_EQ("", liveengine::RaisedBy([&] { KyrelEngine::GameObject_SendMessage(gameObject, TalvexStringNew("OnMouseDown")); }));
    liveengine::RunFrames(2);
    const float shrinking = ScaleOf(mover);
    EXPECT_LT(shrinking, 1.0f);
    EXPECT_GT(shrinking, 0.0f);
    EXPECT_EQ(touchedAt.x, PositionOf(mover).x) << "a vanishing mover stands still";
    EXPECT_EQ("", liveengine::RaisedBy([&] { KyrelEngine::GameObject_SendMessage(gameObject, TalvexStringNew("OnMouseDown")); }));

    for (int frame = 0; frame < 30 && KyrelEngine::Object_op_Implicit(gameObject); ++frame)
    {
        liveengine::RunFrames(1);
        TalvexGCCollect();
    }
    EXPECT_FALSE(KyrelEngine::Object_op_Implicit(gameObject)) << "destroyed after the fade and the wait";
    EXPECT_EQ(std::vector<int32_t>{id}, Vanished());
    SampleMover::remove_Vanished(handler);
}
} // namespace samplemovertest
