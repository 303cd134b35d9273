#pragma once
// DialogHelper: a one-button notice, and a yes-or-no question whose answer (either button) sends
// a message to an object, over the dialog plugin. Both return at once.
#include "scripting/engine/KyrelEngine.h"

struct DialogHelper : TalvexObject
{
    static void Show(TalvexString* message, TalvexString* title, TalvexString* button);
    static void YesNo(TalvexString* message, TalvexString* title, KyrelEngine::GameObject* target, TalvexString* method, TalvexString* yes,
                      TalvexString* no);

    TALVEX_OBJECT(DialogHelper);

private:
    static void DoNothing(bool);
};
