#include "game/standard-assets/mascot/AnimatorDrivers.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/mascot/MascotNames.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/GUILayoutControls.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/String.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace MascotNames;

namespace
{
inline constexpr const char* kIdleChangerTitle = "Change Motion";
inline constexpr const char* kNoAnimatorText = "PlayerControl: no Animator on ";

Animator* OwnAnimator(Component* self) { return TalvexCast<Animator>(Component_GetComponent(self, TypeOf<Animator>())); }

// Clears a flag once the layer-0 state differs from the one it was last cleared in.
void IdleChangerSettle(IdleChanger* self, TalvexString* flag)
{
    if (!Animator_GetBool(self->anim, flag))
        return;
    self->currentState = Animator_GetCurrentAnimatorStateInfo(self->anim, 0);
    if (AnimatorStateInfo_get_nameHash(&self->previousState) != AnimatorStateInfo_get_nameHash(&self->currentState))
    {
        Animator_SetBool(self->anim, flag, false);
        self->previousState = self->currentState;
    }
}
} // namespace

// ---- FaceUpdate ----------------------------------------------------------------------------

void FaceUpdate_Start(FaceUpdate* self) { self->anim = OwnAnimator(self); }

void FaceUpdate_OnGUI(FaceUpdate* self)
{
    TalvexArrayOf<AnimationClip*>* animations = Required(self->animations);
    const intptr_t count = intptr_t(TalvexArrayLength(animations));
    for (intptr_t i = 0; i < count; ++i)
    {
        TalvexString* name = Object_get_name(Required(TalvexArrayGet(animations, i)));
        if (GUILayout_Button(name))
            Animator_CrossFade(Required(self->anim), name, 0.0f);
    }
}

void FaceUpdate_Update(FaceUpdate* self)
{
    if (Input_GetMouseButton(0))
        self->current = 1.0f;
    else
        self->current = Mathf_Lerp(self->current, 0.0f, self->delayWeight);
    Animator_SetLayerWeight(Required(self->anim), 1, self->current);
}

// ---- IdleChanger ---------------------------------------------------------------------------

void IdleChanger_ctor(IdleChanger* self)
{
    self->_threshold = 0.5f;
    self->_interval = 2.0f;
}

void IdleChanger_Start(IdleChanger* self)
{
    self->anim = OwnAnimator(self);
    self->currentState = Animator_GetCurrentAnimatorStateInfo(Required(self->anim), 0);
    self->previousState = self->currentState;
    TalvexBehaviour_StartCoroutine(self, Literal<kRandomChangeCoroutine>());
}

void IdleChanger_Update(IdleChanger* self)
{
    Animator* anim = Required(self->anim);
    if (Input_GetKeyDown(Literal<kNextKey>()) || Input_GetButton(Literal<kJumpButton>()))
        Animator_SetBool(anim, Literal<kNextFlag>(), true);
    if (Input_GetKeyDown(Literal<kBackKey>()))
        Animator_SetBool(anim, Literal<kBackFlag>(), true);
    IdleChangerSettle(self, Literal<kNextFlag>());
    IdleChangerSettle(self, Literal<kBackFlag>());
}

void IdleChanger_OnGUI(IdleChanger* self)
{
    const float width = float(Screen_get_width());
    GUI_Box(Rect{width - 110.0f, 10.0f, 100.0f, 90.0f}, Literal<kIdleChangerTitle>());
    if (GUI_Button(Rect{width - 100.0f, 40.0f, 80.0f, 20.0f}, Literal<kNextFlag>()))
        Animator_SetBool(Required(self->anim), Literal<kNextFlag>(), true);
    if (GUI_Button(Rect{width - 100.0f, 70.0f, 80.0f, 20.0f}, Literal<kBackFlag>()))
        Animator_SetBool(Required(self->anim), Literal<kBackFlag>(), true);
}

