// A flat terrain seen straight down through an orthographic camera on the OpenGL ES 3.0 device
// (Mesa, headless): splats of distinct colours painted in known regions of the alpha map, drawn
// with the splat passes (the built-in ones and a test template's) and with the base map, whose
// test shader halves the colour so that the pixels tell which of the two drew them; and the
// terrain demo through the player against its golden image.
#include <gtest/gtest.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainInstance.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/support/BundledData.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"
#include "tests/tools/mkdata/DemoDataFolders.h"

namespace
{
const char* const kVertex = R"(in highp vec4 _glesVertex;
in highp vec4 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 v_uv;
void main() { gl_Position = glstate_matrix_mvp * _glesVertex; v_uv = _glesMultiTexCoord0.xy; }
)";

// One unlit GLSL ES 3.00 pass whose fragment stage writes `colour`.
std::string UnlitShader(const char* name, const char* tagsAndDependencies, const char* samplers, const char* colour)
{
    return std::string("Shader \"") + name + "\" { " + tagsAndDependencies + " SubShader { Tags { \"SplatCount\"=\"4\" } Pass { Cull Off " +
           "Program \"vp\" { SubProgram \"gles3\" { \"!!GLES3#version 300 es\n#ifdef VERTEX\n" + kVertex +
           "#endif\n#ifdef FRAGMENT\nout highp vec4 _glesFragColor;\nin highp vec2 v_uv;\n" + samplers +
           "void main() { _glesFragColor = " + colour + "; }\n#endif\n\" } } } } }";
}

