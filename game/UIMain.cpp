#include "game/UIMain.h"
#include "game/Fire.h"
#include "game/GameNames.h"
#include "game/MessageController.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

// The player rig's presets: positions and Euler rotations in degrees.
constexpr KE::Vector3 kPresetPositions[] = {{12.46f, -2.222f, 6.022f}, {-2.51f, -0.851f, 14.986f}, {9.92f, -1.27f, 15.21f}, {6.7f, -0.994f, 11.0f},
                                            {6.5f, -2.313f, 9.11f}};
constexpr KE::Vector3 kPresetRotations[] = {{0.0f, -60.0f, 0.0f}, {0.0f, 110.0f, 0.0f}, {0.0f, -140.8f, 0.0f}, {0.0f, 88.202f, 0.0f}, {0.0f, -175.0f, 0.0f}};
constexpr int32_t kPresetCount = 5;

TalvexArrayOf<KE::Vector3>* UIMain_Vectors(const KE::Vector3 (&values)[kPresetCount])
{
    TalvexArrayOf<KE::Vector3>* array = TalvexArrayNewOf<KE::Vector3>(kPresetCount);
    for (int32_t i = 0; i < kPresetCount; ++i)
        TalvexArraySet(array, i, values[i]);
    return array;
}

// One clip name per ghost, as a row of one.
TalvexArrayOf<TalvexArrayOf<TalvexString*>*>* UIMain_BanishVoices()
{
    auto* rows = TalvexArrayNewOf<TalvexArrayOf<TalvexString*>*>(GameNames::kGhostCount);
    for (int32_t ghost = 0; ghost < GameNames::kGhostCount; ++ghost)
    {
        auto* row = TalvexArrayNewOf<TalvexString*>(1);
        char name[32];
        std::snprintf(name, sizeof name, "%s%02d", GameNames::kBanishVoicePrefix, GameNames::kBanishVoiceOfGhost[ghost]);
        TalvexArraySet(row, 0, TalvexStringNew(name));
        TalvexArraySet(rows, ghost, row);
    }
    return rows;
}
} // namespace

UIMainStatics* UIMain_Statics()
{
    return TalvexStaticsOf<UIMainStatics, UIMain>();
}

void UIMain_ctor(UIMain* self)
{
    self->floorY = -3.6f;
    self->playerInitPos = UIMain_Vectors(kPresetPositions);
    self->playerInitRot = UIMain_Vectors(kPresetRotations);
    self->purganceGhostVoice = UIMain_BanishVoices();
}

void UIMain_Awake(UIMain* self)
{
    UIMain_Statics()->instance = self;
}

void UIMain_Start(UIMain*) {}
void UIMain_Update(UIMain*) {}
void UIMain_OnDisable(UIMain*) {}
void UIMain_OnPress(UIMain*, bool) {}
void UIMain_OnDrag(UIMain*, KE::Vector2) {}
void UIMain_OnDrop(UIMain*, KE::GameObject*) {}
void UIMain_OnClick(UIMain*) {}
void UIMain_onEnable(UIMain*) {}
void UIMain_ghostDisplayProcess(UIMain*) {}
void UIMain_mainController(UIMain*) {}
void UIMain_CameraControler(UIMain*, int32_t) {}
void UIMain_playerPosPreset(UIMain*) {}
void UIMain_playerPosChange(UIMain*) {}
void UIMain_holdCamera(UIMain*, KE::GameObject*) {}
void UIMain_unHold(UIMain*) {}
void UIMain_baseIFSetting(UIMain*) {}
void UIMain_purganceAction(UIMain*, KE::GameObject*) {}
void UIMain_onFirePress(UIMain*, Fire*) {}
void UIMain_needClean(UIMain*) {}
void UIMain_onMayokeTrigger(UIMain*, KE::GameObject*) {}
void UIMain_checkLevelUp(UIMain*) {}

