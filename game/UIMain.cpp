#include "game/UIMain.h"
#include <cmath>
#include <cstdio>
#include "game/Fire.h"
#include "game/GameNames.h"
#include "game/Ghost.h"
#include "game/Main.h"
#include "game/Masters.h"
#include "game/MessageController.h"
#include "game/Pickups.h"
#include "game/RoomPhenomena.h"
#include "game/RoomHooks.h"
#include "game/SmallEffects.h"
#include "game/SoundManager.h"
#include "game/TimeHelper.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/UICamera.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/corlib/Delegates.h"
#include "talvex/corlib/List.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

// The player rig's presets: positions and Euler rotations in degrees.
constexpr KE::Vector3 kPresetPositions[] = {{12.46f, -2.222f, 6.022f}, {-2.51f, -0.851f, 14.986f}, {9.92f, -1.27f, 15.21f}, {6.7f, -0.994f, 11.0f},
                                            {6.5f, -2.313f, 9.11f}};
constexpr KE::Vector3 kPresetRotations[] = {{0.0f, -60.0f, 0.0f}, {0.0f, 110.0f, 0.0f}, {0.0f, -140.8f, 0.0f}, {0.0f, 88.202f, 0.0f}, {0.0f, -175.0f, 0.0f}};
constexpr int32_t kPresetCount = 5;
// Taps this far from the player's camera or farther reach nothing (but in the attack lesson).
constexpr float kTapReach = 6.0f;
constexpr int32_t kStepAttackLesson = 104;
// The step whose lesson walks by holding still only.
constexpr int32_t kStepWalkLesson = 51;
// Movement: a press held still this long walks; "still" is under this offset in pixels; a drag
// shows its marker beyond this one. Speeds per pixel of offset and second.
constexpr float kWalkAfter = 0.2f;
constexpr float kStillBelow = 10.0f;
constexpr float kDragMarkerAbove = 3.0f;
constexpr float kMoveFactor = 0.02f;
constexpr float kDragTurn = 0.2f;
constexpr float kWalkTurn = 0.1f;
constexpr float kWalkPush = 100.0f;
constexpr float kHoldFactor = 0.01f;
// Camera pitch per unit of height above floorY.
constexpr float kTiltPerUnit = -5.0f;
// The spray and the banish effect stand this far from the player toward the ghost.
constexpr float kEffectShare = 0.3f;
constexpr float kSprayAimAbove = 0.5f;
// The fire grid: columns, rows, rows of first choices, the cell size and the origin.
constexpr int32_t kGridColumns = 60;
constexpr int32_t kGridRows = 48;
constexpr int32_t kGridFirstRows = 40;
constexpr int32_t kGridProbes = 10;
constexpr int32_t kCellSize = 10;
constexpr int32_t kGridLeft = -300;
constexpr int32_t kGridBottom = -200;
// Fires landing beyond these are pushed back in by a random amount.
constexpr float kPushLeft = -300.0f, kPushRight = 300.0f, kPushBottom = -240.0f, kPushTop = 24.0f;
// Fires still to collect per banish, points per fire, fires of the bonus object.
constexpr int32_t kFiresPerBanish = 10;
constexpr int32_t kPointsPerFire = 10;
constexpr int32_t kBonusFires = 2;
constexpr int32_t kFrameRate = 30;
constexpr int32_t kFirstFreePlayStep = 999;
constexpr int32_t kItemEndStep = 851;

void UIMain_Log(const char* text)
{
    KE::Debug_Log(TalvexStringNew(text));
}

void UIMain_LogNumber(const char* text, int32_t value)
{
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew(text), TalvexInt32_ToString(value)));
}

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
        TalvexArraySet(row, 0, TalvexString_Concat(TalvexStringNew(GameNames::kBanishVoicePrefix), TalvexInt32_ToString(GameNames::kBanishVoiceOfGhost[ghost])));
        TalvexArraySet(rows, ghost, row);
    }
    return rows;
}

