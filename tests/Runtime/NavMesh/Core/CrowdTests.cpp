// The crowd: the corridor crossing fixture with 0 and 3 workers, job grouping, the path
// queue's slots, braking, priorities and agents without avoidance.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/NavMesh/Core/Crowd.h"
#include "tests/Runtime/NavMesh/Core/NavFixtures.h"

using namespace navtest;

namespace
{
// Bundles one mesh, its job scheduler and a crowd for every test here. The crowd is given plain
// pointers to the other two, so member order matters: members are destroyed in reverse, and the
// crowd must go before the scheduler and mesh it points to.
struct CrowdWorld
{
    MeshPtr mesh;
    JobScheduler scheduler;
    AgentCrowd crowd;
    CrowdWorld(const std::vector<unsigned char>& set, int workers) : scheduler(workers, 16, -1)
    {
        mesh = LoadSet(set);
        EXPECT_TRUE(crowd.initCrowd(4, 100));
        EXPECT_TRUE(crowd.bindNavMesh(mesh.get(), 1.0f));
        crowd.setJobScheduler(&scheduler);
    }
    // Snaps (x, z) at height 0 to the nearest polygon under the agent's own filter, then files a
    // move request. True means only that the request was accepted; the path itself is searched in
    // later updateCrowd calls.
    bool request(int slot, float x, float z)
    {
        float p[3] = {x, 0, z}, e[3] = {1, 1, 1}, np[3];
        NavMeshPolyRef ref = 0;
        crowd.crowdQuery()->findNearestPoly(p, e, &crowd.filter(slot), &ref, np);
        return crowd.requestAgentTarget(slot, ref, np);
    }
};

// Distance on the ground plane: x and z only, so a height difference never counts towards
// separation or arrival.
float Dist2D(const float* a, const float* b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[2] - b[2]) * (a[2] - b[2]));
}

struct CrossingResult
{
    std::vector<float> finalPositions;
    // Smallest centre distance seen, divided by the pair's summed radii: 1 means touching, less
    // means overlap. The huge start value lets the first sampled pair replace it.
    float minSeparationRatio = 1e9f;
    bool allArrived = false;
    // First frame in which all agents stood on their targets together, or -1 if that never
    // happened.
    int framesToArrive = -1;
};

// Sends two blocks of ten agents through each other and records the outcome. Positions are stored
// in creation order, so results from different worker counts can be compared element by element.
CrossingResult RunCrossing(int workers)
{
    CrowdWorld w(CorridorSet(), workers);
    CrowdAgentParams params;
    params.radius = 0.2f;
    params.maxSpeed = 2.0f;
    params.maxAcceleration = 8.0f;
    std::vector<int> slots;
    std::vector<float> targets;
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < 10; ++i)
        {
            // Integer division splits each side into two columns of five. For i = 7, i / 5 is 1
            // and i % 5 is 2, giving x = 1.0 on the left or 9.0 on the right, and z = 2.0.
            float x = side == 0 ? 0.4f + 0.6f * float(i / 5) : 9.6f - 0.6f * float(i / 5);
            float z = 0.4f + 0.8f * float(i % 5);
            float p[3] = {x, 0, z};
            int slot = w.crowd.createCrowdAgent(p, params);
            EXPECT_GE(slot, 0);
            slots.push_back(slot);
            // The target mirrors the start in x and keeps z, so each agent heads for a place where
            // an opposing agent began, such as 0.4 to 9.6, and the streams meet head on.
            targets.push_back(10.0f - x);
            targets.push_back(z);
        }
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_TRUE(w.request(slots[i], targets[i * 2], targets[i * 2 + 1]));
    CrossingResult r;
    const float dt = 1.0f / 30.0f;
    for (int frame = 0; frame < 15 * 30; ++frame)
    {
        w.crowd.updateCrowd(dt);
        // Separation is sampled only after the first simulated second, then for all 190 pairs in
        // each frame.
        if (frame >= 30)
            for (size_t a = 0; a < slots.size(); ++a)
                for (size_t b = a + 1; b < slots.size(); ++b)
                {
                    const CrowdAgentSlot& A = w.crowd.agent(slots[a]);
                    const CrowdAgentSlot& B = w.crowd.agent(slots[b]);
                    // Both radii are 0.2, so the sum is 0.4 and the 0.9 limit in the test stands
                    // for centres 0.36 apart.
                    r.minSeparationRatio = std::min(r.minSeparationRatio, Dist2D(A.position, B.position) / (A.params.radius + B.params.radius));
                }
        bool all = true;
        for (size_t i = 0; i < slots.size(); ++i)
        {
            float t[3] = {targets[i * 2], 0, targets[i * 2 + 1]};
            all &= Dist2D(w.crowd.agent(slots[i]).position, t) < 0.05f;
        }
        // Only the first such frame is kept. The loop still runs its full 450 frames, so
        // separation is also checked after arrival and both runs end at the same simulated time.
        if (all && r.framesToArrive < 0)
            r.framesToArrive = frame;
    }
    r.allArrived = r.framesToArrive >= 0;
    for (int s : slots)
        r.finalPositions.insert(r.finalPositions.end(), w.crowd.agent(s).position, w.crowd.agent(s).position + 3);
    return r;
}
} // namespace

