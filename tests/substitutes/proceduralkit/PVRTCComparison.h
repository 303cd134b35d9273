#pragma once
// A PVRTC 4 bpp image decoded by the engine's software decoder, compared with the raw RGBA8 image
// it was encoded from: the mean and the largest difference over every channel byte.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "Runtime/Graphics/Image/TextureDecoder.h"
#include "Runtime/Graphics/TextureFormat.h"

inline void ExpectPVRTCCloseToRaw(const std::vector<uint8_t>& blocks, const std::vector<uint8_t>& expected, int size, double meanLimit,
                                  int worstLimit)
{
    std::vector<uint8_t> decoded(size_t(size) * size * 4);
    ASSERT_EQ(expected.size(), decoded.size());
    ASSERT_TRUE(DecompressTextureImage(kTexFormatPVRTC_RGBA4, size, size, blocks.data(), size, size, decoded.data()));
    double sum = 0;
    int worst = 0;
    for (size_t i = 0; i < decoded.size(); i++)
    {
        const int d = std::abs(int(decoded[i]) - int(expected[i]));
        sum += d;
        worst = std::max(worst, d);
    }
    EXPECT_LT(sum / double(decoded.size()), meanLimit);
    EXPECT_LT(worst, worstLimit);
}
