// Obstacles (crowd cylinders and carve thresholds), off-mesh links and navigation layers.
#include <cmath>
#include "Runtime/NavMesh/Core/NavMesh.h"
#include "tests/Runtime/NavMesh/NavModuleTestSupport.h"

namespace
{
using namespace navmodtest;

// These tests attach obstacles and links to a generated grid, change a field or move a Transform,
// and read back what reached the crowd, the carving list or the mesh. A changed field takes effect
// when the component is awoken again, while moves are noticed when the obstacle is asked or the
// manager is stepped. Link tests use a derived fixture whose helper steps the manager once, so a
// link has been processed by the time it is returned. The layer test needs no mesh and works on
// the layers object alone.
TEST_F(NavModuleTest, ACrowdObstacleIsACylinderScaledByTheLossyScale)
{
    LoadLevelMesh(GridSet(16));
    NavMeshObstacle& obstacle = ObstacleAt(Vector3f(4, 0, 4), false);
    ASSERT_NE(-1, obstacle.GetCrowdHandle());
    // The radius follows the larger horizontal scale without its sign, max(3, 5) x 0.5 = 2.5, and
    // the height follows y, 1 x 2 = 2.
    obstacle.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(3, 1, -5));
    EXPECT_FLOAT_EQ(5 * 0.5f, obstacle.GetScaledRadius());
    EXPECT_FLOAT_EQ(2.0f, obstacle.GetScaledHeight());
    const float velocity[3] = {1, 0, 2};
    SendMessageToObject(obstacle, kOnDidVelocityChange, MessagePayload::Velocity(velocity));
    EXPECT_FLOAT_EQ(2.0f, obstacle.GetVelocity().z);
}

TEST_F(NavModuleTest, CarvingObstaclesCarveAgainOnlyPastTheirMoveThreshold)
{
    LoadLevelMesh(GridSet(16));
    // Moves add up from the last carve and must exceed the threshold: exactly 1 is not enough,
    // while 0.6 + 0.6 = 1.2 is, though neither step would be alone.
    struct Case
    {
        const char* what;
        float threshold;
        std::vector<Vector3f> moves;
        bool expected;
    } cases[] = {
        {"threshold 0, tiny move", 0.0f, {Vector3f(0.001f, 0, 0)}, true},
        {"threshold 1, move of exactly 1", 1.0f, {Vector3f(1, 0, 0)}, false},
        {"threshold 1, 0.6 and 0.6", 1.0f, {Vector3f(0.6f, 0, 0), Vector3f(0.6f, 0, 0)}, true},
    };
    for (const Case& c : cases)
    {
        NavMeshObstacle& obstacle = ObstacleAt(Vector3f(4, 0, 4), true, [&](NavMeshObstacle& o) { o.m_MoveThreshold = c.threshold; });
        EXPECT_EQ(-1, obstacle.GetCrowdHandle());
        EXPECT_TRUE(obstacle.NeedsRecarve()); // first carve
        CarveShape shape;
        // Records the pose that later moves are measured from; until then the obstacle asks for
        // its first carve whatever its position.
        obstacle.UpdateCarveData(shape);
        bool needs = false;
        for (const Vector3f& move : c.moves)
        {
            Transform* t = obstacle.GetGameObject()->GetTransform();
            t->SetPosition(t->GetPosition() + move);
            // Overwritten on each move, so the verdict is the one after the last move.
            needs = obstacle.NeedsRecarve();
        }
        EXPECT_EQ(c.expected, needs) << c.what;
        // Takes this case's obstacle out before the next one is made at the same place.
        obstacle.SetEnabled(false);
    }
    // A quarter turn of a unit box with threshold 1: a^2 x 3 x 3 > 1.
    NavMeshObstacle& box = ObstacleAt(Vector3f(4, 0, 4), true, [](NavMeshObstacle& o) {
        o.m_MoveThreshold = 1.0f;
        o.m_Radius = o.m_Height = 1.0f;
    });
    CarveShape shape;
    box.UpdateCarveData(shape);
    // The angle is in radians and the position stays put, so the rotation alone has to pass the
    // threshold.
    box.GetGameObject()->GetTransform()->SetRotation(EulerToQuaternion(Vector3f(0, 1.5707963f, 0)));
    EXPECT_TRUE(box.NeedsRecarve());
}

