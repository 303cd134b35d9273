/*
 * Fits, checks and builds the box, circle and edge shapes. Each CreateShapes leaves at once unless
 * CanBuildShapes agrees, asks the base class for the target body and the matrix into its space,
 * maps the local geometry through that matrix and hands one solver shape to AttachShapes. A box or
 * edge that is unusable after mapping attaches nothing and reports kNoValidShape. Setters that
 * rebuild store the new field first, because the rebuild reads it back through CreateShapes.
 */
#include "Runtime/Physics2D/Colliders2D.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Physics2D/Physics2DClamps.h"
#include "Runtime/Physics2D/Points2DTransfer.h"
#include "Runtime/Physics2D/Solver/k2Body.h"
#include "Runtime/Physics2D/Solver/k2Tunables.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS(BoxCollider2D)
KYREL_REGISTER_BUILT_CLASS(BoxCollider2D)
IMPLEMENT_CLASS(CircleCollider2D)
KYREL_REGISTER_BUILT_CLASS(CircleCollider2D)
IMPLEMENT_CLASS(EdgeCollider2D)
KYREL_REGISTER_BUILT_CLASS(EdgeCollider2D)

namespace
{
// Lower bound shared by box sizes and circle radii, in local fields and again for the scaled
// circle radius.
const float kMinimumSize = 0.0001f;
const float kLargestRadius = 1000000.0f;
// Edge points closer than about 0.00709 to the last one kept are welded away.
const float kEdgeWeldDistanceSquared = 5.0249997e-5f;

// A size component as the setters store it: at least 0.0001, and NaN (which passes any
// comparison and would build a NaN shape) takes the default 1.
float RaisedSize(float value)
{
    return std::isnan(value) ? 1.0f : std::max(value, kMinimumSize);
}


// Applies the x and y rows of the matrix to a point at z = 0, translation included, and drops the
// resulting z. With a scale of 2 and a translation of (3, 0), the point (1, 0) lands on (5, 0).
Vector2f MapPoint(const Matrix4x4f& m, const Vector2f& p)
{
    return Vector2f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3), m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3));
}

} // namespace

// Both outputs are written even when no bounds were found, so callers must test the result before
// using them.
bool CalculateLocalAABB2D(GameObject& gameObject, Vector2f& center, Vector2f& extents)
{
    AABB bounds;
    const bool found = CalculateLocalAABB(gameObject, bounds);
    const Vector3f c = bounds.GetCenter();
    const Vector3f e = bounds.GetExtent();
    center = Vector2f(c.x, c.y);
    extents = Vector2f(e.x, e.y);
    return found;
}

// ---- BoxCollider2D ---------------------------------------------------------------------------
BoxCollider2D::BoxCollider2D(MemLabel label, ObjectCreationMode mode) : Super(label, mode), m_Size(1.0f, 1.0f), m_Center(0.0f, 0.0f) {}

BoxCollider2D::~BoxCollider2D() {}

void BoxCollider2D::ResetFields()
{
    Super::ResetFields();
    m_Size = Vector2f(1.0f, 1.0f);
    m_Center = Vector2f(0.0f, 0.0f);
}

void BoxCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // One non-finite component replaces the whole size here, while SetSize repairs a NaN per
    // component: (NaN, 3) becomes (1, 1) here but (1, 3) there.
    if (!IsFinite(m_Size))
        m_Size = Vector2f(1.0f, 1.0f);
    else
        m_Size = Vector2f(std::max(m_Size.x, kMinimumSize), std::max(m_Size.y, kMinimumSize));
    if (!IsFinite(m_Center))
        m_Center = Vector2f(0.0f, 0.0f);
}

// Extents are half-sizes, hence the doubling: extents (1.5, 0.5) give a size of (3, 1). Only the
// fields change; this method does not rebuild the shapes itself.
void BoxCollider2D::ResetWithDefaults()
{
    Vector2f center, extents;
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && CalculateLocalAABB2D(*gameObject, center, extents))
    {
        m_Size = Vector2f(2.0f * extents.x, 2.0f * extents.y);
        m_Center = center;
        return;
    }
    m_Size = Vector2f(1.0f, 1.0f);
    m_Center = Vector2f(0.0f, 0.0f);
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    // The raw argument is compared, before RaisedSize: passing 0 again while 0.0001 is stored
    // still rebuilds, and a NaN never equals the stored value.
    if (size.x == m_Size.x && size.y == m_Size.y)
        return;
    m_Size = Vector2f(RaisedSize(size.x), RaisedSize(size.y));
    RebuildShapes(true, nullptr);
}

