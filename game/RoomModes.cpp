// The room scene's three screens (room, dictionary, exchange) and the switches between them: a
// switch closes the two-part curtain, swaps cameras, music, screen scripts and HUD parts while
// the screen is covered, waits a second and opens the curtain again.
#include "game/Adverts.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/RoomHooks.h"
#include "game/SettingWindow.h"
#include "game/SmallEffects.h"
#include "game/UIDict.h"
#include "game/UIExchange.h"
#include "game/UIMain.h"
#include "scripting/engine/ScriptMembers.h"
#include "scripting/widgetkit/KitMembers.h"
#include "substitutes/tweenkit/iTween.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

constexpr float kModesCurtainClosedY = 240.0f;
constexpr float kModesCurtainOpenY = 600.0f;
constexpr float kModesCurtainStep = 20.0f;
constexpr float kModesCoveredWait = 1.0f;
constexpr float kModesReturnProtection = 5.0f;
// The level meter's anchor offsets (left, top) in the room and in the exchange.
constexpr int32_t kMeterRoomLeft = 490;
constexpr int32_t kMeterRoomTop = -238;
constexpr int32_t kMeterExchangeLeft = 1200;
constexpr int32_t kMeterExchangeTop = -280;

float Modes_CurtainY(Main* self)
{
    return self->top_box->transform()->localPosition().y;
}

// Both halves move by the step, the upper by `upper`, the lower the other way; x and z stay 0.
void Modes_MoveCurtain(Main* self, float upper)
{
    KE::Transform* top = self->top_box->transform();
    KE::Transform* bottom = self->bottom_box->transform();
    top->set_localPosition(KE::Vector3{0.0f, top->localPosition().y + upper, 0.0f});
    bottom->set_localPosition(KE::Vector3{0.0f, bottom->localPosition().y - upper, 0.0f});
}

KE::AudioSource* Modes_Sound(const char* name)
{
    KE::GameObject* holder = KE::GameObject::Find(name);
    return KE::Alive(holder) ? holder->GetComponent<KE::AudioSource>() : nullptr;
}

void Modes_Play(const char* name, bool play)
{
    KE::AudioSource* source = Modes_Sound(name);
    if (source == nullptr)
        return;
    if (play)
        source->Play();
    else
        source->Stop();
}

void Modes_SwitchSound()
{
    if (UserData::instance()->data->SEOn)
        Modes_Play(GameNames::kObjectSwitchSound, true);
}

void Modes_RoomMusic(Main* self, bool play)
{
    KE::AudioSource* source = self->mainCamera->GetComponent<KE::AudioSource>();
    if (source == nullptr)
        return;
    if (play)
        source->Play();
    else
        source->Stop();
}

// The curtain's steps of one closing or opening, logged with the mode they lead to.
void Modes_LogSteps(const char* what, int32_t steps)
{
    KE::Debug::Log(TalvexStr(what, steps, " steps, screen ", Main::Statics()->innerScene));
}

TalvexString* Modes_Position(Main* self)
{
    KE::Vector3 at = self->top_box->transform()->localPosition();
    return KE::Vector3_ToString(&at);
}

void Modes_Show(KE::GameObject* object, bool shown)
{
    if (KE::Alive(object))
        object->SetActive(shown);
}

void Modes_Enable(KE::Behaviour* behaviour, bool enabled)
{
    if (behaviour != nullptr)
        behaviour->set_enabled(enabled);
}

// The level meter's left and top anchor offsets (a meter without its widget or anchors keeps
// its place). The room's left offset counts from its frame's left side, which keeps to the
// screen's left edge; the exchange's from the frame's right side, so that the meter stands out
// of view beyond the screen's right edge at any aspect.
void Modes_MeterAnchors(Main* self, int32_t left, int32_t top)
{
    if (!KE::Alive(self->LevelMeter))
        return;
    UIWidget* widget = self->LevelMeter->GetComponent<UIWidget>();
    if (widget == nullptr)
        return;
    if (widget->leftAnchor != nullptr)
    {
        widget->leftAnchor->absolute = left;
        widget->leftAnchor->relative = left == kMeterExchangeLeft ? 1.0f : 0.0f;
    }
    if (widget->topAnchor != nullptr)
        widget->topAnchor->absolute = top;
    widget->mChanges = -1;
}

void Modes_ShrinkHeaderNotice()
{
    KE::GameObject* header = KE::GameObject::Find(GameNames::kObjectScreenHeader);
    if (!KE::Alive(header))
        return;
    KE::Transform* child = header->transform()->Find(GameNames::kScreenHeaderShrinking);
    if (child == nullptr)
        return;
    iTween::ScaleTo(child->gameObject(), iTween::Hash("scale", KE::Vector3{0.0f, 0.0f, 0.0f}, "time", 0.5f, "islocal", true));
}

