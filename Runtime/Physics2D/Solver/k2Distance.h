/*
 * The distance and impact declarations pass their data by reference: a caller fills a query with
 * two proxies and their poses or sweeps, and gets the answer in a result struct. Support reads
 * whatever vertices and count hold, so both must be set before it runs.
 */
#pragma once
// Closest points of two convex shape children (GJK) and the time of impact of two moving ones
// (conservative advancement).
#include <cstdint>
#include "Runtime/Physics2D/Solver/k2Shapes.h"

struct k2ConvexProxy
{
    Vector2f buffer[2];
    // The proxy never frees this array, and a plain copy shares the pointer, so the array must
    // outlive the copies too.
    const Vector2f* vertices = nullptr;
    int count = 0;
    float radius = 0.0f;

    void Set(const k2Shape* shape, int child);
    int Support(const Vector2f& d) const
    {
        int best = 0;
        // Vertex 0 is read unconditionally, so count must be at least 1.
        float bestValue = Dot(vertices[0], d);
        for (int i = 1; i < count; i++)
        {
            const float value = Dot(vertices[i], d);
            // The strict comparison makes the lowest index win a tie.
            if (value > bestValue)
            {
                best = i;
                bestValue = value;
            }
        }
        return best;
    }
};

struct k2GjkCache
{
    float metric = 0.0f;
    uint16_t count = 0;
    uint8_t indexA[3] = {0, 0, 0};
    uint8_t indexB[3] = {0, 0, 0};
};

struct k2GjkQuery
{
    k2ConvexProxy proxyA, proxyB;
    k2Pose poseA, poseB;
    bool useRadii = false;
};

struct k2GjkResult
{
    Vector2f pointA, pointB;
    float distance;
    int iterations;
};

void k2GjkDistance(k2GjkResult& result, k2GjkCache& cache, const k2GjkQuery& query);
bool k2ShapesOverlap(const k2Shape* a, int childA, const k2Shape* b, int childB, const k2Pose& poseA, const k2Pose& poseB);

enum k2ImpactState : int
{
    k2Impact_Pending = 0,
    k2Impact_Failed = 1,
    k2Impact_Overlapped = 2,
    k2Impact_Touching = 3,
    k2Impact_Separated = 4
};

struct k2ImpactQuery
{
    k2ConvexProxy proxyA, proxyB;
    k2MotionSweep sweepA, sweepB;
    float tMax = 1.0f;
};

struct k2ImpactResult
{
    int state;
    float t;
};

void k2ComputeImpactTime(k2ImpactResult& result, const k2ImpactQuery& query);
