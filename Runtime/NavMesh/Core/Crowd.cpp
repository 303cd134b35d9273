/*
 * Moves a crowd one time step per updateCrowd call. Move requests become corridors through the
 * path queue, then the phases run in a fixed order: neighbours, walls and corners; link entry;
 * steering; avoidance; integration; overlap removal; link crossing; corridor clamping. Each phase
 * works on the positions, velocities and corners that earlier ones left in the agent slots. Agents
 * live in raw arrays that move when they grow, with free slots chained through neighbourCount.
 * initCrowd and bindNavMesh come before the first agent.
 */
#include "Runtime/NavMesh/Core/Crowd.h"
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/NavMesh/Core/NavMath.h"

using namespace navmath;

namespace
{
const float kInfinity = INFINITY;

// The old block is freed without running destructors, so a pointer held by a record passes to its
// copy. On failure the old array is untouched. Entries from oldCount on are uninitialised until
// the caller fills them, and pointers into the old array die.
template<typename T>
bool GrowArray(T*& array, int oldCount, int newCount)
{
    // Records are plain data or own only heap blocks, so they move bytewise.
    T* grown = static_cast<T*>(NavAlloc(sizeof(T) * size_t(newCount)));
    if (grown == nullptr)
        return false;
    if (array && oldCount > 0)
        std::memcpy(static_cast<void*>(grown), static_cast<const void*>(array), sizeof(T) * size_t(oldCount));
    NavFree(array);
    array = grown;
    return true;
}

// A larger number has right of way: for an agent of 50, another of 99 gives higher, 50 gives equal
// and 10 gives zero, so nobody yields to an agent it outranks.
float PriorityWeight(int mine, int other, float equal, float higher)
{
    if (other == mine)
        return equal;
    return other > mine ? higher : 0.0f;
}
} // namespace

AgentCrowd::AgentCrowd()
    : m_Capacity(0), m_FreeHead(0), m_QueueBudget(100), m_Agents(nullptr), m_Traversals(nullptr), m_Filters(nullptr),
      m_PathBuffer(nullptr), m_OccupiedLinks(nullptr), m_OccupiedCount(0), m_OccupiedCapacity(0), m_ActiveAgents(nullptr),
      m_ActiveObstacles(nullptr), m_ActiveAgentCount(0), m_ActiveObstacleCount(0), m_ObstacleCapacity(0), m_ObstacleCount(0),
      m_ObstacleInUse(nullptr), m_Obstacles(nullptr), m_Requests(nullptr), m_RequestCount(0), m_Query(nullptr), m_Mesh(nullptr),
      m_Scheduler(nullptr), m_GroupCount(0), m_Batch(nullptr), m_NextAgent(0), m_Dt(0)
{
    m_QueryExtents[0] = m_QueryExtents[1] = m_QueryExtents[2] = 1;
    for (nvNavMeshQuery*& q : m_GroupQueries)
        q = nullptr;
}

AgentCrowd::~AgentCrowd()
{
    // Agents sit in raw memory, so their corridors need explicit destructor calls to free the
    // paths before the array goes.
    for (int i = 0; i < m_Capacity; ++i)
        m_Agents[i].corridor.~AgentCorridor();
    NavFree(m_Agents);
    NavFree(m_Traversals);
    NavFree(m_Filters);
    NavFree(m_PathBuffer);
    NavFree(m_OccupiedLinks);
    NavFree(m_ActiveAgents);
    NavFree(m_ActiveObstacles);
    NavFree(m_ObstacleInUse);
    NavFree(m_Obstacles);
    NavFree(m_Requests);
    destroyQuery(m_Query);
    for (nvNavMeshQuery* q : m_GroupQueries)
        destroyQuery(q);
}