TEST(NavCrowd, TwentyAgentsCrossAThinCorridor)
{
    CrossingResult inline0 = RunCrossing(0);
    EXPECT_TRUE(inline0.allArrived);
    EXPECT_GE(inline0.minSeparationRatio, 0.9f);
    CrossingResult threaded = RunCrossing(3);
    // Exact float equality is intended: the worker count must not change any result, not even by
    // rounding.
    EXPECT_EQ(inline0.finalPositions, threaded.finalPositions);
    EXPECT_EQ(inline0.framesToArrive, threaded.framesToArrive);
}

TEST(NavCrowd, GroupsFollowTheWorkerCount)
{
    struct Case
    {
        int agents, workers, groups;
    };
    // The rows show that both inputs matter: 1000 agents make 16 groups with three workers but 8
    // with one, while 100 agents make two groups with three workers and a single one with none.
    const Case cases[] = {{49, 3, 1}, {100, 3, 2}, {100, 0, 1}, {1000, 3, 16}, {1000, 1, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.agents);
        CrowdWorld w(QuadGridSet(1, 1, 40, [](int, int) { return true; }, 2048), c.workers);
        CrowdAgentParams params;
        params.radius = 0.2f;
        for (int i = 0; i < c.agents; ++i)
        {
            // Fills rows of 39 agents, half a unit apart in z. The last of 1000, i = 999, lands in
            // row 25 at (24.5, 13.0), well inside the 40 x 40 field.
            float p[3] = {0.5f + float(i % 39), 0, 0.5f + float(i / 39) * 0.5f};
            ASSERT_GE(w.crowd.createCrowdAgent(p, params), 0);
        }
        EXPECT_EQ(c.agents, w.crowd.updateCrowd(1.0f / 30.0f));
        EXPECT_EQ(c.groups, w.crowd.lastGroupCount());
    }
}

TEST(NavCrowd, TenRequestsShareEightQueueSlots)
{
    // Row 16 is missing except at x = 30 and 31, so every route must go right to that gap and come
    // back. This makes the searches too long to finish in the first update.
    CrowdWorld w(QuadGridSet(1, 1, 32, [](int x, int z) { return !(z == 16 && x < 30); }, 2048), 0);
    std::vector<int> slots;
    for (int i = 0; i < 10; ++i)
    {
        float p[3] = {0.5f + float(i), 0, 0.5f};
        slots.push_back(w.crowd.createCrowdAgent(p, CrowdAgentParams()));
        // All ten requests are filed before the first update, so they compete for the queue slots
        // at the same moment.
        ASSERT_TRUE(w.request(slots.back(), 0.5f + float(i), 30.5f));
    }
    w.crowd.updateCrowd(1.0f / 30.0f);
    // Eight requests hold queue slots; the other two wait in state 2 for a free one.
    EXPECT_EQ(10, w.crowd.moveRequestCount());
    int waiting = 0, queued = 0;
    for (int i = 0; i < 10; ++i)
    {
        waiting += w.crowd.moveRequestState(i) == 2;
        // A request counts as queued only if it also holds a non-zero handle, so the state alone
        // is not enough.
        queued += w.crowd.moveRequestState(i) == 3 && w.crowd.moveRequestHandle(i) != 0;
    }
    EXPECT_EQ(2, waiting);
    EXPECT_EQ(8, queued);
    // 100 search iterations per update in all: the searches finish over many updates.
    for (int frame = 0; frame < 1000 && w.crowd.moveRequestCount() > 0; ++frame)
        w.crowd.updateCrowd(1.0f / 30.0f);
    // Tells a finished run from one that merely hit the 1000-frame limit above.
    EXPECT_EQ(0, w.crowd.moveRequestCount());
    for (int s : slots)
    {
        EXPECT_TRUE(w.crowd.agent(s).corridor.isValid());
        EXPECT_FALSE(w.crowd.agent(s).corridor.isPartial());
        // The agent starting at x = 9.5 needs at least 73 quads: its own, 30 rows up and 21
        // columns each way. The bound of 30 proves the corridor is long while leaving room for
        // quads already walked during the later searches.
        EXPECT_GT(w.crowd.agent(s).corridor.pathCount(), 30);
    }
}

