#pragma once
// iTween: moves, turns, scales and shakes game objects over time. Each call copies its table
// (whole and double numbers become floats), adds one iTween component to the target and starts
// it at once; the component advances in game time every Update and destroys itself after
// setting the exact end value. One tween of a kind runs per object: a new one of the same kind
// with another table stops the running one, an identical one is dropped.
#include "substitutes/tweenkit/TweenMemberLists.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/corlib/Hashtable.h"

// The kinds a tween can be; one of each runs per object.
enum iTweenKind : int32_t
{
    kiTweenMove = 0,
    kiTweenRotate = 1,
    kiTweenScale = 2,
    kiTweenLook = 3,
    kiTweenShakePosition = 4,
    kiTweenShakeRotation = 5,
};

// The kit's ease enumeration (the values callers pass); the three the game uses are built.
enum iTweenEaseType : int32_t
{
    kiTweenEaseInQuad = 0,
    kiTweenEaseOutExpo = 16,
    kiTweenLinear = 21,
};

struct iTween : KyrelEngine::TalvexBehaviour
{
    TalvexHashtable* table;      // the converted copy, compared when a tween of the kind restarts
    int32_t kind;
    int32_t easeType;
    bool isLocal;
    bool stopped;                // replaced by a newer tween of its kind: no more frames
    float duration;
    float elapsed;
    KyrelEngine::Vector3 from;   // position, angles or scale at the start
    KyrelEngine::Vector3 to;     // the end value; shakes: the amplitude per axis
    uint32_t shakeSeed;          // the shakes' own random sequence, so a run repeats
    TALVEX_MEMBERS_iTween TALVEX_OBJECT(iTween);
};

// The eased share of the way from start to end after the share t of the duration.
float iTween_Ease(int32_t easeType, float t);

TalvexHashtable* iTween_Hash(TalvexArrayOf<TalvexObject*>* keysAndValues);
void iTween_MoveTo(KyrelEngine::GameObject* target, TalvexHashtable* table);
void iTween_RotateTo(KyrelEngine::GameObject* target, TalvexHashtable* table);
void iTween_ScaleTo(KyrelEngine::GameObject* target, TalvexHashtable* table);
void iTween_LookTo(KyrelEngine::GameObject* target, TalvexHashtable* table);
// LookTo(target, point, duration).
void iTween_LookToPoint(KyrelEngine::GameObject* target, KyrelEngine::Vector3 lookTarget, float time);
void iTween_ShakePosition(KyrelEngine::GameObject* target, TalvexHashtable* table);
void iTween_ShakeRotation(KyrelEngine::GameObject* target, TalvexHashtable* table);

// The static members (iTween::MoveTo(target, table), ...), after the functions they forward to.
TALVEX_STATICS_TWEEN_ALL
