/*
 * Builds a level with a camera, a light and one terrain whose ground, paint and plants are
 * computed from formulas. HeightAt is the shared source: the heightmap, the alpha map, the grass
 * and the trees sample it with u along x and v along z, so paint and plants follow the ground.
 * AddTerrainDemoScene creates the objects through one DemoWriter, fills the TerrainData, then puts
 * the Terrain script on a game object and hands it that data. Helpers that cannot make their
 * object return null, which clears `ok`, and WriteAll is reached only while `ok` holds.
 */
#include "tools/mkdata/TerrainDemo.h"
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "Runtime/Terrain/TerrainData.h"
#include "scripting/engine/Terrain.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "tools/mkdata/DemoWriter.h"

namespace
{
const int kLevels = 5; // 513 samples a side
const float kSize = 512.0f;
const float kHeight = 60.0f;
const int kAlphaResolution = 128;

// Heights 0..1 from a few waves across the terrain.
float HeightAt(float u, float v)
{
    // The amplitudes add up to 0.45, so h stays within 0.05 and 0.95. The waves go on past u or v
    // = 1, where MakeAlphaMap samples at its last column and row.
    const float h = 0.5f + 0.22f * std::sin(u * 6.1f) * std::cos(v * 4.3f) + 0.15f * std::sin((u + v) * 13.0f) +
                    0.08f * std::cos(u * 29.0f - v * 17.0f);
    return std::clamp(h, 0.0f, 1.0f);
}

// A 64 x 64 texture of a base colour with a little deterministic grain.
Texture2D* MakeSplatTexture(DemoWriter& demo, const char* name, int r, int g, int b, int grain)
{
    Texture2D* texture = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    if (texture == nullptr || !texture->InitTexture(64, 64, kTexFormatRGBA32, 1, 1))
        return nullptr;
    texture->SetName(name);
    // The base map is made from the splats' pixels, so they stay readable after their upload.
    texture->SetIsReadable(true);
    uint8_t* data = texture->GetRawImageData();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            // A hash of the pixel's position, reduced to -grain..grain; the unsigned products may
            // wrap round. With grain 18 the remainder is taken by 37: pixel (1, 0) gives 23, so n
            // = 5 and grass (70, 125, 45) becomes (75, 130, 50). One n serves all three channels,
            // so the grain changes brightness more than hue.
            const int n = int(((uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u)) % uint32_t(2 * grain + 1)) - grain;
            uint8_t* p = data + 4 * (y * 64 + x);
            p[0] = uint8_t(std::clamp(r + n, 0, 255));
            p[1] = uint8_t(std::clamp(g + n, 0, 255));
            p[2] = uint8_t(std::clamp(b + n, 0, 255));
            p[3] = 255;
        }
    // Has to follow the pixel loop, since the smaller levels are derived from level 0.
    texture->RebuildMipMap();
    return texture;
}

