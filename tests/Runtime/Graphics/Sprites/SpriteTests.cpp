/*
 * Checks sprite geometry from pixel rectangles through to meshes, texture coordinates, serialized
 * bytes and outlines, against values that can be worked out by hand. The fixture makes textures
 * whose alpha is known pixel by pixel and sprites whose fields are written directly, so no asset
 * is needed. Outlines are exercised through the free function on a texture, through the sprite,
 * which supplies pivot and scale, and through the polygon that stores the paths. A case that
 * changes a device capability does so before it makes the texture that depends on it.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Graphics/Sprites/Polygon2D.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/Sprites/SpriteOutlineGeneration.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TextureTestSupport.h"

namespace
{
// Texture helpers take a rectangle as two corners, sprite helpers as position and size, so the two
// argument lists are not interchangeable.
class SpriteTest : public TextureTest
{
protected:
    // An RGBA32 texture whose pixels inside the rectangle (x0, y0, x1, y1) are opaque.
    Texture2D* NewAlphaTexture(int width, int height, int x0, int y0, int x1, int y1)
    {
        Texture2D* texture = NewTestTexture<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1));
        uint8_t* data = texture->GetRawImageData();
        // InitTexture does not leave the pixels at zero, so without this the pixels outside the
        // rectangle would keep a nonzero alpha. The factor 4 ties the helper to RGBA32 with a
        // single level.
        std::memset(data, 0, size_t(width) * height * 4);
        // The upper bounds are exclusive: 40 to 56 marks 16 columns, and equal bounds such as 0,
        // 0, 0, 0 leave the texture fully transparent.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                data[(size_t(y) * width + x) * 4 + 3] = 255;
        return texture;
    }
    // A null texture is accepted for cases that need geometry alone. No load step runs here, so
    // the texture coordinates stay stale until a case calls AwakeAfterLoad or RefreshUVs.
    Sprite* NewSprite(Texture2D* texture, const Rectf& rect, float pixelsToUnits)
    {
        Sprite* sprite = NewTestTexture<Sprite>("S");
        sprite->m_RD.texture = PPtr<Texture2D>(texture);
        sprite->m_Rect = rect;
        sprite->m_PixelsToUnits = pixelsToUnits;
        return sprite;
    }
};

TEST_F(SpriteTest, FreshSpriteDefaultsAndQueries)
{
    Sprite* sprite = NewSprite(nullptr, Rectf(0, 0, 64, 32), 32);
    EXPECT_TRUE(sprite->m_RD.staleUVs);
    EXPECT_EQ(Vector4f(1, 0, 1, 0), sprite->m_RD.uvTransform);
    EXPECT_EQ(100.0f, NewTestTexture<Sprite>()->m_PixelsToUnits);

    sprite->m_Offset = Vector2f(16, 0);
    // 64 x 32 pixels at 32 pixels per unit are 2 x 1 units, so the half sizes are 1 and 0.5. The
    // offset of 16 pixels shifts the centre the other way, by -16 / 32 = -0.5.
    const AABB bounds = sprite->GetBounds(0, 0);
    EXPECT_EQ(Vector3f(-0.5f, 0, 0), bounds.m_Center);
    EXPECT_EQ(Vector3f(1, 0.5f, 0.1f), bounds.m_Extent);

    sprite->m_Rect = Rectf(0, 0, 100, 80);
    sprite->m_RD.textureRect = Rectf(10, 10, 90, 60);
    sprite->m_RD.textureRectOffset = Vector2f(4, 6);
    // The order is left, bottom, right, top. Left and bottom are the offset (4, 6); the rest is
    // what remains of the full size: 100 - 90 - 4 = 6 and 80 - 60 - 6 = 14.
    EXPECT_EQ(Vector4f(4, 6, 6, 14), sprite->GetPadding());
    // No texture: the whole-texture rectangle.
    EXPECT_EQ(Vector4f(0, 0, 1, 1), sprite->GetOuterUV());
    EXPECT_EQ(Vector4f(0, 0, 1, 1), sprite->GetInnerUV());
    // The bits of 0x0D are reported whatever is asked for, while those of 0x22 appear only when
    // requested: 0xFF gives 0x2F, but 0x01 still gives 0x0D.
    EXPECT_EQ(0x0Du | 0x22u, SpriteRenderData::GetAvailableChannels(0xFF));
    EXPECT_EQ(0x0Du, SpriteRenderData::GetAvailableChannels(0x01));
}

TEST_F(SpriteTest, RefreshUVsMapsPositionsBackToTexturePixels)
{
    Texture2D* texture = NewAlphaTexture(256, 128, 0, 0, 0, 0);
    Sprite* sprite = NewSprite(texture, Rectf(0, 0, 256, 128), 100);
    sprite->m_RD.settingsRaw = SpriteRenderData::kSettingUVsFromTransform;
    // Scale and offset alternate per axis. For x, -1.28 * 100 + 128 = 0 and 1.28 * 100 + 128 = 256
    // pixels, which divided by the width 256 give 0 and 1; y works the same way with 64 and 128.
    sprite->m_RD.uvTransform = Vector4f(100, 128, 100, 64);
    sprite->m_RD.vertices.resize(2);
    sprite->m_RD.vertices[0].pos = Vector3f(-1.28f, -0.64f, 0);
    sprite->m_RD.vertices[1].pos = Vector3f(1.28f, 0.64f, 0);
    // Loading runs the refresh itself, so the coordinates are ready and the flag is clear without
    // a separate RefreshUVs call.
    sprite->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_NEAR(0.0f, sprite->m_RD.vertices[0].uv.x, 1e-5f);
    EXPECT_NEAR(0.0f, sprite->m_RD.vertices[0].uv.y, 1e-5f);
    EXPECT_NEAR(1.0f, sprite->m_RD.vertices[1].uv.x, 1e-5f);
    EXPECT_NEAR(1.0f, sprite->m_RD.vertices[1].uv.y, 1e-5f);
    EXPECT_FALSE(sprite->m_RD.staleUVs);

    // Without generated coordinates the stored ones stay and the flag clears.
    sprite->m_RD.settingsRaw = 0;
    sprite->m_RD.staleUVs = true;
    sprite->m_RD.vertices[0].uv = Vector2f(0.25f, 0.75f);
    sprite->m_RD.RefreshUVs();
    EXPECT_EQ(Vector2f(0.25f, 0.75f), sprite->m_RD.vertices[0].uv);
    EXPECT_FALSE(sprite->m_RD.staleUVs);

    // A texture the device takes only at a power-of-two size divides by its uploaded size.
    caps.caps().npotTextures = kNPOTNone;
    Texture2D* npot = NewAlphaTexture(100, 100, 0, 0, 0, 0);
    Sprite* other = NewSprite(npot, Rectf(0, 0, 100, 100), 1);
    other->m_RD.settingsRaw = SpriteRenderData::kSettingUVsFromTransform;
    other->m_RD.vertices.resize(1);
    other->m_RD.vertices[0].pos = Vector3f(64, 32, 0);
    MarkAllSpriteUVsDirty();
    EXPECT_TRUE(other->m_RD.staleUVs);
    other->m_RD.RefreshUVs();
    // The default transform (1, 0, 1, 0) takes positions as pixels, and 100 rounds up to 128 on
    // the device: 64 / 128 = 0.5 and 32 / 128 = 0.25. Dividing by the data size would give 0.64
    // and 0.32.
    EXPECT_EQ(Vector2f(0.5f, 0.25f), other->m_RD.vertices[0].uv);
    // A missing texture postpones the refresh.
    other->m_RD.texture = PPtr<Texture2D>();
    other->m_RD.staleUVs = true;
    other->m_RD.RefreshUVs();
    EXPECT_TRUE(other->m_RD.staleUVs);
}

TEST_F(SpriteTest, SerializedFormAlignsIndicesAndDropsBrokenMeshes)
{
    Sprite* sprite = NewSprite(nullptr, Rectf(1, 2, 3, 4), 50);
    // An empty name takes just its 4-byte length, which keeps the offsets below easy to add up.
    sprite->SetName("");
    sprite->m_RD.vertices.resize(3);
    sprite->m_RD.vertices[2].pos = Vector3f(7, 8, 9);
    sprite->m_RD.indices = {0, 1, 2};
    sprite->m_RD.settingsRaw = 0x81;
    const std::vector<uint8_t> bytes = WriteObjectBytes(*sprite);
    // Name 4, rect 16, offset 8, border 16, ppu 4, extrude 4, texture 8, vertices 4 + 36,
    // indices 4 + 6 + 2 padding, rect 16, offset 8, settings 4, transform 16.
    EXPECT_EQ(156u, bytes.size());
    // The sum is 110, the first byte after the three 16-bit indices. Two zero bytes bring the next
    // field to 112, a multiple of 4.
    const size_t padding = 4 + 16 + 8 + 16 + 4 + 4 + 8 + 40 + 4 + 6;
    EXPECT_EQ(0, bytes[padding]);
    EXPECT_EQ(0, bytes[padding + 1]);

    Sprite* copy = NewTestTexture<Sprite>();
    ReadObjectBytes(*copy, bytes);
    EXPECT_EQ(Rectf(1, 2, 3, 4), copy->m_Rect);
    ASSERT_EQ(3u, copy->m_RD.vertices.size());
    EXPECT_EQ(Vector3f(7, 8, 9), copy->m_RD.vertices[2].pos);
    EXPECT_EQ(0x81u, copy->m_RD.settingsRaw);
    // A stored vertex is 12 bytes, its position alone, so the texture coordinates must be rebuilt
    // after a read.
    EXPECT_TRUE(copy->m_RD.staleUVs);

    struct Case
    {
        const char* what;
        std::vector<uint16_t> indices;
    } cases[] = {{"index past the vertices", {0, 1, 3}}, {"not whole triangles", {0, 1}}};
    for (const Case& c : cases)
    {
        // The writer passes a broken index list through, so the refusal has to come from the
        // reader. With three vertices the highest valid index is 2. The vertices are dropped along
        // with the indices, leaving an empty mesh rather than half of one.
        sprite->m_RD.indices = c.indices;
        const std::vector<uint8_t> bad = WriteObjectBytes(*sprite);
        Sprite* read = NewTestTexture<Sprite>();
        ConsoleCapture capture;
        ReadObjectBytes(*read, bad);
        EXPECT_TRUE(capture.Contains("its mesh is dropped")) << c.what;
        EXPECT_TRUE(read->m_RD.vertices.empty()) << c.what;
        EXPECT_TRUE(read->m_RD.indices.empty()) << c.what;
    }
}

TEST_F(SpriteTest, PixelRectIsLimitedToTheTexture)
{
    struct Case
    {
        Rectf rect;
        int x0, y0, x1, y1;
    } cases[] = {
        {Rectf(10, 20, 30, 40), 10, 20, 40, 60},
        {Rectf(10.5f, 20.5f, 30, 40), 10, 20, 41, 61},
        {Rectf(50, 50, 30, 30), 50, 50, 64, 64},
        {Rectf(-5, -3, 10, 10), 0, 0, 5, 7},
    };
    for (const Case& c : cases)
    {
        // The lower edges round down and the upper edges round up, so partly covered pixels count:
        // 10.5 + 30 = 40.5 becomes 41. The result is held within 0 to 64, as with 50 + 30 = 80,
        // which becomes 64.
        const SpritePixelRect r = ComputePixelRect(64, 64, c.rect);
        EXPECT_EQ((std::vector<int>{c.x0, c.y0, c.x1, c.y1}), (std::vector<int>{r.x0, r.y0, r.x1, r.y1})) << c.rect.x << "," << c.rect.y;
    }
}

TEST_F(SpriteTest, OpaqueTextureGivesOneSquareAroundThePivot)
{
    Texture2D* texture = NewAlphaTexture(32, 32, 0, 0, 32, 32);
    Sprite* sprite = NewSprite(texture, Rectf(0, 0, 32, 32), 32);
    std::vector<DynamicArray<Vector2f>> paths;
    // 32 pixels at 32 pixels per unit make a square one unit wide, so its corners lie exactly 0.5
    // from the central pivot on both axes.
    sprite->GenerateOutline(200, 1, paths, 0, 0.25f);
    ASSERT_EQ(1u, paths.size());
    ASSERT_EQ(4u, paths[0].size());
    for (const Vector2f& p : paths[0])
    {
        EXPECT_EQ(0.5f, std::fabs(p.x));
        EXPECT_EQ(0.5f, std::fabs(p.y));
    }

    // A block of opaque pixels away from the pivot lands at its texture place in local units.
    Texture2D* corner = NewAlphaTexture(64, 64, 40, 40, 56, 56);
    Sprite* cornerSprite = NewSprite(corner, Rectf(0, 0, 64, 64), 1);
    // The vector still holds the path of the first sprite; finding one path afterwards shows that
    // a successful run replaces the contents instead of appending. At one pixel per unit, local
    // units equal pixels.
    cornerSprite->GenerateOutline(200, 1, paths, 1, 1.0f);
    ASSERT_EQ(1u, paths.size());
    float minX = 1e9f, maxX = -1e9f;
    for (const Vector2f& p : paths[0])
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
    }
    EXPECT_NEAR(40 - 32 - 1, minX, 1.0f); // the pivot is the centre (32, 32); grown by about a pixel
    EXPECT_NEAR(56 - 32 + 1, maxX, 1.0f);
}

TEST_F(SpriteTest, OutlineFailuresLeaveOrClearThePaths)
{
    std::vector<DynamicArray<Vector2f>> paths(2);
    // Unreadable pixels: reported, paths untouched.
    Texture2D* texture = NewAlphaTexture(8, 8, 0, 0, 8, 8);
    // Clearing the readable flag does not remove the pixels by itself; they go with the upload
    // that follows.
    texture->SetIsReadable(false);
    texture->UploadTexture(true);
    ConsoleCapture capture;
    GenerateSpriteOutline(PPtr<Texture2D>(texture), Rectf(0, 0, 8, 8), Vector2f(0, 0), 200, 1, 1, paths, 1, 0.5f);
    EXPECT_TRUE(capture.Contains("Sprite outline generation failed - could not read texture pixel data."));
    EXPECT_EQ(2u, paths.size());
    // No texture: untouched, silent.
    GenerateSpriteOutline(PPtr<Texture2D>(), Rectf(0, 0, 8, 8), Vector2f(0, 0), 200, 1, 1, paths, 1, 0.5f);
    EXPECT_EQ(2u, paths.size());
    // A rectangle entirely outside the texture, or no opaque pixel: no path.
    Texture2D* clear = NewAlphaTexture(8, 8, 0, 0, 0, 0);
    // The rectangle spans -20 to -12 on both axes, so nothing is left after limiting it to the
    // texture. Unlike the failures above, this counts as a valid empty result and clears the
    // paths.
    GenerateSpriteOutline(PPtr<Texture2D>(clear), Rectf(-20, -20, 8, 8), Vector2f(0, 0), 200, 1, 1, paths, 1, 0.5f);
    EXPECT_TRUE(paths.empty());
    // One path is put back so that the clearing by the transparent texture can be seen.
    paths.resize(1);
    GenerateSpriteOutline(PPtr<Texture2D>(clear), Rectf(0, 0, 8, 8), Vector2f(0, 0), 200, 1, 1, paths, 1, 0.5f);
    EXPECT_TRUE(paths.empty());
}

TEST_F(SpriteTest, CompressedLevelsBelowTheirMinimumSizeAreReadWhole)
{
    // GetPixels32 writes a 4 x 4 PVRTC level at its 8 x 8 minimum: the buffer must hold that.
    Texture2D* texture = NewTestTexture<Texture2D>();
    // NewAlphaTexture cannot serve here, because it writes four bytes per pixel and a compressed
    // level stores blocks.
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatPVRTC_RGBA4, 0, 1));
    std::vector<DynamicArray<Vector2f>> paths;
    ConsoleCapture capture;
    GenerateSpriteOutline(PPtr<Texture2D>(texture), Rectf(0, 0, 4, 4), Vector2f(0, 0), 0, 1, 1, paths, 1, 0.5f);
    EXPECT_FALSE(capture.Contains("could not read texture pixel data"));
}

TEST_F(SpriteTest, RemoveCollinearPointsDropsPointsOnTheirNeighboursSegment)
{
    // The list is a closed ring: (1, 0) lies between its neighbours, and the last point (0, 1)
    // lies between (0, 2) and the first point (0, 0), so the test has to wrap round.
    std::vector<Vector2f> points = {{0, 0}, {1, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 1}};
    RemoveCollinearPoints(points);
    EXPECT_EQ((std::vector<Vector2f>{{0, 0}, {2, 0}, {2, 2}, {0, 2}}), points);
}

TEST_F(SpriteTest, Polygon2DPathsAndGeneration)
{
    Polygon2D polygon;
    ASSERT_EQ(1, polygon.GetPathCount());
    EXPECT_EQ(4u, polygon.GetPath(0).size());
    EXPECT_EQ(Vector2f(-1, 1), polygon.GetPath(0)[1]);
    polygon.SetPathCount(0);
    EXPECT_EQ(0, polygon.GetPathCount());

    Polygon2D::Path triangle;
    triangle.push_back(Vector2f(0, 0));
    triangle.push_back(Vector2f(1, 0));
    triangle.push_back(Vector2f(0, 1));
    // With no paths, index 0 is the one that is accepted; 1 and -1 are reported and leave the
    // polygon empty.
    for (int index : {1, -1})
    {
        ConsoleCapture capture;
        polygon.SetPath(index, triangle);
        EXPECT_EQ(std::vector<std::string>{"Failed setting path. Index is out of bounds."}, LoggedMessages(capture)) << index;
        EXPECT_EQ(0, polygon.GetPathCount());
    }
    // Setting index 0 on an empty polygon creates the path. It is no general append: with one path
    // present, index 1 is refused below.
    polygon.SetPath(0, triangle);
    ASSERT_EQ(1, polygon.GetPathCount());
    EXPECT_EQ(3u, polygon.GetPath(0).size());
    {
        ConsoleCapture capture;
        polygon.SetPath(1, triangle);
        EXPECT_TRUE(capture.Contains("Failed setting path. Index is out of bounds."));
    }

    Texture2D* texture = NewAlphaTexture(32, 32, 0, 0, 32, 32);
    Sprite* sprite = NewSprite(texture, Rectf(0, 0, 32, 32), 32);
    polygon.GenerateFromSprite(*sprite, Vector2f(0, 0), 200, 1, 0.25f);
    ASSERT_EQ(1, polygon.GetPathCount());
    // The points are copied because the next call overwrites the polygon's own path.
    const std::vector<Vector2f> original(polygon.GetPath(0).begin(), polygon.GetPath(0).end());
    polygon.GenerateFromSprite(*sprite, Vector2f(0.5f, 0), 200, 1, 0.25f);
    ASSERT_EQ(original.size(), polygon.GetPath(0).size());
    for (size_t i = 0; i < original.size(); ++i)
        EXPECT_EQ(Vector2f(original[i].x + 0.5f, original[i].y), polygon.GetPath(0)[i]) << i;

    Sprite* clear = NewSprite(NewAlphaTexture(8, 8, 0, 0, 0, 0), Rectf(0, 0, 8, 8), 8);
    // A sprite without opaque pixels removes the paths of the previous sprite instead of keeping
    // them.
    polygon.GenerateFromSprite(*clear, Vector2f(0, 0), 200, 1, 0.25f);
    EXPECT_EQ(0, polygon.GetPathCount());
}
} // namespace
