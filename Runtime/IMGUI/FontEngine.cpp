/*
 * Opens fonts through one shared FreeType library and turns characters into 8-bit coverage
 * bitmaps. InitFontEngine has to run first, since without a library no face opens and no glyph
 * renders. A lookup then goes from family name and style to a face: the font's own cache, the
 * fallback caches, and last a lazily built map of system font files. RenderFontGlyph takes the
 * chosen face and returns pixels that stay in FreeType's glyph slot or in the shared conversion
 * bitmap. Cleanup closes the library with its faces, and a library number lets caches that outlive
 * it notice.
 */
#include "Runtime/IMGUI/FontEngine.h"
#include <algorithm>
#include <cmath>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr size_t kFontEngineAlignment = 16;

// One instance serves the whole process. The platform settings and the library number survive
// CleanupFontEngine, while the library, the font map and the fallback names are made again
// afterwards.
struct FontEngineState
{
    // Null before InitFontEngine, after cleanup and after a failed start; the other functions test
    // this pointer, not the initialised flag, before they use FreeType.
    FT_Library library = nullptr;
    // The allocator record handed to FreeType. The library keeps using it, so it is freed only
    // after the library is done.
    FT_Memory memory = nullptr;
    bool initialised = false;
    // Scratch target for glyphs that are not 8-bit grey. Its contents are undefined until
    // conversionCreated is set, and each conversion overwrites the last.
    FT_Bitmap conversion;
    bool conversionCreated = false;
    bool systemMapBuilt = false;
    std::map<FontRef, std::pair<std::string, int>> systemMap;
    bool fallbackBuilt = false;
    std::vector<std::string> fallbackNames;
    FontEnginePlatform platform = GetDefaultFontEnginePlatform();
    // Counts the libraries made: the faces a cache holds are live only while theirs is.
    uint32_t libraryNumber = 0;
};

FontEngineState& FontEngine()
{
    static FontEngineState state;
    return state;
}

// The three callbacks put FreeType's own allocations under the font memory label. They must stay a
// matching set, because a block from one is resized or released by the others.
void* FontEngineAlloc(FT_Memory, long size)
{
    return AllocateWithLabel(size_t(size), kFontEngineAlignment, kMemFont, 0, "", __LINE__);
}

void FontEngineFree(FT_Memory, void* block)
{
    FreeWithLabel(block, kMemFont);
}

void* FontEngineRealloc(FT_Memory, long, long newSize, void* block)
{
    return ReallocateWithLabel(block, size_t(newSize), kFontEngineAlignment, kMemFont, 0, "", __LINE__);
}

// The bits cannot be copied across: FreeType uses 1 for italic and 2 for bold, the engine 1 for
// bold and 2 for italic.
int FontStyleOfFace(FT_Face face)
{
    return ((face->style_flags & FT_STYLE_FLAG_BOLD) ? kFontStyleBold : 0) |
           ((face->style_flags & FT_STYLE_FLAG_ITALIC) ? kFontStyleItalic : 0);
}

// Gives the key used by the platform's file table: "/fonts/Sans.Bold.ttf" becomes "Sans.Bold",
// since only the last dot and what follows it are cut.
std::string FontFileKey(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos)
        base.resize(dot);
    return base;
}

struct FontFaceMetadata
{
    std::string family, styleName;
    int styleFlags = 0, faceFlags = 0;
};

// Describes one face of a file, from the platform table if the file is listed there, otherwise by
// opening it. faceCount may be updated even when the result is false, which lets the caller's loop
// go on past a face it cannot use.
bool GetFontMetadata(const std::string& path, int faceIndex, FontFaceMetadata& out, int& faceCount)
{
    FontEngineState& engine = FontEngine();
    const auto listed = engine.platform.fileTable.find(FontFileKey(path));
    if (listed != engine.platform.fileTable.end() && !listed->second.empty())
    {
        // The highest listed index plus one, not the number of entries: faces 0 and 2 give 3, so
        // face 2 is still reached although 1 is missing.
        faceCount = listed->second.rbegin()->first + 1;
        const auto face = listed->second.find(faceIndex);
        if (face == listed->second.end())
            return false;
        out = {face->second.familyName, face->second.styleName, face->second.styleFlags, face->second.faceFlags};
        return true;
    }
    if (engine.library == nullptr)
        return false;
    FT_Face face = nullptr;
    if (FT_New_Face(engine.library, path.c_str(), faceIndex, &face) != 0)
        return false;
    faceCount = int(face->num_faces);
    const bool named = face->family_name != nullptr;
    if (named)
        out = {face->family_name, face->style_name ? face->style_name : "", int(face->style_flags), int(face->face_flags)};
    // The names in out are copies, so they stay valid once the face that supplied them is closed.
    FT_Done_Face(face);
    return named;
}

