/*
 * Checks the lookup between key names and key codes in both directions. Sample tables pin down
 * single names and codes, a sweep then requires every name found to convert back to its code, and
 * a second build must leave the count unchanged. Code 0 and the empty name are the answers when
 * there is no match.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Input/KeyNames.h"
#include "tests/support/InputTestSupport.h"

namespace
{
class KeyNamesTest : public testing::Test
{
protected:
    void SetUp() override { EnsureInputClassRegistered(); }
};

TEST_F(KeyNamesTest, NamesToCodes)
{
    // The match is exact and case-sensitive. Joysticks 1 to 11 take 20 codes each from 350 on, so
    // joystick 11 button 19 is 350 + 10 * 20 + 19 = 569.
    const struct
    {
        const char* name;
        int code;
    } cases[] = {
        {"space", 32}, {"Space", 0}, {"SPACE", 0}, {"", 0}, {"a", 97}, {"A", 0}, {"%", 0}, {"[+]", 270}, {"+", 43},
        {"\"", 34}, {"\\", 92}, {"`", 96}, {"joystick button 0", 330}, {"joystick 1 button 0", 350},
        {"joystick 11 button 19", 569}, {"joystick 0 button 3", 0}, {"joystick 12 button 0", 0}, {"world 95", 255},
        {"f15", 296}, {"mouse 6", 329}, {"undo", 322}, {"[9]", 265},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, StringToKey(c.name)) << "\"" << c.name << "\"";
}

TEST_F(KeyNamesTest, CodesToNames)
{
    const struct
    {
        int code;
        const char* name;
    } cases[] = {
        {0, ""}, {37, ""}, {65, ""}, {298, ""}, {-1, ""}, {570, ""}, {126, ""}, {306, "left ctrl"},
        {569, "joystick 11 button 19"}, {349, "joystick button 19"}, {160, "world 0"}, {282, "f1"}, {13, "return"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(c.name), KeyToString(c.code)) << c.code;
}

TEST_F(KeyNamesTest, EveryNameMapsBackToItsCode)
{
    int named = 0;
    // The range reaches past both ends of the named codes, so a name returned for an extra code
    // would push the count above 478.
    for (int code = -5; code < 600; ++code)
    {
        const std::string name = KeyToString(code);
        if (name.empty())
            continue;
        ++named;
        EXPECT_EQ(code, StringToKey(name)) << name;
    }
    EXPECT_EQ(478, named);
    EXPECT_EQ(478, GetNamedKeyCount());
}

TEST_F(KeyNamesTest, SecondBuildChangesNothing)
{
    BuildKeyNameTables();
    EXPECT_EQ(478, GetNamedKeyCount());
    EXPECT_EQ(32, StringToKey("space"));
}
} // namespace
