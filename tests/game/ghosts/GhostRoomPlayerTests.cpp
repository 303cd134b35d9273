// The room as the player runs it on OpenGL ES 3.0 over the data kyrel-mkdata writes, with a ghost
// left pending by the last room: the room start loads it as a first appearance from the game's
// prefabs, and 20 frames later its model shows in its colour, faded in to 0.65. Over the test data
// whose room brings only ghost 29, acting, its OMEN images cover the view.
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include "game/SaveFixtures.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

namespace ghostroomtest
{
namespace fs = std::filesystem;

class GhostRoomPlayer : public gametest::GameLive
{
protected:
    PlayerRunResult Run(const char* fixture, const std::string& shot, const std::string& more = "-frames 20")
    {
        if (fixture != nullptr)
            fs::copy_file(std::string(BuildFolder()) + "/game-fixtures/" + fixture + "/UserData.save", Folder() + "/UserData.save",
                          fs::copy_options::overwrite_existing);
        return RunPlayerProgram("-data " + std::string(BuildFolder()) + "/" + m_Data + " -documents " + Folder() + " -api gles3 -fixedstep 0.02 " +
                                more + " -screenshot " + Folder() + "/" + shot);
    }
    std::vector<int> Pixel(const std::string& shot, int x, int y) { return gametest::ShotPixel(Folder() + "/" + shot, x, y); }

    std::string m_Data = "game";
};

TEST_F(GhostRoomPlayer, ThePendingGhostComesBackFadedIn)
{
    const PlayerRunResult empty = Run("quiet-room", "empty.png");
    ASSERT_EQ(0, empty.exitCode) << empty.output;
    fs::remove(Folder() + "/UserData.save");
    const PlayerRunResult visited = Run("pending-ghost", "ghost.png");
    ASSERT_EQ(0, visited.exitCode) << visited.output;
    EXPECT_NE(std::string::npos, visited.output.find("Ghost: " + std::to_string(kPendingGhostFixtureId) + " arrives")) << visited.output;
    EXPECT_EQ(std::string::npos, visited.output.find("Exception")) << visited.output;
    // Ghost 2 stands at (0.34, 0, 3.97) before the room camera; its box's middle falls about
    // here on the 640 x 480 screen. Its colour, (1, 0.17, 0), lies over the room at 0.65.
    const int x = 351, y = 229;
    const std::vector<int> before = Pixel("empty.png", x, y);
    const std::vector<int> after = Pixel("ghost.png", x, y);
    ASSERT_EQ(3u, before.size());
    ASSERT_EQ(3u, after.size());
    const int ghost[3] = {255, 44, 0};
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(before[size_t(c)] + 0.65 * (ghost[c] - before[size_t(c)]), after[size_t(c)], 20.0)
            << "channel " << c << " before " << before[size_t(c)] << " after " << after[size_t(c)];
}
// Two taps at tap power 3 take the pending ghost 2's 5 hit points below 1: two frames after the
// banishing tap the room shows where it stood as it was without it.
TEST_F(GhostRoomPlayer, ABanishedGhostIsGoneWithinTwoFrames)
{
    const int x = 351, y = 229;
    const PlayerRunResult empty = Run("quiet-room", "empty.png");
    ASSERT_EQ(0, empty.exitCode) << empty.output;
    const std::string input = Folder() + "/taps.txt";
    // The release of the second tap at frame 27 clicks; the shot is two frames later.
    std::ofstream(input) << "20 touch 1 began 351 229\n21 touch 1 ended 351 229\n26 touch 1 began 351 229\n27 touch 1 ended 351 229\n";
    fs::remove(Folder() + "/UserData.save");
    const PlayerRunResult run = Run("pending-ghost", "gone.png", "-frames 40 -screenshotframe 29 -input " + input);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("UIMain: banish 2")) << run.output;
    const std::vector<int> before = Pixel("empty.png", x, y);
    const std::vector<int> after = Pixel("gone.png", x, y);
    ASSERT_EQ(3u, after.size());
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(before[size_t(c)], after[size_t(c)], 6) << "channel " << c;
}

