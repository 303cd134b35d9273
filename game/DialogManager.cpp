/*
 * Pairs each alert opened by the plugin with its callback, by the alert's id. A show call makes
 * sure the manager object exists, opens the alert and stores the callback; the answer comes back
 * as a text id, which finds, removes and invokes that callback.
 */
#include "game/DialogManager.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "substitutes/dialogs/Bindings/DialogCalls.h"
#include "talvex/corlib/Number.h"

namespace KE = KyrelEngine;

const char* const kDialogManagerObjectName = "DialogManager";

void DialogManager::Awake()
{
    callbacks = TalvexDictionary_New<int32_t, DialogCallback*>();
}

int32_t DialogManager::Keep(int32_t id, DialogCallback* callback)
{
    DialogManager* manager = Instance();
    // Without a callback nothing is stored, and a later answer to that id ends in the log line of
    // Answer.
    if (callback != nullptr)
        manager->callbacks->set_Item(id, callback);
    return id;
}

// Calls and drops the callback of the answered alert.
void DialogManager::Answer(TalvexString* idText, bool decided)
{
    int32_t id = 0;
    DialogCallback* callback = nullptr;
    if (idText == nullptr || !TalvexInt32_TryParse(idText, id) || !callbacks->TryGetValue(id, callback))
    {
        KE::Debug::Log(TalvexStr("DialogManager: no callback for dialog ", idText));
        return;
    }
    // Removed before the call, so a second answer for this id finds nothing, even if the callback
    // itself leads to one.
    callbacks->Remove(id);
    TalvexAction_Invoke(callback, decided);
}

DialogManager* DialogManager::Instance()
{
    DialogManagerStatics* statics = TalvexStaticsOf<DialogManagerStatics, DialogManager>();
    if (!KE::Alive(statics->instance))
    {
        auto holder = KE::GameObject::New(kDialogManagerObjectName);
        KE::Object::DontDestroyOnLoad(holder);
        statics->instance = holder->AddComponent<DialogManager>();
        // Makes the map here if Awake has not run by the time AddComponent returns, since Keep
        // uses it straight away.
        if (statics->instance->callbacks == nullptr)
            statics->instance->Awake();
    }
    return statics->instance;
}

void DialogManager::SetLabel(TalvexString* decide, TalvexString* cancel, TalvexString* close)
{
    TalvexICall::DialogManager::_SetLabel(decide, cancel, close);
}

int32_t DialogManager::ShowSubmitDialog(TalvexString* title, TalvexString* message, DialogCallback* callback)
{
    // The object must exist before the alert opens, as the answer is sent to it by name.
    Instance();
    return Keep(TalvexICall::DialogManager::_ShowSubmitDialog(title, message), callback);
}

int32_t DialogManager::ShowSelectDialog(TalvexString* title, TalvexString* message, DialogCallback* callback)
{
    Instance();
    return Keep(TalvexICall::DialogManager::_ShowSelectDialog(title, message), callback);
}

void DialogManager::OnSubmit(TalvexString* idText) { Answer(idText, true); }
void DialogManager::OnCancel(TalvexString* idText) { Answer(idText, false); }

#include "DialogManager.talvex.h"
