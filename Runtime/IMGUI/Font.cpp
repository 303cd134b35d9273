/*
 * Keeps a font's glyph placements, widths and kerning, and for dynamic fonts renders glyphs on
 * demand into one atlas texture. AwakeAfterLoad must run after the fields are read: it sorts the
 * kerning, converts old units and builds the lookup tables. RequestCharactersInTexture then adds
 * the glyphs a text needs, and GetCharacterRects and GetCharacterWidth read them back.
 * m_CharacterRects is the full list, while the ASCII table and the sorted list hold copies for
 * searching. When the atlas overflows it is cleared and refilled, which makes coordinates fetched
 * earlier invalid; the rebuild hooks announce this.
 */
#include "Runtime/IMGUI/Font.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Shaders/Material.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(Font, &InitFontEngine, nullptr, &CleanupFontEngine)
KYREL_REGISTER_BUILT_CLASS(Font)

namespace FontAssetDetail
{
// Stands in until a counter is set. With the frame stuck at 0, each glyph made so far counts as
// made in the current frame, so a rebuild keeps them all.
int NoFrameCounter()
{
    return 0;
}
int (*s_FrameCounter)() = &NoFrameCounter;

// The kerning search key: each character's low byte as a signed value.
std::pair<int, int> KerningSearchKey(uint32_t first, uint32_t second)
{
    // Characters that differ only above the low byte share a key: U+0141 and 'A' both give 65. Low
    // bytes from 0x80 up turn negative, so 0xE9 gives -23 and sorts before the ASCII letters.
    return {int(int8_t(uint8_t(first))), int(int8_t(uint8_t(second)))};
}

// Inserting into the sorted list and searching it both rely on this order, so the two must keep
// using the same comparison.
bool CharacterKeyLess(const CharacterInfo& a, const CharacterInfo& b)
{
    if (a.index != b.index)
        return a.index < b.index;
    if (a.size != b.size)
        return a.size < b.size;
    return a.style < b.style;
}

int SaturatingFloatToInt(float value)
{
    // Only NaN differs from itself. Converting NaN or an out-of-range float to int is undefined,
    // so such values are caught first.
    if (!(value == value))
        return 0;
    // The constant rounds to 2147483648 as a float, so this test also catches the first value that
    // no longer fits an int.
    if (value >= 2147483647.0f)
        return std::numeric_limits<int>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return int(value);
}

// A remapping pass is concerned with references, and plain numbers hold none, so they are left out
// of it.
template<class TransferFunction>
void TransferFontNumber(TransferFunction& transfer, auto& value, const char* name, uint32_t meta = 0)
{
    if constexpr (!TransferFunction::kIsRemapping)
        transfer.Transfer(value, name, meta);
}
} // namespace FontAssetDetail

template<class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
        transfer.SetVersion(2);
    // Size, style and the last used frame are not part of the stored data, so loaded entries keep
    // their defaults for these.
    FontAssetDetail::TransferFontNumber(transfer, index, "index");
    TransferRectField(transfer, "uv", uv);
    TransferRectField(transfer, "vert", vert);
    FontAssetDetail::TransferFontNumber(transfer, width, "width");
    FontAssetDetail::TransferFontNumber(transfer, flipped, "flipped");
    transfer.Align();
}

