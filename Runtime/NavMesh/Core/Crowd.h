#pragma once
// The crowd: moves agents over a navigation mesh along corridors planned by a shared path
// queue, steering, separating, avoiding neighbours and walls, resolving overlaps and carrying
// agents over off-mesh links. The per-agent steps run as job batches on the job scheduler.
#include <atomic>
#include "Runtime/NavMesh/Core/Avoidance.h"
#include "Runtime/NavMesh/Core/Corridor.h"

class JobScheduler;

enum
{
    kCrowdAvoidance = 1,
    kCrowdAutoTraverse = 2,
    kCrowdAutoBraking = 4,
};

enum CrowdAgentState : uint8_t
{
    kCrowdIdle = 0,
    kCrowdWalking = 1,
    kCrowdOnLink = 2,
    kCrowdWaitingAtLink = 3,
};

struct CrowdAgentParams
{
    float radius = 0.5f;
    float height = 2.0f;
    float maxAcceleration = 8.0f;
    float maxSpeed = 3.5f;
    int32_t priority = 49;
    uint8_t updateFlags = kCrowdAvoidance | kCrowdAutoTraverse | kCrowdAutoBraking;
    uint8_t quality = 4;
    uint32_t includeMask = 0xFFFFFFFFu;
};

struct WallSegmentCache
{
    float center[3];
    struct Segment
    {
        float start[3], end[3];
        float distSq;
    } segments[8];
    int count;
    void clear()
    {
        center[0] = center[1] = center[2] = 3.4028235e38f;
        count = 0;
    }
};

struct CrowdAgentSlot
{
    AgentCorridor corridor;
    WallSegmentCache walls;
    CrowdAgentParams params;
    struct Neighbour
    {
        int32_t id;
        float time;
    } neighbours[8];
    int32_t neighbourCount; // next free slot while the slot is free
    NavMeshPolyRef cornerPolys[4];
    float cornerPoints[4][3];
    unsigned char cornerFlags[4];
    int32_t cornerCount;
    float position[3];
    float displacement[3];
    float desiredVelocity[3];
    float velocity[3];
    float newVelocity[3];
    float measuredVelocity[3];
    float remainingDistance;
    float topologyTimer;
    float desiredSpeed;
    uint8_t state;
    uint8_t active;
    uint8_t stopped;
    uint8_t braking;
    uint8_t movePending;
    uint8_t arrived; // braking reached the target this frame: placed there before integration
};

struct OffMeshTraversal
{
    float initialPosition[3];
    float linkStart[3];
    float linkEnd[3];
    NavMeshPolyRef linkRef;
    float progress;
    float length;
};

struct CrowdObstacle
{
    float position[3];
    float velocity[3];
    float radius;
    float height;
};

class AgentCrowd
{
public:
    AgentCrowd();
    ~AgentCrowd();
    AgentCrowd(const AgentCrowd&) = delete;
    AgentCrowd& operator=(const AgentCrowd&) = delete;

    bool initCrowd(int initialCapacity = 4, int queueBudget = 100);
    bool bindNavMesh(const nvNavMesh* mesh, float maxAgentRadius);
    void setHeightQuery(const nvHeightQuery* heightQuery);
    // The scheduler the job batches run on; null (the default) uses GetJobScheduler().
    void setJobScheduler(JobScheduler* scheduler) { m_Scheduler = scheduler; }
    void setAvoidanceQuality(int index, const AvoidanceQualityParams& params);
    const AvoidanceQualityParams& getAvoidanceQuality(int index) const { return m_Quality[index]; }

    int createCrowdAgent(const float* position, const CrowdAgentParams& params);
    void destroyCrowdAgent(int slot);
    void setAgentParams(int slot, const CrowdAgentParams& params);
    void setAreaCosts(int slot, const float* costs, int n);
    bool requestAgentTarget(int slot, NavMeshPolyRef ref, const float* position);
    bool nudgeAgentTarget(int slot, NavMeshPolyRef ref, const float* position);
    void cancelAgentMove(int slot);
    void placeAgent(int slot, const float* position);
    // After the mesh changed: puts the agent back on the nearest polygon; false when none.
    bool reanchorAgent(int slot);
    void setAgentStopped(int slot, bool stopped);
    float remainingDistance(int slot);
    void endOffMeshTraversal(int slot);

