#pragma once
// The room's phenomena, each a small component on a room object or a prefab the room spawns:
// doors that swing open and shut, the room light's power cuts, blood hands and the blood fading
// away, picture frames changing their picture, thrown objects and the rustling trash bag. The
// room's phenomenon step, taps on room objects (by tag) and the ghosts' scenes start them.
#include "scripting/engine/Animator.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/TalvexCoroutine.h"

struct DoorController : KyrelEngine::TalvexBehaviour
{
    float speed;            // degrees per second
    TALVEX_NONSERIALIZED bool busy;              // a door process runs (taps and calls meanwhile are ignored)
    int32_t direction;      // the sense of the opening turn
    int32_t axis;           // 0: about the local y axis, else the local z axis
    int32_t soundSet;       // 0: the first pair of door clips, else the second
    float openTime;
    float cycles;
    float startDelay;
    TALVEX_NONSERIALIZED float angle;            // how far the door is open

    void ctor();
TALVEX_PRIVATE:
    void Start();
    TalvexCoroutine doorProcess();
TALVEX_PUBLIC:
    void openAndClose();
    TALVEX_OBJECT(DoorController);

private:
    void PlayClip(int32_t which);
    void Turn(float step);
};

// On the room light's object: drives its Light.
struct LightEffect : KyrelEngine::TalvexBehaviour
{

    void powerOff();
    void powerSave();
    void powerOn();
    void startPowerDown();
TALVEX_PRIVATE:
    TalvexCoroutine powerDown();
    TALVEX_OBJECT(LightEffect);

private:
    void Set(float intensity);
};

// The blood-hand prefab: six hands shown one after another, then the blood fades.
struct AppearBloodHand : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* hand0;     // before the six; not used
    KyrelEngine::GameObject* hand1;
    KyrelEngine::GameObject* hand2;
    KyrelEngine::GameObject* hand3;
    KyrelEngine::GameObject* hand4;
    KyrelEngine::GameObject* hand5;
    KyrelEngine::GameObject* hand6;

    void startHand();
TALVEX_PRIVATE:
    TalvexCoroutine HandViewTime();
    TALVEX_OBJECT(AppearBloodHand);

private:
    static void Show(KyrelEngine::GameObject* hand);
};

// A blood prefab: waits, fades with all the room's blood and goes.
struct BloodEffect : KyrelEngine::TalvexBehaviour
{

TALVEX_PRIVATE:
    void Start();
    TalvexCoroutine FadeOut();
    TALVEX_OBJECT(BloodEffect);
};

// Every object with the blood tag, taken once, loses 0.01 of alpha for 149 passes. An object
// another fade destroyed meanwhile is skipped, so each fade finishes.
TalvexCoroutine RoomPhenomena_BloodFade();

struct PhotoFrame : KyrelEngine::TalvexBehaviour
{
    TALVEX_NONSERIALIZED float timer;            // seconds since the last change
    TalvexArrayOf<KyrelEngine::GameObject*>* pictures;
    TALVEX_NONSERIALIZED int32_t index;          // the picture shown

TALVEX_PRIVATE:
    void Start();
    void Update();
TALVEX_PUBLIC:
    void change();
    TALVEX_OBJECT(PhotoFrame);

private:
    void Show();
};

// A thrown object: the room sets `trigger`; the animator's throw parameter starts the throw and
// the state `stateName` ends it.
struct PolternController : KyrelEngine::TalvexBehaviour
{
    TalvexString* stateName;
    TALVEX_NONSERIALIZED bool trigger;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED KyrelEngine::Animator* animator;
    TALVEX_NONSERIALIZED KyrelEngine::AnimatorStateInfo stateInfo;

    void Start();
    void Update();
    TALVEX_OBJECT(PolternController);
};

struct trashbag : KyrelEngine::TalvexBehaviour
{
    TALVEX_NONSERIALIZED float timer;            // seconds left of the rustle

    void startAnim();
TALVEX_PRIVATE:
    void Update();
    TALVEX_OBJECT(trashbag);
};