bool AgentCrowd::initCrowd(int initialCapacity, int queueBudget)
{
    m_QueueBudget = queueBudget;
    static const uint8_t kPattern[5][3] = {{7, 3, 3}, {5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
    for (int i = 0; i < 5; ++i)
    {
        // The presets differ in divisions, rings and depth and share the default weights: quality
        // 1 gets 5 divisions, 2 rings and depth 1.
        m_Quality[i] = AvoidanceQualityParams();
        m_Quality[i].divisions = kPattern[i][0];
        m_Quality[i].rings = kPattern[i][1];
        m_Quality[i].depth = kPattern[i][2];
    }
    m_PathBuffer = static_cast<NavMeshPolyRef*>(NavAlloc(sizeof(NavMeshPolyRef) * kCorridorMaxPath));
    if (m_PathBuffer == nullptr)
        return false;
    m_FreeHead = 0;
    m_Capacity = 0;
    if (!growAgents(std::max(initialCapacity, 1)))
        return false;
    m_ObstacleCapacity = 4;
    m_Obstacles = static_cast<CrowdObstacle*>(NavAlloc(sizeof(CrowdObstacle) * 4));
    m_ObstacleInUse = static_cast<uint8_t*>(NavAlloc(4));
    if (!m_Obstacles || !m_ObstacleInUse)
        return false;
    std::memset(m_ObstacleInUse, 0, 4);
    // growAgents sized the grid before the obstacle arrays existed; this sizes it for both. 10
    // agents and 4 obstacles give 56.
    return m_Grid.init(std::min(65535, 4 * (m_Capacity + m_ObstacleCapacity)));
}

// Builds a new free chain and replaces m_FreeHead, so it may run only when the old chain is used
// up, as createCrowdAgent ensures. Growing from 4 to 8 links 4, 5, 6, 7 and ends at 8, which
// equals the capacity and so means no free slot.
bool AgentCrowd::growAgents(int newCap)
{
    int oldCap = m_Capacity;
    // Agents are numbered with 16-bit ids in the grid.
    if (newCap > 65535)
        return false;
    // m_Capacity rises after all five arrays have grown; if one fails, the others are merely
    // longer than needed and a later attempt can start again from the old capacity.
    if (!GrowArray(m_Agents, oldCap, newCap) || !GrowArray(m_Traversals, oldCap, newCap) || !GrowArray(m_Filters, oldCap, newCap) ||
        !GrowArray(m_ActiveAgents, oldCap, newCap) || !GrowArray(m_Requests, oldCap, newCap))
        return false;
    for (int i = oldCap; i < newCap; ++i)
    {
        // Zeroing comes before the corridor is constructed; the other way round would wipe its
        // state.
        std::memset(static_cast<void*>(&m_Agents[i]), 0, sizeof(CrowdAgentSlot));
        new (&m_Agents[i].corridor) AgentCorridor();
        m_Agents[i].neighbourCount = i + 1;
        new (&m_Filters[i]) nvQueryFilter();
        std::memset(&m_Traversals[i], 0, sizeof(OffMeshTraversal));
    }
    m_FreeHead = oldCap;
    m_Capacity = newCap;
    return m_Grid.init(std::min(65535, 4 * (m_Capacity + m_ObstacleCapacity)));
}

// Path requests search in the queue's own query, work on the calling thread uses m_Query, and each
// job group gets a query to itself. The group queries are created with a node count of 0, as the
// batches start no path search on them.
bool AgentCrowd::bindNavMesh(const nvNavMesh* mesh, float maxAgentRadius)
{
    m_Mesh = mesh;
    if (!m_PathQueue.setupPathQueue(kCorridorMaxPath, 4096, mesh))
        return false;
    destroyQuery(m_Query);
    m_Query = createQuery(mesh, 512);
    if (m_Query == nullptr)
        return false;
    for (nvNavMeshQuery*& q : m_GroupQueries)
    {
        destroyQuery(q);
        q = createQuery(mesh, 0);
        if (q == nullptr)
            return false;
    }
    // A radius of 0.5 gives extents 1, 0.75 and 1.
    m_QueryExtents[0] = 2 * maxAgentRadius;
    m_QueryExtents[1] = 1.5f * maxAgentRadius;
    m_QueryExtents[2] = 2 * maxAgentRadius;
    return true;
}

// Reaches the queries that exist now. bindNavMesh creates new ones, so this has to be called again
// after it.
void AgentCrowd::setHeightQuery(const nvHeightQuery* heightQuery)
{
    if (m_Query) m_Query->setHeightQuery(heightQuery);
    if (m_PathQueue.query()) m_PathQueue.query()->setHeightQuery(heightQuery);
    for (nvNavMeshQuery* q : m_GroupQueries)
        if (q) q->setHeightQuery(heightQuery);
}

void AgentCrowd::setAvoidanceQuality(int index, const AvoidanceQualityParams& params)
{
    if (index >= 0 && index < 5)
        m_Quality[index] = params;
}

// Puts the agent on the nearest polygon within m_QueryExtents. Returns -1 without a mesh, without
// memory or room, or with no polygon in reach. m_FreeHead moves on at the very end, so a failure
// on the way leaves the slot free.
int AgentCrowd::createCrowdAgent(const float* position, const CrowdAgentParams& params)
{
    if (m_Query == nullptr)
        return -1;
    if (m_FreeHead >= m_Capacity && !growAgents(m_Capacity == 0 ? 1 : m_Capacity * 2))
        return -1;
    int slot = m_FreeHead;
    nvQueryFilter filter;
    filter.includeMask = params.includeMask;
    NavMeshPolyRef ref = 0;
    float nearest[3];
    m_Query->findNearestPoly(position, m_QueryExtents, &filter, &ref, nearest);
    if (ref == 0)
        return -1;
    CrowdAgentSlot& ag = m_Agents[slot];
    // neighbourCount still holds the next free index here and must be read before the reset to 0
    // below.
    int nextFree = ag.neighbourCount;
    if (!ag.corridor.initCorridor(m_Mesh, kCorridorMaxPath))
        return -1;
    ag.corridor.resetCorridor(ref, nearest);
    ag.walls.clear();
    ag.params = params;
    ag.neighbourCount = 0;
    ag.cornerCount = 0;
    vset(ag.displacement, 0, 0, 0);
    vset(ag.desiredVelocity, 0, 0, 0);
    vset(ag.velocity, 0, 0, 0);
    vset(ag.newVelocity, 0, 0, 0);
    vset(ag.measuredVelocity, 0, 0, 0);
    vcopy(ag.position, nearest);
    ag.remainingDistance = -1;
    ag.topologyTimer = 0;
    ag.desiredSpeed = 0;
    ag.state = kCrowdIdle;
    ag.active = 1;
    ag.stopped = 0;
    ag.braking = 0;
    ag.movePending = 0;
    ag.arrived = 0;
    m_Filters[slot] = nvQueryFilter();
    m_Filters[slot].includeMask = params.includeMask;
    m_FreeHead = nextFree;
    return slot;
}

// The link crossing ends first, so the link does not stay occupied. The slot goes to the front of
// the free chain and is the next to be reused. processMoveRequests drops a request left behind,
// because it checks active and movePending.
void AgentCrowd::destroyCrowdAgent(int slot)
{
    if (slot < 0 || slot >= m_Capacity || !m_Agents[slot].active)
        return;
    endOffMeshTraversal(slot);
    CrowdAgentSlot& ag = m_Agents[slot];
    ag.active = 0;
    ag.corridor.releaseCorridor();
    ag.neighbourCount = m_FreeHead;
    m_FreeHead = slot;
}

void AgentCrowd::setAgentParams(int slot, const CrowdAgentParams& params)
{
    CrowdAgentSlot& ag = m_Agents[slot];
    ag.params = params;
    if (m_Filters[slot].includeMask != params.includeMask)
    {
        m_Filters[slot].includeMask = params.includeMask;
        // The plan was made with the old mask, so it is marked stale. An agent on one polygon,
        // with no corners and no partial path, has no plan to renew.
        if (ag.cornerCount > 0 || ag.corridor.pathCount() > 1 || ag.corridor.isPartial())
            ag.corridor.setStamp(0);
        // A running search works with a copy of the old mask, so its result is to arrive stale as
        // well.
        for (int i = 0; i < m_RequestCount; ++i)
            if (m_Requests[i].agent == slot && m_Requests[i].handle)
                m_PathQueue.invalidateQueuedStamp(m_Requests[i].handle);
    }
}

void AgentCrowd::setAreaCosts(int slot, const float* costs, int n)
{
    for (int i = 0; i < std::min(n, 32); ++i)
        m_Filters[slot].areaCost[i] = costs[i];
}

// One request per agent at most, so an array of m_Capacity entries is enough. The returned pointer
// holds until the array grows or processMoveRequests compacts it.
AgentCrowd::MoveRequest* AgentCrowd::findOrAppendRequest(int slot, bool* appended)
{
    *appended = false;
    for (int i = 0; i < m_RequestCount; ++i)
        if (m_Requests[i].agent == slot)
            return &m_Requests[i];
    if (m_RequestCount >= m_Capacity)
        return nullptr;
    MoveRequest* r = &m_Requests[m_RequestCount++];
    std::memset(r, 0, sizeof(*r));
    r->agent = slot;
    *appended = true;
    return r;
}

// Records the goal; the next updateCrowd queues the search. Request states are 2 for waiting to be
// queued, 3 for searching and 4 for shifting the current target; below 2 the entry is finished and
// gets removed. A request already searching is overwritten: its handle is forgotten and the queue
// ages out the unclaimed result.
bool AgentCrowd::requestAgentTarget(int slot, NavMeshPolyRef ref, const float* position)
{
    bool appended;
    MoveRequest* r = findOrAppendRequest(slot, &appended);
    if (r == nullptr)
        return false;
    r->state = 2;
    r->targetRef = ref;
    vcopy(r->target, position);
    r->handle = 0;
    r->adjustedRef = 0;
    // A small path of the request's own, which records later nudges starting from the requested
    // polygon.
    r->path[0] = ref;
    r->pathCount = 1;
    CrowdAgentSlot& ag = m_Agents[slot];
    // An agent on a link keeps that state until the crossing ends; endOffMeshTraversal then sets
    // it walking.
    if (ag.state != kCrowdOnLink)
        ag.state = kCrowdWalking;
    ag.movePending = 1;
    return true;
}

// Shifts the goal without a fresh search. With no request waiting, state 4 moves the end of the
// current corridor; otherwise the shift is applied to the waiting request and its search is kept.
bool AgentCrowd::nudgeAgentTarget(int slot, NavMeshPolyRef ref, const float* position)
{
    bool appended;
    MoveRequest* r = findOrAppendRequest(slot, &appended);
    if (r == nullptr)
        return false;
    if (appended)
    {
        r->state = 4;
        r->targetRef = m_Agents[slot].corridor.lastPoly();
        vcopy(r->target, m_Agents[slot].corridor.target());
        r->path[0] = r->targetRef;
        r->pathCount = 1;
    }
    r->adjustedRef = ref;
    vcopy(r->adjusted, position);
    CrowdAgentSlot& ag = m_Agents[slot];
    if (ag.state != kCrowdOnLink)
        ag.state = kCrowdWalking;
    ag.movePending = 1;
    return true;
}

// Ending the link comes first because it moves the agent to the far end, and the corridor reset
// uses that position. Clearing movePending makes processMoveRequests discard a waiting request.
void AgentCrowd::cancelAgentMove(int slot)
{
    endOffMeshTraversal(slot);
    CrowdAgentSlot& ag = m_Agents[slot];
    ag.cornerCount = 0;
    ag.movePending = 0;
    ag.corridor.resetCorridor(ag.corridor.firstPoly(), ag.position);
    ag.state = kCrowdIdle;
    ag.remainingDistance = -1;
    vset(ag.desiredVelocity, 0, 0, 0);
}

// An idle agent has its corridor slid along the surface and ends where the slide ended, perhaps
// short of the request. An agent in another state keeps its corridor, and the position is set as
// given.
void AgentCrowd::placeAgent(int slot, const float* position)
{
    CrowdAgentSlot& ag = m_Agents[slot];
    vcopy(ag.position, position);
    ag.remainingDistance = -1;
    if (ag.state != kCrowdIdle)
        return;
    ag.corridor.moveCorridorPosition(position, m_Query, &m_Filters[slot]);
    ag.corridor.resetCorridor(ag.corridor.firstPoly(), ag.corridor.position());
    vcopy(ag.position, ag.corridor.position());
    ag.cornerCount = 0;
}

// Builds a provisional corridor from the polygon nearest to the old corridor position. Stamp 0 and
// the partial flag mark it as needing a new plan, and both must follow resetCorridor, which
// overwrites them. If the agent had a corner, a ray toward it supplies polygons to walk on in the
// meantime.
bool AgentCrowd::reanchorAgent(int slot)
{
    CrowdAgentSlot& ag = m_Agents[slot];
    NavMeshPolyRef ref = 0;
    float nearest[3];
    m_Query->findNearestPoly(ag.corridor.position(), m_QueryExtents, &m_Filters[slot], &ref, nearest);
    if (ref == 0)
    {
        cancelAgentMove(slot);
        // Must follow the cancel, whose corridor reset sets the valid flag again.
        ag.corridor.setValid(false);
        ag.cornerCount = 0;
        return false;
    }
    vcopy(ag.position, nearest);
    ag.corridor.resetCorridor(ref, nearest);
    ag.corridor.setStamp(0);
    ag.corridor.setFlags(uint8_t(ag.corridor.flags() | kCorridorPathPartial));
    if (ag.cornerCount > 0)
    {
        float t, normal[3];
        NavMeshPolyRef visited[32];
        int n = 0;
        float corner[3];
        vcopy(corner, ag.cornerPoints[0]);
        m_Query->castRay(ref, nearest, corner, &m_Filters[slot], &t, normal, nullptr, visited, &n, 32);
        if (n == 0)
        {
            vcopy(ag.cornerPoints[0], nearest);
            ag.cornerPolys[0] = ref;
        }
        else
        {
            float point[3];
            // t is capped at 1 so the point cannot pass the corner.
            vlerp(point, nearest, corner, std::min(t, 1.0f));
            ag.corridor.assignCorridorPath(point, visited, n, true, m_Query);
            ag.corridor.setStamp(0);
            vcopy(ag.cornerPoints[0], point);
            ag.cornerPolys[0] = visited[n - 1];
        }
        ag.cornerFlags[0] = kNavStraightPathEnd;
        ag.cornerCount = 1;
    }
    return true;
}

void AgentCrowd::setAgentStopped(int slot, bool stopped)
{
    m_Agents[slot].stopped = stopped ? 1 : 0;
}

// Infinity means the distance is not known: the agent is on a link, or four corners do not reach
// the end of the path. A negative cached value asks for a new calculation; batchCorridorMoves
// refreshes the cache on each update.
float AgentCrowd::remainingDistance(int slot)
{
    CrowdAgentSlot& ag = m_Agents[slot];
    if (m_Traversals[slot].linkRef)
        return kInfinity;
    if (ag.remainingDistance >= 0)
        return ag.remainingDistance;
    float pts[4 * 3];
    unsigned char flags[4];
    NavMeshPolyRef refs[4];
    int n = 0;
    ag.corridor.findCorridorCorners(pts, flags, refs, &n, 4, m_Query);
    float d = kInfinity;
    if (n > 0 && (flags[n - 1] & kNavStraightPathEnd))
    {
        d = vdist2D(ag.corridor.position(), &pts[0]);
        for (int i = 1; i < n; ++i)
            d += vdist2D(&pts[(i - 1) * 3], &pts[i * 3]);
    }
    else if (n == 0 && ag.corridor.pathCount() == 1)
        d = vdist2D(ag.corridor.position(), ag.corridor.target());
    ag.remainingDistance = d;
    return d;
}

void AgentCrowd::releaseLink(NavMeshPolyRef ref)
{
    for (int i = 0; i < m_OccupiedCount; ++i)
        if (m_OccupiedLinks[i] == ref)
        {
            // The last entry fills the gap; the list has no order to keep.
            m_OccupiedLinks[i] = m_OccupiedLinks[--m_OccupiedCount];
            return;
        }
}

// Does nothing for an agent that is not crossing, so callers need not check. A nonzero linkRef is
// what tells other methods that a crossing is under way.
void AgentCrowd::endOffMeshTraversal(int slot)
{
    OffMeshTraversal& t = m_Traversals[slot];
    if (t.linkRef == 0)
        return;
    releaseLink(t.linkRef);
    t.linkRef = 0;
    CrowdAgentSlot& ag = m_Agents[slot];
    ag.state = kCrowdWalking;
    vcopy(ag.position, t.linkEnd);
}

bool AgentCrowd::isLinkOccupied(NavMeshPolyRef ref) const
{
    for (int i = 0; i < m_OccupiedCount; ++i)
        if (m_OccupiedLinks[i] == ref)
            return true;
    return false;
}

void AgentCrowd::occupyLink(NavMeshPolyRef ref)
{
    if (m_OccupiedCount >= m_OccupiedCapacity)
    {
        int cap = m_OccupiedCapacity ? m_OccupiedCapacity * 2 : 4;
        if (!GrowArray(m_OccupiedLinks, m_OccupiedCount, cap))
            return;
        m_OccupiedCapacity = cap;
    }
    m_OccupiedLinks[m_OccupiedCount++] = ref;
}

// Reuses the lowest free index or doubles the arrays: with 4 in use the new index is 4, and 5 to 7
// stay free. The obstacle starts zeroed, so the caller sets position, velocity and shape. Returns
// -1 when memory runs out.
int AgentCrowd::addObstacle()
{
    for (int i = 0; i < m_ObstacleCapacity; ++i)
        if (!m_ObstacleInUse[i])
        {
            m_ObstacleInUse[i] = 1;
            std::memset(&m_Obstacles[i], 0, sizeof(CrowdObstacle));
            m_ObstacleCount++;
            return i;
        }
    int oldCap = m_ObstacleCapacity;
    int newCap = oldCap ? oldCap * 2 : 1;
    if (!GrowArray(m_Obstacles, oldCap, newCap) || !GrowArray(m_ObstacleInUse, oldCap, newCap))
        return -1;
    std::memset(m_ObstacleInUse + oldCap, 0, size_t(newCap - oldCap));
    m_ObstacleCapacity = newCap;
    // The grid is sized from both capacities, so it is set up again.
    m_Grid.init(std::min(65535, 4 * (m_Capacity + m_ObstacleCapacity)));
    m_ObstacleInUse[oldCap] = 1;
    std::memset(&m_Obstacles[oldCap], 0, sizeof(CrowdObstacle));
    m_ObstacleCount++;
    return oldCap;
}

void AgentCrowd::removeObstacle(int index)
{
    if (index >= 0 && index < m_ObstacleCapacity && m_ObstacleInUse[index])
    {
        m_ObstacleInUse[index] = 0;
        m_ObstacleCount--;
    }
}

// The three setters do not check the index; it must come from addObstacle.
void AgentCrowd::setObstaclePosition(int index, const float* position) { vcopy(m_Obstacles[index].position, position); }
void AgentCrowd::setObstacleVelocity(int index, const float* velocity) { vcopy(m_Obstacles[index].velocity, velocity); }
void AgentCrowd::setObstacleShape(int index, float radius, float height)
{
    m_Obstacles[index].radius = radius;
    m_Obstacles[index].height = height;
}

// ---- Update ----

void AgentCrowd::processMoveRequests()
{
    // First pass: drop requests of removed or cancelled agents, apply nudges and hand waiting
    // requests to the queue.
    for (int i = 0; i < m_RequestCount; ++i)
    {
        MoveRequest& r = m_Requests[i];
        CrowdAgentSlot& ag = m_Agents[r.agent];
        if (!ag.active || !ag.movePending)
        {
            r.state = 0;
            continue;
        }
        if (r.adjustedRef)
        {
            if (r.state == 4)
            {
                ag.corridor.moveCorridorTarget(r.adjusted, m_Query, &m_Filters[r.agent]);
                r.state = 1;
            }
            else
            {
                float result[3];
                NavMeshPolyRef visited[16];
                int nv = 0;
                // The corridor does not lead to this goal yet, so the request's own target is
                // slid, and r.path records the polygons from the requested one to the new one, up
                // to 32.
                NavStatus s = m_Query->slideAlongSurface(r.path[r.pathCount - 1], r.target, r.adjusted, &m_Filters[r.agent], result, visited, &nv, 16);
                if (!NavFailed(s))
                {
                    r.pathCount = spliceMovedEnd(r.path, r.pathCount, 32, visited, nv);
                    vcopy(r.target, result);
                    r.targetRef = r.path[r.pathCount - 1];
                }
            }
            r.adjustedRef = 0;
        }
        if (r.state == 2)
        {
            NavMeshPolyRef first = ag.corridor.firstPoly();
            uint32_t handle = m_PathQueue.queuePathRequest(first, r.targetRef, ag.corridor.position(), r.target, &m_Filters[r.agent]);
            // A full queue gives handle 0; the state stays 2 and the next update tries again.
            if (handle)
            {
                r.handle = handle;
                // The old route is dropped and the corridor shrinks to the polygon the search
                // starts from. As the agent drifts, new polygons go in front of it, which is what
                // lets the result be joined on below.
                ag.corridor.assignCorridorPath(ag.corridor.position(), &first, 1, false, nullptr);
                r.state = 3;
            }
        }
    }
    // One budget serves all requests; a search that finishes here is picked up by the loop below
    // in the same update.
    m_PathQueue.runPathQueue(m_QueueBudget);
    for (int i = 0; i < m_RequestCount; ++i)
    {
        MoveRequest& r = m_Requests[i];
        if (r.state != 3)
            continue;
        CrowdAgentSlot& ag = m_Agents[r.agent];
        NavStatus status = m_PathQueue.queuedRequestStatus(r.handle);
        if (NavFailed(status))
        {
            r.handle = 0;
            r.state = 0;
            ag.corridor.setValid(false);
            continue;
        }
        if (!NavSucceeded(status))
            continue;
        int n = 0;
        int32_t stamp = 0;
        // Read from the polled status, because takePathResult returns plain success.
        bool partial = (status & kNavPartialResult) != 0;
        if (NavFailed(m_PathQueue.takePathResult(r.handle, m_PathBuffer, &n, &stamp, kCorridorMaxPath)))
        {
            r.state = 0;
            continue;
        }
        r.handle = 0;
        ag.corridor.setStamp(stamp);
        // The goal was nudged while the request waited, so the path is extended to follow it:
        // result A B C with r.path C D becomes A B C D.
        if (r.pathCount > 1)
            n = spliceMovedEnd(m_PathBuffer, n, kCorridorMaxPath, r.path, r.pathCount);
        const NavMeshPolyRef* cur = ag.corridor.path();
        int curCount = ag.corridor.pathCount();
        // The result has to start on the polygon the corridor ends on, or the two cannot be
        // joined.
        if (n == 0 || curCount == 0 || m_PathBuffer[0] != cur[curCount - 1])
        {
            r.state = 0;
            continue;
        }
        // The corridor's prefix goes in front of the result.
        int prefix = curCount - 1;
        // If the agent drifted from S to X, the corridor is X S and the result S P T; putting X in
        // front gives X S P T.
        if (prefix > 0)
        {
            // A corridor holds at most 256 polygons, so the prefix is at most 255 and at least one
            // result polygon remains for the read of the last entry below.
            if (prefix + n > kCorridorMaxPath)
                n = kCorridorMaxPath - prefix;
            std::memmove(m_PathBuffer + prefix, m_PathBuffer, sizeof(NavMeshPolyRef) * size_t(n));
            std::memcpy(m_PathBuffer, cur, sizeof(NavMeshPolyRef) * size_t(prefix));
            n += prefix;
        }
        float target[3];
        NavMeshPolyRef last = m_PathBuffer[n - 1];
        // A path that stops short of the goal polygon aims for the point on its last polygon
        // closest to the goal.
        if (last == r.targetRef)
            vcopy(target, r.target);
        else if (NavFailed(m_Query->closestPointOnPolygon(last, r.target, target)))
        {
            r.state = 0;
            continue;
        }
        ag.corridor.assignCorridorPath(target, m_PathBuffer, n, partial, m_Query);
        r.state = 1;
    }
    // Compacts the list in place. An ended request clears movePending whether it succeeded or not.
    int kept = 0;
    for (int i = 0; i < m_RequestCount; ++i)
    {
        MoveRequest& r = m_Requests[i];
        if (r.state < 2)
        {
            if (r.agent >= 0 && r.agent < m_Capacity)
                m_Agents[r.agent].movePending = 0;
            continue;
        }
        if (kept != i)
            m_Requests[kept] = r;
        kept++;
    }
    m_RequestCount = kept;
}

// Agents a job claims at a time: small enough to even out agents of different cost, large
// enough that the shared counter is touched rarely.
static const int kCrowdAgentRun = 8;

// Static entry point for the scheduler; userData is an element of m_Groups and leads back to the
// crowd.
void* AgentCrowd::RunCrowdJob(void* userData)
{
    Group* group = static_cast<Group*>(userData);
    group->crowd->runAgentRuns(*group);
    return nullptr;
}

// Every agent's work in a batch depends only on state that earlier steps wrote, so which job
// takes which run of agents does not change any result; each job uses its own group's query.
void AgentCrowd::runAgentRuns(Group& g)
{
    for (;;)
    {
        // Each fetch_add claims a run no other job gets: 20 agents give runs at 0, 8 and 16, the
        // last one 4 long, and a claim of 24 ends the loop. Relaxed order is enough because the
        // counter publishes no other data.
        const int first = m_NextAgent.fetch_add(kCrowdAgentRun, std::memory_order_relaxed);
        if (first >= m_ActiveAgentCount)
            return;
        // The submitted group supplies just its query; its own first and count are not used on
        // this route.
        Group run = {this, first, std::min(kCrowdAgentRun, m_ActiveAgentCount - first), g.query};
        (this->*m_Batch)(run);
    }
}

// Returns when the batch is done for all active agents. With one group, no scheduler, or a
// negative id from BeginGroup, the groups run here over their own ranges.
void AgentCrowd::runBatch(void (AgentCrowd::*batch)(Group&))
{
    JobScheduler* scheduler = m_Scheduler ? m_Scheduler : GetJobScheduler();
    int id = m_GroupCount > 1 && scheduler != nullptr ? scheduler->BeginGroup(m_GroupCount) : -1;
    if (id < 0)
    {
        for (int g = 0; g < m_GroupCount; ++g)
            (this->*batch)(m_Groups[g]);
        return;
    }
    // The jobs read m_Batch and m_NextAgent, so both are set before the first submit.
    m_Batch = batch;
    m_NextAgent.store(0, std::memory_order_relaxed);
    for (int g = 0; g < m_GroupCount; ++g)
        scheduler->SubmitJob(id, &AgentCrowd::RunCrowdJob, &m_Groups[g], nullptr);
    // Later phases read what these jobs write, and the next batch reuses both fields.
    scheduler->WaitForGroup(id);
}

// Collects up to 8 bodies the agent could touch within 2 seconds, soonest first. Agents of lower
// priority are left out, so separation, avoidance and overlap removal do not react to them.
void AgentCrowd::updateNeighbours(CrowdAgentSlot& ag)
{
    ag.neighbourCount = 0;
    if (ag.state == kCrowdOnLink || !(ag.params.updateFlags & kCrowdAvoidance))
        return;
    float r = ag.params.radius;
    const float* p = ag.position;
    const float* v = ag.velocity;
    // The box covers the agent's way over 2 seconds: x 0, velocity 3 and radius 0.5 give -0.5 to
    // 6.5.
    float minX = std::min(p[0], p[0] + 2 * v[0]) - r, maxX = std::max(p[0], p[0] + 2 * v[0]) + r;
    float minZ = std::min(p[2], p[2] + 2 * v[2]) - r, maxZ = std::max(p[2], p[2] + 2 * v[2]) + r;
    uint16_t ids[64];
    int scan = (v[0] < 0 ? 1 : 0) | (v[2] < 0 ? 2 : 0);
    int n = m_Grid.gatherGridItems(minX, minZ, maxX, maxZ, ids, 64, scan);
    for (int i = 0; i < n; ++i)
    {
        int id = ids[i];
        const float* op;
        const float* ov;
        float orad, oh;
        // Ids below m_ActiveAgentCount index the active agents; the rest, less that count, index
        // the active obstacles.
        if (id < m_ActiveAgentCount)
        {
            const CrowdAgentSlot& other = m_Agents[m_ActiveAgents[id]];
            if (&other == &ag || other.params.priority < ag.params.priority)
                continue;
            op = other.position;
            ov = other.velocity;
            orad = other.params.radius;
            oh = other.params.height;
        }
        else
        {
            int oi = id - m_ActiveAgentCount;
            if (oi >= m_ActiveObstacleCount)
                continue;
            const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[oi]];
            op = o.position;
            ov = o.velocity;
            orad = o.radius;
            oh = o.height;
        }
        // Bodies above or below, such as on another floor, cannot collide.
        if (op[1] > p[1] + ag.params.height || op[1] + oh < p[1])
            continue;
        float off[3] = {op[0] - p[0], 0, op[2] - p[2]};
        float d = std::sqrt(off[0] * off[0] + off[2] * off[2]);
        float gap = d - r - orad;
        float time;
        if (gap > 1e-5f)
        {
            float rel = (v[0] - ov[0]) * off[0] + (v[2] - ov[2]) * off[2];
            if (rel <= 0)
                continue;
            // rel is d times the closing speed, so this is the gap over the closing speed: d 5,
            // gap 4 and closing speed 2 give rel 10 and time 2. The negated test below also
            // rejects NaN. Touching bodies get time 0 and sort first.
            time = d * gap / rel;
            if (!(time >= 0 && time <= 2))
                continue;
        }
        else
            time = 0;
        // Keep the 8 soonest, ascending.
        int pos = ag.neighbourCount;
        while (pos > 0 && ag.neighbours[pos - 1].time > time)
            pos--;
        if (pos >= 8)
            continue;
        // In a full list the shift starts at index 7, so the latest entry falls off.
        int last = std::min(ag.neighbourCount, 7);
        for (int k = last; k > pos; --k)
            ag.neighbours[k] = ag.neighbours[k - 1];
        ag.neighbours[pos] = {id, time};
        ag.neighbourCount = std::min(ag.neighbourCount + 1, 8);
    }
}

// Keeps the 8 nearest wall segments, nearest first. The list is cleared when the corridor lies in
// one polygon or the first corner is the goal or a link. The corners tested here come from the
// previous update, as updateCorners runs later.
void AgentCrowd::updateWalls(CrowdAgentSlot& ag, int slot, nvNavMeshQuery* query)
{
    AgentCorridor& c = ag.corridor;
    if (c.pathCount() == 0 || c.firstPoly() == c.lastPoly() ||
        (ag.cornerCount > 0 && (ag.cornerFlags[0] & (kNavStraightPathEnd | kNavStraightPathOffMesh))))
    {
        ag.walls.clear();
        return;
    }
    float speed = vlen(ag.velocity);
    float range = ag.params.radius + 2 * speed;
    // Segments are reused until the agent has moved a quarter of the range: radius 0.5 and speed 3
    // give a range of 6.5 and reuse within 1.625. The float maximum in center[0] is read as no
    // cached walls.
    if (ag.walls.center[0] != 3.4028235e38f && vdist2DSq(ag.position, ag.walls.center) < (range * 0.25f) * (range * 0.25f))
        return;
    vcopy(ag.walls.center, ag.position);
    ag.walls.count = 0;
    NavMeshPolyRef polys[16];
    int npolys = 0;
    query->collectLocalPolygons(c.firstPoly(), ag.position, &m_Filters[slot], polys, nullptr, &npolys, 16, range);
    for (int i = 0; i < npolys; ++i)
    {
        float segs[18 * 6];
        NavMeshPolyRef refs[18];
        int nsegs = 0;
        query->collectWallSegments(polys[i], &m_Filters[slot], segs, refs, &nsegs, 18);
        for (int k = 0; k < nsegs; ++k)
        {
            // An edge with a passable polygon behind it is an opening, not a wall.
            if (refs[k] != 0 && query->passesFilter(refs[k], &m_Filters[slot]))
                continue;
            float t;
            float d = distPtSegSq2D(ag.position, &segs[k * 6], &segs[k * 6 + 3], t);
            if (d > range * range)
                continue;
            int pos = ag.walls.count;
            while (pos > 0 && ag.walls.segments[pos - 1].distSq > d)
                pos--;
            if (pos >= 8)
                continue;
            int last = std::min(ag.walls.count, 7);
            for (int m = last; m > pos; --m)
                ag.walls.segments[m] = ag.walls.segments[m - 1];
            vcopy(ag.walls.segments[pos].start, &segs[k * 6]);
            vcopy(ag.walls.segments[pos].end, &segs[k * 6 + 3]);
            ag.walls.segments[pos].distSq = d;
            ag.walls.count = std::min(ag.walls.count + 1, 8);
        }
    }
}

// Finds up to 3 corners and tries to straighten the corridor. A shortcut changes the corridor but
// not the stored corners, which batchCorridorMoves refreshes.
void AgentCrowd::updateCorners(CrowdAgentSlot& ag, int slot, nvNavMeshQuery* query)
{
    AgentCorridor& c = ag.corridor;
    int n = 0;
    NavStatus s = c.findCorridorCorners(&ag.cornerPoints[0][0], ag.cornerFlags, ag.cornerPolys, &n, 3, query);
    ag.cornerCount = NavFailed(s) ? 0 : n;
    if (ag.cornerCount == 1)
    {
        // One corner left on a partial path means the agent is on the last stretch of a route that
        // does not reach the goal.
        if (s & kNavPartialResult)
            c.setValid(false);
        else if (vdist2DSq(ag.position, ag.cornerPoints[0]) > 1e-4f)
            c.optimizeCorridorVisibility(ag.cornerPoints[0], query, &m_Filters[slot]);
    }
    else if (ag.cornerCount >= 2 && vdist2DSq(ag.position, ag.cornerPoints[1]) > 1e-4f)
    {
        float t, normal[3], cost, h;
        uint32_t flags;
        query->castRayWithCost(c.firstPoly(), ag.position, ag.cornerPoints[1], &m_Filters[slot], &t, normal, &flags, &cost, &h);
        // A clear line to the second corner is used only if it costs less than going by the first,
        // since it may cross expensive areas: 12 direct against 5 + 6 keeps the corner.
        if (t == 1.0f)
        {
            float t0, c0, t1, c1;
            query->castRayWithCost(c.firstPoly(), ag.position, ag.cornerPoints[0], &m_Filters[slot], &t0, normal, &flags, &c0, &h);
            // A corner polygon that is no longer live falls back to the corridor's first polygon.
            NavMeshPolyRef from = m_Mesh->isPolyRefLive(ag.cornerPolys[0]) ? ag.cornerPolys[0] : c.firstPoly();
            query->castRayWithCost(from, ag.cornerPoints[0], ag.cornerPoints[1], &m_Filters[slot], &t1, normal, &flags, &c1, &h);
            if (cost < c0 + c1)
                c.optimizeCorridorVisibility(ag.cornerPoints[1], query, &m_Filters[slot]);
        }
    }
}

// Checks the stretch about to be walked, up to the next corner's polygon, or the second polygon
// when there is no usable corner. A polygon the filter refuses makes the corridor invalid. At the
// goal polygon the flag is set from whether the step into it can be made, so it can also turn back
// on.
void AgentCrowd::checkPath(CrowdAgentSlot& ag, int slot)
{
    AgentCorridor& c = ag.corridor;
    if (c.pathCount() == 0)
        return;
    NavMeshPolyRef goal = (c.isValid() && ag.cornerCount > 0 && ag.cornerPolys[0]) ? ag.cornerPolys[0] : (c.pathCount() > 1 ? c.path()[1] : c.path()[0]);
    const NavMeshPolyRef* path = c.path();
    nvNavMeshQuery* q = m_Query;
    for (int i = 0; i < c.pathCount(); ++i)
    {
        if (!q->passesFilter(path[i], &m_Filters[slot]))
        {
            c.setValid(false);
            return;
        }
        if (path[i] == goal)
        {
            if (i >= 1)
                c.setValid(m_Mesh->runtimeLinkReachable(path[i - 1], path[i]));
            return;
        }
    }
}

void AgentCrowd::batchNeighboursAndCorners(Group& g)
{
    for (int k = 0; k < g.count; ++k)
    {
        int ai = g.first + k;
        int slot = m_ActiveAgents[ai];
        CrowdAgentSlot& ag = m_Agents[slot];
        updateNeighbours(ag);
        if (ag.state != kCrowdOnLink)
            updateWalls(ag, slot, g.query);
        if (ag.state == kCrowdWalking || ag.state == kCrowdWaitingAtLink)
            updateCorners(ag, slot, g.query);
        checkPath(ag, slot);
    }
}

void AgentCrowd::triggerOffMeshLinks()
{
    // Runs on one thread because agents compete for links: the earliest in the active list takes a
    // free link and later ones wait.
    for (int ai = 0; ai < m_ActiveAgentCount; ++ai)
    {
        int slot = m_ActiveAgents[ai];
        CrowdAgentSlot& ag = m_Agents[slot];
        if (ag.state == kCrowdOnLink)
            continue;
        // A radius of 0.5 lets the crossing start within 1.125 units of the link.
        bool near = ag.cornerCount > 0 && (ag.cornerFlags[ag.cornerCount - 1] & kNavStraightPathOffMesh) &&
                    vdist2D(ag.position, ag.cornerPoints[ag.cornerCount - 1]) < 2.25f * ag.params.radius;
        if (!near)
        {
            if (ag.state == kCrowdWaitingAtLink)
                ag.state = kCrowdWalking;
            continue;
        }
        if (ag.state != kCrowdWalking && ag.state != kCrowdWaitingAtLink)
            continue;
        // Set before the occupancy test, so steering gives an agent at a busy link zero speed
        // until the link is free.
        ag.state = kCrowdWaitingAtLink;
        NavMeshPolyRef link = ag.cornerPolys[ag.cornerCount - 1];
        if (isLinkOccupied(link))
            continue;
        OffMeshTraversal& t = m_Traversals[slot];
        // Moves the corridor to the far side at once while ag.position stays behind; moveOverLinks
        // then carries the agent across.
        if (ag.corridor.moveCorridorOverLink(link, t.linkStart, t.linkEnd, m_Query))
        {
            occupyLink(link);
            vcopy(t.initialPosition, ag.position);
            t.linkRef = link;
            t.progress = 0;
            t.length = vdist2D(t.linkStart, t.linkEnd);
            ag.state = kCrowdOnLink;
            ag.cornerCount = 0;
            ag.neighbourCount = 0;
        }
        else
            ag.corridor.setValid(false);
    }
}

// Builds the desired velocity from the way to the next corner, the speed limit, braking near the
// goal and separation. It writes no position or velocity, so the order of agents does not matter.
void AgentCrowd::batchSteering(Group& g)
{
    const float dt = m_Dt;
    for (int k = 0; k < g.count; ++k)
    {
        int slot = m_ActiveAgents[g.first + k];
        CrowdAgentSlot& ag = m_Agents[slot];
        if (ag.state == kCrowdIdle || ag.state == kCrowdOnLink)
        {
            ag.desiredSpeed = 0;
            vset(ag.desiredVelocity, 0, 0, 0);
            continue;
        }
        float dir[3] = {0, 0, 0};
        if (ag.state == kCrowdWalking)
        {
            const float* to = ag.cornerCount > 0 ? ag.cornerPoints[0] : (ag.corridor.pathCount() > 0 ? ag.corridor.target() : ag.position);
            dir[0] = to[0] - ag.position[0];
            dir[2] = to[2] - ag.position[2];
            float len = std::sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
            if (len > 0)
            {
                dir[0] /= len;
                dir[2] /= len;
            }
        }
        float speed = (ag.stopped || ag.state == kCrowdWaitingAtLink) ? 0.0f : ag.params.maxSpeed;
        ag.braking = 0;
        if (ag.params.updateFlags & kCrowdAutoBraking)
        {
            float s = vlen(ag.velocity);
            float step = s * dt;
            // Infinity stands for an end not yet in sight; both tests below then fail and no
            // braking happens.
            float distEnd = kInfinity;
            if (ag.cornerCount == 0 || (ag.cornerFlags[ag.cornerCount - 1] & kNavStraightPathEnd))
            {
                distEnd = 0;
                const float* prev = ag.position;
                for (int i = 0; i < ag.cornerCount; ++i)
                {
                    distEnd += vdist2D(prev, ag.cornerPoints[i]);
                    prev = ag.cornerPoints[i];
                }
                if (ag.cornerCount == 0)
                    distEnd = vdist2D(ag.position, ag.corridor.target());
            }
            float twoR = 2 * ag.params.radius;
            float l = std::min(distEnd, twoR);
            // The goal lies within this step: at radius 0.5, speed 4 and dt 0.02 the step is 0.08,
            // so 0.05 away counts as reached. The second test covers steps longer than twice the
            // radius.
            if ((l < step + 1e-4f && l < twoR) || (twoR < step && distEnd < step))
            {
                // Other groups read this agent's position and velocity during steering and
                // avoidance: it is put on the target when its own group integrates.
                speed = 0;
                ag.corridor.snapCorridorToTarget();
                ag.arrived = 1;
                ag.walls.clear();
                ag.braking = 1;
            }
            else if (l < twoR && l * ag.params.maxSpeed < twoR * s)
            {
                // A constant deceleration of s * s / (2 * l) stops the agent in distance l: speed
                // 3, l 0.5 and dt 0.02 give 2.82. The branch above took the shorter distances, so
                // l exceeds the step and is not zero.
                speed = s - s * s * dt / (2 * l);
                ag.walls.clear();
                ag.braking = 1;
            }
        }
        ag.desiredSpeed = speed;
        vset(ag.desiredVelocity, dir[0] * speed, 0, dir[2] * speed);
        // Separation from neighbour agents.
        float range = 2.5f * ag.params.radius;
        float sep[3] = {0, 0, 0};
        int counted = 0;
        for (int i = 0; i < ag.neighbourCount; ++i)
        {
            int id = ag.neighbours[i].id;
            if (id >= m_ActiveAgentCount)
                continue;
            const CrowdAgentSlot& other = m_Agents[m_ActiveAgents[id]];
            float dx = ag.position[0] - other.position[0], dz = ag.position[2] - other.position[2];
            float dsq = dx * dx + dz * dz;
            if (dsq < 1e-5f || dsq > range * range)
                continue;
            float d = std::sqrt(dsq);
            float kw = PriorityWeight(ag.params.priority, other.params.priority, 1.0f, 2.0f);
            // The strength falls to zero at 2.5 radii, and dividing by d turns dx and dz into a
            // direction. Radius 0.5 and distance 1 give 0.36 * 0.7 = 0.252, doubled against a
            // higher priority.
            float w = (1 - (d / range) * (d / range)) * 0.7f * kw / d;
            sep[0] += dx * w;
            sep[2] += dz * w;
            counted++;
        }
        if (counted > 0)
        {
            ag.desiredVelocity[0] += sep[0] / float(counted);
            ag.desiredVelocity[2] += sep[2] / float(counted);
            float lsq = ag.desiredVelocity[0] * ag.desiredVelocity[0] + ag.desiredVelocity[2] * ag.desiredVelocity[2];
            if (lsq > speed * speed && lsq > 0)
            {
                // The ratio of squares brings the length below speed, not onto it: length 5 at
                // speed 4 is multiplied by 16 / 25 and becomes 3.2.
                float scale = speed * speed / lsq;
                ag.desiredVelocity[0] *= scale;
                ag.desiredVelocity[2] *= scale;
            }
        }
    }
}

// Turns the desired velocity into newVelocity. The sampler is local, so runs in different jobs
// share no obstacles. Neighbours' desired velocities are read, so steering must be finished for
// all agents first.
void AgentCrowd::batchAvoidance(Group& g)
{
    VelocitySampler sampler;
    for (int k = 0; k < g.count; ++k)
    {
        int slot = m_ActiveAgents[g.first + k];
        CrowdAgentSlot& ag = m_Agents[slot];
        if (ag.state == kCrowdOnLink)
            continue;
        if (!(ag.params.updateFlags & kCrowdAvoidance))
        {
            vcopy(ag.newVelocity, ag.desiredVelocity);
            continue;
        }
        sampler.resetObstacles();
        for (int i = 0; i < ag.neighbourCount; ++i)
        {
            int id = ag.neighbours[i].id;
            if (id < m_ActiveAgentCount)
            {
                const CrowdAgentSlot& other = m_Agents[m_ActiveAgents[id]];
                // Equal agents each get half weight; against a higher priority this agent bears
                // the full weight.
                float w = PriorityWeight(ag.params.priority, other.params.priority, 0.5f, 1.0f);
                sampler.addCircleObstacle(other.position, other.velocity, other.desiredVelocity, other.params.radius, w);
            }
            else
            {
                const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[id - m_ActiveAgentCount]];
                // An obstacle has no desired velocity of its own, so its actual one is passed
                // twice.
                sampler.addCircleObstacle(o.position, o.velocity, o.velocity, o.radius, 1.0f);
            }
        }
        for (int i = 0; i < ag.walls.count; ++i)
        {
            const WallSegmentCache::Segment& s = ag.walls.segments[i];
            // Walls seen from the other side have a negative area and are skipped.
            if (triArea2D(ag.position, s.start, s.end) >= 0)
                sampler.addWallObstacle(s.start, s.end);
        }
        int q = std::min<int>(ag.params.quality, 4);
        // The desired speed is passed as the speed limit, so a braking agent is sampled with its
        // reduced speed.
        sampler.sampleVelocities(ag.position, ag.params.radius, ag.desiredSpeed, ag.velocity, ag.desiredVelocity, ag.newVelocity, m_Quality[q]);
    }
}

