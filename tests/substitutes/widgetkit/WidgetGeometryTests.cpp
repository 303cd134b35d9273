// The widget kit's drawing side without a device: the panel geometry (depth order, batches per
// texture run, the panel's alpha, changes between builds) and the labels' FreeType text images.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "substitutes/widgetkit/WidgetFont.h"
#include "substitutes/widgetkit/WidgetGeometry.h"

namespace widgetgeometrytest
{
using widgetkit::WidgetBatch;
using widgetkit::WidgetPanelGeometry;
using widgetkit::WidgetQuad;

// A unit quad at x, tinted with the alpha.
WidgetQuad QuadAt(float x, float alpha = 1.0f)
{
    WidgetQuad quad = {{{x, 0, 0}, {x, 1, 0}, {x + 1, 1, 0}, {x + 1, 0, 0}}, {0, 0, 1, 1}, {1, 1, 1, alpha}};
    return quad;
}

// Slots come out by depth (ties in slot order), one batch per run of one texture; a hidden
// slot draws nothing and a changed depth sorts again.
TEST(WidgetGeometry, DepthOrderAndOneBatchPerTextureRun)
{
    WidgetPanelGeometry geometry;
    geometry.Reset(6);
    geometry.SetQuad(0, 2, 7, QuadAt(0));
    geometry.SetQuad(1, 0, 7, QuadAt(1));
    geometry.SetQuad(2, 1, 9, QuadAt(2));
    geometry.SetQuad(3, 1, 9, QuadAt(3));
    geometry.SetQuad(4, 2, 7, QuadAt(4));
    std::vector<WidgetBatch> batches;
    EXPECT_TRUE(geometry.Build(batches));
    ASSERT_EQ(3u, batches.size());
    const int32_t textures[] = {7, 9, 7};
    const std::vector<std::vector<float>> firstXs = {{1}, {2, 3}, {0, 4}};
    for (size_t b = 0; b < 3; ++b)
    {
        EXPECT_EQ(textures[b], batches[b].textureID) << b;
        ASSERT_EQ(firstXs[b].size() * 4, batches[b].vertices.size()) << b;
        ASSERT_EQ(firstXs[b].size() * 6, batches[b].indices.size()) << b;
        for (size_t q = 0; q < firstXs[b].size(); ++q)
            EXPECT_EQ(firstXs[b][q], batches[b].vertices[q * 4].x) << "batch " << b << " quad " << q;
        for (uint32_t index : batches[b].indices)
            EXPECT_LT(index, batches[b].vertices.size());
    }
    // Corners keep their texture coordinates: bottom left (0, 0) .. top right (1, 1).
    EXPECT_EQ(0.0f, batches[0].vertices[0].v);
    EXPECT_EQ(1.0f, batches[0].vertices[2].u);
    EXPECT_EQ(1.0f, batches[0].vertices[2].v);
    EXPECT_FALSE(geometry.Build(batches)) << "nothing changed";
    EXPECT_EQ(3u, batches.size());

    // Slot 1 moves on top and slot 3 goes: the texture 9 run shrinks, the 7s join.
    geometry.SetQuad(1, 5, 7, QuadAt(1));
    geometry.HideSlot(3);
    EXPECT_TRUE(geometry.Build(batches));
    ASSERT_EQ(2u, batches.size());
    EXPECT_EQ(9, batches[0].textureID);
    ASSERT_EQ(4u, batches[0].vertices.size());
    EXPECT_EQ(2.0f, batches[0].vertices[0].x);
    const std::vector<float> last = {0, 4, 1};
    ASSERT_EQ(12u, batches[1].vertices.size());
    for (size_t q = 0; q < last.size(); ++q)
        EXPECT_EQ(last[q], batches[1].vertices[q * 4].x) << q;
    EXPECT_EQ(8u, batches[1].indices[12]) << "indices count from the batch's own first vertex";
}

// The panel's alpha multiplies each widget's; 0 draws nothing and the storage is reused.
TEST(WidgetGeometry, PanelAlphaMultipliesAndZeroDrawsNothing)
{
    WidgetPanelGeometry geometry;
    geometry.Reset(1);
    geometry.SetPanelAlpha(0.5f);
    geometry.SetQuad(0, 0, 1, QuadAt(0, 0.5f));
    std::vector<WidgetBatch> batches;
    geometry.Build(batches);
    ASSERT_EQ(1u, batches.size());
    EXPECT_EQ(64, batches[0].vertices[0].a);
    EXPECT_EQ(255, batches[0].vertices[0].r);
    geometry.SetPanelAlpha(0.0f);
    EXPECT_TRUE(geometry.Build(batches));
    EXPECT_TRUE(batches.empty());
    geometry.SetPanelAlpha(1.0f);
    EXPECT_TRUE(geometry.Build(batches));
    ASSERT_EQ(1u, batches.size());
    EXPECT_EQ(128, batches[0].vertices[0].a);
}

// Malformed UTF-8 becomes U+FFFD one byte at a time, never reading past the end.
TEST(WidgetText, Utf8DecodingReplacesMalformedBytes)
{
    struct Case { std::string text; std::vector<uint32_t> points; };
    const Case cases[] = {
        {"LV 12", {'L', 'V', ' ', '1', '2'}},
        {"\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", {0xE9, 0x3042, 0x1F600}},
        {"a\xC3", {'a', 0xFFFD}},
        {"\xE3\x81" "b", {0xFFFD, 0xFFFD, 'b'}},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},              // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
        {"\xFF", {0xFFFD}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.points, widgetkit::WidgetDecodeUtf8(c.text)) << c.text;
    EXPECT_EQ(widgetkit::kWidgetTextMaxCodePoints, widgetkit::WidgetDecodeUtf8(std::string(100000, 'x')).size());
}

int CoveredPixels(const widgetkit::WidgetTextImage& image)
{
    int covered = 0;
    for (size_t p = 3; p < image.rgba.size(); p += 4)
        covered += image.rgba[p] > 128 ? 1 : 0;
    return covered;
}

// Text renders as white pixels with coverage in alpha; a line break adds a line and the
// size scales the image; empty text gives no image; an absurd size is clamped.
TEST(WidgetText, RendersLinesAtThePixelSize)
{
    widgetkit::WidgetTextImage one, two, large, empty, huge;
    std::string error;
    ASSERT_TRUE(widgetkit::RenderWidgetText("LV 12", 16, one, &error)) << error;
    EXPECT_EQ(1, one.lineCount);
    EXPECT_GT(one.width, 16);
    EXPECT_GE(one.height, 16);
    EXPECT_GT(CoveredPixels(one), 20);
    EXPECT_EQ(255, one.rgba[0]);
    ASSERT_TRUE(widgetkit::RenderWidgetText("LV\n12", 16, two, &error));
    EXPECT_EQ(2, two.lineCount);
    EXPECT_EQ(2 * one.height, two.height);
    EXPECT_LT(two.width, one.width);
    ASSERT_TRUE(widgetkit::RenderWidgetText("LV 12", 32, large, &error));
    EXPECT_GT(large.width, one.width * 3 / 2);
    ASSERT_TRUE(widgetkit::RenderWidgetText("", 16, empty, &error));
    EXPECT_TRUE(empty.rgba.empty());
    ASSERT_TRUE(widgetkit::RenderWidgetText("W", 100000, huge, &error));
    EXPECT_LE(huge.height, 2 * widgetkit::kWidgetTextMaxPixelSize);
}
} // namespace widgetgeometrytest
