// The room played by the player over the test data (every ghost on one appear point, keeping
// still) from a copy of the free-play save, scripted with -input: the visits due fill the room
// at its start, taps at the ghosts' point lower the front ghost's hit points by the tap power
// until it is banished and scatters its fires, a sweep of presses over the fires' area sends
// every fire to the counter, and kyrel-savedump reads what the room saved.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "game/SaveFixtures.h"
#include "game/TimeHelper.h"
#include "tests/game/GameTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

namespace roomplaytest
{
namespace fs = std::filesystem;

// Where the ghosts of the test data stand on the 640 x 480 screen (the middle of their boxes),
// in the view's points as -input takes them.
constexpr int kGhostX = 365, kGhostY = 215;
// The tap power of the free-play save and its points.
constexpr int kTapPower = 3;
// Frames: the ghost taps, the screen shot with the fires shown, the sweep, the end. The room's
// four ghosts stand on one spot and a tap hits any of them: 13 taps banish at least one (the
// most hit points are 12, four taps' worth). A ghost met for the first time brings the new-ghost
// notice over the fires: two taps on its OK, once it has slid in, send it off before the shot.
constexpr int kFirstTap = 30, kTaps = 14, kTapEvery = 4, kFiresShot = 175, kSweep = 180, kFrames = 300;
constexpr int kNoticeOK[2] = {125, 135};
constexpr int kNoticeOKX = 320, kNoticeOKY = 400;
// The sweep: rows of presses 30 points apart over where fires land (the fire layer's x from
// -300 to 300 and y from -200 to 200 once pushed back, around the screen's middle);
// fires are 36 points wide. A press takes the fire on top, so the sweep runs three times, each
// after the fires it sent have flown (0.4 s), for fires that lay under others.
constexpr int kSweeps = 3, kSweepEvery = 32;
constexpr int kSweepLeft = 20, kSweepRight = 620, kSweepTop = 30, kSweepBottom = 450, kSweepStep = 30;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RoomPlayRun : public gametest::GameLive
{
protected:
    PlayerRunResult Run(const std::string& arguments)
    {
        fs::copy_file(std::string(BuildFolder()) + "/game-fixtures/free-play/UserData.save", Folder() + "/UserData.save",
                      fs::copy_options::overwrite_existing);
        return RunPlayerProgram("-data " + std::string(BuildFolder()) + "/game-test -documents " + Folder() + " -api gles3 -fixedstep 0.0333333 " +
                                arguments);
    }
    // The taps on the ghosts, then the sweep: each row pressed for a frame and let go as
    // cancelled (a cancelled touch clicks nothing in the room behind).
    std::string WriteInput()
    {
        std::string script;
        for (int tap = 0; tap < kTaps; ++tap)
        {
            const int frame = kFirstTap + tap * kTapEvery;
            script += std::to_string(frame) + " touch 1 began " + std::to_string(kGhostX) + " " + std::to_string(kGhostY) + "\n";
            script += std::to_string(frame + 1) + " touch 1 ended " + std::to_string(kGhostX) + " " + std::to_string(kGhostY) + "\n";
        }
        for (int frame : kNoticeOK)
        {
            const std::string at = " " + std::to_string(kNoticeOKX) + " " + std::to_string(kNoticeOKY) + "\n";
            script += std::to_string(frame) + " touch 1 began" + at + std::to_string(frame + 1) + " touch 1 ended" + at;
        }
        auto row = [&](int frame, int y, const char* phase) {
            int id = 1;
            for (int x = kSweepLeft; x <= kSweepRight; x += kSweepStep, ++id)
                script += std::to_string(frame) + " touch " + std::to_string(id) + " " + phase + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
        };
        for (int sweep = 0; sweep < kSweeps; ++sweep)
        {
            int frame = kSweep + sweep * kSweepEvery;
            for (int y = kSweepTop; y <= kSweepBottom; y += kSweepStep, frame += 2)
            {
                row(frame, y, "began");
                row(frame + 1, y, "cancelled");
            }
        }
        const std::string path = Folder() + "/input.txt";
        std::ofstream(path) << script;
        return path;
    }
    nlohmann::json Dump()
    {
        const std::string output = Folder() + "/dump.txt";
        const int status = std::system(("'" + std::string(BuildFolder()) + "/kyrel-savedump' '" + Folder() + "/UserData.save' >'" + output + "'").c_str());
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const std::string text = ReadText(output);
        const size_t start = text.find("{\n");
        return start == std::string::npos ? nlohmann::json() : nlohmann::json::parse(text.substr(start));
    }
    // Pixels of the fires' colour (their warm orange at 0.7 over the room).
    int FirePixels(const std::string& shot)
    {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        EXPECT_TRUE(ReadPNGFile(shot, width, height, rgba));
        int count = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
            count += std::abs(rgba[i] - 210) < 30 && std::abs(rgba[i + 1] - 125) < 30 && std::abs(rgba[i + 2] - 45) < 35;
        return count;
    }
};

TEST_F(RoomPlayRun, TapsBanishAGhostAndItsFiresPayTheirPoints)
{
    // Before the first tap: the ghosts stand at their point.
    const PlayerRunResult before = Run("-frames 25 -screenshot " + Folder() + "/before.png");
    ASSERT_EQ(0, before.exitCode) << before.output;
    EXPECT_NE(std::string::npos, before.output.find("InRoomGhost: appear point 3")) << before.output;
    EXPECT_NE(std::string::npos, before.output.find(" arrives")) << "a ghost within the first 25 frames";
    const int firesBefore = FirePixels(Folder() + "/before.png");

    const int64_t started = TimeHelper::TickSec();
    const PlayerRunResult run = Run("-frames " + std::to_string(kFrames) + " -input " + WriteInput() + " -screenshotframe " +
                                    std::to_string(kFiresShot) + " -screenshot " + Folder() + "/fires.png");
    const int64_t ended = TimeHelper::TickSec();
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;

    // Each tap lowers the hit ghost's hit points by the tap power (a ghost first hit starts from
    // its full points: the test masters give ID + 3); the tap that takes them below 1 banishes
    // it, once, and it scatters heart / 10 fires (heart = 10 + 5 ID).
    const std::regex hit("UIMain: ghost (\\d+) down to (-?\\d+)");
    const std::regex banish("UIMain: banish (\\d+) at (\\d+)");
    const std::regex scattered("UIMain: fires scattered (\\d+)");
    std::map<int, std::vector<int>> standing;   // by ID: the hit points of the ghosts of that ID hit so far
    std::map<int, int> banished;
    int taps = 0, crossings = 0, fires = 0, wanted = 0;
    for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), hit); it != std::sregex_iterator(); ++it, ++taps)
    {
        const int id = std::stoi((*it)[1]), hp = std::stoi((*it)[2]);
        std::vector<int>& ghosts = standing[id];
        auto same = std::find(ghosts.begin(), ghosts.end(), hp + kTapPower);
        if (same == ghosts.end())
        {
            EXPECT_EQ(3 + id - kTapPower, hp) << "ghost " << id << " first hit";
            ghosts.push_back(hp);
            crossings += hp < 1;
            continue;
        }
        crossings += *same >= 1 && hp < 1;
        *same = hp;
    }
    // Taps after the last ghost went hit nothing.
    EXPECT_LE(taps, kTaps);
    EXPECT_GE(taps, 4);
    int64_t banishedAt = 0;
    for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), banish); it != std::sregex_iterator(); ++it)
    {
        const int id = std::stoi((*it)[1]);
        banished[id] += 1;
        wanted += (10 + id * 5) / 10;
        banishedAt = std::stoll((*it)[2]);
    }
    int banishes = 0;
    for (const auto& [id, count] : banished)
        banishes += count;
    ASSERT_GE(banishes, 1) << run.output;
    EXPECT_EQ(crossings, banishes) << "one banish per ghost whose hit points ran out";
    for (auto it = std::sregex_iterator(run.output.begin(), run.output.end(), scattered); it != std::sregex_iterator(); ++it)
        fires += std::stoi((*it)[1]);
    EXPECT_EQ(wanted, fires);
    // Every fire pressed flies to the counter and pays 10 points once (a press that reaches a
    // fire already there sends it again: it arrives twice and pays once).
    size_t reached = 0;
    for (size_t at = run.output.find("UIMain: a fire reached the counter"); at != std::string::npos;
         at = run.output.find("UIMain: a fire reached the counter", at + 1))
        ++reached;
    EXPECT_GE(reached, size_t(fires)) << run.output;
    // The fires showed on the screen shot taken before the sweep.
    EXPECT_GT(FirePixels(Folder() + "/fires.png"), firesBefore + 36 * 20);

    const nlohmann::json saved = Dump();
    ASSERT_TRUE(saved.is_object());
    // Each scattered fire paid, and nothing paid without an arrival at the counter.
    EXPECT_GE(saved["fire"].get<int>(), kFreePlayFixtureFire + 10 * fires);
    EXPECT_LE(saved["fire"].get<int>(), kFreePlayFixtureFire + 10 * int(reached));
    // A slow run (a loaded machine) can outlast the visit interval after a banish: the ghosts
    // that came then are in the room, and each moved the next visit on by an interval.
    const auto visitsAfter = [&](size_t from) {
        int visits = 0;
        for (size_t at = run.output.find("Main: a ghost visits", from); at != std::string::npos; at = run.output.find("Main: a ghost visits", at + 1))
            ++visits;
        return visits;
    };
    const size_t firstBanish = run.output.find("UIMain: banish "), lastBanish = run.output.rfind("UIMain: banish ");
    const int capacity = 4;   // the room at the save's level, filled at the start
    EXPECT_EQ(capacity - banishes + visitsAfter(firstBanish), saved["inRoomGhostCount"]);
    // The fixture's counts are 10 - ID for the ghosts it met, 0 for the others.
    const std::vector<int> met = {1, 2, 3, 4, 6, 9};
    for (const auto& [id, count] : banished)
    {
        const bool wasMet = std::find(met.begin(), met.end(), id) != met.end();
        EXPECT_EQ((wasMet ? 10 - id : 0) + count, saved["ghostCount"][size_t(id - 1)]) << "ghost " << id;
        const auto& debut = saved["debutGhostIds"];
        EXPECT_NE(debut.end(), std::find(debut.begin(), debut.end(), id)) << "ghost " << id << " met";
    }
    // The next visit is one interval after the (last) banishing.
    EXPECT_GE(banishedAt, started);
    EXPECT_LE(banishedAt, ended);
    EXPECT_EQ(banishedAt + 15 * (1 + visitsAfter(lastBanish)), saved["nextGhostCommingTime"]);
}
} // namespace roomplaytest
