// The girl's life on the room controller: the heart row, a ghost's hit (one heart, a short
// protection, the red overlay, her cry and the ghost's own scare), and the game over (she turns
// to the ghost, the death shot, her death cry, the camera's animation and the panel with its
// music; in free play 5 % of the points are lost, in the story her life comes back).
#include "game/Adverts.h"
#include "game/GameNames.h"
#include "game/Ghost.h"
#include "game/InRoomGhost.h"
#include "game/Main.h"
#include "game/RoomHooks.h"
#include "game/ScreenShots.h"
#include "game/SoundManager.h"
#include "game/TimeHelper.h"
#include "game/UIMain.h"
#include "scripting/engine/Animation.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "scripting/widgetkit/KitMembers.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "substitutes/tweenkit/iTween.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

// Hearts stand this far apart in the anchor's space.
constexpr float kHeartSpacing = 28.0f;
// The row keeps to the width of this many hearts: more hearts than that shrink to fit it, so the
// row never runs off the screen however many lives she has.
constexpr int32_t kHeartRowFull = 10;
// girlDamage refuses hits while invincibleTime is above zero, so this is the shortest gap between
// two lost hearts.
constexpr float kHitProtection = 0.1f;
// After the story's game over no ghost hurts her until the scenario lowers it again.
constexpr float kStoryProtection = 99999.0f;
constexpr int32_t kStepAfterStoryDeath = 105;
// The panel starts at 1700 and slides down to -818 in UIRoot's local space, 2518 units in three
// seconds.
constexpr float kPanelStartY = 1700.0f;
constexpr float kPanelEndY = -818.0f;
} // namespace

StoredData* Main::GirlLifeData()
{
    return UserData::instance()->data;
}

KE::Vector3 Main::GirlLifeRigPosition()
{
    return TalvexPtr(characterObj)->transform()->position();
}

// The object that carries con. The scare and the death turn rotate this one, while
// GirlLifeRigPosition reads characterObj.
KE::GameObject* Main::GirlLifeRigObject()
{
    return con->gameObject();
}

namespace
{
void GirlLife_Vibrate()
{
    TalvexICall::KyrelEngine_Handheld::Vibrate();
}

bool GirlLife_IsOneOf(int32_t id, std::initializer_list<int32_t> ids)
{
    for (int32_t listed : ids)
        if (id == listed)
            return true;
    return false;
}

// The first first-time visitor of the room, or -1.
int32_t GirlLife_NewGhostPresent()
{
    // Stops at the first match in slot order. A missing list, a destroyed ghost or an object
    // without a Ghost component is passed over, and -1 is the value buildVisitorSlots treats as no
    // pending ghost.
    TalvexList<InRoomGhost*>* slots = InRoomGhost::Statics()->roomList;
    for (int32_t i = 0; slots != nullptr && i < slots->Count(); ++i)
    {
        KE::GameObject* ghostObject = slots->Item(i)->_ghostObj;
        if (!KE::Alive(ghostObject))
            continue;
        auto ghost = ghostObject->GetComponent<Ghost>();
        if (ghost == nullptr)
            continue;
        KE::Debug::Log(TalvexStr("Main: in the room at the death, ghost ", ghost->ghostId));
        if (ghost->firstAppearance)
        {
            KE::Debug::Log(TalvexStr("Main: a new ghost saw her die: ", ghost->ghostId));
            return ghost->ghostId;
        }
    }
    return -1;
}
} // namespace

void Main::updateSakuLifeImage()
{
    StoredData* data = GirlLifeData();
    // The old row goes first, before the prefab and anchor are checked, because the whole row is
    // rebuilt on each call.
    Main::DestroyByTag(TalvexStringNew(GameNames::kHeart));
    auto prefab = KE::Resources::Load<KE::GameObject>(GameNames::kHeart);
    if (prefab == nullptr || !KE::Alive(sakulifeAnchor))
        return;
    TalvexString* full = TalvexStringNew(GameNames::kHeart);
    TalvexString* empty = TalvexStringNew(GameNames::kHeartEmptySprite);
    TalvexString* prefix = TalvexStringNew(GameNames::kHeartName);
    // Past a full row the first and the last heart keep the full row's places.
    const float scale = data->maxGirlLife > kHeartRowFull ? float(kHeartRowFull - 1) / float(data->maxGirlLife - 1) : 1.0f;
    for (int32_t i = 0; i < data->maxGirlLife; ++i)
    {
        auto heart = NGUITools::AddChild(sakulifeAnchor, prefab);
        auto placed = heart->transform();
        // With 20 hearts the scale is 9 / 19, about 0.47, so they stand 13.3 apart and the last
        // one sits at 252, just where the tenth heart of a full row stands.
        placed->set_localPosition(KE::Vector3{kHeartSpacing * scale * float(i), 0.0f, 0.0f});
        if (scale < 1.0f)
            placed->set_localScale(KE::Vector3{scale, scale, 1.0f});
        heart->set_name(TalvexStr(prefix, i));
        // Hearts below the current life are full and the rest empty; at zero life or less the
        // whole row is empty.
        heart->GetComponent<UISprite>()->set_spriteName(i < data->girlLife ? full : empty);
    }
}

