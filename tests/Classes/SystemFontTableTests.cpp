// The built-in system font table: the variant chosen by system version, its keys and face
// counts, the known faces, building once, and the folder and fallback lists; the host's own
// font table and its hand-over to the font engine at launch.
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include <string>
#include <ft2build.h>
#include FT_FREETYPE_H
#include "Classes/HostState.h"
#include "Classes/SystemFontTable.h"
#include "substitutes/uikit/UIDevice.h"
#include "tests/support/HostHarness.h"

namespace
{
// Sets the system version and the launch-time version flags the table reads; restores both.
class SystemFontTableTest : public ::testing::Test
{
protected:
    // Puts back what the two saved fields captured, since the flags and the version are global and
    // later tests read them too.
    void TearDown() override
    {
        OSVersionFlags = m_SavedFlags;
        SetSystemVersion(m_SavedVersion.c_str());
    }

    // The flags are a separate record that does not follow the version string, so both are set
    // together. Comparing with >= 0 lets a version satisfy its own threshold: "8.2" sets
    // atLeast82, while "8.1.3" sets the flags up to atLeast81 and clears atLeast82.
    static void UseSystemVersion(const char* version)
    {
        SetSystemVersion(version);
        OSVersionFlags.atLeast60 = CompareSystemVersion("6.0") >= 0;
        OSVersionFlags.atLeast70 = CompareSystemVersion("7.0") >= 0;
        OSVersionFlags.atLeast80 = CompareSystemVersion("8.0") >= 0;
        OSVersionFlags.atLeast81 = CompareSystemVersion("8.1") >= 0;
        OSVersionFlags.atLeast82 = CompareSystemVersion("8.2") >= 0;
    }

    // Starts from an empty table each time, because BuildSystemFontTable leaves a table with
    // entries as it is. The version stays in force after the return, until the next call or
    // TearDown.
    static SystemFontTable BuildFor(const char* version)
    {
        UseSystemVersion(version);
        SystemFontTable table;
        BuildSystemFontTable(table);
        return table;
    }

