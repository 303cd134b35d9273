/*
 * Counts trigger entries and, when one is due, resolves the target to a game object and, where it
 * has one, a behaviour, then carries out the chosen action on them.
 */
#include "game/standard-assets/utility/ActivateTrigger.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/Animation.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

void ActivateTrigger::ctor()
{
    action = ActivateTriggerMode_Activate;
    triggerCount = 1;
}

void ActivateTrigger::DoActivateTrigger()
{
    // With a count of 3 the third entry acts and later ones go below 0 and do nothing; a count
    // starting at 0 becomes -1 and does not act, unless repeatTrigger is set.
    triggerCount -= 1;
    if (triggerCount != 0 && !repeatTrigger)
        return;
    Object* current = Alive(target) ? target : static_cast<Object*>(this->gameObject());
    // A behaviour as target stands for its own game object, yet stays at hand for Enable.
    Behaviour* behaviour = TalvexAs<Behaviour>(current);
    GameObject* gameObject = TalvexAs<GameObject>(current);
    if (behaviour != nullptr)
        gameObject = behaviour->gameObject();
    // A target of another kind leaves no game object: the actions on one raise.
    auto required = [gameObject] { return Required(gameObject); };
    switch (action)
    {
    case ActivateTriggerMode_Trigger:
        required()->BroadcastMessage(kTriggerMessage);
        break;
    case ActivateTriggerMode_Replace:
        // Without a live source the target is kept rather than destroyed with nothing in its
        // place.
        if (Alive(source))
        {
            Transform* transform = required()->transform();
            Object::Instantiate(source, transform->position(), transform->rotation());
            Object::DestroyObject(gameObject);
        }
        break;
    case ActivateTriggerMode_Activate:
        required()->set_active(true);
        break;
    case ActivateTriggerMode_Enable:
        // A plain game object, including the default one, has nothing to enable here.
        if (behaviour != nullptr)
            behaviour->set_enabled(true);
        break;
    case ActivateTriggerMode_Animate:
        Required(required()->animation())->Play();
        break;
    case ActivateTriggerMode_Deactivate:
        required()->set_active(false);
        break;
    }
}

void ActivateTrigger::OnTriggerEnter(Collider*) { DoActivateTrigger(); }

#include "ActivateTrigger.talvex.h"
