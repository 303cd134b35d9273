// The exchange screen's part of the screen switches: its script is switched by name until the
// exchange screen brings its own (then its set-up and first message move there).
#include "game/RoomModes.h"
#include "game/Main.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

void UIExchange_setEnabled(KyrelEngine::Camera* screen, bool enabled)
{
    KyrelEngine::Component* script = KyrelEngine::Component_GetComponent(screen, TalvexStringNew("UIExchange"));
    if (script != nullptr)
        KyrelEngine::Behaviour_set_enabled(static_cast<KyrelEngine::Behaviour*>(script), enabled);
}

void UIExchange_enterScreen(KyrelEngine::Camera*) {}

void UIExchange_firstMessage(KyrelEngine::Camera*) {}
