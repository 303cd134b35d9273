#include "game/DialogHelper.h"
#include "game/DialogManager.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/corlib/String.h"

// The answer of one question: the object and the message it sends.
struct DialogHelperAnswer : TalvexObject
{
    KyrelEngine::GameObject* target;
    TalvexString* method;
    TALVEX_OBJECT(DialogHelperAnswer);

private:
    void Answer(bool);
};

struct DialogHelper : TalvexObject { TALVEX_OBJECT(DialogHelper); };
struct DialogHelperStatics
{
    DialogCallback* doNothing;   // the notice's callback, made once
};

namespace
{
void DialogHelper_DoNothing(bool) {}
} // namespace

void DialogHelperAnswer::Answer(bool)
{
    if (KyrelEngine::Object_op_Implicit(target))
        target->SendMessage(method);
}

namespace
{
DialogCallback* DialogHelper_Callback(TalvexObject* target, TalvexClass* klass, const char* method)
{
    return static_cast<DialogCallback*>(TalvexDelegateNew(TalvexClassOf<DialogCallback>(), target, TalvexClassGetMethodFromName(klass, method, 1)));
}
} // namespace

void DialogHelper_Show(TalvexString* message, TalvexString* title, TalvexString* button)
{
    DialogHelperStatics* statics = TalvexStaticsOf<DialogHelperStatics, DialogHelper>();
    if (statics->doNothing == nullptr)
        statics->doNothing = DialogHelper_Callback(nullptr, TalvexClassOf<DialogHelper>(), "DoNothing");
    DialogManager_SetLabel(button, TalvexString_Empty(), button);
    DialogManager_ShowSubmitDialog(title, message, statics->doNothing);
}

void DialogHelper_YesNo(TalvexString* message, TalvexString* title, KyrelEngine::GameObject* target, TalvexString* method,
                        TalvexString* yes, TalvexString* no)
{
    DialogHelperAnswer* answer = TalvexNew<DialogHelperAnswer>(TalvexClassOf<DialogHelperAnswer>());
    answer->target = target;
    answer->method = method;
    DialogManager_SetLabel(yes, no, yes);
    DialogManager_ShowSelectDialog(title, message, DialogHelper_Callback(answer, TalvexClassOf<DialogHelperAnswer>(), "Answer"));
}

TALVEX_CLASS(DialogHelperAnswer, TalvexObject, "Assembly-CSharp", "", "DialogHelper+Answer", kTalvexTypeAttrSealed)
{
    TALVEX_FIELDS(kTalvexFieldPublic, target, method);
    TALVEX_METHOD("Answer", DialogHelperAnswer::Answer, kTalvexMethodPublic);
}

TALVEX_CLASS(DialogHelper, TalvexObject, "Assembly-CSharp", "", "DialogHelper", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(DialogHelperStatics);
    TALVEX_STATIC_FIELD(DialogHelperStatics, doNothing, kTalvexFieldPrivate);
    TALVEX_STATIC_METHOD("DoNothing", DialogHelper_DoNothing, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("Show", DialogHelper_Show, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("YesNo", DialogHelper_YesNo, kTalvexMethodPublic);
}
