// The velocity sampler and the neighbour grid; corridor splices, corridor moves and the path
// request queue.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/NavMesh/Core/Avoidance.h"
#include "Runtime/NavMesh/Core/Corridor.h"
#include "tests/Runtime/NavMesh/Core/NavFixtures.h"

using namespace navtest;

TEST(NavAvoidance, SamplerCountsAloneAndTouchingWalls)
{
    AvoidanceQualityParams low;
    low.divisions = 5;
    low.rings = 2;
    low.depth = 1;
    VelocitySampler sampler;
    float pos[3] = {0, 0, 0}, vel[3] = {1, 0, 0}, desired[3] = {1.5f, 0, 0.5f}, out[3];
    // Alone: the desired velocity exactly, nothing scored.
    EXPECT_EQ(0, sampler.sampleVelocities(pos, 0.5f, 2.0f, vel, desired, out, low));
    // Exact equality is intended, since the desired velocity has to come back unchanged rather
    // than nearly so.
    EXPECT_EQ(desired[0], out[0]);
    EXPECT_EQ(desired[2], out[2]);
    // Quality 1 scores at most 1 + 5 x 2 candidates.
    float other[3] = {3, 0, 0}, zero[3] = {0, 0, 0};
    sampler.addCircleObstacle(other, zero, zero, 0.5f, 0.5f);
    int scored = sampler.sampleVelocities(pos, 0.5f, 2.0f, vel, desired, out, low);
    EXPECT_GT(scored, 0);
    EXPECT_LE(scored, 11);
    // More than eight circles are ignored.
    for (int i = 0; i < 10; ++i)
        sampler.addCircleObstacle(other, zero, zero, 0.5f, 0.5f);
    // Eleven circles were offered, the one added earlier and these ten, and the count stops at
    // eight.
    EXPECT_EQ(8, sampler.circleCount());
    // Touching a wall and moving into it: time of impact 0, the largest time penalty
    // (weight x 10); moving away from it costs no more than open ground.
    sampler.resetObstacles();
    // The wall runs along x only 0.005 from the agent's centre, on the +z side. The circles were
    // reset first, as they would add to the penalties compared below.
    float ws[3] = {-5, 0, 0.005f}, we[3] = {5, 0, 0.005f};
    sampler.addWallObstacle(ws, we);
    AvoidanceQualityParams high;
    float into[3] = {0, 0, 1.5f}, away[3] = {0, 0, -1.5f};
    // The candidate is also passed as the current and the desired velocity, so it deviates from
    // neither and only the time penalty is left.
    float intoPenalty = sampler.candidatePenalty(into, pos, 0.5f, 2.0f, into, into, high);
    float awayPenalty = sampler.candidatePenalty(away, pos, 0.5f, 2.0f, away, away, high);
    // Both expected values fit weight / (t + 0.1): t = 0 gives weight x 10, and t = 2.0 x 0.5 = 1
    // gives weight / 1.1.
    EXPECT_FLOAT_EQ(high.timeOfImpactWeight * 10.0f, intoPenalty);
    EXPECT_FLOAT_EQ(high.timeOfImpactWeight / (2.0f * 0.5f + 0.1f), awayPenalty);
}

TEST(NavAvoidance, OverlappingAgentsPreferSeparatingVelocities)
{
    VelocitySampler sampler;
    AvoidanceQualityParams q;
    float pos[3] = {0, 0, 0}, other[3] = {0.3f, 0, 0}, zero[3] = {0, 0, 0};
    sampler.addCircleObstacle(other, zero, zero, 0.5f, 0.5f);
    // Mirror images of each other, with zero as current and desired velocity. Both deviate by the
    // same amount, so the difference in penalty can only come from the circle.
    float away[3] = {-0.6f, 0, 0}, towards[3] = {0.6f, 0, 0};
    EXPECT_LT(sampler.candidatePenalty(away, pos, 0.5f, 2.0f, zero, zero, q), sampler.candidatePenalty(towards, pos, 0.5f, 2.0f, zero, zero, q));
}