// A screen script switched off clears the kit's fall-through receiver; the screen object keeps
// receiving the touches on no widget in every mode (its scripts test their own `enabled`).
void Modes_KeepTouches(Main* self)
{
    UICamera::set_fallThrough(self->uiCamera->gameObject());
}

// The sub-screens' parts under the screen object: the dictionary's and the exchange's roots are
// live only in their screens, and the shared header's children only in a sub-screen (each
// shows its own); in the room none of them draws or takes a touch.
KE::Transform* Modes_ScreenPart(Main* self, const char* name)
{
    return self->uiCamera->transform()->Find(name);
}

void Modes_ShowPart(Main* self, const char* name, bool shown)
{
    if (KE::Transform* part = Modes_ScreenPart(self, name))
        part->gameObject()->SetActive(shown);
}

void Modes_HideHeader(Main* self)
{
    KE::Transform* header = Modes_ScreenPart(self, GameNames::kObjectScreenHeader);
    if (header == nullptr)
        return;
    for (const char* name : GameNames::kScreenHeaderChildren)
        if (KE::Transform* child = header->Find(name))
            child->gameObject()->SetActive(false);
}

// Leaving the room: its control column goes at once (the sub-screens show their own header) and
// an open settings or help popup closes, so that neither stays over the sub-screen.
void Modes_LeaveRoomControls(Main* self)
{
    UIMain::showRoomControls(self->uiCamera->transform(), false);
    KE::GameObject* popup = KE::GameObject::Find(GameNames::kObjectDialogWindow);
    if (DialogWindow* window = KE::Alive(popup) ? popup->GetComponent<DialogWindow>() : nullptr)
        window->closeWindow();
}

UIMain* Modes_Hud(Main* self) { return self->uiCamera->GetComponent<UIMain>(); }

// The HUD switched off for a sub-screen: its ghost presence marks go with it (its free-play
// frames show the right one again in the room).
void Modes_HudOff(Main* self)
{
    UIMain* hud = Modes_Hud(self);
    if (hud == nullptr)
        return;
    hud->set_enabled(false);
    Modes_Show(hud->RightBG, false);
    Modes_Show(hud->RightBGRed, false);
}

UIDict* Modes_Dict(Main* self) { return self->uiCamera->GetComponent<UIDict>(); }
} // namespace

void Main::toDictionary()
{
    MainStatics* statics = Main::Statics();
    if (statics->innerScene == kMainSceneDictionary)
        return;
    statics->innerScene = kMainSceneDictionary;
    StartCoroutine(toDictCoroutine());
}

void Main::toExhacge()
{
    MainStatics* statics = Main::Statics();
    if (statics->innerScene == kMainSceneExchange)
        return;
    statics->innerScene = kMainSceneExchange;
    StartCoroutine(toExtCoroutine());
}

void Main::toRoom()
{
    MainStatics* statics = Main::Statics();
    if (statics->innerScene == kMainSceneMain)
        return;
    statics->innerScene = kMainSceneMain;
    StartCoroutine(toRoomCoroutine());
}

TalvexCoroutine Main::toDictCoroutine()
{
    Modes_ShrinkHeaderNotice();
    Main* room = Main::Statics()->instance;
    Modes_Show(LevelMeter, false);
    Modes_Show(TalvexPtr(room)->sakulifeAnchor, false);
    Modes_SwitchSound();
    Modes_Enable(itemCamera, false);
    Modes_Show(BaseIF, false);
    Modes_LeaveRoomControls(this);
    int32_t closing = 0;
    while (Modes_CurtainY(this) > kModesCurtainClosedY)
    {
        Modes_MoveCurtain(this, -kModesCurtainStep);
        ++closing;
        co_yield nullptr;
    }
    Modes_LogSteps("Main: curtain closed in ", closing);
    Modes_Enable(dictCamera, true);
    Modes_Play(GameNames::kObjectDictMusic, true);
    Modes_Enable(exchangeCamera, false);
    Modes_Play(GameNames::kObjectExchangeMusic, false);
    Modes_Enable(mainCamera, false);
    Modes_RoomMusic(this, false);
    Modes_HudOff(this);
    Modes_ShowPart(this, GameNames::kObjectDictRoot, true);
    Modes_ShowPart(this, GameNames::kObjectExchangeRoot, false);
    if (UIDict* dict = Modes_Dict(this))
    {
        dict->set_enabled(true);
        dict->baseIFSetting();
        dict->setGhostMode();
        dict->ghostDictReload();
    }
    UIExchange::setEnabled(uiCamera, false);
    Modes_KeepTouches(this);
    Main::DestroyByTag(TalvexStringNew(GameNames::kFireTag));
    co_yield KE::WaitForSeconds::New(kModesCoveredWait);
    int32_t opening = 0;
    while (Modes_CurtainY(this) < kModesCurtainOpenY)
    {
        Modes_MoveCurtain(this, kModesCurtainStep);
        ++opening;
        co_yield nullptr;
    }
    Modes_LogSteps("Main: curtain open in ", opening);
    Modes_Show(BaseIF, true);
    AdsController::bunnerHide();
    co_yield nullptr;
}

