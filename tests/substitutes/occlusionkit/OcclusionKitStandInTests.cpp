#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "substitutes/occlusionkit/OcclusionKitStandIn.h"

namespace
{
OcclusionBox KitBox(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return OcclusionBox{{x0, y0, z0}, {x1, y1, z1}};
}

// One room with an object, a second room behind a door with another.
std::vector<uint8_t> KitTwoRooms()
{
    OcclusionDataWriter writer;
    const int a = writer.AddCell(KitBox(-5, -5, -5, 5, 5, 5));
    const int b = writer.AddCell(KitBox(-5, -5, 5, 5, 5, 15));
    const int near = writer.AddObject(4, KitBox(-1, -1, 1, 1, 1, 3));
    const int far = writer.AddObject(9, KitBox(-1, -1, 9, 1, 1, 11));
    const int door = writer.AddPortal(2, KitBox(-1, -1, 4.9f, 1, 1, 5.1f));
    writer.CellSeesObject(a, near);
    writer.CellSeesObject(a, far, door);
    writer.CellSeesCell(a, b, door);
    return writer.Write();
}

void KitPutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t word)
{
    std::memcpy(bytes.data() + offset, &word, 4);
}

// A camera at the origin looking along +z (OpenGL clip conventions), 90 degrees, near 0.1.
void KitCamera(float* m)
{
    std::memset(m, 0, 16 * sizeof(float));
    const float n = 0.1f, f = 100.0f;
    m[0] = 1.0f;
    m[5] = 1.0f;
    // Looking along +z: view z is minus world z.
    m[10] = (f + n) / (f - n);
    m[11] = 1.0f;
    m[14] = -2.0f * f * n / (f - n);
}

TEST(OcclusionKitStandInTest, WrittenDataLoadsAndWritesBackTheSameBytes)
{
    OcclusionKitStandIn kit;
    const std::vector<uint8_t> bytes = KitTwoRooms();
    OcclusionData* data = nullptr;
    ASSERT_EQ(kOcclusionLoadOK, kit.LoadData(bytes.data(), bytes.size(), &data));
    EXPECT_EQ(2, kit.GetObjectCount(*data));
    EXPECT_EQ(9, kit.GetObjectUserIndex(*data, 1));
    EXPECT_EQ(1, kit.GetPortalCount(*data));
    EXPECT_EQ(2, kit.GetPortalUserIndex(*data, 0));
    EXPECT_EQ(4u, kit.GetPortalStateSize(*data));
    std::vector<uint8_t> out(kit.GetSerializedSize(*data));
    kit.Serialize(*data, out.data());
    EXPECT_EQ(bytes, out);
    kit.ReleaseData(data);
}

TEST(OcclusionKitStandInTest, DataItCannotUseIsRefused)
{
    const std::vector<uint8_t> good = KitTwoRooms();
    // Header words: magic 0, version 4, objects 8, portals 12, cells 16, entries 20. Then two
    // objects and a portal (28 bytes each), two cells (32 each), three entries (12 each).
    const size_t cells = 24 + 3 * 28;
    const size_t entries = cells + 2 * 32;
    struct Case
    {
        const char* what;
        size_t offset;
        uint32_t word;
        OcclusionLoadResult result;
    };
    const Case cases[] = {
        {"older version", 4, 1, kOcclusionLoadOutdated},
        {"newer version", 4, 3, kOcclusionLoadInvalid},
        {"wrong magic", 0, 0x12345678, kOcclusionLoadInvalid},
        {"object count past the bytes", 8, 0xFFFFFFFF, kOcclusionLoadInvalid},
        {"entry count past the bytes", 20, 4, kOcclusionLoadInvalid},
        {"cell entries past the table", cells + 24, 2, kOcclusionLoadInvalid},
        {"cell entry count wraps", cells + 28, 0xFFFFFFFF, kOcclusionLoadInvalid},
        {"object index out of range", entries + 4, 2, kOcclusionLoadInvalid},
        {"cell index out of range", entries + 2 * 12 + 4, 2, kOcclusionLoadInvalid},
        {"gate portal out of range", entries + 12 + 8, 1, kOcclusionLoadInvalid},
        {"gate below -1", entries + 12 + 8, 0xFFFFFFFE, kOcclusionLoadInvalid},
        {"unknown entry kind", entries, 7, kOcclusionLoadInvalid},
    };
    OcclusionKitStandIn kit;
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        KitPutWord(bytes, c.offset, c.word);
        OcclusionData* data = reinterpret_cast<OcclusionData*>(&bytes);
        EXPECT_EQ(c.result, kit.LoadData(bytes.data(), bytes.size(), &data)) << c.what;
        EXPECT_EQ(nullptr, data) << c.what;
    }
    for (size_t size : {size_t(0), size_t(3), size_t(23), good.size() - 1})
    {
        OcclusionData* data = nullptr;
        EXPECT_EQ(kOcclusionLoadInvalid, kit.LoadData(good.data(), size, &data)) << size;
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    OcclusionData* data = nullptr;
    EXPECT_EQ(kOcclusionLoadInvalid, kit.LoadData(longer.data(), longer.size(), &data));
}

