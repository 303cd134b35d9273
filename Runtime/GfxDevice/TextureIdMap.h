#pragma once
// The process-wide map from texture ID to the device's native texture (a GL texture name,
// or a pointer to the Metal device's texture record): an open-addressing dense hash map
// with the integer hash the object registry uses. Built with the first device, kept to exit.
#include <cstdint>
#include <functional>
#include <sparsehash/dense_hash_map>
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Utilities/IntegerHash.h"

struct TextureIdHasher
{
    size_t operator()(uint64_t key) const { return JenkinsIntegerHash(static_cast<uint32_t>(key)); }
};

typedef google::dense_hash_map<uint64_t, uint64_t, TextureIdHasher, std::equal_to<uint64_t>,
                               STLAllocator<std::pair<const uint64_t, uint64_t>, kMemSTL>> TextureIdMapType;

namespace TextureIdMap
{
// Builds the map once (32 buckets at least, grow at load 0.5, shrink below 0.2).
void Initialize();
// Null until Initialize.
TextureIdMapType* Get();
// Inserts or replaces.
void Update(uint64_t textureID, uint64_t nativeTexture);
// The value registered for the ID, 0 when none.
uint64_t Query(uint64_t textureID);
// 1 when the ID was present.
size_t Remove(uint64_t textureID);
} // namespace TextureIdMap
