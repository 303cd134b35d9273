#include <gtest/gtest.h>
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/support/BundledData.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"
#include "tests/tools/mkdata/DemoDataFolders.h"
#include "tools/lib/ParticleSystemWriter.h"
#include "tools/mkdata/ParticleDemo.h"

namespace
{
// A 4 x 2 sheet of 8 x 8 tiles, each in its own colour: tile t (left to right, top row first)
// is (40t + 20, 255 - 30t, 0).
void FillSheet(uint8_t* p, int x, int y, int, int height)
{
    const int tile = x / 8 + 4 * ((height - 1 - y) / 8);
    p[0] = uint8_t(40 * tile + 20);
    p[1] = uint8_t(255 - 30 * tile);
    p[2] = 0;
    p[3] = 255;
}

class ParticlePixelTest : public GLESForwardFixture
{
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            SetClassCallbacks(ParticleSystem::kClassID, &ParticleSystem::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(ParticleSystemRenderer::kClassID, &ParticleSystemRenderer::RegisterClass, nullptr, nullptr, nullptr);
            return true;
        }();
        (void)registered;
        ASSERT_NO_FATAL_FAILURE(SetUpForwardScene(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)));
        BuildClassTables();
        // The batch draw, as the particle module's start installs it.
        GetRenderingHooks().particleRenderMultiple = &ParticleSystemRenderer::RenderMultiple;
        GetRenderingHooks().getParticleRenderMode = &ParticleSystemRenderer::GetRenderModeOf;
    }

    void TearDown() override
    {
        GetRenderingHooks().particleRenderMultiple = nullptr;
        GetRenderingHooks().getParticleRenderMode = nullptr;
        TearDownForwardScene();
    }

    // A stopped system on an object at the origin drawing the given particles with a shader of
    // vertex colour times the texture's first channel set (white: the colour alone).
    ParticleSystemRenderer& MakeSystem(const std::vector<ParticleSystemParticle>& particles, Texture2D* sheet = nullptr,
                                       Material* shared = nullptr, Transform* parent = nullptr)
    {
        Material* material = shared != nullptr ? shared : sheet == nullptr
                                 ? MaterialFromShader("Shader \"ParticleColour\" { SubShader { Pass { Cull Off BindChannels { Bind \"vertex\", vertex "
                                                      "Bind \"color\", color } } } }")
                                 : MaterialFromShader("Shader \"ParticleSheet\" { Properties { _MainTex (\"Sheet\", 2D) = \"white\" {} } SubShader { "
                                                      "Pass { Cull Off BindChannels { Bind \"vertex\", vertex Bind \"color\", color Bind "
                                                      "\"texcoord\", texcoord } SetTexture [_MainTex] { combine texture * primary } } } }");
        if (sheet != nullptr)
        {
            FastPropertyName mainTex;
            material->SetTexture(mainTex.Init("_MainTex"), sheet);
        }
        GameObject& object = xformtest::MakeGameObject("particles", parent);
        ParticleSystem& system = static_cast<ParticleSystem&>(xformtest::AddComponent(object, ParticleSystem::kClassID));
        system.GetSimulation().settings.playOnAwake = false;
        system.GetSimulation().emissionModule.rate.scalar = 0.0f;
        if (sheet != nullptr)
        {
            UVModule& uv = system.GetSimulation().uvModule;
            uv.enabled = true;
            uv.tilesX = 4;
            uv.tilesY = 2;
            uv.frameOverTime.scalar = 0.3f; // frame 2 of 8
            uv.CheckConsistency();
        }
        // Adding the system brought its renderer.
        ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(object.FindComponentDerivedFrom(ParticleSystemRenderer::kClassID));
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Material>(material), 0);
        system.SetParticles(particles.data(), particles.size());
        return renderer;
    }

    static ParticleSystemParticle Particle(const Vector3f& position, float size, ColorRGBA32 color)
    {
        ParticleSystemParticle p = {};
        p.position = position;
        p.size = size;
        p.color = color;
        p.lifetime = p.startLifetime = 1.0f;
        return p;
    }
};
} // namespace

