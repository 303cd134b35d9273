#include "tools/lib/GameMasterTexts.h"
#include <cmath>
#include <cstdio>
#include "game/GameNames.h"
#include "tools/lib/GameRoomFrame.h"

namespace
{
// The message numbers the scenario, the windows and the panel use all lie in 1 to this.
const int kMessageCount = 400;

std::string Number(double value)
{
    char text[32];
    // Places in the hall run to 15: enough digits for a hundredth there.
    snprintf(text, sizeof(text), "%.5g", value);
    return text;
}

// Where the room's ghosts stand (x, z on the floor, and the turn about y in degrees). Points 1 to
// 7 are the door points, just inside the seven doors (the back wall's three, the left's two, the
// right's two, as the room lays them out); the others lie over the room's far half, where the
// rig stands at its first place (0, 0.5) looking along +z: within its view and beyond a ghost's
// reach, so a ghost comes at the player before it can hurt the girl. The test data's one point
// keeps a ring of its own.
struct FloorSpot
{
    double x, z, turn;
};
const double kStartX = 0.0, kStartZ = 0.5;
const int kDoorPoints = 7;
// A ghost's reach (the girl is hurt within it) and the half of the view kept clear of its edges.
const double kReach = 1.7, kHalfViewDegrees = 30.0;

bool SeenFromAfar(double x, double z)
{
    const double dx = x - kStartX, dz = z - kStartZ;
    return std::hypot(dx, dz) > kReach && std::fabs(std::atan2(dx, dz)) * 180.0 / M_PI < kHalfViewDegrees;
}

FloorSpot RoomSpot(int id)
{
    if (id <= 3)
        return {-2.0 + 2.0 * double(id - 1), 5.2, 180.0};
    if (id <= kDoorPoints)
    {
        const bool left = id <= 5;
        return {left ? -2.2 : 2.2, 4.5 - 1.6 * double((id - 4) % 2), left ? 90.0 : 270.0};
    }
    // Thirteen spots from left to right at four depths, each turned toward the first place.
    const int k = (id - kDoorPoints - 1) % 13;
    const double x = -1.2 + 0.2 * double(k), z = 2.9 + 0.6 * double((k * 5) % 4);
    return {x, z, std::atan2(kStartX - x, kStartZ - z) * 180.0 / M_PI};
}

// A heading of the room's layout turned into the hall's (GameRoomFrame.h), in [0, 360).
double HallHeading(double degrees)
{
    return std::fmod(degrees + roomframe::kYawDegrees + 720.0, 360.0);
}

// Records 1 to 35 are the visitors; record 36 is the ending's entry, read by the dictionary's
// last slot only (visits draw 1 to 35), so it names no appear point.
std::string GhostTable(int onlyPoint)
{
    std::string json = "[";
    for (int id = 1; id <= GameNames::kDictSlotCount; ++id)
    {
        const bool visitor = id <= GameNames::kGhostCount;
        // A first visit stands at its own spot on a ring before the first place, or at the one
        // appear point; a spot of the ring beside, behind or too near the player takes one of
        // the room's far spots instead.
        const double angle = double(id) * 0.7;
        const FloorSpot ring = {std::cos(angle) * 2.0, std::sin(angle) * 2.0 + 2.0, 0.0};
        const FloorSpot own = SeenFromAfar(ring.x, ring.z) ? ring : RoomSpot(kDoorPoints + 1 + (id * 5) % 13);
        const double pointAngle = double(onlyPoint) * 0.45;
        // Ghost 1's spot is where the opening tutorial places it: 2.5 in front of the player's
        // meeting pose at (1.7659, -0.5, 12.8) facing -x, so its taps can reach it.
        const bool tutorialGhost = onlyPoint == 0 && id == 1;
        // The layout's spot, in the hall where the room stands (the tutorial's spot is the hall's).
        const roomframe::Point spot = roomframe::InHall(onlyPoint != 0 ? std::cos(pointAngle) * 2.5 : own.x, 0.0,
                                                        onlyPoint != 0 ? std::sin(pointAngle) * 2.0 + 3.0 : own.z);
        const std::string px = tutorialGhost ? Number(-0.7341) : Number(spot.x);
        const std::string py = tutorialGhost ? Number(0.0) : Number(spot.y);
        const std::string pz = tutorialGhost ? Number(12.8) : Number(spot.z);
        json += id > 1 ? ",\n" : "\n";
        json += "{\"id\": " + std::to_string(id) + ", \"prefabId1\": \"Ghost" + std::to_string(id) + "\", \"name\": \"Ghost " +
                std::to_string(id) + "\", \"desc\": \"A visitor of the room, number " + std::to_string(id) + ".\", \"heart\": " +
                std::to_string(10 + id * 5) + ", \"collCenterX\": 0, \"collCenterY\": 0.8, \"collCenterZ\": 0, \"collRadius\": 0.4, \"collHeight\": 1.6, \"collDirection\": 1, \"px\": " +
                px + ", \"py\": " + py + ", \"pz\": " + pz + ", \"rx\": 0, \"ry\": " +
                Number(tutorialGhost ? double(id * 10 % 360) : HallHeading(double(id * 10 % 360))) + ", \"rz\": 0, \"randPos\": [";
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

std::string AppearTable(bool testRing)
{
    std::string json = "[";
    for (int id = 1; id <= GameNames::kAppearPointCount; ++id)
    {
        const double angle = double(id) * 0.45;
        const FloorSpot spot = testRing ? FloorSpot{std::cos(angle) * 2.5, std::sin(angle) * 2.0 + 3.0, double(id * 20 % 360)} : RoomSpot(id);
        const roomframe::Point hall = roomframe::InHall(spot.x, 0.0, spot.z);
        json += (id > 1 ? ",\n" : "\n") + std::string("{\"id\": ") + std::to_string(id) + ", \"px\": " + Number(hall.x) + ", \"py\": " +
                Number(hall.y) + ", \"pz\": " + Number(hall.z) + ", \"rx\": 0, \"ry\": " + Number(HallHeading(spot.turn)) + ", \"rz\": 0}";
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

// The heal items' places in the room's layout, in the hall: where an item rests, on the floor
// (left of the bed and before it) and on the bed's cover.
std::string HealItemTable()
{
    const double layout[3][3] = {{-1.5, 0.0, 2.5}, {1.5, 0.0, 3.0}, {1.2, 0.6, 4.2}};
    std::string json = "[";
    for (int i = 0; i < 3; ++i)
    {
        const roomframe::Point at = roomframe::InHall(layout[i][0], layout[i][1], layout[i][2]);
        json += (i > 0 ? ",\n" : "\n") + std::string("{\"id\": ") + std::to_string(i + 1) + ", \"x\": " + Number(at.x) + ", \"y\": " +
                Number(at.y) + ", \"z\": " + Number(at.z) + "}";
    }
    return json + "\n]\n";
}

} // namespace

std::vector<std::string> GameMasterTexts(int onlyAppearPoint)
{
    return {GhostTable(onlyAppearPoint), AppearTable(onlyAppearPoint != 0), ActionTable(onlyAppearPoint != 0), MessageTable(), HealItemTable()};
}
