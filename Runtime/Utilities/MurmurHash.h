#pragma once
// The published MurmurHash2 64-bit (MurmurHash64A) and incremental 32-bit (MurmurHash2A)
// byte-string hashes. They serve hash tables and cache keys only; the caller picks the seed.
#include <cstdint>

// A negative length is refused with an error and hashed as the empty input.
uint64_t MurmurHash64A(const void* bytes, int32_t length, uint64_t seed);
uint32_t MurmurHash2A(const void* bytes, uint32_t length, uint32_t seed);
