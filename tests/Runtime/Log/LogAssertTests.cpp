/*
 * Checks the text, chunking, levels and classification of log reports. Most tests put a
 * ConsoleCapture in place, report something, and compare what arrived as joined text, as separate
 * chunks and as levels. The tests that need special behaviour install a callback or stack-trace
 * hook through a setter and put nullptr back afterwards, so that it does not reach into later
 * tests.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Log/LogAssert.h"
#include "tests/support/ConsoleCapture.h"

TEST(LogConsoleFormat, WithoutErrorNumber)
{
    ConsoleCapture capture;
    ReportMessage("Something broke", 0, "", 12, kLogModeError);
    // The two spaces after "Filename:" surround the empty file name. An error number of 0 selects
    // this footer, which has no "Error:" part.
    EXPECT_EQ("Something broke\n \n(Filename:  Line: 12)\n\n", capture.Text());
    ASSERT_EQ(1u, capture.Chunks().size());
}

TEST(LogConsoleFormat, WithErrorNumberAndFile)
{
    ConsoleCapture capture;
    ReportMessage("Disk full", 7, "Runtime/Files/File.cpp", 40, kLogModeError);
    EXPECT_EQ("Disk full\n \n(Error: 7 Filename: Runtime/Files/File.cpp Line: 40)\n\n", capture.Text());
}

TEST(LogConsoleFormat, NullMessageAndFileAreEmpty)
{
    ConsoleCapture capture;
    ReportMessage(nullptr, 0, nullptr, 3, kLogModeError);
    // A null message counts as an empty one, so the text begins with the line break that would
    // have followed the message.
    EXPECT_EQ("\n \n(Filename:  Line: 3)\n\n", capture.Text());
}

TEST(LogConsoleFormat, MacrosReportWithEmptyFileName)
{
    ConsoleCapture capture;
    WarningString(std::string("careful"));
    // Position 0 means that the text starts with this prefix. The line number that follows is left
    // unchecked.
    EXPECT_EQ(0u, capture.Text().find("careful\n \n(Filename:  Line: "));
    ASSERT_EQ(1u, capture.Levels().size());
    EXPECT_EQ(2, capture.Levels()[0]);
}

// One row of the mode table. The level is checked twice: as the result of GetConsoleLevelForMode
// and as the level a real report reaches the console with.
struct ModeCase
{
    int mode;
    LogType type;
    int level;
};

TEST(LogClassification, ModeTable)
{
    // Type and level cannot be derived from each other: kLogModeScriptCacheError is an error at
    // level 3, while 0x1000 is a warning at level 0. Combined bits show the same: 0x80 alone is a
    // warning at level 2, and 0x282, which contains it, keeps level 2 but becomes an assert.
    const ModeCase cases[] = {
        {kLogModeError, kLogTypeError, 0},
        {kLogModeAssert, kLogTypeAssert, 1},
        {kLogModeLog, kLogTypeLog, 3},
        {kLogModeCorruptFile, kLogTypeError, 0},
        {kLogModeWarning, kLogTypeWarning, 2},
        {kLogModeScriptCacheError, kLogTypeError, 3},
        {kLogModeOutOfMemoryReport, kLogTypeError, 0},
        {kLogModeScriptLog, kLogTypeLog, 3},
        {kLogModeScriptWarning, kLogTypeWarning, 2},
        {kLogModeScriptError, kLogTypeError, 0},
        {kLogModeUncaughtException, kLogTypeException, 3},
        // Single bits.
        {0x10, kLogTypeError, 0},
        {0x40, kLogTypeError, 0},
        {0x80, kLogTypeWarning, 2},
        {0x1000, kLogTypeWarning, 0},
        {0x2000, kLogTypeError, 0},
        {0x100000, kLogTypeError, 0},
        {0x40000, kLogTypeLog, 0},
        {0, kLogTypeLog, 0},
        // Mixed bits: the class and the level follow separate orders.
        {0x3, kLogTypeError, 1},
        {0x282, kLogTypeAssert, 2},
        {0x204, kLogTypeWarning, 3},
    };
    for (const ModeCase& c : cases)
    {
        // The rows share the same assertions, so the trace is what tells which mode failed.
        SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << c.mode);
        EXPECT_EQ(c.type, GetLogTypeForMode(c.mode));
        EXPECT_EQ(c.level, GetConsoleLevelForMode(c.mode));

        // A new capture for each row keeps the list at one entry, so index 0 belongs to this row's
        // report.
        ConsoleCapture capture;
        ReportMessage("m", 0, "", 1, c.mode);
        ASSERT_EQ(1u, capture.Levels().size());
        EXPECT_EQ(c.level, capture.Levels()[0]);
    }
}

TEST(LogConsole, PrintToConsoleUsesLevelFive)
{
    ConsoleCapture capture;
    PrintToConsole("value %d", 42);
    EXPECT_EQ("value 42", capture.Text());
    ASSERT_EQ(1u, capture.Levels().size());
    EXPECT_EQ(5, capture.Levels()[0]);
}

// A console callback that itself reports: the nested report must be dropped, not recurse.
static std::vector<std::string> s_ReentrantTexts;
// Stores the text before reporting again, so a nested report that got through would show up as an
// extra entry.
static int ReentrantCallback(int, const char* format, va_list args)
{
    char buffer[512];
    vsnprintf(buffer, sizeof(buffer), format, args);
    s_ReentrantTexts.push_back(buffer);
    ReportMessage("nested", 0, "", 2, kLogModeError);
    return 0;
}

TEST(LogReentrancy, ReportFromConsoleCallbackIsDropped)
{
    // The list is static and would otherwise carry entries over when the test is repeated in one
    // process.
    s_ReentrantTexts.clear();
    SetConsolePrintCallback(&ReentrantCallback);
    ReportMessage("outer", 0, "", 1, kLogModeError);
    // Shows that the guard is released: if it stayed set after "outer", this report would be
    // dropped and the list would hold one entry.
    ReportMessage("second", 0, "", 3, kLogModeError);
    SetConsolePrintCallback(nullptr);

    // Each outer report printed once; the flag is cleared again after each entry.
    ASSERT_EQ(2u, s_ReentrantTexts.size());
    EXPECT_EQ("outer\n \n(Filename:  Line: 1)\n\n", s_ReentrantTexts[0]);
    EXPECT_EQ("second\n \n(Filename:  Line: 3)\n\n", s_ReentrantTexts[1]);
}

// The stack-trace hook fills the console trace and may move the entry to another location.
static void TestStackTraceHook(const std::string& message, std::string& callbackTrace, std::string& consoleTrace,
                               int, std::string& file, int& line, int, int)
{
    // The two traces differ on purpose. The expected chunks contain the console trace alone, so
    // swapping them would fail the test.
    callbackTrace = "callback only";
    consoleTrace = "at Script.Update()\n";
    if (message == "moved")
    {
        file = "Game.cs";
        line = 99;
    }
}

TEST(LogStackTraceHook, TraceAndLocationReachTheConsole)
{
    ConsoleCapture capture;
    SetStackTraceHook(&TestStackTraceHook);
    ReportMessage("moved", 0, "Engine.cpp", 5, kLogModeError);
    ReportMessage("kept", 3, "Engine.cpp", 5, kLogModeError);
    SetStackTraceHook(nullptr);
    // With the hook removed, the report has no trace line and keeps the location it was given.
    ReportMessage("plain", 0, "Engine.cpp", 5, kLogModeError);

    ASSERT_EQ(3u, capture.Chunks().size());
    EXPECT_EQ("moved\nat Script.Update()\n \n(Filename: Game.cs Line: 99)\n\n", capture.Chunks()[0]);
    EXPECT_EQ("kept\nat Script.Update()\n \n(Error: 3 Filename: Engine.cpp Line: 5)\n\n", capture.Chunks()[1]);
    EXPECT_EQ("plain\n \n(Filename: Engine.cpp Line: 5)\n\n", capture.Chunks()[2]);
}

TEST(LogLongMessage, LongLineIsCutIntoChunks)
{
    ConsoleCapture capture;
    // 2500 characters split into 1023 + 1023 + 454. Each chunk then gets its own line break, which
    // makes the full ones 1024 characters long.
    std::string text(2500, 'x');
    PrintLongMessage(text.c_str());
    ASSERT_EQ(3u, capture.Chunks().size());
    EXPECT_EQ(std::string(1023, 'x') + "\n", capture.Chunks()[0]);
    EXPECT_EQ(std::string(1023, 'x') + "\n", capture.Chunks()[1]);
    EXPECT_EQ(std::string(454, 'x') + "\n", capture.Chunks()[2]);
}

TEST(LogLongMessage, LineBreakRunsAndEmptyLinesAreSkipped)
{
    ConsoleCapture capture;
    // Covers leading breaks, a mixed run in the middle, and a last line without a break, which is
    // still printed.
    PrintLongMessage("\n\nA\r\n\r\nB");
    ASSERT_EQ(2u, capture.Chunks().size());
    EXPECT_EQ("A\n", capture.Chunks()[0]);
    EXPECT_EQ("B\n", capture.Chunks()[1]);

    capture.Clear();
    PrintLongMessage("\r\n\n");
    PrintLongMessage(nullptr);
    EXPECT_TRUE(capture.Chunks().empty());
}

TEST(LogLongMessage, GivenAndInvalidWidths)
{
    ConsoleCapture capture;
    // The width counts text without the added line break: "abcdefg" gives "abc", "def" and "g".
    // The break in the input then starts a new chunk, so "hi" is not joined to "g".
    PrintLongMessage("abcdefg\nhi", 3);
    EXPECT_EQ("abc\ndef\ng\nhi\n", capture.Text());

    // A zero width cannot make progress; it prints with the default width instead.
    capture.Clear();
    PrintLongMessage("short", 0);
    EXPECT_EQ("short\n", capture.Text());
}

static int SwallowingCallback(int, const char*, va_list)
{
    return 0;
}

TEST(LogConsole, CallbackReturningZeroKeepsStandardOutputQuiet)
{
    SetConsolePrintCallback(&SwallowingCallback);
    testing::internal::CaptureStdout();
    ReportMessage("hidden", 0, "", 1, kLogModeError);
    PrintToConsole("hidden too");
    // Ends the capture begun above, so it has to run before the text can be compared.
    std::string printed = testing::internal::GetCapturedStdout();
    SetConsolePrintCallback(nullptr);
    EXPECT_EQ("", printed);
}

TEST(LogConsole, WithoutCallbackTextGoesToStandardOutput)
{
    SetConsolePrintCallback(nullptr);
    testing::internal::CaptureStdout();
    ReportMessage("shown", 9, "f.cpp", 2, kLogModeWarning);
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ("shown\n \n(Error: 9 Filename: f.cpp Line: 2)\n\n", printed);
}