    // Answers 0 for a key the table lacks, which lets a test state absence as a count. It uses
    // find because operator[] would insert the key and cannot be called on a const table.
    static int FaceCount(const SystemFontTable& table, const char* key)
    {
        auto it = table.find(key);
        return it == table.end() ? 0 : static_cast<int>(it->second.size());
    }

private:
    // GoogleTest creates a new fixture object for each test, so these initialisers run before the
    // test body and hold the values from before it changed them.
    OSVersionFlagsRecord m_SavedFlags = OSVersionFlags;
    std::string m_SavedVersion = GetSystemVersion();
};

// What the table of one version must add up to: all its faces, its distinct keys, and the face
// counts of three keys that differ between variants. A count of 0 means the key is absent.
struct SystemFontVariantCase
{
    const char* version;
    int faces;
    int keys;
    int alNile;
    int geezaPro;
    int heitiLight;
};

TEST_F(SystemFontTableTest, EachSystemVersionBuildsItsVariantWithContiguousScalableFaces)
{
    // Several rows share a variant on purpose: 6.0 and 6.1.4 give the same counts, and so do 8.2
    // and 10.3, which shows that the newest variant also serves later versions. Keys and faces
    // need not grow together: from 8.0.2 to 8.1.3 the faces rise from 297 to 314 while the keys
    // drop from 123 to 121.
    const SystemFontVariantCase cases[] = {
        {"5.1.1", 187, 95, 0, 1, 5},  {"6.0", 221, 96, 0, 1, 5},   {"6.1.4", 221, 96, 0, 1, 5}, {"7.1.2", 301, 119, 2, 1, 10},
        {"8.0.2", 297, 123, 2, 1, 5}, {"8.1.3", 314, 121, 4, 7, 5}, {"8.2", 358, 165, 4, 7, 5},  {"10.3", 358, 165, 4, 7, 5},
    };
    for (const SystemFontVariantCase& c : cases)
    {
        SCOPED_TRACE(c.version);
        const SystemFontTable table = BuildFor(c.version);
        int faces = 0;
        for (const auto& [key, records] : table)
        {
            // Must be an ASSERT: the checks below dereference begin() and rbegin(), which an empty
            // map does not allow.
            ASSERT_FALSE(records.empty()) << key;
            // Indices contiguous from 0: the count is the largest index plus one.
            EXPECT_EQ(records.begin()->first, 0) << key;
            // The map is sorted by index and holds no index twice, so a first index of 0 and a
            // last one of size less one leave no room for a gap. Indices 0, 1 and 3 would fail
            // here with 4 against 3.
            EXPECT_EQ(records.rbegin()->first + 1, static_cast<int>(records.size())) << key;
            for (const auto& [index, face] : records)
            {
                ASSERT_NE(face.familyName, nullptr) << key << " " << index;
                ASSERT_NE(face.styleName, nullptr) << key << " " << index;
                // Bit 0 is FreeType's flag for a scalable face. The value 2137, for example, is
                // odd and so has it set.
                EXPECT_EQ(face.faceFlags & 1, 1) << key << " " << index;
            }
            faces += static_cast<int>(records.size());
        }
        EXPECT_EQ(faces, c.faces);
        EXPECT_EQ(static_cast<int>(table.size()), c.keys);
        EXPECT_EQ(FaceCount(table, "AlNile"), c.alNile);
        EXPECT_EQ(FaceCount(table, "GeezaPro"), c.geezaPro);
        EXPECT_EQ(FaceCount(table, "STHeiti-Light"), c.heitiLight);
        // Arial keeps exactly one face in every variant listed, unlike the three keys above.
        EXPECT_EQ(FaceCount(table, "Arial"), 1);
    }
}

// Each side checks that one spelling is there and that the other is gone, so a table that carried
// both would fail. The face counts stay the same across the change: 4 for Cochin and 3 for
// SnellRoundhand.
TEST_F(SystemFontTableTest, UnprefixedKeysReplaceThePrefixedOnesFrom82)
{
    const SystemFontTable before = BuildFor("8.1.3");
    EXPECT_EQ(FaceCount(before, "_H_Cochin"), 4);
    EXPECT_EQ(FaceCount(before, "_H_SnellRoundhand"), 3);
    EXPECT_EQ(FaceCount(before, "Cochin"), 0);
    const SystemFontTable after = BuildFor("8.2");
    EXPECT_EQ(FaceCount(after, "_H_Cochin"), 0);
    EXPECT_EQ(FaceCount(after, "_H_SnellRoundhand"), 0);
    EXPECT_EQ(FaceCount(after, "Cochin"), 4);
    EXPECT_EQ(FaceCount(after, "SnellRoundhand"), 3);
    // Below 6.0 the files carry the other prefix.
    const SystemFontTable oldest = BuildFor("5.0");
    EXPECT_EQ(FaceCount(oldest, "_UH_Cochin"), 4);
    EXPECT_EQ(FaceCount(oldest, "_H_Cochin"), 0);
}

// One face, found by version, key and index, with the four values its record must hold. In the
// style flags 1 is italic and 2 is bold, so bold italic is 3.
struct SystemFontFaceCase
{
    const char* version;
    const char* key;
    int32_t face;
    const char* family;
    const char* style;
    int32_t styleFlags;
    int32_t faceFlags;
};

TEST_F(SystemFontTableTest, FacesCarryTheirFamilyStyleAndFlags)
{
    const SystemFontFaceCase cases[] = {
        {"8.2", "Arial", 0, "Arial", "Regular", 0, 2137},
        {"8.2", "ArialBoldItalic", 0, "Arial", "Bold Italic", 3, 2137},
        {"8.2", "AcademyEngraved", 0, "Academy Engraved LET", "Plain", 0, 2073},
        {"8.1.3", "AlNile", 0, "Al Nile", "Regular", 0, 2073},
        {"8.1.3", "AlNile", 1, "Al Nile", "Bold", 2, 2073},
        {"8.1.3", "AlNile", 2, ".Al Nile PUA", "Regular", 0, 2073},
        {"8.1.3", "AlNile", 3, ".Al Nile PUA", "Bold", 2, 2073},
        {"7.0", "AppleColorEmoji@2x", 0, "Apple Color Emoji", "Regular", 0, 2105},
        {"8.2", "AppleGothic", 0, "AppleGothic", "Regular", 0, 537},
        {"8.2", "CourierNew", 0, "Courier New", "Regular", 0, 2079},
        {"8.2", "CourierNewBold", 0, "Courier New", "Bold", 2, 2077},
        {"8.2", "EuphemiaCAS", 2, "Euphemia UCAS", "Italic", 1, 2075},
        // Style flags as FreeType reports them, not as the style name reads.
        {"8.2", "GeezaPro", 1, "Geeza Pro", "Bold", 0, 2073},
        {"8.2", "Zapfino", 0, "Zapfino", "Regular", 1, 2073},
        {"8.2", "HiraginoKakuGothicW1", 0, ".Hiragino Kaku Gothic Interface", "W1", 0, 57},
        {"8.2", "HelveticaNeueExtras", 2, ".Helvetica Neue Interface", "Heavy", 2, 2137},
        {"8.2", "SanFranciscoText-BoldG1", 0, ".San Francisco Text", "Bold G1", 0, 537},
        {"8.2", "LastResort", 0, ".LastResort", "Regular", 0, 2073},
        {"8.2", "Fallback", 0, ".PhoneFallback", "Regular", 0, 2073},
        {"8.0", "Kohinoor", 0, "Kohinoor Devanagari", "Book", 0, 601},
        {"7.1", "_H_Cochin", 0, "Cochin", "Regular", 0, 2139},
        {"7.1", "_H_Cochin", 1, "Cochin", "Bold", 2, 2139},
        {"7.1", "_H_Cochin", 2, "Cochin", "Italic", 1, 2139},
        {"7.1", "_H_Cochin", 3, "Cochin", "Bold Italic", 3, 2139},
        // Ten Heiti faces on 7.x; elsewhere only the last five, renumbered from 0.
        {"7.1", "STHeiti-Light", 0, ".HeitiUI TC", "Light", 0, 2105},
        {"7.1", "STHeiti-Light", 9, ".Heiti J", "Light", 0, 2105},
        {"6.1", "STHeiti-Light", 0, "Heiti TC", "Light", 0, 2105},
        {"8.2", "STHeiti-Light", 4, ".Heiti J", "Light", 0, 2105},
        // Faces without known values: family from the key, "Regular", no style flags, 2073.
        {"8.2", "Papyrus", 1, "Papyrus", "Regular", 0, 2073},
        {"5.0", "_UH_Helvetica", 7, "_UH_Helvetica", "Regular", 0, 2073},
    };
    for (const SystemFontFaceCase& c : cases)
    {
        // Names the row in a failure message, since many rows differ only in the version or the
        // face index.
        SCOPED_TRACE(std::string(c.version) + " " + c.key + " " + std::to_string(c.face));
        // The table is built anew for each row, so rows of different versions can stand in any
        // order.
        const SystemFontTable table = BuildFor(c.version);
        auto key = table.find(c.key);
        // Both lookups are asserted before use, since following an end iterator is undefined.
        ASSERT_NE(key, table.end());
        auto face = key->second.find(c.face);
        ASSERT_NE(face, key->second.end());
        // The names are plain char pointers, so the text is compared with STREQ; EXPECT_EQ would
        // compare addresses.
        EXPECT_STREQ(face->second.familyName, c.family);
        EXPECT_STREQ(face->second.styleName, c.style);
        EXPECT_EQ(face->second.styleFlags, c.styleFlags);
        EXPECT_EQ(face->second.faceFlags, c.faceFlags);
    }
}

TEST_F(SystemFontTableTest, BuildingAgainOrOverAnyKeyChangesNothing)
{
    SystemFontTable table = BuildFor("8.1.3");
    // A full copy, kept for comparison because the second build is given the same table object.
    const SystemFontTable first = table;
    // The version changes in between so that a rebuild could not go unnoticed: the 8.2 variant has
    // 165 keys, while this table has 121.
    UseSystemVersion("8.2");
    BuildSystemFontTable(table);
    ASSERT_EQ(table.size(), first.size());
    for (const auto& [key, records] : first)
    {
        // The sizes are already equal, so finding every old key here also proves that no new key
        // came in. If a key were gone, at() would throw and the test would fail.
        const auto& now = table.at(key);
        ASSERT_EQ(now.size(), records.size()) << key;
        for (const auto& [index, face] : records)
        {
            // Compares the pointers themselves, which is stricter than comparing text: an entry
            // written again from another string would show up even with equal letters.
            EXPECT_EQ(now.at(index).familyName, face.familyName) << key;
            EXPECT_EQ(now.at(index).styleName, face.styleName) << key;
        }
    }

    // A table already holding one key, even one the platform does not ship, is left alone.
    SystemFontTable own;
    // One face under one key is enough to make the table count as built, so the platform's own
    // faces are not added around it.
    AddSystemFontFace(own, "MyFont", 0, "My Font", "Regular", 0, 2073);
    BuildSystemFontTable(own);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own.begin()->first, "MyFont");
}

