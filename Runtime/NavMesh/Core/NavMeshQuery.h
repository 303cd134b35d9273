#pragma once
// Spatial questions about a nvNavMesh: nearest polygon, closest points and heights, the sliced
// A* path search, string pulling, sliding, ray casts, local polygons and wall segments.
#include "Runtime/NavMesh/Core/NavMesh.h"

struct nvQueryFilter
{
    float areaCost[32];
    uint32_t includeMask;

    nvQueryFilter() : includeMask(0xFFFFFFFFu)
    {
        for (float& c : areaCost)
            c = 1.0f;
    }
};

class nvHeightQuery
{
public:
    virtual ~nvHeightQuery() {}
    // Height of a position on a ground polygon of a tile.
    virtual NavStatus heightAt(const nvMeshTile* tile, const nvMeshPolygon* poly, const float* pos, float* height) const = 0;
};

enum : uint32_t
{
    kNavNodeParentMask = 0x3FFFFFFFu,
    kNavNodeOpen = 0x40000000u,
    kNavNodeClosed = 0x80000000u,
};

struct nvSearchNode
{
    float pos[3];
    float cost;
    float total;
    uint32_t parentAndFlags;
    NavMeshPolyRef ref;
    // Set when the node gets its position: a node reached again has the same polygon and the
    // same end position, so the same heuristic. It also makes the node 32 bytes, so node
    // indices are a shift away from node pointers.
    float heuristic;

    uint32_t parent() const { return parentAndFlags & kNavNodeParentMask; }
};
static_assert(sizeof(nvSearchNode) == 32, "search nodes are indexed by shifting");

class nvSearchNodePool
{
public:
    bool init(int maxNodes, int hashSize);
    void release();
    void clear();
    nvSearchNode* getNode(NavMeshPolyRef ref)
    {
        const uint32_t bucket = hashRef(ref) & m_HashMask;
        for (uint16_t i = m_First[bucket]; i != 0xFFFF; i = m_Next[i])
            if (m_Nodes[i].ref == ref)
                return &m_Nodes[i];
        return newNode(ref, bucket);
    }
    nvSearchNode* findNode(NavMeshPolyRef ref) const
    {
        for (uint16_t i = m_First[hashRef(ref) & m_HashMask]; i != 0xFFFF; i = m_Next[i])
            if (m_Nodes[i].ref == ref)
                return &m_Nodes[i];
        return nullptr;
    }
    uint32_t indexOf(const nvSearchNode* node) const { return node ? uint32_t(node - m_Nodes) + 1 : 0; }
    nvSearchNode* nodeAt(uint32_t index) const { return index ? &m_Nodes[index - 1] : nullptr; }
    int nodeCount() const { return m_NodeCount; }
    int capacity() const { return m_MaxNodes; }
    nvSearchNode* nodes() const { return m_Nodes; }

    static uint32_t hashRef(NavMeshPolyRef ref)
    {
        uint32_t a = ref;
        a = ~(a * 0x7FFFu);
        a ^= a >> 10;
        a *= 9;
        a ^= a >> 6;
        a += ~(a << 11);
        a ^= a >> 16;
        return a;
    }

private:
    nvSearchNode* newNode(NavMeshPolyRef ref, uint32_t bucket)
    {
        if (m_NodeCount >= m_MaxNodes)
            return nullptr;
        const uint16_t i = uint16_t(m_NodeCount++);
        nvSearchNode* node = &m_Nodes[i];
        node->cost = 0;
        node->total = 0;
        node->parentAndFlags = 0;
        node->ref = ref;
        m_Next[i] = m_First[bucket];
        m_First[bucket] = i;
        return node;
    }

    nvSearchNode* m_Nodes = nullptr;
    uint16_t* m_First = nullptr;
    uint16_t* m_Next = nullptr;
    int m_MaxNodes = 0;
    int m_HashSize = 0;
    uint32_t m_HashMask = 0;
    int m_NodeCount = 0;
};

