#include "Runtime/Player/GUIModule.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/GUIResolvedObjects.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIFrameHooks.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/IMGUI/GUITextureDrawing.h"
#include "Runtime/IMGUI/GUITextureGeometry.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Meshes/TextGeneratorCache.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"

namespace
{
// The layout asked for last and the font it was made with: a style draws its text right after
// laying it out, with nothing run in between, so the draw need not resolve the font again.
const TextGeneratorCacheEntry* s_LaidOutEntry = nullptr;
Font* s_LaidOutFont = nullptr;

// The request answered last and its layout: a label drawn again (every repaint, or many
// labels alike) asks for the same text with the same style. It holds while no object has left
// the registry (a font could go), no text-cache entry has been dropped (the layout could go),
// the style's first font candidate is the font found and that font is as dynamic as it was
// (the cache's key depends on it).
struct LastStyleLayout
{
    TextGeneratorCacheEntry* entry = nullptr;
    Font* font = nullptr;
    uint32_t removals = 0;
    uint32_t drops = 0;
    int fontID = 0;
    bool dynamicFont = false;
    int anchor = 0;
    int textAlignment = 0;
    bool richText = false;
    ColorRGBA32 color;
    int fontSize = 0;
    int fontStyle = 0;
    float wrapWidth = 0.0f;
};
LastStyleLayout s_LastLayout;

bool SameLayoutText(const UTF16String& a, const UTF16String& b)
{
    if (a.length != b.length)
        return false;
    const size_t bytes = size_t(a.length) * sizeof(uint16_t);
    // A short label (4 to 8 characters) as two words that overlap in the middle.
    if (bytes >= 8 && bytes <= 16)
    {
        uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a.text, 8);
        std::memcpy(&b0, b.text, 8);
        std::memcpy(&a1, reinterpret_cast<const uint8_t*>(a.text) + bytes - 8, 8);
        std::memcpy(&b1, reinterpret_cast<const uint8_t*>(b.text) + bytes - 8, 8);
        return a0 == b0 && a1 == b1;
    }
    return bytes == 0 || std::memcmp(a.text, b.text, bytes) == 0;
}

bool AsLaidOutLast(const GUITextLayoutRequest& request)
{
    const LastStyleLayout& last = s_LastLayout;
    return last.entry != nullptr && last.anchor == request.anchor && last.textAlignment == request.textAlignment &&
           last.fontSize == request.fontSize && last.fontStyle == request.fontStyle && last.wrapWidth == request.wrapWidth &&
           last.richText == request.richText && std::memcmp(&last.color, &request.color, sizeof(ColorRGBA32)) == 0 &&
           last.removals == GetObjectRegistryRemovalCount() && last.drops == TextGeneratorCache::GetDropCount() &&
           last.fontID == GetFirstFontCandidate(*request.style) && last.font->IsDynamic() == last.dynamicFont &&
           SameLayoutText(last.entry->text, *request.text);
}

// LayoutStyleText for a request other than the last one answered.
[[gnu::noinline]] const void* LayoutStyleTextAnew(const GUITextLayoutRequest& request, Vector2f& size)
{
    s_LaidOutEntry = nullptr;
    s_LastLayout.entry = nullptr;
    Font* font = GetCurrentFont(*request.style);
    if (font == nullptr)
        return nullptr;
    // Read before the look-up: laying out a new text may rebuild the font's texture, which
    // drops entries.
    const uint32_t removals = GetObjectRegistryRemovalCount();
    TextGeneratorCacheEntry* entry = TextGeneratorCache::Get(*request.text, font, request.anchor, request.textAlignment, request.richText, true,
                                                             request.color, request.fontSize, request.wrapWidth, 16.0f, 1.0f, request.fontStyle);
    if (entry == nullptr)
        return nullptr;
    if (entry->fontID == font->GetInstanceID())
    {
        s_LaidOutEntry = entry;
        s_LaidOutFont = font;
        if (font->GetInstanceID() == GetFirstFontCandidate(*request.style) && removals == GetObjectRegistryRemovalCount())
            s_LastLayout = LastStyleLayout{entry,
                                           font,
                                           removals,
                                           TextGeneratorCache::GetDropCount(),
                                           font->GetInstanceID(),
                                           font->IsDynamic(),
                                           request.anchor,
                                           request.textAlignment,
                                           request.richText,
                                           request.color,
                                           request.fontSize,
                                           request.fontStyle,
                                           request.wrapWidth};
    }
    size = Vector2f(entry->bounds.width, entry->bounds.height);
    return entry;
}