StoredData* UIMain_Data(UIMain* self)
{
    return TalvexRef<UserData>(self->userData)->data;
}

KE::Transform* UIMain_Rig(UIMain* self)
{
    return KE::Component_get_transform(TalvexRef<KE::CharacterController>(self->con).Get());
}

KE::Vector3 UIMain_PlayerPosition(UIMain* self)
{
    return KE::Transform_get_position(UIMain_Rig(self));
}

void UIMain_Show(KE::GameObject* gameObject, bool shown)
{
    KE::GameObject_SetActive(TalvexRef<KE::GameObject>(gameObject).Get(), shown);
}

bool UIMain_HasTag(KE::GameObject* gameObject, const char* tag)
{
    return TalvexString_Equals(KE::GameObject_get_tag(gameObject), TalvexStringNew(tag));
}

KE::Object* UIMain_Load(const char* path)
{
    return KE::Resources_Load(TalvexStringNew(path));
}

// A fire from the prefab on the fire layer, reporting to this HUD.
Fire* UIMain_NewFire(UIMain* self, KE::Object* prefab)
{
    KE::GameObject* layer = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectFireLayer));
    KE::GameObject* made = NGUITools_AddChild(layer, TalvexCast<KE::GameObject>(prefab));
    TalvexRef<Fire> fire = KE::GameObject_GetComponent<Fire>(TalvexRef<KE::GameObject>(made).Get());
    TalvexClass* klass = TalvexClassOf<UIMain>();
    Fire_add_fireOnPress(fire.Get(), TalvexCast<OnPressDelegate>(TalvexDelegateNew(TalvexClassOf<OnPressDelegate>(), self,
                                                                                         TalvexClassGetMethodFromName(klass, "onFirePress", 1))));
    Fire_add_needClean(fire.Get(), TalvexCast<needCleanDelegate>(TalvexDelegateNew(TalvexClassOf<needCleanDelegate>(), self,
                                                                                      TalvexClassGetMethodFromName(klass, "needClean", 0))));
    return fire.Get();
}

// A grid cell: probes outside the grid count as free and are neither read nor written.
bool UIMain_TakeCell(TalvexArrayOf<int32_t>* grid, int32_t column, int32_t row)
{
    if (column < 0 || column >= kGridColumns || row < 0 || row >= kGridRows)
        return true;
    const intptr_t cell = intptr_t(row) * kGridColumns + column;
    if (TalvexArrayGet(grid, cell) == 1)
        return false;
    TalvexArraySet(grid, cell, 1);
    return true;
}

void UIMain_SprayAndDamage(UIMain* self, KE::GameObject* target)
{
    const KE::Vector3 player = UIMain_PlayerPosition(self);
    const KE::Vector3 there = KE::Transform_get_position(KE::GameObject_get_transform(target));
    auto* spray = TalvexCast<KE::GameObject>(KE::Object_Instantiate(UIMain_Load(GameNames::kSprayEffectPrefab), KE::Vector3_Lerp(player, there, kEffectShare),
                                                                    KE::Quaternion_get_identity()));
    SoundManager_playSprayer1(Main_Statics()->sm, player);
    KE::Transform_LookAt(KE::GameObject_get_transform(TalvexRef<KE::GameObject>(spray).Get()), KE::Vector3{there.x, there.y + kSprayAimAbove, there.z});
    TalvexRef<Ghost> ghost = KE::GameObject_GetComponent<Ghost>(target);
    ghost->hp -= UIMain_Data(self)->girlAttack;
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew("UIMain: ghost "), TalvexInt32_ToString(ghost->ghostId), TalvexStringNew(" down to "),
                                      TalvexInt32_ToString(ghost->hp)));
    Ghost_tapAction(ghost.Get());
    if (ghost->hp >= 1 || ghost->purging)
        return;
    ghost->purging = true;
    UIMain_purganceAction(self, target);
}

