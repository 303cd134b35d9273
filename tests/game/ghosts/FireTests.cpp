// The fires a banish scatters, on the live engine's manual clock (0.02 s a frame) with a seeded
// generator: fading in before they can be touched, presses, releases and drags sending them to
// the counter, the arrival raised once a flight, and nothing after game over.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "game/Fire.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/SoundManager.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/UICamera.h"
#include "scripting/widgetkit/WidgetTweens.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"
#include "tests/game/GameRoomSupport.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/AudioTestSignals.h"

// The room's side of the fires' events, counted.
struct FireWatcher : TalvexObject
{
    TALVEX_OBJECT(FireWatcher);
};

namespace firetest
{
int s_Arrivals = 0;
int s_Cleans = 0;
void FireWatcher_OnArrived(Fire*)
{
    ++s_Arrivals;
}
void FireWatcher_OnClean()
{
    ++s_Cleans;
}
} // namespace firetest

TALVEX_CLASS(FireWatcher, TalvexObject, "Assembly-CSharp", "Tests", "FireWatcher", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("OnArrived", firetest::FireWatcher_OnArrived, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("OnClean", firetest::FireWatcher_OnClean, kTalvexMethodPublic);
}

namespace firetest
{
namespace KE = KyrelEngine;

::testing::Environment* const s_FireUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

class Fires : public gametest::GameLive
{
protected:
    void SetUp() override
    {
        gametest::GameLive::SetUp();
        gametest::RegisterGameTags(110);
        SeedScriptRandom(113);
        s_Arrivals = 0;
        s_Cleans = 0;
        gametest::MakeRoomState(Make("main"), Make("sound manager"));
        KE::GameObject_AddComponent<KE::CharacterController>(Make(GameNames::kPlayerRig));
        KE::Transform_set_localPosition(KE::GameObject_get_transform(Make(GameNames::kObjectFireCounter)), KE::Vector3{200.0f, 200.0f, 0.0f});
    }
    void TearDown() override
    {
        gametest::DestroyMade(m_Made);
        gametest::GameLive::TearDown();
    }
    KE::GameObject* Make(const char* name)
    {
        KE::GameObject* made = KE::GameObject_New(TalvexStringNew(name));
        m_Made.push_back(made);
        return made;
    }
    static TalvexGCVector<KE::GameObject*> OneShots() { return gametest::OneShots(); }
    // A fire as the prefab holds it (widget, touch box off, its three tweens off, the position
    // tween calling back on arrival), placed and subscribed as the spawner does.
    Fire* Spawn(float x, float y)
    {
        KE::GameObject* go = Make("fire");
        KE::GameObject_set_tag(go, TalvexStringNew(GameNames::kFireTag));
        UITexture* widget = KE::GameObject_AddComponent<UITexture>(go);
        widget->mWidth = 40;
        widget->mHeight = 40;
        UIWidget_set_alpha(widget, 0.0f);
        KE::Behaviour_set_enabled(KE::GameObject_AddComponent<UITouchBox>(go), false);
        TweenScale* scale = KE::GameObject_AddComponent<TweenScale>(go);
        scale->to = KE::Vector3{0.5f, 0.5f, 0.5f};
        KE::Behaviour_set_enabled(scale, false);
        TweenPosition* move = KE::GameObject_AddComponent<TweenPosition>(go);
        move->duration = 0.3f;
        move->callWhenFinished = TalvexStringNew("positionTweenEnded");
        KE::Behaviour_set_enabled(move, false);
        TweenAlpha* fade = KE::GameObject_AddComponent<TweenAlpha>(go);
        fade->duration = 0.3f;
        KE::Behaviour_set_enabled(fade, false);
        Fire* fire = KE::GameObject_AddComponent<Fire>(go);
        fire->targetX = x;
        fire->targetY = y;
        fire->add_fireOnPress(Handler<OnPressDelegate>("OnArrived", 1));
        fire->add_needClean(Handler<needCleanDelegate>("OnClean", 0));
        return fire;
    }
    template<typename Delegate>
    static Delegate* Handler(const char* method, int parameters)
    {
        const TalvexMethod* found = TalvexClassGetMethodFromName(TalvexClassOf<FireWatcher>(), method, parameters);
        return TalvexCast<Delegate>(TalvexDelegateNew(TalvexClassOf<Delegate>(), nullptr, found));
    }
    static bool Touchable(Fire* fire) { return KE::Behaviour_get_enabled(KE::Component_GetComponent<UITouchBox>(fire)); }
    static KE::Vector3 Position(Fire* fire) { return KE::Transform_get_localPosition(KE::Component_get_transform(fire)); }

    TalvexGCVector<KE::GameObject*> m_Made;
};

// The fire drifts to its place and fades in after its delay; it can be touched only from the
// frame after its 14th fading frame.
TEST_F(Fires, AFireIsTouchableOnlyOnceFadedIn)
{
    Fire* fire = Spawn(-120.0f, 40.0f);
    liveengine::RunFrames(1);
    EXPECT_GE(fire->delay, 0.0f);
    EXPECT_LE(fire->delay, 0.8f);
    int fadingFrames = 0;
    float alpha = 0.0f;
    for (int frame = 0; frame < 120 && !Touchable(fire); ++frame)
    {
        liveengine::RunFrames(1);
        const float now = UIWidget_get_alpha(KE::Component_GetComponent<UIWidget>(fire));
        fadingFrames += now > alpha ? 1 : 0;
        alpha = now;
    }
    EXPECT_TRUE(Touchable(fire));
    EXPECT_EQ(14, fadingFrames);
    EXPECT_NEAR(0.7f, alpha, 1e-4f);
    liveengine::RunFrames(50);
    EXPECT_NEAR(-120.0f, Position(fire).x, 0.5f) << "at its place";
}

// A press and a release both send the fire flying, each with the collect sound; the release
// raises the clean-up; the arrival is raised once per flight, at the counter.
TEST_F(Fires, PressAndReleaseSendTheFireToTheCounter)
{
    Fire* fire = Spawn(0.0f, 0.0f);
    liveengine::RunFrames(60);
    KE::GameObject* go = KE::Component_get_gameObject(fire);
    UICamera_Notify(go, "OnPress", TalvexBox<bool>(true));
    EXPECT_EQ(kFireFlying, fire->state);
    liveengine::RunFrames(1);
    EXPECT_EQ(1u, OneShots().size()) << "the press's sound";
    UICamera_Notify(go, "OnPress", TalvexBox<bool>(false));
    EXPECT_EQ(1, s_Cleans);
    liveengine::RunFrames(1);
    EXPECT_EQ(2u, OneShots().size()) << "the release's sound";
    liveengine::RunFrames(20);
    EXPECT_EQ(kFireArrived, fire->state);
    EXPECT_EQ(1, s_Arrivals);
    EXPECT_NEAR(200.0f, Position(fire).x, 1e-3f);
    EXPECT_NEAR(200.0f, Position(fire).y, 1e-3f);
    fire->positionTweenEnded();
    EXPECT_EQ(1, s_Arrivals) << "only a flying fire arrives";
    liveengine::RunFrames(32);
    EXPECT_EQ(0.0f, UIWidget_get_alpha(KE::Component_GetComponent<UIWidget>(fire))) << "hidden after 30 frames";
}

// A drag from a pressed fire sends the fires it passes flying; another object's does nothing.
TEST_F(Fires, DragsOverFiresCollectThem)
{
    Fire* fire = Spawn(0.0f, 0.0f);
    Fire* other = Spawn(50.0f, 0.0f);
    liveengine::RunFrames(60);
    KE::GameObject* stranger = Make("stranger");
    UICamera_Notify(KE::Component_get_gameObject(fire), "OnDragOver", stranger);
    EXPECT_EQ(kFireIdle, fire->state);
    UICamera_Notify(KE::Component_get_gameObject(fire), "OnDragOver", KE::Component_get_gameObject(other));
    EXPECT_EQ(kFireFlying, fire->state);
    EXPECT_EQ(kFireIdle, other->state);
}

// After game over the fires stand still.
TEST_F(Fires, FiresFreezeAfterGameOver)
{
    Fire* fire = Spawn(0.0f, 0.0f);
    liveengine::RunFrames(60);
    UICamera_Notify(KE::Component_get_gameObject(fire), "OnPress", TalvexBox<bool>(true));
    Main::Statics()->instance->deadFlg = true;
    liveengine::RunFrames(30);
    EXPECT_EQ(kFireFlying, fire->state);
    EXPECT_EQ(0, s_Arrivals);
    EXPECT_TRUE(OneShots().empty());
    Main::Statics()->instance->deadFlg = false;
}

// A fire whose landing point lies over the room's control column lands left of it, where the
// column stands on the screen (a layer of the HUD's pixels, or scaled as a wide screen's is);
// one clear of it keeps its point.
TEST_F(Fires, FiresLandClearOfTheControlColumn)
{
    const struct
    {
        float scale;     // the fire layer's and the column's pixels in the world
        float columnX;   // the column's middle, in those pixels
        float x, y;      // the fire's landing point
        bool moved;
    } cases[] = {{1.0f, 280.0f, 290.0f, 100.0f, true}, {1.0f, 280.0f, 250.0f, -60.0f, true}, {1.0f, 280.0f, -120.0f, 40.0f, false},
                 {0.75f, 370.0f, 360.0f, 0.0f, true}, {0.75f, 370.0f, 300.0f, 0.0f, false}};
    for (const auto& c : cases)
    {
        KE::GameObject* layer = Make("fire layer");
        KE::GameObject* column = Make(GameNames::kHudGroupControls);
        for (KE::GameObject* root : {layer, column})
            KE::Transform_set_localScale(KE::GameObject_get_transform(root), KE::Vector3{c.scale, c.scale, c.scale});
        // Five buttons of 56 pixels, 64 apart, from 150 down.
        for (int i = 0; i < 5; ++i)
        {
            KE::GameObject* button = Make("button");
            KE::Transform_SetParent(KE::GameObject_get_transform(button), KE::GameObject_get_transform(column), false);
            KE::Transform_set_localPosition(KE::GameObject_get_transform(button), KE::Vector3{c.columnX, 150.0f - 64.0f * float(i), 0.0f});
            UISprite* sprite = KE::GameObject_AddComponent<UISprite>(button);
            sprite->mWidth = 56;
            sprite->mHeight = 56;
        }
        Fire* fire = Spawn(c.x, c.y);
        KE::Transform_SetParent(KE::Component_get_transform(fire), KE::GameObject_get_transform(layer), false);
        liveengine::RunFrames(60);
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", fire at " << c.x << "," << c.y);
        EXPECT_EQ(c.y, fire->targetY);
        if (c.moved)
        {
            // Its 40 pixels clear of the column's left edge.
            EXPECT_LE(fire->targetX + 20.0f, c.columnX - 28.0f);
            EXPECT_NEAR(fire->targetX, Position(fire).x, 0.5f) << "where it landed";
        }
        else
            EXPECT_EQ(c.x, fire->targetX);
        for (KE::GameObject* root : {layer, column})
            KE::Object_DestroyImmediate(root);
    }
}
} // namespace firetest
