/*
 * Writes a demo folder of six levels and one shared resource file, and builds the first of those
 * levels, an animated capsule mascot on a floor. The folder part walks one table of level writers,
 * so build order, file names and resource makers all come from that table. The mascot part is
 * driven by data: a bone table gives the objects, their meshes, the avatar and the paths the clips
 * bind by, and a list of clip recipes is sampled into rotation curves. Several lists are matched
 * only by position, namely bones, recipes, clip names, controller states and clip slots, so a
 * change to one must be carried through the others. Most steps return null or false on failure,
 * and the scene writer saves its objects only when every step has worked.
 */
#include "tools/mkdata/MascotDemo.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Clip/AnimationState.h"
#include "Runtime/Animator/Avatar/Avatar.h"
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Component/AnimatorController.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "game/standard-assets/mascot/MascotNames.h"
#include "tools/lib/AnimatorBuilders.h"
#include "tools/lib/ClipWriter.h"
#include "tools/lib/SerializedFileWriter.h"
#include "tools/mkdata/BuiltinResources.h"
#include "tools/mkdata/DemoWriter.h"
#include "tools/mkdata/FxDemo.h"
#include "tools/mkdata/SampleSceneDemo.h"
#include "tools/mkdata/ViewerDemo.h"

namespace
{
// The folder's levels in build order; the first is the one the player starts.
const DemoFolderLevel kMascotFolderLevels[] = {
    {"Mascot", AddMascotDemoScene},
    {"ParticleTester", AddFxDemoScene, AddFxDemoResources},
    {"SampleScene", AddSampleSceneDemoScene},
    {"ViewerClips", AddViewerClipsScene},
    {"ViewerVariants", AddViewerVariantsScene},
    {"ViewerCreature", AddViewerCreatureScene},
};
} // namespace

namespace mascotdemo
{
// One name serves as the registered path, the external reference the levels record and the file
// name on disk, so the three cannot drift apart.
const char* const kResourcesFile = "resources.assets";

// The position of a name in the result is the level's build index, because the table is walked in
// order.
std::vector<std::string> Levels()
{
    std::vector<std::string> names;
    for (const DemoFolderLevel& level : kMascotFolderLevels)
        names.emplace_back(level.name);
    return names;
}

// Writes through the caller's own writer from firstPath on, unlike WriteFolderFiles, which gives
// each level a writer of its own and numbers its objects from 1.
bool AddFirstLevel(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    const DemoFolderLevel& first = kMascotFolderLevels[0];
    return first.write(writer, made, firstPath, scripting) || MkdataFail("cannot make the mascot folder's first level");
}

// The resource file is finished and on disk before the first level is made. A failure there stops
// the whole run, and a failing level stops those after it, though files already written stay in
// the folder.
bool WriteFolderFiles(const char* folder, std::vector<Object*>& made, TalvexManager* scripting, ResourceManager& resources)
{
    PersistentManager& persistent = GetPersistentManager();
    const int builtinFile = persistent.InsertPathName(kBuiltinResourceFilePath, true);
    const int resourcesFile = persistent.InsertPathName(kResourcesFile, true);

    // The resource file first: the levels may refer to its assets.
    SerializedFileWriter resourcesWriter;
    resourcesWriter.AddExternalReference(kBuiltinResourceFilePath);
    // The 1 is the place of the built-in file among this writer's external references, counted
    // from one. Adding a reference before it means changing the number as well.
    persistent.SetExternalFileIdForWriting(resourcesFile, builtinFile, 1);
    DemoWriter resourcesDemo(resourcesWriter, made, 1, kResourcesFile);
    std::vector<DemoFolderResource> listed;
    for (const DemoFolderLevel& level : kMascotFolderLevels)
    {
        // A level without a resource maker is passed over. The others add their objects to the one
        // shared DemoWriter, so the objects of all levels get their numbers from a single sequence
        // in this file.
        if (level.resources != nullptr && !level.resources(resourcesDemo, scripting, listed))
        {
            fprintf(stderr, "kyrel-mkdata: cannot make the resources of the level \"%s\"\n", level.name);
            return false;
        }
    }
    // Listing waits until every level has made its resources, and the dependencies are sorted once
    // after the last entry is in.
    for (const DemoFolderResource& entry : listed)
        ListDemoResource(resources, entry.path, entry.object, entry.dependencies);
    resources.SortDependentAssets();
    persistent.PushActiveFile(resourcesFile);
    // The result is kept rather than returned at once, so that the active file is popped on
    // failure too.
    bool ok = resourcesDemo.WriteAll();
    persistent.PopActiveFile();
    ok = ok && resourcesWriter.WriteToFile(AppendPathName(folder, kResourcesFile).c_str());

    // Each level in a file of its own; the first one's copy is what a later load of level 0 opens.
    for (const DemoFolderLevel& level : kMascotFolderLevels)
    {
        if (!ok)
            break;
        const int levelFile = persistent.InsertPathName(level.name, true);
        SerializedFileWriter levelWriter;
        levelWriter.AddExternalReference(kBuiltinResourceFilePath);
        levelWriter.AddExternalReference(kResourcesFile);
        // The ids follow the order of the two AddExternalReference calls above: the built-in file
        // is 1 and the resource file is 2. Swapping only one pair would make the level's
        // references point into the wrong file.
        persistent.SetExternalFileIdForWriting(levelFile, builtinFile, 1);
        persistent.SetExternalFileIdForWriting(levelFile, resourcesFile, 2);
        // The writer hands its objects over as it ends, while the level's file is the active one.
        // The scripting manager (in mainData) lists only mainData's scripts: it cannot refer
        // into a level's file, whose scripts the player finds once the level is loaded.
        const auto mainDataScripts = scripting != nullptr ? scripting->m_Scripts : decltype(scripting->m_Scripts)();
        persistent.PushActiveFile(levelFile);
        {
            // The inner block ends this scope before the file stops being the active one.
            DemoLevelFileScope scope(level.name);
            ok = level.write(levelWriter, made, 1, scripting);
        }
        // The pop and the restoring of the script list run whether or not the level succeeded, so
        // neither the active file nor this level's scripts leak into the next level or back to the
        // caller.
        persistent.PopActiveFile();
        if (scripting != nullptr)
            scripting->m_Scripts = mainDataScripts;
        // After this message ok stays false, so the file is not written and the next turn of the
        // loop breaks out.
        if (!ok)
            fprintf(stderr, "kyrel-mkdata: cannot make the level \"%s\"\n", level.name);
        ok = ok && levelWriter.WriteToFile(AppendPathName(folder, level.name).c_str());
    }
    return ok;
}
} // namespace mascotdemo