TEST_F(SystemFontTableTest, AddingAFaceCreatesEntriesAndOverwritesWithoutCopyingNames)
{
    SystemFontTable table;
    // A named array gives an address to check against. The table keeps the pointer it is handed,
    // so whoever adds a face must keep the strings alive as long as the table.
    static const char kFamily[] = "Family";
    // Index 2 is accepted as the first face of a key. Contiguous numbering is a property of the
    // built tables, not something this function enforces.
    AddSystemFontFace(table, "Key", 2, kFamily, "Bold", 2, 2075);
    ASSERT_EQ(table.at("Key").size(), 1u);
    EXPECT_EQ(table.at("Key").at(2).familyName, kFamily);
    // The same key and index again replaces all four values and adds no second record.
    AddSystemFontFace(table, "Key", 2, "Other", "Italic", 1, 2073);
    const SystemFontFace& face = table.at("Key").at(2);
    EXPECT_STREQ(face.familyName, "Other");
    EXPECT_STREQ(face.styleName, "Italic");
    EXPECT_EQ(face.styleFlags, 1);
    EXPECT_EQ(face.faceFlags, 2073);
    EXPECT_EQ(table.at("Key").size(), 1u);
    // Keys order byte-wise: upper case and "_" before lower case.
    AddSystemFontFace(table, "_H_Cochin", 0, "Cochin", "Regular", 0, 2139);
    AddSystemFontFace(table, "abc", 0, "abc", "Regular", 0, 2073);
    // The first letters decide the order: "K" is 0x4B, "_" is 0x5F and "a" is 0x61.
    auto it = table.begin();
    EXPECT_EQ((it++)->first, "Key");
    EXPECT_EQ((it++)->first, "_H_Cochin");
    EXPECT_EQ(it->first, "abc");
}

