// The room scene's three screens (room, dictionary, exchange) and the switches between them: a
// switch closes the two-part curtain, swaps cameras, music, screen scripts and HUD parts while
// the screen is covered, waits a second and opens the curtain again.
#include "game/Adverts.h"
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/RoomHooks.h"
#include "game/RoomModes.h"
#include "game/SettingWindow.h"
#include "game/SmallEffects.h"
#include "game/TweenArgs.h"
#include "game/UIDict.h"
#include "game/UIMain.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/UICamera.h"
#include "scripting/widgetkit/WidgetKit.h"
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
    return KE::Transform_get_localPosition(KE::GameObject_get_transform(self->top_box)).y;
}

// Both halves move by the step, the upper by `upper`, the lower the other way; x and z stay 0.
void Modes_MoveCurtain(Main* self, float upper)
{
    KE::Transform* top = KE::GameObject_get_transform(self->top_box);
    KE::Transform* bottom = KE::GameObject_get_transform(self->bottom_box);
    KE::Transform_set_localPosition(top, KE::Vector3{0.0f, KE::Transform_get_localPosition(top).y + upper, 0.0f});
    KE::Transform_set_localPosition(bottom, KE::Vector3{0.0f, KE::Transform_get_localPosition(bottom).y - upper, 0.0f});
}

KE::AudioSource* Modes_Sound(const char* name)
{
    KE::GameObject* holder = KE::GameObject_Find(TalvexStringNew(name));
    return KE::Object_op_Implicit(holder) ? KE::GameObject_GetComponent<KE::AudioSource>(holder) : nullptr;
}

void Modes_Play(const char* name, bool play)
{
    KE::AudioSource* source = Modes_Sound(name);
    if (source == nullptr)
        return;
    if (play)
        KE::AudioSource_Play(source);
    else
        KE::AudioSource_Stop(source);
}

void Modes_SwitchSound()
{
    if (UserData_get_instance()->data->SEOn)
        Modes_Play(GameNames::kObjectSwitchSound, true);
}

void Modes_RoomMusic(Main* self, bool play)
{
    KE::AudioSource* source = KE::Component_GetComponent<KE::AudioSource>(self->mainCamera);
    if (source == nullptr)
        return;
    if (play)
        KE::AudioSource_Play(source);
    else
        KE::AudioSource_Stop(source);
}

// The curtain's steps of one closing or opening, logged with the mode they lead to.
void Modes_LogSteps(const char* what, int32_t steps)
{
    KE::Debug_Log(TalvexString_Concat(TalvexString_Concat(TalvexStringNew(what), TalvexInt32_ToString(steps)),
                                      TalvexString_Concat(TalvexStringNew(" steps, screen "), TalvexInt32_ToString(Main_Statics()->innerScene))));
}

TalvexString* Modes_Position(Main* self)
{
    KE::Vector3 at = KE::Transform_get_localPosition(KE::GameObject_get_transform(self->top_box));
    return KE::Vector3_ToString(&at);
}

void Modes_Show(KE::GameObject* object, bool shown)
{
    if (KE::Object_op_Implicit(object))
        KE::GameObject_SetActive(object, shown);
}

void Modes_Enable(KE::Behaviour* behaviour, bool enabled)
{
    if (behaviour != nullptr)
        KE::Behaviour_set_enabled(behaviour, enabled);
}

// The level meter's left and top anchor offsets (a meter without its widget or anchors keeps
// its place). The room's left offset counts from its frame's left side, which keeps to the
// screen's left edge; the exchange's from the frame's right side, so that the meter stands out
// of view beyond the screen's right edge at any aspect.
void Modes_MeterAnchors(Main* self, int32_t left, int32_t top)
{
    if (!KE::Object_op_Implicit(self->LevelMeter))
        return;
    UIWidget* widget = KE::GameObject_GetComponent<UIWidget>(self->LevelMeter);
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
    KE::GameObject* header = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectScreenHeader));
    if (!KE::Object_op_Implicit(header))
        return;
    KE::Transform* child = KE::Transform_Find(KE::GameObject_get_transform(header), TalvexStringNew(GameNames::kScreenHeaderShrinking));
    if (child == nullptr)
        return;
    iTween_ScaleTo(KE::Component_get_gameObject(child), TweenArgs({{"scale", TalvexBox<KE::Vector3>(KE::Vector3{0.0f, 0.0f, 0.0f})},
                                                                    {"time", TalvexBox<float>(0.5f)},
                                                                    {"islocal", TalvexBox<bool>(true)}}));
}

// A screen script switched off clears the kit's fall-through receiver; the screen object keeps
// receiving the touches on no widget in every mode (its scripts test their own `enabled`).
void Modes_KeepTouches(Main* self)
{
    UICamera_set_fallThrough(KE::Component_get_gameObject(self->uiCamera));
}

