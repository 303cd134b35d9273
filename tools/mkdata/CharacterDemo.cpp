/*
 * Builds a level for trying out a character controller and writes it through a DemoWriter. Script
 * assets come first, then the camera, light, materials and cube mesh, which the blocks, moving
 * platform, character, gate, trigger and cube group share or refer to. One `ok` flag runs through
 * the whole sequence: each stage starts only if the earlier ones worked, and WriteAll is reached
 * only with it still true. Several steps pick up the object or script added last, so the order of
 * calls matters.
 */
#include "tools/mkdata/CharacterDemo.h"
#include <cstdio>
#include "Runtime/Animation/Clip/Animation.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics/Module/CharacterController.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "game/standard-assets/camera/CameraScripts.h"
#include "game/standard-assets/utility/ActivateTrigger.h"
#include "tools/mkdata/DemoWriter.h"

namespace
{
// A script asset of the standard scripts' image, or of the main one.
TalvexScript* MakeStandardScriptAsset(DemoWriter& demo, const char* className, bool mainImage)
{
    TalvexScript* script = MakeDemoScriptAsset(demo, className);
    // MakeDemoScriptAsset has already named the main assembly, so only the other scripts need a
    // different one.
    if (script != nullptr && !mainImage)
        script->m_AssemblyName = "Assembly-KyrelScript.dll";
    return script;
}

// The managed instance of the script AttachDemoScript put on the object last (null without one).
template<typename T>
T* LastScriptInstance(GameObject& gameObject)
{
    // Looks only at the last component, so call this right after AttachDemoScript, before anything
    // else is attached. If that component is not a behaviour, the cast gives null.
    TalvexBehaviour* behaviour = dynamic_cast<TalvexBehaviour*>(gameObject.GetComponentAtIndex(gameObject.GetComponentCount() - 1));
    // The cast to T is not checked at run time: the caller must name the class of the script it
    // has just attached.
    return behaviour != nullptr ? static_cast<T*>(static_cast<TalvexObject*>(behaviour->GetInstance())) : nullptr;
}

// A built-in tag's number. Reading a tag manager registers the built-in names, which making
// data never does: without them every name would give -1, an undefined tag.
uint16_t BuiltinTag(const char* name)
{
    if (FindTagIndex(name) == -1)
        RegisterDefaultTagsAndLayers();
    // A name still missing after the registration gives -1, which the cast turns into 65535.
    return uint16_t(FindTagIndex(name));
}

// The managed object that stands for a native one, as script fields hold it. T is not checked and
// has to match the object's real class.
template<typename T>
T* Twin(Object* object)
{
    return static_cast<T*>(static_cast<TalvexObject*>(ObjectToScriptingObject(object)));
}

// A box of the level: the unit cube scaled to the block, with a box collider.
GameObject* AddBlock(DemoWriter& demo, const CharacterDemoBlock& block, Mesh* cube, Material* material)
{
    if (!AddMeshObject(demo, block.name, Vector3f(block.centre[0], block.centre[1], block.centre[2]), cube, material))
        return nullptr;
    // AddMeshObject answers only true or false, so the new object is fetched here, before another
    // one is made.
    GameObject* gameObject = demo.LastGameObject();
    Transform* transform = gameObject->GetTransform();
    // The cube has sides of 1, so the scale is the block's size in units. The collider gets no
    // size of its own and follows the same scale.
    transform->SetLocalScale(Vector3f(block.size[0], block.size[1], block.size[2]));
    // The table holds degrees and EulerToQuaternion takes radians: the slope's 60 becomes about
    // 1.047.
    transform->SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 0.0f, block.turnZ * 3.14159265f / 180.0f)));
    return demo.Attach<BoxCollider>(*gameObject, kClassID_BoxCollider) != nullptr ? gameObject : nullptr;
}

