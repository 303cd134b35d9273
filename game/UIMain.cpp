/*
 * Runs the room's heads-up screen: it turns touches into walking and taps, banishes ghosts,
 * scatters fires and pays points for them. The touch callbacks mostly record state (touching,
 * currentTouchPos), and Update acts on it each frame through mainController, while OnClick casts a
 * ray and dispatches on the tag of what it hits. A tap that takes a ghost's hp below 1 leads to
 * purganceAction, which scatters fires; each fire reports back to onFirePress for its points and
 * to needClean for its removal. Points, ghost counts and the story step live in the StoredData
 * behind userData, which Start sets, so Data() must not be used before that. The story step
 * decides who drives a frame: below 999 the tutorial does, from there on the free-play controls.
 */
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
#include "scripting/engine/ScriptMembers.h"
#include "scripting/widgetkit/KitMembers.h"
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
// UIMain_Vectors takes arrays of exactly this many entries, so a preset added to only one of the
// two tables does not compile. Position and rotation with the same index belong together.
constexpr int32_t kPresetCount = 5;
// Taps this far from the player's camera or farther reach nothing (but in the attack lesson).
constexpr float kTapReach = 6.0f;
constexpr int32_t kStepAttackLesson = 104;
// The step whose lesson walks by holding still only.
constexpr int32_t kStepWalkLesson = 51;
// Movement: a press held still this long walks; "still" is under this offset in pixels; a drag
// shows its marker beyond this one. Speeds per pixel of offset and second.
constexpr float kWalkAfter = 0.2f;
// The offset is |dx| + |dy|, not a distance: 6 and 5 pixels make 11 and already count as moving.
constexpr float kStillBelow = 10.0f;
constexpr float kDragMarkerAbove = 3.0f;
// Multiplied by the pixel offset and the frame time: a drag held 100 pixels up moves 100 * 0.02 =
// 2 units per second.
constexpr float kMoveFactor = 0.02f;
constexpr float kDragTurn = 0.2f;
constexpr float kWalkTurn = 0.1f;
// Stands in for a pixel offset while walking, so the walk has a constant speed of 100 * 0.02 = 2
// units per second wherever the finger is.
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
// First choices stay in rows 0 to 39; the rows above are reached only when a probe climbs there
// from a taken cell.
constexpr int32_t kGridFirstRows = 40;
// Also bounds how far a fire can stray outside the grid, which the amounts in pushBack rely on.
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
// Steps below this belong to the tutorial and story branch of Update. Setting a lower step, as
// Update does with kItemEndStep, hands the following frames back to that branch.
constexpr int32_t kFirstFreePlayStep = 999;
constexpr int32_t kItemEndStep = 851;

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
        TalvexArraySet(row, 0, TalvexStr(GameNames::kBanishVoicePrefix, GameNames::kBanishVoiceOfGhost[ghost]));
        TalvexArraySet(rows, ghost, row);
    }
    return rows;
}

void UIMain_Show(KE::GameObject* gameObject, bool shown)
{
    TalvexPtr(gameObject)->SetActive(shown);
}

bool UIMain_HasTag(KE::GameObject* gameObject, const char* tag)
{
    return TalvexString_Equals(gameObject->tag(), TalvexStringNew(tag));
}

// A grid cell: probes outside the grid count as free and are neither read nor written.
bool UIMain_TakeCell(TalvexArrayOf<int32_t>* grid, int32_t column, int32_t row)
{
    if (column < 0 || column >= kGridColumns || row < 0 || row >= kGridRows)
        return true;
    // Row by row: column 5 of row 2 is cell 2 * 60 + 5 = 125, and the last cell, column 59 of row
    // 47, is 2879 of 2880.
    const intptr_t cell = intptr_t(row) * kGridColumns + column;
    if (TalvexArrayGet(grid, cell) == 1)
        return false;
    TalvexArraySet(grid, cell, 1);
    return true;
}

// Sets the named children to the given state, so it shows them as well when shown is true. Every
// name must exist below the group, because the result of Find is used directly.
void UIMain_HideChildren(KE::Transform* group, const char* const* names, size_t count, bool shown)
{
    for (size_t i = 0; i < count; ++i)
        group->Find(names[i])->gameObject()->SetActive(shown);
}

} // namespace

