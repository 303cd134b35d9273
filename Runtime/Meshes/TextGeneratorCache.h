#pragma once
// The text generator cache: every laid-out text with the mesh built from it, keyed by all that
// changes the layout, so the GUI, GUI text elements and text meshes can ask for the same text
// many times a frame. Entries not used for more than 5 frames are dropped each frame.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/IMGUI/UTF16String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Font;
class Mesh;

struct TextGeneratorCacheEntry
{
    // Key.
    float wrapWidth = 0; // 0: no wrapping
    int anchor = 0;      // 0-8: rows upper, middle, lower; columns left, center, right
    int textAlignment = 0;
    float lineSpacing = 1;
    float tabSize = 4;
    bool richText = false;
    int fontID = 0;
    int fontSize = 0;
    int fontStyle = 0;
    ColorRGBA32 color{255, 255, 255, 255};
    bool pixelCorrect = false;
    UTF16String text;

    // Results.
    Rectf bounds{0, 0, 0, 0};
    PPtr<Mesh> mesh; // by reference: unloading everything may destroy it first
    std::vector<Vector2f> cursorPositions; // per character plus the end
    int lastUsedFrame = 0;

    ~TextGeneratorCacheEntry();
    Mesh* GetMesh() const;
};

namespace TextGeneratorCache
{
// The entry for the text (laid out now on a miss). No font: the built-in "Arial.ttf". A text
// alignment of 3 takes the anchor's column.
TextGeneratorCacheEntry* Get(const UTF16String& text, Font* font, int anchor, int textAlignment, bool richText, bool pixelCorrect,
                             ColorRGBA32 color, int fontSize, float wrapWidth, float tabSize, float lineSpacing, int fontStyle);
int GetEntryCount();
// How many entries have been dropped (aged out or flushed) since the start: an entry pointer
// kept by a caller is still the cache's while this count stays the same.
uint32_t GetDropCount();
// An entry kept by a caller and used again without a look-up: it counts as used this frame.
void MarkUsed(TextGeneratorCacheEntry& entry);
} // namespace TextGeneratorCache

// Run early in every frame: drops entries unused for more than 5 frames.
void AgeTextGeneratorCache();
// Drops every entry: a dynamic font rebuilt its texture, or a level loads or unloads.
void FlushTextGeneratorCache();

namespace TextLayoutPlacement
{
// Where an entry's mesh is drawn in rect, by its anchor.
Vector2f GetAlignedOrigin(const TextGeneratorCacheEntry& entry, const Rectf& rect);
// The cursor position of character index in rect (a negative index is 0, past the end the end).
Vector2f GetCursorPosition(const TextGeneratorCacheEntry& entry, const Rectf& rect, int index);
} // namespace TextLayoutPlacement
