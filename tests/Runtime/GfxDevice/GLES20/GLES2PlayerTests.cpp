// kyrel-player with -api gles2: the cleared frame of the headless display as a PNG.
#include <gtest/gtest.h>
#include <cstdio>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>
#include "tests/support/PlayerProcess.h"

TEST(GLES2Player, WritesTheClearedFrame)
{
    const std::string path = "/tmp/kyrel_gles2_" + std::to_string(getpid()) + "_out.png";
    PlayerRunResult result = RunPlayerProgram("-api gles2 -frames 2 -screenshot " + path);
    ASSERT_EQ(0, result.exitCode) << result.output;
    EXPECT_NE(result.output.find("Creating OpenGLES2.0 graphics device"), std::string::npos) << result.output;
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    EXPECT_EQ(640u, image.width);
    EXPECT_EQ(480u, image.height);
    png_image_free(&image);
    // The bundled demo scene's camera clears over the host's clear to its background
    // (0.2, 0.4, 0.6, 1), first and last pixel alike.
    for (size_t at : {size_t(0), rgba.size() - 4})
    {
        EXPECT_EQ(51, rgba[at + 0]);
        EXPECT_EQ(102, rgba[at + 1]);
        EXPECT_EQ(153, rgba[at + 2]);
        EXPECT_EQ(255, rgba[at + 3]);
    }
    std::remove(path.c_str());
}
