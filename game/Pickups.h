#pragma once
// The room's pickups. Heal: an item on one of the heal points that gives the girl a life point
// back when the player walks into it or taps it; the first item ever taken shows the heal tip
// (once per save). Mayoke: a spinning charm of one of six kinds that raises onTrigger when the
// player touches it; the room's handler turns it into kind + 1 fires.
#include "game/Masters.h"
#include "game/UserData.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Physics.h"
#include "talvex/TalvexMemberForms.h"
#include "talvex/corlib/Delegates.h"

struct Heal : KyrelEngine::TalvexBehaviour
{
    TALVEX_NONSERIALIZED HealItemData* healItem;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED UserData* userData;
    TALVEX_NONSERIALIZED bool taken;             // an item acts once, however many times it is reached in its last frame

    void Start();
    void OnTriggerEnter(KyrelEngine::Collider* other);
TALVEX_PUBLIC:
    void Setup(int32_t id);
    void TakeHeal();

    TALVEX_OBJECT(Heal);
};

typedef TalvexAction1<KyrelEngine::GameObject*> OnTriggerDelegate;
struct MayokeStatics;

struct Mayoke : KyrelEngine::TalvexBehaviour
{
    TALVEX_NONSERIALIZED int32_t kind;           // 0 to 5
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED OnTriggerDelegate* onTrigger;

    TALVEX_MORE;
    void Update();
    void OnTriggerEnter(KyrelEngine::Collider* other);
TALVEX_PUBLIC:
    TALVEX_EVENT(onTrigger)
TALVEX_UNLISTED:
    static MayokeStatics* Statics();

    TALVEX_OBJECT(Mayoke);
};
struct MayokeStatics
{
    TalvexArrayOf<TalvexString*>* prefabPaths;   // the kinds' models, by kind
};