// The alpha map: sand low, grass in the middle, rock on slopes, snow high; weights add to 255.
Texture2D* MakeAlphaMap(DemoWriter& demo)
{
    Texture2D* texture = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    if (texture == nullptr || !texture->InitTexture(kAlphaResolution, kAlphaResolution, kTexFormatRGBA32, 0, 1))
        return nullptr;
    texture->SetName("SplatAlpha 0");
    texture->SetWrapMode(kTexWrapClamp);
    texture->SetIsReadable(true);
    uint8_t* data = texture->GetRawImageData();
    const float step = 1.0f / float(kAlphaResolution - 1);
    for (int y = 0; y < kAlphaResolution; ++y)
        for (int x = 0; x < kAlphaResolution; ++x)
        {
            const float u = float(x) * step, v = float(y) * step;
            const float h = HeightAt(u, v);
            // The height change over one texel along both axes, not an angle, so the rock's factor
            // of 60 depends on kAlphaResolution: at twice the resolution the same hill would give
            // about half the slope.
            const float slope = std::fabs(HeightAt(u + step, v) - h) + std::fabs(HeightAt(u, v + step) - h);
            // In the order grass, rock, sand, snow, which has to match the layers in
            // AddTerrainDemoScene. Grass peaks at height 0.5 and ends at 0.25 and 0.75; rock
            // starts at a slope of 1/300 and is full at 0.02; sand fades in below 0.35 and snow
            // above 0.7. The bands overlap, so neighbours blend.
            float w[4] = {std::clamp(1.0f - std::fabs(h - 0.5f) * 4.0f, 0.0f, 1.0f), std::clamp(slope * 60.0f - 0.2f, 0.0f, 1.0f),
                          std::clamp((0.35f - h) * 6.0f, 0.0f, 1.0f), std::clamp((h - 0.7f) * 6.0f, 0.0f, 1.0f)};
            float sum = w[0] + w[1] + w[2] + w[3];
            if (sum <= 0.0f)
                w[0] = sum = 1.0f;
            uint8_t* p = data + 4 * (y * kAlphaResolution + x);
            int used = 0;
            for (int k = 1; k < 4; ++k)
            {
                p[k] = uint8_t(255.0f * w[k] / sum);
                used += p[k];
            }
            // The casts above round down, so grass takes the remainder and the texel adds up to
            // exactly 255. With grass and rock both at weight 1, rock gets 127 and grass 128.
            p[0] = uint8_t(255 - used);
        }
    return texture;
}
// A 32 x 32 grass texture: green blades (opaque) with clear gaps between them.
Texture2D* MakeGrassTexture(DemoWriter& demo)
{
    Texture2D* texture = static_cast<Texture2D*>(demo.Make(kClassID_Texture2D));
    if (texture == nullptr || !texture->InitTexture(32, 32, kTexFormatRGBA32, 0, 1))
        return nullptr;
    texture->SetName("Demo Grass");
    texture->SetIsReadable(true);
    texture->SetWrapMode(kTexWrapClamp);
    uint8_t* data = texture->GetRawImageData();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            // Blades narrow towards the top.
            const int blade = x % 8;
            // Each 8-pixel column holds one blade that loses a pixel on both sides every 8 rows: 8
            // wide in rows 0 to 7, then 6, 4 and 2 at the top.
            const bool solid = blade >= y / 8 && blade < 8 - y / 8;
            uint8_t* p = data + 4 * (y * 32 + x);
            // Clear pixels get the colour too, so filtering across a blade's edge mixes green with
            // green.
            p[0] = uint8_t(60 + y);
            p[1] = uint8_t(140 + y * 2);
            p[2] = 40;
            p[3] = solid ? 255 : 0;
        }
    return texture;
}

