// The first-appearance scenes' step player: every step that starts a tween, plays a sound or sets
// a value returns at once; only waits (and the end's last yield) suspend the scene.
#include "game/FirstScenes.h"
#include "game/GameNames.h"
#include "game/Ghost.h"
#include "game/Main.h"
#include "game/RoomPhenomena.h"
#include "game/UserData.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "scripting/widgetkit/WidgetKit.h"
#include "substitutes/tweenkit/iTween.h"
#include "talvex/corlib/List.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

// Scene 22's fade: ten steps of 0.1 alpha, 0.07 s apart.
constexpr int32_t kFadeSteps = 10;
constexpr float kSceneFadeStep = 0.1f;
constexpr float kFadeWait = 0.07f;
// The longest wait between two OMEN images.
constexpr float kOmenLongestWait = 0.5f;

// Fetched anew at each sound or vibration step, so a setting changed while a scene runs counts
// from the next such step.
StoredData* Scene_Data()
{
    return TalvexPtr(UserData::instance())->data;
}

KE::GameObject* Scene_Find(const char* name)
{
    return KE::GameObject::Find(name);
}

KE::Transform* Scene_Transform(KE::GameObject* object)
{
    return TalvexPtr(object)->transform();
}

// The room objects a step names, found when it runs (a missing one raises at its use).
KE::GameObject* Scene_Object(SceneCast& cast, int8_t target)
{
    // Room targets are looked up on each call. The default indexes the cast's eleven slots, so
    // only targets below kScenePlayer may reach it; the two pair targets, 17 and 18, go to
    // Scene_Colliders instead.
    switch (target)
    {
    case kScenePlayer: return TalvexPtr(cast.playerController)->gameObject();
    case kRoomLight: return Scene_Find(GameNames::kObjectRoomLight);
    case kTurningObject: return Scene_Find(GameNames::kObjectTurning);
    case kRoomDoor: return Scene_Find(GameNames::kObjectRoomDoor);
    case kSixthDoor: return Scene_Find(GameNames::kDoorObjects[5]);
    case kHiddenObject: return Scene_Find(GameNames::kObjectSceneHidden);
    default: return cast.objects[target];
    }
}

// The tween's table: only the axes given, the time, and the ease and local flag where given.
TalvexHashtable* Scene_TweenTable(const SceneStep& step)
{
    static const char* const kAxes[3] = {"x", "y", "z"};
    TalvexHashtable* table = TalvexHashtable::New();
    // The mask, not the value, decides which keys are written: XZ(2, 5) has mask 5, so x and z go
    // in and y stays out, while Y(0) has mask 2 and does write y = 0.
    for (int axis = 0; axis < 3; ++axis)
        if ((step.axes.mask & (1 << axis)) != 0)
            TalvexHashtable_set_Item(table, TalvexStringNew(kAxes[axis]), TalvexBox<float>(step.axes.values[axis]));
    TalvexHashtable_set_Item(table, TalvexStringNew("time"), TalvexBox<float>(step.time));
    // The default is -1 because 0 is already a real ease, kEaseInQuad; a test against zero would
    // drop that one.
    if (step.ease != kEaseDefault)
        TalvexHashtable_set_Item(table, TalvexStringNew("easetype"), TalvexBox<int32_t>(step.ease));
    if (step.local)
        TalvexHashtable_set_Item(table, TalvexStringNew("islocal"), TalvexBox<bool>(true));
    return table;
}

KE::Vector3 Scene_Values(const SceneStep& step)
{
    return KE::Vector3{step.axes.values[0], step.axes.values[1], step.axes.values[2]};
}

// Switches only the Collider components, leaving the objects themselves as they are. A pair other
// than kBlockedObjects means the kObjectsCollider names.
void Scene_Colliders(SceneTarget pair, bool on)
{
    const char* const* names = pair == kBlockedObjects ? GameNames::kObjectsBlocked : GameNames::kObjectsCollider;
    for (int i = 0; i < 2; ++i)
        Scene_Find(names[i])->GetComponent<KE::Collider>()->set_enabled(on);
}

