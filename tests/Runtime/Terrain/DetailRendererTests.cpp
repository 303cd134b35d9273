// The detail renderer: which patches it reaches, what it keeps in collect mode, the modes it
// draws and the waving-grass properties, and distances that must not break the range.
#include <cmath>
#include <limits>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
using namespace terraintest;

// A quarter turn in radians. As the pitch it points the camera straight down, and negated it
// points it straight up.
const float kLookDown = 1.5707964f;

// The shaders are registered in SetUp because the renderer looks them up in its constructor, so
// they must exist before a test builds one. Prototype index, layer index and render mode are the
// same number here, and every patch holds all three. A patch is 8 units wide, so a camera at 32
// stands over patch 4.
class DetailRendererTest : public TerrainObjectsTest
{
protected:
    void SetUp() override
    {
        TerrainObjectsTest::SetUp();
        for (const char* name : {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
                                 "Hidden/TerrainEngine/Details/WavingDoublePass"})
            NewNamedShader(name, "Properties { _MainTex (\"M\", 2D) = \"white\" {} }");
        // 64 x 64 world units in 8 x 8 patches of 2 x 2 samples; every sample has one object of
        // each mode.
        data = &NewTerrain(0, Vector3f(4, 10, 4));
        DetailDatabase& details = data->GetDetailDatabase();
        for (int mode = 0; mode < 3; ++mode)
        {
            DetailPrototype grass;
            grass.prototypeTexture = PPtr<Texture2D>(NewWhiteTexture());
            grass.renderMode = mode;
            details.m_DetailPrototypes.push_back(grass);
        }
        details.m_PatchCount = 8;
        details.m_PatchSamples = 2;
        DetailPatch patch;
        patch.layerIndices = {0, 1, 2};
        // Three layers of 2 x 2 samples make the 12 counts, and the 8 x 8 grid makes the 64
        // patches. Both lists must match the sizes set above.
        patch.numberOfObjects.assign(12, 1);
        details.m_Patches.assign(64, patch);
    }

    // Draws gather in the camera across Render calls, so a test that wants the number from one
    // call empties the list with Truncate(0) first.
    size_t Drawn(Camera& camera) { return camera.GetIntermediateRenderers().GetRendererCount(); }

    TerrainData* data = nullptr;
};