// The platform's clip: along x between its two ends at the platform's speed, there and back.
bool AnimatePlatform(DemoWriter& demo, GameObject& platform)
{
    // Three keys describe the round trip, with slopes chosen so that the curve between them is a
    // straight line.
    AnimationClip* clip = static_cast<AnimationClip*>(demo.Make(kClassID_AnimationClip));
    Animation* animation = demo.Attach<Animation>(platform, kClassID_Animation);
    if (clip == nullptr || animation == nullptr)
        return false;
    clip->SetName("Platform Travel");
    clip->SetWrapMode(kWrapLoop);
    // The keys hold whole positions, so the platform's own y and z have to be in them too; only x
    // changes.
    const Vector3f centre(kCharacterDemoPlatform.centre[0], kCharacterDemoPlatform.centre[1], kCharacterDemoPlatform.centre[2]);
    const Vector3f left = centre - Vector3f(kCharacterDemoPlatformTravel, 0.0f, 0.0f);
    const Vector3f right = centre + Vector3f(kCharacterDemoPlatformTravel, 0.0f, 0.0f);
    // The way from one end to the other is 2 x 6 = 12 units, which takes 2.4 s at speed 5, so the
    // loop lasts 4.8 s.
    const float leg = 2.0f * kCharacterDemoPlatformTravel / kCharacterDemoPlatformSpeed;
    const Vector3f slope(kCharacterDemoPlatformSpeed, 0.0f, 0.0f);
    // The last key repeats the first position, so the loop starts again without a jump.
    KeyframeVec3 keys[3] = {KeyframeVec3(0.0f, left), KeyframeVec3(leg, right), KeyframeVec3(2.0f * leg, left)};
    // A slope equal to the average speed between two keys (12 / 2.4 = 5) keeps the speed constant;
    // flatter slopes would make the platform ease in and out.
    keys[0].outSlope = slope;
    keys[1].inSlope = slope;
    // The middle key arrives with +5 and leaves with -5, so the platform turns round at once.
    keys[1].outSlope = slope * -1.0f;
    keys[2].inSlope = slope * -1.0f;
    Vector3Curve curve;
    for (const KeyframeVec3& key : keys)
        curve.curve.AddKey(key);
    clip->AddPositionCurve(curve);
    clip->NotifyModified(false);
    animation->SetClip(clip);
    animation->GetClips().push_back(clip);
    animation->SetPlayAutomatically(true);
    return true;
}
} // namespace

