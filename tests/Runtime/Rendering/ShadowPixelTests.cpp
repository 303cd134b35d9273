// Shadows drawn on the OpenGL ES 3.0 device (Mesa, headless): a cube over a floor under a
// directional light, through the forward loop.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/ShadowCulling.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Rendering/ShadowMaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/Runtime/Rendering/PixelTestShaderPieces.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/RenderingTestSupport.h"
#include "tools/mkdata/ShadowReceiverProgram.h"

namespace
{
// A program with an unshadowed variant ("SHADOWS_OFF") and a shadowed one (the given keywords)
// of the same stages; the shadowed variant is compiled with SHADOWED defined.
std::string ShadowVariantsProgram(const char* shadowedKeywords, const std::string& stages)
{
    // The defines go after the #version line because GLSL ES accepts nothing but comments and
    // white space before it. The keywords are pasted between the braces as they come, so a caller
    // passes them already quoted, and two keywords go in as one string holding two quoted words.
    auto variant = [&stages](const char* keywords, const char* defines) {
        return std::string("SubProgram \"gles3\" { Keywords { ") + keywords + " } \"!!GLES3#version 300 es\n" + defines + stages + "\" }";
    };
    // Both variants are built from the same stages, so they can differ only inside #ifdef
    // SHADOWED. A lit and a shadowed pixel are therefore computed by the same lighting code.
    return "Program \"vp\" { " + variant("\"SHADOWS_OFF\"", "") + " " + variant(shadowedKeywords, "#define SHADOWED 1\n") + " }";
}

// The receivers: Lambert from the main directional light, darkened in its shadow (the demo
// floor's program, in the light's colour alone).
const std::string kReceiverPass = "Pass { Tags { \"LightMode\"=\"ForwardBase\" } " + ShadowReceiverProgramBlock("_LightColor0.rgb * d") + " }";

// A renderer throws a shadow only if its material's shader has this pass, so tests make a caster
// by appending the string to the other passes. The colour written is a constant: the test shaders
// look the map up through sampler2DShadow, which compares depths. The closing #endif ends a
// conditional opened inside kPixelPositionVertex, so the two pieces must stay together.
const std::string kCasterPass = R"(
  Pass {
    Tags { "LightMode"="ShadowCaster" }
    Program "vp" { SubProgram "gles3" { "!!GLES3#version 300 es
)" + std::string(kPixelPositionVertex) + R"(out highp vec4 _glesFragColor;
void main() {
  _glesFragColor = vec4(1.0);
}
#endif
" } }
  })";

// Kept at namespace scope so that the captureless lambda set in SetUp can read it. Tests change
// its fields between frames, and the next query of the quality values sees the change.
RenderingQualityValues s_ShadowPixelQuality;

// Holds the camera, light and scene helpers that the shadow tests share. A test places objects and
// lights first, then either draws a whole frame and probes pixels, or culls with the camera and
// looks at the results directly. Tests that place objects and then cull by hand call
// UpdatePendingRenderers first, so that culling sees the new renderers.
class ShadowPixelTest : public GLESForwardFixture
{
protected:
    void SetUp() override
    {
        // The macro leaves SetUp if the base scene could not be made, so the camera below is not
        // touched in that case.
        ASSERT_NO_FATAL_FAILURE(SetUpForwardScene(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f)));
        // No physical memory query here: the map budget needs a memory size.
        m_PreviousVideoMemory = GetGraphicsCaps().videoMemoryMB;
        GetGraphicsCaps().videoMemoryMB = 512.0f;
        // Starts from default values each time, so nothing a previous test wrote into the shared
        // variable carries over.
        s_ShadowPixelQuality = RenderingQualityValues();
        s_ShadowPixelQuality.shadows = 1;
        // The camera stands about 7.2 units from the origin (the root of 16 + 36), so the whole
        // floor lies well inside 50 units. Tests that need a tighter range lower the value
        // themselves.
        s_ShadowPixelQuality.shadowDistance = 50.0f;
        s_ShadowPixelQuality.shadowResolution = 2;
        // The lambda returns a copy made at the time of the call, not a snapshot taken here. That
        // is what lets a test switch shadows off between two frames without installing a new
        // function.
        GetRenderingModules().getQualityValues = [] { return s_ShadowPixelQuality; };
        // Above and in front of the scene, looking down at the origin.
        Transform* transform = m_Camera->GetGameObject()->GetTransform();
        transform->SetPosition(Vector3f(0.0f, 4.0f, -6.0f));
        // A quaternion holds the sine and cosine of half the angle. atan2(4, 6) is about 33.7
        // degrees; turning +z by that much about +x gives (0, -0.555, 0.832), the direction from
        // (0, 4, -6) to the origin.
        const float half = std::atan2(4.0f, 6.0f) * 0.5f;
        transform->SetRotation(Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
        m_Camera->SetOrthographic(false);
        m_Camera->SetFieldOfView(60.0f);
    }

    void TearDown() override
    {
        // The capabilities are global and outlive the test, so the old memory size has to go back
        // before the next test runs.
        GetGraphicsCaps().videoMemoryMB = m_PreviousVideoMemory;
        TearDownForwardScene();
    }

    // The argument may hold several Pass blocks joined by plain concatenation; they all end up in
    // one SubShader.
    Material* MaterialWith(const std::string& passes) { return MaterialFromShader("Shader \"Test/Shadowed\" { SubShader { " + passes + " } }"); }

    // The light travels down and towards +x, so the cube's shadow falls to its right.
    Light& Sun(int shadowType, float strength)
    {
        GameObject& sunObject = xformtest::MakeGameObject("sun");
        // A light shines along its local +z axis, so the object is turned to carry +z onto
        // m_LightDirection. The expected values in the tests use the same member, which keeps the
        // light and the arithmetic in step.
        sunObject.GetTransform()->SetRotation(FromToQuaternion(Vector3f(0, 0, 1), m_LightDirection));
        Light& sun = static_cast<Light&>(xformtest::AddComponent(sunObject, Light::kClassID));
        sun.SetType(kLightKindDirectional);
        sun.SetColor(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        sun.SetIntensity(1.0f);
        sun.GetShadowSettings().m_Type = shadowType;
        // The strength is the share of light a shadow takes away: 0.6 leaves a factor of 0.4,
        // which is where the 0.4 in the expected values comes from.
        sun.GetShadowSettings().m_Strength = strength;
        return sun;
    }

    // A point light named "lamp"; each test sets what else it needs.
    Light& PointLamp(const Vector3f& position, float range)
    {
        GameObject& lampObject = xformtest::MakeGameObject("lamp");
        lampObject.GetTransform()->SetPosition(position);
        // Colour, intensity and shadow settings stay at whatever a new light starts with, so a
        // test that depends on one of them has to set it.
        Light& lamp = static_cast<Light&>(xformtest::AddComponent(lampObject, Light::kClassID));
        lamp.SetType(kLightKindPoint);
        lamp.SetRange(range);
        return lamp;
    }

    // The 4-unit floor at the origin and the unit cube standing on it, each drawn with its passes.
    struct FloorAndCube
    {
        // The members are references to the live renderers, so changing one through this struct,
        // or through a structured binding of it, changes the object in the scene.
        MeshRenderer& floor;
        MeshRenderer& cube;
    };
    FloorAndCube FloorAndCubeWith(const std::string& floorPasses, const std::string& cubePasses)
    {
        Material* floorMaterial = MaterialWith(floorPasses);
        Material* cubeMaterial = MaterialWith(cubePasses);
        MeshRenderer& floor = MeshObject("floor", MakeFloorMesh(4.0f), floorMaterial, Vector3f(0, 0, 0));
        // At y = 1 the unit cube spans y from 0.5 to 1.5, so its top is probed at y = 1.5. The sun
        // moves 0.577 units in x for each unit it drops, so the shadow covers the floor from about
        // x = -0.21 (-0.5 + 0.5 * 0.577) to x = 1.37 (0.5 + 1.5 * 0.577), for z between -0.5 and
        // 0.5. Moving the cube invalidates the probe points in the tests.
        return {floor, MeshObject("cube", MakeUnitCubeMesh(), cubeMaterial, Vector3f(0, 1, 0))};
    }

    // The floor receives only; the cube returned.
    MeshRenderer& Scene(bool cubeCasts) { return FloorAndCubeWith(kReceiverPass, kReceiverPass + (cubeCasts ? kCasterPass : "")).cube; }

    // The light's shadow map over the scene's receivers (the floor and a cube on it), from the
    // camera's culling into `results`.
    RenderTexture* RenderMapOf(CullResults& results, Light& light, int kind, Matrix4x4f matrices[4])
    {
        // Culling must come first, because it fills the shadowCullData that is dereferenced below.
        // The caller owns `results` and must already have flushed pending renderer changes.
        m_Camera->Cull(results);
        ActiveLight active;
        active.light = &light;
        active.type = kind;
        // The light is described by hand instead of being taken from the culled lights, with the
        // full unit rectangle as its screen area.
        active.screenRect = Rectf(0, 0, 1, 1);
        ShadowSplitSetup setup;
        MinMaxAABB receivers;
        receivers.Encapsulate(Vector3f(-4, 0, -4));
        receivers.Encapsulate(Vector3f(4, 1.5f, 4));
        // May return null when there is no map to draw. Otherwise the map comes from the temporary
        // pool and the caller has to release it there.
        return RenderShadowMaps(*results.shadowCullData, setup, active, receivers, matrices);
    }

    // The sun's casters as its shadow map collects them, from the camera's culling into
    // `results` (which the casters point into).
    void CollectSunCasters(Light& sun, CullResults& results, DynamicArray<ShadowCaster>& casters, DynamicArray<ShadowCasterPass>& passes,
                           MinMaxAABB& visible)
    {
        // The order matters: pending renderers are flushed, the camera culls the updated scene,
        // the light's casters are picked from that result, and only then are they collected with
        // their passes and visible bounds.
        UpdatePendingRenderers();
        m_Camera->Cull(results);
        // A fatal assertion only leaves this helper, not the test that called it, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(nullptr, results.shadowCullData);
        ShadowCasterLists lists;
        CullShadowCasters(sun, *results.shadowCullData, false, lists);
        CollectShadowCasters(sun, *results.shadowCullData, lists, visible, casters, passes);
    }

    // Projects a world point with the camera as it is now and returns the address of that pixel's
    // four bytes, so the camera must not move between the frame and the probe. The pointer is
    // valid only as long as the image.
    const uint8_t* PixelOf(const std::vector<uint8_t>& image, const Vector3f& world)
    {
        const Vector3f screen = m_Camera->WorldToScreenPoint(world);
        // Points off the screen are clamped to the nearest edge pixel, which keeps the index
        // inside the 64 x 64 image but also means that such a probe reads an unrelated pixel. For
        // x = y = 32 the offset is (32 * 64 + 32) * 4 = 8320.
        const int x = std::clamp(int(screen.x), 0, 63), y = std::clamp(int(screen.y), 0, 63);
        return &image[(size_t(y) * 64 + size_t(x)) * 4];
    }

    // About 30 degrees from straight down. Its dot product with the floor's normal is 0.866, so
    // the lit floor is near 221 of 255 and the shadowed floor near 88 (0.866 * 0.4).
    Vector3f m_LightDirection = Normalize(Vector3f(0.5f, -0.866f, 0.0f));
    float m_PreviousVideoMemory = 0.0f;
};

// Checks one pixel in shadow, one in the open and one on the cube against values worked out from
// Lambert's law, before comparing the whole picture with the golden image. A wrong number thus
// points to the part that broke.
TEST_F(ShadowPixelTest, ForwardHardShadowOfACubeOnAFloor)
{
    Scene(true);
    Sun(1, 0.6f);
    const std::vector<uint8_t> image = RenderFrame();

    // (0.9, 0, 0) lies in the cube's shadow and is seen past the cube; (-1.5, 0, 1) is lit.
    const float diffuse = Dot(Vector3f(0, 1, 0), -m_LightDirection);
    const uint8_t lit = UnitToByte(diffuse), shadowed = UnitToByte(diffuse * (1.0f - 0.6f));
    // Followed back towards the light, this point is at x = 0.32 when y = 1, inside the cube, so
    // the cube blocks it. The other floor probe has x = -1.5 and z = 1, outside the shadow in both
    // directions.
    const uint8_t* inShadow = PixelOf(image, Vector3f(0.9f, 0.0f, 0.0f));
    const uint8_t* inLight = PixelOf(image, Vector3f(-1.5f, 0.0f, 1.0f));
    // The cube's top faces the light and shadows nothing of itself.
    const uint8_t* top = PixelOf(image, Vector3f(0.0f, 1.5f, 0.1f));
    EXPECT_NEAR(lit, top[0], 2) << "cube top";
    for (int c = 0; c < 3; c++)
    {
        EXPECT_NEAR(shadowed, inShadow[c], 2) << "shadowed channel " << c;
        EXPECT_NEAR(lit, inLight[c], 2) << "lit channel " << c;
    }
    ExpectMatchesGolden("ForwardShadow.png", image);
}

// Takes away one condition at a time and puts it back before the next, so each lit result has a
// single cause. The material swap comes last and is not undone.
TEST_F(ShadowPixelTest, NoShadowWhenAnyPartIsMissing)
{
    const uint8_t lit = UnitToByte(Dot(Vector3f(0, 1, 0), -m_LightDirection));
    MeshRenderer& cube = Scene(true);
    Light& sun = Sun(1, 0.6f);
    // Proves that the shadow is there to begin with; without this the later checks would also pass
    // in a scene that never had one. The image is a temporary, which lives until the end of the
    // full expression, so its byte is read in time.
    ASSERT_NEAR(UnitToByte(Dot(Vector3f(0, 1, 0), -m_LightDirection) * 0.4f), PixelOf(RenderFrame(), Vector3f(0.9f, 0.0f, 0.0f))[0], 2);

    s_ShadowPixelQuality.shadows = 0;
    EXPECT_NEAR(lit, PixelOf(RenderFrame(), Vector3f(0.9f, 0.0f, 0.0f))[0], 2) << "quality shadows off";
    s_ShadowPixelQuality.shadows = 1;
    s_ShadowPixelQuality.shadowDistance = 0.0f;
    EXPECT_NEAR(lit, PixelOf(RenderFrame(), Vector3f(0.9f, 0.0f, 0.0f))[0], 2) << "shadow distance 0";
    s_ShadowPixelQuality.shadowDistance = 50.0f;
    sun.GetShadowSettings().m_Type = 0;
    EXPECT_NEAR(lit, PixelOf(RenderFrame(), Vector3f(0.9f, 0.0f, 0.0f))[0], 2) << "light without shadows";
    sun.GetShadowSettings().m_Type = 1;
    cube.SetMaterial(PPtr<Material>(MaterialWith(kReceiverPass)), 0);
    EXPECT_NEAR(lit, PixelOf(RenderFrame(), Vector3f(0.9f, 0.0f, 0.0f))[0], 2) << "cube without a caster pass";
}
} // namespace

namespace
{
// The fit of the split and the filtering may change the edge of a shadow but not its depth well
// inside. The shadowed probe at x = 0.9, z = 0 is about half a unit from the nearest edge, so a
// softened edge should not reach it and one expected value serves all cases.
TEST_F(ShadowPixelTest, StableFitAndSoftShadowsDarkenTheSameFloorPixel)
{
    Scene(true);
    Light& sun = Sun(1, 0.6f);
    const float diffuse = Dot(Vector3f(0, 1, 0), -m_LightDirection);
    struct Case
    {
        int projection;
        int qualityShadows;
        int shadowType;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{0, 2, 2}, Case{1, 2, 2}})
    {
        s_ShadowPixelQuality.shadowProjection = c.projection;
        s_ShadowPixelQuality.shadows = c.qualityShadows;
        sun.GetShadowSettings().m_Type = c.shadowType;
        const std::vector<uint8_t> image = RenderFrame();
        EXPECT_NEAR(UnitToByte(diffuse * 0.4f), PixelOf(image, Vector3f(0.9f, 0.0f, 0.0f))[0], 2) << "projection " << c.projection;
        EXPECT_NEAR(UnitToByte(diffuse), PixelOf(image, Vector3f(-1.5f, 0.0f, 1.0f))[0], 2) << "projection " << c.projection;
    }
}
} // namespace

namespace
{
// First checks how far the sphere is pushed forward for several fields of view, then the sphere
// itself, and last the range test that is used when there is no sphere.
TEST_F(ShadowPixelTest, ShadowSphereFollowsFieldOfViewAndProjection)
{
    s_ShadowPixelQuality.shadowDistance = 20.0f;
    // Keeps the far plane well beyond the shadow distance of 20, so the shadow distance is what
    // limits the range.
    m_Camera->SetFar(100.0f);
    struct Case
    {
        float fov;
        // The expected values follow 0.4 * (1 - fov / 180) and stop at zero: 90 degrees gives 0.2,
        // 0 gives 0.4, and 200 gives 0 instead of a negative fraction.
        float fraction;
    } cases[] = {{180.0f, 0.0f}, {200.0f, 0.0f}, {90.0f, 0.2f}, {0.0f, 0.4f}};
    for (const Case& c : cases)
    {
        m_Camera->SetFieldOfView(c.fov);
        EXPECT_NEAR(c.fraction, GetShadowSphereOffset(*m_Camera).fraction, 1e-6f) << c.fov;
    }
    m_Camera->SetFieldOfView(90.0f);
    Vector3f center;
    float radius = 1e15f;
    s_ShadowPixelQuality.shadowProjection = 0;
    EXPECT_FALSE(CalculateShadowSphere(*m_Camera, center, radius));
    s_ShadowPixelQuality.shadowProjection = 1;
    ASSERT_TRUE(CalculateShadowSphere(*m_Camera, center, radius));
    // At 90 degrees the fraction is 0.2, so the centre lies 0.2 * 20 = 4 units ahead and the
    // radius is 0.8 * 20 = 16. The two add up to 20, so the sphere just touches the shadow
    // distance along the view axis.
    EXPECT_NEAR(0.8f * 20.0f, radius, 1e-4f);
    const Vector3f forward = m_Camera->GetGameObject()->GetTransform()->TransformDirection(Vector3f(0, 0, 1));
    EXPECT_NEAR(0.0f, Magnitude(center - (m_Camera->GetPosition() + forward * 4.0f)), 1e-4f);

    // Without the sphere only the far plane at the shadow range counts: a box beside the
    // camera, out of view, is within range; one 30 units ahead is not.
    CullResults results;
    s_ShadowPixelQuality.shadowProjection = 0;
    m_Camera->Cull(results);
    ASSERT_NE(nullptr, results.shadowCullData);
    const ShadowCullData& data = *results.shadowCullData;
    EXPECT_EQ(0, data.useShadowSphere);
    EXPECT_EQ(20.0f, data.shadowRange);
    // The camera is only pitched about x, so world x is its sideways axis. The box is therefore at
    // about zero depth, outside a 90-degree view but in front of nothing that the single plane at
    // 20 units would reject.
    const AABB beside(m_Camera->GetPosition() + Vector3f(15.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB ahead(m_Camera->GetPosition() + forward * 30.0f, Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(IsWithinShadowRange(data, beside));
    EXPECT_FALSE(IsWithinShadowRange(data, ahead));
}

// Draws the sun's map directly and looks at three results: the viewport it leaves set, the matrix
// of the first split, and whether a map came back at all.
TEST_F(ShadowPixelTest, DirectionalMapKeepsABorderOrIsIdentityWithoutRange)
{
    MeshRenderer& cube = Scene(true);
    Light& sun = Sun(1, 0.6f);
    UpdatePendingRenderers();
    // Each call culls afresh, so it picks up changes to quality values, layers, masks and
    // materials made since the last one. The answer is only whether a map was returned; the map
    // itself goes back to the pool before the lambda ends.
    auto renderMap = [&](Matrix4x4f matrices[4]) {
        CullResults results;
        RenderTexture* map = RenderMapOf(results, sun, kLightKindDirectional, matrices);
        int viewport[4] = {};
        // Read straight after the map is drawn, while the device still has its viewport. An offset
        // of 1 and a size 2 smaller than the map leave one texel free on every side: a map 1024
        // wide would have a viewport 1022 wide.
        m_Device->GetViewport(viewport);
        if (map != nullptr)
        {
            EXPECT_EQ(1, viewport[0]);
            EXPECT_EQ(1, viewport[1]);
            EXPECT_EQ(map->GetWidth() - 2, viewport[2]);
            EXPECT_EQ(map->GetHeight() - 2, viewport[3]);
            GetTempRenderTexturePool()->ReleaseTempBuffer(map);
        }
        return map != nullptr;
    };
    Matrix4x4f matrices[4];
    ASSERT_TRUE(renderMap(matrices));
    EXPECT_FALSE(matrices[0].IsIdentity());
    // A shadow range at the near plane leaves nothing to shadow: the split is not drawn. (A
    // caster between the light and the near plane keeps the map from being skipped.)
    const Vector3f forward = m_Camera->GetGameObject()->GetTransform()->TransformDirection(Vector3f(0, 0, 1));
    const Vector3f nearCenter = m_Camera->GetPosition() + forward * m_Camera->GetNear();
    MeshRenderer& high = MeshObject("over the camera", MakeUnitCubeMesh(), MaterialWith(kReceiverPass + kCasterPass), nearCenter - m_LightDirection * 2.0f);
    UpdatePendingRenderers();
    s_ShadowPixelQuality.shadowDistance = m_Camera->GetNear();
    // A map still comes back although its split was not drawn. The identity matrix is the sign of
    // the undrawn split, so a null check alone would not tell the two cases apart.
    ASSERT_TRUE(renderMap(matrices));
    EXPECT_TRUE(matrices[0].IsIdentity());
    // Casters filtered away: the light's culling mask leaves out the cube's layer; a cube
    // without a caster pass throws nothing.
    s_ShadowPixelQuality.shadowDistance = 50.0f;
    // Removes the extra caster, so the cube is the only one left and filtering it out must leave
    // no map. The floor has no caster pass and never counts.
    high.GetGameObject()->SetActive(false);
    UpdatePendingRenderers();
    cube.GetGameObject()->SetLayer(5);
    // The mask has one bit for each layer; inverting 1 << 5 keeps all layers except the cube's.
    sun.SetCullingMask(~(1u << 5));
    EXPECT_FALSE(renderMap(matrices));
    sun.SetCullingMask(~0u);
    // With the full mask the map returns, which shows that the mask was what removed it and gives
    // the material swap below a working starting point.
    ASSERT_TRUE(renderMap(matrices));
    cube.SetMaterial(PPtr<Material>(MaterialWith(kReceiverPass)), 0);
    EXPECT_FALSE(renderMap(matrices));
}

// A caster above and behind the view still throws a shadow into it, but the split is fitted to
// the casters the camera sees; collection also keeps each caster's draw facts.
TEST_F(ShadowPixelTest, CollectionBoundsOnlyTheCastersInTheCamera)
{
    MeshRenderer& cube = Scene(true);
    // Ten units from the origin against the light, at about (-5, 8.66, 0), so its shadow falls
    // around the origin although the camera does not see the cube itself.
    MeshRenderer& high = MeshObject("up the light", MakeUnitCubeMesh(), MaterialWith(kReceiverPass + kCasterPass), m_LightDirection * -10.0f);
    Light& sun = Sun(1, 0.6f);
    CullResults results;
    DynamicArray<ShadowCaster> casters(kMemTempAlloc);
    DynamicArray<ShadowCasterPass> passes(kMemTempAlloc);
    MinMaxAABB visible;
    ASSERT_NO_FATAL_FAILURE(CollectSunCasters(sun, results, casters, passes, visible));

    ASSERT_EQ(2u, casters.size());
    bool sawHigh = false;
    for (const ShadowCaster& caster : casters)
    {
        BaseRenderer* renderer = caster.node->renderer;
        sawHigh |= renderer == &high;
        // firstPass and endPass mark a half-open range, so their difference is the number of
        // passes. Here it is 1, since each material has a single caster pass.
        EXPECT_EQ(1, caster.endPass - caster.firstPass);
        EXPECT_EQ(renderer->GetTransformType(), caster.transformType);
        EXPECT_TRUE(caster.plainMesh);
    }
    EXPECT_TRUE(sawHigh);
    ASSERT_TRUE(visible.IsValid());
    const AABB& cubeBounds = cube.GetCachedWorldAABB();
    EXPECT_NEAR(cubeBounds.GetMin().y, visible.GetMin().y, 1e-4f);
    // This is the check that catches a wrongly included caster: the high cube reaches y of about
    // 9.16, while the visible cube ends at 1.5. The largest x would not show it, since the high
    // cube lies at negative x.
    EXPECT_NEAR(cubeBounds.GetMax().y, visible.GetMax().y, 1e-4f);
    EXPECT_NEAR(cubeBounds.GetMax().x, visible.GetMax().x, 1e-4f);
}

// With many casters, in view and out of it in every position of a group of four, the visible
// bounds are exactly those of the casters the camera's planes keep.
TEST_F(ShadowPixelTest, CollectionBoundsMatchThePerCasterCameraTest)
{
    Scene(true);
    Material* casting = MaterialWith(kReceiverPass + kCasterPass);
    const Vector3f up = m_LightDirection * -10.0f;
    // Five of the ten cubes are placed up the light, around (-5, 8.66, 0), and five on or near the
    // floor. They are interleaved so that groups of neighbours mix both kinds.
    const Vector3f placements[] = {up,
                                   Vector3f(-1.5f, 0.5f, 1.0f),
                                   up + Vector3f(0.0f, 0.0f, 3.0f),
                                   Vector3f(1.5f, 0.5f, -1.0f),
                                   Vector3f(0.5f, 0.5f, 2.0f),
                                   up + Vector3f(0.0f, 2.0f, 0.0f),
                                   up + Vector3f(0.0f, 0.0f, -3.0f),
                                   Vector3f(-0.5f, 1.5f, -1.5f),
                                   up + Vector3f(0.0f, 4.0f, 1.0f),
                                   Vector3f(1.8f, 0.5f, 1.8f)};
    int index = 0;
    for (const Vector3f& at : placements)
        MeshObject(("caster " + std::to_string(index++)).c_str(), MakeUnitCubeMesh(), casting, at);
    Light& sun = Sun(1, 0.6f);
    CullResults results;
    DynamicArray<ShadowCaster> casters(kMemTempAlloc);
    DynamicArray<ShadowCasterPass> passes(kMemTempAlloc);
    MinMaxAABB visible;
    ASSERT_NO_FATAL_FAILURE(CollectSunCasters(sun, results, casters, passes, visible));
    const ShadowCullData& data = *results.shadowCullData;

    // Eleven cubes can cast, the scene's own and these ten. Nine is the least number that fills
    // two groups of four and leaves a remainder, so the end of the list is covered too.
    ASSERT_GE(casters.size(), 9u);
    MinMaxAABB expected;
    int outside = 0;
    for (const ShadowCaster& caster : casters)
    {
        // Repeats the camera test one box at a time on the collected casters and builds the
        // expected bounds from those that pass.
        if (!IntersectAABBFrustum(*caster.worldAABB, data.cameraCullPlanes))
        {
            outside++;
            continue;
        }
        expected.Encapsulate(caster.worldAABB->GetMin());
        expected.Encapsulate(caster.worldAABB->GetMax());
    }
    // Without some casters out of view, bounds taken over all casters would match as well and the
    // test would prove nothing.
    EXPECT_GE(outside, 3);
    ASSERT_TRUE(visible.IsValid());
    // Compared exactly, since both sides only pick minima and maxima from the same stored boxes
    // and no rounding comes in.
    EXPECT_EQ(expected.GetMin(), visible.GetMin());
    EXPECT_EQ(expected.GetMax(), visible.GetMax());
}

// A directional light keeps exactly the nodes its caster filter accepts: a lightmapped caster
// only while lightmapped ones are not excluded, nothing of a layer the light leaves out.
TEST_F(ShadowPixelTest, DirectionalCullKeepsTheCasterCandidates)
{
    MeshRenderer& cube = Scene(true);
    Material* casting = MaterialWith(kReceiverPass + kCasterPass);
    MeshRenderer& baked = MeshObject("baked", MakeUnitCubeMesh(), casting, Vector3f(-1.5f, 0.5f, 1.0f));
    MeshRenderer& hidden = MeshObject("hidden", MakeUnitCubeMesh(), casting, Vector3f(1.5f, 0.5f, -1.0f));
    // A lightmap index of 0 is a real index and marks the object as lightmapped; elsewhere in
    // these tests -1 stands for none.
    baked.SetLightmapIndex(0);
    hidden.GetGameObject()->SetLayer(6);
    Light& sun = Sun(1, 0.6f);
    sun.SetCullingMask(~(1u << 6));
    UpdatePendingRenderers();
    CullResults results;
    m_Camera->Cull(results);
    ASSERT_NE(nullptr, results.shadowCullData);
    const ShadowCullData& data = *results.shadowCullData;
    for (bool excludeLightmapped : {false, true})
    {
        ShadowCasterLists lists;
        CullShadowCasters(sun, data, excludeLightmapped, lists);
        std::vector<const BaseRenderer*> kept;
        for (int l = 0; l < kCullListCount; l++)
            for (int i = 0; i < lists.lists[l].size; i++)
            {
                // The culled lists hold positions, not nodes. The same position in the same list l
                // selects both the node and its bounds, so the two arrays must be read with
                // matching l and index.
                const int index = lists.lists[l].indices[i];
                const SceneNode& node = data.cullingParameters->renderers[l].nodes[index];
                // Covers one direction, that nothing is kept which the filter rejects. The named
                // cubes below cover the other, that accepted casters are not lost.
                EXPECT_TRUE(IsShadowCasterCandidate(data, sun.GetCullingMask(), excludeLightmapped, node,
                                                    data.cullingParameters->renderers[l].bounds[index]));
                kept.push_back(node.renderer);
            }
        const auto has = [&kept](const BaseRenderer& renderer) { return std::find(kept.begin(), kept.end(), &renderer) != kept.end(); };
        EXPECT_TRUE(has(cube)) << excludeLightmapped;
        EXPECT_EQ(!excludeLightmapped, has(baked)) << excludeLightmapped;
        EXPECT_FALSE(has(hidden)) << excludeLightmapped;
    }
    sun.SetCullingMask(~0u);
}
} // namespace

namespace
{
// The vertex-lit path draws the same scene with fixed-function lighting and no shadows.
TEST_F(ShadowPixelTest, VertexLitPathDrawsTheSceneUnshadowed)
{
    const std::string pass = "Pass { Tags { \"LightMode\"=\"Vertex\" } Material { Diffuse (1,1,1,1) } Lighting On }";
    // The cube gets a caster pass and the sun a shadow type, so a missing shadow is due to the
    // rendering path and not to the scene.
    FloorAndCubeWith(pass, pass + kCasterPass);
    Sun(1, 0.6f);
    m_Camera->SetRenderingPath(kRenderPathVertexLit);
    const std::vector<uint8_t> image = RenderFrame();
    // The floor behind the cube's shadow spot reads what it reads in the open.
    const uint8_t* spot = PixelOf(image, Vector3f(0.9f, 0.0f, 0.0f));
    const uint8_t* open = PixelOf(image, Vector3f(-1.5f, 0.0f, 1.0f));
    for (int c = 0; c < 3; c++)
    {
        // Requires the floor to be clearly lit, because two black pixels would also agree with
        // each other.
        EXPECT_GT(open[c], 100) << "lit floor, channel " << c;
        EXPECT_NEAR(open[c], spot[c], 2) << "channel " << c;
    }
    ExpectMatchesGolden("VertexLitScene.png", image);
}
} // namespace

namespace
{
// A spot light's additive pass: Lambert, darkened in the spot's shadow map.
const std::string kSpotStages = std::string(kPixelWorldNormalAndPositionVertex) + R"(uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 _LightShadowData;
uniform highp mat4 _World2Shadow;
uniform highp sampler2DShadow _ShadowMapTexture;
in highp vec3 v_normal;
in highp vec3 v_world;
out highp vec4 _glesFragColor;
void main() {
  highp float diffuse = max(0.0, dot(normalize(v_normal), normalize(_WorldSpaceLightPos0.xyz - v_world)));
#ifdef SHADOWED
  highp vec4 coord = _World2Shadow * vec4(v_world, 1.0);
  diffuse *= max(texture(_ShadowMapTexture, vec3(coord.xy / coord.w, coord.z / coord.w - 0.001)), _LightShadowData.x);
#endif
  _glesFragColor = vec4(_LightColor0.rgb * diffuse, 1.0);
}
#endif
)";

// Draws the scene twice, without and with the lamp's shadow, and compares the two frames. The
// ratio is then independent of the lamp's angle to the floor and of its colour.
TEST_F(ShadowPixelTest, SpotLightShadowInTheAdditivePass)
{
    // The base pass paints black and the additive pass uses Blend One One, so a pixel holds the
    // lamp's contribution alone and the 0.4 factor can be checked directly.
    const std::string base = "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Color (0,0,0,1) }";
    const std::string add = "Pass { Tags { \"LightMode\"=\"ForwardAdd\" \"SHADOWSUPPORT\"=\"true\" } Blend One One ZWrite Off " +
                            ShadowVariantsProgram("\"SHADOWS_DEPTH\" \"SHADOWS_NATIVE\"", kSpotStages) + " }";
    FloorAndCubeWith(base + add, base + add + kCasterPass);
    GameObject& lampObject = xformtest::MakeGameObject("lamp");
    lampObject.GetTransform()->SetPosition(Vector3f(-2.0f, 5.0f, 0.0f));
    // From (-2, 5, 0) this direction leads through (0, 1, 0), the centre of the cube.
    lampObject.GetTransform()->SetRotation(FromToQuaternion(Vector3f(0, 0, 1), Normalize(Vector3f(2.0f, -4.0f, 0.0f))));
    Light& lamp = static_cast<Light&>(xformtest::AddComponent(lampObject, Light::kClassID));
    lamp.SetType(kLightKindSpot);
    lamp.SetSpotAngle(90.0f);
    lamp.SetRange(20.0f);
    lamp.SetColor(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    lamp.SetIntensity(1.0f);
    lamp.GetShadowSettings().m_Strength = 0.6f;

    // The line from the lamp to (1.1, 0, 0) enters the cube's top at x = 0.17 and leaves its side
    // near y = 0.97, so the point is shadowed. The line to the other point stays at x below -1.5
    // and misses the cube, while still about 23 degrees from the spot's axis and so inside the
    // 45-degree half angle.
    const Vector3f shadowSpot(1.1f, 0.0f, 0.0f), open(-1.5f, 0.0f, 1.0f);
    const std::vector<uint8_t> unshadowed = RenderFrame();
    lamp.GetShadowSettings().m_Type = 1;
    const std::vector<uint8_t> shadowed = RenderFrame();
    const int before = PixelOf(unshadowed, shadowSpot)[0], after = PixelOf(shadowed, shadowSpot)[0];
    // Makes sure there is enough light for the factor to show: 60 would fall to 24, far more than
    // the tolerance of 2.5 that allows for byte rounding.
    EXPECT_GT(before, 60);
    EXPECT_NEAR(before * 0.4f, float(after), 2.5f) << "in the spot's shadow";
    EXPECT_NEAR(PixelOf(unshadowed, open)[0], PixelOf(shadowed, open)[0], 2) << "outside the shadow";
}
} // namespace

namespace
{
TEST_F(ShadowPixelTest, PointLightNeedsCubeRenderTextures)
{
    Scene(true);
    Light& lamp = PointLamp(Vector3f(-2.0f, 3.0f, 0.0f), 10.0f);
    lamp.GetShadowSettings().m_Type = 1;
    UpdatePendingRenderers();
    // Returns whether a map came back and whether it is a cube. The dimension is read before the
    // map is released, and only if there is one.
    auto renderMap = [&] {
        CullResults results;
        Matrix4x4f matrices[4];
        RenderTexture* map = RenderMapOf(results, lamp, kLightKindPoint, matrices);
        const bool cube = map != nullptr && map->GetDimension() == kTexDimensionCube;
        if (map != nullptr)
            GetTempRenderTexturePool()->ReleaseTempBuffer(map);
        return std::make_pair(map != nullptr, cube);
    };
    EXPECT_EQ(std::make_pair(true, true), renderMap());
    GetGraphicsCaps().hasRenderToCubemap = false;
    EXPECT_EQ(std::make_pair(false, false), renderMap());
    // Put back by hand, as the fixture does not save this flag. The checks above are EXPECT rather
    // than ASSERT, so a failure still reaches this statement.
    GetGraphicsCaps().hasRenderToCubemap = true;
}
} // namespace

namespace
{
// The light pre-pass: the base pass writes world normals, the lighting shader rebuilds each
// pixel's position from the depth texture and the ray through the light quad's corner, and
// stores Lambert times a quadratic falloff as exp2(-light) (a white LDR buffer multiplied);
// the final pass decodes it.
const std::string kPrePassObjectPasses = R"(
  Pass {
    Tags { "LightMode"="PrePassBase" }
    Program "vp" { SubProgram "gles3" { "!!GLES3#version 300 es
)" + std::string(kPixelWorldNormalVertex) + R"(in highp vec3 v_normal;
out highp vec4 _glesFragColor;
void main() {
  _glesFragColor = vec4(normalize(v_normal) * 0.5 + 0.5, 1.0);
}
#endif
" } }
  }
  Pass {
    Tags { "LightMode"="PrePassFinal" }
    Program "vp" { SubProgram "gles3" { "!!GLES3#version 300 es
)" + std::string(kPixelPositionVertex) + R"(uniform highp vec4 _ScreenParams;
uniform highp sampler2D _LightBuffer;
out highp vec4 _glesFragColor;
void main() {
  highp vec3 encoded = texture(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy).rgb;
  _glesFragColor = vec4(-log2(max(encoded, vec3(1.0 / 256.0))), 1.0);
}
#endif
" } }
  })";

// Multiplying into the buffer adds up lights, because exp2(-a) * exp2(-b) = exp2(-(a + b)). Two
// lights of 0.5 each store 0.707, their product is 0.5, and the final pass reads back -log2(0.5) =
// 1. A pixel that no light touches stays white, which decodes to 0. The falloff multiplies the
// squared distance by _LightPos.w, which has to be 1 / range^2 to agree with PointLit.
const std::string kPrePassLightingShader = R"(Shader "Hidden/Internal-PrePassLighting" { SubShader {
  Pass {
    ZWrite Off Blend DstColor Zero
    Program "vp" { SubProgram "gles3" { "!!GLES3#version 300 es
)" + std::string(kPixelDepthRayStages) + R"(uniform highp vec4 _LightPos;
uniform highp vec4 _LightColor;
uniform highp sampler2D _CameraNormalsTexture;
void main() {
  highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  highp vec3 world = PixelWorldPosition(uv).xyz;
  highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);
  highp vec3 toLight = _LightPos.xyz - world;
  highp float falloff = max(0.0, 1.0 - dot(toLight, toLight) * _LightPos.w);
  highp vec3 light = _LightColor.rgb * max(0.0, dot(normal, normalize(toLight))) * falloff;
  _glesFragColor = vec4(exp2(-light), 1.0);
}
#endif
" } }
  }
} })";

// Runs the shadow scene through the light pre-pass. It registers the shaders that the path looks
// up by name and forces the capability on, then gives tests a lamp and the matching arithmetic for
// its light.
class PrePassPixelTest : public ShadowPixelTest
{
protected:
    void SetUp() override
    {
        ShadowPixelTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before its results are used.
        if (HasFatalFailure())
            return;
        m_PreviousPrePass = GetGraphicsCaps().hasPrePassRenderLoop;
        GetGraphicsCaps().hasPrePassRenderLoop = true;
        m_Mapper = static_cast<ScriptMapper*>(CreateObjectByClassId(kClassID_ScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kScriptMapper, m_Mapper);
        Shader* lighting = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        lighting->SetScript(EngineString(kPrePassLightingShader.c_str()));
        // A shader that does not compile stops the test here, with a clearer message than a wrong
        // picture later.
        ASSERT_TRUE(lighting->IsSupported());
        m_Mapper->GetShaders().Add(lighting->GetInstanceID(), EngineString("Hidden/Internal-PrePassLighting"));
        // The pre-pass renders into an intermediate target, copied to the camera's at the end.
        Shader* blit = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        blit->SetScript(EngineString("Shader \"Hidden/BlitCopy\" { SubShader { Pass { ZTest Always Cull Off ZWrite Off"
                                     " SetTexture [_MainTex] { combine texture } } } }"));
        ASSERT_TRUE(blit->IsSupported());
        m_Mapper->GetShaders().Add(blit->GetInstanceID(), EngineString("Hidden/BlitCopy"));
        // Done once after both shaders are added. Code that changes the mapping afterwards has to
        // rebuild the index again, as the directional test does.
        m_Mapper->GetShaders().RebuildNameIndex();
        m_Camera->SetRenderingPath(kRenderPathPrePass);
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: the mapper is unhooked and the capability restored before the
        // base fixture takes the scene down.
        SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
        GetGraphicsCaps().hasPrePassRenderLoop = m_PreviousPrePass;
        ShadowPixelTest::TearDown();
    }

    Light& Lamp(const Vector3f& position, float range)
    {
        Light& lamp = PointLamp(position, range);
        // Half grey, because the light reaches the shader doubled: 0.5 * 1 * 2 = 1, the leading
        // 1.0f in PointLit.
        lamp.SetColor(ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
        lamp.SetIntensity(1.0f);
        return lamp;
    }

    // What the test shaders compute for a floor point: colour x intensity x 2, Lambert,
    // 1 - d^2 / range^2.
    float PointLit(const Vector3f& lamp, float range, const Vector3f& at, const Vector3f& normal)
    {
        const Vector3f toLight = lamp - at;
        // For a lamp at (-1.5, 2.5, 0.5) with range 8 and the floor point (-1.5, 0, 1), the
        // squared distance is 6.5 and the falloff 1 - 6.5 / 64 = 0.898. With a Lambert term of
        // 0.981 the result is 0.881, a byte near 225. Beyond the range the falloff is held at
        // zero.
        const float falloff = std::max(0.0f, 1.0f - SqrMagnitude(toLight) / (range * range));
        return 1.0f * std::max(0.0f, Dot(normal, Normalize(toLight))) * falloff;
    }

    ScriptMapper* m_Mapper = nullptr;
    bool m_PreviousPrePass = false;
};

TEST_F(PrePassPixelTest, PointLightLightsCubeAndFloorThroughTheLightBuffer)
{
    // Confirms that the camera really uses the pre-pass; if it chose another path, the pixel
    // checks would fail for an unrelated reason.
    ASSERT_EQ(kRenderPathPrePass, m_Camera->CalculateRenderingPath());
    FloorAndCubeWith(kPrePassObjectPasses, kPrePassObjectPasses);
    const Vector3f lamp(-1.5f, 2.5f, 0.5f);
    Lamp(lamp, 8.0f);
    const std::vector<uint8_t> image = RenderFrame();

    // Floor points and the cube's top: the expected value is taken where the pixel centre's
    // ray meets the upward-facing surface, since the light changes fast across a pixel.
    const Vector3f probes[] = {{-1.5f, 0.0f, 1.0f}, {1.5f, 0.0f, -1.0f}, {0.0f, 1.5f, 0.0f}};
    for (const Vector3f& probe : probes)
    {
        const Vector3f screen = m_Camera->WorldToScreenPoint(probe);
        const Ray ray = m_Camera->ScreenPointToRay(std::floor(screen.x) + 0.5f, std::floor(screen.y) + 0.5f);
        // Solves for the ray parameter at which its y equals the surface's. This works only for
        // horizontal surfaces and a ray that is not level, which holds here because the camera
        // looks down on all three probes.
        const Vector3f seen = ray.GetPoint((probe.y - ray.m_Origin.y) / ray.m_Direction.y);
        const uint8_t expected = UnitToByte(PointLit(lamp, 8.0f, seen, Vector3f(0, 1, 0)));
        const uint8_t* pixel = PixelOf(image, probe);
        EXPECT_GT(expected, 20);
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(expected, pixel[c], 3) << probe.x << "," << probe.y << "," << probe.z << " channel " << c;
    }
    ExpectMatchesGolden("PrePassPointLight.png", image);
}

TEST_F(PrePassPixelTest, ObjectsWithoutAPrePassShaderAreDrawnByTheForwardLoop)
{
    // The cube's shader has no pre-pass passes at all, only a forward pass of constant red. No
    // lighting is involved, so the colour can be compared exactly.
    FloorAndCubeWith(kPrePassObjectPasses, "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Color (1,0,0,1) }");
    Lamp(Vector3f(-1.5f, 2.5f, 0.5f), 8.0f);
    const std::vector<uint8_t> image = RenderFrame();
    const uint8_t* top = PixelOf(image, Vector3f(0.0f, 1.5f, 0.0f));
    EXPECT_EQ(255, top[0]);
    EXPECT_EQ(0, top[1]);
    EXPECT_EQ(0, top[2]);
    // The floor in the open is still lit by the light buffer.
    EXPECT_GT(PixelOf(image, Vector3f(-1.5f, 0.0f, 1.0f))[0], 20);
}
} // namespace

namespace
{
// The stencil tags decide which pixels a light may shade: a baked light (single lightmaps)
// skips lightmapped objects, and a light whose culling mask leaves out a layer skips objects
// on it.
TEST_F(PrePassPixelTest, StencilTagsKeepLightsOffBakedAndExcludedObjects)
{
    // The names bind to the struct's reference members, so the changes below act on the renderers
    // in the scene.
    auto [floor, cube] = FloorAndCubeWith(kPrePassObjectPasses, kPrePassObjectPasses);
    Light& lamp = Lamp(Vector3f(-1.5f, 2.5f, 0.5f), 8.0f);
    const Vector3f floorPoint(-1.5f, 0.0f, 1.0f), cubeTop(0.0f, 1.5f, 0.0f);

    floor.SetLightmapIndex(0);
    lamp.SetLightmappingMode(1);
    lamp.SetActuallyLightmapped(true);
    std::vector<uint8_t> image = RenderFrame();
    // Exactly zero, since an untouched white buffer decodes to no light and the final pass adds
    // nothing else. The cube, which has no lightmap index, must still be lit by the same lamp.
    EXPECT_EQ(0, PixelOf(image, floorPoint)[0]) << "lightmapped floor under a baked light";
    EXPECT_GT(PixelOf(image, cubeTop)[0], 60) << "real-time cube under a baked light";

    // Takes back the lightmap half of the setup, so only the layer and the culling mask can
    // explain the second frame.
    floor.SetLightmapIndex(-1);
    lamp.SetActuallyLightmapped(false);
    cube.GetGameObject()->SetLayer(9);
    lamp.SetCullingMask(~(1u << 9));
    image = RenderFrame();
    EXPECT_GT(PixelOf(image, floorPoint)[0], 60) << "floor on a lit layer";
    EXPECT_EQ(0, PixelOf(image, cubeTop)[0]) << "cube on an excluded layer";
}
} // namespace

namespace
{
// Culling lists the lights whose shadows can show: on screen, in the shadow range, with a shadow
// type, and only while the quality level has shadows.
TEST_F(ShadowPixelTest, CullingListsShadowedLightsWithinTheShadowRange)
{
    Scene(true);
    Sun(1, 0.6f);
    auto lamp = [this](const Vector3f& position, float range) -> Light& {
        Light& light = PointLamp(position, range);
        light.GetShadowSettings().m_Type = 1;
        return light;
    };
    Light& near = lamp(Vector3f(-2.0f, 3.0f, 0.0f), 10.0f);
    // On the view axis 80 units out: on screen, but wholly beyond the 50-unit shadow range.
    const Vector3f axis = Normalize(Vector3f(0.0f, -4.0f, 6.0f));
    // Its range of 5 leaves its nearest lit point 75 units from the camera, well past the 50-unit
    // limit.
    Light& far = lamp(Vector3f(0.0f, 4.0f, -6.0f) + axis * 80.0f, 5.0f);
    Light& unshadowed = lamp(Vector3f(2.0f, 3.0f, 0.0f), 10.0f);
    unshadowed.GetShadowSettings().m_Type = 0;
    UpdatePendingRenderers();

    // Returns light pointers rather than ActiveLight entries, because the entries belong to the
    // local cull results and are gone when the lambda returns.
    auto shadowed = [&]() {
        CullResults results;
        m_Camera->Cull(results);
        std::vector<const Light*> lights;
        for (const ActiveLight& active : results.activeLights.lights)
            if (active.shadowedLight != nullptr)
            {
                // shadowedLight leads to an index into the same light array, and that index must
                // point back at the entry holding it.
                EXPECT_EQ(&active, &results.activeLights.lights[size_t(*active.shadowedLight)]);
                lights.push_back(active.light);
            }
        return lights;
    };
    const std::vector<const Light*> listed = shadowed();
    // The two are the sun and the near lamp. The count also catches an entry listed twice, which
    // the searches below would miss.
    EXPECT_EQ(2u, listed.size());
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), &near));
    EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), &far));
    EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), &unshadowed));
    s_ShadowPixelQuality.shadows = 0;
    EXPECT_TRUE(shadowed().empty()) << "quality without shadows";
}
} // namespace