// One function serves reading, writing, type tree building and remapping, chosen at compile time.
// The order of the calls is the layout of the stored data and must stay the same in each of the
// modes that carry values.
template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    using namespace FontAssetDetail;
    Super::Transfer(transfer);
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
        transfer.SetVersion(4);
    TransferFontNumber(transfer, m_AsciiStartOffset, "m_AsciiStartOffset");
    TransferFontNumber(transfer, m_Kerning, "m_Kerning");
    TransferFontNumber(transfer, m_LineSpacing, "m_LineSpacing");
    TransferFontNumber(transfer, m_CharacterSpacing, "m_CharacterSpacing");
    TransferFontNumber(transfer, m_CharacterPadding, "m_CharacterPadding");
    TransferFontNumber(transfer, m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    if constexpr (!TransferFunction::kIsRemapping)
    {
        // A dynamic font's glyph placements are made at run time: never written, read and dropped.
        if constexpr (TransferFunction::kIsReading)
        {
            // The list is read even when it is dropped, because the fields after it can be found
            // only once the reader has moved past it.
            std::vector<CharacterInfo> rects;
            transfer.Transfer(rects, "m_CharacterRects");
            if (!IsDynamic())
                m_CharacterRects = std::move(rects);
            else
                m_CharacterRects.clear();
        }
        else if constexpr (TransferFunction::kIsWriting)
        {
            std::vector<CharacterInfo> none;
            transfer.Transfer(IsDynamic() ? none : m_CharacterRects, "m_CharacterRects");
        }
        else
            transfer.Transfer(m_CharacterRects, "m_CharacterRects");
    }
    transfer.Transfer(m_Texture, "m_Texture", kHideInEditorMask);
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        // The type tree describes the table as a map from a character pair to an offset; the font
        // itself holds a sequence that can be copied and sorted.
        std::map<std::pair<uint16_t, uint16_t>, float> kerning;
        transfer.Transfer(kerning, "m_KerningValues", kHideInEditorMask);
    }
    else if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(m_KerningValues, "m_KerningValues", kHideInEditorMask);
    }
    TransferFontNumber(transfer, m_PixelScale, "m_PixelScale", kHideInEditorMask);
    transfer.Align();
    if constexpr (!TransferFunction::kIsRemapping)
    {
        // Memory faces read the file data in place: close them before it changes.
        if constexpr (TransferFunction::kIsReading)
            m_FaceCache.Clear();
        transfer.Transfer(m_FontData, "m_FontData", kHideInEditorMask);
        transfer.Align();
        // The size is stored as a float but kept as an int: 16.7 is read as 16, and a NaN as 0.
        float fontSize = float(m_FontSize);
        transfer.Transfer(fontSize, "m_FontSize", kHideInEditorMask);
        if constexpr (TransferFunction::kIsReading)
            m_FontSize = SaturatingFloatToInt(fontSize);
        transfer.Transfer(m_Ascent, "m_Ascent", kHideInEditorMask);
        transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", kHideInEditorMask);
        transfer.Transfer(m_FontNames, "m_FontNames", kHideInEditorMask);
    }
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts", kHideInEditorMask);
    transfer.Align();
    TransferFontNumber(transfer, m_FontRenderingMode, "m_FontRenderingMode");
}

IMPLEMENT_OBJECT_SERIALIZE(Font)

Font::Font(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // FindCharacter indexes this table without checking its length, so it must have its 256 slots
    // even before anything is loaded.
    m_AsciiTable.resize(256);
}

Font::~Font()
{
    // The faces read m_FontData in place, so they are closed while that buffer still exists.
    m_FaceCache.Clear();
}

void Font::SetFrameCounter(int (*counter)())
{
    // Passing null brings back the constant counter, so the pointer can be called without a test.
    FontAssetDetail::s_FrameCounter = counter != nullptr ? counter : &FontAssetDetail::NoFrameCounter;
}

int Font::GetFrameCount()
{
    return FontAssetDetail::s_FrameCounter();
}

void Font::ResetFields()
{
    Super::ResetFields();
    m_AsciiStartOffset = 0;
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_ConvertCase = 0;
}

void Font::SortKerningForSearch()
{
    // The search works on a sorted copy, which leaves m_KerningValues in its stored order for
    // writing.
    m_KerningSearch = m_KerningValues;
    // The stable sort keeps pairs with equal keys in stored order, and since lower_bound finds the
    // first of them, the pair stored first wins.
    std::stable_sort(m_KerningSearch.begin(), m_KerningSearch.end(), [](const FontKerningPair& a, const FontKerningPair& b) {
        return FontAssetDetail::KerningSearchKey(a.first.first, a.first.second) <
               FontAssetDetail::KerningSearchKey(b.first.first, b.first.second);
    });
}

bool Font::FindKerning(uint32_t previous, uint32_t character, float& offset) const
{
    // The result depends on SortKerningForSearch having run since m_KerningValues last changed.
    // When no pair matches, offset is left untouched.
    const auto key = FontAssetDetail::KerningSearchKey(previous, character);
    const auto found = std::lower_bound(m_KerningSearch.begin(), m_KerningSearch.end(), key, [](const FontKerningPair& pair, const auto& k) {
        return FontAssetDetail::KerningSearchKey(pair.first.first, pair.first.second) < k;
    });
    if (found == m_KerningSearch.end() || FontAssetDetail::KerningSearchKey(found->first.first, found->first.second) != key)
        return false;
    offset = found->second;
    return true;
}

