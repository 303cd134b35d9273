/*
 * Checks what TextGenerator lays out for short texts in a DejaVu font made at size 16. The tests
 * take basic settings from the fixture, change the few that matter, run Populate and read the
 * generator's public results. One covers the search for the best-fitting size; the other covers
 * size limits, anchoring, extents, the output lists and a null font. Expected heights come from
 * the font's own line spacing, not from fixed numbers.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Runtime/IMGUI/TextGenerator.h"
#include "tests/support/FontTestSupport.h"

namespace
{
class TextGeneratorTest : public fonttest::FontTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the font is made.
        FontTest::SetUp();
        font = fonttest::NewDejaVuFont(16);
    }
    TextGenerationSettings Settings(int size, float width, float height)
    {
        TextGenerationSettings settings;
        settings.font = font;
        settings.fontSize = size;
        settings.extents = Vector2f(width, height);
        settings.pivot = Vector2f(0.5f, 0.5f);
        return settings;
    }
    static bool Populate(TextGenerator& generator, const std::u16string& text, const TextGenerationSettings& settings)
    {
        return generator.Populate(reinterpret_cast<const uint16_t*>(text.data()), int(text.size()), settings);
    }
    Font* font = nullptr;
};

TEST_F(TextGeneratorTest, BestFitSearchesTheLargestSizeThatFits)
{
    struct Case
    {
        const char* name;
        int size, minSize, maxSize;
        float width, height;
        int used;
    };
    // The 5 x 5 box is too small for the text at every size in the range, and the start size is
    // then used: 20 stays as it is, while 60 is first brought down to the maximum of 30.
    const Case cases[] = {
        {"fits at the maximum", 10, 5, 40, 400, 200, 40},
        {"nothing fits: the start size", 20, 10, 30, 5, 5, 20},
        {"the start size clamped into the range", 60, 10, 30, 5, 5, 30},
    };
    for (const Case& c : cases)
    {
        TextGenerationSettings settings = Settings(c.size, c.width, c.height);
        settings.resizeTextForBestFit = true;
        settings.resizeTextMinSize = c.minSize;
        settings.resizeTextMaxSize = c.maxSize;
        TextGenerator generator;
        EXPECT_TRUE(Populate(generator, u"abc", settings)) << c.name;
        EXPECT_EQ(generator.fontSizeUsedForBestFit, c.used) << c.name;
    }

    // Between the bounds: the largest size whose lines fit the height.
    TextGenerationSettings settings = Settings(10, 400, 50);
    settings.resizeTextForBestFit = true;
    settings.resizeTextMinSize = 5;
    settings.resizeTextMaxSize = 100;
    TextGenerator generator;
    Populate(generator, u"a\nb", settings);
    const int best = generator.fontSizeUsedForBestFit;
    // Two lines must fit into 50 at the chosen size and no longer fit at the next one up. That
    // pins the result down without naming a size; the 0.0001 is slack for rounding.
    EXPECT_LE(2 * font->GetLineSpacing(best), 50.0001f);
    EXPECT_GT(2 * font->GetLineSpacing(best + 1), 50.0001f);
}

TEST_F(TextGeneratorTest, SizesPlacementAndOutputs)
{
    TextGenerator generator;
    // The capped size is read from fontSizeUsedForBestFit although this test does not turn best
    // fit on.
    TextGenerationSettings settings = Settings(5000, 100, 100);
    Populate(generator, u"", settings);
    EXPECT_EQ(generator.fontSizeUsedForBestFit, 1000); // capped

    settings = Settings(0, 100, 100); // a start size of 0 lays out at the font's own size
    Populate(generator, u"ab", settings);
    EXPECT_FALSE(std::isnan(generator.vertices[0].position.x));

    // Taller than the room: a middle anchor is placed as the upper one of its column.
    TextGenerator middle, upper;
    settings = Settings(16, 100, 5);
    settings.textAnchor = 4;
    Populate(middle, u"ab", settings);
    settings.textAnchor = 1;
    Populate(upper, u"ab", settings);
    EXPECT_EQ(middle.vertices[0].position, upper.vertices[0].position);

    // No height limit and bounds asked for: the extents are the text's.
    settings = Settings(16, 100, 5);
    settings.verticalOverflow = 1;
    settings.updateBounds = true;
    Populate(generator, u"a\nb", settings);
    EXPECT_FLOAT_EQ(generator.extents.y, 2 * font->GetLineSpacing(16));
    // The width is the one asked for plus 0.0001, not that of the letters. EXPECT_FLOAT_EQ allows
    // 4 float steps, about 0.00003 near 100, so a plain 100 would fail.
    EXPECT_FLOAT_EQ(generator.extents.x, 100.0001f);

    // Lines, characters (plus the end) and vertices; y grows upwards.
    ASSERT_EQ(generator.lines.size(), 2u);
    // The newline counts as a character of the first line: a is 0, the newline 1 and b 2.
    EXPECT_EQ(generator.lines[1].startCharIdx, 2);
    EXPECT_EQ(generator.lines[1].height, int(font->GetLineSpacing(16)));
    ASSERT_EQ(generator.characters.size(), 4u);
    EXPECT_EQ(generator.characters[3].charWidth, 0.0f);
    EXPECT_GT(generator.characters[0].charWidth, 0.0f);
    EXPECT_GT(generator.characters[0].cursorPos.y, generator.characters[2].cursorPos.y);
    // Four vertices for each of the four character entries, so the newline and the end take up
    // vertices too.
    EXPECT_EQ(generator.vertexCount, 16);
    EXPECT_EQ(generator.vertices.size(), 16u);
    EXPECT_EQ(generator.vertices[15].normal, Vector3f(0, 0, -1));

    TextGenerator none;
    settings.font = nullptr;
    // A null font makes Populate return false and leaves the results empty, so a caller can tell
    // failure from an empty layout.
    EXPECT_FALSE(Populate(none, u"ab", settings));
    EXPECT_FALSE(none.hasGenerated);
    EXPECT_EQ(none.vertexCount, 0);
    EXPECT_TRUE(none.characters.empty());
    // A generator that laid out a text before keeps none of it.
    EXPECT_FALSE(Populate(generator, u"ab", settings));
    EXPECT_EQ(generator.vertexCount, 0);
    EXPECT_TRUE(generator.vertices.empty() && generator.characters.empty() && generator.lines.empty());
    EXPECT_EQ(generator.extents, Vector2f(0, 0));
}
} // namespace
