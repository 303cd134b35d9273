// System.Text.StringBuilder over one character array that doubles as it fills.
#include "talvex/corlib/StringBuilder.h"

#include <cstring>
#include <string>
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/Object.h"
#include "talvex/corlib/String.h"

namespace CorlibStringBuilder
{
    // Used for an unspecified capacity and also when a caller asks for capacity zero, so a new
    // builder starts with a non-empty array.
    const int32_t kDefaultCapacity = 16;

    // The pointer goes straight into the current array. Reserve may replace that array, so fetch
    // the pointer again after any call that can grow the builder.
    char16_t* Chars(TalvexStringBuilder* builder)
    {
        return reinterpret_cast<char16_t*>(builder->m_ChunkChars->Elements());
    }

    // A view of the used part only, not a copy. It must be read before the text is changed,
    // because edits write into the same array.
    std::u16string_view Text(TalvexStringBuilder* builder)
    {
        return std::u16string_view(Chars(builder), static_cast<size_t>(builder->m_ChunkLength));
    }

    // Makes room for a total of length units, not for length more. Contents and m_ChunkLength stay
    // as they are, so callers write their text first and then set the new length themselves.
    void Reserve(TalvexStringBuilder* builder, int64_t length)
    {
        // Checked before the capacity test, so a request above the maximum raises before anything
        // is allocated or changed.
        if (length > builder->m_MaxCapacity)
            TalvexRaiseArgumentOutOfRange("requiredLength", "Capacity exceeds maximum capacity.");
        int64_t capacity = static_cast<int64_t>(builder->m_ChunkChars->length);
        if (length <= capacity)
            return;
        // Doubling keeps a run of small appends from copying the text each time, and a larger
        // request is met exactly. From 16 units, a need for 17 gives 32, while a need for 40 gives
        // 40. The 64-bit arithmetic keeps the doubling from overflowing near INT32_MAX.
        int64_t grown = capacity * 2 > length ? capacity * 2 : length;
        // The doubled size may pass the maximum even when the requested length does not. After the
        // first check, the capped size still holds length.
        if (grown > builder->m_MaxCapacity)
            grown = builder->m_MaxCapacity;
        TalvexArrayOf<char16_t>* chars = TalvexArrayNewOf<char16_t>(grown);
        // Only the used units are copied; whatever lies past m_ChunkLength in the old array is not
        // part of the text.
        memcpy(chars->Elements(), builder->m_ChunkChars->Elements(), static_cast<size_t>(builder->m_ChunkLength) * sizeof(char16_t));
        builder->m_ChunkChars = chars;
    }

    // Replaces the whole text (the slow operations build the new text aside).
    void SetText(TalvexStringBuilder* builder, std::u16string_view text)
    {
        // Room comes first and the length last, so a failed Reserve leaves the old text and its
        // length intact.
        Reserve(builder, static_cast<int64_t>(text.size()));
        if (!text.empty())
            memmove(Chars(builder), text.data(), text.size() * sizeof(char16_t));
        builder->m_ChunkLength = static_cast<int32_t>(text.size());
    }

    // Shared last step of the overloads that format into a local string. AppendText copies the
    // units before it returns, so the local string may die afterwards.
    TalvexStringBuilder* Appended(TalvexStringBuilder* self, const std::u16string& text)
    {
        return TalvexStringBuilder_AppendText(self, text);
    }
}

TalvexStringBuilder* TalvexStringBuilder_New(int32_t capacity)
{
    // Rejects negative values only. Zero is accepted and gets the default capacity below.
    if (capacity < 0)
        TalvexRaiseArgumentOutOfRange("capacity", "'capacity' must be greater than zero.");
    TalvexStringBuilder* builder = TalvexNew<TalvexStringBuilder>(TalvexClassOf<TalvexStringBuilder>());
    // m_ChunkLength is not assigned here, so the empty start relies on TalvexNew handing out
    // zeroed fields.
    builder->m_ChunkChars = TalvexArrayNewOf<char16_t>(capacity > 0 ? capacity : CorlibStringBuilder::kDefaultCapacity);
    // Without this the maximum would not be usable: Reserve compares each requested length with it
    // before looking at the array.
    builder->m_MaxCapacity = INT32_MAX;
    return builder;
}

