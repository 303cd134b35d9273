/*
 * Hands out small indices for keyword names from one heap-allocated table. Create builds the table
 * on demand, seeds it with the built-in names, then finds or appends the requested one. Cleanup
 * frees it, so indices of other names hold only until then.
 */
#include "Runtime/Shaders/ShaderKeywords.h"
#include <cstring>
#include <map>
#include <string>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
struct KeywordLess
{
    bool operator()(const std::string& a, const std::string& b) const { return strcmp(a.c_str(), b.c_str()) < 0; }
};
typedef std::map<std::string, int, KeywordLess> KeywordTable;

KeywordTable* s_Keywords = nullptr;

// The position is the index: "SPOT" is 0 and "LIGHTMAP_ON" is 13. Reordering would change what the
// bits of a keyword mask mean.
const char* const kBuiltinKeywords[kBuiltinShaderKeywordCount] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE",
    "SHADOWS_OFF", "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE", "LIGHTMAP_OFF", "LIGHTMAP_ON",
    "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_ON", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "HDR_LIGHT_PREPASS_ON",
};

void RegisterBuiltinShaderKeywords(KeywordTable& table)
{
    for (int i = 0; i < kBuiltinShaderKeywordCount; ++i)
        table.emplace(kBuiltinKeywords[i], i);
}
} // namespace

int ShaderKeywordMap::Create(const char* keyword)
{
    if (s_Keywords == nullptr)
    {
        s_Keywords = KYREL_NEW(KeywordTable, kMemShader)();
        RegisterBuiltinShaderKeywords(*s_Keywords);
    }
    const char* text = keyword != nullptr ? keyword : "";
    KeywordTable::iterator it = s_Keywords->find(text);
    if (it != s_Keywords->end())
        return it->second;
    // A full table refuses the name; callers treat 64 as "no keyword", never as a bit.
    const int index = int(s_Keywords->size());
    if (index >= kMaxShaderKeywords)
        return kInvalidShaderKeyword;
    // Entries are not removed singly, so the size is the next free index: the first name after the
    // built-ins gets 19.
    s_Keywords->emplace(text, index);
    return index;
}

void ShaderKeywordMap::Cleanup()
{
    if (s_Keywords != nullptr)
    {
        KYREL_DELETE(s_Keywords, kMemShader);
        s_Keywords = nullptr;
    }
}

int ShaderKeywordMap::GetCount()
{
    return s_Keywords != nullptr ? int(s_Keywords->size()) : 0;
}
