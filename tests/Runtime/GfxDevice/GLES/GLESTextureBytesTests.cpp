#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GLES/GLESDeviceShared.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "tests/support/SimdLevels.h"

// The byte-moving upload conversions at every SIMD level: ARGB32 to RGBA32 over images shorter
// than one eight-pixel step, of whole steps and with tails; BGR24 to RGB24; nothing written past
// the image (and, with the sanitizers, nothing read past a source that ends with its last pixel).
TEST(GLESTextureBytes, PermutationsMoveEachPixelsBytes)
{
    simdtest::ForEachSimdLevel([](SimdLevel) {
        for (int width : {1, 7, 8, 9, 21})
        {
            SCOPED_TRACE(testing::Message() << width << " x 2 pixels");
            const int pixels = width * 2;
            std::vector<uint8_t> argb(size_t(pixels) * 4);
            for (size_t i = 0; i < argb.size(); i++)
                argb[i] = uint8_t(i * 37 + 11);
            std::vector<uint8_t> rgba(argb.size() + 4, 0xEE);
            ASSERT_TRUE(PermuteGLESTextureBytes(argb.data(), kTexFormatARGB32, width, 2, rgba.data(), kTexFormatRGBA32));
            for (int p = 0; p < pixels; p++)
            {
                const uint8_t* s = &argb[size_t(p) * 4];
                const uint8_t* d = &rgba[size_t(p) * 4];
                ASSERT_EQ((std::vector<uint8_t>{s[1], s[2], s[3], s[0]}), std::vector<uint8_t>(d, d + 4)) << "pixel " << p;
            }
            EXPECT_EQ(0xEE, rgba[argb.size()]);

            std::vector<uint8_t> bgr(size_t(pixels) * 3);
            for (size_t i = 0; i < bgr.size(); i++)
                bgr[i] = uint8_t(i * 53 + 5);
            std::vector<uint8_t> rgb(bgr.size() + 3, 0xEE);
            ASSERT_TRUE(PermuteGLESTextureBytes(bgr.data(), kTexFormatBGR24, width, 2, rgb.data(), kTexFormatRGB24));
            for (int p = 0; p < pixels; p++)
            {
                const uint8_t* s = &bgr[size_t(p) * 3];
                const uint8_t* d = &rgb[size_t(p) * 3];
                ASSERT_EQ((std::vector<uint8_t>{s[2], s[1], s[0]}), std::vector<uint8_t>(d, d + 3)) << "pixel " << p;
            }
            EXPECT_EQ(0xEE, rgb[bgr.size()]);
        }
        // Any other pair is left to the image code.
        uint8_t in[4] = {1, 2, 3, 4}, out[4] = {0, 0, 0, 0};
        EXPECT_FALSE(PermuteGLESTextureBytes(in, kTexFormatRGBA32, 1, 1, out, kTexFormatARGB32));
        EXPECT_EQ(0, out[0]);
    });
}