void Scene_LightEffect(KE::Light* light, int8_t op)
{
    auto effect = light->GetComponent<LightEffect>();
    switch (op)
    {
    case kPowerOn: effect->powerOn(); break;
    case kPowerOff: effect->powerOff(); break;
    case kPowerSave: effect->powerSave(); break;
    default: effect->startPowerDown(); break;
    }
}

// The room light's Light, found at the first light step and kept for the later ones.
KE::Light* Scene_Light(KE::Light*& light)
{
    // The reference leads to a local of FirstScene_Play, so the lookup is kept for one run of one
    // scene and shared by intensity and effect steps.
    if (light == nullptr)
        light = Scene_Find(GameNames::kObjectRoomLight)->GetComponent<KE::Light>();
    return &*TalvexPtr(light);
}

// Every step that does not suspend the scene.
void Scene_Do(SceneCast& cast, const SceneStep& step, KE::Light*& light)
{
    // These kinds either need no object or find their own. Their target may not be a usable slot:
    // a Colliders step holds a pair number, which Scene_Object would take as an index past the end
    // of the cast's objects.
    const bool hasObject = step.kind != kSceneVibrate && step.kind != kSceneLight && step.kind != kSceneLightEffect && step.kind != kSceneSpawn &&
                           step.kind != kSceneColliders && step.kind != kSceneDoor;
    KE::GameObject* object = hasObject ? Scene_Object(cast, step.target) : nullptr;
    // Waits, fades, showers and the end are handled in FirstScene_Play before this is reached. A
    // new kind without a case here or there falls to the default and does nothing.
    switch (step.kind)
    {
    case kSceneMove: iTween::MoveTo(object, Scene_TweenTable(step)); break;
    case kSceneRotate: iTween::RotateTo(object, Scene_TweenTable(step)); break;
    case kSceneScale: iTween::ScaleTo(object, Scene_TweenTable(step)); break;
    case kSceneShakePosition: iTween::ShakePosition(object, Scene_TweenTable(step)); break;
    case kSceneShakeRotation: iTween::ShakeRotation(object, Scene_TweenTable(step)); break;
    case kSceneLook:
    {
        TalvexHashtable* table = Scene_TweenTable(step);
        // The other object's position is copied into the table when the step starts, so the turn
        // aims at that point even if the object moves afterwards.
        TalvexHashtable_set_Item(table, TalvexStringNew("looktarget"), TalvexBox<KE::Vector3>((Scene_Transform(Scene_Object(cast, step.other)))->position()));
        iTween::LookTo(object, table);
        break;
    }
    case kScenePlay:
        // The sound setting guards only the start. Stop runs regardless, so a sound already begun
        // still ends if the setting is switched off meanwhile.
        if (Scene_Data()->SEOn)
            TalvexPtr(object)->GetComponent<KE::AudioSource>()->Play();
        break;
    case kSceneStop: TalvexPtr(object)->GetComponent<KE::AudioSource>()->Stop(); break;
    case kSceneShow: object->SetActive(true); break;
    case kSceneHide: object->SetActive(false); break;
    case kSceneVibrate:
        if (Scene_Data()->VIBEOn)
            TalvexICall::KyrelEngine_Handheld::Vibrate();
        break;
    case kSceneLight: Scene_Light(light)->set_intensity(step.axes.values[0]); break;
    case kSceneLightEffect: Scene_LightEffect(Scene_Light(light), step.other); break;
    case kSceneDoor:
    {
        KE::GameObject* door = Scene_Object(cast, kRoomDoor);
        auto controller = TalvexPtr(door)->GetComponent<DoorController>();
        // Door() packs speed, open time and cycles into the x, y and z values; they are plain
        // numbers here, and the mask is not read.
        controller->speed = step.axes.values[0];
        controller->openTime = step.axes.values[1];
        controller->cycles = step.axes.values[2];
        controller->openAndClose();
        break;
    }
    case kSceneSpawn: KE::Object::Instantiate(KE::Resources::Load(GameNames::kScenePhenomenonPrefab)); break;
    case kScenePlacePlayer:
    {
        KE::Transform* camera = Scene_Transform(Scene_Object(cast, kSceneCamera));
        KE::Transform* player = Scene_Transform(object);
        // Copies the camera's whole rotation, tilt included; a LevelPlayer step afterwards takes
        // the tilt out.
        player->set_position(camera->position());
        player->set_rotation(camera->rotation());
        break;
    }
    case kSceneLevelPlayer:
    {
        KE::Transform* player = Scene_Transform(object);
        const KE::Quaternion turn = player->rotation();
        // Dropping x and z leaves a turn about the vertical axis. A pitch followed by a turn about
        // y scales y and w by the same factor, so their ratio, and with it the heading, is kept. A
        // pure 90 degree turn, about (0, 0.707, 0, 0.707), passes unchanged.
        player->set_rotation(KE::Quaternion{0.0f, turn.y, 0.0f, turn.w});
        break;
    }
    case kScenePosition: Scene_Transform(object)->set_position(Scene_Values(step)); break;
    case kSceneEuler: Scene_Transform(object)->set_rotation(KE::Quaternion::Euler(Scene_Values(step))); break;
    case kSceneDestroy: KE::Object::Destroy(object); break;
    case kSceneColliders: Scene_Colliders(SceneTarget(step.target), step.other != 0); break;
    default: break;
    }
}

