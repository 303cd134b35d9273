/*
 * Builds the demo data of the ghosts' first-appearance scenes: one prefab per ghost, an effect
 * prefab, and the room objects the scenes need. For each ghost, the fields of its script class
 * decide what goes into the prefab: the loop reads their names, makes a camera, figure, sound
 * holder or empty object for each match, and writes the reference back into the field. The script
 * must therefore be attached to the root before its children are made. Finished prefabs are
 * appended to the caller's resource list with the scripts they depend on, and the first failure
 * ends the run with an error.
 */
#include "tools/mkdata/GameScenes.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "game/GameNames.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"
#include "tools/mkdata/DemoWriter.h"

namespace gamescenes
{
namespace
{
// Both layers are left out of the scene cameras' culling masks; the images' parent is put on the
// first, so scene cameras don't draw it.
const int kUILayer = 5;
const int kItemLayer = 8;
// The scene cameras draw over the room camera (depth 0) and under the HUD's (10).
const float kSceneCameraDepth = 5.0f;
// The scenes' tones: short, each sound of each scene its own pitch.
const double kToneSeconds = 0.15;
// With the length above this gives int(0.15 * 22050) = 3307 samples per tone.
const int kToneRate = 22050;

// Where each scene's camera goes first (axes its first move leaves out at the middle values);
// the camera starts short of it, with the figures in front of it.
const Vector3f kFirstGoals[35] = {
    {-0.06f, -0.3f, 12.8f}, {10, -1.5f, 8}, {1.78f, -1.75f, 10.3f}, {5, -1.5f, 8}, {12, -1.44f, 6.82f}, {5, -1.5f, 8},
    {0.62f, -1.05f, 13.5f}, {-1.18f, -2.9f, 8}, {12.5f, -1.5f, 8}, {5, -1.5f, 8}, {5, -1.5f, 8}, {10.9f, -3.23f, 15.4f},
    {3.2f, -1.5f, 8}, {12.5f, -1.5f, 8}, {5, -1.5f, 8}, {6.04f, -0.56f, 8.81f}, {7.5f, -1.63f, 9.69f}, {1.342f, -1.3624f, 12.27f},
    {6.58f, -2.087f, 7.8f}, {1.56f, -1.5f, 15.06f}, {5, -1.5f, 14}, {5, -1.5f, 7}, {9, -1.5f, 8}, {9, -1.5f, 8}, {5, -2.45f, 8},
    {5, -3.4f, 12.58f}, {-0.75f, -2.93f, 6.87f}, {9.57f, -1.5f, 8}, {5, -1.5f, 8}, {6.25f, -3.14f, 8}, {6.9f, -1.5f, 8},
    {12.5f, -1.5f, 8}, {5, -1.5f, 8}, {5, -1.5f, 8}, {7.35f, 0.151f, 7.48f},
};
// Added to the goal to get the prefab's start. Scene 1 goes to (-0.06, -0.3, 12.8), so it starts
// at (-1.56, -0.3, 10.8); the height is unchanged.
const Vector3f kCameraShort(-1.5f, 0.0f, -2.0f);
// Scenes whose first figure carries sound 1 itself.
bool FigureSounds(int ghostId)
{
    return ghostId == 3 || ghostId == 5 || ghostId == 15;
}

// A colour around the hue circle for the figure; 35 scenes of up to three figures.
std::string FigureColour(int ghostId, int figure)
{
    // Figures count from 1, so with at most three per scene each pair gets its own multiple of the
    // golden ratio's fraction, which keeps neighbouring hues far apart. Ghost 1, figure 1: 4 *
    // 0.618034 leaves 0.472 after the whole part, times 6 is hue 2.833.
    const float hue = std::fmod(float(ghostId * 3 + figure) * 0.618034f, 1.0f) * 6.0f;
    // The part of the colour that rises or falls within a sixth of the circle: for hue 2.833 it is
    // 1 - |0.833 - 1| = 0.833. Row 2 of the table then gives (0, 1, 0.833).
    const float x = 1.0f - std::fabs(std::fmod(hue, 2.0f) - 1.0f);
    const float rgb[6][3] = {{1, x, 0}, {x, 1, 0}, {0, 1, x}, {0, x, 1}, {x, 0, 1}, {1, 0, x}};
    const float* c = rgb[int(hue) % 6];
    char text[64];
    snprintf(text, sizeof(text), "(%.3f,%.3f,%.3f,1)", c[0], c[1], c[2]);
    return text;
}

// A see-through unlit material of one colour in the main colour (the one scene 22 fades).
Material* FigureMaterial(DemoWriter& demo, int ghostId, int figure)
{
    // The colour starts with alpha 1, so a figure looks solid until something lowers it. Each
    // figure gets a shader and material of its own, so fading one leaves the others as they are.
    return demo.MakeMaterial("Shader \"Game/Scene " + std::to_string(ghostId) + " Figure " + std::to_string(figure) +
                             "\" { Properties { _Color (\"Colour\", Color) = " + FigureColour(ghostId, figure) +
                             " } SubShader { Tags { \"Queue\"=\"Transparent\" } Pass { Blend SrcAlpha OneMinusSrcAlpha ZWrite Off Lighting Off Color [_Color] } } }");
}

GameObject* Under(DemoWriter& demo, const char* name, GameObject& parent, const Vector3f& position)
{
    GameObject* child = demo.MakeGameObject(name, position);
    if (child != nullptr)
    {
        child->GetTransform()->SetParent(parent.GetTransform(), kDisableTransformMessages);
        // Set again after the parenting, so that the position counts from the parent whatever the
        // change of parent did to it.
        child->GetTransform()->SetLocalPosition(position);
    }
    return child;
}

// Makes a box with filter, renderer and one material under the root. Each step runs only if the
// one before succeeded, and a null material also fails, so callers need to test only the returned
// pointer.
GameObject* Figure(DemoWriter& demo, const char* name, GameObject& root, const Vector3f& at, Mesh* cube, Material* material)
{
    GameObject* figure = Under(demo, name, root, at);
    MeshFilter* filter = figure != nullptr ? demo.Attach<MeshFilter>(*figure, kClassID_MeshFilter) : nullptr;
    MeshRenderer* renderer = filter != nullptr ? demo.Attach<MeshRenderer>(*figure, kClassID_MeshRenderer) : nullptr;
    if (renderer == nullptr || material == nullptr)
        return nullptr;
    figure->GetTransform()->SetLocalScale(Vector3f(0.6f, 1.6f, 0.4f));
    filter->SetSharedMesh(PPtr<Mesh>(cube));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    return figure;
}

bool AddTone(DemoWriter& demo, GameObject& holder, int ghostId, int sound)
{
    AudioClip* clip = static_cast<AudioClip*>(demo.Make(kClassID_AudioClip));
    AudioSource* source = clip != nullptr ? demo.Attach<AudioSource>(holder, kClassID_AudioSource) : nullptr;
    if (source == nullptr)
        return false;
    clip->SetName(("Scene" + std::to_string(ghostId) + "Sound" + std::to_string(sound)).c_str());
    // Six pitch steps of 11 Hz are set aside per ghost, so sound numbers must stay within a span
    // of six to keep pitches distinct. Ghost 1, sound 1 gives 300 + 11 * 7 = 377 Hz.
    const std::vector<uint8_t> wav = MakeDemoToneWav(300.0 + 11.0 * (ghostId * 6 + sound), 0.2, kToneRate, int(kToneSeconds * kToneRate));
    clip->InitFromMemory(wav.data(), wav.size(), false, false, 0, 20, 2);
    source->SetAudioClip(clip);
    // Otherwise the scene's tones would all sound together as soon as the prefab appears.
    source->SetPlayOnAwake(false);
    return true;
}

// The reference field of the scene's component: its object's managed twin.
bool SetReference(TalvexBehaviour& behaviour, const TalvexField* field, Object& object)
{
    ScriptingObjectPtr twin = ObjectToScriptingObject(&object);
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (twin == nullptr || instance == nullptr)
        return false;
    // The setter takes the address of the value, here of the reference itself, just as the panel's
    // depth below is passed by address.
    TalvexFieldSetValue(static_cast<TalvexObject*>(instance), field, &twin);
    return true;
}

// One scene's prefab: its component's reference fields name the figures ("figure...") and the
// sound holders ("sound<k>"); the others ("unused...") get an empty object.
bool MakeScenePrefab(DemoWriter& demo, TalvexManager* scripting, int ghostId, Mesh* cube, std::vector<Resource>& resources)
{
    const std::string className = "FirstGhostAction" + std::to_string(ghostId);
    // Ghost numbers start at 1 and the table has 35 entries, so ghostId must lie between 1 and 35.
    const Vector3f goal = kFirstGoals[ghostId - 1];
    const Vector3f start = goal + kCameraShort;
    GameObject* root = demo.MakeGameObject(className.c_str(), start);
    TalvexScript* script = root != nullptr ? MakeDemoScriptAsset(demo, className.c_str()) : nullptr;
    if (script == nullptr || !AttachDemoScript(demo, *root, *script, scripting))
        return false;
    // The script just attached is the root's last component. Attaching anything else to the root
    // before this line would make it pick the wrong one.
    auto* component = dynamic_cast<TalvexBehaviour*>(root->GetComponentAtIndex(root->GetComponentCount() - 1));
    // A child of its own at the root's place, so the camera can move without taking the figures,
    // its siblings, along.
    GameObject* cameraObject = Under(demo, "SceneCamera", *root, Vector3f(0.0f, 0.0f, 0.0f));
    Camera* camera = cameraObject != nullptr ? demo.Attach<Camera>(*cameraObject, kClassID_Camera) : nullptr;
    if (component == nullptr || camera == nullptr)
        return false;
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBA(0.02f, 0.02f, 0.04f, 1.0f));
    // All bits set except 5 and 8, so everything but the interface and item layers is drawn.
    camera->SetCullingMask(~((1u << kUILayer) | (1u << kItemLayer)));
    camera->SetDepth(kSceneCameraDepth);
    camera->SetRenderingPath(kRenderPathForward);
    TalvexClass* klass = static_cast<TalvexClass*>(component->GetClass());
    int figures = 0;
    GameObject* firstFigure = nullptr;
    // Field order matters: it numbers the figures and so sets their places and colours. The name
    // prefixes must be kept for reference fields, as a reference is written into every match;
    // other fields keep their values.
    for (uint32_t i = 0; i < TalvexClassGetFieldCount(klass); ++i)
    {
        const TalvexField* field = TalvexClassGetField(klass, i);
        const std::string name = TalvexFieldGetName(field);
        GameObject* object = nullptr;
        if (name == "sceneCamera")
            object = cameraObject;
        else if (name.rfind("figure", 0) == 0)
        {
            // Figures stand in a row 0.7 apart: x is -0.5, 0.2 and 0.9 for the first three.
            const Vector3f at(-0.5f + 0.7f * float(figures), -0.8f, 3.0f);
            object = Figure(demo, ("Figure" + std::to_string(figures + 1)).c_str(), *root, at, cube, FigureMaterial(demo, ghostId, figures + 1));
            firstFigure = figures == 0 ? object : firstFigure;
            figures += 1;
        }
        else if (name.rfind("sound", 0) == 0)
        {
            // The rest of the name must start with a number: "sound2" makes holder "Sound2" and
            // tone 2, while a name without digits there would make std::stoi throw.
            object = Under(demo, ("Sound" + name.substr(5)).c_str(), *root, Vector3f(0.0f, 0.0f, 0.0f));
            if (object != nullptr && !AddTone(demo, *object, ghostId, std::stoi(name.substr(5))))
                return false;
        }
        else if (name.rfind("unused", 0) == 0)
            object = Under(demo, "Unused", *root, Vector3f(0.0f, 0.0f, 0.0f));
        else
            continue;
        if (object == nullptr || !SetReference(*component, field, *object))
            return false;
    }
    // Done after the loop, when the first figure is known; a scene listed in FigureSounds without
    // any figure fails here.
    if (FigureSounds(ghostId) && (firstFigure == nullptr || !AddTone(demo, *firstFigure, ghostId, 1)))
        return false;
    // Added only once the prefab is complete, so a failed scene leaves no entry of its own.
    resources.push_back({GameNames::kFirstScenePrefix + std::to_string(ghostId), root, {script}});
    return true;
}
} // namespace

