/*
 * Builds three demo levels: a character that plays its clips, a character whose robes, wands and
 * pets can be swapped, and a creature with a procedural material. Each scene function sets up one
 * DemoWriter and hands it to the helpers, which make their objects through it, and ViewerFinish
 * writes the result at the end. Success travels as a bool or a non-null pointer, so the first
 * failure skips the later steps and the scene function returns false. Script fields are filled
 * straight on the managed instance once its script is attached, and so before the writing. With a
 * null scripting manager a missing script instance does not count as a failure.
 */
#include "tools/mkdata/ViewerDemo.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include "Runtime/Animation/Clip/Animation.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "game/standard-assets/demos/viewer/CharacterViewer.h"
#include "game/standard-assets/demos/viewer/CreatureDemos.h"
#include "game/standard-assets/demos/viewer/ViewerNames.h"
#include "substitutes/proceduralkit/ProceduralKitPackage.h"
#include "talvex/TalvexContainers.h"
#include "tools/mkdata/DemoWriter.h"
#include "tools/mkdata/ProceduralDemo.h"

namespace
{
// The managed instance of the script AttachDemoScript put on the object last.
template<typename T>
T* ViewerScriptOf(GameObject& gameObject)
{
    // The script is found by position, so this has to run before another component is added to the
    // object. The result is null when the last component is no TalvexBehaviour or has no instance.
    // The cast to T is unchecked: T must be the class the script was attached under.
    TalvexBehaviour* behaviour = dynamic_cast<TalvexBehaviour*>(gameObject.GetComponentAtIndex(gameObject.GetComponentCount() - 1));
    return behaviour != nullptr ? static_cast<T*>(static_cast<TalvexObject*>(behaviour->GetInstance())) : nullptr;
}

// The managed counterpart of an engine object, in the form the script fields hold. The cast is
// unchecked, so T must match the object's kind, such as KyrelEngine::Transform for a Transform.
template<typename T>
T* ViewerTwin(Object* object)
{
    return static_cast<T*>(static_cast<TalvexObject*>(ObjectToScriptingObject(object)));
}

// A script of the main image on a new object of its own.
template<typename T>
T* ViewerAttachScript(DemoWriter& demo, const char* objectName, const char* className, TalvexManager* scripting)
{
    // Null comes back when the script asset, the holder object or the attachment fails, and also
    // when the behaviour has no managed instance. Callers therefore treat null as an error only if
    // there is a scripting manager. T and className name the same class twice and must be kept in
    // step.
    TalvexScript* script = MakeDemoScriptAsset(demo, className);
    GameObject* holder = script != nullptr ? demo.MakeGameObject(objectName, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    if (holder == nullptr || !AttachDemoScript(demo, *holder, *script, scripting))
        return nullptr;
    return ViewerScriptOf<T>(*holder);
}

// A flat-coloured material made from generated shader source. The name becomes part of the
// shader's name, and the colour is written to two decimals: "Skin" gives Color (0.95,0.80,0.65,1).
Material* ViewerColour(DemoWriter& demo, const char* name, float r, float g, float b)
{
    // The fixed text and three colours of four characters take 83 characters, which leaves 76 for
    // the name. A longer one would be cut short by snprintf and lose the closing braces.
    char shader[160];
    std::snprintf(shader, sizeof shader, "Shader \"Kyrel/Viewer %s\" { SubShader { Pass { Cull Off Color (%.2f,%.2f,%.2f,1) } } }", name, double(r), double(g),
                  double(b));
    return demo.MakeMaterial(shader);
}

// A mesh part under a parent, at a local position and scale.
GameObject* ViewerPart(DemoWriter& demo, const char* name, GameObject& parent, const Vector3f& local, const Vector3f& scale, Mesh* mesh, Material* material)
{
    if (!AddMeshObject(demo, name, local, mesh, material))
        return nullptr;
    // LastGameObject has to be read straight after AddMeshObject, before anything else is made, or
    // it would name another object.
    GameObject* part = demo.LastGameObject();
    part->GetTransform()->SetParent(parent.GetTransform(), kDisableTransformMessages);
    // Position and scale are set after the parenting so that they count from the parent, whatever
    // the change of parent did to them.
    part->GetTransform()->SetLocalPosition(local);
    part->GetTransform()->SetLocalScale(scale);
    return part;
}

// The clips move their object's root: a rise by `lift` and back over `length` seconds.
struct ViewerClip
{
    // Matched by its text, not by its pointer, when ViewerAnimate looks a clip up.
    const char* name;
    float length;
    // Added to the height at half time; a negative value dips the object instead, as the hit and
    // die clips do.
    float lift;
    int wrap;
};
// Rows are found by name, so their order is free. There must be as many as kClipCount: with fewer,
// the leftover entries would have a null name, and the lookup in ViewerAnimate builds a
// std::string from each name it passes.
constexpr ViewerClip kViewerClips[ViewerNames::kClipCount] = {
    {ViewerNames::kClipIdle, 2.0f, 0.05f, kWrapLoop},     {ViewerNames::kClipWalk, 1.0f, 0.15f, kWrapLoop},
    {ViewerNames::kClipRun, 0.6f, 0.25f, kWrapLoop},      {ViewerNames::kClipAttack, 0.8f, 0.3f, kWrapOnce},
    {ViewerNames::kClipHit, 0.5f, -0.2f, kWrapOnce},      {ViewerNames::kClipJump, 1.0f, 1.0f, kWrapOnce},
    {ViewerNames::kClipCast, 1.2f, 0.4f, kWrapOnce},      {ViewerNames::kClipDie, 1.5f, -0.5f, kWrapOnce},
    {ViewerNames::kClipDance, 0.8f, 0.35f, kWrapLoop},    {ViewerNames::kClipVictory, 1.5f, 0.6f, kWrapOnce},
};

// The object's Animation with the named clips (the first its default, playing at start).
bool ViewerAnimate(DemoWriter& demo, GameObject& root, const std::vector<const char*>& names)
{
    // Makes one clip per name and adds them in the order given. An empty list still succeeds, but
    // leaves the Animation without a default clip.
    Animation* animation = demo.Attach<Animation>(root, kClassID_Animation);
    if (animation == nullptr)
        return false;
    // The keys hold positions, not offsets, so the object must already stand in its place. If it
    // were moved after this call, the clips would still play round the old spot.
    const Vector3f base = root.GetTransform()->GetLocalPosition();
    for (const char* name : names)
    {
        // A name with no row in the table leaves the clip null and fails the whole level, so a new
        // clip name needs a row there too.
        const ViewerClip* entry = std::find_if(std::begin(kViewerClips), std::end(kViewerClips), [&](const ViewerClip& c) { return std::string(c.name) == name; });
        AnimationClip* clip = entry != std::end(kViewerClips) ? static_cast<AnimationClip*>(demo.Make(kClassID_AnimationClip)) : nullptr;
        if (clip == nullptr)
            return false;
        clip->SetName(entry->name);
        clip->SetWrapMode(entry->wrap);
        Vector3Curve curve;
        curve.curve.AddKey(KeyframeVec3(0.0f, base));
        // For the jump clip (1 second, lift 1) on an object at the origin, the keys are height 0
        // at 0 s, 1 at 0.5 s and 0 at 1 s. Ending on the starting key lets the looping clips
        // repeat without a step.
        curve.curve.AddKey(KeyframeVec3(entry->length * 0.5f, base + Vector3f(0.0f, entry->lift, 0.0f)));
        curve.curve.AddKey(KeyframeVec3(entry->length, base));
        clip->AddPositionCurve(curve);
        clip->NotifyModified(false);
        animation->GetClips().push_back(clip);
        // Checked after the push, so this holds for the first clip alone.
        if (animation->GetClips().size() == 1)
            animation->SetClip(clip);
    }
    animation->SetPlayAutomatically(true);
    return true;
}

std::vector<const char*> ViewerAllClips() { return std::vector<const char*>(std::begin(ViewerNames::kClips), std::end(ViewerNames::kClips)); }

// The viewer camera: a pivot below the character's middle that turns, the camera 6 units in
// front, so the character stands above the camera buttons.
// Manager on an object of its own, pointed at both.
bool ViewerAddCamera(DemoWriter& demo, TalvexManager* scripting)
{
    // The pivot stands on the character's vertical axis, so turning it swings the child camera
    // round the character at a constant distance.
    GameObject* pivot = demo.MakeGameObject(kViewerPivotName, Vector3f(0.0f, 0.7f, 0.0f));
    Camera* camera = pivot != nullptr ? AddDemoCamera(demo, Vector3f(0.0f, 0.0f, -5.0f), ColorRGBA(0.3f, 0.32f, 0.4f, 1.0f)) : nullptr;
    // The light is made only once the camera exists; either one missing fails the level.
    if (camera == nullptr || AddDemoLight(demo) == nullptr)
        return false;
    Transform* view = camera->GetGameObject()->GetTransform();
    view->SetParent(pivot->GetTransform(), kDisableTransformMessages);
    // Replaces the place given to AddDemoCamera. Under the pivot at height 0.7 the camera ends up
    // at (0, 0.7, -6), while the character's body is centred at height 1.
    view->SetLocalPosition(Vector3f(0.0f, 0.0f, -6.0f));
    camera->SetFieldOfView(40.0f);
    Manager* manager = ViewerAttachScript<Manager>(demo, "Viewer Manager", "Manager", scripting);
    if (manager != nullptr)
    {
        // The fields take managed twins, not the engine objects themselves.
        manager->CameraObj = ViewerTwin<KyrelEngine::GameObject>(pivot);
        manager->camera = ViewerTwin<KyrelEngine::Camera>(camera);
    }
    // A missing Manager is an error only when there was a scripting manager to create it.
    return scripting == nullptr || manager != nullptr;
}

// What the scene functions need of the finished character: the root for the scripts, the body and
// hand to hang pets and wands on, and the sphere mesh to reuse for them.
struct ViewerCharacter
{
    GameObject* root = nullptr;
    GameObject* body = nullptr;   // the variants' parent
    GameObject* hand = nullptr;   // the held wands' parent
    std::vector<GameObject*> variants;
    Mesh* sphere = nullptr;
};

// The character: a root with the clips, a head, two arms and a hand (capsules are stretched
// spheres); the bodies are its variants, the first the only one shown.
bool ViewerAddCharacter(DemoWriter& demo, ViewerCharacter& character, int variants)
{
    character.sphere = MakeSphereMesh(demo);
    Material* skin = ViewerColour(demo, "Skin", 0.95f, 0.8f, 0.65f);
    character.root = character.sphere != nullptr && skin != nullptr ? demo.MakeGameObject(kViewerCharacterName, Vector3f(0.0f, 0.0f, 0.0f)) : nullptr;
    // The Animation sits on the root, so the clips carry the body and everything under it.
    if (character.root == nullptr || !ViewerAnimate(demo, *character.root, ViewerAllClips()))
        return false;
    // Parts under the body count from height 1: the head at 0.85 ends up at 1.85.
    character.body = demo.MakeChild("Body", *character.root, Vector3f(0.0f, 1.0f, 0.0f));
    if (character.body == nullptr)
        return false;
    struct Variant { const char* name; float r, g, b; };
    // The parameter `variants` indexes this array, so it must not exceed 4; the callers pass 1 and
    // 4.
    const Variant bodies[4] = {{"Green Robe", 0.2f, 0.6f, 0.3f}, {"Blue Robe", 0.2f, 0.35f, 0.8f}, {"Red Robe", 0.8f, 0.2f, 0.2f}, {"Gold Robe", 0.85f, 0.7f, 0.2f}};
    for (int i = 0; i < variants; ++i)
    {
        Material* colour = ViewerColour(demo, bodies[i].name, bodies[i].r, bodies[i].g, bodies[i].b);
        // The robes share one place under the body and differ in colour, so showing two at once
        // would make them overlap.
        GameObject* variant = colour != nullptr ? ViewerPart(demo, bodies[i].name, *character.body, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.6f, 1.2f, 0.6f),
                                                             character.sphere, colour)
                                                : nullptr;
        if (variant == nullptr)
            return false;
        variant->SetActive(i == 0);
        character.variants.push_back(variant);
    }
    // Head and arms hang on the body rather than on a robe, so they stay visible when the shown
    // robe changes.
    if (ViewerPart(demo, "Head", *character.body, Vector3f(0.0f, 0.85f, 0.0f), Vector3f(0.45f, 0.45f, 0.45f), character.sphere, skin) == nullptr ||
        ViewerPart(demo, "Left Arm", *character.body, Vector3f(-0.4f, 0.15f, 0.0f), Vector3f(0.18f, 0.6f, 0.18f), character.sphere, skin) == nullptr ||
        ViewerPart(demo, "Right Arm", *character.body, Vector3f(0.4f, 0.15f, 0.0f), Vector3f(0.18f, 0.6f, 0.18f), character.sphere, skin) == nullptr)
        return false;
    // An empty object near the lower part of the right arm, at (0.45, 0.85, -0.1) from the root. A
    // wand placed at its local origin is thereby in the hand.
    character.hand = demo.MakeChild("Hand", *character.body, Vector3f(0.45f, -0.15f, -0.1f));
    return character.hand != nullptr;
}

// The common end of the three scene functions. WriteAll runs only if the building went well, and a
// failure on either side gives the same message, with `what` naming the level.
bool ViewerFinish(DemoWriter& demo, bool ok, const char* what)
{
    if (!ok || !demo.WriteAll())
    {
        fprintf(stderr, "kyrel-mkdata: cannot make the %s\n", what);
        return false;
    }
    return true;
}

// ---- The creature's procedural material, made as the procedural demo makes its own ----------------
const char* const kViewerProceduralShader =
    "Shader \"Kyrel/Viewer Procedural\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} _BumpMap (\"Normal\", 2D) = \"bump\" {} } "
    "SubShader { Pass { Cull Off Lighting Off SetTexture [_MainTex] { combine texture } } } }";
// Copied into the material's hash below with a fixed length of 16, so the array must keep that
// size.
constexpr uint8_t kViewerProceduralHash[16] = {0x4b, 0x79, 0x72, 0x65, 0x6c, 0x56, 0x69, 0x65, 0x77, 0x65, 0x72, 0x44, 0x65, 0x6d, 0x6f, 0x01};

ProceduralMaterial* ViewerProceduralMaterial(DemoWriter& demo)
{
    std::string shaderName;
    // Parsing comes first, so a bad source stops here before objects are made. It also yields the
    // shader's name, which SetName uses below, so the name is written only once, in the source.
    if (!ParseDataShaderSource("the viewer's procedural shader", kViewerProceduralShader, shaderName))
        return nullptr;
    // One package feeds the archive's data, the material's input list and the textures, which
    // keeps the three in agreement.
    const ProceduralPackage package = MakeDemoProceduralPackage();
    SubstanceArchive* archive = static_cast<SubstanceArchive*>(demo.Make(kClassID_SubstanceArchive));
    Shader* shader = static_cast<Shader*>(demo.Make(kClassID_Shader));
    ProceduralMaterial* material = static_cast<ProceduralMaterial*>(demo.Make(kClassID_ProceduralMaterial));
    if (archive == nullptr || shader == nullptr || material == nullptr)
        return nullptr;
    shader->SetName(shaderName.c_str());
    shader->SetScriptText(EngineString(kViewerProceduralShader), 0);
    archive->SetName("Creature Package");
    archive->SetPackageData(WriteProceduralPackage(package));
    material->SetShader(shader);
    material->SetName("Creature Skin");
    material->SetPackage(archive);
    material->SetPrototypeName("Creature Skin");
    material->SetLoadingBehavior(kProceduralDemoLoadingBehavior);
    material->GetInputs() = DescribeProceduralInputs(package);
    // The two colours are free (no range), so the property window gives them pickers; the time
    // keeps its range and gets a slider.
    for (SubstanceInput& input : material->GetInputs())
        if (input.name == "colorA" || input.name == "colorB")
        {
            // One label for each component of the colour.
            input.componentLabels = {"R", "G", "B", "A"};
            // Clears just the clamp bit and leaves the input's other flags as they were described.
            input.flags &= ~unsigned(kSubstanceInputClamp);
        }
    std::copy(kViewerProceduralHash, kViewerProceduralHash + 16, material->GetHash().bytes);
    // Textures come last, when the material has its shader, archive and inputs. If they fail, the
    // null result fails the creature level.
    return AddDemoProceduralTextures(demo, *material, package) ? material : nullptr;
}

// The creature's body: a sphere whose texture wraps round it twice and once from pole to pole,
// so the material's checker shows.
Mesh* ViewerTexturedSphere(DemoWriter& demo)
{
    Mesh* mesh = static_cast<Mesh*>(demo.Make(kClassID_Mesh));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("Creature Body");
    // Gives 25 x 13 = 325 vertices and 24 x 12 x 6 = 1728 indices. Both vertex loops run one step
    // past the count: the last column lies on the first but needs its own texture coordinate, 2
    // instead of 0.
    const int segments = 24, rings = 12;
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    for (int r = 0; r <= rings; r++)
    {
        // Ring 0 is the top pole (polar 0, so n points along +y) and the last ring is the bottom
        // one.
        const float polar = 3.14159265f * float(r) / float(rings);
        for (int s = 0; s <= segments; s++)
        {
            const float around = 2.0f * 3.14159265f * float(s) / float(segments);
            const Vector3f n(std::sin(polar) * std::cos(around), std::cos(polar), std::sin(polar) * std::sin(around));
            normals.push_back(n);
            // The normal has length 1, so half of it puts the vertex on a sphere of radius 0.5.
            positions.push_back(n * 0.5f);
            // Across, the coordinate goes from 0 to 2 and passes 1 at segment 12, halfway round,
            // so the texture has to repeat to show twice. Down, it goes from 1 at the top to 0 at
            // the bottom.
            uvs.push_back(Vector2f(2.0f * float(s) / float(segments), 1.0f - float(r) / float(rings)));
        }
    }
    std::vector<uint32_t> indices;
    for (int r = 0; r < rings; r++)
        for (int s = 0; s < segments; s++)
        {
            // `a` is a vertex and `b` the one below it on the next ring, segments + 1 = 25 further
            // on. For r = 0 and s = 0 the triangles are (0, 1, 26) and (0, 26, 25). At each pole
            // one triangle of the pair shrinks to almost nothing, since a ring's vertices meet
            // there.
            const uint32_t a = uint32_t(r * (segments + 1) + s), b = a + uint32_t(segments + 1);
            const uint32_t quad[6] = {a, a + 1, b + 1, a, b + 1, b};
            indices.insert(indices.end(), quad, quad + 6);
        }
    mesh->SetVertices(positions.data(), int(positions.size()));
    mesh->SetNormals(normals.data(), int(normals.size()));
    mesh->SetUv(0, uvs.data(), int(uvs.size()));
    mesh->SetIndices(indices.data(), int(indices.size()), 0, kPrimitiveTriangles);
    return mesh;
}

// The pickers' swatch: hue across, from white at the top through full colour to black below;
// readable, so the window can sample it.
Texture2D* ViewerSwatch(DemoWriter& demo)
{
    const int width = 128, height = 64;
    Texture2D* swatch = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    if (swatch == nullptr || !swatch->InitTexture(width, height, kTexFormatRGBA32, 0, 1))
        return nullptr;
    swatch->SetName("Colour Swatch");
    swatch->SetIsReadable(true);
    std::vector<ColorRGBAf> pixels(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Runs from 0 at the left edge to just under 6 at the right, so the colours end close
            // to the red they began with.
            const float hue = 6.0f * float(x) / float(width);
            // A wave over the hue circle, cut to 0..1; the offsets shift it for red, green and
            // blue. At x = 64 the hue is 3: red is |3 - 3| - 1, cut to 0; green uses 7 mod 6 = 1,
            // so |1 - 3| - 1 = 1; blue uses 5, also 1. That is cyan.
            auto channel = [hue](float offset) { return std::clamp(std::fabs(std::fmod(hue + offset, 6.0f) - 3.0f) - 1.0f, 0.0f, 1.0f); };
            const ColorRGBAf pure(channel(0.0f), channel(4.0f), channel(2.0f), 1.0f);
            // Row 0 is the image's bottom: black there, white at the top.
            const float t = float(y) / float(height - 1);
            // The lower half scales the pure colour up from black, the upper half blends it
            // towards white. Both formulas give the pure colour at t = 0.5, so there is no seam.
            const ColorRGBAf colour = t < 0.5f ? pure * (t * 2.0f) : pure + (ColorRGBAf(1, 1, 1, 1) - pure) * ((t - 0.5f) * 2.0f);
            // Alpha is set to 1 whatever the scaling above did to it, so the dark rows stay
            // opaque.
            pixels[size_t(y * width + x)] = ColorRGBAf(colour.r, colour.g, colour.b, 1.0f);
        }
    swatch->SetPixels(0, 0, width, height, int(pixels.size()), pixels.data(), 0);
    return swatch;
}
} // namespace

