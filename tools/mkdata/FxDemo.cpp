/*
 * Builds the objects of one level and, separately, the particle prefabs that a resource file
 * holds. The level function owns its DemoWriter and hands the objects to the file's writer itself,
 * while the prefab function fills a DemoWriter passed in and leaves WriteAll to its caller. Both
 * work as chains in which a null from one step skips the steps after it and ends in one reported
 * failure. Script assets are made first, then attached, then their managed instances are filled
 * in, and last the scripts are taken off the scripting manager's list again.
 */
#include "tools/mkdata/FxDemo.h"
#include <string>
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "game/standard-assets/demos/fx/FxDemoNames.h"
#include "game/standard-assets/demos/fx/MeshDemoScripts.h"
#include "substitutes/meshkit/MeshKit.h"
#include "tools/lib/ParticleSystemWriter.h"
#include "tools/mkdata/DemoWriter.h"
#include "tools/mkdata/MascotDemo.h"

namespace
{
// One prefab: a root with a particle system of the writer's kind drawn with the material.
GameObject* FxPrefab(DemoWriter& demo, const char* name, const char* kind, Material& material)
{
    // Each step runs only if the one before it gave an object, so a non-null renderer proves that
    // the prefab and the system exist too. A kind that SetSampleSystem turns down also ends in
    // null.
    GameObject* prefab = demo.MakeGameObject(name, Vector3f(0.0f, 0.0f, 0.0f));
    ParticleSystem* system = prefab != nullptr ? demo.Attach<ParticleSystem>(*prefab, kClassID_ParticleSystem) : nullptr;
    ParticleSystemRenderer* renderer = system != nullptr ? demo.Attach<ParticleSystemRenderer>(*prefab, kClassID_ParticleSystemRenderer) : nullptr;
    if (renderer == nullptr || !particlewriter::SetSampleSystem(system->GetSimulation(), kind))
        return nullptr;
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&material), 0);
    return prefab;
}

// The name becomes part of the shader's name, so each category gets a shader of its own. The
// colour is pasted in as it stands and must bring its own parentheses: "Orange" with
// "(1,0.55,0.1,1)" gives "Kyrel/Demo Particles Orange" and "Color (1,0.55,0.1,1)".
std::string FxUnlitShader(const char* name, const char* colour)
{
    return std::string("Shader \"Kyrel/Demo Particles ") + name + "\" { SubShader { Pass { Cull Off ZWrite Off Color " + colour + " } } }";
}