// The sub-screens' parts under the screen object: the dictionary's and the exchange's roots are
// live only in their screens, and the shared header's children only in a sub-screen (each
// shows its own); in the room none of them draws or takes a touch.
KE::Transform* Modes_ScreenPart(Main* self, const char* name)
{
    return KE::Transform_Find(KE::Component_get_transform(self->uiCamera), TalvexStringNew(name));
}

void Modes_ShowPart(Main* self, const char* name, bool shown)
{
    if (KE::Transform* part = Modes_ScreenPart(self, name))
        KE::GameObject_SetActive(KE::Component_get_gameObject(part), shown);
}

void Modes_HideHeader(Main* self)
{
    KE::Transform* header = Modes_ScreenPart(self, GameNames::kObjectScreenHeader);
    if (header == nullptr)
        return;
    for (const char* name : GameNames::kScreenHeaderChildren)
        if (KE::Transform* child = KE::Transform_Find(header, TalvexStringNew(name)))
            KE::GameObject_SetActive(KE::Component_get_gameObject(child), false);
}

// Leaving the room: its control column goes at once (the sub-screens show their own header) and
// an open settings or help popup closes, so that neither stays over the sub-screen.
void Modes_LeaveRoomControls(Main* self)
{
    UIMain_showRoomControls(KE::Component_get_transform(self->uiCamera), false);
    KE::GameObject* popup = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectDialogWindow));
    if (DialogWindow* window = KE::Object_op_Implicit(popup) ? KE::GameObject_GetComponent<DialogWindow>(popup) : nullptr)
        DialogWindow_closeWindow(window);
}

UIMain* Modes_Hud(Main* self) { return KE::Component_GetComponent<UIMain>(self->uiCamera); }

// The HUD switched off for a sub-screen: its ghost presence marks go with it (its free-play
// frames show the right one again in the room).
void Modes_HudOff(Main* self)
{
    UIMain* hud = Modes_Hud(self);
    if (hud == nullptr)
        return;
    KE::Behaviour_set_enabled(hud, false);
    Modes_Show(hud->RightBG, false);
    Modes_Show(hud->RightBGRed, false);
}

UIDict* Modes_Dict(Main* self) { return KE::Component_GetComponent<UIDict>(self->uiCamera); }
} // namespace

void Main_toDictionary(Main* self)
{
    MainStatics* statics = Main_Statics();
    if (statics->innerScene == kMainSceneDictionary)
        return;
    statics->innerScene = kMainSceneDictionary;
    KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(Main_toDictCoroutine)(self).GetEnumerator());
}

void Main_toExhacge(Main* self)
{
    MainStatics* statics = Main_Statics();
    if (statics->innerScene == kMainSceneExchange)
        return;
    statics->innerScene = kMainSceneExchange;
    KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(Main_toExtCoroutine)(self).GetEnumerator());
}

void Main_toRoom(Main* self)
{
    MainStatics* statics = Main_Statics();
    if (statics->innerScene == kMainSceneMain)
        return;
    statics->innerScene = kMainSceneMain;
    KE::TalvexBehaviour_StartCoroutine_Auto(self, TALVEX_CALL(Main_toRoomCoroutine)(self).GetEnumerator());
}

TalvexCoroutine Main_toDictCoroutine(Main* self)
{
    Modes_ShrinkHeaderNotice();
    Main* room = Main_Statics()->instance;
    Modes_Show(self->LevelMeter, false);
    Modes_Show(TalvexRef<Main>(room)->sakulifeAnchor, false);
    Modes_SwitchSound();
    Modes_Enable(self->itemCamera, false);
    Modes_Show(self->BaseIF, false);
    Modes_LeaveRoomControls(self);
    int32_t closing = 0;
    while (Modes_CurtainY(self) > kModesCurtainClosedY)
    {
        Modes_MoveCurtain(self, -kModesCurtainStep);
        ++closing;
        co_yield nullptr;
    }
    Modes_LogSteps("Main: curtain closed in ", closing);
    Modes_Enable(self->dictCamera, true);
    Modes_Play(GameNames::kObjectDictMusic, true);
    Modes_Enable(self->exchangeCamera, false);
    Modes_Play(GameNames::kObjectExchangeMusic, false);
    Modes_Enable(self->mainCamera, false);
    Modes_RoomMusic(self, false);
    Modes_HudOff(self);
    Modes_ShowPart(self, GameNames::kObjectDictRoot, true);
    Modes_ShowPart(self, GameNames::kObjectExchangeRoot, false);
    if (UIDict* dict = Modes_Dict(self))
    {
        KE::Behaviour_set_enabled(dict, true);
        UIDict_baseIFSetting(dict);
        UIDict_setGhostMode(dict);
        UIDict_ghostDictReload(dict);
    }
    UIExchange_setEnabled(self->uiCamera, false);
    Modes_KeepTouches(self);
    Main_DestroyByTag(TalvexStringNew(GameNames::kFireTag));
    co_yield KE::WaitForSeconds_New(kModesCoveredWait);
    int32_t opening = 0;
    while (Modes_CurtainY(self) < kModesCurtainOpenY)
    {
        Modes_MoveCurtain(self, kModesCurtainStep);
        ++opening;
        co_yield nullptr;
    }
    Modes_LogSteps("Main: curtain open in ", opening);
    Modes_Show(self->BaseIF, true);
    AdsController_bunnerHide();
    co_yield nullptr;
}

