// The HUD's side of the message panel: a read text, or a scenario timer running out, moves the
// scenario one step on.
#include "game/MessageController.h"
#include "game/UIMain.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

void UIMain_connectMessagePanel(UIMain* self)
{
    self->mc = KyrelEngine::GameObject_GetComponent<MessageController>(TalvexRef<KyrelEngine::GameObject>(self->messageArea).Get());
    const TalvexMethod* onReaded = TalvexClassGetMethodFromName(TalvexClassOf<UIMain>(), "onReaded", 0);
    MessageController_add_onReaded(TalvexRef<MessageController>(self->mc).Get(),
                                   TalvexCast<OnReadedDelegate>(TalvexDelegateNew(TalvexClassOf<OnReadedDelegate>(), self, onReaded)));
}

void UIMain_onReaded(UIMain* self)
{
    TalvexRef<StoredData>(TalvexRef<UserData>(self->userData)->data)->tutoProgress += 1;
    UIMain_Statics()->tutoFlg = true;
}

// Started on the HUD itself, so that a scene change cancels the pending advance with it.
TalvexCoroutine UIMain_WaitTime(UIMain* self, float seconds)
{
    co_yield KyrelEngine::WaitForSeconds_New(seconds);
    UIMain_onReaded(self);
}