StoredData* UIMain::Data()
{
    return TalvexPtr(userData)->data;
}

// The player's transform is that of the character controller, so Rig and PlayerPosition work only
// after Start has filled con.
KE::Transform* UIMain::Rig()
{
    return TalvexPtr(con)->transform();
}

KE::Vector3 UIMain::PlayerPosition()
{
    return Rig()->position();
}

// A fire from the prefab on the fire layer, reporting to this HUD.
Fire* UIMain::NewFire(KE::Object* prefab)
{
    // Both handlers are attached before the fire is handed out. The caller still has to set
    // targetX and targetY, and ghostId where it matters.
    KE::GameObject* layer = KE::GameObject::Find(GameNames::kObjectFireLayer);
    auto fire = NGUITools::AddChild(layer, TalvexCast<KE::GameObject>(prefab))->GetComponent<Fire>();
    fire->add_fireOnPress(TalvexHandler<&UIMain::onFirePress>(this));
    fire->add_needClean(TalvexHandler<&UIMain::needClean>(this));
    return fire;
}

void UIMain::SprayAndDamage(KE::GameObject* target)
{
    const KE::Vector3 player = PlayerPosition();
    const KE::Vector3 there = target->transform()->position();
    auto spray = KE::Object::Instantiate<KE::GameObject>(KE::Resources::Load(GameNames::kSprayEffectPrefab), KE::Vector3::Lerp(player, there, kEffectShare), KE::Quaternion::identity());
    Main::Statics()->sm->playSprayer1(player);
    TalvexPtr(spray)->transform()->LookAt(KE::Vector3{there.x, there.y + kSprayAimAbove, there.z});
    auto ghost = target->GetComponent<Ghost>();
    // With 3 hp and an attack of 2, the first tap leaves 1 and the second leaves -1, which
    // banishes. Hp may therefore end below zero, and the test is for less than 1 rather than for
    // 0.
    ghost->hp -= Data()->girlAttack;
    KE::Debug::Log(TalvexStr("UIMain: ghost ", ghost->ghostId, " down to ", ghost->hp));
    ghost->tapAction();
    if (ghost->hp >= 1 || ghost->purging)
        return;
    // Set before the banish so that further taps on the same ghost still spray but cannot run
    // purganceAction again, which would count the ghost and scatter its fires twice.
    ghost->purging = true;
    purganceAction(target);
}

// The room's column goes when a game over starts (its red panel takes the screen) and comes back
// when the story's game over hands the room back. Only the changes act: the first-appearance
// scenes hide and show the column themselves, and a sub-screen asked for hid it already (this
// script is off there).
void UIMain::KeepControls()
{
    MainStatics* statics = Main::Statics();
    Main* room = statics->instance;
    const bool dead = KE::Alive(room) && room->deadFlg;
    if (dead != controlsHeldByGameOver)
    {
        // Remembered first, so the next frame sees no change and leaves the column alone. The
        // column returns here only if the main scene is showing at the moment the game over ends;
        // on another inner scene it stays hidden.
        controlsHeldByGameOver = dead;
        showRoomControls(transform(), !dead && statics->innerScene == kMainSceneMain);
    }
    // Repeated on each call, so a change of the window's size or orientation is followed on the
    // next frame.
    if (KE::Alive(room))
        fitScreen(room->UIRoot);
}

UIMainStatics* UIMain::Statics()
{
    return TalvexStaticsOf<UIMainStatics, UIMain>();
}

void UIMain::ctor()
{
    floorY = -3.6f;
    playerInitPos = UIMain_Vectors(kPresetPositions);
    playerInitRot = UIMain_Vectors(kPresetRotations);
    purganceGhostVoice = UIMain_BanishVoices();
}

void UIMain::Awake()
{
    Statics()->instance = this;
}

void UIMain::Start()
{
    KE::Application::set_targetFrameRate(kFrameRate);
    // The order matters from here: con must be set before playerPosPreset moves the rig, and
    // userData before the first call of Data().
    con = TalvexPtr(characterObj)->GetComponent<KE::CharacterController>();
    userData = UserData::instance();
    connectMessagePanel();
    if (Data()->tutoProgress < kFirstFreePlayStep)
        Statics()->tutoFlg = true;
    KE::GameObject* light = KE::GameObject::Find(GameNames::kObjectMainLight);
    mainLight = TalvexPtr(light)->light();
    // Touches on no widget come to the screen object.
    onEnable();
    checkLevelUp();
    baseIFSetting();
    playerPosPreset();
    KeepControls();
}