std::string BuiltinShaderSource(const char* file)
{
    std::ifstream in(std::string(SourceRootFolder()) + "/data/builtin/" + file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using Colour = std::array<int, 3>;

// Which splat paints an alpha-map texel (the map is 64 x 64, the view's 64 x 64 pixels match it).
using Painter = std::function<int(int x, int y)>;

// The two halves: splat 0 left, splat 1 right.
int Halves(int x, int)
{
    return x < 32 ? 0 : 1;
}
// The four quadrants: splat 0 bottom left, 1 bottom right, 2 top left, 3 top right.
int Quadrants(int x, int y)
{
    return (x < 32 ? 0 : 1) + (y < 32 ? 0 : 2);
}

// The clear colour: none of the splats' colours.
const Colour kBackground = {64, 64, 64};

// A case: the splats' colours, where the alpha map paints each, and what draws the terrain.
struct PaintCase
{
    const char* name;
    std::vector<Colour> splats;
    Painter painter;
    bool builtinPasses; // the built-in splat passes (no template) or the test template's
    bool baseMap;       // base-map distance 0 (the base map draws) or far (the splat passes draw)
};

void PrintTo(const PaintCase& c, std::ostream* out)
{
    *out << c.name;
}

class TerrainPixelTest : public GLESForwardFixture
{
protected:
    void SetUp() override
    {
        TerrainData::RegisterClass();
        Texture2D::RegisterClass();
        ASSERT_NO_FATAL_FAILURE(SetUpForwardScene(ColorRGBA(kBackground[0] / 255.0f, kBackground[1] / 255.0f, kBackground[2] / 255.0f, 1.0f)));
        InitializeTerrainManager();
        m_Mapper = static_cast<ScriptMapper*>(CreateObjectByClassId(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kScriptMapper, m_Mapper);
        // The base map's test shader writes alpha 0.5, the splat passes 1: the alpha tells which drew.
        AddShader(UnlitShader("Test/Terrain BaseMap", "", "uniform sampler2D _MainTex;\n", "vec4(texture(_MainTex, v_uv).rgb, 0.5)"));
        Shader* first = AddShader(UnlitShader(
            "Test/Terrain Splat",
            "Properties { _Control (\"Control\", 2D) = \"black\" {} _Splat0 (\"0\", 2D) = \"black\" {} _Splat1 (\"1\", 2D) = \"black\" {} "
            "_Splat2 (\"2\", 2D) = \"black\" {} _Splat3 (\"3\", 2D) = \"black\" {} } "
            "Dependency \"AddPassShader\" = \"Test/Terrain Splat\" Dependency \"BaseMapShader\" = \"Test/Terrain BaseMap\"",
            "uniform sampler2D _Control;\nuniform sampler2D _Splat0;\nuniform sampler2D _Splat1;\nuniform sampler2D _Splat2;\nuniform sampler2D _Splat3;\n",
            "vec4(texture(_Control, v_uv).r * texture(_Splat0, v_uv).rgb + texture(_Control, v_uv).g * texture(_Splat1, v_uv).rgb"
            " + texture(_Control, v_uv).b * texture(_Splat2, v_uv).rgb + texture(_Control, v_uv).a * texture(_Splat3, v_uv).rgb, 1.0)"));
        m_Template = Material::CreateMaterial(*first, 0);
        AddShader(BuiltinShaderSource("TerrainSplatmap-AddPass.shader"));
        AddShader(BuiltinShaderSource("TerrainSplatmap-FirstPass.shader"));
        AddShader(BuiltinShaderSource("Diffuse.shader"));

        // The camera 10 above the terrain's centre, looking straight down: +X to the right, +Z up.
        Transform* camera = m_Camera->GetGameObject()->GetTransform();
        camera->SetPosition(Vector3f(0, 10, 0));
        camera->SetLocalRotation(EulerToQuaternion(Vector3f(1.5707964f, 0, 0)));
    }
    void TearDown() override
    {
        delete m_Terrain;
        SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
        CleanupTerrainManager();
        TearDownForwardScene();
    }
    Shader* AddShader(const std::string& text)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        {
            ConsoleCapture quiet; // a dependency on a shader not added yet is reported at parse time
            shader->SetScript(EngineString(text.c_str()));
        }
        EXPECT_TRUE(shader->IsSupported()) << text;
        m_Mapper->GetShaders().Add(shader->GetInstanceID(), EngineString(shader->GetName()));
        m_Mapper->GetShaders().RebuildNameIndex();
        return shader;
    }
    // A size x size RGBA32 texture of f(x, y) (rows along Z), sampled nearest.
    Texture2D* MakeTexture(int size, const std::function<ColorRGBA32(int, int)>& f)
    {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
        texture->ResetFields();
        texture->SetIsReadable(true);
        texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const ColorRGBA32 c = f(x, y);
                std::memcpy(texture->GetRawImageData() + 4 * (y * size + x), &c, 4);
            }
        texture->SetFilterMode(kTexFilterNearest);
        texture->SetWrapMode(kTexWrapClamp);
        texture->AwakeAfterLoad(kDidLoadFromSerializedCopy);
        return texture;
    }

    // A flat 129 x 129 terrain over [-1, 1] in X and Z painted as the case says.
    void MakeTerrain(const PaintCase& c)
    {
        TerrainData* data = static_cast<TerrainData*>(CreateObjectByClassId(kClassID_TerrainData, 0, kMemTerrain, kCreateObjectDefault));
        data->GetHeightmap().Create(3, Vector3f(2.0f / 128.0f, 1.0f, 2.0f / 128.0f));
        SplatDatabase& splats = data->GetSplatDatabase();
        splats.SetAlphamapResolution(64);
        splats.SetBaseMapResolution(64);
        for (const Colour& colour : c.splats)
        {
            SplatPrototype splat;
            const ColorRGBA32 solid{uint8_t(colour[0]), uint8_t(colour[1]), uint8_t(colour[2]), 255};
            splat.texture = PPtr<Texture2D>(MakeTexture(4, [solid](int, int) { return solid; }));
            splats.GetSplatPrototypes().push_back(splat);
        }
        const Painter painter = c.painter;
        for (int map = 0; map < int(c.splats.size() + 3) / 4; ++map)
            splats.GetAlphaTextures().push_back(PPtr<Texture2D>(MakeTexture(64, [painter, map](int x, int y) {
                uint8_t weights[4] = {0, 0, 0, 0};
                const int channel = painter(x, y) - 4 * map;
                if (channel >= 0 && channel < 4)
                    weights[channel] = 255;
                return ColorRGBA32(weights[0], weights[1], weights[2], weights[3]);
            })));
        data->AwakeAfterLoad(kDidLoadFromDisk);

        GameObject& gameObject = xformtest::MakeGameObject("terrain");
        gameObject.GetTransform()->SetPosition(Vector3f(-1, 0, -1));
        m_Terrain = new TerrainInstance(&gameObject);
        m_Terrain->SetTerrainData(data);
        m_Terrain->SetMaterialTemplate(c.builtinPasses ? nullptr : m_Template);
        m_Terrain->SetBasemapDistance(c.baseMap ? 0.0f : 1e6f);
        m_Terrain->OnEnable();
    }

    // Every pixel outside the 2-pixel seams round the painted regions' borders (the middle
    // column and row) has its splat's colour within 2/255 and the alpha of what drew it.
    void ExpectPainted(const PaintCase& c)
    {
        GetCameraManager().RenderOffscreenCameras();
        const std::vector<uint8_t> image = ReadTarget();
        const int alpha = c.baseMap ? 128 : 255;
        int wrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                if ((x >= 30 && x < 34) || (y >= 30 && y < 34))
                    continue;
                const uint8_t* p = PixelAt(image, x, y);
                const Colour& expected = c.splats[size_t(c.painter(x, y))];
                bool off = std::abs(p[3] - alpha) > 2;
                for (int k = 0; k < 3; ++k)
                    off = off || std::abs(p[k] - expected[size_t(k)]) > 2;
                if (off && wrong++ < 3)
                    ADD_FAILURE() << c.name << ": pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << ","
                                  << int(p[3]) << ", expected " << expected[0] << "," << expected[1] << "," << expected[2] << "," << alpha;
            }
        EXPECT_EQ(0, wrong) << c.name;
    }

    ScriptMapper* m_Mapper = nullptr;
    Material* m_Template = nullptr;
    TerrainInstance* m_Terrain = nullptr;
};

