// The room's HUD as the player lays it out at 640 x 480 and at 1136 x 640 (-screen), read from
// the widget kit's list beside each screen shot (-widgetlist), from the level-up save: the
// control column keeps to the screen's right edge, the level box, the level-up button and the
// hearts to the left, the points box and the presence mark to the right, each the same HUD
// pixels from its edge at both sizes; the level-up window stands in the middle of the screen and
// takes the taps meant for the column behind it; the column's camera button takes a shot and
// opens the viewer; the exchange shows neither the column nor the
// presence mark, its back button keeps to the left edge and the level box stands out of view.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "tests/game/GameTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/PlayerProcess.h"

namespace hudlayouttest
{
namespace fs = std::filesystem;

// The level-up button, then (with the window open) a tap on the dictionary button behind it, the
// window's close button, the camera button, the viewer's close button, the exchange button;
// shots of the room, the window, the viewer and the exchange once its curtain is open. The
// dictionary button's middle: 40 HUD pixels from the right edge, 86 above the middle.
std::string Input(int width, int height)
{
    const float scale = float(height) / 480.0f;
    const int x = int(float(width) - 40.0f * scale), y = int(float(height) * 0.5f - 86.0f * scale);
    return "32 tap on UI Root/HudPanel/LevelUpButton\n"
           "42 tap " + std::to_string(x) + " " + std::to_string(y) + "\n"
           "52 tap on LevelUpWindow(Clone)/LvUpClose\n"
           "60 tap on UICamera/RoomControls/ShotButton\n"
           "125 tap on UI Root/ScreenshotView(Clone)/CloseButton\n"
           "130 tap on UICamera/RoomControls/ExchangeButton\n";
}
constexpr int kRoomShot = 30, kWindowShot = 50, kViewerShot = 120, kExchangeShot = 240, kFrames = 245;

enum class Edge
{
    Left,
    Right,
};
// Where the HUD's parts stand: their distance, in the HUD's pixels (480 to the screen's height),
// from their edge of the screen.
const struct
{
    const char* path;
    Edge edge;
    float inset;
} kAnchored[] = {
    {"UICamera/RoomControls/ItemButton", Edge::Right, 12.0f},    {"UICamera/RoomControls/DictButton", Edge::Right, 12.0f},
    {"UICamera/RoomControls/ExchangeButton", Edge::Right, 12.0f}, {"UICamera/RoomControls/SettingButton", Edge::Right, 12.0f},
    {"UICamera/RoomControls/HelpButton", Edge::Right, 12.0f},    {"UICamera/RoomControls/ShotButton", Edge::Right, 12.0f},
    {"UI Root/HudPanel/PointBackdrop", Edge::Right, 80.0f},      {"UI Root/HudPanel/GhostMark", Edge::Right, 30.0f},
    {"UI Root/HudPanel/LevelMeter/LevelBackdrop", Edge::Left, 15.0f}, {"UI Root/HudPanel/LevelUpButton", Edge::Left, 76.0f},
    {"UI Root/HudPanel/SakuLifeAnchor/SakuLife0", Edge::Left, 28.0f},
};

struct Rect
{
    float left = 0, top = 0, right = 0, bottom = 0;
    bool found = false;
};

class HudLayoutPlayer : public gametest::GameLive
{
protected:
    PlayerRunResult Run(int width, int height)
    {
        fs::copy_file(std::string(BuildFolder()) + "/game-fixtures/level-up/UserData.save", Folder() + "/UserData.save",
                      fs::copy_options::overwrite_existing);
        std::ofstream(Folder() + "/input.txt", std::ios::trunc) << Input(width, height);
        const std::string shots = " -screenshot " + Folder() + "/room.png " + Folder() + "/window.png " + Folder() + "/viewer.png " + Folder() +
                                  "/exchange.png -screenshotframe " + std::to_string(kRoomShot) + " " + std::to_string(kWindowShot) + " " +
                                  std::to_string(kViewerShot) + " " + std::to_string(kExchangeShot);
        return RunPlayerProgram("-data " + std::string(BuildFolder()) + "/game -documents " + Folder() + " -api gles3 -screen " + std::to_string(width) +
                                "x" + std::to_string(height) + " -fixedstep 0.02 -unpaced -clock 1800000000 -frames " + std::to_string(kFrames) +
                                " -input " + Folder() + "/input.txt" + shots + " -widgetlist");
    }
    nlohmann::json List(const char* shot)
    {
        std::ifstream in(Folder() + "/" + shot + ".widgets.json");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
    }
    static Rect Find(const nlohmann::json& list, const std::string& path)
    {
        Rect rect;
        for (const nlohmann::json& widget : list["widgets"])
            if (widget["path"] == path)
            {
                const nlohmann::json& r = widget["rect"];
                rect = {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>(), true};
            }
        return rect;
    }
    static bool Targets(const nlohmann::json& list, const std::string& path)
    {
        for (const nlohmann::json& target : list["targets"])
            if (target["path"] == path)
                return true;
        return false;
    }
};

// ctest cost: 20
TEST_F(HudLayoutPlayer, TheHudKeepsToTheScreensEdgesAtBothSizes)
{
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{1136, 640}})
    {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        const PlayerRunResult run = Run(width, height);
        ASSERT_EQ(0, run.exitCode) << size << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Exception")) << size << run.output;
        const float scale = float(height) / 480.0f;
        const nlohmann::json room = List("room");
        ASSERT_TRUE(room.is_object()) << size;
        for (const auto& part : kAnchored)
        {
            const Rect rect = Find(room, part.path);
            ASSERT_TRUE(rect.found) << size << " " << part.path;
            const float inset = part.edge == Edge::Left ? rect.left : float(width) - rect.right;
            EXPECT_NEAR(part.inset, inset / scale, 1.0f) << size << " " << part.path;
            EXPECT_TRUE(rect.left >= 0 && rect.top >= 0 && rect.right <= float(width) && rect.bottom <= float(height)) << size << " " << part.path;
        }
        // The points box ends before the column begins.
        EXPECT_LT(Find(room, "UI Root/HudPanel/PointBackdrop").right, Find(room, "UICamera/RoomControls/ItemButton").left) << size;
        EXPECT_FALSE(Find(room, "UICamera/ScreenHeader/HeaderBack").found) << size << " the sub-screens' back button waits for them";

        // The level-up window in the middle; a tap on the dictionary button behind it opened
        // nothing.
        const nlohmann::json window = List("window");
        const Rect backdrop = Find(window, "LevelUpWindow(Clone)/LvUpBackdrop");
        ASSERT_TRUE(backdrop.found) << size;
        EXPECT_NEAR(float(width) * 0.5f, (backdrop.left + backdrop.right) * 0.5f, 1.0f) << size;
        EXPECT_NEAR(float(height) * 0.5f, (backdrop.top + backdrop.bottom) * 0.5f, 1.0f) << size;
        EXPECT_EQ(std::string::npos, run.output.find("steps, screen 1")) << size << " the column answers no tap behind the window";

        // The camera button: a shot, and the viewer with its close button.
        EXPECT_NE(std::string::npos, run.output.find("Screenshot: captured")) << size << run.output;
        EXPECT_TRUE(fs::exists(Folder() + "/screenshot.png")) << size;
        EXPECT_TRUE(Targets(List("viewer"), "UI Root/ScreenshotView(Clone)/CloseButton")) << size;
        fs::remove(Folder() + "/screenshot.png");

        // The exchange: its back button at the left edge, nothing of the room's column or marks,
        // the level box beyond the right edge.
        const nlohmann::json exchange = List("exchange");
        const Rect back = Find(exchange, "UICamera/ScreenHeader/HeaderBack");
        ASSERT_TRUE(back.found) << size << run.output;
        EXPECT_NEAR(12.0f, back.left / scale, 1.0f) << size;
        for (const auto& part : kAnchored)
        {
            const std::string path = part.path;
            const bool roomOnly = path.find("RoomControls") != std::string::npos || path.find("GhostMark") != std::string::npos;
            EXPECT_FALSE(roomOnly && Find(exchange, path).found) << size << " " << path;
        }
        const Rect meter = Find(exchange, "UI Root/HudPanel/LevelMeter/LevelBackdrop");
        EXPECT_TRUE(!meter.found || meter.left >= float(width)) << size << " the level box at " << meter.left;
    }
}
} // namespace hudlayouttest
