#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Rendering/Halo.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/support/PNGTestSupport.h"

namespace
{
// The engine's built-in shader of that name, read from the source tree's data folder.
std::string EffectPixelBuiltinShader(const std::string& file)
{
    std::ifstream in(TestDataPath("../../data/builtin/" + file));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void EffectPixelFillHalo(uint8_t* p, int x, int y, int, int)
{
    p[0] = BuiltinTexturePixels::HaloFalloff(x, y);
}

class EffectPixelTest : public GLESForwardFixture
{
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            Texture2D::RegisterClass();
            SetClassCallbacks(HaloManager::kClassID, &HaloManager::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(LineRenderer::kClassID, &LineRenderer::RegisterClass, nullptr, nullptr, nullptr);
            return true;
        }();
        (void)registered;
        ASSERT_NO_FATAL_FAILURE(SetUpForwardScene(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)));
        BuildClassTables();
        LineRenderer::InitializeClass();
    }

    void TearDown() override
    {
        SetManagerByIndex(ManagerContext::kHaloManager, nullptr);
        SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
        TearDownForwardScene();
    }

    // The level's halo manager, the built-in halo shader behind the script mapper and the
    // built-in falloff as the global texture the render settings would set.
    HaloManager& StartHalos()
    {
        ScriptMapper* mapper = static_cast<ScriptMapper*>(CreateObjectByClassId(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kScriptMapper, mapper);
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(EngineString(EffectPixelBuiltinShader("Internal-Halo.shader").c_str()));
        EXPECT_TRUE(shader->IsSupported());
        mapper->GetShaders().Add(shader->GetInstanceID(), EngineString("Hidden/Internal-Halo"));
        mapper->GetShaders().RebuildNameIndex();
        Texture2D* falloff = BuildBuiltinTexture2D(64, 64, kTexFormatAlpha8, &EffectPixelFillHalo, false);
        FastPropertyName falloffName;
        SetGlobalTextureProperty(falloff, falloffName.Init("_HaloFalloff"));
        HaloManager* manager = static_cast<HaloManager*>(CreateObjectByClassId(HaloManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kHaloManager, manager);
        manager->AwakeAfterLoad(kDefaultAwake);
        return *manager;
    }
};

TEST_F(EffectPixelTest, HaloFallsOffFromItsCentre)
{
    HaloManager& halos = StartHalos();
    halos.UpdateHalo(halos.AddHalo(), Vector3f(0.0f, 0.0f, 0.0f), ColorRGBA32(240, 180, 90, 255), 0.8f, 1u);
    const std::vector<uint8_t> image = RenderFrame();
    // Full colour at the centre, nothing beyond the radius: a falloff, not a square.
    const uint8_t* centre = PixelAt(image, 32, 32);
    EXPECT_GT(centre[0], 200);
    EXPECT_GT(centre[1], 140);
    EXPECT_EQ(0, PixelAt(image, 32 + 27, 32)[0]);
    EXPECT_EQ(0, PixelAt(image, 32 + 20, 32 + 20)[0]);
    EXPECT_LT(PixelAt(image, 32 + 16, 32)[0], centre[0]);
    ExpectMatchesGolden("HaloFalloff.png", image);
}

TEST_F(EffectPixelTest, LineBandBendsAndBlendsItsColours)
{
    // Colours come from the band's vertices alone.
    Material* material = MaterialFromShader(
        "Shader \"VertexColour\" { SubShader { Pass { Cull Off BindChannels { Bind \"vertex\", vertex Bind \"color\", color } } } }");
    GameObject& object = xformtest::MakeGameObject("line");
    LineRenderer& line = static_cast<LineRenderer&>(xformtest::AddComponent(object, LineRenderer::kClassID));
    line.SetMaterialCount(1);
    line.SetMaterial(PPtr<Material>(material), 0);
    const Vector3f points[] = {{-0.8f, -0.5f, 0.0f}, {0.0f, 0.5f, 0.0f}, {0.8f, -0.5f, 0.0f}};
    line.SetPositions(points, 3);
    line.SetWidth(0.3f, 0.1f);
    line.SetColors(ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255));
    const std::vector<uint8_t> image = RenderFrame();
    // Red at the wide start, blue at the narrow end, the corner half way, nothing off the band.
    const uint8_t* start = PixelAt(image, 32 - 24, 32 - 16);
    EXPECT_GT(start[0], 200);
    EXPECT_LT(start[2], 60);
    const uint8_t* end = PixelAt(image, 32 + 24, 32 - 15);
    EXPECT_LT(end[0], 60);
    EXPECT_GT(end[2], 200);
    const uint8_t* corner = PixelAt(image, 32, 32 + 14);
    EXPECT_NEAR(128, corner[0], 30);
    EXPECT_NEAR(128, corner[2], 30);
    EXPECT_EQ(0, PixelAt(image, 32, 10)[0]);
    ExpectMatchesGolden("LineBand.png", image);
}
} // namespace