bool AddViewerClipsScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    ViewerCharacter character;
    // One robe is enough here, as this level changes clips and not looks.
    bool ok = ViewerAddCharacter(demo, character, 1) && ViewerAddCamera(demo, scripting);
    // The script gets the character's root, which is the object carrying the Animation.
    characterRotate* clips = ok ? ViewerAttachScript<characterRotate>(demo, "Clip Buttons", "characterRotate", scripting) : nullptr;
    if (clips != nullptr)
        clips->frog = ViewerTwin<KyrelEngine::GameObject>(character.root);
    ok = ok && (scripting == nullptr || clips != nullptr);
    return ViewerFinish(demo, ok, "clip viewer level");
}

// Builds the character with four robes, then two copies of each wand and pet: one on the
// character, one on display beside it. The lists handed to Elf_Manager run in parallel, so index i
// means the same item in the held and the displayed list.
bool AddViewerVariantsScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    ViewerCharacter character;
    bool ok = ViewerAddCharacter(demo, character, 4) && ViewerAddCamera(demo, scripting);
    struct Item { const char* name; float r, g, b; };
    const Item wands[3] = {{"Oak Wand", 0.55f, 0.35f, 0.15f}, {"Crystal Wand", 0.6f, 0.9f, 1.0f}, {"Ember Wand", 1.0f, 0.45f, 0.1f}};
    const Item pets[2] = {{"Owl", 0.6f, 0.5f, 0.4f}, {"Sprite", 0.7f, 1.0f, 0.6f}};
    std::vector<GameObject*> held, shown, heldPets, shownPets;
    for (int i = 0; ok && i < 3; ++i)
    {
        Material* colour = ViewerColour(demo, wands[i].name, wands[i].r, wands[i].g, wands[i].b);
        const std::string heldName = std::string("Held ") + wands[i].name;
        // Made before the display copy, because LastGameObject below must return the latter.
        GameObject* inHand = colour != nullptr ? ViewerPart(demo, heldName.c_str(), *character.hand, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.06f, 0.7f, 0.06f),
                                                            character.sphere, colour)
                                               : nullptr;
        ok = inHand != nullptr && AddMeshObject(demo, wands[i].name, Vector3f(1.6f, 1.0f, 0.0f), character.sphere, colour);
        if (!ok)
            break;
        GameObject* onDisplay = demo.LastGameObject();
        onDisplay->GetTransform()->SetLocalScale(Vector3f(0.08f, 0.9f, 0.08f));
        // The held copies start hidden, while the first wand is shown on display. The display
        // wands share one place, so just one of them may be active.
        inHand->SetActive(false);
        onDisplay->SetActive(i == 0);
        held.push_back(inHand);
        shown.push_back(onDisplay);
    }
    for (int i = 0; ok && i < 2; ++i)
    {
        Material* colour = ViewerColour(demo, pets[i].name, pets[i].r, pets[i].g, pets[i].b);
        const std::string heldName = std::string("Held ") + pets[i].name;
        // Hung on the body, at about shoulder height: 0.6 above the body's centre, or 1.6 from the
        // root. It moves with the clips, unlike the display copy, which has no parent set here.
        GameObject* onShoulder = colour != nullptr ? ViewerPart(demo, heldName.c_str(), *character.body, Vector3f(-0.45f, 0.6f, 0.0f),
                                                                Vector3f(0.25f, 0.25f, 0.25f), character.sphere, colour)
                                                   : nullptr;
        ok = onShoulder != nullptr && AddMeshObject(demo, pets[i].name, Vector3f(-1.6f, 0.3f, 0.0f), character.sphere, colour);
        if (!ok)
            break;
        GameObject* onDisplay = demo.LastGameObject();
        onDisplay->GetTransform()->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
        // The same starting state as for the wands: nothing on the character, the first item on
        // display.
        onShoulder->SetActive(false);
        onDisplay->SetActive(i == 0);
        heldPets.push_back(onShoulder);
        shownPets.push_back(onDisplay);
    }
    Elf_Manager* selector = ok ? ViewerAttachScript<Elf_Manager>(demo, "Elf Manager", "Elf_Manager", scripting) : nullptr;
    if (selector != nullptr)
    {
        // Copies a list into a managed array of the same length and order, which keeps the indices
        // of the paired lists aligned.
        auto array = [](const std::vector<GameObject*>& objects) {
            TalvexArrayOf<KyrelEngine::GameObject*>* items = TalvexArrayNewOf<KyrelEngine::GameObject*>(intptr_t(objects.size()));
            for (size_t i = 0; i < objects.size(); ++i)
                TalvexArraySet(items, intptr_t(i), ViewerTwin<KyrelEngine::GameObject>(objects[i]));
            return items;
        };
        selector->Elf = ViewerTwin<KyrelEngine::GameObject>(character.root);
        selector->ElfChar = array(character.variants);
        selector->ElfWand = array(held);
        selector->Wand = array(shown);
        selector->ElfPet = array(heldPets);
        selector->Pet = array(shownPets);
        // The size matches the loop below, and kViewerVariantAnimations must have at least that
        // many names.
        selector->aniname = TalvexArrayNewOf<TalvexString*>(4);
        for (int i = 0; i < 4; ++i)
            TalvexArraySet(selector->aniname, i, TalvexStringNew(kViewerVariantAnimations[i]));
    }
    ok = ok && (scripting == nullptr || selector != nullptr);
    return ViewerFinish(demo, ok, "variant viewer level");
}