const Colour kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kBlue = {0, 0, 255}, kYellow = {255, 255, 0};

class TerrainPaintTest : public TerrainPixelTest, public ::testing::WithParamInterface<PaintCase>
{
};

TEST_P(TerrainPaintTest, EachRegionShowsItsSplat)
{
    MakeTerrain(GetParam());
    ExpectPainted(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerrainPaintTest,
    ::testing::Values(PaintCase{"red left, green right, test splat pass", {kRed, kGreen}, Halves, false, false},
                      PaintCase{"red left, green right, test base map", {kRed, kGreen}, Halves, false, true},
                      PaintCase{"four quadrants, test splat pass", {kRed, kGreen, kBlue, kYellow}, Quadrants, false, false},
                      PaintCase{"four quadrants, test base map", {kRed, kGreen, kBlue, kYellow}, Quadrants, false, true},
                      PaintCase{"four quadrants, built-in splat pass", {kRed, kGreen, kBlue, kYellow}, Quadrants, true, false},
                      // Eight splats: the built-in add pass draws the second four onto the first.
                      PaintCase{"eight splats, built-in add pass",
                                {kRed, kGreen, kBlue, kYellow, {0, 255, 255}, {255, 0, 255}, {255, 255, 255}, {128, 64, 32}},
                                [](int x, int y) { return (x < 32 ? 0 : 1) + (y < 32 ? 0 : 2) + ((x / 8 + y / 8) % 2) * 4; }, true,
                                false}),
    [](const ::testing::TestParamInfo<PaintCase>& info) { return "Case" + std::to_string(info.index); });

// The pass materials of the built-in splat passes: one pass for no splats, one per four splats
// up to the 32 slots, each pass's "_Control" its alpha map (none past a short list), its splat
// slots the splats' textures; a template shader without "SplatCount" "4" gives one pass with
// only the base map.
TEST_F(TerrainPixelTest, PassMaterialsFollowTheSplatsUpToThe32Slots)
{
    const int control = FastPropertyName().Init("_Control"), mainTex = FastPropertyName().Init("_MainTex");
    const int splat1 = FastPropertyName().Init("_Splat1");
    Texture2D* solid = MakeTexture(4, [](int, int) { return ColorRGBA32(10, 20, 30, 255); });
    Material* untagged = Material::CreateMaterial(*m_Mapper->FindShader(EngineString("Diffuse")), 0);
    const struct
    {
        int splats, alphaMaps; // alpha maps kept after the awake (-1: all it made)
        bool untaggedTemplate;
        int passes;
    } cases[] = {{0, -1, false, 1}, {1, -1, false, 1}, {4, -1, false, 1}, {5, -1, false, 2}, {6, 1, false, 2}, {130, -1, false, 32}, {8, -1, true, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.splats);
        TerrainData* data = static_cast<TerrainData*>(CreateObjectByClassId(kClassID_TerrainData, 0, kMemTerrain, kCreateObjectDefault));
        data->GetHeightmap().Create(0, Vector3f(1, 1, 1));
        SplatDatabase& splats = data->GetSplatDatabase();
        splats.SetAlphamapResolution(4);
        splats.SetBaseMapResolution(4);
        for (int i = 0; i < c.splats; ++i)
        {
            SplatPrototype splat;
            splat.texture = PPtr<Texture2D>(i == 1 ? solid : nullptr);
            splat.tileSize = Vector2f(4, 8);
            splats.GetSplatPrototypes().push_back(splat);
        }
        {
            ConsoleCapture quiet; // null splat textures are reported
            data->AwakeAfterLoad(kDidLoadFromDisk);
        }
        if (c.alphaMaps >= 0)
            splats.GetAlphaTextures().resize(size_t(c.alphaMaps));
        SplatMaterials materials(data->GetInstanceID());
        int passes = 0;
        Material** slots = materials.GetSplatMaterials(c.untaggedTemplate ? untagged : nullptr, passes);
        EXPECT_EQ(c.passes, passes);
        for (int p = 0; p < passes; ++p)
        {
            ASSERT_NE(nullptr, slots[p]) << p;
            if (c.untaggedTemplate)
            {
                EXPECT_EQ(splats.GetBaseMap(), slots[p]->GetTexture(mainTex));
                continue;
            }
            EXPECT_EQ(static_cast<Texture*>(splats.GetAlphaTexture(p)), slots[p]->GetTexture(control)) << p;
        }
        if (c.splats >= 2 && !c.untaggedTemplate)
        {
            EXPECT_EQ(static_cast<Texture*>(solid), slots[0]->GetTexture(splat1));
        }
        if (c.alphaMaps >= 0)
        {
            EXPECT_EQ(nullptr, slots[1]->GetTexture(control));
        }
        Material* baseMap = materials.GetBaseMapMaterial(nullptr);
        ASSERT_NE(nullptr, baseMap);
        EXPECT_EQ(static_cast<Texture*>(splats.GetBaseMap()), baseMap->GetTexture(mainTex));
        materials.Cleanup();
        DeleteObject(data);
    }
}

// The player's screenshots of the terrain demo (its level loaded on the loading thread, so the
// base map is made there and the splat passes draw the loaded textures), seen from its edge with
// grass and near trees drawn as meshes and far ones as billboards, against the golden images: at
// frame 3 (the first imposters) and frame 20 (the camera still for 16 frames, the imposters
// rendered into their high-quality texture).
TEST(TerrainDemo, ThePlayersScreenshotsMatchTheirGoldenImages)
{
    const struct
    {
        int frame;
        const char* golden;
    } shots[] = {{3, "TerrainDemo.png"}, {20, "TerrainDemoStill.png"}};
    for (const auto& c : shots)
    {
        SCOPED_TRACE(c.golden);
        const std::string shot = "/tmp/kyrel-terrain-" + std::to_string(getpid()) + ".png";
        const PlayerRunResult run = RunPlayerProgram("-data " + DemoDataFolder("terrain-demo") + " -api gles3 -frames " + std::to_string(c.frame) +
                                                     " -screenshot " + shot);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(ReadPNGBottomUp(shot, 640, 480, rgba));
        remove(shot.c_str());
        // The player's file is opaque RGB: the golden is compared with alpha 255 throughout.
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255;
        ExpectMatchesGolden(c.golden, rgba, 640, 480, 3, 10);
    }
}
} // namespace
