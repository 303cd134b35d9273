#pragma once
// Names are keyed by the standard CRC-32 of their UTF-8 bytes (the value zlib's crc32 gives),
// through one shared table, and the runtime's built-in value names have their keys ready.
#include <cstddef>
#include <cstdint>

namespace stridex
{
// Builds the shared lookup table; safe to call again and from several threads.
void InitializeCRC32Table();
uint32_t ComputeCRC32(const void* bytes, size_t size);
uint32_t ComputeCRC32(const char* text);
// Continues an unfinished CRC state (0xFFFFFFFF for nothing yet) with the bytes; the CRC is
// the complement of the final state.
uint32_t UpdateCRC32(uint32_t running, const void* bytes, size_t size);
// The shared table itself (built first), for callers that feed bytes they produce one by one.
const uint32_t* GetCRC32Table();

constexpr int32_t kNameKeyCount = 103;
// The key of built-in name index (0 .. 102); 0 past the table. The first call builds it.
uint32_t GetNameKey(int32_t index);
// The built-in name, or null past the table.
const char* GetNameKeyName(int32_t index);
} // namespace stridex