namespace
{
// The directional light of the forward scene through the pre-pass: its map is collected into a
// screen-space shadow texture (native comparisons at each pixel's rebuilt position), which the
// lighting shader reads.
const std::string kPrePassCollectShader = R"(Shader "Hidden/Internal-PrePassCollectShadows" { SubShader {
  Pass {
    ZTest Always Cull Off ZWrite Off
    Program "vp" { SubProgram "gles3" { "!!GLES3#version 300 es
)" + std::string(kPixelDepthRayStages) + R"(uniform highp mat4 _World2Shadow;
uniform highp vec4 _LightShadowData;
uniform highp sampler2DShadow _ShadowMapTexture;
void main() {
  highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  highp vec4 coord = _World2Shadow * PixelWorldPosition(uv);
  highp float lit = texture(_ShadowMapTexture, vec3(coord.xy / coord.w, coord.z / coord.w - 0.01));
  _glesFragColor = vec4(max(lit, _LightShadowData.x), 0.0, 0.0, 1.0);
}
#endif
" } }
  }
} })";

// Here _ShadowMapTexture is the collected screen-space texture, read as a plain colour at the
// pixel's own position. In the collect shader the same name is the depth map. The collect pass has
// already applied the strength, so the red channel is 1 in light and 0.4 in a shadow of strength
// 0.6, and only needs multiplying in.
const std::string kPrePassSunStages = std::string(kPixelPositionVertex) + R"(uniform highp vec4 _ScreenParams;
uniform highp vec4 _LightDir;
uniform highp vec4 _LightColor;
uniform highp sampler2D _CameraNormalsTexture;
uniform highp sampler2D _ShadowMapTexture;
out highp vec4 _glesFragColor;
void main() {
  highp vec2 uv = gl_FragCoord.xy / _ScreenParams.xy;
  highp vec3 normal = normalize(texture(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);
  highp vec3 light = _LightColor.rgb * max(0.0, dot(normal, -_LightDir.xyz));
#ifdef SHADOWED
  light *= texture(_ShadowMapTexture, uv).r;
#endif
  _glesFragColor = vec4(exp2(-light), 1.0);
}
#endif
)";