// Moves by the velocity of the previous step, then brings the velocity toward the wanted one.
// Height is left to batchCorridorMoves.
void AgentCrowd::batchIntegration(Group& g)
{
    const float dt = m_Dt;
    for (int k = 0; k < g.count; ++k)
    {
        int slot = m_ActiveAgents[g.first + k];
        CrowdAgentSlot& ag = m_Agents[slot];
        // Done before the previous position is saved, so the jump onto the goal does not show in
        // the measured velocity.
        if (ag.arrived)
        {
            vcopy(ag.position, ag.corridor.target());
            vset(ag.velocity, 0, 0, 0);
            ag.arrived = 0;
        }
        vcopy(ag.measuredVelocity, ag.position); // the previous position, until batch D
        if (ag.state == kCrowdOnLink)
            continue;
        ag.position[0] += ag.velocity[0] * dt;
        ag.position[2] += ag.velocity[2] * dt;
        float maxDelta = ag.params.maxAcceleration * dt;
        const float* want = ag.braking ? ag.desiredVelocity : ag.newVelocity;
        float dv[3] = {want[0] - ag.velocity[0], 0, want[2] - ag.velocity[2]};
        float len = std::sqrt(dv[0] * dv[0] + dv[2] * dv[2]);
        // A slower speed is taken at once while braking, since the acceleration limit could carry
        // the agent past the goal.
        if (ag.braking && vlen(want) <= vlen(ag.velocity))
        {
            vcopy(ag.velocity, want);
            vcopy(ag.newVelocity, want);
            continue;
        }
        // An acceleration of 8 at dt 0.02 allows a change of 0.16; a longer change keeps its
        // direction and is cut to that.
        if (len > maxDelta && len > 0)
        {
            dv[0] *= maxDelta / len;
            dv[2] *= maxDelta / len;
        }
        ag.velocity[0] += dv[0];
        ag.velocity[2] += dv[2];
        if (ag.braking)
        {
            vcopy(ag.desiredVelocity, ag.velocity);
            vcopy(ag.newVelocity, ag.velocity);
        }
    }
}

