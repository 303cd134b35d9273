// Every screen of the game as a player sees it, at the 4:3 screen and a wide one: the player
// walks through the screens by tapping their controls by name (tests/data/playthrough/screens-*),
// and at each screen the widget kit's list of what it showed (the player's -widgetlist) says
// whether every control is inside the screen, takes the taps at its centre, is covered by
// nothing drawn over it and carries its label. The shots are put together into one montage
// ("screens.png" in the run's folder; KYREL_SCREENS_MONTAGE=<file.png> keeps a copy).
// ctest cost: 1500
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include "tests/game/playthrough/PlayThrough.h"
#include "tests/support/PNGTestSupport.h"

namespace playthroughtest
{
namespace
{
struct Rect
{
    float left = 0, top = 0, right = 0, bottom = 0;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    float CentreX() const { return (left + right) * 0.5f; }
    float CentreY() const { return (top + bottom) * 0.5f; }
    bool Holds(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    bool Contains(const Rect& r) const { return r.left >= left - 1 && r.right <= right + 1 && r.top >= top - 1 && r.bottom <= bottom + 1; }
};

Rect RectOf(const nlohmann::json& value)
{
    return Rect{value[0].get<float>(), value[1].get<float>(), value[2].get<float>(), value[3].get<float>()};
}

// Whether one object is the other or lies under it.
bool Related(const std::string& a, const std::string& b)
{
    return a == b || (b.size() > a.size() && b.compare(0, a.size(), a) == 0 && b[a.size()] == '/') ||
           (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '/');
}

bool Blank(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || c == '\n' || c == '\t'; });
}

// A plain fill: a sprite that shows a colour, not a picture.
bool PlainFill(const std::string& sprite)
{
    return sprite.empty() || sprite == "White";
}

constexpr float kSeen = 0.05f;   // the alpha under which a widget is not seen

// A target as large as the screen: a modal window's blocker, which needs no label.
bool Blocker(const Rect& box, const Rect& screen)
{
    return box.Width() * box.Height() >= 0.9f * screen.Width() * screen.Height();
}

// What a player of the screen would find wrong, one line each.
std::vector<std::string> ScreenFaults(const nlohmann::json& list, int width, int height)
{
    std::vector<std::string> faults;
    if (list["screen"][0] != width || list["screen"][1] != height)
        faults.push_back("the screen is " + list["screen"].dump());
    const Rect screen{0, 0, float(width), float(height)};
    const nlohmann::json& widgets = list["widgets"];
    for (const nlohmann::json& target : list["targets"])
    {
        const std::string path = target["path"];
        const Rect box = RectOf(target["rect"]);
        // The test room's debug window is a developer's tool drawn over everything, not the game's.
        if (path.find("/DebugWindow/") != std::string::npos || path.find("/DebugTimeScale") != std::string::npos)
            continue;
        if (Blocker(box, screen))
            continue;
        // A control slid wholly off the screen is put away: no player reaches it.
        if (box.right <= 0 || box.left >= float(width) || box.bottom <= 0 || box.top >= float(height))
            continue;
        if (!screen.Contains(box))
            faults.push_back(path + " runs off the screen: " + target["rect"].dump());
        // A window that takes the whole screen's taps while it is open (a modal window's
        // blocker) may stand over the controls behind it.
        bool blocked = false;
        for (const nlohmann::json& other : list["targets"])
            if (other["path"] == target["hit"])
            {
                const Rect blocker = RectOf(other["rect"]);
                blocked = std::max(0.0f, std::min(blocker.right, screen.right) - std::max(blocker.left, 0.0f)) *
                              std::max(0.0f, std::min(blocker.bottom, screen.bottom) - std::max(blocker.top, 0.0f)) >=
                          0.9f * screen.Width() * screen.Height();
            }
        if (target["hit"] != path && !blocked)
            faults.push_back(path + ": a tap at its centre reaches " + (target["hit"] == "" ? std::string("nothing") : target["hit"].get<std::string>()));
        if (blocked || Blocker(box, screen))
            continue;
        // The control's own drawing: the widget of its object, else the first one under it.
        int own = -1;
        for (const nlohmann::json& widget : widgets)
            if (Related(path, widget["path"]) && (own < 0 || widget["path"] == path))
            {
                own = widget["order"];
                if (widget["path"] == path)
                    break;
            }
        bool labelled = false;
        for (const nlohmann::json& widget : widgets)
        {
            const Rect drawn = RectOf(widget["rect"]);
            const float alpha = widget["alpha"];
            if (alpha < kSeen)
                continue;
            const std::string kind = widget["kind"];
            if (kind == "label" && alpha >= 0.5f && !Blank(widget["text"]) && (box.Holds(drawn.CentreX(), drawn.CentreY()) || Related(path, widget["path"])))
                labelled = true;
            if (kind == "sprite" && !PlainFill(widget["sprite"]) && Related(path, widget["path"]) && box.Contains(drawn))
                labelled = true;
            // Covered: something seen, drawn later, over the control's centre, larger than the
            // control (what lies within it is its own face: a picture, a frame) and not its own.
            if ((kind == "sprite" || kind == "texture") && int(widget["order"]) > own && !Related(path, widget["path"]) &&
                drawn.Holds(box.CentreX(), box.CentreY()) && !box.Contains(drawn))
                faults.push_back(path + " is covered by " + widget["path"].get<std::string>());
        }
        if (!labelled)
            faults.push_back(path + " carries no label and no picture");
    }
    // What is shown is not cut by the screen's edge (a backdrop larger than the screen may run
    // over it; a part slid wholly off the screen is put away).
    for (const nlohmann::json& widget : widgets)
    {
        const Rect drawn = RectOf(widget["rect"]);
        const std::string kind = widget["kind"];
        const bool onScreen = drawn.right > 0 && drawn.left < float(width) && drawn.bottom > 0 && drawn.top < float(height);
        if (widget["alpha"] >= kSeen && kind != "widget" && onScreen && drawn.Width() < float(width) && drawn.Height() < float(height) &&
            !screen.Contains(drawn))
            faults.push_back(widget["path"].get<std::string>() + " is drawn off the screen: " + widget["rect"].dump());
    }
    return faults;
}

// The shots at half size, four to a row, into one picture.
bool WriteMontage(const std::vector<std::string>& shots, const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < shots.size(); ++i)
    {
        if (i % 4 == 0)
            rows.emplace_back();
        rows.back().push_back(shots[i]);
    }
    struct Picture
    {
        int width = 0, height = 0;
        std::vector<uint8_t> rgba;
    };
    std::vector<std::vector<Picture>> pictures;
    int montageWidth = 0, montageHeight = 0;
    const int gap = 8;
    for (const std::vector<std::string>& row : rows)
    {
        pictures.emplace_back();
        int rowWidth = gap, rowHeight = 0;
        for (const std::string& file : row)
        {
            Picture full;
            if (!ReadPNGFile(file, full.width, full.height, full.rgba))
                return false;
            Picture half;
            half.width = full.width / 2;
            half.height = full.height / 2;
            half.rgba.resize(size_t(half.width) * size_t(half.height) * 4);
            for (int y = 0; y < half.height; ++y)
                for (int x = 0; x < half.width; ++x)
                    for (int c = 0; c < 4; ++c)
                    {
                        int sum = 0;
                        for (int dy = 0; dy < 2; ++dy)
                            for (int dx = 0; dx < 2; ++dx)
                                sum += full.rgba[((size_t(2 * y + dy) * size_t(full.width)) + size_t(2 * x + dx)) * 4 + size_t(c)];
                        half.rgba[(size_t(y) * size_t(half.width) + size_t(x)) * 4 + size_t(c)] = uint8_t(sum / 4);
                    }
            rowWidth += half.width + gap;
            rowHeight = std::max(rowHeight, half.height);
            pictures.back().push_back(std::move(half));
        }
        montageWidth = std::max(montageWidth, rowWidth);
        montageHeight += rowHeight + gap;
    }
    montageHeight += gap;
    // Top row first here; the writer takes the bottom row first.
    std::vector<uint8_t> montage(size_t(montageWidth) * size_t(montageHeight) * 4, 0);
    for (size_t i = 3; i < montage.size(); i += 4)
        montage[i] = 255;
    int top = gap;
    for (const std::vector<Picture>& row : pictures)
    {
        int left = gap, rowHeight = 0;
        for (const Picture& picture : row)
        {
            for (int y = 0; y < picture.height; ++y)
                std::copy_n(&picture.rgba[size_t(y) * size_t(picture.width) * 4], size_t(picture.width) * 4,
                            &montage[(size_t(top + y) * size_t(montageWidth) + size_t(left)) * 4]);
            left += picture.width + gap;
            rowHeight = std::max(rowHeight, picture.height);
        }
        top += rowHeight + gap;
    }
    std::vector<uint8_t> bottomUp(montage.size());
    const size_t stride = size_t(montageWidth) * 4;
    for (int y = 0; y < montageHeight; ++y)
        std::copy_n(&montage[size_t(y) * stride], stride, &bottomUp[size_t(montageHeight - 1 - y) * stride]);
    return WritePNGBottomUp(path, montageWidth, montageHeight, bottomUp);
}