void UIMain::Update()
{
    // Until Start has run there is no user data, and the rest of the frame depends on it.
    if (userData == nullptr)
        return;
    KeepControls();
    UIMainStatics* statics = Statics();
    StoredData* data = Data();
    if (data->tutoProgress < kFirstFreePlayStep)
        tutorialProcess();
    else
    {
        // With no life left the player can neither walk nor turn, and the camera tilt and the
        // ghost background stay as they were.
        if (data->girlLife > 0)
        {
            ghostDisplayProcess();
            mainController();
        }
        if (KE::Alive(hamayaTarget))
            TalvexPtr(hamayaObject)->transform()->LookAt(hamayaTarget->transform());
    }
    // The flag is not cleared in this block, so the block repeats on each frame until the flag is
    // reset elsewhere.
    if (statics->LevelUpWindowClose)
    {
        statics->tutoFlg = true;
        tutorialProcess();
    }
    MainStatics* room = Main::Statics();
    if (room->OfudaEndFlag)
    {
        // Cleared at once so the item's end is handled a single time. Step 851 is below 999, so
        // from the next frame Update runs the tutorial branch instead of the controls.
        room->OfudaEndFlag = false;
        statics->tutoFlg = true;
        data->tutoProgress = kItemEndStep;
        KE::Debug::Log(TalvexStr("UIMain: the item ran out, step ", kItemEndStep));
    }
    checkLevelUp();
}

void UIMain::OnDisable()
{
    // Gives back the claim made in onEnable, so touches that hit no widget stop coming to the
    // screen object while this script is off.
    UICamera::set_fallThrough(nullptr);
}

void UIMain::OnPress(bool isDown)
{
    if (!enabled())
        return;
    // Only notes the press; mainController picks it up on the next frame and resets its own state
    // once touching is false. Both markers are hidden on press and on release, and mainController
    // shows the right one again.
    touching = isDown;
    UIMain_Show(movePlus, false);
    UIMain_Show(moveArrow, false);
    currentTouchPos = UICamera::lastTouchPosition();
}

void UIMain::OnDrag(KE::Vector2)
{
    // Over an object: a target, or the fall-through object the kit gives the touches on none.
    if (!enabled() || (UICamera::hoveredObject() == nullptr && !KE::Alive(UICamera::fallThrough())))
        return;
    currentTouchPos = UICamera::lastTouchPosition();
}

void UIMain::OnDrop(KE::GameObject*)
{
}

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
    return &*TalvexPtr(target->GetComponent<T>());
}

void UIMain_TapRoomObject(KE::GameObject* target)
{
    // The first matching tag decides, and an object with none of these tags does nothing when
    // tapped.
    if (UIMain_HasTag(target, GameNames::kDoorTag))
    {
        DoorController* door = UIMain_Script<DoorController>(target);
        // The fields are written before openAndClose so that this tap's values are in place when
        // the swing starts.
        door->speed = kDoorTapSpeed;
        door->cycles = 1.0f;
        door->openTime = kDoorTapOpen;
        door->openAndClose();
    }
    else if (UIMain_HasTag(target, GameNames::kHealTag))
        UIMain_Script<Heal>(target)->TakeHeal();
    else if (UIMain_HasTag(target, GameNames::kPhotoFrameTag))
        UIMain_Script<PhotoFrame>(target)->change();
    else if (UIMain_HasTag(target, GameNames::kTrashBagTag))
        UIMain_Script<trashbag>(target)->startAnim();
    else
        for (const char* tag : GameNames::kSoundObjectTags)
            if (UIMain_HasTag(target, tag))
                UIMain_Script<PlaySoundOnClick>(target)->play(kSoundTapSeconds);
}
} // namespace

