// System.String members and composite formatting.
#include "talvex/corlib/String.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>
#include "talvex/TalvexInternal.h"
#include "talvex/corlib/Char.h"
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/Object.h"

namespace CorlibString
{
    // Layout of the static data registered for System.String at the end of the code;
    // TalvexStaticsOf finds it by this type.
    struct Statics
    {
        TalvexString* Empty;
    };

    void StaticConstructor()
    {
        // Fills the field that TalvexString_Empty returns. An empty result elsewhere comes from
        // its own TalvexStringNewUtf16 call, so compare text or length, not references.
        TalvexStaticsOf<Statics, TalvexString>()->Empty = TalvexStringNewUtf16(u"", 0);
    }

    TalvexString* Self(TalvexString* self)
    {
        return TalvexSelf(self);
    }

    std::u16string_view ArrayChars(TalvexArrayOf<char16_t>* array)
    {
        // A null array reads as no characters, which trimming and splitting take to mean white
        // space.
        if (array == nullptr)
            return std::u16string_view();
        // The view points into the array, so it must not outlive it.
        return std::u16string_view(reinterpret_cast<const char16_t*>(array->Elements()), array->length);
    }

    TalvexString* const* ArrayStrings(TalvexArrayOf<TalvexString*>* array)
    {
        return reinterpret_cast<TalvexString* const*>(array->Elements());
    }

    TalvexArrayOf<TalvexString*>* NewStringArray(size_t length)
    {
        return static_cast<TalvexArrayOf<TalvexString*>*>(TalvexArrayNew(TalvexGetStringClass(), static_cast<intptr_t>(length)));
    }