int Font::GetCharacterIndex(uint32_t character) const
{
    int value = int(character);
    if (m_ConvertCase == 1 || m_ConvertCase == 2)
    {
        // Case conversion works on the low byte alone and drops the rest of the character. In mode
        // 1 'a' (97) becomes 'A' (65), and with a start offset of 32 the index is 33. In mode 2
        // the bit 0x20 is set instead, so 65 becomes 97.
        int low = int(character & 0xFF);
        if (m_ConvertCase == 2 && low >= 'A' && low <= 'Z')
            low |= 0x20;
        else if (m_ConvertCase == 1 && low >= 'a' && low <= 'z')
            low &= ~0x20;
        value = int(int8_t(uint8_t(low)));
    }
    // Wraps like the stored index (a damaged offset must not overflow).
    return int(uint32_t(value) - uint32_t(m_AsciiStartOffset));
}

void Font::NormaliseSizeAndStyle(int& size, int& style) const
{
    // The font's own size is always looked up as 0, so in a font of size 16 a request for 16 and
    // one for 0 find the same glyph.
    if (size == m_FontSize)
        size = 0;
    // A static font has just the glyphs it was stored with, so overrides are logged and dropped
    // and the caller goes on with the defaults.
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ErrorString("Font size and style overrides are only supported for dynamic fonts.");
        size = 0;
        style = 0;
    }
}

// Looks in the ASCII table first and then in the sorted list. Size and style are passed by
// reference and come back normalised. The pointer leads into one of the two tables, so adding a
// glyph or rebuilding the lookup can make it invalid.
const CharacterInfo* Font::FindCharacter(uint32_t character, int& size, int& style, bool forTexture)
{
    NormaliseSizeAndStyle(size, style);
    // An index below zero wraps to a huge unsigned value, so it fails the table test below instead
    // of reading before the table.
    const uint32_t index = uint32_t(GetCharacterIndex(character));
    if (index <= 255 && size == 0 && style == 0)
    {
        const CharacterInfo& entry = m_AsciiTable[index];
        // An index of 0xFFFFFFFF marks an empty slot. Texture checks also treat an entry of zero
        // width as absent, while lookups for measuring and placing accept it.
        if (entry.index != 0xFFFFFFFFu && (!forTexture || entry.width != 0))
            return &entry;
    }
    CharacterInfo key;
    key.index = index;
    key.size = size;
    key.style = style;
    const auto found = std::lower_bound(m_SortedCharacters.begin(), m_SortedCharacters.end(), key, FontAssetDetail::CharacterKeyLess);
    // lower_bound gives the first entry not less than the key; if the key is less than that entry,
    // the glyph is not in the list.
    if (found == m_SortedCharacters.end() || FontAssetDetail::CharacterKeyLess(key, *found))
        return nullptr;
    return &*found;
}

bool Font::HasCharacterInTexture(uint32_t character, int size, int style)
{
    const CharacterInfo* info = FindCharacter(character, size, style, true);
    if (info == nullptr)
        return false;
    const_cast<CharacterInfo*>(info)->lastUsedFrame = FontAssetDetail::s_FrameCounter();
    return true;
}

bool Font::HasCharacter(uint32_t character, int size, int style)
{
    // A dynamic font answers yes for anything above the control characters without looking for a
    // glyph, since glyphs are made on request.
    if (IsDynamic())
        return character > 31;
    return HasCharacterInTexture(character, size, style);
}

bool Font::GetCharacterRects(uint32_t character, int size, int style, Rectf& vert, Rectf& uv, bool& flipped)
{
    const CharacterInfo* info = FindCharacter(character, size, style, false);
    if (info == nullptr)
    {
        // The outputs are cleared on a miss, so a caller that ignores the result gets an empty
        // quad and not leftover values.
        vert = uv = Rectf(0, 0, 0, 0);
        flipped = false;
        return false;
    }
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
    return true;
}

