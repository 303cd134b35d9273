/*
 * Counts Updates and logs the object's Z turn on every 25th, the first at frame 25 because the
 * count rises before the test.
 */
#include "scripting/samples/PendulumLogger.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
void PendulumLogger_Update(PendulumLogger* self)
{
    self->frames += 1;
    if (self->frames % 25 != 0)
        return;
    float angle = KyrelEngine::Transform_get_eulerAngles(KyrelEngine::Component_get_transform(self)).z;
    // Angles above 180 become negative so that the two sides of the swing differ in sign: 350 is
    // logged as -10, while exactly 180 stays.
    if (angle > 180.0f)
        angle -= 360.0f;
    KyrelEngine::GameObject* gameObject = KyrelEngine::Component_get_gameObject(self);
    KyrelEngine::Debug_Log(TalvexString_Concat(KyrelEngine::Object_get_name(gameObject), TalvexStringNew(" angle "), TalvexSingle_ToString(angle)));
}
} // namespace

#include "PendulumLogger.talvex.h"

TALVEX_MORE_OF(PendulumLogger)
{
    TALVEX_METHOD("Update", PendulumLogger_Update, kTalvexMethodPrivate);
}
