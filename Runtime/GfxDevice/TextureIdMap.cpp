/*
 * Keeps one process-wide hash map from texture IDs to native textures behind a few free functions.
 * Update builds the map on demand, while Query and Remove treat a missing map as an empty one.
 * Nothing here locks, so callers must keep concurrent access apart.
 */
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
TextureIdMapType* s_TextureIdMap = nullptr;
// The two largest 64-bit values are reserved as markers, so neither may be used as a texture ID.
const uint64_t kTextureIdMapEmptyKey = uint64_t(-1);
const uint64_t kTextureIdMapDeletedKey = uint64_t(-2);
} // namespace

void TextureIdMap::Initialize()
{
    if (s_TextureIdMap != nullptr)
        return;
    // Lives to the end of the process: devices come and go, the textures' IDs stay.
    TextureIdMapType* map = new TextureIdMapType(32);
    map->set_empty_key(kTextureIdMapEmptyKey);
    map->set_deleted_key(kTextureIdMapDeletedKey);
    map->set_resizing_parameters(0.2f, 0.5f);
    s_TextureIdMap = map;
}

TextureIdMapType* TextureIdMap::Get()
{
    return s_TextureIdMap;
}

void TextureIdMap::Update(uint64_t textureID, uint64_t nativeTexture)
{
    Initialize();
    (*s_TextureIdMap)[textureID] = nativeTexture;
}

uint64_t TextureIdMap::Query(uint64_t textureID)
{
    if (s_TextureIdMap == nullptr)
        return 0;
    TextureIdMapType::const_iterator it = s_TextureIdMap->find(textureID);
    return it != s_TextureIdMap->end() ? it->second : 0;
}

size_t TextureIdMap::Remove(uint64_t textureID)
{
    if (s_TextureIdMap == nullptr)
        return 0;
    return s_TextureIdMap->erase(textureID);
}
