// UTF-8 <-> UTF-16 conversion: lenient in both directions, failing only on malformed UTF-8.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Strings/UnicodeConversion.h"

namespace
{
// The expected units are compared on failing rows too, so an empty list there means a rejected
// input must report zero units, even when valid characters came before the bad byte, as in
// "a\xC3(".
struct Utf8Case
{
    const char* name;
    std::string utf8;
    bool ok;
    std::vector<uint16_t> units;
};

TEST(UnicodeConversion, Utf8ToUtf16Table)
{
    // E2 announces three bytes but only two are present. The converter drops such a cut tail and
    // still succeeds, so "ab\xE2\x82" gives two units, while a wrong byte inside a sequence fails
    // the whole call.
    const Utf8Case cases[] = {
        {"ascii", "abc", true, {'a', 'b', 'c'}},
        {"cut three-byte sequence", std::string("ab\xE2\x82", 4), true, {'a', 'b'}},
        {"overlong NUL", std::string("\xC0\x80", 2), false, {}},
        {"four-byte character", "\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}},
        {"encoded surrogate", "\xED\xA0\x80", false, {}},
        {"bad continuation", "a\xC3(", false, {}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, {}},
        {"two-byte character", "\xC3\xA9", true, {0xE9}},
        {"empty", "", true, {}},
    };
    for (const Utf8Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The spare unit keeps the buffer non-empty for the empty input, and the 0x1234 filler
        // makes a unit that was counted but not written differ from the expected one.
        std::vector<uint16_t> out(c.utf8.size() + 1, 0x1234);
        int units = -1;
        EXPECT_EQ(c.ok, ConvertUtf8ToUtf16(c.utf8.data(), int(c.utf8.size()), out.data(), &units));
        // This must stop the test on a mismatch, because the next line uses units as an iterator
        // offset.
        ASSERT_EQ(int(c.units.size()), units);
        EXPECT_EQ(c.units, std::vector<uint16_t>(out.begin(), out.begin() + units));
    }
}

TEST(UnicodeConversion, Utf16ToUtf8Table)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> units;
        std::string utf8;
    };
    const Case cases[] = {
        {"ascii", {'a', 'b', 'c'}, "abc"},
        {"surrogate pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"lone high surrogate at the end", {'a', 0xD800}, "a\xED\xA0\x80"},
        {"lone low surrogate", {0xDC00, 'b'}, "\xED\xB0\x80"
                                              "b"},
        {"two and three bytes", {0xE9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<char> out(c.units.size() * 4 + 1);
        int bytes = -1;
        EXPECT_TRUE(ConvertUtf16ToUtf8(c.units.data(), int(c.units.size()), out.data(), &bytes));
        EXPECT_EQ(c.utf8, std::string(out.data(), size_t(bytes)));
    }
}

TEST(UnicodeConversion, FullOutputStopsBeforeAPairThatDoesNotFit)
{
    uint16_t out[2];
    int written = -1;
    // 'a' takes one of the two units and the four-byte character needs two more, so the call stops
    // at 1 instead of writing half a pair.
    EXPECT_EQ(kUnicodeConversionTargetFull, Utf8ToUtf16("a\xF0\x9F\x98\x80", 5, out, 2, &written));
    EXPECT_EQ(1, written);
    char bytes[3];
    const uint16_t units[] = {'a', 0x20AC};
    EXPECT_EQ(kUnicodeConversionTargetFull, Utf16ToUtf8(units, 2, bytes, 3, &written));
    EXPECT_EQ(1, written);
}

TEST(UnicodeConversion, EngineStringToDynamicArray)
{
    DynamicArray<uint16_t> out;
    EXPECT_TRUE(ConvertUtf8StringToUtf16(EngineString("h\xC3\xA9"), out));
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ(0xE9, out[1]);
    // out still holds two units from the call before, so the zero size below shows that a failed
    // conversion empties the array.
    EXPECT_FALSE(ConvertUtf8StringToUtf16(EngineString("\xC0\x80"), out));
    EXPECT_EQ(0u, out.size());
}
} // namespace
