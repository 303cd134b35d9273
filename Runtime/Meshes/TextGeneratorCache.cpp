/*
 * Keeps laid-out text as ready meshes, so that asking again for the same text and settings costs a
 * comparison instead of a layout. Get normalises its arguments, searches the entries and, on a
 * miss, runs the layout, builds a mesh and stores both. The cache owns its entries: pointers from
 * Get stay valid until AgeTextGeneratorCache finds them unused for too long or
 * FlushTextGeneratorCache drops them all. TextLayoutPlacement then positions an entry inside a
 * rectangle, so a moved label needs no new layout.
 */
#include "Runtime/Meshes/TextGeneratorCache.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/GUIPixelSnap.h"
#include "Runtime/IMGUI/TextLayout.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Settings/ResourceManager.h"

namespace
{
// Hidden, never saved: the cache owns these meshes.
const int kTextMeshHideFlags = 13;
// An entry last used in frame 100 survives ageing in frame 105 and is dropped in frame 106.
const int kMaxUnusedFrames = 5;

// Owning raw pointers: whoever takes one out must pass it to DestroyEntry.
std::vector<TextGeneratorCacheEntry*> s_Entries;
// The entry answered last, tried first: a GUI asks for the same text in its layout and
// repaint, and repeated labels ask for one text many times. Keys are unique in the list.
TextGeneratorCacheEntry* s_LastAnswered = nullptr;
// Counts aged and flushed entries alike and is never reset.
uint32_t s_DroppedEntries = 0;

Font* BuiltinFont()
{
    static PPtr<Font> s_Font;
    // Looks the font up again whenever the held reference no longer resolves. The result can still
    // be null, which Get handles.
    if (s_Font.Get() == nullptr)
        s_Font = PPtr<Font>(static_cast<Font*>(GetBuiltinResourceTable().GetResource(kClassID_Font, "Arial.ttf")));
    return s_Font.Get();
}

// Anything outside the nine anchors reads as the upper left.
int ValidAnchor(int anchor)
{
    return anchor >= 0 && anchor <= 8 ? anchor : 0;
}

bool SameText(const UTF16String& a, const UTF16String& b)
{
    // Lengths are compared first, so memcmp stays within both buffers, and empty strings match
    // without their pointers being touched. Each UTF-16 unit is two bytes.
    return a.length == b.length && (a.length == 0 || std::memcmp(a.text, b.text, size_t(a.length) * 2) == 0);
}

// Fills the entry's mesh, creating it on first use. entry.bounds must be set beforehand, as the
// mesh bounds come from it. If no mesh can be created the entry stays without one, and Get still
// caches and returns it.
void BuildEntryMesh(TextGeneratorCacheEntry& entry, const TextLayout& layout, const std::vector<UIVertex>& vertices)
{
    Mesh* mesh = entry.GetMesh();
    if (mesh == nullptr)
    {
        mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        if (mesh == nullptr)
            return;
        mesh->AwakeAfterLoad(kDidLoadFromSerializedCopy);
        mesh->SetHideFlags(kTextMeshHideFlags);
        mesh->MarkDynamic();
        entry.mesh = mesh;
    }
    else
    {
        mesh->Clear(false);
    }
    const uint32_t count = uint32_t(vertices.size());
    std::vector<Vector3f> positions(count);
    std::vector<ColorRGBA32> colors(count);
    std::vector<Vector2f> uvs(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        positions[i] = vertices[i].position;
        colors[i] = vertices[i].color;
        uvs[i] = vertices[i].uv0;
    }
    mesh->SetVertices(positions.data(), count);
    mesh->SetColors32(colors.data(), count);
    mesh->SetUv(0, uvs.data(), count);
    // There is at least one submesh, even when the layout reports no materials, so layout.indices
    // must hold a first list.
    const int materials = std::max(1, layout.materialCount);
    mesh->SetSubMeshCount(uint32_t(materials), false);
    for (int m = 0; m < materials; ++m)
        mesh->SetSubMeshIndices(layout.indices[m].data(), uint32_t(layout.indices[m].size()), uint32_t(m), kPrimitiveTriangles,
                                kSubMeshIndices16Bit);
    const Rectf& b = entry.bounds;
    AABB bounds;
    // A flat box at z = 0: a rectangle at (10, 20) sized 100 by 30 spans (10, 20, 0) to (110, 50,
    // 0).
    bounds.FromMinMax(Vector3f(b.x, b.y, 0), Vector3f(b.x + b.width, b.y + b.height, 0));
    mesh->SetBounds(bounds);
}

void DestroyEntry(TextGeneratorCacheEntry* entry)
{
    // The shortcut must be cleared before the delete, or the next Get would compare against freed
    // memory. Removing the pointer from s_Entries is left to the caller.
    if (entry == s_LastAnswered)
        s_LastAnswered = nullptr;
    ++s_DroppedEntries;
    delete entry;
}
} // namespace