    // Case-insensitive order first; between texts equal but for case, lower case first.
    int CompareInvariant(std::u16string_view a, std::u16string_view b, bool ignoreCase)
    {
        size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i)
        {
            // Characters are ranked by the numeric value of their lower-case form: "apple" comes
            // before "Banana", though 'B' has the smaller code.
            char16_t x = TalvexChar_ToLower(a[i]);
            char16_t y = TalvexChar_ToLower(b[i]);
            if (x != y)
                return x < y ? -1 : 1;
        }
        // With one text a prefix of the other, the shorter comes first.
        if (a.size() != b.size())
            return a.size() < b.size() ? -1 : 1;
        if (ignoreCase)
            return 0;
        // The lengths are equal by now, so n covers both texts. For "abc" and "aBc" the second
        // character decides, and the lower-case 'b' gives -1.
        for (size_t i = 0; i < n; ++i)
        {
            if (a[i] != b[i])
                return TalvexChar_IsLower(a[i]) ? -1 : 1;
        }
        return 0;
    }

    [[noreturn]] void BadFormat()
    {
        TalvexRaiseBadFormat();
    }

    // Formats into a local buffer, so a malformed format or a failing argument yields no partial
    // string.
    TalvexString* FormatArray(TalvexString* format, TalvexObject* const* args, int32_t count)
    {
        if (format == nullptr)
            TalvexRaiseArgumentNull("format");
        std::u16string out;
        TalvexAppendFormat(out, TalvexStringView(format), args, count);
        return TalvexStringFromUtf16(out);
    }

    void CheckRange(int32_t startIndex, int32_t length, int32_t size)
    {
        if (startIndex < 0)
            TalvexRaiseArgumentOutOfRange("startIndex", "StartIndex cannot be less than zero.");
        if (startIndex > size)
            TalvexRaiseArgumentOutOfRange("startIndex", "startIndex cannot be larger than length of string.");
        if (length < 0)
            TalvexRaiseArgumentOutOfRange("length", "Length cannot be less than zero.");
        // Both values are known to be non-negative here, so the subtraction cannot overflow as
        // startIndex + length could. With size 5, start 3 and length 3, 3 > 2 raises; start 5 with
        // length 0 passes.
        if (startIndex > size - length)
            TalvexRaiseArgumentOutOfRange("length", "Index and length must refer to a location within the string.");
    }

    bool IsTrimmed(char16_t c, std::u16string_view trimChars)
    {
        // An empty set stands for white space. SplitHelper uses the same rule for its separators.
        if (trimChars.empty())
            return TalvexChar_IsWhiteSpace(c);
        return trimChars.find(c) != std::u16string_view::npos;
    }

    // 0: both ends, 1: start only, 2: end only.
    TalvexString* TrimHelper(TalvexString* self, std::u16string_view trimChars, int which)
    {
        std::u16string_view text = TalvexStringView(Self(self));
        size_t begin = 0;
        size_t end = text.size();
        // begin < end also stops the scan when all the text is trimmed; the end scan then has
        // nothing to do.
        if (which != 2)
            while (begin < end && IsTrimmed(text[begin], trimChars))
                ++begin;
        if (which != 1)
            while (end > begin && IsTrimmed(text[end - 1], trimChars))
                --end;
        // Nothing trimmed: the same object is returned and no copy made.
        if (begin == 0 && end == text.size())
            return self;
        return TalvexStringFromUtf16(text.substr(begin, end - begin));
    }

    // Splits at any one of `chars` (white space when empty) or at any of `strings`.
    TalvexArrayOf<TalvexString*>* SplitHelper(TalvexString* self, std::u16string_view chars, TalvexArrayOf<TalvexString*>* strings,
                                              int32_t count, TalvexStringSplitOptions options)
    {
        std::u16string_view text = TalvexStringView(Self(self));
        if (count < 0)
            TalvexRaiseArgumentOutOfRange("count", "Count cannot be less than zero.");
        if (options != kTalvexSplitNone && options != kTalvexSplitRemoveEmptyEntries)
            TalvexRaiseArgument("Illegal enum value.", "options");
        bool removeEmpty = options == kTalvexSplitRemoveEmptyEntries;
        // Empty text without the remove option goes on and yields one piece, the empty text
        // itself.
        if (count == 0 || (removeEmpty && text.empty()))
            return NewStringArray(0);

        // A null or empty string list falls back to chars, which the string overload passes empty,
        // so the text splits at white space.
        bool byStrings = strings != nullptr && strings->length > 0;
        // Collected as offsets first, because the result array needs its length up front.
        std::vector<std::pair<size_t, size_t>> pieces;   // (start, length)
        size_t start = 0;
        size_t i = 0;
        // Stops one piece short of count, leaving room for the remainder: "a,b,c" split at commas
        // with count 2 gives "a" and "b,c".
        while (i < text.size() && pieces.size() + 1 < static_cast<size_t>(count))
        {
            size_t matched = 0;
            if (byStrings)
            {
                // The first match in list order wins, not the longest: with "=" before "==",
                // "a==b" gives "a", an empty piece and "b".
                for (uintptr_t s = 0; s < strings->length; ++s)
                {
                    std::u16string_view separator = TalvexStringView(ArrayStrings(strings)[s]);
                    // An empty separator matches anywhere with length 0, which would end this
                    // search before later separators were tried. compare clips at the end of the
                    // text, so a separator running past it does not match.
                    if (!separator.empty() && text.compare(i, separator.size(), separator) == 0)
                    {
                        matched = separator.size();
                        break;
                    }
                }
            }
            else if (IsTrimmed(text[i], chars))
                matched = 1;
            if (matched == 0)
            {
                ++i;
                continue;
            }
            // i equals start when two separators meet or one opens the text; that empty piece is
            // dropped on request.
            if (!removeEmpty || i > start)
                pieces.emplace_back(start, i - start);
            i += matched;
            start = i;
        }
        // The rest after the last separator: "a," ends with an empty piece here unless those are
        // removed.
        if (!removeEmpty || start < text.size())
            pieces.emplace_back(start, text.size() - start);
        // Once the count is reached, the last piece holds the rest of the text, separators included.
        TalvexArrayOf<TalvexString*>* result = NewStringArray(pieces.size());
        TalvexString** out = reinterpret_cast<TalvexString**>(result->Elements());
        for (size_t p = 0; p < pieces.size(); ++p)
        {
            // One piece covering the whole text means no cut was made, so the original object is
            // reused.
            if (pieces.size() == 1 && pieces[0].first == 0 && pieces[0].second == text.size())
                out[p] = self;
            else
                out[p] = TalvexStringFromUtf16(text.substr(pieces[p].first, pieces[p].second));
        }
        return result;
    }

    TalvexString* Concat(std::initializer_list<std::u16string_view> parts)
    {
        // Summed in size_t rather than int32_t, so that a total past the limit is still seen as
        // such.
        size_t total = 0;
        for (std::u16string_view part : parts)
            total += part.size();
        if (total > INT32_MAX)
            TalvexRaiseNew(TalvexClassOf<TalvexOutOfMemoryException>(), "Out of memory.");
        if (total == 0)
            return TalvexStringNewUtf16(u"", 0);
        // Short results (names, labels) are joined on the stack: no heap round trip.
        char16_t local[256];
        // Stays empty unless the total passes 256 units; joined then points into it, so it must
        // live until the string is created.
        std::u16string heap;
        char16_t* joined = local;
        if (total > std::size(local))
        {
            heap.resize(total);
            joined = heap.data();
        }
        size_t at = 0;
        for (std::u16string_view part : parts)
        {
            std::char_traits<char16_t>::copy(joined + at, part.data(), part.size());
            at += part.size();
        }
        return TalvexStringNewUtf16(joined, static_cast<int32_t>(total));
    }
}

TalvexString* TalvexStringFromUtf16(std::u16string_view text)
{
    // String lengths are int32_t, so longer text is refused rather than cut by the cast.
    if (text.size() > INT32_MAX)
        TalvexRaiseNew(TalvexClassOf<TalvexOutOfMemoryException>(), "Out of memory.");
    // A default-constructed view has a null data pointer; an empty literal is passed in its place.
    return TalvexStringNewUtf16(text.empty() ? u"" : text.data(), static_cast<int32_t>(text.size()));
}

TalvexString* TalvexString_Empty()
{
    return TalvexStaticsOf<CorlibString::Statics, TalvexString>()->Empty;
}

TalvexString* TalvexString_New(TalvexArrayOf<char16_t>* characters)
{
    // A null array gives the empty string.
    return TalvexStringFromUtf16(CorlibString::ArrayChars(characters));
}

