/*
 * Turns the local size and centre of box, sphere and capsule colliders into physics kit shapes and
 * keeps those shapes in step with the Transform's lossy scale and pose. BuildShape makes a shape
 * from world dimensions; after that ApplyScale resizes it in place and the shared template
 * HandlePrimitiveTransformChange re-poses it and decides whether the body's mass must be worked
 * out again. Setters store the local value first and then run those same steps, so a collider with
 * no shape just keeps the value for its next build. Each type can also produce a coarse triangle
 * skeleton for continuous collision.
 */
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Transform/Transform.h"

using physicskit::PhysicsSDK;
using physicskit::ShapeDesc;
using physicskit::Vec3;
using physicskit::CCDSkeleton;
using physicskit::SimpleTriangleMesh;
using physicskit::kShapeBox;
using physicskit::kShapeCapsule;
using physicskit::kShapeSphere;

IMPLEMENT_CLASS(BoxCollider)
KYREL_REGISTER_BUILT_CLASS(BoxCollider)
IMPLEMENT_CLASS(SphereCollider)
KYREL_REGISTER_BUILT_CLASS(SphereCollider)
IMPLEMENT_CLASS(CapsuleCollider)
KYREL_REGISTER_BUILT_CLASS(CapsuleCollider)

namespace
{
// Floor for the sphere's radius and for the capsule's radius and height, so that a zero scale
// still hands the kit a positive number.
const float kMinimumPrimitiveSize = 1e-5f;
// Tested in the change mask to decide whether a resize has to follow the re-pose;
// kRayTransformScaleBit for the ray and wheel colliders holds the same value and must stay equal
// to it.
const int kTransformScaleBit = 8;
// The bit a collider adds to the change mask when its own centre changes.
const int kColliderCentreBit = int(0x80000000u);

// Mirrored axes count by magnitude: (-3, 1, 2) gives 3.
float MaxAbs3(float a, float b, float c)
{
    return std::max(std::fabs(a), std::max(std::fabs(b), std::fabs(c)));
}

Vector3f LossyScaleOf(const Transform* transform)
{
    return transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
}

// The null test has to come first because the object is dereferenced for the call. False sends the
// ResetWithDefaults methods to their fixed sizes.
bool LocalBoundsOf(GameObject* gameObject, AABB& bounds)
{
    return gameObject != nullptr && CalculateLocalAABB(*gameObject, bounds);
}

// The mesh only points at the caller's arrays, and the vertices are locals of the MakeCCDSkeleton
// methods, so they are valid only while this call runs. Returns null when there is no SDK.
CCDSkeleton* MakePrimitiveSkeleton(const float* vertices, int vertexCount, const uint32_t* triangles, int triangleCount)
{
    PhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return nullptr;
    SimpleTriangleMesh mesh;
    mesh.numVertices = vertexCount;
    mesh.numTriangles = triangleCount;
    mesh.points = vertices;
    mesh.triangles = triangles;
    return sdk->createCCDSkeleton(mesh);
}

// Exact comparison, with no tolerance: the smallest drift in position or in one of the nine
// rotation entries counts as a move and leads to a mass update.
bool SamePose(const physicskit::Mat34& a, const physicskit::Mat34& b)
{
    bool same = a.t.x == b.t.x && a.t.y == b.t.y && a.t.z == b.t.z;
    for (int i = 0; i < 9 && same; ++i)
        same = a.m[i] == b.m[i];
    return same;
}

// The pose of a collider's shape follows its Transform and centre, a scale change resizes it;
// on a body, the body's mass distribution follows a shape that moved on it, a new size or a
// new centre.
template<class ColliderClass>
void HandlePrimitiveTransformChange(ColliderClass& collider, int mask)
{
    physicskit::Shape* shape = collider.GetShape();
    if (shape == nullptr)
        return;
    // Physics writing a body's pose leaves its shapes where they are on the body.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && !manager->GetTransformMessagesEnabled() && shape->getActor().isDynamic())
        return;
    // A collider on its body's own root object of a uniform scale keeps its place in the body's
    // frame whatever position and rotation the object takes: an announcement of only those
    // leaves the shape as it is.
    const int poseOnly = kPositionChanged | kRotationChanged;
    const physicskit::Actor& actor = shape->getActor();
    // A dynamic actor's userData is read as its Rigidbody. For a static actor body stays null,
    // which rules out both the shortcut below and the mass update at the end.
    const Rigidbody* body = actor.isDynamic() ? static_cast<const Rigidbody*>(actor.userData) : nullptr;
    const Transform* transform = collider.GetGameObject() != nullptr ? collider.GetGameObject()->GetTransform() : nullptr;
    // The shortcut needs a mask made of position and rotation bits alone. A scale bit or
    // kColliderCentreBit defeats it, and so does an empty mask, which goes through the full
    // re-pose.
    if (mask != 0 && (mask & ~poseOnly) == 0 && body != nullptr && body->GetGameObject() == collider.GetGameObject() && transform != nullptr &&
        transform->GetParent() == nullptr && (transform->GetScaleKind() & kNonUniformScaleTransform) == 0)
        return;
    // Has to be read before UpdateShapePose overwrites it, as the mass decision compares old and
    // new pose.
    const physicskit::Mat34 before = shape->getLocalPose();
    collider.UpdateShapePose();
    if ((mask & kTransformScaleBit) != 0)
        collider.ApplyScale();
    // A shape that kept its place in the body's frame at the same size leaves the mass as it was.
    if (body != nullptr && ((mask & (kTransformScaleBit | kColliderCentreBit)) != 0 || !SamePose(before, shape->getLocalPose())))
        collider.UpdateBodyMass();
}
} // namespace