float Font::GetCharacterWidth(uint32_t character, int size, int style)
{
    const CharacterInfo* info = FindCharacter(character, size, style, false);
    // m_Kerning acts as a factor on each advance, while the pair offsets come from FindKerning. A
    // missing glyph takes no width.
    return info != nullptr ? info->width * m_Kerning : 0.0f;
}

float Font::GetLineSpacing(int size) const
{
    // Scales from the font's own size: a spacing of 18 at size 16 gives 36 at size 32. Size 0
    // stands for the font's own size and needs no scaling.
    if (size != 0 && m_FontSize != 0)
        return m_LineSpacing * float(size) / float(m_FontSize);
    return m_LineSpacing;
}

float Font::GetFontSizeForLineHeight(float height) const
{
    // Damaged data may carry a line spacing of 0: the font's own size then.
    if (m_LineSpacing == 0)
        return float(m_FontSize);
    // The inverse of GetLineSpacing: a height of 36 with spacing 18 at size 16 gives 16 * 36 / 18
    // = 32.
    return float(m_FontSize) * height / m_LineSpacing;
}

void Font::AddCharacterInfoEntry(const CharacterInfo& info)
{
    // The table has no room for size or style, so it takes just the default variants of the first
    // 256 indices. For duplicates the sorted list keeps the first entry, while the table takes the
    // last.
    if (info.index >= 256 || info.size != 0 || info.style != 0)
    {
        const auto at = std::lower_bound(m_SortedCharacters.begin(), m_SortedCharacters.end(), info, FontAssetDetail::CharacterKeyLess);
        if (at == m_SortedCharacters.end() || FontAssetDetail::CharacterKeyLess(info, *at))
            m_SortedCharacters.insert(at, info);
        return;
    }
    m_AsciiTable[info.index] = info;
}

void Font::AddCharacterInfo(const Rectf& uv, const Rectf& vert, uint32_t character, bool flipped, int size, int style, float advance)
{
    CharacterInfo info;
    // The subtraction wraps in unsigned arithmetic, in step with GetCharacterIndex, so a character
    // stored here is found under the same index.
    info.index = character - uint32_t(m_AsciiStartOffset);
    info.uv = uv;
    info.vert = vert;
    info.width = advance;
    // Stored the way NormaliseSizeAndStyle asks for it; a glyph saved under the font's explicit
    // size would never be found.
    info.size = size == m_FontSize ? 0 : size;
    info.style = style;
    info.lastUsedFrame = FontAssetDetail::s_FrameCounter();
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    AddCharacterInfoEntry(info);
}

void Font::BuildCharacterLookup()
{
    // Both tables hold copies, so this must run again after m_CharacterRects is changed other than
    // through AddCharacterInfo.
    m_AsciiTable.assign(256, CharacterInfo());
    m_SortedCharacters.clear();
    for (size_t i = 0; i < m_CharacterRects.size(); i++)
    {
        CharacterInfo& info = m_CharacterRects[i];
        // An entry without an index takes its position in the list: the sixth entry becomes index
        // 5. The number is written back to m_CharacterRects as well.
        if (info.index == 0xFFFFFFFFu)
            info.index = uint32_t(i);
        AddCharacterInfoEntry(info);
    }
}

void Font::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    SortKerningForSearch();
    // A negative scale marks widths and spacing that still need converting. With -16 and a texture
    // 256 wide the scale becomes 16 / 256 = 0.0625, so quads become 16 by -16, a width of 0.5
    // becomes 8 and a line spacing of 1 becomes 16. The new scale is positive, so a second awake
    // does not convert again.
    if (m_PixelScale < 0)
    {
        Texture* texture = m_Texture;
        if (texture == nullptr)
        {
            if (Material* material = m_DefaultMaterial)
            {
                static FastPropertyName mainTex;
                if (!mainTex.IsValid())
                    mainTex.Init("_MainTex");
                texture = material->GetTexture(mainTex.index);
            }
        }
        // A texture without width (damaged data) gives the neutral scale.
        const int width = texture != nullptr ? texture->GetDataWidth() : 0;
        const float scale = width > 0 ? -m_PixelScale / float(width) : 1.0f;
        m_PixelScale = scale;
        for (CharacterInfo& info : m_CharacterRects)
        {
            info.vert = Rectf(0, 0, 1.0f / scale, -1.0f / scale);
            info.width /= scale;
        }
        m_LineSpacing /= scale;
    }
    // Must follow the conversion above, because the lookup copies the entries.
    BuildCharacterLookup();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorString("Font does not contain font names!");
            m_FontNames.push_back("Arial");
        }
        // Old faces go before new ones are opened on the font data. The reset then empties the
        // atlas, since its glyphs came from the old faces.
        m_FaceCache.Clear();
        LoadFontFacesFromMemory(m_FaceCache, m_FontData, m_FontNames);
        ResetCachedTexture();
    }
}