void UIMain_HideChildren(KE::Transform* group, const char* const* names, size_t count, bool shown)
{
    for (size_t i = 0; i < count; ++i)
        KE::GameObject_SetActive(KE::Component_get_gameObject(TalvexRef<KE::Transform>(KE::Transform_Find(group, TalvexStringNew(names[i]))).Get()), shown);
}

// The room's column goes when a game over starts (its red panel takes the screen) and comes back
// when the story's game over hands the room back. Only the changes act: the first-appearance
// scenes hide and show the column themselves, and a sub-screen asked for hid it already (this
// script is off there).
void UIMain_KeepControls(UIMain* self)
{
    MainStatics* statics = Main_Statics();
    Main* room = statics->instance;
    const bool dead = KE::Object_op_Implicit(room) && room->deadFlg;
    if (dead != self->controlsHeldByGameOver)
    {
        self->controlsHeldByGameOver = dead;
        UIMain_showRoomControls(KE::Component_get_transform(self), !dead && statics->innerScene == kMainSceneMain);
    }
    if (KE::Object_op_Implicit(room))
        UIMain_fitScreen(room->UIRoot);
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

void UIMain_Start(UIMain* self)
{
    TalvexICall::KyrelEngine_Application::set_targetFrameRate(kFrameRate);
    self->con = KE::GameObject_GetComponent<KE::CharacterController>(TalvexRef<KE::GameObject>(self->characterObj).Get());
    self->userData = UserData_get_instance();
    UIMain_connectMessagePanel(self);
    if (UIMain_Data(self)->tutoProgress < kFirstFreePlayStep)
        UIMain_Statics()->tutoFlg = true;
    KE::GameObject* light = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectMainLight));
    self->mainLight = static_cast<KE::Light*>(KE::GameObject_get_light(TalvexRef<KE::GameObject>(light).Get()));
    // Touches on no widget come to the screen object.
    UIMain_onEnable(self);
    UIMain_checkLevelUp(self);
    UIMain_baseIFSetting(self);
    UIMain_playerPosPreset(self);
    UIMain_KeepControls(self);
}

void UIMain_Update(UIMain* self)
{
    if (self->userData == nullptr)
        return;
    UIMain_KeepControls(self);
    UIMainStatics* statics = UIMain_Statics();
    StoredData* data = UIMain_Data(self);
    if (data->tutoProgress < kFirstFreePlayStep)
        UIMain_tutorialProcess(self);
    else
    {
        if (data->girlLife > 0)
        {
            UIMain_ghostDisplayProcess(self);
            UIMain_mainController(self);
        }
        if (KE::Object_op_Implicit(self->hamayaTarget))
            KE::Transform_LookAt(KE::GameObject_get_transform(TalvexRef<KE::GameObject>(self->hamayaObject).Get()),
                                 KE::GameObject_get_transform(self->hamayaTarget));
    }
    if (statics->LevelUpWindowClose)
    {
        statics->tutoFlg = true;
        UIMain_tutorialProcess(self);
    }
    MainStatics* room = Main_Statics();
    if (room->OfudaEndFlag)
    {
        room->OfudaEndFlag = false;
        statics->tutoFlg = true;
        data->tutoProgress = kItemEndStep;
        UIMain_LogNumber("UIMain: the item ran out, step ", kItemEndStep);
    }
    UIMain_checkLevelUp(self);
}

void UIMain_OnDisable(UIMain*)
{
    UICamera_set_fallThrough(nullptr);
}

void UIMain_OnPress(UIMain* self, bool isDown)
{
    if (!KE::Behaviour_get_enabled(self))
        return;
    self->touching = isDown;
    UIMain_Show(self->movePlus, false);
    UIMain_Show(self->moveArrow, false);
    self->currentTouchPos = UICamera_get_lastTouchPosition();
}

