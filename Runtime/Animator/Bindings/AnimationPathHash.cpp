/*
 * Extends a running CRC-32 by one name at a time: from the start state, appending "a" and then "b"
 * as path steps gives the same state as hashing "a/b" in one go.
 */
#include "Runtime/Animator/Bindings/AnimationPathHash.h"
#include <cstring>
#include "Runtime/Animator/NameKeys.h"

namespace
{
uint32_t AppendSeparatedHash(uint32_t running, char separator, const char* name, size_t length)
{
    if (running != kPathHashStart)
        running = stridex::UpdateCRC32(running, &separator, 1);
    return stridex::UpdateCRC32(running, name, length);
}
} // namespace

uint32_t AppendPathHash(uint32_t running, const char* name, size_t length)
{
    return AppendSeparatedHash(running, '/', name, length);
}

uint32_t AppendPathHash(uint32_t running, const char* name)
{
    // A null name counts as empty, which keeps strlen from receiving null.
    return AppendPathHash(running, name, name != nullptr ? std::strlen(name) : 0);
}

uint32_t AppendFieldHash(uint32_t running, const char* name)
{
    return AppendSeparatedHash(running, '.', name, name != nullptr ? std::strlen(name) : 0);
}