void Main::girlLifeToEffect() {}

// Takes one heart and starts the scare beside itself, so the overlay's timing does not depend on
// how long the scare lasts. The killing hit shows its overlay for half a second before girlDead
// starts.
TalvexCoroutine Main::girlDamage(int32_t ghostId)
{
    if (invincibleTime > 0.0f)
        co_return;
    KE::Debug::Log(TalvexStr("Main: hit at ", TimeHelper::TickSec()));
    KE::Debug::Log(TalvexStr("Main: protection ", invincibleTime));
    // Set before the first yield, so a second hit in the same frame already meets the protection
    // and returns above.
    invincibleTime = kHitProtection;
    StoredData* data = GirlLifeData();
    data->girlLife -= 1;
    updateSakuLifeImage();
    damageRedImage->SetActive(true);
    StartCoroutine(TALVEX_MEMBER_CALL(&Main::surprizeDmageEffect)(this, ghostId));
    Main::Statics()->sm->playGirlVoice(GirlLifeRigPosition());
    co_yield KE::WaitForSeconds::New(0.5f);
    damageRedImage->SetActive(false);
    // Further hits may come during the half second and also reach this test; girlDead's own flag
    // keeps the game over from running twice.
    if (data->girlLife <= 0)
        StartCoroutine(TALVEX_MEMBER_CALL(&Main::girlDead)(this));
    co_yield nullptr;
}

// The vibrations here do not follow the vibration switch: they are the ghost's scare.
TalvexCoroutine Main::surprizeDmageEffect(int32_t ghostId)
{
    // This shake comes with each hit by these two ghosts; what follows the draw below happens in
    // one hit out of five.
    if (GirlLife_IsOneOf(ghostId, {3, 35}))
        iTween::ShakeRotation(GirlLifeRigObject(), iTween::Hash("y", 5.0f, "x", 5.0f, "time", 0.7f));
    if (KE::Random::Range(0, 5) != 0)
        co_return;
    if (GirlLife_IsOneOf(ghostId, {1, 11, 17}))
    {
        // Ghost 11 has its own picture; 1 and 17 share the other.
        const char* path = ghostId == 11 ? GameNames::kScarePictureB : GameNames::kScarePictureA;
        auto prefab = KE::Resources::Load(path);
        auto hud = KE::GameObject::Find(GameNames::kObjectInterfaceRoot);
        if (prefab == nullptr || hud == nullptr)
            co_return;
        auto picture = KE::Object::Instantiate<KE::GameObject>(prefab);
        auto at = picture->transform();
        at->set_parent(hud->transform());
        const float x = KE::Random::Range(-500.0f, 500.0f);
        const float y = KE::Random::Range(-250.0f, 250.0f);
        // The random offset is local to the interface root, so it has to be set after the parent.
        at->set_localPosition(KE::Vector3{x, y, 0.0f});
        at->set_localScale(KE::Vector3{1.0f, 1.0f, 1.0f});
        co_yield KE::WaitForSeconds::New(0.8f);
        // Ghosts 1 and 17 fade their picture by ten steps of 0.1 over a second; ghost 11's
        // vanishes at once after its 0.8 s.
        if (ghostId != 11)
        {
            auto texture = picture->GetComponent<UITexture>();
            for (int step = 0; step < 10; ++step)
            {
                co_yield KE::WaitForSeconds::New(0.1f);
                KE::Color colour = texture->color();
                colour.a -= 0.1f;
                texture->set_color(colour);
            }
        }
        KE::Object::Destroy(picture);
    }
    // The two lists overlap: ghosts 30 and 35 vibrate twice, 4 and 9 once.
    if (GirlLife_IsOneOf(ghostId, {4, 30, 35}))
        GirlLife_Vibrate();
    if (GirlLife_IsOneOf(ghostId, {9, 30, 35}))
    {
        GirlLife_Vibrate();
        // A second one-in-five draw, so the fall backwards happens in about one hit out of 25.
        if (KE::Random::Range(0, 5) != 0)
            co_return;
        const float deltaTime = KE::Time::deltaTime();
        // There is no yield in this loop, so all 50 moves fall in one frame and share one
        // deltaTime: 50 x 2 x 0.02 pushes her back 2 units at 0.02 s a frame.
        for (int step = 0; step < 50; ++step)
        {
            const KE::Vector3 back = con->transform()->forward() * -2.0f * deltaTime;
            con->Move(back);
        }
        iTween::RotateTo(GirlLifeRigObject(), iTween::Hash("x", -90.0f, "time", 2.5f));
        // The tween back to level is issued half a second into the 2.5 s fall, so she starts to
        // rise before the fall's full time is up.
        co_yield KE::WaitForSeconds::New(0.5f);
        iTween::RotateTo(GirlLifeRigObject(), iTween::Hash("x", 0.0f, "time", 2.5f));
    }
    co_yield nullptr;
}

