// Terrain: one camera's patch quadtree of a 1,025 x 1,025 terrain (SelectLOD, the level
// difference, submitting the patch renderers) against one pass over its 5,461 patch records;
// the base map of four splats at 512 against four plain 512 x 512 RGBA copies; the mesh of a
// dense detail patch (50,000 vertices) against filling as many vertices into plain arrays; and
// one camera's tree culling of 10,000 trees in the tree renderer against a distance test of
// every tree.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "bench/support/BenchMain.h"
#include "bench/support/RenderingBenchScene.h"

namespace
{
// One fixed viewpoint, so that the patch benchmarks and their one-pass baseline measure from the
// same place.
const Vector3f kCamera(300, 80, 420);

// Drops what it is handed. As the console print callback it keeps engine messages out of the
// benchmark's report.
int Quiet(int, const char*, va_list)
{
    return 0;
}

// Built on the first call and then shared. It can't be a namespace-scope object, because creating
// it needs the classes that BenchSetUp registers. The pointer holds until BenchTearDown, which
// deletes the terrain with the other objects.
TerrainData& SharedTerrain()
{
    static TerrainData* data = [] {
        TerrainData* t = static_cast<TerrainData*>(CreateObjectByClassId(kClassID_TerrainData, 0, kMemTerrain, kCreateObjectDefault));
        t->GetHeightmap().Create(6, Vector3f(1, 200, 1));
        std::vector<int16_t> heights(t->GetHeightmap().GetHeights().size());
        // A slope along both axes with noise on top, computed from the index alone so that each
        // run gets the same ground. The largest possible value is 1024 * 9 + 1024 * 5 + 299 =
        // 14,635, which fits int16_t.
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = int16_t((i % 1025) * 9 + (i / 1025) * 5 + int((i * 2654435761u >> 9) % 300));
        t->GetHeightmap().SetHeights(heights);
        return t;
    }();
    return *data;
}

// Kept in one place so that the benchmarks that select patches work with the same factor and so
// reach the same selection.
float LODFactor()
{
    return TerrainRenderer::ComputeLODFactor(60.0f, 0.3f, 768.0f, 5.0f);
}

void BM_TerrainSelectLOD(benchmark::State& state)
{
    // Made before the loop, so neither building the shared terrain on first use nor making the
    // patch records is timed.
    TerrainRenderer renderer(SharedTerrain().GetInstanceID(), Vector3f(0, 0, 0), -1);
    for (auto _ : state)
    {
        // LODFactor is called inside the timed loop, so its small cost is part of the result. The
        // renderer is kept between iterations, so from the second one on the selection starts from
        // the states the last one left.
        renderer.SelectLOD(kCamera, LODFactor(), 0, 1000.0f);
        benchmark::DoNotOptimize(renderer.GetRoot().state);
    }
}
BENCHMARK(BM_TerrainSelectLOD);

void BM_TerrainEnforceLevelDifference(benchmark::State& state)
{
    TerrainRenderer renderer(SharedTerrain().GetInstanceID(), Vector3f(0, 0, 0), -1);
    for (auto _ : state)
    {
        // The selection is made anew, untimed, before each timed call. Without it, every call
        // after the first would start from patches whose levels had already been evened out.
        state.PauseTiming();
        renderer.SelectLOD(kCamera, LODFactor(), 0, 1000.0f);
        state.ResumeTiming();
        renderer.EnforceLevelDifference();
    }
}
BENCHMARK(BM_TerrainEnforceLevelDifference);

void BM_TerrainRenderPatches(benchmark::State& state)
{
    TerrainRenderer renderer(SharedTerrain().GetInstanceID(), Vector3f(0, 0, 0), -1);
    // Selection and level difference are done once, in the order a frame needs them, so that the
    // loop times the submission alone.
    renderer.SelectLOD(kCamera, LODFactor(), 0, 1000.0f);
    renderer.EnforceLevelDifference();
    IntermediateRenderers& list = GetRendererScene().GetIntermediateRenderers();
    for (auto _ : state)
    {
        renderer.RenderPatches(nullptr, 0, true, nullptr);
        state.PauseTiming();
        // The submitted renderers gather in the scene's intermediate list. It is emptied outside
        // the timing; otherwise it would grow with each iteration and later ones would measure a
        // longer list.
        list.Truncate(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TerrainRenderPatches);

// The baseline: one visit of every patch record, its distance to the camera and a state write.
void BM_TerrainOnePassOverPatches(benchmark::State& state)
{
    TerrainRenderer renderer(SharedTerrain().GetInstanceID(), Vector3f(0, 0, 0), -1);
    // A reference, so the pass writes into the renderer's own records and touches the same memory
    // layout as the real selection.
    std::vector<TerrainPatch>& patches = renderer.GetPatches();
    for (auto _ : state)
    {
        for (TerrainPatch& patch : patches)
        {
            float sum = 0;
            for (int axis = 0; axis < 3; ++axis)
            {
                const float d = kCamera[axis] - patch.bounds.m_Center[axis];
                const float outside = d > patch.bounds.m_Extent[axis] ? d - patch.bounds.m_Extent[axis] : 0.0f;
                sum += outside * outside;
            }
            // The old state must be saved before the next line overwrites it.
            patch.previousState = patch.state;
            patch.state = sum > patch.error ? 2 : 1;
        }
        benchmark::DoNotOptimize(patches.data());
    }
}
BENCHMARK(BM_TerrainOnePassOverPatches);

// Like SharedTerrain, built once on first use and valid until BenchTearDown. The splat database is
// awoken last, when its four prototypes are in place.
TerrainData& SplatTerrain()
{
    static TerrainData* data = [] {
        TerrainData* t = static_cast<TerrainData*>(CreateObjectByClassId(kClassID_TerrainData, 0, kMemTerrain, kCreateObjectDefault));
        t->GetHeightmap().Create(5, Vector3f(1, 200, 1));
        SplatDatabase& splats = t->GetSplatDatabase();
        for (int i = 0; i < 4; ++i)
        {
            Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
            texture->ResetFields();
            texture->SetIsReadable(true);
            texture->InitTexture(256, 256, kTexFormatRGBA32, 1, 1);
            // Each texture gets one byte value throughout: 40, 80, 120 and 160, so the four splats
            // differ and the values stay within a byte.
            std::memset(texture->GetRawImageData(), 40 * (i + 1), size_t(texture->GetCompleteImageSize()));
            SplatPrototype splat;
            splat.texture = PPtr<Texture2D>(texture);
            // The tile sizes are 10 x 12, 15 x 15, 20 x 18 and 25 x 21, so no two splats repeat at
            // the same step.
            splat.tileSize = Vector2f(float(10 + 5 * i), float(12 + 3 * i));
            splats.GetSplatPrototypes().push_back(splat);
        }
        splats.AwakeAfterLoad(kDidLoadFromDisk);
        return t;
    }();
    return *data;
}

void BM_TerrainRegenerateBaseMap4Splats512(benchmark::State& state)
{
    // Fetched before the loop, which keeps the making of the textures out of the timing.
    SplatDatabase& splats = SplatTerrain().GetSplatDatabase();
    for (auto _ : state)
    {
        splats.RegenerateBaseMap(false);
        benchmark::DoNotOptimize(splats.GetBaseMap()->GetRawImageData());
    }
}
BENCHMARK(BM_TerrainRegenerateBaseMap4Splats512);

void BM_TerrainFourRGBACopies512(benchmark::State& state)
{
    std::vector<uint32_t> source(512 * 512, 0x11223344u), target(512 * 512);
    for (auto _ : state)
        for (int i = 0; i < 4; ++i)
        {
            // One copy moves 512 * 512 * 4 = 1,048,576 bytes, so an iteration moves 4 MiB. The two
            // calls after it make the compiler treat each copy as read; without them it could drop
            // copies that the next one overwrites.
            std::memcpy(target.data(), source.data(), source.size() * 4);
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        }
}
BENCHMARK(BM_TerrainFourRGBACopies512);
// ---- Details ----------------------------------------------------------------------------------

// 8 x 8 patches of 8 x 8 samples over a 129 x 129 heightmap; patch (3, 3) holds 255 grass quads
// a sample: cut to 12,500 quads, 50,000 vertices.
TerrainData& DetailTerrain()
{
    static TerrainData* data = [] {
        TerrainData* t = static_cast<TerrainData*>(CreateObjectByClassId(kClassID_TerrainData, 0, kMemTerrain, kCreateObjectDefault));
        t->GetHeightmap().Create(3, Vector3f(1, 200, 1));
        std::vector<int16_t> heights(t->GetHeightmap().GetHeights().size());
        // Noise from 0 to 2,999, the same in each run because it depends only on the index.
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = int16_t((i * 2654435761u >> 9) % 3000);
        t->GetHeightmap().SetHeights(heights);
        Texture2D* grass = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
        grass->ResetFields();
        grass->SetIsReadable(true);
        grass->InitTexture(16, 16, kTexFormatRGBA32, 0, 1);
        DetailDatabase& details = t->GetDetailDatabase();
        DetailPrototype prototype;
        prototype.prototypeTexture = PPtr<Texture2D>(grass);
        prototype.renderMode = kDetailWaving;
        details.m_DetailPrototypes.push_back(prototype);
        details.m_PatchCount = 8;
        details.m_PatchSamples = 8;
        // One entry for each of the 8 x 8 patches, stored row by row: patch (3, 3) is entry 3 + 3
        // * 8 = 27. The others stay as default-made patches.
        details.m_Patches.resize(64);
        DetailPatch& patch = details.m_Patches[3 + 3 * 8];
        patch.layerIndices = {0};
        // One count for each of the 8 x 8 samples of the single layer. They ask for 64 * 255 =
        // 16,320 quads, well over the 12,500 that are kept, so the mesh comes out at its full
        // size.
        patch.numberOfObjects.assign(64, 255);
        details.RebuildPrototypes();
        return t;
    }();
    return *data;
}

void BM_DetailCreatePatchMeshDense(benchmark::State& state)
{
    DetailDatabase& details = DetailTerrain().GetDetailDatabase();
    for (auto _ : state)
    {
        // Each call hands back a new mesh that the caller has to delete. That is done with the
        // timing paused, so only the building counts.
        Mesh* mesh = details.CreatePatchMesh(3, 3, kDetailWaving, 128, 128, 1.0f);
        benchmark::DoNotOptimize(mesh);
        state.PauseTiming();
        DeleteObject(mesh);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DetailCreatePatchMeshDense);

// The baseline: the same 50,000 vertices (position, normal, colour, two uvs) and 75,000 indices
// written into plain arrays.
void BM_DetailFillPlainArrays50000(benchmark::State& state)
{
    struct Vertex
    {
        Vector3f position, normal;
        uint32_t color;
        Vector2f uv, uv2;
    };
    // Allocated once outside the loop, so the baseline measures writing only.
    std::vector<Vertex> vertices(50000);
    std::vector<uint16_t> indices(75000);
    const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
    for (auto _ : state)
    {
        for (int q = 0; q < 12500; ++q)
        {
            // Spreads the quads over rows of 113. The last one, 12,499, is column 69 of row 110,
            // so u is 0.69 and v is 1.10.
            const float u = float(q % 113) * 0.01f, v = float(q / 113) * 0.01f;
            // The low bit of k picks the side and the high bit the height: (0, 0), (1, 0), (0, 1),
            // (1, 1).
            for (int k = 0; k < 4; ++k)
            {
                Vertex& out = vertices[size_t(q * 4 + k)];
                out.position = Vector3f(u + float(k & 1), float(k >> 1), v);
                out.normal = Vector3f(0, 1, 0);
                out.color = 0xFFFFFFFFu;
                out.uv = Vector2f(float(k & 1), float(k >> 1));
                out.uv2 = Vector2f(u, v);
            }
            // The largest index is 12,499 * 4 + 3 = 49,999, which still fits uint16_t.
            for (int i = 0; i < 6; ++i)
                indices[size_t(q * 6 + i)] = uint16_t(quad[i] + q * 4);
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DetailFillPlainArrays50000);

// ---- Trees ------------------------------------------------------------------------------------

const int kBenchTreeCount = 10000;

// 10,000 trees over a 2,000 x 2,000 terrain, one prototype of a quad mesh.
TerrainData& TreeTerrain()
{
    // The shader, material and prefab have to exist before the prototype that points to them, and
    // the prototype and trees before RebuildPrototypeData. The result is kept for both tree
    // benchmarks and holds until BenchTearDown.
    static TerrainData* data = [] {
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(EngineString("Shader \"Bench/Tree\" { SubShader { Pass { Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } }"
                                       " Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } } } }"));
        Material* material = Material::CreateMaterial(*shader, 0);
        GameObject& prefab = MakeBenchGameObject(Vector3f(0, 0, 0));
        static_cast<MeshFilter&>(AddBenchComponent(prefab, MeshFilter::kClassID)).SetSharedMesh(PPtr<Mesh>(&MakeBenchQuadMesh()));
        MeshRenderer& renderer = static_cast<MeshRenderer&>(AddBenchComponent(prefab, MeshRenderer::kClassID));
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Material>(material), 0);
        TerrainData* t = static_cast<TerrainData*>(CreateObjectByClassId(kClassID_TerrainData, 0, kMemTerrain, kCreateObjectDefault));
        t->GetHeightmap().Create(0, Vector3f(125, 100, 125));
        TreeDatabase& trees = t->GetTreeDatabase();
        trees.GetPrototypes() = {TreePrototype{PPtr<GameObject>(&prefab), 1.0f}};
        for (int i = 0; i < kBenchTreeCount; ++i)
        {
            TreeInstance tree;
            // Positions are fractions of the terrain's size, in [0, 1). The unsigned products may
            // wrap, which is well defined, and the remainders scatter the trees alike in each run.
            // Tree 1 gets 8962 / 10007 and 611 / 9973, which is about (1791, 123) on the 2,000 x
            // 2,000 terrain.
            tree.position = Vector3f(float((uint32_t(i) * 2654435761u) % 10007u) / 10007.0f, 0, float((uint32_t(i) * 40503u) % 9973u) / 9973.0f);
            trees.GetInstances().push_back(tree);
        }
        trees.RebuildPrototypeData();
        return t;
    }();
    return *data;
}

// Made once and shared, so that the culling and its baseline look from the same point. The far
// plane equals the 5000 handed to Render below.
Camera& TreeCamera()
{
    static Camera* camera = [] {
        GameObject& gameObject = MakeBenchGameObject(Vector3f(1000, 20, 200));
        Camera& c = static_cast<Camera&>(AddBenchComponent(gameObject, Camera::kClassID));
        c.SetFar(5000.0f);
        GetCameraManager().SetCurrentCamera(&c);
        return &c;
    }();
    return *camera;
}

void BM_TreeRendererCull10000(benchmark::State& state)
{
    TreeRenderer renderer(&TreeTerrain().GetTreeDatabase(), Vector3f(0, 0, 0), -1);
    Camera& camera = TreeCamera();
    const std::vector<Light*> lights;
    for (auto _ : state)
    {
        // The terrain's default distances; the bench device has no render textures, so trees
        // end at the billboard distance.
        renderer.Render(camera, lights, 50, 0, 50.0f, 5000.0f, 5.0f);
        benchmark::DoNotOptimize(renderer.GetMeshInstances().data());
        state.PauseTiming();
        // Unlike the terrain patches, the trees are submitted to the camera's own list. It is
        // emptied untimed so that it does not grow from one iteration to the next.
        camera.GetIntermediateRenderers().Truncate(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeRendererCull10000);

// The baseline: every tree's world position and squared horizontal distance, and its list.
void BM_TreeDistanceTestOfEveryTree(benchmark::State& state)
{
    // A reference to the shared instances: the distances below are written into the same records
    // that the tree renderer's database holds.
    std::vector<TreeInstance>& trees = TreeTerrain().GetTreeDatabase().GetInstances();
    const Vector3f size = TreeTerrain().GetHeightmap().GetSize();
    const Vector3f camera = TreeCamera().GetPosition();
    std::vector<int> near;
    // Room for every tree, and clear keeps the capacity, so the timed loop never allocates.
    near.reserve(trees.size());
    for (auto _ : state)
    {
        near.clear();
        for (size_t i = 0; i < trees.size(); ++i)
        {
            TreeInstance& tree = trees[i];
            const float dx = tree.position.x * size.x - camera.x, dz = tree.position.z * size.z - camera.z;
            // Left squared and compared with 50 * 50 = 2,500, which saves a square root per tree.
            // Tree 1 is about 791 and 77 away from the camera on the two axes, so it gets about
            // 632,000 and is not listed. A tree at exactly 50 is left out too.
            tree.temporaryDistance = dx * dx + dz * dz;
            if (tree.temporaryDistance < 50.0f * 50.0f)
                near.push_back(int(i));
        }
        benchmark::DoNotOptimize(near.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TreeDistanceTestOfEveryTree);
} // namespace

void BenchSetUp()
{
    // Set first so that messages from the engine's start are dropped as well.
    SetConsolePrintCallback(&Quiet);
    StartRenderingBench();
    Texture2D::RegisterClass();
    TerrainData::RegisterClass();
    // Built a second time, because StartRenderingBench built the tables before Texture2D and
    // TerrainData were registered.
    BuildClassTables();
}

// Deletes the shared terrains and the tree camera with the other objects, so the functions that
// hand them out must not be called afterwards.
void BenchTearDown()
{
    StopRenderingBench();
}