TalvexCoroutine IdleChanger_RandomChange(IdleChanger* self)
{
    for (;;)
    {
        if (self->_random)
        {
            const float seed = Random_Range(-1.0f, 1.0f);
            if (seed <= -self->_threshold)
                Animator_SetBool(Required(self->anim), Literal<kBackFlag>(), true);
            if (seed >= self->_threshold)
                Animator_SetBool(Required(self->anim), Literal<kNextFlag>(), true);
        }
        co_yield WaitForSeconds_New(self->_interval);
    }
}

// ---- mocap.PlayerControl -------------------------------------------------------------------

void MocapPlayerControl_ctor(MocapPlayerControl* self) { self->maxMove = 0.1f; }

void MocapPlayerControl_Start(MocapPlayerControl* self)
{
    self->animator = OwnAnimator(self);
    if (!Object_op_Implicit(self->animator))
        Debug_LogError(TalvexString_Concat(Literal<kNoAnimatorText>(), Object_get_name(Component_get_gameObject(self))));
    self->lastV = 0.0f;
    self->lastH = 0.0f;
    self->speed = 0.0f;
    self->direction = 0.0f;
}

void MocapPlayerControl_Update(MocapPlayerControl* self)
{
    float h = Input_GetAxis(Literal<kHorizontalAxis>());
    float v = Input_GetAxis(Literal<kVerticalAxis>());
    // A jump of the axis reaches the animator as a ramp.
    if (v > self->lastV + self->maxMove)
        v = self->lastV + self->maxMove;
    else if (v < self->lastV - self->maxMove)
        v = self->lastV - self->maxMove;
    if (h > self->lastH + self->maxMove)
        h = self->lastH + self->maxMove;
    else if (h < self->lastH - self->maxMove)
        h = self->lastH - self->maxMove;
    self->speed = v * v + h * h;
    self->direction = h;
    // Turning on the spot is no speed.
    if (v == 0.0f)
        self->speed = 0.0f;
    Animator_SetFloat(Required(self->animator), Literal<kSpeedParameter>(), self->speed);
    Animator_SetFloat(self->animator, Literal<kDirectionParameter>(), self->direction);
    self->lastV = v;
    self->lastH = h;
}

TALVEX_CLASS(FaceUpdate, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "", "FaceUpdate", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(animations, kTalvexFieldPublic);
    TALVEX_FIELD(anim, kTalvexFieldPrivate);
    TALVEX_FIELD(delayWeight, kTalvexFieldPublic);
    TALVEX_FIELD(current, kTalvexFieldPrivate);
    TALVEX_METHOD("Start", FaceUpdate_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("OnGUI", FaceUpdate_OnGUI, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", FaceUpdate_Update, kTalvexMethodPrivate);
}

TALVEX_CLASS(IdleChanger, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "", "IdleChanger", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(anim, kTalvexFieldPrivate);
    TALVEX_FIELD(currentState, kTalvexFieldPrivate);
    TALVEX_FIELD(previousState, kTalvexFieldPrivate);
    TALVEX_FIELD(_random, kTalvexFieldPublic);
    TALVEX_FIELD(_threshold, kTalvexFieldPublic);
    TALVEX_FIELD(_interval, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(IdleChanger_ctor);
    TALVEX_METHOD("Start", IdleChanger_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", IdleChanger_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("OnGUI", IdleChanger_OnGUI, kTalvexMethodPrivate);
    TALVEX_METHOD("RandomChange", IdleChanger_RandomChange, kTalvexMethodPrivate);
}

TALVEX_CLASS(MocapPlayerControl, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "mocap", "PlayerControl", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(maxMove, kTalvexFieldPublic);
    TALVEX_FIELD(animator, kTalvexFieldPrivate);
    TALVEX_FIELD(lastV, kTalvexFieldPrivate);
    TALVEX_FIELD(lastH, kTalvexFieldPrivate);
    TALVEX_FIELD(speed, kTalvexFieldPrivate);
    TALVEX_FIELD(direction, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(MocapPlayerControl_ctor);
    TALVEX_METHOD("Start", MocapPlayerControl_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", MocapPlayerControl_Update, kTalvexMethodPrivate);
}
