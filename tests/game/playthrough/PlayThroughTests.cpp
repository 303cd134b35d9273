// The whole game as a player plays it, in the player on OpenGL ES 3.0 over the game's data, from
// an empty documents folder: one start after another on the same folder, each with the input
// script of tests/data/playthrough/ (what the player does, frame by frame, at the fixed step
// the script names), each on a calendar that goes on from where the last start stopped plus
// the time the player was away, so every run is the same. At each point the test looks at what the player sees (screen shots) and at
// what the save holds (kyrel-savedump).
// ctest cost: 3000
#include "tests/game/playthrough/PlayThrough.h"

namespace playthroughtest
{
TEST_F(PlayThrough, FromANewGameToTheEnding)
{
    // 1. A new game: the tutorial, its new-ghost notice, and free play in the same session: the
    // lit room, a visit whose ghost hits the girl in full view, the taps that banish it and its
    // fire taken to the counter.
    {
        const PlayerRunResult run = Start("1-new-game.txt", 3800, {{"notice", 1800}, {"tutorial-end", 3200}, {"hit", 3560}}, 0);
        ExpectCleanRun(run);
        ExpectInOrder(run.output, {"Main: stored step 0", "UIMain: new ghost 1, notice", "Save: tutoProgress 999", "Main: a ghost visits",
                                   "Main: hit at", "UIMain: banish 1", "UIMain: a fire reached the counter"});
        // The notice: ghost 1's picture and the OK button over the dimmed room.
        const Rgb picture = Pixel("notice", 262, 200);
        EXPECT_TRUE(picture.b > 150 && picture.b > picture.r + 60) << "the ghost's picture " << picture.r << "," << picture.g << "," << picture.b;
        const Rgb ok = Pixel("notice", 401, 400);
        EXPECT_TRUE(ok.Sum() > 350 && ok.b > ok.r) << "the notice's OK " << ok.r << "," << ok.g << "," << ok.b;
        // After the tutorial: the room as a fresh start shows it, and the points to the next
        // level where the tutorial's marker stood.
        ExpectLitRoom("tutorial-end");
        const Rgb next = Pixel("tutorial-end", 100, 80);
        EXPECT_LT(next.Sum(), 120) << "no marker over the points to the next level " << next.r << "," << next.g << "," << next.b;
        // The attacking ghost fills the view where the player looks.
        for (const auto& [x, y] : {std::pair{230, 200}, std::pair{200, 150}, std::pair{260, 250}})
        {
            const Rgb ghost = Pixel("hit", x, y);
            EXPECT_TRUE(ghost.r > 180 && ghost.g < 80 && ghost.b < 80) << "the attacker at " << x << "," << y;
        }
        const nlohmann::json save = Save();
        EXPECT_EQ(999, save["tutoProgress"]) << save;
        EXPECT_EQ(20, save["fire"]) << "the tutorial's fire and the first banish's " << save;
        EXPECT_EQ(1, save["girlLife"]) << "two hits of three hearts " << save;
    }

    // 2. A minute later the game goes on where it was: the girl's one heart, the dictionary and
    // the exchange and back, the waiting ghost found by turning the view, banished, its fire; a
    // heal item and its tip, whose OK gives the room back.
    {
        const PlayerRunResult run = Start("2-come-back.txt", 2100,
                                          {{"back", 50}, {"dictionary", 150}, {"exchange", 350}, {"found", 990}, {"heal-tip", 1790}, {"healed", 1900}}, 60);
        ExpectCleanRun(run);
        ExpectInOrder(run.output, {"Main: stored step 999", "Main: a visit fell due", "UIDict: ghosts met 1", "Main: curtain closed in 18 steps, screen 2",
                                   "UIMain: banish 1", "UIMain: a fire reached the counter", "UIMain: tapped HealItem", "Main: phenomenon check",
                                   "Main: a ghost visits"});
        const Rgb heart = Pixel("back", 40, 440), lost = Pixel("back", 64, 440);
        EXPECT_TRUE(heart.r > 180 && lost.r < 120) << "one heart of three, as she was left";
        const Rgb dictionary = Pixel("dictionary", 171, 205);
        EXPECT_TRUE(dictionary.r > 200 && dictionary.g < 60) << "ghost 1's page in the dictionary";
        for (int x : {70, 170, 270})
        {
            const Rgb item = Pixel("exchange", x, 240);
            EXPECT_TRUE(item.r > 100 && item.r > item.b + 30) << "the exchange's item at " << x;
        }
        const Rgb ghost = Pixel("found", 435, 210);
        EXPECT_TRUE(ghost.r > 150 && ghost.g < 80) << "the ghost behind the bed";
        const Rgb ok = Pixel("heal-tip", 320, 320), gone = Pixel("healed", 320, 320);
        EXPECT_TRUE(ok.b > ok.r + 20 && ok.Sum() > 250) << "the heal tip's OK " << ok.r << "," << ok.g << "," << ok.b;
        EXPECT_TRUE(gone.r > gone.b) << "the floor again where the tip's OK was";
        const nlohmann::json save = Save();
        EXPECT_EQ(30, save["fire"]) << save;
        EXPECT_EQ(3, save["girlLife"]) << "a heart back with the time and one from the heal item " << save;
        EXPECT_EQ(true, save["gotHealItem"]) << save;
    }

    // 3. The settings' ending replay, quit while its story plays; 4. the next start is free play
    // again, as before the replay.
    {
        const PlayerRunResult run = Start("3-ending-replay.txt", 800, {{"ending", 700}}, 10);
        ExpectCleanRun(run);
        ExpectInOrder(run.output, {"SettingWindow: ending replay", "Save: tutoProgress 501"});
        const Rgb panel = Pixel("ending", 500, 440);
        EXPECT_TRUE(panel.Sum() < 80 && panel.b > panel.r) << "the story's message panel";
    }
    {
        const PlayerRunResult run = Start("4-after-the-ending.txt", 300, {{"free-play", 290}}, 10);
        ExpectCleanRun(run);
        EXPECT_EQ(std::string::npos, run.output.find("Main: step 501")) << run.output;
        ExpectLitRoom("free-play");
        const nlohmann::json save = Save();
        EXPECT_EQ(999, save["tutoProgress"]) << save;
        EXPECT_EQ(30, save["fire"]) << save;
    }

    // The game's later points come from its own saves of a player who got there: at level 0 the
    // 150 points of a level-up take about fifteen visits, a quarter of an hour of play.
    // 5. A level-up: the gold button, the window, closed.
    {
        UseFixture("level-up");
        const PlayerRunResult run = Start("5-level-up.txt", 60, {{"level-up-button", 18}, {"level-up-window", 38}}, 600);
        ExpectCleanRun(run);
        const Rgb button = Pixel("level-up-button", 100, 120);
        EXPECT_TRUE(button.r > 200 && button.g > 150 && button.b < 100) << "the gold level-up button";
        const Rgb picture = Pixel("level-up-window", 320, 240);
        EXPECT_TRUE(picture.r > 200 && picture.g < 100) << "the window's first pair";
        const nlohmann::json save = Save();
        EXPECT_EQ(2, save["level"]) << save;
        EXPECT_EQ(0, save["fire"]) << "the points the level cost " << save;
    }
    // 6. An item used from the item window: the window's buttons, an arrow spent.
    {
        UseFixture("free-play");
        const int arrows = Save()["hamayaSCount"].get<int>();
        const PlayerRunResult run = Start("6-item-window.txt", 200, {{"item-window", 120}, {"item-used", 190}}, 600);
        ExpectCleanRun(run);
        const Rgb arrow = Pixel("item-window", 220, 210), close = Pixel("item-window", 320, 335);
        EXPECT_TRUE(arrow.r > 150 && arrow.r > arrow.b + 80) << "the arrow button";
        EXPECT_TRUE(close.b > close.r && close.Sum() > 200) << "the close button";
        EXPECT_NE(Pixel("item-used", 320, 335).Sum(), close.Sum()) << "the window closed";
        EXPECT_EQ(arrows - 1, Save()["hamayaSCount"]);
    }
    // 7. A game over and its restart, in the test room whose last-life save has a ghost waiting.
    {
        UseFixture("last-life");
        const PlayerRunResult run = Start("7-game-over.txt", 800, {{"game-over", 590}, {"started-again", 790}}, 600, "game-test");
        ExpectCleanRun(run);
        ExpectInOrder(run.output, {"Main: game over", "Main: points after the game over"});
        const Rgb button = Pixel("game-over", 320, 425), shot = Pixel("game-over", 300, 200), panel = Pixel("game-over", 20, 20),
                  mark = Pixel("game-over", 620, 240);
        EXPECT_TRUE(button.b > button.r && button.Sum() > 200) << "the CONTINUE button";
        EXPECT_TRUE(shot.Valid() && std::abs(shot.r - panel.r) + std::abs(shot.g - panel.g) > 80) << "her last sight on the panel";
        EXPECT_TRUE(panel.r > 60 && panel.g < 30) << "the dark red panel";
        EXPECT_TRUE(mark.r < 150) << "no presence mark over the panel " << mark.r;
        ExpectLitRoom("started-again");
    }
}
} // namespace playthroughtest
