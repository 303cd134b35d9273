// Shadow map sizing, formats, sort keys, caster planes and keywords without a device; the
// caster draw sequence of a directional map on the recording device.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Rendering/LightTestSupport.h"
#include "tests/Runtime/Rendering/ShadowTestSupport.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Rendering/ShadowCasterTable.h"
#include "Runtime/Rendering/ShadowCulling.h"
#include "Runtime/Rendering/ShadowKeywords.h"
#include "Runtime/Rendering/ShadowMaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

using rendertest::TestRenderer;

namespace
{
TEST(ShadowMapSize, FollowsTheLightTypeResolutionAndMemory)
{
    struct Case
    {
        int type;
        float rectWidth, rectHeight;
        int resolution;
        float memory;
        int maxRenderTexture;
        int expected;
    } cases[] = {
        // 800 x 3.8 = 3040, next power of two 4096, allowed with 480 MB and 4096 targets.
        {kLightKindDirectional, 1, 1, 3, 480.0f, 4096, 4096},
        {kLightKindDirectional, 1, 1, 3, 479.0f, 4096, 2048},
        {kLightKindDirectional, 1, 1, 3, 480.0f, 2048, 2048},
        // The lowest resolution divides by 8.
        {kLightKindDirectional, 1, 1, 0, 480.0f, 4096, 512},
        // Spot: twice the larger side of its rectangle (400 px) = 800 -> 1024.
        {kLightKindSpot, 0.5f, 0.25f, 3, 480.0f, 4096, 1024},
        {kLightKindSpot, 0.01f, 0.01f, 0, 480.0f, 4096, 16},
        // Point: the larger side (150 px) -> 256, capped by the cube size 128.
        {kLightKindPoint, 0.1f, 0.25f, 3, 480.0f, 4096, 128},
        {kLightKindArea, 1, 1, 3, 480.0f, 4096, 128},
    };
    for (const Case& c : cases)
    {
        ShadowMapSizeRequest request;
        request.lightType = c.type;
        request.viewportWidth = 800.0f;
        request.viewportHeight = 600.0f;
        request.lightRectWidth = c.rectWidth;
        request.lightRectHeight = c.rectHeight;
        request.resolutionShift = 3 - c.resolution;
        request.videoMemoryMB = c.memory;
        request.maxRenderTextureSize = c.maxRenderTexture;
        request.maxCubeMapSize = 128;
        EXPECT_EQ(c.expected, CalculateShadowMapSize(request)) << "type " << c.type << " resolution " << c.resolution << " memory " << c.memory;
    }
    EXPECT_EQ(1, NextPowerOfTwo(1));
    EXPECT_EQ(1024, NextPowerOfTwo(1024));
    EXPECT_EQ(2048, NextPowerOfTwo(1025));
}

TEST(ShadowMapSize, MemoryBudgetHalvesTheMap)
{
    // 64 MB leave 19660 KB; a 2048 map of 4-byte texels and a 2-byte depth takes 24576 KB.
    int width = 2048, height = 2048;
    ApplyShadowMapMemoryBudget(width, height, kRTFormatARGB32, false, 64.0f, 0);
    EXPECT_EQ(1024, width);
    EXPECT_EQ(1024, height);
    // Almost nothing left: the halving stops once a side is below 10, at most one step past.
    width = height = 2048;
    ApplyShadowMapMemoryBudget(width, height, kRTFormatARGB32, false, 1.0f, 1024 * 1024);
    EXPECT_LE(width, 4) << "no shadows below 5 pixels";
    // A device that cannot tell its memory sets no budget.
    width = height = 2048;
    ApplyShadowMapMemoryBudget(width, height, kRTFormatARGB32, false, 0.0f, 0);
    EXPECT_EQ(2048, width);
}

class ShadowCapsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Caps = GetGraphicsCaps();
        m_Traits = GetShadowDeviceTraits();
    }
    void TearDown() override
    {
        GetGraphicsCaps() = m_Caps;
        GetShadowDeviceTraits() = m_Traits;
        GetRenderingModules() = RenderingModules();
    }
    RendererCapabilities m_Caps;
    ShadowDeviceTraits m_Traits;
};

