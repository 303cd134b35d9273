// iTween on the live player with its fixed clock (0.02 s a frame): every kind ends exactly on
// its target, eases shape the way there, numbers of any type give one result, and one tween of
// a kind runs per object.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "scripting/engine/ObjectModel.h"
#include "substitutes/tweenkit/iTween.h"
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace tweenkittest
{
using KyrelEngine::GameObject;
using KyrelEngine::Transform;
using KyrelEngine::Vector3;

::testing::Environment* const s_TweenKitUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// Frames of 0.02 s: one second of game time and a little more.
const int kFramesPastOneSecond = 53;

class TweenKit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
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
    GameObject* Make(const char* name)
    {
        GameObject* gameObject = KyrelEngine::GameObject_New(TalvexStringNew(name));
        m_Made.push_back(gameObject);
        return gameObject;
    }
    TalvexGCVector<GameObject*> m_Made;
};

TalvexObject* Key(const char* text) { return TalvexStringNew(text); }

// iTween.Hash over the given boxed keys and values.
TalvexHashtable* Hash(std::initializer_list<TalvexObject*> items)
{
    TalvexArrayOf<TalvexObject*>* array = TalvexArrayNewOf<TalvexObject*>(intptr_t(items.size()));
    intptr_t i = 0;
    for (TalvexObject* item : items)
        TalvexArraySet(array, i++, item);
    return iTween_Hash(array);
}

int RunningTweens(GameObject* gameObject)
{
    return int(KyrelEngine::GameObject_GetComponents<iTween>(gameObject)->length);
}

Transform* TransformOf(GameObject* gameObject) { return KyrelEngine::GameObject_get_transform(gameObject); }

