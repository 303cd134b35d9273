// kyrel-mkdata writes the built-in resources file from the shader sources in data/builtin:
// kyrel-dump lists its objects, kyrel-shader builds every source cleanly, and a broken
// source stops the data build with its error lines.
#include <gtest/gtest.h>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>
#include "Runtime/Files/FileUtilities.h"
#include "tests/support/BundledData.h"
#include "tests/support/PlayerProcess.h"

namespace
{
using CommandResult = PlayerRunResult;

// The repository's data/builtin.
std::string BuiltinSourcesFolder()
{
    return std::string(SourceRootFolder()) + "/data/builtin";
}

// A tool of the build folder, quoted for the shell.
std::string Tool(const char* name)
{
    return "'" + std::string(BuildFolder()) + "/" + name + "'";
}

std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

class BuiltinResourcesFile : public testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kyrel-mkdata-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
    }
    void TearDown() override { DeleteFileOrDirectory(m_Folder); }

    std::string m_Folder;
};

TEST_F(BuiltinResourcesFile, IsWrittenBesideMainDataAndListsItsObjects)
{
    const std::string data = m_Folder + "/Data";
    const CommandResult made = RunShellCommand(Tool("kyrel-mkdata") + " " + Quoted(data));
    ASSERT_EQ(0, made.exitCode) << made.output;
    EXPECT_TRUE(IsFileCreated(data + "/mainData"));
    // The tool has no device: it stores every shader as text and builds none, so no shader
    // is reported unsupported (nor left without its name).
    EXPECT_EQ(std::string::npos, made.output.find("Shader")) << made.output;

    const CommandResult dump = RunShellCommand(Tool("kyrel-dump") + " --builtin " + Quoted(data + "/kyrel default resources"));
    ASSERT_EQ(0, dump.exitCode) << dump.output;
    // The shaders under the identifiers of the built-in table, the sprite material, and the
    // default material's shader outside the table.
    for (const char* line : {"path ID 17: ", "path ID 60: ", "path ID 61: ", "path ID 62: ", "path ID 63: ", "path ID 64: ", "path ID 65: ",
                             "path ID 66: ", "path ID 67: ", "path ID 68: ", "path ID 102: ", "path ID 105: ", "path ID 10753: "})
    {
        const size_t at = dump.output.find(line);
        ASSERT_NE(std::string::npos, at) << line << dump.output;
        EXPECT_NE(std::string::npos, dump.output.find("class ID 48 (Shader)", at)) << line;
    }
    EXPECT_NE(std::string::npos, dump.output.find("path ID 10754: ")) << dump.output;
    EXPECT_NE(std::string::npos, dump.output.find("class ID 21 (Material)")) << dump.output;
    // The three light shapes of pre-pass lighting are meshes of the table.
    for (const char* line : {"path ID 10211: ", "path ID 10212: ", "path ID 10213: "})
    {
        const size_t at = dump.output.find(line);
        ASSERT_NE(std::string::npos, at) << line << dump.output;
        EXPECT_NE(std::string::npos, dump.output.find("class ID 43 (Mesh)", at)) << line;
    }
    // The six primitives' meshes.
    for (const char* line : {"path ID 10202: ", "path ID 10206: ", "path ID 10207: ", "path ID 10208: ", "path ID 10209: ", "path ID 10210: "})
    {
        const size_t at = dump.output.find(line);
        ASSERT_NE(std::string::npos, at) << line << dump.output;
        EXPECT_NE(std::string::npos, dump.output.find("class ID 43 (Mesh)", at)) << line;
    }
    // The built-in font: its material, Font.shader, the font and its glyph texture.
    for (const char* line : {"path ID 10100: ", "path ID 10101: ", "path ID 10102: ", "path ID 10103: "})
        EXPECT_NE(std::string::npos, dump.output.find(line)) << line << dump.output;
    // 72 with the primitives' meshes, and the user authorization dialog's icon and five
    // backgrounds.
    EXPECT_NE(std::string::npos, dump.output.find("objects: 78\n")) << dump.output;
    EXPECT_NE(std::string::npos, dump.output.find("\"WidgetKit/Transparent Colored\"")) << dump.output;
    EXPECT_NE(std::string::npos, dump.output.find("\"WidgetKit/Text\"")) << dump.output;
    EXPECT_NE(std::string::npos, dump.output.find("\"Hidden/Internal-Clear\"")) << dump.output;
}

