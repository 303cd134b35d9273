/*
 * Implements a turret script together with the engine functions behind its clock. Update turns the
 * angle by speed times clock step and calls Fire once a full turn is reached, while FireBurst
 * calls it once per resume. Both go through TALVEX_CALL, so Fire shows up as its own frame in a
 * stack trace. Fire damages the target through the interface, counts the shot and then raises
 * onFired with that count. The block at the end registers fields and methods under the names by
 * which the tests look them up.
 */
#include "tests/talvex/ExampleScript.h"

// ---- Engine side of Game.Clock ----------------------------------------------------------

float g_ClockDeltaTime = 0.5f;

static float Game_Clock_get_deltaTime()
{
    return g_ClockDeltaTime;
}

static void Game_Clock_INTERNAL_get_origin(TestVector3* out)
{
    *out = TestVector3 { 1.0f, 2.0f, 3.0f };
}

static float Game_Clock_Distance(TalvexObject* a, TalvexObject* b)
{
    return a == b ? 0.0f : 10.0f;
}

void RegisterGameClockCalls()
{
    // Each entry of the shared list needs a Game_Clock_ function above with the same signature.
    GAME_CLOCK_INTERNAL_CALLS(TALVEX_ICALL_REGISTER)
}

// ---- Game.Turret --------------------------------------------------------------------------

// Damage goes through the interface, whatever the target's class.
using TakeDamageCall = TalvexVirtualCall<TestIDamageable, "TakeDamage", int32_t(TestIDamageable*, int32_t)>;

void ExampleTurret_Ctor(ExampleTurret* self)
{
    self->turnSpeed = 90.0f;
    self->label = TalvexStringNew("turret");
}

int32_t ExampleTurret_Fire(ExampleTurret* self)
{
    // No target: System.NullReferenceException, with this frame and its callers' recorded.
    TalvexRef<TestIDamageable> victim = TalvexCast<TestIDamageable>(self->target);
    int32_t left = TakeDamageCall::Call(victim, 10);
    // Counted after the damage call, so a shot that raises on a null target neither counts nor
    // reaches the handlers; the first good shot passes 1.
    self->shotsFired += 1;
    if (self->onFired != nullptr)
        TalvexInvokeDelegate<int32_t>(self->onFired, self->shotsFired);
    return left;
}

void ExampleTurret_Update(ExampleTurret* self)
{
    self->angle += self->turnSpeed * TalvexICall::Game_Clock::get_deltaTime();
    if (self->angle >= 360.0f)
    {
        // Keeps the overshoot: 359 plus 45 gives 404 and leaves 44. One turn is taken off per
        // call, so an update fires at most once. Wrapping first leaves the angle reduced even if
        // Fire raises.
        self->angle -= 360.0f;
        TALVEX_CALL(ExampleTurret_Fire)(self);  // a direct call through its registered entry: framed
    }
}

TalvexCoroutine ExampleTurret_FireBurst(ExampleTurret* self, int32_t count)
{
    // Locals live in the coroutine frame across the yields; the collector sees them there.
    TalvexString* report = TalvexStringNew("burst done");
    TestVector3 origin {};
    TalvexICall::Game_Clock::INTERNAL_get_origin(&origin);
    for (int32_t i = 0; i < count; ++i)
    {
        TALVEX_CALL(ExampleTurret_Fire)(self);
        // The last shot waits too: a count of 3 gives three null yields before the report, and
        // zero or less gives the report alone.
        co_yield nullptr;   // wait a frame
    }
    self->angle = origin.x + origin.y + origin.z;
    co_yield report;
}

void ExampleTurret_add_onFired(ExampleTurret* self, TestCallback* handler)
{
    self->onFired = TalvexCast<TestCallback>(TalvexDelegateCombine(self->onFired, handler));
}

void ExampleTurret_remove_onFired(ExampleTurret* self, TestCallback* handler)
{
    self->onFired = TalvexCast<TestCallback>(TalvexDelegateRemove(self->onFired, handler));
}

TALVEX_CLASS(ExampleTurret, TalvexObject, "Assembly-CSharp", "Game", "Turret", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_CLASS_ATTRIBUTE(TestRequireComponent, TalvexTypeOf<TestRigidbody>());
    // Registration follows the struct's declaration order, which the tests check by index.
    TALVEX_FIELD(turnSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(angle, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(shotsFired, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(target, kTalvexFieldPublic);
    TALVEX_FIELD(label, kTalvexFieldPublic);
    TALVEX_FIELD(onFired, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(ExampleTurret_Ctor);
    TALVEX_METHOD("Update", ExampleTurret_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("Fire", ExampleTurret_Fire, kTalvexMethodPublic);
    TALVEX_METHOD("FireBurst", ExampleTurret_FireBurst, kTalvexMethodPublic);
    TALVEX_METHOD("add_onFired", ExampleTurret_add_onFired, kTalvexMethodPublic);
    TALVEX_METHOD("remove_onFired", ExampleTurret_remove_onFired, kTalvexMethodPublic);
}
