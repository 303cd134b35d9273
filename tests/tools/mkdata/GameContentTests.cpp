// The content lint of the game's data (kyrel-mkdata <build>/game --demo game): every name of
// game/GameNames.h and game/StoryNames.h that the scripts look up is something the tool wrote, and the master tables
// hold what the game reads of them.
#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "tests/support/BundledData.h"
#include "tools/lib/GameRoomFrame.h"

namespace gamecontenttest
{
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string GameFile(const char* name)
{
    return ReadText(std::string(BuildFolder()) + "/game/" + name);
}

// A master table of the game's resources: a text asset whose JSON array, beginning with the
// first record's first key, follows its stored length; empty (a failure) when it is missing.
nlohmann::json MasterTable(const std::string& resources, const char* firstKey)
{
    const size_t at = resources.find(std::string("[\n{\"") + firstKey);
    EXPECT_NE(std::string::npos, at) << firstKey;
    if (at == std::string::npos || at < 4)
        return nlohmann::json::array();
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= uint32_t(static_cast<unsigned char>(resources[at - 4 + size_t(i)])) << (8 * i);
    return nlohmann::json::parse(resources.substr(at, length));
}

// The serialized form of a string: its 32-bit little-endian length, then its bytes.
std::string Stored(const std::string& text)
{
    std::string stored(4, '\0');
    for (int i = 0; i < 4; ++i)
        stored[size_t(i)] = char((text.size() >> (8 * i)) & 0xff);
    return stored + text;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every string literal of the names header, by the constant or table it belongs to.
std::vector<std::pair<std::string, std::string>> NameLiterals()
{
    const std::string header =
        ReadText(std::string(SourceRootFolder()) + "/game/GameNames.h") + ReadText(std::string(SourceRootFolder()) + "/game/StoryNames.h");
    std::vector<std::pair<std::string, std::string>> literals;
    const std::regex constant(R"re(const char\* (k\w+) = "([^"]*)";)re");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), constant); it != std::sregex_iterator(); ++it)
        literals.push_back({(*it)[1].str(), (*it)[2].str()});
    // Tables of names: each quoted entry.
    const std::regex table(R"re(const char\* const (k\w+)\[\w*\] = \{([^}]*)\};)re");
    const std::regex quoted(R"re("([^"]*)")re");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), table); it != std::sregex_iterator(); ++it)
    {
        const std::string entries = (*it)[2].str();
        for (auto entry = std::sregex_iterator(entries.begin(), entries.end(), quoted); entry != std::sregex_iterator(); ++entry)
            literals.push_back({(*it)[1].str(), (*entry)[1].str()});
    }
    const std::regex sound(R"re(\{"(\w+)", "([\w/]+)"\})re");
    for (auto it = std::sregex_iterator(header.begin(), header.end(), sound); it != std::sregex_iterator(); ++it)
    {
        literals.push_back({"sound key", (*it)[1].str()});
        literals.push_back({"sound path", (*it)[2].str()});
    }
    return literals;
}

// Tags and layers sit in the global data, scenes in its build settings, resource paths (lower
// case) in its resource table, object, clip and sprite names in the room or the resource file.
TEST(GameContent, EveryNameTheScriptsUseWasWritten)
{
    const std::string files = GameFile("mainData") + GameFile("resources.assets") + GameFile("Room");
    ASSERT_GT(files.size(), 100000u) << "the game's data is missing from " << BuildFolder() << "/game";
    const std::vector<std::pair<std::string, std::string>> literals = NameLiterals();
    ASSERT_GT(literals.size(), 200u);
    // Texts the scripts print or format with rather than look up, the name action 3 gives what it
    // makes, the dictionary's texts and the names its reload and detail view give what they
    // make; its slots are named with two digits (checked below).
    const std::set<std::string> texts = {"kSoundManagerLogPrefix", "kRefillDateFormat", "kLinkAddress", "kObjectFlashImage",
                                         "kDictNumberPrefix", "kDictSeparator", "kDictUnmetText", "kDictRateSuffix", "kDictEndingCount",
                                         "kDictDetailModel", "kDictNumberPlatePrefix", "kDictModelPrefix", "kDictNamePlatePrefix", "kDictSlotPrefix"};
    for (const auto& [constant, literal] : literals)
    {
        if (texts.count(constant) != 0)
            continue;
        // A prefix is looked up with the digits the scripts append to it (a resource path's
        // lower-cased, as the resource folder's table stores it).
        if (constant.size() > 6 && constant.compare(constant.size() - 6, 6, "Prefix") == 0)
        {
            for (const char* digit : {"1", "2", "3"})
                EXPECT_TRUE(files.find(Stored(literal + digit)) != std::string::npos || files.find(Stored(Lower(literal + digit))) != std::string::npos)
                    << constant << " \"" << literal << digit << "\"";
            continue;
        }
        // A folder is the start of resource paths; a material property is named in shader texts.
        if (constant.ends_with("Folder") || constant.ends_with("Property"))
        {
            EXPECT_NE(std::string::npos, files.find(constant.ends_with("Folder") ? Lower(literal) : literal)) << constant << " \"" << literal << "\"";
            continue;
        }
        const bool found = files.find(Stored(literal)) != std::string::npos || files.find(Stored(Lower(literal))) != std::string::npos;
        EXPECT_TRUE(found) << constant << " \"" << literal << "\" is not in the game's data";
    }
    for (int n = 1; n <= 36; ++n)
    {
        char slot[16];
        snprintf(slot, sizeof(slot), "Dslot%02d", n);
        EXPECT_NE(std::string::npos, files.find(Stored(slot))) << slot;
    }
}

// The promotion panel is in both data sets; the debug windows are in the test data's room only.
TEST(GameContent, TheDebugWindowsAreInTheTestDataOnly)
{
    const std::string room = GameFile("Room");
    const std::string testRoom = ReadText(std::string(BuildFolder()) + "/game-test/Room");
    ASSERT_FALSE(testRoom.empty()) << "the test data is missing from " << BuildFolder() << "/game-test";
    for (const char* script : {"LoadPR", "PRTexture"})
    {
        EXPECT_NE(std::string::npos, room.find(Stored(script))) << script;
        EXPECT_NE(std::string::npos, testRoom.find(Stored(script))) << script;
    }
    for (const char* script : {"DebugWindow", "DebugTimeScale"})
    {
        EXPECT_EQ(std::string::npos, room.find(Stored(script))) << script;
        EXPECT_NE(std::string::npos, testRoom.find(Stored(script))) << script;
    }
}

// The HUD's widgets keep their look in the room's file: the labels' stored texts, and the
// sprites' entry names beside the atlas's own (the atlas names each entry once).
TEST(GameContent, TheHudWidgetsStoreTheirLook)
{
    const std::string room = GameFile("Room");
    auto count = [&](const char* text) {
        size_t found = 0;
        for (size_t at = room.find(Stored(text)); at != std::string::npos; at = room.find(Stored(text), at + 1))
            ++found;
        return found;
    };
    EXPECT_GE(count("LV"), 1u);
    EXPECT_GE(count("MAX"), 1u);
    EXPECT_EQ(71u, count("White")) << "the atlas's entry, the two backdrops, the HUD's seven marks, the scenario's eight (fade panel, "
                                      "message backdrop, five talker marks, tap catcher), the dictionary's two tabs, the exchange's two tabs, "
                                      "six items, six pairs of Yes and No and its talk window's seven, the room's six control buttons, the header's back button, the detail view's ghost tab, "
                                      "the settings panel's sixteen (backdrop, three switches, six marks, review offer, two replays, close) "
                                      "and the help panel's two";
    EXPECT_GE(count("LEVEL UP"), 1u);
    EXPECT_EQ(1u, count("Heart")) << "the atlas's entry (the room adds the girl's hearts from their prefab)";
    // The heart prefab carries its sprites: its own atlas's two entries beside it in the resources.
    const std::string resources = GameFile("resources.assets");
    size_t hearts = 0;
    for (size_t at = resources.find(Stored("Heart")); at != std::string::npos; at = resources.find(Stored("Heart"), at + 1))
        ++hearts;
    EXPECT_EQ(2u, hearts) << "the heart atlas's entry and the prefab's sprite";
    EXPECT_NE(std::string::npos, resources.find(Stored("HeartEmpty")));
}

// What the game reads of the masters: 35 ghosts whose 45 visit cells name appear points (or 0)
// and the ending's record 36, which names none and has a dictionary model (its slot reads it),
// an action record per visitor, every message number the game shows, the heal pickups.
TEST(GameContent, TheMasterTablesHoldWhatTheGameReads)
{
    const std::string resources = GameFile("resources.assets");
    auto table = [&](const char* firstKey) { return MasterTable(resources, firstKey); };
    const nlohmann::json ghosts = table("id\": 1, \"prefabId1");
    const nlohmann::json appear = table("id\": 1, \"px");
    const nlohmann::json actions = table("id\": 1, \"moveFlg");
    const nlohmann::json messages = table("sceneId");
    const nlohmann::json heals = table("id\": 1, \"x");
    ASSERT_EQ(36u, ghosts.size());
    std::set<int> appearIds;
    for (const auto& point : appear)
        appearIds.insert(point["id"].get<int>());
    for (const auto& ghost : ghosts)
    {
        ASSERT_EQ(45u, ghost["randPos"].size()) << ghost["id"];
        for (const auto& cell : ghost["randPos"])
            EXPECT_TRUE(cell.get<int>() == 0 || appearIds.count(cell.get<int>()) != 0) << "ghost " << ghost["id"] << " cell " << cell;
        EXPECT_GT(ghost["HP"].get<int>(), 0);
        if (ghost["id"].get<int>() == 36)
        {
            for (const auto& cell : ghost["randPos"])
                EXPECT_EQ(0, cell.get<int>()) << "the ending's record is never a visitor";
        }
    }
    const std::string folder = GameFile("mainData");
    for (const auto& ghost : ghosts)
        EXPECT_NE(std::string::npos, folder.find(Stored("dictmodels/" + Lower(ghost["dictPrefab"].get<std::string>())))) << ghost["id"];
    EXPECT_EQ(35u, actions.size());
    std::set<int> messageIds;
    for (const auto& message : messages)
    {
        messageIds.insert(message["id"].get<int>());
        EXPECT_FALSE(message["text"].get<std::string>().empty());
    }
    for (int id = 1; id <= 346; ++id)
        EXPECT_EQ(1u, messageIds.count(id)) << "message " << id;
    EXPECT_GE(heals.size(), 1u);
}

// Where the ghosts stand: the door points 1 to 7 just inside the room's walls, every other
// appear point and every visitor's first spot in the view of the rig's first place ((0, 0.5)
// facing +z, a view 37 degrees to each side) and all of them beyond a ghost's reach of it (1.7),
// so that a ghost hurts the girl only once it has come at the player. Ghost 1's spot is the
// tutorial's, in the hall.
TEST(GameContent, GhostsStandInViewAndOutOfReachOfTheFirstPlace)
{
    const std::string resources = GameFile("resources.assets");
    auto table = [&](const char* firstKey) { return MasterTable(resources, firstKey); };
    const nlohmann::json ghosts = table("id\": 1, \"prefabId1");
    const nlohmann::json appear = table("id\": 1, \"px");
    ASSERT_FALSE(ghosts.empty());
    ASSERT_FALSE(appear.empty());
    const double startX = 0.0, startZ = 0.5, reach = 1.7, halfView = 30.0;
    auto check = [&](const std::string& what, double x, double z, bool inView) {
        const double dx = x - startX, dz = z - startZ;
        EXPECT_GT(std::hypot(dx, dz), reach) << what << " at (" << x << ", " << z << ")";
        if (inView)
        {
            EXPECT_LT(std::fabs(std::atan2(dx, dz)) * 180.0 / M_PI, halfView) << what << " at (" << x << ", " << z << ")";
        }
    };
    // The tables hold hall places; the room's layout is where these rules are stated.
    for (const auto& point : appear)
    {
        const int id = point["id"].get<int>();
        const roomframe::Point at = roomframe::InLayout(point["px"].get<double>(), point["py"].get<double>(), point["pz"].get<double>());
        const double x = at.x, z = at.z;
        check("appear point " + std::to_string(id), x, z, id > 7);
        if (id <= 7)
        {
            EXPECT_TRUE(std::fabs(x) > 1.9 || z > 5.0) << "door point " << id << " lies by a wall";
        }
    }
    for (const auto& ghost : ghosts)
        if (ghost["id"].get<int>() > 1 && ghost["id"].get<int>() <= 35)
        {
            const roomframe::Point at = roomframe::InLayout(ghost["px"].get<double>(), ghost["py"].get<double>(), ghost["pz"].get<double>());
            check("ghost " + std::to_string(ghost["id"].get<int>()) + "'s first spot", at.x, at.z, true);
        }
}

// Every figure the action table switches on is a prefab of the ghosts' folder, as is every
// ghost's model.
TEST(GameContent, EveryGhostFigureIsAPrefab)
{
    const std::string resources = GameFile("resources.assets");
    const size_t at = resources.find("[\n{\"id\": 1, \"moveFlg");
    ASSERT_NE(std::string::npos, at);
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= uint32_t(static_cast<unsigned char>(resources[at - 4 + size_t(i)])) << (8 * i);
    const nlohmann::json actions = nlohmann::json::parse(resources.substr(at, length));
    // The resource folder's table is in the global data.
    const std::string table = GameFile("mainData");
    const char* const pairs[][2] = {{"moveFlg", "moveObjName"}, {"vibrationFlg", "vibrationObjName"}, {"inCameraComeFlg", "inCameraComeObjName"},
                                    {"inCameraVibrationFlg", "inCameraVibrationObjName"}, {"tapComeFlg", "tapComeObjName"},
                                    {"tapVibrationFlg", "tapVibrationObjName"}, {"tapRunFlg", "tapRunObjName"}};
    int figures = 0;
    for (const auto& action : actions)
        for (const auto& pair : pairs)
            if (action[pair[0]].get<int>() == 1)
            {
                EXPECT_NE(std::string::npos, table.find(Stored("ghosts/" + Lower(action[pair[1]].get<std::string>())))) << action[pair[1]];
                ++figures;
            }
    EXPECT_GT(figures, 35);
    // Ghost 1's approach on a tap, which the opening tutorial switches on.
    const std::string approach = actions[0]["tapComeObjName"].get<std::string>();
    EXPECT_FALSE(approach.empty());
    EXPECT_NE(std::string::npos, table.find(Stored("ghosts/" + Lower(approach)))) << approach;
    for (int id = 1; id <= 35; ++id)
        EXPECT_NE(std::string::npos, table.find(Stored("ghosts/ghost" + std::to_string(id)))) << id;
    // The room makes its ghost slots by class name: their script is in the data.
    EXPECT_NE(std::string::npos, resources.find(Stored("InRoomGhost")));
}
} // namespace gamecontenttest
