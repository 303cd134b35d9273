// Shadows drawn on the OpenGL ES 3.0 device (Mesa, headless): a cube over a floor under a
// directional light, through the forward loop.
#include <gtest/gtest.h>
#include <png.h>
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
#include "Runtime/Rendering/ShadowMaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/support/RenderingTestSupport.h"

namespace
{
// Lambert from the main directional light, darkened in shadow to (1 - strength) of the lit
// value: "_LightShadowData".x carries 1 - strength. The map is a native shadow map, so the
// sampler compares depths itself.
// The receivers' program: Lambert from the main directional light; the shadowed variant
// darkens it in shadow to (1 - strength) of the lit value ("_LightShadowData".x carries
// 1 - strength). The map is a native shadow map, so the sampler compares depths itself.
std::string ReceiverProgram(const char* keywords, bool shadowed)
{
    return std::string("SubProgram \"gles3\" { Keywords { ") + keywords + R"( } "!!GLES3#version 300 es
)" + (shadowed ? "#define SHADOWED 1\n" : "") + R"(#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Shadow;
out highp vec3 v_normal;
out highp vec4 v_shadow;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_normal = (_Object2World * vec4(_glesNormal, 0.0)).xyz;
  v_shadow = _World2Shadow * (_Object2World * _glesVertex);
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _WorldSpaceLightPos0;
uniform highp vec4 _LightColor0;
uniform highp vec4 _LightShadowData;
uniform highp sampler2DShadow _ShadowMapTexture;
in highp vec3 v_normal;
in highp vec4 v_shadow;
out highp vec4 _glesFragColor;
void main() {
  highp float diffuse = max(0.0, dot(normalize(v_normal), _WorldSpaceLightPos0.xyz));
#ifdef SHADOWED
  highp vec3 coord = v_shadow.xyz / v_shadow.w;
  highp float lit = texture(_ShadowMapTexture, vec3(coord.xy, coord.z - 0.01));
  diffuse *= max(lit, _LightShadowData.x);
#endif
  _glesFragColor = vec4(_LightColor0.rgb * diffuse, 1.0);
}
#endif
" })";
}

const std::string kReceiverPass = "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Program \"vp\" { " +
                                  ReceiverProgram("\"SHADOWS_OFF\"", false) + " " +
                                  ReceiverProgram("\"SHADOWS_SCREEN\" \"SHADOWS_NATIVE\"", true) + " } }";

const char* const kCasterPass = R"(
  Pass {
    Tags { "LightMode"="ShadowCaster" }
    Program "vp" { SubProgram "gles3" { "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
}
#endif
#ifdef FRAGMENT
out highp vec4 _glesFragColor;
void main() {
  _glesFragColor = vec4(1.0);
}
#endif
" } }
  })";

std::string GoldenPath(const char* name)
{
    std::string here = __FILE__;
    return here.substr(0, here.rfind("/tests/")) + "/tests/data/" + name;
}

bool ReadPNGBottomUp(const std::string& path, int width, int height, std::vector<uint8_t>& rgba)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    const bool sized = int(image.width) == width && int(image.height) == height;
    rgba.assign(size_t(width) * size_t(height) * 4, 0);
    const bool ok = sized && png_image_finish_read(&image, nullptr, rgba.data(), -width * 4, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool WritePNGBottomUp(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), -width * 4, nullptr) != 0;
}

// Compares with the committed image (KYREL_WRITE_GOLDEN=1 writes it first): within 3/255 per
// channel for all but 0.5% of the pixels.
void ExpectGolden(const char* name, const std::vector<uint8_t>& image)
{
    const std::string golden = GoldenPath(name);
    if (std::getenv("KYREL_WRITE_GOLDEN") != nullptr)
    {
        ASSERT_TRUE(WritePNGBottomUp(golden, 64, 64, image)) << golden;
    }
    std::vector<uint8_t> reference;
    ASSERT_TRUE(ReadPNGBottomUp(golden, 64, 64, reference)) << golden;
    int off = 0, worst = 0;
    for (size_t i = 0; i < image.size(); i += 4)
    {
        int difference = 0;
        for (int c = 0; c < 4; c++)
            difference = std::max(difference, std::abs(int(image[i + c]) - int(reference[i + c])));
        worst = std::max(worst, difference);
        off += difference > 3 ? 1 : 0;
    }
    EXPECT_LE(off, 64 * 64 / 200) << name << ": pixels more than 3/255 off; worst " << worst;
}

