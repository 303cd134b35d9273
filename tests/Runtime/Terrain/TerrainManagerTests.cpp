// Terrain instances and the manager: registration and the active terrain, height sampling,
// settings, neighbours at clean-up, and the internal calls on instance addresses.
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Terrain/TerrainInstance.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Terrain/TerrainTestSupport.h"

namespace
{
using namespace terraintest;

class TerrainManagerTest : public TerrainTest
{
};

TEST_F(TerrainManagerTest, TheLastEnabledTerrainIsActiveUntilItIsDisabled)
{
    TerrainManager& manager = *GetTerrainManager();
    // The interface getter must hand out the same object as the manager getter, not a second one
    // with its own list.
    EXPECT_EQ(&manager, GetTerrainManagerInterface());
    TerrainInstance a(&xformtest::MakeGameObject("A"));
    TerrainInstance b(&xformtest::MakeGameObject("B"));
    TerrainData& data = NewTerrain(0);
    a.SetTerrainData(&data);
    a.OnEnable();
    b.OnEnable();
    EXPECT_EQ(&b, manager.GetActiveTerrain());
    EXPECT_EQ(2u, manager.GetActiveTerrains().size());
    EXPECT_TRUE(data.HasUser(a.GetGameObject()));
    b.OnDisable();
    // A is still enabled, but it does not take over: disabling the active terrain leaves none
    // active.
    EXPECT_EQ(nullptr, manager.GetActiveTerrain());
    // Enabling A a second time must not register it twice, so the list keeps one entry.
    a.OnEnable();
    EXPECT_EQ(1u, manager.GetActiveTerrains().size());
    a.OnDisable();
    EXPECT_FALSE(data.HasUser(a.GetGameObject()));
}

TEST_F(TerrainManagerTest, HeightSamplesStayOverTheTerrainAndRefuseNonFinitePositions)
{
    TerrainManager& manager = *GetTerrainManager();
    TerrainData& data = NewTerrain(0, Vector3f(2, 600, 2));
    // 16383 is half of 32766, which stands for the full 600 units, so the ground lies at 300.
    std::vector<int16_t> heights(289, 16383);
    heights[16 * 17 + 5] = 32766; // the far X edge
    data.GetHeightmap().SetHeights(heights);
    GameObject& go = xformtest::MakeGameObject("T");
    go.GetTransform()->SetPosition(Vector3f(10, 5, 20));
    TerrainInstance terrain(&go);
    terrain.SetTerrainData(&data);

    float height = -1;
    // The terrain's y of 5 is added here: 300 + 5 = 305.
    EXPECT_TRUE(manager.SampleTerrainHeight(&data, Vector3f(10, 5, 20), Vector3f(11, 0, 21), height));
    EXPECT_FLOAT_EQ(305.0f, height);
    // The terrain is 16 * 2 = 32 units wide, so this is one unit past its x edge. Along z, 10 / 2
    // = 5 meets the raised sample.
    const Vector3f beyond(10 + 32 + 1, 0, 20 + 10);
    EXPECT_FALSE(manager.SampleTerrainHeight(&data, Vector3f(10, 5, 20), beyond, height));
    EXPECT_FLOAT_EQ(600.0f, terrain.SampleHeight(beyond)); // the edge height, no offset
    // A source that is not terrain data is refused, even though it is a valid object.
    EXPECT_FALSE(manager.SampleTerrainHeight(&go, Vector3f(0, 0, 0), Vector3f(1, 0, 1), height));
    struct Case
    {
        Vector3f position;
        float expected;
    };
    const float nan = std::nanf(""), inf = INFINITY;
    // NaN and infinity give 0, while huge finite positions are clamped to the edge, where the
    // height is 300. Clamping has to precede the integer conversion, as 1e20 does not fit.
    const Case cases[] = {{Vector3f(nan, 0, 21), 0.0f}, {Vector3f(11, 0, inf), 0.0f}, {Vector3f(1e20f, 0, 21), 300.0f},
                          {Vector3f(-1e20f, 0, -1e20f), 300.0f}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, terrain.SampleHeight(c.position)) << c.position.x;
        EXPECT_FALSE(manager.SampleTerrainHeight(&data, Vector3f(10, 5, 20), c.position, height)) << c.position.x;
    }
}

TEST_F(TerrainManagerTest, SettingsKeepTheirRanges)
{
    TerrainInstance terrain(nullptr);
    // Values are clamped to 0..1. NaN fails every ordinary comparison, so it needs to end up at 0
    // by design of the clamp.
    const float cases[][2] = {{1.5f, 1.0f}, {-2.0f, 0.0f}, {0.25f, 0.25f}, {std::nanf(""), 0.0f}, {INFINITY, 1.0f}};
    for (const auto& c : cases)
    {
        terrain.SetDetailObjectDensity(c[0]);
        EXPECT_EQ(c[1], terrain.GetDetailObjectDensity()) << c[0];
    }
    terrain.SetLightmapSize(77);
    EXPECT_EQ(1024, terrain.GetLightmapSize());
    // Flushing everything also clears the tree bit passed with it; without that flag, below, both
    // bits stay pending.
    terrain.OnTerrainChanged(kTerrainFlushEverythingImmediately | kTerrainTreeInstances);
    EXPECT_EQ(0, terrain.GetPendingChanges());
    terrain.OnTerrainChanged(kTerrainRemoveDirtyDetailsImmediately | kTerrainHeightmap);
    EXPECT_EQ(kTerrainRemoveDirtyDetailsImmediately | kTerrainHeightmap, terrain.GetPendingChanges());
}

TEST_F(TerrainManagerTest, ADestroyedInstanceLeavesNoNeighbourOrRegistrationBehind)
{
    TerrainInstance a(nullptr);
    TerrainInstance* b = new TerrainInstance(nullptr);
    // B sits on three sides, so clean-up must go through all four and not stop at the first match.
    // A is never enabled, so it has to be reached without the active list.
    a.SetNeighbors(b, b, nullptr, b);
    b->OnEnable();
    EXPECT_EQ(b, GetTerrainManager()->GetActiveTerrain());
    EXPECT_TRUE(TerrainInstance::IsLive(b));
    delete b;
    // The pointer no longer refers to an object, so IsLive may only look up the address and must
    // not read through it.
    EXPECT_FALSE(TerrainInstance::IsLive(b));
    for (int side = 0; side < 4; ++side)
        EXPECT_EQ(nullptr, a.GetNeighbor(side));
    // B was deleted without OnDisable, so its destruction alone has to end the registration.
    EXPECT_EQ(nullptr, GetTerrainManager()->GetActiveTerrain());
    EXPECT_TRUE(GetTerrainManager()->GetActiveTerrains().empty());
}

} // namespace
