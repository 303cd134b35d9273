#pragma once
// The first-appearance scenes: one component per ghost (FirstGhostAction1 to 35) on a prefab of
// its own. Instantiating the prefab plays the scene: Start finds the player and the three
// interface objects and hides the interface, and movieMain runs the member's list of steps
// through one step player (FirstScene_Play): tweens, sounds, lights, waits, and at the end the
// player placed, the interface shown, the room given back and the instance destroyed.
#include <cstdint>
#include <initializer_list>
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/TalvexCoroutine.h"

// ---- Steps ----

enum SceneStepKind : uint8_t
{
    kSceneWait,             // time
    kSceneNextFrame,
    kSceneMove,             // target, axes, time, ease, local
    kSceneRotate,
    kSceneScale,
    kSceneShakePosition,
    kSceneShakeRotation,
    kSceneLook,             // target at the other's position, time, ease
    kScenePlay,             // target: a sound holder
    kSceneStop,
    kSceneShow,
    kSceneHide,
    kSceneVibrate,
    kSceneLight,            // the room light's intensity (value 0)
    kSceneLightEffect,      // other: a SceneLightOp on the room light's LightEffect
    kSceneDoor,             // the room door's speed, open time and cycles (values), then openAndClose
    kSceneSpawn,            // the phenomenon prefab, where the prefab stands
    kScenePlacePlayer,      // at the scene camera's position, then its rotation
    kSceneLevelPlayer,      // keep only the player's heading
    kScenePosition,         // target's world position (values)
    kSceneEuler,            // target's world rotation from Euler angles (values)
    kSceneDestroy,
    kSceneColliders,        // target: a pair of room objects; other: 1 on, 0 off
    kSceneFadeIn,           // target: the figure whose material fades in, ten steps of 0.07 s
    kSceneOmenShower,       // other: how many images; values[0]: their scale
    kSceneEnd,
};

// What a step acts on: the scene's own objects, then room objects found by name when it runs.
enum SceneTarget : int8_t
{
    kSceneCamera,
    kFigure1,
    kFigure2,
    kFigure3,
    kProp,
    kSound1,
    kSound2,
    kSound3,
    kSound4,
    kSound5,
    kSound6,
    kScenePlayer,           // the transform of the player's character controller
    kRoomLight,
    kTurningObject,
    kRoomDoor,
    kSixthDoor,
    kHiddenObject,
    kBlockedObjects,        // scene 20's pair
    kColliderObjects,       // scene 33's pair
    kSceneTargetCount,
};
constexpr SceneTarget kFigure = kFigure1;

enum SceneLightOp : int8_t
{
    kPowerOn,
    kPowerOff,
    kPowerSave,
    kStartPowerDown,
};

// Eases: the kit's enumeration values; none given means the kit's default.
constexpr int8_t kEaseLinear = 21;
constexpr int8_t kEaseInQuad = 0;
constexpr int8_t kEaseDefault = -1;

// The axes a move, turn, scale or shake gives (bit 1 x, 2 y, 4 z); the others keep their value.
struct SceneAxes
{
    uint8_t mask;
    float values[3];
};

struct SceneStep
{
    SceneStepKind kind;
    int8_t target;
    int8_t other;
    int8_t ease;
    bool local;
    SceneAxes axes;
    float time;
};

