#pragma once
// Ghost: one ghost visiting the room. InRoomGhost.loadGhost builds its object (a root with a
// capsule collider, an audio source and this component; the model and the act objects, the
// ghost's other figures, as children), fills its identity and calls initAction. Start takes the
// hit points, finds the player, hides every part, speaks, applies the talisman in force and starts
// the ghost's individual actions; Update moves, shows, fades, pulls and attacks; the room's tap
// handler lowers hp and calls tapAction; at 0 hit points Update banishes the ghost.
// The action record's switches, by what they do:
//   moveFlg wander, vibrationFlg another model, inCameraComeFlg chase once seen,
//   inCameraVibrationFlg another figure once seen, tapComeFlg chase once enraged,
//   tapVibrationFlg every tap enrages and shows its figure, tapRunFlg turn away once enraged,
//   lookAtFlg face the player after the first tap.
#include "game/Masters.h"
#include "game/UserData.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Physics.h"
#include "talvex/TalvexCoroutine.h"
#include "talvex/corlib/List.h"

struct DoorController;
struct Ghost_ActionRow;
struct Ghost_Pull;

struct Ghost : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED UserData* userData;
    TALVEX_NONSERIALIZED KyrelEngine::GameObject* player;
TALVEX_PUBLIC:
    TALVEX_NONSERIALIZED int32_t ghostId;
    TALVEX_NONSERIALIZED int32_t appearPointId;          // 1 to 7 are the door points
    TALVEX_NONSERIALIZED bool enraged;
    TALVEX_NONSERIALIZED bool clinging;                  // ghost 12: its angry chase stands right before the player
    TALVEX_NONSERIALIZED bool tapped;
    TALVEX_NONSERIALIZED bool seen;
    TALVEX_NONSERIALIZED bool waitingToShow;
    TALVEX_NONSERIALIZED TalvexString* modelName;
    TALVEX_NONSERIALIZED GhostData* ghostData;           // the shared records: changes last until the masters reload
    TALVEX_NONSERIALIZED GhostActionData* actionData;
    TALVEX_NONSERIALIZED KyrelEngine::GameObject* bodyObj;
    TALVEX_NONSERIALIZED TalvexString* actObjName;       // the child Update keeps shown
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED KyrelEngine::CharacterController* playerController;
TALVEX_PUBLIC:
    TALVEX_NONSERIALIZED float speed;
    TALVEX_NONSERIALIZED float alphaMax;
    TALVEX_NONSERIALIZED float alpha;
    TALVEX_NONSERIALIZED int32_t hp;
    TALVEX_NONSERIALIZED bool firstAppearance;
    TALVEX_NONSERIALIZED int32_t frameCount;
    TALVEX_NONSERIALIZED float playerDistance;
    TALVEX_NONSERIALIZED float attackTimer;
    TALVEX_NONSERIALIZED bool attackedOnce;
    TALVEX_NONSERIALIZED bool canAttack;
    TALVEX_NONSERIALIZED bool purging;                   // set by the room when it starts its banish
    TALVEX_NONSERIALIZED KyrelEngine::AudioSource* voice;
    TALVEX_NONSERIALIZED bool actsThisVisit;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED TalvexArrayOf<TalvexArrayOf<TalvexString*>*>* appearVoices;   // by ghost ID - 1
    TALVEX_NONSERIALIZED TalvexArrayOf<TalvexArrayOf<TalvexString*>*>* tapVoices;
    TALVEX_NONSERIALIZED TalvexArrayOf<TalvexArrayOf<TalvexString*>*>* angryTapVoices;
    // What the individual actions made outside the ghost (carriers, images): a banish that cuts
    // an action short removes them with the ghost.
    TALVEX_NONSERIALIZED TalvexList<KyrelEngine::GameObject*>* spawned;

    void ctor();
    void Start();
    void Update();
TALVEX_PUBLIC:
    void initAction();
    void actObjLoad(TalvexString* name);
    // Shows the child of that name and hides every other one.
    void changeActObject(TalvexString* name);
    // Sets the alpha of the colour of the renderers on the transform's direct children.
    static void setAlpha(KyrelEngine::Transform* transform, float alpha);
TALVEX_PRIVATE:
    void startPlayVoice();
    void ofudaEffect();
TALVEX_PUBLIC:
    void inCamAction();
    void tapAction();
TALVEX_PRIVATE:
    void OnDestroy();
TALVEX_UNLISTED:
    // The ghost's voice plays the clip when sound effects are on.
    void Speak(KyrelEngine::AudioClip* clip);
    // The individual actions: each a coroutine bound to the ghost (action 5 uses none of it).
    TalvexCoroutine individualAction1();
    TalvexCoroutine individualAction2();
    TalvexCoroutine individualAction2_x();
    TalvexCoroutine individualAction3();
    TalvexCoroutine individualAction4();
    TalvexCoroutine individualAction5();
    TalvexCoroutine individualAction6();
    TalvexCoroutine individualAction7();
    TalvexCoroutine individualAction8();
    TalvexCoroutine individualAction9();
    // Action 9's image: fades in over 0.5 s, stays 0.5 s, fades out over 1 s and goes.
    static TalvexCoroutine dispOMEN(KyrelEngine::GameObject* image);
    // The sound manager's clip of the key.
    static KyrelEngine::AudioClip* Clip(TalvexString* key);

    TALVEX_OBJECT(Ghost);

private:
    StoredData* Data();
    KyrelEngine::Transform* Transform();
    void SetChildrenAlpha(float alpha);
    KyrelEngine::Vector3 PlayerPosition();
    float YawToPlayer();
    void TurnToYaw(float yaw);
    void StartAction(const Ghost_ActionRow& row);
    void ChooseActions();
    void MakeEffect(const Ghost_Pull& pull);
    void PullPlayer();
    void Banish();
    void Wander();
    void Chase(GhostActionData* action);
    float ActionPlayerDistance();
    GhostActionData* ActionRecord();
    KyrelEngine::GameObject* ActionSpawn(KyrelEngine::Object* made);
    DoorController* ActionDoor();
    void ActionDoorVoice();
};