const char* CanonicalStyleName(int style)
{
    static const char* const names[4] = {"Regular", "Bold", "Italic", "Bold Italic"};
    return names[style & 3];
}

// Looks in the font's own cache, then in the fallback caches, then opens a system file. A face
// found in a fallback cache is not stored here, because the cache that holds it also closes it.
FontFace GetFontFace(FontFaceCache& cache, const FontRef& key, const std::vector<const FontFaceCache*>& fallbackCaches)
{
    // An open face answers in one look-up; only a miss asks whether the entry exists at all.
    if (FontFace face = cache.Find(key))
        return face;
    // An entry without a face records a file that failed to open, and stops the search so the file
    // is not tried again for each character.
    if (cache.Contains(key))
        return nullptr;
    for (const FontFaceCache* fallback : fallbackCaches)
        if (fallback != nullptr && fallback->Contains(key))
            return fallback->Find(key);
    const auto& systemMap = GetSystemFontMap();
    const auto found = systemMap.find(key);
    if (found == systemMap.end() || FontEngine().library == nullptr)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(FontEngine().library, found->second.first.c_str(), found->second.second, &face) != 0)
        face = nullptr;
    // Stored even when null, which is how a failed opening is remembered.
    cache.Store(key, face);
    return face;
}

// Accepts a face only if it has a glyph for the character; FreeType's index 0 means there is none.
// A styled request may end with the plain face, and RenderFontGlyph then imitates the missing bold
// or italic.
FontFace GetFontFaceForCharacter(FontFaceCache& cache, const FontRef& key, const std::vector<const FontFaceCache*>& fallbackCaches,
                                 uint32_t character)
{
    FontFace face = GetFontFace(cache, key, fallbackCaches);
    if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
        return face;
    if (key.style != 0)
    {
        face = GetFontFace(cache, FontRef{key.name, 0}, fallbackCaches);
        if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
            return face;
    }
    return nullptr;
}

// Removes the first occurrence wherever it stands in the name, so " Bold" is also taken out of the
// middle of "Sans Bold Italic".
bool StripFontNameSuffix(std::string& name, const char* suffix)
{
    const size_t at = name.find(suffix);
    if (at == std::string::npos)
        return false;
    name.erase(at, std::char_traits<char>::length(suffix));
    return true;
}
} // namespace

// Library numbers start at 1, so a new cache, whose number is 0, is not live until Store gives it
// the current one.
bool FontFaceCache::Live() const
{
    return m_Library == FontEngine().libraryNumber && FontEngine().library != nullptr;
}

void FontFaceCache::Clear()
{
    // Faces of a library already done were closed with it.
    if (Live())
        for (auto& entry : m_Faces)
            if (entry.second != nullptr)
                FT_Done_Face(entry.second);
    m_Faces.clear();
}

FontFace FontFaceCache::Find(const FontRef& key) const
{
    if (!Live())
        return nullptr;
    const auto found = m_Faces.find(key);
    return found == m_Faces.end() ? nullptr : found->second;
}

void FontFaceCache::Store(const FontRef& key, FontFace face)
{
    // The old pointers belong to a library that is gone and were closed with it, so they are
    // dropped without FT_Done_Face before the cache takes on the current library.
    if (!Live())
    {
        m_Faces.clear();
        m_Library = FontEngine().libraryNumber;
    }
    FontFace& slot = m_Faces[key];
    // Storing the same face again must not close it, as the entry would then point at a freed
    // face.
    if (slot != nullptr && slot != face)
        FT_Done_Face(slot);
    slot = face;
}

FontEnginePlatform GetDefaultFontEnginePlatform()
{
    FontEnginePlatform platform;
    platform.fontFolders = {"/usr/share/fonts/truetype/dejavu"};
    platform.fallbackFamilies = {"DejaVu Sans"};
    return platform;
}

// Only the derived map and name list are discarded. Faces already open in the font caches stay in
// use.
void SetFontEnginePlatform(const FontEnginePlatform& platform)
{
    FontEngineState& engine = FontEngine();
    engine.platform = platform;
    engine.systemMapBuilt = false;
    engine.systemMap.clear();
    engine.fallbackBuilt = false;
    engine.fallbackNames.clear();
}

