/*
 * Checks what the render settings, the lightmap setup and the light list hand on, using a
 * recording graphics device. The fixture makes that device current and creates a fresh settings
 * object; tests set fields, call an apply step, then read built-in shader parameters or recorded
 * calls. Device, keyword set, scene fog mode and module hooks are process-wide, so teardown puts
 * them back. The light list test needs none of this and stands alone.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Rendering/Interface/RenderingServices.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/TexEnv.h"
#include "tests/support/RecordingGfxDevice.h"
#include "tests/support/TextureTestSupport.h"
#include "tests/support/TransformTestSupport.h"

namespace
{
Vector4f BuiltinVector(const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindBuiltinVectorParam(name, index)) << name;
    return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index);
}

// A slot with no bound texture environment yields a default TextureID, so a missing binding shows
// as a failed comparison, not a null access.
TextureID BuiltinTexture(const char* name)
{
    int index = -1;
    EXPECT_TRUE(FindBuiltinTexEnvParam(name, index)) << name;
    Tintforge::TexEnv* texEnv = GetGfxDevice().GetBuiltinParamValues().texEnvs[index];
    return texEnv != nullptr ? texEnv->GetTextureID() : TextureID();
}

class RenderSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The initialiser of a static local runs once per process, so classes are registered and
        // their tables built for the first test only.
        static const bool registered = [] {
            xformtest::EnsureTransformTestEnvironment();
            Texture::RegisterClass();
            Texture2D::RegisterClass();
            RenderSettings::RegisterClass();
            BuildClassTables();
            return true;
        }();
        (void)registered;
        m_PreviousDevice = GetGfxDevicePtr();
        SetGfxDevice(&device);
        GlobalKeywordSet.Reset();
        settings = static_cast<RenderSettings*>(CreateObjectByClassId(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        settings->ResetFields();
    }

    // The settings object goes while the recording device is still current. The old device is put
    // back before the fixture destroys its device member, or the global pointer would dangle.
    void TearDown() override
    {
        DeleteObject(settings);
        SetSceneFogMode(0);
        // Drops any hook a test installed, such as the built-in texture lookup.
        GetRenderingModules() = RenderingModules();
        GlobalKeywordSet.Reset();
        SetGfxDevice(m_PreviousDevice);
    }

    RecordingGfxDevice device;
    GfxDevice* m_PreviousDevice = nullptr;
    RenderSettings* settings = nullptr;
};

TEST_F(RenderSettingsTest, FogReachesTheDeviceAndTheShaderFogMode)
{
    struct Case
    {
        bool fog;
        int mode;
        int currentMode;
        float start, end, density;
    };
    // Fog on with mode 0 is fog off.
    const Case cases[] = {
        {false, 3, 0, 10000.0f, 20000.0f, 0.0f},
        {true, 0, 0, 10000.0f, 20000.0f, 0.0f},
        {true, 1, 1, 5.0f, 50.0f, 0.25f},
        {true, 3, 3, 5.0f, 50.0f, 0.25f},
    };
    // Each row stores the same start 5, end 50 and density 0.25, so the rows with fog off show
    // that the device gets 10000, 20000 and 0 in their place.
    for (const Case& c : cases)
    {
        settings->SetUseFog(c.fog);
        settings->SetFogMode(c.mode);
        settings->SetLinearFogStart(5.0f);
        settings->SetLinearFogEnd(50.0f);
        settings->SetFogDensity(0.25f);
        settings->SetFogColor(ColorRGBA(0.5f, 0.25f, 1.0f, 0.5f));
        settings->ApplyFog();
        EXPECT_EQ(c.currentMode, GetSceneFogMode()) << c.fog << c.mode;
        EXPECT_EQ(Vector4f(c.start, c.start, c.start, c.start), BuiltinVector("kyrel_FogStart"));
        EXPECT_EQ(Vector4f(c.end, c.end, c.end, c.end), BuiltinVector("kyrel_FogEnd"));
        EXPECT_EQ(Vector4f(c.density, c.density, c.density, c.density), BuiltinVector("kyrel_FogDensity"));
        // A gamma project passes the colour on unconverted.
        EXPECT_EQ(Vector4f(0.5f, 0.25f, 1.0f, 0.5f), BuiltinVector("kyrel_FogColor"));
    }
}

// Ambient is halved, alpha included: white stays 1 under the sRGB curve and arrives as 0.5. Fog
// colour is converted without halving and keeps its alpha.
TEST_F(RenderSettingsTest, ColoursAreLinearisedInALinearProjectAlphaNever)
{
    settings->SetAmbientLight(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    settings->SetFogColor(ColorRGBA(0.5f, 0.04f, 1.0f, 0.5f));
    {
        ScopedColorSpace linear(1);
        device.ClearCalls();
        settings->SetupAmbient();
        settings->ApplyFog();
        EXPECT_EQ(std::vector<std::string>{"SetAmbient((0.5, 0.5, 0.5, 0.5))"}, device.CallsNamed("SetAmbient"));
        const Vector4f fog = BuiltinVector("kyrel_FogColor");
        // Red 0.5 takes the power part of the sRGB curve: ((0.5 + 0.055) / 1.055) ^ 2.4 is about
        // 0.21404. Green 0.04 lies below the 0.04045 threshold, so it takes the straight part, a
        // division by 12.92.
        EXPECT_NEAR(0.2140411f, fog.x, 1e-5f);
        EXPECT_NEAR(0.04f / 12.92f, fog.y, 1e-7f);
        EXPECT_FLOAT_EQ(1.0f, fog.z);
        EXPECT_FLOAT_EQ(0.5f, fog.w);
    }
    ScopedColorSpace gamma(0);
    settings->SetAmbientLight(ColorRGBA(0.2f, 0.4f, 0.6f, 1.0f));
    device.ClearCalls();
    settings->SetupAmbient();
    EXPECT_EQ(std::vector<std::string>{"SetAmbient((0.1, 0.2, 0.3, 0.5))"}, device.CallsNamed("SetAmbient"));
}

TEST_F(RenderSettingsTest, FogFactorAndClamps)
{
    settings->SetUseFog(false);
    EXPECT_EQ(0.0f, settings->CalcFogFactor(1000.0f));
    settings->SetUseFog(true);
    settings->SetFogDensity(0.01f);
    // Density 0.01 times distance 100 gives the exponent -1, so the factor is 1 - 1/e, about
    // 0.632.
    EXPECT_NEAR(1.0f - std::exp(-1.0f), settings->CalcFogFactor(100.0f), 1e-6f);

    // CheckConsistency pulls stored values back into range: density 3 is capped at 1, halo
    // strength -1 raised to 0.
    settings->SetFogDensity(3.0f);
    settings->SetHaloStrength(-1.0f);
    settings->CheckConsistency();
    EXPECT_EQ(1.0f, settings->GetFogDensity());
    EXPECT_EQ(0.0f, settings->GetHaloStrength());
}

TEST_F(RenderSettingsTest, AwakeTurnsFixedFunctionLightsOffAndAppliesFog)
{
    settings->SetUseFog(true);
    settings->SetFogMode(2);
    settings->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(std::vector<std::string>{"DisableLights(0)"}, device.CallsNamed("DisableLights"));
    EXPECT_EQ(2, GetSceneFogMode());
}

TEST_F(RenderSettingsTest, LightmapKeywordsAndTextures)
{
    const int lightmapOff = GetLightmapKeyword(0), lightmapOn = GetLightmapKeyword(1);
    const int dirOff = GetLightmapKeyword(2), dirOn = GetLightmapKeyword(3);
    LightmapTextureIDs lightmaps[2];
    lightmaps[0].first = TextureID(11);
    lightmaps[0].second = TextureID(12);
    lightmaps[0].third = TextureID(13);
    lightmaps[1].first = TextureID(0); // no first texture: not usable
    LightmapStateSource source;
    source.lightmaps = lightmaps;
    source.lightmapCount = 2;
    struct Case
    {
        int index;
        int mode;
        bool lit;
        int onKeyword, onDir;
    };
    // Index 0 is usable, index 1 has a zero first texture, and 255 lies past the count of 2. Mode
    // 2 turns on dirOn only when the lightmap is usable, so the last two rows expect both off
    // keywords.
    const Case cases[] = {
        {0, 0, true, lightmapOn, dirOff},
        {0, 2, true, lightmapOn, dirOn},
        {1, 2, false, lightmapOff, dirOff},
        {255, 2, false, lightmapOff, dirOff},
    };
    for (const Case& c : cases)
    {
        source.lightmapsMode = c.mode;
        GlobalKeywordSet.Reset();
        EXPECT_EQ(c.lit, SetupLightmapState(source, c.index, Vector4f(2, 3, 0.25f, 0.5f), false)) << c.index;
        // Exactly one keyword of each pair must be on, so the ones that stay off are checked too.
        for (int keyword : {lightmapOff, lightmapOn, dirOff, dirOn})
            EXPECT_EQ(keyword == c.onKeyword || keyword == c.onDir, GlobalKeywordSet.IsEnabled(keyword)) << c.index << " " << keyword;
    }
    EXPECT_EQ(Vector4f(2, 3, 0.25f, 0.5f), BuiltinVector("kyrel_LightmapST"));
}

TEST_F(RenderSettingsTest, MissingIndirectLightmapBindsTheBlackTexture)
{
    static Texture* black = nullptr;
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, texture);
    // A zero ID would equal a default TextureID, and the indirect comparison below could then pass
    // with nothing bound.
    ASSERT_NE(0u, texture->GetTextureID().m_ID);
    black = texture;
    GetRenderingModules().getBuiltinTexture = [](BuiltinRenderingTexture which) { return which == kBuiltinBlackTexture ? black : nullptr; };
    LightmapTextureIDs lightmap;
    lightmap.first = TextureID(21);
    lightmap.third = TextureID(23);
    LightmapStateSource source;
    source.lightmaps = &lightmap;
    source.lightmapCount = 1;
    EXPECT_TRUE(SetupLightmapState(source, 0, Vector4f(2, 3, 4, 5), true));
    EXPECT_EQ(TextureID(21), BuiltinTexture("kyrel_Lightmap"));
    EXPECT_EQ(texture->GetTextureID(), BuiltinTexture("kyrel_LightmapInd"));
    EXPECT_EQ(TextureID(23), BuiltinTexture("kyrel_LightmapThird"));
    int matrixIndex = -1;
    ASSERT_TRUE(FindBuiltinMatrixParam("kyrel_LightmapMatrix", matrixIndex));
    const Matrix4x4f& m = GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(matrixIndex);
    // The vector (2, 3, 4, 5) arrives as a matrix: 2 and 3 scale on the diagonal, 4 and 5
    // translate in column 3.
    EXPECT_EQ(2.0f, m.Get(0, 0));
    EXPECT_EQ(3.0f, m.Get(1, 1));
    EXPECT_EQ(4.0f, m.Get(0, 3));
    EXPECT_EQ(5.0f, m.Get(1, 3));
    EXPECT_EQ(1.0f, m.Get(2, 2));
    // The hook stays installed until TearDown, so black is cleared to keep it from returning a
    // deleted texture.
    DeleteObject(texture);
    black = nullptr;
}

TEST_F(RenderSettingsTest, SerializedFormKeepsItsFieldOrderAndTheOldAmbientName)
{
    settings->SetUseFog(true);
    settings->SetFogMode(1);
    settings->SetFogColor(ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f));
    settings->SetAmbientLight(ColorRGBA(0.9f, 0.8f, 0.7f, 1.0f));
    settings->SetFlareFadeSpeed(6.0f);
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(*settings);
    RenderSettings* copy = static_cast<RenderSettings*>(CreateObjectByClassId(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    xformtest::ReadObjectBytes(*copy, bytes);
    EXPECT_TRUE(copy->GetUseFog());
    EXPECT_EQ(1, copy->GetFogMode());
    EXPECT_EQ(ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f), copy->GetFogColor());
    EXPECT_EQ(ColorRGBA(0.9f, 0.8f, 0.7f, 1.0f), copy->GetAmbientLight());
    EXPECT_EQ(6.0f, copy->GetFlareFadeSpeed());
    DeleteObject(copy);

    TypeTree tree;
    xformtest::BuildTypeTree(*settings, tree);
    // Order and type names are part of the serialized form, so a reordered, renamed or retyped
    // field fails here.
    const std::vector<std::string> expected = {
        "m_Fog:bool", "m_FogColor:ColorRGBA", "m_FogMode:int", "m_FogDensity:float", "m_LinearFogStart:float",
        "m_LinearFogEnd:float", "m_AmbientLight:ColorRGBA", "m_SkyboxMaterial:PPtr<Material>", "m_HaloStrength:float",
        "m_FlareStrength:float", "m_FlareFadeSpeed:float", "m_HaloTexture:PPtr<Texture2D>", "m_SpotCookie:PPtr<Texture2D>"};
    EXPECT_EQ(expected, xformtest::ChildFields(tree));
    EXPECT_EQ(std::string("RenderSettings"), tree.m_Type.c_str());
    RenderSettings::InitializeClass();
    EXPECT_NE(nullptr, GetFieldRenames("RenderSettings", "m_AmbientLight"));
    // Asserted non-null first, so the null check after CleanupClass shows that the cleanup removed
    // the manager.
    ASSERT_NE(nullptr, GetLightManagerPtr());
    RenderSettings::CleanupClass();
    EXPECT_EQ(nullptr, GetLightManagerPtr());
}

TEST(LightManagerTest, KeepsLightsInAddOrderAndUnlinksOnDestruction)
{
    // Declared outside the inner block so the nodes outlive the manager and can be inspected
    // afterwards.
    LightListNode a, b, c;
    {
        LightManager manager;
        manager.AddLight(a);
        manager.AddLight(b);
        manager.AddLight(c);
        manager.AddLight(a); // again: moves to the end
        std::vector<LightListNode*> order;
        for (LightListNode* n = manager.First(); n != manager.End(); n = n->next)
            order.push_back(n);
        EXPECT_EQ((std::vector<LightListNode*>{&b, &c, &a}), order);
        manager.RemoveLight(c);
        // Removing the same node twice changes nothing more: three nodes less one leaves a count
        // of 2.
        manager.RemoveLight(c);
        EXPECT_FALSE(c.IsInList());
        EXPECT_EQ(2, manager.GetLightCount());
    }
    // a and b were still linked when the manager went out of scope, so its destructor has to clear
    // their links.
    EXPECT_EQ(nullptr, a.next);
    EXPECT_EQ(nullptr, b.previous);
}
} // namespace
