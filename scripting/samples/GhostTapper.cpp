/*
 * Counts each OnMouseDown message in taps and logs the touched game object's name; the handler is
 * a free function, which TALVEX_MORE_OF binds to the message name at the end.
 */
#include "scripting/samples/GhostTapper.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/String.h"

namespace
{
void GhostTapper_OnMouseDown(GhostTapper* self)
{
    self->taps += 1;
    KyrelEngine::GameObject* gameObject = KyrelEngine::Component_get_gameObject(self);
    KyrelEngine::Debug_Log(TalvexString_Concat(TalvexStringNew("tapped "), KyrelEngine::Object_get_name(gameObject)));
}
} // namespace

#include "GhostTapper.talvex.h"

TALVEX_MORE_OF(GhostTapper)
{
    TALVEX_METHOD("OnMouseDown", GhostTapper_OnMouseDown, kTalvexMethodPrivate);
}
