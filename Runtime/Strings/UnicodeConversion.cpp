/*
 * Converts text between UTF-8 and UTF-16 one character at a time. The two raw converters decode a
 * character, check that its whole encoding fits and only then advance, so a stop leaves complete
 * characters in the output and their count in *written. The Convert wrappers pass a capacity large
 * enough for the worst case and reduce the status to a bool that is false only for malformed
 * input.
 */
#include "Runtime/Strings/UnicodeConversion.h"

namespace
{
const uint16_t kReplacementCharacter = 0xFFFD;

// The sequence length a lead byte announces (up to six, as the old encoding allowed; anything
// longer than four is refused as malformed once it is complete).
int Utf8SequenceLength(uint8_t lead)
{
    // Continuation bytes 0x80 to 0xBF also get length 1; IsWellFormedUtf8 then refuses them,
    // because a single byte must be below 0x80.
    if (lead < 0xC0)
        return 1;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    if (lead < 0xFC)
        return 5;
    return 6;
}

// The caller guarantees that length bytes are readable at s and that length came from
// Utf8SequenceLength.
bool IsWellFormedUtf8(const uint8_t* s, int length)
{
    const uint8_t lead = s[0];
    if (length == 1)
        return lead < 0x80;
    // 0xC0 and 0xC1 could only encode values below 0x80 in two bytes; leads above 0xF4 would pass
    // U+10FFFF and include the five and six byte forms.
    if (lead < 0xC2 || lead > 0xF4)
        return false;
    const uint8_t second = s[1];
    switch (lead)
    {
        // The second byte's range closes what the lead leaves open: E0 A0 80 is U+0800, the first
        // value needing three bytes; ED 9F BF is U+D7FF, just before the surrogates; F0 90 80 80
        // is U+10000; F4 8F BF BF is U+10FFFF.
        case 0xE0: if (second < 0xA0 || second > 0xBF) return false; break;
        case 0xED: if (second < 0x80 || second > 0x9F) return false; break;
        case 0xF0: if (second < 0x90 || second > 0xBF) return false; break;
        case 0xF4: if (second < 0x80 || second > 0x8F) return false; break;
        default: if (second < 0x80 || second > 0xBF) return false; break;
    }
    for (int i = 2; i < length; ++i)
    {
        if (s[i] < 0x80 || s[i] > 0xBF)
            return false;
    }
    return true;
}
} // namespace

UnicodeConversionStatus Utf8ToUtf16(const char* utf8, int byteCount, uint16_t* out, int outCapacity, int* written)
{
    const uint8_t* s = reinterpret_cast<const uint8_t*>(utf8);
    int pos = 0;
    int units = 0;
    UnicodeConversionStatus status = kUnicodeConversionDone;
    while (pos < byteCount)
    {
        const int length = Utf8SequenceLength(s[pos]);
        // Tested before the sequence is validated, which keeps the validator inside the input. A
        // bad sequence that also runs past the end therefore reports SourceCut, not Malformed.
        if (pos + length > byteCount)
        {
            status = kUnicodeConversionSourceCut;
            break;
        }
        if (!IsWellFormedUtf8(s + pos, length))
        {
            status = kUnicodeConversionMalformed;
            break;
        }
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2 82
        // AC gives 2, then 0x82, then 0x20AC.
        uint32_t c = length == 1 ? s[pos] : (s[pos] & (0x7Fu >> length));
        for (int i = 1; i < length; ++i)
            c = (c << 6) | (s[pos + i] & 0x3Fu);

        if (c <= 0xFFFF)
        {
            if (units >= outCapacity)
            {
                status = kUnicodeConversionTargetFull;
                break;
            }
            out[units++] = (c >= 0xD800 && c <= 0xDFFF) ? kReplacementCharacter : uint16_t(c);
        }
        else if (c <= 0x10FFFF)
        {
            // Both halves must fit, so a surrogate pair is never split.
            if (units + 2 > outCapacity)
            {
                status = kUnicodeConversionTargetFull;
                break;
            }
            // U+1F600 less 0x10000 is 0xF600: the top ten bits 0x3D give 0xD83D, the low ten 0x200
            // give 0xDE00.
            out[units++] = uint16_t(0xD800 + ((c - 0x10000) >> 10));
            out[units++] = uint16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
        {
            if (units >= outCapacity)
            {
                status = kUnicodeConversionTargetFull;
                break;
            }
            out[units++] = kReplacementCharacter;
        }
        pos += length;
    }
    *written = units;
    return status;
}

UnicodeConversionStatus Utf16ToUtf8(const uint16_t* utf16, int unitCount, char* out, int outCapacity, int* written)
{
    int pos = 0;
    int bytes = 0;
    UnicodeConversionStatus status = kUnicodeConversionDone;
    while (pos < unitCount)
    {
        uint32_t c = utf16[pos];
        int consumed = 1;
        // Only a high surrogate directly followed by a low one is joined; any other surrogate
        // stays a single unit and takes three bytes.
        if (c >= 0xD800 && c <= 0xDBFF && pos + 1 < unitCount && utf16[pos + 1] >= 0xDC00 && utf16[pos + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[pos + 1] - 0xDC00u);
            consumed = 2;
        }
        const int length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + length > outCapacity)
        {
            status = kUnicodeConversionTargetFull;
            break;
        }
        static const uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
        // Filled from the last byte backwards, six bits at a time, until c holds just the lead's
        // bits: 0x20AC gives AC, 82, then E0 | 2 = E2.
        for (int i = length - 1; i > 0; --i)
        {
            out[bytes + i] = char(0x80 | (c & 0x3F));
            c >>= 6;
        }
        out[bytes] = char(kFirstByteMark[length] | c);
        bytes += length;
        pos += consumed;
    }
    *written = bytes;
    return status;
}

bool ConvertUtf8ToUtf16(const char* utf8, int byteCount, uint16_t* out, int* unitCount)
{
    int written = 0;
    // byteCount units are always enough: one to three bytes yield one unit and four bytes yield
    // two.
    if (Utf8ToUtf16(utf8, byteCount, out, byteCount, &written) == kUnicodeConversionMalformed)
    {
        *unitCount = 0;
        return false;
    }
    *unitCount = written;
    return true;
}

bool ConvertUtf8StringToUtf16(const EngineString& utf8, DynamicArray<uint16_t>& out)
{
    out.resize(utf8.size());
    int units = 0;
    const bool ok = ConvertUtf8ToUtf16(utf8.data(), int(utf8.size()), out.data(), &units);
    out.resize(size_t(units));
    return ok;
}

bool ConvertUtf16ToUtf8(const uint16_t* utf16, int unitCount, char* out, int* byteCount)
{
    int written = 0;
    // Four bytes per unit covers the worst case: a lone unit needs at most three, a pair four for
    // its two units.
    if (Utf16ToUtf8(utf16, unitCount, out, unitCount * 4, &written) == kUnicodeConversionMalformed)
    {
        *byteCount = 0;
        return false;
    }
    *byteCount = written;
    return true;
}
