/*
 * Draws legacy particles through a GLES forward camera and checks the pixels: one billboard by its
 * extent, one texture sheet tile by its colour, and a simulated puff against a golden image. The
 * fixture sets up the scene, the random seeds and the frame clock, then MakePuff builds an emitter
 * with its renderer and leaves the emitter in a member for the test to adjust. The first two tests
 * place their particle by hand with emission off; the last turns emission on and steps the
 * emitters itself before rendering.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Particles/LegacyParticleAnimator.h"
#include "Runtime/Particles/LegacyParticleRenderer.h"
#include "Runtime/Particles/LegacyShapeEmitters.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/support/BundledData.h"
#include "tests/support/PNGTestSupport.h"
#include "tools/lib/ParticleSystemWriter.h"
#include "tools/mkdata/ParticleDemo.h"

namespace
{
// A 4 x 2 sheet of 8 x 8 tiles: tile t (left to right, top row first) is (40t + 20, 255 - 30t, 0).
void FillLegacySheet(uint8_t* p, int x, int y, int, int height)
{
    // The row is flipped because y grows upwards: with height 16, x = 17 and y = 12 give 2 + 4 *
    // (3 / 8) = 2, in the top row.
    const int tile = x / 8 + 4 * ((height - 1 - y) / 8);
    // The cast wraps at 256, so tiles 6 and 7 store 4 and 44; green, from 255 down to 45, still
    // differs for each tile.
    p[0] = uint8_t(40 * tile + 20);
    p[1] = uint8_t(255 - 30 * tile);
    p[2] = 0;
    p[3] = 255;
}

void FillLegacySoftRound(uint8_t* p, int x, int y, int, int)
{
    particlewriter::PaintSoftRound(x, y, p);
}

// A fixed step in place of the real clock, so that the simulated time depends only on the number
// of updates.
ParticleTimeValues LegacyPixelFrameTime()
{
    ParticleTimeValues time;
    time.deltaTime = 0.02f;
    return time;
}

class LegacyParticlePixelTest : public GLESForwardFixture
{
protected:
    void SetUp() override
    {
        // A static initialised by a lambda runs once per process, so later tests don't register
        // the classes again.
        static const bool registered = [] {
            SetClassCallbacks(EllipsoidParticleEmitter::kClassID, &EllipsoidParticleEmitter::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(ParticleAnimator::kClassID, &ParticleAnimator::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(ParticleRenderer::kClassID, &ParticleRenderer::RegisterClass, nullptr, nullptr, nullptr);
            return true;
        }();
        (void)registered;
        ASSERT_NO_FATAL_FAILURE(SetUpForwardScene(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)));
        BuildClassTables();
        // The generators are reached through static calls and outlive a test; without new seeds
        // the golden image would depend on which tests ran before.
        ParticleEmitter::GetEmitterRand().SetSeed(5);
        EllipsoidParticleEmitter::GetShapeRand().SetSeed(3);
        ParticleAnimator::GetAnimatorRand().SetSeed(2);
        SetParticleTimeSource(&LegacyPixelFrameTime);
    }
    void TearDown() override
    {
        // The time source is global too, so it is reset here rather than left for the next test.
        SetParticleTimeSource(nullptr);
        TearDownForwardScene();
    }

    // An emitter that emits nothing, holding the particles, and its renderer drawing with the
    // material (vertex colour, times the texture when given).
    ParticleRenderer& MakePuff(const std::vector<Particle>& particles, Texture2D* sheet = nullptr, Material* material = nullptr)
    {
        // A material passed in is used as it is; otherwise the shader depends on whether there is
        // a sheet to sample.
        if (material == nullptr)
            material = sheet == nullptr ? MaterialFromShader("Shader \"LegacyColour\" { SubShader { Pass { Cull Off BindChannels { Bind \"vertex\", "
                                                             "vertex Bind \"color\", color } } } }")
                                        : MaterialFromShader("Shader \"LegacySheet\" { Properties { _MainTex (\"Sheet\", 2D) = \"white\" {} } "
                                                             "SubShader { Pass { Cull Off BindChannels { Bind \"vertex\", vertex Bind \"color\", "
                                                             "color Bind \"texcoord\", texcoord } SetTexture [_MainTex] { combine texture * "
                                                             "primary } } } }");
        if (sheet != nullptr)
            material->SetTexture(FastPropertyName().Init("_MainTex"), sheet);
        GameObject& object = xformtest::MakeGameObject("legacy");
        emitter = &static_cast<EllipsoidParticleEmitter&>(xformtest::AddComponent(object, EllipsoidParticleEmitter::kClassID));
        // With emission off, the update below adds no particles to those given.
        emitter->m_Emit = false;
        ParticleRenderer& renderer = static_cast<ParticleRenderer&>(xformtest::AddComponent(object, ParticleRenderer::kClassID));
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Material>(material), 0);
        renderer.m_MaxParticleSize = 1.0f;
        for (const Particle& p : particles)
        {
            emitter->GetParticles().push_back(p);
            // The particles bypass emission, so the bounds are grown by hand. They take in the
            // centres only, not the extent of the quads.
            emitter->GetSharedInfo().aabb.Encapsulate(p.position);
        }
        // Runs one frame of 0.02 s, so the particles have already been through an update when the
        // caller gets the renderer.
        UpdateAllParticleEmitters();
        return renderer;
    }

    static Particle Quad(const Vector3f& position, float size, ColorRGBA32 color, float life = 1.0f)
    {
        Particle p = {};
        p.position = position;
        p.size = size;
        p.color = color;
        p.energy = life;
        // With a start energy of 1, life is directly the fraction of the lifetime that remains.
        p.startEnergy = 1.0f;
        return p;
    }

    // Null until MakePuff sets it; a second call would point it at the newer emitter.
    EllipsoidParticleEmitter* emitter = nullptr;
};
} // namespace

// The camera sees [-1, 1] on 64 pixels: a billboard of size 0.5 at the origin covers the 16 x 16
// pixels round the centre in its colour, and nothing beyond.
TEST_F(LegacyParticlePixelTest, OneBillboardCoversItsQuad)
{
    MakePuff({Quad(Vector3f(0, 0, 0), 0.5f, ColorRGBA32(0, 0, 255, 255))});
    const std::vector<uint8_t> image = RenderFrame();
    for (int y = 20; y < 44; ++y)
        for (int x = 20; x < 44; ++x)
        {
            // 64 pixels over 2 units are 32 per unit, so half of size 0.5 is 8 pixels each side of
            // 32: 24 to 39. The loops go 4 pixels further to catch any spill.
            const bool inside = x >= 24 && x < 40 && y >= 24 && y < 40;
            const uint8_t* pixel = PixelAt(image, x, y);
            EXPECT_NEAR(pixel[0], 0, 2) << x << "," << y;
            EXPECT_NEAR(pixel[2], inside ? 255 : 0, 2) << x << "," << y;
        }
}

// A particle at 0.7 of its life on a 4 x 2 sheet over one cycle shows tile 2.
TEST_F(LegacyParticlePixelTest, SheetTileTwo)
{
    Texture2D* sheet = BuildBuiltinTexture2D(32, 16, kTexFormatRGBA32, &FillLegacySheet, false);
    // Nearest filtering keeps neighbouring tiles from blending into the sampled colour.
    sheet->SetFilterMode(kTexFilterNearest);
    // Energy counts down: 0.7 left means about 0.3 has passed, and 0.3 * 8 tiles = 2.4, which is
    // tile 2.
    ParticleRenderer& renderer = MakePuff({Quad(Vector3f(0, 0, 0), 1.0f, ColorRGBA32(255, 255, 255, 255), 0.7f)}, sheet);
    renderer.m_XTile = 4;
    renderer.m_YTile = 2;
    // The tile counts change after MakePuff, so the UV table has to be rebuilt before drawing.
    renderer.BuildUVTiles();
    const std::vector<uint8_t> image = RenderFrame();
    for (int y = 22; y < 42; y += 4)
        for (int x = 22; x < 42; x += 4)
        {
            const uint8_t* pixel = PixelAt(image, x, y);
            // Tile 2 is 40 * 2 + 20 = 100 in red and 255 - 30 * 2 = 195 in green.
            EXPECT_NEAR(pixel[0], 100, 2) << x << "," << y;
            EXPECT_NEAR(pixel[1], 195, 2) << x << "," << y;
        }
    // Size 1 covers pixels 16 to 47, so (10, 10) still shows the black background.
    EXPECT_EQ(PixelAt(image, 10, 10)[1], 0);
}

// The demo's smoke puff (its settings, the particle shader and the soft round spot) after 2 s
// of fixed frames from the restarted generators: the committed golden image.
TEST_F(LegacyParticlePixelTest, TheDemoSmokeMatchesItsGoldenImage)
{
    std::ifstream file(std::string(SourceRootFolder()) + "/data/builtin/" + kParticleDemoShaderFile, std::ios::binary);
    const std::string shader((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that can't be opened reads as an empty string, and the test stops here.
    ASSERT_FALSE(shader.empty());
    Texture2D* spot = BuildBuiltinTexture2D(particlewriter::kSoftRoundSize, particlewriter::kSoftRoundSize, kTexFormatRGBA32,
                                            &FillLegacySoftRound, false);
    Material* material = MaterialFromShader(shader);
    material->SetTexture(FastPropertyName().Init("_MainTex"), spot);
    // The spot is already bound to the material, so no sheet is passed.
    ParticleRenderer& renderer = MakePuff({}, nullptr, material);
    emitter->m_Emit = true;
    emitter->GetGameObject()->GetTransform()->SetPosition(Vector3f(0.0f, -0.7f, 0.0f));
    ParticleAnimator& animator = static_cast<ParticleAnimator&>(xformtest::AddComponent(*emitter->GetGameObject(), ParticleAnimator::kClassID));
    particlewriter::SetLegacySmokePuff(*emitter, animator, renderer);
    // 100 frames of 0.02 s make the 2 s.
    for (int frame = 0; frame < 100; ++frame)
        UpdateAllParticleEmitters();
    // Checked first, so that a nearly empty puff fails with a clear count and not just as an image
    // mismatch.
    ASSERT_GT(emitter->GetParticles().size(), 15u);
    ExpectMatchesGolden("LegacySmokePuff.png", RenderFrame());
}
