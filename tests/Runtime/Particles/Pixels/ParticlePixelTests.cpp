#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/support/PNGTestSupport.h"

namespace
{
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
    }

    void TearDown() override { TearDownForwardScene(); }

    // A stopped system on an object at the origin drawing the given particles with a shader of
    // vertex colour times the texture's first channel set (white: the colour alone).
    ParticleSystemRenderer& MakeSystem(const std::vector<ParticleSystemParticle>& particles)
    {
        Material* material = MaterialFromShader(
            "Shader \"ParticleColour\" { SubShader { Pass { Cull Off BindChannels { Bind \"vertex\", vertex Bind \"color\", color } } } }");
        GameObject& object = xformtest::MakeGameObject("particles");
        ParticleSystem& system = static_cast<ParticleSystem&>(xformtest::AddComponent(object, ParticleSystem::kClassID));
        system.GetSimulation().settings.playOnAwake = false;
        system.GetSimulation().emissionModule.rate.scalar = 0.0f;
        ParticleSystemRenderer& renderer = static_cast<ParticleSystemRenderer&>(xformtest::AddComponent(object, ParticleSystemRenderer::kClassID));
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