// The steps' words, as the scenes' tables write them.
namespace scenestep
{
constexpr SceneAxes X(float x) { return {1, {x, 0, 0}}; }
constexpr SceneAxes Y(float y) { return {2, {0, y, 0}}; }
constexpr SceneAxes Z(float z) { return {4, {0, 0, z}}; }
constexpr SceneAxes XY(float x, float y) { return {3, {x, y, 0}}; }
constexpr SceneAxes XZ(float x, float z) { return {5, {x, 0, z}}; }
constexpr SceneAxes YZ(float y, float z) { return {6, {0, y, z}}; }
constexpr SceneAxes XYZ(float x, float y, float z) { return {7, {x, y, z}}; }

constexpr SceneStep Wait(float seconds) { return {kSceneWait, 0, 0, kEaseDefault, false, {}, seconds}; }
constexpr SceneStep NextFrame() { return {kSceneNextFrame, 0, 0, kEaseDefault, false, {}, 0}; }
constexpr SceneStep Move(SceneTarget target, SceneAxes to, float seconds, int8_t ease = kEaseDefault, bool local = false)
{
    return {kSceneMove, target, 0, ease, local, to, seconds};
}
constexpr SceneStep Rotate(SceneTarget target, SceneAxes to, float seconds, int8_t ease = kEaseDefault, bool local = false)
{
    return {kSceneRotate, target, 0, ease, local, to, seconds};
}
constexpr SceneStep Scale(SceneTarget target, SceneAxes to, float seconds) { return {kSceneScale, target, 0, kEaseDefault, false, to, seconds}; }
constexpr SceneStep ShakePosition(SceneTarget target, SceneAxes by, float seconds) { return {kSceneShakePosition, target, 0, kEaseDefault, false, by, seconds}; }
constexpr SceneStep ShakeRotation(SceneTarget target, SceneAxes by, float seconds) { return {kSceneShakeRotation, target, 0, kEaseDefault, false, by, seconds}; }
constexpr SceneStep Look(SceneTarget target, SceneTarget at, float seconds, int8_t ease = kEaseDefault)
{
    return {kSceneLook, target, at, ease, false, {}, seconds};
}
constexpr SceneStep Play(SceneTarget sound) { return {kScenePlay, sound, 0, kEaseDefault, false, {}, 0}; }
constexpr SceneStep Stop(SceneTarget sound) { return {kSceneStop, sound, 0, kEaseDefault, false, {}, 0}; }
constexpr SceneStep Show(SceneTarget target) { return {kSceneShow, target, 0, kEaseDefault, false, {}, 0}; }
constexpr SceneStep Hide(SceneTarget target) { return {kSceneHide, target, 0, kEaseDefault, false, {}, 0}; }
constexpr SceneStep Vibrate() { return {kSceneVibrate, 0, 0, kEaseDefault, false, {}, 0}; }
constexpr SceneStep LightIntensity(float value) { return {kSceneLight, kRoomLight, 0, kEaseDefault, false, {1, {value, 0, 0}}, 0}; }
constexpr SceneStep LightOp(SceneLightOp op) { return {kSceneLightEffect, kRoomLight, op, kEaseDefault, false, {}, 0}; }
constexpr SceneStep Door(float speed, float openTime, float cycles) { return {kSceneDoor, kRoomDoor, 0, kEaseDefault, false, XYZ(speed, openTime, cycles), 0}; }
constexpr SceneStep SpawnPhenomenon() { return {kSceneSpawn, 0, 0, kEaseDefault, false, {}, 0}; }
constexpr SceneStep PlacePlayer() { return {kScenePlacePlayer, kScenePlayer, 0, kEaseDefault, false, {}, 0}; }
constexpr SceneStep LevelPlayer() { return {kSceneLevelPlayer, kScenePlayer, 0, kEaseDefault, false, {}, 0}; }
constexpr SceneStep Position(SceneTarget target, float x, float y, float z) { return {kScenePosition, target, 0, kEaseDefault, false, XYZ(x, y, z), 0}; }
constexpr SceneStep Euler(SceneTarget target, float x, float y, float z) { return {kSceneEuler, target, 0, kEaseDefault, false, XYZ(x, y, z), 0}; }
constexpr SceneStep Destroy(SceneTarget target) { return {kSceneDestroy, target, 0, kEaseDefault, false, {}, 0}; }
constexpr SceneStep Colliders(SceneTarget pair, bool on) { return {kSceneColliders, pair, int8_t(on ? 1 : 0), kEaseDefault, false, {}, 0}; }
constexpr SceneStep FadeIn(SceneTarget figure) { return {kSceneFadeIn, figure, 0, kEaseDefault, false, {}, 0}; }
constexpr SceneStep OmenShower(int8_t count, float scale) { return {kSceneOmenShower, 0, count, kEaseDefault, false, {1, {scale, 0, 0}}, 0}; }
constexpr SceneStep End() { return {kSceneEnd, 0, 0, kEaseDefault, false, {}, 0}; }
} // namespace scenestep

// ---- The cast: what a member's steps name, from its fields ----

struct SceneCast
{
    KyrelEngine::TalvexBehaviour* scene;
    KyrelEngine::GameObject* interfaceObjects[3];
    KyrelEngine::CharacterController* playerController;
    KyrelEngine::GameObject* objects[kScenePlayer];     // by SceneTarget (the scene's own objects)
    // Scene 22's fade colour: adds to its alpha and answers it (null: the fade keeps its own).
    KyrelEngine::Color (*fade)(KyrelEngine::TalvexBehaviour* scene, float add);

    SceneCast& Figures(std::initializer_list<KyrelEngine::GameObject*> figures);
    SceneCast& Sounds(std::initializer_list<KyrelEngine::GameObject*> sounds);
    SceneCast& With(SceneTarget target, KyrelEngine::GameObject* object);
};

