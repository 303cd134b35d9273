#pragma once
// Starts of the player over the game's data on one documents folder, as a player plays: each
// start with an input script of tests/data/playthrough/, on a calendar that goes on from where
// the last start stopped plus the time the player was away, so every run is the same; what
// the screen shots show and what the save holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "tests/game/GameTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/PlayerProcess.h"

namespace playthroughtest
{
// The first start's calendar (seconds since 1970 UTC); each later start begins where the last
// one's game time ended, plus the time the player was away.
constexpr double kFirstStart = 1800000000.0;

struct Rgb
{
    int r = -1, g = -1, b = -1;
    bool Valid() const { return r >= 0; }
    int Sum() const { return r + g + b; }
};

// The fixture of one play-through: a documents folder of its own, kept for a look when a test
// failed.
class PlayThrough : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kyrel-playthrough-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
    }
    void TearDown() override
    {
        if (HasFailure())
            std::printf("play-through folder kept for a look: %s\n", m_Folder.c_str());
        else
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_Folder, ignored);
        }
    }

    // One start of the player on the folder: the script's input for frames at the fixed step,
    // shots named "<name>.png" at their frames; the calendar goes on awaySeconds after the
    // last start's end.
    PlayerRunResult Start(const char* script, int frames, std::initializer_list<std::pair<const char*, int>> shots, double awaySeconds,
                          const char* data = "game", const std::string& options = std::string())
    {
        m_Calendar += awaySeconds;
        std::string names, at;
        for (const auto& [name, frame] : shots)
        {
            // Appended piece by piece: GCC's -Wrestrict misreads "literal" + a temporary string.
            names.append(" ").append(Shot(name));
            at.append(" ").append(std::to_string(frame));
        }
        const std::string path = TestDataPath(std::string("playthrough/") + script);
        const double step = FixedStepOf(path);
        std::ostringstream clock;
        clock.precision(17);
        clock << m_Calendar;
        PlayerRunResult run = RunPlayerProgram("-data " + std::string(BuildFolder()) + "/" + data + " -documents " + m_Folder +
                                               " -api gles3 -fixedstep " + std::to_string(step) + " -unpaced -clock " + clock.str() +
                                               " -frames " + std::to_string(frames) + " -input " + path +
                                               (shots.size() != 0 ? " -screenshot" + names + " -screenshotframe" + at : "") + options);
        m_Calendar += frames * step;
        return run;
    }

    // The fixed step a script is played at: its "# fixed step: <seconds>" line.
    static double FixedStepOf(const std::string& path)
    {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("# fixed step: ", 0) == 0)
                return std::atof(line.c_str() + 14);
        ADD_FAILURE() << path << " names no fixed step";
        return 0.02;
    }
    // The documents folder from now on holds one of the game's own saves (the build writes them
    // beside the data), in place of the play so far.
    void UseFixture(const char* name)
    {
        std::filesystem::copy_file(std::string(BuildFolder()) + "/game-fixtures/" + name + "/UserData.save", m_Folder + "/UserData.save",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::string Shot(const char* name) const { return m_Folder + "/" + name + ".png"; }
    Rgb Pixel(const char* shot, int x, int y) const
    {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
        if (!ReadPNGFile(Shot(shot), width, height, rgba) || x < 0 || y < 0 || x >= width || y >= height)
        {
            ADD_FAILURE() << "no pixel " << x << "," << y << " in " << Shot(shot);
            return {};
        }
        const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }

    // The lit room as a fresh start into free play shows it: the bed's pale violet cover, the
    // brown doors and floor, the violet wall, none of them dimmed by a fade.
    void ExpectLitRoom(const char* shot) const
    {
        SCOPED_TRACE(shot);
        const Rgb bed = Pixel(shot, 480, 290);
        EXPECT_TRUE(bed.r > 140 && bed.g > 130 && bed.b > 160) << "the bed " << bed.r << "," << bed.g << "," << bed.b;
        for (const auto& [x, y] : {std::pair{320, 200}, std::pair{200, 200}})
        {
            const Rgb door = Pixel(shot, x, y);
            EXPECT_TRUE(door.r > 80 && door.r > door.g + 20 && door.g > door.b) << "a door " << door.r << "," << door.g << "," << door.b;
        }
        const Rgb wall = Pixel(shot, 320, 100);
        EXPECT_TRUE(wall.Sum() > 250 && wall.b > wall.r) << "the wall " << wall.r << "," << wall.g << "," << wall.b;
        const Rgb floor = Pixel(shot, 300, 420);
        EXPECT_TRUE(floor.Sum() > 180 && floor.r > floor.b) << "the floor " << floor.r << "," << floor.g << "," << floor.b;
    }

    // The save as kyrel-savedump prints it.
    nlohmann::json Save() const { return gametest::SaveDump(m_Folder); }
    // Whether the lines come in the output in this order.
    static void ExpectInOrder(const std::string& output, std::initializer_list<std::string> lines)
    {
        size_t previous = 0;
        for (const std::string& line : lines)
        {
            const size_t at = output.find(line, previous);
            ASSERT_NE(std::string::npos, at) << "\"" << line << "\" after the lines before it\n" << output;
            previous = at + line.size();
        }
    }
    static void ExpectCleanRun(const PlayerRunResult& run)
    {
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
        EXPECT_EQ(std::string::npos, run.output.find("NullReference")) << run.output;
        EXPECT_EQ("", ErrorAndWarningLines(run.output)) << "a player's run logs no error and no warning";
    }
    // The lines of the log that report an error or a warning. Not counted: the GL driver's list
    // of extension names (it holds "no_error"), and the device's notice that a picture read at
    // run time (a PNG decodes to ARGB32, which OpenGL ES does not take) is converted on upload.
    static std::string ErrorAndWarningLines(const std::string& output)
    {
        std::istringstream lines(output);
        std::string line, found;
        while (std::getline(lines, line))
        {
            std::string lower = line;
            for (char& c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            if (lower.find("gl_khr_no_error") != std::string::npos || line == "WARNING: no native support for texture format 5, converting to 4!")
                continue;
            if (lower.find("error") != std::string::npos || lower.find("warning") != std::string::npos || lower.find("couldn't") != std::string::npos)
                found += line + "\n";
        }
        return found;
    }

    std::string m_Folder;
    double m_Calendar = kFirstStart;
};
} // namespace playthroughtest