uint8_t ToByte(float value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

RenderingQualityValues s_ShadowPixelQuality;

class ShadowPixelTest : public GLESCameraFixture
{
protected:
    void SetUp() override
    {
        GLESFixture::SetUp();
        static const bool registered = [] {
            Texture::RegisterClass();
            RenderTexture::RegisterClass();
            Shader::RegisterClass();
            Material::RegisterClass();
            Mesh::RegisterClassCallbacks();
            SetClassCallbacks(Behaviour::kClassID, &Behaviour::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Camera::kClassID, &Camera::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Renderer::kClassID, &Renderer::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(MeshFilter::kClassID, &MeshFilter::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(MeshRenderer::kClassID, &MeshRenderer::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Light::kClassID, &Light::RegisterClass, nullptr, nullptr, nullptr);
            xformtest::EnsureTransformTestEnvironment();
            BuildClassTables();
            return true;
        }();
        (void)registered;
        ASSERT_NO_FATAL_FAILURE(CreateDevice());
        // No physical memory query here: the map budget needs a memory size.
        m_PreviousVideoMemory = GetGraphicsCaps().videoMemoryMB;
        GetGraphicsCaps().videoMemoryMB = 512.0f;
        Tintforge::ShaderSystemInit();
        m_PreviousFixedFunction = Tintforge::GetShaderDeviceCaps().hasFixedFunction;
        Tintforge::GetShaderDeviceCaps().hasFixedFunction = true;
        m_PreviousHooks = GetRenderingHooks();
        InitializeMessageHandler();
        Camera::InitializeClass();
        Renderer::InitializeClass();
        Mesh::InitializeClass();
        MeshFilter::InitializeClass();
        MeshRenderer::InitializeClass();
        Light::InitializeClass();
        BuildMessageHandlerTables();
        CreateLightManager();
        CreateRendererScene();
        CreateCameraManager();
        CreateTempRenderTexturePool();
        GetRenderingModules().updatePendingRenderers = &UpdatePendingRenderers;
        InstallForwardRenderLoop();
        s_ShadowPixelQuality = RenderingQualityValues();
        s_ShadowPixelQuality.shadows = 1;
        s_ShadowPixelQuality.shadowDistance = 50.0f;
        s_ShadowPixelQuality.shadowResolution = 2;
        GetRenderingModules().getQualityValues = [] { return s_ShadowPixelQuality; };
        GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 64.0f, 64.0f));

        ASSERT_NO_FATAL_FAILURE(CreateTargetAndCamera(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f)));
        // Above and in front of the scene, looking down at the origin.
        Transform* transform = m_Camera->GetGameObject()->GetTransform();
        transform->SetPosition(Vector3f(0.0f, 4.0f, -6.0f));
        const float half = std::atan2(4.0f, 6.0f) * 0.5f;
        transform->SetRotation(Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
        m_Camera->SetFieldOfView(60.0f);
    }

    void TearDown() override
    {
        DeleteAllObjects();
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->DestroyAll();
        DeleteTempRenderTexturePool();
        DestroyPendingRendererList();
        DestroyCameraManager();
        DestroyRendererScene();
        DestroyLightManager();
        GetRenderingModules() = RenderingModules();
        MeshRenderer::CleanupClass();
        GetRenderingHooks() = m_PreviousHooks;
        Tintforge::GetShaderDeviceCaps().hasFixedFunction = m_PreviousFixedFunction;
        GetGraphicsCaps().videoMemoryMB = m_PreviousVideoMemory;
        DestroyDevice();
    }

    Material* MaterialWith(const std::string& passes)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(EngineString(("Shader \"Test/Shadowed\" { SubShader { " + passes + " } }").c_str()));
        EXPECT_TRUE(shader->IsSupported());
        return Material::CreateMaterial(*shader, 0);
    }

    MeshRenderer& MeshObject(const char* name, Mesh* mesh, Material* material, const Vector3f& position)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name);
        gameObject.GetTransform()->SetPosition(position);
        MeshFilter& filter = static_cast<MeshFilter&>(xformtest::AddComponent(gameObject, MeshFilter::kClassID));
        filter.SetSharedMesh(PPtr<Mesh>(mesh));
        MeshRenderer& renderer = static_cast<MeshRenderer&>(xformtest::AddComponent(gameObject, MeshRenderer::kClassID));
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Material>(material), 0);
        return renderer;
    }

    // An 8 x 8 floor in the plane y = 0, facing up.
    Mesh* Floor()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[4] = {{-4, 0, -4}, {-4, 0, 4}, {4, 0, 4}, {4, 0, -4}};
        const Vector3f normals[4] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
        mesh->SetVertices(positions, 4);
        mesh->SetNormals(normals, 4);
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles));
        return mesh;
    }

    Mesh* UnitCube()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f faceNormals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        Vector3f positions[24], normals[24];
        uint32_t indices[36];
        for (int f = 0; f < 6; f++)
        {
            const Vector3f n = faceNormals[f];
            const Vector3f u = std::fabs(n.y) > 0.5f ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
            const Vector3f v = Cross(n, u);
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (int c = 0; c < 4; c++)
            {
                positions[f * 4 + c] = (n + u * corners[c][0] + v * corners[c][1]) * 0.5f;
                normals[f * 4 + c] = n;
            }
            const uint32_t base = uint32_t(f * 4);
            const uint32_t face[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
            for (int i = 0; i < 6; i++)
                indices[f * 6 + i] = face[i];
        }
        mesh->SetVertices(positions, 24);
        mesh->SetNormals(normals, 24);
        EXPECT_TRUE(mesh->SetIndices(indices, 36, 0, kPrimitiveTriangles));
        return mesh;
    }

    // The light travels down and towards +x, so the cube's shadow falls to its right.
    Light& Sun(int shadowType, float strength)
    {
        GameObject& sunObject = xformtest::MakeGameObject("sun");
        sunObject.GetTransform()->SetRotation(FromToQuaternion(Vector3f(0, 0, 1), m_LightDirection));
        Light& sun = static_cast<Light&>(xformtest::AddComponent(sunObject, Light::kClassID));
        sun.SetType(kLightKindDirectional);
        sun.SetColor(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        sun.SetIntensity(1.0f);
        sun.GetShadowSettings().m_Type = shadowType;
        sun.GetShadowSettings().m_Strength = strength;
        return sun;
    }

    // The floor receives only; the cube returned.
    MeshRenderer& Scene(bool cubeCasts)
    {
        Material* floor = MaterialWith(kReceiverPass);
        Material* cube = MaterialWith(kReceiverPass + (cubeCasts ? kCasterPass : ""));
        MeshObject("floor", Floor(), floor, Vector3f(0, 0, 0));
        return MeshObject("cube", UnitCube(), cube, Vector3f(0, 1, 0));
    }

    const uint8_t* PixelOf(const std::vector<uint8_t>& image, const Vector3f& world)
    {
        const Vector3f screen = m_Camera->WorldToScreenPoint(world);
        const int x = std::clamp(int(screen.x), 0, 63), y = std::clamp(int(screen.y), 0, 63);
        return &image[(size_t(y) * 64 + size_t(x)) * 4];
    }

    std::vector<uint8_t> Render()
    {
        UpdatePendingRenderers();
        GetCameraManager().RenderOffscreenCameras();
        return ReadTarget();
    }

    Vector3f m_LightDirection = Normalize(Vector3f(0.5f, -0.866f, 0.0f));
    RenderingHooks m_PreviousHooks;
    bool m_PreviousFixedFunction = false;
    float m_PreviousVideoMemory = 0.0f;
};

