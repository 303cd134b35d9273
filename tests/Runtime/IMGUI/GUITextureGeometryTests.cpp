#include <gtest/gtest.h>
#include "Runtime/IMGUI/GUITextureGeometry.h"

namespace
{
const ColorRGBA32 kGrey(128, 128, 128, 128);

TEST(GUITextureGeometryTest, WithoutBordersTwoTrianglesFlippedForTheGUI)
{
    GUITextureGeometry g;
    BuildGUITextureGeometry(Rectf(10.4f, 5.6f, 20.3f, 10), Rectf(0, 0, 1, 1), 16, 16, RectOffset{0, 0, 0, 0}, kGrey, g);
    ASSERT_EQ(4, g.vertexCount);
    ASSERT_EQ(6, g.indexCount);
    // Snapped edges; the bottom edge (larger y) takes v = 0.
    EXPECT_EQ(Vector3f(10, 16, 0), g.vertices[0].position);
    EXPECT_EQ(Vector2f(0, 0), g.vertices[0].uv);
    EXPECT_EQ(Vector3f(31, 6, 0), g.vertices[3].position);
    EXPECT_EQ(Vector2f(1, 1), g.vertices[3].uv);
    EXPECT_EQ(kGrey.a, g.vertices[2].color.a);
}

TEST(GUITextureGeometryTest, BordersKeepTheirTexels)
{
    GUITextureGeometry g;
    // A 16 x 16 texture, borders of 4, into (10, 10, 64, 32).
    BuildGUITextureGeometry(Rectf(10, 10, 64, 32), Rectf(0, 0, 1, 1), 16, 16, RectOffset{4, 4, 4, 4}, kGrey, g);
    ASSERT_EQ(16, g.vertexCount);
    ASSERT_EQ(54, g.indexCount);
    const float columns[4] = {10, 14, 70, 74};
    const float us[4] = {0, 0.25f, 0.75f, 1};
    const float rows[4] = {42, 38, 14, 10};
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(columns[c], g.vertices[c].position.x);
        EXPECT_EQ(us[c], g.vertices[c].uv.x);
    }
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(rows[r], g.vertices[4 * r].position.y);
    // The cell table: (v, v + 4, v + 1), (v + 1, v + 4, v + 5) for the last cell.
    EXPECT_EQ((std::vector<uint16_t>{10, 14, 11, 11, 14, 15}), std::vector<uint16_t>(g.indices + 48, g.indices + 54));

    // Borders wider than half the quad turn the middle inside out; nothing clamps them.
    BuildGUITextureGeometry(Rectf(0, 0, 10, 10), Rectf(0, 0, 1, 1), 16, 16, RectOffset{8, 8, 0, 0}, kGrey, g);
    EXPECT_GT(g.vertices[1].position.x, g.vertices[2].position.x);
}

TEST(GUITextureGeometryTest, ElementGridIsAlwaysFullAndYUp)
{
    GUITextureGeometry g;
    BuildGUIElementGeometry(Rectf(32, 32, 64, 64), 64, 64, RectOffset{0, 0, 0, 0}, kGrey, g);
    ASSERT_EQ(16, g.vertexCount);
    EXPECT_EQ(Vector3f(32, 32, 0), g.vertices[0].position);
    EXPECT_EQ(Vector2f(0, 0), g.vertices[0].uv);
    EXPECT_EQ(Vector3f(96, 96, 0), g.vertices[15].position);
    EXPECT_EQ(Vector2f(1, 1), g.vertices[15].uv);
}
} // namespace
