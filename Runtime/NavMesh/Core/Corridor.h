/*
 * Pairs a per-agent path with the planner that feeds it. AgentCorridor owns a heap array of
 * polygon references and needs initCorridor before a path can be stored; the splice functions edit
 * that array in place. The stamp ties a path to the mesh state it was planned on, and the flags
 * tell whether it is usable and whether it stops short of the goal. PathRequestQueue keeps a fixed
 * set of requests with their results inline, addressed by nonzero handles.
 */
#pragma once
// An agent's corridor of polygons from the polygon under it to its target's, kept short while
// both move; and the shared queue of sliced path searches that plans corridors.
#include "Runtime/NavMesh/Core/NavMeshQuery.h"

enum
{
    kCorridorPathValid = 1,
    kCorridorPathPartial = 2,
    kCorridorMaxPath = 256,
};

// The three splice functions return the new polygon count, never above capacity when count starts
// within it. visited lists polygons in the order they were walked.
int spliceMovedStart(NavMeshPolyRef* path, int count, int capacity, const NavMeshPolyRef* visited, int visitedCount);
int spliceMovedEnd(NavMeshPolyRef* path, int count, int capacity, const NavMeshPolyRef* visited, int visitedCount);
int spliceShortcutStart(NavMeshPolyRef* path, int count, int capacity, const NavMeshPolyRef* visited, int visitedCount);

class AgentCorridor
{
public:
    AgentCorridor() = default;
    ~AgentCorridor();
    AgentCorridor(const AgentCorridor&) = delete;
    AgentCorridor& operator=(const AgentCorridor&) = delete;

    bool initCorridor(const nvNavMesh* mesh, int capacity = kCorridorMaxPath);
    void releaseCorridor();
    void resetCorridor(NavMeshPolyRef ref, const float* position);
    void assignCorridorPath(const float* target, const NavMeshPolyRef* path, int count, bool partial, const nvNavMeshQuery* query);
    void snapCorridorToTarget();

    bool moveCorridorPosition(const float* newPosition, const nvNavMeshQuery* query, const nvQueryFilter* filter);
    bool moveCorridorTarget(const float* newTarget, const nvNavMeshQuery* query, const nvQueryFilter* filter);
    NavStatus findCorridorCorners(float* points, unsigned char* flags, NavMeshPolyRef* polys, int* count, int maxCorners, const nvNavMeshQuery* query) const;
    void optimizeCorridorVisibility(const float* point, const nvNavMeshQuery* query, const nvQueryFilter* filter);
    bool optimizeCorridorTopology(nvNavMeshQuery* query, const nvQueryFilter* filter);
    bool moveCorridorOverLink(NavMeshPolyRef linkRef, float* start, float* end, const nvNavMeshQuery* query);

    // Stamp 0 is tested first, so a corridor that was never initialised reads as stale without
    // touching its null mesh pointer.
    bool corridorIsStale() const { return m_Stamp == 0 || m_Stamp != m_Mesh->changeCounter(); }
    void setStamp(int32_t stamp) { m_Stamp = stamp; }
    int32_t stamp() const { return m_Stamp; }
    void setFlags(uint8_t flags) { m_Flags = flags; }
    uint8_t flags() const { return m_Flags; }
    void setValid(bool valid) { m_Flags = valid ? (m_Flags | kCorridorPathValid) : (m_Flags & ~kCorridorPathValid); }
    bool isValid() const { return (m_Flags & kCorridorPathValid) != 0; }
    bool isPartial() const { return (m_Flags & kCorridorPathPartial) != 0; }

    const float* position() const { return m_Position; }
    const float* target() const { return m_Target; }
    NavMeshPolyRef firstPoly() const { return m_PathCount ? m_Path[0] : 0; }
    NavMeshPolyRef lastPoly() const { return m_PathCount ? m_Path[m_PathCount - 1] : 0; }
    const NavMeshPolyRef* path() const { return m_Path; }
    NavMeshPolyRef* mutablePath() { return m_Path; }
    int pathCount() const { return m_PathCount; }
    // Not checked against the capacity; whoever writes through mutablePath sets the matching count
    // here.
    void setPathCount(int count) { m_PathCount = count; }
    int capacity() const { return m_Capacity; }

private:
    float m_Position[3] = {0, 0, 0};
    float m_Target[3] = {0, 0, 0};
    const nvNavMesh* m_Mesh = nullptr;
    NavMeshPolyRef* m_Path = nullptr;
    int m_PathCount = 0;
    int m_Capacity = 0;
    uint8_t m_Flags = 0;
    // Mesh change counter from when the path was planned, or 0 to force a stale reading.
    int32_t m_Stamp = 0;
};

class PathRequestQueue
{
public:
    enum { kSlots = 8 };
    PathRequestQueue() = default;
    ~PathRequestQueue();
    PathRequestQueue(const PathRequestQueue&) = delete;
    PathRequestQueue& operator=(const PathRequestQueue&) = delete;

    bool setupPathQueue(int maxPath, int nodeCount, const nvNavMesh* mesh);
    uint32_t queuePathRequest(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const float* startPos, const float* endPos, const nvQueryFilter* filter);
    void runPathQueue(int budget);
    NavStatus queuedRequestStatus(uint32_t handle) const;
    NavStatus takePathResult(uint32_t handle, NavMeshPolyRef* path, int* count, int32_t* stamp, int maxPath);
    void invalidateQueuedStamp(uint32_t handle);
    nvNavMeshQuery* query() { return m_Query; }

private:
    // The path sits in the slot itself, so a finished result stays put while other slots are
    // searched.
    struct Slot
    {
        // 0 marks the slot as free.
        uint32_t handle = 0;
        float startPos[3];
        float endPos[3];
        NavMeshPolyRef startRef = 0;
        NavMeshPolyRef endRef = 0;
        NavMeshPolyRef path[kCorridorMaxPath];
        int count = 0;
        // 0 means queued but not begun; after that it holds the status of the search.
        NavStatus status = 0;
        // Number of runPathQueue visits since the search ended.
        int keepAlive = 0;
        int32_t stamp = 0;
        nvQueryFilter filter;
    };
    Slot* findSlot(uint32_t handle);
    const Slot* findSlot(uint32_t handle) const;

    Slot m_Slots[kSlots];
    uint32_t m_NextHandle = 1;
    int m_MaxPath = kCorridorMaxPath;
    int m_Head = 0;
    nvNavMeshQuery* m_Query = nullptr;
    const nvNavMesh* m_Mesh = nullptr;
};
