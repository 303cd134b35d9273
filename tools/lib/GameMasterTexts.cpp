#include "tools/lib/GameMasterTexts.h"
#include <cmath>
#include <cstdio>
#include "game/GameNames.h"

namespace
{
// The message numbers the scenario, the windows and the panel use all lie in 1 to this.
const int kMessageCount = 400;

std::string Number(double value)
{
    char text[32];
    snprintf(text, sizeof(text), "%.3g", value);
    return text;
}

// Records 1 to 35 are the visitors; record 36 is the ending's entry, read by the dictionary's
// last slot only (visits draw 1 to 35), so it names no appear point.
std::string GhostTable(int onlyPoint)
{
    std::string json = "[";
    for (int id = 1; id <= GameNames::kDictSlotCount; ++id)
    {
        const bool visitor = id <= GameNames::kGhostCount;
        // A first visit stands at its own spot, or at the one appear point.
        const double angle = double(id) * 0.7;
        const double pointAngle = double(onlyPoint) * 0.45;
        // Ghost 1's spot is where the opening tutorial places it: 2.5 in front of the player's
        // meeting pose at (1.7659, -0.5, 12.8) facing -x, so its taps can reach it.
        const bool tutorialGhost = onlyPoint == 0 && id == 1;
        const std::string px = onlyPoint != 0 ? Number(std::cos(pointAngle) * 2.5) : tutorialGhost ? Number(-0.7341) : Number(std::cos(angle) * 2.0);
        const std::string pz =
            onlyPoint != 0 ? Number(std::sin(pointAngle) * 2.0 + 3.0) : tutorialGhost ? Number(12.8) : Number(std::sin(angle) * 2.0 + 2.0);
        json += id > 1 ? ",\n" : "\n";
        json += "{\"id\": " + std::to_string(id) + ", \"prefabId1\": \"Ghost" + std::to_string(id) + "\", \"name\": \"Ghost " +
                std::to_string(id) + "\", \"desc\": \"A visitor of the room, number " + std::to_string(id) + ".\", \"heart\": " +
                std::to_string(10 + id * 5) + ", \"collCenterX\": 0, \"collCenterY\": 0.8, \"collCenterZ\": 0, \"collRadius\": 0.4, \"collHeight\": 1.6, \"collDirection\": 1, \"px\": " +
                px + ", \"py\": 0, \"pz\": " + pz + ", \"rx\": 0, \"ry\": " +
                Number(double(id * 10 % 360)) + ", \"rz\": 0, \"randPos\": [";
        // 45 cells: the first few name appear points, the rest stay empty.
        for (int cell = 0; cell < GameNames::kRandPosCells; ++cell)
        {
            const int point = visitor && cell < 5 ? (onlyPoint != 0 ? onlyPoint : (id + cell * 3) % GameNames::kAppearPointCount + 1) : 0;
            json += (cell > 0 ? ", " : "") + std::to_string(point);
        }
        json += "], \"offsetPy\": 0.1, \"offsetPz\": 0.2, \"purgwater\": 0, \"sorted\": " + std::to_string((id - 1) * 2) +
                ", \"purgwaterOffset\": 0.5, \"randPosList\": [], \"dictPrefab\": \"GhostDict" + std::to_string(id) + "\", \"HP\": " +
                std::to_string(3 + id) + "}";
    }
    return json + "\n]\n";
}

std::string AppearTable()
{
    std::string json = "[";
    for (int id = 1; id <= GameNames::kAppearPointCount; ++id)
    {
        const double angle = double(id) * 0.45;
        json += (id > 1 ? ",\n" : "\n") + std::string("{\"id\": ") + std::to_string(id) + ", \"px\": " + Number(std::cos(angle) * 2.5) +
                ", \"py\": 0, \"pz\": " + Number(std::sin(angle) * 2.0 + 3.0) + ", \"rx\": 0, \"ry\": " + Number(double(id * 20 % 360)) + ", \"rz\": 0}";
    }
    return json + "\n]\n";
}

std::string ActionTable(bool still)
{
    std::string json = "[";
    for (int id = 1; id <= GameNames::kGhostCount; ++id)
    {
        const std::string name = "GhostAction" + std::to_string(id);
        json += (id > 1 ? ",\n" : "\n") + std::string("{\"id\": ") + std::to_string(id) + ", \"moveFlg\": " + std::to_string(still ? 0 : id % 2) +
                ", \"moveObjName\": \"" + name + "Move\", \"vibrationFlg\": 0, \"vibrationObjName\": \"\", \"inCameraComeFlg\": " +
                std::to_string(!still && id % 3 == 0 ? 1 : 0) + ", \"inCameraComeObjName\": \"" + name +
                "Come\", \"inCameraVibrationFlg\": 0, \"inCameraVibrationObjName\": \"\", \"tapComeFlg\": 0, \"tapComeObjName\": \"" +
                // The opening tutorial switches ghost 1's approach on a tap on: its act object.
                (id == 1 ? name + "TapCome" : std::string()) +
                "\", \"tapVibrationFlg\": 0, \"tapVibrationObjName\": \"\", \"tapRunFlg\": 1, \"tapRunObjName\": \"" +
                name + "Run\", \"lookAtFlg\": 0}";
    }
    return json + "\n]\n";
}

std::string MessageTable()
{
    static const char* const kTexts[] = {
        "Something is in the room.", "Tap it, quickly!", "The fires are warm. Collect them.", "Did you hear the door?",
        "Stay close to me.", "It is gone for now.", "Another one is coming.", "Thank you. I feel safer.",
    };
    std::string json = "[";
    for (int id = 1; id <= kMessageCount; ++id)
    {
        json += (id > 1 ? ",\n" : "\n") + std::string("{\"sceneId\": ") + std::to_string(id / 100) + ", \"id\": " + std::to_string(id) +
                ", \"speeker\": " + std::to_string(id % 3) + ", \"text\": \"" + kTexts[id % 8] + " (" + std::to_string(id) + ")\"}";
    }
    return json + "\n]\n";
}

std::string HealItemTable()
{
    return "[\n{\"id\": 1, \"x\": -1.5, \"y\": 0.3, \"z\": 2.5},\n{\"id\": 2, \"x\": 1.5, \"y\": 0.3, \"z\": 3.0},\n"
           "{\"id\": 3, \"x\": 0.0, \"y\": 0.8, \"z\": 4.0}\n]\n";
}

} // namespace

std::vector<std::string> GameMasterTexts(int onlyAppearPoint)
{
    return {GhostTable(onlyAppearPoint), AppearTable(), ActionTable(onlyAppearPoint != 0), MessageTable(), HealItemTable()};
}