TALVEX_CLASS(UIMain, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "UIMain", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(characterObj, kTalvexFieldPublic);
    TALVEX_FIELD(movePlus, kTalvexFieldPublic);
    TALVEX_FIELD(moveArrow, kTalvexFieldPublic);
    TALVEX_FIELD(LevelUpSign, kTalvexFieldPublic);
    TALVEX_FIELD(hamayaObject, kTalvexFieldPublic);
    TALVEX_FIELD(HazeObj, kTalvexFieldPublic);
    TALVEX_FIELD(HazeFace, kTalvexFieldPublic);
    TALVEX_FIELD(maincamera, kTalvexFieldPublic);
    TALVEX_FIELD(excbgm, kTalvexFieldPublic);
    TALVEX_FIELD(BaseIF, kTalvexFieldPublic);
    TALVEX_FIELD(messageArea, kTalvexFieldPublic);
    TALVEX_FIELD(LevelMeter, kTalvexFieldPublic);
    TALVEX_FIELD(BkPanel, kTalvexFieldPublic);
    TALVEX_FIELD(lockIcon, kTalvexFieldPublic);
    TALVEX_FIELD(lockOff, kTalvexFieldPublic);
    TALVEX_FIELD(RightBG, kTalvexFieldPublic);
    TALVEX_FIELD(RightBGRed, kTalvexFieldPublic);
    TALVEX_FIELD(Finger1, kTalvexFieldPublic);
    TALVEX_FIELD(Finger2, kTalvexFieldPublic);
    TALVEX_FIELD(Finger_swipe, kTalvexFieldPublic);
    TALVEX_FIELD(Lv5, kTalvexFieldPublic);
    TALVEX_FIELD(Lv8, kTalvexFieldPublic);
    TALVEX_FIELD(Lv11, kTalvexFieldPublic);
    TALVEX_FIELD(Lv13, kTalvexFieldPublic);
    TALVEX_FIELD(Lv15, kTalvexFieldPublic);
    TALVEX_FIELD(Lv17, kTalvexFieldPublic);
    TALVEX_FIELD(Lv19, kTalvexFieldPublic);
    TALVEX_FIELD(Lv21, kTalvexFieldPublic);
    TALVEX_FIELD(Lv23, kTalvexFieldPublic);
    TALVEX_FIELD(Lv25, kTalvexFieldPublic);
    TALVEX_FIELD(Lv27, kTalvexFieldPublic);
    TALVEX_FIELD(Lv30, kTalvexFieldPublic);
    TALVEX_FIELD(Lv32, kTalvexFieldPublic);
    TALVEX_FIELD(moveMode, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(touching, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(startTouch, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(startPos, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(currentTouchPos, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(pressingTime, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(floorY, kTalvexFieldPublic);
    TALVEX_FIELD(holdObj, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(userData, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mainLight, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(fireGetCount, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(hamayaTarget, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(mc, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(tutoControllTime, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(playerPresetNum, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(playerInitPos, kTalvexFieldPublic);
    TALVEX_FIELD(playerInitRot, kTalvexFieldPublic);
    TALVEX_FIELD(purganceGhostVoice, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(con, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_STATIC_FIELDS(UIMainStatics);
    TALVEX_STATIC_FIELD(UIMainStatics, instance, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(UIMainStatics, LevelUpWindowClose, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(UIMainStatics, BlackBgPanelOff, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(UIMainStatics, BlackBgPanelOnce, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(UIMainStatics, tutoFlg, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(UIMain_ctor);
    TALVEX_METHOD("Awake", UIMain_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("Start", UIMain_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", UIMain_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDisable", UIMain_OnDisable, kTalvexMethodPrivate);
    TALVEX_METHOD("OnPress", UIMain_OnPress, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDrag", UIMain_OnDrag, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDrop", UIMain_OnDrop, kTalvexMethodPrivate);
    TALVEX_METHOD("OnClick", UIMain_OnClick, kTalvexMethodPrivate);
    TALVEX_METHOD("onEnable", UIMain_onEnable, kTalvexMethodPublic);
    TALVEX_METHOD("ghostDisplayProcess", UIMain_ghostDisplayProcess, kTalvexMethodPublic);
    TALVEX_METHOD("mainController", UIMain_mainController, kTalvexMethodPublic);
    TALVEX_METHOD("CameraControler", UIMain_CameraControler, kTalvexMethodPublic);
    TALVEX_METHOD("playerPosPreset", UIMain_playerPosPreset, kTalvexMethodPublic);
    TALVEX_METHOD("playerPosChange", UIMain_playerPosChange, kTalvexMethodPublic);
    TALVEX_METHOD("holdCamera", UIMain_holdCamera, kTalvexMethodPublic);
    TALVEX_METHOD("unHold", UIMain_unHold, kTalvexMethodPublic);
    TALVEX_METHOD("baseIFSetting", UIMain_baseIFSetting, kTalvexMethodPublic);
    TALVEX_METHOD("purganceAction", UIMain_purganceAction, kTalvexMethodPublic);
    TALVEX_METHOD("onFirePress", UIMain_onFirePress, kTalvexMethodPublic);
    TALVEX_METHOD("needClean", UIMain_needClean, kTalvexMethodPublic);
    TALVEX_METHOD("onMayokeTrigger", UIMain_onMayokeTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("checkLevelUp", UIMain_checkLevelUp, kTalvexMethodPublic);
    TALVEX_METHOD("tutorialProcess", UIMain_tutorialProcess, kTalvexMethodPublic);
    TALVEX_METHOD("onReaded", UIMain_onReaded, kTalvexMethodPublic);
    TALVEX_METHOD("WaitTime", UIMain_WaitTime, kTalvexMethodPublic);
    TALVEX_METHOD("ShowlevelUpWindow", UIMain_ShowlevelUpWindow, kTalvexMethodPublic);
    TALVEX_METHOD("showItemUseWindow", UIMain_showItemUseWindow, kTalvexMethodPublic);
    TALVEX_METHOD("showNewGhostInfo", UIMain_showNewGhostInfo, kTalvexMethodPublic);
}
