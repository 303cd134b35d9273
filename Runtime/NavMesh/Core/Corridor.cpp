/*
 * Keeps an agent's polygon path joined up as its two ends move, and spreads path searches over
 * several updates. Each corridor edit asks the query which polygons a slide, ray or search went
 * through, then one of the three splice functions merges that list into the path and returns the
 * new count. A failed slide clears the valid flag and leaves the path alone. PathRequestQueue runs
 * its slots through one query object: a request is queued, advanced by runPathQueue, polled by
 * handle and taken once, which frees the slot.
 */
#include "Runtime/NavMesh/Core/Corridor.h"
#include <cstring>
#include "Runtime/NavMesh/Core/NavMath.h"

using namespace navmath;

namespace
{
// Finds the first path polygon, walking from the back or from the front, that the
// visited list also holds, with the earliest visited index it stands at. Leaves the
// indices alone when the two share nothing.
void FindCorridorMeet(const NavMeshPolyRef* path, int count, const NavMeshPolyRef* visited, int visitedCount, bool fromBack,
                      int& pathIndex, int& visitedIndex)
{
    // With path A B C and visited A B D, walking from the back skips C and meets at B: path index
    // 1, visited index 1.
    for (int n = 0; n < count; ++n)
    {
        int i = fromBack ? count - 1 - n : n;
        for (int j = 0; j < visitedCount; ++j)
            if (path[i] == visited[j])
            {
                pathIndex = i;
                visitedIndex = j;
                return;
            }
    }
}
} // namespace

// The visited list runs from the old start to the new one, so it is laid down in reverse as far as
// the meeting polygon, followed by the path beyond it. Path A B C D with visited A B E meets at B
// and becomes E B C D. A path that shares nothing with the list is returned unchanged.
int spliceMovedStart(NavMeshPolyRef* path, int count, int capacity, const NavMeshPolyRef* visited, int visitedCount)
{
    int furthestPath = -1, furthestVisited = -1;
    FindCorridorMeet(path, count, visited, visitedCount, true, furthestPath, furthestVisited);
    if (furthestPath == -1)
        return count;
    int required = visitedCount - furthestVisited;
    if (required > capacity)
        required = capacity;
    int kept = std::max(0, count - (furthestPath + 1));
    // When space is short the polygons nearest the agent win and the far end of the path is cut.
    if (required + kept > capacity)
        kept = capacity - required;
    // The tail moves first, since the two ranges can overlap and writing the front would destroy
    // it.
    if (kept > 0)
        std::memmove(path + required, path + furthestPath + 1, sizeof(NavMeshPolyRef) * size_t(kept));
    for (int i = 0; i < required; ++i)
        path[i] = visited[visitedCount - 1 - i];
    return required + kept;
}

// Meets at the earliest shared path polygon, which also drops a stretch the target has walked back
// over: path A B C with visited C B D meets at B and becomes A B D.
int spliceMovedEnd(NavMeshPolyRef* path, int count, int capacity, const NavMeshPolyRef* visited, int visitedCount)
{
    int furthestPath = -1, furthestVisited = -1;
    FindCorridorMeet(path, count, visited, visitedCount, false, furthestPath, furthestVisited);
    if (furthestPath == -1)
        return count;
    int ppos = furthestPath + 1;
    int vpos = furthestVisited + 1;
    // n is zero when the target stopped on the meeting polygon; the path then simply ends there.
    int n = std::min(visitedCount - vpos, capacity - ppos);
    if (n > 0)
        std::memcpy(path + ppos, visited + vpos, sizeof(NavMeshPolyRef) * size_t(n));
    return ppos + std::max(n, 0);
}

// Here the visited list is already in travel order, so it is copied forward, and the meeting
// polygon comes from the old path. Path A B C D with visited A E D meets at D, takes A E and keeps
// D. A meeting at visited index 0 has nothing to put in front, so the path stays.
int spliceShortcutStart(NavMeshPolyRef* path, int count, int capacity, const NavMeshPolyRef* visited, int visitedCount)
{
    int furthestPath = -1, furthestVisited = -1;
    FindCorridorMeet(path, count, visited, visitedCount, true, furthestPath, furthestVisited);
    if (furthestPath == -1 || furthestVisited <= 0)
        return count;
    int required = std::min(furthestVisited, capacity);
    int kept = std::max(0, count - furthestPath);
    if (required + kept > capacity)
        kept = capacity - required;
    if (kept > 0)
        std::memmove(path + required, path + furthestPath, sizeof(NavMeshPolyRef) * size_t(kept));
    for (int i = 0; i < required; ++i)
        path[i] = visited[i];
    return required + kept;
}

AgentCorridor::~AgentCorridor()
{
    releaseCorridor();
}

