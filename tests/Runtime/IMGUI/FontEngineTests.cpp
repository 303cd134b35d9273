/*
 * Runs the font engine against real DejaVu fonts: loading faces from memory, finding a face by
 * family, style and character, rendering glyphs, and mapping the system's fonts. The fixture
 * starts the engine before each test and cleans it up afterwards; a cache local to a test body is
 * destroyed before that clean-up. The rendering tests get a face through such a cache, pass it to
 * RenderFontGlyph and check the box, metrics or pixels that come back. Tests that load a font file
 * read it from the system's DejaVu folder, so the fonts must be installed there.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <ft2build.h>
#include FT_FREETYPE_H
#include "Runtime/IMGUI/FontEngine.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// The trailing slash matters, as file names are appended directly.
const char* const kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

// A file that cannot be opened gives an empty vector, with no error raised here.
std::vector<char> ReadFontFile(const char* name)
{
    std::ifstream in(std::string(kDejaVuFolder) + name, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Renames every family name record of a TrueType file, so the face reads as nameless.
void EraseFamilyNames(std::vector<char>& data)
{
    // TrueType numbers are big-endian, so they are put together byte by byte; going through
    // uint8_t keeps bytes above 127 from being sign-extended.
    auto u16 = [&](size_t at) { return unsigned(uint8_t(data[at])) << 8 | uint8_t(data[at + 1]); };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    const unsigned tables = u16(4);
    for (unsigned t = 0; t < tables; t++)
    {
        // The table directory follows a 12-byte header and has 16-byte records: a four-byte tag
        // first, the table's file offset at +8.
        const size_t record = 12 + t * 16;
        if (std::memcmp(&data[record], "name", 4) != 0)
            continue;
        const size_t table = u32(record + 8);
        const unsigned count = u16(table + 2);
        for (unsigned r = 0; r < count; r++)
        {
            const size_t nameRecord = table + 6 + r * 12;
            const unsigned id = u16(nameRecord + 6);
            // These ids all fit in one byte, so changing the low byte at +7 is enough: 16 (0x0010)
            // becomes 200 (0x00C8). The strings stay in place, but a search by name id no longer
            // finds them.
            if (id == 1 || id == 4 || id == 16 || id == 21)
                data[nameRecord + 7] = char(200);
        }
    }
}

class FontEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A test may install its own platform, as the system map test does, so the default is put
        // back before the engine starts.
        SetFontEnginePlatform(GetDefaultFontEnginePlatform());
        InitFontEngine();
        ASSERT_TRUE(IsFontEngineAvailable());
    }
    void TearDown() override { CleanupFontEngine(); }
    // DejaVu Sans opened from memory, as a font's own file.
    FontFace OpenPlainFace(FontFaceCache& cache, std::vector<char>& data, uint32_t character)
    {
        // The bytes go into the caller's vector, which the tests declare before the cache so that
        // it is destroyed after it.
        data = ReadFontFile("DejaVuSans.ttf");
        std::vector<std::string> names;
        // Loading puts the family name it finds at the front of names, so the lookup that follows
        // asks for the face just loaded.
        LoadFontFacesFromMemory(cache, data, names);
        return GetFaceForFontNames(cache, names, {}, 0, character);
    }
};

struct GlyphBox
{
    unsigned width, rows;
    float advance;
};

GlyphBox RenderBox(FontFace face, uint32_t c, int style, int mode = 0)
{
    RenderedGlyph glyph;
    EXPECT_TRUE(RenderFontGlyph(face, c, 64, style, 0, mode, kFontGlyphSizeLimit, glyph));
    return {glyph.width, glyph.rows, glyph.advance};
}

TEST_F(FontEngineTest, BoldFileAnswersPlainAndBoldWithoutWidening)
{
    const std::vector<char> data = ReadFontFile("DejaVuSans-Bold.ttf");
    FontFaceCache cache;
    std::vector<std::string> names = {"Arial"};
    LoadFontFacesFromMemory(cache, data, names);
    ASSERT_EQ(names, (std::vector<std::string>{"DejaVu Sans", "Arial"}));
    // One bold file fills two entries, so requests for style 0 and style 1 both find it.
    EXPECT_EQ(cache.Size(), 2u);
    FontFace plain = GetFaceForFontNames(cache, names, {}, 0, 'H');
    FontFace bold = GetFaceForFontNames(cache, names, {}, 1, 'H');
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(bold, nullptr);
    EXPECT_TRUE(plain->style_flags & FT_STYLE_FLAG_BOLD);
    EXPECT_TRUE(bold->style_flags & FT_STYLE_FLAG_BOLD);
    // Equal widths show that asking for bold on a face that is already bold adds no synthetic
    // widening.
    EXPECT_EQ(RenderBox(plain, 'H', 0).width, RenderBox(bold, 'H', 1).width);
}

// Cleaning the engine up closes every face of its library: a cache that outlives it (a font
// destroyed after the engine's clean-up) holds nothing and closes nothing twice, and takes the
// next library's faces.
TEST_F(FontEngineTest, ACacheOutlivingItsLibraryHoldsNoFaces)
{
    std::vector<char> data;
    FontFaceCache cache;
    ASSERT_NE(OpenPlainFace(cache, data, 'l'), nullptr);
    ASSERT_NE(cache.Size(), 0u);
    CleanupFontEngine();
    InitFontEngine();
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_FALSE(cache.Contains(FontRef{"DejaVu Sans", 0}));
    EXPECT_EQ(cache.Find(FontRef{"DejaVu Sans", 0}), nullptr);
    FontFace again = OpenPlainFace(cache, data, 'l');
    ASSERT_NE(again, nullptr);
    EXPECT_GT(RenderBox(again, 'l', 0).width, 0u);
    // The clean-up comes before Clear on purpose: the faces are closed with their library, and
    // Clear must then cope with a cache whose faces are gone. TearDown cleans up once more after
    // this.
    CleanupFontEngine();
    cache.Clear();
}

TEST_F(FontEngineTest, SyntheticBoldAndItalicOnPlainFace)
{
    std::vector<char> data;
    FontFaceCache cache;
    FontFace face = OpenPlainFace(cache, data, 'l');
    ASSERT_NE(face, nullptr);
    // Taking a stem 8 wide and 48 high, bold gives about 10 (8 * 1.25) and italic about 20 (8 + 48
    // / 4). Both change only the horizontal extent, so the rows must stay equal; the tolerance of
    // 2 leaves room for pixel rounding.
    const GlyphBox plain = RenderBox(face, 'l', 0);
    const GlyphBox bold = RenderBox(face, 'l', kFontStyleBold);
    const GlyphBox italic = RenderBox(face, 'l', kFontStyleItalic);
    // The stem of 'l' is a rectangle: widened 1.25 times by bold, sheared by a quarter of
    // its height by italic.
    EXPECT_NEAR(float(bold.width), plain.width * 1.25f, 2.0f);
    EXPECT_EQ(bold.rows, plain.rows);
    EXPECT_NEAR(float(italic.width), plain.width + 0.25f * plain.rows, 2.0f);
    EXPECT_EQ(italic.rows, plain.rows);
}

TEST_F(FontEngineTest, FamilyNameWithStyleSuffixesIsRetriedWithThatStyle)
{
    // "Bold Oblique" and "Bold Italic" faces alike carry both style flags.
    for (const char* family : {"DejaVu Sans", "DejaVu Serif"})
    {
        FontFaceCache cache;
        const std::vector<std::string> names = {std::string(family) + " Bold Italic"};
        FontFace face = GetFaceForFontNames(cache, names, {}, 0, 'A');
        ASSERT_NE(face, nullptr) << family;
        // The fallback list holds families of its own, so a non-null face alone would not prove
        // that the requested family was found.
        EXPECT_STREQ(face->family_name, family);
        EXPECT_EQ(face->style_flags & (FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC), FT_STYLE_FLAG_BOLD | FT_STYLE_FLAG_ITALIC) << family;
        // Opened from the system file, it stays in the cache under the rewritten key.
        EXPECT_EQ(cache.Find(FontRef{family, 3}), face) << family;
    }

    // A style the family lacks falls back to its plain face (synthetic styles at rendering).
    FontFaceCache other;
    FontFace plain = GetFaceForFontNames(other, {"DejaVu Sans Mono"}, {}, 3, 'A');
    ASSERT_NE(plain, nullptr);
}

TEST_F(FontEngineTest, MonochromeModeGivesOnlyFullCoverage)
{
    std::vector<char> data;
    FontFaceCache cache;
    FontFace face = OpenPlainFace(cache, data, 'g');
    RenderedGlyph glyph;
    ASSERT_TRUE(RenderFontGlyph(face, 'g', 24, 0, 0, 2, kFontGlyphSizeLimit, glyph));
    ASSERT_NE(glyph.pixels, nullptr);
    std::set<int> values;
    // Rows are pitch bytes apart, which need not equal the width, so the loop indexes by pitch and
    // reads only the first width bytes of each row.
    for (unsigned y = 0; y < glyph.rows; y++)
        for (unsigned x = 0; x < glyph.width; x++)
            values.insert(glyph.pixels[y * glyph.pitch + x]);
    EXPECT_EQ(values, (std::set<int>{0, 255}));
}

TEST_F(FontEngineTest, RenderedMetricsAndRefusals)
{
    std::vector<char> data;
    FontFaceCache cache;
    FontFace face = OpenPlainFace(cache, data, 'H');
    RenderedGlyph glyph;
    ASSERT_TRUE(RenderFontGlyph(face, 'H', 32, 0, 5.0f, 0, kFontGlyphSizeLimit, glyph));
    // The face's glyph slot holds the glyph loaded last, so these comparisons must run before the
    // space is rendered. The 5.0f passed in lowers the quad's top by 5, and the height is negative
    // because the quad extends downwards from there.
    EXPECT_EQ(glyph.quad.y, float(face->glyph->bitmap_top) - 5.0f);
    EXPECT_EQ(glyph.quad.height, -float(glyph.rows));
    // FreeType gives the advance in 64ths of a pixel, rounded here to the nearest whole one: 1552
    // / 64 = 24.25 gives 24, while 1568 / 64 = 24.5 gives 25.
    EXPECT_EQ(glyph.advance, std::floor(face->glyph->advance.x / 64.0f + 0.5f));

    // A space has an advance but no pixels.
    ASSERT_TRUE(RenderFontGlyph(face, ' ', 32, 0, 0, 0, kFontGlyphSizeLimit, glyph));
    EXPECT_EQ(glyph.pixels, nullptr);
    EXPECT_GT(glyph.advance, 0);

    // Sizes beyond the limit, non-positive sizes and missing characters render nothing.
    struct Case
    {
        uint32_t character;
        int size, limit;
    };
    // The second case has a size equal to its limit and is still refused, so the caller's limit is
    // not the only bound. The last has an ordinary size but a character that DejaVu Sans lacks.
    const Case refused[] = {{'H', 2049, 2048}, {'H', 1 << 30, 1 << 30}, {'H', 0, 4096}, {'H', -5, 4096}, {0x4E2D, 32, 4096}};
    for (const Case& c : refused)
    {
        RenderedGlyph untouched;
        // The 7 is a marker: a refused call must leave the caller's glyph as it was.
        untouched.advance = 7;
        EXPECT_FALSE(RenderFontGlyph(face, c.character, c.size, 0, 0, 0, c.limit, untouched)) << c.size;
        EXPECT_EQ(untouched.advance, 7);
    }
}

TEST_F(FontEngineTest, CharacterInNoFaceFindsNothing)
{
    FontFaceCache cache;
    // A null result means that the fallback families, tried after the named ones, lack the
    // character too.
    EXPECT_EQ(GetFaceForFontNames(cache, {"DejaVu Sans", "No Such Family"}, {}, 0, 0x4E2D), nullptr);
    EXPECT_NE(GetFaceForFontNames(cache, {"No Such Family"}, {}, 0, 'a'), nullptr); // the fallback family
}

TEST_F(FontEngineTest, LoadingFailuresAndNamelessFace)
{
    ConsoleCapture capture;
    FontFaceCache cache;
    std::vector<std::string> names = {"Keep"};
    // Sixty-four bytes of 'x' are no font, so the load must log, leave names alone and add nothing
    // to the cache.
    LoadFontFacesFromMemory(cache, std::vector<char>(64, 'x'), names);
    EXPECT_TRUE(capture.Contains("Failed to load font from memory"));
    EXPECT_EQ(names, std::vector<std::string>{"Keep"});
    EXPECT_EQ(cache.Size(), 0u);

    std::vector<char> data = ReadFontFile("DejaVuSans.ttf");
    EraseFamilyNames(data);
    LoadFontFacesFromMemory(cache, data, names);
    EXPECT_EQ(names.front(), "Unreadeable font name.");

    capture.Clear();
    // An unknown mode is reported but still yields usable flags, those without hinting.
    EXPECT_EQ(GetFreeTypeLoadFlags(7), FT_LOAD_NO_HINTING);
    EXPECT_TRUE(capture.Contains("Unknown font rendering mode."));
    EXPECT_EQ(GetFreeTypeLoadFlags(1), FT_LOAD_DEFAULT);
    EXPECT_EQ(GetFreeTypeLoadFlags(2), FT_LOAD_TARGET_MONO);
}

TEST_F(FontEngineTest, SystemMapFromThePlatformTable)
{
    // Files the table lists are never opened: empty files stand in for them.
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "kyrel-font-folder";
    // Leftovers of an interrupted run would upset the exact list of paths expected below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Only the first two may be listed: the extension is matched whatever its case, while other
    // extensions and names starting with a dot are passed over.
    for (const char* name : {"a.ttc", "b.TTF", "c.txt", ".hidden.ttf"})
        std::ofstream(folder / name).put('\0');
    FontEnginePlatform platform;
    platform.fontFolders = {folder.string()};
    // The table is keyed by file name without extension, then by face index. Twelve faces take the
    // indices to two digits, and each must come back as its own number.
    for (int i = 0; i < 12; i++)
        platform.fileTable["a"][i] = {"Face" + std::to_string(i), "Plain", 0, 1};
    platform.fileTable["a"][12] = {"Both", "Book", 0, 1};
    platform.fileTable["a"][13] = {"Outline", "Regular", 0, 0}; // not scalable
    platform.fileTable["b"][0] = {"Both", "Regular", 0, 1};
    platform.fileTable["b"][1] = {"Face0", "Oblique", 0, 1};
    // Style 3 makes this a separate key from the plain Face1 of a.ttc, so both entries remain in
    // the map.
    platform.fileTable["b"][2] = {"Face1", "Bold Italic", 3, 1};
    SetFontEnginePlatform(platform);

    EXPECT_EQ(GetSystemFontPaths(), (std::vector<std::string>{(folder / "a.ttc").string(), (folder / "b.TTF").string()}));
    const auto& map = GetSystemFontMap();
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(map.at(FontRef{"Face" + std::to_string(i), 0}).second, i);
    EXPECT_EQ(map.at(FontRef{"Both", 0}), std::make_pair((folder / "b.TTF").string(), 0)); // "Regular" replaces
    EXPECT_EQ(map.at(FontRef{"Face0", 0}).first, (folder / "a.ttc").string());         // "Oblique" does not
    EXPECT_EQ(map.at(FontRef{"Face1", 3}).second, 2);
    EXPECT_EQ(map.count(FontRef{"Outline", 0}), 0u);
    std::filesystem::remove_all(folder);
}

TEST_F(FontEngineTest, FallbackNamesEndWithThePlatformFamilies)
{
    const std::vector<std::string>& names = GetFallbackFontNames();
    // The fatal check on the size guards the fixed index 6 below, which is the last but one of
    // eight names.
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names.front(), "Arial");
    EXPECT_EQ(names[6], "DejaVu Sans");
    EXPECT_EQ(names.back(), "LastResort");
}
} // namespace
