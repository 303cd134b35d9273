/*
 * Moves an object's local position or local scale from one vector to another over a duration, then
 * switches the component off and optionally sends a message. Both tweens share one restart step
 * and one update template, and differ in the transform setter they pass and in their starting
 * values. Progress lives in the elapsed time, which carries over between enabling and updating.
 */
#include "scripting/widgetkit/WidgetTweens.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/String.h"

namespace KE = KyrelEngine;

namespace
{
// Frame steps summed in floats fall a hair short of the duration: such a remainder ends it.
const float kVectorTweenEndSlack = 1e-5f;

// Rewinds a finished tween only: one disabled at 0.4 of 1.0 seconds resumes from 0.4 when enabled
// again.
void VectorTween_Restart(UITweener* self)
{
    if (self->elapsed >= self->duration)
        self->elapsed = 0.0f;
}

// Advances the tween; writes the value through `write`; at the end switches it off and sends
// the call on finish.
template<typename Tween>
void VectorTween_Update(Tween* self, void (*write)(KE::Transform*, const KE::Vector3&))
{
    self->elapsed += TalvexICall::KyrelEngine_Time::get_deltaTime();
    // Testing for a zero or negative duration here also keeps the division below from running on
    // it. With a duration of 2, the tween ends from about 1.99998.
    const bool done = self->duration <= 0.0f || self->elapsed >= self->duration * (1.0f - kVectorTweenEndSlack);
    // A finished tween uses exactly 1, so overshoot from a long frame does not carry into the
    // blend.
    const float share = done ? 1.0f : self->elapsed / self->duration;
    write(KE::Component_get_transform(self), KE::Vector3_Lerp(self->from, self->to, share));
    if (!done)
        return;
    // The slack can end the tween just short of its duration; without this the next enable would
    // not see it as finished and would not rewind.
    self->elapsed = self->duration;
    // Switched off before the message goes out, so a receiver that enables the tween again is not
    // overruled afterwards.
    KE::Behaviour_set_enabled(self, false);
    if (TalvexString_IsNullOrEmpty(self->callWhenFinished))
        return;
    // Without a usable receiver, the message goes to the tween's own game object.
    KE::GameObject* receiver = KE::Object_op_Implicit(self->eventReceiver) ? self->eventReceiver : KE::Component_get_gameObject(self);
    KE::GameObject_SendMessage(receiver, self->callWhenFinished, nullptr, KE::DontRequireReceiver);
}

void TweenPosition_ctor(TweenPosition* self)
{
    self->duration = 1.0f;
}
void TweenPosition_OnEnable(TweenPosition* self)
{
    VectorTween_Restart(self);
}
void TweenPosition_Update(TweenPosition* self)
{
    VectorTween_Update(self, KE::Transform_set_localPosition);
}

void TweenScale_ctor(TweenScale* self)
{
    self->duration = 1.0f;
    // Both ends start at one, so a tween whose ends were not set holds unit scale instead of
    // shrinking the object to nothing.
    self->from = KE::Vector3_get_one();
    self->to = KE::Vector3_get_one();
}
void TweenScale_OnEnable(TweenScale* self)
{
    VectorTween_Restart(self);
}
void TweenScale_Update(TweenScale* self)
{
    VectorTween_Update(self, KE::Transform_set_localScale);
}
} // namespace

TALVEX_CLASS(TweenPosition, UITweener, "Assembly-CSharp", "", "TweenPosition", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(from, kTalvexFieldPublic);
    TALVEX_FIELD(to, kTalvexFieldPublic);
    TALVEX_FIELD(eventReceiver, kTalvexFieldPublic);
    TALVEX_FIELD(callWhenFinished, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(TweenPosition_ctor);
    TALVEX_METHOD("OnEnable", TweenPosition_OnEnable, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", TweenPosition_Update, kTalvexMethodPrivate);
}

TALVEX_CLASS(TweenScale, UITweener, "Assembly-CSharp", "", "TweenScale", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(from, kTalvexFieldPublic);
    TALVEX_FIELD(to, kTalvexFieldPublic);
    TALVEX_FIELD(eventReceiver, kTalvexFieldPublic);
    TALVEX_FIELD(callWhenFinished, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(TweenScale_ctor);
    TALVEX_METHOD("OnEnable", TweenScale_OnEnable, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", TweenScale_Update, kTalvexMethodPrivate);
}
