/*
 * Runs one fire through three states, stepped once per frame by Update. Start picks a random
 * delay, moves the landing point off the controls and starts the glide; Idle then waits, fades in,
 * enables the touch box and bobs. A press, release or drag switches to flying, where Fly aims the
 * tweens at the counter, and positionTweenEnded marks the arrival and raises fireOnPress.
 * frameCount is shared: it paces the bob and, reset on arrival, times the hiding.
 */
#include "game/Fire.h"
#include <cmath>
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/SoundManager.h"
#include "scripting/engine/ScriptMembers.h"
#include "scripting/widgetkit/KitMembers.h"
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
} // namespace

void Fire::SetFlying()
{
    state = kFireFlying;
    pressSoundPending = true;
}

template<typename T>
void Fire::Enable()
{
    GetComponent<T>()->set_enabled(true);
}

void Fire::Idle(float deltaTime)
{
    if (waited < delay)
    {
        waited += deltaTime;
        return;
    }
    // The fade adds 0.05 per frame, not per second, so from 0 it takes about 14 frames; the touch
    // box is enabled only after that.
    if (alpha < kFireFadeEnd)
    {
        alpha += kFireFadeStep;
        GetComponent<UIWidget>()->set_alpha(alpha);
    }
    else
        GetComponent<UITouchBox>()->set_enabled(true);
    // Scaled by the fire's own delay, so fires that waited longer also bob wider.
    if (bobbing)
        transform()->Translate(KE::Vector3::up() * deltaTime * bob * delay);
    // A latch: nothing here clears bobbing again, and as it is set after the move, the bob starts
    // on the next frame.
    if (bobGate < kFireBobGateBelow)
        bobbing = true;
    // Between -0.2 and 0.2. The angle grows by one radian every second frame, so a full swing
    // takes about 12.6 frames.
    bob = std::sin(float(bobStep)) / 5.0f;
    if (frameCount % 2 == 0)
        bobStep += 1;
    frameCount += 1;
}

void Fire::Fly()
{
    // Fly runs every frame, so the flag limits the sound to one per SetFlying.
    if (pressSoundPending)
    {
        pressSoundPending = false;
        auto player = playerController->transform();
        Main::Statics()->sm->playButton64(player->position());
    }
    Enable<TweenScale>();
    auto move = GetComponent<TweenPosition>();
    const KE::Vector3 here = transform()->localPosition();
    auto counter = KE::GameObject::Find(GameNames::kObjectFireCounter);
    const KE::Vector3 there = counter->transform()->localPosition();
    // Only x and y are retargeted, each frame from where the fire is now; the tween keeps its own
    // z at both ends.
    move->from = KE::Vector3{here.x, here.y, move->from.z};
    move->to = KE::Vector3{there.x, there.y, move->to.z};
    move->set_enabled(true);
    Enable<TweenAlpha>();
    frameCount += 1;
}

namespace
{
// The world rectangle (x and y; the HUD's camera looks along z) of a widget.
struct FireRect
{
    float xMin, yMin, xMax, yMax;
};

FireRect Fire_WorldRect(UIWidget* widget, KE::Transform* transform)
{
    const UIWidgetRect local = widget->LocalRect();
    const KE::Vector3 a = transform->TransformPoint(local.xMin, local.yMin, 0.0f);
    const KE::Vector3 b = transform->TransformPoint(local.xMax, local.yMax, 0.0f);
    // A mirrored transform swaps the corners, so they are sorted again.
    return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
}
} // namespace