TEST_F(SystemFontTableTest, FolderAndFallbackListsEndWithNull)
{
    const char* const expectedFolders[] = {"/System/Library/Fonts/Cache", "/System/Library/Fonts/AppFonts", "/System/Library/Fonts/Core",
                                           "/System/Library/Fonts/Extra"};
    const char* const* folders = GetSystemFontDirectories();
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(folders[i], expectedFolders[i]);
    // The null after the last name is the only end mark the list has, so a reader walks it until
    // it meets null. A name added to the list has to go before it.
    EXPECT_EQ(folders[4], nullptr);

    const char* const expectedFallbacks[] = {"Hiragino Kaku Gothic ProN", ".Hiragino Kaku Gothic Interface", "Heiti TC", ".Sukhumvit Set UI",
                                             "AppleGothic", ".LastResort"};
    const char* const* fallbacks = GetPlatformFallbackFontNames();
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ(fallbacks[i], expectedFallbacks[i]);
    // Same layout as the folder list: six names, then the null that ends them.
    EXPECT_EQ(fallbacks[6], nullptr);
}

// Every font file of the host folder is in the host table as FreeType reads it, and the table
// lists no file the folder lacks, so the engine's scan opens none of them.
TEST(HostFontTable, MatchesWhatFreeTypeReadsFromTheHostFolder)
{
    const char* const* folders = GetHostFontDirectories();
    ASSERT_NE(folders[0], nullptr);
    // The loop below walks folders[0] alone, so a second folder would go unchecked; this line
    // makes such a change fail visibly.
    EXPECT_EQ(folders[1], nullptr);
    SystemFontTable table;
    BuildHostFontTable(table);
    FT_Library library = nullptr;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folders[0]))
    {
        if (entry.path().extension() != ".ttf")
            continue;
        files++;
        // The key is the file name without its extension: "DejaVuSans-Bold.ttf" is looked up as
        // "DejaVuSans-Bold".
        const std::string key = entry.path().stem().string();
        FT_Face face = nullptr;
        ASSERT_EQ(0, FT_New_Face(library, entry.path().c_str(), 0, &face)) << key;
        const auto found = table.find(key);
        ASSERT_NE(found, table.end()) << key;
        // One record per key, to match the single face per file checked two lines below. Face 0,
        // the one opened, then stands for the whole file.
        ASSERT_EQ(1u, found->second.size()) << key;
        const SystemFontFace& listed = found->second.at(0);
        EXPECT_EQ(1, face->num_faces) << key;
        EXPECT_STREQ(face->family_name, listed.familyName) << key;
        EXPECT_STREQ(face->style_name, listed.styleName) << key;
        // FreeType uses the upper 16 bits of style_flags for the number of named instances, so
        // only the lower half is compared with the table.
        EXPECT_EQ(int32_t(face->style_flags & 0xFFFF), listed.styleFlags) << key;
        EXPECT_EQ(int32_t(face->face_flags), listed.faceFlags) << key;
        // Comes after the comparisons because the face owns the names they read.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    // Each file was found under its own key, so equal counts mean that the table has no entry
    // without a file.
    EXPECT_EQ(table.size(), files);

    // Building over a table that holds a key changes nothing.
    SystemFontTable own;
    // As with the system table, one existing key is enough to leave the table alone.
    AddSystemFontFace(own, "abc", 0, "A", "B", 0, 1);
    BuildHostFontTable(own);
    EXPECT_EQ(1u, own.size());
}

