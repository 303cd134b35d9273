#pragma once
// The font asset: static fonts laid out ahead of time in a texture, dynamic fonts that carry
// their font file and render glyphs on demand through the font engine. Holds the per-glyph
// placements, the two lookups the text code queries, and the kerning pairs.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/IMGUI/FontEngine.h"
#include "Runtime/IMGUI/GlyphAtlasPacker.h"
#include "Runtime/IMGUI/RichText.h"
#include "Runtime/Math/Rect.h"

class Material;
class Texture;

struct CharacterInfo
{
    uint32_t index = 0xFFFFFFFFu; // character code minus the font's start offset; all bits: empty
    Rectf uv{0, 0, 0, 0};
    Rectf vert{0, 0, 0, 0};
    float width = 0;
    int size = 0; // not serialized; 0 is the font's own size
    int style = 0;
    int lastUsedFrame = 0;
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

using FontKerningPair = std::pair<std::pair<uint16_t, uint16_t>, float>;

// The formats in force while a text is walked: markup changes push and pop entries.
class TextFormatStack
{
public:
    struct Entry
    {
        int style = 0;
        ColorRGBA32 color{255, 255, 255, 255};
        int size = 0;
        int material = 0;
    };
    TextFormatStack(ColorRGBA32 color, int size, int style);
    void Apply(const TextFormatChange& change);
    const Entry& Top() const { return m_Entries.back(); }

private:
    std::vector<Entry> m_Entries;
};

// What a dynamic font's texture rebuild tells the rest of the engine (each may be null).
struct FontRebuildHooks
{
    void (*flushTextGeneratorCache)() = nullptr;
    void (*applyToAllTextMeshes)() = nullptr;
    void (*textureRebuilt)(class Font& font) = nullptr; // once per outermost rebuild
};
FontRebuildHooks& GetFontRebuildHooks();

class Font : public NamedObject
{
    REGISTER_CLASS(Font, NamedObject, kClassID_Font);
    DECLARE_OBJECT_SERIALIZE();
public:
    static constexpr int kDynamicConvertCase = -2;

    Font(MemLabel label, ObjectCreationMode mode);
    ~Font() override;

    void ResetFields() override;
    void AwakeAfterLoad(AwakeMode mode) override;

    bool IsDynamic() const { return m_ConvertCase == kDynamicConvertCase; }
    int GetCharacterIndex(uint32_t character) const;
    bool HasCharacterInTexture(uint32_t character, int size, int style);
    bool HasCharacter(uint32_t character, int size, int style);
    // False (and zero rectangles) when the character has no entry.
    bool GetCharacterRects(uint32_t character, int size, int style, Rectf& vert, Rectf& uv, bool& flipped);
    float GetCharacterWidth(uint32_t character, int size, int style);
    float GetLineSpacing(int size) const;
    float GetFontSizeForLineHeight(float height) const;
    // The pen offset between two characters; false without a pair.
    bool FindKerning(uint32_t previous, uint32_t character, float& offset) const;

    void AddCharacterInfo(const Rectf& uv, const Rectf& vert, uint32_t character, bool flipped, int size, int style, float advance);
    void BuildCharacterLookup();

    // Renders one glyph of the font's own families, then its fallbacks, then the built-in
    // "Arial.ttf". sizeLimit bounds the glyph size (the atlas's limit).
    bool RenderGlyph(uint32_t character, int size, int style, int sizeLimit, RenderedGlyph& out);
    FontFaceCache& GetFaceCache() { return m_FaceCache; }

    // The glyph atlas of a dynamic font (its m_Texture, an Alpha8 Texture2D).
    bool ResetCachedTexture();
    bool AddCharacterToTexture(uint32_t character, int size, int style);
    // Makes sure every character (codes above 31) is in the texture, rebuilding and growing
    // it when it is full; false only when the texture cannot grow enough.
    bool RequestCharactersInTexture(const uint16_t* characters, int length, int size, int style,
                                    const std::vector<TextFormatChange>& changes = {});
    // The smaller of the device's maximum texture size and 4096.
    static int GetAtlasSizeLimit();
    const GlyphAtlasPacker& GetPacker() const { return m_Packer; }
    // Moves whenever the glyph atlas is cleared: glyph coordinates read before then are stale.
    uint32_t GetTextureGeneration() const { return m_TextureGeneration; }

    // The frame number stamped on used glyphs; the player hands in its frame counter.
    static void SetFrameCounter(int (*counter)());
    static int GetFrameCount();

    int m_AsciiStartOffset = 0;
    float m_Kerning = 1.0f;
    float m_LineSpacing = 0.1f;
    int m_CharacterSpacing = 1;
    int m_CharacterPadding = 0;
    int m_ConvertCase = 0;
    PPtr<Material> m_DefaultMaterial;
    std::vector<CharacterInfo> m_CharacterRects;
    PPtr<Texture> m_Texture;
    std::vector<FontKerningPair> m_KerningValues; // file order
    float m_PixelScale = 0.1f;
    std::vector<char> m_FontData;
    int m_FontSize = 0;
    float m_Ascent = 0;
    uint32_t m_DefaultStyle = 0;
    std::vector<std::string> m_FontNames;
    std::vector<PPtr<Font>> m_FallbackFonts;
    int m_FontRenderingMode = 0;

private:
    const CharacterInfo* FindCharacter(uint32_t character, int& size, int& style, bool forTexture);
    void NormaliseSizeAndStyle(int& size, int& style) const;
    void AddCharacterInfoEntry(const CharacterInfo& info);
    void SortKerningForSearch();

    std::vector<CharacterInfo> m_AsciiTable;
    std::vector<CharacterInfo> m_SortedCharacters;
    std::vector<FontKerningPair> m_KerningSearch; // ordered by the search key
    // Declared after m_FontData: memory faces read it in place, so they close first.
    FontFaceCache m_FaceCache;
    GlyphAtlasPacker m_Packer;
    uint32_t m_TextureGeneration = 0;
};
