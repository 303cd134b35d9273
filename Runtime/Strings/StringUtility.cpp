/*
 * String helpers for formatting, comparing, parsing numbers, hex conversion and packing version
 * texts into an integer. Null text arguments pass through OrEmpty and behave as empty strings. The
 * parsers report no errors: they stop at, or compute with, whatever characters they meet, so
 * callers that need validation must do it themselves.
 */
#include "Runtime/Strings/StringUtility.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

static const char* OrEmpty(const char* s)
{
    return s != nullptr ? s : "";
}

EngineString FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    EngineString result = VFormatString(format, args);
    va_end(args);
    return result;
}

EngineString VFormatString(const char* format, va_list args)
{
    char buffer[kMaxFormattedStringLength + 1];
    int length = vsnprintf(buffer, sizeof(buffer), OrEmpty(format), args);
    if (length < 0)
        return EngineString();
    // vsnprintf returns the length the whole text would have had, not what fitted, so without this
    // clamp the constructor would read past the buffer.
    if (length > kMaxFormattedStringLength)
        length = kMaxFormattedStringLength;
    return EngineString(buffer, size_t(length));
}

// Hands back vsnprintf's own result: a value of size or more means the text was cut, and a
// negative one means formatting failed.
int VFormatIntoBuffer(char* buffer, size_t size, const char* format, va_list args)
{
    return vsnprintf(buffer, size, OrEmpty(format), args);
}

bool BeginsWith(const char* text, const char* prefix)
{
    text = OrEmpty(text);
    prefix = OrEmpty(prefix);
    // strncmp stops at the text's terminator, so a short text never matches a long prefix.
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

char ToLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}

int StrICmp(const char* a, const char* b)
{
    a = OrEmpty(a);
    b = OrEmpty(b);
    for (;; ++a, ++b)
    {
        // Comparing as signed char gives the same order whether the platform's char is signed or
        // not. Bytes from 0x80 up are negative and sort before ASCII, unlike with strcmp. Only A
        // to Z are folded.
        signed char ca = static_cast<signed char>(ToLower(*a));
        signed char cb = static_cast<signed char>(ToLower(*b));
        if (ca != cb)
            return int(ca) - int(cb);
        if (ca == 0)
            return 0;
    }
}

int StrCmp(const char* a, const char* b)
{
    a = OrEmpty(a);
    b = OrEmpty(b);
    for (;; ++a, ++b)
    {
        signed char ca = static_cast<signed char>(*a);
        signed char cb = static_cast<signed char>(*b);
        // The terminator takes part in the comparison, so "ab" against "abc" gives 0 - 99 = -99.
        if (ca != cb)
            return int(ca) - int(cb);
        if (ca == 0)
            return 0;
    }
}

long StringToInt(const char* text)
{
    // Leading white space is skipped, parsing stops at the first non-digit, and a text without a
    // number gives 0.
    return strtol(OrEmpty(text), nullptr, 10);
}

EngineString IntToString(int value)
{
    // The longest 32-bit value, "-2147483648", needs 11 characters and a terminator.
    char buffer[16];
    int length = snprintf(buffer, sizeof(buffer), "%i", value);
    return EngineString(buffer, size_t(length));
}

static bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads an optional sign, digits and a fraction, with no white space skipping, exponent or locale.
// "-1.25e3" stops at the "e", returns -1.25 and reports 5 characters consumed.
float SimpleStringToFloat(const char* text, int* consumed)
{
    const char* p = OrEmpty(text);
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }

    double value = 0.0;
    while (IsDigit(*p))
    {
        value = value * 10.0 + double(*p - '0');
        ++p;
    }

    if (*p == '.')
    {
        ++p;
        double weight = 0.1;
        while (IsDigit(*p))
        {
            value += double(*p - '0') * weight;
            weight *= 0.1;
            ++p;
        }
    }

    // For null text p points into OrEmpty's literal, so a difference from text would be
    // meaningless. A lone sign or point counts as consumed.
    if (consumed != nullptr)
        *consumed = text != nullptr ? int(p - text) : 0;
    return float(negative ? -value : value);
}

// No validation: anything that is neither letter range is taken as a digit.
static int HexNibble(unsigned char c)
{
    // The offsets map 'a' (97) and 'A' (65) to 10. Testing the highest range first lets each check
    // need only a lower bound.
    if (c > 'Z')
        return c - 87;
    if (c > '9')
        return c - 55;
    return c - 48;
}