void UIMain::OnClick()
{
    if (!enabled() || TalvexPtr(Main::Statics()->instance)->deadFlg)
        return;
    const KE::Ray ray = KE::Camera::main()->ScreenPointToRay(KE::Input::mousePosition());
    KE::RaycastHit hit{};
    if (!KE::Physics::Raycast(ray, hit))
        return;
    KE::GameObject* target = hit.collider()->gameObject();
    KE::Debug::Log(TalvexStr("UIMain: tapped ", target->name()));
    // The reach is measured to the object's own position, not to the point the ray hit, so a large
    // object can be out of reach although its near side is close. A distance of exactly 6 is
    // already too far.
    const KE::Vector3 there = target->transform()->position();
    const KE::Vector3 camera = TalvexPtr(maincamera)->transform()->position();
    if (KE::Vector3::Distance(there, camera) >= kTapReach && Data()->tutoProgress != kStepAttackLesson)
        return;
    if (UIMain_HasTag(target, GameNames::kGhostTag))
        SprayAndDamage(target);
    else if (UIMain_HasTag(target, GameNames::kCharmTag) || UIMain_HasTag(target, GameNames::kBonusTag))
        onMayokeTrigger(target);
    else if (UIMain_HasTag(target, GameNames::kLinkTag))
    {
        KE::Debug::Log(target->tag());
        KE::Application::OpenURL(GameNames::kLinkAddress);
    }
    else
        UIMain_TapRoomObject(target);
}

void UIMain::onEnable()
{
    KE::Debug::Log("UIMain: the screen takes the touches");
    UICamera::set_fallThrough(KE::GameObject::Find(GameNames::kObjectScreen));
}

void UIMain::ghostDisplayProcess()
{
    KE::Transform* camera = TalvexPtr(maincamera)->transform();
    // The pitch follows the player's height: with floorY at -3.6 and the player at -1.6 it is
    // (-3.6 + 1.6) * -5 = 10 degrees. The camera's whole local rotation is replaced each time, so
    // any other local turn is lost.
    camera->set_localRotation(KE::Quaternion::Euler((floorY - PlayerPosition().y) * kTiltPerUnit, 0.0f, 0.0f));
    const bool present = Data()->inRoomGhostCount > 0;
    UIMain_Show(RightBGRed, present);
    UIMain_Show(RightBG, !present);
}

// A small state machine for one press. It starts in the drag mode, may change to the walk mode
// when the finger rests, and goes back to -1 on release. Update calls it only in free play, with
// life left.
void UIMain::mainController()
{
    if (!touching)
    {
        pressingTime = 0.0f;
        moveMode = -1;
        startTouch = false;
        return;
    }
    const bool walkLesson = Data()->tutoProgress == kStepWalkLesson;
    if (!startTouch)
    {
        // The first frame of a press only fixes the anchor and the marker and then returns, so
        // movement starts on the following frame with an offset measured from here.
        startTouch = true;
        startPos = currentTouchPos;
        if (!walkLesson)
            UIMain_Show(movePlus, true);
        UIMain_Show(moveArrow, false);
        const KE::Vector3 world = UICamera::currentCamera()->ScreenToWorldPoint(KE::Vector3{startPos.x, startPos.y, 0.0f});
        // The touch is in screen pixels, so it goes through the world into this object's local
        // space before it can place the marker.
        TalvexPtr(movePlus)->transform()->set_localPosition(transform()->InverseTransformPoint(world));
        // In the walk lesson the mode stays at -1, so a drag moves nothing until the rest below
        // switches to walking.
        moveMode = walkLesson ? -1 : MOVE_MODE_FORWARD_BACK;
        pressingTime = 0.0f;
        return;
    }
    // Offsets are taken from the start of the press, not from the last frame, so a finger resting
    // away from its start keeps the player moving and turning.
    const float dx = currentTouchPos.x - startPos.x;
    const float dy = currentTouchPos.y - startPos.y;
    const float dt = KE::Time::deltaTime();
    auto controller = TalvexPtr(con);
    KE::Transform* rig = Rig();
    if (moveMode == MOVE_MODE_FORWARD_BACK)
    {
        controller->Move(rig->forward() * (dy * dt * kMoveFactor));
        rig->Rotate(KE::Vector3{0.0f, dx * dt * kDragTurn, 0.0f});
    }
    else if (moveMode == MOVE_MODE_UPDOWN)
    {
        controller->Move(rig->up() * (dy * dt * kMoveFactor));
        controller->Move(rig->forward() * (kWalkPush * dt * kMoveFactor));
        rig->Rotate(KE::Vector3{0.0f, dx * dt * kWalkTurn, 0.0f});
    }
    // Comes on top of the mode's own movement: while something is held, a sideways drag also
    // strafes, 100 pixels giving 1 unit per second.
    if (KE::Alive(holdObj))
    {
        controller->Move(rig->right() * (dx * dt * kHoldFactor));
        controller->Move(rig->forward() * (dy * dt * kHoldFactor));
    }
    pressingTime += dt;
    const float offset = std::fabs(dx) + std::fabs(dy);
    // Looks at the total time of the press, so a long drag brought back to within 10 pixels of its
    // start turns into walking too. Nothing below returns to the drag mode; walking lasts until
    // release.
    if (pressingTime > kWalkAfter && offset < kStillBelow && (moveMode == MOVE_MODE_FORWARD_BACK || walkLesson))
    {
        moveMode = MOVE_MODE_UPDOWN;
        UIMain_Show(movePlus, false);
        UIMain_Show(moveArrow, true);
    }
    if (offset > kDragMarkerAbove && moveMode == MOVE_MODE_FORWARD_BACK && !walkLesson)
    {
        UIMain_Show(movePlus, true);
        UIMain_Show(moveArrow, false);
    }
}