void AgentCrowd::resolveOverlaps()
{
    // Each pass computes the displacements of all agents before applying them, so their order does
    // not matter. The neighbour lists date from the start of the update.
    for (int pass = 0; pass < 4; ++pass)
    {
        for (int ai = 0; ai < m_ActiveAgentCount; ++ai)
        {
            int slot = m_ActiveAgents[ai];
            CrowdAgentSlot& ag = m_Agents[slot];
            vset(ag.displacement, 0, 0, 0);
            if (ag.state == kCrowdOnLink)
                continue;
            float w = 0;
            for (int i = 0; i < ag.neighbourCount; ++i)
            {
                int id = ag.neighbours[i].id;
                const float* op;
                float orad;
                int opri;
                if (id < m_ActiveAgentCount)
                {
                    const CrowdAgentSlot& other = m_Agents[m_ActiveAgents[id]];
                    op = other.position;
                    orad = other.params.radius;
                    opri = other.params.priority;
                }
                else
                {
                    const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[id - m_ActiveAgentCount]];
                    op = o.position;
                    orad = o.radius;
                    // An obstacle ranks at 255, so an agent of lower priority takes the whole
                    // push.
                    opri = 255;
                }
                float dx = ag.position[0] - op[0], dz = ag.position[2] - op[2];
                float dsq = dx * dx + dz * dz;
                float sum = ag.params.radius + orad;
                if (dsq > sum * sum)
                    continue;
                float d = std::sqrt(dsq);
                // The centres coincide, so there is no direction to push in. The agent steps
                // sideways to its desired velocity, and the slot order gives two agents with the
                // same heading opposite sides.
                if (d < 1e-4f)
                {
                    const float* dvl = ag.desiredVelocity;
                    bool smaller = id < m_ActiveAgentCount && m_ActiveAgents[id] < slot;
                    float px = smaller ? -dvl[2] : dvl[2];
                    float pz = smaller ? dvl[0] : -dvl[0];
                    ag.displacement[0] += px * 0.01f;
                    ag.displacement[2] += pz * 0.01f;
                }
                else
                {
                    float k = PriorityWeight(ag.params.priority, opri, 0.5f, 1.0f);
                    // Radii of 0.5 at distance 0.8 overlap by 0.2; equal agents move 0.2 * 0.5 *
                    // 0.7 = 0.07 each, and later passes work on the rest.
                    float push = (sum - d) * k * 0.7f / d;
                    ag.displacement[0] += dx * push;
                    ag.displacement[2] += dz * push;
                }
                w += 1.0f;
            }
            if (w > 0)
            {
                ag.displacement[0] /= w;
                ag.displacement[2] /= w;
            }
        }
        for (int ai = 0; ai < m_ActiveAgentCount; ++ai)
        {
            CrowdAgentSlot& ag = m_Agents[m_ActiveAgents[ai]];
            if (ag.state == kCrowdOnLink)
                continue;
            ag.position[0] += ag.displacement[0];
            ag.position[2] += ag.displacement[2];
        }
    }
}