bool AddViewerCreatureScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    // This camera stays without a pivot, and no light is added: the procedural shader has lighting
    // off.
    bool ok = AddDemoCamera(demo, Vector3f(0.0f, 0.3f, -3.0f), ColorRGBA(0.25f, 0.25f, 0.3f, 1.0f)) != nullptr;
    ProceduralMaterial* skin = ok ? ViewerProceduralMaterial(demo) : nullptr;
    Texture2D* swatch = skin != nullptr ? ViewerSwatch(demo) : nullptr;
    // Needs the swatch as well as the skin, since the swatch is null if the material failed. The
    // creature is made last, so LastGameObject returns it on the next line.
    ok = swatch != nullptr && AddMeshObject(demo, kViewerCreatureName, Vector3f(0.0f, 0.0f, 0.0f), ViewerTexturedSphere(demo), skin);
    GameObject* creature = ok ? demo.LastGameObject() : nullptr;
    // The creature gets its own shorter choice of names, each of which still needs a row in
    // kViewerClips.
    ok = creature != nullptr && ViewerAnimate(demo, *creature, std::vector<const char*>(std::begin(ViewerNames::kCreatureClips), std::end(ViewerNames::kCreatureClips)));
    PlayAnimation* buttons = ok ? ViewerAttachScript<PlayAnimation>(demo, "Creature Buttons", "PlayAnimation", scripting) : nullptr;
    SubstanceGUI* window = ok ? ViewerAttachScript<SubstanceGUI>(demo, "Creature Properties", "SubstanceGUI", scripting) : nullptr;
    // The fields are filled only when both scripts exist; with a scripting manager, one missing
    // script fails the level below.
    if (buttons != nullptr && window != nullptr)
    {
        buttons->creature = ViewerTwin<KyrelEngine::GameObject>(creature);
        // This script takes the creature's Transform, while PlayAnimation above takes its
        // GameObject, so the twin types differ.
        window->creature = ViewerTwin<KyrelEngine::Transform>(creature->GetTransform());
        window->colorPicker = ViewerTwin<KyrelEngine::Texture2D>(swatch);
        window->guiRect = KyrelEngine::Rect{10.0f, 0.0f, 0.0f, 0.0f};
    }
    ok = ok && (scripting == nullptr || (buttons != nullptr && window != nullptr));
    return ViewerFinish(demo, ok, "creature viewer level");
}