TalvexStringBuilder* TalvexStringBuilder_New()
{
    return TalvexStringBuilder_New(CorlibStringBuilder::kDefaultCapacity);
}

// Starts at the default capacity and lets the append grow it, so a value of 40 units ends with an
// array of exactly 40.
TalvexStringBuilder* TalvexStringBuilder_New(TalvexString* value)
{
    TalvexStringBuilder* builder = TalvexStringBuilder_New();
    TalvexStringBuilder_Append(builder, value);
    return builder;
}

int32_t TalvexStringBuilder_get_Length(TalvexStringBuilder* self)
{
    return TalvexSelf(self)->m_ChunkLength;
}

// Shortening only moves the end of the text; the array keeps its size. Lengthening may grow the
// array first and then fills the gap.
void TalvexStringBuilder_set_Length(TalvexStringBuilder* self, int32_t value)
{
    TalvexSelf(self);
    if (value < 0)
        TalvexRaiseArgumentOutOfRange("value", "Length cannot be less than zero.");
    CorlibStringBuilder::Reserve(self, value);
    // The gap can still hold units from an earlier, longer text, so it has to be cleared. With
    // "hello", setting the length to 2 and then to 5 gives "he" followed by three zero units, not
    // "hello" again.
    if (value > self->m_ChunkLength)
        memset(CorlibStringBuilder::Chars(self) + self->m_ChunkLength, 0, static_cast<size_t>(value - self->m_ChunkLength) * sizeof(char16_t));
    self->m_ChunkLength = value;
}

// Counts the units the current array can hold, so it is at least the text length and changes only
// when Reserve swaps the array.
int32_t TalvexStringBuilder_get_Capacity(TalvexStringBuilder* self)
{
    return static_cast<int32_t>(TalvexSelf(self)->m_ChunkChars->length);
}

char16_t TalvexStringBuilder_get_Chars(TalvexStringBuilder* self, int32_t index)
{
    TalvexSelf(self);
    // Compared with the text length, not the capacity, so units left behind by a shortened text
    // cannot be read.
    if (index < 0 || index >= self->m_ChunkLength)
        TalvexRaiseArgumentOutOfRange("index", "Index was out of range. Must be non-negative and less than the size of the collection.");
    return CorlibStringBuilder::Chars(self)[index];
}

void TalvexStringBuilder_set_Chars(TalvexStringBuilder* self, int32_t index, char16_t value)
{
    TalvexSelf(self);
    // Writing at the text's end does not extend it: an index equal to the length raises, and
    // growth has to go through an append, an insert or set_Length.
    if (index < 0 || index >= self->m_ChunkLength)
        TalvexRaiseArgumentOutOfRange("index", "Index was out of range. Must be non-negative and less than the size of the collection.");
    CorlibStringBuilder::Chars(self)[index] = value;
}

// The other append functions end up here. It grows the array if needed, copies the units behind
// the current text and then moves the end.
TalvexStringBuilder* TalvexStringBuilder_AppendText(TalvexStringBuilder* self, std::u16string_view text)
{
    TalvexSelf(self);
    // Empty text leaves before Reserve, so it neither allocates nor changes the capacity.
    if (text.empty())
        return self;
    // Both operands are widened before the addition, so a sum above INT32_MAX reaches Reserve as
    // it is and raises there instead of wrapping to a negative length.
    CorlibStringBuilder::Reserve(self, static_cast<int64_t>(self->m_ChunkLength) + static_cast<int64_t>(text.size()));
    // The destination is worked out after Reserve, since the array may have just been replaced.
    memcpy(CorlibStringBuilder::Chars(self) + self->m_ChunkLength, text.data(), text.size() * sizeof(char16_t));
    self->m_ChunkLength += static_cast<int32_t>(text.size());
    return self;
}

TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, TalvexString* value)
{
    return TalvexStringBuilder_AppendText(self, TalvexStringView(value));
}

TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, char16_t value)
{
    // The view points at the parameter itself, which is enough because AppendText finishes copying
    // before this call ends.
    return TalvexStringBuilder_AppendText(self, std::u16string_view(&value, 1));
}

TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, char16_t value, int32_t repeatCount)
{
    TalvexSelf(self);
    // Must come before the cast to size_t, where -1 would turn into a huge count. A count of zero
    // passes and appends nothing.
    if (repeatCount < 0)
        TalvexRaiseArgumentOutOfRange("repeatCount", "Count cannot be less than zero.");
    return CorlibStringBuilder::Appended(self, std::u16string(static_cast<size_t>(repeatCount), value));
}

TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, int32_t value)
{
    std::u16string text;
    // The empty format asks for no special form. The last argument is 32 here and 64 in the
    // int64_t overload, in step with the width of the value.
    TalvexFormatInt64(text, value, std::u16string_view(), 32);
    return CorlibStringBuilder::Appended(self, text);
}

TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, int64_t value)
{
    std::u16string text;
    TalvexFormatInt64(text, value, std::u16string_view(), 64);
    return CorlibStringBuilder::Appended(self, text);
}

TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, float value)
{
    std::u16string text;
    // The flag is true for float and false for double, which is the only difference between the
    // two overloads.
    TalvexFormatDouble(text, value, std::u16string_view(), true);
    return CorlibStringBuilder::Appended(self, text);
}

TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, double value)
{
    std::u16string text;
    TalvexFormatDouble(text, value, std::u16string_view(), false);
    return CorlibStringBuilder::Appended(self, text);
}

TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, bool value)
{
    // The words are capitalised as .NET writes them. Literals go to AppendText directly: among the
    // overloads declared here, a bare u"" literal passed to Append would convert to bool and land
    // in this function.
    return TalvexStringBuilder_AppendText(self, value ? u"True" : u"False");
}

// The object's text is completed in a local string before this function touches the buffer, so
// passing the builder itself does not read a half-changed text.
TalvexStringBuilder* TalvexStringBuilder_Append(TalvexStringBuilder* self, TalvexObject* value)
{
    std::u16string text;
    TalvexAppendObject(text, value, std::u16string_view());
    return CorlibStringBuilder::Appended(self, text);
}

// Ends the line with a single line feed on every platform, never with a carriage return pair.
TalvexStringBuilder* TalvexStringBuilder_AppendLine(TalvexStringBuilder* self)
{
    return TalvexStringBuilder_AppendText(self, u"\n");
}

TalvexStringBuilder* TalvexStringBuilder_AppendLine(TalvexStringBuilder* self, TalvexString* value)
{
    TalvexStringBuilder_Append(self, value);
    return TalvexStringBuilder_AppendText(self, u"\n");
}

namespace CorlibStringBuilder
{
    // Common body of the AppendFormat overloads. The whole result is formatted aside and added in
    // one step, so an error raised during formatting leaves no partial text in the builder.
    TalvexStringBuilder* AppendFormat(TalvexStringBuilder* self, TalvexString* format, TalvexObject* const* args, int32_t count)
    {
        TalvexSelf(self);
        if (format == nullptr)
            TalvexRaiseArgumentNull("format");
        std::u16string text;
        TalvexAppendFormat(text, TalvexStringView(format), args, count);
        return Appended(self, text);
    }
}

TalvexStringBuilder* TalvexStringBuilder_AppendFormat(TalvexStringBuilder* self, TalvexString* format, TalvexObject* arg0)
{
    // The array lives on the stack for the length of the call. A null arg0 still counts as one
    // argument.
    TalvexObject* args[] = { arg0 };
    return CorlibStringBuilder::AppendFormat(self, format, args, 1);
}

TalvexStringBuilder* TalvexStringBuilder_AppendFormat(TalvexStringBuilder* self, TalvexString* format, TalvexObject* arg0, TalvexObject* arg1)
{
    TalvexObject* args[] = { arg0, arg1 };
    return CorlibStringBuilder::AppendFormat(self, format, args, 2);
}

