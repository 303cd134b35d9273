// A flat terrain seen straight down through an orthographic camera on the OpenGL ES 3.0 device
// (Mesa, headless): a red and a green splat painted left and right, drawn with the splat pass
// and with the base map, through a material template of unlit test shaders.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainInstance.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"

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

class TerrainPixelTest : public GLESForwardFixture
{
protected:
    void SetUp() override
    {
        TerrainData::RegisterClass();
        Texture2D::RegisterClass();
        ASSERT_NO_FATAL_FAILURE(SetUpForwardScene(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f)));
        InitializeTerrainManager();
        m_Mapper = static_cast<ScriptMapper*>(CreateObjectByClassId(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kScriptMapper, m_Mapper);
        AddShader(UnlitShader("Test/Terrain BaseMap", "", "uniform sampler2D _MainTex;\n", "vec4(texture(_MainTex, v_uv).rgb, 1.0)"));
        Shader* first = AddShader(UnlitShader(
            "Test/Terrain Splat",
            "Properties { _Control (\"Control\", 2D) = \"black\" {} _Splat0 (\"0\", 2D) = \"black\" {} _Splat1 (\"1\", 2D) = \"black\" {} } "
            "Dependency \"AddPassShader\" = \"Test/Terrain Splat\" Dependency \"BaseMapShader\" = \"Test/Terrain BaseMap\"",
            "uniform sampler2D _Control;\nuniform sampler2D _Splat0;\nuniform sampler2D _Splat1;\n",
            "vec4(texture(_Control, v_uv).r * texture(_Splat0, v_uv).rgb + texture(_Control, v_uv).g * texture(_Splat1, v_uv).rgb, 1.0)"));
        m_Template = Material::CreateMaterial(*first, 0);

        // The camera 10 above the terrain's centre, looking straight down: +X to the right.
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
    Texture2D* Solid(ColorRGBA32 colour, int size)
    {
        Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
        texture->ResetFields();
        texture->SetIsReadable(true);
        texture->InitTexture(size, size, kTexFormatRGBA32, 0, 1);
        return Fill(texture, [colour](int, int) { return colour; });
    }
    template<class F>
    Texture2D* Fill(Texture2D* texture, F f)
    {
        const int size = texture->GetDataWidth();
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

    // A flat 129 x 129 terrain over [-1, 1] in X and Z, red splat left, green right.
    void MakeTerrain(float baseMapDistance)
    {
        TerrainData* data = static_cast<TerrainData*>(CreateObjectByClassId(kClassID_TerrainData, 0, kMemTerrain, kCreateObjectDefault));
        data->GetHeightmap().Create(3, Vector3f(2.0f / 128.0f, 1.0f, 2.0f / 128.0f));
        SplatDatabase& splats = data->GetSplatDatabase();
        splats.SetAlphamapResolution(64);
        splats.SetBaseMapResolution(64);
        SplatPrototype red, green;
        red.texture = PPtr<Texture2D>(Solid(ColorRGBA32(255, 0, 0, 255), 4));
        green.texture = PPtr<Texture2D>(Solid(ColorRGBA32(0, 255, 0, 255), 4));
        splats.GetSplatPrototypes() = {red, green};
        Texture2D* alpha = Solid(ColorRGBA32(0, 0, 0, 0), 64);
        Fill(alpha, [](int x, int) { return x < 32 ? ColorRGBA32(255, 0, 0, 0) : ColorRGBA32(0, 255, 0, 0); });
        splats.GetAlphaTextures().push_back(PPtr<Texture2D>(alpha));
        data->AwakeAfterLoad(kDidLoadFromDisk);

        GameObject& gameObject = xformtest::MakeGameObject("terrain");
        gameObject.GetTransform()->SetPosition(Vector3f(-1, 0, -1));
        m_Terrain = new TerrainInstance(&gameObject);
        m_Terrain->SetTerrainData(data);
        m_Terrain->SetMaterialTemplate(m_Template);
        m_Terrain->SetBasemapDistance(baseMapDistance);
        m_Terrain->OnEnable();
    }

    // Every pixel outside the 2-pixel seam at the middle column matches its half's colour.
    void ExpectRedLeftGreenRight()
    {
        GetCameraManager().RenderOffscreenCameras();
        const std::vector<uint8_t> image = ReadTarget();
        int wrong = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                if (x >= 30 && x < 34)
                    continue;
                const uint8_t* p = &image[size_t(4 * (y * 64 + x))];
                const int r = x < 32 ? 255 : 0, g = x < 32 ? 0 : 255;
                if (std::abs(p[0] - r) > 2 || std::abs(p[1] - g) > 2 || p[2] > 2)
                {
                    if (wrong++ < 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
                }
            }
        EXPECT_EQ(0, wrong);
    }

    ScriptMapper* m_Mapper = nullptr;
    Material* m_Template = nullptr;
    TerrainInstance* m_Terrain = nullptr;
};

TEST_F(TerrainPixelTest, SplatPassesPaintRedLeftAndGreenRight)
{
    MakeTerrain(1e6f);
    ExpectRedLeftGreenRight();
}

TEST_F(TerrainPixelTest, TheBaseMapPaintsTheSameAtBaseMapDistanceZero)
{
    MakeTerrain(0.0f);
    ExpectRedLeftGreenRight();
}
} // namespace