TEST_F(DetailRendererTest, TheRangeReachesTwoPatchesAroundTheCameraAndAFarCameraDrawsNothing)
{
    Camera& camera = MakeCamera(Vector3f(32, 3, 32), Vector3f(kLookDown, 0, 0));
    DetailRenderer renderer(data->GetInstanceID(), -1, Vector3f(0, 0, 0));
    // A distance under one patch still reaches two patches on each side: 5 x 5.
    renderer.Render(&camera, 0, true, 1.0f, 1.0f);
    // Patches 2 to 6 on each axis are cached around patch 4, one entry per patch in the cache of
    // each mode.
    EXPECT_EQ(25u, renderer.GetCache(kDetailWaving).size());
    EXPECT_EQ(25u, renderer.GetCache(kDetailVertexLit).size());
    EXPECT_EQ(25u, renderer.GetCache(kDetailBillboard).size());
    renderer.Render(&camera, 0, true, 10.0f, 1.0f);
    // Ten units are 1.25 patches, and the range now reaches three patches to each side: 7 x 7.
    EXPECT_EQ(49u, renderer.GetCache(kDetailWaving).size());
    EXPECT_GT(Drawn(camera), 0u);

    // Patch coordinates are whole numbers, and converting a NaN or a float far beyond the int
    // range to int is undefined in C++. These positions and distances must therefore be limited
    // before any such conversion.
    const struct
    {
        const char* name;
        Vector3f position;
        float distance;
    } cases[] = {
        {"far outside the terrain", Vector3f(1e7f, 3, 1e7f), 10.0f},
        {"an endless distance far away", Vector3f(-1e30f, 3, 1e30f), 1e20f},
        {"a NaN distance", Vector3f(32, 3, 32), std::numeric_limits<float>::quiet_NaN()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        camera.GetGameObject()->GetTransform()->SetPosition(c.position);
        // The earlier draws are removed and a new renderer with empty caches is used, so both
        // checks below see this case alone.
        camera.GetIntermediateRenderers().Truncate(0);
        DetailRenderer fresh(data->GetInstanceID(), -1, Vector3f(0, 0, 0));
        fresh.Render(&camera, 0, true, c.distance, 1.0f);
        EXPECT_EQ(0u, Drawn(camera));
        // One patch may still be cached when the range is cut down to the grid, but nothing of it
        // may be drawn.
        EXPECT_LE(fresh.GetCache(kDetailWaving).size(), 1u);
    }
}

TEST_F(DetailRendererTest, CollectModeKeepsTurnedAwayMeshesAndDropsPatchesLeftBehind)
{
    Camera& camera = MakeCamera(Vector3f(32, 3, 32), Vector3f(kLookDown, 0, 0));
    DetailRenderer renderer(data->GetInstanceID(), -1, Vector3f(0, 0, 0));
    renderer.Render(&camera, 0, true, 1.0f, 1.0f);
    // The cache key is x + z x 8, so this is patch (4, 4), the one under the camera. The mesh ID
    // is copied right away, because the reference is no longer valid once the patch is dropped
    // from the cache further down.
    const DetailPatchCacheEntry& kept = renderer.GetCache(kDetailWaving).at(4 + 4 * 8);
    const int meshID = kept.mesh.GetInstanceID();
    ASSERT_NE(0, meshID);
    // Looking up: out of view, still in range.
    camera.GetGameObject()->GetTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(-kLookDown, 0, 0)));
    renderer.Render(&camera, 0, true, 1.0f, 1.0f);
    EXPECT_EQ(25u, renderer.GetCache(kDetailWaving).size());
    // The same ID shows that the mesh was kept and not built again under the same key.
    EXPECT_EQ(meshID, renderer.GetCache(kDetailWaving).at(4 + 4 * 8).mesh.GetInstanceID());
    // To the corner: only patches 0..2 stay, the others' meshes are deleted at once.
    camera.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 3, 0));
    renderer.Render(&camera, 0, true, 1.0f, 1.0f);
    // The corner is in patch 0 and the range reaches two further, which leaves 3 x 3 patches.
    // Patch (4, 4) is outside, so its mesh must no longer be found by ID.
    EXPECT_EQ(9u, renderer.GetCache(kDetailWaving).size());
    EXPECT_EQ(nullptr, FindObjectById(meshID));

    // Without collect mode every patch gets its meshes once and keeps them.
    DetailRenderer all(data->GetInstanceID(), -1, Vector3f(0, 0, 0));
    all.Render(&camera, 0, false, 1.0f, 1.0f);
    // The camera still stands in the corner and looks up, yet all 8 x 8 patches are cached:
    // without collect mode neither range nor view limits what is built.
    EXPECT_EQ(64u, all.GetCache(kDetailWaving).size());
}

TEST_F(DetailRendererTest, DrawsCarryTheWavingPropertiesWithNoWaveForVertexLit)
{
    data->GetDetailDatabase().m_WavingGrassAmount = 0.25f;
    Camera& camera = MakeCamera(Vector3f(32, 3, 32), Vector3f(kLookDown, 0, 0));
    DetailRenderer renderer(data->GetInstanceID(), -1, Vector3f(0, 0, 0));
    renderer.Render(&camera, 0, true, 10.0f, 1.0f);
    const int wave = FastPropertyName().Init("_WaveAndDistance");
    int modesSeen[3] = {0, 0, 0};
    IntermediateRenderers& drawn = camera.GetIntermediateRenderers();
    for (size_t i = 0; i < drawn.GetRendererCount(); ++i)
    {
        BaseRenderer* draw = drawn.GetNodes()[i].renderer;
        const Material* material = draw->GetMaterial(0);
        // A draw does not tell its mode, so the mode is found by comparing its material with the
        // renderer's three. A foreign material leaves -1, and the assert stops the test before
        // that is used as an index.
        int mode = -1;
        for (int m = 0; m < 3; ++m)
            if (renderer.GetMaterial(m) == material)
                mode = m;
        ASSERT_GE(mode, 0);
        ++modesSeen[mode];
        ASSERT_NE(nullptr, draw->GetCustomProperties());
        const float* value = draw->GetCustomProperties()->FindVector(wave);
        ASSERT_NE(nullptr, value);
        // The amount of 0.25 set above arrives multiplied by six, as 1.5, and vertex-lit draws get
        // 0 so that they stand still.
        EXPECT_EQ(mode == kDetailVertexLit ? 0.0f : 1.5f, value[2]) << mode;
        // The fourth component is the square of the distance given to Render, 10 x 10.
        EXPECT_EQ(100.0f, value[3]);
    }
    // Without this the loop above would also pass if a mode had drawn nothing.
    for (int m = 0; m < 3; ++m)
        EXPECT_GT(modesSeen[m], 0) << m;
}