// One OMEN image under the image parent at a random place, fading on the scene component.
KE::GameObject* Scene_SpawnOmen(SceneCast& cast, float scale)
{
    const int32_t which = KE::Random::Range(0, 2);
    TalvexString* name = TalvexStringNew(GameNames::kOmenImages[which]);
    KE::Debug::Log(TalvexStr(kSceneOmenLog, name));
    auto prefab = KE::Resources::Load(TalvexStr(GameNames::kImageFolder, name));
    KE::GameObject* image = KE::Object::Instantiate<KE::GameObject>(prefab);
    KE::Transform* transform = Scene_Transform(image);
    // The parent comes first because the position and scale set below are local: the random place
    // is measured from the parent's origin.
    transform->set_parent(Scene_Transform(Scene_Find(GameNames::kObjectOmenParent)));
    const float x = KE::Random::Range(-GameNames::kOmenHalfWidth, GameNames::kOmenHalfWidth);
    const float y = KE::Random::Range(-GameNames::kOmenHalfHeight, GameNames::kOmenHalfHeight);
    transform->set_localPosition(KE::Vector3{x, y, 0.0f});
    transform->set_localScale(KE::Vector3{scale, scale, scale});
    // The fade runs as a coroutine of its own, so the shower goes on to its next image while
    // earlier ones are still fading.
    cast.scene->StartCoroutine(FirstScene_dispOMEN(cast.scene, image));
    return image;
}

// The standard end. Images a shower left fading go with the scene: their fades stop with it.
void Scene_End(SceneCast& cast, TalvexList<KE::GameObject*>* images)
{
    FirstScene_ShowInterface(cast.interfaceObjects[0], cast.interfaceObjects[1], cast.interfaceObjects[2], true);
    Main::Statics()->roomActionFlg = true;
    // The list is null when no shower ran. Its images hang under the room's image parent, not the
    // scene object, so they must be destroyed one by one; those already gone are skipped.
    for (int32_t i = 0; images != nullptr && i < images->Count(); ++i)
        if (KE::Alive(images->Item(i)))
            KE::Object::Destroy(images->Item(i));
    KE::Object::Destroy(cast.scene->gameObject());
}
} // namespace

// Fills the slots from kFigure1 in the order given. There is room for three: a fourth would land
// in kProp and a fifth in kSound1.
SceneCast& SceneCast::Figures(std::initializer_list<KE::GameObject*> figures)
{
    int target = kFigure1;
    for (KE::GameObject* figure : figures)
        objects[target++] = figure;
    return *this;
}

// Fills from kSound1, so two sounds take slots 5 and 6. Six is the limit, as kSound6 is the last
// slot of the array.
SceneCast& SceneCast::Sounds(std::initializer_list<KE::GameObject*> sounds)
{
    int target = kSound1;
    for (KE::GameObject* sound : sounds)
        objects[target++] = sound;
    return *this;
}