void UIMain::CameraControler(int32_t index)
{
    KE::Transform* rig = Rig();
    // The index must be 0 to 4, the range of both preset tables.
    rig->set_position(TalvexArrayGet(playerInitPos, index));
    rig->set_rotation(KE::Quaternion::Euler(TalvexArrayGet(playerInitRot, index)));
}

void UIMain::playerPosPreset()
{
    CameraControler(playerPresetNum);
}

void UIMain::playerPosChange()
{
    playerPresetNum = playerPresetNum >= kPresetCount - 1 ? 0 : playerPresetNum + 1;
    playerPosPreset();
}

void UIMain::holdCamera(KE::GameObject* target)
{
    KE::Debug::Log("UIMain: hold");
    // mainController reads holdObj for the extra movement; unHold ends it, and a banish does so as
    // well.
    holdObj = target;
    UIMain_Show(lockOff, true);
}

void UIMain::unHold()
{
    holdObj = nullptr;
    UIMain_Show(lockIcon, false);
    UIMain_Show(lockOff, false);
}

void UIMain::baseIFSetting()
{
    KE::Transform* hud = transform();
    auto group = [hud](const char* name) { return hud->Find(name); };
    UIMain_HideChildren(group(GameNames::kHudGroupControls), GameNames::kHudControlsShown, std::size(GameNames::kHudControlsShown), true);
    KE::Transform* scenario = group(GameNames::kHudGroupScenario);
    UIMain_HideChildren(scenario, GameNames::kHudScenarioHidden, std::size(GameNames::kHudScenarioHidden), false);
    UIMain_HideChildren(group(GameNames::kHudGroupSubScreens), GameNames::kHudSubScreensHidden, std::size(GameNames::kHudSubScreensHidden), false);
    UIMain_HideChildren(scenario, &GameNames::kHudScenarioHiddenAgain, 1, false);
    // The children were set above, but they stay invisible while their group is off, so the group
    // itself is switched on here.
    showRoomControls(hud, true);
    checkLevelUp();
}

void UIMain::showRoomControls(KE::Transform* screen, bool shown)
{
    KE::Transform* controls = screen != nullptr ? screen->Find(GameNames::kHudGroupControls) : nullptr;
    if (controls == nullptr)
        return;
    KE::GameObject* column = controls->gameObject();
    // Set only when it changes: a switch regathers the column's panel.
    if (column->activeSelf() != shown)
        column->SetActive(shown);
}

void UIMain::fitScreen(KE::GameObject* root)
{
    UIRoot* kit = KE::Alive(root) ? root->GetComponent<UIRoot>() : nullptr;
    const int32_t width = KE::Screen::width(), height = KE::Screen::height();
    // Without a usable kit height or screen size there is nothing to derive, and a zero height
    // would divide by zero.
    if (kit == nullptr || kit->manualHeight <= 0 || width <= 0 || height <= 0)
        return;
    // Keeps the kit's width in the screen's proportions: a manual height of 720 on a 1920 by 1080
    // screen gives 720 * 1920 / 1080 = 1280.
    const int32_t across = int32_t(std::lround(double(kit->manualHeight) * double(width) / double(height)));
    if (kit->manualWidth != across)
        kit->manualWidth = across;
}