// Binary heap of the open nodes, ordered by total; ties keep the order the classic sift rules give.
class nvSearchHeap
{
public:
    // nodes: the pool the heap's entries come from; each node's place in the heap is tracked
    // so that raising its priority does not have to search for it.
    bool init(int capacity, nvSearchNode* nodes);
    void release();
    void clear() { m_Size = 0; }
    void push(nvSearchNode* node)
    {
        if (m_Size >= m_Capacity)
            return;
        m_Size++;
        bubbleUp(m_Size - 1, Entry{node->total, uint32_t(node - m_Nodes)});
    }
    nvSearchNode* pop()
    {
        nvSearchNode* result = m_Nodes + m_Heap[0].index;
        m_Size--;
        if (m_Size > 0)
            trickleDown(m_Heap[m_Size]);
        return result;
    }
    void modify(nvSearchNode* node)
    {
        const uint32_t index = uint32_t(node - m_Nodes);
        const int i = m_Position[index];
        if (i >= 0 && i < m_Size && m_Heap[i].index == index)
            bubbleUp(i, Entry{node->total, index});
    }
    bool empty() const { return m_Size == 0; }

private:
    // Entries carry a copy of the node's total so that sifting compares without visiting nodes,
    // and the node's index rather than its pointer, so eight entries share a cache line.
    struct Entry
    {
        float total;
        uint32_t index;
    };
    void place(int i, const Entry& e)
    {
        m_Heap[i] = e;
        m_Position[e.index] = i;
    }
    void bubbleUp(int i, const Entry& e)
    {
        while (i > 0)
        {
            const int parent = (i - 1) >> 1;
            if (!(m_Heap[parent].total > e.total))
                break;
            place(i, m_Heap[parent]);
            i = parent;
        }
        place(i, e);
    }
    // Moves the hole at the root down to a leaf along the smaller children (the right one only
    // when the left is strictly greater), then lets e rise from there.
    void trickleDown(const Entry& e)
    {
        int i = 0;
        int child = 1;
        while (child < m_Size)
        {
            child += (child + 1 < m_Size && m_Heap[child].total > m_Heap[child + 1].total) ? 1 : 0;
            place(i, m_Heap[child]);
            i = child;
            child = i * 2 + 1;
        }
        bubbleUp(i, e);
    }
    Entry* m_Heap = nullptr;
    int* m_Position = nullptr;
    nvSearchNode* m_Nodes = nullptr;
    int m_Capacity = 0;
    int m_Size = 0;
};

class nvNavMeshQuery
{
public:
    nvNavMeshQuery();
    ~nvNavMeshQuery();
    nvNavMeshQuery(const nvNavMeshQuery&) = delete;
    nvNavMeshQuery& operator=(const nvNavMeshQuery&) = delete;

    NavStatus init(const nvNavMesh* mesh, int maxNodes);
    void setHeightQuery(const nvHeightQuery* heightQuery) { m_HeightQuery = heightQuery; }
    const nvNavMesh* mesh() const { return m_Mesh; }
    bool hasNodePool() const { return m_NodePool != nullptr; }

    NavStatus findNearestPoly(const float* center, const float* extents, const nvQueryFilter* filter, NavMeshPolyRef* ref, float* point) const;
    NavStatus closestPointOnPolygon(NavMeshPolyRef ref, const float* pos, float* closest) const;
    NavStatus closestPointOnPolygonEdge(NavMeshPolyRef ref, const float* pos, float* closest) const;
    NavStatus polygonHeightAt(NavMeshPolyRef ref, const float* pos, float* height) const;

    NavStatus beginPathSearch(NavMeshPolyRef startRef, NavMeshPolyRef endRef, const float* startPos, const float* endPos, const nvQueryFilter* filter);
    NavStatus stepPathSearch(int maxIter, int* doneIters);
    NavStatus finishPathSearch(NavMeshPolyRef* path, int* pathCount, int maxPath);
    NavStatus finishPartialPathSearch(const NavMeshPolyRef* existing, int existingCount, NavMeshPolyRef* path, int* pathCount, int maxPath);