void UIMain_OnDrag(UIMain* self, KE::Vector2)
{
    // Over an object: a target, or the fall-through object the kit gives the touches on none.
    if (!KE::Behaviour_get_enabled(self) || (UICamera_get_hoveredObject() == nullptr && !KE::Object_op_Implicit(UICamera_get_fallThrough())))
        return;
    self->currentTouchPos = UICamera_get_lastTouchPosition();
}

void UIMain_OnDrop(UIMain*, KE::GameObject*) {}

namespace
{
// A tapped door swings slowly open for 3 s; heal items, picture frames, the trash bag and the
// sounding objects act on their own.
constexpr float kDoorTapSpeed = 30.0f;
constexpr float kDoorTapOpen = 3.0f;
constexpr float kSoundTapSeconds = 5.0f;

// The tapped object's script (a missing one raises the null reference).
template<typename T>
T* UIMain_Script(KE::GameObject* target)
{
    return &*TalvexRef<T>(KE::GameObject_GetComponent<T>(target));
}

void UIMain_TapRoomObject(KE::GameObject* target)
{
    if (UIMain_HasTag(target, GameNames::kDoorTag))
    {
        DoorController* door = UIMain_Script<DoorController>(target);
        door->speed = kDoorTapSpeed;
        door->cycles = 1.0f;
        door->openTime = kDoorTapOpen;
        DoorController_openAndClose(door);
    }
    else if (UIMain_HasTag(target, GameNames::kHealTag))
        Heal_TakeHeal(UIMain_Script<Heal>(target));
    else if (UIMain_HasTag(target, GameNames::kPhotoFrameTag))
        PhotoFrame_change(UIMain_Script<PhotoFrame>(target));
    else if (UIMain_HasTag(target, GameNames::kTrashBagTag))
        trashbag_startAnim(UIMain_Script<trashbag>(target));
    else
        for (const char* tag : GameNames::kSoundObjectTags)
            if (UIMain_HasTag(target, tag))
                PlaySoundOnClick_play(UIMain_Script<PlaySoundOnClick>(target), kSoundTapSeconds);
}
} // namespace

void UIMain_OnClick(UIMain* self)
{
    if (!KE::Behaviour_get_enabled(self) || TalvexRef<Main>(Main_Statics()->instance)->deadFlg)
        return;
    const KE::Ray ray = KE::Camera_ScreenPointToRay(TalvexRef<KE::Camera>(KE::Camera_get_main()).Get(), KE::Input_get_mousePosition());
    KE::RaycastHit hit{};
    if (!KE::Physics_Raycast(ray, hit))
        return;
    KE::GameObject* target = KE::Component_get_gameObject(TalvexRef<KE::Collider>(KE::RaycastHit_get_collider(&hit)).Get());
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew("UIMain: tapped "), KE::Object_get_name(target)));
    const KE::Vector3 there = KE::Transform_get_position(KE::GameObject_get_transform(target));
    const KE::Vector3 camera = KE::Transform_get_position(KE::GameObject_get_transform(TalvexRef<KE::GameObject>(self->maincamera).Get()));
    if (KE::Vector3_Distance(there, camera) >= kTapReach && UIMain_Data(self)->tutoProgress != kStepAttackLesson)
        return;
    if (UIMain_HasTag(target, GameNames::kGhostTag))
        UIMain_SprayAndDamage(self, target);
    else if (UIMain_HasTag(target, GameNames::kCharmTag) || UIMain_HasTag(target, GameNames::kBonusTag))
        UIMain_onMayokeTrigger(self, target);
    else if (UIMain_HasTag(target, GameNames::kLinkTag))
    {
        KE::Debug_Log(KE::GameObject_get_tag(target));
        TalvexICall::KyrelEngine_Application::OpenURL(TalvexStringNew(GameNames::kLinkAddress));
    }
    else
        UIMain_TapRoomObject(target);
}