// Tries the font's own faces and its fallback fonts, then the built-in font's faces and fallbacks,
// still with this font's names. False means no face was found or the rendering itself failed.
bool Font::RenderGlyph(uint32_t character, int size, int style, int sizeLimit, RenderedGlyph& out)
{
    if (size == 0)
        size = m_FontSize;
    // References that do not resolve are skipped. The pointers lead to caches owned by the
    // fallback fonts and are used just for the one search.
    auto fallbackCaches = [](const std::vector<PPtr<Font>>& fonts) {
        std::vector<const FontFaceCache*> caches;
        for (const PPtr<Font>& reference : fonts)
            if (Font* font = reference)
                caches.push_back(&font->GetFaceCache());
        return caches;
    };
    FontFace face = GetFaceForFontNames(m_FaceCache, m_FontNames, fallbackCaches(m_FallbackFonts), style, character);
    if (face == nullptr)
    {
        Font* builtin = dynamic_cast<Font*>(GetBuiltinResourceTable().GetResource(Font::kClassID, "Arial.ttf"));
        if (builtin == nullptr)
            return false;
        face = GetFaceForFontNames(builtin->m_FaceCache, m_FontNames, fallbackCaches(builtin->m_FallbackFonts), style, character);
        if (face == nullptr)
            return false;
    }
    return RenderFontGlyph(face, character, size, style, m_Ascent, m_FontRenderingMode, sizeLimit, out);
}

// ---- Glyph atlas -------------------------------------------------------------------------------

namespace FontAssetDetail
{
// Counts rebuild announcements in progress, since a hook may request characters and set off
// another one.
int s_RebuildDepth = 0;
// Pixel scratch buffers kept between glyphs and rebuilds up to this size.
constexpr size_t kKeptScratchBytes = size_t(1) << 20;

const char* const kAtlasFullMessage = "Failed to generate dynamic font texture, because all the needed characters do not fit onto a single "
                                      "texture. Try using less text or a smaller font size.";

void UploadGlyphPixels(Texture2D& texture, const uint8_t* pixels, int x, int y, int width, int height)
{
    // An engine without graphics (batch tools, headless tests) lays text out all the same.
    if (!IsGfxDevice())
        return;
    // Alpha8 takes one byte per pixel, so width * height is the size in bytes. Rows must be packed
    // without padding.
    GetGfxDevice().UploadTextureSubData2D(texture.GetTextureID(), pixels, width * height, 0, x, y, width, height, kTexFormatAlpha8, 0);
}
} // namespace FontAssetDetail

FontRebuildHooks& GetFontRebuildHooks()
{
    // Created on first use; a hook left null is skipped when a rebuild is announced.
    static FontRebuildHooks hooks;
    return hooks;
}

TextFormatStack::TextFormatStack(ColorRGBA32 color, int size, int style)
{
    // This base entry carries the format of untagged text and is never popped, so the stack always
    // has a top.
    Entry entry;
    entry.color = color;
    entry.size = size;
    entry.style = style;
    m_Entries.push_back(entry);
}

void TextFormatStack::Apply(const TextFormatChange& change)
{
    if (change.flags & kTextFormatClosing)
    {
        // A closing tag without an opening one is ignored.
        if (m_Entries.size() > 1)
            m_Entries.pop_back();
        return;
    }
    // An opening tag starts from a copy of the current format, so nested tags add up: italic
    // inside bold gives both, and closing the italic returns to bold alone.
    Entry entry = m_Entries.back();
    entry.style |= change.flags & (kTextFormatBold | kTextFormatItalic);
    if (change.flags & kTextFormatColor)
        entry.color = change.color;
    if (change.flags & kTextFormatSize)
        entry.size = change.size;
    if (change.flags & kTextFormatMaterial)
        entry.material = change.material;
    m_Entries.push_back(entry);
}