TEST(NavCrowd, BrakingStopsExactlyOnTheTarget)
{
    CrowdWorld w(QuadGridSet(1, 1, 16, [](int, int) { return true; }, 512), 0);
    float p[3] = {1.5f, 0, 1.5f};
    int slot = w.crowd.createCrowdAgent(p, CrowdAgentParams());
    // 9.25 and 4.75 are exact in binary floating point, so the checks below can demand equality
    // instead of a tolerance.
    ASSERT_TRUE(w.request(slot, 9.25f, 4.75f));
    for (int frame = 0; frame < 200; ++frame)
        w.crowd.updateCrowd(1.0f / 30.0f);
    const CrowdAgentSlot& ag = w.crowd.agent(slot);
    EXPECT_EQ(9.25f, ag.position[0]);
    EXPECT_EQ(4.75f, ag.position[2]);
    EXPECT_EQ(0.0f, ag.velocity[0]);
    EXPECT_EQ(0.0f, ag.velocity[2]);
    EXPECT_EQ(0.0f, w.crowd.remainingDistance(slot));
}

// Places three agents within 0.6 units of each other and reads their neighbour lists, which show
// who takes whom into account.
TEST(NavCrowd, PrioritiesAndAgentsWithoutAvoidance)
{
    CrowdWorld w(QuadGridSet(1, 1, 16, [](int, int) { return true; }, 512), 0);
    CrowdAgentParams important, minor, plain;
    // The larger stored value ranks higher: the agent with 89 ignores the one with 79, but not the
    // other way round.
    important.priority = 99 - 10;
    minor.priority = 99 - 20;
    // Assigning, not or-ing, drops every other default flag.
    plain.updateFlags = kCrowdAutoBraking; // avoidance type 0
    plain.priority = minor.priority;
    float a[3] = {5, 0, 5}, b[3] = {5.6f, 0, 5}, c[3] = {5.3f, 0, 5.5f};
    int ia = w.crowd.createCrowdAgent(a, important);
    int ib = w.crowd.createCrowdAgent(b, minor);
    int ic = w.crowd.createCrowdAgent(c, plain);
    // Neighbour lists are read after one update, since it is the update that fills them.
    w.crowd.updateCrowd(1.0f / 30.0f);
    auto hasNeighbour = [&](int slot, int otherSlot) {
        const CrowdAgentSlot& ag = w.crowd.agent(slot);
        for (int i = 0; i < ag.neighbourCount; ++i)
            if (ag.neighbours[i].id == otherSlot) // active index equals slot here: slots are taken in order
                return true;
        return false;
    };
    EXPECT_FALSE(hasNeighbour(ia, ib)); // lower importance is ignored
    EXPECT_TRUE(hasNeighbour(ib, ia));
    EXPECT_EQ(0, w.crowd.agent(ic).neighbourCount);
    // An agent without avoidance keeps no neighbours itself but still appears in the lists of
    // others, here one of equal priority.
    EXPECT_TRUE(hasNeighbour(ib, ic));
}