TEST_F(ShadowCapsTest, MapFormatAndFilterFollowTheDevice)
{
    RendererCapabilities& caps = GetGraphicsCaps();
    ShadowDeviceTraits& traits = GetShadowDeviceTraits();
    caps.hasNativeShadowMap = true;
    EXPECT_EQ(kRTFormatARGB32, ChooseShadowMapFormat(kLightKindPoint));
    EXPECT_EQ(kRTFormatShadowMap, ChooseShadowMapFormat(kLightKindDirectional));
    EXPECT_EQ(kRTFormatShadowMap, ChooseShadowMapFormat(kLightKindSpot));
    traits.nativeShadowMapsUnusableForSpotLights = true;
    EXPECT_EQ(kRTFormatDepth, ChooseShadowMapFormat(kLightKindSpot));
    EXPECT_EQ(kRTFormatShadowMap, ChooseShadowMapFormat(kLightKindDirectional));
    caps.hasNativeShadowMap = false;
    EXPECT_EQ(kRTFormatDepth, ChooseShadowMapFormat(kLightKindDirectional));

    EXPECT_EQ(kTexFilterNearest, ChooseShadowMapFilter(kRTFormatShadowMap, 1)) << "hard shadows";
    EXPECT_EQ(kTexFilterBilinear, ChooseShadowMapFilter(kRTFormatShadowMap, 2)) << "soft shadows";
    EXPECT_EQ(kTexFilterNearest, ChooseShadowMapFilter(kRTFormatDepth, 2)) << "not a native map";
    traits.bilinearNativeShadowMapsUnusable = true;
    EXPECT_EQ(kTexFilterNearest, ChooseShadowMapFilter(kRTFormatShadowMap, 2));
}

TEST_F(ShadowCapsTest, PlatformSupportNeedsEveryTargetKind)
{
    RendererCapabilities& caps = GetGraphicsCaps();
    caps.shaderCaps = 20;
    caps.hasRenderToTexture = caps.hasRenderToCubemap = true;
    caps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    caps.npotRenderTextures = kNPOTRestricted;
    EXPECT_TRUE(CheckPlatformSupportsShadows());
    caps.npotRenderTextures = kNPOTNone;
    EXPECT_FALSE(CheckPlatformSupportsShadows());
    caps.npotRenderTextures = kNPOTFull;
    caps.hasRenderToCubemap = false;
    EXPECT_FALSE(CheckPlatformSupportsShadows());
    caps.hasRenderToCubemap = true;
    caps.supportsRenderTextureFormat[kRTFormatDepth] = false;
    EXPECT_FALSE(CheckPlatformSupportsShadows());
    caps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    caps.shaderCaps = 10;
    EXPECT_FALSE(CheckPlatformSupportsShadows());
}

RenderingQualityValues s_Quality;

TEST_F(ShadowCapsTest, KeywordTable)
{
    s_Quality = RenderingQualityValues();
    GetRenderingModules().getQualityValues = [] { return s_Quality; };
    GetGraphicsCaps().hasNativeShadowMap = true;
    auto on = [](const char* name) { return GlobalKeywordSet.IsEnabled(ShaderKeywordMap::Create(name)); };
    struct Case
    {
        int lightType, shadowType;
        bool screen, soft, spotFlag;
        int projection;
        const char* expected; // the keywords on, in table order: OFF DEPTH SCREEN CUBE SOFT SPLIT NATIVE
    } cases[] = {
        {kLightKindDirectional, 1, false, true, false, 0, "0100001"}, // hard never soft
        {kLightKindDirectional, 2, false, true, false, 0, "0100101"},
        {kLightKindDirectional, 2, false, false, false, 0, "0100001"},
        {kLightKindDirectional, 1, false, true, false, 1, "0100011"}, // stable fit: split spheres
        {kLightKindDirectional, 1, true, true, false, 0, "0010001"},  // screen space
        {kLightKindPoint, 2, false, true, false, 1, "0001100"},       // point never native
        {kLightKindSpot, 1, false, true, false, 1, "0100001"},
        {kLightKindSpot, 1, false, true, true, 1, "0100000"},         // spot on a device without native spot maps
    };
    const char* names[7] = {"SHADOWS_OFF", "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES",
                            "SHADOWS_NATIVE"};
    for (const Case& c : cases)
    {
        s_Quality.shadowProjection = c.projection;
        GetShadowDeviceTraits().nativeShadowMapsUnusableForSpotLights = c.spotFlag;
        SetShadowKeywords(c.lightType, c.shadowType, c.screen, c.soft);
        std::string got;
        for (const char* name : names)
            got += on(name) ? '1' : '0';
        EXPECT_EQ(c.expected, got) << "light " << c.lightType << " shadows " << c.shadowType << " screen " << c.screen;
    }
    SetNoShadowKeywords();
    EXPECT_TRUE(on("SHADOWS_OFF"));
    for (int i = 1; i < 7; i++)
        EXPECT_FALSE(on(names[i])) << names[i];
}

