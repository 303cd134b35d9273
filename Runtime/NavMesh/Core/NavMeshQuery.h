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

    uint32_t parent() const { return parentAndFlags & kNavNodeParentMask; }
};

class nvSearchNodePool
{
public:
    bool init(int maxNodes, int hashSize);
    void release();
    void clear();
    nvSearchNode* getNode(NavMeshPolyRef ref);
    nvSearchNode* findNode(NavMeshPolyRef ref) const;
    uint32_t indexOf(const nvSearchNode* node) const { return node ? uint32_t(node - m_Nodes) + 1 : 0; }
    nvSearchNode* nodeAt(uint32_t index) const { return index ? &m_Nodes[index - 1] : nullptr; }
    int nodeCount() const { return m_NodeCount; }
    int capacity() const { return m_MaxNodes; }
    const nvSearchNode* nodes() const { return m_Nodes; }

private:
    nvSearchNode* m_Nodes = nullptr;
    uint16_t* m_First = nullptr;
    uint16_t* m_Next = nullptr;
    int m_MaxNodes = 0;
    int m_HashSize = 0;
    int m_NodeCount = 0;
};

class nvSearchHeap
{
public:
    // nodes: the pool the heap's entries come from; each node's place in the heap is tracked
    // so that raising its priority does not have to search for it.
    bool init(int capacity, const nvSearchNode* nodes);
    void release();
    void clear() { m_Size = 0; }
    void push(nvSearchNode* node);
    nvSearchNode* pop();
    void modify(nvSearchNode* node);
    bool empty() const { return m_Size == 0; }

private:
    // Entries carry a copy of the node's total so that sifting compares without visiting nodes.
    struct Entry
    {
        float total;
        nvSearchNode* node;
    };
    void place(int i, const Entry& e)
    {
        m_Heap[i] = e;
        m_Position[e.node - m_Nodes] = i;
    }
    void bubbleUp(int i, const Entry& e);
    void trickleDown(int i, const Entry& e);
    Entry* m_Heap = nullptr;
    int* m_Position = nullptr;
    const nvSearchNode* m_Nodes = nullptr;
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
    void expandLink(nvSearchNode* best, const nvMeshTile* bestTile, const nvMeshPolygon* bestPoly, const nvEdgeLink* blobLink, NavMeshPolyRef neighbour, NavMeshPolyRef parentRef, float bestCost);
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
    // The heuristic of each node of the pool, computed when the node gets its position: a node
    // reached again through another link has the same polygon and so the same heuristic.
    float* m_NodeHeuristic;
};

enum
{
    kNavStraightPathStart = 1,
    kNavStraightPathEnd = 2,
    kNavStraightPathOffMesh = 4,
};

nvNavMeshQuery* createQuery(const nvNavMesh* mesh, int maxNodes);
void destroyQuery(nvNavMeshQuery* query);