TEST_F(BuiltinResourcesFile, EverySourceBuildsWithoutAWarning)
{
    DIR* folder = opendir(BuiltinSourcesFolder().c_str());
    ASSERT_NE(nullptr, folder) << BuiltinSourcesFolder();
    int built = 0;
    while (dirent* entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        if (name.size() < 7 || name.compare(name.size() - 7, 7, ".shader") != 0)
            continue;
        CommandResult build = RunShellCommand(Tool("kyrel-shader") + " build " + Quoted(BuiltinSourcesFolder() + "/" + name));
        EXPECT_EQ(0, build.exitCode) << name << "\n" << build.output;
        // Built alone, a shader cannot find a dependency on another built-in shader: that one
        // line is expected (the resources file has both).
        const std::string missingDependency = "Shader 'Nature/Terrain Tree': dependency 'BillboardShader' shader 'Hidden/Nature/Terrain Tree Imposter' not found\n";
        if (name == "Nature-TerrainTree.shader" && build.output.rfind(missingDependency, 0) == 0)
            build.output.erase(0, missingDependency.size());
        EXPECT_EQ(0u, build.output.rfind("RuntimeShader ", 0)) << name << ": no console line before the shader\n" << build.output;
        EXPECT_EQ(std::string::npos, build.output.find("error ")) << name << "\n" << build.output;
        EXPECT_EQ(std::string::npos, build.output.find("warning ")) << name << "\n" << build.output;
        built++;
    }
    closedir(folder);
    EXPECT_EQ(32, built); // eighteen of the table (the GUI's four among them), "Diffuse", the widget kit's two, the canvases' two, the terrain's two splat passes, its three detail shaders, its billboard-tree shader, its tree shader with the tree's imposter shader, and the particles' one
}

TEST_F(BuiltinResourcesFile, ABrokenSourceStopsTheBuildWithItsErrorLines)
{
    const std::string sources = m_Folder + "/sources";
    ASSERT_EQ(0, RunShellCommand("cp -r " + Quoted(BuiltinSourcesFolder()) + " " + Quoted(sources)).exitCode);
    {
        std::ofstream broken(sources + "/Internal-Clear.shader", std::ios::trunc);
        broken << "Shader \"Hidden/Internal-Clear\" {\nSubShader {\n    Pass { ZWrite Sideways }\n}\n}\n";
    }
    const std::string data = m_Folder + "/Data";
    const CommandResult made = RunShellCommand(Tool("kyrel-mkdata") + " " + Quoted(data) + " --builtin-sources " + Quoted(sources));
    EXPECT_EQ(1, made.exitCode) << made.output;
    EXPECT_NE(std::string::npos, made.output.find("kyrel-mkdata: Internal-Clear.shader does not parse:\nerror 3: ")) << made.output;
    EXPECT_FALSE(IsFileCreated(data + "/kyrel default resources"));
    EXPECT_FALSE(IsFileCreated(data + "/mainData"));

    // A source the table needs that cannot be read stops it too.
    const std::string empty = m_Folder + "/empty";
    ASSERT_EQ(0, RunShellCommand("mkdir " + Quoted(empty)).exitCode);
    const CommandResult missing = RunShellCommand(Tool("kyrel-mkdata") + " " + Quoted(data) + " --builtin-sources " + Quoted(empty));
    EXPECT_EQ(1, missing.exitCode) << missing.output;
    EXPECT_NE(std::string::npos, missing.output.find("kyrel-mkdata: cannot read the built-in shader source Diffuse.shader")) << missing.output;
}
} // namespace
