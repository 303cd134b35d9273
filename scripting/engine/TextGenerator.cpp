// KyrelEngine.TextGenerator and TextGenerationSettings: the cache of the last layout, the
// settings a font without dynamic glyphs cannot honour, and the lists filled on demand.
#include "scripting/engine/TextGenerator.h"
#include "scripting/engine/GUIElements.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Interfaces.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine
{
// Decides when text must be laid out again and hands the layout itself to native calls. A request
// goes through Populate, which answers from the remembered string and settings when they match, or
// else through PopulateAlways, which records the new input, marks the three lists stale and runs
// the native layout with settings reduced to what the font supports. The list getters then copy
// native results on first use, and the preferred size functions lay the text out with changed
// settings and read the resulting extents. All of this shares one remembered layout per generator,
// so measuring replaces what the getters return. The class records at the end expose the same
// functions by name.
bool TextGenerationSettings_CompareColors(Color left, Color right)
{
    const Color32 a = Color32_op_Implicit(left), b = Color32_op_Implicit(right);
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Each axis is compared with a tolerance, so tiny float drift in the extents or pivot does not
// force a new layout.
bool TextGenerationSettings_CompareVector2(Vector2 left, Vector2 right)
{
    return Mathf_Approximately(left.x, right.x) && Mathf_Approximately(left.y, right.y);
}

// generateOutOfBounds takes no part: a layout made either way answers both.
bool TextGenerationSettings_Equals(TextGenerationSettings* self, TextGenerationSettings other)
{
    // Integers, enums and flags must match exactly, while scaleFactor, lineSpacing and the vectors
    // may differ by rounding noise, and colours are compared after conversion to Color32. A new
    // settings field that affects the layout has to be added here, or Populate will return a stale
    // result when that field alone changes.
    return TextGenerationSettings_CompareColors(self->color, other.color) && self->fontSize == other.fontSize &&
           Mathf_Approximately(self->scaleFactor, other.scaleFactor) && self->resizeTextMinSize == other.resizeTextMinSize &&
           self->resizeTextMaxSize == other.resizeTextMaxSize && Mathf_Approximately(self->lineSpacing, other.lineSpacing) &&
           self->fontStyle == other.fontStyle && self->richText == other.richText && self->textAnchor == other.textAnchor &&
           self->resizeTextForBestFit == other.resizeTextForBestFit && self->updateBounds == other.updateBounds &&
           self->horizontalOverflow == other.horizontalOverflow && self->verticalOverflow == other.verticalOverflow &&
           TextGenerationSettings_CompareVector2(self->generationExtents, other.generationExtents) &&
           TextGenerationSettings_CompareVector2(self->pivot, other.pivot) && Object_op_Equality(self->font, other.font);
}

// Sizes the lists from the expected text length plus one: a capacity of 50 gives (50 + 1) * 4 =
// 204 vertices and 51 characters, while lines start from a fixed 20. The flags are not set here,
// so the object must arrive with m_HasGenerated and the three m_Cached flags false.
void TextGenerator_ctor(TextGenerator* self, int32_t initialCapacity)
{
    self->m_Verts = TalvexList_New<UIVertex>((initialCapacity + 1) * 4);
    self->m_Characters = TalvexList_New<UICharInfo>(initialCapacity + 1);
    self->m_Lines = TalvexList_New<UILineInfo>(20);
    TalvexICall::KyrelEngine_TextGenerator::Init(self);
}

// Allocation and construction are separate steps because the constructors registered by name run
// TextGenerator_ctor on an object that already exists.
TextGenerator* TextGenerator_New(int32_t initialCapacity)
{
    TextGenerator* generator = TalvexNew<TextGenerator>(TalvexClassOf<TextGenerator>());
    TextGenerator_ctor(generator, initialCapacity);
    return generator;
}

// Frees the native generator once: it clears m_Ptr, so a second Dispose or the finalizer
// finds nothing.
void TextGenerator_Dispose(TextGenerator* self)
{
    TalvexICall::KyrelEngine_TextGenerator::Dispose_cpp(self);
}

// Works on its own copy of the settings, so the caller's values stay as they were. For a font that
// is not dynamic, fontSize 14, fontStyle 1 and best fit on give two warnings and come back as 0, 0
// and false; the other fields, including the best fit size limits, pass through unchanged.
TextGenerationSettings TextGenerator_ValidatedSettings(TextGenerator*, TextGenerationSettings settings)
{
    // The null test comes first so that Font_get_dynamic is not asked about a missing font. A null
    // font takes the same path as a font without dynamic glyphs.
    if (Object_op_Inequality(settings.font, nullptr) && Font_get_dynamic(settings.font))
        return settings;
    // Size and style share one warning and are reset together, even if just one of them was set.
    // Settings that already hold 0 for both pass without a message.
    if (settings.fontSize != 0 || settings.fontStyle != 0)
    {
        Debug_LogWarning(TalvexStringNew("Font size and style overrides are only supported for dynamic fonts."));
        settings.fontSize = 0;
        settings.fontStyle = 0;
    }
    if (settings.resizeTextForBestFit)
    {
        Debug_LogWarning(TalvexStringNew("Best fit is only supported for dynamic fonts."));
        settings.resizeTextForBestFit = false;
    }
    return settings;
}

// Returns whether the layout succeeded, which on a cache hit is the remembered answer. A failed
// layout is therefore not tried again for equal input until TextGenerator_Invalidate is called or
// other input has been laid out.
bool TextGenerator_Populate(TextGenerator* self, TalvexString* str, TextGenerationSettings settings)
{
    // m_HasGenerated is tested first because the remembered string and settings mean nothing
    // before the first layout or after an invalidation. The settings compared are the ones the
    // caller passed, not the validated ones.
    if (self->m_HasGenerated && TalvexString_op_Equality(str, self->m_LastString) && TextGenerationSettings_Equals(&settings, self->m_LastSettings))
        return self->m_LastValid;
    return TextGenerator_PopulateAlways(self, str, settings);
}

// Runs the layout without looking at the cache, and leaves the cache describing this request for
// the next Populate.
bool TextGenerator_PopulateAlways(TextGenerator* self, TalvexString* str, TextGenerationSettings settings)
{
    self->m_LastString = str;
    self->m_HasGenerated = true;
    // The lists still hold the previous layout at this point. Clearing the flags makes each getter
    // fetch again on its next use, and a list nobody asks for is never copied.
    self->m_CachedVerts = false;
    self->m_CachedCharacters = false;
    self->m_CachedLines = false;
    // Stored before validation on purpose of the comparison in Populate: if a request for size 14
    // on a font that is not dynamic were stored as size 0, the same request would never match, and
    // each call would lay out again and repeat the warning.
    self->m_LastSettings = settings;
    const TextGenerationSettings v = TextGenerator_ValidatedSettings(self, settings);
    // The vertical overflow goes before the horizontal one here, and the minimum size before the
    // maximum. These parameters are all int32_t, so swapping a pair would still compile and
    // quietly change the layout.
    self->m_LastValid = TextGenerator_Populate_Internal(self, str, v.font, v.color, v.fontSize, v.scaleFactor, v.lineSpacing, v.fontStyle,
                                                        v.richText, v.resizeTextForBestFit, v.resizeTextMinSize, v.resizeTextMaxSize,
                                                        v.verticalOverflow, v.horizontalOverflow, v.updateBounds, v.textAnchor,
                                                        v.generationExtents, v.pivot, v.generateOutOfBounds);
    return self->m_LastValid;
}

// Adapts the arguments to the native signature: the colour goes by address, pointing at this
// function's own copy, which lives until the call returns, and each vector is split into its x and
// y.
bool TextGenerator_Populate_Internal(TextGenerator* self, TalvexString* str, Font* font, Color color, int32_t fontSize, float scaleFactor,
                                     float lineSpacing, int32_t style, bool richText, bool resizeTextForBestFit, int32_t resizeTextMinSize,
                                     int32_t resizeTextMaxSize, int32_t verticalOverFlow, int32_t horizontalOverflow, bool updateBounds,
                                     int32_t anchor, Vector2 extents, Vector2 pivot, bool generateOutOfBounds)
{
    return TalvexICall::KyrelEngine_TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(
        self, str, font, &color, fontSize, scaleFactor, lineSpacing, style, richText, resizeTextForBestFit, resizeTextMinSize,
        resizeTextMaxSize, verticalOverFlow, horizontalOverflow, updateBounds, anchor, extents.x, extents.y, pivot.x, pivot.y,
        generateOutOfBounds);
}

// Hands out the generator's own list rather than a copy. A caller that keeps it holds the same
// object that a later layout refills, and changes made to it stay visible to other callers until
// then.
TalvexList<UIVertex>* TextGenerator_get_verts(TextGenerator* self)
{
    if (!self->m_CachedVerts)
    {
        TextGenerator_GetVertices(self, self->m_Verts);
        // Set after the fill, so a fill that raises leaves the flag false and the next access
        // tries again.
        self->m_CachedVerts = true;
    }
    return self->m_Verts;
}

// Follows the same fill on demand as the vertices, with its own flag, so reading characters does
// not cause the vertices or lines to be copied.
TalvexList<UICharInfo>* TextGenerator_get_characters(TextGenerator* self)
{
    if (!self->m_CachedCharacters)
    {
        TextGenerator_GetCharacters(self, self->m_Characters);
        self->m_CachedCharacters = true;
    }
    return self->m_Characters;
}

TalvexList<UILineInfo>* TextGenerator_get_lines(TextGenerator* self)
{
    if (!self->m_CachedLines)
    {
        TextGenerator_GetLines(self, self->m_Lines);
        self->m_CachedLines = true;
    }
    return self->m_Lines;
}

// Four vertices a character, and four more for the end of the text.
int32_t TextGenerator_get_characterCountVisible(TextGenerator* self)
{
    // Also guards the length read below, since m_LastString is null before the first layout and
    // may be null after one.
    if (TalvexString_IsNullOrEmpty(self->m_LastString))
        return 0;
    // For 28 vertices this gives (28 - 4) / 4 = 6 characters. With no vertices it gives -4 / 4 =
    // -1, which the next line raises to 0.
    const int32_t quads = (TextGenerator_get_vertexCount(self) - 4) / 4;
    // The string length is the upper limit: 6 quads for a string of 4 characters count as 4, and
    // for one of 10 characters as 6.
    return std::min(self->m_LastString->length, std::max(0, quads));
}

// Measures the text with overflow allowed both ways, so that neither wrapping nor truncation
// limits the width. The changes touch a local copy of the settings, but the layout replaces the
// remembered one: a caller that measures and then draws with wrapping must call Populate again
// before reading the lists.
float TextGenerator_GetPreferredWidth(TextGenerator* self, TalvexString* str, TextGenerationSettings settings)
{
    settings.horizontalOverflow = HorizontalWrapMode_Overflow;
    settings.verticalOverflow = VerticalWrapMode_Overflow;
    // updateBounds takes part in the settings comparison, so an earlier layout made without it is
    // not reused for this measurement.
    settings.updateBounds = true;
    // The result is ignored; the width is read from the native extents whether or not the layout
    // reported success.
    TextGenerator_Populate(self, str, settings);
    return TextGenerator_get_rectExtents(self).m_Width;
}

// Leaves horizontalOverflow as the caller set it, so wrapped text is measured at the height its
// lines take within the given extents. Just the vertical limit is lifted.
float TextGenerator_GetPreferredHeight(TextGenerator* self, TalvexString* str, TextGenerationSettings settings)
{
    settings.verticalOverflow = VerticalWrapMode_Overflow;
    settings.updateBounds = true;
    TextGenerator_Populate(self, str, settings);
    return TextGenerator_get_rectExtents(self).m_Height;
}

namespace
{
// The default capacity belongs to the C++ declaration and is lost when a function is registered by
// address, so the constructor without arguments needs a function of its own.
void TextGenerator_DefaultCtor(TextGenerator* self) { TextGenerator_ctor(self); }
void TextGenerator_CapacityCtor(TextGenerator* self, int32_t initialCapacity) { TextGenerator_ctor(self, initialCapacity); }
// Goes through the IDisposable interface rather than calling TextGenerator_Dispose directly.
void TextGenerator_Finalize(TextGenerator* self) { TalvexIDisposable_Dispose(self); }
bool TextGenerationSettings_EqualsOther(TextGenerationSettings* self, TextGenerationSettings other) { return TextGenerationSettings_Equals(self, other); }
void TextGenerator_Init(TextGenerator* self) { TalvexICall::KyrelEngine_TextGenerator::Init(self); }
// In C++ TextGenerator_GetVertices makes this native call itself; this form exists so that the
// internal method can also be found by name. The list arrives as a plain object, without its
// element type.
void TextGenerator_GetVerticesInternal(TextGenerator* self, TalvexObject* list) { TalvexICall::KyrelEngine_TextGenerator::GetVerticesInternal(self, list); }
void TextGenerator_GetCharactersInternal(TextGenerator* self, TalvexObject* list)
{
    TalvexICall::KyrelEngine_TextGenerator::GetCharactersInternal(self, list);
}
void TextGenerator_GetLinesInternal(TextGenerator* self, TalvexObject* list) { TalvexICall::KyrelEngine_TextGenerator::GetLinesInternal(self, list); }
} // namespace

// Equals is registered through a forwarding function, while the two compare helpers are registered
// directly as private statics.
TALVEX_VALUE_TYPE_CLASS(TextGenerationSettings, KYREL_ENGINE_IMAGE, "KyrelEngine", "TextGenerationSettings", kValueClass)
{
    TALVEX_FIELD(font, kPublicField); TALVEX_FIELD(color, kPublicField); TALVEX_FIELD(fontSize, kPublicField);
    TALVEX_FIELD(lineSpacing, kPublicField); TALVEX_FIELD(richText, kPublicField); TALVEX_FIELD(scaleFactor, kPublicField);
    TALVEX_FIELD(fontStyle, kPublicField); TALVEX_FIELD(textAnchor, kPublicField); TALVEX_FIELD(resizeTextForBestFit, kPublicField);
    TALVEX_FIELD(resizeTextMinSize, kPublicField); TALVEX_FIELD(resizeTextMaxSize, kPublicField); TALVEX_FIELD(updateBounds, kPublicField);
    TALVEX_FIELD(verticalOverflow, kPublicField); TALVEX_FIELD(horizontalOverflow, kPublicField);
    TALVEX_FIELD(generationExtents, kPublicField); TALVEX_FIELD(pivot, kPublicField); TALVEX_FIELD(generateOutOfBounds, kPublicField);
    TALVEX_STATIC_METHOD("CompareColors", TextGenerationSettings_CompareColors, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("CompareVector2", TextGenerationSettings_CompareVector2, kTalvexMethodPrivate);
    TALVEX_METHOD("Equals", TextGenerationSettings_EqualsOther, kTalvexMethodPublic);
}

// Names here are what lookups by name use, so they must stay as scripts spell them even if the C++
// functions are renamed. The private entries include the steps behind Populate, which C++ callers
// reach as ordinary functions.
TALVEX_CLASS(TextGenerator, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "TextGenerator", kSealedClass)
{
    TALVEX_IMPLEMENTS(TalvexIDisposable);
    TALVEX_FIELD(m_Ptr, kHiddenField);
    TALVEX_FIELD(m_LastString, kTalvexFieldPrivate);
    TALVEX_FIELD(m_LastSettings, kTalvexFieldPrivate);
    TALVEX_FIELD(m_HasGenerated, kTalvexFieldPrivate);
    TALVEX_FIELD(m_LastValid, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Verts, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Characters, kTalvexFieldPrivate);
    TALVEX_FIELD(m_Lines, kTalvexFieldPrivate);
    TALVEX_FIELD(m_CachedVerts, kTalvexFieldPrivate);
    TALVEX_FIELD(m_CachedCharacters, kTalvexFieldPrivate);
    TALVEX_FIELD(m_CachedLines, kTalvexFieldPrivate);
    // Two constructors are listed, told apart by their parameters: one without arguments, which
    // uses the capacity of 50, and one that takes the capacity.
    TALVEX_CONSTRUCTOR(TextGenerator_DefaultCtor);
    TALVEX_CONSTRUCTOR(TextGenerator_CapacityCtor);
    TALVEX_METHOD("Init", TextGenerator_Init, kTalvexMethodPrivate);
    TALVEX_VIRTUAL_METHOD("Dispose", TextGenerator_Dispose, kTalvexMethodPublic | kTalvexMethodFinal);
    TALVEX_VIRTUAL_METHOD("Finalize", TextGenerator_Finalize, kTalvexMethodFamily);
    TALVEX_METHOD("Invalidate", TextGenerator_Invalidate, kTalvexMethodPublic);
    TALVEX_METHOD("ValidatedSettings", TextGenerator_ValidatedSettings, kTalvexMethodPrivate);
    TALVEX_METHOD("Populate", TextGenerator_Populate, kTalvexMethodPublic);
    TALVEX_METHOD("PopulateAlways", TextGenerator_PopulateAlways, kTalvexMethodPrivate);
    TALVEX_METHOD("Populate_Internal", TextGenerator_Populate_Internal, kTalvexMethodPrivate);
    TALVEX_METHOD("get_rectExtents", TextGenerator_get_rectExtents, kTalvexMethodPublic);
    TALVEX_METHOD("get_vertexCount", TextGenerator_get_vertexCount, kTalvexMethodPublic);
    TALVEX_METHOD("get_characterCount", TextGenerator_get_characterCount, kTalvexMethodPublic);
    TALVEX_METHOD("get_lineCount", TextGenerator_get_lineCount, kTalvexMethodPublic);
    TALVEX_METHOD("get_fontSizeUsedForBestFit", TextGenerator_get_fontSizeUsedForBestFit, kTalvexMethodPublic);
    // The public and the internal entry end in the same native call and both fill the caller's
    // list, leaving m_Verts and its flag untouched.
    TALVEX_METHOD("GetVertices", TextGenerator_GetVertices, kTalvexMethodPublic);
    TALVEX_METHOD("GetVerticesInternal", TextGenerator_GetVerticesInternal, kTalvexMethodPrivate);
    TALVEX_METHOD("GetCharacters", TextGenerator_GetCharacters, kTalvexMethodPublic);
    TALVEX_METHOD("GetCharactersInternal", TextGenerator_GetCharactersInternal, kTalvexMethodPrivate);
    TALVEX_METHOD("GetLines", TextGenerator_GetLines, kTalvexMethodPublic);
    TALVEX_METHOD("GetLinesInternal", TextGenerator_GetLinesInternal, kTalvexMethodPrivate);
    TALVEX_METHOD("GetVerticesArray", TextGenerator_GetVerticesArray, kTalvexMethodPublic);
    TALVEX_METHOD("GetCharactersArray", TextGenerator_GetCharactersArray, kTalvexMethodPublic);
    TALVEX_METHOD("GetLinesArray", TextGenerator_GetLinesArray, kTalvexMethodPublic);
    TALVEX_METHOD("get_verts", TextGenerator_get_verts, kTalvexMethodPublic);
    TALVEX_METHOD("get_characters", TextGenerator_get_characters, kTalvexMethodPublic);
    TALVEX_METHOD("get_lines", TextGenerator_get_lines, kTalvexMethodPublic);
    TALVEX_METHOD("get_characterCountVisible", TextGenerator_get_characterCountVisible, kTalvexMethodPublic);
    TALVEX_METHOD("GetPreferredWidth", TextGenerator_GetPreferredWidth, kTalvexMethodPublic);
    TALVEX_METHOD("GetPreferredHeight", TextGenerator_GetPreferredHeight, kTalvexMethodPublic);
}
} // namespace KyrelEngine
