/*
 * Builds the room's five throwable boxes and its trash bag. Both follow one pattern: a holder
 * object stays in place and carries the components, while a child named Body shows the mesh and is
 * what the animation moves. The boxes share one throw clip and one animator controller but have an
 * avatar each; the bag uses a plain Animation component with a looping clip. Clip, avatar and
 * controller find each other through names or their CRC32, so the name constants must stay the
 * same in all places.
 */
#include "tools/mkdata/GameRoomPieces.h"
#include <string>
#include <vector>
#include "Runtime/Animation/Clip/Animation.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animator/Avatar/Avatar.h"
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Component/AnimatorController.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Transform/Transform.h"
#include "game/GameNames.h"
#include "talvex/TalvexRuntime.h"
#include "tools/lib/AnimatorBuilders.h"
#include "tools/lib/ClipWriter.h"
#include "tools/mkdata/DemoWriter.h"

namespace gamecontent
{
namespace
{
// The child a holder's animation moves: the visible box.
const char* const kBodyName = "Body";
// The animator state a throw plays; PolternController clears the throw parameter while in it.
const char* const kThrowState = "Thrown";
const char* const kRestState = "Rest";
// A throw: up and toward the room's middle, then back down where it lay, in 1 s.
const float kThrowSeconds = 1.0f;

void PieceTag(GameObject& gameObject, const char* tag)
{
    // The object stores the tag as a 16-bit index, so the name has to be looked up in the tag
    // manager first.
    gameObject.SetTag(uint16_t(FindTagIndex(tag)));
}

// The box under the holder, at the holder's place.
GameObject* PieceBody(DemoWriter& demo, GameObject& holder, const Vector3f& size, Mesh* cube, Material* material)
{
    // AddMeshObject reports only success, so the new object is fetched with LastGameObject right
    // away, before anything else is made.
    if (!AddMeshObject(demo, kBodyName, Vector3f(0.0f, 0.0f, 0.0f), cube, material))
        return nullptr;
    GameObject* body = demo.LastGameObject();
    body->GetTransform()->SetParent(holder.GetTransform(), kDisableTransformMessages);
    // Place and scale are set after parenting, so they are relative to the holder. The scale sits
    // on the body alone: the holder stays unscaled and the clips' offsets keep their plain
    // lengths.
    body->GetTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
    body->GetTransform()->SetLocalScale(size);
    body->SetLayer(holder.GetLayer());
    return body;
}

// The throw's animator clip: the body's local position over the throw, streamed curves.
bool FillThrowClip(AnimationClip& clip)
{
    using clipwriter::ScalarCurve;
    // The controller refers to this clip by the CRC32 of the same constant, so a different name
    // here would leave the Thrown state without its motion.
    clip.SetName(kThrowState);
    // (time, up, toward the camera) of the flight; sideways it stays.
    const float keys[][3] = {{0.0f, 0.0f, 0.0f}, {0.25f, 0.5f, -0.2f}, {0.5f, 0.7f, -0.3f}, {0.75f, 0.4f, -0.2f}, {kThrowSeconds, 0.0f, 0.0f}};
    // The order is x, y, z, as the single position binding below expects. Sideways needs its curve
    // too, with zeros, or the other two would shift into the wrong axes. At 0.5 s the body is at
    // its highest, (0, 0.7, -0.3).
    std::vector<ScalarCurve> curves(3);
    for (const auto& key : keys)
    {
        curves[0].AddKey(Keyframe(key[0], 0.0f));
        curves[1].AddKey(Keyframe(key[0], key[1]));
        curves[2].AddKey(Keyframe(key[0], key[2]));
    }
    std::vector<const ScalarCurve*> streamed;
    // These are pointers into curves, so that vector must not grow or move from here on.
    for (const ScalarCurve& curve : curves)
        streamed.push_back(&curve);
    clipwriter::MuscleClipLayout layout;
    layout.startTime = 0.0f;
    layout.stopTime = kThrowSeconds;
    layout.loopTime = false;
    clipwriter::SetClipCurves(layout, streamed, {}, {}, 0.0f);
    stridex::ValueConstant binding;
    // The path is relative to the object with the Animator, hence just the child's name. One
    // position binding covers all three curves.
    binding.m_ID = stridex::ComputeCRC32(kBodyName);
    binding.m_TypeID = 1u;
    binding.m_Type = stridex::kPositionType;
    binding.m_Index = 0;
    layout.bindings = {binding};
    // The value of each curve at the start and the stop. The first and last keys are both zero, so
    // each pair is 0 and 0: the throw leaves no lasting shift.
    for (const ScalarCurve& curve : curves)
        layout.deltas.push_back({curve.Evaluate(layout.startTime), curve.Evaluate(layout.stopTime)});
    clipwriter::SetMuscleClip(clip, layout, AnimationClip::kGeneric);
    clip.SetWrapMode(kWrapOnce);
    return clip.GetMuscleClip() != nullptr;
}

// The thrown objects' controller: at rest until the throw parameter is set, then the throw,
// back at rest once it has played through.
AnimatorController* MakeThrowController(DemoWriter& demo, AnimationClip* throwClip)
{
    AnimatorController* controller = static_cast<AnimatorController*>(demo.Make(kClassID_AnimatorController));
    if (controller == nullptr)
        return nullptr;
    animatorbuilder::Controller description;
    animatorbuilder::Parameter parameter;
    parameter.name = GameNames::kThrowParameter;
    parameter.type = stridex::kBoolType;
    description.parameters = {parameter};
    description.layers = {animatorbuilder::Layer()};
    animatorbuilder::State rest, thrown;
    rest.name = kRestState;
    thrown.name = kThrowState;
    thrown.loop = false;
    thrown.motions = {animatorbuilder::Motion::Clip(stridex::ComputeCRC32(kThrowState))};
    animatorbuilder::Transition toThrow;
    // Destinations are indices into machine.states, where rest is 0 and thrown is 1. Reordering
    // that list means changing both destinations.
    toThrow.destination = 1;
    animatorbuilder::Condition asked;
    asked.mode = stridex::animation::kConditionIf;
    asked.parameter = GameNames::kThrowParameter;
    toThrow.conditions = {asked};
    rest.transitions = {toThrow};
    animatorbuilder::Transition back;
    back.destination = 0;
    animatorbuilder::Condition played;
    played.mode = stridex::animation::kConditionExitTime;
    // Exit time is counted in clip lengths, not seconds: 1.0 is one full play, which for this clip
    // is also 1 s.
    played.exitTime = 1.0f;
    back.conditions = {played};
    thrown.transitions = {back};
    animatorbuilder::StateMachine machine;
    machine.states = {rest, thrown};
    description.stateMachines = {machine};
    controller->SetName("ThrowController");
    // The constant is built with the controller's own allocator, since the controller keeps it.
    controller->SetController(animatorbuilder::BuildController(description, controller->GetAllocator()), 4096);
    // The state's motion is only a hash, so the clip itself must be listed here to be found.
    controller->GetClips() = {PPtr<AnimationClip>(throwClip)};
    // The built data holds hashes only; this table gives the state and parameter names back as
    // text.
    for (const char* name : {kRestState, kThrowState, GameNames::kThrowParameter})
        controller->GetNameTable()[stridex::ComputeCRC32(name)] = name;
    return controller;
}
} // namespace

bool AddThrownObjects(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, Mesh* cube, Material* material)
{
    AnimationClip* clip = static_cast<AnimationClip*>(demo.Make(kClassID_AnimationClip));
    // Made once, before the loop, and shared by all five objects. If the clip or the controller
    // fails, ok starts false and no object is made.
    AnimatorController* controller = clip != nullptr && FillThrowClip(*clip) ? MakeThrowController(demo, clip) : nullptr;
    bool ok = controller != nullptr;
    for (int i = 0; i < 5 && ok; ++i)
    {
        // On the floor before the back wall, left of the bed.
        const Vector3f at(-2.4f + float(i) * 0.7f, 0.1f, 4.5f);
        // x runs -2.4, -1.7, -1.0, -0.3, 0.4. The height of 0.1 is half the 0.2 box, so a box
        // centred on its holder rests on the floor at 0. kThrowables must hold at least five
        // names.
        GameObject* holder = demo.MakeGameObject(GameNames::kThrowables[i], at);
        Avatar* avatar = holder != nullptr && PieceBody(demo, *holder, Vector3f(0.2f, 0.2f, 0.2f), cube, material) != nullptr
                             ? static_cast<Avatar*>(demo.Make(kClassID_Avatar))
                             : nullptr;
        Animator* animator = avatar != nullptr ? demo.Attach<Animator>(*holder, kClassID_Animator) : nullptr;
        TalvexBehaviour* poltern = animator != nullptr ? kit.attach(demo, *holder, "PolternController", scripting, scripts) : nullptr;
        TalvexString* stateName = TalvexStringNew(kThrowState);
        // The script is given the state's name as a string reference, from the same constant the
        // controller uses, so the two cannot drift apart.
        ok = poltern != nullptr && kit.setField(*poltern, "stateName", &stateName, sizeof(stateName));
        if (!ok)
            break;
        // A two-node skeleton that mirrors the objects: the holder as root and Body under it,
        // parent 0 being the root's index. The throw's binding reaches the body by this name.
        animatorbuilder::Transform root, body;
        root.name = GameNames::kThrowables[i];
        root.local.t = {at.x, at.y, at.z, 0.0f};
        body.name = kBodyName;
        body.parent = 0;
        avatar->SetName((std::string(GameNames::kThrowables[i]) + " Avatar").c_str());
        avatar->SetConstant(animatorbuilder::BuildAvatar({root, body}, nullptr, avatar->GetAllocator()), 1024);
        // The avatar is made for each object because the root's name and place differ; the
        // controller is the shared one.
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(controller);
    }
    return ok;
}

bool AddTrashBag(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, Mesh* cube, Material* material,
                 AudioClip* rustle)
{
    const Vector3f size(0.4f, 0.5f, 0.4f);
    GameObject* bag = demo.MakeGameObject("TrashBag", Vector3f(2.4f, 0.25f, 1.5f));
    // Creation is chained: each part is made only if the one before succeeded, so the single test
    // of animation below stands for the bag, body, collider, sound and clip as well.
    BoxCollider* collider = bag != nullptr && PieceBody(demo, *bag, size, cube, material) != nullptr ? demo.Attach<BoxCollider>(*bag, kClassID_BoxCollider)
                                                                                                       : nullptr;
    AnimationClip* clip = collider != nullptr && kit.sound(demo, *bag, rustle, false) != nullptr
                              ? static_cast<AnimationClip*>(demo.Make(kClassID_AnimationClip))
                              : nullptr;
    Animation* animation = clip != nullptr ? demo.Attach<Animation>(*bag, kClassID_Animation) : nullptr;
    if (animation == nullptr)
        return false;
    // The holder is unscaled, so the collider needs the full size itself. Being on the holder, it
    // stays still while the body shakes.
    collider->SetSize(size);
    collider->SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    // The rustle: the bag shaken sideways under its holder, looping until the script stops it.
    clip->SetName("Rustle");
    clip->SetWrapMode(kWrapLoop);
    std::vector<KeyframeVec3> keys;
    const float shake[] = {0.0f, 0.04f, 0.0f, -0.04f, 0.0f};
    // Keys fall at 0, 0.25, 0.5, 0.75 and 1 s with x at 0, 0.04, 0, -0.04 and 0. First and last
    // agree, so the loop repeats without a jump.
    for (int i = 0; i < 5; ++i)
        keys.push_back(KeyframeVec3(0.25f * float(i), Vector3f(shake[i], 0.0f, 0.0f)));
    clipwriter::AddPositionCurve(*clip, kBodyName, keys);
    clip->NotifyModified(false);
    animation->SetClip(clip);
    animation->GetClips().push_back(clip);
    // The bag stays quiet when the scene loads; playing has to be started by a call.
    animation->SetPlayAutomatically(false);
    PieceTag(*bag, GameNames::kTrashBagTag);
    return kit.attach(demo, *bag, "trashbag", scripting, scripts) != nullptr;
}
} // namespace gamecontent