// Carries agents from where they stood to the link start, then on to its end. A stopped agent, or
// one without kCrowdAutoTraverse, makes no progress here.
void AgentCrowd::moveOverLinks(float dt)
{
    for (int ai = 0; ai < m_ActiveAgentCount; ++ai)
    {
        int slot = m_ActiveAgents[ai];
        CrowdAgentSlot& ag = m_Agents[slot];
        OffMeshTraversal& t = m_Traversals[slot];
        if (ag.stopped || t.linkRef == 0 || !(ag.params.updateFlags & kCrowdAutoTraverse))
            continue;
        // Progress grows at twice the top speed: a link of length 5 at maxSpeed 4 takes 5 / 8 =
        // 0.625 seconds.
        t.progress += 2 * ag.params.maxSpeed * dt;
        float progress = t.progress;
        float initial[3], start[3], end[3];
        vcopy(initial, t.initialPosition);
        vcopy(start, t.linkStart);
        vcopy(end, t.linkEnd);
        float length = t.length;
        if (t.progress > t.length)
            endOffMeshTraversal(slot);
        // The share of the progress used to reach the link start: radius 0.5 and length 5 give
        // min(1.125, 0.75) = 0.75.
        float a = std::min(2.25f * ag.params.radius, 0.15f * length);
        float dir[3];
        if (progress < a)
        {
            vlerp(ag.position, initial, start, a > 0 ? progress / a : 1.0f);
            vsub(dir, start, initial);
        }
        else
        {
            vlerp(ag.position, start, end, length - a > 0 ? (progress - a) / (length - a) : 1.0f);
            vsub(dir, end, start);
        }
        float len = std::sqrt(dir[0] * dir[0] + dir[2] * dir[2]);
        // Integration does not move agents on links, but their neighbours read this velocity, and
        // the agent leaves the link with it.
        if (len > 0)
            vset(ag.velocity, dir[0] / len * ag.params.maxSpeed, 0, dir[2] / len * ag.params.maxSpeed);
    }
}

