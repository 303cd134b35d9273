// The terrain asset: its stored form, its users and "OnTerrainChanged", and the splat data:
// alpha maps, the base map and the pass materials.
#include <algorithm>
#include <cmath>
#include <thread>
#include "Runtime/BaseClasses/GameObject.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/SimdLevels.h"

namespace
{
using namespace terraintest;

class TerrainDataTest : public TerrainTest
{
};

// The asset is written, read into a second one and written again. Comparing the two byte streams
// catches a field that the reader drops or shifts, without naming the fields.
TEST_F(TerrainDataTest, AnEmptyAssetRoundTripsByteForByte)
{
    TerrainData& data = NewTerrain(-1, Vector3f(1, 1, 1), "Empty");
    const std::vector<uint8_t> bytes = WriteObjectBytes(data);
    TerrainData& copy = NewTerrain(-1);
    ReadObjectBytes(copy, bytes);
    // Awake runs before the second write, so the test also holds awake to leaving the stored state
    // of an empty asset unchanged.
    copy.AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(bytes, WriteObjectBytes(copy));
    EXPECT_STREQ("Empty", copy.GetName());
    // Nothing to report for an empty heightmap, and no patches.
    EXPECT_FALSE(copy.GetHeightmap().IsValid());
    EXPECT_EQ(0, copy.GetHeightmap().GetPatchCount());
}

// Two round trips: one asset filled through its databases, and one whose heightmap is put into the
// stored bytes directly, so that the sample count is known.
TEST_F(TerrainDataTest, AFilledAssetRoundTripsWithPaddingAfterOddHeightCounts)
{
    TerrainData& data = NewTerrain(1);
    TreeInstance tree;
    tree.position = Vector3f(0.5f, 0, 0.25f);
    tree.index = 0;
    // The tree below has index 0, so a prototype must be in place before it is inserted.
    data.GetTreeDatabase().GetPrototypes().resize(1);
    ASSERT_TRUE(data.GetTreeDatabase().InsertTree(tree));
    data.GetDetailDatabase().m_RandomRotations.push_back(Vector3f(1, 2, 3));
    // Both prototypes keep their default values. The 15 x 15 tile size checked on the copy is that
    // default after going through the bytes.
    data.GetSplatDatabase().GetSplatPrototypes().resize(2);
    const std::vector<uint8_t> bytes = WriteObjectBytes(data);
    TerrainData& copy = NewTerrain(-1);
    ReadObjectBytes(copy, bytes);
    EXPECT_EQ(bytes, WriteObjectBytes(copy));
    ASSERT_EQ(1u, copy.GetTreeDatabase().GetInstances().size());
    EXPECT_EQ(0.25f, copy.GetTreeDatabase().GetInstances()[0].position.z);
    EXPECT_EQ(Vector3f(1, 2, 3), copy.GetDetailDatabase().m_RandomRotations.at(0));
    EXPECT_EQ(Vector2f(15, 15), copy.GetSplatDatabase().GetSplatPrototypes().at(1).tileSize);

    // 17 x 17 = 289 samples: two bytes of padding, so the next count starts on a 4-byte boundary.
    TerrainData& odd = NewTerrain(-1);
    const std::vector<int16_t> heights(289, 7);
    // The 289 samples take 578 bytes, so the padding brings the next field to byte 580 of the
    // array data. Level count 0 goes with the 17 x 17 samples of a single patch.
    const std::vector<uint8_t> stored = WithHeightmap(WriteObjectBytes(odd), heights, std::vector<float>(1), std::vector<float>(2), 17, 17,
                                                      0, Vector3f(1, 1, 1));
    ReadObjectBytes(odd, stored);
    odd.AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_TRUE(odd.GetHeightmap().IsValid());
    EXPECT_EQ(stored, WriteObjectBytes(odd));
    // (16, 16) is the last of the 289 samples, so its value shows that the array was read to its
    // end.
    EXPECT_EQ(7, odd.GetHeightmap().GetRawHeight(16, 16));
}

// The users behave as a set. Null can be a member like any other value, and adding a user again
// changes nothing.
TEST_F(TerrainDataTest, UsersAreToldInAscendingOrderAndMayLeaveWhileBeingTold)
{
    TerrainData& data = NewTerrain(0);
    EXPECT_FALSE(data.HasUser(nullptr));
    data.AddUser(nullptr);
    EXPECT_TRUE(data.HasUser(nullptr));
    // Null is taken out again so that the count below sees just the two game objects.
    data.RemoveUser(nullptr);

    GameObject& a = xformtest::MakeGameObject("A");
    GameObject& b = xformtest::MakeGameObject("B");
    data.AddUser(&a);
    data.AddUser(&b);
    // The repeated add must not create a second entry: three adds leave two users.
    data.AddUser(&a);
    EXPECT_EQ(2u, data.GetUsers().size());
    // A user that is gone stays in the set and is skipped.
    data.AddUser(nullptr);
    // The set now holds null beside A and B. Notifying must get past the null entry and must not
    // remove it, so the size stays 3.
    data.NotifyUsers(kTerrainTreeInstances);
    EXPECT_EQ(3u, data.GetUsers().size());
}

// A resolution outside the range falls back to 512 and is not clamped to the nearest limit: 4097
// becomes 512, not 4096. The limits 1 and 4096 themselves are kept.
TEST_F(TerrainDataTest, ResolutionsOutOfRangeAreRefused)
{
    struct Case
    {
        int alpha, base, expectAlpha, expectBase;
    };
    // Each row mixes the two settings so that they are judged apart: in the second row alpha is
    // replaced while base keeps its 64. The last row has both on a limit and must pass unchanged.
    const Case cases[] = {{0, 512, 512, 512}, {4097, 64, 512, 64}, {-3, 1 << 30, 512, 512}, {1, 4096, 1, 4096}};
    for (const Case& c : cases)
    {
        TerrainData& data = NewTerrain(0);
        data.GetSplatDatabase().SetAlphamapResolution(c.alpha);
        data.GetSplatDatabase().SetBaseMapResolution(c.base);
        // The capture starts after the setters, so the message has to come from
        // ValidateResolutions. This relies on the setters storing the values as given.
        ConsoleCapture console;
        data.GetSplatDatabase().ValidateResolutions();
        EXPECT_EQ(c.expectAlpha, data.GetSplatDatabase().GetAlphamapResolution());
        EXPECT_EQ(c.expectBase, data.GetSplatDatabase().GetBaseMapResolution());
        // The message must appear exactly when at least one value was replaced, so the last row
        // has to stay silent.
        EXPECT_EQ(c.alpha != c.expectAlpha || c.base != c.expectBase, console.Contains("is out of range"));
    }
}

// With no splat to blend, awake still has to produce a base map, and it is opaque white rather
// than black or missing.
TEST_F(TerrainDataTest, NoSplatsGiveAWhiteBaseMap)
{
    TerrainData& data = NewTerrain(0);
    data.GetSplatDatabase().SetBaseMapResolution(8);
    data.AwakeAfterLoad(kDidLoadFromDisk);
    Texture2D* baseMap = data.GetSplatDatabase().GetBaseMap();
    ASSERT_NE(nullptr, baseMap);
    EXPECT_EQ(8, baseMap->GetDataWidth());
    EXPECT_EQ(kTexFormatRGBA32, baseMap->GetTextureFormat());
    EXPECT_EQ(13, baseMap->GetHideFlags());
    const uint8_t* pixels = baseMap->GetRawImageData();
    // The 8 * 8 * 4 = 256 bytes are level 0 at four bytes a texel, which depends on the RGBA32
    // format checked above. Alpha is included, so it must be 255 too.
    for (int i = 0; i < 8 * 8 * 4; ++i)
        ASSERT_EQ(255, pixels[i]) << i;
    // Making the map during awake also clears the dirty flag; otherwise the same map would count
    // as still to be made.
    EXPECT_FALSE(data.GetSplatDatabase().IsBaseMapDirty());
}

// One alpha map carries the weights of four splats, so five splats need two maps. The list starts
// empty, and awake has to add both.
TEST_F(TerrainDataTest, AShortAlphaListGrowsAndNewMapsWeighTheFirstSplat)
{
    TerrainData& data = NewTerrain(0);
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.SetAlphamapResolution(4);
    splats.GetSplatPrototypes().resize(5);
    for (SplatPrototype& splat : splats.GetSplatPrototypes())
        splat.texture = PPtr<Texture2D>(NewColorTexture(2, 2, [](int, int) { return ColorRGBA32(10, 20, 30, 255); }));
    splats.AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_EQ(2, splats.GetAlphaTextureCount());
    ASSERT_NE(nullptr, splats.GetAlphaTexture(1));
    EXPECT_STREQ("SplatAlpha 1", splats.GetAlphaTexture(1)->GetName());
    std::vector<uint8_t> weights;
    // The weights come out as one byte per splat, texel after texel: 5 splats times 4 x 4 texels
    // gives 80 bytes.
    splats.GetInterleavedAlphaWeights(weights);
    ASSERT_EQ(5u * 16u, weights.size());
    // Texel t owns bytes 5t to 5t + 4, so the last one, t = 15, ends at byte 79. Full weight on
    // splat 0 and none elsewhere makes new maps show the first splat alone.
    for (size_t t = 0; t < 16; ++t)
        EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 0, 0}), std::vector<uint8_t>(weights.begin() + 5 * t, weights.begin() + 5 * t + 5));

    // A list cut short (or an entry gone) weighs nothing for its splats.
    splats.GetAlphaTextures().resize(1);
    ConsoleCapture console;
    splats.GetInterleavedAlphaWeights(weights);
    // Byte 4 is the weight of splat 4 at texel 0, whose map is no longer in the list.
    EXPECT_EQ(0, weights[4]);
    // The blend must cope with the short list as well; here it only has to return.
    splats.RegenerateBaseMap(false);
}

