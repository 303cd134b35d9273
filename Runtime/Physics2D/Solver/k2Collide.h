/*
 * Declares the manifold types and the collide functions that fill them. A collide function writes
 * a k2ContactManifold, and BuildWorldManifold later combines it with poses and radii.
 */
#pragma once
// Narrow phase: contact manifolds of two shapes in their local frames, with feature ids that let
// the solver carry impulses from one step to the next.
#include <cstdint>
#include "Runtime/Physics2D/Solver/k2Shapes.h"

enum : uint8_t
{
    k2FeatureVertex = 0,
    k2FeatureFace = 1
};

// key covers all four bytes, so two features are matched with one integer comparison.
union k2ContactFeatureId
{
    struct
    {
        uint8_t indexA;
        uint8_t indexB;
        uint8_t kindA;
        uint8_t kindB;
    } cf;
    uint32_t key;
};

struct k2ContactManifoldPoint
{
    Vector2f localPoint;
    float normalImpulse;
    float tangentImpulse;
    k2ContactFeatureId id;
};

enum k2ManifoldKind : int
{
    k2Manifold_Circles = 0,
    k2Manifold_FaceA = 1,
    k2Manifold_FaceB = 2
};

// For FaceA the normal and localPoint are in A's frame and the points in B's; FaceB is the
// reverse. For Circles localPoint is in A's frame, the single point in B's and the normal is zero.
// Entries from pointCount on are stale.
struct k2ContactManifold
{
    k2ContactManifoldPoint points[2];
    Vector2f localNormal;
    Vector2f localPoint;
    int kind;
    int pointCount;
};

// Separations are negative on overlap, and the normal runs from A to B.
struct k2WorldContactManifold
{
    Vector2f normal;
    Vector2f points[2];
    float separations[2];
};

struct k2ClipPoint
{
    Vector2f v;
    k2ContactFeatureId id;
};

void k2CollideCirclePair(k2ContactManifold& m, const k2CircleShape& a, const k2Pose& poseA, const k2CircleShape& b, const k2Pose& poseB);
void k2CollidePolygonCircle(k2ContactManifold& m, const k2PolygonShape& a, const k2Pose& poseA, const k2CircleShape& b, const k2Pose& poseB);
void k2CollideEdgeCircle(k2ContactManifold& m, const k2EdgeShape& a, const k2Pose& poseA, const k2CircleShape& b, const k2Pose& poseB);
void k2CollideEdgePolygon(k2ContactManifold& m, const k2EdgeShape& a, const k2Pose& poseA, const k2PolygonShape& b, const k2Pose& poseB);
void k2CollidePolygonPair(k2ContactManifold& m, const k2PolygonShape& a, const k2Pose& poseA, const k2PolygonShape& b, const k2Pose& poseB);

// Needs at least one vertex in p2, otherwise the result stays FLT_MAX.
float k2PolygonSeparation(int& edgeIndex, const k2PolygonShape& p1, const k2Pose& pose1, const k2PolygonShape& p2, const k2Pose& pose2);
int k2ClipToSidePlane(k2ClipPoint out[2], const k2ClipPoint in[2], const Vector2f& normal, float offset, int vertexIndexA);

void BuildWorldManifold(k2WorldContactManifold& world, const k2ContactManifold& m, const k2Pose& poseA, float radiusA,
                        const k2Pose& poseB, float radiusB);