bool GetColliderLocalBounds(GameObject& gameObject, AABB& bounds)
{
    return LocalBoundsOf(&gameObject, bounds);
}

// ---- BoxCollider -----------------------------------------------------------------------------

BoxCollider::BoxCollider(MemLabel label, ObjectCreationMode mode) : Super(label, mode), m_Size(0.0f, 0.0f, 0.0f), m_Center(0.0f, 0.0f, 0.0f) {}

// Writes the fields directly, without the setters, so a live shape keeps its dimensions until
// ApplyScale or a build reads them.
void BoxCollider::ResetFields()
{
    Super::ResetFields();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

// Fits the box to the object's local bounds. Extents are half sizes, hence the doubling: an extent
// of (0.5, 1, 0.5) becomes a size of (1, 2, 1). Going through the setters lets a live shape follow
// at once.
void BoxCollider::ResetWithDefaults()
{
    Super::ResetWithDefaults();
    AABB bounds;
    if (LocalBoundsOf(GetGameObject(), bounds))
    {
        SetSize(bounds.m_Extent * 2.0f);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetSize(Vector3f(1.0f, 1.0f, 1.0f));
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
}

// Loading fills the fields without the setters, so a shape that already exists is brought in line
// here. ApplyScale is called by hand because the mask has no scale bit, and it goes first so that
// the mass update requested by the centre bit sees the new size.
void BoxCollider::AwakeAfterLoad(AwakeMode mode)
{
    if (m_Shape != nullptr)
    {
        ApplyScale();
        HandleTransformChange(kColliderCentreBit | kPositionChanged | kRotationChanged);
    }
    Super::AwakeAfterLoad(mode);
}

// The absolute value keeps a mirrored scale from giving a negative extent: size 2 under scale -3
// gives 3.
Vector3f BoxCollider::GetWorldHalfExtents() const
{
    const Vector3f s = LossyScaleOf(GetTransformPtr());
    return Vector3f(std::fabs(m_Size.x * s.x * 0.5f), std::fabs(m_Size.y * s.y * 0.5f), std::fabs(m_Size.z * s.z * 0.5f));
}

// The old shape is released before the new one is described, so that a rebuild replaces it rather
// than adding a second.
void BoxCollider::BuildShape()
{
    ReleaseShape();
    ShapeDesc desc(kShapeBox);
    const Vector3f half = GetWorldHalfExtents();
    desc.dimensions = Vec3{half.x, half.y, half.z};
    AttachShape(desc, true);
}

// Changes dimensions only. Pose and mass are left to the caller, which is why SetSize calls
// UpdateBodyMass itself.
void BoxCollider::ApplyScale()
{
    if (m_Shape == nullptr)
        return;
    const Vector3f half = GetWorldHalfExtents();
    m_Shape->setDimensions(Vec3{half.x, half.y, half.z});
}

// The template fetches the shape after the base class has run, so it works on whichever shape is
// current by then.
void BoxCollider::HandleTransformChange(int mask)
{
    Super::HandleTransformChange(mask);
    HandlePrimitiveTransformChange(*this, mask);
}

// A box needs no rotation beyond the Transform's own, so the centre offset is all it adds.
bool BoxCollider::ComputePoseInBody(const Transform& collider, const Transform* body, physicskit::Mat34& pose) const
{
    return ComputePoseInBodyWithCenter(collider, body, m_Center, pose);
}

void BoxCollider::PlaceStaticShape()
{
    PlaceStaticShapeAt(m_Center);
}

// The field must be stored before ApplyScale, which reads it through GetWorldHalfExtents.
void BoxCollider::SetSize(const Vector3f& size)
{
    m_Size = size;
    ApplyScale();
    UpdateBodyMass();
}

// The centre bit keeps the pose-only shortcut from swallowing the change when the collider sits on
// its body's own root object.
void BoxCollider::SetCenter(const Vector3f& centre)
{
    m_Center = centre;
    // The same centre again still re-poses the shape.
    HandleTransformChange(kColliderCentreBit | kPositionChanged | kRotationChanged);
}

// The eight corners are numbered by bits: 4 picks negative x, 2 positive y and 1 positive z, so
// corner 5 is (-a, -b, c). With scale 0.5 and half extents (1, 2, 3) the corners lie at 0.5, 1 and
// 1.5 from the centre along the axes.
CCDSkeleton* BoxCollider::MakeCCDSkeleton(float scale)
{
    const Vector3f h = GetWorldHalfExtents();
    const float a = scale * h.x, b = scale * h.y, c = scale * h.z;
    const float vertices[] = {a, -b, -c, a, -b, c, a, b, -c, a, b, c, -a, -b, -c, -a, -b, c, -a, b, -c, -a, b, c};
    // Two triangles for each of the six faces. The indices do not depend on the size, so one
    // static table serves every call.
    static const uint32_t kTriangles[] = {0, 1, 3, 0, 3, 2, 3, 7, 6, 3, 6, 2, 1, 5, 7, 1, 7, 3,
                                          4, 6, 7, 4, 7, 5, 1, 0, 4, 5, 1, 4, 4, 0, 2, 4, 2, 6};
    return MakePrimitiveSkeleton(vertices, 8, kTriangles, 12);
}

// Only local size and centre are stored; world extents are worked out again from the Transform
// whenever they are needed.
template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferVectorField(transfer, "m_Size", m_Size, kVectorFieldMetaFlag | kMetaFlag800);
    TransferVectorField(transfer, "m_Center", m_Center);
}

IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

// ---- SphereCollider --------------------------------------------------------------------------

SphereCollider::SphereCollider(MemLabel label, ObjectCreationMode mode) : Super(label, mode), m_Radius(0.5f), m_Center(0.0f, 0.0f, 0.0f) {}

void SphereCollider::ResetFields()
{
    Super::ResetFields();
    m_Radius = 0.5f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

// The largest half extent becomes the radius, so extents of (0.5, 1, 0.25) give 1. The sphere then
// reaches the bounds along their longest axis.
void SphereCollider::ResetWithDefaults()
{
    Super::ResetWithDefaults();
    AABB bounds;
    if (LocalBoundsOf(GetGameObject(), bounds))
    {
        SetRadius(std::max(bounds.m_Extent.x, std::max(bounds.m_Extent.y, bounds.m_Extent.z)));
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
}

void SphereCollider::AwakeAfterLoad(AwakeMode mode)
{
    if (m_Shape != nullptr)
    {
        ApplyScale();
        HandleTransformChange(kColliderCentreBit | kPositionChanged | kRotationChanged);
    }
    Super::AwakeAfterLoad(mode);
}

// A sphere cannot stretch, so the largest axis scale wins: radius 0.5 under scale (1, -4, 2) gives
// 2.
float SphereCollider::GetWorldRadius() const
{
    const Vector3f s = LossyScaleOf(GetTransformPtr());
    return std::max(std::fabs(m_Radius * MaxAbs3(s.x, s.y, s.z)), kMinimumPrimitiveSize);
}

Vector3f SphereCollider::GetWorldCenter() const
{
    Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

// Computed from the fields and the Transform; the shape only decides whether the collider has
// bounds of its own. Rotation plays no part, as a sphere looks the same from all sides.
AABB SphereCollider::GetBounds() const
{
    if (m_Shape == nullptr)
        return Super::GetBounds();
    const float r = GetWorldRadius();
    return AABB(GetWorldCenter(), Vector3f(r, r, r));
}

void SphereCollider::BuildShape()
{
    ReleaseShape();
    ShapeDesc desc(kShapeSphere);
    desc.radius = GetWorldRadius();
    AttachShape(desc, true);
}

void SphereCollider::ApplyScale()
{
    if (m_Shape != nullptr)
        m_Shape->setRadius(GetWorldRadius());
}

void SphereCollider::HandleTransformChange(int mask)
{
    Super::HandleTransformChange(mask);
    HandlePrimitiveTransformChange(*this, mask);
}

bool SphereCollider::ComputePoseInBody(const Transform& collider, const Transform* body, physicskit::Mat34& pose) const
{
    return ComputePoseInBodyWithCenter(collider, body, m_Center, pose);
}

void SphereCollider::PlaceStaticShape()
{
    PlaceStaticShapeAt(m_Center);
}

void SphereCollider::SetRadius(float radius)
{
    m_Radius = radius;
    ApplyScale();
    UpdateBodyMass();
}

// Runs the re-pose without a resize, since the mask carries no scale bit.
void SphereCollider::SetCenter(const Vector3f& centre)
{
    m_Center = centre;
    HandleTransformChange(kColliderCentreBit | kPositionChanged | kRotationChanged);
}

// An octahedron with its corners at the scaled radius: vertex 0 is the bottom, 1 to 4 the ring
// around the middle and 5 the top. The first four triangles fan out from the bottom, the last four
// from the top.
CCDSkeleton* SphereCollider::MakeCCDSkeleton(float scale)
{
    const float q = scale * GetWorldRadius();
    const float vertices[] = {0, -q, 0, -q, 0, 0, 0, 0, -q, q, 0, 0, 0, 0, q, 0, q, 0};
    static const uint32_t kTriangles[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 5, 2, 1, 5, 3, 2, 5, 4, 3, 5, 1, 4};
    return MakePrimitiveSkeleton(vertices, 6, kTriangles, 8);
}

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Radius, "m_Radius", kMetaFlag800);
    TransferVectorField(transfer, "m_Center", m_Center);
}

IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)

// ---- CapsuleCollider -------------------------------------------------------------------------

CapsuleCollider::CapsuleCollider(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Radius(0.5f), m_Height(1.0f), m_Direction(1), m_Center(0.0f, 0.0f, 0.0f)
{
}

void CapsuleCollider::ResetFields()
{
    Super::ResetFields();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void CapsuleCollider::ResetWithDefaults()
{
    Super::ResetWithDefaults();
    AABB bounds;
    if (LocalBoundsOf(GetGameObject(), bounds))
    {
        SetRadius(std::max(bounds.m_Extent.x, bounds.m_Extent.z));
        SetHeight(2.0f * bounds.m_Extent.y);
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
    }
}

// The size and centre setters return early on an unchanged value, so calling them with the loaded
// fields would do nothing; the shape is updated directly instead.
void CapsuleCollider::AwakeAfterLoad(AwakeMode mode)
{
    if (m_Shape != nullptr)
    {
        // A changed direction takes effect through the re-pose.
        ApplyScale();
        HandleTransformChange(kColliderCentreBit | kPositionChanged | kRotationChanged);
    }
    Super::AwakeAfterLoad(mode);
}

void CapsuleCollider::GetWorldRadiusAndHeight(float& radius, float& height) const
{
    // The radius follows the larger of the x and z scales and the height the y scale, whatever
    // the axis.
    const Vector3f s = LossyScaleOf(GetTransformPtr());
    const float r = std::fabs(m_Radius) * std::max(std::fabs(s.x), std::fabs(s.z));
    // The stored height includes both caps, the kit's does not. Radius 0.5 and height 2 under
    // scale (1, 3, 2) give r = 1 and 6 - 2 = 4. When the caps use up the whole height, as with
    // radius 0.5 and height 1 at unit scale, the floor remains and the capsule is practically a
    // sphere.
    height = std::max(std::max(std::fabs(m_Height * s.y), kMinimumPrimitiveSize) - 2.0f * r, kMinimumPrimitiveSize);
    radius = std::max(r, kMinimumPrimitiveSize);
}

// Components are x, y, z, w. Direction 0 is a quarter turn about z, which takes y to negative x;
// direction 2 is a quarter turn about x, which takes y to z. The sign does not matter for a
// symmetric capsule. Any other value falls through to the y axis.
Quaternionf CapsuleCollider::GetDirectionRotation() const
{
    if (m_Direction == 0)
        return Quaternionf(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    if (m_Direction == 2)
        return Quaternionf(0.70710677f, 0.0f, 0.0f, 0.70710677f);
    // A half turn about x; the tiny w is the cosine of 90 degrees in float precision. It maps y to
    // negative y, so the capsule still stands along y.
    return Quaternionf(1.0f, 0.0f, 0.0f, -4.371139e-8f);
}

// Boxes the two cap centres and grows the result by the radius. An upright capsule at the origin
// with r = 1 and h = 4 has its cap centres at y -2 and 2, which gives an extent of (1, 3, 1).
AABB CapsuleCollider::GetBounds() const
{
    Transform* transform = GetTransformPtr();
    if (m_Shape == nullptr || transform == nullptr)
        return Super::GetBounds();
    float r = 0.0f, h = 0.0f;
    GetWorldRadiusAndHeight(r, h);
    Vector3f position;
    Quaternionf rotation;
    GetShapeMatrix(*transform, position, rotation);
    Matrix4x4f matrix;
    // No scale goes into the matrix because r and h are already world sizes.
    matrix.SetTR(position, rotation);
    const Vector3f a = matrix.MultiplyPoint3(Vector3f(0.0f, -h * 0.5f, 0.0f));
    const Vector3f b = matrix.MultiplyPoint3(Vector3f(0.0f, h * 0.5f, 0.0f));
    const Vector3f minimum(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    const Vector3f maximum(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f + Vector3f(r, r, r));
}

void CapsuleCollider::BuildShape()
{
    ReleaseShape();
    ShapeDesc desc(kShapeCapsule);
    GetWorldRadiusAndHeight(desc.radius, desc.height);
    AttachShape(desc, true);
}

// Radius and height are set together because the kit height depends on the radius: at unit scale
// and height 4, raising the radius from 0.5 to 0.75 shortens the straight part from 3 to 2.5.
void CapsuleCollider::ApplyScale()
{
    if (m_Shape == nullptr)
        return;
    float radius = 0.0f, height = 0.0f;
    GetWorldRadiusAndHeight(radius, height);
    m_Shape->setRadius(radius);
    m_Shape->setHeight(height);
}

void CapsuleCollider::HandleTransformChange(int mask)
{
    Super::HandleTransformChange(mask);
    HandlePrimitiveTransformChange(*this, mask);
}

// The direction rotation stands on the right so that it acts first, in the collider's local frame;
// the other order would turn the capsule about world axes.
void CapsuleCollider::GetShapeMatrix(const Transform& transform, Vector3f& position, Quaternionf& rotation) const
{
    position = transform.TransformPoint(m_Center);
    rotation = transform.GetRotation() * GetDirectionRotation();
}

// Builds its own position and rotation, where box and sphere use the centre helper, because the
// direction rotation must reach the body's frame too.
bool CapsuleCollider::ComputePoseInBody(const Transform& collider, const Transform* body, physicskit::Mat34& pose) const
{
    Vector3f position;
    Quaternionf rotation;
    GetShapeMatrix(collider, position, rotation);
    return ComputePoseInBodyFrame(body, position, rotation, pose);
}

void CapsuleCollider::PlaceStaticShape()
{
    Transform* transform = GetTransformPtr();
    if (m_Shape == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetShapeMatrix(*transform, position, rotation);
    PlaceStaticShapeAtPose(position, rotation);
}

// A size or centre set to what it is leaves the shape as it is (scripts set them every step).
void CapsuleCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    ApplyScale();
    UpdateBodyMass();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    ApplyScale();
    UpdateBodyMass();
}

void CapsuleCollider::SetCenter(const Vector3f& centre)
{
    if (centre.x == m_Center.x && centre.y == m_Center.y && centre.z == m_Center.z)
        return;
    m_Center = centre;
    HandleTransformChange(kColliderCentreBit | kPositionChanged | kRotationChanged);
}

// Vertex 0 is the lower tip, 1 to 4 the lower ring, 5 to 8 the upper ring and 9 the upper tip. The
// points run along y whatever m_Direction says, as that turn belongs to the shape's pose.
CCDSkeleton* CapsuleCollider::MakeCCDSkeleton(float scale)
{
    float radius = 0.0f, height = 0.0f;
    GetWorldRadiusAndHeight(radius, height);
    const float a = scale * radius, b = scale * height;
    const float vertices[] = {0, -a - b, 0, -a, -b, 0, 0, -b, -a, a, -b, 0, 0, -b, a,
                              -a, b, 0, 0, b, -a, a, b, 0, 0, b, a, 0, a + b, 0};
    // Four triangles at each tip and eight around the side make the sixteen.
    static const uint32_t kTriangles[] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3,
                                          3, 7, 8, 3, 8, 4, 4, 8, 5, 4, 5, 1, 9, 6, 5, 9, 7, 6, 9, 8, 7, 9, 5, 8};
    return MakePrimitiveSkeleton(vertices, 10, kTriangles, 16);
}

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius", kMetaFlag800);
    transfer.Transfer(m_Height, "m_Height", kMetaFlag800);
    transfer.Transfer(m_Direction, "m_Direction");
    TransferVectorField(transfer, "m_Center", m_Center);
}

IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)