TEST_F(DetailRendererTest, AnUnsupportedBillboardShaderLeavesGrassBillboardsOut)
{
    Shader* broken = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    {
        ConsoleCapture quiet;
        // The only subprogram is for Metal, which leaves the shader unsupported on the device used
        // here. The assert below confirms it, and the capture keeps the messages from parsing out
        // of the test's output.
        broken->SetScript(EngineString("Shader \"Broken\" { SubShader { Pass { Program \"vp\" { SubProgram \"metal \" { \"!!METAL\" } } } } }"));
    }
    ASSERT_FALSE(broken->IsSupported());
    // A mapper whose billboard shader is the broken one.
    mapper = static_cast<ScriptMapper*>(CreateObjectByClassId(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The new mapper takes the place of the one filled in SetUp, so the two working shaders have
    // to be registered again. It must be installed before the renderer is built.
    SetManagerByIndex(ManagerContext::kScriptMapper, mapper);
    mapper->GetShaders().Add(broken->GetInstanceID(), EngineString("Hidden/TerrainEngine/Details/BillboardWavingDoublePass"));
    NewNamedShader("Hidden/TerrainEngine/Details/Vertexlit");
    NewNamedShader("Hidden/TerrainEngine/Details/WavingDoublePass");
    ASSERT_EQ(broken, mapper->FindShader(EngineString("Hidden/TerrainEngine/Details/BillboardWavingDoublePass")));
    Camera& camera = MakeCamera(Vector3f(32, 3, 32), Vector3f(kLookDown, 0, 0));
    DetailRenderer renderer(data->GetInstanceID(), -1, Vector3f(0, 0, 0));
    renderer.Render(&camera, 0, true, 10.0f, 1.0f);
    // The mode is left out altogether: no patch meshes are built for it, while the other two modes
    // go on as usual.
    EXPECT_TRUE(renderer.GetCache(kDetailBillboard).empty());
    EXPECT_FALSE(renderer.GetCache(kDetailVertexLit).empty());
    EXPECT_FALSE(renderer.GetCache(kDetailWaving).empty());
}

TEST_F(DetailRendererTest, MissingShadersFallBackToDiffuseWithOneError)
{
    // A mapper that knows only "Diffuse".
    mapper = static_cast<ScriptMapper*>(CreateObjectByClassId(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kScriptMapper, mapper);
    NewNamedShader("Diffuse");
    // Capturing starts after the mapper is set up, so the list holds just what the constructor
    // logs. Comparing the whole list also proves that three missing shaders give one message and
    // not three.
    ConsoleCapture capture;
    DetailRenderer renderer(data->GetInstanceID(), -1, Vector3f(0, 0, 0));
    EXPECT_EQ((std::vector<std::string>{
                  "Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings."}),
              LoggedMessages(capture));
    for (int m = 0; m < 3; ++m)
    {
        // Each mode still gets a material from the fallback, so later code can use all three
        // without a null check.
        ASSERT_NE(nullptr, renderer.GetMaterial(m));
        EXPECT_EQ(13, renderer.GetMaterial(m)->GetHideFlags());
    }
}
} // namespace