void InitFontEngine()
{
    FontEngineState& engine = FontEngine();
    if (engine.initialised)
        return;
    // A map built while there was no library lacks the files that had to be opened for their
    // names, so it is built again now that they can be read.
    engine.systemMapBuilt = false;
    engine.fallbackBuilt = false;
    engine.memory = static_cast<FT_Memory>(
        AllocateWithLabel(sizeof(*engine.memory), kFontEngineAlignment, kMemFont, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    bool created = false;
    if (engine.memory == nullptr)
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
    else
    {
        engine.memory->user = nullptr;
        engine.memory->alloc = FontEngineAlloc;
        engine.memory->free = FontEngineFree;
        engine.memory->realloc = FontEngineRealloc;
        if (FT_New_Library(engine.memory, &engine.library) == 0)
        {
            ++engine.libraryNumber;
            // FT_New_Library, unlike FT_Init_FreeType, starts without font drivers or rasterisers;
            // until they are added no font file can be opened.
            FT_Add_Default_Modules(engine.library);
            created = true;
        }
        else
        {
            engine.library = nullptr;
            FreeWithLabel(engine.memory, kMemFont);
            engine.memory = nullptr;
        }
    }
    if (!created)
        ErrorString("Could not initialize FreeType");
    // Set after a failure too, so later calls neither retry nor log again until CleanupFontEngine
    // resets it. IsFontEngineAvailable tells whether the start worked.
    engine.initialised = true;
}

void CleanupFontEngine()
{
    FontEngineState& engine = FontEngine();
    if (engine.conversionCreated)
    {
        // Must come before the library is done, because the bitmap's buffer is released through
        // the library's allocator.
        FT_Bitmap_Done(engine.library, &engine.conversion);
        engine.conversionCreated = false;
    }
    if (engine.initialised)
    {
        // Closes the faces still open as well. The allocator record is not the library's to free,
        // so it follows separately.
        if (engine.library != nullptr)
            FT_Done_Library(engine.library);
        if (engine.memory != nullptr)
            FreeWithLabel(engine.memory, kMemFont);
        engine.library = nullptr;
        engine.memory = nullptr;
        engine.initialised = false;
    }
    engine.systemMap.clear();
    engine.systemMapBuilt = false;
    engine.fallbackNames.clear();
    engine.fallbackBuilt = false;
}

bool IsFontEngineAvailable()
{
    return FontEngine().library != nullptr;
}

void LoadFontFacesFromMemory(FontFaceCache& cache, const std::vector<char>& data, std::vector<std::string>& names)
{
    FontEngineState& engine = FontEngine();
    if (data.empty() || engine.library == nullptr)
        return;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(engine.library, reinterpret_cast<const FT_Byte*>(data.data()), FT_Long(data.size()), 0, &face) != 0)
    {
        ErrorString("Failed to load font from memory");
        return;
    }
    // The same string goes into names and into the cache key, so a font without a family name can
    // still be found by its first name.
    const std::string family = face->family_name != nullptr ? face->family_name : "Unreadeable font name.";
    if (names.empty() || names.front() != family)
        names.insert(names.begin(), family);
    const int style = FontStyleOfFace(face);
    cache.Store(FontRef{family, style}, face);
    if (style != 0)
    {
        // A bold or italic file is also filed under the plain style, so requests for other styles
        // can reach it through the plain retry. It needs a second face, because the cache closes
        // each entry separately and a shared one would be closed twice.
        FT_Face plain = nullptr;
        if (FT_New_Memory_Face(engine.library, reinterpret_cast<const FT_Byte*>(data.data()), FT_Long(data.size()), 0, &plain) == 0)
            cache.Store(FontRef{family, 0}, plain);
    }
}

// Works on a temporary face and touches no cache. out is written only for a scalable face.
bool MeasureFontFace(const std::vector<char>& data, int pixelSize, FontFaceMetrics& out)
{
    FontEngineState& engine = FontEngine();
    FT_Face face = nullptr;
    if (data.empty() || engine.library == nullptr || pixelSize <= 0 ||
        FT_New_Memory_Face(engine.library, reinterpret_cast<const FT_Byte*>(data.data()), FT_Long(data.size()), 0, &face) != 0)
        return false;
    const bool scalable = FT_IS_SCALABLE(face) && face->units_per_EM != 0;
    if (scalable)
    {
        // Font units to pixels: at 16 pixels with 2048 units per em the factor is 1/128, so an
        // ascender of 1920 becomes 15.
        const float perUnit = float(pixelSize) / float(face->units_per_EM);
        out.familyName = face->family_name != nullptr ? face->family_name : "";
        out.ascent = float(face->ascender) * perUnit;
        out.lineHeight = float(face->height) * perUnit;
    }
    FT_Done_Face(face);
    return scalable;
}

// Tries the names in order, each first as written and then with its style words turned into style
// bits, and after them the fallback families. The order of names is therefore the order of
// preference.
FontFace GetFaceForFontNames(FontFaceCache& cache, const std::vector<std::string>& names,
                             const std::vector<const FontFaceCache*>& fallbackCaches, int style, uint32_t character)
{
    for (const std::string& name : names)
    {
        if (FontFace face = GetFontFaceForCharacter(cache, FontRef{name, style}, fallbackCaches, character))
            return face;
        // "Sans Bold Italic" with style 0 becomes "Sans" with style 3, which matches the system
        // map, where faces are filed by family and style bits.
        FontRef rewritten{name, style};
        if (StripFontNameSuffix(rewritten.name, " Bold"))
            rewritten.style |= kFontStyleBold;
        if (StripFontNameSuffix(rewritten.name, " Italic"))
            rewritten.style |= kFontStyleItalic;
        if (FontFace face = GetFontFaceForCharacter(cache, rewritten, fallbackCaches, character))
            return face;
    }
    for (const std::string& name : GetFallbackFontNames())
        if (FontFace face = GetFontFaceForCharacter(cache, FontRef{name, style}, fallbackCaches, character))
            return face;
    return nullptr;
}

int32_t GetFreeTypeLoadFlags(int renderingMode)
{
    switch (renderingMode)
    {
        case 0:
        case 3:
            return FT_LOAD_NO_HINTING;
        case 1:
            return FT_LOAD_DEFAULT;
        case 2:
            // This flag also carries the monochrome render mode in bits 16 to 19, where
            // RenderFontGlyph reads it back; the other modes leave those bits 0, meaning normal
            // grey rendering.
            return FT_LOAD_TARGET_MONO;
        default:
            ErrorString("Unknown font rendering mode.");
            return FT_LOAD_NO_HINTING;
    }
}

// Sets transform and size, loads and rasterises the glyph, converts it to 8-bit if needed, and
// fills out only once nothing can fail any more.
bool RenderFontGlyph(FontFace face, uint32_t character, int size, int style, float ascent, int renderingMode, int sizeLimit,
                     RenderedGlyph& out)
{
    FontEngineState& engine = FontEngine();
    if (face == nullptr || engine.library == nullptr)
        return false;
    if (size <= 0 || size > std::min(sizeLimit, kFontGlyphSizeLimit))
        return false;
    // Imitates a style the face lacks, in 16.16 fixed point: 0x14000 widens by 1.25 for bold,
    // 0x4000 slants by a quarter of the height for italic. A face that is already bold or italic
    // is not altered twice.
    FT_Matrix matrix;
    matrix.xx = ((style & kFontStyleBold) && !(face->style_flags & FT_STYLE_FLAG_BOLD)) ? 0x14000 : 0x10000;
    matrix.xy = ((style & kFontStyleItalic) && !(face->style_flags & FT_STYLE_FLAG_ITALIC)) ? 0x4000 : 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    // The face keeps its transform between calls and is shared by several styles, so it is set
    // every time, even to the identity, and before the glyph is loaded.
    FT_Set_Transform(face, &matrix, nullptr);
    // Every size is set here, in whole pixels at 72 dpi: a face already at this size keeps
    // its scaled metrics (setting it again costs as much as loading a small glyph).
    const bool sizeSet = face->size != nullptr && face->size->metrics.x_ppem == size && face->size->metrics.y_ppem == size;
    if (!sizeSet && FT_Set_Char_Size(face, 0, FT_F26Dot6(float(size) * 64.0f), 72, 72) != 0)
        return false;
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, character);
    if (glyphIndex == 0)
        return false;
    const int32_t loadFlags = GetFreeTypeLoadFlags(renderingMode);
    if (FT_Load_Glyph(face, glyphIndex, loadFlags) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    // A glyph that comes as an embedded bitmap is used as it is; an outline is rasterised in the
    // mode held in the load flags.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_Render_Mode((loadFlags >> 16) & 15)) != 0)
        return false;
    const FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!engine.conversionCreated)
        {
            FT_Bitmap_New(&engine.conversion);
            engine.conversionCreated = true;
        }
        if (FT_Bitmap_Convert(engine.library, bitmap, &engine.conversion, 4) != 0)
            return false;
        // Spreads the levels over 0 to 255: a monochrome glyph has 2, so 1 becomes 255, and with 4
        // levels each step is 85. The test above 1 keeps the divisor from being zero.
        if (engine.conversion.num_grays != 256 && engine.conversion.num_grays > 1)
        {
            const float factor = (1.0f / float(engine.conversion.num_grays - 1)) * 255.0f;
            const size_t bytes = size_t(engine.conversion.rows) * size_t(std::abs(engine.conversion.pitch));
            // A damaged font's bitmap may hold levels above its own count: clamp to full.
            for (size_t i = 0; i < bytes; i++)
                engine.conversion.buffer[i] = uint8_t(std::min(255.0f, float(engine.conversion.buffer[i]) * factor));
        }
        bitmap = &engine.conversion;
    }
    out.width = bitmap->width;
    out.rows = bitmap->rows;
    out.pitch = unsigned(std::abs(bitmap->pitch));
    // The quad starts at the bitmap's top edge relative to the ascent and has a negative height,
    // so it extends downwards: top 12, ascent 14 and 10 rows give y -2 and height -10.
    out.quad = Rectf(float(slot->bitmap_left), float(slot->bitmap_top) - ascent, float(bitmap->width), -float(bitmap->rows));
    // The advance is in 1/64 pixel and is rounded to whole pixels: 544 is 8.5 and becomes 9.
    out.advance = std::floor(float(slot->advance.x) / 64.0f + 0.5f);
    // A glyph without area, such as a space, still succeeds and gives its advance, but with null
    // pixels.
    out.pixels = bitmap->width * bitmap->rows != 0 ? bitmap->buffer : nullptr;
    return true;
}

