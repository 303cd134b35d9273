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
#include "Runtime/Rendering/Flare.h"
#include "Runtime/Rendering/Halo.h"
#include "Runtime/Rendering/Projector.h"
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

// White fading to black at the rim, in every channel.
void EffectPixelFillDisc(uint8_t* p, int x, int y, int, int)
{
    p[0] = p[1] = p[2] = p[3] = BuiltinTexturePixels::HaloFalloff(x, y);
}

class EffectPixelTest : public GLESForwardFixture
{
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            Texture2D::RegisterClass();
            SetClassCallbacks(HaloManager::kClassID, &HaloManager::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Flare::kClassID, &Flare::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(LensFlare::kClassID, &LensFlare::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(FlareLayer::kClassID, &FlareLayer::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(LineRenderer::kClassID, &LineRenderer::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Projector::kClassID, &Projector::RegisterClass, nullptr, nullptr, nullptr);
            return true;
        }();
        (void)registered;
        ASSERT_NO_FATAL_FAILURE(SetUpForwardScene(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)));
        BuildClassTables();
        LineRenderer::InitializeClass();
        // Installs the flare seams. Its message handler stays unbuilt: building the tables a
        // second time would keep only what was registered since the first build and leave the
        // mesh renderers without their handlers (the tests update flare records themselves).
        LensFlare::InitializeClass();
    }

    void TearDown() override
    {
        // The flare manager is the process's: leave it without this test's records and camera.
        for (size_t i = 0; i < GetFlareManager().GetRecords().size(); i++)
            GetFlareManager().RemoveFlare(int(i));
        if (m_Camera != nullptr)
            GetFlareManager().RemoveCamera(*m_Camera);
        SetManagerByIndex(ManagerContext::kHaloManager, nullptr);
        SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
        TearDownForwardScene();
    }

