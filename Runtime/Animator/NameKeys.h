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
// The shared table (the first of eight, built first) and the seven that advance a byte one to
// seven positions further, for callers that fold in several bytes they produce at a time:
// four bytes b0..b3 as state ^= b0 | b1 << 8 | b2 << 16 | b3 << 24, then
// state = t[3][state & 0xFF] ^ t[2][(state >> 8) & 0xFF] ^ t[1][(state >> 16) & 0xFF] ^ t[0][state >> 24]
// (eight with tables 7 to 4 for the first four bytes and 3 to 0 for the next).
const uint32_t (*GetCRC32SliceTables())[256];

constexpr int32_t kNameKeyCount = 103;
// The key of built-in name index (0 .. 102); 0 past the table. The first call builds it.
uint32_t GetNameKey(int32_t index);
// The built-in name, or null past the table.
const char* GetNameKeyName(int32_t index);
} // namespace stridex