TalvexCoroutine Main_toExtCoroutine(Main* self)
{
    Modes_SwitchSound();
    Modes_Enable(self->itemCamera, false);
    Modes_Show(self->BaseIF, false);
    Modes_Show(TalvexRef<Main>(Main_Statics()->instance)->sakulifeAnchor, false);
    Modes_LeaveRoomControls(self);
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew("Main: curtain at "), Modes_Position(self)));
    int32_t closing = 0;
    while (Modes_CurtainY(self) > kModesCurtainClosedY)
    {
        Modes_MoveCurtain(self, -kModesCurtainStep);
        ++closing;
        co_yield nullptr;
    }
    Modes_LogSteps("Main: curtain closed in ", closing);
    Modes_Enable(self->dictCamera, false);
    Modes_Play(GameNames::kObjectDictMusic, false);
    Modes_Enable(self->exchangeCamera, true);
    Modes_Play(GameNames::kObjectExchangeMusic, true);
    Modes_Enable(self->mainCamera, false);
    Modes_RoomMusic(self, false);
    Modes_HudOff(self);
    Modes_Enable(Modes_Dict(self), false);
    Modes_ShowPart(self, GameNames::kObjectDictRoot, false);
    Modes_ShowPart(self, GameNames::kObjectExchangeRoot, true);
    UIExchange_setEnabled(self->uiCamera, true);
    UIExchange_enterScreen(self->uiCamera);
    Modes_KeepTouches(self);
    Modes_MeterAnchors(self, kMeterExchangeLeft, kMeterExchangeTop);
    Main_DestroyByTag(TalvexStringNew(GameNames::kFireTag));
    co_yield KE::WaitForSeconds_New(kModesCoveredWait);
    int32_t opening = 0;
    while (Modes_CurtainY(self) < kModesCurtainOpenY)
    {
        Modes_MoveCurtain(self, kModesCurtainStep);
        ++opening;
        co_yield nullptr;
    }
    Modes_LogSteps("Main: curtain open in ", opening);
    UIExchange_firstMessage(self->uiCamera);
    Modes_Show(self->BaseIF, true);
    Modes_Show(self->LevelMeter, true);
    AdsController_bunnerHide();
    co_yield nullptr;
}

TalvexCoroutine Main_toRoomCoroutine(Main* self)
{
    Modes_SwitchSound();
    self->invincibleTime = kModesReturnProtection;
    Modes_Show(self->BaseIF, false);
    int32_t closing = 0;
    while (Modes_CurtainY(self) > kModesCurtainClosedY)
    {
        Modes_MoveCurtain(self, -kModesCurtainStep);
        ++closing;
        co_yield nullptr;
    }
    Modes_LogSteps("Main: curtain closed in ", closing);
    Modes_Enable(self->mainCamera, true);
    Modes_Enable(self->dictCamera, false);
    Modes_RoomMusic(self, true);
    Modes_Play(GameNames::kObjectDictMusic, false);
    Modes_Enable(self->exchangeCamera, false);
    Modes_Play(GameNames::kObjectExchangeMusic, false);
    if (UIMain* hud = Modes_Hud(self))
    {
        KE::Behaviour_set_enabled(hud, true);
        UIMain_baseIFSetting(hud);
    }
    UIMain_showRoomControls(KE::Component_get_transform(self->uiCamera), true);
    Modes_Enable(Modes_Dict(self), false);
    UIExchange_setEnabled(self->uiCamera, false);
    Modes_ShowPart(self, GameNames::kObjectDictRoot, false);
    Modes_ShowPart(self, GameNames::kObjectExchangeRoot, false);
    Modes_HideHeader(self);
    Modes_KeepTouches(self);
    Modes_MeterAnchors(self, kMeterRoomLeft, kMeterRoomTop);
    co_yield KE::WaitForSeconds_New(kModesCoveredWait);
    int32_t opening = 0;
    while (Modes_CurtainY(self) < kModesCurtainOpenY)
    {
        Modes_MoveCurtain(self, kModesCurtainStep);
        ++opening;
        co_yield nullptr;
    }
    Modes_LogSteps("Main: curtain open in ", opening);
    Modes_Show(self->BaseIF, true);
    Modes_Enable(self->itemCamera, true);
    Modes_Show(self->LevelMeter, true);
    Modes_Show(TalvexRef<Main>(Main_Statics()->instance)->sakulifeAnchor, true);
    AdsController_bunnerShow();
    Main_updateSakuLifeImage(self);
    co_yield nullptr;
}
