/*
 * Opens dialogs through DialogManager and supplies the callback each one needs. A notice gets a
 * shared callback that does nothing; a question gets a new answer object that remembers whom to
 * message, and its callback sends that message whichever button was pressed. Labels are set just
 * before each dialog is shown.
 */
#include "game/DialogHelper.h"
#include "game/DialogManager.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/corlib/String.h"
#include "talvex/TalvexMembers.h"

// The answer of one question: the object and the message it sends.
struct DialogHelperAnswer : TalvexObject
{
    KyrelEngine::GameObject* target;
    TalvexString* method;
    TALVEX_NAMED("DialogHelper+Answer");
    TALVEX_NOT_PUBLIC;
    TALVEX_SEALED;
    TALVEX_OBJECT(DialogHelperAnswer);

private:
TALVEX_PUBLIC:
    void Answer(bool);
};

struct DialogHelperStatics
{
    DialogCallback* doNothing;   // the notice's callback, made once
};

void DialogHelper::DoNothing(bool) {}

void DialogHelperAnswer::Answer(bool)
{
    // The question returns at once, so the target may be destroyed before the answer comes; then
    // nothing is sent.
    if (KyrelEngine::Alive(target))
        target->SendMessage(method);
}

namespace
{
DialogCallback* DialogHelper_Callback(TalvexObject* target, TalvexClass* klass, const char* method)
{
    // The method is looked up by name with one parameter, so the strings passed here must match
    // the registered method names.
    return static_cast<DialogCallback*>(TalvexDelegateNew(TalvexClassOf<DialogCallback>(), target, TalvexClassGetMethodFromName(klass, method, 1)));
}
} // namespace

void DialogHelper::Show(TalvexString* message, TalvexString* title, TalvexString* button)
{
    DialogHelperStatics* statics = TalvexStaticsOf<DialogHelperStatics, DialogHelper>();
    if (statics->doNothing == nullptr)
        statics->doNothing = DialogHelper_Callback(nullptr, TalvexClassOf<DialogHelper>(), "DoNothing");
    DialogManager::SetLabel(button, TalvexString::Empty(), button);
    DialogManager::ShowSubmitDialog(title, message, statics->doNothing);
}

void DialogHelper::YesNo(TalvexString* message, TalvexString* title, KyrelEngine::GameObject* target, TalvexString* method, TalvexString* yes,
                         TalvexString* no)
{
    // A new object per question keeps the target and message of two open questions apart.
    DialogHelperAnswer* answer = TalvexNew<DialogHelperAnswer>();
    answer->target = target;
    answer->method = method;
    DialogManager::SetLabel(yes, no, yes);
    DialogManager::ShowSelectDialog(title, message, DialogHelper_Callback(answer, TalvexClassOf<DialogHelperAnswer>(), "Answer"));
}

#include "DialogHelper.talvex.h"

TALVEX_SCRIPT_CLASS(DialogHelper, TalvexObject)
{
    TALVEX_STATIC_FIELDS(DialogHelperStatics);
    TALVEX_STATIC_FIELD(DialogHelperStatics, doNothing, kTalvexFieldPrivate);
    TALVEX_STATIC_METHODS(kTalvexMethodPrivate, DoNothing);
    TALVEX_STATIC_METHODS(kTalvexMethodPublic, Show, YesNo);
}
