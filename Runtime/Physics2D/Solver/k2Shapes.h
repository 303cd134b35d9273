/*
 * Common interface of the solver's collision shapes, plus the small structs that carry ray and
 * mass results out of it. A shape is split into children, one for circles, edges and polygons and
 * one per segment for chains; ray and bounds queries take a child index, while mass covers the
 * whole shape. Callers pass the body's pose with a query, so a shape holds no world position of
 * its own.
 */
#pragma once
// Shapes of the 2D solver, in the local space of the body they are attached to.
#include "Runtime/Physics2D/Solver/k2Math.h"

class k2SmallBlockPool;

enum k2ShapeKind : int
{
    k2ShapeKind_Circle = 0,
    k2ShapeKind_Edge = 1,
    k2ShapeKind_Polygon = 2,
    k2ShapeKind_Chain = 3,
    // Not a kind of shape but the number of kinds, so it has to stay last.
    k2ShapeKind_Count = 4
};

struct k2MassInfo
{
    float mass = 0.0f;
    Vector2f center = Vector2f(0.0f, 0.0f);
    // Taken about the body's origin, not about center.
    float inertia = 0.0f;
};

// The ray covers p1 + f * (p2 - p1) for f from 0 to maxFraction, so lowering maxFraction shortens
// the ray without changing what a fraction means.
struct k2RaySegment
{
    Vector2f p1, p2;
    float maxFraction;
};

// Filled in when IntersectRay answers true and left alone otherwise; the normal is in world space
// and faces the side the ray came from.
struct k2RayHitInfo
{
    Vector2f normal = Vector2f(0.0f, 0.0f);
    float fraction = 0.0f;
};

class k2Shape
{
public:
    k2ShapeKind m_Kind;
    // The true radius of a circle; for the other kinds a thin skin, which the bounds of edges and
    // polygons add but their ray and point tests ignore.
    float m_Radius;

    virtual ~k2Shape() {}
    // The copy lives in a block of pool and not on the heap, so it must not be deleted.
    virtual k2Shape* Duplicate(k2SmallBlockPool& pool) const = 0;
    virtual int ChildCount() const = 0;
    virtual bool ContainsPoint(const k2Pose& pose, const Vector2f& point) const = 0;
    virtual bool IntersectRay(k2RayHitInfo& hit, const k2RaySegment& ray, const k2Pose& pose, int child) const = 0;
    virtual void ComputeBounds(k2Bounds& bounds, const k2Pose& pose, int child) const = 0;
    virtual void ComputeMassInfo(k2MassInfo& info, float density) const = 0;

    k2ShapeKind GetKind() const { return m_Kind; }
    // Pool block size of a shape of this kind.
    static int RecordSize(k2ShapeKind kind);

protected:
    k2Shape(k2ShapeKind kind, float radius) : m_Kind(kind), m_Radius(radius) {}
};

class k2CircleShape : public k2Shape
{
public:
    Vector2f m_Center = Vector2f(0.0f, 0.0f);

    k2CircleShape() : k2Shape(k2ShapeKind_Circle, 0.0f) {}
    k2Shape* Duplicate(k2SmallBlockPool& pool) const override;
    int ChildCount() const override { return 1; }
    bool ContainsPoint(const k2Pose& pose, const Vector2f& point) const override;
    bool IntersectRay(k2RayHitInfo& hit, const k2RaySegment& ray, const k2Pose& pose, int child) const override;
    void ComputeBounds(k2Bounds& bounds, const k2Pose& pose, int child) const override;
    void ComputeMassInfo(k2MassInfo& info, float density) const override;
};

class k2EdgeShape : public k2Shape
{
public:
    Vector2f m_Vertex1 = Vector2f(0.0f, 0.0f), m_Vertex2 = Vector2f(0.0f, 0.0f);
    // Neighbours before m_Vertex1 and after m_Vertex2, meaningful when the matching flag is set;
    // ChildEdge fills them from the chain.
    Vector2f m_Vertex0 = Vector2f(0.0f, 0.0f), m_Vertex3 = Vector2f(0.0f, 0.0f);
    bool m_HasVertex0 = false, m_HasVertex3 = false;

