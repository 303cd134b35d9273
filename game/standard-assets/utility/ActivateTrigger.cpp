#include "game/standard-assets/utility/ActivateTrigger.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/Animation.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

void ActivateTrigger_ctor(ActivateTrigger* self)
{
    self->action = ActivateTriggerMode_Activate;
    self->triggerCount = 1;
}

void ActivateTrigger_DoActivateTrigger(ActivateTrigger* self)
{
    self->triggerCount -= 1;
    if (self->triggerCount != 0 && !self->repeatTrigger)
        return;
    Object* current = Object_op_Inequality(self->target, nullptr) ? self->target : static_cast<Object*>(Component_get_gameObject(self));
    Behaviour* behaviour = TalvexAs<Behaviour>(current);
    GameObject* gameObject = TalvexAs<GameObject>(current);
    if (behaviour != nullptr)
        gameObject = Component_get_gameObject(behaviour);
    // A target of another kind leaves no game object: the actions on one raise.
    auto required = [gameObject] { return Required(gameObject); };
    switch (self->action)
    {
    case ActivateTriggerMode_Trigger:
        GameObject_BroadcastMessage(required(), Text(kTriggerMessage));
        break;
    case ActivateTriggerMode_Replace:
        if (Object_op_Inequality(self->source, nullptr))
        {
            Transform* transform = GameObject_get_transform(required());
            Object_Instantiate(self->source, Transform_get_position(transform), Transform_get_rotation(transform));
            Object_DestroyObject(gameObject);
        }
        break;
    case ActivateTriggerMode_Activate:
        GameObject_set_active(required(), true);
        break;
    case ActivateTriggerMode_Enable:
        if (behaviour != nullptr)
            Behaviour_set_enabled(behaviour, true);
        break;
    case ActivateTriggerMode_Animate:
        Animation_Play(Required(static_cast<Animation*>(GameObject_get_animation(required()))));
        break;
    case ActivateTriggerMode_Deactivate:
        GameObject_set_active(required(), false);
        break;
    }
}

void ActivateTrigger_OnTriggerEnter(ActivateTrigger* self, Collider*) { ActivateTrigger_DoActivateTrigger(self); }

TALVEX_ENUM_CLASS(ActivateTriggerMode, KYREL_MAIN_SCRIPT_IMAGE, "", "ActivateTrigger+Mode")

TALVEX_CLASS(ActivateTrigger, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "", "ActivateTrigger", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(action, kTalvexFieldPublic);
    TALVEX_FIELD(target, kTalvexFieldPublic);
    TALVEX_FIELD(source, kTalvexFieldPublic);
    TALVEX_FIELD(triggerCount, kTalvexFieldPublic);
    TALVEX_FIELD(repeatTrigger, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(ActivateTrigger_ctor);
    TALVEX_METHOD("DoActivateTrigger", ActivateTrigger_DoActivateTrigger, kTalvexMethodPrivate);
    TALVEX_METHOD("OnTriggerEnter", ActivateTrigger_OnTriggerEnter, kTalvexMethodPrivate);
}
