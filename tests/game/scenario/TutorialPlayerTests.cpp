// The opening tutorial as the player runs it on OpenGL ES 3.0 over the game's data, from an
// empty documents folder and the scripted taps of tests/data/TutorialTaps.txt, in one run: the
// new game shows message 1 on its first frames over the fade panel with the room controls
// hidden; the taps read the story, the walk lesson times out, ghost 1 kills the girl, is tapped
// down from its 3 hit points, its notice is closed, and the tutorial ends in free play saved.
// The run stops a few frames after that save, well inside the 5 s before the first visit; a
// short second start from the save then receives the visit.
// ctest cost: 1000
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "tests/game/GameTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

namespace tutorialplayertest
{
::testing::Environment* const s_TutorialPlayerUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// Frames of the run at the 0.02 s step (the run is the same every time: fixed step, seeded
// random numbers, input by frame). Message 1 is on screen from the first frames; step 108 comes
// at frame 1482 and leaves ghost 1 in front of the girl at 3 hit points until frame 1541; step
// 217 saves free play at about frame 3060, and the room's first second of free play (its visit
// step, with no visit due yet) passes at about 3065. The run ends there, ten frames after the
// save: far too soon for the 5 s to the first visit, whatever the machine's load.
constexpr int kMessageOneFrame = 10;
constexpr int kGhostFrame = 1490;
constexpr int kTutorialFrames = 3240;
// The second start only has to reach the room's start.
constexpr int kNextStartFrames = 20;

class TutorialPlayer : public gametest::GameLive
{
protected:
    // A run on a calendar that goes on from the last run's end (plus awaySeconds), so the visits
    // fall due at the same frames whatever the machine's speed.
    PlayerRunResult Run(int frames, const std::string& more, int awaySeconds = 0)
    {
        m_Calendar += awaySeconds;
        const std::string clock = std::to_string(m_Calendar);
        m_Calendar += (frames + 1) / 50;
        return RunPlayerProgram("-data " + std::string(BuildFolder()) + "/game -documents " + Folder() + " -api gles3 -frames " +
                                std::to_string(frames) + " -fixedstep 0.02 -unpaced -clock " + clock + more);
    }
    long long m_Calendar = 1800000000;
    std::string Shot(const char* name) { return Folder() + "/" + name + ".png"; }
    std::vector<int> Pixel(const char* shot, int x, int y) { return gametest::ShotPixel(Shot(shot), x, y); }
    std::string SaveDump()
    {
        const std::string dump = Folder() + "/save.json";
        const int status =
            std::system(("'" + std::string(BuildFolder()) + "/kyrel-savedump' '" + Folder() + "/UserData.save' >'" + dump + "'").c_str());
        EXPECT_EQ(0, status);
        std::ifstream in(dump);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The whole number a top-level member of the dump holds; -1 when it has none.
    static long long Member(const std::string& dump, const std::string& name)
    {
        const size_t at = dump.find("\"" + name + "\": ");
        return at == std::string::npos ? -1 : std::atoll(dump.c_str() + at + name.size() + 4);
    }
};

TEST_F(TutorialPlayer, ANewGameRunsTheTutorialToFreePlay)
{
    const PlayerRunResult run = Run(kTutorialFrames, " -input " + TestDataPath("TutorialTaps.txt") + " -screenshot " + Shot("message1") + " " +
                                                         Shot("ghost") + " " + Shot("end") + " -screenshotframe " +
                                                         std::to_string(kMessageOneFrame) + " " + std::to_string(kGhostFrame) + " " +
                                                         std::to_string(kTutorialFrames));
    ASSERT_EQ(0, run.exitCode) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Main: stored step 0")) << "an empty documents folder starts a new game";

    // Message 1: the fade panel dims the room above the message panel (the level meter is
    // hidden, the room dark behind the panel), the panel's backdrop and the talk picture show.
    for (const auto& [x, y] : {std::pair{320, 60}, std::pair{60, 60}, std::pair{580, 60}, std::pair{320, 240}})
    {
        const std::vector<int> dark = Pixel("message1", x, y);
        ASSERT_EQ(3u, dark.size());
        EXPECT_LT(dark[0] + dark[1] + dark[2], 90) << x << "," << y;
    }
    const std::vector<int> haze = Pixel("message1", 55, 385);
    ASSERT_EQ(3u, haze.size());
    EXPECT_GT(haze[0], 180) << "the talk picture";
    const std::vector<int> backdrop = Pixel("message1", 500, 440);
    ASSERT_EQ(3u, backdrop.size());
    EXPECT_GT(backdrop[2], backdrop[0]) << "the message panel's violet backdrop";

    // Step 108: ghost 1, red, stands right in front of the girl, level with her, in the upper
    // middle of the view from the camera on her shoulders.
    for (const auto& [x, y] : {std::pair{320, 100}, std::pair{320, 150}, std::pair{270, 40}, std::pair{380, 130}})
    {
        const std::vector<int> ghost = Pixel("ghost", x, y);
        ASSERT_EQ(3u, ghost.size());
        EXPECT_GT(ghost[0], 60) << x << "," << y;
        EXPECT_GT(ghost[0], 2 * std::max(ghost[1], ghost[2])) << x << "," << y;
    }
    // At the end the room shows as a start into free play shows it: the player back at the
    // room's first place, its doors, floor and bed lit, no fade panel over them.
    for (const auto& [x, y] : {std::pair{320, 240}, std::pair{200, 200}, std::pair{100, 300}, std::pair{480, 300}})
    {
        const std::vector<int> room = Pixel("end", x, y);
        ASSERT_EQ(3u, room.size());
        EXPECT_GT(room[0] + room[1] + room[2], 180) << "the lit room at the end " << x << "," << y;
    }
    const std::vector<int> bed = Pixel("end", 480, 300);
    ASSERT_EQ(3u, bed.size());
    EXPECT_TRUE(bed[0] > 150 && bed[1] > 150 && bed[2] > 150) << "the bed";

    // After step 217: the room with its controls (the points to the next level, hidden at
    // message 1, no story marker over them; the three hearts, the buttons on the right) and no
    // message panel.
    int width = 0, height = 0;
    std::vector<uint8_t> end;
    ASSERT_TRUE(ReadPNGFile(Shot("end"), width, height, end));
    int glyphs = 0, gold = 0;
    for (int y = 68; y < 92; ++y)
        for (int x = 80; x < 120; ++x)
        {
            const uint8_t* p = &end[(size_t(y) * size_t(width) + size_t(x)) * 4];
            glyphs += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
            gold += p[0] > 50 && p[1] > 40 && p[2] < 30 ? 1 : 0;
        }
    EXPECT_GT(glyphs, 20) << "the points to the next level";
    EXPECT_EQ(0, gold) << "the story's first marker over them";
    const std::vector<int> hidden = Pixel("message1", 100, 80);
    ASSERT_EQ(3u, hidden.size());
    EXPECT_LT(hidden[0] + hidden[1] + hidden[2], 40) << "no level meter at message 1";
    for (int x : {40, 64, 92})
    {
        const std::vector<int> heart = Pixel("end", x, 440);
        ASSERT_EQ(3u, heart.size());
        EXPECT_TRUE(heart[0] > 150 && heart[0] > 2 * heart[1] && heart[0] > 2 * heart[2]) << "a bright heart at " << x;
    }
    for (int y : {90, 150, 220, 280, 340})
    {
        const std::vector<int> control = Pixel("end", 600, y);
        ASSERT_EQ(3u, control.size());
        EXPECT_GT(control[0] + control[1] + control[2], 60) << "control at " << y;
    }
    // Where the message panel's violet backdrop was, the brown floor shows.
    for (const auto& [x, y] : {std::pair{500, 440}, std::pair{320, 425}})
    {
        const std::vector<int> floor = Pixel("end", x, y);
        ASSERT_EQ(3u, floor.size());
        EXPECT_GT(floor[0], floor[2] + 10) << "the floor, not the message panel " << x << "," << y;
        EXPECT_GT(floor[0] + floor[1] + floor[2], 60) << "the floor in view " << x << "," << y;
    }

    // The story in order: ghost 1 placed (step 101), the girl's death (104 to 105), the ghost
    // tapped down from 3 (108, 109), its fires, the controls (201), the save at the end (217)
    // and the room's first second of free play (the banner shows again).
    const std::vector<std::string> order = {"Ghost: 1 arrives",       "Main: the story goes on after the game over",
                                            "Story: the ghost's hit points 3", "UIMain: ghost 1 down to 0",
                                            "Story: after the banish", "Story: the controls",
                                            "Save: tutoProgress 999",  "Ads: banner shown"};
    size_t previous = 0;
    for (const std::string& line : order)
    {
        const size_t at = run.output.find(line, previous);
        ASSERT_NE(std::string::npos, at) << line << "\n" << run.output;
        previous = at;
    }
    EXPECT_EQ(std::string::npos, run.output.find("ghost 1 down to -")) << "3 hit points at level 0's tap power";
    // The room acts again after the end (its free-play second ran), but no visit came yet.
    EXPECT_EQ(std::string::npos, run.output.find("Main: a ghost visits", run.output.find("Save: tutoProgress 999"))) << run.output;

    // Free play saved with ghost 1 met and the first visit due 5 s after that save (the clock's
    // second may turn between setting the visit and stamping the save).
    const std::string dump = SaveDump();
    EXPECT_NE(std::string::npos, dump.find("\"tutoProgress\": 999,")) << dump;
    EXPECT_NE(std::string::npos, dump.find("\"level\": 0,")) << dump;
    EXPECT_NE(std::string::npos, dump.find("\"debutGhostIds\": [\n    1\n  ]")) << dump;
    EXPECT_NE(std::string::npos, dump.find("\"ghostCount\": [\n    1,")) << dump;
    EXPECT_NE(std::string::npos, dump.find("\"inRoomGhostCount\": 0,")) << dump;
    const long long due = Member(dump, "nextGhostCommingTime");
    const long long saved = Member(dump, "ModifiedAt");
    ASSERT_GT(saved, 0) << dump;
    EXPECT_GE(due - saved, 4) << dump;
    EXPECT_LE(due - saved, 5) << dump;

    // The next start, ten seconds later, once the visit is due, places it at the room's start.
    const PlayerRunResult next = Run(kNextStartFrames, "", 10);
    ASSERT_EQ(0, next.exitCode) << next.output;
    EXPECT_EQ(std::string::npos, next.output.find("Exception")) << next.output;
    previous = 0;
    for (const std::string& line : {std::string("Main: stored step 999"), "Main: a visit fell due at " + std::to_string(due),
                                    std::string("Main: a ghost visits")})
    {
        const size_t at = next.output.find(line, previous);
        ASSERT_NE(std::string::npos, at) << line << "\n" << next.output;
        previous = at;
    }
}
} // namespace tutorialplayertest