void UIMain_onEnable(UIMain*)
{
    UIMain_Log("UIMain: the screen takes the touches");
    UICamera_set_fallThrough(KE::GameObject_Find(TalvexStringNew(GameNames::kObjectScreen)));
}

void UIMain_ghostDisplayProcess(UIMain* self)
{
    KE::Transform* camera = KE::GameObject_get_transform(TalvexRef<KE::GameObject>(self->maincamera).Get());
    KE::Transform_set_localRotation(camera, KE::Quaternion_Euler((self->floorY - UIMain_PlayerPosition(self).y) * kTiltPerUnit, 0.0f, 0.0f));
    const bool present = UIMain_Data(self)->inRoomGhostCount > 0;
    UIMain_Show(self->RightBGRed, present);
    UIMain_Show(self->RightBG, !present);
}

void UIMain_mainController(UIMain* self)
{
    if (!self->touching)
    {
        self->pressingTime = 0.0f;
        self->moveMode = -1;
        self->startTouch = false;
        return;
    }
    const bool walkLesson = UIMain_Data(self)->tutoProgress == kStepWalkLesson;
    if (!self->startTouch)
    {
        self->startTouch = true;
        self->startPos = self->currentTouchPos;
        if (!walkLesson)
            UIMain_Show(self->movePlus, true);
        UIMain_Show(self->moveArrow, false);
        const KE::Vector3 world = KE::Camera_ScreenToWorldPoint(TalvexRef<KE::Camera>(UICamera_get_currentCamera()).Get(),
                                                                KE::Vector3{self->startPos.x, self->startPos.y, 0.0f});
        KE::Transform_set_localPosition(KE::GameObject_get_transform(TalvexRef<KE::GameObject>(self->movePlus).Get()),
                                        KE::Transform_InverseTransformPoint(KE::Component_get_transform(self), world));
        self->moveMode = walkLesson ? -1 : MOVE_MODE_FORWARD_BACK;
        self->pressingTime = 0.0f;
        return;
    }
    const float dx = self->currentTouchPos.x - self->startPos.x;
    const float dy = self->currentTouchPos.y - self->startPos.y;
    const float dt = TalvexICall::KyrelEngine_Time::get_deltaTime();
    KE::CharacterController* con = TalvexRef<KE::CharacterController>(self->con).Get();
    KE::Transform* rig = UIMain_Rig(self);
    if (self->moveMode == MOVE_MODE_FORWARD_BACK)
    {
        KE::CharacterController_Move(con, KE::Vector3_op_Multiply(KE::Transform_get_forward(rig), dy * dt * kMoveFactor));
        KE::Transform_Rotate(rig, KE::Vector3{0.0f, dx * dt * kDragTurn, 0.0f});
    }
    else if (self->moveMode == MOVE_MODE_UPDOWN)
    {
        KE::CharacterController_Move(con, KE::Vector3_op_Multiply(KE::Transform_get_up(rig), dy * dt * kMoveFactor));
        KE::CharacterController_Move(con, KE::Vector3_op_Multiply(KE::Transform_get_forward(rig), kWalkPush * dt * kMoveFactor));
        KE::Transform_Rotate(rig, KE::Vector3{0.0f, dx * dt * kWalkTurn, 0.0f});
    }
    if (KE::Object_op_Implicit(self->holdObj))
    {
        KE::CharacterController_Move(con, KE::Vector3_op_Multiply(KE::Transform_get_right(rig), dx * dt * kHoldFactor));
        KE::CharacterController_Move(con, KE::Vector3_op_Multiply(KE::Transform_get_forward(rig), dy * dt * kHoldFactor));
    }
    self->pressingTime += dt;
    const float offset = std::fabs(dx) + std::fabs(dy);
    if (self->pressingTime > kWalkAfter && offset < kStillBelow && (self->moveMode == MOVE_MODE_FORWARD_BACK || walkLesson))
    {
        self->moveMode = MOVE_MODE_UPDOWN;
        UIMain_Show(self->movePlus, false);
        UIMain_Show(self->moveArrow, true);
    }
    if (offset > kDragMarkerAbove && self->moveMode == MOVE_MODE_FORWARD_BACK && !walkLesson)
    {
        UIMain_Show(self->movePlus, true);
        UIMain_Show(self->moveArrow, false);
    }
}