TEST_F(ShadowCapsTest, SoftShadowsNeedQualityAndDevice)
{
    s_Quality = RenderingQualityValues();
    GetRenderingModules().getQualityValues = [] { return s_Quality; };
    s_Quality.shadows = 2;
    s_Quality.shadowDistance = 10.0f;
    EXPECT_TRUE(IsSoftShadowsEnabled());
    s_Quality.shadows = 1;
    EXPECT_FALSE(IsSoftShadowsEnabled()) << "hard only";
    s_Quality.shadows = 2;
    s_Quality.shadowDistance = 0.0f;
    EXPECT_FALSE(IsSoftShadowsEnabled());
    s_Quality.shadowDistance = 10.0f;
    GetShadowDeviceTraits().softShadowsUnsupported = true;
    EXPECT_FALSE(IsSoftShadowsEnabled());
}

TEST(ShadowBlur, ScreenFactorClampsBetweenOneAndTwo)
{
    EXPECT_FLOAT_EQ(2.0f, GetShadowBlurScreenFactor(1136.0f, 640.0f));
    EXPECT_FLOAT_EQ(1.0f, GetShadowBlurScreenFactor(480.0f, 320.0f));
    EXPECT_FLOAT_EQ(1.5f, GetShadowBlurScreenFactor(960.0f, 480.0f));
}

TEST(ShadowCasterSort, KeyOrdersByMaterialMeshTransformThenDepth)
{
    EXPECT_EQ(0, ShadowCasterDepthKey(-0.5f));
    EXPECT_EQ(16383, ShadowCasterDepthKey(1.5f));
    EXPECT_EQ(int(0.5f * 16383.0f), ShadowCasterDepthKey(0.5f));
    const uint64_t key = MakeShadowCasterSortKey(0xABCD1234u, 0x12345, 5, 0x7FFF);
    EXPECT_EQ(0xABCD1234u, uint32_t(key >> 32));
    EXPECT_EQ(0x2345u, uint32_t(key >> 16) & 0xFFFFu);
    EXPECT_EQ(1u, uint32_t(key >> 14) & 3u);
    EXPECT_EQ(0x3FFFu, uint32_t(key) & 0x3FFFu);
    // A nearer caster of the same material sorts first; any material change outranks depth.
    EXPECT_LT(MakeShadowCasterSortKey(1, 0, 0, 10), MakeShadowCasterSortKey(1, 0, 0, 20));
    EXPECT_LT(MakeShadowCasterSortKey(1, 0, 0, 16383), MakeShadowCasterSortKey(2, 0, 0, 0));
}

// Long lists whose keys differ in a few bytes take counting passes, others the comparison sort:
// either way every record comes out once, ascending by key.
TEST(ShadowCasterSort, RecordsComeOutAscendingWhateverBytesDiffer)
{
    struct Case
    {
        size_t count;
        uint64_t varyingMask;
    } cases[] = {
        {1000, 0x3FFFull},                  // depth only
        {1000, 0xFFFF3FFFull},              // depth and mesh
        {1000, 0xFF000000FFFF3FFFull},      // four bytes: comparison sort
        {1000, 0x3ull},                     // many equal keys
        {40, 0xFFFFull},                    // short list
        {300, 0x00FF000000000000ull},       // one high byte only
    };
    uint64_t seed = 12345;
    for (const Case& c : cases)
    {
        DynamicArray<ShadowCasterSortRecord> records(kMemTempAlloc);
        for (size_t i = 0; i < c.count; i++)
        {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            const uint64_t key = (0x0123456789ABCDEFull & ~c.varyingMask) | ((seed ^ (seed >> 29)) & c.varyingMask);
            records.push_back(ShadowCasterSortRecord{key, int32_t(i), int32_t(i)});
        }
        SortShadowCasterRecords(records);
        ASSERT_EQ(c.count, records.size());
        std::vector<bool> seen(c.count, false);
        for (size_t i = 0; i < records.size(); i++)
        {
            ASSERT_FALSE(seen[size_t(records[i].casterIndex)]);
            seen[size_t(records[i].casterIndex)] = true;
            EXPECT_EQ(records[i].casterIndex, records[i].passIndex);
            if (i > 0)
            {
                ASSERT_LE(records[i - 1].key, records[i].key) << "count " << c.count << " at " << i;
            }
        }
    }
}

