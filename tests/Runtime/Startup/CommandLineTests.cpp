/*
 * Checks how switches and their values are found in the process command line, and how a one-entry
 * text buffer behaves. Each command line test installs an argument array with SetCommandLine and
 * then queries it by switch name without the dash. The installed array is state shared by the
 * whole process, so the fixture clears it after each test.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Startup/CommandLine.h"

namespace
{
// The command line is referred to, not copied: keep the vectors alive while in use.
struct CommandLineTest : testing::Test
{
    // The arrays are locals of the test body and are gone by now, so the stored pointer must not
    // reach the next test.
    void TearDown() override { SetCommandLine(0, nullptr); }
};

using Strings = std::vector<std::string>;
} // namespace

TEST_F(CommandLineTest, ValuesRunToTheNextSwitch)
{
    const char* argv[] = {"app", "-fmoddebuglevel", "3", "4", "-x", "5"};
    SetCommandLine(6, argv);
    // Collection starts after the switch and stops at the next argument with a dash, so "5"
    // belongs to -x and is left out.
    EXPECT_EQ((Strings{"3", "4"}), GetArgumentValues("fmoddebuglevel"));
    EXPECT_EQ("3", GetFirstArgumentValue("fmoddebuglevel"));
    EXPECT_EQ("5", GetFirstArgumentValue("x"));
    EXPECT_EQ((Strings{"3", "4"}), GetArgumentValues("FModDebugLevel"));
    EXPECT_TRUE(GetArgumentValues("y").empty());
    EXPECT_EQ("", GetFirstArgumentValue("y"));
    EXPECT_FALSE(HasArgument("fmod")); // whole names only
    EXPECT_TRUE(IsInteractiveSession());
}

TEST_F(CommandLineTest, SwitchQueriesTable)
{
    struct Case
    {
        std::vector<const char*> args;
        const char* name;
        bool has;
        Strings values;
    };
    const Case cases[] = {
        {{"app", "-last"}, "last", true, {}},               // last argument: present, no values
        {{"app", "-v", "-v", "7"}, "v", true, {}},          // only the first occurrence counts
        {{"-app", "x"}, "app", true, {"x"}},                // the program path is an argument too
        {{"app", "--v", "1"}, "v", false, {}},              // one dash only
        {{"app", "v", "1"}, "v", false, {}},                // no dash, no switch
        {{"app", "-V", "a", "b"}, "v", true, {"a", "b"}},   // case ignored
        {{}, "app", false, {}},                             // no arguments at all
    };
    for (const Case& c : cases)
    {
        // The row without arguments passes a count of 0, and its data pointer may be null.
        SetCommandLine(int(c.args.size()), c.args.data());
        SCOPED_TRACE(testing::Message() << "switch " << c.name << ", " << c.args.size() << " arguments");
        EXPECT_EQ(c.has, HasArgument(c.name));
        EXPECT_EQ(c.values, GetArgumentValues(c.name));
        // A switch without values gives the same empty string as a missing switch; only
        // HasArgument tells them apart.
        EXPECT_EQ(c.values.empty() ? std::string() : c.values[0], GetFirstArgumentValue(c.name));
    }
}

TEST_F(CommandLineTest, BatchModeAndAutomatedEndTheInteractiveSession)
{
    const char* batch[] = {"app", "-BatchMode"};
    SetCommandLine(2, batch);
    EXPECT_FALSE(IsInteractiveSession());

    const char* automated[] = {"app", "-AUTOMATED", "x"};
    SetCommandLine(3, automated);
    EXPECT_FALSE(IsInteractiveSession());

    // Neither argument counts: the first is a longer name and the second has no dash.
    const char* plain[] = {"app", "-batchmodex", "batchmode"};
    SetCommandLine(3, plain);
    EXPECT_TRUE(IsInteractiveSession());
}

TEST(CopyBufferTest, KeepsTheLastTextSet)
{
    // Holds only while nothing earlier in the process has set the buffer; the test leaves it empty
    // again, so it can be repeated.
    EXPECT_EQ("", GetCopyBuffer());
    SetCopyBuffer("copied text");
    EXPECT_EQ("copied text", GetCopyBuffer());
    SetCopyBuffer("");
    EXPECT_EQ("", GetCopyBuffer());
}
