/*
 * Checks the cache that lays out a string once for a set of layout arguments and hands the same
 * entry to later callers. The fixture feeds the font code a frame number that the tests set by
 * hand, so ageing depends on no real clock, and makes a fixed-metric font for the entries. The
 * cache is reached through static calls and outlives a test, so it is flushed after each one; the
 * entry counts expected here rely on starting from zero.
 */
#include <gtest/gtest.h>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/TextGeneratorCache.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/FontTestSupport.h"

namespace
{
int g_Frame = 0;
int TestFrame()
{
    return g_Frame;
}

class TextGeneratorCacheTest : public fonttest::FontTest
{
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        // The ageing test leaves the counter at 8, so each test starts it from 0 again.
        g_Frame = 0;
        Font::SetFrameCounter(&TestFrame);
        font = fonttest::NewFixedFont();
    }
    void TearDown() override
    {
        FlushTextGeneratorCache();
        Font::SetFrameCounter(nullptr);
        FontTest::TearDown();
    }
    TextGeneratorCacheEntry* Get(const char* text, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255), int size = 0, int anchor = 0,
                                 int alignment = 0)
    {
        return TextGeneratorCache::Get(UTF16String(text), font, anchor, alignment, true, false, color, size, 0, 4, 1, 0);
    }
    Font* font = nullptr;
};

TEST_F(TextGeneratorCacheTest, KeysHitsAndTheStaticFontWarning)
{
    TextGeneratorCacheEntry* white = Get("ab");
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(Get("ab"), white);
    EXPECT_NE(Get("ab", ColorRGBA32(255, 0, 0, 255)), white); // colour is part of the key
    EXPECT_NE(Get("abc"), white);
    EXPECT_EQ(TextGeneratorCache::GetEntryCount(), 3);

    ConsoleCapture capture;
    EXPECT_EQ(Get("ab", ColorRGBA32(255, 255, 255, 255), 20), white); // a static font has one size
    EXPECT_EQ(capture.Text(), "");
    Get("zz", ColorRGBA32(255, 255, 255, 255), 20);
    EXPECT_TRUE(capture.Contains("Font size and style overrides are only supported for dynamic fonts."));
}

TEST_F(TextGeneratorCacheTest, AgeingAndFlushing)
{
    TextGeneratorCacheEntry* kept = Get("kept");
    // Last used at frame 1, so the last pass, at frame 7, finds it 6 frames old.
    Get("dropped")->lastUsedFrame = 1;
    for (g_Frame = 1; g_Frame <= 7; ++g_Frame)
    {
        EXPECT_EQ(Get("kept"), kept);
        AgeTextGeneratorCache();
    }
    EXPECT_EQ(TextGeneratorCache::GetEntryCount(), 1); // gone after 6 frames unused
    FlushTextGeneratorCache();
    EXPECT_EQ(TextGeneratorCache::GetEntryCount(), 0);
    Get("kept");
    EXPECT_EQ(TextGeneratorCache::GetEntryCount(), 1);
}

TEST_F(TextGeneratorCacheTest, MeshBoundsAndCursorPositions)
{
    TextGeneratorCacheEntry* entry = Get("a<material=1>b</material>");
    ASSERT_NE(entry->mesh, nullptr);
    EXPECT_EQ(entry->mesh->GetSubMeshCount(), 2);
    // Four vertices for each of the string's 25 characters, markup included, and 4 more.
    EXPECT_EQ(entry->mesh->GetVertexCount(), 4u * 25u + 4u);
    EXPECT_EQ(entry->bounds, Rectf(0, 0, 20, 16));

    const Rectf rect(100, 50, 200, 40);
    struct Case
    {
        int anchor;
        Vector2f origin;
    };
    // Anchor 4 centres the text: x is 100 + 200 / 2 = 200, y is 50 + (40 - 16) / 2 = 62. Anchor 8
    // puts it at the bottom right, y 50 + 40 - 16 = 74. The out-of-range anchors 9 and -3 act like
    // 0.
    const Case cases[] = {
        {0, {100, 50}}, {1, {200, 50}}, {2, {300, 50}}, {4, {200, 62}}, {8, {300, 74}}, {9, {100, 50}}, {-3, {100, 50}},
    };
    for (const Case& c : cases)
    {
        TextGeneratorCacheEntry* anchored = Get("ab", ColorRGBA32(255, 255, 255, 255), 0, c.anchor);
        EXPECT_EQ(TextLayoutPlacement::GetAlignedOrigin(*anchored, rect), c.origin) << c.anchor;
    }
    entry = Get("ab");
    EXPECT_EQ(TextLayoutPlacement::GetCursorPosition(*entry, rect, 1), Vector2f(110, 50));
    EXPECT_EQ(TextLayoutPlacement::GetCursorPosition(*entry, rect, 99), Vector2f(120, 50)); // past the end: the end
    EXPECT_EQ(TextLayoutPlacement::GetCursorPosition(*entry, rect, -1), Vector2f(100, 50)); // negative: the start

    // Text alignment 3 follows the anchor's column.
    EXPECT_EQ(Get("ab", ColorRGBA32(255, 255, 255, 255), 0, 5, 3)->textAlignment, 2);
}
} // namespace