// The GUI's text: pixel snapping on, tab stops of 16, single line spacing.
const void* LayoutStyleText(const GUITextLayoutRequest& request, Vector2f& size)
{
    if (!AsLaidOutLast(request))
        return LayoutStyleTextAnew(request, size);
    TextGeneratorCacheEntry& entry = *s_LastLayout.entry;
    TextGeneratorCache::MarkUsed(entry);
    s_LaidOutEntry = &entry;
    s_LaidOutFont = s_LastLayout.font;
    size = Vector2f(entry.bounds.width, entry.bounds.height);
    return &entry;
}

float StyleLineHeight(const GUIStyle& style, int fontSize)
{
    Font* font = GetCurrentFont(style);
    return font ? font->GetLineSpacing(fontSize) : 0.0f;
}

Vector2f StyleCursorPosition(const void* layout, int index, const Rectf& rect)
{
    return TextLayoutPlacement::GetCursorPosition(*static_cast<const TextGeneratorCacheEntry*>(layout), rect, index);
}

// A layout mesh's vertices and indices as the GUI draws them, by the mesh's instance ID (a
// new layout makes a new mesh, so an ID never names other text). Read once per mesh rather
// than on every repaint; dropped wholesale when many have gathered.
using GUITextVertices = GUITextVertexSet;
std::unordered_map<int, GUITextVertices> g_TextVertices;
const size_t kMaxTextVertexSets = 1024;

// The set found last (the map's nodes stay put until it is cleared).
int s_LastTextMesh = 0;
const GUITextVertices* s_LastTextVertices = nullptr;

// The layout drawn last and its vertex set: labels are drawn again every repaint, and finding
// the layout's mesh resolves a reference. Valid while no object has left the registry (a
// layout dropped from the text cache takes its mesh with it) and the sets are kept.
const TextGeneratorCacheEntry* s_DrawnEntry = nullptr;
uint32_t s_DrawnEntryRemovals = 0;
const GUITextVertices* s_DrawnEntryVertices = nullptr;
// The text material found for it (the GUI's materials are forgotten only when it stops).
Material* s_DrawnEntryMaterial = nullptr;
// The text material's passes: every label draws with them.
GUIKeptPasses s_TextPasses;

void ClearTextVertices()
{
    g_TextVertices.clear();
    s_LastTextMesh = 0;
    s_LastTextVertices = nullptr;
    s_DrawnEntry = nullptr;
    s_DrawnEntryVertices = nullptr;
    s_DrawnEntryMaterial = nullptr;
    s_TextPasses = GUIKeptPasses{};
}

const GUITextVertices& TextVerticesOf(Mesh& mesh)
{
    const int meshID = mesh.GetInstanceID();
    if (meshID == s_LastTextMesh && s_LastTextVertices != nullptr)
        return *s_LastTextVertices;
    auto found = g_TextVertices.find(meshID);
    if (found != g_TextVertices.end())
    {
        s_LastTextMesh = meshID;
        s_LastTextVertices = &found->second;
        return found->second;
    }
    if (g_TextVertices.size() >= kMaxTextVertexSets)
        ClearTextVertices();
    GUITextVertices& out = g_TextVertices[meshID];
    s_LastTextMesh = meshID;
    s_LastTextVertices = &out;
    const uint32_t count = mesh.GetVertexCount();
    std::vector<Vector3f> positions(count);
    std::vector<ColorRGBA32> colors(count);
    std::vector<Vector2f> uvs(count);
    mesh.GetVertices(positions.data());
    mesh.ExtractColors32(colors.data());
    mesh.GetUv(0, uvs.data());
    std::vector<uint32_t> indices;
    mesh.GetIndices(indices, 0);
    // Only the vertices the triangles use, in the order they are first used: the layout keeps a
    // quad for every character, spaces and the end included, but draws none for those.
    const uint32_t kUnused = ~0u;
    std::vector<uint32_t> remap(count, kUnused);
    out.positions.clear();
    out.tails.clear();
    out.indices.clear();
    out.indices.reserve(indices.size());
    const auto add = [&](uint32_t index) {
        out.positions.push_back(Vector2f(positions[index].x, positions[index].y));
        out.tails.push_back(GUITextVertexTail{0.0f, colors[index], uvs[index]});
    };
    for (uint32_t index : indices)
    {
        if (index >= count)
            continue;
        if (remap[index] == kUnused)
        {
            remap[index] = uint32_t(out.positions.size());
            add(index);
        }
        out.indices.push_back(uint16_t(remap[index]));
    }
    if (out.positions.empty())
        for (uint32_t i = 0; i < count; ++i)
            add(i);
    return out;
}