TEST_F(ShadowPixelTest, ForwardHardShadowOfACubeOnAFloor)
{
    Scene(true);
    Sun(1, 0.6f);
    const std::vector<uint8_t> image = Render();

    // (0.9, 0, 0) lies in the cube's shadow and is seen past the cube; (-1.5, 0, 1) is lit.
    const float diffuse = Dot(Vector3f(0, 1, 0), -m_LightDirection);
    const uint8_t lit = ToByte(diffuse), shadowed = ToByte(diffuse * (1.0f - 0.6f));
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
    ExpectGolden("ForwardShadow.png", image);
}

TEST_F(ShadowPixelTest, NoShadowWhenAnyPartIsMissing)
{
    const uint8_t lit = ToByte(Dot(Vector3f(0, 1, 0), -m_LightDirection));
    MeshRenderer& cube = Scene(true);
    Light& sun = Sun(1, 0.6f);
    ASSERT_NEAR(ToByte(Dot(Vector3f(0, 1, 0), -m_LightDirection) * 0.4f), PixelOf(Render(), Vector3f(0.9f, 0.0f, 0.0f))[0], 2);

    s_ShadowPixelQuality.shadows = 0;
    EXPECT_NEAR(lit, PixelOf(Render(), Vector3f(0.9f, 0.0f, 0.0f))[0], 2) << "quality shadows off";
    s_ShadowPixelQuality.shadows = 1;
    s_ShadowPixelQuality.shadowDistance = 0.0f;
    EXPECT_NEAR(lit, PixelOf(Render(), Vector3f(0.9f, 0.0f, 0.0f))[0], 2) << "shadow distance 0";
    s_ShadowPixelQuality.shadowDistance = 50.0f;
    sun.GetShadowSettings().m_Type = 0;
    EXPECT_NEAR(lit, PixelOf(Render(), Vector3f(0.9f, 0.0f, 0.0f))[0], 2) << "light without shadows";
    sun.GetShadowSettings().m_Type = 1;
    cube.SetMaterial(PPtr<Material>(MaterialWith(kReceiverPass)), 0);
    EXPECT_NEAR(lit, PixelOf(Render(), Vector3f(0.9f, 0.0f, 0.0f))[0], 2) << "cube without a caster pass";
}
} // namespace