// Sets a single slot, such as kProp; the target must lie below kScenePlayer.
SceneCast& SceneCast::With(SceneTarget target, KE::GameObject* object)
{
    objects[target] = object;
    return *this;
}

// The cast is taken by value because the coroutine outlives its caller's locals. The steps are
// only pointed to, so their table must live as long as the scene. A list that runs out without an
// End step leaves the interface hidden and the instance in place.
TalvexCoroutine FirstScene_Play(SceneCast cast, const SceneStep* steps, int32_t count)
{
    KE::Light* light = nullptr;
    // Created by the first shower and added to by later ones, so the end can clear up after all of
    // them.
    TalvexList<KE::GameObject*>* images = nullptr;
    for (int32_t next = 0; next < count; ++next)
    {
        const SceneStep& step = steps[next];
        switch (step.kind)
        {
        case kSceneWait:
            co_yield KE::WaitForSeconds::New(step.time);
            break;
        case kSceneNextFrame:
            co_yield nullptr;
            break;
        case kSceneFadeIn:
        {
            auto material = TalvexPtr(cast.objects[step.target])->GetComponent<KE::Renderer>()->material();
            for (int32_t i = 0; i < kFadeSteps; ++i)
            {
                // With a fade function the colour is kept by the scene; without one it is read
                // back from the material each time. Either way 0.1 is added per step: an alpha
                // starting at 0 shows 0.1 at once and reaches 1 on the tenth step, and the step as
                // a whole takes about 0.7 s.
                KE::Color colour = cast.fade != nullptr ? cast.fade(cast.scene, kSceneFadeStep) : material->color();
                if (cast.fade == nullptr)
                    colour.a += kSceneFadeStep;
                material->set_color(colour);
                co_yield KE::WaitForSeconds::New(kFadeWait);
            }
            break;
        }
        case kSceneOmenShower:
            if (images == nullptr)
                images = TalvexList_New<KE::GameObject*>();
            for (int32_t i = 0; i < step.other; ++i)
            {
                images->Add(Scene_SpawnOmen(cast, step.axes.values[0]));
                // The wait also follows the last image, so a shower of ten holds up the next step
                // for at most about 5 s in all.
                co_yield KE::WaitForSeconds::New(KE::Random::Range(0.0f, kOmenLongestWait));
            }
            break;
        case kSceneEnd:
            // Steps listed after the end are never played, since the coroutine returns here.
            Scene_End(cast, images);
            co_yield nullptr;
            co_return;
        default:
            Scene_Do(cast, step, light);
            break;
        }
    }
}

// Writes straight into the caller's fields. The player must be found first, as the controller is
// taken from it.
void FirstScene_FindRoom(KE::GameObject*& player, KE::CharacterController*& controller, KE::GameObject*& interface1, KE::GameObject*& panel,
                         KE::GameObject*& interface2)
{
    player = Scene_Find(GameNames::kPlayerRig);
    controller = TalvexPtr(player)->GetComponent<KE::CharacterController>();
    interface1 = Scene_Find(GameNames::kObjectBaseIF);
    panel = Scene_Find(GameNames::kObjectHudPanel);
    interface2 = Scene_Find(GameNames::kHudGroupControls);
}

// FirstScene_Start hides the three objects through this and Scene_End shows them again, so the two
// calls must stay paired.
void FirstScene_ShowInterface(KE::GameObject* interface1, KE::GameObject* panel, KE::GameObject* interface2, bool shown)
{
    for (KE::GameObject* object : {interface1, panel, interface2})
        object->SetActive(shown);
}

// Nothing is done per frame; the scene advances through its coroutine.
void FirstScene_Update(KE::TalvexBehaviour*) {}

// The component argument is not used: the fade belongs to whichever component starts it, which is
// the scene in Scene_SpawnOmen.
TalvexCoroutine FirstScene_dispOMEN(KE::TalvexBehaviour*, KE::GameObject* image)
{
    return Ghost::dispOMEN(image);
}