namespace
{
constexpr float kMascotPi = 3.14159265f;

// The skeleton: the root (index 0, the mascot object) and its bones, each carrying one capsule
// part laid along y through its own origin plus the offset.
struct MascotBone
{
    // Also the object's name and one step of the path the clips bind by, so renaming a bone
    // renames it in all three.
    const char* name;
    // An index into the table, -1 for the root. It must be lower than the bone's own index,
    // because AddMascotBody looks up the parent's object while it makes the child.
    int parent;
    // The position relative to the parent bone. The bones have no rotation of their own at rest,
    // so these offsets simply add up down the chain.
    float local[3];
    float radius;
    float length; // the part's full length, caps included
    // Where the capsule's middle lies on y, measured from the joint. An arm of length 0.6 centred
    // at -0.27 runs from -0.57 to 0.03, so it hangs from the shoulder and turns about a point just
    // below its top.
    float partCentre;
};
// The numbers put the feet on y = 0: the hips at 0.78 and the leg joint 0.05 lower give 0.73, the
// leg's centre is 0.35 below that at 0.38, and half its length of 0.76 reaches down to 0. Changing
// a leg or the hips means working this out again.
const MascotBone kMascotBones[] = {
    {"Mascot", -1, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f},
    {"Hips", 0, {0.0f, 0.78f, 0.0f}, 0.2f, 0.4f, 0.0f},
    {"Spine", 1, {0.0f, 0.1f, 0.0f}, 0.24f, 0.7f, 0.3f},
    {"Head", 2, {0.0f, 0.72f, 0.0f}, 0.22f, 0.5f, 0.17f},
    {"LeftArm", 2, {-0.33f, 0.55f, 0.0f}, 0.07f, 0.6f, -0.27f},
    {"RightArm", 2, {0.33f, 0.55f, 0.0f}, 0.07f, 0.6f, -0.27f},
    {"LeftLeg", 1, {-0.12f, -0.05f, 0.0f}, 0.09f, 0.76f, -0.35f},
    {"RightLeg", 1, {0.12f, -0.05f, 0.0f}, 0.09f, 0.76f, -0.35f},
};
// Counts the root too, which has no part and no animation; loops over the real bones therefore
// start at 1.
constexpr int kMascotBoneCount = int(sizeof(kMascotBones) / sizeof(kMascotBones[0]));
// These values are indices into kMascotBones and must follow its order. The poses switch on them,
// so a row inserted in the table without an entry here would move the wrong limbs.
enum MascotBoneIndex
{
    kBoneHips = 1,
    kBoneSpine,
    kBoneHead,
    kBoneLeftArm,
    kBoneRightArm,
    kBoneLeftLeg,
    kBoneRightLeg
};

// A bone's path below the mascot ("Hips/Spine/Head"), which the clips bind by.
std::string MascotBonePath(int bone)
{
    // Climbs from the bone to the root, putting each name in front: "LeftArm", then
    // "Spine/LeftArm", then "Hips/Spine/LeftArm". The root is left out, so index 0 gives an empty
    // path.
    std::string path;
    for (int b = bone; b > 0; b = kMascotBones[b].parent)
        path = path.empty() ? std::string(kMascotBones[b].name) : std::string(kMascotBones[b].name) + "/" + path;
    return path;
}

// A capsule along y: two hemispheres of the radius joined by a cylinder, its centre at y centre.
Mesh* MakeMascotCapsuleMesh(DemoWriter& demo, const char* name, float radius, float length, float centre)
{
    Mesh* mesh = static_cast<Mesh*>(demo.Make(kClassID_Mesh));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName(name);
    const int segments = 16, capRings = 6;
    // Half the length of the cylinder between the caps. An arm has 0.3 - 0.07 = 0.23; the hips,
    // 0.4 long with radius 0.2, have 0 and come out as a sphere. The clamp does the same for a
    // length shorter than two radii.
    const float half = std::max(0.0f, length * 0.5f - radius);
    std::vector<Vector3f> positions, normals;
    // Rings from the top pole down to the bottom one; the equator ring is doubled so the cylinder
    // has rings of its own at both ends.
    for (int r = 0; r <= 2 * capRings + 1; ++r)
    {
        // There are 14 rings, 0 to 13. Rings 6 and 7 both get a polar angle of 90 degrees, as the
        // lower half counts from r - 1, but one is shifted up and the other down, and the band
        // between them is the cylinder.
        const bool upper = r <= capRings;
        const float polar = kMascotPi * 0.5f * float(upper ? r : r - 1) / float(capRings);
        const float shift = upper ? half : -half;
        // One vertex more than there are segments: the last lies on the first, which gives 17
        // vertices a ring and lets the index loop step to s + 1 without wrapping round.
        for (int s = 0; s <= segments; ++s)
        {
            const float around = 2.0f * kMascotPi * float(s) / float(segments);
            const Vector3f n(std::sin(polar) * std::cos(around), std::cos(polar), std::sin(polar) * std::sin(around));
            normals.push_back(n);
            // Only the position is shifted, not the normal. Both equator rings have level normals,
            // so the cylinder is shaded straight out from its axis.
            positions.push_back(Vector3f(n.x * radius, n.y * radius + shift + centre, n.z * radius));
        }
    }
    std::vector<uint32_t> indices;
    for (int r = 0; r <= 2 * capRings; ++r)
        for (int s = 0; s < segments; ++s)
        {
            // a is a vertex of the upper ring and b the one straight below it, a whole ring of 17
            // further on. For r = 1 and s = 2 they are 19 and 36.
            const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + uint32_t(segments + 1);
            // The corner order makes the cross product of a triangle's edges point outwards;
            // reversing it would turn the faces inwards. At each pole one triangle of the quad has
            // no area, because all the vertices of that ring coincide.
            const uint32_t quad[6] = {a, a + 1, b + 1, a, b + 1, b};
            indices.insert(indices.end(), quad, quad + 6);
        }
    mesh->SetVertices(positions.data(), int(positions.size()));
    mesh->SetNormals(normals.data(), int(normals.size()));
    mesh->SetIndices(indices.data(), int(indices.size()), 0, kPrimitiveTriangles);
    return mesh;
}

// Writes the colour into the text of a vertex-lit shader, as both diffuse and ambient, so changing
// it means making another material. The name becomes part of the shader's name and keeps the body
// and floor shaders apart.
Material* MascotLitMaterial(DemoWriter& demo, const char* name, const float colour[3])
{
    char rgb[64];
    snprintf(rgb, sizeof(rgb), "%.3f,%.3f,%.3f", colour[0], colour[1], colour[2]);
    return demo.MakeMaterial(std::string("Shader \"Kyrel/Mascot ") + name + "\" { SubShader { Pass { Tags { \"LightMode\"=\"Vertex\" } Material { Diffuse (" +
                             rgb + ",1) Ambient (" + rgb + ",1) } Lighting On } } }");
}

// Looks the tag up, registers the defaults only if it is not found, and looks again. The name has
// to be a built-in one: a name still unknown after that would turn -1 into 65535.
uint16_t MascotBuiltinTag(const char* name)
{
    // Reading a tag manager registers the built-in names, which making data never does.
    if (FindTagIndex(name) == -1)
        RegisterDefaultTagsAndLayers();
    return uint16_t(FindTagIndex(name));
}

// ---- Clips -------------------------------------------------------------------------------

// A bone's Euler angles (degrees) at a share u of the clip (0 to 1).
using MascotPose = std::function<Vector3f(int bone, float u)>;

// Describes a clip independently of its length. The corner times in parameters are shares from 0
// to 1, just like the pose's u, and FillMascotClip scales them to seconds, so changing seconds
// stretches the whole clip evenly.
struct MascotClipRecipe
{
    const char* name;
    float seconds;
    bool loop;
    MascotPose pose;
    // Animator parameters driven by the clip: each a list of (time, value) corners, linear between.
    std::vector<std::pair<const char*, std::vector<std::pair<float, float>>>> parameters;
};

// The phase is in turns, so 0.25 starts the wave at its peak. With a whole number of cycles, value
// and slope agree at u = 0 and u = 1, and a looping clip closes without a jerk.
float Wave(float u, float cycles, float phase) { return std::sin(2.0f * kMascotPi * (u * cycles + phase)); }
// 0 at both ends, 1 in the middle, smooth.
float Bump(float u, float from, float to)
{
    // Being exactly 0 outside the span lets bumps be added together without disturbing each other.
    // It also returns before the division below when from and to are equal.
    if (u <= from || u >= to)
        return 0.0f;
    return std::sin(kMascotPi * (u - from) / (to - from));
}

// A walk: legs and arms swinging in opposite phases about x; turn leans the hips about y and z
// (direction -1 left, 1 right); back walks swing the other way round.
Vector3f WalkPose(int bone, float u, float forward, float turn)
{
    // At u = 0.25 and forward 1 the left leg is at 28 degrees, the right at -28, and the arms at
    // 0.8 of that with the signs crossed. The back walk's -0.6 gives 16.8 degrees and reverses
    // every limb.
    const float swing = 28.0f * Wave(u, 1.0f, 0.0f) * forward;
    switch (bone)
    {
        case kBoneHips: return Vector3f(0.0f, -15.0f * turn, 6.0f * turn);
        // The absolute value keeps the lean on the same side for the back walk. The bob runs at
        // two cycles, once for each step.
        case kBoneSpine: return Vector3f(4.0f * std::fabs(forward) + 2.0f * Wave(u, 2.0f, 0.0f), 0.0f, 0.0f);
        // The head's yaw has the opposite sign to the hips' and takes back a third of their 15
        // degrees.
        case kBoneHead: return Vector3f(-2.0f * Wave(u, 2.0f, 0.25f), 5.0f * turn, 0.0f);
        // The steady 6 degrees about z hold the arms out from the body, with opposite signs for
        // the two sides.
        case kBoneLeftArm: return Vector3f(-swing * 0.8f, 0.0f, -6.0f);
        case kBoneRightArm: return Vector3f(swing * 0.8f, 0.0f, 6.0f);
        case kBoneLeftLeg: return Vector3f(swing, 0.0f, 0.0f);
        case kBoneRightLeg: return Vector3f(-swing, 0.0f, 0.0f);
        default: return Vector3f(0.0f, 0.0f, 0.0f);
    }
}

// The position of a recipe is its clip index: MascotControllerDescription refers to clips by the
// same numbers and AnimateMascot hands them over in this order. A new clip needs its name, its
// recipe and its state in matching places.
std::vector<MascotClipRecipe> MascotClipRecipes()
{
    std::vector<MascotClipRecipe> recipes;
    // Breathing: the spine and head bob, the arms sway a little.
    recipes.push_back({kMascotClipNames[0], 2.0f, true, [](int bone, float u) {
                           switch (bone)
                           {
                               case kBoneSpine: return Vector3f(2.0f * Wave(u, 1.0f, 0.0f), 0.0f, 0.0f);
                               // The yaw goes through half a cycle only, from 0 to 4 degrees in
                               // the middle and back to 0, so the loop still meets at its ends
                               // although the cycle count is not whole.
                               case kBoneHead: return Vector3f(-3.0f * Wave(u, 1.0f, 0.1f), 4.0f * Wave(u, 0.5f, 0.0f), 0.0f);
                               case kBoneLeftArm: return Vector3f(0.0f, 0.0f, -8.0f - 3.0f * Wave(u, 1.0f, 0.0f));
                               case kBoneRightArm: return Vector3f(0.0f, 0.0f, 8.0f + 3.0f * Wave(u, 1.0f, 0.0f));
                               default: return Vector3f(0.0f, 0.0f, 0.0f);
                           }
                       },
                       {}});
    recipes.push_back({kMascotClipNames[1], 1.0f, true, [](int bone, float u) { return WalkPose(bone, u, 1.0f, 0.0f); }, {}});
    recipes.push_back({kMascotClipNames[2], 1.2f, true, [](int bone, float u) { return WalkPose(bone, u, -0.6f, 0.0f); }, {}});
    recipes.push_back({kMascotClipNames[3], 1.0f, true, [](int bone, float u) { return WalkPose(bone, u, 0.7f, -1.0f); }, {}});
    recipes.push_back({kMascotClipNames[4], 1.0f, true, [](int bone, float u) { return WalkPose(bone, u, 0.7f, 1.0f); }, {}});
    // The jump: a crouch, the legs tucked and the arms raised in the air, a landing. The capsule
    // shrinks and lifts (JumpHeight) and gravity is off (GravityControl) while in the air.
    recipes.push_back({kMascotClipNames[5], kMascotJumpSeconds, false,
                       [](int bone, float u) {
                           // The air phase peaks at 0.45. It overlaps the first crouch between
                           // 0.15 and 0.2 and the second between 0.7 and 0.75, so one pose runs
                           // into the next without a stop at rest.
                           const float air = Bump(u, 0.15f, 0.75f);
                           const float crouch = Bump(u, 0.0f, 0.2f) + Bump(u, 0.7f, 0.95f);
                           switch (bone)
                           {
                               case kBoneSpine: return Vector3f(15.0f * crouch + 5.0f * air, 0.0f, 0.0f);
                               case kBoneLeftArm: return Vector3f(-150.0f * air, 0.0f, -10.0f);
                               case kBoneRightArm: return Vector3f(-150.0f * air, 0.0f, 10.0f);
                               case kBoneLeftLeg: return Vector3f(-50.0f * air - 20.0f * crouch, 0.0f, 0.0f);
                               case kBoneRightLeg: return Vector3f(-50.0f * air - 20.0f * crouch, 0.0f, 0.0f);
                               default: return Vector3f(0.0f, 0.0f, 0.0f);
                           }
                       },
                       {{MascotNames::kJumpHeightParameter, {{0.0f, 0.0f}, {0.15f, 0.0f}, {0.4f, 0.5f}, {0.6f, 0.5f}, {0.8f, 0.0f}, {1.0f, 0.0f}}},
                        {MascotNames::kGravityControlParameter, {{0.0f, 0.0f}, {0.15f, 0.0f}, {0.2f, 1.0f}, {0.55f, 1.0f}, {0.6f, 0.0f}, {1.0f, 0.0f}}}}});
    // The rest: the mascot bows its head and lets its arms hang, then stands up again.
    recipes.push_back({kMascotClipNames[6], kMascotRestSeconds, false,
                       [](int bone, float u) {
                           // The factor 1.6 with the cap at 1 turns the bump into a plateau: the
                           // bow is complete from about u = 0.21 to 0.79, with smooth ways down
                           // and up on either side.
                           const float down = std::min(1.0f, Bump(u, 0.0f, 1.0f) * 1.6f);
                           switch (bone)
                           {
                               case kBoneSpine: return Vector3f(25.0f * down, 0.0f, 0.0f);
                               case kBoneHead: return Vector3f(30.0f * down, 0.0f, 0.0f);
                               case kBoneLeftArm: return Vector3f(-25.0f * down, 0.0f, -3.0f);
                               case kBoneRightArm: return Vector3f(-25.0f * down, 0.0f, 3.0f);
                               case kBoneLeftLeg: return Vector3f(-40.0f * down, 0.0f, 0.0f);
                               case kBoneRightLeg: return Vector3f(-40.0f * down, 0.0f, 0.0f);
                               case kBoneHips: return Vector3f(10.0f * down, 0.0f, 0.0f);
                               default: return Vector3f(0.0f, 0.0f, 0.0f);
                           }
                       },
                       {}});
    return recipes;
}

// Linear keys through the corners: each key's slopes those of the segments either side.
clipwriter::ScalarCurve LinearCurve(const std::vector<std::pair<float, float>>& corners)
{
    clipwriter::ScalarCurve curve;
    for (size_t i = 0; i < corners.size(); ++i)
    {
        Keyframe key(corners[i].first, corners[i].second);
        // The slopes at the two ends of a segment both equal its own gradient, which is what makes
        // a cubic segment straight. Corner times must strictly increase, or this divides by zero.
        // The first key's in slope and the last key's out slope are flat.
        key.inSlope = i > 0 ? (corners[i].second - corners[i - 1].second) / (corners[i].first - corners[i - 1].first) : 0.0f;
        key.outSlope = i + 1 < corners.size() ? (corners[i + 1].second - corners[i].second) / (corners[i + 1].first - corners[i].first) : 0.0f;
        curve.AddKey(key);
    }
    return curve;
}

// An animator clip of every bone's rotation (keys sampled from the recipe, with their true
// slopes) and the recipe's parameter curves, from streamed curves.
bool FillMascotClip(AnimationClip& clip, const MascotClipRecipe& recipe)
{
    using clipwriter::ScalarCurve;
    clip.SetName(recipe.name);
    // Seventeen keys make sixteen equal steps, so u hits 0 and 1 exactly. The fastest wave in the
    // recipes, two cycles, still gets eight steps to a cycle.
    const int keyCount = 17;
    const float degrees = kMascotPi / 180.0f;
    // Holds x, y, z and w for each bone in turn, then one curve for each parameter. The bindings
    // are pushed in the same sequence, which is how curves and targets are matched.
    std::vector<ScalarCurve> curves;
    clipwriter::MuscleClipLayout layout;
    // The root gets no curves, so the clips never compete with whatever moves and turns the mascot
    // itself.
    for (int bone = 1; bone < kMascotBoneCount; ++bone)
    {
        std::vector<Quaternionf> keys;
        for (int k = 0; k < keyCount; ++k)
            keys.push_back(EulerToQuaternion(recipe.pose(bone, float(k) / float(keyCount - 1)) * degrees));
        // Neighbouring keys in one hemisphere, so the curves interpolate the short way.
        for (int k = 1; k < keyCount; ++k)
            if (Dot(keys[size_t(k - 1)], keys[size_t(k)]) < 0.0f)
                keys[size_t(k)] = Quaternionf(-keys[size_t(k)].x, -keys[size_t(k)].y, -keys[size_t(k)].z, -keys[size_t(k)].w);
        // Keys are spaced in seconds here, not in shares: the 2 second idle clip has one every
        // 0.125 s.
        const float step = recipe.seconds / float(keyCount - 1);
        for (int c = 0; c < 4; ++c)
        {
            ScalarCurve curve;
            for (int k = 0; k < keyCount; ++k)
            {
                const Quaternionf& q = keys[size_t(k)];
                const float value[4] = {q.x, q.y, q.z, q.w};
                // Central differences (one-sided at the ends).
                const Quaternionf& before = keys[size_t(std::max(k - 1, 0))];
                const Quaternionf& after = keys[size_t(std::min(k + 1, keyCount - 1))];
                const float b[4] = {before.x, before.y, before.z, before.w}, a[4] = {after.x, after.y, after.z, after.w};
                // The time between the two samples used for the slope: two steps inside the clip
                // and one at either end. In the idle clip that is 0.25 s and 0.125 s.
                const float span = step * float(std::min(k + 1, keyCount - 1) - std::max(k - 1, 0));
                Keyframe key(step * float(k), value[c]);
                // Equal slopes on both sides keep the rotation smooth through the key. A clip of
                // no length would have no span, and gets flat keys instead of a division by zero.
                key.inSlope = key.outSlope = span > 0.0f ? (a[c] - b[c]) / span : 0.0f;
                curve.AddKey(key);
            }
            curves.push_back(curve);
        }
        stridex::ValueConstant binding;
        // The hash must be taken from the same path the scene's objects form below the Animator,
        // which holds because AddMascotBody names them from the same table.
        binding.m_ID = stridex::ComputeCRC32(MascotBonePath(bone).c_str());
        binding.m_TypeID = 2; // a rotation
        binding.m_Type = stridex::kQuaternionType;
        // Counts among the rotations only. The parameters below start again from 0, since they are
        // floats and are counted apart.
        binding.m_Index = uint32_t(bone - 1);
        layout.bindings.push_back(binding);
    }
    for (size_t p = 0; p < recipe.parameters.size(); ++p)
    {
        std::vector<std::pair<float, float>> corners = recipe.parameters[p].second;
        // Scales the shares to seconds on a copy, leaving the recipe as it was. This comes before
        // LinearCurve, so the slopes are per second as well.
        for (auto& corner : corners)
            corner.first *= recipe.seconds;
        curves.push_back(LinearCurve(corners));
        stridex::ValueConstant binding;
        binding.m_ID = stridex::ComputeCRC32(recipe.parameters[p].first);
        binding.m_TypeID = 0;
        binding.m_Type = stridex::kFloatType;
        binding.m_Index = uint32_t(p);
        layout.bindings.push_back(binding);
    }
    // The pointers lead into curves, so they are taken only after its last push_back; a later one
    // could move the elements and leave them dangling.
    std::vector<const ScalarCurve*> streamed;
    for (const ScalarCurve& curve : curves)
        streamed.push_back(&curve);
    layout.startTime = 0.0f;
    layout.stopTime = recipe.seconds;
    layout.loopTime = recipe.loop;
    clipwriter::SetClipCurves(layout, streamed, {}, {}, 0.0f);
    // One pair of start and stop values for each curve, in curve order. A looping walk has nearly
    // equal pairs because its poses close.
    for (const ScalarCurve& curve : curves)
        layout.deltas.push_back({curve.Evaluate(layout.startTime), curve.Evaluate(layout.stopTime)});
    clipwriter::SetMuscleClip(clip, layout, AnimationClip::kGeneric);
    // The parameter curves bind to the Animator's parameters of their names, not to a transform.
    DynamicArray<GenericBinding>& generic = clip.GetGenericBindings();
    // Relies on the parameters' bindings being the last ones, as they were pushed after the
    // bones'. With nine bindings, the jump's two parameters are entries 7 and 8.
    for (size_t p = 0; p < recipe.parameters.size(); ++p)
    {
        GenericBinding& binding = generic[generic.size() - recipe.parameters.size() + p];
        binding.path = 0;
        binding.attribute = stridex::ComputeCRC32(recipe.parameters[p].first);
        binding.classID = kClassID_Animator;
    }
    if (recipe.loop)
        clip.SetWrapMode(kWrapLoop);
    return clip.GetMuscleClip() != nullptr;
}

// An exit-time condition has no parameter and passes null, which is stored as an empty name. The
// arguments a mode does not need keep their zeros.
animatorbuilder::Condition MascotCondition(uint32_t mode, const char* parameter, float threshold = 0.0f, float exitTime = 0.0f)
{
    animatorbuilder::Condition condition;
    condition.mode = mode;
    condition.parameter = parameter ? parameter : "";
    condition.threshold = threshold;
    condition.exitTime = exitTime;
    return condition;
}

// The destination is an index into the state machine's list of states, not a name or a hash.
animatorbuilder::Transition MascotTransition(uint32_t destination, std::vector<animatorbuilder::Condition> conditions, float duration)
{
    animatorbuilder::Transition transition;
    transition.destination = destination;
    transition.conditions = std::move(conditions);
    transition.duration = duration;
    return transition;
}

// The four states: idle, locomotion (a 2D blend of the four walks on direction and speed),
// jump and rest, and their transitions. Clip slots follow the states in order.
animatorbuilder::Controller MascotControllerDescription()
{
    using namespace stridex::animation;
    using namespace MascotNames;
    animatorbuilder::Controller description;
    auto parameter = [](const char* name, uint32_t type) {
        animatorbuilder::Parameter p;
        p.name = name;
        p.type = type;
        return p;
    };
    // The last two parameters are not tested by any transition. They are declared so that the jump
    // clip's curves have parameters of those names to drive.
    description.parameters = {parameter(kSpeedParameter, stridex::kFloatType),       parameter(kDirectionParameter, stridex::kFloatType),
                              parameter(kJumpParameter, stridex::kBoolType),         parameter(kRestParameter, stridex::kBoolType),
                              parameter(kJumpHeightParameter, stridex::kFloatType), parameter(kGravityControlParameter, stridex::kFloatType)};
    description.layers = {animatorbuilder::Layer()};
    // Transitions use these values as destinations, so they must keep the order in which
    // machine.states is filled below.
    enum { kIdle, kLocomotion, kJump, kRest };
    // Clips are named by hash, taken from the same list of names the recipes use.
    auto clip = [](int index) { return animatorbuilder::Motion::Clip(stridex::ComputeCRC32(kMascotClipNames[index])); };

    animatorbuilder::State idle;
    idle.name = kIdleStateName;
    idle.motions = {clip(0)};
    // Two transitions into locomotion cover the two directions: speed above 0.1 or below -0.1.
    // Within one transition the conditions must hold together, and no speed could meet both.
    idle.transitions = {MascotTransition(kLocomotion, {MascotCondition(kConditionGreater, kSpeedParameter, 0.1f)}, 0.1f),
                        MascotTransition(kLocomotion, {MascotCondition(kConditionLess, kSpeedParameter, -0.1f)}, 0.1f),
                        MascotTransition(kRest, {MascotCondition(kConditionIf, kRestParameter)}, 0.2f)};

    animatorbuilder::State locomotion;
    locomotion.name = kLocomotionStateName;
    animatorbuilder::Motion blend;
    blend.blendType = kBlendFreeformCartesian2D;
    blend.parameter = kDirectionParameter;
    blend.parameterY = kSpeedParameter;
    blend.children = {clip(1), clip(2), clip(3), clip(4)};
    // Each place belongs to the child at the same index: forward, back, left, right, with
    // direction on x and speed on y. Direction 0.5 with speed 0.5 lies midway between the forward
    // and the right walk.
    blend.positions = {{0.0f, 1.0f}, {0.0f, -1.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}};
    locomotion.motions = {blend};
    // The mirror of the idle state's test: both conditions together mean a speed strictly between
    // -0.1 and 0.1.
    locomotion.transitions = {MascotTransition(kIdle, {MascotCondition(kConditionLess, kSpeedParameter, 0.1f),
                                                       MascotCondition(kConditionGreater, kSpeedParameter, -0.1f)},
                                               0.1f),
                              MascotTransition(kJump, {MascotCondition(kConditionIf, kJumpParameter)}, 0.1f)};

    animatorbuilder::State jump;
    jump.name = kJumpStateName;
    jump.loop = false;
    jump.motions = {clip(5)};
    // The jump is left at nine tenths of the clip and goes back to locomotion, the only state that
    // leads into it. If the mascot has stopped meanwhile, locomotion's own test then takes it to
    // idle.
    jump.transitions = {MascotTransition(kLocomotion, {MascotCondition(kConditionExitTime, nullptr, 0.0f, 0.9f)}, 0.1f)};

    animatorbuilder::State rest;
    rest.name = kRestStateName;
    rest.loop = false;
    rest.motions = {clip(6)};
    // Idle goes straight back to rest if the rest parameter is still set when this ends, so it has
    // to be cleared by then for a single rest.
    rest.transitions = {MascotTransition(kIdle, {MascotCondition(kConditionExitTime, nullptr, 0.0f, 0.95f)}, 0.2f)};

    animatorbuilder::StateMachine machine;
    machine.states = {idle, locomotion, jump, rest};
    machine.defaultState = kIdle;
    description.stateMachines = {machine};
    return description;
}

// The mascot's skeleton and parts under the root object; bones receives the bone objects.
bool AddMascotBody(DemoWriter& demo, GameObject& root, Material* colour, std::vector<GameObject*>& bones)
{
    bones.assign(size_t(kMascotBoneCount), nullptr);
    // The root stands in for bone 0, so that the hips find their parent by the same lookup as
    // every other bone.
    bones[0] = &root;
    for (int b = 1; b < kMascotBoneCount; ++b)
    {
        const MascotBone& bone = kMascotBones[b];
        GameObject* parent = bones[size_t(bone.parent)];
        GameObject* object = demo.MakeChild(bone.name, *parent, Vector3f(bone.local[0], bone.local[1], bone.local[2]));
        // Each step runs only if the one before it gave an object, so the single test of renderer
        // below covers all four.
        Mesh* mesh = object != nullptr ? MakeMascotCapsuleMesh(demo, bone.name, bone.radius, bone.length, bone.partCentre) : nullptr;
        MeshFilter* filter = mesh != nullptr ? demo.Attach<MeshFilter>(*object, kClassID_MeshFilter) : nullptr;
        MeshRenderer* renderer = filter != nullptr ? demo.Attach<MeshRenderer>(*object, kClassID_MeshRenderer) : nullptr;
        if (renderer == nullptr)
            return false;
        filter->SetSharedMesh(PPtr<Mesh>(mesh));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Material>(colour), 0);
        bones[size_t(b)] = object;
    }
    return true;
}