// Expects the caller to have set purging already, since it does not guard against running twice
// for one ghost. The ghost object is not destroyed here.
void UIMain::purganceAction(KE::GameObject* ghostObject)
{
    MainStatics* room = Main::Statics();
    StoredData* data = Data();
    auto ghost = ghostObject->GetComponent<Ghost>();
    const int32_t id = ghost->ghostId;
    KE::Debug::Log(TalvexStr("UIMain: banish ", id, " at ", TimeHelper::TickSec()));
    const KE::Vector3 player = PlayerPosition();
    const KE::Vector3 there = ghostObject->transform()->position();
    KE::Object::Instantiate(KE::Resources::Load(GameNames::kBanishEffectPrefab), KE::Vector3::Lerp(player, there, kEffectShare), KE::Quaternion::LookRotation(KE::Vector3::up()));
    // Ghost ids start at 1 and the arrays at 0, hence id - 1 here and for ghostCount below.
    TalvexString* voice = TalvexArrayGet(TalvexArrayGet(purganceGhostVoice, id - 1), 0);
    auto* clip = KE::Resources_Load<KE::AudioClip>(TalvexStr(GameNames::kBanishVoiceFolder, voice));
    if (data->SEOn)
        KE::AudioSource::PlayClipAtPoint(clip, player);
    KE::Object* prefab = KE::Resources::Load(GameNames::kFirePrefab);
    // A new grid for each banish, so it keeps apart only the fires of this banish and not those
    // still lying from an earlier one.
    TalvexArrayOf<int32_t>* grid = TalvexArrayNewOf<int32_t>(kGridColumns * kGridRows);
    // One direction for the whole banish: taken cells are probed along a diagonal, down-left for
    // -1 and up-right for 1. With 0 all probes test the same cell, and fires may share it.
    const int32_t step = KE::Random::Range(-1, 2);
    fireGetCount += kFiresPerBanish;
    const int32_t fires = room->fireNumFactor * (TalvexPtr(GhostData::MasterByID(id))->heart / 10);
    KE::Debug::Log(TalvexStr("UIMain: fires scattered ", fires));
    for (int32_t i = 0; i < fires; ++i)
    {
        Fire* fire = NewFire(prefab);
        fire->ghostId = id;
        const int32_t c0 = KE::Random::Range(0, kGridColumns);
        const int32_t r0 = KE::Random::Range(0, kGridFirstRows);
        const KE::Vector2 point = pushBack(fireCellPoint(grid, c0, r0, step));
        fire->targetX = point.x;
        fire->targetY = point.y;
    }
    data->nextGhostCommingTime = TimeHelper::TickSec() + room->ghostCommingInterval;
    data->inRoomGhostCount -= 1;
    room->AdsFlg = true;
    unHold();
    TalvexArrayAt(data->ghostCount, id - 1) += 1;
    if (ghost->firstAppearance)
    {
        room->inRoomNewest = false;
        // Keeps each id in the list once, and so starts the notice only for a ghost that has just
        // been added.
        if (!data->debutGhostIds->Contains(id))
        {
            data->debutGhostIds->Add(id);
            // The ghost has just joined the dictionary: the notice tells the player (the
            // tutorial's first banish waits for it to be closed).
            StartCoroutine("showNewGhostInfo", TalvexBox<int32_t>(id));
        }
        UserData::Save();
    }
    if (KE::Alive(hamayaTarget) && KE::Same(hamayaTarget, ghostObject))
    {
        KE::Transform* pointer = TalvexPtr(hamayaObject)->transform();
        // Counts down from the last child so that removing one cannot shift the index of those
        // still to come.
        for (int32_t i = pointer->childCount() - 1; i >= 0; --i)
            KE::Object::Destroy(pointer->GetChild(i)->gameObject());
    }
    room->hamayaUse = false;
    UserData::Save();
}