void HexStringToBytes(const char* text, size_t count, void* output)
{
    unsigned char* out = static_cast<unsigned char*>(output);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(OrEmpty(text));
    size_t i = 0;
    // Stops before an incomplete pair, and the rest of the output is zeroed: "4a7" with a count of
    // 3 gives 0x4A, 0, 0.
    for (; i < count && p[0] != 0 && p[1] != 0; ++i, p += 2)
        out[i] = static_cast<unsigned char>((HexNibble(p[0]) << 4) | HexNibble(p[1]));
    for (; i < count; ++i)
        out[i] = 0;
}

// Writes exactly 2 * count characters and no terminator, so the caller must provide the room and
// end the text itself.
void BytesToHexString(const void* data, size_t count, char* output)
{
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < count; ++i)
    {
        output[2 * i] = kDigits[bytes[i] >> 4];
        output[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
}

EngineString BytesToHexString(const void* data, size_t count)
{
    // Sized in full beforehand, because the raw overload writes straight into the string's
    // storage.
    EngineString result(count * 2, '\0');
    BytesToHexString(data, count, result.data());
    return result;
}

EngineString ConcatCStrings(const char* a, const char* b)
{
    EngineString result(OrEmpty(a));
    result += OrEmpty(b);
    return result;
}

EngineString AppendCString(const EngineString& text, const char* s)
{
    EngineString result(text);
    result += OrEmpty(s);
    return result;
}

static int VersionTypeCode(char letter)
{
    switch (ToLower(letter))
    {
        case 'd': return 2;
        case 'a': return 4;
        case 'b': return 6;
        case 'f': return 8;
        case 'r': return 8;
        case 'p': return 10;
        default: return 0;
    }
}

// Digits are not validated: any character c counts as c - 48.
static int VersionDigit(const unsigned char* p)
{
    return int(*p) - '0';
}

// One decimal digit per nibble; the mask keeps a stray character from spilling into the
// neighbouring fields.
static uint32_t VersionNibble(int value, int shift)
{
    // Taking value % 10 lets callers pass plain quotients: a build of 123 is passed as 1, 12 and
    // 123 and yields the digits 1, 2 and 3.
    return (uint32_t(value % 10) << shift) & (0xFu << shift);
}

// Reads ".<digit>" into field. False when the text ends here (a lone "." or the end);
// any other character leaves the field 0 and is left for the next step.
static bool ReadVersionField(const unsigned char*& p, int& field)
{
    if (*p == 0 || (p[0] == '.' && p[1] == 0))
        return false;
    if (p[0] == '.')
    {
        field = VersionDigit(p + 1);
        p += 2;
    }
    return true;
}

// Packs major (two digits), minor, fix, type code and build (three digits) into eight nibbles,
// highest first, so a plain integer comparison ranks major before minor and so on. "3.5.7f12"
// becomes 0x03578012.
uint32_t GetNumericVersion(const char* version)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(OrEmpty(version));
    if (*p == 0)
        return 0;

    int major = VersionDigit(p);
    ++p;
    if (*p >= '0' && *p <= '8')
    {
        major = major * 10 + VersionDigit(p);
        ++p;
    }

    int minor = 0;
    int fix = 0;
    int build = 0;
    // Stays in force when the text ends before a type letter, so "4.2" gives 0x04208000, the same
    // as "4.2.0f".
    char type = 'r';
    // A field without a leading point stays 0 and consumes nothing, so in "5b2" the "b" still
    // reaches the type step and the result is 0x05006002.
    if (ReadVersionField(p, minor) && ReadVersionField(p, fix) && *p != 0)
    {
        type = char(*p);
        ++p;
        // At most three build digits are taken, matching the three nibbles kept for them; later
        // characters are ignored.
        for (int i = 0; i < 3 && *p != 0; ++i, ++p)
            build = build * 10 + VersionDigit(p);
    }

    return VersionNibble(major / 10, 28) | VersionNibble(major, 24) | VersionNibble(minor, 20) |
           VersionNibble(fix, 16) | (uint32_t(VersionTypeCode(type)) << 12) | VersionNibble(build / 100, 8) |
           VersionNibble(build / 10, 4) | VersionNibble(build, 0);
}
