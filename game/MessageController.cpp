#include "game/MessageController.h"
#include "game/UIMain.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

// The masters write a line break as this marker.
constexpr const char* kMessageLineBreakMarker = "[br]";
constexpr const char* kMessageLineBreak = "\n";

int32_t MessageController_Length(MessageController* self)
{
    return TalvexRef<TalvexString>(self->message)->length;
}
} // namespace

void MessageController_ctor(MessageController* self)
{
    self->cannottext = true;
}

void MessageController_show(MessageController* self, TalvexString* text, int32_t talker)
{
    UILabel_set_text(self->messageLabel, TalvexStringNew(""));
    self->currentLen = 0;
    self->ended = false;
    self->message = TalvexString_Replace(TalvexRef<TalvexString>(text).Get(), TalvexStringNew(kMessageLineBreakMarker), TalvexStringNew(kMessageLineBreak));
    MessageController_changeTalker(self, talker);
    KE::GameObject_SetActive(KE::Component_get_gameObject(self), true);
    UIMainStatics* hud = UIMain_Statics();
    if (!hud->BlackBgPanelOnce && hud->BlackBgPanelOff)
    {
        KE::GameObject_SetActive(TalvexRef<UIMain>(hud->instance)->BkPanel, false);
        hud->BlackBgPanelOff = false;
        hud->BlackBgPanelOnce = true;
    }
}

void MessageController_changeTalker(MessageController* self, int32_t talker)
{
    KE::GameObject* const marks[] = {self->talker01Obj, self->talker02Obj, self->talker03Obj, self->talker04Obj, self->talker05Obj};
    for (int32_t i = 0; i < 5; ++i)
        KE::GameObject_SetActive(marks[i], talker == i + 1);
}

void MessageController_hide(MessageController* self)
{
    KE::GameObject_SetActive(KE::Component_get_gameObject(self), false);
}

void MessageController_activeFrontTapPanel(MessageController* self, bool active)
{
    KE::GameObject_SetActive(self->frontTapPanel, active);
}

void MessageController_Update(MessageController* self)
{
    if (self->message == nullptr)
        return;
    const float deltaTime = TalvexICall::KyrelEngine_Time::get_deltaTime();
    self->tapInterval += deltaTime;
    self->intervalTime += deltaTime;
    if (self->intervalTime < kMessageTypeTick)
        return;
    self->intervalTime = 0.0f;
    if (self->currentLen < MessageController_Length(self))
    {
        UILabel_set_text(self->messageLabel, TalvexString_Substring(self->message, 0, self->currentLen + 1));
        self->currentLen += 1;
        self->ended = false;
    }
    else
        self->ended = true;
}

void MessageController_onClick(MessageController* self)
{
    if (self->tapInterval <= kMessageTapDebounce || self->message == nullptr)
        return;
    self->tapInterval = 0.0f;
    const int32_t length = MessageController_Length(self);
    if (self->currentLen < length && self->cannottext)
    {
        UILabel_set_text(self->messageLabel, self->message);
        self->currentLen = length + 1;
    }
    if (self->ended && self->cannottext && self->onReaded != nullptr)
        TalvexDelegateCall(self->onReaded, nullptr);
}

void MessageController_add_onReaded(MessageController* self, OnReadedDelegate* handler)
{
    self->onReaded = TalvexCast<OnReadedDelegate>(TalvexDelegateCombine(self->onReaded, handler));
}

void MessageController_remove_onReaded(MessageController* self, OnReadedDelegate* handler)
{
    self->onReaded = TalvexCast<OnReadedDelegate>(TalvexDelegateRemove(self->onReaded, handler));
}

namespace
{
void MessageController_Start(MessageController*) {}
} // namespace

using OnReadedDelegateMembers = TalvexDelegateMembers<OnReadedDelegate, void>;
TALVEX_CLASS(OnReadedDelegate, TalvexMulticastDelegate, "Assembly-CSharp", "", "MessageController+OnReadedDelegate", KyrelEngine::kSealedClass)
{
    TALVEX_DELEGATE_MEMBERS(OnReadedDelegateMembers);
}

TALVEX_CLASS(MessageController, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "MessageController", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(message, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(ended, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(messageLabel, kTalvexFieldPublic);
    TALVEX_FIELD(frontTapPanel, kTalvexFieldPublic);
    TALVEX_FIELD(talker01Obj, kTalvexFieldPublic);
    TALVEX_FIELD(talker02Obj, kTalvexFieldPublic);
    TALVEX_FIELD(talker03Obj, kTalvexFieldPublic);
    TALVEX_FIELD(talker04Obj, kTalvexFieldPublic);
    TALVEX_FIELD(talker05Obj, kTalvexFieldPublic);
    TALVEX_FIELD(cannottext, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(intervalTime, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(currentLen, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(tapInterval, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_FIELD(onReaded, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_CONSTRUCTOR(MessageController_ctor);
    TALVEX_METHOD("show", MessageController_show, kTalvexMethodPublic);
    TALVEX_METHOD("changeTalker", MessageController_changeTalker, kTalvexMethodPublic);
    TALVEX_METHOD("hide", MessageController_hide, kTalvexMethodPublic);
    TALVEX_METHOD("activeFrontTapPanel", MessageController_activeFrontTapPanel, kTalvexMethodPublic);
    TALVEX_METHOD("Start", MessageController_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", MessageController_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("onClick", MessageController_onClick, kTalvexMethodPublic);
    TALVEX_METHOD("add_onReaded", MessageController_add_onReaded, kTalvexMethodPublic);
    TALVEX_METHOD("remove_onReaded", MessageController_remove_onReaded, kTalvexMethodPublic);
}
