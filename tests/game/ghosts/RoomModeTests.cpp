// The room's screen switches on a started room: the curtain's closing and opening, the swap of
// cameras and screen scripts behind it, the fires left on the floor, the level meter's anchors,
// the protection after the return and a request for the screen already shown.
#include <gtest/gtest.h>
#include "game/SettingWindow.h"
#include "game/UIDict.h"
#include "scripting/engine/Physics.h"
#include "scripting/widgetkit/UICamera.h"
#include "tests/game/ghosts/DangerRoomFixture.h"

namespace roommodetest
{
using namespace ghosttest;

class RoomModes : public DangerRoom
{
protected:
    void TearDown() override
    {
        UICamera_Statics()->fallThrough = nullptr;
        DangerRoom::TearDown();
    }
    Main* Room()
    {
        Main* main = StartRoom();
        KE::GameObject* curtainParent = Make("curtain");
        main->top_box = Make("top");
        main->bottom_box = Make("bottom");
        for (KE::GameObject* half : {main->top_box, main->bottom_box})
            KE::Transform_set_parent(KE::GameObject_get_transform(half), KE::GameObject_get_transform(curtainParent));
        CurtainAt(main, 600.0f);
        main->BaseIF = Make("base if");
        main->LevelMeter = Make("level meter");
        // The meter's widget stays off: only its anchors' offsets are looked at.
        UIWidget* meter = KE::GameObject_AddComponent<UIWidget>(main->LevelMeter);
        KE::Behaviour_set_enabled(meter, false);
        meter->leftAnchor = TalvexNew<UIAnchorPoint>(TalvexClassOf<UIAnchorPoint>());
        meter->topAnchor = TalvexNew<UIAnchorPoint>(TalvexClassOf<UIAnchorPoint>());
        m_Dict = KE::GameObject_AddComponent<UIDict>(KE::Component_get_gameObject(main->uiCamera));
        m_Dict->dictCamera = KE::Component_get_gameObject(main->dictCamera);
        m_Dict->compText = Label("rate");
        KE::Behaviour_set_enabled(m_Dict, false);
        m_Switch = KE::GameObject_AddComponent<KE::AudioSource>(Make(GameNames::kObjectSwitchSound));
        KE::AudioSource_set_clip(m_Switch, TalvexDictionary_get_Item(Main::Statics()->sm->clip, TalvexStringNew(GameNames::kSprayerSound)));
        return main;
    }
    static void CurtainAt(Main* main, float y)
    {
        KE::Transform_set_localPosition(KE::GameObject_get_transform(main->top_box), KE::Vector3{0.0f, y, 0.0f});
        KE::Transform_set_localPosition(KE::GameObject_get_transform(main->bottom_box), KE::Vector3{0.0f, -y, 0.0f});
    }
    static KE::Vector3 Upper(Main* main) { return KE::Transform_get_localPosition(KE::GameObject_get_transform(main->top_box)); }
    static KE::Vector3 Lower(Main* main) { return KE::Transform_get_localPosition(KE::GameObject_get_transform(main->bottom_box)); }
    static bool On(KE::Behaviour* behaviour) { return KE::Behaviour_get_enabled(behaviour); }
    static bool Shown(KE::GameObject* object) { return KE::GameObject_get_activeSelf(object); }
    KE::GameObject* Fire()
    {
        KE::GameObject* fire = Make("fire");
        KE::GameObject_set_tag(fire, TalvexStringNew(GameNames::kFireTag));
        return fire;
    }
    static UIWidget* Meter(Main* main) { return KE::GameObject_GetComponent<UIWidget>(main->LevelMeter); }
    // Frames until the upper half has come down to the closed mark (the request's own frame
    // moved it once already), at most `limit`.
    static int FramesToClose(Main* main, int limit)
    {
        int frames = 0;
        while (Upper(main).y > 240.0f && frames < limit)
        {
            liveengine::RunFrames(1);
            ++frames;
        }
        return frames;
    }
    // Closing, the covered second and the opening, with frames to spare.
    static void Finish() { liveengine::RunFrames(18 + 50 + 18 + 10); }
    KE::GameObject* Child(const char* name, KE::GameObject* parent)
    {
        KE::GameObject* child = Make(name);
        KE::Transform_set_parent(KE::GameObject_get_transform(child), KE::GameObject_get_transform(parent));
        return child;
    }
    // The room's control column under the screen object, and the room's popup (closed) with its
    // settings and help panels.
    void MakeControlsAndPopup(Main* main)
    {
        m_Column = Child(GameNames::kHudGroupControls, KE::Component_get_gameObject(main->uiCamera));
        for (const char* button : GameNames::kHudControlsShown)
            Child(button, m_Column);
        m_Popup = Make(GameNames::kObjectDialogWindow);
        m_Dialog = KE::GameObject_AddComponent<DialogWindow>(m_Popup);
        SettingWindow* settings = KE::GameObject_AddComponent<SettingWindow>(Child(GameNames::kDialogSettingChild, m_Popup));
        settings->window = Child(GameNames::kObjectSettingPanel, KE::Component_get_gameObject(settings));
        KE::GameObject** marks[7] = {&settings->bgmOnLabel, &settings->bgmOffLabel, &settings->seOnLabel, &settings->seOffLabel,
                                     &settings->VibeOnLabel, &settings->VibeOffLabel, &settings->reviewInfo};
        for (KE::GameObject** mark : marks)
            *mark = Child("mark", settings->window);
        settings->controller = KE::Component_get_gameObject(main);
        KE::GameObject* help = Child(GameNames::kDialogHelpChild, m_Popup);
        KE::GameObject_AddComponent<HelpWindow>(help)->window = Child(GameNames::kObjectHelpPanel, help);
        liveengine::RunFrames(1);
        KE::GameObject_SetActive(m_Popup, false);
    }

