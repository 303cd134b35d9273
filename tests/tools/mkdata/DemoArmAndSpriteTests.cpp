// The demo scene's skinned arm and sprite in the player's picture (OpenGL ES 3.0 device).
#include <gtest/gtest.h>
#include <vector>
#include "tests/tools/mkdata/DemoPlayerPicture.h"

namespace
{
TEST(DemoScene, ThePlayerDrawsTheBentArmAndTheSprite)
{
    DemoPlayerPicture picture;
    ASSERT_NO_FATAL_FAILURE(TakeDemoPlayerPicture("demo-arm", 30, 20, picture));
    auto colourAt = [&](int x, int y) {
        const uint8_t* p = picture.At(x, y);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> yellow = {255, 255, 0};
    // Orange (1, 0.5, 0): green 127 or 128 depending on rounding.
    auto isOrange = [&](int x, int y) {
        const std::vector<int> c = colourAt(x, y);
        return c[0] == 255 && (c[1] == 127 || c[1] == 128) && c[2] == 0;
    };
    // The arm hangs down from its elbow and its upper half points left (top row first).
    EXPECT_TRUE(isOrange(153, 295)) << "lower arm";
    EXPECT_TRUE(isOrange(105, 240)) << "upper arm, bent";
    EXPECT_FALSE(isOrange(153, 190)) << "where the unbent arm would reach";
    EXPECT_EQ(yellow, colourAt(320, 131)) << "sprite";
}
} // namespace
