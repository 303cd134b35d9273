#pragma once
// Transform paths and nested field names hashed incrementally over the shared CRC-32 table
// (NameKeys.h): a walk continues its parent's running state with the separator and the child's
// name instead of hashing whole paths again.
#include <cstddef>
#include <cstdint>

// The running state of an empty path; a walk starts its root here (whose path hash is 0).
const uint32_t kPathHashStart = 0xFFFFFFFFu;

inline uint32_t FinishPathHash(uint32_t running)
{
    return ~running;
}

// A path step: the name alone while the running state is still the start state, else "/" and
// the name. The result is the unfinished state.
uint32_t AppendPathHash(uint32_t running, const char* name);
uint32_t AppendPathHash(uint32_t running, const char* name, size_t length);
// The same with "." for nested serialized field names.
uint32_t AppendFieldHash(uint32_t running, const char* name);
