/*
 * Interns tag texts as integer identifiers and turns tags into queue numbers and light modes.
 * GetShaderTagID finds or adds a text in one shared table, GetShaderTagName searches that table
 * the other way round, and the fixed-tag getters remember their identifiers per table generation.
 * ParseRenderQueue works on plain text without the table, while ComputePassLightMode finds fixed
 * names in a tag map and compares the texts behind their values. CleanupShaderTags invalidates
 * identifiers held elsewhere, so tag maps built earlier must not be used after it.
 */
#include "Runtime/Shaders/ShaderTags.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Shaders/ShaderUtility.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
struct TagTextLess
{
    bool operator()(const EngineString& a, const EngineString& b) const { return StrICmp(a.c_str(), b.c_str()) < 0; }
};
typedef std::map<EngineString, int, TagTextLess> TagTable;

TagTable& GetTagTable()
{
    static TagTable table;
    return table;
}

// Bumped by every clean-up, so that the cached fixed tags intern again into the new table.
int s_TagTableGeneration = 0;

struct CachedTag
{
    // Differs from the starting s_TagTableGeneration of 0, so the first Get interns the text.
    int generation = -1;
    int id = -1;

    int Get(const char* text)
    {
        if (generation != s_TagTableGeneration)
        {
            id = GetShaderTagID(text);
            generation = s_TagTableGeneration;
        }
        return id;
    }
};

struct NamedQueue
{
    const char* name;
    int queue;
};
// No name here is the start of another, so at most one entry can match a text.
const NamedQueue kNamedQueues[] = {
    {"BACKGROUND", kBackgroundRenderQueue},
    {"GEOMETRY", kGeometryRenderQueue},
    {"ALPHATEST", kAlphaTestRenderQueue},
    {"TRANSPARENT", kTransparentRenderQueue},
    {"OVERLAY", kOverlayRenderQueue},
};

// Indexed by LightMode, so the order must follow that enum: "FORWARDBASE" is 4.
const char* const kLightModeNames[kLightModeCount] = {
    "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE",
    "FORWARDADD", "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR",
};
} // namespace

int GetShaderTagID(const char* text)
{
    TagTable& table = GetTagTable();
    EngineString key(text != nullptr ? text : "");
    TagTable::iterator it = table.find(key);
    if (it != table.end())
        return it->second;
    // Entries leave the table only all together, so its size is the next unused identifier.
    const int id = int(table.size());
    table.emplace(key, id);
    return id;
}

EngineString GetShaderTagName(int id)
{
    // The table is sorted by text, so finding an identifier takes a walk over the entries.
    for (const TagTable::value_type& entry : GetTagTable())
    {
        if (entry.second == id)
            return entry.first;
    }
    return EngineString("<unknown tag>");
}

void CleanupShaderTags()
{
    TagTable().swap(GetTagTable());
    ++s_TagTableGeneration;
}

int GetShaderTagQueueID() { static CachedTag tag; return tag.Get("QUEUE"); }
int GetShaderTagIgnoreProjectorID() { static CachedTag tag; return tag.Get("IGNOREPROJECTOR"); }
int GetShaderTagTrueID() { static CachedTag tag; return tag.Get("true"); }
int GetShaderTagLightModeID() { static CachedTag tag; return tag.Get("LIGHTMODE"); }
int GetShaderTagRequireOptionsID() { static CachedTag tag; return tag.Get("REQUIREOPTIONS"); }

bool ParseRenderQueue(const char* text, int* queue)
{
    const EngineString upper = ToUpperAscii(text);
    for (const NamedQueue& named : kNamedQueues)
    {
        const size_t nameLength = strlen(named.name);
        if (upper.size() < nameLength || upper.compare(0, nameLength, named.name) != 0)
            continue;
        if (upper.size() == nameLength)
        {
            *queue = named.queue;
            return true;
        }
        // strtol reads the offset behind the name: "Transparent-10" leaves "-10" and gives 2990.
        // Spaces before the sign are accepted, and text after the digits is ignored.
        const char* rest = upper.c_str() + nameLength;
        char* end = nullptr;
        // errno must be cleared first, because strtol sets it on overflow but does not reset it on
        // success.
        errno = 0;
        const long offset = strtol(rest, &end, 10);
        // No digits after the name, as in "GeometryX", means that this is not a queue text.
        if (end == rest)
            continue;
        // The offset is the author's; a sum beyond 32 bits is clamped rather than wrapped.
        long long sum = (long long)named.queue + (long long)offset;
        const bool outOfRange = errno == ERANGE || sum > INT_MAX || sum < INT_MIN;
        if (sum > INT_MAX || (errno == ERANGE && offset > 0))
            sum = INT_MAX;
        else if (sum < INT_MIN || (errno == ERANGE && offset < 0))
            sum = INT_MIN;
        if (outOfRange)
        {
            ReportMessage(FormatString("Render queue out of range: '%s' (clamped to %d)", text, int(sum)).c_str(),
                          0, "", __LINE__, kLogModeError);
        }
        *queue = int(sum);
        return true;
    }
    return false;
}

int ComputePassLightMode(const ShaderTagMap& tags, bool fixedFunctionLighting, uint32_t* lightModeWord)
{
    int lightMode = fixedFunctionLighting ? kLightModeVertex : kLightModeAlways;
    ShaderTagMap::const_iterator modeTag = tags.find(GetShaderTagLightModeID());
    if (modeTag != tags.end())
    {
        const EngineString value = GetShaderTagName(modeTag->second);
        lightMode = -1;
        for (int i = 0; i < kLightModeCount; ++i)
        {
            if (StrICmp(value.c_str(), kLightModeNames[i]) == 0)
            {
                lightMode = i;
                break;
            }
        }
        if (lightMode < 0)
        {
            ReportMessage((EngineString("Invalid lightMode: ") + value).c_str(), 0, "", 507, kLogModeError);
            lightMode = kLightModeAlways;
        }
    }
    uint32_t softVegetation = 0;
    ShaderTagMap::const_iterator options = tags.find(GetShaderTagRequireOptionsID());
    if (options != tags.end())
    {
        const EngineString value = ToUpperAscii(GetShaderTagName(options->second).c_str());
        // A substring test, so the option is also found among others in the same value.
        if (value.find("SOFTVEGETATION") != EngineString::npos)
            softVegetation = kLightModeWordSoftVegetation;
    }
    // The mode sits in the upper half: ForwardBase with soft vegetation gives (4 << 16) | 1 =
    // 0x40001.
    if (lightModeWord != nullptr)
        *lightModeWord = (uint32_t(lightMode) << 16) | softVegetation;
    return lightMode;
}