// The kept draws: one index per distinct pass and draw facts, found again for alike draws; a
// moved draw binding generation or a table grown past its bound empties it (and says so, so
// that the scene forgets the indices its nodes keep).
TEST(ShadowCasterTable, FindsAlikeDrawsAndEmptiesWhenBindingsMove)
{
    ShadowCasterTable table;
    EXPECT_TRUE(table.Refresh(7, 100));
    Material* const materials = reinterpret_cast<Material*>(uintptr_t(0x1000));
    std::vector<int32_t> indices;
    for (int i = 0; i < 50; i++)
    {
        // Every fact that tells draws apart, changed one at a time.
        ShadowCasterDraw draw{ShadowCasterPass{i % 5, 0, nullptr, materials}, nullptr, 0, 0, false, false, 0, 0};
        if (i % 5 == 1)
            draw.customPropertiesHash = uint32_t(i);
        if (i % 5 == 2)
            draw.transformType = int16_t(i);
        if (i % 5 == 3)
            draw.plainMesh = true;
        if (i % 5 == 4)
            draw.hasCustomProperties = true;
        draw.pass.subShaderIndex = i / 5;
        indices.push_back(table.Find(draw));
        draw.materialStateKey = 99; // not a fact: the same draw again
        EXPECT_EQ(indices.back(), table.Find(draw));
    }
    std::vector<int32_t> sorted = indices;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(indices.size(), size_t(std::unique(sorted.begin(), sorted.end()) - sorted.begin()));
    EXPECT_EQ(50u, table.GetDrawCount());

    EXPECT_FALSE(table.Refresh(7, 100));
    EXPECT_EQ(50u, table.GetDrawCount());
    EXPECT_TRUE(table.Refresh(8, 100));
    EXPECT_EQ(0u, table.GetDrawCount());
    for (int i = 0; i < 30; i++)
        table.Find(ShadowCasterDraw{ShadowCasterPass{i, 0, nullptr, materials}, nullptr, 0, 0, false, false, 0, 0});
    EXPECT_TRUE(table.Refresh(8, 20));
    EXPECT_EQ(0u, table.GetDrawCount());
}

TEST(ShadowSplits, OneSplitSpansNearToFar)
{
    float distances[5] = {}, ratios[5] = {};
    CalculateShadowSplitDistances(1, distances, ratios, 0.3f, 40.0f);
    EXPECT_EQ(0.3f, distances[0]);
    EXPECT_EQ(40.0f, distances[1]);
    EXPECT_EQ(0.0f, ratios[0]);
    EXPECT_EQ(1.0f, ratios[1]);
    // Close fit: the fraction of the depth range covered; at or below the near plane nothing.
    ShadowCullData data;
    data.projectionNear = 1.0f;
    data.projectionFar = 101.0f;
    data.shadowRange = 51.0f;
    EXPECT_FLOAT_EQ(0.5f, CalculateShadowedFraction(data, 0, 60.0f));
    data.shadowRange = 1.0f;
    EXPECT_LE(CalculateShadowedFraction(data, 0, 60.0f), 1e-5f);
}

// A 90-degree perspective frustum looking down -z from the origin, near 1, far 10.
struct Frustum
{
    Plane planes[6];
    Matrix4x4f clipToWorld;
    Frustum()
    {
        Matrix4x4f projection;
        projection.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
        ExtractProjectionPlanes(projection, planes);
        InvertMatrix4x4Full(projection, clipToWorld);
    }
};

int CasterPlanes(int lightType, const Vector3f& light, Plane out[kMaxShadowCasterPlanes])
{
    static const Frustum frustum;
    const uint8_t noSkips[6] = {};
    return CalculateShadowCasterPlanes(frustum.planes, frustum.clipToWorld, Vector3f(0, 0, 0), lightType, light, out, noSkips, 1.0f, 1.0f);
}