    k2EdgeShape();
    void Set(const Vector2f& v1, const Vector2f& v2)
    {
        m_Vertex1 = v1;
        m_Vertex2 = v2;
        m_HasVertex0 = m_HasVertex3 = false;
    }
    k2Shape* Duplicate(k2SmallBlockPool& pool) const override;
    int ChildCount() const override { return 1; }
    bool ContainsPoint(const k2Pose&, const Vector2f&) const override { return false; }
    bool IntersectRay(k2RayHitInfo& hit, const k2RaySegment& ray, const k2Pose& pose, int child) const override;
    void ComputeBounds(k2Bounds& bounds, const k2Pose& pose, int child) const override;
    void ComputeMassInfo(k2MassInfo& info, float density) const override;
};

class k2PolygonShape : public k2Shape
{
public:
    Vector2f m_Centroid = Vector2f(0.0f, 0.0f);
    // Counter-clockwise. m_Normals[i] is the outward unit normal of the side from vertex i to the
    // next, wrapping at m_Count, so both arrays must change together.
    Vector2f m_Vertices[k2MaxPolygonVertices];
    Vector2f m_Normals[k2MaxPolygonVertices];
    int m_Count = 0;

    k2PolygonShape();
    // Convex hull of up to 8 points; degenerate input gives the 2 x 2 box around the origin.
    void SetFromPoints(const Vector2f* points, int count);
    void SetAsBox(float halfWidth, float halfHeight);
    void SetAsBox(float halfWidth, float halfHeight, const Vector2f& center, float angle);

    k2Shape* Duplicate(k2SmallBlockPool& pool) const override;
    int ChildCount() const override { return 1; }
    bool ContainsPoint(const k2Pose& pose, const Vector2f& point) const override;
    bool IntersectRay(k2RayHitInfo& hit, const k2RaySegment& ray, const k2Pose& pose, int child) const override;
    void ComputeBounds(k2Bounds& bounds, const k2Pose& pose, int child) const override;
    void ComputeMassInfo(k2MassInfo& info, float density) const override;

private:
    void SetFallbackBox();
};

class k2ChainShape : public k2Shape
{
public:
    // Owned by the chain: SetOpenChain allocates it and the destructor frees it.
    Vector2f* m_Vertices = nullptr;
    int m_Count = 0;
    Vector2f m_PrevVertex = Vector2f(0.0f, 0.0f), m_NextVertex = Vector2f(0.0f, 0.0f);
    bool m_HasPrevVertex = false, m_HasNextVertex = false;

    k2ChainShape();
    ~k2ChainShape() override;
    // A member-wise copy would leave two chains freeing one array; Duplicate is the way to copy.
    k2ChainShape(const k2ChainShape&) = delete;
    k2ChainShape& operator=(const k2ChainShape&) = delete;

    void SetOpenChain(const Vector2f* points, int count);
    void ChildEdge(int index, k2EdgeShape& edge) const;

    k2Shape* Duplicate(k2SmallBlockPool& pool) const override;
    // The chain is open, so 4 vertices make 3 edges.
    int ChildCount() const override { return m_Count - 1; }
    bool ContainsPoint(const k2Pose&, const Vector2f&) const override { return false; }
    bool IntersectRay(k2RayHitInfo& hit, const k2RaySegment& ray, const k2Pose& pose, int child) const override;
    void ComputeBounds(k2Bounds& bounds, const k2Pose& pose, int child) const override;
    void ComputeMassInfo(k2MassInfo& info, float density) const override;
};

// The colliders' test that these points make a usable polygon for SetFromPoints.
bool IsValidPolygon2D(const Vector2f* points, int count);