TEST(NavAvoidance, GridCellsAndClamping)
{
    NeighbourHashGrid grid;
    ASSERT_TRUE(grid.init(64));
    grid.clearGrid(1.0f, 1.0f);
    // With cells of size 1 this item falls in cell (0, 0) alone.
    grid.insertGridItem(1, 0.2f, 0.2f, 0.8f, 0.8f);
    grid.insertGridItem(2, 0.9f, 0.9f, 1.5f, 1.5f); // touches cell (0, 0) and three more
    grid.insertGridItem(3, 3.2f, 3.2f, 3.4f, 3.4f);
    uint16_t ids[8];
    // A query inside one cell returns that cell's items only.
    int n = grid.gatherGridItems(0.3f, 0.3f, 0.4f, 0.4f, ids, 8, 0);
    // Items are matched by cell and not by rectangle: item 2 starts at 0.9, outside the query's
    // 0.3 to 0.4, yet it is returned because it shares cell (0, 0). Callers that need an exact
    // overlap must test for it themselves.
    ASSERT_EQ(2, n);
    EXPECT_EQ(2, ids[0]); // newest first in a bucket
    EXPECT_EQ(1, ids[1]);
    n = grid.gatherGridItems(0.0f, 0.0f, 4.0f, 4.0f, ids, 8, 0);
    // Item 2 is stored in four of the cells scanned but is reported once.
    EXPECT_EQ(3, n);
    n = grid.gatherGridItems(0.0f, 0.0f, 4.0f, 4.0f, ids, 8, 3);
    ASSERT_EQ(3, n);
    // Item 3 lies in cell (3, 3), the furthest one occupied, so it comes first when the scan is
    // reversed. The order matters to a caller whose buffer is too small for all items.
    EXPECT_EQ(3, ids[0]); // scanned from the high end
    // Cell indices stay within 16 bits.
    struct Case
    {
        float v;
        int16_t cell;
    };
    // The index rounds down, not towards zero, so -0.5 falls in cell -1. Values out of range stop
    // at the nearest limit, and NaN takes the lowest cell.
    const Case cases[] = {{1e9f, 32767}, {-1e9f, -32768}, {32767.5f, 32767}, {-32768.5f, -32768}, {-0.5f, -1}, {std::nanf(""), -32768}};
    for (const Case& c : cases)
        EXPECT_EQ(c.cell, NeighbourHashGrid::cellIndex(c.v, 1.0f)) << c.v;
    // Item and query are clamped to the same last cell, so even a position this far out is still
    // found.
    grid.insertGridItem(4, 1e9f, 1e9f, 1e9f, 1e9f);
    EXPECT_EQ(1, grid.gatherGridItems(1e9f, 1e9f, 1e9f, 1e9f, ids, 8, 0));
}