    CrowdAgentSlot& agent(int slot) { return m_Agents[slot]; }
    const CrowdAgentSlot& agent(int slot) const { return m_Agents[slot]; }
    nvQueryFilter& filter(int slot) { return m_Filters[slot]; }
    OffMeshTraversal& traversal(int slot) { return m_Traversals[slot]; }
    int capacity() const { return m_Capacity; }

    int addObstacle();
    void removeObstacle(int index);
    void setObstaclePosition(int index, const float* position);
    void setObstacleVelocity(int index, const float* velocity);
    void setObstacleShape(int index, float radius, float height);

    bool isLinkOccupied(NavMeshPolyRef ref) const;
    void occupyLink(NavMeshPolyRef ref);

    int updateCrowd(float dt);

    // How the last update split the active agents into job groups.
    int lastGroupCount() const { return m_GroupCount; }
    int moveRequestCount() const { return m_RequestCount; }
    int moveRequestState(int i) const { return m_Requests[i].state; }
    uint32_t moveRequestHandle(int i) const { return m_Requests[i].handle; }
    const nvQueryFilter& defaultFilter() const { return m_DefaultFilter; }
    nvNavMeshQuery* crowdQuery() { return m_Query; }
    const float* queryExtents() const { return m_QueryExtents; }

    // One job group's work: used by the job functions.
    struct Group
    {
        AgentCrowd* crowd;
        int first;
        int count;
        nvNavMeshQuery* query;
    };
    void batchNeighboursAndCorners(Group& g);
    void batchSteering(Group& g);
    void batchAvoidance(Group& g);
    void batchIntegration(Group& g);
    void batchCorridorMoves(Group& g);

private:
    struct MoveRequest
    {
        uint8_t state;
        int32_t agent;
        NavMeshPolyRef targetRef;
        float target[3];
        uint32_t handle;
        NavMeshPolyRef adjustedRef;
        float adjusted[3];
        NavMeshPolyRef path[32];
        int32_t pathCount;
    };
    // Only called with the free list exhausted: the new slots become the whole free list.
    bool growAgents(int newCapacity);
    MoveRequest* findOrAppendRequest(int slot, bool* appended);
    void processMoveRequests();
    void runBatch(void (AgentCrowd::*batch)(Group&));
    void runAgentRuns(Group& g);
    static void* RunCrowdJob(void* userData);
    void triggerOffMeshLinks();
    void resolveOverlaps();
    void moveOverLinks(float dt);
    void releaseLink(NavMeshPolyRef ref);
    void updateNeighbours(CrowdAgentSlot& ag);
    void updateWalls(CrowdAgentSlot& ag, int slot, nvNavMeshQuery* query);
    void updateCorners(CrowdAgentSlot& ag, int slot, nvNavMeshQuery* query);
    void checkPath(CrowdAgentSlot& ag, int slot);

    int m_Capacity;
    int m_FreeHead;
    int m_QueueBudget;
    CrowdAgentSlot* m_Agents;
    OffMeshTraversal* m_Traversals;
    nvQueryFilter* m_Filters;
    PathRequestQueue m_PathQueue;
    AvoidanceQualityParams m_Quality[5];
    NeighbourHashGrid m_Grid;
    NavMeshPolyRef* m_PathBuffer;
    NavMeshPolyRef* m_OccupiedLinks;
    int m_OccupiedCount;
    int m_OccupiedCapacity;
    int* m_ActiveAgents;
    int* m_ActiveObstacles;
    int m_ActiveAgentCount;
    int m_ActiveObstacleCount;
    int m_ObstacleCapacity;
    int m_ObstacleCount;
    uint8_t* m_ObstacleInUse;
    CrowdObstacle* m_Obstacles;
    float m_QueryExtents[3];
    MoveRequest* m_Requests;
    int m_RequestCount;
    nvNavMeshQuery* m_Query;

    const nvNavMesh* m_Mesh;
    JobScheduler* m_Scheduler;
    nvNavMeshQuery* m_GroupQueries[16];
    Group m_Groups[16];
    int m_GroupCount;
    // The batch the group jobs run, and the next agent they claim: jobs take runs of agents
    // until none are left, so a slow or late job does not hold the batch up. The counter
    // sits on a cache line of its own, away from the fields every job reads.
    void (AgentCrowd::*m_Batch)(Group&);
    [[maybe_unused]] char m_CounterPadBefore[64];
    std::atomic<int> m_NextAgent;
    [[maybe_unused]] char m_CounterPadAfter[64];
    float m_Dt;
    nvQueryFilter m_DefaultFilter;
};
