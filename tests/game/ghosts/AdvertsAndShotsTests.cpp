// The advert controller over the networks' stand-ins (banner shown once, hidden only when shown,
// the interstitial pending until the server information allows it, the second network for
// Japanese) and the camera button's shots (one at a time, none at a death before free play).
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include "game/Adverts.h"
#include "game/ScreenShots.h"
#include "platform/ios/services/NativePlugins.h"
#include "substitutes/uikit/UIDevice.h"
#include "talvex/TalvexMembers.h"
#include "tests/game/ghosts/DangerRoomFixture.h"

namespace ghosttest
{
inline int32_t& DeviceLanguage()
{
    static int32_t s_Language = KE::English;
    return s_Language;
}
inline int32_t ReadDeviceLanguage()
{
    return DeviceLanguage();
}

class Adverts : public DangerRoom
{
protected:
    void SetUp() override
    {
        DangerRoom::SetUp();
        m_Doubles.Install<"KyrelEngine.Application::get_systemLanguage">(&ReadDeviceLanguage);
        Main::Statics()->AppInfo = TalvexNew<InfoData>();
    }
    void TearDown() override
    {
        SetLanguage(nullptr);
        AdsController::Statics()->instance = nullptr;
        DangerRoom::TearDown();
    }
    static void SetLanguage(const char* language)
    {
        DeviceLanguage() = language != nullptr && std::string(language) == "ja" ? KE::Japanese : KE::English;
    }
    // The controller with both networks' objects, awake.
    AdsController* Controller()
    {
        KE::GameObject* stir = Make("AdStirBanner");
        KE::GameObject_AddComponent<AdstirPlugin>(stir);
        KE::GameObject* admob = Make("AdMobBanner");
        KE::GameObject_SetActive(admob, false);
        KE::GameObject_AddComponent<AdMobManager>(admob);
        KE::GameObject* interstitials = Make("Interstitials");
        KE::GameObject_SetActive(interstitials, false);
        AdmobInterstitial* first = KE::GameObject_AddComponent<AdmobInterstitial>(interstitials);
        first->adUnitId = TalvexStringNew("unit/0000000001");
        AdstirInterstitialPlugin* second = KE::GameObject_AddComponent<AdstirInterstitialPlugin>(interstitials);
        KE::GameObject* holder = Make("Ads");
        KE::GameObject_SetActive(holder, false);
        AdsController* controller = KE::GameObject_AddComponent<AdsController>(holder);
        controller->AdStirBannerObj = stir;
        controller->AdmobBannerObj = admob;
        controller->admobInterstitial = first;
        controller->adstirInterstitial = second;
        KE::GameObject_SetActive(interstitials, true);
        KE::GameObject_SetActive(holder, true);
        liveengine::RunFrames(1);
        return controller;
    }
};

// Japanese: the second network's banner, shown once for two shows; a hide before any show and a
// second hide do nothing.
TEST_F(Adverts, TheBannerShowsOnceAndHidesOnlyWhenShown)
{
    SetLanguage("ja");
    AdsController* controller = Controller();
    AdstirPlugin* banner = controller->adStirPlugin;
    ASSERT_NE(nullptr, banner);
    AdsController::bunnerHide();
    EXPECT_EQ(0, banner->shown);
    AdsController::bunnerShow();
    AdsController::bunnerShow();
    EXPECT_EQ(1, banner->shown);
    AdsController::bunnerHide();
    AdsController::bunnerHide();
    EXPECT_EQ(0, banner->shown);

    SetLanguage("en");
    AdsController* other = Controller();
    EXPECT_NE(nullptr, other->admobManager);
    AdsController::bunnerShow();
    EXPECT_TRUE(KE::GameObject_get_activeSelf(other->AdmobBannerObj));
    EXPECT_TRUE(other->showFlg);
}

// A game over's interstitial waits while the information is missing or off, then shows once.
TEST_F(Adverts, TheInterstitialWaitsForTheInformation)
{
    for (const char* language : {"en", "ja"})
    {
        SetLanguage(language);
        AdsController* controller = Controller();
        const int shown = InterstitialAd::ShownCount();
        AdsController::requestInterstitial();
        AdsController::showInterstitialIfNeed();
        EXPECT_TRUE(controller->needShowInterstitial) << "no information yet";
        Main::Statics()->AppInfo->dispad = 2;
        AdsController::showInterstitialIfNeed();
        EXPECT_TRUE(controller->needShowInterstitial);
        Main::Statics()->AppInfo->dispad = 1;
        AdsController::showInterstitialIfNeed();
        AdsController::showInterstitialIfNeed();
        EXPECT_FALSE(controller->needShowInterstitial);
        EXPECT_EQ(shown + 1, InterstitialAd::ShownCount()) << language;
        Main::Statics()->AppInfo->dispad = 0;
    }
}

// A Japanese device makes no first-network interstitial for the advert button; a click takes 10
// seconds off the next visit whatever the switch; closing a shown advert loads the next one.
TEST_F(Adverts, TheAdvertButtonBringsTheNextVisitCloser)
{
    SetLanguage("ja");
    const int made = InterstitialAd::MadeCount();
    OnClickAds* button = KE::GameObject_AddComponent<OnClickAds>(Make("AdButton"));
    liveengine::RunFrames(1);
    EXPECT_EQ(made, InterstitialAd::MadeCount());
    Data()->nextGhostCommingTime = 100;
    button->OnClick();
    EXPECT_EQ(90, Data()->nextGhostCommingTime);

    SetLanguage("en");
    OnClickAds* english = KE::GameObject_AddComponent<OnClickAds>(Make("AdButton"));
    liveengine::RunFrames(1);
    EXPECT_EQ(made + 1, InterstitialAd::MadeCount());
    const int shown = InterstitialAd::ShownCount();
    Main::Statics()->AppInfo->dispad = 1;
    english->OnClick();
    EXPECT_EQ(shown + 1, InterstitialAd::ShownCount());
    EXPECT_EQ(80, Data()->nextGhostCommingTime);
    english->admobAd->Close();
    EXPECT_EQ(made + 2, InterstitialAd::MadeCount()) << "the next one is loaded";
    EXPECT_TRUE(english->admobAd->IsLoaded());
    Main::Statics()->AppInfo->dispad = 0;
}

// On an iPad the iPad unit serves; an empty one falls back to the iPhone unit; with no unit at all
// no banner is installed.
TEST_F(Adverts, AnIPadWithoutItsOwnUnitUsesThePhoneUnit)
{
    KE::GameObject* holder = Make("AdMobBanner");
    KE::GameObject_SetActive(holder, false);
    AdMobManager* manager = KE::GameObject_AddComponent<AdMobManager>(holder);
    manager->iPhoneAdmobID = TalvexStringNew("phone/0000000001");
    SetUserInterfaceIdiom(kUserInterfaceIdiomPad);
    struct Case
    {
        const char* pad;
        const char* expected;
    };
    for (Case c : {Case{"pad/0000000002", "pad/0000000002"}, {"", "phone/0000000001"}})
    {
        manager->iPadAdmobID = TalvexStringNew(c.pad);
        manager->Start();
        ASSERT_NE(nullptr, AdViewController::Holder());
        EXPECT_EQ(c.expected, AdViewController::Holder()->bannerView->adUnitID);
        releaseAdMobIOS_();
    }
    manager->iPhoneAdmobID = TalvexStringNew("");
    manager->iPadAdmobID = TalvexStringNew("");
    manager->Start();
    EXPECT_EQ(nullptr, AdViewController::Holder());
    SetUserInterfaceIdiom(kUserInterfaceIdiomPhone);
}

// Two quick taps take one shot (the old file goes once); a death before free play takes none.
TEST_F(Adverts, TwoTapsTakeOneShot)
{
    Screenshot* camera = KE::GameObject_AddComponent<Screenshot>(Make("ShotButton"));
    const std::string shot = Folder() + "/screenshot.png";
    std::ofstream(shot) << "old";
    camera->OnClick();
    EXPECT_TRUE(camera->Capturing);
    EXPECT_FALSE(std::filesystem::exists(shot));
    std::ofstream(shot) << "old";
    camera->OnClick();
    EXPECT_TRUE(std::filesystem::exists(shot)) << "the second tap takes nothing";
    liveengine::RunFrames(200);
    EXPECT_FALSE(camera->Capturing);

    Data()->tutoProgress = 500;
    camera->DeadAutoSS(3);
    EXPECT_FALSE(camera->Capturing);
    EXPECT_EQ(nullptr, camera->killerGhost);
    Data()->tutoProgress = kStepFreePlay;
    camera->DeadAutoSS(3);
    EXPECT_TRUE(camera->Capturing);
    EXPECT_EQ(3, camera->killerGhost->id);
    liveengine::RunFrames(400);
}
} // namespace ghosttest