void UIMain_CameraControler(UIMain* self, int32_t index)
{
    KE::Transform* rig = UIMain_Rig(self);
    KE::Transform_set_position(rig, TalvexArrayGet(self->playerInitPos, index));
    KE::Transform_set_rotation(rig, KE::Quaternion_Euler(TalvexArrayGet(self->playerInitRot, index)));
}

void UIMain_playerPosPreset(UIMain* self)
{
    UIMain_CameraControler(self, self->playerPresetNum);
}

void UIMain_playerPosChange(UIMain* self)
{
    self->playerPresetNum = self->playerPresetNum >= kPresetCount - 1 ? 0 : self->playerPresetNum + 1;
    UIMain_playerPosPreset(self);
}

void UIMain_holdCamera(UIMain* self, KE::GameObject* target)
{
    UIMain_Log("UIMain: hold");
    self->holdObj = target;
    UIMain_Show(self->lockOff, true);
}

void UIMain_unHold(UIMain* self)
{
    self->holdObj = nullptr;
    UIMain_Show(self->lockIcon, false);
    UIMain_Show(self->lockOff, false);
}

void UIMain_baseIFSetting(UIMain* self)
{
    KE::Transform* hud = KE::Component_get_transform(self);
    auto group = [hud](const char* name) { return TalvexRef<KE::Transform>(KE::Transform_Find(hud, TalvexStringNew(name))).Get(); };
    UIMain_HideChildren(group(GameNames::kHudGroupControls), GameNames::kHudControlsShown, std::size(GameNames::kHudControlsShown), true);
    KE::Transform* scenario = group(GameNames::kHudGroupScenario);
    UIMain_HideChildren(scenario, GameNames::kHudScenarioHidden, std::size(GameNames::kHudScenarioHidden), false);
    UIMain_HideChildren(group(GameNames::kHudGroupSubScreens), GameNames::kHudSubScreensHidden, std::size(GameNames::kHudSubScreensHidden), false);
    UIMain_HideChildren(scenario, &GameNames::kHudScenarioHiddenAgain, 1, false);
    UIMain_showRoomControls(hud, true);
    UIMain_checkLevelUp(self);
}

void UIMain_showRoomControls(KE::Transform* screen, bool shown)
{
    KE::Transform* controls = screen != nullptr ? KE::Transform_Find(screen, TalvexStringNew(GameNames::kHudGroupControls)) : nullptr;
    if (controls == nullptr)
        return;
    KE::GameObject* column = KE::Component_get_gameObject(controls);
    // Set only when it changes: a switch regathers the column's panel.
    if (KE::GameObject_get_activeSelf(column) != shown)
        KE::GameObject_SetActive(column, shown);
}

void UIMain_fitScreen(KE::GameObject* root)
{
    UIRoot* kit = KE::Object_op_Implicit(root) ? KE::GameObject_GetComponent<UIRoot>(root) : nullptr;
    const int32_t width = KE::Screen_get_width(), height = KE::Screen_get_height();
    if (kit == nullptr || kit->manualHeight <= 0 || width <= 0 || height <= 0)
        return;
    const int32_t across = int32_t(std::lround(double(kit->manualHeight) * double(width) / double(height)));
    if (kit->manualWidth != across)
        kit->manualWidth = across;
}