TalvexString* TalvexString_New(char16_t c, int32_t count)
{
    // A negative count would turn into a huge size_t in the constructor call below.
    if (count < 0)
        TalvexRaiseArgumentOutOfRange("count", "Count cannot be less than zero.");
    return TalvexStringFromUtf16(std::u16string(static_cast<size_t>(count), c));
}

bool TalvexString_IsNullOrEmpty(TalvexString* value)
{
    return value == nullptr || value->length == 0;
}

bool TalvexString_IsNullOrWhiteSpace(TalvexString* value)
{
    // Empty text runs no iteration and so counts as white space.
    for (char16_t c : TalvexStringView(value))
    {
        if (!TalvexChar_IsWhiteSpace(c))
            return false;
    }
    return true;
}

char16_t TalvexString_GetChars(TalvexString* self, int32_t index)
{
    CorlibString::Self(self);
    // index equal to length is refused too; the valid range is 0 to length - 1.
    if (index < 0 || index >= self->length)
        TalvexRaiseIndexOutOfRange();
    return self->Chars()[index];
}

TalvexArrayOf<char16_t>* TalvexString_ToCharArray(TalvexString* self)
{
    std::u16string_view text = TalvexStringView(CorlibString::Self(self));
    TalvexArray* array = TalvexArrayNew(TalvexGetPrimitiveClass(kTalvexTypeChar), static_cast<intptr_t>(text.size()));
    // memcpy needs valid pointers even for zero bytes, so empty text skips it.
    if (!text.empty())
        memcpy(array->Elements(), text.data(), text.size() * sizeof(char16_t));
    return static_cast<TalvexArrayOf<char16_t>*>(array);
}

bool TalvexString_Equals(TalvexString* a, TalvexString* b)
{
    // Covers two nulls as well, so past the next test both strings exist and have equal length.
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || a->length != b->length)
        return false;
    // Short strings (a frame's text against the last one) in line, where the library call cost
    // more than their comparison: whole blocks of eight units eight bytes at a time, then unit
    // by unit, which is how strings are written, so no load spans stores of another width.
    const int32_t length = a->length;
    if (length > 32)
        return memcmp(a->Chars(), b->Chars(), static_cast<size_t>(length) * sizeof(char16_t)) == 0;
    const char* left = reinterpret_cast<const char*>(a->Chars());
    const char* right = reinterpret_cast<const char*>(b->Chars());
    // Bytes in whole blocks: 19 characters make 2 blocks, so 32 bytes go in eight-byte steps and
    // the last 6 in two-byte steps.
    const size_t blocks = static_cast<size_t>(length / 8) * 16;
    size_t at = 0;
    for (; at < blocks; at += 8)
    {
        uint64_t x, y;
        // Loads through memcpy, as the characters need not be aligned for a uint64_t and a cast
        // would break aliasing rules.
        memcpy(&x, left + at, 8);
        memcpy(&y, right + at, 8);
        if (x != y)
            return false;
    }
    for (const size_t bytes = static_cast<size_t>(length) * 2; at < bytes; at += 2)
    {
        uint16_t x, y;
        memcpy(&x, left + at, 2);
        memcpy(&y, right + at, 2);
        if (x != y)
            return false;
    }
    return true;
}

bool TalvexStringEqualsValue(TalvexString* self, TalvexString* value)
{
    return TalvexString_Equals(CorlibString::Self(self), value);
}

bool TalvexString_op_Equality(TalvexString* a, TalvexString* b)
{
    return TalvexString_Equals(a, b);
}

bool TalvexString_op_Inequality(TalvexString* a, TalvexString* b)
{
    return !TalvexString_Equals(a, b);
}

int32_t TalvexString_Compare(TalvexString* a, TalvexString* b)
{
    return TalvexString_Compare(a, b, false);
}

int32_t TalvexString_Compare(TalvexString* a, TalvexString* b, bool ignoreCase)
{
    // Null sorts before any string, and two nulls are equal.
    if (a == b)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    return CorlibString::CompareInvariant(TalvexStringView(a), TalvexStringView(b), ignoreCase);
}

