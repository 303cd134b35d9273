/*
 * Declares the text layout functions and defines inline those that merely pass a call on to the
 * native generator. Callers first lay text out with Populate, then read counts, extents, lists or
 * arrays, all of which describe the latest layout, whichever function made it. Results can be
 * taken in three ways: a list the caller supplies, a new typed view of a native array, or the
 * generator's own lists, which are refilled after a layout when asked for.
 */
#pragma once
// KyrelEngine.TextGenerator and TextGenerationSettings as compiled scripts use them: the layout
// is native (Runtime/IMGUI/Bindings/Calls/FontCalls.h); the managed side keeps the last input
// and answers a repeated request with equal input from it, and copies the native results into
// its lists only when they are first asked for after a layout.
#include "Runtime/IMGUI/Bindings/Calls/FontCalls.h"
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
// The values travel to the native layout as plain integers, so the numbers must not change.
// Settings left at zero wrap horizontally and truncate vertically.
enum HorizontalWrapMode : int32_t { HorizontalWrapMode_Wrap = 0, HorizontalWrapMode_Overflow = 1 };
enum VerticalWrapMode : int32_t { VerticalWrapMode_Truncate = 0, VerticalWrapMode_Overflow = 1 };

bool TextGenerationSettings_CompareColors(Color left, Color right);
bool TextGenerationSettings_CompareVector2(Vector2 left, Vector2 right);
bool TextGenerationSettings_Equals(TextGenerationSettings* self, TextGenerationSettings other);

void TextGenerator_ctor(TextGenerator* self, int32_t initialCapacity = 50);
TextGenerator* TextGenerator_New(int32_t initialCapacity = 50);
void TextGenerator_Dispose(TextGenerator* self);
// Makes the next Populate lay out again even for equal input. The m_Cached flags are left alone,
// so until that layout the getters keep returning lists already filled.
inline void TextGenerator_Invalidate(TextGenerator* self) { self->m_HasGenerated = false; }
TextGenerationSettings TextGenerator_ValidatedSettings(TextGenerator* self, TextGenerationSettings settings);
bool TextGenerator_Populate(TextGenerator* self, TalvexString* str, TextGenerationSettings settings);
// Needed when the same input must be laid out again at once; Populate is the usual entry, since it
// skips the native work for equal input.
bool TextGenerator_PopulateAlways(TextGenerator* self, TalvexString* str, TextGenerationSettings settings);
bool TextGenerator_Populate_Internal(TextGenerator* self, TalvexString* str, Font* font, Color color, int32_t fontSize, float scaleFactor,
                                     float lineSpacing, int32_t style, bool richText, bool resizeTextForBestFit, int32_t resizeTextMinSize,
                                     int32_t resizeTextMaxSize, int32_t verticalOverFlow, int32_t horizontalOverflow, bool updateBounds,
                                     int32_t anchor, Vector2 extents, Vector2 pivot, bool generateOutOfBounds);

// Reads the native generator directly, with no managed copy, so a call to GetPreferredWidth or
// GetPreferredHeight in between may change the answer.
inline Rect TextGenerator_get_rectExtents(TextGenerator* self) { return TalvexICall::KyrelEngine_TextGenerator::get_rectExtents(self); }
inline int32_t TextGenerator_get_vertexCount(TextGenerator* self) { return TalvexICall::KyrelEngine_TextGenerator::get_vertexCount(self); }
inline int32_t TextGenerator_get_characterCount(TextGenerator* self) { return TalvexICall::KyrelEngine_TextGenerator::get_characterCount(self); }
inline int32_t TextGenerator_get_lineCount(TextGenerator* self) { return TalvexICall::KyrelEngine_TextGenerator::get_lineCount(self); }
inline int32_t TextGenerator_get_fontSizeUsedForBestFit(TextGenerator* self)
{
    return TalvexICall::KyrelEngine_TextGenerator::get_fontSizeUsedForBestFit(self);
}
// A null list raises System.ArgumentException.
inline void TextGenerator_GetVertices(TextGenerator* self, TalvexList<UIVertex>* vertices) { TalvexICall::KyrelEngine_TextGenerator::GetVerticesInternal(self, vertices); }
// Fills the caller's list on every call and neither reads nor sets m_CachedCharacters.
inline void TextGenerator_GetCharacters(TextGenerator* self, TalvexList<UICharInfo>* characters)
{
    TalvexICall::KyrelEngine_TextGenerator::GetCharactersInternal(self, characters);
}
inline void TextGenerator_GetLines(TextGenerator* self, TalvexList<UILineInfo>* lines) { TalvexICall::KyrelEngine_TextGenerator::GetLinesInternal(self, lines); }
// Asks the native side on every call instead of using m_Verts. The cast is unchecked, so the
// element type must stay the one the native call produces.
inline TalvexArrayOf<UIVertex>* TextGenerator_GetVerticesArray(TextGenerator* self)
{
    return static_cast<TalvexArrayOf<UIVertex>*>(TalvexICall::KyrelEngine_TextGenerator::GetVerticesArray(self));
}
inline TalvexArrayOf<UICharInfo>* TextGenerator_GetCharactersArray(TextGenerator* self)
{
    return static_cast<TalvexArrayOf<UICharInfo>*>(TalvexICall::KyrelEngine_TextGenerator::GetCharactersArray(self));
}
inline TalvexArrayOf<UILineInfo>* TextGenerator_GetLinesArray(TextGenerator* self)
{
    return static_cast<TalvexArrayOf<UILineInfo>*>(TalvexICall::KyrelEngine_TextGenerator::GetLinesArray(self));
}
// Unlike the array forms, repeated calls between two layouts return the same list without another
// native copy.
TalvexList<UIVertex>* TextGenerator_get_verts(TextGenerator* self);
TalvexList<UICharInfo>* TextGenerator_get_characters(TextGenerator* self);
TalvexList<UILineInfo>* TextGenerator_get_lines(TextGenerator* self);
int32_t TextGenerator_get_characterCountVisible(TextGenerator* self);
// Takes the settings by value and overrides the overflow modes itself, so callers can pass the
// settings they draw with.
float TextGenerator_GetPreferredWidth(TextGenerator* self, TalvexString* str, TextGenerationSettings settings);
float TextGenerator_GetPreferredHeight(TextGenerator* self, TalvexString* str, TextGenerationSettings settings);
} // namespace KyrelEngine