int Font::GetAtlasSizeLimit()
{
    // Serves as the limit for both the atlas sides and a single glyph, as a glyph larger than the
    // atlas could not be placed.
    return std::min(GetGraphicsCaps().maxTextureSize, kFontGlyphSizeLimit);
}

// Forgets all glyphs and prepares a blank texture of the packer's current size. False means the
// atlas is over the limit or there is no usable texture; the glyph tables are empty by then.
// Static fonts are left alone and return true.
bool Font::ResetCachedTexture()
{
    if (!IsDynamic())
        return true;
    m_CharacterRects.clear();
    BuildCharacterLookup();
    // Counted before the checks below, so a reset that fails changes the generation too.
    ++m_TextureGeneration;
    const unsigned limit = unsigned(std::max(GetAtlasSizeLimit(), 1));
    if (m_Packer.GetTextureWidth() > limit || m_Packer.GetTextureHeight() > limit)
    {
        ErrorString(FontAssetDetail::kAtlasFullMessage);
        // Brought back to the limit so that the packer does not stay at a size the device cannot
        // hold.
        m_Packer.SetTextureSize(limit, limit);
        return false;
    }
    Texture2D* texture = dynamic_cast<Texture2D*>(static_cast<Texture*>(m_Texture));
    if (texture == nullptr)
        return false;
    // The glyphs exist only on the device: nothing to unload or restore from a CPU image.
    texture->SetIsUnreloadable(true);
    const int width = int(m_Packer.GetTextureWidth()), height = int(m_Packer.GetTextureHeight());
    // The texture is set up anew only when its size differs or it is not on the device yet; the
    // partial uploads that follow need it there at the atlas size.
    if (texture->GetDataWidth() != width || texture->GetDataHeight() != height || !texture->IsUploaded())
    {
        if (!texture->InitTexture(width, height, kTexFormatAlpha8, 0, 1))
            return false;
        texture->UploadTexture(true);
    }
    // Never written, so it stays zero: a rebuild clears the texture without a fresh buffer
    // (kept only up to 1024 x 1024; bigger atlases, rare, take a passing one).
    static std::vector<uint8_t> s_Zeros;
    const size_t area = size_t(width) * size_t(height);
    if (area > FontAssetDetail::kKeptScratchBytes)
    {
        const std::vector<uint8_t> zeros(area, 0);
        FontAssetDetail::UploadGlyphPixels(*texture, zeros.data(), 0, 0, width, height);
    }
    else
    {
        if (s_Zeros.size() < area)
            s_Zeros.resize(area, 0);
        FontAssetDetail::UploadGlyphPixels(*texture, s_Zeros.data(), 0, 0, width, height);
    }
    // Text draws with the font's material: it samples the glyph texture.
    if (Material* material = m_DefaultMaterial)
    {
        static FastPropertyName mainTex;
        if (!mainTex.IsValid())
            mainTex.Init("_MainTex");
        if (material->GetTexture(mainTex.index) != texture)
            material->SetTexture(mainTex.index, texture);
    }
    m_Packer.Reset(m_FontSize);
    return true;
}

