// The terrain internal calls in the running player, called as the managed Terrain calls them:
// instance addresses that are 0 or no live instance raise, Cleanup forgets the address.
#include <gtest/gtest.h>
#include "Runtime/Terrain/TerrainInstance.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "scripting/engine/Terrain.h"
#include "talvex/TalvexChecked.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/LiveEngine.h"

namespace
{
::testing::Environment* const s_TerrainCallsLiveEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// SetUp may fail fatally, and gtest then skips the test body, so a test here can rely on a started
// engine and an installed terrain manager.
class TerrainCallsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        ASSERT_NE(nullptr, GetTerrainManager()) << "the terrain asset's class start-up installs the manager";
    }
};

TEST_F(TerrainCallsTest, InstanceCallsRaiseOnAnAddressThatIsNoLiveInstance)
{
    namespace calls = TalvexICall::KyrelEngine_Terrain;
    TerrainInstance* live = new TerrainInstance(nullptr);
    // Cleanup accepts address 0 quietly, unlike the calls in the loop at the end, which raise on
    // it.
    EXPECT_NO_THROW(calls::Cleanup(nullptr, nullptr));
    // 1.5 is above the largest density, so it is stored as 1 and the getter answers 1.0.
    calls::Internal_SetDetailObjectDensity(nullptr, live, 1.5f);
    EXPECT_EQ(1.0f, calls::Internal_GetDetailObjectDensity(nullptr, live));
    // A size of 5 is not kept either: the getter answers 1024 after it.
    calls::Internal_SetLightmapSize(nullptr, live, 5);
    EXPECT_EQ(1024, calls::Internal_GetLightmapSize(nullptr, live));
    calls::Internal_SetTerrainData(nullptr, live, nullptr);
    EXPECT_EQ(nullptr, calls::Internal_GetTerrainData(nullptr, live));
    calls::Internal_SetMaterialTemplate(nullptr, live, nullptr);
    EXPECT_EQ(nullptr, calls::Internal_GetMaterialTemplate(nullptr, live));
    // Neighbours of 0 are "no neighbour".
    EXPECT_NO_THROW(calls::Internal_SetNeighbors(nullptr, live, nullptr, nullptr, nullptr, nullptr));
    // From here on the test uses the pointer only as an address to pass in and never reads through
    // it. The loop then expects the forgotten address to raise just as 0 does.
    calls::Cleanup(nullptr, live);
    for (void* address : {static_cast<void*>(nullptr), static_cast<void*>(live)})
    {
        EXPECT_THROW(calls::Internal_GetTreeDistance(nullptr, address), TalvexExceptionWrapper);
        EXPECT_THROW(calls::Internal_Flush(nullptr, address), TalvexExceptionWrapper);
        EXPECT_THROW(calls::Internal_OnEnable(nullptr, address), TalvexExceptionWrapper);
    }
    // With no active terrain the single getter gives null, but the list getter gives an array of
    // length 0, so managed code can loop over it without a null check.
    EXPECT_EQ(nullptr, calls::get_activeTerrain());
    TalvexArray* none = calls::get_activeTerrains();
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, none->length);
}
} // namespace
