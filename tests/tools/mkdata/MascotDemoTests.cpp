// The mascot demo's folder (kyrel-mkdata --demo mascot, written by the build beside the bundled
// data) played by the player: the mascot stands in the middle of the camera's standard view,
// the key-help box at the top right over the sky, and the level loader's buttons load the
// folder's other levels from their own files.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"
#include "tests/tools/mkdata/DemoDataFolders.h"
#include "tests/tools/mkdata/DemoPlayerPicture.h"

namespace
{
// The mascot's lit orange, in light or shade: red well above green, green well above blue.
bool MascotOrange(const uint8_t* p) { return p[0] > 100 && p[0] * 10 > p[1] * 13 && p[1] > p[2] * 2; }

// Runs the mascot folder for 120 frames (input from the file given, if any) and reads the last frame.
void TakeMascotPicture(const std::string& input, DemoPlayerPicture& picture)
{
    const std::string shot = "/tmp/kyrel-mascot-" + std::to_string(getpid()) + ".png";
    const PlayerRunResult run = RunPlayerProgram("-data " + DemoDataFolder("mascot-demo") + " -api gles3 -frames 120" +
                                                 (input.empty() ? "" : " -input " + input) + " -screenshot " + shot);
    picture.output = run.output;
    const bool read = ReadPNGFile(shot, picture.width, picture.height, picture.rgba);
    remove(shot.c_str());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(CountOccurrences(run.output, "Exception"), 0) << run.output;
    ASSERT_TRUE(read);
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 480);
}

int CountMascotPixels(const DemoPlayerPicture& picture, int left, int top, int right, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            count += MascotOrange(picture.At(x, y)) ? 1 : 0;
    return count;
}

TEST(MascotDemo, TheMascotStandsInTheMiddleAndTheKeyHelpBoxLiesAtTheTopRight)
{
    DemoPlayerPicture picture;
    ASSERT_NO_FATAL_FAILURE(TakeMascotPicture("", picture));
    // The mascot (about 110 x 230 pixels of parts) around the middle; nothing of it at the sides.
    // A mascot that fell over, sank through the floor or lost its parts leaves floor and sky there.
    EXPECT_GT(CountMascotPixels(picture, 240, 100, 400, 400), 7000) << picture.output;
    EXPECT_EQ(CountMascotPixels(picture, 0, 170, 200, 480) + CountMascotPixels(picture, 440, 170, 640, 480), 0);

    // The key-help box: the skin's dark box over most of its 250 x 150 rectangle at the top right,
    // with its title's and lines' light glyphs; the sky beside it.
    int dark = 0, glyph = 0;
    for (int y = 12; y < 158; ++y)
        for (int x = 382; x < 628; ++x)
        {
            const uint8_t* p = picture.At(x, y);
            dark += p[0] < 70 && p[1] < 75 && p[2] < 85 ? 1 : 0;
            glyph += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
        }
    EXPECT_GT(dark, 246 * 146 * 6 / 10);
    EXPECT_GT(glyph, 1000);
    const uint8_t* sky = picture.At(370, 80);
    EXPECT_GT(sky[2], 150);
    EXPECT_GT(sky[2], sky[0] + 40);
}

// The level loader's buttons (its panel at the bottom left, in the view's points): next goes on
// to the folder's second level, the particle tester; back from the first goes round to the last,
// the creature viewer. Each is unloaded and loaded from its own file.
TEST(MascotDemo, TheLevelLoadersButtonsLoadTheFoldersOtherLevelsFromTheirFiles)
{
    auto count = [](const DemoPlayerPicture& picture, int left, int top, int right, int bottom, bool (*match)(const uint8_t*)) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                n += match(picture.At(x, y)) ? 1 : 0;
        return n;
    };
    auto light = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    const struct
    {
        int y;
        const char* level;
    } buttons[] = {{420, "next: the particle tester"}, {450, "back: the creature viewer"}};
    for (const auto& button : buttons)
    {
        const std::string input = "/tmp/kyrel-mascot-next-" + std::to_string(getpid()) + ".txt";
        FILE* file = fopen(input.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fprintf(file, "10 touch 1 began 60 %d\n11 touch 1 ended 60 %d\n", button.y, button.y);
        fclose(file);
        DemoPlayerPicture picture;
        TakeMascotPicture(input, picture);
        remove(input.c_str());
        ASSERT_FALSE(HasFatalFailure()) << button.level;
        EXPECT_EQ(CountOccurrences(picture.output, "UnloadTime"), 1) << picture.output;
        EXPECT_EQ(CountOccurrences(picture.output, "couldn't be loaded"), 0) << picture.output;
        EXPECT_EQ(CountMascotPixels(picture, 240, 100, 400, 400), 0) << button.level;
        if (button.y == 420)
        {
            // The tester's three category toggles at the top left; the kit cube, its mesh made
            // again as the level woke, right of the middle.
            EXPECT_GT(count(picture, 8, 4, 246, 22, light), 150);
            EXPECT_GT(count(picture, 395, 250, 455, 300, [](const uint8_t* p) { return p[0] > 120 && p[0] == p[1] && p[1] == p[2]; }), 500);
        }
        else
        {
            // The property window's pickers down the left (the swatch's white top rows), the
            // creature's procedural checker of red and blue in the middle, its buttons at the right.
            EXPECT_GT(count(picture, 20, 90, 165, 270, light), 500);
            EXPECT_GT(count(picture, 260, 220, 380, 340, [](const uint8_t* p) { return p[0] > 180 && p[1] < 90 && p[2] < 70; }), 1500);
            EXPECT_GT(count(picture, 260, 220, 380, 340, [](const uint8_t* p) { return p[2] > 170 && p[0] < 70 && p[1] < 110; }), 1500);
            EXPECT_GT(count(picture, 490, 20, 630, 135, light), 200);
        }
    }
}
} // namespace
