/*
 * Pins down the text form of a GUID, 32 lowercase hex digits with each word's lowest nibble first,
 * and checks the version and variant bits of generated ones.
 */
#include <gtest/gtest.h>
#include <set>
#include <string>
#include "Runtime/Utilities/GUID.h"

TEST(GUIDTest, ToStringWritesEachWordLeastSignificantNibbleFirst)
{
    struct Case
    {
        GUID guid;
        const char* text;
    };
    // 291 is 0x123, so its word reads "32100000": nibbles 3, 2, 1, then five zeros.
    const Case cases[] = {
        {{{0, 0, 0, 0}}, "00000000000000000000000000000000"},
        {{{1, 16, 255, 0}}, "1000000001000000ff00000000000000"},
        {{{291, 0, 0, 0}}, "32100000000000000000000000000000"},
        {{{0x89abcdef, 0x01234567, 0xffffffff, 0xf0000000}}, "fedcba9876543210ffffffff0000000f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, GUIDToString(c.guid));
}

TEST(GUIDTest, GeneratedGuidsAreVersionFourAndDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i)
    {
        GUID guid = GenerateGUID();
        // Byte 6 (third byte of word 1) carries the version, byte 8 (first of word 2) the variant.
        EXPECT_EQ(0x40u, (guid.data[1] >> 16) & 0xf0u);
        EXPECT_EQ(0x80u, guid.data[2] & 0xc0u);
        std::string text = GUIDToString(guid);
        EXPECT_EQ(32u, text.size());
        EXPECT_EQ(std::string::npos, text.find_first_not_of("0123456789abcdef"));
        seen.insert(text);
    }
    // The set drops repeats, so 64 entries mean that no two texts were equal.
    EXPECT_EQ(64u, seen.size());
}