TextGeneratorCacheEntry::~TextGeneratorCacheEntry()
{
    // The mesh belongs to this entry and goes with it, so users must not keep the mesh longer than
    // the entry.
    if (Mesh* owned = GetMesh())
        DeleteObject(owned);
}

Mesh* TextGeneratorCacheEntry::GetMesh() const
{
    return mesh;
}

// Returns null only when neither the given font nor the built-in one is available. Arguments are
// normalised before the search, so that requests with the same outcome share an entry.
TextGeneratorCacheEntry* TextGeneratorCache::Get(const UTF16String& text, Font* font, int anchor, int textAlignment, bool richText,
                                                 bool pixelCorrect, ColorRGBA32 color, int fontSize, float wrapWidth, float tabSize,
                                                 float lineSpacing, int fontStyle)
{
    if (font == nullptr)
        font = BuiltinFont();
    if (font == nullptr)
        return nullptr;
    anchor = ValidAnchor(anchor);
    // Alignment 3 takes the anchor's column: anchor 5 gives 5 % 3 = 2.
    if (textAlignment == 3)
        textAlignment = anchor % 3;
    // Must be recorded before the next step zeroes both values, or the warning further down could
    // not fire.
    const bool overridden = fontSize != 0 || fontStyle != 0;
    // A font that is not dynamic ignores size and style, so requests for size 12 and size 20 end
    // up sharing one entry.
    if (!font->IsDynamic())
        fontSize = fontStyle = 0;
    const int fontID = font->GetInstanceID();
    const int frame = Font::GetFrameCount();

    // Compares every input the layout depends on. A new layout setting must be added here and
    // stored in the entry below, or text laid out differently would be returned.
    const auto matches = [&](const TextGeneratorCacheEntry* entry) {
        return entry->fontID == fontID && entry->anchor == anchor && entry->textAlignment == textAlignment && entry->wrapWidth == wrapWidth &&
               entry->tabSize == tabSize && entry->lineSpacing == lineSpacing && SameText(entry->text, text) && entry->fontSize == fontSize &&
               entry->fontStyle == fontStyle && entry->richText == richText && entry->pixelCorrect == pixelCorrect &&
               std::memcmp(&entry->color, &color, sizeof(color)) == 0;
    };
    if (s_LastAnswered != nullptr && matches(s_LastAnswered))
    {
        s_LastAnswered->lastUsedFrame = frame;
        return s_LastAnswered;
    }
    for (TextGeneratorCacheEntry* entry : s_Entries)
    {
        if (matches(entry))
        {
            entry->lastUsedFrame = frame;
            s_LastAnswered = entry;
            return entry;
        }
    }

    // Reached only on a miss, so text that stays cached does not repeat the warning with each
    // request.
    if (overridden && !font->IsDynamic())
        WarningString("Font size and style overrides are only supported for dynamic fonts.");

    auto* entry = new TextGeneratorCacheEntry;
    entry->wrapWidth = wrapWidth;
    entry->anchor = anchor;
    entry->textAlignment = textAlignment;
    entry->lineSpacing = lineSpacing;
    entry->tabSize = tabSize;
    entry->richText = richText;
    entry->fontID = fontID;
    entry->fontSize = fontSize;
    entry->fontStyle = fontStyle;
    entry->color = color;
    entry->pixelCorrect = pixelCorrect;
    entry->text.CopyFrom(text.text, text.length);

    // Four vertices per character plus four spare: a length of 3 reserves 16. A negative length
    // counts as zero.
    std::vector<UIVertex> vertices(size_t(std::max(text.length, 0)) * 4 + 4);
    TextLayoutSettings settings;
    settings.text = entry->text.text;
    settings.length = entry->text.length;
    settings.font = font;
    settings.pixelSize = fontSize;
    settings.color = color;
    settings.fontStyle = fontStyle;
    settings.wrapWidth = wrapWidth;
    settings.maxHeight = FLT_MAX;
    settings.textAlignment = textAlignment;
    // The layout gets whole tab sizes while the key keeps the fraction: 4.5 is laid out as 4 yet
    // cached apart from 4.0.
    settings.tabSize = int(tabSize);
    settings.lineSpacing = lineSpacing;
    settings.richText = richText;
    settings.pixelCorrect = pixelCorrect;
    settings.vertices = vertices.data();
    settings.vertexCount = int(vertices.size());
    TextLayout layout(settings);
    layout.Prepare();
    layout.Layout();
    // Trimmed to what was laid out, since the count can be below the text length; 2 characters
    // leave 12 vertices.
    vertices.resize(size_t(layout.GetCharacterCount()) * 4 + 4);
    entry->bounds = layout.GetBounds();
    entry->cursorPositions = layout.cursorPositions;
    BuildEntryMesh(*entry, layout, vertices);
    s_Entries.push_back(entry);
    // Clears the idle mark that AgeTextGeneratorCache sets on an empty cache; without this the new
    // entry would never age.
    GetIdlePlayerLoopHooks().ageTextGeneratorCache = nullptr;
    s_LastAnswered = entry;
    return entry;
}

