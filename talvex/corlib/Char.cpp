// System.Char. The case tables cover the scripts the game's texts use; other characters
// map to themselves.
#include "talvex/corlib/Char.h"

bool TalvexChar_IsWhiteSpace(char16_t c)
{
    return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool TalvexChar_IsDigit(char16_t c)
{
    // Full-width digits 0xFF10 to 0xFF19 count as well, so a true result doesn't mean that c - '0'
    // is the digit's value.
    return (c >= u'0' && c <= u'9') || (c >= 0xFF10 && c <= 0xFF19);
}

// The tests run in ascending order and each early return lets the next one assume a lower bound,
// so they can't be reordered freely.
bool TalvexChar_IsLetter(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        return true;
    if (c < 0xC0)
        return c == 0xAA || c == 0xB5 || c == 0xBA;
    // The multiplication and division signs sit in the middle of the accented Latin letters.
    if (c == 0xD7 || c == 0xF7)
        return false;
    if (c < 0x2C0)
        return true;
    return (c >= 0x370 && c <= 0x52F && c != 0x37E && c != 0x387) ||
           (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A) ||
           (c >= 0xFF66 && c <= 0xFF9D);
}

bool TalvexChar_IsLetterOrDigit(char16_t c)
{
    return TalvexChar_IsLetter(c) || TalvexChar_IsDigit(c);
}

// Defined through the mapping, so a letter without case, such as 0x4E00, is neither upper nor
// lower.
bool TalvexChar_IsUpper(char16_t c)
{
    return TalvexChar_ToLower(c) != c;
}

bool TalvexChar_IsLower(char16_t c)
{
    // 0xDF is lower case, but ToUpper leaves it unchanged, so it has to be named here.
    return TalvexChar_ToUpper(c) != c || c == 0xDF;
}

namespace CorlibChar
{
    // Latin Extended-A alternates upper/lower; which of a pair is upper flips in two runs.
    bool LatinExtendedUpperIsOdd(char16_t c)
    {
        return (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    }
    bool InLatinExtendedPairs(char16_t c)
    {
        // 0x138, 0x149 and 0x178 have no neighbour as partner and must stay out; each of them
        // shifts the parity of the pairs after it.
        return (c >= 0x100 && c <= 0x137) || (c >= 0x139 && c <= 0x148) || (c >= 0x14A && c <= 0x177) || (c >= 0x179 && c <= 0x17E);
    }
}

char16_t TalvexChar_ToUpper(char16_t c)
{
    if (c < 0x80)
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
    if (c == 0xB5)
        return 0x39C;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<char16_t>(c - 32);
    if (c == 0xFF)
        return 0x178;
    if (CorlibChar::InLatinExtendedPairs(c))
    {
        // 0x101 is odd in an even-upper run, so it is lower and gives 0x100; 0x13A is even in an
        // odd-upper run and gives 0x139.
        bool isLower = CorlibChar::LatinExtendedUpperIsOdd(c) ? (c % 2 == 0) : (c % 2 == 1);
        return isLower ? static_cast<char16_t>(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2)
        return static_cast<char16_t>(c - 32);
    // Final sigma shares its capital with 0x3C3, so the way back through ToLower yields 0x3C3.
    // Subtracting 32 would hit the unassigned 0x3A2.
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x430 && c <= 0x44F)
        return static_cast<char16_t>(c - 32);
    // These Cyrillic letters lie 80 from their capitals, not 32: 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<char16_t>(c - 80);
    if (c >= 0xFF41 && c <= 0xFF5A)
        return static_cast<char16_t>(c - 32);
    return c;
}

char16_t TalvexChar_ToLower(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return static_cast<char16_t>(c + 32);
    if (c == 0x178)
        return 0xFF;
    if (CorlibChar::InLatinExtendedPairs(c))
    {
        bool isUpper = CorlibChar::LatinExtendedUpperIsOdd(c) ? (c % 2 == 1) : (c % 2 == 0);
        return isUpper ? static_cast<char16_t>(c + 1) : c;
    }
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return static_cast<char16_t>(c + 32);
    if (c >= 0x410 && c <= 0x42F)
        return static_cast<char16_t>(c + 32);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 80);
    if (c >= 0xFF21 && c <= 0xFF3A)
        return static_cast<char16_t>(c + 32);
    return c;
}
