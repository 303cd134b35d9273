#include "game/DialogManager.h"
#include <string>
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "substitutes/dialogs/Bindings/DialogCalls.h"
#include "talvex/corlib/Number.h"

const char* const kDialogManagerObjectName = "DialogManager";

namespace
{
DialogManagerStatics* DialogManagerStaticsOf()
{
    return TalvexStaticsOf<DialogManagerStatics, DialogManager>();
}

void DialogManager_Awake(DialogManager* self)
{
    self->callbacks = TalvexDictionary_New<int32_t, DialogCallback*>();
}

int32_t DialogManager_Keep(int32_t id, DialogCallback* callback)
{
    DialogManager* manager = DialogManager_get_Instance();
    if (callback != nullptr)
        TalvexDictionary_set_Item(manager->callbacks, id, callback);
    return id;
}

// Calls and drops the callback of the answered alert.
void DialogManager_Answer(DialogManager* self, TalvexString* idText, bool decided)
{
    int32_t id = 0;
    DialogCallback* callback = nullptr;
    if (idText == nullptr || !TalvexInt32_TryParse(idText, id) || !TalvexDictionary_TryGetValue(self->callbacks, id, callback))
    {
        KyrelEngine::Debug_Log(TalvexStringNew(("DialogManager: no callback for dialog " + (idText != nullptr ? TalvexStringToUtf8(idText) : std::string())).c_str()));
        return;
    }
    TalvexDictionary_Remove(self->callbacks, id);
    TalvexAction_Invoke(callback, decided);
}
} // namespace

DialogManager* DialogManager_get_Instance()
{
    DialogManagerStatics* statics = DialogManagerStaticsOf();
    if (!KyrelEngine::Object_op_Implicit(statics->instance))
    {
        KyrelEngine::GameObject* holder = KyrelEngine::GameObject_New(TalvexStringNew(kDialogManagerObjectName));
        KyrelEngine::Object_DontDestroyOnLoad(holder);
        statics->instance = KyrelEngine::GameObject_AddComponent<DialogManager>(holder);
        if (statics->instance->callbacks == nullptr)
            DialogManager_Awake(statics->instance);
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

void DialogManager_OnSubmit(DialogManager* self, TalvexString* idText) { DialogManager_Answer(self, idText, true); }
void DialogManager_OnCancel(DialogManager* self, TalvexString* idText) { DialogManager_Answer(self, idText, false); }

TALVEX_CLASS(DialogManager, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "DialogManager", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(callbacks, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_STATIC_FIELDS(DialogManagerStatics);
    TALVEX_STATIC_FIELD(DialogManagerStatics, instance, kTalvexFieldPrivate);
    TALVEX_METHOD("Awake", DialogManager_Awake, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("get_Instance", DialogManager_get_Instance, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("SetLabel", DialogManager_SetLabel, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ShowSubmitDialog", DialogManager_ShowSubmitDialog, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ShowSelectDialog", DialogManager_ShowSelectDialog, kTalvexMethodPublic);
    TALVEX_METHOD("OnSubmit", DialogManager_OnSubmit, kTalvexMethodPublic);
    TALVEX_METHOD("OnCancel", DialogManager_OnCancel, kTalvexMethodPublic);
}