// Drops an earlier path and allocates room for capacity polygons. On failure the corridor has no
// path and capacity zero. On success the path is still empty until resetCorridor or
// assignCorridorPath fills it.
bool AgentCorridor::initCorridor(const nvNavMesh* mesh, int capacity)
{
    releaseCorridor();
    m_Path = static_cast<NavMeshPolyRef*>(NavAlloc(sizeof(NavMeshPolyRef) * size_t(capacity)));
    if (m_Path == nullptr)
        return false;
    m_Mesh = mesh;
    m_Capacity = capacity;
    m_PathCount = 0;
    m_Flags = kCorridorPathValid;
    m_Stamp = mesh->changeCounter();
    return true;
}

void AgentCorridor::releaseCorridor()
{
    NavFree(m_Path);
    m_Path = nullptr;
    m_Capacity = 0;
    m_PathCount = 0;
}

// Needs a successful initCorridor, since the first path entry is written directly. The fresh stamp
// makes the corridor count as current for the mesh as it is now.
void AgentCorridor::resetCorridor(NavMeshPolyRef ref, const float* position)
{
    vcopy(m_Position, position);
    vcopy(m_Target, position);
    m_Path[0] = ref;
    m_PathCount = 1;
    m_Flags = kCorridorPathValid;
    m_Stamp = m_Mesh->changeCounter();
}

// Replaces target, path and flags but leaves position and stamp to the caller. A path longer than
// the capacity is cut.
void AgentCorridor::assignCorridorPath(const float* target, const NavMeshPolyRef* path, int count, bool partial, const nvNavMeshQuery* query)
{
    vcopy(m_Target, target);
    count = std::min(count, m_Capacity);
    if (count > 0 && path != m_Path)
        std::memmove(m_Path, path, sizeof(NavMeshPolyRef) * size_t(count));
    m_PathCount = std::max(count, 0);
    m_Flags = uint8_t((count != 0 ? kCorridorPathValid : 0) | (partial ? kCorridorPathPartial : 0));
    float h;
    // The target takes its height from the last polygon; without a query, or when the lookup
    // fails, the height passed in stays.
    if (count > 0 && query && !NavFailed(query->polygonHeightAt(m_Path[count - 1], m_Target, &h)))
        m_Target[1] = h;
}

void AgentCorridor::snapCorridorToTarget()
{
    vcopy(m_Position, m_Target);
    if (m_PathCount > 0)
    {
        m_Path[0] = m_Path[m_PathCount - 1];
        m_PathCount = 1;
    }
}

// Stores the point the slide reached, which can fall short of newPosition, so callers read
// position() afterwards.
bool AgentCorridor::moveCorridorPosition(const float* newPosition, const nvNavMeshQuery* query, const nvQueryFilter* filter)
{
    if (m_PathCount == 0)
        return false;
    // Height is not compared: a change in y alone leaves the corridor as it is.
    if (newPosition[0] == m_Position[0] && newPosition[2] == m_Position[2])
        return true;
    float result[3];
    const int kMaxVisited = 16;
    NavMeshPolyRef visited[kMaxVisited];
    int nvisited = 0;
    NavStatus s = query->slideAlongSurface(m_Path[0], m_Position, newPosition, filter, result, visited, &nvisited, kMaxVisited);
    if (NavFailed(s))
    {
        setValid(false);
        return false;
    }
    m_PathCount = spliceMovedStart(m_Path, m_PathCount, m_Capacity, visited, nvisited);
    float h = m_Position[1];
    // Asked for after the splice, because the first path entry is then the polygon the agent moved
    // onto.
    query->polygonHeightAt(m_Path[0], result, &h);
    vcopy(m_Position, result);
    m_Position[1] = h;
    return true;
}

bool AgentCorridor::moveCorridorTarget(const float* newTarget, const nvNavMeshQuery* query, const nvQueryFilter* filter)
{
    if (m_PathCount == 0)
        return false;
    float result[3];
    const int kMaxVisited = 16;
    NavMeshPolyRef visited[kMaxVisited];
    int nvisited = 0;
    NavStatus s = query->slideAlongSurface(m_Path[m_PathCount - 1], m_Target, newTarget, filter, result, visited, &nvisited, kMaxVisited);
    if (NavFailed(s))
    {
        setValid(false);
        return false;
    }
    m_PathCount = spliceMovedEnd(m_Path, m_PathCount, m_Capacity, visited, nvisited);
    float h = m_Target[1];
    query->polygonHeightAt(m_Path[m_PathCount - 1], result, &h);
    vcopy(m_Target, result);
    m_Target[1] = h;
    return true;
}

