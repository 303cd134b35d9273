/*
 * Scores velocities for one agent at a time and finds which bodies lie near a box. A
 * VelocitySampler is used in sequence: reset the obstacles, add circles and walls, then sample
 * with the agent's own state, after which the same object can serve the next agent. A
 * NeighbourHashGrid is sized with init, then cleared with a cell size, filled with boxes under
 * 16-bit ids and queried by box; AgentCrowd repeats clear, fill and query on each update. Copying
 * the grid is disabled because it holds raw pointers to its arrays.
 */
#pragma once
// Local avoidance for the crowd: a velocity sampler that scores candidate velocities against
// nearby agents and walls, and a hashed 2D grid of agents and obstacles.
#include <cstdint>

struct AvoidanceQualityParams
{
    float velocityBias = 0.7f;
    float desiredVelocityWeight = 0.2f;
    float currentVelocityWeight = 0.1f;
    float sideWeight = 0.8f;
    float timeOfImpactWeight = 1.0f;
    float timeHorizon = 2.0f;
    uint8_t divisions = 7;
    uint8_t rings = 3;
    uint8_t depth = 3;
};

class VelocitySampler
{
public:
    // Eight of each match the eight neighbours and eight walls that AgentCrowd keeps per agent;
    // longer lists there need larger arrays here.
    enum { kMaxCircles = 8, kMaxSegments = 8 };

    // Old entries stay in place, so an entry has meaning only while its index is below the count.
    void resetObstacles() { m_CircleCount = m_SegmentCount = 0; }
    void addCircleObstacle(const float* position, const float* velocity, const float* desiredVelocity, float radius, float weight);
    void addWallObstacle(const float* start, const float* end);
    // Returns the number of candidates scored.
    int sampleVelocities(const float* position, float radius, float maxSpeed, const float* velocity, const float* desiredVelocity,
                         float* newVelocity, const AvoidanceQualityParams& params);
    // The penalty one candidate velocity would get in a sample run with these values.
    float candidatePenalty(const float* candidate, const float* position, float radius, float maxSpeed, const float* velocity,
                           const float* desiredVelocity, const AvoidanceQualityParams& params);
    int circleCount() const { return m_CircleCount; }
    int segmentCount() const { return m_SegmentCount; }

private:
    struct Circle
    {
        float position[3], velocity[3];
        float radius, weight;
        float desiredVelocity[3], direction[3], sideNormal[3];
    };
    struct Segment
    {
        float start[3], end[3];
        uint8_t touching;
    };
    void prepare(const float* position, const float* desiredVelocity);
    float scoreCandidate(const float* candidate, const float* position, float radius, const float* velocity, const float* desiredVelocity);

    AvoidanceQualityParams m_Params;
    // Reciprocal of the default time horizon: 1 / 2.
    float m_InvHorizon = 0.5f;
    float m_InvMaxSpeed = 1.0f;
    Circle m_Circles[kMaxCircles];
    Segment m_Segments[kMaxSegments];
    int m_CircleCount = 0;
    int m_SegmentCount = 0;
};

class NeighbourHashGrid
{
public:
    NeighbourHashGrid() = default;
    ~NeighbourHashGrid();
    NeighbourHashGrid(const NeighbourHashGrid&) = delete;
    NeighbourHashGrid& operator=(const NeighbourHashGrid&) = delete;

    bool init(int capacity);
    void clearGrid(float cellWidth, float cellHeight);
    void insertGridItem(uint16_t id, float minX, float minZ, float maxX, float maxZ);
    int gatherGridItems(float minX, float minZ, float maxX, float maxZ, uint16_t* ids, int maxIds, int scanFlags) const;
    int itemCount() const { return m_ItemCount; }
    int capacity() const { return m_Capacity; }

    // Cell coordinates are 16-bit: indices beyond -32768..32767 are pinned to the range.
    static int16_t cellIndex(float v, float inverseSize);

private:
    struct Item
    {
        uint16_t id, next;
        int16_t x, y;
    };
    float m_InvCellWidth = 1.0f;
    float m_InvCellHeight = 1.0f;
    Item* m_Items = nullptr;
    int m_ItemCount = 0;
    int m_Capacity = 0;
    uint16_t* m_Buckets = nullptr;
    int m_BucketCount = 0;
    // Starts as an inverted box: 65535 lies above any 16-bit cell index and -65535 below, so a
    // first item at cell 3 would replace both ends.
    int m_Bounds[4] = {65535, 65535, -65535, -65535};
};