    // A script mapper answering the built-in shader of the file under its name.
    void MapBuiltinShader(const char* file, const char* name)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        if (mapper == nullptr)
        {
            mapper = static_cast<ScriptMapper*>(CreateObjectByClassId(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            SetManagerByIndex(ManagerContext::kScriptMapper, mapper);
        }
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(EngineString(EffectPixelBuiltinShader(file).c_str()));
        EXPECT_TRUE(shader->IsSupported()) << file;
        mapper->GetShaders().Add(shader->GetInstanceID(), EngineString(name));
        mapper->GetShaders().RebuildNameIndex();
    }

    // The level's halo manager, the built-in halo shader behind the script mapper and the
    // built-in falloff as the global texture the render settings would set.
    HaloManager& StartHalos()
    {
        MapBuiltinShader("Internal-Halo.shader", "Hidden/Internal-Halo");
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

TEST_F(EffectPixelTest, LensFlareElementsOnTheLightAndMirrored)
{
    MapBuiltinShader("Internal-Flare.shader", "Hidden/Internal-Flare");
    xformtest::AddComponent(*m_Camera->GetGameObject(), FlareLayer::kClassID);
    Flare* flare = static_cast<Flare*>(CreateObjectByClassId(Flare::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    flare->ResetFields();
    flare->SetTexture(BuildBuiltinTexture2D(64, 64, kTexFormatRGBA32, &EffectPixelFillDisc, false));
    flare->SetTextureLayout(2); // the whole texture is the one image
    flare->SetUseFog(false);
    flare->GetElements().resize(2);
    // On the light in the light's colour; mirrored through the centre in a colour of its own.
    FlareElement& onLight = flare->GetElements()[0];
    onLight.m_Position = 0.0f;
    onLight.m_Size = 6.0f;
    onLight.m_Color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    FlareElement& mirrored = flare->GetElements()[1];
    mirrored.m_Position = 2.0f;
    mirrored.m_Size = 3.0f;
    mirrored.m_UseLightColor = false;
    mirrored.m_Color = ColorRGBA(0.2f, 0.4f, 1.0f, 1.0f);

    GameObject& object = xformtest::MakeGameObject("flare");
    object.GetTransform()->SetPosition(Vector3f(0.4f, 0.3f, 0.0f));
    LensFlare& lens = static_cast<LensFlare&>(xformtest::AddComponent(object, LensFlare::kClassID));
    lens.SetFlare(flare);
    lens.SetColor(ColorRGBA(1.0f, 0.6f, 0.2f, 1.0f));
    lens.UpdateRecord();
    // Fully faded in already: the frame's fade step is not what this image shows.
    const std::vector<float>* fades = GetFlareManager().GetFades(*m_Camera);
    ASSERT_NE(nullptr, fades);
    const_cast<std::vector<float>&>(*fades)[size_t(lens.GetHandle())] = 1.0f;

    const std::vector<uint8_t> image = RenderFrame();
    // The light's element centred on the light (x 0.4, y 0.3), the other on the far side.
    const uint8_t* onLightCentre = PixelAt(image, 32 + 13, 32 + 10);
    EXPECT_GT(onLightCentre[0], 200);
    EXPECT_NEAR(153, onLightCentre[1], 25);
    const uint8_t* mirroredCentre = PixelAt(image, 32 - 13, 32 - 10);
    EXPECT_GT(mirroredCentre[2], 200);
    EXPECT_LT(mirroredCentre[0], 80);
    EXPECT_EQ(0, PixelAt(image, 2, 60)[0]);
    ExpectMatchesGolden("LensFlareElements.png", image);
}

TEST_F(EffectPixelTest, ProjectorPaintsItsFrustumOntoAPlane)
{
    // A grey plane facing the camera (wound so: the projected pass culls back faces as the
    // receiver's own would); the projector looks at it from in front and paints the square it
    // covers with its texture coordinates (x red, y green), drawn over the plane.
    MeshObject("plane", MakeQuadMesh(1.0f, -1.0f, -1.0f, 1.0f), Unlit("(0.25,0.25,0.25,1)"));
    Material* projected = MaterialFromShader(R"(Shader "Projected" { SubShader { Pass {
    ZWrite Off
    Offset -1, -1
    Program "vp" { SubProgram "gles3" { "!!GLES3#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Projector;
uniform highp mat4 _ProjectorClip;
out highp vec4 v_uv;
out highp float v_clip;
void main() {
  gl_Position = glstate_matrix_mvp * _glesVertex;
  v_uv = _Projector * _glesVertex;
  v_clip = (_ProjectorClip * _glesVertex).x;
}
#endif
#ifdef FRAGMENT
in highp vec4 v_uv;
in highp float v_clip;
out highp vec4 _glesFragColor;
void main() {
  highp vec2 uv = v_uv.xy / v_uv.w;
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0 || v_clip < 0.0 || v_clip > 1.0)
    discard;
  _glesFragColor = vec4(uv, 0.0, 1.0);
}
#endif
" } }
} } })");
    GameObject& object = xformtest::MakeGameObject("projector");
    object.GetTransform()->SetPosition(Vector3f(0.2f, 0.1f, -4.0f));
    Projector& projector = static_cast<Projector&>(xformtest::AddComponent(object, Projector::kClassID));
    projector.SetOrthographic(true);
    projector.SetOrthographicSize(0.5f);
    projector.SetClipPlanes(0.1f, 10.0f);
    projector.SetMaterial(projected);

    const std::vector<uint8_t> image = RenderFrame();
    // The projected square spans x -0.3..0.7 and y -0.4..0.6 (pixels 22..54 and 19..51).
    const uint8_t* lowCorner = PixelAt(image, 24, 21);
    EXPECT_LT(lowCorner[0], 30);
    EXPECT_LT(lowCorner[1], 30);
    const uint8_t* highCorner = PixelAt(image, 52, 49);
    EXPECT_GT(highCorner[0], 225);
    EXPECT_GT(highCorner[1], 225);
    const uint8_t* middle = PixelAt(image, 38, 35);
    EXPECT_NEAR(128, middle[0], 12);
    EXPECT_NEAR(128, middle[1], 12);
    // Outside the square the plane keeps its grey.
    EXPECT_NEAR(64, PixelAt(image, 8, 8)[0], 3);
    EXPECT_NEAR(64, PixelAt(image, 60, 32)[1], 3);
    ExpectMatchesGolden("ProjectorOnPlane.png", image);
}
} // namespace