// Plays the steps in order on the scene component (movieMain's body).
TalvexCoroutine FirstScene_Play(SceneCast cast, const SceneStep* steps, int32_t count);
template<int N>
TalvexCoroutine FirstScene_Play(const SceneCast& cast, const SceneStep (&steps)[N])
{
    return FirstScene_Play(cast, steps, N);
}
// The player, its controller and the three interface objects by their names.
void FirstScene_FindRoom(KyrelEngine::GameObject*& player, KyrelEngine::CharacterController*& controller, KyrelEngine::GameObject*& interface1,
                         KyrelEngine::GameObject*& panel, KyrelEngine::GameObject*& interface2);
void FirstScene_ShowInterface(KyrelEngine::GameObject* interface1, KyrelEngine::GameObject* panel, KyrelEngine::GameObject* interface2, bool shown);
void FirstScene_Update(KyrelEngine::TalvexBehaviour* self);
// The line each OMEN image of a shower writes, before the image's name.
inline constexpr const char* kSceneOmenLog = "FirstGhostAction: OMEN image ";
// One OMEN image's fade (the ghosts' routine), started on the scene component.
TalvexCoroutine FirstScene_dispOMEN(KyrelEngine::TalvexBehaviour* self, KyrelEngine::GameObject* image);

// ---- The members ----

// The fields every member starts with, in order; the member's own references follow, then the
// player's controller.
#define FIRST_SCENE_HEAD \
    KyrelEngine::GameObject* sceneCamera; \
    KyrelEngine::GameObject* player; \
    KyrelEngine::GameObject* interfaceObject1; \
    KyrelEngine::GameObject* interfacePanel; \
    KyrelEngine::GameObject* interfaceObject2

// The shared Start: finds the room's objects, hides the interface and starts movieMain.
template<typename Scene>
void FirstScene_Start(Scene* self)
{
    FirstScene_FindRoom(self->player, self->playerController, self->interfaceObject1, self->interfacePanel, self->interfaceObject2);
    FirstScene_ShowInterface(self->interfaceObject1, self->interfacePanel, self->interfaceObject2, false);
    self->StartCoroutine(self->movieMain());
}
// The cast of the fields every member has.
template<typename Scene>
SceneCast FirstScene_Cast(Scene* self)
{
    SceneCast cast{};
    cast.scene = self;
    cast.interfaceObjects[0] = self->interfaceObject1;
    cast.interfaceObjects[1] = self->interfacePanel;
    cast.interfaceObjects[2] = self->interfaceObject2;
    cast.playerController = self->playerController;
    cast.objects[kSceneCamera] = self->sceneCamera;
    return cast;
}

