#pragma once
// ActivateTrigger: when a collider enters its object's trigger, performs one action on a target
// (its own game object when none is set), once the entries have counted down to 0 or on every
// entry: pass the trigger on by message, replace the target with a prefab's instance, activate
// or deactivate it, enable a component, or play its animation.
#include "scripting/engine/KyrelEngine.h"

enum ActivateTriggerMode : int32_t
{
    ActivateTriggerMode_Trigger = 0,
    ActivateTriggerMode_Replace = 1,
    ActivateTriggerMode_Activate = 2,
    ActivateTriggerMode_Enable = 3,
    ActivateTriggerMode_Animate = 4,
    ActivateTriggerMode_Deactivate = 5,
};
TALVEX_DECLARE_ENUM(ActivateTriggerMode, "ActivateTrigger+Mode");

struct ActivateTrigger : KyrelEngine::TalvexBehaviour
{
    ActivateTriggerMode action;
    KyrelEngine::Object* target;
    KyrelEngine::GameObject* source;   // the prefab Replace instantiates
    int32_t triggerCount;              // counted down by each entry; the action runs at 0
    bool repeatTrigger;                // the action runs on every entry

    void ctor();
TALVEX_PRIVATE:
    void DoActivateTrigger();
    void OnTriggerEnter(KyrelEngine::Collider* other);

    TALVEX_OBJECT(ActivateTrigger);
};
