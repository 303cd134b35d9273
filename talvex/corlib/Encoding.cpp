// System.Text.Encoding: UTF-8 over the runtime's own UTF-8 conversions, and the single-byte,
// UTF-16 and UTF-32 encodings, all dispatched on the instance's code page.
#include "talvex/corlib/Encoding.h"

#include <cstring>
#include <string>
#include <string_view>
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/String.h"

namespace CorlibEncoding
{
    // These values are stored in an instance's codePage and returned by get_CodePage, so they are
    // visible outside this code. Zero is left out because CodePageOf reads it as UTF-8.
    enum CodePage : int32_t
    {
        kUTF16LE = 1200,
        kUTF16BE = 1201,
        kUTF32LE = 12000,
        kASCII = 20127,
        kLatin1 = 28591,
        kUTF8 = 65001,
    };

    // Holds the shared instances that the static getters and GetEncoding hand out. A new shared
    // encoding needs a field here, a Make call in StaticConstructor and a TALVEX_STATIC_FIELD line
    // in the class registration.
    struct Statics
    {
        TalvexEncoding* utf8Encoding;
        TalvexEncoding* asciiEncoding;
        TalvexEncoding* latin1Encoding;
        TalvexEncoding* unicodeEncoding;
        TalvexEncoding* bigEndianUnicodeEncoding;
        TalvexEncoding* utf32Encoding;
    };

    // The class alone does not decide how an instance converts; codePage does. An instance whose
    // codePage is left at 0 would act as UTF-8 whatever its class.
    TalvexEncoding* Make(TalvexClass* klass, int32_t codePage)
    {
        TalvexEncoding* encoding = TalvexNew<TalvexEncoding>(klass);
        encoding->codePage = codePage;
        return encoding;
    }

    void StaticConstructor()
    {
        Statics* statics = TalvexStaticsOf<Statics, TalvexEncoding>();
        statics->utf8Encoding = Make(TalvexClassOf<TalvexUTF8Encoding>(), kUTF8);
        statics->asciiEncoding = Make(TalvexClassOf<TalvexASCIIEncoding>(), kASCII);
        statics->latin1Encoding = Make(TalvexClassOf<TalvexLatin1Encoding>(), kLatin1);
        statics->unicodeEncoding = Make(TalvexClassOf<TalvexUnicodeEncoding>(), kUTF16LE);
        // Both UTF-16 byte orders use the same class and differ only in codePage.
        statics->bigEndianUnicodeEncoding = Make(TalvexClassOf<TalvexUnicodeEncoding>(), kUTF16BE);
        statics->utf32Encoding = Make(TalvexClassOf<TalvexUTF32Encoding>(), kUTF32LE);
    }

    // The fields read through this are filled by StaticConstructor and are not assigned again
    // here, so repeated getter calls return the same object.
    Statics* GetStatics()
    {
        return TalvexStaticsOf<Statics, TalvexEncoding>();
    }

    // Each instance method reaches its code page through here, which also gives them the null
    // check on self. Compare code pages with this result and not with the raw field, since a
    // stored 0 has to count as 65001.
    int32_t CodePageOf(TalvexEncoding* self)
    {
        TalvexSelf(self);
        return self->codePage == 0 ? kUTF8 : self->codePage;
    }

    const char16_t kReplacement = 0xFFFD;

    // The high half of a pair lies in D800-DBFF and the low half in DC00-DFFF. The ranges do not
    // overlap, so one unit is enough to tell which half it is.
    bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
    bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