std::vector<std::string> GetSystemFontPaths()
{
    std::vector<std::string> paths;
    for (const std::string& folder : FontEngine().platform.fontFolders)
    {
        PathSet entries;
        if (!ListDirectory(folder, entries))
            continue;
        for (const EngineString& entry : entries)
        {
            const size_t dot = entry.find_last_of('.');
            // A slash after the last dot means the dot is in a folder name, as in
            // "/fonts.d/readme", so the file has no extension.
            if (dot == EngineString::npos || entry.find('/', dot) != EngineString::npos)
                continue;
            std::string extension(entry.substr(dot + 1));
            std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "dfont")
                paths.emplace_back(entry);
        }
    }
    return paths;
}

// Built on first use and kept until the platform is replaced or the engine cleaned up. The order
// is the search order: fixed families, then the platform's, then "LastResort".
const std::vector<std::string>& GetFallbackFontNames()
{
    FontEngineState& engine = FontEngine();
    if (!engine.fallbackBuilt)
    {
        engine.fallbackNames = {"Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim", "MS Gothic"};
        for (const std::string& name : engine.platform.fallbackFamilies)
            engine.fallbackNames.push_back(name);
        engine.fallbackNames.push_back("LastResort");
        engine.fallbackBuilt = true;
    }
    return engine.fallbackNames;
}