    UIDict* m_Dict = nullptr;
    KE::AudioSource* m_Switch = nullptr;
    KE::GameObject* m_Column = nullptr;
    KE::GameObject* m_Popup = nullptr;
    DialogWindow* m_Dialog = nullptr;
};

// The dictionary: the mode changes at once; the curtain closes from 600 in 18 steps of 20 (the
// lower half the other way, x and z held at 0), the swap happens in the frame the closing ends,
// a second later the opening takes 18 frames; fires on the floor are gone and stay gone.
TEST_F(RoomModes, TheDictionarySwapsBehindTheCurtain)
{
    Main* main = Room();
    KE::Transform_set_localPosition(KE::GameObject_get_transform(main->top_box), KE::Vector3{3.0f, 600.0f, 4.0f});
    KE::GameObject* fire = Fire();
    main->toDictionary();
    EXPECT_EQ(kMainSceneDictionary, Main::Statics()->innerScene);
    EXPECT_TRUE(KE::AudioSource_get_isPlaying(m_Switch)) << "the switch sound";
    EXPECT_FALSE(Shown(main->BaseIF));
    EXPECT_FALSE(Shown(main->LevelMeter));
    EXPECT_FALSE(Shown(main->sakulifeAnchor));
    EXPECT_FALSE(On(main->itemCamera));
    EXPECT_FLOAT_EQ(580.0f, Upper(main).y) << "the first step runs with the request";
    EXPECT_FLOAT_EQ(0.0f, Upper(main).x);
    EXPECT_FLOAT_EQ(0.0f, Upper(main).z);
    EXPECT_FLOAT_EQ(-580.0f, Lower(main).y);
    liveengine::RunFrames(16);
    EXPECT_FLOAT_EQ(260.0f, Upper(main).y);
    EXPECT_TRUE(On(main->mainCamera)) << "not swapped while still closing";
    liveengine::RunFrames(1);
    EXPECT_FLOAT_EQ(240.0f, Upper(main).y) << "18 steps";
    EXPECT_TRUE(On(main->mainCamera));
    liveengine::RunFrames(1);
    EXPECT_FALSE(On(main->mainCamera)) << "the swap, in the frame the closing ends";
    EXPECT_TRUE(On(main->dictCamera));
    EXPECT_FALSE(On(main->exchangeCamera));
    EXPECT_TRUE(On(m_Dict));
    EXPECT_EQ(kDictModeGhosts, m_Dict->dictMode);
    EXPECT_FALSE(KE::Object_op_Implicit(fire)) << "fires left in the room are lost";
    EXPECT_FLOAT_EQ(240.0f, Upper(main).y);
    liveengine::RunFrames(49);
    EXPECT_FLOAT_EQ(240.0f, Upper(main).y) << "covered for a second";
    // The opening: one step of 20 a frame.
    int opening = 0;
    for (int frame = 0; frame < 60 && Upper(main).y < 600.0f; ++frame)
    {
        const float before = Upper(main).y;
        liveengine::RunFrames(1);
        if (Upper(main).y > before)
        {
            EXPECT_FLOAT_EQ(before + 20.0f, Upper(main).y);
            ++opening;
        }
    }
    EXPECT_EQ(18, opening);
    EXPECT_FLOAT_EQ(-600.0f, Lower(main).y);
    liveengine::RunFrames(1);
    EXPECT_TRUE(Shown(main->BaseIF));
    EXPECT_FALSE(Shown(main->LevelMeter)) << "the dictionary hides the meter";
    EXPECT_FALSE(On(main->itemCamera));
    EXPECT_EQ(kMainSceneDictionary, Main::Statics()->innerScene);
}

// A request for the screen already shown does nothing, not even the sound: the room in the
// room, the dictionary and the exchange after their switches.
TEST_F(RoomModes, AskingForTheShownScreenDoesNothing)
{
    Main* main = Room();
    const struct
    {
        void (Main::*go)();
        int32_t mode;
    } cases[] = {{&Main::toRoom, kMainSceneMain}, {&Main::toDictionary, kMainSceneDictionary}, {&Main::toExhacge, kMainSceneExchange}};
    for (const auto& c : cases)
    {
        if (c.mode != kMainSceneMain)
        {
            (main->*c.go)();
            Finish();
        }
        KE::AudioSource_Stop(m_Switch);
        const bool dictCamera = On(main->dictCamera);
        (main->*c.go)();
        EXPECT_EQ(c.mode, Main::Statics()->innerScene);
        EXPECT_FALSE(KE::AudioSource_get_isPlaying(m_Switch)) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(600.0f, Upper(main).y) << "mode " << c.mode;
        liveengine::RunFrames(3);
        EXPECT_FLOAT_EQ(600.0f, Upper(main).y) << "mode " << c.mode;
        EXPECT_EQ(dictCamera, On(main->dictCamera));
    }
}

// The exchange moves the level meter to its anchors and shows it; the room puts it back; each
// mode ends with exactly one of the three cameras on, the item camera only in the room. The
// sub-screens' roots are live only in their own screens, and the room hides the shared header's
// children (their buttons take no touch there).
TEST_F(RoomModes, EachScreenHasItsCamerasAndAnchors)
{
    Main* main = Room();
    KE::Transform* screen = KE::Component_get_transform(main->uiCamera);
    KE::GameObject* roots[3] = {Make(GameNames::kObjectDictRoot), Make(GameNames::kObjectExchangeRoot), Make(GameNames::kObjectScreenHeader)};
    for (KE::GameObject* root : roots)
        KE::Transform_set_parent(KE::GameObject_get_transform(root), screen);
    KE::GameObject* back = Make(GameNames::kScreenHeaderChildren[1]);
    KE::Transform_set_parent(KE::GameObject_get_transform(back), KE::GameObject_get_transform(roots[2]));
    KE::GameObject_SetActive(roots[0], false);
    KE::GameObject_SetActive(roots[1], false);
    Fire();
    main->toExhacge();
    EXPECT_EQ(kMainSceneExchange, Main::Statics()->innerScene);
    Finish();
    EXPECT_EQ(1200, Meter(main)->leftAnchor->absolute);
    EXPECT_EQ(-280, Meter(main)->topAnchor->absolute);
    EXPECT_TRUE(Shown(main->LevelMeter));
    EXPECT_TRUE(Shown(main->BaseIF));
    EXPECT_FALSE(Shown(main->sakulifeAnchor));
    EXPECT_TRUE(KE::GameObject_FindGameObjectsWithTag(TalvexStringNew(GameNames::kFireTag))->length == 0);
    EXPECT_TRUE(On(main->exchangeCamera));
    EXPECT_FALSE(On(main->mainCamera));
    EXPECT_FALSE(On(main->dictCamera));
    EXPECT_FALSE(On(main->itemCamera));
    EXPECT_FALSE(On(m_Dict));
    EXPECT_FALSE(Shown(roots[0]));
    EXPECT_TRUE(Shown(roots[1]));

    main->toDictionary();
    Finish();
    EXPECT_TRUE(Shown(roots[0]));
    EXPECT_FALSE(Shown(roots[1]));
    EXPECT_EQ(KE::Component_get_gameObject(main->uiCamera), UICamera_get_fallThrough());
    EXPECT_TRUE(On(main->dictCamera));
    EXPECT_FALSE(On(main->exchangeCamera));
    EXPECT_FALSE(On(main->mainCamera));
    EXPECT_TRUE(On(m_Dict));

    UICamera_Statics()->fallThrough = nullptr;
    main->toRoom();
    EXPECT_EQ(kMainSceneMain, Main::Statics()->innerScene) << "the room's rules resume at once";
    Finish();
    // The dictionary's script, switched off, cleared the kit's receiver: the room's taps still
    // reach the screen object.
    EXPECT_EQ(KE::Component_get_gameObject(main->uiCamera), UICamera_get_fallThrough());
    EXPECT_EQ(490, Meter(main)->leftAnchor->absolute);
    EXPECT_EQ(-238, Meter(main)->topAnchor->absolute);
    EXPECT_TRUE(On(main->mainCamera));
    EXPECT_TRUE(On(main->itemCamera));
    EXPECT_FALSE(On(main->dictCamera));
    EXPECT_FALSE(On(main->exchangeCamera));
    EXPECT_FALSE(On(m_Dict));
    EXPECT_TRUE(Shown(main->LevelMeter));
    EXPECT_TRUE(Shown(main->sakulifeAnchor));
    EXPECT_TRUE(Shown(main->BaseIF));
    EXPECT_FALSE(Shown(roots[0]));
    EXPECT_FALSE(Shown(roots[1]));
    EXPECT_TRUE(Shown(roots[2]));
    EXPECT_FALSE(Shown(back)) << "the header's back button waits for a sub-screen";
}

// The room's column lives in the room only: asking for the exchange with help open closes help
// and hides the column at once (no settings or help can be asked for over the exchange, nor
// over the dictionary), and the return to the room brings the column back.
TEST_F(RoomModes, TheRoomsControlsStayInTheRoom)
{
    Main* main = Room();
    MakeControlsAndPopup(main);
    m_Dialog->showHelp();
    ASSERT_TRUE(Shown(m_Popup));
    main->toExhacge();
    EXPECT_FALSE(Shown(m_Column)) << "gone with the request";
    EXPECT_FALSE(Shown(m_Popup)) << "help does not follow the player into the exchange";
    EXPECT_TRUE(Main::Statics()->roomActionFlg);
    for (void (Main::*go)() : {&Main::toExhacge, &Main::toDictionary})
    {
        (main->*go)();
        Finish();
        EXPECT_FALSE(Shown(m_Column)) << "screen " << Main::Statics()->innerScene;
        m_Dialog->showSetting();
        m_Dialog->showHelp();
        EXPECT_FALSE(Shown(m_Popup)) << "screen " << Main::Statics()->innerScene;
        EXPECT_TRUE(Main::Statics()->roomActionFlg);
    }
    main->toRoom();
    Finish();
    EXPECT_TRUE(Shown(m_Column));
    m_Dialog->showSetting();
    EXPECT_TRUE(Shown(m_Popup)) << "the room's settings open again";
}

// A curtain resting above 600 closes from where it is: one frame more than from 600 here.
TEST_F(RoomModes, TheCurtainClosesFromWhereItRests)
{
    Main* main = Room();
    CurtainAt(main, 620.0f);
    main->toExhacge();
    EXPECT_EQ(18, FramesToClose(main, 40));
}

// A ghost's attack within five seconds after the return was asked for costs no heart; once
// they are over it does.
TEST_F(RoomModes, TheReturnProtectsHerForFiveSeconds)
{
    Main* main = Room();
    main->toDictionary();
    Finish();
    main->toRoom();
    EXPECT_FLOAT_EQ(5.0f, main->invincibleTime);
    liveengine::RunFrames(200);
    Hit(7);
    liveengine::RunFrames(1);
    EXPECT_EQ(5, Data()->girlLife) << "4 s after the request";
    liveengine::RunFrames(60);
    Hit(7);
    liveengine::RunFrames(1);
    EXPECT_EQ(4, Data()->girlLife) << "5.2 s after the request";
}
} // namespace roommodetest
