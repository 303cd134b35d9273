// The navigation manager: loading the level's mesh into the crowd, the component lists, the
// frame's order (carving and links before the crowd, nothing moving at delta time 0) and the
// avoidance sets it derives.
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Player/PlaceholderModules.h"
#include "tests/Runtime/NavMesh/NavModuleTestSupport.h"

namespace
{
using namespace navmodtest;

// Each test drives the manager through the fixture: it loads a generated grid, attaches components
// and steps the frame by hand with a chosen delta time. Results are read back from both sides, as
// crowd handles and list indices kept by the components and as the crowd, mesh and lists held by
// the manager. A crowd exists only while a mesh is loaded, so a test that needs one loads the mesh
// first. Links and carving show their effect after a step, not when the component is attached.
TEST_F(NavModuleTest, LoadingTheLevelMeshMakesACrowdAndPlacesListedAgents)
{
    // Attached before any mesh exists, so it is the load, not the agent's own awakening, that has
    // to place it.
    NavMeshAgent& agent = AgentAt(Vector3f(2.5f, 0, 2.5f));
    EXPECT_EQ(-1, agent.GetCrowdHandle());
    LoadLevelMesh(GridSet(16));
    ASSERT_NE(nullptr, Manager().GetCrowd());
    EXPECT_NE(nullptr, Manager().GetNavMeshQuery());
    EXPECT_EQ(asset->GetNavMesh(), Manager().GetCrowdNavMesh());
    EXPECT_NE(-1, agent.GetCrowdHandle());
}

// Without a nav mesh the manager's step marks the frame's navigation hook idle; the crowd a
// loaded mesh makes wakes it.
TEST_F(NavModuleTest, TheFrameSkipsNavigationUntilAMeshGivesItACrowd)
{
    // A reference to the shared hooks, so the later checks see what the manager writes into them.
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    ASSERT_EQ(nullptr, Manager().GetCrowd());
    Manager().Update();
    EXPECT_EQ(&NavigationModuleUpdate, idle.navigationUpdate);
    LoadLevelMesh(GridSet(16));
    ASSERT_NE(nullptr, Manager().GetCrowd());
    EXPECT_EQ(nullptr, idle.navigationUpdate);
    Manager().Update();
    EXPECT_EQ(nullptr, idle.navigationUpdate);
    // The hooks outlive the fixture, so they are put back to their empty state for the tests that
    // follow.
    idle = PlayerLoopHooks();
}

TEST_F(NavModuleTest, ALevelWithoutMeshLeavesAgentsOutOfTheCrowdWithoutMessages)
{
    LoadLevelMesh(GridSet(16));
    NavMeshAgent& agent = AgentAt(Vector3f(2.5f, 0, 2.5f));
    ASSERT_NE(-1, agent.GetCrowdHandle());
    // Captured from here on, so that only messages caused by taking the mesh away count.
    ConsoleCapture console;
    settings->SetNavMesh(nullptr);
    // The same two steps as the fixture's load, this time with no asset: the awakening is what
    // makes the manager drop its crowd.
    settings->AwakeAfterLoad(kDefaultAwake);
    EXPECT_EQ(nullptr, Manager().GetCrowd());
    EXPECT_EQ(-1, agent.GetCrowdHandle());
    EXPECT_EQ(0, agent.ManagerIndex()); // still listed
    EXPECT_EQ("", console.Text());
}

TEST_F(NavModuleTest, RemovingTheMiddleOfThreeAgentsMovesTheLastIntoItsPlace)
{
    NavMeshAgent& a = AgentAt(Vector3f(1, 0, 1));
    NavMeshAgent& b = AgentAt(Vector3f(2, 0, 1));
    NavMeshAgent& c = AgentAt(Vector3f(3, 0, 1));
    ASSERT_EQ(1, b.ManagerIndex());
    // The list goes from a, b, c to a, c: the last entry fills slot 1, and c's stored index must
    // change from 2 to 1 with it.
    b.SetEnabled(false);
    EXPECT_EQ(-1, b.ManagerIndex());
    ASSERT_EQ(2u, Manager().GetAgents().size());
    EXPECT_EQ(&a, Manager().GetAgents()[0]);
    EXPECT_EQ(&c, Manager().GetAgents()[1]);
    EXPECT_EQ(1, c.ManagerIndex());
}

TEST_F(NavModuleTest, AvoidanceSetsOneToFourDifferFromSetZeroOnlyInTheirSamplingPattern)
{
    LoadLevelMesh(GridSet(16));
    // Set 0 is expected to equal a default-constructed set in these three fields, and then serves
    // as the base for the others.
    const AvoidanceQualityParams base = Crowd().getAvoidanceQuality(0);
    const AvoidanceQualityParams fresh;
    EXPECT_EQ(fresh.divisions, base.divisions);
    EXPECT_EQ(fresh.rings, base.rings);
    EXPECT_EQ(fresh.depth, base.depth);
    // One row for each of sets 1 to 4, giving divisions, rings and depth in that order.
    const int patterns[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 4; ++i)
    {
        const AvoidanceQualityParams& set = Crowd().getAvoidanceQuality(i + 1);
        EXPECT_EQ(patterns[i][0], set.divisions) << i + 1;
        EXPECT_EQ(patterns[i][1], set.rings) << i + 1;
        EXPECT_EQ(patterns[i][2], set.depth) << i + 1;
        EXPECT_EQ(base.velocityBias, set.velocityBias);
        EXPECT_EQ(base.desiredVelocityWeight, set.desiredVelocityWeight);
        EXPECT_EQ(base.currentVelocityWeight, set.currentVelocityWeight);
        EXPECT_EQ(base.sideWeight, set.sideWeight);
        EXPECT_EQ(base.timeOfImpactWeight, set.timeOfImpactWeight);
        EXPECT_EQ(base.timeHorizon, set.timeHorizon);
    }
}

TEST_F(NavModuleTest, AFrameWithDeltaTimeZeroCarvesAndUpdatesLinksButMovesNoAgent)
{
    LoadLevelMesh(GridSet(16));
    NavMeshAgent& agent = AgentAt(Vector3f(1.5f, 0, 1.5f));
    ASSERT_TRUE(agent.SetDestination(Vector3f(14.5f, 0, 14.5f)));
    // The grid is a single tile, so a changed polygon count in tile 0 shows that the obstacle was
    // carved.
    const int before = asset->GetNavMesh()->tileAt(0)->header->polyCount;
    ObstacleAt(Vector3f(8, 0, 8), true);
    OffMeshLink* link = &LinkBetween(Vector3f(3.5f, 0, 3.5f), Vector3f(6.5f, 0, 3.5f));

    Manager().UpdateWithDeltaTime(0.0f);
    EXPECT_NE(before, asset->GetNavMesh()->tileAt(0)->header->polyCount);
    EXPECT_NE(0u, link->GetRuntimeLink());
    xformtest::ExpectVectorNear(Vector3f(1.5f, 0, 1.5f), Position(agent));

    // One second in ten steps. The coordinates start at a sum of 1.5 + 1.5 = 3, so passing 3.5
    // proves progress towards the far corner.
    for (int i = 0; i < 10; ++i)
        Manager().UpdateWithDeltaTime(0.1f);
    EXPECT_GT(Position(agent).x + Position(agent).z, 3.5f);
}

TEST_F(NavModuleTest, AnAgentCrossingARuntimeLinkKeepsTheLinksNewIncarnation)
{
    // Two strips joined only by link A: z 0..4 and z 8..12.
    LoadLevelMesh(GridSet(16, [](int, int j) { return j < 4 || (j >= 8 && j < 12); }));
    // The flag is set in the configure callback, which runs before the component is attached and
    // awoken.
    auto makeLink = [&](const Vector3f& a, const Vector3f& b, bool activated) {
        return &LinkBetween(a, b, [&](OffMeshLink& l) { l.m_Activated = activated; });
    };
    // A is listed first but made second, so that re-making the links in list order after the
    // mesh's links are reset gives it another reference.
    OffMeshLink* crossing = makeLink(Vector3f(2.5f, 0, 3.5f), Vector3f(2.5f, 0, 8.5f), false);
    OffMeshLink* other = makeLink(Vector3f(10.5f, 0, 1.5f), Vector3f(14.5f, 0, 1.5f), true);
    Manager().UpdateWithDeltaTime(0.0f);
    crossing->m_Activated = true;
    crossing->ResetRuntimeLink();
    // The first step made the other link; this one makes A's, so the order of making is the
    // reverse of the list order.
    Manager().UpdateWithDeltaTime(0.0f);
    ASSERT_NE(0u, other->GetRuntimeLink());
    const NavMeshPolyRef old = crossing->GetRuntimeLink();
    ASSERT_NE(0u, old);

    NavMeshAgent& agent = AgentAt(Vector3f(2.5f, 0, 2.5f), [](NavMeshAgent& a) { a.m_Speed = 2.0f; });
    ASSERT_TRUE(agent.SetDestination(Vector3f(2.5f, 0, 10.5f)));
    // Stops at the first step that finds the agent on the link. The link starts 1 unit ahead,
    // about ten steps at speed 2, and 200 steps bound a run that never gets there.
    for (int i = 0; i < 200 && !agent.IsCrossingLink(); ++i)
        Manager().UpdateWithDeltaTime(0.05f);
    ASSERT_TRUE(agent.IsCrossingLink());
    ASSERT_EQ(old, agent.GetTraversedLink());
    // A carving obstacle far away rebuilds the tile, which resets the mesh's run-time links.
    ObstacleAt(Vector3f(14, 0, 10), true);
    // A very short step, so that the agent is still on the 5 unit long link when the references
    // are compared.
    Manager().UpdateWithDeltaTime(0.01f);
    ASSERT_NE(0u, crossing->GetRuntimeLink());
    // Needed for the next check to mean anything: had the reference stayed the same, an agent that
    // merely kept its old one would pass too.
    EXPECT_NE(old, crossing->GetRuntimeLink());
    EXPECT_EQ(crossing->GetRuntimeLink(), agent.GetTraversedLink());
}
} // namespace
