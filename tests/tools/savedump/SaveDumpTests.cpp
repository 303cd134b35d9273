// kyrel-savedump prints the record of the build's free-play save fixture as JSON, its members in
// the file's order, and refuses the damaged fixture and a missing file with one line and status 1.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "game/SaveFixtures.h"
#include "tests/support/BundledData.h"

namespace
{
struct CommandResult
{
    int exitCode = -1;
    std::string output;   // standard output
    std::string errors;   // standard error
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tool's output and errors go to files beside the build's, read back and removed.
CommandResult RunSaveDump(const std::string& file)
{
    const std::string output = std::string(BuildFolder()) + "/savedump-test-output.txt";
    const std::string errors = std::string(BuildFolder()) + "/savedump-test-errors.txt";
    const int status = std::system(("'" + std::string(BuildFolder()) + "/kyrel-savedump' '" + file + "' >'" + output + "' 2>'" + errors + "'").c_str());
    CommandResult result;
    result.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.output = ReadText(output);
    result.errors = ReadText(errors);
    std::remove(output.c_str());
    std::remove(errors.c_str());
    return result;
}

std::string Fixture(const char* name)
{
    return std::string(BuildFolder()) + "/game-fixtures/" + name + "/UserData.save";
}

TEST(SaveDump, PrintsTheFreePlayRecord)
{
    const CommandResult dump = RunSaveDump(Fixture("free-play"));
    ASSERT_EQ(0, dump.exitCode) << dump.errors;
    // Start-up lines go to the console before the document: the JSON starts at its brace.
    const size_t start = dump.output.find("{\n");
    ASSERT_NE(std::string::npos, start) << dump.output;
    const nlohmann::ordered_json record = nlohmann::ordered_json::parse(dump.output.substr(start));
    EXPECT_EQ("UniqueKey", record.begin().key());
    EXPECT_EQ(37u, record.size());
    EXPECT_EQ(kFreePlayFixtureStep, record["tutoProgress"]);
    EXPECT_EQ(kFreePlayFixtureLevel, record["level"]);
    EXPECT_EQ(kFreePlayFixtureFire, record["fire"]);
    EXPECT_EQ(35u, record["ghostCount"].size());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 6, 9}), record["debutGhostIds"].get<std::vector<int>>()) << "a list as its items";
    EXPECT_TRUE(record["Name"].is_null());
    EXPECT_GT(record["CreatedAt"].get<int64_t>(), int64_t(63000000000));
}

TEST(SaveDump, RefusesWhatItCannotRead)
{
    for (const std::string& file : {Fixture("damaged"), std::string(BuildFolder()) + "/no-such-save"})
    {
        const CommandResult dump = RunSaveDump(file);
        EXPECT_EQ(1, dump.exitCode) << file;
        EXPECT_EQ(0u, dump.errors.find("kyrel-savedump: ")) << dump.errors;
        EXPECT_EQ(dump.errors.size() - 1, dump.errors.find('\n')) << "one line: " << dump.errors;
    }
}
} // namespace