// Renders a glyph, packs it, uploads it and records its placement. False means only that the
// packer had no room: a glyph that cannot be rendered is still recorded, with an empty quad and no
// advance.
bool Font::AddCharacterToTexture(uint32_t character, int size, int style)
{
    RenderedGlyph glyph;
    // The default style affects the rendering alone. The glyph is recorded under the style asked
    // for, which is the one later lookups use.
    const bool rendered = RenderGlyph(character, size, style | int(m_DefaultStyle), GetAtlasSizeLimit(), glyph);
    int width = rendered ? int(glyph.width) : 0, height = rendered ? int(glyph.rows) : 0;
    float advance = rendered ? glyph.advance : 0;
    Rectf quad = rendered ? glyph.quad : Rectf(0, 0, 0, 0);
    const uint8_t* pixels = rendered ? glyph.pixels : nullptr;
    // A bitmap that has a size but no pixels counts as empty. A glyph with no area, such as a
    // space, keeps its advance.
    if (pixels == nullptr && width * height != 0)
        width = height = 0, advance = 0;

    // Stored upright and tight, or rotated when wider than high (packs better in a square cell).
    // Reused from glyph to glyph: packing a whole character set allocates once. An upright
    // bitmap without row padding goes to the texture as it is.
    static std::vector<uint8_t> s_Tight;
    std::vector<uint8_t>& tight = s_Tight;
    tight.clear();
    const uint8_t* stored = nullptr;
    bool flipped = false;
    if (pixels != nullptr)
    {
        if (width > height)
        {
            tight.resize(size_t(width) * size_t(height));
            // Each source column becomes a stored row, with both directions reversed. For a bitmap
            // 3 wide and 2 high, the first pixel goes to (3 - 1 - 0) * 2 + (2 - 1 - 0) = 5, the
            // last slot, and the last pixel goes to slot 0.
            for (int j = 0; j < height; j++)
                for (int i = 0; i < width; i++)
                    tight[size_t(width - 1 - i) * size_t(height) + size_t(height - 1 - j)] = pixels[size_t(j) * glyph.pitch + size_t(i)];
            std::swap(width, height);
            flipped = true;
        }
        else if (glyph.pitch != unsigned(width))
        {
            tight.resize(size_t(width) * size_t(height));
            for (int j = 0; j < height; j++)
                std::copy_n(pixels + size_t(j) * glyph.pitch, size_t(width), tight.data() + size_t(j) * size_t(width));
        }
        stored = tight.empty() ? pixels : tight.data();
    }
    // Negative padding or spacing from a damaged file would write outside the texture; more
    // than the largest texture could never fit and would overflow the sums below.
    const int pad = std::clamp(m_CharacterPadding, 0, kFontGlyphSizeLimit);
    const int spacing = std::clamp(m_CharacterSpacing, 0, kFontGlyphSizeLimit);
    // The quad grows by the padding on each side. Its height runs downwards as a negative number:
    // with padding 1, y 10 and height -10 become y 11 and height -12, so the bottom moves from 0
    // to -1.
    quad = Rectf(quad.x - float(pad), quad.y + float(pad), quad.width + float(2 * pad), quad.height - float(2 * pad));
    unsigned x = 0, y = 0;
    // The cell includes padding on both sides and spacing once. A 10 by 12 bitmap with padding 1
    // and spacing 1 takes 13 by 15; its pixels start at x + 1, y + 1, and the coordinates below
    // cover 12 by 14 without the spacing.
    const bool placed = m_Packer.Place(width + spacing + 2 * pad, height + spacing + 2 * pad, x, y);
    if (placed && stored != nullptr && width * height != 0)
        if (Texture2D* texture = dynamic_cast<Texture2D*>(static_cast<Texture*>(m_Texture)))
            FontAssetDetail::UploadGlyphPixels(*texture, stored, int(x) + pad, int(y) + pad, width, height);
    // Must come after the upload, as stored may point into this buffer. The swap is needed because
    // clear would keep the memory.
    if (tight.capacity() > FontAssetDetail::kKeptScratchBytes)
        std::vector<uint8_t>().swap(tight);
    if (!placed)
        return false;
    const float tw = float(m_Packer.GetTextureWidth()), th = float(m_Packer.GetTextureHeight());
    // Starts at the far edge in y and runs back with a negative height, like the quad. For a
    // padded height of 14 at y 0 in a texture 256 high, that is 14 / 256 and -14 / 256.
    const Rectf uv(float(x) / tw, float(y + unsigned(height + 2 * pad)) / th, float(width + 2 * pad) / tw, -float(height + 2 * pad) / th);
    AddCharacterInfo(uv, quad, character, flipped, size, style, advance);
    return true;
}

