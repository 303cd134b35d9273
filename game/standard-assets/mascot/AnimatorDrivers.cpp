/*
 * Drives Animator components from the mouse, keys, on-screen buttons, input axes and a timed
 * random choice. Each behaviour looks up its Animator in Start and keeps it for its later
 * callbacks. FaceUpdate plays clips by name and fades the weight of layer 1. IdleChanger's keys,
 * buttons and coroutine all raise the same two flags, which its Update lowers again once the
 * layer-0 state has changed. MocapPlayerControl limits how fast the axes may move before it passes
 * on speed and direction.
 */
#include "game/standard-assets/mascot/AnimatorDrivers.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/mascot/MascotNames.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/GUILayoutControls.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/String.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace MascotNames;

namespace
{
inline constexpr const char* kIdleChangerTitle = "Change Motion";
inline constexpr const char* kNoAnimatorText = "PlayerControl: no Animator on ";
} // namespace

// Clears a flag once the layer-0 state differs from the one it was last cleared in.
void IdleChanger::IdleChangerSettle(TalvexString* flag)
{
    // A flag that is down leaves previousState untouched, so the comparison keeps its old
    // reference until a raised flag is settled.
    if (!anim->GetBool(flag))
        return;
    currentState = anim->GetCurrentAnimatorStateInfo(0);
    if (previousState.nameHash() != currentState.nameHash())
    {
        anim->SetBool(flag, false);
        previousState = currentState;
    }
}

// ---- FaceUpdate ----------------------------------------------------------------------------

void FaceUpdate::Start() { anim = GetComponent<Animator>(); }

void FaceUpdate::OnGUI()
{
    TalvexArrayOf<AnimationClip*>* animations = Required(this->animations);
    const intptr_t count = intptr_t(TalvexArrayLength(animations));
    for (intptr_t i = 0; i < count; ++i)
    {
        // The clip's name is both the caption and the state to play, so each clip needs an
        // animator state of the same name. A fade time of 0 switches at once.
        TalvexString* name = Required(TalvexArrayGet(animations, i))->name();
        if (GUILayout::Button(name))
            Required(anim)->CrossFade(name, 0.0f);
    }
}

void FaceUpdate::Update()
{
    // Holding the button pins the weight at 1. After release each frame removes the share
    // delayWeight of what is left: with 0.1 the weight goes 1, 0.9, 0.81. The fade therefore
    // depends on the frame rate.
    if (Input::GetMouseButton(0))
        current = 1.0f;
    else
        current = Mathf::Lerp(current, 0.0f, delayWeight);
    Required(anim)->SetLayerWeight(1, current);
}

// ---- IdleChanger ---------------------------------------------------------------------------

void IdleChanger::ctor()
{
    _threshold = 0.5f;
    _interval = 2.0f;
}

void IdleChanger::Start()
{
    anim = GetComponent<Animator>();
    currentState = Required(anim)->GetCurrentAnimatorStateInfo(0);
    // Starting with equal states makes the first raised flag wait for a real state change.
    previousState = currentState;
    StartCoroutine(Literal<kRandomChangeCoroutine>());
}

void IdleChanger::Update()
{
    Animator* anim = Required(this->anim);
    // The key counts only in the frame it goes down, while the jump button counts as long as it is
    // held and so raises the flag again after it was lowered.
    if (Input::GetKeyDown(Literal<kNextKey>()) || Input::GetButton(Literal<kJumpButton>()))
        anim->SetBool(Literal<kNextFlag>(), true);
    if (Input::GetKeyDown(Literal<kBackKey>()))
        anim->SetBool(Literal<kBackFlag>(), true);
    // The order matters when both flags are up: a state change lowers the next flag and updates
    // previousState, so the back flag stays up until another change.
    IdleChangerSettle(Literal<kNextFlag>());
    IdleChangerSettle(Literal<kBackFlag>());
}

void IdleChanger::OnGUI()
{
    const float width = float(Screen::width());
    // Placed from the right edge: on a screen 800 wide the box spans 690 to 790.
    GUI::Box(Rect{width - 110.0f, 10.0f, 100.0f, 90.0f}, Literal<kIdleChangerTitle>());
    if (GUI::Button(Rect{width - 100.0f, 40.0f, 80.0f, 20.0f}, Literal<kNextFlag>()))
        Required(anim)->SetBool(Literal<kNextFlag>(), true);
    if (GUI::Button(Rect{width - 100.0f, 70.0f, 80.0f, 20.0f}, Literal<kBackFlag>()))
        Required(anim)->SetBool(Literal<kBackFlag>(), true);
}

TalvexCoroutine IdleChanger::RandomChange()
{
    for (;;)
    {
        if (_random)
        {
            // With the default threshold of 0.5, a draw of -0.7 goes back, 0.7 goes on and 0.2
            // does nothing.
            const float seed = Random::Range(-1.0f, 1.0f);
            if (seed <= -_threshold)
                Required(anim)->SetBool(Literal<kBackFlag>(), true);
            if (seed >= _threshold)
                Required(anim)->SetBool(Literal<kNextFlag>(), true);
        }
        // The wait stands outside the test of _random: without a yield on every turn, the loop
        // would never give the frame back while random changes are off.
        co_yield WaitForSeconds::New(_interval);
    }
}

// ---- mocap.PlayerControl -------------------------------------------------------------------

void MocapPlayerControl::ctor() { maxMove = 0.1f; }

void MocapPlayerControl::Start()
{
    animator = GetComponent<Animator>();
    if (!Alive(animator))
        Debug::LogError(TalvexStr(Literal<kNoAnimatorText>(), gameObject()->name()));
    lastV = 0.0f;
    lastH = 0.0f;
    speed = 0.0f;
    direction = 0.0f;
}

void MocapPlayerControl::Update()
{
    // Each axis may move by at most maxMove per call. At 0.1, a jump from 0 to 1 arrives as 0.1,
    // 0.2 and so on, over about ten frames.
    float h = Input::GetAxis(Literal<kHorizontalAxis>());
    float v = Input::GetAxis(Literal<kVerticalAxis>());
    // A jump of the axis reaches the animator as a ramp.
    if (v > lastV + maxMove)
        v = lastV + maxMove;
    else if (v < lastV - maxMove)
        v = lastV - maxMove;
    if (h > lastH + maxMove)
        h = lastH + maxMove;
    else if (h < lastH - maxMove)
        h = lastH - maxMove;
    // Squaring drops the sign, so moving backwards also gives a positive speed; full input on both
    // axes gives 2. The direction keeps its sign.
    speed = v * v + h * h;
    direction = h;
    // Turning on the spot is no speed.
    if (v == 0.0f)
        speed = 0.0f;
    Required(animator)->SetFloat(Literal<kSpeedParameter>(), speed);
    animator->SetFloat(Literal<kDirectionParameter>(), direction);
    // The limited values are stored, not the raw axes; otherwise the ramp would be over after one
    // frame.
    lastV = v;
    lastH = h;
}

#include "AnimatorDrivers.talvex.h"
