#pragma once
// SampleMover: the script component of the default data's first level, written as a game script
// is. Every Update it moves its game object by its step (doubled after the fourth Update) and
// notes where it went in a list of the last positions. A touch (OnMouseDown) starts its
// vanishing: it shrinks away over fadeSeconds, lingers a moment, tells whoever listens to the
// static event Vanished, and destroys its game object. step, fadeSeconds and maxVisited are
// serialized fields: the data gives them.
#include "scripting/engine/KyrelEngine.h"
#include "talvex/TalvexCoroutine.h"
#include "talvex/corlib/Delegates.h"
#include "talvex/corlib/List.h"

struct SampleMover : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Vector3 step;   // added to the position every Update
    float fadeSeconds;           // how long the vanishing shrinks the game object
    int32_t maxVisited;          // how many of the last positions `visited` keeps
    int32_t updates;
    bool vanishing;              // set by the touch: Update no longer moves it
    TalvexList<KyrelEngine::Vector3>* visited; // the last positions, oldest first
    TALVEX_OBJECT(SampleMover);
};

// public static event Action<SampleMover> Vanished: raised just before a mover destroys its game
// object.
typedef TalvexAction1<SampleMover*> SampleMoverVanishedHandler;
struct SampleMoverStatics
{
    SampleMoverVanishedHandler* Vanished;
};
void SampleMover_add_Vanished(SampleMoverVanishedHandler* handler);
void SampleMover_remove_Vanished(SampleMoverVanishedHandler* handler);
TalvexCoroutine SampleMover_Vanish(SampleMover* self);