// Returns success plus the query's partial bit, so callers can still see that the path stops
// short. An empty corridor fails; a successful call can also give zero corners when the agent
// stands on the target.
NavStatus AgentCorridor::findCorridorCorners(float* points, unsigned char* flags, NavMeshPolyRef* polys, int* count, int maxCorners, const nvNavMeshQuery* query) const
{
    *count = 0;
    if (m_PathCount == 0)
        return kNavFailure;
    NavStatus s = query->buildStraightPath(m_Position, m_Target, m_Path, m_PathCount, points, flags, polys, count, maxCorners);
    if (NavFailed(s))
        return s;
    int n = *count;
    // Drop leading corners the agent already stands on.
    int drop = 0;
    // The limit is a squared distance, so corners within 0.01 units are dropped. Off-mesh corners
    // stay however close, because reaching one is what starts a link crossing.
    while (drop < n && !(flags[drop] & kNavStraightPathOffMesh) && vdist2DSq(&points[drop * 3], m_Position) <= 1e-4f)
        drop++;
    if (drop > 0)
    {
        n -= drop;
        std::memmove(points, points + drop * 3, sizeof(float) * 3 * size_t(n));
        std::memmove(flags, flags + drop, size_t(n));
        std::memmove(polys, polys + drop, sizeof(NavMeshPolyRef) * size_t(n));
    }
    // Ends the list at the first off-mesh corner; triggerOffMeshLinks relies on a link being the
    // last entry.
    for (int i = 0; i < n; ++i)
        if (flags[i] & kNavStraightPathOffMesh)
        {
            n = i + 1;
            break;
        }
    *count = n;
    return kNavSuccess | (s & kNavPartialResult);
}

void AgentCorridor::optimizeCorridorVisibility(const float* point, const nvNavMeshQuery* query, const nvQueryFilter* filter)
{
    if (m_PathCount == 0)
        return;
    const int kMaxRes = 32;
    NavMeshPolyRef res[kMaxRes];
    float t, normal[3];
    int nres = 0;
    query->castRay(m_Path[0], m_Position, point, filter, &t, normal, nullptr, res, &nres, kMaxRes);
    // nres is tested first, so t is not read when the ray reported no polygons. A ray that stops
    // before 99 percent of the way gives no shortcut.
    if (nres > 1 && t > 0.99f)
        m_PathCount = spliceShortcutStart(m_Path, m_PathCount, m_Capacity, res, nres);
}

// Runs a search of at most 8 steps between the corridor's ends. It need not get there:
// finishPartialPathSearch also receives the current path, and up to 8 polygons of its answer are
// spliced onto the front.
bool AgentCorridor::optimizeCorridorTopology(nvNavMeshQuery* query, const nvQueryFilter* filter)
{
    if (m_PathCount <= 2)
        return false;
    const int kMaxRes = 8;
    NavMeshPolyRef res[kMaxRes];
    int nres = 0;
    query->beginPathSearch(m_Path[0], m_Path[m_PathCount - 1], m_Position, m_Target, filter);
    query->stepPathSearch(8, nullptr);
    NavStatus s = query->finishPartialPathSearch(m_Path, m_PathCount, res, &nres, kMaxRes);
    if (!NavFailed(s) && nres > 0)
    {
        m_PathCount = spliceShortcutStart(m_Path, m_PathCount, m_Capacity, res, nres);
        return true;
    }
    return false;
}

// Path A B L C D with link L becomes C D, and B goes to the endpoint lookup as the polygon before
// the link. A link that ends the path is refused, as there is no polygon to land on. The trim
// comes before the lookup, so when the lookup fails the path is already shorter;
// triggerOffMeshLinks then marks the corridor invalid.
bool AgentCorridor::moveCorridorOverLink(NavMeshPolyRef linkRef, float* start, float* end, const nvNavMeshQuery*)
{
    NavMeshPolyRef prev = 0;
    int npos = 0;
    while (npos < m_PathCount && m_Path[npos] != linkRef)
    {
        prev = m_Path[npos];
        npos++;
    }
    if (npos == m_PathCount || npos == m_PathCount - 1)
        return false;
    if (npos > 0)
    {
        // Keep the polygons after the link.
        int remaining = m_PathCount - (npos + 1);
        std::memmove(m_Path, m_Path + npos + 1, sizeof(NavMeshPolyRef) * size_t(remaining));
        m_PathCount = remaining;
    }
    if (NavFailed(m_Mesh->offMeshEndPoints(prev, linkRef, start, end)))
        return false;
    vcopy(m_Position, end);
    return true;
}

// ---- Path queue ----

PathRequestQueue::~PathRequestQueue()
{
    destroyQuery(m_Query);
}

