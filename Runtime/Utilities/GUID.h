#pragma once
// A 128-bit globally unique identifier, held as four 32-bit words (the 16 bytes in order, each
// word little-endian). Used for unique temporary file names.
#include <cstdint>
#include <string>

struct GUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    bool operator==(const GUID& other) const = default;
};

// A fresh random (version 4) GUID from the system's random source. Should the source fail,
// the error is logged and the all-zero GUID comes back.
GUID GenerateGUID();

// 32 lowercase hexadecimal digits: the four words in order, each written from its least
// significant nibble to its most significant one.
std::string GUIDToString(const GUID& guid);