KE::Vector2 UIMain::fireCellPoint(TalvexArrayOf<int32_t>* grid, int32_t c0, int32_t r0, int32_t step)
{
    // The fallback when all ten probes are taken: the cell one step further, used without a check
    // or a mark. An example with step 1 and first choice (58, 10): if that and (59, 11) are taken,
    // column 60 is outside and counts as free, giving x = 60 * 10 - 300 = 300 and y = 12 * 10 -
    // 200 = -80.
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

KE::Vector2 UIMain::pushBack(KE::Vector2 point)
{
    // The furthest column to the left is 0 - 10 = -10, at x = -400; the smallest push of 100
    // brings it to -300, just on the edge. On the right, column 69 at x = 390 comes to 290 or
    // less. More probes or larger cells would need larger pushes.
    if (point.x < kPushLeft)
        point.x += float(KE::Random::Range(100, 200));
    if (point.x > kPushRight)
        point.x -= float(KE::Random::Range(100, 200));
    if (point.y < kPushBottom)
        point.y += float(KE::Random::Range(80, 150));
    if (point.y > kPushTop)
        point.y -= float(KE::Random::Range(80, 150));
    return point;
}

void UIMain::onFirePress(Fire* fire)
{
    fireGetCount -= 1;
    KE::Debug::Log("UIMain: a fire reached the counter");
    TalvexRef<Fire> collected = fire;
    // A fire pays its 10 points once; the flag set afterwards blocks a second payment if the same
    // fire reports again, and marks it for needClean.
    if (!collected->collected)
        Data()->fire += kPointsPerFire;
    collected->collected = true;
    UserData::Save();
    checkLevelUp();
}

void UIMain::needClean()
{
    KE::Debug::Log("UIMain: clearing the collected fires");
    TalvexArrayOf<KE::GameObject*>* fires = KE::GameObject::FindGameObjectsWithTag(GameNames::kFireTag);
    for (KE::GameObject* found : TalvexEach(fires))
    {
        // Fires that have not been collected yet share the tag and must stay, or their points
        // would be lost.
        if (TalvexPtr(found->GetComponent<Fire>())->collected)
            KE::Object::Destroy(found);
    }
}

void UIMain::onMayokeTrigger(KE::GameObject* obj)
{
    int32_t count = kBonusFires;
    if (!UIMain_HasTag(obj, GameNames::kBonusTag))
    {
        // Read only for charms, since an object with the bonus tag takes the fixed count. Kind 0
        // gives one fire, kind 2 gives three.
        const int32_t kind = obj->GetComponent<Mayoke>()->kind;
        KE::Debug::Log(TalvexStr("UIMain: charm of kind ", kind));
        count = kind + 1;
    }
    KE::Object* prefab = KE::Resources::Load(GameNames::kFirePrefab);
    if (Data()->SEOn)
    {
        KE::GameObject* sound = KE::GameObject::Find(GameNames::kObjectCharmSound);
        TalvexPtr(sound)->GetComponent<KE::AudioSource>()->Play();
    }
    for (int32_t i = 0; i < count; ++i)
    {
        Fire* fire = NewFire(prefab);
        // These fires get any point in the area directly, without the grid or pushBack, so they
        // may overlap.
        fire->targetX = float(KE::Random::Range(-300, 300));
        fire->targetY = float(KE::Random::Range(-200, 200));
    }
    // Removing the object ends its use, so one charm gives its fires for one tap.
    KE::Object::Destroy(obj);
}

void UIMain::checkLevelUp()
{
    StoredData* data = Data();
    // At the highest level there is no next threshold to look up, and the sign is left in whatever
    // state it has.
    if (data->level == kStoredMaxLevel)
        return;
    // The threshold is that of the next level: at level 0 the points for level 1 are asked for.
    // Having exactly that many is enough to show the sign.
    const int32_t need = userData->needLevelUpPoint(data->level + 1);
    auto sign = TalvexPtr(LevelUpSign);
    if (data->fire < need)
    {
        sign->SetActive(false);
        return;
    }
    sign->SetActive(true);
    KE::Transform* hint = sign->transform()->Find(GameNames::kObjectLevelUpHint);
    // The extra hint appears with the sign only before the very first level-up.
    TalvexPtr(hint)->gameObject()->SetActive(data->level == 0);
}

#include "UIMain.talvex.h"

TALVEX_MORE_OF(UIMain)
{
    TALVEX_METHOD("ShowlevelUpWindow", UIMain_ShowlevelUpWindow, kTalvexMethodPublic);
    TALVEX_METHOD("showItemUseWindow", UIMain_showItemUseWindow, kTalvexMethodPublic);
}
