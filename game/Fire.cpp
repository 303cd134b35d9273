#include "game/Fire.h"
#include <cmath>
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/SoundManager.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/UICamera.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "scripting/widgetkit/WidgetTweens.h"
#include "substitutes/tweenkit/iTween.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

// The longest wait before a fire fades in, the fade's step and where it stops.
constexpr float kFireMaxDelay = 0.8f;
constexpr float kFireFadeStep = 0.05f;
constexpr float kFireFadeEnd = 0.7f;
constexpr float kFireBobGateBelow = 0.1f;
// An arrived fire shows this many more frames.
constexpr int32_t kFireArrivedFrames = 30;

void Fire_Log(const char* text)
{
    KE::Debug_Log(TalvexStringNew(text));
}

void Fire_SetFlying(Fire* self)
{
    self->state = kFireFlying;
    self->pressSoundPending = true;
}

template<typename T>
void Fire_Enable(Fire* self)
{
    KE::Behaviour_set_enabled(TalvexRef<T>(KE::Component_GetComponent<T>(self)).Get(), true);
}

void Fire_Idle(Fire* self, float deltaTime)
{
    if (self->waited < self->delay)
    {
        self->waited += deltaTime;
        return;
    }
    if (self->alpha < kFireFadeEnd)
    {
        self->alpha += kFireFadeStep;
        UIWidget_set_alpha(KE::Component_GetComponent<UIWidget>(self), self->alpha);
    }
    else
        KE::Behaviour_set_enabled(KE::Component_GetComponent<UITouchBox>(self), true);
    if (self->bobbing)
        KE::Transform_Translate(KE::Component_get_transform(self), KE::Vector3_op_Multiply(KE::Vector3_get_up(), deltaTime * self->bob * self->delay));
    if (self->bobGate < kFireBobGateBelow)
        self->bobbing = true;
    self->bob = std::sin(float(self->bobStep)) / 5.0f;
    if (self->frameCount % 2 == 0)
        self->bobStep += 1;
    self->frameCount += 1;
}

void Fire_Fly(Fire* self)
{
    if (self->pressSoundPending)
    {
        self->pressSoundPending = false;
        KE::Transform* player = KE::Component_get_transform(TalvexRef<KE::CharacterController>(self->playerController).Get());
        SoundManager_playButton64(Main_Statics()->sm, KE::Transform_get_position(player));
    }
    Fire_Enable<TweenScale>(self);
    TweenPosition* move = TalvexRef<TweenPosition>(KE::Component_GetComponent<TweenPosition>(self)).Get();
    const KE::Vector3 here = KE::Transform_get_localPosition(KE::Component_get_transform(self));
    KE::GameObject* counter = KE::GameObject_Find(TalvexStringNew(GameNames::kObjectFireCounter));
    const KE::Vector3 there = KE::Transform_get_localPosition(KE::GameObject_get_transform(TalvexRef<KE::GameObject>(counter).Get()));
    move->from = KE::Vector3{here.x, here.y, move->from.z};
    move->to = KE::Vector3{there.x, there.y, move->to.z};
    KE::Behaviour_set_enabled(move, true);
    Fire_Enable<TweenAlpha>(self);
    self->frameCount += 1;
}

// The world rectangle (x and y; the HUD's camera looks along z) of a widget.
struct FireRect
{
    float xMin, yMin, xMax, yMax;
};

FireRect Fire_WorldRect(UIWidget* widget, KE::Transform* transform)
{
    const UIWidgetRect local = UIWidget_LocalRect(widget);
    const KE::Vector3 a = KE::Transform_TransformPoint(transform, local.xMin, local.yMin, 0.0f);
    const KE::Vector3 b = KE::Transform_TransformPoint(transform, local.xMax, local.yMax, 0.0f);
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
}

// A fire whose landing point would put it over the room's control column lands just left of
// the column instead, so that the buttons keep their taps. The column's rectangle is the one
// its shown widgets make where they stand now, at whatever size and aspect the screen has.
void Fire_KeepOffControls(Fire* self)
{
    KE::GameObject* controls = KE::GameObject_Find(TalvexStringNew(GameNames::kHudGroupControls));
    KE::Transform* parent = KE::Transform_get_parent(KE::Component_get_transform(self));
    UIWidget* own = KE::Component_GetComponent<UIWidget>(self);
    if (controls == nullptr || parent == nullptr || own == nullptr)
        return;
    TalvexArrayOf<UIWidget*>* widgets = KE::GameObject_GetComponentsInChildren<UIWidget>(controls, false);
    bool any = false;
    FireRect column{0.0f, 0.0f, 0.0f, 0.0f};
    for (uintptr_t i = 0; widgets != nullptr && i < widgets->length; ++i)
    {
        UIWidget* widget = TalvexArrayGet(widgets, intptr_t(i));
        if (!KE::Behaviour_get_enabled(widget))
            continue;
        const FireRect rect = Fire_WorldRect(widget, KE::Component_get_transform(widget));
        column = any ? FireRect{std::fmin(column.xMin, rect.xMin), std::fmin(column.yMin, rect.yMin), std::fmax(column.xMax, rect.xMax),
                                std::fmax(column.yMax, rect.yMax)}
                     : rect;
        any = true;
    }
    if (!any)
        return;
    // The fire's own rectangle about its landing point, in the same space.
    const KE::Vector3 landing = KE::Transform_TransformPoint(parent, self->targetX, self->targetY, 0.0f);
    const FireRect size = Fire_WorldRect(own, KE::Component_get_transform(self));
    const float halfWidth = (size.xMax - size.xMin) * 0.5f, halfHeight = (size.yMax - size.yMin) * 0.5f;
    const bool over = landing.x + halfWidth > column.xMin && landing.x - halfWidth < column.xMax && landing.y + halfHeight > column.yMin &&
                      landing.y - halfHeight < column.yMax;
    if (!over)
        return;
    const KE::Vector3 clear{column.xMin - halfWidth * 1.5f, landing.y, landing.z};
    const KE::Vector3 moved = KE::Transform_InverseTransformPoint(parent, clear);
    self->targetX = moved.x;
}
} // namespace

