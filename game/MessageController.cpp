/*
 * Types a message onto a label and reports the tap that comes after it. show puts currentLen back
 * to 0, Update advances it by one per tick and sets ended on the tick after the last character,
 * and onClick acts on both. Neither timer runs before the first show, since Update returns while
 * message is null.
 */
#include "game/MessageController.h"
#include "game/UIMain.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

// The masters write a line break as this marker.
constexpr const char* kMessageLineBreakMarker = "[br]";
constexpr const char* kMessageLineBreak = "\n";
} // namespace

int32_t MessageController::Length()
{
    return TalvexPtr(message)->length;
}

void MessageController::ctor()
{
    cannottext = true;
}

void MessageController::show(TalvexString* text, int32_t talker)
{
    messageLabel->set_text("");
    currentLen = 0;
    ended = false;
    message = text->Replace(kMessageLineBreakMarker, kMessageLineBreak);
    changeTalker(talker);
    gameObject()->SetActive(true);
    UIMainStatics* hud = UIMain::Statics();
    // BlackBgPanelOff asks for the hiding and BlackBgPanelOnce bars a second one, so a later
    // request changes nothing here.
    if (!hud->BlackBgPanelOnce && hud->BlackBgPanelOff)
    {
        TalvexPtr(hud->instance)->BkPanel->SetActive(false);
        hud->BlackBgPanelOff = false;
        hud->BlackBgPanelOnce = true;
    }
}

void MessageController::changeTalker(int32_t talker)
{
    KE::GameObject* const marks[] = {talker01Obj, talker02Obj, talker03Obj, talker04Obj, talker05Obj};
    for (int32_t i = 0; i < 5; ++i)
        marks[i]->SetActive(talker == i + 1);
}

void MessageController::hide()
{
    gameObject()->SetActive(false);
}

void MessageController::activeFrontTapPanel(bool active)
{
    frontTapPanel->SetActive(active);
}

void MessageController::Update()
{
    if (message == nullptr)
        return;
    const float deltaTime = KE::Time::deltaTime();
    tapInterval += deltaTime;
    intervalTime += deltaTime;
    if (intervalTime < kMessageTypeTick)
        return;
    intervalTime = 0.0f;
    // A text of three characters shows 1, 2 and 3 of them on three ticks; the fourth tick finds
    // currentLen at 3 and sets ended.
    if (currentLen < Length())
    {
        messageLabel->set_text(message->Substring(0, currentLen + 1));
        currentLen += 1;
        ended = false;
    }
    else
        ended = true;
}

void MessageController::onClick()
{
    if (tapInterval <= kMessageTapDebounce || message == nullptr)
        return;
    tapInterval = 0.0f;
    const int32_t length = Length();
    if (currentLen < length && cannottext)
    {
        messageLabel->set_text(message);
        // At or past the length Update types no more. ended is still false here, so this tap does
        // not raise onReaded; one after the next tick can.
        currentLen = length + 1;
    }
    if (ended && cannottext && onReaded != nullptr)
        TalvexDelegateCall(onReaded, nullptr);
}

void MessageController::Start() {}

using OnReadedDelegateMembers = TalvexDelegateMembers<OnReadedDelegate, void>;
TALVEX_CLASS(OnReadedDelegate, TalvexMulticastDelegate, "Assembly-CSharp", "", "MessageController+OnReadedDelegate", KyrelEngine::kSealedClass)
{
    TALVEX_DELEGATE_MEMBERS(OnReadedDelegateMembers);
}

#include "MessageController.talvex.h"