    // The text's bytes in the code page (not UTF-8).
    std::string EncodeOther(int32_t codePage, std::u16string_view text)
    {
        std::string out;
        // There is no case for UTF-8, so Encode must handle it before calling. A code page without
        // a case gives an empty string.
        switch (codePage)
        {
            case kASCII:
            case kLatin1:
            {
                // The first value that does not fit: ASCII holds 0 to 0x7F and ISO-8859-1 holds 0
                // to 0xFF. U+00E9 is therefore the byte E9 in ISO-8859-1 but '?' in ASCII.
                const char16_t limit = codePage == kASCII ? 0x80 : 0x100;
                out.reserve(text.size());
                for (size_t i = 0; i < text.size(); ++i)
                {
                    // A surrogate pair is one character, so one '?'.
                    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
                        ++i;
                    // After a pair was skipped, text[i] is its low half, which is above either
                    // limit and so gives the single '?'. An unpaired surrogate ends up as '?' the
                    // same way.
                    out += text[i] < limit ? char(text[i]) : '?';
                }
                break;
            }
            case kUTF16LE:
            case kUTF16BE:
                out.reserve(text.size() * 2);
                for (char16_t c : text)
                {
                    // Splitting by shift and mask keeps the result independent of the machine's
                    // own byte order. U+20AC has low AC and high 20, written AC 20 for
                    // little-endian and 20 AC for big-endian.
                    const char low = char(c & 0xFF), high = char(c >> 8);
                    out += codePage == kUTF16LE ? low : high;
                    out += codePage == kUTF16LE ? high : low;
                }
                break;
            case kUTF32LE:
                out.reserve(text.size() * 4);
                for (size_t i = 0; i < text.size(); ++i)
                {
                    // Widened to 32 bits before the pair arithmetic, because a combined value does
                    // not fit in char16_t.
                    uint32_t value = text[i];
                    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
                    {
                        // Each half carries ten bits above an offset of 0x10000. D83D DE00 gives
                        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low half is read at i + 1,
                        // so the index may only move on afterwards.
                        value = 0x10000 + ((value - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
                        ++i;
                    }
                    else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i]))
                    {
                        value = kReplacement;
                    }
                    // Lowest byte first, four bytes for each character: 0x1F600 is written as 00
                    // F6 01 00.
                    for (int shift = 0; shift < 32; shift += 8)
                        out += char((value >> shift) & 0xFF);
                }
                break;
        }
        return out;
    }

    // The bytes decoded from the code page (not UTF-8).
    std::u16string DecodeOther(int32_t codePage, const uint8_t* bytes, size_t count)
    {
        std::u16string out;
        // As in EncodeOther, UTF-8 has to be handled by the caller, and a code page without a case
        // gives an empty string.
        switch (codePage)
        {
            case kASCII:
            case kLatin1:
                // Each byte becomes exactly one UTF-16 unit. ISO-8859-1 bytes equal the first 256
                // code points, so they only need widening.
                out.reserve(count);
                for (size_t i = 0; i < count; ++i)
                    out += codePage == kASCII && bytes[i] >= 0x80 ? u'?' : char16_t(bytes[i]);
                break;
            case kUTF16LE:
            case kUTF16BE:
                // The extra unit leaves room for the replacement character of an odd last byte.
                out.reserve(count / 2 + 1);
                // The bound is written i + 1 < count because count is unsigned and count - 1 would
                // wrap for empty input. With 5 bytes the loop reads the pairs at 0 and 2, and the
                // byte left over becomes one U+FFFD.
                for (size_t i = 0; i + 1 < count; i += 2)
                    out += codePage == kUTF16LE ? char16_t(bytes[i] | (bytes[i + 1] << 8)) : char16_t((bytes[i] << 8) | bytes[i + 1]);
                if (count % 2 != 0)
                    out += kReplacement;
                break;
            case kUTF32LE:
                out.reserve(count / 4 + 1);
                for (size_t i = 0; i + 3 < count; i += 4)
                {
                    // Each byte is widened to uint32_t before shifting, since a top byte of 0x80
                    // or more shifted by 24 would not fit in a signed int.
                    const uint32_t value = uint32_t(bytes[i]) | (uint32_t(bytes[i + 1]) << 8) | (uint32_t(bytes[i + 2]) << 16) |
                                           (uint32_t(bytes[i + 3]) << 24);
                    // Surrogate values are refused here because a lone half has no meaning in
                    // UTF-32, and copying it through would put an unpaired surrogate into the
                    // string.
                    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                        out += kReplacement;
                    else if (value >= 0x10000)
                    {
                        // The reverse of the pair arithmetic in EncodeOther. For 0x1F600 the
                        // remainder is 0xF600; its upper bits 0x3D give D83D and its lower ten
                        // bits 0x200 give DE00.
                        out += char16_t(0xD800 + ((value - 0x10000) >> 10));
                        out += char16_t(0xDC00 + ((value - 0x10000) & 0x3FF));
                    }
                    else
                        out += char16_t(value);
                }
                // One to three bytes left over give a single U+FFFD together, not one each: 7
                // bytes decode to one value and one replacement.
                if (count % 4 != 0)
                    out += kReplacement;
                break;
        }
        return out;
    }

    // Copies the finished bytes into a managed array. Empty input skips the copy and still returns
    // an array, of length 0.
    TalvexArrayOf<uint8_t>* NewBytes(const std::string& bytes)
    {
        TalvexArrayOf<uint8_t>* array = TalvexArrayNewOf<uint8_t>(static_cast<intptr_t>(bytes.size()));
        if (!bytes.empty())
            memcpy(array->Elements(), bytes.data(), bytes.size());
        return array;
    }

    // The text's bytes in self's code page.
    std::string Encode(TalvexEncoding* self, TalvexString* text, const char* param)
    {
        // Taken before the text check, so a null self is reported ahead of a null text. The param
        // argument is the name put in the exception, which differs between GetBytes and
        // GetByteCount.
        const int32_t codePage = CodePageOf(self);
        if (text == nullptr)
            TalvexRaiseArgumentNull(param);
        if (codePage == kUTF8)
            return TalvexStringToUtf8(text);
        return EncodeOther(codePage, TalvexStringView(text));
    }

    // Expects a range that the GetString overloads have already checked against the array; nothing
    // is checked here except self.
    TalvexString* Decode(TalvexEncoding* self, const uint8_t* bytes, size_t count)
    {
        const int32_t codePage = CodePageOf(self);
        if (codePage == kUTF8)
            return TalvexStringNewLength(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(count));
        return TalvexStringFromUtf16(DecodeOther(codePage, bytes, count));
    }

    // Pairs a name with a member of Statics instead of an instance pointer, so the table can be
    // constant data that does not depend on StaticConstructor having run. GetEncoding resolves the
    // member on a match.
    struct Name
    {
        const char* name;
        TalvexEncoding* Statics::*encoding;
    };
    // Names must be written in lower case, because the comparison folds only the caller's text.
    // Several names may share one member; plain "utf-16" and "unicode" mean little-endian.
    const Name kNames[] = {
        {"utf-8", &Statics::utf8Encoding},          {"utf8", &Statics::utf8Encoding},
        {"us-ascii", &Statics::asciiEncoding},      {"ascii", &Statics::asciiEncoding},
        {"iso-8859-1", &Statics::latin1Encoding},   {"latin1", &Statics::latin1Encoding},
        {"utf-16", &Statics::unicodeEncoding},      {"unicode", &Statics::unicodeEncoding},
        {"utf-16le", &Statics::unicodeEncoding},    {"utf-16be", &Statics::bigEndianUnicodeEncoding},
        {"unicodefffe", &Statics::bigEndianUnicodeEncoding}, {"utf-32", &Statics::utf32Encoding},
        {"utf-32le", &Statics::utf32Encoding},
    };

    // Folds only A to Z, so the result does not depend on a culture and a non-ASCII look-alike
    // never matches. "UTF-8" matches "utf-8", while a name with surrounding spaces fails on the
    // length test.
    bool EqualsIgnoringAsciiCase(std::u16string_view text, const char* name)
    {
        const size_t length = strlen(name);
        if (text.size() != length)
            return false;
        for (size_t i = 0; i < length; ++i)
        {
            char16_t c = text[i];
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
            if (c != char16_t(name[i]))
                return false;
        }
        return true;
    }
}