// The Animator on the root: a generic avatar of the skeleton, the clips and the controller.
bool AnimateMascot(DemoWriter& demo, GameObject& root)
{
    const std::vector<MascotClipRecipe> recipes = MascotClipRecipes();
    std::vector<AnimationClip*> clips;
    for (const MascotClipRecipe& recipe : recipes)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(demo.Make(kClassID_AnimationClip));
        if (clip == nullptr || !FillMascotClip(*clip, recipe))
            return false;
        clips.push_back(clip);
    }
    Avatar* avatar = static_cast<Avatar*>(demo.Make(kClassID_Avatar));
    AnimatorController* controller = static_cast<AnimatorController*>(demo.Make(kClassID_AnimatorController));
    Animator* animator = demo.Attach<Animator>(root, kClassID_Animator);
    if (avatar == nullptr || controller == nullptr || animator == nullptr)
        return false;

    // Repeats the table's order, parents and offsets, the same values AddMascotBody gave the
    // objects, so the avatar's rest pose agrees with the scene.
    std::vector<animatorbuilder::Transform> hierarchy;
    for (const MascotBone& bone : kMascotBones)
    {
        animatorbuilder::Transform transform;
        transform.name = bone.name;
        transform.parent = bone.parent;
        // The root's own place is the scene's business, not the avatar's.
        if (bone.parent >= 0)
            transform.local.t = {bone.local[0], bone.local[1], bone.local[2], 0.0f};
        hierarchy.push_back(transform);
    }
    avatar->SetName("Mascot Avatar");
    avatar->SetConstant(animatorbuilder::BuildAvatar(hierarchy, nullptr, avatar->GetAllocator()), 4096);

    uint32_t slots = 0;
    controller->SetName("Mascot Controller");
    controller->SetController(animatorbuilder::BuildController(MascotControllerDescription(), controller->GetAllocator(), &slots), 16384);
    // Seven slots are expected: one for idle, four for the walks, one each for jump and rest. The
    // test compares only the number; that slot and clip mean the same motion depends on both
    // following the order of the recipes.
    if (slots != clips.size())
        return MkdataFail("the mascot controller's clip slots do not match its clips");
    for (AnimationClip* clip : clips)
    {
        controller->GetClips().push_back(PPtr<AnimationClip>(clip));
        // Records the text behind each hash, since the controller's description holds clips by
        // hash alone.
        controller->GetNameTable()[stridex::ComputeCRC32(clip->GetName())] = clip->GetName();
    }
    for (const char* name : {MascotNames::kIdleState, MascotNames::kLocomotionState, MascotNames::kJumpState, MascotNames::kRestState,
                             MascotNames::kIdleStateName, MascotNames::kLocomotionStateName, MascotNames::kJumpStateName,
                             MascotNames::kRestStateName})
        controller->GetNameTable()[stridex::ComputeCRC32(name)] = name;
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    return true;
}

