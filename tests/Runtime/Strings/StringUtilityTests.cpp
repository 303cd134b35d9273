/*
 * Checks the string helpers: version packing, comparison, number parsing, hex conversion,
 * formatting and concatenation. Most tests walk a table of inputs and expected results, with a
 * trace that names the failing row. Null and empty input, early ends and truncation are covered
 * next to the normal cases. Output buffers are filled beforehand where a test must show which
 * bytes were left alone.
 */
#include <gtest/gtest.h>
#include <climits>
#include <cstring>
#include <string>
#include "Runtime/Strings/StringUtility.h"

// The packed number reads as hex digits: two for the major version, one each for minor, patch and
// release type, and three for the build. "10.1.2p3" gives 10, 1, 2, A and 003, so 0x1012A003.
// Without a type letter the type digit is 8, the same as for r and f, and build digits after the
// third are dropped.
TEST(StringsNumericVersion, Table)
{
    struct Case { const char* text; uint32_t expected; };
    const Case cases[] = {
        {"4.6.7r1", 0x04678001},
        {"5.0.0b12", 0x05006012},
        {"10.1.2p3", 0x1012A003},
        {"4.6", 0x04608000},
        {"", 0},
        {nullptr, 0},
        {"4", 0x04008000},
        {"4.", 0x04008000},
        {"4.6.", 0x04608000},
        {"4.6.7", 0x04678000},
        {"4.6.7f", 0x04678000},
        {"4.6.7R1", 0x04678001},
        {"4.6.7d3", 0x04672003},
        {"4.6.7a123456", 0x04674123},
        {"4.6.7c5", 0x04670005},
        // "9" is never a second major digit; the rest is read as type and build.
        {"19.1", 0x010000F7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        EXPECT_EQ(c.expected, GetNumericVersion(c.text));
    }

    // Packed versions compare as plain integers because the more significant parts sit in the
    // higher digits. The type digits 6, 8 and A put b before f and f before p.
    EXPECT_LT(GetNumericVersion("5.0.0b12"), GetNumericVersion("5.0.0f1"));
    EXPECT_LT(GetNumericVersion("5.0.0f1"), GetNumericVersion("5.0.0p1"));
    EXPECT_LT(GetNumericVersion("4.6.9r9"), GetNumericVersion("10.0.0a1"));
}

// The result is the difference between the first two characters that differ, not just a sign.
// "abc" against "ab" compares 'c' with the terminator and so returns 'c' itself. Folding goes to
// lower case, which can turn the order round: '[' is 26 above 'A' but 6 below 'a'.
TEST(StringsCompare, Table)
{
    struct Case { const char* a; const char* b; int icmp; int cmp; };
    const Case cases[] = {
        {"cvs", "CVS", 0, 'c' - 'C'},
        {"abc", "abd", -1, -1},
        {"abc", "ab", 'c', 'c'},
        {"", "", 0, 0},
        {"A", "b", -1, 'A' - 'b'},
        {"[", "A", '[' - 'a', '[' - 'A'},
        // Bytes above 127 compare as negative values; they are not folded.
        {"\xC9", "a", -55 - 'a', -55 - 'a'},
        {"\xC9", "\xE9", -55 + 23, -55 + 23},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(c.icmp, StrICmp(c.a, c.b));
        EXPECT_EQ(c.cmp, StrCmp(c.a, c.b));
    }
    EXPECT_EQ(0, StrICmp(nullptr, ""));
    // Null acts as an empty string, so the terminator minus 'a' is left.
    EXPECT_EQ(-'a', StrCmp(nullptr, "a"));
}

TEST(StringsCompare, BeginsWith)
{
    EXPECT_TRUE(BeginsWith("Assets/a.png", "Assets/"));
    EXPECT_TRUE(BeginsWith("abc", ""));
    EXPECT_TRUE(BeginsWith("", ""));
    EXPECT_FALSE(BeginsWith("ab", "abc"));
    EXPECT_FALSE(BeginsWith("abc", "ABC"));
    // A null text has no prefix to match and gives false instead of being read.
    EXPECT_FALSE(BeginsWith(nullptr, "a"));
}

TEST(StringsConversion, IntegerText)
{
    // Leading spaces and a sign are accepted, and parsing stops at the first character that is not
    // a digit.
    EXPECT_EQ(-42, StringToInt("  -42abc"));
    EXPECT_EQ(7, StringToInt("+7"));
    EXPECT_EQ(0, StringToInt("x1"));
    EXPECT_EQ(0, StringToInt(nullptr));
    EXPECT_EQ("-5", IntToString(-5));
    // INT_MIN has no positive counterpart in an int, so a conversion that simply negates the value
    // would overflow here.
    EXPECT_EQ("-2147483648", IntToString(INT_MIN));
    EXPECT_EQ(INT_MAX, StringToInt(IntToString(INT_MAX).c_str()));
}

// The consumed count tells a caller where parsing stopped. A lone "-" gives 0 with one character
// consumed, so a count above zero does not prove that a number was read. Exponents are not
// understood: "1e5" stops at the e and gives 1. Unlike StringToInt, leading spaces are not
// skipped.
TEST(StringsConversion, SimpleStringToFloatTable)
{
    struct Case { const char* text; float value; int consumed; };
    const Case cases[] = {
        {"-12.5x", -12.5f, 5},
        {"7.", 7.0f, 2},
        {"x", 0.0f, 0},
        {"", 0.0f, 0},
        {"-", 0.0f, 1},
        {"+3", 3.0f, 2},
        {" 1", 0.0f, 0},
        {".5", 0.5f, 2},
        {"0.25;", 0.25f, 4},
        {"1e5", 1.0f, 1},
        {"3.14159", 3.14159f, 7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Starts at a value no row expects, so a call that fails to write the count is noticed.
        int consumed = -1;
        EXPECT_FLOAT_EQ(c.value, SimpleStringToFloat(c.text, &consumed));
        EXPECT_EQ(c.consumed, consumed);
    }
    EXPECT_FLOAT_EQ(2.5f, SimpleStringToFloat("2.5"));
    int consumed = -1;
    EXPECT_EQ(0.0f, SimpleStringToFloat(nullptr, &consumed));
    EXPECT_EQ(0, consumed);
}

TEST(StringsHex, TextToBytes)
{
    struct Case { const char* text; size_t count; unsigned char expected[4]; };
    const Case cases[] = {
        {"ff00A0", 3, {255, 0, 160, 0xEE}},
        {"0123456789", 2, {0x01, 0x23, 0xEE, 0xEE}},
        // The text ends early: bytes without both digits become 0, nothing past the end is read.
        {"ab", 3, {0xAB, 0, 0, 0xEE}},
        {"abc", 2, {0xAB, 0, 0xEE, 0xEE}},
        {"", 2, {0, 0, 0xEE, 0xEE}},
        {nullptr, 1, {0, 0xEE, 0xEE, 0xEE}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        unsigned char out[4];
        // The filler 0xEE marks bytes that the call must not touch; the loop below checks all
        // four, including those past the requested count.
        memset(out, 0xEE, sizeof(out));
        HexStringToBytes(c.text, c.count, out);
        for (size_t i = 0; i < sizeof(out); ++i)
            EXPECT_EQ(c.expected[i], out[i]) << "byte " << i;
    }

    // Exactly as long as asked for, in a heap block so the sanitizer sees any over-read.
    std::string exact("7f");
    unsigned char one = 0;
    HexStringToBytes(exact.c_str(), 1, &one);
    EXPECT_EQ(0x7F, one);
}

TEST(StringsHex, BytesToTextAndBack)
{
    const unsigned char bytes[] = {1, 171};
    EXPECT_EQ("01ab", BytesToHexString(bytes, 2));
    EXPECT_EQ("", BytesToHexString(bytes, 0));

    // Going through all 256 byte values covers every pair of hex digits in both directions.
    unsigned char all[256];
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<unsigned char>(i);
    EngineString text = BytesToHexString(all, 256);
    ASSERT_EQ(512u, text.size());
    EXPECT_EQ("00", text.substr(0, 2));
    EXPECT_EQ("ff", text.substr(510, 2));
    unsigned char back[256];
    HexStringToBytes(text.c_str(), 256, back);
    EXPECT_EQ(0, memcmp(all, back, sizeof(all)));

    // The raw form writes exactly two characters per byte and no terminator.
    char raw[6];
    memset(raw, '#', sizeof(raw));
    BytesToHexString(bytes, 2, raw);
    // Two bytes fill four characters; the two remaining "#" marks show that no terminator was
    // added.
    EXPECT_EQ(0, memcmp("01ab##", raw, sizeof(raw)));
}

TEST(StringsFormat, FormattingAndTruncation)
{
    EXPECT_EQ("7-abc-2.50", FormatString("%d-%s-%.2f", 7, "abc", 2.5));
    EXPECT_EQ("", FormatString("%s", ""));

    struct Case { size_t argumentLength; size_t resultLength; };
    const Case cases[] = {
        {20000, kMaxFormattedStringLength},
        {kMaxFormattedStringLength, kMaxFormattedStringLength},
        {kMaxFormattedStringLength - 1, kMaxFormattedStringLength - 1},
    };
    // Output is cut at the maximum length, and an argument of exactly that length still fits
    // whole. The content is compared too, so that a cut result has no stray characters at its end.
    for (const Case& c : cases)
    {
        std::string argument(c.argumentLength, 'q');
        EngineString result = FormatString("%s", argument.c_str());
        EXPECT_EQ(c.resultLength, result.size()) << "argument " << c.argumentLength;
        EXPECT_EQ(std::string(c.resultLength, 'q'), std::string(result.c_str()));
    }
}

// VFormatIntoBuffer takes a va_list, so this wrapper turns ordinary arguments into one. va_end
// must run before the function returns.
static int FormatIntoBuffer(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = VFormatIntoBuffer(buffer, size, format, args);
    va_end(args);
    return result;
}

TEST(StringsFormat, IntoBufferReportsFullLength)
{
    char buffer[4];
    // The return value is the untruncated length, 6, while the 4-byte buffer keeps three
    // characters and the terminator. A result not below the buffer size therefore signals
    // truncation.
    EXPECT_EQ(6, FormatIntoBuffer(buffer, sizeof(buffer), "%s", "abcdef"));
    EXPECT_STREQ("abc", buffer);
}

TEST(StringsConcat, CStrings)
{
    EXPECT_EQ("ab", ConcatCStrings("a", "b"));
    // A null right-hand string adds nothing.
    EXPECT_EQ("a", ConcatCStrings("a", nullptr));
    EXPECT_EQ("path/x", AppendCString(EngineString("path/"), "x"));
}
