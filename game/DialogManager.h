#pragma once
// DialogManager: the dialog plugin's managed side, a behaviour on the object "DialogManager" that
// it makes on first use and keeps across scene loads. Each alert it opens keeps its callback
// under the alert's id until the plugin answers with the message OnSubmit (the callback gets
// true) or OnCancel (false), the id as text.
#include "scripting/engine/KyrelEngine.h"
#include "talvex/corlib/Delegates.h"
#include "talvex/corlib/Dictionary.h"

typedef TalvexAction1<bool> DialogCallback;

struct DialogManager : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED TalvexDictionary<int32_t, DialogCallback*>* callbacks;   // by alert id, until answered

    void Awake();
TALVEX_PUBLIC:
    TALVEX_GET static DialogManager* Instance();
    static void SetLabel(TalvexString* decide, TalvexString* cancel, TalvexString* close);
    // Each returns the alert's id.
    static int32_t ShowSubmitDialog(TalvexString* title, TalvexString* message, DialogCallback* callback);
    static int32_t ShowSelectDialog(TalvexString* title, TalvexString* message, DialogCallback* callback);
    void OnSubmit(TalvexString* idText);
    void OnCancel(TalvexString* idText);

    TALVEX_OBJECT(DialogManager);

private:
    void Answer(TalvexString* idText, bool decided);
    static int32_t Keep(int32_t id, DialogCallback* callback);
};

struct DialogManagerStatics
{
TALVEX_PRIVATE:
    DialogManager* instance;
};

// The object's name, which the plugin's answers are sent to.
extern const char* const kDialogManagerObjectName;