int TextGeneratorCache::GetEntryCount()
{
    return int(s_Entries.size());
}

uint32_t TextGeneratorCache::GetDropCount()
{
    return s_DroppedEntries;
}

// Code that holds on to an entry without calling Get again must call this regularly, or ageing
// deletes the entry.
void TextGeneratorCache::MarkUsed(TextGeneratorCacheEntry& entry)
{
    entry.lastUsedFrame = Font::GetFrameCount();
}

void AgeTextGeneratorCache()
{
    // An empty cache has nothing to age: the frame skips this until an entry is made.
    if (s_Entries.empty())
    {
        GetIdlePlayerLoopHooks().ageTextGeneratorCache = &AgeTextGeneratorCache;
        return;
    }
    const int frame = Font::GetFrameCount();
    // Walks backwards so that erasing slot i moves only entries already examined.
    for (size_t i = s_Entries.size(); i-- > 0;)
    {
        if (frame - s_Entries[i]->lastUsedFrame > kMaxUnusedFrames)
        {
            DestroyEntry(s_Entries[i]);
            s_Entries.erase(s_Entries.begin() + ptrdiff_t(i));
        }
    }
}

void FlushTextGeneratorCache()
{
    std::vector<TextGeneratorCacheEntry*> entries;
    // The list is emptied before anything is destroyed, so s_Entries never holds a dangling
    // pointer during the loop.
    entries.swap(s_Entries);
    for (TextGeneratorCacheEntry* entry : entries)
        DestroyEntry(entry);
}

// Anchors count row by row, three columns each. x is the left, middle or right of the rectangle
// with no text width subtracted, whereas y accounts for text height: with y = 10, height 100 and
// text height 20, the rows give 10, 50 and 90.
Vector2f TextLayoutPlacement::GetAlignedOrigin(const TextGeneratorCacheEntry& entry, const Rectf& rect)
{
    if (entry.anchor < 0 || entry.anchor > 8)
        return Vector2f(0, 0);
    const int column = entry.anchor % 3, row = entry.anchor / 3;
    const float textHeight = entry.bounds.height;
    float x = rect.x;
    if (column == 1)
        x = row == 2 ? (rect.x + (rect.x + rect.width)) / 2 : rect.x + rect.width / 2;
    else if (column == 2)
        x = rect.x + rect.width;
    float y = rect.y;
    if (row == 1)
        y = (rect.y + (rect.y + rect.height) - textHeight) / 2;
    else if (row == 2)
        y = rect.y + rect.height - textHeight;
    // Snapping comes last, on the final origin; the two spare slots pad the point to the four
    // values the call takes.
    if (entry.pixelCorrect)
    {
        const float origin[4] = {x, y, 0.0f, 0.0f};
        float snapped[4];
        GUISnapToPixels4(origin, snapped);
        return Vector2f(snapped[0], snapped[1]);
    }
    return Vector2f(x, y);
}

Vector2f TextLayoutPlacement::GetCursorPosition(const TextGeneratorCacheEntry& entry, const Rectf& rect, int index)
{
    const int last = int(entry.cursorPositions.size()) - 1;
    // Without cursor positions the aligned origin is the answer. This also guarantees last >= 0,
    // which the clamp below needs.
    if (last < 0)
        return GetAlignedOrigin(entry, rect);
    index = std::clamp(index, 0, last);
    // Keeps 4 * index + 4 within 16 bits: 16382 gives 65532, while 16383 would give 65536. The
    // 64-bit product avoids overflow for large indices.
    if (4 * int64_t(index) + 4 > 65535)
        index = std::min(index, 16382);
    const Vector2f origin = GetAlignedOrigin(entry, rect);
    const Vector2f& at = entry.cursorPositions[size_t(index)];
    return Vector2f(origin.x + at.x, origin.y + at.y);
}
