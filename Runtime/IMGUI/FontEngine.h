#pragma once
// The font engine: one process-wide FreeType library on the engine's memory, the faces each
// font opens (its own file data, then the system's font files), the search that picks a face
// for a character, and the rendering of one glyph into an 8-bit coverage bitmap.
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Math/Rect.h"

struct FT_FaceRec_;
using FontFace = FT_FaceRec_*;

enum FontStyleBits
{
    kFontStyleNormal = 0,
    kFontStyleBold = 1,
    kFontStyleItalic = 2,
    kFontStyleBoldAndItalic = 3,
};

// Glyph sizes above this never reach the rasteriser: the atlas could not hold them anyway.
constexpr int kFontGlyphSizeLimit = 4096;

struct FontRef
{
    std::string name;
    int style = 0;
    bool operator<(const FontRef& other) const
    {
        const int c = name.compare(other.name);
        return c != 0 ? c < 0 : style < other.style;
    }
};

// The faces one font has opened, by family and style. An entry may hold no face (a system
// file that failed to open). Every face is closed when the cache is cleared or destroyed.
class FontFaceCache
{
public:
    FontFaceCache() = default;
    ~FontFaceCache() { Clear(); }
    FontFaceCache(const FontFaceCache&) = delete;
    FontFaceCache& operator=(const FontFaceCache&) = delete;

    // Closes every face. A font calls it before its file data changes or goes, since
    // memory faces read that data in place.
    void Clear();
    bool Contains(const FontRef& key) const { return Live() && m_Faces.count(key) != 0; }
    FontFace Find(const FontRef& key) const;
    // Stores a face under key, closing a different face it replaces.
    void Store(const FontRef& key, FontFace face);
    size_t Size() const { return Live() ? m_Faces.size() : 0; }

private:
    // Whether the faces belong to the font engine's current library: cleaning the engine up
    // closes every face of its library, so a cache that outlives it holds only dangling ones.
    bool Live() const;

    std::map<FontRef, FontFace> m_Faces;
    uint32_t m_Library = 0;
};

// What the platform tells the engine about its font files.
struct FontFileFace
{
    std::string familyName;
    std::string styleName;
    int32_t styleFlags = 0; // 1 italic, 2 bold
    int32_t faceFlags = 0;  // bit 0: scalable
};
// File key (base name without extension) -> face index -> face.
using FontFileTable = std::map<std::string, std::map<int32_t, FontFileFace>, std::less<>>;

struct FontEnginePlatform
{
    std::vector<std::string> fontFolders;
    std::vector<std::string> fallbackFamilies;
    FontFileTable fileTable;
};

// The default platform: the folder fonts-dejavu-core installs into, "DejaVu Sans" as the
// fallback family, no table (every file is opened to read its names).
FontEnginePlatform GetDefaultFontEnginePlatform();
// Replaces the platform settings; the system font map is rebuilt on its next use.
void SetFontEnginePlatform(const FontEnginePlatform& platform);

void InitFontEngine();
void CleanupFontEngine();
bool IsFontEngineAvailable();

// Opens data (face index 0) into cache, inserting the face's family at the front of names
// when it differs from the first name. The data must outlive the cache's faces.
void LoadFontFacesFromMemory(FontFaceCache& cache, const std::vector<char>& data, std::vector<std::string>& names);

// The family name, ascent and line height (in pixels at pixelSize) of a font file's first
// face; false when the data is not a font the engine reads.
struct FontFaceMetrics
{
    std::string familyName;
    float ascent = 0;
    float lineHeight = 0;
};
bool MeasureFontFace(const std::vector<char>& data, int pixelSize, FontFaceMetrics& out);

FontFace GetFaceForFontNames(FontFaceCache& cache, const std::vector<std::string>& names,
                             const std::vector<const FontFaceCache*>& fallbackCaches, int style, uint32_t character);

// FreeType load flags for a rendering mode (0 to 3); other modes log and use 2.
int32_t GetFreeTypeLoadFlags(int renderingMode);

struct RenderedGlyph
{
    const uint8_t* pixels = nullptr; // valid until the next rendering
    unsigned width = 0, rows = 0, pitch = 0;
    Rectf quad;
    float advance = 0;
};

// Renders character at size pixels in style from face. Sizes outside 1..sizeLimit (itself
// at most kFontGlyphSizeLimit) and faces without the character render nothing: false, out
// untouched.
bool RenderFontGlyph(FontFace face, uint32_t character, int size, int style, float ascent, int renderingMode, int sizeLimit,
                     RenderedGlyph& out);

// The system font files (font folders, sorted, .ttf .ttc .otf .dfont).
std::vector<std::string> GetSystemFontPaths();
// The families tried when no named family has a character.
const std::vector<std::string>& GetFallbackFontNames();
// Family and style -> (file, face index) of the scalable system faces; built once.
const std::map<FontRef, std::pair<std::string, int>>& GetSystemFontMap();
