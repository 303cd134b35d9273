/*
 * Checks a key/value store that keeps its values in memory until Synchronize writes them to a
 * file, and the parser that reads that file back. Each test gets an empty folder and a handler
 * that gathers the store's assertion reports, so a test can demand exactly one report or none.
 * What was saved is judged by opening another UserDefaults on the same path, twice with forked
 * processes. Children answer through their exit code, since their memory is not shared with the
 * parent.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "substitutes/uikit/UIKitAssert.h"
#include "substitutes/uikit/UserDefaults.h"

namespace
{
// Global because the handler is a plain function pointer with no context argument. A forked child
// appends to its own copy, so the parent sees only reports raised in its own process.
std::vector<std::string> s_Reports;
void CollectReport(const char*, int, const char* description)
{
    s_Reports.push_back(description);
}

struct UserDefaultsTest : testing::Test
{
    std::filesystem::path folder;
    std::string file;
    void SetUp() override
    {
        // The process id keeps test runs going on side by side apart. Forked children inherit the
        // finished path and so share the parent's file.
        folder = std::filesystem::temp_directory_path() / ("kyrel-defaults-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        // Neither folder is created here, so a first Synchronize succeeds only if the store makes
        // the missing directories itself.
        file = (folder / "Preferences" / "store").string();
        s_Reports.clear();
        SetAssertionHandler(&CollectReport);
    }
    void TearDown() override
    {
        SetAssertionHandler(nullptr);
        std::filesystem::remove_all(folder);
    }
    void WriteFile(const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // The unnamed stream is destroyed at the end of this statement, so the text is flushed and
        // closed before a store opens the file.
        std::ofstream(file, std::ios::binary) << text;
    }
};

TEST_F(UserDefaultsTest, SyncedValuesOfEveryTypeAreReadByANewProcess)
{
    {
        UserDefaults store(file);
        store.SetInteger("count", -42);
        store.SetBoolean("flag", true);
        store.SetFloat("ratio", 0.1f);
        store.SetDouble("precise", 1.0 / 3.0);
        // The space, percent sign and newline would be taken for separators or escapes if the
        // store wrote them as they are.
        ASSERT_TRUE(store.SetString("name with spaces%and\nnewline", "h\xC3\xA9llo wor%ld"));
        ASSERT_TRUE(store.SetString("empty", ""));
        ASSERT_TRUE(store.SetStringList("list", {"nb-NO", "", "a b"}));
        ASSERT_TRUE(store.Synchronize());
    }
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    const pid_t child = fork();
    // The child gathers its result in one bool and leaves by _exit: a gtest failure recorded here
    // would never reach the parent, and returning would run the remaining tests a second time.
    if (child == 0)
    {
        UserDefaults store(file);
        UserDefaultsValue v;
        bool ok = store.Get("count", v) && v.type == UserDefaultsValue::kInteger && v.integer == -42;
        ok = ok && store.Get("flag", v) && v.type == UserDefaultsValue::kBoolean && v.integer == 1;
        // The float is held as a double, and 0.1f widened differs from the double 0.1, so it is
        // narrowed before comparing.
        ok = ok && store.Get("ratio", v) && v.type == UserDefaultsValue::kFloat && float(v.number) == 0.1f;
        ok = ok && store.Get("precise", v) && v.type == UserDefaultsValue::kDouble && v.number == 1.0 / 3.0;
        ok = ok && store.Get("name with spaces%and\nnewline", v) && v.text == "h\xC3\xA9llo wor%ld";
        ok = ok && store.Get("empty", v) && v.type == UserDefaultsValue::kString && v.text.empty();
        ok = ok && store.Get("list", v) && v.list == std::vector<std::string>({"nb-NO", "", "a b"});
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Two programs sharing one documents folder save at the same time: every save succeeds and
// the file left is a whole one, written by one of them.
TEST_F(UserDefaultsTest, TwoProcessesSavingToOneFileLoseNoSave)
{
    pid_t children[2];
    for (int writer = 0; writer < 2; writer++)
    {
        children[writer] = fork();
        ASSERT_GE(children[writer], 0);
        if (children[writer] == 0)
        {
            UserDefaults store(file);
            int failed = 0;
            for (int i = 0; i < 100; i++)
            {
                store.SetInteger("writer", writer);
                store.SetInteger("save", i);
                failed += store.Synchronize() ? 0 : 1;
            }
            _exit(failed == 0 ? 0 : 1);
        }
    }
    for (pid_t child : children)
    {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    UserDefaults store(file);
    UserDefaultsValue value;
    ASSERT_TRUE(store.Get("save", value));
    // Both writers end with save 99, so whichever finishes last leaves 99. Which writer that was
    // is left open.
    EXPECT_EQ(value.integer, 99);
    EXPECT_TRUE(s_Reports.empty());
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
        left.push_back(entry.path().filename().string());
    // The exact listing also rules out leftover temporary files and a copy set aside as damaged.
    EXPECT_EQ(left, std::vector<std::string>({"store"}));
}

TEST_F(UserDefaultsTest, TextTheFileCannotTakeIsRefusedAndTheOldValueStays)
{
    UserDefaults store(file);
    ASSERT_TRUE(store.SetString("key", "old"));
    // In order: a cut sequence, an overlong NUL, a surrogate and an embedded NUL. The last needs
    // its length of 3, or the string would end after "a".
    for (const std::string& bad : {std::string("\xC3"), std::string("\xC0\x80"), std::string("\xED\xA0\x80"), std::string("a\0b", 3)})
    {
        EXPECT_FALSE(store.SetString("key", bad));
        UserDefaultsValue value;
        ASSERT_TRUE(store.Get("key", value));
        EXPECT_EQ(value.text, "old");
    }
}

TEST_F(UserDefaultsTest, ADamagedFileIsReportedOnceAndSetAside)
{
    WriteFile("kyrel-user-defaults 1\ni \"count 12x\n");
    UserDefaults store(file);
    UserDefaultsValue value;
    EXPECT_FALSE(store.Get("count", value));
    EXPECT_FALSE(store.Get("count", value));
    ASSERT_EQ(s_Reports.size(), 1u);
    EXPECT_NE(s_Reports[0].find("damaged"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(file + ".damaged"));
    // The next sync writes a sound file in its place.
    store.SetInteger("count", 3);
    ASSERT_TRUE(store.Synchronize());
    UserDefaults again(file);
    ASSERT_TRUE(again.Get("count", value));
    EXPECT_EQ(value.integer, 3);
    EXPECT_EQ(s_Reports.size(), 1u);
}

TEST_F(UserDefaultsTest, ParserRefusesDamage)
{
    // Among the entries without a note, a boolean of 2 is neither 0 nor 1, the twenty-digit
    // integer exceeds 64 bits, and the last has two spaces before its number.
    const char* const damaged[] = {
        "",
        "other header\n",
        "kyrel-user-defaults 1\ni \"a 1",           // no final newline
        "kyrel-user-defaults 1\nx \"a 1\n",         // unknown type
        "kyrel-user-defaults 1\ni a 1\n",           // key without its quote
        "kyrel-user-defaults 1\nb \"a 2\n",
        "kyrel-user-defaults 1\ni \"a 99999999999999999999\n",
        "kyrel-user-defaults 1\ns \"a \"b%4\n",     // cut escape
        "kyrel-user-defaults 1\na \"a 2 \"x\n",     // fewer items than counted
        "kyrel-user-defaults 1\ns \"a \"%C3\n",     // not UTF-8 once decoded
        "kyrel-user-defaults 1\nf \"a  1\n",
    };
    for (const char* text : damaged)
    {
        UserDefaultsMap values;
        std::string error;
        EXPECT_FALSE(ParseUserDefaults(text, strlen(text), values, error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(values.empty());
    }
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerMissingKeysAndAreNeverWritten)
{
    UserDefaults store(file);
    UserDefaultsValue languages;
    languages.type = UserDefaultsValue::kStringList;
    languages.list = {"fr"};
    store.RegisterDefault("AppleLanguages", languages);
    store.SetInteger("x", 1);
    ASSERT_TRUE(store.Synchronize());
    UserDefaultsValue value;
    ASSERT_TRUE(store.Get("AppleLanguages", value));
    EXPECT_EQ(value.list[0], "fr");
    // Defaults are registered per store object, so a miss here shows that the value did not reach
    // the file.
    UserDefaults reread(file);
    EXPECT_FALSE(reread.Get("AppleLanguages", value));
}
} // namespace
