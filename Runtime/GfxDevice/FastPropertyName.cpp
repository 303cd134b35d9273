/*
 * Turns shader property names into integer IDs and back through one process-wide map and the
 * built-in parameter tables. Init looks the text up in the map and, when it is new, lets
 * ClassifyNewName pick a built-in row or the next ordinary number, then stores a private copy of
 * the text. Built-in names land in the map too, so the hash search and the count cover them.
 * GetName reads built-in IDs from their tables and searches the map for the rest. Cleanup frees
 * the copies, so a text returned for an ordinary ID must not be used after it.
 */
#include "Runtime/GfxDevice/FastPropertyName.h"
#include <cstring>
#include <map>
#include <zlib.h>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Memory/STLAllocator.h"

const char* const kUnknownPropertyNameText = "<noninit>";

namespace
{
// Compares characters; the default order for const char* keys would compare addresses and miss
// equal text held in another buffer.
struct PropertyNameLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Every interned name, keyed by a private copy of its text, in byte-wise text order.
typedef std::map<const char*, int32_t, PropertyNameLess,
                 STLAllocator<std::pair<const char* const, int32_t>, kMemShader>> PropertyNameMap;

PropertyNameMap* s_PropertyNameMap = nullptr;
int32_t s_OrdinaryNameCounter = 0;

// The first table that knows the name wins, and only a name found in none of them uses up a
// number: matrix row 5 gives 0x80000005 and leaves the counter alone.
int32_t ClassifyNewName(const char* name)
{
    int index;
    if (FindBuiltinVectorParam(name, index))
        return kPropertyNameBuiltinVector | index;
    if (FindBuiltinMatrixParam(name, index))
        return kPropertyNameBuiltinMatrix | index;
    if (FindBuiltinTexEnvParam(name, index))
        return kPropertyNameBuiltinTexEnv | index;
    return s_OrdinaryNameCounter++;
}

const char* OrUnknown(const char* name)
{
    return name != nullptr ? name : kUnknownPropertyNameText;
}
} // namespace

int32_t FastPropertyName::Init(const char* name)
{
    if (s_PropertyNameMap == nullptr)
    {
        // The built-in lookups must be ready before ClassifyNewName runs below.
        InitializeBuiltinShaderParamNames();
        s_PropertyNameMap = KYREL_NEW(PropertyNameMap, kMemShader)();
    }
    // Null shares the ID of the empty text; strcmp could not take it.
    if (name == nullptr)
        name = "";

    PropertyNameMap::iterator found = s_PropertyNameMap->find(name);
    if (found != s_PropertyNameMap->end())
    {
        index = found->second;
        return index;
    }

    int32_t id = ClassifyNewName(name);
    size_t length = std::strlen(name);
    char* copy = static_cast<char*>(KYREL_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, name, length + 1);
    s_PropertyNameMap->insert(std::make_pair(static_cast<const char*>(copy), id));
    index = id;
    return id;
}

const char* FastPropertyName::GetName(int32_t id)
{
    // Tested first because -1 has both top bits set and would pass for a built-in texture row
    // below.
    if (id == kPropertyNameNone)
        return kUnknownPropertyNameText;
    // A built-in row past its table is no name (never read past the table).
    int row = id & kPropertyNameIndexMask;
    switch (id & kPropertyNameBuiltinMask)
    {
    case kPropertyNameBuiltinMatrix: return OrUnknown(GetBuiltinMatrixName(row));
    case kPropertyNameBuiltinTexEnv: return OrUnknown(GetBuiltinTexEnvName(row));
    case kPropertyNameBuiltinVector: return OrUnknown(GetBuiltinVectorName(row));
    default: break;
    }
    if (s_PropertyNameMap == nullptr)
        return kUnknownPropertyNameText;
    // The map is ordered by text, so finding an ID means walking the entries.
    for (const PropertyNameMap::value_type& entry : *s_PropertyNameMap)
    {
        if (entry.second == id)
            return entry.first;
    }
    return kUnknownPropertyNameText;
}

void FastPropertyName::Cleanup()
{
    if (s_PropertyNameMap != nullptr)
    {
        for (PropertyNameMap::value_type& entry : *s_PropertyNameMap)
            KYREL_FREE(kMemShader, const_cast<char*>(entry.first));
        KYREL_DELETE(s_PropertyNameMap, kMemShader);
    }
    CleanupBuiltinShaderParamNames();
}

uint32_t HashPropertyName(const char* name)
{
    size_t length = std::strlen(name);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(name), length);
    // The mask clears the top four bits: the text 123456789 has CRC 0xCBF43926 and hashes to
    // 0x0BF43926.
    return static_cast<uint32_t>(crc) & 0x0FFFFFFFu;
}

int32_t FindPropertyNameByHash(uint32_t hash)
{
    if (s_PropertyNameMap == nullptr)
        return kPropertyNameNone;
    int32_t result = kPropertyNameNone;
    // No hash is stored, so a search hashes the names afresh; leaving the loop at the first hit
    // would change which of two colliding names wins.
    for (const PropertyNameMap::value_type& entry : *s_PropertyNameMap)
    {
        if (HashPropertyName(entry.first) == hash)
            result = entry.second;
    }
    return result;
}

int GetPropertyNameCount()
{
    return s_PropertyNameMap != nullptr ? static_cast<int>(s_PropertyNameMap->size()) : 0;
}