// A tap on the left wall's back door swings it open with the tap's settings (speed 30, open
// 3 s): 3.5 s later it stands open across the view, its lit face where the dark wall was.
TEST_F(GhostRoomPlayer, ATappedDoorStandsOpen)
{
    const int tapX = 80, tapY = 230;
    const int sideX = 100, sideY = 200;
    const std::string input = Folder() + "/door.txt";
    std::ofstream(input) << "10 touch 1 began " << tapX << " " << tapY << "\n11 touch 1 ended " << tapX << " " << tapY << "\n";
    const PlayerRunResult closed = Run("quiet-room", "closed.png", "-frames 12");
    ASSERT_EQ(0, closed.exitCode) << closed.output;
    fs::remove(Folder() + "/UserData.save");
    // The click comes with the release at frame 11; 3.5 s of 0.02 s frames later.
    const PlayerRunResult open = Run("quiet-room", "open.png", "-frames 190 -screenshotframe 186 -input " + input);
    ASSERT_EQ(0, open.exitCode) << open.output;
    EXPECT_NE(std::string::npos, open.output.find("UIMain: tapped Door4")) << open.output;
    EXPECT_EQ(std::string::npos, open.output.find("Exception")) << open.output;
    const std::vector<int> before = Pixel("closed.png", sideX, sideY);
    const std::vector<int> after = Pixel("open.png", sideX, sideY);
    ASSERT_EQ(3u, before.size());
    ASSERT_EQ(3u, after.size());
    EXPECT_GT(after[0], before[0] + 30) << "closed " << before[0] << "," << before[1] << "," << before[2] << " open " << after[0] << "," << after[1] << "," << after[2];
}

// The pixels of the shot that show one of the colours over the first shot's pixel at an alpha of
// 0.35 or more (base + alpha (colour - base), each channel within 14), where the two differ enough
// to tell.
int PixelsOver(const std::string& first, const std::string& shot, const std::vector<std::array<int, 3>>& colours)
{
    int width = 0, height = 0, shotWidth = 0, shotHeight = 0;
    std::vector<uint8_t> base, over;
    EXPECT_TRUE(ReadPNGFile(first, width, height, base));
    EXPECT_TRUE(ReadPNGFile(shot, shotWidth, shotHeight, over));
    if (base.size() != over.size())
        return 0;
    int count = 0;
    for (size_t i = 0; i + 3 < base.size(); i += 4)
        for (const std::array<int, 3>& colour : colours)
        {
            double toward = 0.0, length = 0.0;
            for (size_t c = 0; c < 3; ++c)
            {
                toward += double(over[i + c] - base[i + c]) * double(colour[c] - base[i + c]);
                length += double(colour[c] - base[i + c]) * double(colour[c] - base[i + c]);
            }
            const double alpha = length > 0.0 ? toward / length : 0.0;
            bool fits = length >= 60.0 * 60.0 && alpha >= 0.35 && alpha <= 1.05;
            for (size_t c = 0; c < 3 && fits; ++c)
                fits = std::abs(double(base[i + c]) + alpha * double(colour[c] - base[i + c]) - double(over[i + c])) <= 14.0;
            if (fits)
            {
                ++count;
                break;
            }
        }
    return count;
}

// Ghost 29 comes as the room starts (frame 5) and starts action 9 at once: 1.4 s later its first
// three OMEN images (spawned at most 0.5 s apart, 240 x 160 points each, dark red or near black)
// stand at 0.6 alpha or more wherever they fell over the view.
TEST_F(GhostRoomPlayer, GhostTwentyNinesOmenImagesCoverTheView)
{
    m_Data = "game-ghost29";
    const std::string frames = "-frames 80 -screenshotframe 75";
    const PlayerRunResult quiet = Run("quiet-room", "quiet.png", frames);
    ASSERT_EQ(0, quiet.exitCode) << quiet.output;
    EXPECT_EQ(std::string::npos, quiet.output.find("OMEN image")) << quiet.output;
    fs::remove(Folder() + "/UserData.save");
    const PlayerRunResult omen = Run("acting-ghost", "omen.png", frames);
    ASSERT_EQ(0, omen.exitCode) << omen.output;
    EXPECT_NE(std::string::npos, omen.output.find("Ghost: " + std::to_string(kActingGhostFixtureId) + " starts individualAction9")) << omen.output;
    EXPECT_EQ(std::string::npos, omen.output.find("Exception")) << omen.output;
    size_t images = 0;
    for (size_t at = omen.output.find("Ghost: OMEN image"); at != std::string::npos; at = omen.output.find("Ghost: OMEN image", at + 1))
        ++images;
    EXPECT_GE(images, 3u);
    EXPECT_LE(images, 10u);
    // At least an eighth of one image's pixels in view, though most of three may lie off screen.
    const int covered = PixelsOver(Folder() + "/quiet.png", Folder() + "/omen.png", {{153, 0, 0}, {13, 13, 13}});
    EXPECT_GT(covered, 240 * 160 / 8) << covered << " pixels";
    // The quiet room's own shot shows none over itself.
    EXPECT_EQ(0, PixelsOver(Folder() + "/quiet.png", Folder() + "/quiet.png", {{153, 0, 0}, {13, 13, 13}}));
}
} // namespace ghostroomtest
