// The item windows as the player runs them on OpenGL ES 3.0 over the game's data, scripted with
// -input on the 640 x 480 screen: the item button at the top of the control column opens the
// item window (the arrow's and the talisman's buttons, each marking what is owned, and Close);
// the arrow from the free-play save (a single arrow, two uses, ghosts in the room) flies at once;
// from the items save (quiet room) Close lets the room go on, and the talisman shows its message
// on the window's own panel, closed once read. kyrel-savedump reads the uses left.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "tests/game/GameTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/PlayerProcess.h"

namespace itemwindowplayertest
{
namespace fs = std::filesystem;

// Where the taps land (-input's points, y down): the item button, the window's arrow, talisman
// and Close buttons, the message panel at the bottom.
constexpr int kItemButtonX = 600, kItemButtonY = 90;
constexpr int kArrowX = 220, kTalismanX = 420, kChoiceY = 210;
constexpr int kCloseX = 320, kCloseY = 335;
constexpr int kPanelX = 320, kPanelY = 405;

std::string Tap(int frame, int touch, int x, int y)
{
    const std::string at = " " + std::to_string(x) + " " + std::to_string(y) + "\n";
    return std::to_string(frame) + " touch " + std::to_string(touch) + " began" + at + std::to_string(frame + 1) + " touch " + std::to_string(touch) +
           " ended" + at;
}

class ItemWindowPlayer : public gametest::GameLive
{
protected:
    PlayerRunResult Run(const char* fixture, const std::string& input, int frames, const std::vector<std::pair<std::string, int>>& shots)
    {
        fs::copy_file(std::string(BuildFolder()) + "/game-fixtures/" + fixture + "/UserData.save", Folder() + "/UserData.save",
                      fs::copy_options::overwrite_existing);
        std::ofstream(Folder() + "/input.txt", std::ios::trunc) << input;
        std::string names, at;
        for (const auto& [name, frame] : shots)
        {
            names += " " + Folder() + "/" + name;
            at += " " + std::to_string(frame);
        }
        return RunPlayerProgram("-data " + std::string(BuildFolder()) + "/game -documents " + Folder() + " -api gles3 -fixedstep 0.02 -frames " +
                                std::to_string(frames) + " -input " + Folder() + "/input.txt -screenshot" + names + " -screenshotframe" + at);
    }
    std::vector<int> Pixel(const std::string& shot, int x, int y) { return gametest::ShotPixel(Folder() + "/" + shot, x, y); }
    // The window's buttons: the arrow's warm brown, the greyed-over talisman (none owned), the
    // talisman's pale yellow, Close's violet.
    bool Warm(const std::string& shot, int x, int y)
    {
        const std::vector<int> p = Pixel(shot, x, y);
        return p.size() == 3 && p[0] > 150 && p[1] > 100 && p[2] < 90;
    }
    bool Pale(const std::string& shot, int x, int y)
    {
        const std::vector<int> p = Pixel(shot, x, y);
        return p.size() == 3 && p[0] > 180 && p[1] > 170 && p[2] > 110 && p[2] < p[0];
    }
    bool Grey(const std::string& shot, int x, int y)
    {
        const std::vector<int> p = Pixel(shot, x, y);
        return p.size() == 3 && std::abs(p[0] - p[1]) < 20 && std::abs(p[1] - p[2]) < 20 && p[0] > 60 && p[0] < 130;
    }
    bool Violet(const std::string& shot, int x, int y)
    {
        const std::vector<int> p = Pixel(shot, x, y);
        return p.size() == 3 && p[2] > p[1] + 25 && p[0] > 60 && p[0] < 120;
    }
    // The message panel's dark backdrop, over the row of hearts.
    bool Backdrop(const std::string& shot, int x, int y)
    {
        const std::vector<int> p = Pixel(shot, x, y);
        return p.size() == 3 && p[0] + p[1] + p[2] < 90 && p[2] > p[1];
    }
    nlohmann::json Dump() { return gametest::SaveDump(Folder()); }
};

TEST_F(ItemWindowPlayer, TheArrowIsChosenAndFliesAtOnce)
{
    const PlayerRunResult run = Run("free-play", Tap(100, 1, kItemButtonX, kItemButtonY) + Tap(130, 2, kArrowX, kChoiceY), 170,
                                    {{"window.png", 120}, {"after.png", 160}});
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
    EXPECT_TRUE(Warm("window.png", kArrowX, 240)) << "the arrow's button";
    EXPECT_TRUE(Grey("window.png", kTalismanX, 250)) << "no talisman owned";
    EXPECT_TRUE(Violet("window.png", kCloseX + 60, kCloseY)) << "Close";
    EXPECT_NE(std::string::npos, run.output.find("ItemUseConfirmWindow: the arrow is launched")) << run.output;
    EXPECT_FALSE(Warm("after.png", kArrowX, 240)) << "the window is gone";
    EXPECT_FALSE(Violet("after.png", kCloseX + 60, kCloseY)) << "the window is gone";
    const nlohmann::json saved = Dump();
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(1, saved["hamayaSCount"]) << "one of the two uses spent";
}

TEST_F(ItemWindowPlayer, CloseLetsTheRoomGoOnAndTheTalismanShowsItsMessage)
{
    const std::string input = Tap(100, 1, kItemButtonX, kItemButtonY) + Tap(130, 2, kCloseX, kCloseY) + Tap(160, 3, kItemButtonX, kItemButtonY) +
                              Tap(190, 4, kTalismanX, kChoiceY) + Tap(240, 5, kPanelX, kPanelY) + Tap(270, 6, kPanelX, kPanelY);
    const PlayerRunResult run = Run("items-owned", input, 300, {{"closed.png", 150}, {"window.png", 180}, {"message.png", 230}, {"read.png", 295}});
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
    const std::string& out = run.output;
    // Close: the banner again (the room's events go on), then the second window.
    const size_t banner = out.find("Ads: banner shown", out.find("Ads: banner hidden"));
    EXPECT_NE(std::string::npos, banner) << out;
    EXPECT_FALSE(Violet("closed.png", kCloseX + 60, kCloseY)) << "closed";
    EXPECT_TRUE(Warm("window.png", kArrowX, 240)) << "the arrow pack's button";
    EXPECT_TRUE(Pale("window.png", kTalismanX, 250)) << "the talisman's button";
    // The talisman: its message on the window's panel (the bottom of the screen), the window
    // closed once it is read.
    EXPECT_NE(std::string::npos, out.find("ItemUseConfirmWindow: the talisman starts")) << out;
    EXPECT_FALSE(Pale("message.png", kTalismanX, 250)) << "the choice gave way to the message";
    EXPECT_TRUE(Backdrop("message.png", 500, 440)) << "the message panel";
    EXPECT_NE(std::string::npos, out.find("ItemUseConfirmWindow: read")) << out;
    EXPECT_FALSE(Backdrop("read.png", 500, 440)) << "the window and its panel are gone";
    const nlohmann::json saved = Dump();
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(0, saved["fudaSCount"]) << "the talisman's one use spent";
    EXPECT_EQ(5, saved["hamayaSCount"]);
}
} // namespace itemwindowplayertest