int32_t TalvexString_CompareOrdinal(TalvexString* a, TalvexString* b)
{
    if (a == b)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    // Compares code units with no case folding: "Zebra" is before "apple" here, but after it in
    // Compare. The library result may be any signed value, so it is reduced to -1, 0 or 1.
    int result = TalvexStringView(a).compare(TalvexStringView(b));
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int32_t TalvexString_CompareTo(TalvexString* self, TalvexString* other)
{
    return TalvexString_Compare(CorlibString::Self(self), other);
}

int32_t TalvexStringHash(std::u16string_view text)
{
    // Two characters per step through a multiply-rotate mix: quick on short keys.
    uint32_t hash = 0x9E3779B9u ^ static_cast<uint32_t>(text.size());
    size_t i = 0;
    // i + 1 < size leaves an odd last character for the step after the loop.
    for (; i + 1 < text.size(); i += 2)
    {
        // "ab" packs to 0x00620061, the first character in the low half.
        uint32_t pair = static_cast<uint32_t>(text[i]) | (static_cast<uint32_t>(text[i + 1]) << 16);
        hash = ((hash ^ pair) * 0x01000193u);
        // Rotating left by 13 brings high bits down, where the next multiplication can spread them
        // again; a multiplication alone carries changes only upwards.
        hash = (hash << 13) | (hash >> 19);
    }
    if (i < text.size())
        hash = (hash ^ text[i]) * 0x01000193u;
    // Final mix: the right shifts let high bits affect the low ones, which matters when a table
    // picks its bucket from the low bits.
    hash ^= hash >> 15;
    hash *= 0x2C1B3C6Du;
    hash ^= hash >> 12;
    return static_cast<int32_t>(hash);
}

// Depends on the text alone, so strings that TalvexString_Equals calls equal hash alike.
int32_t TalvexString_GetHashCode(TalvexString* self)
{
    return TalvexStringHash(TalvexStringView(CorlibString::Self(self)));
}

TalvexString* TalvexString_Concat(TalvexString* a, TalvexString* b)
{
    // With one side null or empty the other object is returned uncopied; two nulls still give an
    // empty string, not null.
    if (TalvexString_IsNullOrEmpty(a))
        return b != nullptr ? b : TalvexStringNewUtf16(u"", 0);
    if (TalvexString_IsNullOrEmpty(b))
        return a;
    return CorlibString::Concat({ TalvexStringView(a), TalvexStringView(b) });
}

TalvexString* TalvexString_Concat(TalvexString* a, TalvexString* b, TalvexString* c)
{
    // Goes through Concat even when some parts are empty, so unlike the two-string overload it
    // does not hand back an operand.
    return CorlibString::Concat({ TalvexStringView(a), TalvexStringView(b), TalvexStringView(c) });
}

TalvexString* TalvexString_Concat(TalvexString* a, TalvexString* b, TalvexString* c, TalvexString* d)
{
    return CorlibString::Concat({ TalvexStringView(a), TalvexStringView(b), TalvexStringView(c), TalvexStringView(d) });
}

TalvexString* TalvexString_Concat(TalvexObject* a, TalvexObject* b)
{
    std::u16string out;
    // A null argument appends nothing; others are turned to text without a format.
    TalvexAppendObject(out, a, std::u16string_view());
    TalvexAppendObject(out, b, std::u16string_view());
    return TalvexStringFromUtf16(out);
}

TalvexString* TalvexString_Concat(TalvexArrayOf<TalvexString*>* values)
{
    if (values == nullptr)
        TalvexRaiseArgumentNull("values");
    std::u16string out;
    for (uintptr_t i = 0; i < values->length; ++i)
        out += TalvexStringView(CorlibString::ArrayStrings(values)[i]);
    return TalvexStringFromUtf16(out);
}

TalvexString* TalvexString_ConcatObjects(TalvexArrayOf<TalvexObject*>* values)
{
    if (values == nullptr)
        TalvexRaiseArgumentNull("args");
    std::u16string out;
    TalvexObject* const* elements = reinterpret_cast<TalvexObject* const*>(values->Elements());
    for (uintptr_t i = 0; i < values->length; ++i)
        TalvexAppendObject(out, elements[i], std::u16string_view());
    return TalvexStringFromUtf16(out);
}

TalvexString* TalvexString_Join(TalvexString* separator, TalvexArrayOf<TalvexString*>* values)
{
    if (values == nullptr)
        TalvexRaiseArgumentNull("value");
    std::u16string out;
    for (uintptr_t i = 0; i < values->length; ++i)
    {
        // Written before every item but the first, so one item brings no separator and an empty
        // array gives empty text.
        if (i > 0)
            out += TalvexStringView(separator);
        out += TalvexStringView(CorlibString::ArrayStrings(values)[i]);
    }
    return TalvexStringFromUtf16(out);
}

// ---- Composite formatting ---------------------------------------------------------------

void TalvexAppendFormat(std::u16string& out, std::u16string_view format, TalvexObject* const* args, int32_t count)
{
    using CorlibString::BadFormat;
    // One cursor shared by the main loop and both lambdas, which capture it by reference and move
    // it forward. Text before a malformed item has already gone to out when the error is raised.
    size_t i = 0;
    const size_t n = format.size();
    auto skipSpaces = [&]() {
        while (i < n && format[i] == u' ')
            ++i;
    };
    // An item's index or width: at least one digit, below a million.
    auto readItemNumber = [&]() -> int64_t {
        // "{}" and "{ 0}" fail here, as no spaces are skipped between the opening brace and the
        // index.
        if (i >= n || format[i] < u'0' || format[i] > u'9')
            BadFormat();
        int64_t value = 0;
        while (i < n && format[i] >= u'0' && format[i] <= u'9')
        {
            value = value * 10 + (format[i] - u'0');
            // Checked after each digit, so value stays far from overflow however long the run of
            // digits is.
            if (value >= 1000000)
                BadFormat();
            ++i;
        }
        return value;
    };
    while (i < n)
    {
        char16_t c = format[i];
        // Outside an item a closing brace has to be doubled: "}}" writes one, a lone one is an
        // error.
        if (c == u'}')
        {
            if (i + 1 < n && format[i + 1] == u'}')
            {
                out += u'}';
                i += 2;
                continue;
            }
            BadFormat();
        }
        if (c != u'{')
        {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && format[i + 1] == u'{')
        {
            out += u'{';
            i += 2;
            continue;
        }
        // {index[,alignment][:format]}
        ++i;
        // No sign is accepted, so index cannot be negative and the later check against count is
        // enough.
        int64_t index = readItemNumber();
        skipSpaces();
        int64_t alignment = 0;
        bool leftAlign = false;
        if (i < n && format[i] == u',')
        {
            ++i;
            skipSpaces();
            // A minus sign means pad on the right: "{0,-5}" turns "42" into "42" and three spaces.
            if (i < n && format[i] == u'-')
            {
                leftAlign = true;
                ++i;
            }
            alignment = readItemNumber();
            skipSpaces();
        }
        std::u16string itemFormat;
        if (i < n && format[i] == u':')
        {
            ++i;
            while (true)
            {
                // The text ran out before the closing brace.
                if (i >= n)
                    BadFormat();
                char16_t f = format[i];
                if (f == u'}' || f == u'{')
                {
                    // Doubled braces are part of the item format: "{0:a}}b}" has the format "a}b",
                    // while "{0:x}}" never closes and fails.
                    if (i + 1 < n && format[i + 1] == f)
                    {
                        itemFormat += f;
                        i += 2;
                        continue;
                    }
                    if (f == u'{')
                        BadFormat();
                    // Leaves i on the closing brace, which the check after the loop expects.
                    break;
                }
                itemFormat += f;
                ++i;
            }
        }
        if (i >= n || format[i] != u'}')
            BadFormat();
        ++i;
        // Tested after the item's syntax, so a malformed item reports bad format whatever its
        // index.
        if (index >= count)
            TalvexRaiseFormat("Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
        // Built apart from out, because right alignment needs the length before the text is
        // written.
        std::u16string text;
        TalvexAppendObject(text, args[index], itemFormat);
        // The comparison guards the unsigned subtraction from wrapping. Width 5 and "42" give pad
        // 3; text wider than the alignment is written whole.
        size_t pad = static_cast<size_t>(alignment) > text.size() ? static_cast<size_t>(alignment) - text.size() : 0;
        if (!leftAlign)
            out.append(pad, u' ');
        out += text;
        if (leftAlign)
            out.append(pad, u' ');
    }
}

TalvexString* TalvexString_Format(TalvexString* format, TalvexObject* arg0)
{
    // Lives on the stack for the duration of the call, which is as long as the formatting reads
    // it.
    TalvexObject* args[] = { arg0 };
    return CorlibString::FormatArray(format, args, 1);
}

TalvexString* TalvexString_Format(TalvexString* format, TalvexObject* arg0, TalvexObject* arg1)
{
    TalvexObject* args[] = { arg0, arg1 };
    return CorlibString::FormatArray(format, args, 2);
}

TalvexString* TalvexString_Format(TalvexString* format, TalvexObject* arg0, TalvexObject* arg1, TalvexObject* arg2)
{
    TalvexObject* args[] = { arg0, arg1, arg2 };
    return CorlibString::FormatArray(format, args, 3);
}

TalvexString* TalvexString_Format(TalvexString* format, TalvexArrayOf<TalvexObject*>* args)
{
    // The elements are read here, so a null array has to be caught before FormatArray checks the
    // format.
    if (args == nullptr)
        TalvexRaiseArgumentNull("args");
    return CorlibString::FormatArray(format, reinterpret_cast<TalvexObject* const*>(args->Elements()), static_cast<int32_t>(args->length));
}

// ---- Search -----------------------------------------------------------------------------

TalvexString* TalvexString_Substring(TalvexString* self, int32_t startIndex)
{
    CorlibString::Self(self);
    // startIndex equal to the length is allowed and gives empty text.
    if (startIndex < 0 || startIndex > self->length)
        TalvexRaiseArgumentOutOfRange("startIndex", "startIndex cannot be larger than length of string.");
    return TalvexString_Substring(self, startIndex, self->length - startIndex);
}

TalvexString* TalvexString_Substring(TalvexString* self, int32_t startIndex, int32_t length)
{
    CorlibString::Self(self);
    CorlibString::CheckRange(startIndex, length, self->length);
    // The whole range gives back the same object.
    if (startIndex == 0 && length == self->length)
        return self;
    return TalvexStringFromUtf16(TalvexStringView(self).substr(static_cast<size_t>(startIndex), static_cast<size_t>(length)));
}

namespace CorlibString
{
    int32_t Found(size_t position)
    {
        // String lengths fit in int32_t, so a position within one does too.
        return position == std::u16string_view::npos ? -1 : static_cast<int32_t>(position);
    }

    void CheckStart(int32_t startIndex, int32_t length)
    {
        // The length itself is a valid start: no character is found there, but an empty needle is.
        if (startIndex < 0 || startIndex > length)
            TalvexRaiseArgumentOutOfRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
    }

    std::u16string_view Needle(TalvexString* value)
    {
        if (value == nullptr)
            TalvexRaiseArgumentNull("value");
        return TalvexStringView(value);
    }
}

int32_t TalvexString_IndexOf(TalvexString* self, char16_t value)
{
    return CorlibString::Found(TalvexStringView(CorlibString::Self(self)).find(value));
}

int32_t TalvexString_IndexOf(TalvexString* self, char16_t value, int32_t startIndex)
{
    CorlibString::CheckStart(startIndex, CorlibString::Self(self)->length);
    return CorlibString::Found(TalvexStringView(self).find(value, static_cast<size_t>(startIndex)));
}

int32_t TalvexString_IndexOf(TalvexString* self, TalvexString* value)
{
    return TalvexString_IndexOf(self, value, 0);
}

int32_t TalvexString_IndexOf(TalvexString* self, TalvexString* value, int32_t startIndex)
{
    CorlibString::Self(self);
    // A null value is reported before a bad startIndex. An empty needle is found at startIndex
    // itself.
    std::u16string_view needle = CorlibString::Needle(value);
    CorlibString::CheckStart(startIndex, self->length);
    return CorlibString::Found(TalvexStringView(self).find(needle, static_cast<size_t>(startIndex)));
}

int32_t TalvexString_IndexOfAny(TalvexString* self, TalvexArrayOf<char16_t>* anyOf)
{
    CorlibString::Self(self);
    // ArrayChars would read a null array as empty, so the null test comes first.
    if (anyOf == nullptr)
        TalvexRaiseArgumentNull("anyOf");
    std::u16string_view chars = CorlibString::ArrayChars(anyOf);
    if (chars.empty())
        return -1;
    return CorlibString::Found(TalvexStringView(self).find_first_of(chars));
}

int32_t TalvexString_LastIndexOf(TalvexString* self, char16_t value)
{
    return CorlibString::Found(TalvexStringView(CorlibString::Self(self)).rfind(value));
}

int32_t TalvexString_LastIndexOf(TalvexString* self, TalvexString* value)
{
    CorlibString::Self(self);
    // Gives the start of the last match: "abcabc" and "bc" give 4.
    return CorlibString::Found(TalvexStringView(self).rfind(CorlibString::Needle(value)));
}

bool TalvexString_Contains(TalvexString* self, TalvexString* value)
{
    // An empty value is found at 0, so it counts as contained in any string.
    return TalvexString_IndexOf(self, value) >= 0;
}

bool TalvexString_StartsWith(TalvexString* self, TalvexString* value)
{
    std::u16string_view text = TalvexStringView(CorlibString::Self(self));
    std::u16string_view prefix = CorlibString::Needle(value);
    // substr clips to the text, so a longer prefix compares unequal without a length test.
    return text.substr(0, prefix.size()) == prefix;
}

bool TalvexString_EndsWith(TalvexString* self, TalvexString* value)
{
    std::u16string_view text = TalvexStringView(CorlibString::Self(self));
    std::u16string_view suffix = CorlibString::Needle(value);
    // The size test has to come first: with a longer suffix the unsigned subtraction would wrap
    // and substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// ---- Building new strings -----------------------------------------------------------------

TalvexString* TalvexString_Replace(TalvexString* self, char16_t oldChar, char16_t newChar)
{
    std::u16string text(TalvexStringView(CorlibString::Self(self)));
    // No match: the copy is dropped and the original object returned.
    if (text.find(oldChar) == std::u16string::npos)
        return self;
    for (char16_t& c : text)
    {
        if (c == oldChar)
            c = newChar;
    }
    return TalvexStringFromUtf16(text);
}

TalvexString* TalvexString_Replace(TalvexString* self, TalvexString* oldValue, TalvexString* newValue)
{
    std::u16string_view text = TalvexStringView(CorlibString::Self(self));
    if (oldValue == nullptr)
        TalvexRaiseArgumentNull("oldValue");
    // An empty pattern would be found again at the same start and the loop below would not
    // advance.
    if (oldValue->length == 0)
        TalvexRaiseArgument("String cannot be of zero length.", "oldValue");
    std::u16string_view from = TalvexStringView(oldValue);
    std::u16string_view to = TalvexStringView(newValue);
    size_t position = text.find(from);
    if (position == std::u16string_view::npos)
        return self;
    std::u16string out;
    size_t start = 0;
    while (position != std::u16string_view::npos)
    {
        out += text.substr(start, position - start);
        out += to;
        // Continues behind the match in the source text, so inserted text is not searched again:
        // "aaa" with "aa" to "b" gives "ba".
        start = position + from.size();
        position = text.find(from, start);
    }
    // Whatever follows the last match, possibly nothing.
    out += text.substr(start);
    return TalvexStringFromUtf16(out);
}

TalvexString* TalvexString_Insert(TalvexString* self, int32_t startIndex, TalvexString* value)
{
    CorlibString::Self(self);
    if (value == nullptr)
        TalvexRaiseArgumentNull("value");
    if (startIndex < 0 || startIndex > self->length)
        TalvexRaiseArgumentOutOfRange("startIndex", "Index was out of range. Must be non-negative and less than the size of the collection.");
    std::u16string_view text = TalvexStringView(self);
    // startIndex 0 puts value in front and startIndex equal to the length appends it, as one of
    // the outer parts is then empty.
    return CorlibString::Concat({ text.substr(0, static_cast<size_t>(startIndex)), TalvexStringView(value), text.substr(static_cast<size_t>(startIndex)) });
}

TalvexString* TalvexString_Remove(TalvexString* self, int32_t startIndex)
{
    CorlibString::Self(self);
    if (startIndex < 0)
        TalvexRaiseArgumentOutOfRange("startIndex", "StartIndex cannot be less than zero.");
    // Stricter than the overload with a count, which accepts startIndex equal to the length when
    // count is 0.
    if (startIndex >= self->length)
        TalvexRaiseArgumentOutOfRange("startIndex", "startIndex must be less than length of string.");
    return TalvexStringFromUtf16(TalvexStringView(self).substr(0, static_cast<size_t>(startIndex)));
}

TalvexString* TalvexString_Remove(TalvexString* self, int32_t startIndex, int32_t count)
{
    CorlibString::Self(self);
    if (startIndex < 0)
        TalvexRaiseArgumentOutOfRange("startIndex", "StartIndex cannot be less than zero.");
    if (count < 0)
        TalvexRaiseArgumentOutOfRange("count", "Count cannot be less than zero.");
    // Also catches a startIndex past the end: with length 5 and start 6 the right side is -1, and
    // even a count of 0 exceeds it.
    if (count > self->length - startIndex)
        TalvexRaiseArgumentOutOfRange("count", "Index and count must refer to a location within the string.");
    std::u16string_view text = TalvexStringView(self);
    return CorlibString::Concat({ text.substr(0, static_cast<size_t>(startIndex)), text.substr(static_cast<size_t>(startIndex + count)) });
}

namespace CorlibString
{
    TalvexString* Padded(TalvexString* self, int32_t totalWidth, char16_t paddingChar, bool padLeft)
    {
        Self(self);
        if (totalWidth < 0)
            TalvexRaiseArgumentOutOfRange("totalWidth", "Non-negative number required.");
        // Text already wide enough comes back as the same object, not cut; the subtraction below
        // is therefore positive.
        if (totalWidth <= self->length)
            return self;
        std::u16string out(TalvexStringView(self));
        // "42" padded on the left to width 5 with '0' becomes "00042".
        out.insert(padLeft ? size_t(0) : out.size(), static_cast<size_t>(totalWidth - self->length), paddingChar);
        return TalvexStringFromUtf16(out);
    }
}

TalvexString* TalvexString_PadLeft(TalvexString* self, int32_t totalWidth, char16_t paddingChar)
{
    return CorlibString::Padded(self, totalWidth, paddingChar, true);
}

TalvexString* TalvexString_PadRight(TalvexString* self, int32_t totalWidth, char16_t paddingChar)
{
    return CorlibString::Padded(self, totalWidth, paddingChar, false);
}

TalvexString* TalvexString_ToUpper(TalvexString* self)
{
    std::u16string text(TalvexStringView(CorlibString::Self(self)));
    // Maps one code unit at a time, so the length cannot change and the halves of a surrogate pair
    // are mapped separately.
    for (char16_t& c : text)
        c = TalvexChar_ToUpper(c);
    return TalvexStringFromUtf16(text);
}

TalvexString* TalvexString_ToLower(TalvexString* self)
{
    std::u16string text(TalvexStringView(CorlibString::Self(self)));
    // The same mapping that CompareInvariant applies character by character.
    for (char16_t& c : text)
        c = TalvexChar_ToLower(c);
    return TalvexStringFromUtf16(text);
}

TalvexString* TalvexString_Trim(TalvexString* self)
{
    return CorlibString::TrimHelper(self, std::u16string_view(), 0);
}

TalvexString* TalvexString_Trim(TalvexString* self, TalvexArrayOf<char16_t>* trimChars)
{
    // A null or empty trimChars trims white space, the same as the overload without it.
    return CorlibString::TrimHelper(self, CorlibString::ArrayChars(trimChars), 0);
}

TalvexString* TalvexString_TrimStart(TalvexString* self, TalvexArrayOf<char16_t>* trimChars)
{
    return CorlibString::TrimHelper(self, CorlibString::ArrayChars(trimChars), 1);
}

TalvexString* TalvexString_TrimEnd(TalvexString* self, TalvexArrayOf<char16_t>* trimChars)
{
    return CorlibString::TrimHelper(self, CorlibString::ArrayChars(trimChars), 2);
}

TalvexArrayOf<TalvexString*>* TalvexString_Split(TalvexString* self, TalvexArrayOf<char16_t>* separator)
{
    // Passing INT32_MAX as the count means no practical limit.
    return CorlibString::SplitHelper(self, CorlibString::ArrayChars(separator), nullptr, INT32_MAX, kTalvexSplitNone);
}

TalvexArrayOf<TalvexString*>* TalvexString_Split(TalvexString* self, TalvexArrayOf<char16_t>* separator, int32_t count)
{
    return CorlibString::SplitHelper(self, CorlibString::ArrayChars(separator), nullptr, count, kTalvexSplitNone);
}

TalvexArrayOf<TalvexString*>* TalvexString_Split(TalvexString* self, TalvexArrayOf<char16_t>* separator, TalvexStringSplitOptions options)
{
    return CorlibString::SplitHelper(self, CorlibString::ArrayChars(separator), nullptr, INT32_MAX, options);
}

TalvexArrayOf<TalvexString*>* TalvexString_Split(TalvexString* self, TalvexArrayOf<TalvexString*>* separator, TalvexStringSplitOptions options)
{
    return CorlibString::SplitHelper(self, std::u16string_view(), separator, INT32_MAX, options);
}

// ---- Registration ---------------------------------------------------------------------------

TALVEX_ENUM_CLASS(TalvexStringSplitOptions, "mscorlib", "System", "StringSplitOptions");

namespace CorlibString
{
    // Overloads need distinct C++ names to be registered.
    TalvexString* Substring1(TalvexString* self, int32_t startIndex) { return TalvexString_Substring(self, startIndex); }
    TalvexString* Substring2(TalvexString* self, int32_t startIndex, int32_t length) { return TalvexString_Substring(self, startIndex, length); }
    int32_t IndexOfChar(TalvexString* self, char16_t value) { return TalvexString_IndexOf(self, value); }
    int32_t IndexOfString(TalvexString* self, TalvexString* value) { return TalvexString_IndexOf(self, value); }
    TalvexString* ReplaceChars(TalvexString* self, char16_t a, char16_t b) { return TalvexString_Replace(self, a, b); }
    TalvexString* ReplaceStrings(TalvexString* self, TalvexString* a, TalvexString* b) { return TalvexString_Replace(self, a, b); }
    TalvexString* Trim0(TalvexString* self) { return TalvexString_Trim(self); }
    TalvexArrayOf<TalvexString*>* Split1(TalvexString* self, TalvexArrayOf<char16_t>* separator) { return TalvexString_Split(self, separator); }
    TalvexString* Concat2(TalvexString* a, TalvexString* b) { return TalvexString_Concat(a, b); }
    TalvexString* Concat3(TalvexString* a, TalvexString* b, TalvexString* c) { return TalvexString_Concat(a, b, c); }
    TalvexString* FormatArgs(TalvexString* format, TalvexArrayOf<TalvexObject*>* args) { return TalvexString_Format(format, args); }
    TalvexString* Format1(TalvexString* format, TalvexObject* arg0) { return TalvexString_Format(format, arg0); }
    // Takes an object, as the registered Equals must accept values that are not strings.
    bool EqualsObject(TalvexString* self, TalvexObject* other) { return TalvexObject_Equals(self, other); }
    int32_t Compare2(TalvexString* a, TalvexString* b) { return TalvexString_Compare(a, b); }
}

// Members the core library adds to System.String (its static data too: the extension
// runs before the class's static data is laid out).
TALVEX_CLASS_EXTENSION(TalvexString, CorlibMembers)
{
    using namespace CorlibString;
    // Names the struct whose field the next registration refers to; StaticConstructor then fills
    // it.
    TALVEX_STATIC_FIELDS(Statics);
    TALVEX_STATIC_FIELD(Statics, Empty, kTalvexFieldPublic | kTalvexFieldInitOnly);
    TALVEX_STATIC_CONSTRUCTOR(StaticConstructor);
    // get_Chars is the accessor behind the s[i] indexer.
    TALVEX_METHOD("get_Chars", TalvexString_GetChars, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Equals", EqualsObject, kTalvexMethodPublic);
    // Kept in step with Equals: equal strings must hash alike to work as dictionary keys.
    TALVEX_VIRTUAL_METHOD("GetHashCode", TalvexString_GetHashCode, kTalvexMethodPublic);
    TALVEX_METHOD("CompareTo", TalvexString_CompareTo, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Compare", Compare2, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("CompareOrdinal", TalvexString_CompareOrdinal, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Equality", TalvexString_op_Equality, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Inequality", TalvexString_op_Inequality, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("IsNullOrEmpty", TalvexString_IsNullOrEmpty, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Concat", Concat2, kTalvexMethodPublic);
    // Concat, Format and others appear more than once under one name; the parameter types of the
    // function given tell the overloads apart.
    TALVEX_STATIC_METHOD("Concat", Concat3, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Format", Format1, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Format", FormatArgs, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Join", TalvexString_Join, kTalvexMethodPublic);
    TALVEX_METHOD("Substring", Substring1, kTalvexMethodPublic);
    TALVEX_METHOD("Substring", Substring2, kTalvexMethodPublic);
    TALVEX_METHOD("IndexOf", IndexOfChar, kTalvexMethodPublic);
    TALVEX_METHOD("IndexOf", IndexOfString, kTalvexMethodPublic);
    TALVEX_METHOD("Contains", TalvexString_Contains, kTalvexMethodPublic);
    TALVEX_METHOD("StartsWith", TalvexString_StartsWith, kTalvexMethodPublic);
    TALVEX_METHOD("EndsWith", TalvexString_EndsWith, kTalvexMethodPublic);
    TALVEX_METHOD("Replace", ReplaceChars, kTalvexMethodPublic);
    TALVEX_METHOD("Replace", ReplaceStrings, kTalvexMethodPublic);
    TALVEX_METHOD("ToUpper", TalvexString_ToUpper, kTalvexMethodPublic);
    TALVEX_METHOD("ToLower", TalvexString_ToLower, kTalvexMethodPublic);
    TALVEX_METHOD("Trim", Trim0, kTalvexMethodPublic);
    TALVEX_METHOD("Split", Split1, kTalvexMethodPublic);
    TALVEX_METHOD("ToCharArray", TalvexString_ToCharArray, kTalvexMethodPublic);
}