// Ties free movement back to the mesh: the corridor start slides toward the agent, and the agent
// takes the point reached. The corners stored here are what updateWalls reads in the next update.
void AgentCrowd::batchCorridorMoves(Group& g)
{
    const float dt = m_Dt;
    for (int k = 0; k < g.count; ++k)
    {
        int slot = m_ActiveAgents[g.first + k];
        CrowdAgentSlot& ag = m_Agents[slot];
        float prev[3];
        vcopy(prev, ag.measuredVelocity);
        // measuredVelocity held the position from before integration, so this is the real movement
        // over dt, overlap pushes and link crossing included but not the corridor clamp below. dt
        // must be above zero.
        vset(ag.measuredVelocity, (ag.position[0] - prev[0]) / dt, (ag.position[1] - prev[1]) / dt, (ag.position[2] - prev[2]) / dt);
        if (m_Traversals[slot].linkRef)
        {
            ag.remainingDistance = kInfinity;
            continue;
        }
        ag.corridor.moveCorridorPosition(ag.position, g.query, &m_Filters[slot]);
        vcopy(ag.position, ag.corridor.position());
        int n = 0;
        float pts[4 * 3];
        unsigned char flags[4];
        NavMeshPolyRef refs[4];
        ag.corridor.findCorridorCorners(pts, flags, refs, &n, 4, g.query);
        float d = kInfinity;
        // If four corners do not reach the end of the path, the distance stays infinite.
        if (n > 0 && (flags[n - 1] & kNavStraightPathEnd))
        {
            d = vdist2D(ag.position, &pts[0]);
            for (int i = 1; i < n; ++i)
                d += vdist2D(&pts[(i - 1) * 3], &pts[i * 3]);
        }
        else if (n == 0 && ag.corridor.pathCount() == 1)
            d = vdist2D(ag.position, ag.corridor.target());
        ag.remainingDistance = d;
        ag.cornerCount = n;
        for (int i = 0; i < ag.cornerCount; ++i)
        {
            vcopy(ag.cornerPoints[i], &pts[i * 3]);
            ag.cornerFlags[i] = flags[i];
            ag.cornerPolys[i] = refs[i];
        }
    }
}