// The glyph texture, by identifier: a font's texture reference resolves through its base class,
// the slow way, on every label. The one found for the label drawn last holds while that font
// keeps its texture and no object has left the registry.
GUIResolvedObjects<Texture, 4> s_FontTextures;
Font* s_GlyphFont = nullptr;
int s_GlyphTextureID = 0;
Texture* s_GlyphTexture = nullptr;
// The text material is the GUI's own (only this draw sets its values) and labels mostly share
// font and colour: setting an unchanged value would still rebuild the material's state, and
// reading one back costs a look-up (and, for a colour, a colour-space conversion). These are
// the values this draw set last.
int s_TextMaterialID = 0, s_TextTextureID = 0;
ColorRGBA32 s_TextMaterialColor;

// DrawStyleText for any label but the one drawn last drawn again.
[[gnu::noinline]] void DrawStyleTextAnew(const TextGeneratorCacheEntry& entry, uint32_t removals, const GUIStyle& style, const Rectf& rect,
                                         ColorRGBA32 color, const Matrix4x4f& clipMatrix)
{
    const GUITextVertices* text = nullptr;
    if (&entry == s_DrawnEntry && removals == s_DrawnEntryRemovals && s_DrawnEntryVertices != nullptr)
        text = s_DrawnEntryVertices;
    Mesh* mesh = text == nullptr ? entry.GetMesh() : nullptr;
    if (text == nullptr && (mesh == nullptr || mesh->GetVertexCount() == 0))
        return;
    // The font the layout was made with (the style's current font, resolved by the layout).
    Font* font = nullptr;
    if (&entry == s_LaidOutEntry)
        font = s_LaidOutFont;
    else
    {
        PPtr<Font> layoutFont;
        layoutFont.SetInstanceID(entry.fontID);
        font = entry.fontID != 0 ? layoutFont.Get() : nullptr;
    }
    s_LaidOutEntry = nullptr;
    if (font == nullptr)
        font = GetCurrentFont(style);
    Material* material = text != nullptr ? s_DrawnEntryMaterial : GetGUIMaterial(kGUIMaterialClipText);
    if (font == nullptr || material == nullptr)
        return;
    static FastPropertyName mainTex, colorName;
    if (!mainTex.IsValid())
    {
        mainTex.Init("_MainTex");
        colorName.Init("_Color");
    }
    const int glyphTextureID = font->m_Texture.GetInstanceID();
    Texture* texture = nullptr;
    if (text != nullptr && font == s_GlyphFont && glyphTextureID == s_GlyphTextureID && s_GlyphTexture != nullptr)
        texture = s_GlyphTexture;
    else
    {
        texture = s_FontTextures.Get(glyphTextureID);
        s_GlyphFont = font;
        s_GlyphTextureID = glyphTextureID;
        s_GlyphTexture = texture;
        if (texture == nullptr)
            if (Material* fontMaterial = font->m_DefaultMaterial)
                texture = fontMaterial->GetTexture(mainTex.index);
    }
    const int materialID = material->GetInstanceID();
    const int textureID = texture != nullptr ? texture->GetInstanceID() : 0;
    const bool fresh = s_TextMaterialID != materialID;
    if (fresh || s_TextTextureID != textureID)
        material->SetTexture(mainTex.index, texture);
    if (fresh || s_TextMaterialColor != color)
        material->SetColor(colorName.index, color.ToColorRGBA());
    s_TextMaterialID = materialID;
    s_TextTextureID = textureID;
    s_TextMaterialColor = color;
    if (text == nullptr)
    {
        text = &TextVerticesOf(*mesh);
        s_DrawnEntry = &entry;
        s_DrawnEntryRemovals = removals;
        s_DrawnEntryVertices = text;
        s_DrawnEntryMaterial = material;
    }
    DrawGUITextVertices(*text, *material, s_TextPasses, &clipMatrix, TextLayoutPlacement::GetAlignedOrigin(entry, rect));
}