bool MakeSceneResources(DemoWriter& demo, TalvexManager* scripting, std::vector<Resource>& resources)
{
    Mesh* cube = MakeCubeMesh(demo);
    if (cube == nullptr)
        return MkdataFail("cannot make the scenes' mesh");
    for (int ghostId = 1; ghostId <= GameNames::kGhostCount; ++ghostId)
        if (!MakeScenePrefab(demo, scripting, ghostId, cube, resources))
            return MkdataFail(("cannot make the first-appearance scene of ghost " + std::to_string(ghostId)).c_str());
    // The room's phenomenon A: a dim red haze by the back wall.
    GameObject* effect = demo.MakeGameObject("PhenomenonA", Vector3f(0.0f, 1.2f, 5.6f));
    Material* haze = effect != nullptr ? demo.MakeMaterial("Shader \"Game/Phenomenon Effect\" { Properties { _Color (\"Colour\", Color) = (0.6,0.05,0.05,0.5) } "
                                                          "SubShader { Tags { \"Queue\"=\"Transparent\" } Pass { Blend SrcAlpha OneMinusSrcAlpha ZWrite Off Lighting Off Color [_Color] } } }")
                                       : nullptr;
    GameObject* cloud = haze != nullptr ? Figure(demo, "Haze", *effect, Vector3f(0.0f, 0.0f, 0.0f), cube, haze) : nullptr;
    if (cloud == nullptr)
        return MkdataFail("cannot make the phenomenon's effect");
    // Replaces the upright figure's proportions that Figure has set with a wide, flat box.
    cloud->GetTransform()->SetLocalScale(Vector3f(1.2f, 0.8f, 0.1f));
    resources.push_back({GameNames::kScenePhenomenonPrefab, effect, {}});
    return true;
}