TEST(ShadowCasterPlanes, PointLightNearAPlaneAddsNoSilhouetteEdges)
{
    Plane planes[kMaxShadowCasterPlanes];
    // Inside: every plane faces the light, no silhouette.
    EXPECT_EQ(6, CasterPlanes(kLightKindPoint, Vector3f(0, 0, -5), planes));
    // Just outside the left plane (x = z): within 0.01 it still counts but gives no edges, and
    // the plane is moved through the light.
    const Vector3f close(-5.0f - 0.005f * std::sqrt(2.0f), 0.0f, -5.0f);
    ASSERT_EQ(6, CasterPlanes(kLightKindPoint, close, planes));
    EXPECT_NEAR(0.0f, planes[0].GetDistanceToPoint(close), 1e-4f);
    // Farther out the left plane drops and its four edges bound the region instead.
    EXPECT_EQ(5 + 4, CasterPlanes(kLightKindPoint, Vector3f(-5.0f - 0.05f, 0.0f, -5.0f), planes));
}

TEST(ShadowCasterPlanes, DirectionalLightGivesUnitPlanesAndNoneAlongAnEdge)
{
    Plane planes[kMaxShadowCasterPlanes];
    // Along the left-bottom side edge (towards the far corner (-1, -1, -1) direction).
    const Vector3f alongEdge = Normalize(Vector3f(-1.0f, -1.0f, -1.0f));
    const Vector3f tilted = Normalize(Vector3f(0.3f, -1.0f, -0.4f));
    for (const Vector3f& direction : {alongEdge, tilted})
    {
        const int count = CasterPlanes(kLightKindDirectional, direction, planes);
        EXPECT_GE(count, 1);
        for (int i = 0; i < count; i++)
            EXPECT_NEAR(1.0f, Magnitude(planes[i].GetNormal()), 1e-4f) << "plane " << i;
    }
    // The tilted light comes from above: the top plane faces it, the bottom does not.
    const int count = CasterPlanes(kLightKindDirectional, tilted, planes);
    EXPECT_GT(count, 3);
    EXPECT_LE(count, kMaxShadowCasterPlanes);
}
} // namespace

namespace
{
int s_SplitMaskProjection = 1;

// Stable fit keeps a caster in the split only while its box can reach the split's sphere seen
// along the light; close fit with one split and a disabled split keep every caster.
TEST_F(ShadowCapsTest, SplitMasksFollowTheStableFitSphere)
{
    GetRenderingModules().getQualityValues = [] {
        RenderingQualityValues values;
        values.shadowProjection = s_SplitMaskProjection;
        return values;
    };
    // Light along -y: light space x and y are world x and z.
    Matrix4x4f rotation;
    rotation.SetPositionAndAxes(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0));
    const AABB boxes[4] = {
        AABB(Vector3f(0, 50, 0), Vector3f(1, 1, 1)),                 // above the centre, any height
        AABB(Vector3f(10.5f, 0, 0), Vector3f(1, 1, 1)),              // reaches within 10 + sqrt(3)
        AABB(Vector3f(12.0f, 0, 0), Vector3f(1, 1, 1)),              // beyond the reach
        AABB(Vector3f(8.0f, 0, 8.0f), Vector3f(0.5f, 0.5f, 0.5f)),  // 11.3 away, reach 10.87
    };
    ShadowSplitInfo split;
    split.enabled = true;
    split.sphereRadius = 10.0f;
    const ShadowCullData data{};
    struct Case
    {
        int projection;
        bool enabled;
        int expected[4];
    } cases[] = {
        {1, true, {1, 1, 0, 0}},
        {1, false, {1, 1, 1, 1}},
        {0, true, {7, 7, 7, 7}}, // untouched: one split under close fit
        {2, true, {1, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        s_SplitMaskProjection = c.projection;
        split.enabled = c.enabled;
        // Eleven casters: the boxes in every position of a group of four and in the remainder.
        DynamicArray<ShadowCaster> casters(kMemTempAlloc);
        casters.resize_uninitialized(11);
        for (int i = 0; i < 11; i++)
        {
            casters[size_t(i)] = ShadowCaster{};
            casters[size_t(i)].worldAABB = &boxes[(i + i / 4) % 4];
            casters[size_t(i)].splitMask = 7;
        }
        CalculateShadowCasterSplitMasks(casters, &split, 1, rotation, Vector3f(0, -1, 0), data);
        for (int i = 0; i < 11; i++)
            EXPECT_EQ(c.expected[(i + i / 4) % 4], casters[size_t(i)].splitMask) << "projection " << c.projection << " caster " << i;
    }
}
} // namespace

namespace
{
class ShadowCasterDrawTest : public LightingTest
{
protected:
    void SetUp() override
    {
        shadowtest::EnsureShadowMapClasses();
        LightingTest::SetUp();
        m_Hooks = GetRenderingHooks();
        shadowtest::SetUpShadowMapRendering();
    }
    void TearDown() override
    {
        shadowtest::TearDownShadowMapRendering();
        GetRenderingHooks() = m_Hooks;
        LightingTest::TearDown();
    }