TEST_F(NavModuleTest, SwitchingCarveMovesTheObstacleBetweenCrowdAndCarvingList)
{
    LoadLevelMesh(GridSet(16));
    NavMeshObstacle& obstacle = ObstacleAt(Vector3f(4, 0, 4), false);
    ASSERT_NE(-1, obstacle.GetCrowdHandle());
    obstacle.m_Carve = true;
    // Setting the field does nothing by itself; awaking again is what takes the obstacle out of
    // the crowd and lists it for carving.
    obstacle.AwakeAfterLoad(kDefaultAwake);
    EXPECT_EQ(-1, obstacle.GetCrowdHandle());
    EXPECT_EQ(0, obstacle.CarvingIndex());
    EXPECT_NE(0u, obstacle.GetChangeFlags() & NavMeshObstacle::kForceRecarve);
    Manager().UpdateWithDeltaTime(0.0f); // carved
    obstacle.m_Carve = false;
    obstacle.AwakeAfterLoad(kDefaultAwake);
    EXPECT_NE(-1, obstacle.GetCrowdHandle());
    // The obstacle was carved in the step above, so leaving the list must queue its one area to be
    // restored, or the hole would stay in the mesh.
    EXPECT_EQ(1, Manager().GetCarving()->GetRestoreAreaCount());
    const float velocity[3] = {1, 0, 0};
    // Back to carving, so the velocity message arrives while the obstacle has no crowd handle.
    obstacle.m_Carve = true;
    obstacle.AwakeAfterLoad(kDefaultAwake);
    SendMessageToObject(obstacle, kOnDidVelocityChange, MessagePayload::Velocity(velocity));
    EXPECT_FLOAT_EQ(1.0f, obstacle.GetVelocity().x); // stored, no crowd obstacle to tell
}

class OffMeshLinkTest : public NavModuleTest
{
protected:
    // Hides the base fixture's helper of the same name. The mesh must be loaded before it is
    // called if the link is to get a reference.
    OffMeshLink& LinkBetween(const Vector3f& a, const Vector3f& b, const std::function<void(OffMeshLink&)>& configure = nullptr)
    {
        OffMeshLink& link = NavModuleTest::LinkBetween(a, b, configure);
        // Kept so that a test can move the link's end afterwards.
        end = link.m_End;
        // Delta time 0 is enough to make the link, and moves nothing.
        Manager().UpdateWithDeltaTime(0.0f);
        return link;
    }
    Transform* end = nullptr;
};

TEST_F(OffMeshLinkTest, LayersOneAndPastTheLastAreaGetNoRuntimeLink)
{
    LoadLevelMesh(GridSet(16));
    // Layer 0 and the last one, 31, are usable; 1 is the "Not Walkable" layer, and 32 and 257 lie
    // past the end.
    for (uint32_t layer : {0u, 1u, 31u, 32u, 257u})
    {
        OffMeshLink& link = LinkBetween(Vector3f(2.5f, 0, 2.5f), Vector3f(6.5f, 0, 2.5f), [&](OffMeshLink& l) { l.m_NavMeshLayer = layer; });
        // Compares two truth values, so it fails both when a link is missing and when one is made
        // that should not be.
        EXPECT_EQ(layer == 0 || layer == 31, link.GetRuntimeLink() != 0) << layer;
        if (link.GetRuntimeLink() != 0)
        {
            EXPECT_EQ(layer, asset->GetNavMesh()->runtimeLinkOfRef(link.GetRuntimeLink())->area);
        }
    }
}

TEST_F(OffMeshLinkTest, AutoUpdateRecreatesTheLinkOnceAnEndMovedByTheWalkableRadius)
{
    LoadLevelMesh(GridSet(16));
    OffMeshLink& link = LinkBetween(Vector3f(2.5f, 0, 2.5f), Vector3f(6.5f, 0, 2.5f), [](OffMeshLink& l) { l.m_AutoUpdatePositions = true; });
    const NavMeshPolyRef first = link.GetRuntimeLink();
    ASSERT_NE(0u, first);
    // A move of 0.4 from 6.5, short of the radius: the link keeps its reference and its old end
    // point.
    end->SetPosition(Vector3f(6.9f, 0, 2.5f));
    Manager().UpdateWithDeltaTime(0.0f);
    EXPECT_EQ(first, link.GetRuntimeLink());
    EXPECT_FLOAT_EQ(6.5f, asset->GetNavMesh()->runtimeLinkOfRef(first)->end[0]);
    // Only 0.1 past the last position but 0.5 from the 6.5 the link was made with, which is the
    // distance that counts.
    end->SetPosition(Vector3f(7.0f, 0, 2.5f));
    Manager().UpdateWithDeltaTime(0.0f);
    ASSERT_NE(0u, link.GetRuntimeLink());
    // Looked up through the link's current reference, since the first one need not outlive the
    // re-making.
    EXPECT_FLOAT_EQ(7.0f, asset->GetNavMesh()->runtimeLinkOfRef(link.GetRuntimeLink())->end[0]);
}

