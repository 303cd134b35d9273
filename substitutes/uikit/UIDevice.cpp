/*
 * Holds the simulated device's name, version and idiom as plain settings, and compares dotted
 * versions by reading both texts side by side, one number at a time, until a pair differs or both
 * run out.
 */
#include "substitutes/uikit/UIDevice.h"
#include <cstdlib>
#include <string>

namespace
{
std::string s_SystemName = "iOS";
std::string s_SystemVersion = "8.2";
int s_UserInterfaceIdiom = kUserInterfaceIdiomPhone;

// The next dot-separated number of text from position at, moving at past it.
long NextVersionComponent(const char* text, size_t& at)
{
    long value = 0;
    while (text[at] >= '0' && text[at] <= '9')
    {
        // Further digits are skipped once the value reaches 100000000, so it never exceeds
        // 999999999 and fits even a 32-bit long.
        if (value < 100000000)
            value = value * 10 + (text[at] - '0');
        ++at;
    }
    // Anything else up to the next dot is not part of the number.
    while (text[at] != '\0' && text[at] != '.')
        ++at;
    if (text[at] == '.')
        ++at;
    return value;
}
} // namespace

void SetSystemName(const char* name)
{
    s_SystemName = name != nullptr ? name : "";
}

const char* GetSystemName()
{
    return s_SystemName.c_str();
}

void SetSystemVersion(const char* version)
{
    s_SystemVersion = version != nullptr ? version : "";
}

const char* GetSystemVersion()
{
    return s_SystemVersion.c_str();
}

int CompareVersionTexts(const char* a, const char* b)
{
    if (a == nullptr)
        a = "";
    if (b == nullptr)
        b = "";
    size_t atA = 0, atB = 0;
    // A text that has run out keeps yielding 0: "8" against "8.0" compares 8 with 8, then 0 with
    // 0, and is equal; against "8.0.1" the third pair, 0 and 1, gives -1.
    while (a[atA] != '\0' || b[atB] != '\0')
    {
        const long partA = NextVersionComponent(a, atA);
        const long partB = NextVersionComponent(b, atB);
        if (partA != partB)
            return partA < partB ? -1 : 1;
    }
    return 0;
}

int CompareSystemVersion(const char* version)
{
    return CompareVersionTexts(s_SystemVersion.c_str(), version);
}

void SetUserInterfaceIdiom(int idiom)
{
    s_UserInterfaceIdiom = idiom;
}

int GetUserInterfaceIdiom()
{
    return s_UserInterfaceIdiom;
}