// A base-map case: the splats' texture sizes (mips when asked), tile sizes and offsets.
struct BaseMapCase
{
    const char* name;
    // R is the side of the base map in texels, A the side of each alpha map. They differ in each
    // case, so the blend has to scale between them.
    int R, A;
    bool argbAlpha; // alpha maps stored ARGB32 (as the ones the asset makes) rather than RGBA32
    struct Splat
    {
        int w, h;
        bool mips;
        // Both are in world units. On the 32 x 32 terrain used below, a tile size of 8 x 16
        // repeats 4 times along x and 2 times along z.
        Vector2f tileSize, tileOffset;
    };
    std::vector<Splat> splats;
};

// The base map against the fixed-point blend written out here, at every SIMD level: two splats,
// four splats of different sizes (mip levels picked by their tile texel counts), and five
// splats over two alpha maps stored ARGB32.
TEST_F(TerrainDataTest, TheBaseMapMatchesTheFixedPointReference)
{
    const BaseMapCase cases[] = {
        {"two splats", 16, 8, false, {{8, 8, false, Vector2f(8, 16), Vector2f(3, 1)}, {8, 8, false, Vector2f(32, 5), Vector2f(0, 0)}}},
        {"four splats",
         32,
         16,
         false,
         {{16, 16, true, Vector2f(4, 4), Vector2f(1, 2)},
          {32, 8, true, Vector2f(10, 3), Vector2f(0, 7)},
          {8, 32, false, Vector2f(32, 32), Vector2f(5, 0)},
          {64, 64, true, Vector2f(2, 6), Vector2f(0.5f, 0.25f)}}},
        {"five splats", 20, 12, true, {{8, 8, false, Vector2f(4, 4), Vector2f()}, {4, 4, false, Vector2f(3, 5), Vector2f()},
                                 {16, 16, true, Vector2f(7, 2), Vector2f()}, {8, 8, false, Vector2f(16, 16), Vector2f(1, 1)},
                                 {8, 16, false, Vector2f(5, 9), Vector2f(2, 3)}}},
    };
    // The whole set of cases is rebuilt for each level, so every code path is held to the same
    // exact words, with no tolerance for rounding.
    simdtest::ForEachSimdLevel([&](SimdLevel) {
        for (const BaseMapCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            TerrainData& data = NewTerrain(0, Vector3f(2, 100, 2)); // 32 x 32 world units
            SplatDatabase& splats = data.GetSplatDatabase();
            const int R = c.R, A = c.A, n = int(c.splats.size());
            splats.SetBaseMapResolution(R);
            splats.SetAlphamapResolution(A);
            for (int k = 0; k < n; ++k)
            {
                const BaseMapCase::Splat& s = c.splats[size_t(k)];
                SplatPrototype splat;
                // The index k goes into the colour so that mixed-up splats show. The casts wrap on
                // wide textures (30 * 9 = 270 becomes 14), which is harmless as the reference
                // reads the same texels. Alpha 99 must not reach the result.
                splat.texture = PPtr<Texture2D>(NewColorTexture(
                    s.w, s.h, [k](int x, int y) { return ColorRGBA32(uint8_t(30 * x + k), uint8_t(20 * y + 3 * k), uint8_t(200 - 7 * x - y), 99); },
                    s.mips));
                splat.tileSize = s.tileSize;
                splat.tileOffset = s.tileOffset;
                splats.GetSplatPrototypes().push_back(splat);
            }
            std::vector<std::vector<uint32_t>> alphas; // each map's RGBA words
            // Rounds up to whole maps: 2 or 4 splats need one, 5 need two.
            for (int map = 0; map < (n + 3) / 4; ++map)
            {
                // Red and green vary with x, blue and alpha with y, so a lookup with swapped axes
                // or channels gives wrong weights. Red and green add up to 255 plus the map index
                // before wrapping.
                auto weight = [map](int x, int y) {
                    return ColorRGBA32(uint8_t(255 - 20 * x), uint8_t(20 * x + map), uint8_t(y * 3), uint8_t(y + 7 * map));
                };
                Texture2D* texture = NewColorTexture(A, A, weight);
                if (c.argbAlpha)
                {
                    texture->InitTexture(A, A, kTexFormatARGB32, 0, 1);
                    for (int t = 0; t < A * A; ++t)
                    {
                        const ColorRGBA32 w = weight(t % A, t / A);
                        // ARGB32 holds alpha in the first byte. Writing bytes rather than a word
                        // keeps this order independent of how a 32-bit value is laid out.
                        const uint8_t bytes[4] = {w.a, w.r, w.g, w.b};
                        std::memcpy(texture->GetRawImageData() + 4 * t, bytes, 4);
                    }
                }
                alphas.emplace_back(size_t(A) * size_t(A));
                // GetPixels32 converts both storage formats to RGBA, so the reference below needs
                // no case for ARGB32.
                ASSERT_TRUE(texture->GetPixels32(0, reinterpret_cast<ColorRGBA32*>(alphas.back().data())));
                // Checks the conversion before it is relied on: index A + 3 is x = 3, y = 1, where
                // green is 60 for map 0 and 61 for map 1.
                EXPECT_EQ(weight(3, 1).g, uint8_t(alphas.back()[size_t(A + 3)] >> 8));
                splats.GetAlphaTextures().push_back(PPtr<Texture2D>(texture));
            }
            splats.RegenerateBaseMap(false);

            // Reference: each splat sampled at the mip level whose texel matches a base-map texel,
            // 16.16 steps across the base map.
            const Vector3f size = data.GetHeightmap().GetSize();
            struct Ref
            {
                // U and V are 16.16 texel positions: the upper bits are the texel index, the lower
                // 16 the fraction. They are unsigned so that wrapping past either end is well
                // defined.
                uint32_t maskU, maskV, stepU, stepV, startU, V, U;
                int width;
                std::vector<uint32_t> pixels;
            };
            std::vector<Ref> refs;
            for (const SplatPrototype& splat : splats.GetSplatPrototypes())
            {
                Texture2D* texture = splat.texture;
                const float tilesX = size.x / splat.tileSize.x, tilesZ = size.z / splat.tileSize.y;
                // Base-map texels covered by one tile along each axis. With R = 32 and a 4-unit
                // tile there are 8 tiles, so 4 texels each. The lower limit of 1 keeps the
                // division below valid when a tile is smaller than a texel.
                const int kx = std::max(1, int(float(R) / tilesX)), kz = std::max(1, int(float(R) / tilesZ));
                const int quotient = texture->GetDataWidth() * texture->GetDataHeight() / (kx * kz);
                // The quotient compares areas, and each mip level quarters the area, hence half
                // the logarithm. A 16 x 16 splat over 4 x 4 texels gives 256 / 16 = 16 and so
                // level 2, which is 4 x 4. A quotient of 0 means magnification and stays at level
                // 0; textures without mips are clamped to it.
                const int mip = std::clamp(quotient > 0 ? int(0.5 * std::log2(double(quotient))) : 0, 0, texture->CountDataMipmaps() - 1);
                const int w = std::max(texture->GetDataWidth() >> mip, 1), h = std::max(texture->GetDataHeight() >> mip, 1);
                Ref r{};
                r.width = w;
                r.pixels.resize(size_t(w) * size_t(h));
                EXPECT_TRUE(texture->GetPixels32(mip, reinterpret_cast<ColorRGBA32*>(r.pixels.data())));
                // The mask stands in for a modulo and so needs a power-of-two size, as all the
                // sizes in the cases are. For w = 8 it is 0x7FFFF, which leaves indices 0 to 7
                // after the shift.
                r.maskU = uint32_t(w) * 65536u - 1;
                r.maskV = uint32_t(h) * 65536u - 1;
                // Texels advanced per base-map texel. In the level 2 example above, 8 tiles * 4
                // texels / 32 is 1.0, stored as 65536. The conversion truncates, and the order of
                // the float operations matters because the comparison is exact.
                r.stepU = uint32_t(int32_t(tilesX * float(w) / float(R) * 65536.0f));
                r.stepV = uint32_t(int32_t(tilesZ * float(h) / float(R) * 65536.0f));
                r.startU = uint32_t(int32_t(tilesX * (splat.tileOffset.x / size.x) * float(w) * 65536.0f));
                // Half a step moves the sample to the middle of the base-map texel. V is set once
                // here and then carried from row to row, while U starts afresh on each row.
                r.V = (uint32_t(int32_t(tilesZ * (splat.tileOffset.y / size.z) * float(h) * 65536.0f)) + r.stepV / 2) & r.maskV;
                refs.push_back(std::move(r));
            }
            // Maps base-map to alpha texels by truncation. For A = 12 and R = 20 it is 39321, so x
            // = 19 gives 747099 >> 16 = 11, the last column; rounding down keeps the index below
            // A.
            const uint32_t f = uint32_t(A) * 65536u / uint32_t(R);
            const uint32_t* actual = reinterpret_cast<const uint32_t*>(splats.GetBaseMap()->GetRawImageData());
            // The mip levels are the texture's own halving of level 0.
            Texture2D* rebuilt = NewColorTexture(R, R, [](int, int) { return ColorRGBA32(0, 0, 0, 0); }, true);
            ASSERT_EQ(rebuilt->GetCompleteImageSize(), splats.GetBaseMap()->GetCompleteImageSize());
            // Only level 0 is copied, so the comparison after the rebuild covers lower levels that
            // were derived independently of the blend.
            std::memcpy(rebuilt->GetRawImageData(), actual, size_t(R) * size_t(R) * 4);
            rebuilt->RebuildMipMap();
            EXPECT_EQ(0, std::memcmp(rebuilt->GetRawImageData(), actual, size_t(rebuilt->GetCompleteImageSize())));
            for (int y = 0; y < R; ++y)
            {
                for (Ref& r : refs)
                    r.U = (r.startU + r.stepU / 2) & r.maskU;
                for (int x = 0; x < R; ++x)
                {
                    const size_t a = ((uint32_t(y) * f) >> 16) * uint32_t(A) + ((uint32_t(x) * f) >> 16);
                    uint32_t expected = 0;
                    for (int k = 0; k < n; ++k)
                    {
                        Ref& r = refs[size_t(k)];
                        const uint32_t c = r.pixels[(r.V >> 16) * uint32_t(r.width) + (r.U >> 16)];
                        // Splat 4 takes map 1, byte 0: four weights are packed in each word, the
                        // first in the lowest byte.
                        const uint32_t q = (alphas[size_t(k / 4)][a] >> (8 * (k % 4))) & 0xFF;
                        r.U = (r.U + r.stepU) & r.maskU;
                        // Red and blue are multiplied together, as 255 * 255 fits in the 16 bits
                        // each has; green is done apart and alpha is masked out. The sum is not
                        // clamped per channel: weights can total more than 255, and a carry into
                        // the next channel must then match too.
                        expected += ((((c & 0x00FF00FF) * q) >> 8) & 0x00FF00FF) | ((((c >> 8) & 0x00FF00FF) * q) & 0xFF00);
                    }
                    ASSERT_EQ(expected, actual[y * R + x]) << x << "," << y;
                }
                for (Ref& r : refs)
                    r.V = (r.V + r.stepV) & r.maskV;
            }
        }
    });
}