// On success every slot is empty, so handles given out before are no longer found. maxPath is
// limited to the size of the path array inside a slot.
bool PathRequestQueue::setupPathQueue(int maxPath, int nodeCount, const nvNavMesh* mesh)
{
    destroyQuery(m_Query);
    m_Query = createQuery(mesh, nodeCount);
    if (m_Query == nullptr)
        return false;
    m_Mesh = mesh;
    m_MaxPath = std::min(maxPath, int(kCorridorMaxPath));
    for (Slot& s : m_Slots)
    {
        s.handle = 0;
        s.status = 0;
    }
    m_Head = 0;
    return true;
}

// Stores the request in the first free slot; the search itself waits for runPathQueue. Returns 0
// when all 8 slots are taken.
uint32_t PathRequestQueue::queuePathRequest(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const float* startPos, const float* endPos, const nvQueryFilter* filter)
{
    for (Slot& s : m_Slots)
    {
        if (s.handle != 0)
            continue;
        s.handle = m_NextHandle++;
        // Handle 0 marks a free slot, so the counter steps over it when it wraps.
        if (m_NextHandle == 0)
            m_NextHandle = 1;
        vcopy(s.startPos, startPos);
        vcopy(s.endPos, endPos);
        s.startRef = startRef;
        s.endRef = endRef;
        s.filter = *filter;
        s.count = 0;
        s.status = 0;
        s.keepAlive = 0;
        return s.handle;
    }
    return 0;
}

// Goes once round the slots from m_Head. One visit can begin, step and finish a search if the
// budget allows.
void PathRequestQueue::runPathQueue(int budget)
{
    if (m_Query == nullptr)
        return;
    for (int i = 0; i < kSlots; ++i)
    {
        Slot& s = m_Slots[m_Head % kSlots];
        if (s.handle != 0 && s.status < kNavSuccess)
        {
            if (s.status == 0)
            {
                s.status = m_Query->beginPathSearch(s.startRef, s.endRef, s.startPos, s.endPos, &s.filter);
                // Stamped when the search begins, so a mesh change while it runs makes the
                // finished corridor read as stale.
                s.stamp = m_Mesh->changeCounter();
            }
            if (NavInProgress(s.status))
            {
                int done = 0;
                s.status = m_Query->stepPathSearch(budget, &done);
                budget -= done;
            }
            if (NavSucceeded(s.status))
                s.status = m_Query->finishPathSearch(s.path, &s.count, m_MaxPath);
            // Leaving before m_Head advances makes the next call resume this slot. The slots share
            // one query, so a half-done search has to be continued before another begins.
            if (budget <= 0)
                break;
        }
        else if (s.handle != 0)
        {
            // A result nobody takes survives two visits, with keepAlive going 0, 1, 2, and the
            // third visit frees the slot. Searches abandoned for a newer request end this way too.
            if (s.keepAlive >= 2)
            {
                s.handle = 0;
                s.status = 0;
            }
            else
                s.keepAlive++;
        }
        m_Head = (m_Head + 1) % kSlots;
    }
}

PathRequestQueue::Slot* PathRequestQueue::findSlot(uint32_t handle)
{
    // Free slots have handle 0 and would match.
    if (handle == 0)
        return nullptr;
    for (Slot& s : m_Slots)
        if (s.handle == handle)
            return &s;
    return nullptr;
}

const PathRequestQueue::Slot* PathRequestQueue::findSlot(uint32_t handle) const
{
    return const_cast<PathRequestQueue*>(this)->findSlot(handle);
}

NavStatus PathRequestQueue::queuedRequestStatus(uint32_t handle) const
{
    const Slot* s = findSlot(handle);
    return s ? s->status : kNavFailure;
}

// Frees the slot, so a handle works once. The status is not examined here and the return value
// carries no partial bit; callers read queuedRequestStatus first.
NavStatus PathRequestQueue::takePathResult(uint32_t handle, NavMeshPolyRef* path, int* count, int32_t* stamp, int maxPath)
{
    Slot* s = findSlot(handle);
    if (s == nullptr)
        return kNavFailure;
    s->handle = 0;
    s->status = 0;
    int n = std::min(s->count, maxPath);
    std::memcpy(path, s->path, sizeof(NavMeshPolyRef) * size_t(std::max(n, 0)));
    *count = std::max(n, 0);
    if (stamp)
        *stamp = s->stamp;
    return kNavSuccess;
}

// The running search goes on, but its path is delivered with stamp 0, which corridorIsStale
// reports as stale whatever the mesh counter says.
void PathRequestQueue::invalidateQueuedStamp(uint32_t handle)
{
    Slot* s = findSlot(handle);
    if (s && NavInProgress(s->status))
        s->stamp = 0;
}