TEST(NavCrowd, SecondAgentWaitsAtAnOccupiedLink)
{
    // Two 4 x 4 islands of unit quads, x 0..4 and x 6..10, bridged by a two-way link.
    nvTileGridParams params = GridParams(16, 1, 64);
    NavTileDesc d = MakeQuadGridTile(0, 0, 16, 1.0f, params.origin, [](int x, int z) { return z < 4 && x != 4 && x != 5 && x < 10; });
    NavTileOffMeshDesc link;
    link.start[0] = 3.5f; link.start[2] = 2.0f;
    link.end[0] = 6.5f; link.end[2] = 2.0f;
    d.offMesh = {link};
    CrowdWorld w(WriteNavMeshTileSet(params, {{NavTileSetRef(params, 0), WriteNavMeshTile(d)}}), 0);
    CrowdAgentParams p;
    p.radius = 0.3f;
    p.maxSpeed = 1.0f; // a traversal of the 3-unit link then takes 1.5 s
    // The first agent starts 0.5 units from the link's start and the second about 1.14. At speed 1
    // the second comes roughly 0.6 s later, while the first is still crossing, which forces the
    // wait.
    float a[3] = {3.2f, 0, 1.6f}, b[3] = {2.8f, 0, 2.9f};
    int ia = w.crowd.createCrowdAgent(a, p);
    int ib = w.crowd.createCrowdAgent(b, p);
    ASSERT_TRUE(w.request(ia, 8.5f, 2.0f));
    ASSERT_TRUE(w.request(ib, 8.5f, 2.5f));
    bool sawWaiting = false;
    for (int frame = 0; frame < 600; ++frame)
    {
        w.crowd.updateCrowd(1.0f / 30.0f);
        const CrowdAgentSlot& A = w.crowd.agent(ia);
        const CrowdAgentSlot& B = w.crowd.agent(ib);
        if (A.state == kCrowdOnLink && B.state == kCrowdWaitingAtLink)
        {
            sawWaiting = true;
            EXPECT_EQ(0.0f, B.desiredSpeed);
        }
        // Checked in every frame, not just while one waits: the link never carries both agents at
        // once.
        EXPECT_FALSE(A.state == kCrowdOnLink && B.state == kCrowdOnLink);
    }
    EXPECT_TRUE(sawWaiting);
    // Both must end on the far island, so the waiting agent is released once the link is free.
    EXPECT_GT(w.crowd.agent(ia).position[0], 6.0f);
    EXPECT_GT(w.crowd.agent(ib).position[0], 6.0f);
}

TEST(NavCrowd, RequestsOfRemovedAgentsAreDropped)
{
    CrowdWorld w(QuadGridSet(1, 1, 8, [](int, int) { return true; }, 128), 0);
    float p[3] = {1.5f, 0, 1.5f};
    int slot = w.crowd.createCrowdAgent(p, CrowdAgentParams());
    // Stays alive throughout, so the crowd is not empty when the first slot is freed and taken
    // again.
    int other = w.crowd.createCrowdAgent(p, CrowdAgentParams());
    ASSERT_TRUE(w.request(slot, 6.5f, 6.5f));
    w.crowd.destroyCrowdAgent(slot);
    w.crowd.updateCrowd(1.0f / 30.0f);
    EXPECT_EQ(0, w.crowd.moveRequestCount());
    // The slot is reused by the next agent.
    EXPECT_EQ(slot, w.crowd.createCrowdAgent(p, CrowdAgentParams()));
    (void)other;
}

TEST(NavCrowd, ReanchorAfterTheMeshChanged)
{
    // Three 4-unit tiles in a row along x: the first agent stands in cell 0, and the second, at x
    // = 10.5, in cell 2.
    CrowdWorld w(QuadGridSet(3, 1, 4, [](int, int) { return true; }, 64), 0);
    float p[3] = {1.5f, 0, 1.5f}, far[3] = {10.5f, 0, 1.5f};
    int slot = w.crowd.createCrowdAgent(p, CrowdAgentParams());
    // Reanchoring succeeds on an unchanged mesh too, yet it still marks the corridor stale and
    // partial.
    EXPECT_TRUE(w.crowd.reanchorAgent(slot));
    EXPECT_TRUE(w.crowd.agent(slot).corridor.corridorIsStale());
    EXPECT_TRUE(w.crowd.agent(slot).corridor.isPartial());
    // With the agent's tile gone and nothing near, the move is cancelled and the path invalid.
    int lost = w.crowd.createCrowdAgent(far, CrowdAgentParams());
    ASSERT_GE(lost, 0);
    // The second agent has to be created before its tile goes. Afterwards the closest ground left
    // is the edge at x = 8, 2.5 units away.
    ASSERT_EQ(kNavSuccess, w.mesh->removeMeshTile(w.mesh->tileRef(w.mesh->tileAtCellLayer(2, 0, 0)), nullptr, nullptr));
    EXPECT_FALSE(w.crowd.reanchorAgent(lost));
    EXPECT_FALSE(w.crowd.agent(lost).corridor.isValid());
    EXPECT_EQ(kCrowdIdle, w.crowd.agent(lost).state);
}