// Makes sure that each character of the text has a glyph at the size and style its tags ask for. A
// pass that runs out of room is started again: the first time at the same atlas size, after that
// with a larger one. It ends when a pass fits, or with false when ResetCachedTexture fails.
// Success may have moved glyphs, so coordinates must be fetched afterwards.
bool Font::RequestCharactersInTexture(const uint16_t* characters, int length, int size, int style,
                                      const std::vector<TextFormatChange>& changes)
{
    if (!IsDynamic())
        return true;
    if (dynamic_cast<Texture2D*>(static_cast<Texture*>(m_Texture)) == nullptr)
        if (!ResetCachedTexture())
            return false;
    // A copy is needed because a rebuild appends characters to the text. A negative length counts
    // as empty.
    std::vector<uint16_t> merged(characters, characters + std::max(length, 0));
    std::vector<int> sizeOverrides, styleOverrides;
    bool rebuilt = false;
    int largest = 0;
    for (;;)
    {
        // Made afresh for each pass, since the text and its tags are walked again from the start.
        TextFormatStack stack(ColorRGBA32(255, 255, 255, 255), size, style);
        size_t change = 0;
        bool overflow = false;
        for (int pos = 0; pos < int(merged.size()) && !overflow; pos++)
        {
            // Tags are applied and their characters skipped, so they get no glyphs. A tag at 3 of
            // length 3 moves the position to 6, and the loop then also takes a tag that starts at
            // 6.
            while (change < changes.size() && changes[change].start <= pos)
            {
                stack.Apply(changes[change]);
                pos += changes[change].length;
                change++;
            }
            if (pos >= int(merged.size()))
                break;
            int charSize = stack.Top().size, charStyle = stack.Top().style;
            // Characters appended by a rebuild carry their own size and style; -1 marks the
            // original text, which follows the tags. A stored size of 0 falls through to the
            // font's size below.
            if (!sizeOverrides.empty() && sizeOverrides[size_t(pos)] != -1)
            {
                charSize = sizeOverrides[size_t(pos)];
                charStyle = styleOverrides[size_t(pos)];
            }
            if (charSize == 0)
                charSize = m_FontSize;
            // Noted before the glyph is tried, so the size that failed to fit is included when the
            // packer grows.
            largest = std::max(largest, charSize);
            const uint32_t c = merged[size_t(pos)];
            // The order of the tests matters: control characters never get a glyph, and one is
            // rendered only if the texture lacks it.
            if (c > 31 && !HasCharacterInTexture(c, charSize, charStyle) && !AddCharacterToTexture(c, charSize, charStyle))
                overflow = true;
        }
        if (!overflow)
            break;
        if (!rebuilt)
        {
            // Keep everything this frame already uses: its coordinates are about to go.
            const int frame = FontAssetDetail::s_FrameCounter();
            // Filled before anything is appended, so that both lists stay the same length as
            // merged, entry for entry.
            sizeOverrides.assign(merged.size(), -1);
            styleOverrides.assign(merged.size(), -1);
            for (const CharacterInfo& info : m_CharacterRects)
                if (info.lastUsedFrame == frame)
                {
                    // Adding the start offset undoes the subtraction made in AddCharacterInfo and
                    // gives back the character.
                    merged.push_back(uint16_t(info.index + uint32_t(m_AsciiStartOffset)));
                    sizeOverrides.push_back(info.size);
                    styleOverrides.push_back(info.style);
                }
            rebuilt = true;
        }
        else
        {
            m_Packer.Grow(largest);
        }
        // This clears m_CharacterRects, so the glyphs to keep must have been copied into merged by
        // now.
        if (!ResetCachedTexture())
            return false;
    }
    if (rebuilt)
    {
        // Raised while the hooks run. If one of them causes another rebuild, the inner call counts
        // from 1 to 2 and back to 1, so it does not call textureRebuilt; the outer call does so
        // once it is back at 0.
        FontAssetDetail::s_RebuildDepth++;
        FontRebuildHooks& hooks = GetFontRebuildHooks();
        if (hooks.flushTextGeneratorCache != nullptr)
            hooks.flushTextGeneratorCache();
        if (hooks.applyToAllTextMeshes != nullptr)
            hooks.applyToAllTextMeshes();
        if (--FontAssetDetail::s_RebuildDepth == 0 && hooks.textureRebuilt != nullptr)
            hooks.textureRebuilt(*this);
    }
    return true;
}