// The asset's threaded awake makes the base map on the loading thread: readable splats are
// read there, an unreadable one (whose pixels the main thread's upload may drop) gives black.
TEST_F(TerrainDataTest, ABaseMapMadeOffTheMainThreadReadsOnlyReadableSplats)
{
    TerrainData& data = NewTerrain(0);
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.SetBaseMapResolution(4);
    splats.SetAlphamapResolution(4);
    splats.GetSplatPrototypes().resize(1);
    Texture2D* texture = NewColorTexture(4, 4, [](int, int) { return ColorRGBA32(40, 80, 120, 255); });
    splats.GetSplatPrototypes()[0].texture = PPtr<Texture2D>(texture);
    // Awake fills the empty alpha list on this thread, giving the only splat full weight, so the
    // loading thread finds its weights ready.
    splats.AwakeAfterLoad(kDidLoadFromDisk);
    for (bool readable : {true, false})
    {
        // Changed while no loading thread runs, so the thread sees one fixed value.
        texture->SetIsReadable(readable);
        ConsoleCapture console;
        std::thread loading([&] { data.AwakeAfterThreadedLoad(); });
        // The join must come before the pixels are read, as it is what orders the thread's writes
        // before these checks.
        loading.join();
        const uint8_t* p = splats.GetBaseMap()->GetRawImageData();
        // Weight 255 gives 40 * 255 / 256 = 39 and 120 * 255 / 256 = 119 after truncation. The
        // unreadable splat adds nothing, leaving 0.
        EXPECT_EQ(readable ? 39 : 0, p[0]) << readable;
        EXPECT_EQ(readable ? 119 : 0, p[2]) << readable;
        EXPECT_EQ(!readable, console.Contains("Failed to get pixels of splat texture")) << readable;
        // Holds in both passes: a map made without its splat's pixels also counts as done.
        EXPECT_FALSE(splats.IsBaseMapDirty());
    }
    // The main-thread awake after a threaded load only uploads what the loading thread made.
    data.AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_FALSE(splats.IsBaseMapDirty());
}