TalvexEncoding* TalvexEncoding_get_UTF8() { return CorlibEncoding::GetStatics()->utf8Encoding; }
TalvexEncoding* TalvexEncoding_get_ASCII() { return CorlibEncoding::GetStatics()->asciiEncoding; }
TalvexEncoding* TalvexEncoding_get_Unicode() { return CorlibEncoding::GetStatics()->unicodeEncoding; }
TalvexEncoding* TalvexEncoding_get_BigEndianUnicode() { return CorlibEncoding::GetStatics()->bigEndianUnicodeEncoding; }
TalvexEncoding* TalvexEncoding_get_UTF32() { return CorlibEncoding::GetStatics()->utf32Encoding; }

// Tries the names in table order and returns the shared instance, so two aliases of one encoding
// give the same object. The error message quotes the name as the caller spelled it.
TalvexEncoding* TalvexEncoding_GetEncoding(TalvexString* name)
{
    if (name == nullptr)
        TalvexRaiseArgumentNull("name");
    const std::u16string_view text = TalvexStringView(name);
    for (const CorlibEncoding::Name& known : CorlibEncoding::kNames)
    {
        if (CorlibEncoding::EqualsIgnoringAsciiCase(text, known.name))
            return CorlibEncoding::GetStatics()->*known.encoding;
    }
    std::string message = "'";
    message += TalvexStringToUtf8(name);
    message += "' is not a supported encoding name.";
    TalvexRaise<TalvexArgumentException>(message.c_str());
}

