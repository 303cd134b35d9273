#pragma once
// Polygon colliders: closed point paths that may be concave, overlap and cut holes into each
// other (regions covered by an odd number of paths are solid). Building tessellates the paths
// into triangles, joins them across shared edges into convex pieces of at most 8 vertices (the
// largest solver polygon, so that an outline costs few shape instances) and attaches one shape
// instance per piece.
#include "Runtime/Graphics/Sprites/Polygon2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Physics2D/Collider2D.h"

#include "Runtime/Physics2D/Solver/k2Shapes.h"

class PolygonColliderBase2D : public Collider2D
{
    REGISTER_ABSTRACT_CLASS(PolygonColliderBase2D, Collider2D, kClassID_PolygonColliderBase2D);
public:
    PolygonColliderBase2D(MemLabel label, ObjectCreationMode mode);
    ~PolygonColliderBase2D() override;

    virtual const Polygon2D& GetPolygon() const = 0;
    void CreateShapes(Rigidbody2D* skip) override;

    // The convex pieces of the polygon in the space the matrix maps to; pieces that welding or
    // the validity test reject are dropped (shape status 2).
    void BuildConvexPieces(const Matrix4x4f& matrix, DynamicArray<k2PolygonShape>& pieces);
};

class PolygonCollider2D : public PolygonColliderBase2D
{
    REGISTER_CLASS(PolygonCollider2D, PolygonColliderBase2D, kClassID_PolygonCollider2D);
    DECLARE_OBJECT_SERIALIZE();
public:
    PolygonCollider2D(MemLabel label, ObjectCreationMode mode);
    ~PolygonCollider2D() override;

    void ResetFields() override;
    void ResetWithDefaults() override;
    const Polygon2D& GetPolygon() const override { return m_Poly; }
    Polygon2D& GetPolygonForEditing() { return m_Poly; }

    // One path of n points on the ellipse of the scale around the offset, (0, sy) first, then
    // clockwise. The shapes are not rebuilt.
    void MakeRegularPolygon(int count, const Vector2f& scale, const Vector2f& offset);

private:
    Polygon2D m_Poly;
};

// The tessellation behind BuildConvexPieces: true when a piece was dropped.
bool BuildConvexPieces2D(const Polygon2D& polygon, const Matrix4x4f& matrix, DynamicArray<k2PolygonShape>& pieces);

// One path mapped by the matrix, welded; the count kept, or 0 when a point is not finite or
// farther than about 1000000 from the origin (the whole path is refused).
int TransformPath2D(const Polygon2D::Path& path, const Matrix4x4f& matrix, Vector2f* out);