namespace
{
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
        const std::vector<uint8_t> image = Render();
        EXPECT_NEAR(ToByte(diffuse * 0.4f), PixelOf(image, Vector3f(0.9f, 0.0f, 0.0f))[0], 2) << "projection " << c.projection;
        EXPECT_NEAR(ToByte(diffuse), PixelOf(image, Vector3f(-1.5f, 0.0f, 1.0f))[0], 2) << "projection " << c.projection;
    }
}
} // namespace

namespace
{
TEST_F(ShadowPixelTest, ShadowSphereFollowsFieldOfViewAndProjection)
{
    s_ShadowPixelQuality.shadowDistance = 20.0f;
    m_Camera->SetFar(100.0f);
    struct Case
    {
        float fov;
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
    const AABB beside(m_Camera->GetPosition() + Vector3f(15.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB ahead(m_Camera->GetPosition() + forward * 30.0f, Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(IsWithinShadowRange(data, beside));
    EXPECT_FALSE(IsWithinShadowRange(data, ahead));
}

TEST_F(ShadowPixelTest, DirectionalMapKeepsABorderOrIsIdentityWithoutRange)
{
    MeshRenderer& cube = Scene(true);
    Light& sun = Sun(1, 0.6f);
    UpdatePendingRenderers();
    auto renderMap = [&](Matrix4x4f matrices[4]) {
        CullResults results;
        m_Camera->Cull(results);
        ActiveLight active;
        active.light = &sun;
        active.type = kLightKindDirectional;
        active.screenRect = Rectf(0, 0, 1, 1);
        ShadowSplitSetup setup;
        MinMaxAABB receivers;
        receivers.Encapsulate(Vector3f(-4, 0, -4));
        receivers.Encapsulate(Vector3f(4, 1.5f, 4));
        RenderTexture* map = RenderShadowMaps(*results.shadowCullData, setup, active, receivers, matrices);
        int viewport[4] = {};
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
    MeshRenderer& high = MeshObject("over the camera", UnitCube(), MaterialWith(kReceiverPass + kCasterPass), nearCenter - m_LightDirection * 2.0f);
    UpdatePendingRenderers();
    s_ShadowPixelQuality.shadowDistance = m_Camera->GetNear();
    ASSERT_TRUE(renderMap(matrices));
    EXPECT_TRUE(matrices[0].IsIdentity());
    // Casters filtered away: the light's culling mask leaves out the cube's layer; a cube
    // without a caster pass throws nothing.
    s_ShadowPixelQuality.shadowDistance = 50.0f;
    high.GetGameObject()->SetActive(false);
    UpdatePendingRenderers();
    cube.GetGameObject()->SetLayer(5);
    sun.SetCullingMask(~(1u << 5));
    EXPECT_FALSE(renderMap(matrices));
    sun.SetCullingMask(~0u);
    ASSERT_TRUE(renderMap(matrices));
    cube.SetMaterial(PPtr<Material>(MaterialWith(kReceiverPass)), 0);
    EXPECT_FALSE(renderMap(matrices));
}
} // namespace

namespace
{
// The vertex-lit path draws the same scene with fixed-function lighting and no shadows.
TEST_F(ShadowPixelTest, VertexLitPathDrawsTheSceneUnshadowed)
{
    const std::string pass = "Pass { Tags { \"LightMode\"=\"Vertex\" } Material { Diffuse (1,1,1,1) } Lighting On }";
    MeshObject("floor", Floor(), MaterialWith(pass), Vector3f(0, 0, 0));
    MeshObject("cube", UnitCube(), MaterialWith(pass + kCasterPass), Vector3f(0, 1, 0));
    Sun(1, 0.6f);
    m_Camera->SetRenderingPath(kRenderPathVertexLit);
    const std::vector<uint8_t> image = Render();
    // The floor behind the cube's shadow spot reads what it reads in the open.
    const uint8_t* spot = PixelOf(image, Vector3f(0.9f, 0.0f, 0.0f));
    const uint8_t* open = PixelOf(image, Vector3f(-1.5f, 0.0f, 1.0f));
    for (int c = 0; c < 3; c++)
    {
        EXPECT_GT(open[c], 100) << "lit floor, channel " << c;
        EXPECT_NEAR(open[c], spot[c], 2) << "channel " << c;
    }
    ExpectGolden("VertexLitScene.png", image);
}
} // namespace

namespace
{
// A spot light's additive pass: Lambert, darkened in the spot's shadow map.
std::string SpotProgram(const char* keywords, bool shadowed)
{
    return std::string("SubProgram \"gles3\" { Keywords { ") + keywords + R"( } "!!GLES3#version 300 es
)" + (shadowed ? "#define SHADOWED 1\n" : "") + R"(#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
out highp vec3 v_normal;
out highp vec3 v_world;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_normal = (_Object2World * vec4(_glesNormal, 0.0)).xyz;
  v_world = (_Object2World * _glesVertex).xyz;
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _WorldSpaceLightPos0;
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
" })";
}

TEST_F(ShadowPixelTest, SpotLightShadowInTheAdditivePass)
{
    const std::string base = "Pass { Tags { \"LightMode\"=\"ForwardBase\" } Color (0,0,0,1) }";
    const std::string add = "Pass { Tags { \"LightMode\"=\"ForwardAdd\" \"SHADOWSUPPORT\"=\"true\" } Blend One One ZWrite Off"
                            " Program \"vp\" { " +
                            SpotProgram("\"SHADOWS_OFF\"", false) + " " + SpotProgram("\"SHADOWS_DEPTH\" \"SHADOWS_NATIVE\"", true) + " } }";
    MeshObject("floor", Floor(), MaterialWith(base + add), Vector3f(0, 0, 0));
    MeshObject("cube", UnitCube(), MaterialWith(base + add + kCasterPass), Vector3f(0, 1, 0));
    GameObject& lampObject = xformtest::MakeGameObject("lamp");
    lampObject.GetTransform()->SetPosition(Vector3f(-2.0f, 5.0f, 0.0f));
    lampObject.GetTransform()->SetRotation(FromToQuaternion(Vector3f(0, 0, 1), Normalize(Vector3f(2.0f, -4.0f, 0.0f))));
    Light& lamp = static_cast<Light&>(xformtest::AddComponent(lampObject, Light::kClassID));
    lamp.SetType(kLightKindSpot);
    lamp.SetSpotAngle(90.0f);
    lamp.SetRange(20.0f);
    lamp.SetColor(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    lamp.SetIntensity(1.0f);
    lamp.GetShadowSettings().m_Strength = 0.6f;

    const Vector3f shadowSpot(1.1f, 0.0f, 0.0f), open(-1.5f, 0.0f, 1.0f);
    const std::vector<uint8_t> unshadowed = Render();
    lamp.GetShadowSettings().m_Type = 1;
    const std::vector<uint8_t> shadowed = Render();
    const int before = PixelOf(unshadowed, shadowSpot)[0], after = PixelOf(shadowed, shadowSpot)[0];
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
    GameObject& lampObject = xformtest::MakeGameObject("lamp");
    lampObject.GetTransform()->SetPosition(Vector3f(-2.0f, 3.0f, 0.0f));
    Light& lamp = static_cast<Light&>(xformtest::AddComponent(lampObject, Light::kClassID));
    lamp.SetType(kLightKindPoint);
    lamp.SetRange(10.0f);
    lamp.GetShadowSettings().m_Type = 1;
    UpdatePendingRenderers();
    auto renderMap = [&] {
        CullResults results;
        m_Camera->Cull(results);
        ActiveLight active;
        active.light = &lamp;
        active.type = kLightKindPoint;
        active.screenRect = Rectf(0, 0, 1, 1);
        ShadowSplitSetup setup;
        MinMaxAABB receivers;
        receivers.Encapsulate(Vector3f(-4, 0, -4));
        receivers.Encapsulate(Vector3f(4, 1.5f, 4));
        Matrix4x4f matrices[4];
        RenderTexture* map = RenderShadowMaps(*results.shadowCullData, setup, active, receivers, matrices);
        const bool cube = map != nullptr && map->GetDimension() == kTexDimensionCube;
        if (map != nullptr)
            GetTempRenderTexturePool()->ReleaseTempBuffer(map);
        return std::make_pair(map != nullptr, cube);
    };
    EXPECT_EQ(std::make_pair(true, true), renderMap());
    GetGraphicsCaps().hasRenderToCubemap = false;
    EXPECT_EQ(std::make_pair(false, false), renderMap());
    GetGraphicsCaps().hasRenderToCubemap = true;
}
} // namespace
