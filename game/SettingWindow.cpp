/*
 * Runs the room's popup and the handlers behind its buttons. DialogWindow decides which child
 * panel is visible and clears roomActionFlg in Main's statics while it is open; closeWindow sets
 * it again. SettingWindow::show draws the panel from the stored data, so the switch handlers
 * change the data first and then call it. A replay instead writes a step number into the stored
 * data and raises UIMain's tutoFlg. Handlers without work are registered by name with an empty
 * function.
 */
#include "game/SettingWindow.h"
#include "game/Adverts.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/Scenario.h"
#include "game/ServerInfo.h"
#include "game/SmallEffects.h"
#include "game/UIMain.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

constexpr int32_t kSettingTutorialStep = 1;
// The server's value of dispad that offers the review reward.
constexpr int32_t kSettingReviewOffered = 1;

void Setting_Nothing(KE::TalvexBehaviour*) {}

void Setting_Show(KE::GameObject* object, bool shown)
{
    TalvexPtr(object)->SetActive(shown);
}

// The popup belongs to the room at play: it opens over neither sub-screen nor the game over.
bool Setting_RoomAtPlay()
{
    // A missing or destroyed Main counts as not dead, so only the inner scene decides then.
    MainStatics* room = Main::Statics();
    Main* main = room->instance;
    return room->innerScene == kMainSceneMain && !(KE::Alive(main) && main->deadFlg);
}

} // namespace

StoredData* SettingWindow::Data()
{
    // Looked up on first use and kept, so handlers work whether or not Start has run.
    if (userData == nullptr)
        userData = UserData::instance();
    return TalvexPtr(userData)->data;
}

// A replay: the panel goes, the scenario runs the step next and the record keeps it at once.
void SettingWindow::Replay(int32_t step)
{
    // The step has to be in the data before Save, or the old progress would be stored.
    StoredData* data = Data();
    Setting_Show(window, false);
    data->tutoProgress = step;
    UIMain::Statics()->tutoFlg = true;
    UserData::Save();
}

void DialogWindow::Child(const char* name, bool active)
{
    GameObjectUtil::setActive(gameObject(), TalvexStringNew(name), active);
}

void DialogWindow::showSetting()
{
    if (!Setting_RoomAtPlay())
        return;
    Child(GameNames::kDialogSettingChild, true);
    Child(GameNames::kDialogHelpChild, false);
    gameObject()->SetActive(true);
    // The children are switched and the dialog activated before the panel is filled. The room flag
    // is cleared last, so a panel that cannot be found raises with the room's events still
    // running.
    KE::GameObject* settings = GameObjectUtil::getGameObject(gameObject(), TalvexStringNew(GameNames::kDialogSettingChild));
    TalvexPtr(settings)->GetComponent<SettingWindow>()->show();
    Main::Statics()->roomActionFlg = false;
}

void DialogWindow::showHelp()
{
    if (!Setting_RoomAtPlay())
        return;
    Child(GameNames::kDialogHelpChild, true);
    Child(GameNames::kDialogSettingChild, false);
    gameObject()->SetActive(true);
    Main::Statics()->roomActionFlg = false;
}

void DialogWindow::showLvUp()
{
    Child(GameNames::kDialogLevelUpChild, false);
    Main::Statics()->roomActionFlg = false;
}

void DialogWindow::closeWindow()
{
    Main::Statics()->roomActionFlg = true;
    AdsController::bunnerShow();
    gameObject()->SetActive(false);
}

void SettingWindow::Start()
{
    // onBGMClick needs this reference to reach the room's sound set-up.
    mainScript = TalvexPtr(controller)->GetComponent<Main>();
}

void SettingWindow::show()
{
    StoredData* data = Data();
    // Worked out anew at each call, since AppInfo can be replaced by a finished download. With
    // dispad 1 the offer shows, unless appReviewOfuda is already set. Each pair of labels below
    // gets opposite values, so exactly one of the two marks is visible.
    ofdaInfoFlg = TalvexPtr(Main::Statics()->AppInfo)->dispad == kSettingReviewOffered;
    if (data->appReviewOfuda)
        ofdaInfoFlg = false;
    Setting_Show(reviewInfo, ofdaInfoFlg);
    Setting_Show(bgmOnLabel, data->BGMOn);
    Setting_Show(bgmOffLabel, !data->BGMOn);
    Setting_Show(seOnLabel, data->SEOn);
    Setting_Show(seOffLabel, !data->SEOn);
    Setting_Show(VibeOnLabel, data->VIBEOn);
    Setting_Show(VibeOffLabel, !data->VIBEOn);
    Setting_Show(window, true);
}

// Each switch is saved before the panel is brought up to date: the change survives a program
// that ends with the popup open.
void SettingWindow::onBGMClick()
{
    KE::Debug::Log("SettingWindow: music switch");
    Data();
    UserData::SwitchBGMOnOff();
    UserData::Save();
    show();
    // Comes after the switch and the save; of the three switches only music calls back into the
    // room script.
    TalvexPtr(mainScript)->SoundInitialize();
}

void SettingWindow::onSEClick()
{
    KE::Debug::Log("SettingWindow: effect switch");
    Data();
    UserData::SwitchSEOnOff();
    UserData::Save();
    show();
}

void SettingWindow::onVIBEClick()
{
    KE::Debug::Log("SettingWindow: vibration switch");
    Data();
    UserData::SwitchVIBEOnOff();
    UserData::Save();
    show();
}

void SettingWindow::onTutoStartClick()
{
    KE::Debug::Log("SettingWindow: tutorial replay");
    Replay(kSettingTutorialStep);
}

void SettingWindow::onEndingStartClick()
{
    KE::Debug::Log("SettingWindow: ending replay");
    Replay(kStepEnding);
}

void HelpWindow::show()
{
    TalvexPtr(window)->SetActive(true);
}

void DictionaryMain::Update()
{
    // True only in the frame the button goes down, so holding it does not load the scene
    // repeatedly.
    if (KE::Input::GetMouseButtonDown(0))
        KE::Application::LoadLevel(GameNames::kRoomScene);
}

#include "SettingWindow.talvex.h"

TALVEX_MORE_OF(DialogWindow)
{
    TALVEX_METHOD("Start", Setting_Nothing, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", Setting_Nothing, kTalvexMethodPrivate);
}

TALVEX_MORE_OF(SettingWindow)
{
    TALVEX_METHOD("Update", Setting_Nothing, kTalvexMethodPrivate);
}

TALVEX_MORE_AT_OF(SettingWindow, 2)
{
    // Binds a second name to show, so a call to onEnabled also refreshes the marks. The two names
    // below it can be called but do nothing.
    TALVEX_METHOD("onEnabled", SettingWindow::show, kTalvexMethodPublic);
    TALVEX_METHOD("onReviewClick", Setting_Nothing, kTalvexMethodPublic);
    TALVEX_METHOD("close", Setting_Nothing, kTalvexMethodPublic);
}

TALVEX_MORE_OF(HelpWindow)
{
    TALVEX_METHOD("Start", Setting_Nothing, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", Setting_Nothing, kTalvexMethodPrivate);
}

TALVEX_MORE_OF(DictionaryMain)
{
    TALVEX_METHOD("Start", Setting_Nothing, kTalvexMethodPrivate);
}