void BoxCollider2D::SetCenter(const Vector2f& center)
{
    if (center.x == m_Center.x && center.y == m_Center.y)
        return;
    m_Center = center;
    RebuildShapes(true, nullptr);
}

// Mapping the four corners one by one bakes rotation, scale and shear into the polygon, so the
// shape needs no transform of its own. A size of (2, 1) around (0, 0) gives half-sizes 1 and 0.5,
// and corners running from (-1, -0.5) counter-clockwise to (-1, 0.5) before mapping.
void BoxCollider2D::CreateShapes(Rigidbody2D* skip)
{
    if (!CanBuildShapes())
        return;
    Matrix4x4f m;
    k2RigidBody* body = FindBodyAndShapeMatrix(skip, m);
    const float hx = 0.5f * m_Size.x, hy = 0.5f * m_Size.y;
    const Vector2f corners[4] = {
        MapPoint(m, Vector2f(m_Center.x - hx, m_Center.y - hy)), MapPoint(m, Vector2f(m_Center.x + hx, m_Center.y - hy)),
        MapPoint(m, Vector2f(m_Center.x + hx, m_Center.y + hy)), MapPoint(m, Vector2f(m_Center.x - hx, m_Center.y + hy))};
    // The test must come before SetFromPoints, so that a rejected outline never reaches the
    // solver.
    if (!IsValidPolygon2D(corners, 4))
    {
        SetShapeStatus(kNoValidShape);
        return;
    }
    k2PolygonShape shape;
    shape.m_Radius = g_Solver2DTunables.polygonSkinRadius;
    shape.SetFromPoints(corners, 4);
    k2ShapeInstanceSetup setup;
    setup.shape = &shape;
    AttachShapes(setup, body);
}

template<class TransferFunction>
void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferVector2(transfer, m_Size, "m_Size");
    TransferVector2(transfer, m_Center, "m_Center");
}

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider2D)

// ---- CircleCollider2D ------------------------------------------------------------------------
CircleCollider2D::CircleCollider2D(MemLabel label, ObjectCreationMode mode) : Super(label, mode), m_Radius(0.5f), m_Center(0.0f, 0.0f) {}

CircleCollider2D::~CircleCollider2D() {}

void CircleCollider2D::ResetFields()
{
    Super::ResetFields();
    m_Radius = 0.5f;
    m_Center = Vector2f(0.0f, 0.0f);
}

void CircleCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Radius = ClampOrDefault(m_Radius, kMinimumSize, kLargestRadius, 0.5f);
    if (!IsFinite(m_Center))
        m_Center = Vector2f(0.0f, 0.0f);
}

// The larger half-extent becomes the radius, so extents (2, 1) give 2. The circle spans the longer
// side of the bounds, but the corners of the box can lie outside it.
void CircleCollider2D::ResetWithDefaults()
{
    Vector2f center, extents;
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && CalculateLocalAABB2D(*gameObject, center, extents))
    {
        m_Radius = ClampOrDefault(std::max(extents.x, extents.y), kMinimumSize, kLargestRadius, 0.5f);
        m_Center = center;
        return;
    }
    m_Radius = 0.5f;
    m_Center = Vector2f(0.0f, 0.0f);
}

// The matrix only places the centre. The radius is scaled separately, because a circle shape
// cannot take on a stretched outline: radius 0.5 under scale (2, -3) becomes 1.5, the absolute
// value making a mirrored axis count by its size. The final clamp keeps a zero scale from
// producing a zero radius.
void CircleCollider2D::CreateShapes(Rigidbody2D* skip)
{
    if (!CanBuildShapes())
        return;
    Matrix4x4f m;
    k2RigidBody* body = FindBodyAndShapeMatrix(skip, m);
    // CanBuildShapes has already established that the GameObject exists, which this dereference
    // relies on.
    const Vector3f scale = GetGameObject()->GetTransform()->GetLossyScale();
    // A non-uniform scale sizes the circle by its larger axis; a NaN radius takes the default.
    const float radius = m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
    k2CircleShape shape;
    shape.m_Center = MapPoint(m, m_Center);
    shape.m_Radius = ClampOrDefault(radius, kMinimumSize, kLargestRadius, 0.5f);
    k2ShapeInstanceSetup setup;
    setup.shape = &shape;
    AttachShapes(setup, body);
}