const std::map<FontRef, std::pair<std::string, int>>& GetSystemFontMap()
{
    FontEngineState& engine = FontEngine();
    if (engine.systemMapBuilt)
        return engine.systemMap;
    engine.systemMap.clear();
    for (const std::string& path : GetSystemFontPaths())
    {
        // Starts at 1 so that face 0 is examined; GetFontMetadata then raises it to the file's
        // real count, which brings in the other faces of a collection.
        int faceCount = 1;
        for (int j = 0; j < faceCount; j++)
        {
            FontFaceMetadata metadata;
            // Bit 0 marks a scalable face. Bitmap-only faces are left out.
            if (!GetFontMetadata(path, j, metadata, faceCount) || !(metadata.faceFlags & 1))
                continue;
            const int style = ((metadata.styleFlags & FT_STYLE_FLAG_BOLD) ? kFontStyleBold : 0) |
                              ((metadata.styleFlags & FT_STYLE_FLAG_ITALIC) ? kFontStyleItalic : 0);
            const FontRef key{metadata.family, style};
            auto found = engine.systemMap.find(key);
            if (found == engine.systemMap.end())
                engine.systemMap.emplace(key, std::make_pair(path, j));
            else if (found->second != std::make_pair(path, j) && metadata.styleName == CanonicalStyleName(style))
                found->second = std::make_pair(path, j);
        }
    }
    engine.systemMapBuilt = true;
    return engine.systemMap;
}