TalvexStringBuilder* TalvexStringBuilder_AppendFormat(TalvexStringBuilder* self, TalvexString* format, TalvexArrayOf<TalvexObject*>* args)
{
    // Tested before args is read for its elements and length, so a null array is reported ahead of
    // a null builder or format.
    if (args == nullptr)
        TalvexRaiseArgumentNull("args");
    return CorlibStringBuilder::AppendFormat(self, format, reinterpret_cast<TalvexObject* const*>(args->Elements()), static_cast<int32_t>(args->length));
}

// Builds the new text in a separate string and then writes it back. Inserting "XY" at 2 into
// "abcd" joins "ab", "XY" and "cd".
TalvexStringBuilder* TalvexStringBuilder_Insert(TalvexStringBuilder* self, int32_t index, TalvexString* value)
{
    TalvexSelf(self);
    // An index equal to the length is allowed and places the value at the end.
    if (index < 0 || index > self->m_ChunkLength)
        TalvexRaiseArgumentOutOfRange("index", "Index was out of range. Must be non-negative and less than the size of the collection.");
    std::u16string_view text = CorlibStringBuilder::Text(self);
    std::u16string joined(text.substr(0, static_cast<size_t>(index)));
    joined += TalvexStringView(value);
    joined += text.substr(static_cast<size_t>(index));
    // The view in text is not used after this point, because SetText overwrites or replaces the
    // array it looks into.
    CorlibStringBuilder::SetText(self, joined);
    return self;
}

TalvexStringBuilder* TalvexStringBuilder_Remove(TalvexStringBuilder* self, int32_t startIndex, int32_t length)
{
    TalvexSelf(self);
    if (length < 0)
        TalvexRaiseArgumentOutOfRange("length", "Length cannot be less than zero.");
    if (startIndex < 0)
        TalvexRaiseArgumentOutOfRange("startIndex", "StartIndex cannot be less than zero.");
    // Subtracting avoids the overflow that startIndex + length could cause. It also covers a start
    // beyond the end: with 5 units and start 6 the right side is -1, so even length 0 raises.
    // Start 5 with length 0 passes.
    if (length > self->m_ChunkLength - startIndex)
        TalvexRaiseArgumentOutOfRange("index", "Index was out of range. Must be non-negative and less than the size of the collection.");
    char16_t* chars = CorlibStringBuilder::Chars(self);
    // Closes the gap in place; source and target can overlap, hence memmove. Removing 2 units at 1
    // from "abcdef" moves the 3 units "def" down to 1, giving "adef" with length 4.
    memmove(chars + startIndex, chars + startIndex + length, static_cast<size_t>(self->m_ChunkLength - startIndex - length) * sizeof(char16_t));
    self->m_ChunkLength -= length;
    return self;
}

// Scans left to right and never searches inside text it has just inserted. Replacing "aa" with "b"
// in "aaa" matches at 0, continues at 2 and yields "ba".
TalvexStringBuilder* TalvexStringBuilder_Replace(TalvexStringBuilder* self, TalvexString* oldValue, TalvexString* newValue)
{
    TalvexSelf(self);
    if (oldValue == nullptr)
        TalvexRaiseArgumentNull("oldValue");
    // An empty search text would match at start again and again without moving it, and the loop
    // would not end.
    if (oldValue->length == 0)
        TalvexRaiseArgument("Empty name is not legal.", "oldValue");
    std::u16string_view text = CorlibStringBuilder::Text(self);
    std::u16string_view from = TalvexStringView(oldValue);
    std::u16string out;
    size_t start = 0;
    for (size_t position = text.find(from); position != std::u16string_view::npos; position = text.find(from, start))
    {
        out += text.substr(start, position - start);
        out += TalvexStringView(newValue);
        start = position + from.size();
    }
    // The search text has at least one unit, so any match, even one at position 0, moves start
    // above zero. Zero therefore means no match, and the array is left alone.
    if (start == 0)
        return self;
    out += text.substr(start);
    CorlibStringBuilder::SetText(self, out);
    return self;
}

