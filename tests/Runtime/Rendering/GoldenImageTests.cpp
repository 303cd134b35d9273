// The golden-image comparison the pixel suites share: tolerance, allowance, and what a failure
// leaves behind.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>
#include "tests/support/PNGTestSupport.h"

namespace
{
TEST(GoldenImage, ToleranceAllowanceAndWhatAFailureLeaves)
{
    std::vector<uint8_t> golden;
    ASSERT_TRUE(ReadPNGBottomUp(TestDataPath("LitCube.png"), 64, 64, golden));
    std::vector<uint8_t> wrongSize;
    EXPECT_FALSE(ReadPNGBottomUp(TestDataPath("LitCube.png"), 32, 64, wrongSize));

    // 3/255 off everywhere passes; 20 pixels (0.5% of 4,096, rounded down) further off pass too.
    std::vector<uint8_t> image = golden;
    for (size_t i = 0; i < image.size(); i += 4)
        image[i] = uint8_t(image[i] < 128 ? image[i] + 3 : image[i] - 3);
    for (int x = 0; x < 20; x++)
        PixelAt(image, x, 0)[1] ^= 0x80;
    ExpectMatchesGolden("LitCube.png", image);
    EXPECT_EQ(20, CompareImages(image, golden, 64, 3).off);

    // One more fails, naming the worst pixel first (bottom-up rows) and writing the image drawn.
    PixelAt(image, 5, 7)[2] ^= 0xFF;
    const ImageDifference difference = CompareImages(image, golden, 64, 3);
    EXPECT_EQ(21, difference.off);
    EXPECT_EQ(255, difference.worst);
    EXPECT_EQ(0u, difference.worstPixels.find("5,7: ")) << difference.worstPixels;
    std::remove("LitCube-actual.png");
    EXPECT_NONFATAL_FAILURE(ExpectMatchesGolden("LitCube.png", image), "21 pixels more than 3/255 off (at most 20 may be); worst 255 at 5,7");
    std::vector<uint8_t> written;
    EXPECT_TRUE(ReadPNGBottomUp("LitCube-actual.png", 64, 64, written));
    EXPECT_EQ(image, written);
    std::remove("LitCube-actual.png");

    // Images of different sizes differ in every pixel one of them lacks.
    EXPECT_EQ(64 * 64, CompareImages(std::vector<uint8_t>(), golden, 64, 3).off);
}
} // namespace
