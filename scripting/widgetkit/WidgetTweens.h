#pragma once
// The kit's position and scale tweens: like TweenAlpha they run while enabled, from `from` to
// `to` (the local position or scale) over `duration` seconds of game time, linearly; at the end
// they set `to`, switch themselves off and send `callWhenFinished` by name (when set) to
// `eventReceiver`, or to their own object when it is null. Enabling a finished tween starts it
// again; `from` may change while it runs.
#include "scripting/widgetkit/WidgetKit.h"

struct TweenPosition : UITweener
{
    KyrelEngine::Vector3 from;
    KyrelEngine::Vector3 to;
    KyrelEngine::GameObject* eventReceiver;
    TalvexString* callWhenFinished;
    TALVEX_OBJECT(TweenPosition);
};

struct TweenScale : UITweener
{
    KyrelEngine::Vector3 from;
    KyrelEngine::Vector3 to;
    KyrelEngine::GameObject* eventReceiver;
    TalvexString* callWhenFinished;
    TALVEX_OBJECT(TweenScale);
};
