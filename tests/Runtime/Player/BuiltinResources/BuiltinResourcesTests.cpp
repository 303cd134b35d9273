// The engine started on the bundled data, with the null device the player uses for "-api
// none", finds its own shaders and the default sprite material in the built-in resources
// file that kyrel-mkdata wrote next to "mainData"; without that file the player still runs.
#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Utilities/DataFolders.h"
#include "Runtime/Shaders/Language/ParseTree.h"
#include "Runtime/Shaders/Language/Parser.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "tests/support/BundledData.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LevelUnload.h"
#include "tests/support/PlayerProcess.h"

namespace
{
bool s_Started = false;
std::string s_StartText;
NullGfxDevice* s_Device = nullptr;

class PlayerShutdownEnvironment : public ::testing::Environment
{
    void TearDown() override
    {
        if (!s_Started)
            return;
        UnloadLevelObjects();
        DestroyJobScheduler();
    }
};
::testing::Environment* const s_Shutdown = ::testing::AddGlobalTestEnvironment(new PlayerShutdownEnvironment);

class BuiltinResources : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (s_Device != nullptr)
            return;
        // Lives for the process, as the player's device does.
        static NullGfxDevice device;
        s_Device = &device;
        SetGfxDevice(s_Device);
        SetRealGfxDevice(s_Device);
        ConsoleCapture capture;
        s_Started = PlayerInitEngineNoGraphics(BundledDataFolder(), BundledApplicationFolder()) && PlayerInitEngineGraphics();
        if (s_Started)
            PlayerLoadFirstLevel();
        s_StartText = capture.Text();
    }

    void SetUp() override { ASSERT_TRUE(s_Started) << s_StartText; }

    static Tintforge::Pass& FirstPass(const Shader& shader) { return *shader.GetParsedForm()->GetActiveSubShader().GetPass(0); }
};

int PropertyID(const char* name)
{
    FastPropertyName id;
    return id.Init(name);
}

TEST_F(BuiltinResources, ErrorAndClearShadersAreBuiltAndSupported)
{
    EXPECT_EQ(std::string::npos, s_StartText.find("could not be loaded")) << s_StartText;
    EXPECT_EQ(std::string::npos, s_StartText.find("Unsupported")) << s_StartText;

    Shader* error = Shader::GetErrorShader();
    ASSERT_NE(nullptr, error);
    // Its own build is the form every failed shader shares, so it counts as the error form
    // (IsSupported is false for it by definition): built, with its one pass.
    ASSERT_NE(nullptr, error->GetParsedForm());
    EXPECT_EQ(error->GetParsedForm(), Shader::GetSharedErrorForm());
    ASSERT_EQ(1, error->GetParsedForm()->GetSubShaderCount());
    ASSERT_EQ(1, error->GetParsedForm()->GetActiveSubShader().GetPassCount());
    EXPECT_EQ("Hidden/Internal-ErrorShader", error->GetShaderName());
    // Flat magenta without a texture.
    const Tintforge::Pass& magenta = FirstPass(*error);
    EXPECT_TRUE(magenta.textureStages.empty());
    EXPECT_FALSE(magenta.state.lighting);

    Shader* clear = Shader::GetClearShader();
    ASSERT_NE(nullptr, clear);
    EXPECT_TRUE(clear->IsSupported());
    const Tintforge::SubShader& passes = clear->GetParsedForm()->GetActiveSubShader();
    EXPECT_EQ(8, passes.GetPassCount());
    EXPECT_EQ(8, passes.visiblePassCount);
}

// Every shader of the file is findable by the name it declares, builds on the device, and
// reads the properties its callers set.
TEST_F(BuiltinResources, EveryBuiltinShaderIsFoundByItsName)
{
    struct ShaderRow
    {
        const char* name;
        const char* firstPassProperty; // or null
        int passCount;
    };
    const ShaderRow rows[] = {
        {"Hidden/Internal-ErrorShader", nullptr, 1},
        {"Hidden/Internal-Clear", nullptr, 8},
        {"Hidden/BlitCopy", "_MainTex", 1},
        {"Hidden/Internal-Flare", "_FlareTexture", 1},
        {"Hidden/Internal-Halo", "_HaloFalloff", 1},
        {"Hidden/Shadow-ScreenBlur", "_MainTex", 1},
        {"Hidden/Shadow-ScreenBlurRotated", "_MainTex", 1},
        {"Hidden/Camera-DepthTexture", nullptr, 1},
        {"Hidden/Camera-DepthNormalTexture", nullptr, 1},
        {"Hidden/Internal-PrePassLighting", "_LightColor", 2},
        {"Hidden/Internal-PrePassCollectShadows", "_ShadowMapTexture", 1},
        {"Hidden/Internal-CombineDepthNormals", "_CameraNormalsTexture", 1},
        {"Sprites/Default", "_Color", 1},
        {"Diffuse", "_Color", 1},
        {"UI/Default", "_MainTex", 1},
        {"UI/Default Font", "_MainTex", 1},
    };
    ScriptMapper* mapper = GetScriptMapperPtr();
    ASSERT_NE(nullptr, mapper);
    for (const ShaderRow& row : rows)
    {
        Shader* shader = mapper->FindShader(EngineString(row.name));
        ASSERT_NE(nullptr, shader) << row.name;
        ASSERT_NE(nullptr, shader->GetParsedForm()) << row.name;
        EXPECT_TRUE(shader->IsSupported() || shader == Shader::GetErrorShader()) << row.name;
        EXPECT_EQ(row.name, shader->GetShaderName());
        EXPECT_EQ(row.passCount, shader->GetParsedForm()->GetActiveSubShader().GetPassCount()) << row.name;
        if (row.firstPassProperty != nullptr)
        {
            EXPECT_TRUE(FirstPass(*shader).referencedProperties.Contains(PropertyID(row.firstPassProperty))) << row.name;
        }
    }
    // The depth shaders replace per render type.
    Shader* depth = mapper->FindShader(EngineString("Hidden/Camera-DepthTexture"));
    ASSERT_NE(nullptr, depth);
    EXPECT_EQ(2, depth->GetParsedForm()->GetSubShaderCount());
}