TalvexStringBuilder* TalvexStringBuilder_Replace(TalvexStringBuilder* self, char16_t oldChar, char16_t newChar)
{
    TalvexSelf(self);
    // The length does not change and nothing here grows the array, so one pointer serves the whole
    // loop.
    char16_t* chars = CorlibStringBuilder::Chars(self);
    for (int32_t i = 0; i < self->m_ChunkLength; ++i)
    {
        if (chars[i] == oldChar)
            chars[i] = newChar;
    }
    return self;
}

TalvexStringBuilder* TalvexStringBuilder_Clear(TalvexStringBuilder* self)
{
    // The array is kept, so the capacity stays and later appends reuse it.
    TalvexSelf(self)->m_ChunkLength = 0;
    return self;
}

TalvexString* TalvexStringBuilder_ToString(TalvexStringBuilder* self)
{
    return TalvexStringFromUtf16(CorlibStringBuilder::Text(TalvexSelf(self)));
}

TalvexString* TalvexStringBuilder_ToString(TalvexStringBuilder* self, int32_t startIndex, int32_t length)
{
    TalvexSelf(self);
    if (startIndex < 0)
        TalvexRaiseArgumentOutOfRange("startIndex", "StartIndex cannot be less than zero.");
    if (length < 0)
        TalvexRaiseArgumentOutOfRange("length", "Length cannot be less than zero.");
    // Both values are non-negative here, so the subtraction cannot overflow. With 5 units, start 3
    // and length 3 raise because 3 > 2, while start 5 and length 0 give an empty string. Without
    // the test, substr would quietly shorten the range.
    if (startIndex > self->m_ChunkLength - length)
        TalvexRaiseArgumentOutOfRange("chunkLength", "Index and length must refer to a location within the string.");
    return TalvexStringFromUtf16(CorlibStringBuilder::Text(self).substr(static_cast<size_t>(startIndex), static_cast<size_t>(length)));
}

namespace CorlibStringBuilder
{
    // Sets up an object that already exists, with the same state as the default New. The maximum
    // must be set too, as Reserve would refuse any text against a maximum of zero.
    void Ctor(TalvexStringBuilder* self)
    {
        TalvexSelf(self)->m_ChunkChars = TalvexArrayNewOf<char16_t>(kDefaultCapacity);
        self->m_MaxCapacity = INT32_MAX;
    }
    // This and the three functions below each have one signature, so the table can name them
    // without choosing among overloads.
    TalvexStringBuilder* AppendString(TalvexStringBuilder* self, TalvexString* value) { return TalvexStringBuilder_Append(self, value); }
    TalvexStringBuilder* AppendObject(TalvexStringBuilder* self, TalvexObject* value) { return TalvexStringBuilder_Append(self, value); }
    TalvexStringBuilder* AppendLine0(TalvexStringBuilder* self) { return TalvexStringBuilder_AppendLine(self); }
    TalvexString* ToString0(TalvexStringBuilder* self) { return TalvexStringBuilder_ToString(self); }
}

// Describes the class to the runtime. Only the members listed here are registered; others, such as
// Insert and Remove, are plain functions for direct calls.
TALVEX_CLASS(TalvexStringBuilder, TalvexObject, "mscorlib", "System.Text", "StringBuilder", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(m_ChunkChars, kTalvexFieldPrivate);
    TALVEX_FIELD(m_ChunkLength, kTalvexFieldPrivate);
    TALVEX_FIELD(m_MaxCapacity, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(CorlibStringBuilder::Ctor);
    TALVEX_METHOD("get_Length", TalvexStringBuilder_get_Length, kTalvexMethodPublic);
    TALVEX_METHOD("set_Length", TalvexStringBuilder_set_Length, kTalvexMethodPublic);
    TALVEX_METHOD("Append", CorlibStringBuilder::AppendString, kTalvexMethodPublic);
    // Shares its name with the entry above and differs only in the parameter type.
    TALVEX_METHOD("Append", CorlibStringBuilder::AppendObject, kTalvexMethodPublic);
    TALVEX_METHOD("AppendLine", CorlibStringBuilder::AppendLine0, kTalvexMethodPublic);
    TALVEX_METHOD("Clear", TalvexStringBuilder_Clear, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", CorlibStringBuilder::ToString0, kTalvexMethodPublic);
}
