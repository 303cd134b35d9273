#pragma once
// The CRC-32 (the common reflected IEEE form) that names animated values: transform paths,
// attributes, parameters, states and skeleton nodes. One shared 256-entry table; hashes are
// built incrementally so a hierarchy walk continues its parent's running state instead of
// hashing whole paths again.
#include <cstddef>
#include <cstdint>

// The running state of an empty text; a path walk starts every root here.
const uint32_t kPathHashStart = 0xFFFFFFFFu;

// Builds the table (idempotent; also done on first use).
void InitializeCRC32Table();
const uint32_t* GetCRC32Table();

// Continues a running CRC state with the bytes.
uint32_t UpdateCRC32(uint32_t running, const char* bytes, size_t length);
// The finished CRC-32 of a text.
uint32_t ComputeCRC32(const char* text);
uint32_t ComputeCRC32(const char* bytes, size_t length);
inline uint32_t FinishPathHash(uint32_t running)
{
    return ~running;
}

// A path step: the name alone while the running state is still the start state, else "/" and
// the name. The result is the unfinished state; FinishPathHash gives the path's hash.
uint32_t AppendPathHash(uint32_t running, const char* name);
uint32_t AppendPathHash(uint32_t running, const char* name, size_t length);
// The same with "." for nested serialized field names.
uint32_t AppendFieldHash(uint32_t running, const char* name);