TEST_F(OffMeshLinkTest, ANegativeCostOverrideIsStoredAsMinusOne)
{
    LoadLevelMesh(GridSet(16));
    // The helper's step has already made the link, so its stored cost can be read at once.
    OffMeshLink& link = LinkBetween(Vector3f(2.5f, 0, 2.5f), Vector3f(6.5f, 0, 2.5f), [](OffMeshLink& l) { l.m_CostOverride = -5; });
    EXPECT_EQ(-1.0f, asset->GetNavMesh()->runtimeLinkOfRef(link.GetRuntimeLink())->costOverride);
}

TEST_F(OffMeshLinkTest, ADisabledBakedLinkHasFlagsZero)
{
    nvTileGridParams params = navtest::GridParams(16.0f, 1, 1024);
    NavTileDesc d = MakeQuadGridTile(0, 0, 16, 1.0f, params.origin, [](int, int) { return true; });
    NavTileOffMeshDesc baked;
    baked.start[0] = 2.5f; baked.start[2] = 2.5f;
    baked.end[0] = 8.5f; baked.end[2] = 2.5f;
    // The connection is part of the tile's data, so it is in the mesh before any component refers
    // to it.
    d.offMesh.push_back(baked);
    LoadLevelMesh(WriteNavMeshTileSet(params, {{NavTileSetRef(params, 0), WriteNavMeshTile(d)}}));
    nvNavMesh* mesh = asset->GetNavMesh();
    const NavMeshPolyRef ref = mesh->offMeshRefAt(0, 0);
    ASSERT_NE(0u, ref);
    // Both ends sit at the origin because this link names its connection by reference, not by
    // position.
    OffMeshLink& link = LinkBetween(Vector3f(0, 0, 0), Vector3f(0, 0, 0), [&](OffMeshLink& l) {
        l.m_DtPolyRef = ref;
        l.m_Activated = false;
    });
    const nvMeshTile* tile;
    const nvMeshPolygon* poly;
    ASSERT_EQ(kNavSuccess, mesh->resolvePolyRef(ref, &tile, &poly));
    EXPECT_EQ(0u, poly->flags);
    uint32_t user = 0;
    mesh->getOffMeshUserValue(ref, &user);
    // The connection carries the component's instance ID, which leads from the polygon back to its
    // link.
    EXPECT_EQ(uint32_t(link.GetInstanceID()), user);
    // A link that adopts a baked connection makes no run-time one besides it.
    EXPECT_EQ(0u, link.GetRuntimeLink());

    // A reference naming a ground polygon: the user value is refused and its flags stay.
    const NavMeshPolyRef ground = mesh->encodeRef(1, 0, 0);
    ASSERT_EQ(kNavSuccess, mesh->resolvePolyRef(ground, &tile, &poly));
    // Copied by value, because poly points into the live tile and would show any change on both
    // sides of the comparison.
    const uint32_t flags = poly->flags;
    LinkBetween(Vector3f(0, 0, 0), Vector3f(0, 0, 0), [&](OffMeshLink& l) {
        l.m_DtPolyRef = ground;
        l.m_Activated = false;
    });
    EXPECT_EQ(flags, poly->flags);
}

TEST_F(NavModuleTest, LayersHaveTheirDefaultsCostsAndFieldNames)
{
    EXPECT_EQ(2.0f, layers->CostOfLayer(2));
    EXPECT_STREQ("Not Walkable", layers->GetLayer(1).name.c_str());
    // One index just past each end of the 32 layers; both give cost 0 and a message.
    for (int index : {32, -1})
    {
        // A new capture for each index, so the first message cannot satisfy the second check.
        ConsoleCapture console;
        EXPECT_EQ(0.0f, layers->CostOfLayer(index));
        EXPECT_TRUE(console.Contains("Index out of bounds")) << index;
    }
    // Negative and not-a-number costs are both replaced by 1.
    for (float bad : {-5.0f, std::nanf("")})
    {
        layers->SetLayer(5, "", bad, 3);
        EXPECT_EQ(1.0f, layers->CostOfLayer(5)) << bad;
    }
    TypeTree tree;
    xformtest::BuildTypeTree(*layers, tree);
    const std::vector<std::string> fields = xformtest::ChildFields(tree);
    ASSERT_EQ(32u, fields.size());
    EXPECT_EQ("Built-in Layer 0:NavMeshLayerData", fields[0]);
    EXPECT_EQ("Built-in Layer 2:NavMeshLayerData", fields[2]);
    // User layers count from 0 again after the three built-in ones, so field 3 is User Layer 0 and
    // field 31 is User Layer 31 - 3 = 28.
    EXPECT_EQ("User Layer 0:NavMeshLayerData", fields[3]);
    EXPECT_EQ("User Layer 28:NavMeshLayerData", fields[31]);
}
} // namespace