// The camera sees [-1, 1] on 64 pixels: a particle of size 0.5 at the origin covers the 16 x 16
// pixels round the centre, in its colour, and nothing beyond.
TEST_F(ParticlePixelTest, OneParticleCoversExactlyItsQuad)
{
    MakeSystem({Particle(Vector3f(0, 0, 0), 0.5f, ColorRGBA32(255, 0, 0, 255))});
    const std::vector<uint8_t> image = RenderFrame();
    for (int y = 20; y < 44; ++y)
        for (int x = 20; x < 44; ++x)
        {
            const bool inside = x >= 24 && x < 40 && y >= 24 && y < 40;
            const uint8_t* pixel = PixelAt(image, x, y);
            EXPECT_NEAR(pixel[0], inside ? 255 : 0, 2) << x << "," << y;
            EXPECT_NEAR(pixel[1], 0, 2) << x << "," << y;
            EXPECT_NEAR(pixel[2], 0, 2) << x << "," << y;
        }
}

// Sheet position 0.3 of a 4 x 2 sheet is frame 2: the quad shows that tile's colour.
TEST_F(ParticlePixelTest, SheetFrameTwoShowsItsTile)
{
    Texture2D* sheet = BuildBuiltinTexture2D(32, 16, kTexFormatRGBA32, &FillSheet, false);
    sheet->SetFilterMode(kTexFilterNearest);
    MakeSystem({Particle(Vector3f(0, 0, 0), 1.0f, ColorRGBA32(255, 255, 255, 255))}, sheet);
    const std::vector<uint8_t> image = RenderFrame();
    for (int y = 22; y < 42; y += 4)
        for (int x = 22; x < 42; x += 4)
        {
            const uint8_t* pixel = PixelAt(image, x, y);
            EXPECT_NEAR(pixel[0], 100, 2) << x << "," << y;
            EXPECT_NEAR(pixel[1], 195, 2) << x << "," << y;
        }
    EXPECT_EQ(PixelAt(image, 10, 10)[1], 0); // outside the quad
}

namespace
{
bool NearColour(const uint8_t* pixel, int r, int g, int b)
{
    return std::abs(pixel[0] - r) <= 2 && std::abs(pixel[1] - g) <= 2 && std::abs(pixel[2] - b) <= 2;
}
} // namespace

// A child system without renderer is drawn by its parent's renderer, at its own place.
TEST_F(ParticlePixelTest, ChildParticlesAreDrawnWithTheParents)
{
    const std::vector<ParticleSystemParticle> red = {Particle(Vector3f(-0.5f, 0, 0), 0.25f, ColorRGBA32(255, 0, 0, 255))};
    ParticleSystemRenderer& parent = MakeSystem(red);
    ParticleSystemRenderer& child = MakeSystem({Particle(Vector3f(0, 0, 0), 0.25f, ColorRGBA32(0, 255, 0, 255))}, nullptr, nullptr,
                                               parent.GetGameObject()->GetTransform());
    GameObject& childObject = *child.GetGameObject();
    childObject.GetTransform()->SetLocalPosition(Vector3f(0.5f, 0, 0));
    DestroyObjectChecked(&child);
    // The parent's bounds now hold the child's particle too.
    static_cast<ParticleSystem*>(parent.GetGameObject()->FindComponentDerivedFrom(ParticleSystem::kClassID))->SetParticles(red.data(), 1);
    const std::vector<uint8_t> image = RenderFrame();
    EXPECT_TRUE(NearColour(PixelAt(image, 16, 32), 255, 0, 0));
    EXPECT_TRUE(NearColour(PixelAt(image, 48, 32), 0, 255, 0));
}

// Two systems of one material share a chunk and a draw; each keeps its own particles.
TEST_F(ParticlePixelTest, TwoSystemsOfOneMaterialShareADraw)
{
    Material* material = MaterialFromShader("Shader \"ParticleColour\" { SubShader { Pass { Cull Off BindChannels { Bind \"vertex\", vertex "
                                            "Bind \"color\", color } } } }");
    MakeSystem({Particle(Vector3f(-0.5f, 0, 0), 0.25f, ColorRGBA32(255, 0, 0, 255))}, nullptr, material);
    MakeSystem({Particle(Vector3f(0.5f, 0.5f, 0), 0.25f, ColorRGBA32(0, 0, 255, 255))}, nullptr, material);
    const std::vector<uint8_t> image = RenderFrame();
    EXPECT_TRUE(NearColour(PixelAt(image, 16, 32), 255, 0, 0));
    EXPECT_TRUE(NearColour(PixelAt(image, 48, 48), 0, 0, 255));
    EXPECT_TRUE(NearColour(PixelAt(image, 48, 16), 0, 0, 0));
}