bool AddSceneRoomObjects(DemoWriter& demo, TalvexManager* scripting, GameObject& uiRoot, Mesh* cube, Material* wood)
{
    // The turning object: a cupboard door on the left wall, turning about its hinge.
    bool ok = AddMeshObject(demo, GameNames::kObjectTurning, Vector3f(-2.85f, 1.0f, 1.2f), cube, wood);
    // LastGameObject refers to the newest object, so the scale must be set before the next one is
    // made.
    if (ok)
        demo.LastGameObject()->GetTransform()->SetLocalScale(Vector3f(0.05f, 1.6f, 0.7f));
    ok = ok && AddMeshObject(demo, GameNames::kObjectSceneHidden, Vector3f(-2.2f, 0.25f, 5.3f), cube, wood);
    if (ok)
        demo.LastGameObject()->GetTransform()->SetLocalScale(Vector3f(0.2f, 0.5f, 0.2f));
    // The images' parent: a panel of the interface root drawn in front of the HUD's.
    GameObject* parent = ok ? Under(demo, GameNames::kObjectOmenParent, uiRoot, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    TalvexScript* panelScript = parent != nullptr ? MakeDemoScriptAsset(demo, "UIPanel") : nullptr;
    // A failure in any earlier step leaves panelScript null, so ok can be assigned afresh here
    // without losing it.
    ok = panelScript != nullptr && AttachDemoScript(demo, *parent, *panelScript, scripting);
    if (ok)
    {
        parent->SetLayer(kUILayer);
        auto* panel = dynamic_cast<TalvexBehaviour*>(parent->GetComponentAtIndex(parent->GetComponentCount() - 1));
        const int32_t inFront = 2;
        // The depth is looked up by name in the panel's class; if the field or the instance is
        // missing, the whole function fails rather than leaving the images at the default depth.
        const TalvexField* depth = panel != nullptr ? TalvexClassGetFieldFromName(static_cast<TalvexClass*>(panel->GetClass()), "mDepth") : nullptr;
        ok = depth != nullptr && panel->GetInstance() != nullptr;
        if (ok)
            TalvexFieldSetValue(static_cast<TalvexObject*>(panel->GetInstance()), depth, &inFront);
    }
    return ok || MkdataFail("cannot make the scenes' room objects");
}
} // namespace gamescenes
