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
    bool busy;              // a door process runs (taps and calls meanwhile are ignored)
    int32_t direction;      // the sense of the opening turn
    int32_t axis;           // 0: about the local y axis, else the local z axis
    int32_t soundSet;       // 0: the first pair of door clips, else the second
    float openTime;
    float cycles;
    float startDelay;
    float angle;            // how far the door is open
    TALVEX_OBJECT(DoorController);
};
void DoorController_ctor(DoorController* self);
void DoorController_Start(DoorController* self);
void DoorController_openAndClose(DoorController* self);
TalvexCoroutine DoorController_doorProcess(DoorController* self);

// On the room light's object: drives its Light.
struct LightEffect : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(LightEffect);
};
void LightEffect_powerOff(LightEffect* self);
void LightEffect_powerSave(LightEffect* self);
void LightEffect_powerOn(LightEffect* self);
void LightEffect_startPowerDown(LightEffect* self);
TalvexCoroutine LightEffect_powerDown(LightEffect* self);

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
    TALVEX_OBJECT(AppearBloodHand);
};
void AppearBloodHand_startHand(AppearBloodHand* self);
TalvexCoroutine AppearBloodHand_HandViewTime(AppearBloodHand* self);

// A blood prefab: waits, fades with all the room's blood and goes.
struct BloodEffect : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(BloodEffect);
};
void BloodEffect_Start(BloodEffect* self);
TalvexCoroutine BloodEffect_FadeOut(BloodEffect* self);

// Every object with the blood tag, taken once, loses 0.01 of alpha for 149 passes. An object
// another fade destroyed meanwhile is skipped, so each fade finishes.
TalvexCoroutine RoomPhenomena_BloodFade();

struct PhotoFrame : KyrelEngine::TalvexBehaviour
{
    float timer;            // seconds since the last change
    TalvexArrayOf<KyrelEngine::GameObject*>* pictures;
    int32_t index;          // the picture shown
    TALVEX_OBJECT(PhotoFrame);
};
void PhotoFrame_Start(PhotoFrame* self);
void PhotoFrame_Update(PhotoFrame* self);
void PhotoFrame_change(PhotoFrame* self);

// A thrown object: the room sets `trigger`; the animator's throw parameter starts the throw and
// the state `stateName` ends it.
struct PolternController : KyrelEngine::TalvexBehaviour
{
    TalvexString* stateName;
    bool trigger;
    KyrelEngine::Animator* animator;
    KyrelEngine::AnimatorStateInfo stateInfo;
    TALVEX_OBJECT(PolternController);
};
void PolternController_Start(PolternController* self);
void PolternController_Update(PolternController* self);

struct trashbag : KyrelEngine::TalvexBehaviour
{
    float timer;            // seconds left of the rustle
    TALVEX_OBJECT(trashbag);
};
void trashbag_startAnim(trashbag* self);
void trashbag_Update(trashbag* self);