// The kit cube's eight corners and its six faces, two triangles each, wound outwards.
const KyrelEngine::Vector3 kFxCubeCorners[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                                                {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
// The numbers index the corners above. For a triangle a, b, c the cross product (b - a) x (c - a)
// points out of the cube: 0, 2, 1 gives (1,1,0) x (1,0,0) = (0,0,-1), the outside of the face at z
// = -0.5. Keep that order when changing a face.
const int32_t kFxCubeFaces[6][6] = {{0, 2, 1, 0, 3, 2}, {1, 6, 5, 1, 2, 6}, {5, 7, 4, 5, 6, 7},
                                    {4, 3, 0, 4, 7, 3}, {3, 6, 2, 3, 7, 6}, {4, 1, 5, 4, 0, 1}};

// The level's scripts stay in its own file: the manager, which lies in "mainData", lists only
// scripts it can refer to (each level file loads its own when it is loaded).
void FxUnlistScripts(TalvexManager* scripting, std::initializer_list<TalvexScript*> scripts)
{
    // Null scripts and a null manager are passed over, so this may be called after a step has
    // failed.
    for (TalvexScript* script : scripts)
        if (scripting != nullptr && script != nullptr)
            scripting->m_Scripts.erase(PPtr<Object>(script));
}

// The managed instance of the behaviour attached last, found as the object's last component. Call
// it straight after AttachDemoScript, before another component is added. The cast to T is
// unchecked, so T must be the class of that script; the result is null when the last component is
// no behaviour or has no instance.
template<typename T>
T* FxScriptInstance(GameObject& gameObject)
{
    TalvexBehaviour* behaviour = dynamic_cast<TalvexBehaviour*>(gameObject.GetComponentAtIndex(gameObject.GetComponentCount() - 1));
    return behaviour != nullptr ? static_cast<T*>(static_cast<TalvexObject*>(behaviour->GetInstance())) : nullptr;
}

// The kit cube keeps its geometry; its filter is saved empty.
bool FxKitCube(DemoWriter& demo, TalvexManager* scripting, Material& material)
{
    TalvexScript* rebuild = MakeDemoScriptAsset(demo, "RebuildMeshOnWake");
    TalvexScript* kitScript = MakeDemoScriptAsset(demo, "pb_Object");
    TalvexScript* rotating = MakeDemoScriptAsset(demo, "Rotating");
    if (rebuild == nullptr || kitScript == nullptr || rotating == nullptr)
        return false;
    // The asset maker takes only a class name, so the namespace is added here, before attaching
    // creates the managed instance that is later used as ParticleFX03::Rotating.
    rotating->m_Namespace = "ParticleFX03";
    GameObject* group = demo.MakeGameObject("Kit Meshes", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject* cube = group != nullptr ? demo.MakeChild("Kit Cube", *group, Vector3f(kFxDemoKitCubePosition[0], kFxDemoKitCubePosition[1],
                                                                                          kFxDemoKitCubePosition[2]))
                                        : nullptr;
    // No mesh is set on the filter: the shape is carried by the vertices and faces stored in
    // pb_Object below.
    MeshFilter* filter = cube != nullptr ? demo.Attach<MeshFilter>(*cube, kClassID_MeshFilter) : nullptr;
    MeshRenderer* renderer = filter != nullptr ? demo.Attach<MeshRenderer>(*cube, kClassID_MeshRenderer) : nullptr;
    // Rotating has to be the cube's newest component when its speed is set below, which is why
    // pb_Object is attached only after that.
    if (renderer == nullptr || !AttachDemoScript(demo, *group, *rebuild, scripting) || !AttachDemoScript(demo, *cube, *rotating, scripting))
        return false;
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(&material), 0);
    if (auto* spin = FxScriptInstance<ParticleFX03::Rotating>(*cube))
        spin->rotationSpeed = KyrelEngine::Vector3{0.0f, kFxDemoKitCubeSpeed, 0.0f};
    if (!AttachDemoScript(demo, *cube, *kitScript, scripting))
        return false;
    if (pb_Object* kit = FxScriptInstance<pb_Object>(*cube))
    {
        // The faces share these eight corners, so each index must stay within 0 to 7. Face 1, for
        // example, uses corners 1, 2, 5 and 6, the four with x = 0.5.
        kit->vertices = TalvexArrayNewOf<KyrelEngine::Vector3>(8);
        for (int i = 0; i < 8; ++i)
            TalvexArrayAt(kit->vertices, i) = kFxCubeCorners[i];
        kit->faces = TalvexArrayNewOf<pb_Face*>(6);
        for (int f = 0; f < 6; ++f)
        {
            TalvexArrayOf<int32_t>* indices = TalvexArrayNewOf<int32_t>(6);
            for (int i = 0; i < 6; ++i)
                TalvexArrayAt(indices, i) = kFxCubeFaces[f][i];
            TalvexArraySet(kit->faces, f, pb_Face_New(indices));
        }
    }
    // This follows the last attachment because AttachDemoScript lists the script it attaches; done
    // earlier, the scripts would be listed again.
    FxUnlistScripts(scripting, {rebuild, kitScript, rotating});
    return true;
}
} // namespace

bool AddFxDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    // With no file name given, the objects go to the file DemoLevelFile() names at this moment, so
    // a level other than "mainData" needs a DemoLevelFileScope around the call.
    DemoWriter demo(writer, made, firstPath);
    TalvexScript* testerScript = MakeDemoScriptAsset(demo, "ParticleTester");
    Camera* camera = testerScript != nullptr ? AddDemoCamera(demo, Vector3f(0.0f, 2.0f, -12.0f), ColorRGBA(0.05f, 0.05f, 0.1f, 1.0f)) : nullptr;
    Material* lit = camera != nullptr && AddDemoLight(demo) != nullptr ? demo.MakeMaterial(DemoLitShader()) : nullptr;
    GameObject* tester = lit != nullptr ? demo.MakeGameObject("Particle Tester", Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    // A non-null tester means that the script, camera, light and material were all made, so the
    // dereferences here hold. The kit cube is drawn with the same lit material.
    const bool ok = tester != nullptr && AttachDemoScript(demo, *tester, *testerScript, scripting) && FxKitCube(demo, scripting, *lit);
    FxUnlistScripts(scripting, {testerScript});
    // Nothing reaches the file's writer unless every step succeeded. Objects made before a failure
    // stay in the caller's list for it to delete.
    return (ok && demo.WriteAll()) || MkdataFail("cannot make the particle tester's level");
}

// Makes three materials and six prefabs. A material takes two path IDs (shader, material) and a
// prefab four (game object, transform, system, renderer), so a folder takes 2 + 2 * 4 = 10 and the
// whole set 30; reordering the rows changes the IDs. After a failure, listed keeps the prefabs
// finished so far.
bool AddFxDemoResources(DemoWriter& resources, TalvexManager*, std::vector<DemoFolderResource>& listed)
{
    struct Folder
    {
        const char* path;
        const char* const* names;
        // Paired by index with names, so each names array needs at least two entries.
        const char* kinds[2];
        const char* colourName;
        const char* colour;
    };
    const Folder folders[] = {
        {FxDemoNames::kExplosionsFolder, kFxDemoExplosions, {"burst_box", "fountain"}, "Orange", "(1,0.55,0.1,1)"},
        {FxDemoNames::kFlaresFolder, kFxDemoFlares, {"embers", "fire"}, "Yellow", "(1,0.95,0.6,1)"},
        {FxDemoNames::kFlamesFolder, kFxDemoFlames, {"fire", "burst_box"}, "Red", "(0.95,0.25,0.1,1)"},
    };
    for (const Folder& folder : folders)
    {
        Material* material = resources.MakeMaterial(FxUnlitShader(folder.colourName, folder.colour));
        // A null material skips the loop and is reported after it.
        for (int i = 0; i < 2 && material != nullptr; ++i)
        {
            GameObject* prefab = FxPrefab(resources, folder.names[i], folder.kinds[i], *material);
            if (prefab == nullptr)
                return MkdataFail("cannot make a particle tester prefab");
            DemoFolderResource entry;
            // The prefab's own name keeps its capitals and spaces in the path: the first entry is
            // the explosions folder followed by "/Burst Box".
            entry.path = std::string(folder.path) + "/" + folder.names[i];
            entry.object = prefab;
            listed.push_back(entry);
        }
        if (material == nullptr)
            return MkdataFail("cannot make a particle tester material");
    }
    return true;
}