// A viewpoint of the mascot camera: a child of the mascot at the place, turned by the angles
// (degrees: pitch down, then yaw).
bool AddMascotViewpoint(DemoWriter& demo, GameObject& mascot, const char* name, const Vector3f& place, float pitch, float yaw)
{
    GameObject* viewpoint = demo.MakeChild(name, mascot, place);
    if (viewpoint == nullptr)
        return false;
    // The viewpoint is a child of the mascot, so this rotation is relative to it and the view
    // turns with the mascot.
    viewpoint->GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(pitch, yaw, 0.0f) * (kMascotPi / 180.0f)));
    return true;
}
} // namespace

// ok and the null pointers form one chain: after the first failure every later step is skipped,
// WriteAll is not reached, and the last line reports the error once. A new step has to take part
// in that chain.
bool AddMascotDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    TalvexScript* controlScript = MakeDemoScriptAsset(demo, "MascotControlScriptWithRgidBody");
    TalvexScript* cameraScript = MakeDemoScriptAsset(demo, "ThirdPersonCamera");
    TalvexScript* loaderScript = MakeDemoScriptAsset(demo, "SceneLoader");
    bool ok = controlScript != nullptr && cameraScript != nullptr && loaderScript != nullptr;

    Material* mascotColour = ok ? MascotLitMaterial(demo, "Body", kMascotColour) : nullptr;
    Material* floorColour = mascotColour != nullptr ? MascotLitMaterial(demo, "Floor", kMascotFloorColour) : nullptr;
    Mesh* cube = floorColour != nullptr ? MakeCubeMesh(demo) : nullptr;
    ok = cube != nullptr && AddMeshObject(demo, "Floor", Vector3f(0.0f, -0.5f, 0.0f), cube, floorColour);
    if (ok)
    {
        // LastGameObject is the floor only until another object is made, so the scale and the
        // collider must come directly after it. With a unit cube, a height of 1 centred at -0.5
        // puts the top at y = 0, where the mascot's feet are.
        demo.LastGameObject()->GetTransform()->SetLocalScale(Vector3f(60.0f, 1.0f, 60.0f));
        ok = demo.Attach<BoxCollider>(*demo.LastGameObject(), kClassID_BoxCollider) != nullptr;
    }
    Light* light = ok ? AddDemoLight(demo) : nullptr;
    ok = light != nullptr;
    RenderSettings* settings = ok ? static_cast<RenderSettings*>(demo.Make(kClassID_RenderSettings)) : nullptr;
    ok = settings != nullptr;
    if (ok)
        settings->SetAmbientLight(ColorRGBA(0.35f, 0.35f, 0.4f, 1.0f));

    // The mascot: upright on the floor, turned only by its script.
    GameObject* mascot = ok ? demo.MakeGameObject(kMascotObjectName, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    std::vector<GameObject*> bones;
    ok = mascot != nullptr && AddMascotBody(demo, *mascot, mascotColour, bones) && AnimateMascot(demo, *mascot);
    Rigidbody* body = ok ? demo.Attach<Rigidbody>(*mascot, kClassID_Rigidbody) : nullptr;
    CapsuleCollider* capsule = body != nullptr ? demo.Attach<CapsuleCollider>(*mascot, kClassID_CapsuleCollider) : nullptr;
    ok = capsule != nullptr;
    if (ok)
    {
        body->SetMass(1.0f);
        // Without this, contacts and forces could tip the capsule over, as nothing else holds it
        // upright.
        body->SetFreezeRotation(true);
        capsule->SetRadius(kMascotColliderRadius);
        capsule->SetHeight(kMascotColliderHeight);
        // Lifting the centre by half the height puts the capsule's lowest point at the mascot's
        // origin, level with its feet.
        capsule->SetCenter(Vector3f(0.0f, kMascotColliderHeight * 0.5f, 0.0f));
        ok = AttachDemoScript(demo, *mascot, *controlScript, scripting);
    }
    // The three views aim at the mascot's trunk. From 3.4 behind and 1.9 up, a pitch of 12 degrees
    // drops about 0.72 on the way and meets its axis near 1.18; the front view, turned by 180
    // degrees to look back, meets it near 1.1 and the jump view near 1.02.
    ok = ok && AddMascotViewpoint(demo, *mascot, MascotNames::kStandardViewpoint, Vector3f(0.0f, 1.9f, -3.4f), 12.0f, 0.0f) &&
         AddMascotViewpoint(demo, *mascot, MascotNames::kFrontViewpoint, Vector3f(0.0f, 1.4f, 2.8f), 6.0f, 180.0f) &&
         AddMascotViewpoint(demo, *mascot, MascotNames::kJumpViewpoint, Vector3f(0.0f, 2.8f, -4.4f), 22.0f, 0.0f);

    // The camera the mascot finds by its tag, placed at the standard viewpoint by its script.
    Camera* camera = ok ? AddDemoCamera(demo, Vector3f(0.0f, 1.9f, -3.4f), ColorRGBA(0.45f, 0.6f, 0.8f, 1.0f)) : nullptr;
    ok = camera != nullptr;
    if (ok)
    {
        camera->GetGameObject()->SetTag(MascotBuiltinTag(MascotNames::kCameraTag));
        ok = AttachDemoScript(demo, *camera->GetGameObject(), *cameraScript, scripting);
    }
    // An empty object that exists only to carry its script.
    GameObject* loader = ok ? demo.MakeGameObject("SceneLoader", Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    ok = loader != nullptr && AttachDemoScript(demo, *loader, *loaderScript, scripting);
    return (ok && demo.WriteAll()) || MkdataFail("cannot make the mascot level");
}