void Fire_ctor(Fire* self)
{
    self->ghostId = -1;
    self->bob = 0.1f;
}

void Fire_Start(Fire* self)
{
    self->delay = KE::Random_Range(0.0f, 1.0f) * kFireMaxDelay;
    Fire_KeepOffControls(self);
    TalvexArrayOf<TalvexObject*>* table = TalvexArrayNewOf<TalvexObject*>(6);
    TalvexArraySet<TalvexObject*>(table, 0, TalvexStringNew("x"));
    TalvexArraySet<TalvexObject*>(table, 1, TalvexBox<float>(self->targetX));
    TalvexArraySet<TalvexObject*>(table, 2, TalvexStringNew("y"));
    TalvexArraySet<TalvexObject*>(table, 3, TalvexBox<float>(self->targetY));
    TalvexArraySet<TalvexObject*>(table, 4, TalvexStringNew("islocal"));
    TalvexArraySet<TalvexObject*>(table, 5, TalvexBox<bool>(true));
    iTween_MoveTo(KE::Component_get_gameObject(self), iTween_Hash(table));
    KE::GameObject* player = KE::GameObject_Find(TalvexStringNew(GameNames::kPlayerRig));
    self->playerController = KE::GameObject_GetComponent<KE::CharacterController>(TalvexRef<KE::GameObject>(player).Get());
}

void Fire_Update(Fire* self)
{
    if (TalvexRef<Main>(Main_Statics()->instance)->deadFlg)
        return;
    switch (self->state)
    {
    case kFireIdle:
        Fire_Idle(self, TalvexICall::KyrelEngine_Time::get_deltaTime());
        break;
    case kFireFlying:
        Fire_Fly(self);
        break;
    case kFireArrived:
        if (self->frameCount > kFireArrivedFrames)
            UIWidget_set_alpha(KE::Component_GetComponent<UIWidget>(self), 0.0f);
        self->frameCount += 1;
        break;
    default:
        break;
    }
}

void Fire_OnPress(Fire* self, bool pressed)
{
    Fire_SetFlying(self);
    if (pressed)
        return;
    Fire_Log("Fire: released");
    TalvexAction_Invoke(self->needClean);
}

void Fire_OnDragOver(Fire* self, KE::GameObject* dragged)
{
    TalvexString* tag = KE::GameObject_get_tag(dragged);
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew("Fire: dragged over by "), tag));
    if (self->fireOnPress != nullptr && TalvexString_Equals(tag, TalvexStringNew(GameNames::kFireTag)))
        Fire_SetFlying(self);
}

void Fire_OnHover(Fire* self, bool)
{
    Fire_Log("Fire: hovered");
    if (self->fireOnHover != nullptr)
        TalvexAction_Invoke(self->fireOnHover);
}

void Fire_positionTweenEnded(Fire* self)
{
    if (self->state != kFireFlying)
        return;
    self->frameCount = 0;
    self->state = kFireArrived;
    Fire_Log("Fire: arrived");
    TalvexAction_Invoke(self->fireOnPress, self);
}

#define FIRE_EVENT(name, Delegate) \
    void Fire_add_##name(Fire* self, Delegate* handler) { self->name = TalvexCast<Delegate>(TalvexDelegateCombine(self->name, handler)); } \
    void Fire_remove_##name(Fire* self, Delegate* handler) { self->name = TalvexCast<Delegate>(TalvexDelegateRemove(self->name, handler)); }
FIRE_EVENT(fireOnPress, OnPressDelegate)
FIRE_EVENT(fireOnHover, OnHoverDelegate)
FIRE_EVENT(needClean, needCleanDelegate)
#undef FIRE_EVENT

TALVEX_CLASS(Fire, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "Fire", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(targetX, kTalvexFieldPublic);
    TALVEX_FIELD(targetY, kTalvexFieldPublic);
    TALVEX_FIELD(collected, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(ghostId, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(bob, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(bobStep, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(frameCount, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(state, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(pressSoundPending, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(bobGate, kTalvexFieldPublic);
    TALVEX_FIELD(delay, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(waited, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(bobbing, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(playerController, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(alpha, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(fireOnPress, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(fireOnHover, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(needClean, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(Fire_ctor);
    TALVEX_METHOD("Start", Fire_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", Fire_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("OnPress", Fire_OnPress, kTalvexMethodPrivate);
    TALVEX_METHOD("OnHover", Fire_OnHover, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDragOver", Fire_OnDragOver, kTalvexMethodPrivate);
    TALVEX_METHOD("positionTweenEnded", Fire_positionTweenEnded, kTalvexMethodPublic);
    TALVEX_METHOD("add_fireOnPress", Fire_add_fireOnPress, kTalvexMethodPublic);
    TALVEX_METHOD("remove_fireOnPress", Fire_remove_fireOnPress, kTalvexMethodPublic);
    TALVEX_METHOD("add_fireOnHover", Fire_add_fireOnHover, kTalvexMethodPublic);
    TALVEX_METHOD("remove_fireOnHover", Fire_remove_fireOnHover, kTalvexMethodPublic);
    TALVEX_METHOD("add_needClean", Fire_add_needClean, kTalvexMethodPublic);
    TALVEX_METHOD("remove_needClean", Fire_remove_needClean, kTalvexMethodPublic);
}