// Scene setup with a single exit for failures: any step that fails clears `ok`, the later steps
// are skipped, and the end reports it and returns false without calling WriteAll.
bool AddCharacterDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    // The assets are made before the objects that run them. Objects take path IDs as they are
    // made, so inserting one early moves the IDs of those after it.
    TalvexScript* motorScript = MakeStandardScriptAsset(demo, "CharacterMotor", false);
    TalvexScript* inputScript = MakeStandardScriptAsset(demo, "PlatformInputController", false);
    TalvexScript* followScript = MakeStandardScriptAsset(demo, "SmoothFollow", false);
    TalvexScript* triggerScript = MakeStandardScriptAsset(demo, "ActivateTrigger", true);
    TalvexScript* combineScript = MakeStandardScriptAsset(demo, "CombineChildren", true);
    bool ok = motorScript != nullptr && inputScript != nullptr && followScript != nullptr && triggerScript != nullptr && combineScript != nullptr;
    Camera* camera = ok ? AddDemoCamera(demo, Vector3f(0.0f, 5.0f, -10.0f), ColorRGBA(0.35f, 0.5f, 0.7f, 1.0f)) : nullptr;
    // An earlier failure is not lost by this assignment, because `camera` is null in that case.
    ok = camera != nullptr && AddDemoLight(demo) != nullptr;
    Material* lit = ok ? demo.MakeMaterial(DemoLitShader()) : nullptr;
    Material* orange = ok ? demo.MakeMaterial("Shader \"Kyrel/Demo Unlit Orange\" { SubShader { Pass { Cull Off Color (1,0.5,0,1) } } }") : nullptr;
    Mesh* cube = ok ? MakeCubeMesh(demo) : nullptr;
    ok = lit != nullptr && orange != nullptr && cube != nullptr;

    for (const CharacterDemoBlock& block : kCharacterDemoBlocks)
        ok = ok && AddBlock(demo, block, cube, lit) != nullptr;
    // The platform is not in kCharacterDemoBlocks, since it needs a different material and an
    // animation.
    GameObject* platform = ok ? AddBlock(demo, kCharacterDemoPlatform, cube, orange) : nullptr;
    ok = platform != nullptr && AnimatePlatform(demo, *platform);

    // The character: a stretched sphere with the controller, the motor and its input.
    const Vector3f start(kCharacterDemoStart[0], kCharacterDemoStart[1], kCharacterDemoStart[2]);
    ok = ok && AddMeshObject(demo, "Character", start, MakeSphereMesh(demo), orange);
    GameObject* character = ok ? demo.LastGameObject() : nullptr;
    if (character != nullptr)
    {
        // The sphere of radius 0.5 becomes 0.6 wide and 2 high. With its centre at y 1 its lowest
        // point is at 0, the top of the floor.
        character->GetTransform()->SetLocalScale(Vector3f(0.6f, 2.0f, 0.6f));
        character->SetTag(BuiltinTag("Player"));
        CharacterController* controller = demo.Attach<CharacterController>(*character, kClassID_CharacterController);
        // In the stretched object's space: radius 0.5 x 0.6 = 0.3, height 1 x 2 = 2.
        if (controller != nullptr)
        {
            controller->SetRadius(0.5f);
            controller->SetHeight(1.0f);
        }
        ok = controller != nullptr && AttachDemoScript(demo, *character, *motorScript, scripting) &&
             AttachDemoScript(demo, *character, *inputScript, scripting);
    }

    // The camera follows the character.
    GameObject* cameraObject = ok ? camera->GetGameObject() : nullptr;
    if (cameraObject != nullptr)
    {
        cameraObject->SetTag(BuiltinTag("MainCamera"));
        ok = AttachDemoScript(demo, *cameraObject, *followScript, scripting);
        // Must directly follow the attachment above. A behaviour without an instance leaves the
        // target unset but does not fail the scene.
        if (SmoothFollow* follow = ok ? LastScriptInstance<SmoothFollow>(*cameraObject) : nullptr)
            follow->target = Twin<KyrelEngine::Transform>(character->GetTransform());
    }

    // The trigger volume shows the gate, hidden until the character walks in.
    const Vector3f gatePosition(kCharacterDemoGate[0], kCharacterDemoGate[1], kCharacterDemoGate[2]);
    ok = ok && AddMeshObject(demo, "Gate", gatePosition, cube, orange);
    GameObject* gate = ok ? demo.LastGameObject() : nullptr;
    // A height of 3 around y 1.5 makes the gate stand on the floor.
    if (gate != nullptr)
        gate->GetTransform()->SetLocalScale(Vector3f(3.0f, 3.0f, 0.3f));
    // The trigger has no mesh, so nothing is drawn where it stands.
    GameObject* trigger = ok ? demo.MakeGameObject(kCharacterDemoTrigger.name, Vector3f(kCharacterDemoTrigger.centre[0], kCharacterDemoTrigger.centre[1],
                                                                                        kCharacterDemoTrigger.centre[2]))
                             : nullptr;
    BoxCollider* volume = trigger != nullptr ? demo.Attach<BoxCollider>(*trigger, kClassID_BoxCollider) : nullptr;
    ok = volume != nullptr && AttachDemoScript(demo, *trigger, *triggerScript, scripting);
    if (ok)
    {
        // The size goes on the collider because this object is not scaled. The volume spans y 0 to
        // 2 and z 7 to 9, so the character meets it before the gate at z 10.
        volume->SetSize(Vector3f(kCharacterDemoTrigger.size[0], kCharacterDemoTrigger.size[1], kCharacterDemoTrigger.size[2]));
        volume->SetIsTrigger(true);
        if (ActivateTrigger* activate = LastScriptInstance<ActivateTrigger>(*trigger))
            activate->target = Twin<KyrelEngine::Object>(gate);
        // `ok` is true here only if the gate was made, so it needs no null test.
        gate->SetActive(false);
    }

    // A group of child cubes merged into one mesh at start.
    const Vector3f groupPosition(kCharacterDemoGroup[0], kCharacterDemoGroup[1], kCharacterDemoGroup[2]);
    GameObject* group = ok ? demo.MakeGameObject("Combined Group", groupPosition) : nullptr;
    ok = group != nullptr && AttachDemoScript(demo, *group, *combineScript, scripting);
    for (int i = 0; ok && i < 3; ++i)
    {
        // The cubes stand at x -6, -4.8 and -3.6; with sides of 1 there is a gap of 0.2 between
        // them.
        ok = AddMeshObject(demo, "Group Cube", groupPosition + Vector3f(1.2f * float(i), 0.0f, 0.0f), cube, lit);
        if (ok)
            demo.LastGameObject()->GetTransform()->SetParent(group->GetTransform(), kWorldPositionStays);
    }
    // Writing comes last, after all fields, parents and the gate's hidden state are set.
    if (!ok || !demo.WriteAll())
    {
        fprintf(stderr, "kyrel-mkdata: cannot make the character demo scene\n");
        return false;
    }
    return true;
}