    NavStatus buildStraightPath(const float* startPos, const float* endPos, const NavMeshPolyRef* path, int pathCount,
                                float* points, unsigned char* flags, NavMeshPolyRef* refs, int* count, int maxPoints) const;
    NavStatus slideAlongSurface(NavMeshPolyRef startRef, const float* startPos, const float* endPos, const nvQueryFilter* filter,
                                float* resultPos, NavMeshPolyRef* visited, int* visitedCount, int maxVisited) const;
    NavStatus castRay(NavMeshPolyRef startRef, const float* startPos, const float* endPos, const nvQueryFilter* filter,
                      float* t, float* hitNormal, float* hitPos, NavMeshPolyRef* path, int* pathCount, int maxPath) const;
    NavStatus castRayWithCost(NavMeshPolyRef startRef, const float* startPos, const float* endPos, const nvQueryFilter* filter,
                              float* t, float* hitNormal, uint32_t* lastFlags, float* cost, float* endHeight) const;
    NavStatus collectLocalPolygons(NavMeshPolyRef startRef, const float* center, const nvQueryFilter* filter,
                                   NavMeshPolyRef* refs, NavMeshPolyRef* parents, int* count, int maxResult, float radius) const;
    NavStatus collectWallSegments(NavMeshPolyRef ref, const nvQueryFilter* filter, float* segments, NavMeshPolyRef* segmentRefs,
                                  int* count, int maxSegments) const;
    NavStatus portalBetween(NavMeshPolyRef from, NavMeshPolyRef to, float* left, float* right, unsigned char* fromType, unsigned char* toType) const;

    bool passesFilter(NavMeshPolyRef ref, const nvQueryFilter* filter) const;
    float traversalCost(NavMeshPolyRef ref, const nvQueryFilter* filter) const;
    const nvSearchNodePool* nodePool() const { return m_NodePool; }

private:
    void clearSearch();
    // blobLink: the tile link being walked (null for run-time table links); parentRef: best's parent.
    void expandLink(nvSearchNode* best, uint32_t bestIndex, const nvMeshTile* bestTile, const nvMeshPolygon* bestPoly, const nvEdgeLink* blobLink,
                    NavMeshPolyRef neighbour, NavMeshPolyRef parentRef, float bestCost);
    void expandInTile(nvSearchNode* best, uint32_t bestIndex, const nvMeshTile* tile, const nvMeshPolygon* bestPoly, const nvEdgeLink& link,
                      const nvMeshPolygon* neighbourPoly, float bestCost);
    void relaxNode(nvSearchNode* best, uint32_t bestIndex, nvSearchNode* node, bool isNew, const nvMeshTile* neighbourTile,
                   const nvMeshPolygon* neighbourPoly, NavMeshPolyRef neighbour, float bestCost);
    static void linkPortal(const nvMeshTile* fromTile, const nvMeshPolygon* fromPoly, const nvEdgeLink& link, float* left, float* right);
    bool groundPortal(const nvMeshTile* fromTile, const nvMeshPolygon* fromPoly, NavMeshPolyRef to, float* left, float* right) const;
    void closestEdgePoint(const nvMeshTile* tile, const nvMeshPolygon* poly, const float* pos, float* closest) const;
    void closestSurfacePoint(const nvMeshTile* tile, const nvMeshPolygon* poly, const float* pos, float* closest) const;
    NavStatus heightOnPolygon(const nvMeshTile* tile, const nvMeshPolygon* poly, const float* pos, float* height) const;
    NavStatus writePath(nvSearchNode* node, NavMeshPolyRef* path, int* pathCount, int maxPath) const;

    const nvNavMesh* m_Mesh;
    const nvHeightQuery* m_HeightQuery;
    struct SearchState
    {
        NavStatus status;
        nvSearchNode* lastBestNode;
        float lastBestHeuristic;
        NavMeshPolyRef startRef;
        NavMeshPolyRef endRef;
        float startPos[3];
        float endPos[3];
        const nvQueryFilter* filter;
    } m_Search;
    nvSearchNodePool* m_SmallPool;
    nvSearchNodePool* m_NodePool;
    nvSearchHeap* m_OpenList;
};

enum
{
    kNavStraightPathStart = 1,
    kNavStraightPathEnd = 2,
    kNavStraightPathOffMesh = 4,
};

nvNavMeshQuery* createQuery(const nvNavMesh* mesh, int maxNodes);
void destroyQuery(nvNavMeshQuery* query);
