/*
 * Counts collision starts in hits and logs who hit whom, building the line from the names of both
 * game objects.
 */
#include "scripting/samples/HitReporter.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/String.h"

namespace
{
void HitReporter_OnCollisionEnter(HitReporter* self, KyrelEngine::Collision* collision)
{
    self->hits += 1;
    // A null collision, or one without a collider, leaves other null: the touch is still counted,
    // and the line ends in "nothing", as in "Ball hit nothing".
    KyrelEngine::Component* other = collision != nullptr ? static_cast<KyrelEngine::Component*>(collision->m_Collider) : nullptr;
    TalvexString* otherName =
        other != nullptr ? KyrelEngine::Object_get_name(KyrelEngine::Component_get_gameObject(other)) : TalvexStringNew("nothing");
    TalvexString* line = TalvexString_Concat(KyrelEngine::Object_get_name(KyrelEngine::Component_get_gameObject(self)),
                                             TalvexString_Concat(TalvexStringNew(" hit "), otherName));
    KyrelEngine::Debug_Log(line);
}
} // namespace

#include "HitReporter.talvex.h"

TALVEX_MORE_OF(HitReporter)
{
    TALVEX_METHOD("OnCollisionEnter", HitReporter_OnCollisionEnter, kTalvexMethodPrivate);
}
