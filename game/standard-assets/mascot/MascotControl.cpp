#include "game/standard-assets/mascot/MascotControl.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/mascot/MascotNames.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace MascotNames;

namespace
{
inline constexpr const char* kKeyHelpTitle = "Interaction";
inline constexpr const char* kKeyHelpLines[] = {
    "Up/Down arrows: walk",
    "Left/Right arrows: turn",
    "Space while moving: jump",
    "Space while standing: rest",
    "Left Ctrl held: front view",
    "Left Alt held: jump view",
};

bool MascotInTransition(MascotControlScriptWithRgidBody* self) { return Animator_IsInTransition(Required(self->anim), 0); }

// The capsule's size and place while the jump clip's curves drive it.
void MascotFollowJumpCurves(MascotControlScriptWithRgidBody* self)
{
    const float jumpHeight = Animator_GetFloat(Required(self->anim), Literal<kJumpHeightParameter>());
    const float gravityControl = Animator_GetFloat(self->anim, Literal<kGravityControlParameter>());
    if (gravityControl > 0.0f)
        Rigidbody_set_useGravity(Required(self->rb), false);
    Transform* transform = Component_get_transform(self);
    Ray ray{Transform_get_position(transform) + Vector3_get_up(), -Vector3_get_up()};
    RaycastHit hit{};
    if (!Physics_Raycast(ray, hit))
        return;
    if (RaycastHit_get_distance(&hit) > self->useCurvesHeight)
    {
        CapsuleCollider_set_height(Required(self->col), self->orgColHight - jumpHeight);
        CapsuleCollider_set_center(self->col, Vector3{0.0f, self->orgVectColCenter.y + jumpHeight, 0.0f});
    }
    else
    {
        MascotControlScriptWithRgidBody_resetCollider(self);
    }
}
} // namespace

MascotControlStatics* MascotControl_Statics() { return TalvexStaticsOf<MascotControlStatics, MascotControlScriptWithRgidBody>(); }

void MascotControlScriptWithRgidBody_ctor(MascotControlScriptWithRgidBody* self)
{
    self->animSpeed = 1.5f;
    self->lookSmoother = 3.0f;
    self->useCurves = true;
    self->useCurvesHeight = 0.5f;
    self->forwardSpeed = 7.0f;
    self->backwardSpeed = 2.0f;
    self->rotateSpeed = 2.0f;
    self->jumpPower = 3.0f;
}

void MascotControlScriptWithRgidBody_cctor()
{
    MascotControlStatics* statics = MascotControl_Statics();
    statics->idleState = Animator_StringToHash(Literal<kIdleState>());
    statics->locoState = Animator_StringToHash(Literal<kLocomotionState>());
    statics->jumpState = Animator_StringToHash(Literal<kJumpState>());
    statics->restState = Animator_StringToHash(Literal<kRestState>());
}

void MascotControlScriptWithRgidBody_Start(MascotControlScriptWithRgidBody* self)
{
    self->anim = TalvexCast<Animator>(Component_GetComponent(self, TypeOf<Animator>()));
    self->col = TalvexCast<CapsuleCollider>(Component_GetComponent(self, TypeOf<CapsuleCollider>()));
    self->rb = TalvexCast<Rigidbody>(Component_GetComponent(self, TypeOf<Rigidbody>()));
    self->cameraObject = GameObject_FindWithTag(Literal<kCameraTag>());
    self->orgColHight = CapsuleCollider_get_height(Required(self->col));
    self->orgVectColCenter = CapsuleCollider_get_center(self->col);
}