TEST(OcclusionKitStandInTest, QueryFollowsPortalsCellsAndTheFrustum)
{
    OcclusionKitStandIn kit;
    const std::vector<uint8_t> bytes = KitTwoRooms();
    OcclusionData* data = nullptr;
    ASSERT_EQ(kOcclusionLoadOK, kit.LoadData(bytes.data(), bytes.size(), &data));
    std::vector<uint8_t> block(kOcclusionQueryBlockSize);
    void* query = kit.ConstructQuery(block.data(), *data);
    uint32_t portals = 0;
    kit.SetPortalState(query, &portals);
    float camera[16];
    KitCamera(camera);
    const float eye[3] = {0, 0, 0};
    const float farBoxMin[3] = {-1, -1, 12}, farBoxMax[3] = {1, 1, 13};
    const float behindMin[3] = {-1, -1, -4}, behindMax[3] = {1, 1, -3};
    const float outsideMin[3] = {-1, -1, 30}, outsideMax[3] = {1, 1, 31};
    int visible[4] = {};
    int count = -1;

    ASSERT_EQ(0, kit.RunQuery(query, camera, eye, visible, 4, &count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(0, visible[0]);
    EXPECT_FALSE(kit.IsBoxVisible(query, farBoxMin, farBoxMax));
    EXPECT_FALSE(kit.IsBoxVisible(query, behindMin, behindMax));
    // Space no cell covers is not judged.
    EXPECT_TRUE(kit.IsBoxVisible(query, outsideMin, outsideMax));

    portals = 1;
    ASSERT_EQ(0, kit.RunQuery(query, camera, eye, visible, 4, &count));
    ASSERT_EQ(2, count);
    EXPECT_EQ(1, visible[1]);
    EXPECT_TRUE(kit.IsBoxVisible(query, farBoxMin, farBoxMax));
    // The buffer's capacity bounds what is written.
    ASSERT_EQ(0, kit.RunQuery(query, camera, eye, visible, 1, &count));
    EXPECT_EQ(1, count);

    // An eye outside every cell cannot be answered: culling falls back to the frustum.
    const float lost[3] = {50, 0, 0};
    EXPECT_EQ(kOcclusionQueryFailed, kit.RunQuery(query, camera, lost, visible, 4, &count));
    EXPECT_EQ(0, count);
    kit.DestroyQuery(query);
    kit.ReleaseData(data);
}

// The two rooms loaded, a query for the camera at the origin, the door as given.
class OcclusionKitLightTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bytes = KitTwoRooms();
        ASSERT_EQ(kOcclusionLoadOK, kit.LoadData(bytes.data(), bytes.size(), &data));
        query = kit.ConstructQuery(block.data(), *data);
        kit.SetPortalState(query, &portals);
    }
    void TearDown() override
    {
        kit.DestroyQuery(query);
        kit.ReleaseData(data);
    }

    int Look(float eyeZ = 0.0f)
    {
        // Only the eye decides whether the query can be answered; the view stays the origin's.
        float camera[16];
        KitCamera(camera);
        const float eye[3] = {0, 0, eyeZ};
        int visible[4] = {};
        int count = 0;
        return kit.RunQuery(query, camera, eye, visible, 4, &count);
    }

    OcclusionKitStandIn kit;
    std::vector<uint8_t> bytes;
    OcclusionData* data = nullptr;
    std::vector<uint8_t> block = std::vector<uint8_t>(kOcclusionQueryBlockSize);
    void* query = nullptr;
    uint32_t portals = 0;
};

