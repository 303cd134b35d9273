// The room's other screens as the player runs them on OpenGL ES 3.0 over the game's data, from
// the screens fixture (free play in a quiet room, ghosts 1, 2 and 7 met, 50 points), scripted
// with -input: the dictionary button behind the curtain, page 1, a flick to page 2, the detail of
// ghost 7 and the detail's ghost tab back to page 2; the back button to the room, the exchange
// button, arrow 1 and Yes; the header's back button into the room. kyrel-savedump reads what the
// exchange saved.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "game/SaveFixtures.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

namespace screensplayertest
{
namespace fs = std::filesystem;

// Where the taps land on the 640 x 480 screen (-input's points, y down): the room's control
// column at the right edge, the flick across the middle, slot 7 (the first slot of page 2, where
// slot 1 lies on page 1), the detail's ghost tab, the back button, the exchange button, exchange
// arrow 1 and its Yes, the back button.
const char* const kScreensInput = "10 touch 1 began 600 154\n11 touch 1 ended 600 154\n"
                                  "130 touch 2 began 450 300\n131 touch 2 moved 420 300\n132 touch 2 moved 390 300\n133 touch 2 ended 390 300\n"
                                  "190 touch 3 began 171 205\n191 touch 3 ended 171 205\n"
                                  "210 touch 4 began 110 40\n211 touch 4 ended 110 40\n"
                                  "230 touch 5 began 40 90\n231 touch 5 ended 40 90\n"
                                  "340 touch 6 began 600 218\n341 touch 6 ended 600 218\n"
                                  "450 touch 7 began 70 240\n451 touch 7 ended 70 240\n"
                                  "460 touch 8 began 240 360\n461 touch 8 ended 240 360\n"
                                  "480 touch 9 began 40 90\n481 touch 9 ended 40 90\n";
// Screen shots: page 1 once open, the detail view, page 2 after the ghost tab; the run goes on
// past the return to the room (its curtain open by frame 580) for five seconds more.
constexpr int kPageOneShot = 120, kDetailShot = 200, kPageTwoShot = 225, kFrames = 830;
// The dictionary's models on their slots' spots (two rows of three), and the header's band above
// the first row, which no part of a slot reaches.
constexpr int kFirstColumnX = 171, kSecondColumnX = 337, kThirdColumnX = 499, kModelY = 205, kSecondRowY = 362, kHeaderBottom = 125;
// The rate's label, under the tabs.
constexpr int kRateLeft = 190, kRateRight = 262, kRateTop = 78, kRateBottom = 102;

class ScreensPlayer : public gametest::GameLive
{
protected:
    PlayerRunResult Run(int frames, const std::string& shot, int shotFrame)
    {
        fs::copy_file(std::string(BuildFolder()) + "/game-fixtures/screens/UserData.save", Folder() + "/UserData.save", fs::copy_options::overwrite_existing);
        std::ofstream(Folder() + "/input.txt", std::ios::trunc) << kScreensInput;
        return RunPlayerProgram("-data " + std::string(BuildFolder()) + "/game -documents " + Folder() + " -api gles3 -fixedstep 0.02 -frames " +
                                std::to_string(frames) + " -input " + Folder() + "/input.txt -screenshot " + Folder() + "/" + shot +
                                " -screenshotframe " + std::to_string(shotFrame));
    }
    std::vector<int> Pixel(const std::string& shot, int x, int y) { return gametest::ShotPixel(Folder() + "/" + shot, x, y); }
    // A model's warm colour (the ghosts' dictionary boxes: red to yellow) or the stage's dark.
    bool Model(const std::string& shot, int x, int y)
    {
        const std::vector<int> p = Pixel(shot, x, y);
        return p.size() == 3 && p[0] > 200 && p[2] < 80;
    }
    bool Dark(const std::string& shot, int x, int y)
    {
        const std::vector<int> p = Pixel(shot, x, y);
        return p.size() == 3 && p[0] < 60 && p[1] < 60 && p[2] < 70;
    }
    // An unmet slot's grey silhouette.
    bool Silhouette(const std::string& shot, int x, int y)
    {
        const std::vector<int> p = Pixel(shot, x, y);
        return p.size() == 3 && p[0] > 60 && p[0] < 100 && p[1] > 55 && p[1] < 95 && p[2] > 75 && p[2] < 115;
    }
    // The rows (from the top) holding a model's colour.
    std::pair<int, int> ModelRows(const std::string& shot)
    {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(ReadPNGFile(Folder() + "/" + shot, width, height, rgba));
        int top = height, bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                if (p[0] > 200 && p[2] < 80)
                    top = std::min(top, y), bottom = std::max(bottom, y);
            }
        return {top, bottom};
    }
    // Near-white pixels (letters) in the rectangle.
    int Lit(const std::string& shot, int left, int top, int right, int bottom)
    {
        int lit = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
            {
                const std::vector<int> p = Pixel(shot, x, y);
                lit += p.size() == 3 && p[0] > 180 && p[1] > 180 && p[2] > 180;
            }
        return lit;
    }
    nlohmann::json Dump() { return gametest::SaveDump(Folder()); }
    // Where the line stands in the output (npos: absent), searched from `from`.
    static size_t At(const std::string& output, const std::string& line, size_t from = 0) { return output.find(line, from); }
};