void MascotControlScriptWithRgidBody_FixedUpdate(MascotControlScriptWithRgidBody* self)
{
    const MascotControlStatics* statics = MascotControl_Statics();
    const float h = Input_GetAxis(Literal<kHorizontalAxis>());
    const float v = Input_GetAxis(Literal<kVerticalAxis>());
    Animator* anim = Required(self->anim);
    Animator_SetFloat(anim, Literal<kSpeedParameter>(), v);
    Animator_SetFloat(anim, Literal<kDirectionParameter>(), h);
    Animator_set_speed(anim, self->animSpeed);
    self->currentBaseState = Animator_GetCurrentAnimatorStateInfo(anim, 0);
    Rigidbody_set_useGravity(Required(self->rb), true);

    Transform* transform = Component_get_transform(self);
    self->velocity = Transform_TransformDirection(transform, Vector3{0.0f, 0.0f, v});
    // Between -0.1 and 0.1 the axis is the speed itself: a slow creep rather than a dead zone.
    if (v > 0.1f)
        self->velocity = self->velocity * self->forwardSpeed;
    else if (v < -0.1f)
        self->velocity = self->velocity * self->backwardSpeed;

    const int32_t state = AnimatorStateInfo_get_nameHash(&self->currentBaseState);
    const bool jumpPressed = Input_GetButtonDown(Literal<kJumpButton>());
    if (jumpPressed && state == statics->locoState && !MascotInTransition(self))
    {
        Rigidbody_AddForce(self->rb, Vector3_get_up() * self->jumpPower, ForceMode_VelocityChange);
        Animator_SetBool(anim, Literal<kJumpParameter>(), true);
    }

    Transform_set_localPosition(transform, Transform_get_localPosition(transform) + self->velocity * TalvexICall::KyrelEngine_Time::get_fixedDeltaTime());
    Transform_Rotate(transform, 0.0f, h * self->rotateSpeed, 0.0f);

    if (state == statics->locoState)
    {
        if (self->useCurves)
            MascotControlScriptWithRgidBody_resetCollider(self);
    }
    else if (state == statics->jumpState)
    {
        GameObject_SendMessage(Required(self->cameraObject), Literal<kJumpViewMessage>());
        if (!MascotInTransition(self))
        {
            if (self->useCurves)
                MascotFollowJumpCurves(self);
            Animator_SetBool(anim, Literal<kJumpParameter>(), false);
        }
    }
    else if (state == statics->idleState)
    {
        if (self->useCurves)
            MascotControlScriptWithRgidBody_resetCollider(self);
        if (jumpPressed)
            Animator_SetBool(anim, Literal<kRestParameter>(), true);
    }
    else if (state == statics->restState)
    {
        if (!MascotInTransition(self))
            Animator_SetBool(anim, Literal<kRestParameter>(), false);
    }
}

void MascotControlScriptWithRgidBody_resetCollider(MascotControlScriptWithRgidBody* self)
{
    CapsuleCollider_set_height(Required(self->col), self->orgColHight);
    CapsuleCollider_set_center(self->col, self->orgVectColCenter);
}

void MascotControlScriptWithRgidBody_OnGUI(MascotControlScriptWithRgidBody*)
{
    const float width = float(Screen_get_width());
    GUI_Box(Rect{width - 260.0f, 10.0f, 250.0f, 150.0f}, Literal<kKeyHelpTitle>());
    float y = 30.0f;
    for (const char* line : kKeyHelpLines)
    {
        GUI_Label(Rect{width - 245.0f, y, 250.0f, 30.0f}, TalvexStringNew(line));
        y += 20.0f;
    }
}

TALVEX_CLASS(MascotControlScriptWithRgidBody, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "", "MascotControlScriptWithRgidBody", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(animSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(lookSmoother, kTalvexFieldPublic);
    TALVEX_FIELD(useCurves, kTalvexFieldPublic);
    TALVEX_FIELD(useCurvesHeight, kTalvexFieldPublic);
    TALVEX_FIELD(forwardSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(backwardSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(rotateSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(jumpPower, kTalvexFieldPublic);
    TALVEX_FIELD(col, kTalvexFieldPrivate);
    TALVEX_FIELD(rb, kTalvexFieldPrivate);
    TALVEX_FIELD(velocity, kTalvexFieldPrivate);
    TALVEX_FIELD(orgColHight, kTalvexFieldPrivate);
    TALVEX_FIELD(orgVectColCenter, kTalvexFieldPrivate);
    TALVEX_FIELD(anim, kTalvexFieldPrivate);
    TALVEX_FIELD(currentBaseState, kTalvexFieldPrivate);
    TALVEX_FIELD(cameraObject, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELDS(MascotControlStatics);
    TALVEX_STATIC_FIELD(MascotControlStatics, idleState, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(MascotControlStatics, locoState, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(MascotControlStatics, jumpState, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(MascotControlStatics, restState, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(MascotControlScriptWithRgidBody_ctor);
    TALVEX_STATIC_CONSTRUCTOR(MascotControlScriptWithRgidBody_cctor);
    TALVEX_METHOD("Start", MascotControlScriptWithRgidBody_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("FixedUpdate", MascotControlScriptWithRgidBody_FixedUpdate, kTalvexMethodPrivate);
    TALVEX_METHOD("OnGUI", MascotControlScriptWithRgidBody_OnGUI, kTalvexMethodPrivate);
    TALVEX_METHOD("resetCollider", MascotControlScriptWithRgidBody_resetCollider, kTalvexMethodPrivate);
}