TEST_F(OcclusionKitLightTest, LightsAreKeptWhereTheirLightReachesASeenCell)
{
    // Centre xyz and radius per light.
    const float spheres[] = {
        0, 0, 2, 1,   // 0: in the eye's room
        0, 0, 10, 2,  // 1: behind the door, short range
        0, 0, 6, 3,   // 2: behind the door, reaching into the eye's room
        30, 0, 0, 1,  // 3: where no cell is
    };
    struct Case
    {
        const char* what;
        uint32_t door;
        std::vector<int> kept;
    };
    const Case cases[] = {
        {"door closed", 0, {0, 2, 3}},
        {"door open", 1, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        portals = c.door;
        ASSERT_EQ(0, Look()) << c.what;
        std::vector<int> indices = {0, 1, 2, 3};
        indices.resize(size_t(kit.CullLightSpheres(query, spheres, indices.data(), 4)));
        EXPECT_EQ(c.kept, indices) << c.what;
    }
    // A subset is filtered in its own order; after a failed query nothing is dropped.
    portals = 0;
    ASSERT_EQ(0, Look());
    int subset[] = {2, 1};
    EXPECT_EQ(1, kit.CullLightSpheres(query, spheres, subset, 2));
    EXPECT_EQ(2, subset[0]);
    ASSERT_EQ(kOcclusionQueryFailed, Look(50.0f));
    int all[] = {0, 1, 2, 3};
    EXPECT_EQ(4, kit.CullLightSpheres(query, spheres, all, 4));
}

TEST_F(OcclusionKitLightTest, ShadowCastersOfADirectionalLightFollowTheSeenCells)
{
    // Everything inside: six planes far out.
    const float planes[] = {1, 0, 0, 100, -1, 0, 0, 100, 0, 1, 0, 100, 0, -1, 0, 100, 0, 0, 1, 100, 0, 0, -1, 100};
    // Dynamic boxes (min, max): 0 in the eye's room, 1 behind the door, 2 behind the door but
    // seen by the camera, 3 outside the planes once they are narrowed, 4 where no cell is.
    const float boxes[] = {
        -1, -1, 1, 1, 1, 2,  //
        -1, -1, 11, 1, 1, 12, //
        -1, -1, 12, 1, 1, 13, //
        3, 3, 1, 4, 4, 2,    //
        30, 0, 0, 31, 1, 1,  //
    };
    const int seenByCamera[] = {2};
    struct Case
    {
        const char* what;
        uint32_t door;
        float towardsLight[3];
        float narrowX; // a plane keeping x <= narrowX
        std::vector<int> statics;
        std::vector<int> dynamics;
    };
    const Case cases[] = {
        {"closed, light above", 0, {0, 1, 0}, 100, {0}, {0, 2, 3, 4}},
        {"open, light above", 1, {0, 1, 0}, 100, {0, 1}, {0, 1, 2, 3, 4}},
        // Light from beyond the far room: swept away from it, the far room's casters reach the
        // eye's room, and the kit keeps what it cannot rule out.
        {"closed, light from behind the far room", 0, {0, 0, 1}, 100, {0, 1}, {0, 1, 2, 3, 4}},
        {"closed, planes cut box 3", 0, {0, 1, 0}, 2, {0}, {0, 2}},
    };
    for (const Case& c : cases)
    {
        portals = c.door;
        ASSERT_EQ(0, Look()) << c.what;
        std::vector<float> narrowed(planes, planes + 24);
        // The first plane becomes x <= narrowX.
        narrowed[0] = -1.0f;
        narrowed[3] = c.narrowX;
        OcclusionShadowCasterQuery casters;
        casters.planes = narrowed.data();
        casters.planeCount = 6;
        for (int i = 0; i < 3; i++)
            casters.towardsLight[i] = c.towardsLight[i];
        casters.boxes = boxes;
        casters.boxCount = 5;
        casters.cameraVisibleBoxes = seenByCamera;
        casters.cameraVisibleCount = 1;
        int statics[2] = {-1, -1};
        int dynamics[5] = {};
        casters.visibleStatic = statics;
        casters.staticCapacity = 2;
        casters.visibleBoxes = dynamics;
        ASSERT_EQ(0, kit.CullShadowCasters(query, casters)) << c.what;
        EXPECT_EQ(c.statics, std::vector<int>(statics, statics + casters.staticCount)) << c.what;
        EXPECT_EQ(c.dynamics, std::vector<int>(dynamics, dynamics + casters.visibleBoxCount)) << c.what;
    }
    // Without an answered query the kit cannot judge: culling falls back to the planes.
    ASSERT_EQ(kOcclusionQueryFailed, Look(50.0f));
    OcclusionShadowCasterQuery unanswered;
    EXPECT_EQ(kOcclusionQueryFailed, kit.CullShadowCasters(query, unanswered));
}
} // namespace
