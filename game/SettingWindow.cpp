#include "game/SettingWindow.h"
#include "game/Adverts.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/Scenario.h"
#include "game/ServerInfo.h"
#include "game/SmallEffects.h"
#include "game/UIMain.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

constexpr int32_t kSettingTutorialStep = 1;
// The server's value of dispad that offers the review reward.
constexpr int32_t kSettingReviewOffered = 1;

void Setting_Nothing(KE::TalvexBehaviour*) {}

void Setting_Child(DialogWindow* self, const char* name, bool active)
{
    GameObjectUtil_setActive(KE::Component_get_gameObject(self), TalvexStringNew(name), active);
}

void Setting_Show(KE::GameObject* object, bool shown)
{
    KE::GameObject_SetActive(TalvexRef<KE::GameObject>(object).Get(), shown);
}

StoredData* Setting_Data(SettingWindow* self)
{
    if (self->userData == nullptr)
        self->userData = UserData_get_instance();
    return TalvexRef<StoredData>(TalvexRef<UserData>(self->userData)->data).Get();
}

// A replay: the panel goes, the scenario runs the step next and the record keeps it at once.
void Setting_Replay(SettingWindow* self, int32_t step)
{
    StoredData* data = Setting_Data(self);
    Setting_Show(self->window, false);
    data->tutoProgress = step;
    UIMain_Statics()->tutoFlg = true;
    UserData_Save();
}

// The popup belongs to the room at play: it opens over neither sub-screen nor the game over.
bool Setting_RoomAtPlay()
{
    MainStatics* room = Main_Statics();
    Main* main = room->instance;
    return room->innerScene == kMainSceneMain && !(KE::Object_op_Implicit(main) && main->deadFlg);
}

void Setting_Log(const char* text)
{
    KE::Debug_Log(TalvexStringNew(text));
}
} // namespace

void DialogWindow_showSetting(DialogWindow* self)
{
    if (!Setting_RoomAtPlay())
        return;
    Setting_Child(self, GameNames::kDialogSettingChild, true);
    Setting_Child(self, GameNames::kDialogHelpChild, false);
    KE::GameObject_SetActive(KE::Component_get_gameObject(self), true);
    KE::GameObject* settings = GameObjectUtil_getGameObject(KE::Component_get_gameObject(self), TalvexStringNew(GameNames::kDialogSettingChild));
    SettingWindow_show(TalvexRef<SettingWindow>(KE::GameObject_GetComponent<SettingWindow>(TalvexRef<KE::GameObject>(settings).Get())).Get());
    Main_Statics()->roomActionFlg = false;
}

void DialogWindow_showHelp(DialogWindow* self)
{
    if (!Setting_RoomAtPlay())
        return;
    Setting_Child(self, GameNames::kDialogHelpChild, true);
    Setting_Child(self, GameNames::kDialogSettingChild, false);
    KE::GameObject_SetActive(KE::Component_get_gameObject(self), true);
    Main_Statics()->roomActionFlg = false;
}

void DialogWindow_showLvUp(DialogWindow* self)
{
    Setting_Child(self, GameNames::kDialogLevelUpChild, false);
    Main_Statics()->roomActionFlg = false;
}

void DialogWindow_closeWindow(DialogWindow* self)
{
    Main_Statics()->roomActionFlg = true;
    AdsController_bunnerShow();
    KE::GameObject_SetActive(KE::Component_get_gameObject(self), false);
}

void SettingWindow_Start(SettingWindow* self)
{
    self->mainScript = KE::GameObject_GetComponent<Main>(TalvexRef<KE::GameObject>(self->controller).Get());
}

void SettingWindow_show(SettingWindow* self)
{
    StoredData* data = Setting_Data(self);
    self->ofdaInfoFlg = TalvexRef<InfoData>(Main_Statics()->AppInfo)->dispad == kSettingReviewOffered;
    if (data->appReviewOfuda)
        self->ofdaInfoFlg = false;
    Setting_Show(self->reviewInfo, self->ofdaInfoFlg);
    Setting_Show(self->bgmOnLabel, data->BGMOn);
    Setting_Show(self->bgmOffLabel, !data->BGMOn);
    Setting_Show(self->seOnLabel, data->SEOn);
    Setting_Show(self->seOffLabel, !data->SEOn);
    Setting_Show(self->VibeOnLabel, data->VIBEOn);
    Setting_Show(self->VibeOffLabel, !data->VIBEOn);
    Setting_Show(self->window, true);
}

