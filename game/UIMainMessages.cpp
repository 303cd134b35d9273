// The HUD's side of the message panel: a read text, or a scenario timer running out, moves the
// scenario one step on.
#include "game/MessageController.h"
#include "game/UIMain.h"
#include "scripting/engine/ScriptMembers.h"

void UIMain::connectMessagePanel()
{
    mc = TalvexPtr(messageArea)->GetComponent<MessageController>();
    TalvexPtr(mc)->add_onReaded(TalvexHandler<&UIMain::onReaded>(this));
}

void UIMain::onReaded()
{
    TalvexPtr(TalvexPtr(userData)->data)->tutoProgress += 1;
    UIMain::Statics()->tutoFlg = true;
}

// Started on the HUD itself, so that a scene change cancels the pending advance with it.
TalvexCoroutine UIMain::WaitTime(float seconds)
{
    co_yield KyrelEngine::WaitForSeconds::New(seconds);
    onReaded();
}