TEST_F(PrePassPixelTest, DirectionalHardShadowThroughTheScreenSpaceShadow)
{
    const std::string sunLighting = "Shader \"Hidden/Internal-PrePassLighting\" { SubShader { Pass { ZWrite Off Blend DstColor Zero " +
                                    ShadowVariantsProgram("\"SHADOWS_SCREEN\" \"SHADOWS_NATIVE\"", kPrePassSunStages) + " } } }";
    Shader* lighting = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    lighting->SetScript(EngineString(sunLighting.c_str()));
    ASSERT_TRUE(lighting->IsSupported());
    Shader* collect = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    collect->SetScript(EngineString(kPrePassCollectShader.c_str()));
    ASSERT_TRUE(collect->IsSupported());
    // This lighting shader replaces the fixture's point-light one.
    NameToObjectMap::ObjectToName& names = m_Mapper->GetShaders().GetObjectToName();
    // Removes the old entry so that one shader answers to the name. erase returns the next
    // iterator, so the loop advances in exactly one of the two branches and never uses an erased
    // one.
    for (auto it = names.begin(); it != names.end();)
        it = it->second == EngineString("Hidden/Internal-PrePassLighting") ? names.erase(it) : std::next(it);
    m_Mapper->GetShaders().Add(lighting->GetInstanceID(), EngineString("Hidden/Internal-PrePassLighting"));
    m_Mapper->GetShaders().Add(collect->GetInstanceID(), EngineString("Hidden/Internal-PrePassCollectShadows"));
    m_Mapper->GetShaders().RebuildNameIndex();

    FloorAndCubeWith(kPrePassObjectPasses, kPrePassObjectPasses + kCasterPass);
    Light& sun = Sun(1, 0.6f);
    // Half grey is doubled to 1 on the way to the shader, as with the lamp, so the expected values
    // are the plain Lambert term.
    sun.SetColor(ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
    const std::vector<uint8_t> image = RenderFrame();

    const float diffuse = Dot(Vector3f(0, 1, 0), -m_LightDirection);
    const uint8_t* inShadow = PixelOf(image, Vector3f(0.9f, 0.0f, 0.0f));
    const uint8_t* inLight = PixelOf(image, Vector3f(-1.5f, 0.0f, 1.0f));
    for (int c = 0; c < 3; c++)
    {
        // The tolerance is wider than in the forward test because the light passes through the
        // encoded buffer. At 0.866 the stored value is about 0.549, where one step of an 8-bit
        // channel changes the decoded light by about 0.01, or 2.6 in the final byte.
        EXPECT_NEAR(UnitToByte(diffuse), inLight[c], 3) << "lit channel " << c;
        EXPECT_NEAR(UnitToByte(diffuse * (1.0f - 0.6f)), inShadow[c], 3) << "shadowed channel " << c;
    }
    ExpectMatchesGolden("PrePassDirectionalShadow.png", image);
}
} // namespace
