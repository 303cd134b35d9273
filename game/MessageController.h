#pragma once
// MessageController: the talk panel of the room and exchange screens. `show` starts a text,
// which Update types out one character per 0.045 s tick (at most one a frame); the mark of its
// talker (1 to 5) shows beside it. A tap on the panel (onClick, wired to the panel's tap area)
// shows the rest of a text still typing, and on a text already whole raises onReaded; taps
// closer than 0.1 s to the last one count for nothing, and while `cannottext` is false taps
// only restart that wait. The first text shown after the scenario asked for it hides the room's
// fade panel, once a run.
#include "scripting/engine/KyrelEngine.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "talvex/TalvexMemberForms.h"
#include "talvex/corlib/Delegates.h"

// MessageController.OnReadedDelegate: no arguments, no result; subscribers run in the order added.
struct OnReadedDelegate : TalvexMulticastDelegate
{
    using TalvexInvoke = void();
    TALVEX_OBJECT(OnReadedDelegate);
};

struct MessageController : KyrelEngine::TalvexBehaviour
{
    TALVEX_NONSERIALIZED TalvexString* message;
    TALVEX_NONSERIALIZED bool ended;
    UILabel* messageLabel;
    KyrelEngine::GameObject* frontTapPanel;
    KyrelEngine::GameObject* talker01Obj;
    KyrelEngine::GameObject* talker02Obj;
    KyrelEngine::GameObject* talker03Obj;
    KyrelEngine::GameObject* talker04Obj;
    KyrelEngine::GameObject* talker05Obj;
    TALVEX_NONSERIALIZED bool cannottext;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED float intervalTime;
    TALVEX_NONSERIALIZED int32_t currentLen;
    TALVEX_NONSERIALIZED float tapInterval;
    TALVEX_NONSERIALIZED OnReadedDelegate* onReaded;

    void ctor();
TALVEX_PUBLIC:
    void show(TalvexString* text, int32_t talker);
    void changeTalker(int32_t talker);
    void hide();
    void activeFrontTapPanel(bool active);
    void onClick();
    TALVEX_EVENT(onReaded)

    TALVEX_OBJECT(MessageController);

private:
    int32_t Length();
TALVEX_PRIVATE:
    void Start();
    void Update();
};

// One character is typed per tick; taps within the debounce of the last accepted one are ignored.
constexpr float kMessageTypeTick = 0.045f;
constexpr float kMessageTapDebounce = 0.1f;