TEST(NavCrowd, GroupsInParallelGiveTheSameResultAsOneThread)
{
    // 120 agents crossing an open field in two streams: two job groups with 3 workers, one
    // group inline; every position must match bit for bit.
    auto run = [](int workers) {
        CrowdWorld w(QuadGridSet(1, 1, 24, [](int, int) { return true; }, 1024), workers);
        CrowdAgentParams params;
        params.radius = 0.25f;
        std::vector<int> slots;
        for (int i = 0; i < 120; ++i)
        {
            // Two blocks of six columns by ten rows face each other. For i = 67 the column and row
            // are both 1, so the agent starts at (21.4, 4) and heads for x = 2.6.
            float x = i < 60 ? 2.0f + float(i % 6) * 0.6f : 22.0f - float(i % 6) * 0.6f;
            float p[3] = {x, 0, 2.0f + float((i % 60) / 6) * 2.0f};
            slots.push_back(w.crowd.createCrowdAgent(p, params));
            EXPECT_TRUE(w.request(slots.back(), 24.0f - x, p[2]));
        }
        std::vector<float> out;
        for (int frame = 0; frame < 120; ++frame)
            w.crowd.updateCrowd(1.0f / 30.0f);
        // Guards the comparison itself: without two groups in the threaded run, both runs would
        // take the same single-group path and prove nothing.
        EXPECT_EQ(workers > 0 ? 2 : 1, w.crowd.lastGroupCount());
        for (int s : slots)
            out.insert(out.end(), w.crowd.agent(s).position, w.crowd.agent(s).position + 3);
        return out;
    };
    std::vector<float> inlineRun = run(0);
    EXPECT_EQ(inlineRun, run(3));
}

TEST(NavCrowd, PlacingAndNudging)
{
    CrowdWorld w(QuadGridSet(1, 1, 8, [](int, int) { return true; }, 128), 0);
    float p[3] = {1.5f, 0, 1.5f}, there[3] = {2.5f, 0, 1.7f};
    int slot = w.crowd.createCrowdAgent(p, CrowdAgentParams());
    // An idle agent is moved with its corridor.
    w.crowd.placeAgent(slot, there);
    EXPECT_FLOAT_EQ(2.5f, w.crowd.agent(slot).corridor.position()[0]);
    // The new point lies in the next quad, and a count of one shows the corridor was reset to it
    // and not extended from the old quad.
    EXPECT_EQ(1, w.crowd.agent(slot).corridor.pathCount());
    EXPECT_EQ(0, w.crowd.agent(slot).cornerCount);
    // A walking agent's target slides to the nudged point without a new search.
    ASSERT_TRUE(w.request(slot, 6.5f, 1.5f));
    w.crowd.updateCrowd(1.0f / 30.0f);
    // The nudge needs a finished path to adjust, so the short search must be complete by now.
    ASSERT_EQ(0, w.crowd.moveRequestCount());
    float nudged[3] = {6.5f, 0, 3.5f};
    float e[3] = {1, 1, 1}, np[3];
    NavMeshPolyRef ref;
    w.crowd.crowdQuery()->findNearestPoly(nudged, e, &w.crowd.filter(slot), &ref, np);
    ASSERT_TRUE(w.crowd.nudgeAgentTarget(slot, ref, np));
    w.crowd.updateCrowd(1.0f / 30.0f);
    EXPECT_FLOAT_EQ(3.5f, w.crowd.agent(slot).corridor.target()[2]);
    // The target moved two quads in z, so the end of the corridor must follow to the new polygon,
    // not just the target point.
    EXPECT_EQ(ref, w.crowd.agent(slot).corridor.lastPoly());
    EXPECT_EQ(kCrowdWalking, w.crowd.agent(slot).state);
}