// The tree's mesh: a trunk (box, submesh 0) under a crown (eight-sided cone, submesh 1).
Mesh* MakeTreeMesh(DemoWriter& demo)
{
    Mesh* mesh = static_cast<Mesh*>(demo.Make(kClassID_Mesh));
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName("Demo Tree");
    std::vector<Vector3f> positions, normals;
    std::vector<uint32_t> trunk, crown;
    const float half = 0.3f, trunkTop = 3.0f;
    const Vector2f sides[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int s = 0; s < 4; ++s)
    {
        // t runs along the side, at right angles to n. Each side has four vertices of its own,
        // because a corner shared by two sides could hold only one of their flat normals.
        const Vector2f n = sides[s], t(-n.y, n.x);
        const uint32_t base = uint32_t(positions.size());
        for (int c = 0; c < 4; ++c)
        {
            const float a = (c == 0 || c == 3) ? -1.0f : 1.0f, h = c < 2 ? 0.0f : trunkTop;
            positions.push_back(Vector3f((n.x + t.x * a) * half, h, (n.y + t.y * a) * half));
            normals.push_back(Vector3f(n.x, 0, n.y));
        }
        // Corners 0 and 1 are at the ground, 2 and 3 above 1 and 0. In both triangles the cross
        // product of the edges from the first corner points outwards, along n; the crown is wound
        // the same way.
        trunk.insert(trunk.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
    const int segments = 8;
    // The crown starts at 2, one unit below the trunk's top at 3, so it covers the trunk's end,
    // which has no cap.
    const float radius = 2.2f, crownBase = 2.0f, crownTop = 9.0f;
    for (int s = 0; s < segments; ++s)
    {
        const float a0 = 6.2831853f * float(s) / float(segments), a1 = 6.2831853f * float(s + 1) / float(segments), am = (a0 + a1) * 0.5f;
        const uint32_t base = uint32_t(positions.size());
        positions.push_back(Vector3f(std::cos(a0) * radius, crownBase, std::sin(a0) * radius));
        positions.push_back(Vector3f(0, crownTop, 0));
        positions.push_back(Vector3f(std::cos(a1) * radius, crownBase, std::sin(a1) * radius));
        // The cone's side falls 7 over a radius of 2.2, so its normal rises 2.2 / 7, about 0.31,
        // for each unit outwards. One normal, taken at the middle angle, gives the whole segment
        // flat shading.
        const Vector3f n = Normalize(Vector3f(std::cos(am), radius / (crownTop - crownBase), std::sin(am)));
        normals.insert(normals.end(), {n, n, n});
        crown.insert(crown.end(), {base, base + 1, base + 2});
    }
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    // The count comes first, so that submeshes 0 and 1 exist when their indices arrive. Their
    // numbers match the material slots in MakeTreePrefab.
    mesh->SetSubMeshCount(2, false);
    mesh->SetIndices(trunk.data(), uint32_t(trunk.size()), 0, kPrimitiveTriangles);
    mesh->SetIndices(crown.data(), uint32_t(crown.size()), 1, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    return mesh;
}

// Reads the whole file unchanged, line endings included. A file that cannot be opened gives an
// empty string, not an error.
std::string BuiltinShaderText(const char* file)
{
    std::ifstream in(std::string(DefaultBuiltinSourcesFolder()) + "/" + file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tree prefab (inactive: only the terrain draws it): the tree mesh with bark and leaves
// materials of the terrain tree shader and a capsule collider round the trunk.
GameObject* MakeTreePrefab(DemoWriter& demo)
{
    Mesh* mesh = MakeTreeMesh(demo);
    const std::string shader = BuiltinShaderText("Nature-TerrainTree.shader");
    Material* bark = mesh != nullptr ? demo.MakeMaterial(shader) : nullptr;
    Material* leaves = bark != nullptr ? static_cast<Material*>(demo.Make(kClassID_Material)) : nullptr;
    if (leaves != nullptr)
    {
        // Both materials share one shader object, so the dependency is added once and serves the
        // two of them.
        leaves->SetShader(bark->GetShader());
        // The shader's billboard shader is a built-in one: its stored dependency names it.
        PPtr<Shader> imposter;
        imposter.SetInstanceID(GetPersistentManager().GetInstanceIdForPath(kBuiltinResourceFilePath, 20206));
        bark->GetShader()->GetDependencies().push_back(imposter);
    }
    GameObject* prefab = leaves != nullptr ? demo.MakeGameObject("Tree Prefab", Vector3f(0, -1000, 0)) : nullptr;
    if (prefab == nullptr)
        return nullptr;
    const int color = FastPropertyName().Init("_Color");
    // Into the saved properties: the shader is text only here, so the material has no sheet yet.
    bark->SetName("Bark");
    bark->GetSavedProperties().m_Colors[color] = ColorRGBA(0.45f, 0.3f, 0.18f, 1);
    leaves->SetName("Leaves");
    leaves->GetSavedProperties().m_Colors[color] = ColorRGBA(0.2f, 0.5f, 0.2f, 1);
    MeshFilter* filter = demo.Attach<MeshFilter>(*prefab, kClassID_MeshFilter);
    MeshRenderer* renderer = demo.Attach<MeshRenderer>(*prefab, kClassID_MeshRenderer);
    CapsuleCollider* capsule = demo.Attach<CapsuleCollider>(*prefab, kClassID_CapsuleCollider);
    if (filter == nullptr || renderer == nullptr || capsule == nullptr)
        return nullptr;
    filter->SetSharedMesh(PPtr<Mesh>(mesh));
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(PPtr<Material>(bark), 0);
    renderer->SetMaterial(PPtr<Material>(leaves), 1);
    capsule->SetRadius(0.4f);
    capsule->SetHeight(4.0f);
    capsule->SetCenter(Vector3f(0, 2, 0));
    prefab->SetActive(false);
    return prefab;
}

// Grass in the middle heights (the grass splat's band), two objects a sample where it grows.
void AddDemoGrass(DetailDatabase& details, Texture2D* grass)
{
    DetailPrototype prototype;
    prototype.prototypeTexture = PPtr<Texture2D>(grass);
    prototype.renderMode = kDetailWaving;
    prototype.minWidth = 0.8f;
    prototype.maxWidth = 1.4f;
    prototype.minHeight = 0.6f;
    prototype.maxHeight = 1.2f;
    details.m_DetailPrototypes.push_back(prototype);
    // Still grass: the pictures of the demo do not depend on the frame times.
    details.m_WavingGrassAmount = 0.0f;
    // This makes 256 samples a side, so sample 5 of patch 3 lies at u = 29 / 256, about 0.11.
    const int patches = 32, samples = 8, side = patches * samples;
    details.m_PatchCount = patches;
    details.m_PatchSamples = samples;
    details.m_Patches.assign(size_t(patches * patches), DetailPatch());
    for (int pz = 0; pz < patches; ++pz)
        for (int px = 0; px < patches; ++px)
        {
            DetailPatch& patch = details.m_Patches[size_t(px + pz * patches)];
            std::vector<uint8_t> counts(size_t(samples * samples), 0);
            bool any = false;
            for (int sz = 0; sz < samples; ++sz)
                for (int sx = 0; sx < samples; ++sx)
                {
                    const float u = float(px * samples + sx) / float(side), v = float(pz * samples + sz) / float(side);
                    const float h = HeightAt(u, v);
                    // At these limits, 0.12 away from 0.5, the grass splat's weight before
                    // normalising is still 0.52, so blades stand where grass is painted.
                    if (h > 0.38f && h < 0.62f)
                    {
                        counts[size_t(sz * samples + sx)] = 2;
                        any = true;
                    }
                }
            if (any)
            {
                // Layer 0 is the prototype pushed above, which relies on the list having been
                // empty. A patch without grass is left as constructed.
                patch.layerIndices = {0};
                patch.numberOfObjects = counts;
            }
        }
}

// 200 trees on the lower slopes, placed by a fixed sequence.
void AddDemoTrees(TreeDatabase& trees, GameObject* prefab)
{
    trees.GetPrototypes() = {TreePrototype{PPtr<GameObject>(prefab), 1.0f}};
    // A few close to the camera's edge of the terrain, drawn as meshes.
    const float nearTrees[6][2] = {{0.47f, 0.035f}, {0.53f, 0.05f}, {0.44f, 0.07f}, {0.56f, 0.08f}, {0.5f, 0.1f}, {0.41f, 0.12f}};
    for (const auto& at : nearTrees)
    {
        TreeInstance tree;
        // Positions are fractions of the terrain's size, with HeightAt's 0 to 1 as the height.
        // These six skip the height test below and keep TreeInstance's default scales.
        tree.position = Vector3f(at[0], HeightAt(at[0], at[1]), at[1]);
        trees.GetInstances().push_back(tree);
    }
    uint32_t state = 12345u;
    // A linear congruential generator whose state wraps at 2^32. Its upper 24 bits fit a float
    // exactly, so results run from 0 to just below 1; the first is about 0.0204.
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    while (trees.GetInstances().size() < 200)
    {
        // A try draws three values, in the order u, v, scale and before the height test, so a
        // rejected try uses up three as well. Another order would move the trees. The first u is
        // 0.03 + 0.94 * 0.0204, about 0.049. The six near trees count towards the 200, which
        // leaves 194 for this loop.
        const float u = 0.03f + 0.94f * next(), v = 0.03f + 0.94f * next();
        const float scale = 0.8f + 0.5f * next();
        if (HeightAt(u, v) > 0.7f)
            continue;
        TreeInstance tree;
        tree.position = Vector3f(u, HeightAt(u, v), v);
        tree.widthScale = scale;
        tree.heightScale = scale;
        trees.GetInstances().push_back(tree);
    }
}
} // namespace

// `scripting` may not be null here: the Terrain component needs it, and without it the result is
// false and nothing is written by WriteAll.
bool AddTerrainDemoScene(SerializedFileWriter& writer, std::vector<Object*>& made, int firstPath, TalvexManager* scripting)
{
    DemoWriter demo(writer, made, firstPath);
    // At the terrain's near edge, looking across it: trees near are meshes, far ones billboards.
    Camera* camera = AddDemoCamera(demo, Vector3f(256.0f, 62.0f, -12.0f), ColorRGBA(0.45f, 0.6f, 0.85f, 1.0f));
    bool ok = camera != nullptr && AddDemoLight(demo) != nullptr;
    if (ok)
    {
        camera->GetGameObject()->GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0.3f, 0.0f, 0.0f)));
        camera->SetFar(2000.0f);
    }

    TerrainData* data = ok ? static_cast<TerrainData*>(demo.Make(kClassID_TerrainData)) : nullptr;
    ok = data != nullptr;
    if (ok)
    {
        data->SetName("Demo Terrain");
        Heightmap& heightmap = data->GetHeightmap();
        // A side has 16 << 5 = 512 steps, so the scale is 1 and the samples lie one unit apart.
        // Changing kLevels alters the detail but not the terrain's size.
        const float scale = kSize / float(16 << kLevels);
        heightmap.Create(kLevels, Vector3f(scale, kHeight, scale));
        const int n = heightmap.GetWidth();
        std::vector<int16_t> heights(size_t(n) * size_t(n));
        // Samples of one x lie together, with z running fastest. Dividing by n - 1 puts the last
        // sample at u = 1, and 32766 keeps the greatest height within int16_t: 0.5 becomes 16383.
        for (int x = 0; x < n; ++x)
            for (int z = 0; z < n; ++z)
                heights[size_t(x) * size_t(n) + size_t(z)] = int16_t(HeightAt(float(x) / float(n - 1), float(z) / float(n - 1)) * 32766.0f);
        heightmap.SetHeights(heights);

        SplatDatabase& splats = data->GetSplatDatabase();
        splats.SetAlphamapResolution(kAlphaResolution);
        splats.SetBaseMapResolution(512);
        // The order decides which alpha map channel paints which layer: red is grass, green rock,
        // blue sand and alpha snow.
        const struct
        {
            const char* name;
            int r, g, b;
        } layers[] = {{"Grass", 70, 125, 45}, {"Rock", 120, 115, 110}, {"Sand", 200, 180, 130}, {"Snow", 235, 240, 245}};
        for (const auto& layer : layers)
        {
            Texture2D* texture = MakeSplatTexture(demo, layer.name, layer.r, layer.g, layer.b, 18);
            ok = ok && texture != nullptr;
            SplatPrototype splat;
            splat.texture = PPtr<Texture2D>(texture);
            splat.tileSize = Vector2f(24.0f, 24.0f);
            splats.GetSplatPrototypes().push_back(splat);
        }
        Texture2D* alpha = MakeAlphaMap(demo);
        ok = ok && alpha != nullptr;
        splats.GetAlphaTextures().push_back(PPtr<Texture2D>(alpha));

        Texture2D* grass = MakeGrassTexture(demo);
        GameObject* prefab = MakeTreePrefab(demo);
        ok = ok && grass != nullptr && prefab != nullptr;
        if (ok)
        {
            AddDemoGrass(data->GetDetailDatabase(), grass);
            AddDemoTrees(data->GetTreeDatabase(), prefab);
        }
    }

    // The engine's Terrain component on the terrain's game object.
    TalvexScript* script = ok ? static_cast<TalvexScript*>(demo.Make(kClassID_TalvexScript)) : nullptr;
    GameObject* gameObject = script != nullptr ? demo.MakeGameObject("Terrain", Vector3f(0, 0, 0)) : nullptr;
    // `ok` is set afresh here, yet earlier failures carry over: they leave script null, and with
    // it gameObject.
    ok = gameObject != nullptr && scripting != nullptr;
    if (ok)
    {
        script->SetName("Terrain");
        script->m_ClassName = "Terrain";
        script->m_Namespace = "KyrelEngine";
        script->m_AssemblyName = "KyrelEngine.dll";
        ok = AttachDemoScript(demo, *gameObject, *script, scripting);
    }
    if (ok)
    {
        // AttachDemoScript has just added the behaviour, so it is the last component. Attaching
        // something else in between would make this cast wrong.
        TalvexBehaviour* behaviour = static_cast<TalvexBehaviour*>(gameObject->GetComponentAtIndex(gameObject->GetComponentCount() - 1));
        auto* terrain = static_cast<KyrelEngine::Terrain*>(static_cast<TalvexObject*>(behaviour->GetInstance()));
        ok = terrain != nullptr;
        if (ok)
        {
            terrain->m_TerrainData = static_cast<KyrelEngine::TerrainData*>(static_cast<TalvexObject*>(ObjectToScriptingObject(data)));
            terrain->m_SplatMapDistance = 400.0f;
        }
    }
    return ok && demo.WriteAll();
}