// Returns the number of active agents, or 0 when there is no mesh, no agent or no memory for the
// obstacle list.
int AgentCrowd::updateCrowd(float dt)
{
    if (m_Mesh == nullptr || m_Query == nullptr)
        return 0;
    m_Dt = dt;
    m_ActiveAgentCount = 0;
    for (int i = 0; i < m_Capacity; ++i)
        if (m_Agents[i].active)
            m_ActiveAgents[m_ActiveAgentCount++] = i;
    // A fresh block on each update, since addObstacle does not enlarge this list. The old count is
    // 0 because the contents are rebuilt below.
    if (!GrowArray(m_ActiveObstacles, 0, std::max(m_ObstacleCapacity, 1)))
        return 0;
    m_ActiveObstacleCount = 0;
    for (int i = 0; i < m_ObstacleCapacity; ++i)
        if (m_ObstacleInUse[i])
            m_ActiveObstacles[m_ActiveObstacleCount++] = i;
    if (m_ActiveAgentCount == 0)
        return 0;
    // Rebuilt from the crossings under way, so a link counts as free once its agent has left it.
    m_OccupiedCount = 0;
    for (int ai = 0; ai < m_ActiveAgentCount; ++ai)
        if (NavMeshPolyRef link = m_Traversals[m_ActiveAgents[ai]].linkRef)
            occupyLink(link);

    processMoveRequests();

    // Topology: the walking agent that waited longest, one per update.
    int best = -1;
    // Half a second is the least wait. The timer runs while an agent walks a corridor of more than
    // two polygons, and one search per update spreads the cost.
    float bestTimer = 0.5f;
    for (int ai = 0; ai < m_ActiveAgentCount; ++ai)
    {
        CrowdAgentSlot& ag = m_Agents[m_ActiveAgents[ai]];
        if (ag.state != kCrowdWalking || ag.corridor.pathCount() <= 2)
            continue;
        ag.topologyTimer += dt;
        if (ag.topologyTimer > bestTimer)
        {
            bestTimer = ag.topologyTimer;
            best = m_ActiveAgents[ai];
        }
    }
    if (best >= 0)
    {
        m_Agents[best].corridor.optimizeCorridorTopology(m_Query, &m_Filters[best]);
        m_Agents[best].topologyTimer = 0;
    }

    float cellX = 0, cellZ = 0;
    for (int ai = 0; ai < m_ActiveAgentCount; ++ai)
    {
        const CrowdAgentSlot& ag = m_Agents[m_ActiveAgents[ai]];
        // A cell as large as the largest swept box means a box touches at most two cells per axis,
        // four in all, which matches the factor 4 in the grid's capacity. Radius 0.5 and speed 3
        // give 7, the width of the box from -0.5 to 6.5.
        cellX = std::max(cellX, 2 * ag.params.radius + 2 * std::fabs(ag.velocity[0]));
        cellZ = std::max(cellZ, 2 * ag.params.radius + 2 * std::fabs(ag.velocity[2]));
    }
    for (int oi = 0; oi < m_ActiveObstacleCount; ++oi)
    {
        const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[oi]];
        cellX = std::max(cellX, 2 * o.radius + 2 * std::fabs(o.velocity[0]));
        cellZ = std::max(cellZ, 2 * o.radius + 2 * std::fabs(o.velocity[2]));
    }
    // Size 1 replaces a zero cell when nothing has a radius or speed on that axis.
    m_Grid.clearGrid(cellX > 0 ? cellX : 1.0f, cellZ > 0 ? cellZ : 1.0f);
    auto insert = [this](int id, const float* p, const float* v, float r) {
        m_Grid.insertGridItem(uint16_t(id), std::min(p[0], p[0] + 2 * v[0]) - r, std::min(p[2], p[2] + 2 * v[2]) - r,
                              std::max(p[0], p[0] + 2 * v[0]) + r, std::max(p[2], p[2] + 2 * v[2]) + r);
    };
    int maxItems = std::min(m_ActiveAgentCount, 65535);
    for (int ai = 0; ai < maxItems; ++ai)
    {
        const CrowdAgentSlot& ag = m_Agents[m_ActiveAgents[ai]];
        insert(ai, ag.position, ag.velocity, ag.params.radius);
    }
    // Obstacle ids follow the agent ids, as updateNeighbours expects, and stop below 65535 to fit
    // 16 bits.
    for (int oi = 0; oi < m_ActiveObstacleCount && m_ActiveAgentCount + oi < 65535; ++oi)
    {
        const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[oi]];
        insert(m_ActiveAgentCount + oi, o.position, o.velocity, o.radius);
    }

    JobScheduler* scheduler = m_Scheduler ? m_Scheduler : GetJobScheduler();
    int workers = scheduler ? scheduler->GetWorkerCount() : 0;
    int groups = 1;
    // Fewer than 50 agents, or no workers, make one group. 3 workers and 400 agents give the
    // smallest of 16, 16 and 8, so 8 groups.
    if (workers > 0 && m_ActiveAgentCount >= 50)
        groups = std::max(1, std::min(std::min(4 * workers + 4, 16), m_ActiveAgentCount / 50));
    m_GroupCount = groups;
    int first = 0;
    for (int gi = 0; gi < groups; ++gi)
    {
        // Dividing what is left by the groups left spreads the remainder: 160 agents in 3 groups
        // give 53, 53 and 54.
        int count = (m_ActiveAgentCount - first) / (groups - gi);
        m_Groups[gi] = {this, first, count, m_GroupQueries[gi]};
        first += count;
    }
    runBatch(&AgentCrowd::batchNeighboursAndCorners);
    // Needs the corners found just now, and precedes steering, which has to see who waits at a
    // link or crosses one.
    triggerOffMeshLinks();
    // Steering and integration are a few arithmetic steps per agent: a round trip through the
    // workers costs more than doing them here, so their groups run on this thread.
    for (int g = 0; g < m_GroupCount; ++g)
        batchSteering(m_Groups[g]);
    // Avoidance reads the neighbours' positions and velocities that integration writes, so
    // every agent finishes avoidance before any agent integrates.
    runBatch(&AgentCrowd::batchAvoidance);
    for (int g = 0; g < m_GroupCount; ++g)
        batchIntegration(m_Groups[g]);
    resolveOverlaps();
    moveOverLinks(dt);
    // Runs last, because overlap removal and link crossing still move agents and the corridors
    // must follow the final positions.
    runBatch(&AgentCrowd::batchCorridorMoves);
    return m_ActiveAgentCount;
}