// A fire whose landing point would put it over the room's control column lands just left of
// the column instead, so that the buttons keep their taps. The column's rectangle is the one
// its shown widgets make where they stand now, at whatever size and aspect the screen has.
void Fire::KeepOffControls()
{
    auto controls = KE::GameObject::Find(GameNames::kHudGroupControls);
    auto parent = transform()->parent();
    auto own = GetComponent<UIWidget>();
    if (controls == nullptr || parent == nullptr || own == nullptr)
        return;
    TalvexArrayOf<UIWidget*>* widgets = controls->GetComponentsInChildren<UIWidget>(false);
    bool any = false;
    FireRect column{0.0f, 0.0f, 0.0f, 0.0f};
    for (uintptr_t i = 0; widgets != nullptr && i < widgets->length; ++i)
    {
        UIWidget* widget = TalvexArrayGet(widgets, intptr_t(i));
        if (!widget->enabled())
            continue;
        const FireRect rect = Fire_WorldRect(widget, widget->transform());
        // The first widget sets the column; starting from the zero rectangle would stretch it to
        // the origin.
        column = any ? FireRect{std::fmin(column.xMin, rect.xMin), std::fmin(column.yMin, rect.yMin), std::fmax(column.xMax, rect.xMax),
                                std::fmax(column.yMax, rect.yMax)}
                     : rect;
        any = true;
    }
    if (!any)
        return;
    // The fire's own rectangle about its landing point, in the same space.
    const KE::Vector3 landing = parent->TransformPoint(targetX, targetY, 0.0f);
    const FireRect size = Fire_WorldRect(own, transform());
    const float halfWidth = (size.xMax - size.xMin) * 0.5f, halfHeight = (size.yMax - size.yMin) * 0.5f;
    const bool over = landing.x + halfWidth > column.xMin && landing.x - halfWidth < column.xMax && landing.y + halfHeight > column.yMin &&
                      landing.y - halfHeight < column.yMax;
    if (!over)
        return;
    // One and a half half-widths left of the column: with its edge at 2.0 and a half-width of 0.2
    // the landing x is 1.7, so the fire's right edge ends at 1.9.
    const KE::Vector3 clear{column.xMin - halfWidth * 1.5f, landing.y, landing.z};
    const KE::Vector3 moved = parent->InverseTransformPoint(clear);
    targetX = moved.x;
}

void Fire::ctor()
{
    ghostId = -1;
    bob = 0.1f;
}

void Fire::Start()
{
    delay = KE::Random::Range(0.0f, 1.0f) * kFireMaxDelay;
    // Must precede MoveTo, which takes targetX as it stands.
    KeepOffControls();
    iTween::MoveTo(gameObject(), iTween::Hash("x", targetX, "y", targetY, "islocal", true));
    auto player = KE::GameObject::Find(GameNames::kPlayerRig);
    playerController = player->GetComponent<KE::CharacterController>();
}

void Fire::Update()
{
    if (TalvexPtr(Main::Statics()->instance)->deadFlg)
        return;
    switch (state)
    {
    case kFireIdle:
        Idle(KE::Time::deltaTime());
        break;
    case kFireFlying:
        Fly();
        break;
    case kFireArrived:
        if (frameCount > kFireArrivedFrames)
            GetComponent<UIWidget>()->set_alpha(0.0f);
        frameCount += 1;
        break;
    default:
        break;
    }
}

void Fire::OnPress(bool pressed)
{
    SetFlying();
    if (pressed)
        return;
    KE::Debug::Log("Fire: released");
    TalvexAction_Invoke(needClean);
}

void Fire::OnDragOver(KE::GameObject* dragged)
{
    auto tag = dragged->tag();
    KE::Debug::Log(TalvexStr("Fire: dragged over by ", tag));
    if (fireOnPress != nullptr && TalvexString_Equals(tag, TalvexStringNew(GameNames::kFireTag)))
        SetFlying();
}

void Fire::OnHover(bool)
{
    KE::Debug::Log("Fire: hovered");
    if (fireOnHover != nullptr)
        TalvexAction_Invoke(fireOnHover);
}

void Fire::positionTweenEnded()
{
    // A tween ending in another state is ignored, and the state changes before the event, so one
    // flight raises it once.
    if (state != kFireFlying)
        return;
    frameCount = 0;
    state = kFireArrived;
    KE::Debug::Log("Fire: arrived");
    TalvexAction_Invoke(fireOnPress, this);
}

#include "Fire.talvex.h"