struct Size
{
    int width, height;
    std::string Name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
} // namespace

class EveryScreen : public PlayThrough
{
protected:
    // One tour: a start of the player from the fixture's save with the script, a shot and a
    // widget list at each of the frames; the faults of each screen are reported by its name.
    void Tour(const Size& size, const char* fixture, const char* data, const char* script, int frames,
              std::initializer_list<std::pair<const char*, int>> screens)
    {
        UseFixture(fixture);
        std::vector<std::pair<std::string, int>> named;
        for (const auto& [name, frame] : screens)
            named.emplace_back(size.Name() + "-" + name, frame);
        std::string names, at;
        for (const auto& [name, frame] : named)
        {
            names.append(" ").append(Shot(name.c_str()));
            at.append(" ").append(std::to_string(frame));
        }
        const PlayerRunResult run = Start(script, frames, {}, 600, data,
                                          " -screen " + size.Name() + " -widgetlist -screenshot" + names + " -screenshotframe" + at);
        ExpectCleanRun(run);
        EXPECT_EQ(std::string::npos, run.output.find("no touch target")) << run.output;
        for (const auto& [name, frame] : named)
        {
            SCOPED_TRACE(name);
            std::ifstream in(m_Folder + "/" + name + ".widgets.json");
            ASSERT_TRUE(in.good()) << run.output;
            const nlohmann::json list = nlohmann::json::parse(in);
            m_Lists[name] = list;
            std::string faults;
            for (const std::string& fault : ScreenFaults(list, size.width, size.height))
                faults += "\n  " + fault;
            if (!faults.empty())
                ADD_FAILURE() << name << " as a player sees it:" << faults;
            m_Montage.push_back(Shot(name.c_str()));
        }
    }
    // The targets a screen showed.
    std::vector<std::string> Targets(const std::string& screen) const
    {
        std::vector<std::string> paths;
        for (const nlohmann::json& target : m_Lists.at(screen)["targets"])
            paths.push_back(target["path"]);
        return paths;
    }
    void TourEveryScreen(const Size& size)
    {
        Tour(size, "free-play", "game", "screens-room.txt", 800,
             {{"room", 30}, {"item-window", 100}, {"dictionary", 230}, {"dictionary-2", 300}, {"exchange", 430}, {"settings", 540}, {"help", 650},
              {"shot-viewer", 760}});
        Tour(size, "level-up", "game", "screens-level-up.txt", 60, {{"level-up-button", 18}, {"level-up-window", 38}});
        Tour(size, "last-life", "game-test", "screens-game-over.txt", 800, {{"game-over", 590}, {"started-again", 790}});
        // The room's controls stay in the room: none of its column over the sub-screens or the
        // game over's panel.
        for (const char* screen : {"dictionary", "dictionary-2", "exchange", "game-over"})
            for (const std::string& path : Targets(size.Name() + "-" + screen))
                EXPECT_NE(0u, path.rfind("UICamera/RoomControls/", 0)) << screen << " shows the room's " << path;
        // The HUD keeps to the screen's edges at any aspect: the column at the right, the level
        // box at the left.
        float right = 0, left = float(size.width);
        for (const nlohmann::json& target : m_Lists.at(size.Name() + "-room")["targets"])
            if (target["path"].get<std::string>().rfind("UICamera/RoomControls/", 0) == 0)
                right = std::max(right, RectOf(target["rect"]).right);
        for (const nlohmann::json& widget : m_Lists.at(size.Name() + "-room")["widgets"])
            if (widget["path"].get<std::string>().find("LevelMeter/") != std::string::npos && widget["alpha"] >= kSeen)
                left = std::min(left, RectOf(widget["rect"]).left);
        EXPECT_GE(right, float(size.width) - 40) << "the column at the right edge";
        EXPECT_LE(left, 40.0f) << "the level box at the left edge";
        const std::string montage = m_Folder + "/screens-" + size.Name() + ".png";
        EXPECT_TRUE(WriteMontage(m_Montage, montage));
        if (const char* copy = std::getenv("KYREL_SCREENS_MONTAGE"))
        {
            std::string file = copy;
            const size_t dot = file.rfind(".png");
            file = (dot != std::string::npos ? file.substr(0, dot) : file) + "-" + size.Name() + ".png";
            EXPECT_TRUE(WriteMontage(m_Montage, file)) << file;
            std::printf("screens montage: %s\n", file.c_str());
        }
    }

    std::map<std::string, nlohmann::json> m_Lists;
    std::vector<std::string> m_Montage;
};

TEST_F(EveryScreen, AtFourByThree)
{
    TourEveryScreen(Size{640, 480});
}

TEST_F(EveryScreen, AtAWideScreen)
{
    TourEveryScreen(Size{1136, 640});
}
} // namespace playthroughtest
