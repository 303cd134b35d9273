#pragma once
// The room's pickups. Heal: an item on one of the heal points that gives the girl a life point
// back when the player walks into it or taps it; the first item ever taken shows the heal tip
// (once per save). Mayoke: a spinning charm of one of six kinds that raises onTrigger when the
// player touches it; the room's handler turns it into kind + 1 fires.
#include "game/Masters.h"
#include "game/UserData.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Physics.h"
#include "talvex/corlib/Delegates.h"

struct Heal : KyrelEngine::TalvexBehaviour
{
    HealItemData* healItem;
    UserData* userData;
    bool taken;             // an item acts once, however many times it is reached in its last frame
    TALVEX_OBJECT(Heal);
};
void Heal_Start(Heal* self);
void Heal_Setup(Heal* self, int32_t id);
void Heal_OnTriggerEnter(Heal* self, KyrelEngine::Collider* other);
void Heal_TakeHeal(Heal* self);

typedef TalvexAction1<KyrelEngine::GameObject*> OnTriggerDelegate;

struct Mayoke : KyrelEngine::TalvexBehaviour
{
    int32_t kind;           // 0 to 5
    OnTriggerDelegate* onTrigger;
    TALVEX_OBJECT(Mayoke);
};
struct MayokeStatics
{
    TalvexArrayOf<TalvexString*>* prefabPaths;   // the kinds' models, by kind
};
MayokeStatics* Mayoke_Statics();
void Mayoke_Update(Mayoke* self);
void Mayoke_OnTriggerEnter(Mayoke* self, KyrelEngine::Collider* other);
void Mayoke_add_onTrigger(Mayoke* self, OnTriggerDelegate* handler);
void Mayoke_remove_onTrigger(Mayoke* self, OnTriggerDelegate* handler);