    RenderingHooks m_Hooks;
};

// Direct caster draws send the transform type only when it differs from the previous draw's:
// mirrored casters between plain ones flip the winding and the next plain one flips it back.
TEST_F(ShadowCasterDrawTest, TransformTypeIsSentWhenItChanges)
{
    Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScript(EngineString("Shader \"Test/Caster\" { SubShader {"
                                   " Pass { Tags { \"LightMode\"=\"ShadowCaster\" }"
                                   " Program \"vp\" { SubProgram \"gles \" { \"!!GLES\" } }"
                                   " Program \"fp\" { SubProgram \"gles \" { \"!!GLES\" } } } } }"));
    ASSERT_TRUE(shader->IsSupported());
    Material* material = Material::CreateMaterial(*shader, 0);

    // Front to back from the camera: plain, plain, mirrored, mirrored, plain.
    const bool mirrored[5] = {false, false, true, true, false};
    TestRenderer* casters[5];
    for (int i = 0; i < 5; i++)
    {
        TestRenderer& renderer = MakeRenderer(("caster" + std::to_string(i)).c_str());
        Transform* transform = renderer.GetGameObject()->GetTransform();
        transform->SetPosition(Vector3f(float(i % 2), 0.0f, 5.0f + 2.0f * float(i)));
        // Both kinds scaled unevenly: the sort key holds the normalisation bits only, so they
        // stay in depth order.
        transform->SetLocalScale(Vector3f(mirrored[i] ? -2.0f : 2.0f, 1.0f, 1.0f));
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Material>(material), 0);
        casters[i] = &renderer;
    }
    GameObject& sunObject = xformtest::MakeGameObject("sun");
    sunObject.GetTransform()->SetRotation(FromToQuaternion(Vector3f(0, 0, 1), Normalize(Vector3f(0.3f, -1.0f, 0.2f))));
    Light& sun = static_cast<Light&>(xformtest::AddComponent(sunObject, Light::kClassID));
    sun.SetType(kLightKindDirectional);
    sun.GetShadowSettings().m_Type = 1;
    Camera& camera = MakeCamera("camera");
    camera.SetRenderingPath(kRenderPathForward);
    UpdatePendingRenderers();

    CullResults results;
    camera.Cull(results);
    ASSERT_NE(nullptr, results.shadowCullData);
    MinMaxAABB receivers;
    for (const VisibleNode& node : results.visibleNodes)
    {
        receivers.Encapsulate(node.worldAABB.GetMin());
        receivers.Encapsulate(node.worldAABB.GetMax());
    }
    ActiveLight active;
    active.light = &sun;
    active.type = kLightKindDirectional;
    active.screenRect = Rectf(0, 0, 1, 1);
    ShadowSplitSetup setup;
    Matrix4x4f matrices[4];
    device.ClearCalls();
    RenderTexture* map = RenderShadowMaps(*results.shadowCullData, setup, active, receivers, matrices);
    ASSERT_NE(nullptr, map);
    GetTempRenderTexturePool()->ReleaseTempBuffer(map);

    for (TestRenderer* caster : casters)
        EXPECT_EQ(1u, caster->drawnSubsets.size());
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(mirrored[i], (casters[i]->GetTransformType() & kOddNegativeScaleTransform) != 0) << i;
    // One type per run of equal types; the world matrix alone for the second of each pair, and
    // once more when the pass puts back the saved world matrix.
    const std::vector<std::string> types = device.CallsNamed("SetNormalizationBackface");
    ASSERT_EQ(3u, types.size());
    EXPECT_EQ("SetNormalizationBackface(2, 0)", types[0]);
    EXPECT_EQ("SetNormalizationBackface(2, 1)", types[1]);
    EXPECT_EQ("SetNormalizationBackface(2, 0)", types[2]);
    EXPECT_EQ(3, device.CountCalls("SetWorldMatrixAndType"));
}
} // namespace
