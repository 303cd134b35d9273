/*
 * Builds the character sample level: a character with motion clips and hair styles, a wall, a
 * camera on a swaying rig, two GUI buttons and the scripts that tie them together. WriteLevel
 * drives it, making the script assets first, then materials and meshes, then the objects, and
 * attaching a script once the objects it refers to exist. A step runs only if the earlier ones
 * succeeded, and WriteAll comes last. The helpers share the DemoWriter, whose last made object is
 * picked up right after AddMeshObject, and the scripting manager, from which the level's scripts
 * are taken out again after their last attachment.
 */
#include "tools/mkdata/SampleSceneDemo.h"
#include <string>
#include "Runtime/Animation/Clip/Animation.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/Elements/GUIElement.h"
#include "Runtime/IMGUI/Elements/GUITexture.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "game/standard-assets/demos/sample/SampleSceneNames.h"
#include "game/standard-assets/demos/sample/SampleSceneScripts.h"
#include "tools/mkdata/DemoWriter.h"

// The writer's names live in a namespace of their own: the data tool's files share batches.
namespace samplescenedemo
{
using namespace SampleSceneNames;
namespace
{

// A script of the standard scripts' dialect image.
TalvexScript* SampleScript(DemoWriter& demo, const char* className)
{
    TalvexScript* script = MakeDemoScriptAsset(demo, className);
    if (script != nullptr)
        script->m_AssemblyName = "Assembly-KyrelScript.dll";
    return script;
}

// The level's scripts stay in its own file: the manager, which lies in "mainData", lists only
// scripts it can refer to (each level file loads its own when it is loaded).
void SampleUnlistScripts(TalvexManager* scripting, std::initializer_list<TalvexScript*> scripts)
{
    // Null entries and a null manager are skipped, so callers can pass whatever they have, even
    // after some of the scripts could not be made.
    for (TalvexScript* script : scripts)
        if (scripting != nullptr && script != nullptr)
            scripting->m_Scripts.erase(PPtr<Object>(script));
}

// The script object behind the component added last. It finds the right one only straight after
// the script was attached: any component added in between would be looked at instead, and one that
// is not a TalvexBehaviour gives null. The cast to T is unchecked, so T must be the class of the
// script just attached.
template<typename T>
T* SampleScriptInstance(GameObject& gameObject)
{
    TalvexBehaviour* behaviour = dynamic_cast<TalvexBehaviour*>(gameObject.GetComponentAtIndex(gameObject.GetComponentCount() - 1));
    return behaviour != nullptr ? static_cast<T*>(static_cast<TalvexObject*>(behaviour->GetInstance())) : nullptr;
}

// The scripting-side object of an engine object, for storing in a script's field. The cast is
// unchecked: T has to be the scripting class that matches the object's kind.
template<typename T>
T* SampleTwin(Object* object)
{
    return static_cast<T*>(static_cast<TalvexObject*>(ObjectToScriptingObject(object)));
}

// The atlas's quarters, faces as the offsets pick them: (0, 0) the bottom left ... each a skin
// tone with two eyes and a mouth that differs.
bool PaintFaceAtlas(Texture2D& texture)
{
    const int size = kSampleSceneAtlasSize;
    if (!texture.InitTexture(size, size, kTexFormatRGBA32, 0, 1))
        return false;
    texture.SetName("Face Atlas");
    const ColorRGBAf skin(0.96f, 0.8f, 0.68f, 1.0f), ink(0.15f, 0.1f, 0.1f, 1.0f);
    // Everything starts as skin, so the loops below write just the ink pixels.
    std::vector<ColorRGBAf> pixels(size_t(size * size), skin);
    const int half = size / 2;
    for (int face = 0; face < 4; ++face)
    {
        // The low bit of the face picks the column and the next one the row: with a half of 32,
        // face 1 starts at (32, 0) and face 2 at (0, 32).
        const int ox = (face % 2) * half, oy = (face / 2) * half;
        for (int y = 0; y < half; ++y)
            for (int x = 0; x < half; ++x)
            {
                // Feature positions are pixels within a 32-pixel quarter and do not scale with the
                // atlas size. The eyes are 4 x 4 blocks placed symmetrically. The mouth starts at
                // row 6 and is 2 rows high for face 0 and 8 for face 3, ending at row 13, still
                // below the eyes at row 18.
                const bool eye = y >= 18 && y < 22 && ((x >= 8 && x < 12) || (x >= 20 && x < 24));
                // The mouth's height grows with the face's number.
                const bool mouth = x >= 10 && x < 22 && y >= 6 && y < 8 + 2 * face;
                if (eye || mouth)
                    pixels[size_t((oy + y) * size + ox + x)] = ink;
            }
    }
    texture.SetPixels(0, 0, size, size, int(pixels.size()), pixels.data(), 0);
    return true;
}

// An unlit texture pass. The property name must stay the same as the key under which WriteLevel
// saves the atlas in the material.
std::string SampleTexturedShader()
{
    return R"(Shader "Kyrel/Demo Sample Face" { Properties { _MainTex ("Face", 2D) = "white" {} } SubShader { Pass { Cull Off SetTexture [_MainTex] { combine texture } } } })";
}

// A clip of the character's body: a rise and fall of the given height over its length.
AnimationClip* MotionClip(DemoWriter& demo, const char* name, float height, float length, bool loop)
{
    AnimationClip* clip = static_cast<AnimationClip*>(demo.Make(kClassID_AnimationClip));
    if (clip == nullptr)
        return nullptr;
    clip->SetName(name);
    clip->SetWrapMode(loop ? kWrapLoop : kWrapClampForever);
    Vector3Curve curve;
    // The path names the child that moves, so it must match the "Body" object SampleCharacter puts
    // under the character. The curve starts and ends at that object's own height of 0.9, so a
    // looping clip has no jump and a clamped one ends at rest. With height 0.1 and length 1.25, y
    // is 0.9 at 0 s, 1.0 at 0.625 s and 0.9 again at 1.25 s.
    curve.path = "Body";
    curve.curve.AddKey(KeyframeVec3(0.0f, Vector3f(0.0f, 0.9f, 0.0f)));
    curve.curve.AddKey(KeyframeVec3(length * 0.5f, Vector3f(0.0f, 0.9f + height, 0.0f)));
    curve.curve.AddKey(KeyframeVec3(length, Vector3f(0.0f, 0.9f, 0.0f)));
    clip->AddPositionCurve(curve);
    clip->NotifyModified(false);
    return clip;
}

bool SampleCharacter(DemoWriter& demo, TalvexManager* scripting, Mesh* cube, Mesh* sphere, Material* face)
{
    // Flat colours of their own, apart from the lit wall behind.
    Material* cloth = demo.MakeMaterial(R"(Shader "Kyrel/Demo Sample Cloth" { SubShader { Pass { Cull Off Color (0.25,0.35,0.75,1) } } })");
    Material* hairColour = demo.MakeMaterial(R"(Shader "Kyrel/Demo Sample Hair" { SubShader { Pass { Cull Off Color (0.35,0.2,0.1,1) } } })");
    if (cloth == nullptr || hairColour == nullptr)
        return false;
    TalvexScript* setupScript = SampleScript(demo, "Setup");
    GameObject* character = setupScript != nullptr ? demo.MakeGameObject(kCharacterName, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    Animation* animation = character != nullptr ? demo.Attach<Animation>(*character, kClassID_Animation) : nullptr;
    if (animation == nullptr || !AddMeshObject(demo, "Body", Vector3f(0.0f, 0.9f, 0.0f), cube, cloth))
        return false;
    // AddMeshObject reports only success, so the new object is fetched from the writer, before
    // anything else is made. The character stands at the origin without rotation or scale, so the
    // body's position is the same in world and local terms.
    GameObject* body = demo.LastGameObject();
    body->GetTransform()->SetParent(character->GetTransform(), kDisableTransformMessages);
    body->GetTransform()->SetLocalScale(Vector3f(0.6f, 1.2f, 0.4f));
    // Later clips rise higher and last longer, which tells them apart by eye: clip 0 rises 0.05 in
    // 1 s, clip 3 rises 0.2 in 1.75 s. Those before kFirstHeldMotion loop; the rest hold their
    // last key.
    for (int i = 0; i < kMotionCount; ++i)
    {
        AnimationClip* clip = MotionClip(demo, kMotionClipNames[i], 0.05f * float(i + 1), 1.0f + 0.25f * float(i), i < kFirstHeldMotion);
        if (clip == nullptr)
            return false;
        animation->GetClips().push_back(clip);
        // The first clip is also the default one, besides being in the list.
        if (i == 0)
            animation->SetClip(clip);
    }
    animation->SetPlayAutomatically(true);
    if (!AddMeshObject(demo, kHeadName, Vector3f(0.0f, 1.8f, 0.0f), sphere, face))
        return false;
    GameObject* head = demo.LastGameObject();
    head->GetTransform()->SetParent(character->GetTransform(), kDisableTransformMessages);
    head->GetTransform()->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    // The four styles: a cap of its own shape each above the head.
    const Vector3f hairScale[4] = {Vector3f(0.55f, 0.15f, 0.55f), Vector3f(0.6f, 0.5f, 0.6f), Vector3f(0.3f, 0.3f, 0.6f), Vector3f(0.65f, 0.3f, 0.65f)};
    // All four sit at the same point and differ in name, scale and mesh: cubes for the even
    // styles, spheres for the odd.
    for (int i = 0; i < 4; ++i)
    {
        if (!AddMeshObject(demo, kHairNames[i], Vector3f(0.0f, 2.05f, 0.05f), i % 2 == 0 ? cube : sphere, hairColour))
            return false;
        GameObject* hair = demo.LastGameObject();
        hair->GetTransform()->SetParent(character->GetTransform(), kDisableTransformMessages);
        hair->GetTransform()->SetLocalScale(hairScale[i]);
    }
    // Attached last, when the clips, head and hair are in place. The result is kept instead of
    // returned at once, so that the script is taken off the manager's list even when attaching
    // fails.
    const bool attached = AttachDemoScript(demo, *character, *setupScript, scripting);
    SampleUnlistScripts(scripting, {setupScript});
    return attached;
}

// A GUI texture button in the viewport's corner, a flat colour.
GUITexture* SampleButton(DemoWriter& demo, GameObject& parent, const char* name, const Vector3f& viewport, const ColorRGBAf& colour)
{
    Texture2D* image = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    GameObject* button = demo.MakeChild(name, parent, viewport);
    GUITexture* texture = button != nullptr ? demo.Attach<GUITexture>(*button, kClassID_GUITexture) : nullptr;
    // Both objects are checked before InitTexture, which is called on the image only once it is
    // known to exist.
    if (image == nullptr || texture == nullptr || !image->InitTexture(4, 4, kTexFormatRGBA32, 0, 1))
        return nullptr;
    image->SetName(name);
    for (int i = 0; i < 16; ++i)
        image->SetPixel(0, i % 4, i / 4, colour);
    // A zero scale: the box is the pixel inset alone, centred on the position.
    button->GetTransform()->SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
    texture->SetTexture(image);
    // The inset starts 24 pixels left of and below the position and is 48 wide and high, which
    // centres it there.
    texture->SetPixelInset(Rectf(-24.0f, -24.0f, 48.0f, 48.0f));
    return texture;
}
} // namespace

bool WriteLevel(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    TalvexScript* viewScript = SampleScript(demo, "cameraViewObject");
    TalvexScript* stopScript = SampleScript(demo, "StopCAM");
    TalvexScript* backgroundScript = SampleScript(demo, "VisibleBG");
    TalvexScript* buttonsScript = SampleScript(demo, "GUIButtons");
    TalvexScript* labelsScript = SampleScript(demo, "SampleSceneGUI");
    // All five scripts are requested before this check, so some may be null while others exist;
    // the chain below starts only if none is.
    bool ok = viewScript != nullptr && stopScript != nullptr && backgroundScript != nullptr && buttonsScript != nullptr && labelsScript != nullptr;
    // The light is needed in the level but not used again here, so its pointer is just tested.
    Material* lit = ok && AddDemoLight(demo) != nullptr ? demo.MakeMaterial(DemoLitShader()) : nullptr;
    Material* face = lit != nullptr ? demo.MakeMaterial(SampleTexturedShader()) : nullptr;
    Texture2D* atlas = face != nullptr ? static_cast<Texture2D*>(demo.Make(kClassID_Texture2D)) : nullptr;
    ok = atlas != nullptr && PaintFaceAtlas(*atlas);
    if (ok)
    {
        // The shader is text until the player builds it: the texture goes into the saved properties.
        KyrelTexEnv atlasEnv;
        atlasEnv.m_Texture = PPtr<Texture>(atlas);
        face->GetSavedProperties().m_TexEnvs[FastPropertyName().Init("_MainTex")] = atlasEnv;
    }
    // One cube and one sphere mesh serve the whole level: the cube is body, hair and wall, the
    // sphere head and hair.
    Mesh* cube = ok ? MakeCubeMesh(demo) : nullptr;
    Mesh* sphere = cube != nullptr ? MakeSphereMesh(demo) : nullptr;
    ok = sphere != nullptr && SampleCharacter(demo, scripting, cube, sphere, face);

    // The background wall behind the character.
    ok = ok && AddMeshObject(demo, "Background", Vector3f(0.0f, 2.5f, 6.0f), cube, lit);
    // Must directly follow the wall's AddMeshObject, since the writer hands back the object made
    // last. The pointer is kept for VisibleBG further down.
    GameObject* background = ok ? demo.LastGameObject() : nullptr;
    if (background != nullptr)
        background->GetTransform()->SetLocalScale(Vector3f(16.0f, 8.0f, 0.2f));

    // The rig sways the camera along x; the camera on it orbits the origin.
    GameObject* rig = ok ? demo.MakeGameObject("Camera Rig", Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    Animation* sway = rig != nullptr ? demo.Attach<Animation>(*rig, kClassID_Animation) : nullptr;
    AnimationClip* swayClip = sway != nullptr ? static_cast<AnimationClip*>(demo.Make(kClassID_AnimationClip)) : nullptr;
    Camera* camera = swayClip != nullptr ? AddDemoCamera(demo, Vector3f(kSampleSceneCamera[0], kSampleSceneCamera[1], kSampleSceneCamera[2]),
                                                         ColorRGBA(0.3f, 0.3f, 0.35f, 1.0f))
                                         : nullptr;
    // The camera is the last link of the chain, so a non-null camera also vouches for the rig, its
    // Animation and the clip used below.
    ok = camera != nullptr && demo.Attach<GUILayer>(*camera->GetGameObject(), kClassID_GUILayer) != nullptr;
    if (ok)
    {
        swayClip->SetName("Camera Sway");
        swayClip->SetWrapMode(kWrapLoop);
        // No path is set, unlike in MotionClip, as the rig itself is moved. With a sway of 1 and a
        // time of 8, x goes from -1 at 0 s to 1 at 4 s and back to -1 at 8 s, so the loop closes
        // without a jump.
        Vector3Curve curve;
        curve.curve.AddKey(KeyframeVec3(0.0f, Vector3f(-kSampleSceneSway, 0.0f, 0.0f)));
        curve.curve.AddKey(KeyframeVec3(kSampleSceneSwayTime * 0.5f, Vector3f(kSampleSceneSway, 0.0f, 0.0f)));
        curve.curve.AddKey(KeyframeVec3(kSampleSceneSwayTime, Vector3f(-kSampleSceneSway, 0.0f, 0.0f)));
        swayClip->AddPositionCurve(curve);
        swayClip->NotifyModified(false);
        sway->SetClip(swayClip);
        sway->GetClips().push_back(swayClip);
        sway->SetPlayAutomatically(true);
        // The camera was made at its place in the world and keeps it while moving under the rig;
        // as the rig is at the origin, its local position is the same.
        camera->GetGameObject()->GetTransform()->SetParent(rig->GetTransform(), kWorldPositionStays);
    }

    // The switches' GUI textures at the bottom right, which also keep drags from turning the view.
    GameObject* gui = ok ? demo.MakeGameObject("GUI Textures", Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    GUITexture* stopButton = gui != nullptr ? SampleButton(demo, *gui, "Camera Switch", Vector3f(0.92f, 0.1f, 0.0f), ColorRGBAf(0.2f, 0.6f, 1.0f, 1.0f)) : nullptr;
    GUITexture* backgroundButton =
        stopButton != nullptr ? SampleButton(demo, *gui, "Background Switch", Vector3f(0.92f, 0.22f, 0.0f), ColorRGBAf(1.0f, 0.7f, 0.2f, 1.0f)) : nullptr;
    ok = backgroundButton != nullptr && AttachDemoScript(demo, *stopButton->GetGameObject(), *stopScript, scripting);
    // Each script's instance is fetched right after its own attachment, because
    // SampleScriptInstance looks at the last component. Should there be no instance, the field is
    // left unset and the level is still written. This one gets the rig's Animation, the one that
    // sways the camera.
    if (StopCAM* stop = ok ? SampleScriptInstance<StopCAM>(*stopButton->GetGameObject()) : nullptr)
        stop->camAnim = SampleTwin<KyrelEngine::Animation>(sway);
    ok = ok && AttachDemoScript(demo, *backgroundButton->GetGameObject(), *backgroundScript, scripting);
    if (VisibleBG* visible = ok ? SampleScriptInstance<VisibleBG>(*backgroundButton->GetGameObject()) : nullptr)
        visible->BG = SampleTwin<KyrelEngine::GameObject>(background);
    // The camera already carries its GUILayer, so the script becomes its last component, as the
    // lookup below requires. The view gets the parent of both buttons, not the buttons one by one.
    ok = ok && AttachDemoScript(demo, *camera->GetGameObject(), *viewScript, scripting);
    if (cameraViewObject* view = ok ? SampleScriptInstance<cameraViewObject>(*camera->GetGameObject()) : nullptr)
        view->guiObject = SampleTwin<KyrelEngine::GameObject>(gui);

    GameObject* controls = ok ? demo.MakeGameObject("Sample GUI", Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    // Both scripts go on one object, the buttons before the labels.
    ok = controls != nullptr && AttachDemoScript(demo, *controls, *buttonsScript, scripting) && AttachDemoScript(demo, *controls, *labelsScript, scripting);
    // Runs whether or not the steps above succeeded, and after the last attachment that is given
    // the manager, so that no later call can list these scripts again.
    SampleUnlistScripts(scripting, {viewScript, stopScript, backgroundScript, buttonsScript, labelsScript});
    // WriteAll is tried only when everything was made; a failure in either part ends in the same
    // message.
    return (ok && demo.WriteAll()) || MkdataFail("cannot make the character sample scene");
}
} // namespace samplescenedemo

bool AddSampleSceneDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    return samplescenedemo::WriteLevel(writer, made, firstPath, scripting);
}