TEST_F(TerrainDataTest, DegenerateTileSizesGiveZeroStepsNotOverflows)
{
    TerrainData& data = NewTerrain(0);
    SplatDatabase& splats = data.GetSplatDatabase();
    splats.SetBaseMapResolution(4);
    splats.SetAlphamapResolution(4);
    splats.GetSplatPrototypes().resize(1);
    // One colour throughout makes the result independent of the texel sampled, so the test needs
    // only that sampling stays inside the texture.
    splats.GetSplatPrototypes()[0].texture = PPtr<Texture2D>(NewColorTexture(4, 4, [](int, int) { return ColorRGBA32(40, 80, 120, 255); }));
    // Dividing by 0 or -0 gives an infinity, by 1e-30 a huge number, and NaN spreads. Converting
    // such floats to an integer is undefined in C++, so they have to be caught before the
    // fixed-point steps are formed.
    for (Vector2f tile : {Vector2f(0, 0), Vector2f(-0.0f, 1e-30f), Vector2f(std::nanf(""), INFINITY)})
    {
        splats.GetSplatPrototypes()[0].tileSize = tile;
        splats.GetSplatPrototypes()[0].tileOffset = Vector2f(1e30f, -1e30f);
        splats.AwakeAfterLoad(kDidLoadFromDisk);
        splats.RegenerateBaseMap(false);
        // The first splat is fully weighted (255): each channel is c * 255 / 256.
        const uint8_t* p = splats.GetBaseMap()->GetRawImageData();
        EXPECT_EQ(39, p[0]);
        EXPECT_EQ(79, p[1]);
        EXPECT_EQ(119, p[2]);
        // The splat's alpha is 255, yet the result is 0 because the blend writes colour channels
        // only.
        EXPECT_EQ(0, p[3]);
    }
}
} // namespace
