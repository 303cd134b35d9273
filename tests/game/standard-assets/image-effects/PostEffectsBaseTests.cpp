// The post-effect base as the effects use it: the support check and what it records, the
// materials it makes and reuses, the switch-off paths with their messages, the virtual calls
// that reach an effect's overrides, and the border and quad drawing on the recording device.
#include <gtest/gtest.h>
#include "scripting/engine/RuntimeServices.h"
#include "tests/game/standard-assets/image-effects/EffectFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace imageeffectstest
{
using namespace StandardAssets;

class PostEffectsBaseTest : public ImageEffectTest
{
};

TEST_F(PostEffectsBaseTest, SupportCheckRecordsTheDeviceAndKeepsTheDepthBits)
{
    Blur* effect = AddEffect<Blur>();
    ASSERT_NE(nullptr, effect);
    EXPECT_TRUE(effect->isSupported);
    EXPECT_TRUE(effect->supportHDRTextures);

    // Below shader level 50 the compute-shader question is never asked.
    Support().halfFloat = false;
    Support().computeShaders = true;
    EXPECT_TRUE(effect->CheckSupportVirtual(false));
    EXPECT_FALSE(effect->supportHDRTextures);
    EXPECT_FALSE(effect->supportDX11);
    EXPECT_EQ(0, Log().computeQueries);
    Support().shaderLevel = 50;
    EXPECT_TRUE(effect->CheckSupportVirtual(false));
    EXPECT_TRUE(effect->supportDX11);
    EXPECT_EQ(1, Log().computeQueries);

    // The depth bit joins the bits the camera already had.
    m_Camera->set_depthTextureMode(2);
    EXPECT_TRUE(effect->CheckSupportVirtual(true));
    EXPECT_EQ(3, m_Camera->depthTextureMode());

    // Depth passes but half floats are missing: switched off. Without needHdr it passes.
    EXPECT_FALSE(effect->CheckSupportVirtual(true, true));
    EXPECT_FALSE(effect->isSupported);
    EXPECT_FALSE(effect->enabled());
    effect->set_enabled(true);
    EXPECT_TRUE(effect->isSupported) << "OnEnable sets it again";
    EXPECT_TRUE(effect->CheckSupportVirtual(true, false));

    const struct
    {
        bool imageEffects, renderTextures, depth;
        bool needDepth, answer;
    } cases[] = {{false, true, true, false, false}, {true, false, true, false, false}, {true, true, false, true, false}, {true, true, false, false, true}};
    for (const auto& c : cases)
    {
        effect->set_enabled(true);
        Support().imageEffects = c.imageEffects;
        Support().renderTextures = c.renderTextures;
        Support().depthTextures = c.depth;
        EXPECT_EQ(c.answer, effect->CheckSupportVirtual(c.needDepth));
        EXPECT_EQ(c.answer, effect->isSupported);
        EXPECT_EQ(c.answer, effect->enabled());
    }
}

TEST_F(PostEffectsBaseTest, MaterialsAreMadeOncePerShaderAndAMissingShaderSwitchesOff)
{
    Blur* effect = AddEffect<Blur>();
    KE::Shader* a = MakeShader("A");
    KE::Shader* b = MakeShader("B");
    KE::Material* first = effect->CheckShaderAndCreateMaterialVirtual(a, nullptr);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(KE::HideFlags_DontSave, first->hideFlags());
    EXPECT_EQ(first, effect->CheckShaderAndCreateMaterialVirtual(a, first));
    KE::Material* other = effect->CheckShaderAndCreateMaterialVirtual(b, first);
    EXPECT_NE(first, other);
    EXPECT_TRUE(KE::Alive(first)) << "the old material is not destroyed here";
    EXPECT_EQ(other, effect->CreateMaterialVirtual(b, other));

    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, effect->CreateMaterialVirtual(nullptr, nullptr));
        EXPECT_TRUE(console.Contains("Missing shader in ")) << console.Text();
        EXPECT_TRUE(effect->enabled());
    }
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, effect->CheckShaderAndCreateMaterialVirtual(nullptr, first));
        EXPECT_TRUE(console.Contains("Missing shader in Effect Camera")) << console.Text();
        EXPECT_FALSE(effect->enabled());
        EXPECT_TRUE(effect->isSupported);
    }
    {
        ConsoleCapture console;
        EXPECT_FALSE(effect->CheckShader(a)) << "false for a supported shader too";
        EXPECT_TRUE(console.Contains("The shader Test/A")) << console.Text();
    }
    KE::Object::DestroyImmediate(first);
    KE::Object::DestroyImmediate(other);
}

// The base's own calls go through the virtual table: Start reaches the effect's CheckResources,
// which here finds no shader and switches the effect off; the base's CheckResources warns.
TEST_F(PostEffectsBaseTest, StartReachesTheEffectsCheckResources)
{
    Blur* effect = AddEffect<Blur>();
    {
        ConsoleCapture console;
        effect->PostEffectsBase::Start();
        EXPECT_TRUE(console.Contains("Missing shader in ")) << console.Text();
        EXPECT_FALSE(console.Contains("should be overwritten")) << console.Text();
        EXPECT_FALSE(effect->enabled());
    }
    {
        ConsoleCapture console;
        EXPECT_TRUE(effect->PostEffectsBase::CheckResources());
        EXPECT_TRUE(console.Contains("CheckResources () for Effect Camera")) << console.Text();
    }
    {
        ConsoleCapture console;
        effect->ReportAutoDisableVirtual();
        EXPECT_TRUE(console.Contains("The image effect Effect Camera")) << console.Text();
    }
}

TEST_F(PostEffectsBaseTest, BorderDrawsFourStripsPerPassAndTheQuadItsCorners)
{
    KE::Shader* twoPasses = MakeShader("Two", 2);
    KE::Material* material = KE::Material::New(twoPasses);
    m_Made.push_back(material);
    KE::RenderTexture* target = MakeTexture(1, 1);
    m_Device.ClearCalls();
    PostEffectsHelper::DrawBorder(target, material);
    EXPECT_EQ(2, m_Device.CountCalls("ImmediateBegin"));
    EXPECT_EQ(2 * 16, m_Device.CountCalls("ImmediateVertex"));

    KE::Shader* none = MakeShader("None", 0);
    KE::Material* empty = KE::Material::New(none);
    m_Made.push_back(empty);
    m_Device.ClearCalls();
    PostEffectsHelper::DrawBorder(target, empty);
    EXPECT_EQ(0, m_Device.CountCalls("ImmediateBegin"));

    m_Device.ClearCalls();
    PostEffectsHelper::DrawLowLevelQuad(1.0f, 0.0f, 0.0f, 1.0f, target, target, material);
    EXPECT_EQ(2, m_Device.CountCalls("ImmediateBegin"));
    EXPECT_EQ(2 * 4, m_Device.CountCalls("ImmediateVertex"));
}
} // namespace imageeffectstest