void ExpectNear(Vector3 expected, Vector3 actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

// Facing directions compare by the rotated forward axis: Euler angles have several spellings.
Vector3 Forward(GameObject* gameObject) { return KyrelEngine::Transform_get_forward(TransformOf(gameObject)); }

TEST_F(TweenKit, EveryKindEndsExactlyOnItsTargetAndRemovesItself)
{
    GameObject* parent = Make("parent");
    KyrelEngine::Transform_set_position(TransformOf(parent), Vector3{10.0f, 0.0f, 0.0f});

    GameObject* mover = Make("mover");
    iTween_MoveTo(mover, Hash({Key("x"), TalvexBox<float>(3.0f), Key("y"), TalvexBox<float>(-2.0f), Key("time"), TalvexBox<float>(0.5f)}));
    GameObject* local = Make("local");
    KyrelEngine::Transform_SetParent(TransformOf(local), TransformOf(parent), false);
    // The params form a script writes: names and values boxed as managed code boxes them.
    iTween::MoveTo(local, iTween::Hash("x", 1.0f, "z", 4.0f, "islocal", true));
    GameObject* turner = Make("turner");
    iTween_RotateTo(turner, Hash({Key("y"), TalvexBox<float>(90.0f), Key("x"), TalvexBox<float>(30.0f)}));
    GameObject* scaler = Make("scaler");
    iTween_ScaleTo(scaler, Hash({Key("x"), TalvexBox<float>(2.0f), Key("y"), TalvexBox<float>(0.5f), Key("z"), TalvexBox<float>(3.0f)}));
    GameObject* looker = Make("looker");
    iTween_LookTo(looker, Hash({Key("looktarget"), TalvexBox<Vector3>(Vector3{5.0f, 0.0f, 0.0f})}));
    GameObject* shortLooker = Make("short looker");
    iTween_LookToPoint(shortLooker, Vector3{0.0f, 0.0f, -5.0f}, 0.3f);

    liveengine::RunFrames(2);
    EXPECT_GT(KyrelEngine::Transform_get_position(TransformOf(mover)).x, 0.0f) << "started at once";
    EXPECT_LT(KyrelEngine::Transform_get_position(TransformOf(mover)).x, 3.0f);
    liveengine::RunFrames(48); // one second of frames in all: the default duration


    Vector3 moved = KyrelEngine::Transform_get_position(TransformOf(mover));
    EXPECT_EQ(3.0f, moved.x);
    EXPECT_EQ(-2.0f, moved.y);
    EXPECT_EQ(0.0f, moved.z) << "an axis left out keeps its value";
    Vector3 movedLocal = KyrelEngine::Transform_get_localPosition(TransformOf(local));
    EXPECT_EQ(1.0f, movedLocal.x);
    EXPECT_EQ(4.0f, movedLocal.z);
    ExpectNear(Vector3{11.0f, 0.0f, 4.0f}, KyrelEngine::Transform_get_position(TransformOf(local)), 1e-5f, "local is the parent's frame");
    ExpectNear(Vector3{30.0f, 90.0f, 0.0f}, KyrelEngine::Transform_get_eulerAngles(TransformOf(turner)), 1e-3f, "rotate");
    Vector3 scale = KyrelEngine::Transform_get_localScale(TransformOf(scaler));
    EXPECT_EQ(2.0f, scale.x);
    EXPECT_EQ(0.5f, scale.y);
    EXPECT_EQ(3.0f, scale.z);
    ExpectNear(Vector3{1.0f, 0.0f, 0.0f}, Forward(looker), 1e-5f, "look");
    ExpectNear(Vector3{0.0f, 0.0f, -1.0f}, Forward(shortLooker), 1e-5f, "look with a point and a duration");

    for (GameObject* gameObject : {mover, local, turner, scaler, looker, shortLooker})
        EXPECT_EQ(0, RunningTweens(gameObject)) << "a finished tween removes itself";
}

// Numbers may come as whole, float or double values: each table moves the same way frame by frame.
TEST_F(TweenKit, WholeFloatAndDoubleNumbersGiveOneResult)
{
    GameObject* asInt = Make("int");
    GameObject* asFloat = Make("float");
    GameObject* asDouble = Make("double");
    iTween_MoveTo(asInt, Hash({Key("x"), TalvexBox<int32_t>(4), Key("time"), TalvexBox<int32_t>(2)}));
    iTween_MoveTo(asFloat, Hash({Key("x"), TalvexBox<float>(4.0f), Key("time"), TalvexBox<float>(2.0f)}));
    iTween_MoveTo(asDouble, Hash({Key("x"), TalvexBox<double>(4.0), Key("time"), TalvexBox<double>(2.0)}));
    for (int frame = 0; frame < 110; frame += 10)
    {
        liveengine::RunFrames(10);
        const float x = KyrelEngine::Transform_get_position(TransformOf(asFloat)).x;
        EXPECT_EQ(x, KyrelEngine::Transform_get_position(TransformOf(asInt)).x) << "frame " << frame;
        EXPECT_EQ(x, KyrelEngine::Transform_get_position(TransformOf(asDouble)).x) << "frame " << frame;
    }
    EXPECT_EQ(4.0f, KyrelEngine::Transform_get_position(TransformOf(asInt)).x);
}

// The eases at the middle of the way, and the default (easeOutExpo) when none is given.
TEST_F(TweenKit, EasesShapeTheWay)
{
    struct EaseCase { const char* name; TalvexObject* ease; float halfWay; };
    const EaseCase cases[] = {
        {"linear by number", TalvexBox<int32_t>(21), 0.5f},
        {"easeInQuad by name", TalvexStringNew("easeInQuad"), 0.25f},
        {"default", nullptr, 1.0f - std::pow(2.0f, -5.0f)},
    };
    GameObject* objects[3];
    for (int i = 0; i < 3; ++i)
    {
        objects[i] = Make(cases[i].name);
        if (cases[i].ease != nullptr)
            iTween_MoveTo(objects[i], Hash({Key("x"), TalvexBox<float>(1.0f), Key("time"), TalvexBox<float>(1.0f), Key("easetype"), cases[i].ease}));
        else
            iTween_MoveTo(objects[i], Hash({Key("x"), TalvexBox<float>(1.0f), Key("time"), TalvexBox<float>(1.0f)}));
    }
    liveengine::RunFrames(25);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(cases[i].halfWay, KyrelEngine::Transform_get_position(TransformOf(objects[i])).x, 0.02f) << cases[i].name;
    EXPECT_EQ(1.0f, iTween_Ease(kiTweenLinear, 1.5f)) << "linear clamps";
}

// The three eases by their formulas at a quarter, half and the whole of the way.
TEST(TweenKitEases, FollowTheirFormulas)
{
    struct EaseCase { int32_t ease; float t; float share; };
    const EaseCase cases[] = {
        {kiTweenLinear, 0.25f, 0.25f}, {kiTweenLinear, 0.5f, 0.5f}, {kiTweenLinear, 1.0f, 1.0f},
        {kiTweenEaseOutExpo, 0.25f, 1.0f - std::pow(2.0f, -2.5f)}, {kiTweenEaseOutExpo, 0.5f, 1.0f - std::pow(2.0f, -5.0f)},
        {kiTweenEaseOutExpo, 1.0f, 1.0f - std::pow(2.0f, -10.0f)},
        {kiTweenEaseInQuad, 0.25f, 0.0625f}, {kiTweenEaseInQuad, 0.5f, 0.25f}, {kiTweenEaseInQuad, 1.0f, 1.0f},
    };
    for (const EaseCase& c : cases)
        EXPECT_NEAR(c.share, iTween_Ease(c.ease, c.t), 1e-6f) << "ease " << c.ease << " at " << c.t;
}

// Shakes jump around their start while they run and end exactly where they began.
TEST_F(TweenKit, ShakesEndWhereTheyStarted)
{
    GameObject* rotated = Make("rotated");
    const Vector3 startAngles{0.0f, 40.0f, 0.0f};
    KyrelEngine::Transform_set_eulerAngles(TransformOf(rotated), startAngles);
    const Vector3 startForward = Forward(rotated);
    iTween_ShakeRotation(rotated, Hash({Key("y"), TalvexBox<int32_t>(20), Key("time"), TalvexBox<double>(0.5)}));
    GameObject* moved = Make("moved");
    KyrelEngine::Transform_set_position(TransformOf(moved), Vector3{1.0f, 2.0f, 3.0f});
    iTween_ShakePosition(moved, Hash({Key("x"), TalvexBox<float>(0.5f), Key("z"), TalvexBox<float>(0.5f)}));

    float largestTurn = 0.0f;
    for (int frame = 0; frame < 10; ++frame)
    {
        liveengine::RunFrames(1);
        const float y = KyrelEngine::Transform_get_eulerAngles(TransformOf(rotated)).y;
        EXPECT_LE(std::fabs(y - 40.0f), 20.0f + 1e-3f) << "within the amplitude";
        largestTurn = std::fmax(largestTurn, std::fabs(y - 40.0f));
    }
    EXPECT_GT(largestTurn, 1.0f) << "it shook";
    liveengine::RunFrames(kFramesPastOneSecond);
    ExpectNear(startForward, Forward(rotated), 1e-6f, "rotation back at its start");
    Vector3 position = KyrelEngine::Transform_get_position(TransformOf(moved));
    EXPECT_EQ(1.0f, position.x);
    EXPECT_EQ(2.0f, position.y);
    EXPECT_EQ(3.0f, position.z);
}

// A new tween of a kind with another table replaces the running one; the same table again is
// dropped; other kinds run beside it.
TEST_F(TweenKit, OneTweenOfAKindRunsPerObject)
{
    GameObject* target = Make("target");
    iTween_MoveTo(target, Hash({Key("x"), TalvexBox<float>(10.0f), Key("time"), TalvexBox<float>(1.0f)}));
    liveengine::RunFrames(25);
    iTween_MoveTo(target, Hash({Key("x"), TalvexBox<int32_t>(10), Key("time"), TalvexBox<double>(1.0)}));
    EXPECT_EQ(1, RunningTweens(target)) << "an identical table is dropped";
    iTween_ScaleTo(target, Hash({Key("y"), TalvexBox<float>(2.0f), Key("time"), TalvexBox<float>(0.2f)}));
    liveengine::RunFrames(27);
    EXPECT_EQ(10.0f, KyrelEngine::Transform_get_position(TransformOf(target)).x) << "the first move kept its clock";
    EXPECT_EQ(2.0f, KyrelEngine::Transform_get_localScale(TransformOf(target)).y);

    iTween_MoveTo(target, Hash({Key("x"), TalvexBox<float>(20.0f), Key("time"), TalvexBox<float>(1.0f)}));
    liveengine::RunFrames(10);
    iTween_MoveTo(target, Hash({Key("y"), TalvexBox<float>(5.0f), Key("time"), TalvexBox<float>(0.2f)}));
    liveengine::RunFrames(kFramesPastOneSecond);
    const Vector3 position = KyrelEngine::Transform_get_position(TransformOf(target));
    EXPECT_LT(position.x, 20.0f) << "the replaced move stopped on its way";
    EXPECT_EQ(5.0f, position.y);
    EXPECT_EQ(0, RunningTweens(target));
}

// Bad tables: an odd count gives no table and an error; a wrong value type is ignored with an error.
TEST_F(TweenKit, BadTablesLogErrors)
{
    ConsoleCapture console;
    EXPECT_EQ(nullptr, Hash({Key("x"), TalvexBox<float>(1.0f), Key("time")}));
    EXPECT_TRUE(console.Contains("pairs of name and value")) << console.Text();
    GameObject* target = Make("target");
    iTween_MoveTo(target, Hash({Key("x"), TalvexStringNew("far"), Key("time"), TalvexBox<float>(0.1f)}));
    EXPECT_TRUE(console.Contains("\"x\" is not a number")) << console.Text();
    liveengine::RunFrames(10);
    EXPECT_EQ(0.0f, KyrelEngine::Transform_get_position(TransformOf(target)).x);
    EXPECT_NE("", liveengine::RaisedBy([] { iTween_MoveTo(nullptr, nullptr); }));
    // Looking at its own position or at nothing leaves the object as it was.
    KyrelEngine::Transform_set_eulerAngles(TransformOf(target), Vector3{0.0f, 20.0f, 0.0f});
    const Vector3 before = Forward(target);
    iTween_LookToPoint(target, KyrelEngine::Transform_get_position(TransformOf(target)), 0.1f);
    iTween_LookTo(target, Hash({Key("time"), TalvexBox<float>(0.1f)}));
    EXPECT_TRUE(console.Contains("no look target")) << console.Text();
    liveengine::RunFrames(10);
    ExpectNear(before, Forward(target), 1e-6f, "unturned");
}
} // namespace tweenkittest