TalvexCoroutine Main::toExtCoroutine()
{
    Modes_SwitchSound();
    Modes_Enable(itemCamera, false);
    Modes_Show(BaseIF, false);
    Modes_Show(TalvexPtr(Main::Statics()->instance)->sakulifeAnchor, false);
    Modes_LeaveRoomControls(this);
    KE::Debug::Log(TalvexStr("Main: curtain at ", Modes_Position(this)));
    int32_t closing = 0;
    while (Modes_CurtainY(this) > kModesCurtainClosedY)
    {
        Modes_MoveCurtain(this, -kModesCurtainStep);
        ++closing;
        co_yield nullptr;
    }
    Modes_LogSteps("Main: curtain closed in ", closing);
    Modes_Enable(dictCamera, false);
    Modes_Play(GameNames::kObjectDictMusic, false);
    Modes_Enable(exchangeCamera, true);
    Modes_Play(GameNames::kObjectExchangeMusic, true);
    Modes_Enable(mainCamera, false);
    Modes_RoomMusic(this, false);
    Modes_HudOff(this);
    Modes_Enable(Modes_Dict(this), false);
    Modes_ShowPart(this, GameNames::kObjectDictRoot, false);
    Modes_ShowPart(this, GameNames::kObjectExchangeRoot, true);
    UIExchange::setEnabled(uiCamera, true);
    UIExchange::enterScreen(uiCamera);
    Modes_KeepTouches(this);
    Modes_MeterAnchors(this, kMeterExchangeLeft, kMeterExchangeTop);
    Main::DestroyByTag(TalvexStringNew(GameNames::kFireTag));
    co_yield KE::WaitForSeconds::New(kModesCoveredWait);
    int32_t opening = 0;
    while (Modes_CurtainY(this) < kModesCurtainOpenY)
    {
        Modes_MoveCurtain(this, kModesCurtainStep);
        ++opening;
        co_yield nullptr;
    }
    Modes_LogSteps("Main: curtain open in ", opening);
    UIExchange::firstMessage(uiCamera);
    Modes_Show(BaseIF, true);
    Modes_Show(LevelMeter, true);
    AdsController::bunnerHide();
    co_yield nullptr;
}

TalvexCoroutine Main::toRoomCoroutine()
{
    Modes_SwitchSound();
    invincibleTime = kModesReturnProtection;
    Modes_Show(BaseIF, false);
    int32_t closing = 0;
    while (Modes_CurtainY(this) > kModesCurtainClosedY)
    {
        Modes_MoveCurtain(this, -kModesCurtainStep);
        ++closing;
        co_yield nullptr;
    }
    Modes_LogSteps("Main: curtain closed in ", closing);
    Modes_Enable(mainCamera, true);
    Modes_Enable(dictCamera, false);
    Modes_RoomMusic(this, true);
    Modes_Play(GameNames::kObjectDictMusic, false);
    Modes_Enable(exchangeCamera, false);
    Modes_Play(GameNames::kObjectExchangeMusic, false);
    if (UIMain* hud = Modes_Hud(this))
    {
        hud->set_enabled(true);
        hud->baseIFSetting();
    }
    UIMain::showRoomControls(uiCamera->transform(), true);
    Modes_Enable(Modes_Dict(this), false);
    UIExchange::setEnabled(uiCamera, false);
    Modes_ShowPart(this, GameNames::kObjectDictRoot, false);
    Modes_ShowPart(this, GameNames::kObjectExchangeRoot, false);
    Modes_HideHeader(this);
    Modes_KeepTouches(this);
    Modes_MeterAnchors(this, kMeterRoomLeft, kMeterRoomTop);
    co_yield KE::WaitForSeconds::New(kModesCoveredWait);
    int32_t opening = 0;
    while (Modes_CurtainY(this) < kModesCurtainOpenY)
    {
        Modes_MoveCurtain(this, kModesCurtainStep);
        ++opening;
        co_yield nullptr;
    }
    Modes_LogSteps("Main: curtain open in ", opening);
    Modes_Show(BaseIF, true);
    Modes_Enable(itemCamera, true);
    Modes_Show(LevelMeter, true);
    Modes_Show(TalvexPtr(Main::Statics()->instance)->sakulifeAnchor, true);
    AdsController::bunnerShow();
    updateSakuLifeImage();
    co_yield nullptr;
}