// Mesh mode with the only mesh in slot 1: every particle draws that mesh, scaled by its size
// and tinted by its colour.
TEST_F(ParticlePixelTest, MeshModeDrawsTheSlotsMesh)
{
    Mesh* quad = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    quad->SetVertices(positions, 4);
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(quad->SetIndices(indices, 6, 0, kPrimitiveTriangles));
    ParticleSystemRenderer& renderer = MakeSystem({Particle(Vector3f(0, 0, 0), 0.5f, ColorRGBA32(0, 255, 0, 255))});
    renderer.m_RenderMode = kParticleRenderMesh;
    renderer.m_Mesh[1] = PPtr<Mesh>(quad);
    renderer.ResolveMeshes();
    const std::vector<uint8_t> image = RenderFrame();
    for (int y = 20; y < 44; y += 2)
        for (int x = 20; x < 44; x += 2)
        {
            const bool inside = x >= 24 && x < 40 && y >= 24 && y < 40;
            EXPECT_TRUE(NearColour(PixelAt(image, x, y), 0, inside ? 255 : 0, 0)) << x << "," << y;
        }
    DestroyObjectChecked(quad);
}

namespace
{
void FillFlames(uint8_t* p, int x, int y, int, int)
{
    particlewriter::PaintFlameSheet(x, y, p);
}

std::string ParticleShaderSource()
{
    std::ifstream file(std::string(SourceRootFolder()) + "/data/builtin/" + kParticleDemoShaderFile, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
} // namespace

// The demo's fire (its settings, shader source and flame sheet) after a fast-forward of 1.5 s
// from a restart, rising from the bottom of the view: the committed golden image.
TEST_F(ParticlePixelTest, TheDemoFireMatchesItsGoldenImage)
{
    const std::string shader = ParticleShaderSource();
    ASSERT_FALSE(shader.empty());
    Material* material = MaterialFromShader(shader);
    Texture2D* sheet = BuildBuiltinTexture2D(particlewriter::kFlameSheetWidth, particlewriter::kFlameSheetHeight, kTexFormatRGBA32, &FillFlames, false);
    material->SetTexture(FastPropertyName().Init("_MainTex"), sheet);
    ParticleSystemRenderer& renderer = MakeSystem({}, nullptr, material);
    GameObject& fire = *renderer.GetGameObject();
    fire.GetTransform()->SetPosition(Vector3f(0.0f, -0.9f, 0.0f));
    const float half = -0.25f * 3.14159265f;
    fire.GetTransform()->SetRotation(Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
    ParticleSystem& system = *static_cast<ParticleSystem*>(fire.FindComponentDerivedFrom(ParticleSystem::kClassID));
    ASSERT_TRUE(particlewriter::SetSampleSystem(system.GetSimulation(), "fire"));
    system.Simulate(1.5f, true);
    ASSERT_GT(system.GetParticleCount(), 30u);
    ExpectMatchesGolden("ParticleDemoFire.png", RenderFrame());
}

// The player running the particle demo's data folder shows the fire: its orange fills part of
// the screen rectangle round the fire's base; the legacy smoke beside it is drawn too.
TEST(ParticleDemo, ThePlayersScreenshotShowsTheFire)
{
    const std::string shot = "/tmp/kyrel-particles-" + std::to_string(getpid()) + ".png";
    const PlayerRunResult run =
        RunPlayerProgram("-data " + DemoDataFolder("particles-demo") + " -api gles3 -frames 90 -screenshotframe 89 -screenshot " + shot);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(ReadPNGFile(shot, width, height, rgba));
    remove(shot.c_str());
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    // The fire's base is at the origin, 1.2 below the camera at 5: at 60 degrees the view is
    // 2 x 5 x tan(30 degrees) = 5.77 high, so the base lies 0.21 of the height below the middle
    // and the flames (up to about 1.5 high) reach a little above it.
    // The legacy smoke puff rises grey left of it (from x = -1.6, y = 0.3).
    int orange = 0, outside = 0, smoke = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            if (p[0] > 60 && std::abs(p[0] - p[1]) <= 10 && std::abs(p[1] - p[2]) <= 20 && x >= 110 && x < 260 && y >= 160 && y < 340)
                ++smoke;
            if (!(p[0] > 150 && p[0] > p[1] + 30 && p[1] > p[2] + 20))
                continue;
            const bool inFire = x >= 240 && x < 400 && y >= 200 && y < 380;
            ++(inFire ? orange : outside);
        }
    EXPECT_GT(orange, 1500);
    EXPECT_LT(outside, orange / 10);
    EXPECT_GT(smoke, 800);
}