// Each splice looks for a polygon that the path and the visited list share and joins the two
// there. A moved start puts the visited polygons in front in reverse order, a moved end appends
// them, and a shortcut replaces the path's beginning with them in forward order. The path stays as
// it was if nothing is shared, or if a shortcut's shared polygon is the first one visited.
TEST(NavCorridor, Splices)
{
    const NavMeshPolyRef A = 1, B = 2, C = 3, X = 4, Y = 5;
    struct Case
    {
        const char* what;
        int (*splice)(NavMeshPolyRef*, int, int, const NavMeshPolyRef*, int);
        std::vector<NavMeshPolyRef> path, visited, expected;
        int capacity;
    };
    // At capacity the far end is lost: a moved start with room for 4 keeps Y, X, A, B and drops C.
    // With the visited list A, B the join is at B, the furthest shared polygon, so A falls away.
    const Case cases[] = {
        {"moved start over A, X, Y", spliceMovedStart, {A, B, C}, {A, X, Y}, {Y, X, A, B, C}, 256},
        {"moved start over A, B", spliceMovedStart, {A, B, C}, {A, B}, {B, C}, 256},
        {"moved start without common polygon", spliceMovedStart, {A, B, C}, {X, Y}, {A, B, C}, 256},
        {"moved start at capacity", spliceMovedStart, {A, B, C}, {A, X, Y}, {Y, X, A, B}, 4},
        {"moved end", spliceMovedEnd, {A, B, C}, {B, X, Y}, {A, B, X, Y}, 256},
        {"moved end at capacity", spliceMovedEnd, {A, B, C}, {B, X, Y}, {A, B, X}, 3},
        {"shortcut", spliceShortcutStart, {A, B, C}, {A, X, C}, {A, X, C}, 256},
        {"shortcut at visited index 0", spliceShortcutStart, {A, B, C}, {C, X}, {A, B, C}, 256},
        {"shortcut at capacity", spliceShortcutStart, {A, B, X, C}, {A, Y, X}, {A, Y, X}, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The buffer is larger than the capacity passed in, because the last case starts with four
        // polygons and a capacity of 3.
        NavMeshPolyRef path[256] = {};
        std::copy(c.path.begin(), c.path.end(), path);
        int n = c.splice(path, int(c.path.size()), c.capacity, c.visited.data(), int(c.visited.size()));
        // Only the first n entries belong to the path, so whatever lies behind them is not
        // compared.
        EXPECT_EQ(c.expected, std::vector<NavMeshPolyRef>(path, path + n));
    }
}

TEST(NavCorridor, MovesCornersAndLinks)
{
    MeshPtr mesh = LoadSet(QuadGridSet(1, 1, 8, [](int, int) { return true; }, 128));
    QueryPtr query(createQuery(mesh.get(), 0));
    nvQueryFilter filter;
    AgentCorridor corridor;
    ASSERT_TRUE(corridor.initCorridor(mesh.get()));
    float start[3] = {0.5f, 0, 0.5f}, ext[3] = {0.5f, 1, 0.5f}, p[3];
    NavMeshPolyRef a;
    query->findNearestPoly(start, ext, &filter, &a, p);
    corridor.resetCorridor(a, start);
    // Within the same polygon only the position moves.
    float near[3] = {0.7f, 0, 0.6f};
    EXPECT_TRUE(corridor.moveCorridorPosition(near, query.get(), &filter));
    EXPECT_EQ(1, corridor.pathCount());
    EXPECT_FLOAT_EQ(0.7f, corridor.position()[0]);
    float target[3] = {4.5f, 0, 0.5f};
    EXPECT_TRUE(corridor.moveCorridorTarget(target, query.get(), &filter));
    // The quads are one unit wide, so going from x = 0.5 to 4.5 crosses quads 0 to 4 of the same
    // row, five polygons.
    EXPECT_EQ(5, corridor.pathCount());
    float pts[4 * 3];
    unsigned char flags[4];
    NavMeshPolyRef refs[4];
    int n = 0;
    EXPECT_EQ(kNavSuccess, corridor.findCorridorCorners(pts, flags, refs, &n, 4, query.get()));
    // Start and target lie on a straight line through open quads, so there is no turn and the only
    // corner is the target itself.
    ASSERT_EQ(1, n);
    EXPECT_EQ(kNavStraightPathEnd, flags[0]);
    // A link in first position cannot be trimmed; a missing one neither.
    float s[3], e[3];
    NavMeshPolyRef first = corridor.path()[0];
    // Moving over a link needs a polygon in front of it on the path, and the first entry has none.
    EXPECT_FALSE(corridor.moveCorridorOverLink(first, s, e, query.get()));
    EXPECT_FALSE(corridor.moveCorridorOverLink(12345, s, e, query.get()));
    // A failed slide clears the valid bit and keeps the path.
    corridor.mutablePath()[0] = 0;
    // The zero written over the first reference leaves the slide no polygon to start from. This
    // comes after the other moves because it spoils the corridor for them.
    EXPECT_FALSE(corridor.moveCorridorPosition(target, query.get(), &filter));
    EXPECT_FALSE(corridor.isValid());
    EXPECT_EQ(5, corridor.pathCount());
    // Stamps.
    corridor.setStamp(mesh->changeCounter());
    // The corridor compares its stamp with the change counter of the mesh given to initCorridor.
    // The stamp of 0 below reads as stale because the loaded mesh's counter is not 0.
    EXPECT_FALSE(corridor.corridorIsStale());
    corridor.setStamp(0);
    EXPECT_TRUE(corridor.corridorIsStale());
}

TEST(NavPathQueue, SlotsHandlesAndExpiry)
{
    MeshPtr mesh = LoadSet(QuadGridSet(1, 1, 8, [](int, int) { return true; }, 128));
    QueryPtr query(createQuery(mesh.get(), 0));
    nvQueryFilter filter;
    PathRequestQueue queue;
    ASSERT_TRUE(queue.setupPathQueue(256, 4096, mesh.get()));
    float a[3] = {0.5f, 0, 0.5f}, b[3] = {7.5f, 0, 7.5f}, ext[3] = {0.5f, 1, 0.5f}, p[3];
    NavMeshPolyRef ra, rb;
    query->findNearestPoly(a, ext, &filter, &ra, p);
    query->findNearestPoly(b, ext, &filter, &rb, p);
    std::vector<uint32_t> handles;
    for (int i = 0; i < 8; ++i)
        handles.push_back(queue.queuePathRequest(ra, rb, a, b, &filter));
    // Handles count up from 1, which leaves 0 free to mean that no slot was available.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(uint32_t(i + 1), handles[size_t(i)]);
    // The ninth gets no slot.
    EXPECT_EQ(0u, queue.queuePathRequest(ra, rb, a, b, &filter));
    EXPECT_EQ(0x80000000u, queue.queuedRequestStatus(0));
    // A waiting request reports 0, neither success nor failure, so a caller must not read the
    // absence of the failure bit as a finished path.
    EXPECT_EQ(0u, queue.queuedRequestStatus(handles[0]));
    queue.runPathQueue(100000);
    EXPECT_EQ(kNavSuccess, queue.queuedRequestStatus(handles[0]));
    NavMeshPolyRef path[256];
    int n = 0;
    int32_t stamp = 0;
    EXPECT_EQ(kNavSuccess, queue.takePathResult(handles[0], path, &n, &stamp, 256));
    // Polygons connect through edges, so the way from quad (0, 0) to (7, 7) takes 7 + 7 steps and
    // touches 15 polygons.
    EXPECT_EQ(15, n);
    // The stamp ties the path to the state of the mesh it was found on.
    EXPECT_EQ(mesh->changeCounter(), stamp);
    // Taking a result ends its handle. The next request gets the freed slot but handle 9, not 1,
    // so an old handle does not name the new request. The refused request used up no number.
    EXPECT_EQ(0x80000000u, queue.takePathResult(handles[0], path, &n, &stamp, 256));
    // The freed slot takes the ninth request.
    EXPECT_EQ(9u, queue.queuePathRequest(ra, rb, a, b, &filter));
    // Results nobody takes are dropped on the third update after they finished.
    queue.runPathQueue(100000);
    queue.runPathQueue(100000);
    // Nobody took the result of this handle: it can still be read after two further runs and is
    // gone after four. A caller therefore has to collect its path promptly or ask again.
    EXPECT_EQ(kNavSuccess, queue.queuedRequestStatus(handles[1]));
    queue.runPathQueue(100000);
    queue.runPathQueue(100000);
    EXPECT_EQ(0x80000000u, queue.queuedRequestStatus(handles[1]));
    EXPECT_EQ(0x80000000u, queue.takePathResult(handles[1], path, &n, &stamp, 256));
}