#define FIRST_SCENE_MEMBER(N, ...) \
    struct FirstGhostAction##N : KyrelEngine::TalvexBehaviour \
    { \
        FIRST_SCENE_HEAD; \
        __VA_ARGS__; \
        void Start(); \
        TalvexCoroutine movieMain(); \
        TALVEX_OBJECT(FirstGhostAction##N); \
    }

using SceneObject = KyrelEngine::GameObject*;
using SceneController = KyrelEngine::CharacterController*;

FIRST_SCENE_MEMBER(1, SceneObject unused; SceneObject sound2; SceneObject sound1; SceneController playerController);
FIRST_SCENE_MEMBER(2, SceneObject sound4; SceneObject sound2; SceneObject sound3; SceneObject sound1; SceneController playerController);
FIRST_SCENE_MEMBER(3, SceneObject figure1; SceneObject figure2; SceneObject sound4; SceneObject sound3; SceneObject sound2; SceneController playerController);
FIRST_SCENE_MEMBER(4, SceneObject figure; SceneObject sound1; SceneObject sound2; SceneObject sound4; SceneObject sound3; SceneController playerController);
FIRST_SCENE_MEMBER(5, SceneObject figure; SceneObject sound2; SceneController playerController);
FIRST_SCENE_MEMBER(6, SceneObject figure; SceneObject sound4; SceneObject sound2; SceneObject sound3; SceneObject sound1; SceneController playerController);
FIRST_SCENE_MEMBER(7, SceneObject figure; SceneObject sound3; SceneObject sound2; SceneObject sound1; SceneController playerController);
FIRST_SCENE_MEMBER(8, SceneObject figure; SceneObject prop; SceneObject sound1; SceneObject sound2; SceneObject sound3; SceneController playerController);
FIRST_SCENE_MEMBER(9, SceneObject figure; SceneObject sound5; SceneObject sound3; SceneObject sound2; SceneObject sound1; SceneObject sound4;
                   SceneController playerController);
FIRST_SCENE_MEMBER(10, SceneObject unused; SceneObject sound4; SceneObject sound2; SceneObject sound3; SceneObject sound1; SceneController playerController);
FIRST_SCENE_MEMBER(11, SceneObject figure; SceneObject sound1; SceneObject sound2; SceneController playerController);
FIRST_SCENE_MEMBER(12, SceneObject figure1; SceneObject figure2; SceneObject sound1; SceneObject sound3; SceneObject sound2; SceneController playerController);
FIRST_SCENE_MEMBER(13, SceneObject figure1; SceneObject figure2; SceneObject sound1; SceneObject sound2; SceneObject sound4; SceneObject sound3;
                   SceneController playerController);
FIRST_SCENE_MEMBER(14, SceneObject figure; SceneObject sound5; SceneObject sound3; SceneObject sound2; SceneObject sound1; SceneObject sound4;
                   SceneController playerController);
FIRST_SCENE_MEMBER(15, SceneObject figure1; SceneObject sound2; SceneObject sound3; SceneObject sound4; SceneObject figure2; SceneObject figure3;
                   SceneController playerController);
FIRST_SCENE_MEMBER(16, SceneObject figure; SceneObject sound1; SceneObject sound3; SceneObject sound2; SceneController playerController);
FIRST_SCENE_MEMBER(17, SceneObject figure; SceneObject unused; SceneObject sound1; SceneObject sound2; SceneController playerController; SceneObject unused2);
FIRST_SCENE_MEMBER(18, SceneObject figure1; SceneObject figure2; SceneObject figure3; SceneObject sound4; SceneObject sound3; SceneObject sound1;
                   SceneObject sound2; SceneController playerController);
FIRST_SCENE_MEMBER(19, SceneObject figure; SceneObject sound1; SceneObject sound3; SceneObject sound2; SceneController playerController);
FIRST_SCENE_MEMBER(20, SceneObject figure; SceneObject sound4; SceneObject sound3; SceneObject sound1; SceneObject sound2; SceneController playerController);
FIRST_SCENE_MEMBER(21, SceneObject figure; SceneObject sound1; SceneObject sound2; SceneObject sound3; SceneController playerController);
FIRST_SCENE_MEMBER(22, SceneObject figure; SceneObject sound1; SceneObject sound4; SceneObject sound2; SceneObject sound3; SceneController playerController;
                   KyrelEngine::Color fadeColor);
FIRST_SCENE_MEMBER(23, SceneObject figure; SceneObject sound1; SceneObject sound2; SceneObject sound3; SceneController playerController);
FIRST_SCENE_MEMBER(24, SceneObject figure; SceneObject sound1; SceneObject sound2; SceneObject sound3; SceneController playerController);
FIRST_SCENE_MEMBER(25, SceneObject figure; SceneObject sound1; SceneObject sound2; SceneObject sound4; SceneObject sound3; SceneController playerController);
FIRST_SCENE_MEMBER(26, SceneObject sound1; SceneObject sound3; SceneObject sound2; SceneObject sound4; SceneController playerController);
FIRST_SCENE_MEMBER(27, SceneObject figure1; SceneObject figure2; SceneObject sound3; SceneObject sound2; SceneObject sound4; SceneObject sound1;
                   SceneController playerController);
FIRST_SCENE_MEMBER(28, SceneObject figure1; SceneObject figure2; SceneObject sound2; SceneObject sound1; SceneObject sound3; SceneObject sound4;
                   SceneController playerController);
FIRST_SCENE_MEMBER(29, SceneObject figure; SceneObject sound2; SceneObject sound1; SceneController playerController);
FIRST_SCENE_MEMBER(30, SceneObject figure; SceneObject sound1; SceneObject sound2; SceneObject sound3; SceneController playerController);
FIRST_SCENE_MEMBER(31, SceneObject figure1; SceneObject figure2; SceneObject sound1; SceneObject sound6; SceneObject sound4; SceneObject sound5;
                   SceneObject sound2; SceneObject sound3; SceneController playerController);
FIRST_SCENE_MEMBER(32, SceneObject figure; SceneObject sound5; SceneObject sound3; SceneObject sound2; SceneObject sound1; SceneObject sound4;
                   SceneController playerController);
FIRST_SCENE_MEMBER(33, SceneObject figure1; SceneObject figure2; SceneObject sound1; SceneObject sound2; SceneObject sound4; SceneObject sound3;
                   SceneController playerController);
FIRST_SCENE_MEMBER(34, SceneObject figure; SceneObject sound1; SceneObject sound3; SceneObject sound4; SceneObject sound2; SceneController playerController);
FIRST_SCENE_MEMBER(35, SceneObject sound1; SceneObject sound4; SceneObject sound2; SceneObject sound3; SceneController playerController);