template<class TransferFunction>
void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    TransferVector2(transfer, m_Center, "m_Center");
}

IMPLEMENT_OBJECT_SERIALIZE(CircleCollider2D)

// ---- EdgeCollider2D --------------------------------------------------------------------------
EdgeCollider2D::EdgeCollider2D(MemLabel label, ObjectCreationMode mode) : Super(label, mode), m_Points(kMemPhysics) {}

EdgeCollider2D::~EdgeCollider2D()
{
    m_Points.clear_dealloc();
}

void EdgeCollider2D::ResetFields()
{
    Super::ResetFields();
    m_Points.clear();
    m_Points.push_back(Vector2f(-0.5f, 0.0f));
    m_Points.push_back(Vector2f(0.5f, 0.0f));
}

// Unlike the box and circle, an edge without a GameObject or bounds keeps its present points.
// Otherwise the fit is a horizontal segment through the centre: centre (1, 2) with extents (3, 1)
// gives (-2, 2) to (4, 2). That path goes through SetPoints and therefore rebuilds the shapes.
void EdgeCollider2D::ResetWithDefaults()
{
    Vector2f center, extents;
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !CalculateLocalAABB2D(*gameObject, center, extents))
        return;
    if (extents.x >= kEdgeWeldDistanceSquared)
    {
        const Vector2f ends[2] = {Vector2f(center.x - extents.x, center.y), Vector2f(center.x + extents.x, center.y)};
        SetPoints(ends, 2);
        return;
    }
    m_Points.clear();
    m_Points.push_back(Vector2f(-0.5f, 0.0f));
    m_Points.push_back(Vector2f(0.5f, 0.0f));
}

bool EdgeCollider2D::SetPoints(const Vector2f* points, int count)
{
    if (count < 2)
        return false;
    m_Points.assign(points, points + count);
    RebuildShapes(true, nullptr);
    return true;
}

void EdgeCollider2D::CreateShapes(Rigidbody2D* skip)
{
    if (!CanBuildShapes())
        return;
    // SetPoints refuses short lists, but a newly constructed or loaded collider can still hold
    // fewer than two points.
    if (m_Points.size() < 2)
    {
        SetShapeStatus(kNoValidShape);
        return;
    }
    Matrix4x4f m;
    k2RigidBody* body = FindBodyAndShapeMatrix(skip, m);
    DynamicArray<Vector2f> kept(kMemTempAlloc);
    kept.reserve(m_Points.size());
    for (const Vector2f& point : m_Points)
    {
        const Vector2f mapped = MapPoint(m, point);
        // A non-finite point would pass the weld test (NaN compares false) and poison the chain.
        if (!IsFinite(mapped))
            continue;
        // Welding happens after mapping, so the distance is measured in body space and depends on
        // the scale. The comparison is with the last kept point, not the previous input: for x =
        // 0, 0.005 and 0.01 the second is dropped, yet the third survives because it is 0.01 away
        // from the first.
        if (!kept.empty() && SqrMagnitude(mapped - kept.back()) <= kEdgeWeldDistanceSquared)
            continue;
        kept.push_back(mapped);
    }
    // Skipped and welded points can leave too few for a segment even when the input list was long
    // enough.
    if (kept.size() < 2)
    {
        SetShapeStatus(kNoValidShape);
        return;
    }
    k2ChainShape chain;
    chain.m_Radius = g_Solver2DTunables.polygonSkinRadius;
    chain.SetOpenChain(kept.data(), int(kept.size()));
    const k2Shape* shapes[1] = {&chain};
    k2ShapeInstanceSetup setup;
    AttachShapes(setup, body, shapes, 1);
}

template<class TransferFunction>
void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferPoints2D(transfer, m_Points, "m_Points");
}

IMPLEMENT_OBJECT_SERIALIZE(EdgeCollider2D)
