/*
 * Checks the 64-bit and 32-bit hashes in two ways: against fixed answers, and against slow
 * reference versions that build each word from single bytes and so do not depend on alignment or
 * byte order. The remaining tests cover the edges: empty and null input, every tail length, and a
 * negative length.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <string>
#include "Runtime/Utilities/MurmurHash.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Reference versions written the long way: words assembled byte by byte, the tail folded in
// one byte at a time.
uint64_t ReferenceHash64(const unsigned char* data, int length, uint64_t seed)
{
    const uint64_t m = 0xc6a4a7935bd1e995ULL;
    // The length goes into the starting state, so inputs that differ only in trailing zero bytes
    // start from different values.
    uint64_t h = seed ^ (uint64_t(length) * m);
    int words = length / 8;
    for (int w = 0; w < words; ++w)
    {
        uint64_t k = 0;
        // The first byte lands in the lowest bits: bytes 01 02 followed by six zeros give 0x0201.
        for (int b = 0; b < 8; ++b)
            k |= uint64_t(data[w * 8 + b]) << (8 * b);
        k *= m;
        k ^= k >> 47;
        k *= m;
        h ^= k;
        h *= m;
    }
    int tail = length % 8;
    // The multiply below belongs to the tail. Running it for a length that is a multiple of 8
    // would change the result.
    if (tail != 0)
    {
        for (int b = 0; b < tail; ++b)
            h ^= uint64_t(data[words * 8 + b]) << (8 * b);
        h *= m;
    }
    h ^= h >> 47;
    h *= m;
    h ^= h >> 47;
    return h;
}

uint32_t ReferenceMix(uint32_t h, uint32_t k)
{
    const uint32_t m = 0x5bd1e995;
    k *= m;
    k ^= k >> 24;
    k *= m;
    return (h * m) ^ k;
}

uint32_t ReferenceHash2A(const unsigned char* data, uint32_t length, uint32_t seed)
{
    uint32_t h = seed;
    uint32_t words = length / 4;
    for (uint32_t w = 0; w < words; ++w)
    {
        uint32_t k = 0;
        for (int b = 0; b < 4; ++b)
            k |= uint32_t(data[w * 4 + b]) << (8 * b);
        h = ReferenceMix(h, k);
    }
    // Unlike the 64-bit version, the tail word is mixed in even when it is empty, as t = 0, so
    // that step still multiplies h. The length follows as a word of its own rather than being part
    // of the starting state.
    uint32_t t = 0;
    for (uint32_t b = 0; b < length % 4; ++b)
        t |= uint32_t(data[words * 4 + b]) << (8 * b);
    h = ReferenceMix(h, t);
    h = ReferenceMix(h, length);
    h ^= h >> 13;
    h *= 0x5bd1e995;
    h ^= h >> 15;
    return h;
}
} // namespace

TEST(MurmurHashTest, KnownAnswers)
{
    struct Case
    {
        const char* text;
        uint64_t seed64;
        uint64_t hash64;
        uint32_t seed32;
        uint32_t hash32;
    };
    // With seed 0 and no input the state starts at 0, and every multiply, shift and xor keeps it
    // there, so both hashes are 0.
    const Case cases[] = {
        {"", 0, 0x0ULL, 0, 0x0u},
        {"", 0xdeadbeef186726feULL, 0xe2ef2636501701d7ULL, 0x9747b28c, 0xe37c4f59u},
        {"a", 0, 0x071717d2d36b6b11ULL, 0, 0x0803888bu},
        {"hello", 0xd00dd00d, 0x2b64057a10382248ULL, 0xd00dd00d, 0x43041ccbu},
        {"The quick brown fox jumps over the lazy dog", 0x9747b28c, 0x029a7747a564bd84ULL, 0x9747b28c, 0xe5809c92u},
        {"0123456789abcdefXYZ", 0xdeadbeef186726feULL, 0xa019b1495900921aULL, 0x9747b28c, 0xf50920d8u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        uint32_t length = uint32_t(strlen(c.text));
        EXPECT_EQ(c.hash64, MurmurHash64A(c.text, int32_t(length), c.seed64));
        EXPECT_EQ(c.hash32, MurmurHash2A(c.text, length, c.seed32));
    }
}

TEST(MurmurHashTest, MatchesReferenceForEveryTailLengthAndUnalignedStart)
{
    unsigned char buffer[80];
    // 37 is odd, so the values modulo 256 do not repeat within the 80 bytes, and reading from a
    // wrong position meets different data.
    for (int i = 0; i < 80; ++i)
        buffer[i] = (unsigned char)(i * 37 + 11);
    const uint64_t seeds64[] = {0, 0xdeadbeef186726feULL, 0xd00dd00d};
    const uint32_t seeds32[] = {0, 0x9747b28c, 0xd00dd00d};
    for (int offset = 0; offset < 3; ++offset)
    {
        // Lengths up to 40 cover no words to five whole 8-byte words with every tail from 0 to 7.
        // The furthest byte read is at 2 + 39 = 41, well inside the buffer.
        for (int length = 0; length <= 40; ++length)
        {
            const unsigned char* data = buffer + offset;
            for (int s = 0; s < 3; ++s)
            {
                ASSERT_EQ(ReferenceHash64(data, length, seeds64[s]), MurmurHash64A(data, length, seeds64[s]))
                    << "length " << length << " offset " << offset << " seed " << seeds64[s];
                ASSERT_EQ(ReferenceHash2A(data, uint32_t(length), seeds32[s]), MurmurHash2A(data, uint32_t(length), seeds32[s]))
                    << "length " << length << " offset " << offset << " seed " << seeds32[s];
            }
        }
    }
}

TEST(MurmurHashTest, EmptyInputDependsOnlyOnTheSeed)
{
    const char a = 'a';
    const char b = 'b';
    EXPECT_EQ(MurmurHash64A(&a, 0, 7), MurmurHash64A(&b, 0, 7));
    // With length 0 the pointer must not be read, so null is allowed.
    EXPECT_EQ(MurmurHash64A(&a, 0, 7), MurmurHash64A(nullptr, 0, 7));
    EXPECT_NE(MurmurHash64A(&a, 0, 7), MurmurHash64A(&a, 0, 8));
    EXPECT_EQ(MurmurHash2A(&a, 0, 7), MurmurHash2A(nullptr, 0, 7));
    EXPECT_NE(MurmurHash2A(&a, 0, 7), MurmurHash2A(&a, 0, 8));
}

TEST(MurmurHashTest, TailBytesAllCount)
{
    // Changing the last byte of each tail length changes the hash: the tail path reads it.
    for (int length = 1; length <= 15; ++length)
    {
        unsigned char data[16] = {};
        uint64_t before64 = MurmurHash64A(data, length, 1);
        uint32_t before32 = MurmurHash2A(data, uint32_t(length), 1);
        // At length 8 this byte ends a whole word for the 64-bit hash, and at 4, 8 and 12 for the
        // 32-bit one, so the word path is covered as well.
        data[length - 1] = 0x5a;
        EXPECT_NE(before64, MurmurHash64A(data, length, 1)) << length;
        EXPECT_NE(before32, MurmurHash2A(data, uint32_t(length), 1)) << length;
    }
}

TEST(MurmurHashTest, NegativeLengthIsReportedAndHashedAsEmpty)
{
    // The capture must exist before the hash calls, or the message would be missed.
    ConsoleCapture capture;
    const char text[] = "abc";
    EXPECT_EQ(MurmurHash64A(text, 0, 5), MurmurHash64A(text, -3, 5));
    EXPECT_TRUE(capture.Contains("MurmurHash64A: negative length")) << capture.Text();
}
