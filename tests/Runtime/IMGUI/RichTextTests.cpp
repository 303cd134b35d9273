/*
 * Checks how ParseRichText turns markup into a list of tag records. The texts go through
 * ParseMarkup, and the tests compare the records' positions, flags and values with expected ones.
 * Low flag bits tell the kinds of tag apart, and 0x8000 marks a closing record. Text whose tags do
 * not balance is expected to give no records at all.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/IMGUI/RichText.h"

namespace
{
// Passes the UTF-16 units in place, with their count as the length.
std::vector<TextFormatChange> ParseMarkup(const std::u16string& text)
{
    return ParseRichText(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()));
}

// Packs red into the top byte and alpha into the lowest: (255, 0, 0, 128) gives 0xff000080.
uint32_t Rgba(const ColorRGBA32& c)
{
    return uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a;
}

TEST(RichTextTest, TagsGiveStartLengthAndFlags)
{
    struct Record
    {
        int start, length, flags;
    };
    struct Case
    {
        std::u16string text;
        std::vector<Record> records;
    };
    // Start and length describe the tag itself, not the text it encloses. In the first case the
    // opening tag takes 0 to 2 and the word 3 to 6, so the closing tag starts at 7 and is 4 long.
    const Case cases[] = {
        {u"<b>bold</b>", {{0, 3, 1}, {7, 4, 1 | 0x8000}}},
        {u"x<B>y</b>", {{1, 3, 1}, {5, 4, 0x8001}}},
        {u"<i><color=red>a</color></i>", {{0, 3, 2}, {3, 11, 4}, {15, 8, 0x8004}, {23, 4, 0x8002}}},
        {u"<b><i>x</b></i>", {}},         // crossed
        {u"<b>open", {}},                 // never closed
        {u"</i>", {}},                    // closed, never opened
        {u"a <x> b", {}},                 // a recognised non-format tag cannot balance
        {u"1 < 2 <", {}},                 // no tags at all
        {u"<bold>", {}},                  // not a tag: nothing after "b" fits
        {u"<size=40>a</size>", {{0, 9, 8}, {10, 7, 0x8008}}},
    };
    for (const Case& c : cases)
    {
        const std::vector<TextFormatChange> changes = ParseMarkup(c.text);
        // Stops the test on a mismatch, because the loop below indexes both lists.
        ASSERT_EQ(changes.size(), c.records.size()) << std::string(c.text.begin(), c.text.end());
        for (size_t i = 0; i < changes.size(); i++)
        {
            EXPECT_EQ(changes[i].start, c.records[i].start);
            EXPECT_EQ(changes[i].length, c.records[i].length);
            EXPECT_EQ(changes[i].flags, c.records[i].flags);
        }
    }
}

TEST(RichTextTest, ColourValues)
{
    struct Case
    {
        std::u16string value;
        uint32_t rgba;
    };
    // Short forms double each digit, so #f008 becomes ff 00 00 88 and #ff00 has alpha 0. Values
    // that are not recognised, pink among them, give opaque white, and their tags still count.
    const Case cases[] = {{u"RED", 0xff0000ff},       {u"lightblue", 0xadd8e6ff}, {u"pink", 0xffffffff},  {u"#f00", 0xff0000ff},
                          {u"#f008", 0xff000088},     {u"#00ff00", 0x00ff00ff},   {u"#ff000080", 0xff000080}, {u"#ff00", 0xffff0000},
                          {u"#12345", 0xffffffff},    {u"#gg0000", 0xffffffff},   {u"", 0xffffffff},       {u"redd", 0xffffffff}};
    for (const Case& c : cases)
    {
        const std::u16string text = u"<color=" + c.value + u">a</color>";
        const std::vector<TextFormatChange> changes = ParseMarkup(text);
        ASSERT_EQ(changes.size(), 2u);
        EXPECT_EQ(Rgba(changes[0].color), c.rgba) << std::string(c.value.begin(), c.value.end());
    }
    // Quoted values lose their quotes.
    EXPECT_EQ(Rgba(ParseMarkup(u"<color=\"#0000ff\">a</color>")[0].color), 0x0000ffffu);
}

TEST(RichTextTest, QuadNeedsNoClosingTagAndSizesAreBounded)
{
    const std::u16string text = u"a<quad material=1 size=20 x=0.5 y=0 width=0.5 height=1>b";
    const std::vector<TextFormatChange> changes = ParseMarkup(text);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].start, 1);
    // The tag takes up all but the a before it and the b after it. A closing record of length 0
    // follows, so the quad still yields a pair.
    EXPECT_EQ(changes[0].length, int(text.size()) - 2);
    EXPECT_EQ(changes[0].flags, 32 | 16 | 8);
    EXPECT_EQ(changes[0].material, 1);
    EXPECT_EQ(changes[0].size, 20);
    EXPECT_EQ(changes[0].x, 0.5f);
    EXPECT_EQ(changes[0].width, 0.5f);
    EXPECT_EQ(changes[0].height, 1.0f);
    EXPECT_EQ(changes[1].flags, 32 | 16 | 8 | 0x8000);
    EXPECT_EQ(changes[1].length, 0);

    // This number does not fit in 32 bits; it must end at the same bound as 5000 and not wrap
    // round.
    EXPECT_EQ(ParseMarkup(u"<size=999999999999>a</size>")[0].size, 4096);
    EXPECT_EQ(ParseMarkup(u"<size=5000>a</size>")[0].size, 4096);
    EXPECT_EQ(ParseMarkup(u"<size='12'>a</size>")[0].size, 12);
    // A tag running to the end of the text hides the rest.
    EXPECT_EQ(ParseMarkup(u"<quad size=3").size(), 2u);
}
} // namespace
