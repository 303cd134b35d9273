// Agents: their crowd parameters, clamps, turning, moves by script, stopping, destinations
// and the messages of misuse.
#include <cmath>
#include "tests/Runtime/NavMesh/NavModuleTestSupport.h"

namespace
{
using namespace navmodtest;

TEST_F(NavModuleTest, CrowdParametersFollowTheFieldsAndTheLossyScale)
{
    LoadLevelMesh(GridSet(16));
    NavMeshAgent& agent = AgentAt(Vector3f(4.5f, 0, 4.5f));
    // The radius follows the larger of the absolute x and z scales, here 4, and the height follows
    // y. Signs are dropped: -4 still gives 4 * 0.5 = 2.
    agent.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(2, 3, -4));
    CrowdAgentParams params;
    agent.FillCrowdParams(params);
    EXPECT_FLOAT_EQ(4 * 0.5f, params.radius);
    EXPECT_FLOAT_EQ(3 * 2.0f, params.height);
    // The scale change reached the crowd agent.
    EXPECT_FLOAT_EQ(2.0f, Crowd().agent(agent.GetCrowdHandle()).params.radius);
    EXPECT_EQ(kCrowdAvoidance | kCrowdAutoTraverse | kCrowdAutoBraking, params.updateFlags);
}

TEST_F(NavModuleTest, CheckConsistencyClampsEveryField)
{
    LoadLevelMesh(GridSet(16));
    struct Case
    {
        const char* what;
        std::function<void(NavMeshAgent&)> set;
        std::function<void(const NavMeshAgent&)> check;
    } cases[] = {
        {"priority 120", [](NavMeshAgent& a) { a.m_AvoidancePriority = 120; },
         [](const NavMeshAgent& a) {
             // Priority is reversed on its way to the crowd: 120 is held to 99 and arrives as 0,
             // while -5 is held to 0 and arrives as 99.
             CrowdAgentParams p;
             a.FillCrowdParams(p);
             EXPECT_EQ(0, p.priority);
         }},
        {"priority -5", [](NavMeshAgent& a) { a.m_AvoidancePriority = -5; },
         [](const NavMeshAgent& a) {
             CrowdAgentParams p;
             a.FillCrowdParams(p);
             EXPECT_EQ(99, p.priority);
         }},
        {"NaN speed", [](NavMeshAgent& a) { a.m_Speed = std::nanf(""); }, [](const NavMeshAgent& a) { EXPECT_EQ(0.0f, a.m_Speed); }},
        {"huge speed", [](NavMeshAgent& a) { a.m_Speed = 1e20f; }, [](const NavMeshAgent& a) { EXPECT_EQ(1e15f, a.m_Speed); }},
        {"avoidance 9", [](NavMeshAgent& a) { a.m_ObstacleAvoidanceType = 9; },
         [](const NavMeshAgent& a) { EXPECT_EQ(4, a.m_ObstacleAvoidanceType); }},
        {"avoidance -1", [](NavMeshAgent& a) { a.m_ObstacleAvoidanceType = -1; },
         [](const NavMeshAgent& a) { EXPECT_EQ(0, a.m_ObstacleAvoidanceType); }},
        {"sizes", [](NavMeshAgent& a) { a.m_Radius = a.m_Height = -1; a.m_Acceleration = a.m_AngularSpeed = a.m_StoppingDistance = -2; },
         [](const NavMeshAgent& a) {
             // Radius and height keep a tiny positive minimum, whereas acceleration, angular speed
             // and stopping distance may go down to zero.
             EXPECT_EQ(0.00001f, a.m_Radius);
             EXPECT_EQ(0.00001f, a.m_Height);
             EXPECT_EQ(0.0f, a.m_Acceleration);
             EXPECT_EQ(0.0f, a.m_AngularSpeed);
             EXPECT_EQ(0.0f, a.m_StoppingDistance);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The setter is handed to AgentAt and the test makes no clamping call of its own, so
        // out-of-range fields must already be corrected when the agent comes back or its
        // parameters are filled.
        NavMeshAgent& agent = AgentAt(Vector3f(4.5f, 0, 4.5f), c.set);
        c.check(agent);
    }
}

TEST_F(NavModuleTest, AgentsTurnTowardTheirVelocityAtTheirAngularSpeed)
{
    LoadLevelMesh(GridSet(16));
    struct Case
    {
        // The turn rate is the smaller of the angular speed and twice the remaining angle. Facing
        // +x from +z leaves a quarter turn, so 120 degrees per second (2.094) beats 3.142, and 0.1
        // s turns the agent by 0.209 radians. In the second case 0.03 squared is 0.0009: the 0.001
        // is compared with the squared speed.
        float vx, vz, expected;
    } cases[] = {
        {1.0f, 0.0f, std::fmin(120.0f / 360.0f * 6.28318530718f, 1.5707963f * 2.0f) * 0.1f},
        {0.03f, 0.0f, 0.0f}, // below the 0.001 the speed must pass
    };
    for (const Case& c : cases)
    {
        NavMeshAgent& agent = AgentAt(Vector3f(4.5f, 0, 4.5f));
        CrowdAgentSlot& slot = Crowd().agent(agent.GetCrowdHandle());
        // The velocity is written straight into the crowd slot and no crowd update runs, so the
        // result depends on the write-back alone.
        slot.velocity[0] = c.vx;
        slot.velocity[1] = 0;
        slot.velocity[2] = c.vz;
        agent.WriteBackTransform(0.1f);
        const Quaternionf q = agent.GetGameObject()->GetTransform()->GetRotation();
        // Recovers the yaw from the quaternion, which is valid because the agent turns about the y
        // axis only.
        EXPECT_NEAR(c.expected, 2.0f * std::atan2(q.y, q.w), 1e-4f) << c.vx;
    }
}

TEST_F(NavModuleTest, AScriptMoveReplacesTheAgentButItsOwnWriteBackDoesNot)
{
    LoadLevelMesh(GridSet(16));
    NavMeshAgent& agent = AgentAt(Vector3f(4.5f, 0, 4.5f));
    CrowdAgentSlot& slot = Crowd().agent(agent.GetCrowdHandle());
    // Moving the transform from outside must reach the crowd at once, without an update. The slot
    // reference taken above is still used afterwards, so the agent has to keep its slot.
    agent.GetGameObject()->GetTransform()->SetPosition(Vector3f(7.5f, 0, 4.5f));
    EXPECT_FLOAT_EQ(7.5f, slot.position[0]);
    slot.position[0] = 8.0f;
    agent.WriteBackTransform(0.1f);
    EXPECT_FLOAT_EQ(8.0f, Position(agent).x);
    slot.position[0] = 9.0f; // the write-back did not place the agent again
    agent.WriteBackTransform(0.1f);
    EXPECT_FLOAT_EQ(9.0f, Position(agent).x);
}

TEST_F(NavModuleTest, TheAgentHoldsOnlyWhenTheRemainingDistanceIsBelowTheStoppingDistance)
{
    LoadLevelMesh(GridSet(16));
    // One target lies inside the stopping distance of 1 and one right at it, where the strict
    // comparison matters.
    for (float target : {0.5f, 1.0f})
    {
        NavMeshAgent& agent = AgentAt(Vector3f(1.5f, 0, 1.5f), [](NavMeshAgent& a) { a.m_StoppingDistance = 1.0f; });
        ASSERT_TRUE(agent.SetDestination(Vector3f(1.5f + target, 0, 1.5f)));
        // The step is long enough to have the path worked out but so short that the agent hardly
        // moves, which keeps the remaining distance near the target.
        Manager().UpdateWithDeltaTime(0.0001f);
        const float remaining = agent.GetRemainingDistance();
        EXPECT_NEAR(target, remaining, 0.01f);
        // The expectation comes from the measured distance, not from the target, because rounding
        // may put 1.0 on either side of the limit.
        EXPECT_EQ(remaining < 1.0f, agent.IsWithinStoppingDistance()) << target;
        EXPECT_EQ(remaining < 1.0f, Crowd().agent(agent.GetCrowdHandle()).stopped != 0) << target;
        // Both rounds start at the same point, so the first agent is switched off before the
        // second is made.
        agent.SetEnabled(false);
    }
}

TEST_F(NavModuleTest, TheSamePolygonNudgesTheTargetAndAStalePathRequestsANewOne)
{
    LoadLevelMesh(GridSet(16));
    NavMeshAgent& agent = AgentAt(Vector3f(1.5f, 0, 1.5f));
    ASSERT_TRUE(agent.SetDestination(Vector3f(10.2f, 0, 10.2f)));
    const NavMeshPolyRef target = agent.GetTargetPolygon();
    // The first path request must be finished before the next destination is set, or the nudge
    // could not be told from it. The loop gives up after ten updates and the assertion below
    // reports that.
    for (int i = 0; i < 10 && Crowd().moveRequestCount() != 0; ++i)
        Manager().UpdateWithDeltaTime(0.05f);
    ASSERT_EQ(0, Crowd().moveRequestCount());
    ASSERT_TRUE(agent.SetDestination(Vector3f(10.7f, 0, 10.7f)));
    EXPECT_EQ(target, agent.GetTargetPolygon());
    EXPECT_FALSE(agent.IsCorridorOutdated());
    ASSERT_EQ(1, Crowd().moveRequestCount());
    EXPECT_EQ(4, Crowd().moveRequestState(0)); // an adjustment of the move target
    // Carving rebuilt the tile: the path is stale and the same polygon asks for a new path.
    Crowd().agent(agent.GetCrowdHandle()).corridor.setStamp(0);
    // No tile is rebuilt here: overwriting the corridor's stamp is enough to make the path count
    // as outdated.
    ASSERT_TRUE(agent.IsCorridorOutdated());
    ASSERT_TRUE(agent.SetDestination(Vector3f(10.6f, 0, 10.6f)));
    // No update ran since the adjustment was queued, so the new request has taken its place; two
    // requests for one agent would show as a count of 2.
    ASSERT_EQ(1, Crowd().moveRequestCount());
    EXPECT_EQ(2, Crowd().moveRequestState(0)); // a new path
}

TEST_F(NavModuleTest, MisuseAndPlacementFailuresReportTheirTexts)
{
    {
        // The capture has to exist before the agent does, because the first message is printed
        // while the agent is being placed. No mesh is loaded yet at this point.
        ConsoleCapture console;
        NavMeshAgent& agent = AgentAt(Vector3f(4.5f, 0, 4.5f));
        EXPECT_TRUE(console.Contains("Failed to create agent because there is no valid NavMesh"));
        console.Clear();
        EXPECT_FALSE(agent.SetDestination(Vector3f(1, 0, 1)));
        EXPECT_TRUE(console.Contains("\"SetDestination\" can only be called on an active agent that has been placed on a NavMesh."));
        // Without a place on the mesh the distance is infinite, not zero, so a caller cannot
        // mistake it for having arrived.
        EXPECT_TRUE(std::isinf(agent.GetRemainingDistance()));
        EXPECT_TRUE(console.Contains("\"GetRemainingDistance\" can only be called on an active agent that has been placed on a NavMesh."));
    }
    LoadLevelMesh(GridSet(16));
    ConsoleCapture console;
    NavMeshAgent& far = AgentAt(Vector3f(100, 0, 100));
    // A handle of -1 means the agent has no place in the crowd. The object itself still exists and
    // can be asked for it.
    EXPECT_EQ(-1, far.GetCrowdHandle());
    EXPECT_TRUE(console.Contains("Failed to create agent because it is not close enough to the NavMesh"));
}

TEST_F(NavModuleTest, AgentsWalkToTheirDestinationOnTheMesh)
{
    LoadLevelMesh(GridSet(16));
    NavMeshAgent& agent = AgentAt(Vector3f(1.5f, 0, 1.5f));
    ASSERT_TRUE(agent.SetDestination(Vector3f(12.5f, 0, 9.5f)));
    // Ten simulated seconds for a straight line of about 13.6 units (11 across, 8 along), so the
    // agent has to average roughly 1.4 units per second, speeding up and braking included.
    for (int i = 0; i < 200; ++i)
        Manager().UpdateWithDeltaTime(0.05f);
    xformtest::ExpectVectorNear(Vector3f(12.5f, 0, 9.5f), Position(agent), 0.2f);
}
} // namespace