TEST_F(ScreensPlayer, TheDictionaryAndTheExchangeBehindTheCurtain)
{
    // Page 1: the two met ghosts of the page stand on their slots, whole, below the header's
    // bars; the third slot and the second row show their grey silhouettes and "???" under them;
    // the rate is 3 of 36.
    const PlayerRunResult pageOne = Run(kPageOneShot + 5, "page1.png", kPageOneShot);
    ASSERT_EQ(0, pageOne.exitCode) << pageOne.output;
    EXPECT_NE(std::string::npos, At(pageOne.output, "UIDict: rate 8.3%")) << pageOne.output;
    EXPECT_TRUE(Model("page1.png", kFirstColumnX, kModelY)) << "ghost 1";
    EXPECT_TRUE(Model("page1.png", kSecondColumnX, kModelY)) << "ghost 2";
    const std::pair<int, int> rows = ModelRows("page1.png");
    EXPECT_GT(rows.first, kHeaderBottom) << "the first row's models start below the header";
    EXPECT_LT(rows.second, 470) << "and end above the screen's bottom";
    for (int x : {kThirdColumnX, kFirstColumnX, kSecondColumnX})
        EXPECT_TRUE(Silhouette("page1.png", x, x == kThirdColumnX ? kModelY : kSecondRowY)) << "unmet slot at x " << x;
    EXPECT_GT(Lit("page1.png", kThirdColumnX - 30, kModelY + 45, kThirdColumnX + 30, kModelY + 65), 10) << "the unmet slot's name plate";
    // The rate's label shows its letters.
    EXPECT_GT(Lit("page1.png", kRateLeft, kRateTop, kRateRight, kRateBottom), 15) << "the rate's text";

    // The detail of ghost 7, tapped on page 2: its model alone, in the middle.
    const PlayerRunResult detail = Run(kDetailShot + 5, "detail.png", kDetailShot);
    ASSERT_EQ(0, detail.exitCode) << detail.output;
    EXPECT_TRUE(Model("detail.png", 320, 260));
    EXPECT_TRUE(Dark("detail.png", kFirstColumnX, kModelY)) << "the list is gone";

    // The whole run: page 2 again after the detail's ghost tab, then the exchange and the room.
    fs::copy_file(std::string(BuildFolder()) + "/game-fixtures/screens/UserData.save", Folder() + "/UserData.save", fs::copy_options::overwrite_existing);
    const int startLife = Dump()["girlLife"].get<int>();
    const PlayerRunResult run = Run(kFrames, "page2.png", kPageTwoShot);
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::string::npos, At(run.output, "Exception")) << run.output;
    EXPECT_TRUE(Model("page2.png", kFirstColumnX, kModelY)) << "ghost 7 on page 2";
    EXPECT_TRUE(Silhouette("page2.png", kSecondColumnX, kModelY)) << "slot 8 unmet";
    // Between and around the slots only the stage's dark: nothing of the room or the hall.
    for (const auto& [x, y] : {std::pair<int, int>{60, 300}, {555, 300}, {320, 470}, {254, 205}, {418, 362}})
        EXPECT_TRUE(Dark("page2.png", x, y)) << "the stage at " << x << ", " << y;
    const std::string& out = run.output;
    // Each switch: the curtain closes in 18 steps, then opens in 18 (a second between).
    const size_t intoDict = At(out, "Main: curtain closed in 18 steps, screen 1");
    const size_t dictOpen = At(out, "Main: curtain open in 18 steps, screen 1", intoDict);
    const size_t flick = At(out, "UIDict: flick", dictOpen);
    const size_t pageTwo = At(out, "UIDict: page 2", flick);
    const size_t tapped = At(out, "UIDict: tapped Dslot07", pageTwo);
    const size_t shown = At(out, "UIDict: detail of 7", tapped);
    const size_t intoExchange = At(out, "Main: curtain closed in 18 steps, screen 2", shown);
    const size_t exchangeOpen = At(out, "Main: curtain open in 18 steps, screen 2", intoExchange);
    const size_t intoRoom = At(out, "Main: curtain closed in 18 steps, screen 0", exchangeOpen);
    const size_t roomOpen = At(out, "Main: curtain open in 18 steps, screen 0", intoRoom);
    for (size_t at : {intoDict, dictOpen, flick, pageTwo, tapped, shown, intoExchange, exchangeOpen, intoRoom, roomOpen})
        EXPECT_NE(std::string::npos, at) << out;
    // Back in the room the banner shows again; no heart is lost.
    EXPECT_NE(std::string::npos, At(out, "Ads: banner shown", intoRoom)) << out;

    const nlohmann::json saved = Dump();
    ASSERT_TRUE(saved.is_object());
    EXPECT_EQ(kScreensFixtureFire - 50, saved["fire"]);
    EXPECT_EQ(true, saved["hamaya01"]);
    EXPECT_EQ(1, saved["hamayaSCount"]);
    // No heart lost: the start keeps the saved life (regeneration may add one).
    EXPECT_GE(saved["girlLife"].get<int>(), startLife);
    EXPECT_EQ(999, saved["tutoProgress"]);
}
} // namespace screensplayertest