// Each switch is saved before the panel is brought up to date: the change survives a program
// that ends with the popup open.
void SettingWindow_onBGMClick(SettingWindow* self)
{
    Setting_Log("SettingWindow: music switch");
    Setting_Data(self);
    UserData_SwitchBGMOnOff();
    UserData_Save();
    SettingWindow_show(self);
    Main_SoundInitialize(TalvexRef<Main>(self->mainScript).Get());
}

void SettingWindow_onSEClick(SettingWindow* self)
{
    Setting_Log("SettingWindow: effect switch");
    Setting_Data(self);
    UserData_SwitchSEOnOff();
    UserData_Save();
    SettingWindow_show(self);
}

void SettingWindow_onVIBEClick(SettingWindow* self)
{
    Setting_Log("SettingWindow: vibration switch");
    Setting_Data(self);
    UserData_SwitchVIBEOnOff();
    UserData_Save();
    SettingWindow_show(self);
}

void SettingWindow_onTutoStartClick(SettingWindow* self)
{
    Setting_Log("SettingWindow: tutorial replay");
    Setting_Replay(self, kSettingTutorialStep);
}

void SettingWindow_onEndingStartClick(SettingWindow* self)
{
    Setting_Log("SettingWindow: ending replay");
    Setting_Replay(self, kStepEnding);
}

void HelpWindow_show(HelpWindow* self)
{
    KE::GameObject_SetActive(TalvexRef<KE::GameObject>(self->window).Get(), true);
}

void DictionaryMain_Update(DictionaryMain*)
{
    if (KE::Input_GetMouseButtonDown(0))
        KE::Application_LoadLevel(TalvexStringNew(GameNames::kRoomScene));
}

TALVEX_CLASS(DialogWindow, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "DialogWindow", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Start", Setting_Nothing, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", Setting_Nothing, kTalvexMethodPrivate);
    TALVEX_METHOD("showSetting", DialogWindow_showSetting, kTalvexMethodPublic);
    TALVEX_METHOD("showHelp", DialogWindow_showHelp, kTalvexMethodPublic);
    TALVEX_METHOD("showLvUp", DialogWindow_showLvUp, kTalvexMethodPublic);
    TALVEX_METHOD("closeWindow", DialogWindow_closeWindow, kTalvexMethodPublic);
}

TALVEX_CLASS(SettingWindow, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "SettingWindow", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(userData, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(window, kTalvexFieldPublic);
    TALVEX_FIELD(bgmOnLabel, kTalvexFieldPublic);
    TALVEX_FIELD(bgmOffLabel, kTalvexFieldPublic);
    TALVEX_FIELD(seOnLabel, kTalvexFieldPublic);
    TALVEX_FIELD(seOffLabel, kTalvexFieldPublic);
    TALVEX_FIELD(VibeOnLabel, kTalvexFieldPublic);
    TALVEX_FIELD(VibeOffLabel, kTalvexFieldPublic);
    TALVEX_FIELD(reviewInfo, kTalvexFieldPublic);
    TALVEX_FIELD(controller, kTalvexFieldPublic);
    TALVEX_FIELD(mainScript, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(ofdaInfoFlg, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Start", SettingWindow_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", Setting_Nothing, kTalvexMethodPrivate);
    TALVEX_METHOD("show", SettingWindow_show, kTalvexMethodPublic);
    TALVEX_METHOD("onEnabled", SettingWindow_show, kTalvexMethodPublic);
    TALVEX_METHOD("onBGMClick", SettingWindow_onBGMClick, kTalvexMethodPublic);
    TALVEX_METHOD("onSEClick", SettingWindow_onSEClick, kTalvexMethodPublic);
    TALVEX_METHOD("onVIBEClick", SettingWindow_onVIBEClick, kTalvexMethodPublic);
    TALVEX_METHOD("onTutoStartClick", SettingWindow_onTutoStartClick, kTalvexMethodPublic);
    TALVEX_METHOD("onEndingStartClick", SettingWindow_onEndingStartClick, kTalvexMethodPublic);
    TALVEX_METHOD("onReviewClick", Setting_Nothing, kTalvexMethodPublic);
    TALVEX_METHOD("close", Setting_Nothing, kTalvexMethodPublic);
}

TALVEX_CLASS(HelpWindow, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "HelpWindow", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(window, kTalvexFieldPublic);
    TALVEX_METHOD("Start", Setting_Nothing, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", Setting_Nothing, kTalvexMethodPrivate);
    TALVEX_METHOD("show", HelpWindow_show, kTalvexMethodPublic);
}

TALVEX_CLASS(DictionaryMain, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "DictionaryMain", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Start", Setting_Nothing, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", DictionaryMain_Update, kTalvexMethodPrivate);
}