// Each result is also a name that GetEncoding accepts and maps back to the same code page;
// "utf-16BE" relies on its case folding for that. The default covers UTF-8 and any code page
// without a case.
TalvexString* TalvexEncoding_get_WebName(TalvexEncoding* self)
{
    switch (CorlibEncoding::CodePageOf(self))
    {
        case CorlibEncoding::kASCII: return TalvexStringNew("us-ascii");
        case CorlibEncoding::kLatin1: return TalvexStringNew("iso-8859-1");
        case CorlibEncoding::kUTF16LE: return TalvexStringNew("utf-16");
        case CorlibEncoding::kUTF16BE: return TalvexStringNew("utf-16BE");
        case CorlibEncoding::kUTF32LE: return TalvexStringNew("utf-32");
        default: return TalvexStringNew("utf-8");
    }
}

// Reports 65001 for an instance whose field is 0.
int32_t TalvexEncoding_get_CodePage(TalvexEncoding* self)
{
    return CorlibEncoding::CodePageOf(self);
}

TalvexArrayOf<uint8_t>* TalvexEncoding_GetBytes(TalvexEncoding* self, TalvexString* text)
{
    return CorlibEncoding::NewBytes(CorlibEncoding::Encode(self, text, "s"));
}

// Runs the full conversion and keeps only the size, so the count agrees with the length GetBytes
// returns. It costs about as much as encoding the text.
int32_t TalvexEncoding_GetByteCount(TalvexEncoding* self, TalvexString* text)
{
    return static_cast<int32_t>(CorlibEncoding::Encode(self, text, "chars").size());
}

TalvexString* TalvexEncoding_GetString(TalvexEncoding* self, TalvexArrayOf<uint8_t>* bytes)
{
    // Decode checks self too, but only after bytes is used; checking here makes a null self win
    // over a null array.
    TalvexSelf(self);
    if (bytes == nullptr)
        TalvexRaiseArgumentNull("bytes");
    return CorlibEncoding::Decode(self, reinterpret_cast<const uint8_t*>(bytes->Elements()), bytes->length);
}