// Launching the host hands the engine its folder, fallback family and table: with no FreeType
// library to open files, the system faces still come from the table.
TEST(HostFontTable, LaunchHandsTheHostFontsToTheEngine)
{
    // Runs before the launch, so the engine starts without what earlier tests set up in it.
    CleanupFontEngine();
    {
        // The harness lives only inside this block. The font map and the fallback list are read
        // after it is gone, so they must not depend on it.
        HostHarness host;
        ASSERT_TRUE(host.Launch());
    }
    const auto& map = GetSystemFontMap();
    // The map is keyed by family and style together, and its value pairs a file path with a face
    // index. Bold therefore leads to a file of its own, at index 0.
    const auto bold = map.find(FontRef{"DejaVu Sans", kFontStyleBold});
    ASSERT_NE(bold, map.end());
    // Only the end of the path is compared, since the folder in front of it belongs to the host.
    EXPECT_TRUE(bold->second.first.ends_with("/DejaVuSans-Bold.ttf")) << bold->second.first;
    EXPECT_EQ(0, bold->second.second);
    const auto serif = map.find(FontRef{"DejaVu Serif", kFontStyleBoldAndItalic});
    ASSERT_NE(serif, map.end());
    EXPECT_TRUE(serif->second.first.ends_with("/DejaVuSerif-BoldItalic.ttf")) << serif->second.first;
    const std::vector<std::string>& fallbacks = GetFallbackFontNames();
    // Indexing back from end() by two reads the last name but one: the host's family sits just
    // before the final fallback.
    EXPECT_EQ(fallbacks.end()[-2], "DejaVu Sans");
    // Gives the engine its default platform again, so that tests run later do not keep the host's.
    SetFontEnginePlatform(GetDefaultFontEnginePlatform());
}
} // namespace