void UIMain_purganceAction(UIMain* self, KE::GameObject* ghostObject)
{
    MainStatics* room = Main_Statics();
    StoredData* data = UIMain_Data(self);
    TalvexRef<Ghost> ghost = KE::GameObject_GetComponent<Ghost>(ghostObject);
    const int32_t id = ghost->ghostId;
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew("UIMain: banish "), TalvexInt32_ToString(id), TalvexStringNew(" at "),
                                      TalvexInt64_ToString(TimeHelper_TickSec())));
    const KE::Vector3 player = UIMain_PlayerPosition(self);
    const KE::Vector3 there = KE::Transform_get_position(KE::GameObject_get_transform(ghostObject));
    KE::Object_Instantiate(UIMain_Load(GameNames::kBanishEffectPrefab), KE::Vector3_Lerp(player, there, kEffectShare), KE::Quaternion_LookRotation(KE::Vector3_get_up()));
    TalvexString* voice = TalvexArrayGet(TalvexArrayGet(self->purganceGhostVoice, id - 1), 0);
    auto* clip = KE::Resources_Load<KE::AudioClip>(TalvexString_Concat(TalvexStringNew(GameNames::kBanishVoiceFolder), voice));
    if (data->SEOn)
        KE::AudioSource_PlayClipAtPoint(clip, player);
    KE::Object* prefab = UIMain_Load(GameNames::kFirePrefab);
    TalvexArrayOf<int32_t>* grid = TalvexArrayNewOf<int32_t>(kGridColumns * kGridRows);
    const int32_t step = KE::Random_Range(-1, 2);
    self->fireGetCount += kFiresPerBanish;
    const int32_t fires = room->fireNumFactor * (TalvexRef<GhostData>(GhostData_MasterByID(id))->heart / 10);
    UIMain_LogNumber("UIMain: fires scattered ", fires);
    for (int32_t i = 0; i < fires; ++i)
    {
        Fire* fire = UIMain_NewFire(self, prefab);
        fire->ghostId = id;
        const int32_t c0 = KE::Random_Range(0, kGridColumns);
        const int32_t r0 = KE::Random_Range(0, kGridFirstRows);
        const KE::Vector2 point = UIMain_pushBack(UIMain_fireCellPoint(grid, c0, r0, step));
        fire->targetX = point.x;
        fire->targetY = point.y;
    }
    data->nextGhostCommingTime = TimeHelper_TickSec() + room->ghostCommingInterval;
    data->inRoomGhostCount -= 1;
    room->AdsFlg = true;
    UIMain_unHold(self);
    TalvexArrayAt(TalvexRef<TalvexArrayOf<int32_t>>(data->ghostCount).Get(), id - 1) += 1;
    if (ghost->firstAppearance)
    {
        room->inRoomNewest = false;
        if (!TalvexList_Contains(data->debutGhostIds, id))
        {
            TalvexList_Add(data->debutGhostIds, id);
            // The ghost has just joined the dictionary: the notice tells the player (the
            // tutorial's first banish waits for it to be closed).
            KE::TalvexBehaviour_StartCoroutine(self, TalvexStringNew("showNewGhostInfo"), TalvexBox<int32_t>(id));
        }
        UserData_Save();
    }
    if (KE::Object_op_Implicit(self->hamayaTarget) && KE::Object_op_Equality(self->hamayaTarget, ghostObject))
    {
        KE::Transform* pointer = KE::GameObject_get_transform(TalvexRef<KE::GameObject>(self->hamayaObject).Get());
        for (int32_t i = KE::Transform_get_childCount(pointer) - 1; i >= 0; --i)
            KE::Object_Destroy(KE::Component_get_gameObject(KE::Transform_GetChild(pointer, i)));
    }
    room->hamayaUse = false;
    UserData_Save();
}

KE::Vector2 UIMain_fireCellPoint(TalvexArrayOf<int32_t>* grid, int32_t c0, int32_t r0, int32_t step)
{
    int32_t column = c0 + kGridProbes * step, row = r0 + kGridProbes * step;
    for (int32_t k = 0; k < kGridProbes; ++k)
        if (UIMain_TakeCell(grid, c0 + k * step, r0 + k * step))
        {
            column = c0 + k * step;
            row = r0 + k * step;
            break;
        }
    return KE::Vector2{float(column * kCellSize + kGridLeft), float(row * kCellSize + kGridBottom)};
}