// The layout's mesh moved to its aligned origin in rect, with the glyph texture of the style's
// font and the clip-text material.
void DrawStyleText(const void* layout, const GUIStyle& style, const Rectf& rect, ColorRGBA32 color, const Matrix4x4f& clipMatrix)
{
    const TextGeneratorCacheEntry& entry = *static_cast<const TextGeneratorCacheEntry*>(layout);
    const uint32_t removals = GetObjectRegistryRemovalCount();
    // The label drawn last, just laid out again (its font found) in the same colour: its
    // vertices, glyph texture and material stand as they are.
    Font* font = s_LaidOutFont;
    if (&entry == s_DrawnEntry && &entry == s_LaidOutEntry && removals == s_DrawnEntryRemovals && s_DrawnEntryVertices != nullptr &&
        font != nullptr && font == s_GlyphFont && s_GlyphTexture != nullptr && font->m_Texture.GetInstanceID() == s_GlyphTextureID &&
        s_TextMaterialColor == color && s_DrawnEntryMaterial->GetInstanceID() == s_TextMaterialID && s_GlyphTexture->GetInstanceID() == s_TextTextureID)
    {
        s_LaidOutEntry = nullptr;
        DrawGUITextVertices(*s_DrawnEntryVertices, *s_DrawnEntryMaterial, s_TextPasses, &clipMatrix, TextLayoutPlacement::GetAlignedOrigin(entry, rect));
        return;
    }
    DrawStyleTextAnew(entry, removals, style, rect, color, clipMatrix);
}

// The GUI manager's steps, when it has joined.
void DispatchGUIEvents()
{
    if (void (*dispatch)() = GetGUIFrameHooks().dispatchEvents)
        dispatch();
}

void RepaintGUI()
{
    // With no GUI behaviour and nothing else to serve, the frame skips the repaint until the GUI
    // wakes it (its first behaviour, an input event, a script's use of the GUI, a request).
    bool (*repaint)() = GetGUIFrameHooks().repaint;
    if (repaint != nullptr && repaint())
        GetIdlePlayerLoopHooks().guiRepaint = &RepaintGUI;
}

void WakeGUIRepaint()
{
    GetIdlePlayerLoopHooks().guiRepaint = nullptr;
}

void StartGUI()
{
    GUIState::Create();
    GetGUIFrameHooks().wakeRepaint = &WakeGUIRepaint;
    GUIStyleRenderHooks& hooks = GetGUIStyleRenderHooks();
    hooks.layoutText = &LayoutStyleText;
    hooks.lineHeight = &StyleLineHeight;
    hooks.cursorPosition = &StyleCursorPosition;
    hooks.drawText = &DrawStyleText;
    InstallGUITextureDrawing();
}

void StopGUI()
{
    GUIStyleRenderHooks& hooks = GetGUIStyleRenderHooks();
    hooks.layoutText = nullptr;
    hooks.lineHeight = nullptr;
    hooks.cursorPosition = nullptr;
    hooks.drawTexture = nullptr;
    hooks.resolveTexture = nullptr;
    hooks.drawResolvedTexture = nullptr;
    hooks.drawText = nullptr;
    ClearTextVertices();
    s_FontTextures.Clear();
    s_GlyphFont = nullptr;
    s_GlyphTextureID = 0;
    s_GlyphTexture = nullptr;
    s_TextMaterialID = s_TextTextureID = 0;
    s_LaidOutEntry = nullptr;
    s_LastLayout = LastStyleLayout{};
    ForgetGUIMaterials();
    WakeGUIRepaint();
    if (GetGUIFrameHooks().wakeRepaint == &WakeGUIRepaint)
        GetGUIFrameHooks().wakeRepaint = nullptr;
    GUIState::Destroy();
}
} // namespace

void InstallGUIModule(ModuleInstallation& installation)
{
    installation.startup = &StartGUI;
    installation.cleanup = &StopGUI;
    installation.hooks.dispatchGuiEvents = &DispatchGUIEvents;
    installation.hooks.guiRepaint = &RepaintGUI;
}