// Runs the game over as one timed sequence: turn, shot, cry, camera, panel, about 5.7 s of waits
// until the two modes part. Free play ends there with the panel up and deadFlg still set; the
// story restores her, clears the flag and removes the panel.
TalvexCoroutine Main::girlDead()
{
    if (deadFlg)
        co_return;
    // Raised before the first yield, so a second start, even in the same frame, returns at once.
    deadFlg = true;
    KE::Debug::Log("Main: game over");
    MainStatics* statics = Main::Statics();
    StoredData* data = GirlLifeData();
    int32_t killer = -1;
    // The ghost that hit her may be gone by now. Then the killer stays -1, she does not turn, and
    // the death shot gets -1 as its ghost.
    if (KE::Alive(statics->girlDamageGhostObj))
    {
        killer = TalvexPtr(statics->girlDamageGhostObj->GetComponent<Ghost>()->ghostData)->id;
        const KE::Vector3 ghostAt = statics->girlDamageGhostObj->transform()->position();
        iTween::LookTo(GirlLifeRigObject(), iTween::Hash("looktarget", ghostAt, "time", 0.7f));
    }
    const bool freePlay = data->tutoProgress == kStepFreePlay;
    if (freePlay)
    {
        // The cast drops the fraction: 1050 points lose 52 and leave 998, while fewer than 20
        // points lose nothing.
        data->fire -= int32_t(double(data->fire) * 0.05);
        KE::Debug::Log(TalvexStr("Main: points after the game over ", data->fire));
        // Stored for the next room: buildVisitorSlots reads it and brings the first-time visitor
        // back. It has to be set before the Save below to be part of it.
        data->deadRoomInNewGhostId = GirlLife_NewGhostPresent();
        AdsController::requestInterstitial();
        UserData::Save();
    }
    // As long as the turn toward the ghost, so the shot is taken once she faces it.
    co_yield KE::WaitForSeconds::New(0.7f);
    if (Screenshot* camera = Screenshot::Statics()->instance)
        camera->DeadAutoSS(killer);
    co_yield KE::WaitForSeconds::New(0.5f);
    auto cry = KE::Resources_Load<KE::AudioClip>(TalvexStringNew(GameNames::kDeathCryClip));
    if (cry == nullptr)
        co_return;
    if (data->SEOn)
        KE::AudioSource::PlayClipAtPoint(cry, GirlLifeRigPosition());
    auto deathCamera = mainCamera->GetComponent<KE::Animation>();
    // The camera's clip is decoration: a failure to play it does not stop the game over.
    try
    {
        if (deathCamera != nullptr)
            deathCamera->Play();
    }
    catch (const TalvexExceptionWrapper&)
    {
        KE::Debug::Log("Main: the death camera's animation could not play");
    }
    KE::Debug::Log("Main: the death camera runs");
    co_yield KE::WaitForSeconds::New(1.5f);
    KE::Debug::Log("Main: the game-over panel");
    auto panelPrefab = KE::Resources::Load<KE::GameObject>(GameNames::kGameOverPanelPrefab);
    if (panelPrefab == nullptr)
        co_return;
    auto panel = NGUITools::AddChild(UIRoot, panelPrefab);
    panel->transform()->set_localPosition(KE::Vector3{0.0f, kPanelStartY, 0.0f});
    // The target is local like the start position, hence islocal; without it y would be taken as a
    // world height.
    iTween::MoveTo(panel, iTween::Hash("y", kPanelEndY, "islocal", true, "time", 3.0f));
    if (freePlay)
    {
        // The running music stops whatever the music switch says; the switch decides only whether
        // the game-over music plays.
        auto music = mainCamera->GetComponent<KE::AudioSource>();
        if (music != nullptr)
            music->Stop();
        auto gameOver = KE::Resources_Load<KE::AudioClip>(TalvexStringNew(GameNames::kGameOverMusicClip));
        if (gameOver != nullptr && data->BGMOn)
            KE::AudioSource::PlayClipAtPoint(gameOver, GirlLifeRigPosition());
    }
    co_yield KE::WaitForSeconds::New(3.0f);
    // The progress is read again here, not taken from freePlay, so steps beyond free play also end
    // at this point although they lost no points.
    if (data->tutoProgress > kStepFreePlay - 1)
    {
        UserData::Save();
        co_yield nullptr;
        co_return;
    }
    // From here on only the story remains. There is no yield before deadFlg is lowered, so other
    // code never sees her revived but still marked dead.
    data->girlLife = data->maxGirlLife;
    // Makes girlDamage return at its first test, so ghosts still in the room cannot take a heart
    // while the story moves on.
    invincibleTime = kStoryProtection;
    KE::Debug::Log("Main: the story goes on after the game over");
    data->tutoProgress = kStepAfterStoryDeath;
    deadFlg = false;
    UIMain::Statics()->tutoFlg = true;
    co_yield KE::WaitForSeconds::New(1.5f);
    // The panel has stood for 3.0 + 1.5 s by now, and the story's state was already set 1.5 s ago
    // behind it.
    KE::Object::Destroy(panel);
    co_yield nullptr;
}