TEST_F(BuiltinResources, DefaultMaterialsComeFromTheBuiltinShaders)
{
    Material* diffuse = Material::GetDefaultDiffuseMaterial();
    ASSERT_NE(nullptr, diffuse);
    ASSERT_NE(nullptr, diffuse->GetShader());
    EXPECT_EQ("Diffuse", diffuse->GetShader()->GetShaderName());

    Object* sprite = GetBuiltinResourceTable().GetResource(kClassID_Material, "Sprites-Default.mat");
    ASSERT_NE(nullptr, sprite);
    Shader* spriteShader = static_cast<Material*>(sprite)->GetShader();
    ASSERT_NE(nullptr, spriteShader);
    EXPECT_EQ("Sprites/Default", spriteShader->GetShaderName());
    EXPECT_EQ(spriteShader, GetBuiltinResourceTable().GetResource(kClassID_Shader, "Sprites-Default.shader"));
    // The sprite texture is given per renderer.
    ShaderErrors errors;
    Tintforge::ParserShaderPtr tree(ParseShaderSource(spriteShader->GetScript().data(), spriteShader->GetScript().size(), 0, errors));
    ASSERT_NE(nullptr, tree);
    bool perRenderer = false;
    for (const Tintforge::PropertyDeclaration& property : tree->properties)
        if (property.name == "_MainTex")
            perRenderer = (property.flags & Tintforge::kPropertyPerRendererData) != 0;
    EXPECT_TRUE(perRenderer);
}

// Pairs the table does not list answer null without a word; the global resource manager
// exists even though the bundled data hold none.
TEST_F(BuiltinResources, UnlistedPairsAreSilentAndTheResourceManagerExists)
{
    ConsoleCapture capture;
    EXPECT_EQ(nullptr, GetBuiltinResourceTable().GetResource(kClassID_Shader, "Arial.ttf"));
    EXPECT_EQ(nullptr, GetBuiltinResourceTable().GetResource(kClassID_Shader, "UI/UI-Default.shader"));
    EXPECT_EQ(nullptr, GetBuiltinResourceTable().GetResource(kClassID_Texture2D, "Internal-ErrorShader.shader"));
    EXPECT_EQ("", capture.Text());

    // The three "Arial.ttf" entries sit together, ordered by class.
    std::vector<int> arialClasses;
    for (const BuiltinResourceTable::Entry& entry : GetBuiltinResourceTable().GetEntries())
        if (std::string(entry.name) == "Arial.ttf")
            arialClasses.push_back(entry.classID);
    EXPECT_EQ((std::vector<int>{kClassID_Material, kClassID_Texture2D, kClassID_Font}), arialClasses);

    ResourceManager* manager = GetResourceManagerFromContext();
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(kClassID_ResourceManager, manager->GetClassID());
}

// The player looks for "Data/kyrel default resources" in the data folder's parent: a data
// folder without it runs all the same, its built-in lookups answering null. The bundled demo's
// GUI script, given no default font, raises exceptions nothing catches: the run ends with the
// script-exception status, not the damaged-data one.
TEST_F(BuiltinResources, WithoutTheFileThePlayerStillRuns)
{
    char pattern[] = "/tmp/kyrel-nobuiltin-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string data = std::string(pattern) + "/Data";
    ASSERT_TRUE(CreateDirectoryRecursive(data));
    {
        std::ifstream from(std::string(BundledDataFolder()) + "/mainData", std::ios::binary);
        std::ofstream to(data + "/mainData", std::ios::binary);
        ASSERT_TRUE(from && to);
        to << from.rdbuf();
    }
    const PlayerRunResult run = RunPlayerProgram("-batchmode -api none -frames 3 -data " + data);
    DeleteFileOrDirectory(pattern);
    EXPECT_EQ(3, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("The resource Internal-ErrorShader.shader could not be loaded from the resource file!"))
        << run.output;
    EXPECT_NE(std::string::npos, run.output.find("System.NullReferenceException\nDemoGUI:OnGUI ()")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("errors while loading data")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("kyrel-player: ran 3 frames")) << run.output;
}
} // namespace
