// A first appearance as the player plays it on OpenGL ES 3.0 over the test data, from a
// free-play save written by the game whose next visitor can only be ghost 5 (new, above 2, its
// scene never shown): the room's start brings it and its scene plays; 2 s in, the scene camera
// shows the figure with the HUD hidden; after its 11 s the HUD is back, the player looks from
// where the scene's camera stopped into the room (its bed in view), and kyrel-savedump lists 5
// among the scenes shown.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include "game/SaveFixtures.h"
#include "game/UserData.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/PlayerProcess.h"

namespace sceneplayertest
{
namespace fs = std::filesystem;

::testing::Environment* const s_PlayerUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// The figure of scene 5 (its colour, opaque) and the HUD's life heart (the atlas's heart
// sprite at the HUD's bottom left) on the 640 x 480 screen.
constexpr int kFigureColour[3] = {255, 0, 171};
constexpr int kHeartX = 40, kHeartY = 440;
constexpr int kHeartColour[3] = {230, 51, 76};
// The room's bed, lit (its bedding is the lightest thing in the room).
constexpr int kBedColour[3] = {225, 215, 235};

class FirstScenePlayer : public gametest::GameLive
{
protected:
    // The free-play save at level 8 with ghosts 1 to 4 met: of the ghosts the level lets visit
    // only 5 is new, and 5's scene is not shown. (The later visitors, 1 to 4, flash no image.)
    void WriteSave()
    {
        SaveFixtures_WriteFreePlay();
        UserData::Load();
        StoredData* data = UserData::instance()->data;
        data->level = 8;
        for (int32_t id : {6, 9})
            TalvexList_Remove(data->debutGhostIds, id);
        TalvexList_Remove(data->firstMovieIds, 5);
        UserData::Save();
        fs::copy_file(Folder() + "/UserData.save", Folder() + "/start.save", fs::copy_options::overwrite_existing);
    }
    PlayerRunResult Run(const std::string& shot, int shotFrame)
    {
        fs::copy_file(Folder() + "/start.save", Folder() + "/UserData.save", fs::copy_options::overwrite_existing);
        const std::string input = Folder() + "/input.txt";
        // A tap on the screen's corner while the scene plays: it holds the room, nothing breaks.
        std::ofstream(input) << "60 touch 1 began 620 20\n61 touch 1 ended 620 20\n";
        return RunPlayerProgram("-data " + std::string(BuildFolder()) + "/game-test -documents " + Folder() + " -api gles3 -fixedstep 0.02 -frames " +
                                std::to_string(shotFrame + 2) + " -screenshotframe " + std::to_string(shotFrame) + " -screenshot " + Folder() + "/" +
                                shot + " -input " + input);
    }
    // The share of the shot's pixels within 20 of the colour in every channel.
    double Share(const std::string& shot, const int (&colour)[3])
    {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(ReadPNGFile(Folder() + "/" + shot, width, height, rgba));
        size_t count = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            count += std::abs(rgba[i] - colour[0]) <= 20 && std::abs(rgba[i + 1] - colour[1]) <= 20 && std::abs(rgba[i + 2] - colour[2]) <= 20 ? 1 : 0;
        return rgba.empty() ? 0.0 : double(count) / double(rgba.size() / 4);
    }
    bool Near(const std::vector<int>& pixel, const int (&colour)[3])
    {
        return pixel.size() == 3 && std::abs(pixel[0] - colour[0]) <= 25 && std::abs(pixel[1] - colour[1]) <= 25 && std::abs(pixel[2] - colour[2]) <= 25;
    }
    nlohmann::json Dump()
    {
        const std::string output = Folder() + "/dump.txt";
        const int status = std::system(("'" + std::string(BuildFolder()) + "/kyrel-savedump' '" + Folder() + "/UserData.save' >'" + output + "'").c_str());
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::ifstream in(output);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t start = text.find("{\n");
        return start == std::string::npos ? nlohmann::json() : nlohmann::json::parse(text.substr(start));
    }
};

TEST_F(FirstScenePlayer, AFirstVisitPlaysItsSceneAndGivesTheRoomBack)
{
    WriteSave();
    const PlayerRunResult during = Run("during.png", 100);
    ASSERT_EQ(0, during.exitCode) << during.output;
    EXPECT_NE(std::string::npos, during.output.find("Main: first appearance of 5")) << during.output;
    EXPECT_EQ(std::string::npos, during.output.find("Exception")) << during.output;
    EXPECT_GT(Share("during.png", kFigureColour), 0.01) << "the figure in the scene camera's view";
    EXPECT_FALSE(Near(gametest::ShotPixel(Folder() + "/during.png", kHeartX, kHeartY), kHeartColour)) << "the HUD is hidden";

    const PlayerRunResult after = Run("after.png", 600);
    ASSERT_EQ(0, after.exitCode) << after.output;
    EXPECT_EQ(std::string::npos, after.output.find("Exception")) << after.output;
    EXPECT_LT(Share("after.png", kFigureColour), 0.001) << "the scene is gone";
    const std::vector<int> heart = gametest::ShotPixel(Folder() + "/after.png", kHeartX, kHeartY);
    EXPECT_TRUE(Near(heart, kHeartColour)) << heart.size();
    EXPECT_GT(Share("after.png", kBedColour), 0.01) << "the room, not the hall's bare wall, in view after the scene";
    const nlohmann::json saved = Dump();
    ASSERT_TRUE(saved.contains("firstMovieIds")) << saved.dump();
    bool listed = false;
    for (const auto& id : saved["firstMovieIds"])
        listed = listed || id == 5;
    EXPECT_TRUE(listed) << saved["firstMovieIds"].dump();
}
} // namespace sceneplayertest
