// The engine side of the KyrelEngine.TextGenerator internal calls (definition list in
// Runtime/IMGUI/Bindings/Calls/FontCalls.h): the managed generator's native record, filled by
// Populate and copied out to the managed lists and arrays. A generator without its record
// raises System.NullReferenceException "GetRef".
#include <cstring>
#include "Runtime/IMGUI/Bindings/Calls/FontCalls.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/TextGenerator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/corlib/List.h"

namespace
{
// Turns the wrapper into its native record. A null wrapper and a wrapper whose m_Ptr is null raise
// the same exception, so the calls below use the reference without testing it.
TextGenerator& GeneratorOf(TalvexObject* self)
{
    auto* managed = static_cast<KyrelEngine::TextGenerator*>(self);
    // The wrapper is tested before its field is read, and the raise has to leave this function,
    // because the next line dereferences m_Ptr.
    if (managed == nullptr || managed->m_Ptr == nullptr)
        RaiseNullReferenceException("GetRef");
    return *static_cast<TextGenerator*>(managed->m_Ptr);
}

// Managed value records laid out as the native ones, copied as one block.
template<typename Managed, typename Native>
TalvexArray* CopyToArray(const std::vector<Native>& items, size_t count)
{
    // This compares sizes only. A field reordered or retyped at the same size still compiles and
    // gives wrong values, so both declarations have to change together.
    static_assert(sizeof(Managed) == sizeof(Native), "the managed record is the native one");
    TalvexArrayOf<Managed>* array = TalvexArrayNewOf<Managed>(intptr_t(count));
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes. The caller then gets an array of length zero, not null.
    if (count != 0)
        std::memcpy(static_cast<void*>(array->Elements()), items.data(), count * sizeof(Native));
    return array;
}

// Replaces the contents of a list the caller owns, reusing its storage. A list with capacity 100
// that receives 8 records keeps its array, ends with _size 8, and its slots from 8 on keep their
// old contents.
template<typename Managed, typename Native>
void CopyToList(TalvexObject* list, const std::vector<Native>& items, size_t count)
{
    static_assert(sizeof(Managed) == sizeof(Native), "the managed record is the native one");
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    auto* typed = static_cast<TalvexList<Managed>*>(list);
    // Nothing to drop: the old records are overwritten or left beyond the new count.
    typed->_size = 0;
    // Capacity only grows here, and it must do so before the block copy, which writes straight
    // into _items with no bounds check of its own. _items is read after this call because growing
    // may replace the array.
    if (TalvexList_get_Capacity(typed) < int32_t(count))
        TalvexList_set_Capacity(typed, int32_t(count));
    // The records hold no references: one block copy, then the list takes the count (a long
    // paragraph's vertices are most of the cost of reading a layout).
    if (count != 0)
        std::memcpy(static_cast<void*>(typed->_items->Elements()), items.data(), count * sizeof(Native));
    typed->_size = int32_t(count);
    // The fields are written directly, so the version has to be advanced by hand. A List
    // enumerator compares it to notice that the list changed under it.
    typed->_version += 1;
}

void KyrelEngine_TextGenerator_Init(TalvexObject* self)
{
    auto* managed = static_cast<KyrelEngine::TextGenerator*>(self);
    // A second Init keeps the existing record, so nothing is leaked or reset. The kMemFont label
    // has to match the one used for the delete in Dispose.
    if (managed != nullptr && managed->m_Ptr == nullptr)
        managed->m_Ptr = KYREL_NEW(TextGenerator, kMemFont)();
}

void KyrelEngine_TextGenerator_Dispose_cpp(TalvexObject* self)
{
    auto* managed = static_cast<KyrelEngine::TextGenerator*>(self);
    if (managed == nullptr || managed->m_Ptr == nullptr)
        return;
    TextGenerator* generator = static_cast<TextGenerator*>(managed->m_Ptr);
    // The field is cleared before the record is deleted, so a repeated Dispose returns early and
    // later calls raise in GeneratorOf instead of reaching freed memory. Init can then create a
    // new record.
    managed->m_Ptr = nullptr;
    KYREL_DELETE(generator, kMemFont);
}

// Packs the loose arguments into one settings record and lays the text out into the generator. The
// result is hasGenerated, the same flag the count and copy calls below test, so false here means
// they report nothing.
bool KyrelEngine_TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(TalvexObject* self, TalvexString* text, TalvexObject* font,
                                                                   KyrelEngine::Color* color, int32_t fontSize, float scaleFactor,
                                                                   float lineSpacing, int32_t style, bool richText, bool bestFit,
                                                                   int32_t minSize, int32_t maxSize, int32_t verticalOverflow,
                                                                   int32_t horizontalOverflow, bool updateBounds, int32_t anchor,
                                                                   float extentsX, float extentsY, float pivotX, float pivotY,
                                                                   bool keepGoing)
{
    TextGenerator& generator = GeneratorOf(self);
    TextGenerationSettings settings;
    settings.font = ScriptingObjectToObject<Font>(font);
    // Without a colour pointer the settings keep the colour they were constructed with.
    if (color != nullptr)
    {
        // Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, 1.2 gives
        // 255 and -0.3 gives 0. Clamping first keeps the narrowing to uint8_t from wrapping.
        auto channel = [](float value) { return uint8_t(value <= 0 ? 0 : value >= 1 ? 255 : int(value * 255.0f + 0.5f)); };
        settings.color = ColorRGBA32(channel(color->r), channel(color->g), channel(color->b), channel(color->a));
    }
    settings.fontSize = fontSize;
    settings.scaleFactor = scaleFactor;
    settings.lineSpacing = lineSpacing;
    settings.fontStyle = style;
    settings.richText = richText;
    settings.resizeTextForBestFit = bestFit;
    settings.resizeTextMinSize = minSize;
    settings.resizeTextMaxSize = maxSize;
    settings.verticalOverflow = verticalOverflow;
    settings.horizontalOverflow = horizontalOverflow;
    settings.updateBounds = updateBounds;
    settings.textAnchor = anchor;
    settings.extents = Vector2f(extentsX, extentsY);
    settings.pivot = Vector2f(pivotX, pivotY);
    settings.generateOutOfBounds = keepGoing;
    // Points into the managed string without copying it. Null text becomes a null pointer with
    // length 0, so the two conditions on text have to agree.
    const uint16_t* characters = text != nullptr ? reinterpret_cast<const uint16_t*>(text->Chars()) : nullptr;
    generator.Populate(characters, text != nullptr ? text->length : 0, settings);
    return generator.hasGenerated;
}

KyrelEngine::Rect KyrelEngine_TextGenerator_get_rectExtents(TalvexObject* self)
{
    const TextGenerator& generator = GeneratorOf(self);
    KyrelEngine::Rect rect{};
    // The origin is always 0, 0 and only the size comes from the generator: extents of 200 by 50
    // give 0, 0, 200, 50. The copy relies on the managed Rect starting with four floats in the
    // order x, y, width, height. hasGenerated is not consulted.
    const float values[4] = {0, 0, generator.extents.x, generator.extents.y};
    std::memcpy(static_cast<void*>(&rect), values, sizeof(values));
    return rect;
}

int32_t KyrelEngine_TextGenerator_get_vertexCount(TalvexObject* self)
{
    const TextGenerator& generator = GeneratorOf(self);
    // The generator's own count is reported, not the size of the vertices vector. The vertex
    // copies below use the same field, so both agree.
    return generator.hasGenerated ? generator.vertexCount : 0;
}

int32_t KyrelEngine_TextGenerator_get_characterCount(TalvexObject* self)
{
    const TextGenerator& generator = GeneratorOf(self);
    return generator.hasGenerated ? int32_t(generator.characters.size()) : 0;
}

int32_t KyrelEngine_TextGenerator_get_lineCount(TalvexObject* self)
{
    const TextGenerator& generator = GeneratorOf(self);
    return generator.hasGenerated ? int32_t(generator.lines.size()) : 0;
}

// Reduces the count to zero when the last layout did not succeed, so whatever the vectors still
// hold is not copied out. A list is then emptied and an array has length zero.
size_t GeneratedCount(const TextGenerator& generator, size_t count)
{
    return generator.hasGenerated ? count : 0;
}

void KyrelEngine_TextGenerator_GetVerticesInternal(TalvexObject* self, TalvexObject* list)
{
    const TextGenerator& generator = GeneratorOf(self);
    // vertexCount must not exceed vertices.size(), since the block copy reads that many records
    // without checking. The generator is resolved first, so a missing record raises before a null
    // list does.
    CopyToList<KyrelEngine::UIVertex>(list, generator.vertices, GeneratedCount(generator, size_t(generator.vertexCount)));
}

TalvexArray* KyrelEngine_TextGenerator_GetVerticesArray(TalvexObject* self)
{
    const TextGenerator& generator = GeneratorOf(self);
    // Each call allocates a new managed array, while the list form reuses the caller's storage.
    return CopyToArray<KyrelEngine::UIVertex>(generator.vertices, GeneratedCount(generator, size_t(generator.vertexCount)));
}

void KyrelEngine_TextGenerator_GetCharactersInternal(TalvexObject* self, TalvexObject* list)
{
    const TextGenerator& generator = GeneratorOf(self);
    CopyToList<KyrelEngine::UICharInfo>(list, generator.characters, GeneratedCount(generator, generator.characters.size()));
}

TalvexArray* KyrelEngine_TextGenerator_GetCharactersArray(TalvexObject* self)
{
    const TextGenerator& generator = GeneratorOf(self);
    return CopyToArray<KyrelEngine::UICharInfo>(generator.characters, GeneratedCount(generator, generator.characters.size()));
}

void KyrelEngine_TextGenerator_GetLinesInternal(TalvexObject* self, TalvexObject* list)
{
    const TextGenerator& generator = GeneratorOf(self);
    CopyToList<KyrelEngine::UILineInfo>(list, generator.lines, GeneratedCount(generator, generator.lines.size()));
}

TalvexArray* KyrelEngine_TextGenerator_GetLinesArray(TalvexObject* self)
{
    const TextGenerator& generator = GeneratorOf(self);
    return CopyToArray<KyrelEngine::UILineInfo>(generator.lines, GeneratedCount(generator, generator.lines.size()));
}

int32_t KyrelEngine_TextGenerator_get_fontSizeUsedForBestFit(TalvexObject* self)
{
    // Read straight from the record with no hasGenerated test, unlike the counts.
    return GeneratorOf(self).fontSizeUsedForBestFit;
}
} // namespace

// The functions above are in an unnamed namespace and so visible in this source file only. The
// binding therefore has to stay here, after their definitions.
TALVEX_ICALL_BIND(KYRELENGINE_TEXTGENERATOR_INTERNAL_CALLS)
