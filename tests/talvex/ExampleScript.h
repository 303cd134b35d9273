#pragma once
// Game.Turret: a complete script class written the way every script is written: fields
// (values, a checked reference, a string, an event), a constructor, Update, a coroutine, an
// event with add/remove, a virtual-call handle through an interface, and internal calls
// through its class's definition list.
#include "talvex/Talvex.h"
#include "tests/talvex/GameClockCalls.h"
#include "tests/talvex/TestClasses.h"

struct ExampleTurret : TalvexObject
{
    float turnSpeed;                  // degrees per second
    float angle;
    int32_t shotsFired;
    TalvexRef<TestActor> target;      // what it shoots at; may be null
    TalvexString* label;
    TestCallback* onFired;            // event: called with the shot number after each shot
    TALVEX_OBJECT(ExampleTurret);
};

void ExampleTurret_Ctor(ExampleTurret* self);
void ExampleTurret_Update(ExampleTurret* self);
int32_t ExampleTurret_Fire(ExampleTurret* self);
TalvexCoroutine ExampleTurret_FireBurst(ExampleTurret* self, int32_t count);
void ExampleTurret_add_onFired(ExampleTurret* self, TestCallback* handler);
void ExampleTurret_remove_onFired(ExampleTurret* self, TestCallback* handler);