KE::Vector2 UIMain_pushBack(KE::Vector2 point)
{
    if (point.x < kPushLeft)
        point.x += float(KE::Random_Range(100, 200));
    if (point.x > kPushRight)
        point.x -= float(KE::Random_Range(100, 200));
    if (point.y < kPushBottom)
        point.y += float(KE::Random_Range(80, 150));
    if (point.y > kPushTop)
        point.y -= float(KE::Random_Range(80, 150));
    return point;
}

void UIMain_onFirePress(UIMain* self, Fire* fire)
{
    self->fireGetCount -= 1;
    UIMain_Log("UIMain: a fire reached the counter");
    TalvexRef<Fire> collected = fire;
    if (!collected->collected)
        UIMain_Data(self)->fire += kPointsPerFire;
    collected->collected = true;
    UserData_Save();
    UIMain_checkLevelUp(self);
}

void UIMain_needClean(UIMain*)
{
    UIMain_Log("UIMain: clearing the collected fires");
    TalvexArrayOf<KE::GameObject*>* fires = KE::GameObject_FindGameObjectsWithTag(TalvexStringNew(GameNames::kFireTag));
    for (uintptr_t i = 0; i < fires->length; ++i)
    {
        KE::GameObject* found = TalvexArrayGet(fires, intptr_t(i));
        if (TalvexRef<Fire>(KE::GameObject_GetComponent<Fire>(found))->collected)
            KE::Object_Destroy(found);
    }
}

void UIMain_onMayokeTrigger(UIMain* self, KE::GameObject* obj)
{
    int32_t count = kBonusFires;
    if (!UIMain_HasTag(obj, GameNames::kBonusTag))
    {
        const int32_t kind = Mayoke_goodsIdOf(obj);
        UIMain_LogNumber("UIMain: charm of kind ", kind);
        count = kind + 1;
    }
    KE::Object* prefab = UIMain_Load(GameNames::kFirePrefab);
    if (UIMain_Data(self)->SEOn)
    {
        KE::GameObject* sound = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectCharmSound));
        KE::AudioSource_Play(KE::GameObject_GetComponent<KE::AudioSource>(TalvexRef<KE::GameObject>(sound).Get()));
    }
    for (int32_t i = 0; i < count; ++i)
    {
        Fire* fire = UIMain_NewFire(self, prefab);
        fire->targetX = float(KE::Random_Range(-300, 300));
        fire->targetY = float(KE::Random_Range(-200, 200));
    }
    KE::Object_Destroy(obj);
}

void UIMain_checkLevelUp(UIMain* self)
{
    StoredData* data = UIMain_Data(self);
    if (data->level == kStoredMaxLevel)
        return;
    const int32_t need = UserData_needLevelUpPoint(self->userData, data->level + 1);
    KE::GameObject* sign = TalvexRef<KE::GameObject>(self->LevelUpSign).Get();
    if (data->fire < need)
    {
        KE::GameObject_SetActive(sign, false);
        return;
    }
    KE::GameObject_SetActive(sign, true);
    KE::Transform* hint = KE::Transform_Find(KE::GameObject_get_transform(sign), TalvexStringNew(GameNames::kObjectLevelUpHint));
    KE::GameObject_SetActive(KE::Component_get_gameObject(TalvexRef<KE::Transform>(hint).Get()), data->level == 0);
}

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
    TALVEX_FIELD(controlsHeldByGameOver, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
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
    // Not the engine's enable message (Start calls it once); a name one letter off that message
    // would read as its misspelling.
    TALVEX_METHOD("onEnabled", UIMain_onEnable, kTalvexMethodPublic);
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
