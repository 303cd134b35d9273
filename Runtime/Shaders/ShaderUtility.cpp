/*
 * Upper-cases ASCII text without using the locale, and maps a channel name to its number by
 * comparing the upper-cased name with a fixed list.
 */
#include "Runtime/Shaders/ShaderUtility.h"
#include <cstring>

EngineString ToUpperAscii(const char* text)
{
    EngineString result(text != nullptr ? text : "");
    for (char& c : result)
    {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return result;
}

int GetShaderChannelFromName(const char* name)
{
    // The position is the returned channel number, so the order must stay.
    static const char* const kChannelNames[] = {"VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TANGENT"};
    const EngineString upper = ToUpperAscii(name);
    for (int i = 0; i < int(sizeof(kChannelNames) / sizeof(kChannelNames[0])); ++i)
    {
        if (strcmp(upper.c_str(), kChannelNames[i]) == 0)
            return i;
    }
    return -1;
}
