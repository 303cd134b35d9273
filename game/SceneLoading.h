#pragma once
// The two scene scripts that move the game between scenes. InitGame sits in the first scene:
// a tenth of a second after its start it loads the room scene. LoadScene leads a scene on to
// `Target`: after LoadTime (OnTimeLoad), on a press anywhere (OnScreenClickLoad) or on a click on
// its own object (OnClickLoad), but never while loading is blocked, for AllowTime seconds after
// its start. A timer that fires while blocked loads nothing, and nothing retries it.
#include "scripting/engine/KyrelEngine.h"
#include "talvex/TalvexCoroutine.h"

struct InitGame : KyrelEngine::TalvexBehaviour
{

TALVEX_PRIVATE:
    void Start();
    TalvexCoroutine initGame();
    TALVEX_OBJECT(InitGame);
};

struct LoadScene : KyrelEngine::TalvexBehaviour
{
    TalvexString* Target;
    bool OnClickLoad;
    bool OnScreenClickLoad;
    bool OnTimeLoad;
    float LoadTime;
    float AllowTime;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED bool allowed;

    void Start();
    void Update();
    void OnClick();
    void OnMouseUpAsButton();
    TalvexCoroutine AllowWait();
    TalvexCoroutine OnTimer();
TALVEX_PUBLIC:
    void _LoadScene();
    TALVEX_OBJECT(LoadScene);
};

// How long the first scene shows before the room loads, in seconds.
constexpr float kInitGameWaitSeconds = 0.1f;
