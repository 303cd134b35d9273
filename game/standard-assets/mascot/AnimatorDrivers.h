#pragma once
// Three scripts that drive an Animator on their own object:
// - FaceUpdate: a button per facial clip that cross-fades to the clip's state, and the facial
//   layer (1) at full weight while the left mouse button is held, fading out after release.
// - IdleChanger: steps the animator through its motions by two bool flags, next and back, set
//   by keys, the jump button, its buttons or at random intervals, each cleared as soon as the
//   animator's layer-0 state has changed.
// - PlayerControl (namespace mocap): the movement axes, each limited to a change of maxMove a
//   frame, fed to the animator's speed and direction parameters.
#include "scripting/engine/Animator.h"
#include "talvex/TalvexCoroutine.h"

struct FaceUpdate : KyrelEngine::TalvexBehaviour
{
    TalvexArrayOf<KyrelEngine::AnimationClip*>* animations;   // each clip's name is its state's
TALVEX_PRIVATE:
    KyrelEngine::Animator* anim;
TALVEX_PUBLIC:
    float delayWeight;   // the fade-out's interpolation factor per frame
TALVEX_PRIVATE:
    float current;       // layer 1's weight now

    void Start();
    void OnGUI();
    void Update();

    TALVEX_OBJECT(FaceUpdate);
};

struct IdleChanger : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    KyrelEngine::Animator* anim;
    KyrelEngine::AnimatorStateInfo currentState;
    KyrelEngine::AnimatorStateInfo previousState;   // when a flag was last cleared
TALVEX_PUBLIC:
    bool _random;
    float _threshold;   // random draws beyond +-this set a flag
    float _interval;    // seconds between random draws

    void ctor();
TALVEX_PRIVATE:
    void Start();
    void Update();
    void OnGUI();
    TalvexCoroutine RandomChange();

    TALVEX_OBJECT(IdleChanger);

private:
    void IdleChangerSettle(TalvexString* flag);
};

struct MocapPlayerControl : KyrelEngine::TalvexBehaviour
{
    float maxMove;   // largest change of each axis value per frame
TALVEX_PRIVATE:
    KyrelEngine::Animator* animator;
    float lastV;
    float lastH;
    float speed;
    float direction;

    void ctor();
    void Start();
    void Update();

    TALVEX_NAMESPACE("mocap");
    TALVEX_NAMED("PlayerControl");
    TALVEX_OBJECT(MocapPlayerControl);
};