TalvexString* TalvexEncoding_GetString(TalvexEncoding* self, TalvexArrayOf<uint8_t>* bytes, int32_t index, int32_t count)
{
    TalvexSelf(self);
    if (bytes == nullptr)
        TalvexRaiseArgumentNull("bytes");
    // Has to come before the casts below, which would turn a negative value into a huge one. When
    // both are negative, index is the one reported.
    if (index < 0 || count < 0)
        TalvexRaiseArgumentOutOfRange(index < 0 ? "index" : "count", "Non-negative number required.");
    // Adding as uintptr_t keeps two large int32_t values from overflowing. For a length of 5,
    // index 3 with count 3 gives 6 and raises, while index 5 with count 0 is allowed and decodes
    // nothing.
    if (static_cast<uintptr_t>(index) + static_cast<uintptr_t>(count) > bytes->length)
        TalvexRaiseArgumentOutOfRange("bytes", "Index and count must refer to a location within the buffer.");
    return CorlibEncoding::Decode(self, reinterpret_cast<const uint8_t*>(bytes->Elements()) + index, static_cast<size_t>(count));
}

namespace CorlibEncoding
{
    // TalvexEncoding_GetString is overloaded, so these wrappers give each overload a name of its
    // own for the registration below. Both are registered as "GetString".
    TalvexString* GetString1(TalvexEncoding* self, TalvexArrayOf<uint8_t>* bytes) { return TalvexEncoding_GetString(self, bytes); }
    TalvexString* GetString3(TalvexEncoding* self, TalvexArrayOf<uint8_t>* bytes, int32_t index, int32_t count)
    {
        return TalvexEncoding_GetString(self, bytes, index, count);
    }
}

// Conversions are registered once on this abstract base and work for the subclasses through
// codePage. The ISO-8859-1 instance has a static field but no getter in this list; GetEncoding
// returns it.
TALVEX_CLASS(TalvexEncoding, TalvexObject, "mscorlib", "System.Text", "Encoding", kTalvexTypeAttrPublic | kTalvexTypeAttrAbstract | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(codePage, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELDS(CorlibEncoding::Statics);
    TALVEX_STATIC_FIELD(CorlibEncoding::Statics, utf8Encoding, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(CorlibEncoding::Statics, asciiEncoding, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(CorlibEncoding::Statics, latin1Encoding, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(CorlibEncoding::Statics, unicodeEncoding, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(CorlibEncoding::Statics, bigEndianUnicodeEncoding, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(CorlibEncoding::Statics, utf32Encoding, kTalvexFieldPrivate);
    TALVEX_STATIC_CONSTRUCTOR(CorlibEncoding::StaticConstructor);
    TALVEX_STATIC_METHOD("get_UTF8", TalvexEncoding_get_UTF8, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_ASCII", TalvexEncoding_get_ASCII, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_Unicode", TalvexEncoding_get_Unicode, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_BigEndianUnicode", TalvexEncoding_get_BigEndianUnicode, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_UTF32", TalvexEncoding_get_UTF32, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetEncoding", TalvexEncoding_GetEncoding, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_WebName", TalvexEncoding_get_WebName, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_CodePage", TalvexEncoding_get_CodePage, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetBytes", TalvexEncoding_GetBytes, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetByteCount", TalvexEncoding_GetByteCount, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetString", CorlibEncoding::GetString1, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetString", CorlibEncoding::GetString3, kTalvexMethodPublic);
}

// The subclasses have empty bodies because they add no members; they give each encoding its own
// runtime type.
TALVEX_CLASS(TalvexUTF8Encoding, TalvexEncoding, "mscorlib", "System.Text", "UTF8Encoding", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable) {}
TALVEX_CLASS(TalvexASCIIEncoding, TalvexEncoding, "mscorlib", "System.Text", "ASCIIEncoding", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable) {}
// Unlike its siblings, this class is registered without the public attribute.
TALVEX_CLASS(TalvexLatin1Encoding, TalvexEncoding, "mscorlib", "System.Text", "Latin1Encoding", kTalvexTypeAttrSerializable) {}
TALVEX_CLASS(TalvexUnicodeEncoding, TalvexEncoding, "mscorlib", "System.Text", "UnicodeEncoding", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable) {}
TALVEX_CLASS(TalvexUTF32Encoding, TalvexEncoding, "mscorlib", "System.Text", "UTF32Encoding", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable) {}
