#include "game/DialogManager.h"
#include <string>
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "substitutes/dialogs/Bindings/DialogCalls.h"
#include "talvex/corlib/Number.h"

namespace KE = KyrelEngine;

const char* const kDialogManagerObjectName = "DialogManager";

namespace
{
DialogManagerStatics* DialogManagerStaticsOf()
{
    return TalvexStaticsOf<DialogManagerStatics, DialogManager>();
}
} // namespace

void DialogManager::Awake()
{
    callbacks = TalvexDictionary_New<int32_t, DialogCallback*>();
}

namespace
{
int32_t DialogManager_Keep(int32_t id, DialogCallback* callback)
{
    DialogManager* manager = DialogManager_get_Instance();
    if (callback != nullptr)
        manager->callbacks->set_Item(id, callback);
    return id;
}
} // namespace

// Calls and drops the callback of the answered alert.
void DialogManager::Answer(TalvexString* idText, bool decided)
{
    int32_t id = 0;
    DialogCallback* callback = nullptr;
    if (idText == nullptr || !TalvexInt32_TryParse(idText, id) || !TalvexDictionary_TryGetValue(callbacks, id, callback))
    {
        KE::Debug::Log(("DialogManager: no callback for dialog " + (idText != nullptr ? TalvexStringToUtf8(idText) : std::string())).c_str());
        return;
    }
    callbacks->Remove(id);
    TalvexAction_Invoke(callback, decided);
}

DialogManager* DialogManager_get_Instance()
{
    DialogManagerStatics* statics = DialogManagerStaticsOf();
    if (!KyrelEngine::Object_op_Implicit(statics->instance))
    {
        auto holder = KE::GameObject::New(kDialogManagerObjectName);
        KE::Object::DontDestroyOnLoad(holder);
        statics->instance = holder->AddComponent<DialogManager>();
        if (statics->instance->callbacks == nullptr)
            statics->instance->Awake();
    }
    return statics->instance;
}

void DialogManager_SetLabel(TalvexString* decide, TalvexString* cancel, TalvexString* close)
{
    TalvexICall::DialogManager::_SetLabel(decide, cancel, close);
}

int32_t DialogManager_ShowSubmitDialog(TalvexString* title, TalvexString* message, DialogCallback* callback)
{
    DialogManager_get_Instance();
    return DialogManager_Keep(TalvexICall::DialogManager::_ShowSubmitDialog(title, message), callback);
}

int32_t DialogManager_ShowSelectDialog(TalvexString* title, TalvexString* message, DialogCallback* callback)
{
    DialogManager_get_Instance();
    return DialogManager_Keep(TalvexICall::DialogManager::_ShowSelectDialog(title, message), callback);
}

void DialogManager::OnSubmit(TalvexString* idText) { Answer(idText, true); }
void DialogManager::OnCancel(TalvexString* idText) { Answer(idText, false); }

TALVEX_CLASS(DialogManager, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "DialogManager", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(callbacks, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_STATIC_FIELDS(DialogManagerStatics);
    TALVEX_STATIC_FIELD(DialogManagerStatics, instance, kTalvexFieldPrivate);
    TALVEX_METHOD("Awake", DialogManager::Awake, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("get_Instance", DialogManager_get_Instance, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SetLabel", DialogManager_SetLabel, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ShowSubmitDialog", DialogManager_ShowSubmitDialog, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ShowSelectDialog", DialogManager_ShowSelectDialog, kTalvexMethodPublic);
    TALVEX_METHODS(kTalvexMethodPublic, OnSubmit, OnCancel);
}
