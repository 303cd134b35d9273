/*
 * Makes random 128-bit identifiers and writes them as text. GenerateGUID collects 16 random bytes,
 * stamps the version and variant bits and packs the bytes into four words, which GUIDToString
 * turns into digits.
 */
#include "Runtime/Utilities/GUID.h"
#include <sys/random.h>
#include <cerrno>
#include "Runtime/Log/LogAssert.h"

GUID GenerateGUID()
{
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof(bytes))
    {
        // getrandom may return fewer bytes than asked or be interrupted by a signal, so each round
        // asks only for what is still missing.
        ssize_t got = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            ReportMessage("GenerateGUID: the system random source failed", errno, "", __LINE__, kLogModeError);
            return GUID();
        }
        filled += size_t(got);
    }

    // Version 4 (random) in the high nibble of byte 6, variant 10xx in the top bits of byte 8.
    bytes[6] = (unsigned char)((bytes[6] & 0x0f) | 0x40);
    bytes[8] = (unsigned char)((bytes[8] & 0x3f) | 0x80);

    GUID guid;
    for (int w = 0; w < 4; ++w)
    {
        const unsigned char* p = bytes + w * 4;
        guid.data[w] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    return guid;
}

std::string GUIDToString(const GUID& guid)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int w = 0; w < 4; ++w)
    {
        uint32_t word = guid.data[w];
        // The lowest nibble is written first: the word 0x12345678 becomes the text 87654321.
        for (int nibble = 0; nibble < 8; ++nibble)
            text[size_t(w * 8 + nibble)] = kDigits[(word >> (nibble * 4)) & 0xf];
    }
    return text;
}
