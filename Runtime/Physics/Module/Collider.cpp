/*
 * Keeps one kit shape in step with a collider component: it is built while the game object is
 * active and the collider enabled, and released otherwise. EnsureShape calls the subclass's
 * BuildShape, which passes its description to AttachShape; that puts the shape on the actor of an
 * attached Rigidbody or on a new static actor, and ReleaseShape undoes either case. m_Shape is the
 * state everything shares: while it is null, setters just store their fields for the next build.
 * Poses are taken from Transforms, and shapes on a body are placed relative to that body's
 * Transform.
 */
#include "Runtime/Physics/Module/Collider.h"
#include <cmath>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Physics/Module/PhysicMaterial.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsMessages.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Transform/Transform.h"

using physicskit::Scene;
using physicskit::Shape;
using physicskit::Actor;
using physicskit::ShapeDesc;
using physicskit::ActorDesc;
using physicskit::Mat34;
using physicskit::Vec3;
using physicskit::Bounds3;
using physicskit::CCDSkeleton;
using physicskit::kShapeDisableRaycasting;
using physicskit::kShapeTriggerEnable;

IMPLEMENT_CLASS_WITH_CALLBACKS(Collider, &Collider::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(Collider)

const char* const kColliderIllegalParametersError =
    "This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.";
const char* const kColliderCreateActorError = "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";

namespace
{
// Message handlers are plain functions, so these three cast the receiver back and forward the
// call. The cast holds because InitializeClass registers them under Collider's own class ID.
void HandleColliderLayersChanged(Object* receiver, int, const MessagePayload&)
{
    static_cast<Collider*>(receiver)->OnLayersChanged();
}

void HandleColliderForceRecreate(Object* receiver, int, const MessagePayload&)
{
    static_cast<Collider*>(receiver)->OnForceRecreate();
}

void HandleColliderTransformChanged(Object* receiver, int, const MessagePayload& payload)
{
    static_cast<Collider*>(receiver)->HandleTransformChange(payload.GetInt());
}

// Compares exactly, without a tolerance. It serves to skip setLocalPose when nothing changed, so
// even a tiny difference has to count as a change.
bool SameKitPose(const Mat34& a, const Mat34& b)
{
    bool same = a.t.x == b.t.x && a.t.y == b.t.y && a.t.z == b.t.z;
    for (int i = 0; i < 9 && same; ++i)
        same = a.m[i] == b.m[i];
    return same;
}

// The Transform of the body whose actor holds the shape; null for a static shape.
const Transform* HoldingBodyTransform(const Shape& shape)
{
    const Actor& actor = shape.getActor();
    const Rigidbody* body = actor.isDynamic() ? static_cast<const Rigidbody*>(actor.userData) : nullptr;
    return body != nullptr ? body->GetTransformPtr() : nullptr;
}
} // namespace

// Builds a kit pose from a position and a rotation; scale has no place in it. The matrix is stored
// row by row, so row 1, column 2 lands in m[1 * 3 + 2] = m[5].
Mat34 MakeKitPose(const Vector3f& position, const Quaternionf& rotation)
{
    Matrix3x3f basis;
    QuaternionToMatrix3x3(rotation, basis);
    Mat34 pose;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pose.m[r * 3 + c] = basis.Get(r, c);
    pose.t = Vec3{position.x, position.y, position.z};
    return pose;
}

Collider::Collider(MemLabel label, ObjectCreationMode mode) : Super(label, mode), m_Shape(nullptr), m_IsTrigger(false), m_Enabled(true) {}

Collider::~Collider()
{
    // Subclass parts are already destroyed at this point, so the base version is named outright;
    // an override of ReleaseShape cannot run from here.
    Collider::ReleaseShape();
    ForgetPhysicsReportsOf(this);
}

void Collider::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnLayersChanged, &HandleColliderLayersChanged, kMessageArgNone);
    RegisterMessageHandler(kClassID, kForceRecreateCollider, &HandleColliderForceRecreate, kMessageArgNone);
    // The transform message is the one that carries an argument: an int mask telling what changed.
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleColliderTransformChanged, kMessageArgInt);
}

Transform* Collider::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

bool Collider::IsShapeWanted() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive() && m_Enabled;
}

// Brings the shape in line with the loaded fields. An unwanted shape is released, a live one gets
// its material and trigger flags again because loading may have changed them, and a missing one is
// built.
void Collider::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (!IsShapeWanted())
    {
        ReleaseShape();
        return;
    }
    if (m_Shape != nullptr)
    {
        if (AcceptsMaterial())
            SetMaterial(m_Material);
        SetIsTrigger(m_IsTrigger);
        return;
    }
    EnsureShape();
}

// Drops the shape but leaves m_Enabled alone, so a later awake on an active object builds it
// again.
void Collider::Deactivate(int operation)
{
    Super::Deactivate(operation);
    ReleaseShape();
}

// Returns the live shape, building it first if it is wanted. The result can still be null, because
// AttachShape gives up on invalid parameters, a missing scene or a pose that is not finite.
Shape* Collider::EnsureShape()
{
    if (m_Shape == nullptr && IsShapeWanted())
        BuildShape();
    return m_Shape;
}

void Collider::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    // The flag must change before EnsureShape, which tests it through IsShapeWanted: switching off
    // then leaves no shape, switching on builds a fresh one.
    m_Enabled = enabled;
    ReleaseShape();
    EnsureShape();
}

int Collider::GetKitMaterialIndex() const
{
    PhysicMaterial* material = m_Material.Get();
    // A negative index means the material has no kit counterpart to refer to, so it falls back to
    // 0 just like a missing material.
    if (material == nullptr || material->GetMaterialIndex() < 0)
        return 0;
    return material->GetMaterialIndex();
}

// Completes the description a subclass has filled with its geometry and creates the shape from it.
// On every failure m_Shape stays null, so callers must check it afterwards rather than expect a
// shape.
void Collider::AttachShape(ShapeDesc& desc, bool applyMaterial)
{
    if (m_IsTrigger)
    {
        desc.shapeFlags |= kShapeTriggerEnable;
        PhysicsManager* manager = GetPhysicsManagerPtr();
        // Without a manager, triggers stay visible to raycasts; SetIsTrigger follows the same rule
        // for a live shape.
        if (manager != nullptr && !manager->GetRaycastsHitTriggers())
            desc.shapeFlags |= kShapeDisableRaycasting;
    }
    // Lets code that is handed the kit shape find its way back to this collider.
    desc.userData = this;
    if (applyMaterial)
        desc.materialIndex = uint16_t(GetKitMaterialIndex());
    GameObject* gameObject = GetGameObject();
    desc.group = uint16_t(gameObject != nullptr ? gameObject->GetLayer() : 0);
    // Checked only after the flags, material and group are filled in, so the whole description is
    // tested.
    if (!desc.isValid())
    {
        ErrorStringObject(kColliderIllegalParametersError, GetInstanceID());
        return;
    }
    Scene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    // A rigid body on the object or above it carries the shape; else the collider is static, on
    // an actor of its own. Either way the pose comes first: a shape whose pose is not finite is
    // not made at all.
    Transform* transform = GetTransformPtr();
    Rigidbody* body = FindAttachedBody(*this);
    // A body that has no actor cannot carry the shape, so the collider then takes the static path
    // below.
    if (body != nullptr && body->GetActor() != nullptr)
    {
        if (transform != nullptr && !ComputePoseInBody(*transform, body->GetTransformPtr(), desc.localPose))
            return;
        m_Shape = body->GetActor()->createShape(desc);
        if (m_Shape == nullptr)
        {
            ErrorStringObject(kColliderCreateActorError, GetInstanceID());
            return;
        }
        // A trigger weighs nothing: the body's mass stays as it is.
        if (!m_IsTrigger)
            body->UpdateMassDistribution();
        return;
    }
    // This pose is used only for the finite check. The actor is placed after its creation by
    // PlaceStaticShape, which is virtual so that a subclass can offset the shape.
    Mat34 worldPose;
    if (transform != nullptr && !ComputePoseInBody(*transform, nullptr, worldPose))
        return;
    ActorDesc actorDesc;
    ShapeDesc* shapes[1] = {&desc};
    actorDesc.shapes = shapes;
    actorDesc.shapeCount = 1;
    Actor* actor = scene->createActor(actorDesc);
    WakePhysicsSteps();
    if (actor == nullptr)
    {
        ErrorStringObject(kColliderCreateActorError, GetInstanceID());
        return;
    }
    // The actor was described with a single shape, so the first one is this collider's.
    m_Shape = actor->getShapes()[0];
    PlaceStaticShape();
    // Sets the new actor's contact group. It must follow the assignment of m_Shape, because
    // SupportedMessagesChanged skips the group while there is no shape.
    SupportedMessagesChanged(gameObject != nullptr ? gameObject->GetSupportedMessages() : 0);
}

void Collider::ReleaseShape()
{
    if (m_Shape == nullptr)
        return;
    // The skeleton and the actor are fetched first because the shape cannot be asked once it is
    // released. m_Shape is cleared before the kit calls, so the mass update already sees this
    // collider without a shape.
    CCDSkeleton* skeleton = m_Shape->getCCDSkeleton();
    Actor& actor = m_Shape->getActor();
    Shape* shape = m_Shape;
    m_Shape = nullptr;
    if (actor.isDynamic())
    {
        // A body keeps its actor; its mass follows the shapes it has left.
        actor.releaseShape(*shape);
        if (Rigidbody* body = static_cast<Rigidbody*>(actor.userData))
            body->UpdateMassDistribution();
    }
    else
    {
        // A static shape goes with its own actor.
        actor.getScene().releaseActor(actor);
    }
    // The skeleton goes last, after the shape that referred to it.
    if (skeleton != nullptr && GetPhysicsSDK() != nullptr)
        GetPhysicsSDK()->releaseCCDSkeleton(*skeleton);
}

// Replaces a live shape and does nothing without one. OnForceRecreate differs in that it also
// builds a shape where none exists, provided one is wanted.
void Collider::RebuildShape()
{
    if (m_Shape == nullptr)
        return;
    ReleaseShape();
    BuildShape();
}

void Collider::HandleTransformChange(int mask)
{
    // A new parent may put the collider under another body (or under none): the shape moves.
    if (m_Shape == nullptr || (mask & kParentChanged) == 0)
        return;
    // Compares the body now holding the shape with the one the hierarchy calls for. Both are null
    // for a static collider that stays static, and the shape is then kept.
    Actor& actor = m_Shape->getActor();
    const Rigidbody* holder = actor.isDynamic() ? static_cast<const Rigidbody*>(actor.userData) : nullptr;
    if (holder != FindAttachedBody(*this))
        RebuildShape();
}

bool Collider::ComputePoseInBodyFrame(const Transform* body, const Vector3f& position, const Quaternionf& rotation, Mat34& pose)
{
    // The body's Transform, not its actor: the Transform may be ahead of the actor while a change
    // is announced.
    if (body != nullptr)
    {
        // The conjugate equals the inverse only for a unit quaternion, so the body's rotation must
        // be normalized. An unrotated body at (10, 0, 0) and a position of (12, 1, 0) give the
        // local position (2, 1, 0). The body's scale is not divided out.
        const Quaternionf inverse = Conjugate(body->GetRotation());
        pose = MakeKitPose(RotateVectorByQuat(inverse, position - body->GetPosition()), inverse * rotation);
    }
    else
        pose = MakeKitPose(position, rotation);
    // The pose has been written by now even if the check fails, so callers must not use it after a
    // false result.
    bool finite = std::isfinite(pose.t.x) && std::isfinite(pose.t.y) && std::isfinite(pose.t.z);
    for (int i = 0; i < 9 && finite; ++i)
        finite = std::isfinite(pose.m[i]);
    if (!finite)
        ErrorString("Invalid parameter because it was infinity or nan.");
    return finite;
}

bool Collider::ComputePoseInBody(const Transform& collider, const Transform* body, Mat34& pose) const
{
    // A collider on the body's own object gets an exact identity. Computing it from the rotation
    // could leave rounding errors, which SameKitPose would take for a change.
    if (&collider == body)
    {
        pose = MakeKitPose(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity);
        return true;
    }
    return ComputePoseInBodyFrame(body, collider.GetPosition(), collider.GetRotation(), pose);
}

// TransformPoint carries the centre through scale, rotation and position: with an unrotated object
// at (5, 0, 0) and scale 2, the centre (1, 0, 0) lands at (7, 0, 0).
bool Collider::ComputePoseInBodyWithCenter(const Transform& collider, const Transform* body, const Vector3f& localCentre, Mat34& pose) const
{
    return ComputePoseInBodyFrame(body, collider.TransformPoint(localCentre), collider.GetRotation(), pose);
}

// Despite its name this also works for a shape on a body, since PlaceStaticShapeAtPose looks up
// the holder and converts the world pose.
void Collider::PlaceStaticShape()
{
    Transform* transform = GetTransformPtr();
    if (m_Shape != nullptr && transform != nullptr)
        PlaceStaticShapeAtPose(transform->GetPosition(), transform->GetRotation());
}

void Collider::PlaceStaticShapeAt(const Vector3f& localCentre)
{
    Transform* transform = GetTransformPtr();
    if (m_Shape != nullptr && transform != nullptr)
        PlaceStaticShapeAtPose(transform->TransformPoint(localCentre), transform->GetRotation());
}

void Collider::PlaceStaticShapeAtPose(const Vector3f& position, const Quaternionf& rotation)
{
    if (m_Shape == nullptr)
        return;
    const Transform* bodyTransform = HoldingBodyTransform(*m_Shape);
    Mat34 pose;
    if (!ComputePoseInBodyFrame(bodyTransform, position, rotation, pose))
        return;
    // A static shape is placed directly in the world. On a body the local pose is written only
    // when it differs, which spares the kit needless changes while the body moves with its
    // collider.
    if (bodyTransform == nullptr)
        m_Shape->setGlobalPose(pose);
    else if (!SameKitPose(pose, m_Shape->getLocalPose()))
        m_Shape->setLocalPose(pose);
}

// Both branches go through virtual methods, PlaceStaticShape for a static shape and
// ComputePoseInBody for one on a body. A subclass whose shape sits off the Transform's origin must
// override both, or its offset is lost in one of the cases.
void Collider::UpdateShapePose()
{
    if (m_Shape == nullptr)
        return;
    const Transform* bodyTransform = HoldingBodyTransform(*m_Shape);
    if (bodyTransform == nullptr)
    {
        PlaceStaticShape();
        return;
    }
    Transform* transform = GetTransformPtr();
    Mat34 pose;
    if (transform != nullptr && ComputePoseInBody(*transform, bodyTransform, pose) && !SameKitPose(pose, m_Shape->getLocalPose()))
        m_Shape->setLocalPose(pose);
}

// Does nothing for a static shape, which has no mass to update.
void Collider::UpdateBodyMass()
{
    if (m_Shape == nullptr || !m_Shape->getActor().isDynamic())
        return;
    if (Rigidbody* body = static_cast<Rigidbody*>(m_Shape->getActor().userData))
        body->UpdateMassDistribution();
}

void Collider::SupportedMessagesChanged(uint32_t mask)
{
    Super::SupportedMessagesChanged(mask);
    // User data on the actor marks it as belonging to a body; AttachShape creates static actors
    // without any. The group of a body's actor is not this collider's to change.
    if (m_Shape == nullptr || m_Shape->getActor().userData != nullptr)
        return;
    // Static actors report contacts by the handlers their object has: stay (2), enter or exit (1).
    m_Shape->getActor().setGroup((mask & 1u) != 0 ? 2 : (mask & 2u) != 0 ? 1 : 0);
}

void Collider::SetIsTrigger(bool trigger)
{
    // Stored even without a shape, so that the next AttachShape picks it up.
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    m_Shape->setFlag(kShapeTriggerEnable, trigger);
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const bool hitTriggers = manager == nullptr || manager->GetRaycastsHitTriggers();
    // Both flags are written in both directions, so turning a trigger back into a solid collider
    // also makes it visible to raycasts again.
    m_Shape->setFlag(kShapeDisableRaycasting, trigger && !hitTriggers);
    // Triggers weigh nothing: the body's mass follows the change.
    UpdateBodyMass();
}

void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    if (!AcceptsMaterial())
        ErrorStringObject(std::string("Setting the Material property is not supported for Colliders of type ") +
                              ClassNameForId(GetClassID()).c_str() + ".",
                          GetInstanceID());
    m_Material = material;
    // Without a shape the reference just waits in m_Material until a build applies it.
    if (m_Shape != nullptr)
        m_Shape->setMaterial(uint16_t(GetKitMaterialIndex()));
}

// Without a shape the result is a box of zero size at the object's position, or at the origin when
// there is no Transform.
AABB Collider::GetBounds() const
{
    if (m_Shape == nullptr)
    {
        Transform* transform = GetTransformPtr();
        return AABB(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    }
    // The box starts inverted, with the largest float as minimum and its negative as maximum,
    // which is the empty value for bounds that grow: any point merged in replaces both ends.
    Bounds3 bounds;
    bounds.min = Vec3{3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    bounds.max = Vec3{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    m_Shape->getWorldBounds(bounds);
    const Vector3f minimum(bounds.min.x, bounds.min.y, bounds.min.z);
    const Vector3f maximum(bounds.max.x, bounds.max.y, bounds.max.z);
    // Converts corners to centre and half sizes: a minimum of (0, 0, 0) and a maximum of (2, 4, 6)
    // give (1, 2, 3) for both.
    return AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

// Only a live shape needs the new group; a shape built later reads the layer in AttachShape.
void Collider::OnLayersChanged()
{
    GameObject* gameObject = GetGameObject();
    if (m_Shape != nullptr && gameObject != nullptr)
        m_Shape->setGroup(uint16_t(gameObject->GetLayer()));
}

void Collider::OnForceRecreate()
{
    if (!IsShapeWanted())
        return;
    ReleaseShape();
    BuildShape();
}

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Colliders that take no material leave the field out of their data entirely, so changing what
    // AcceptsMaterial returns also changes a subclass's serialized layout.
    if (AcceptsMaterial())
        transfer.Transfer(m_Material, "m_Material", kMetaFlag800);
    transfer.Transfer(m_IsTrigger, "m_IsTrigger", kMetaFlag800);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask | kToggleMask);
    // The two flags before this are single bools; aligning here lets the fields of a subclass
    // start on an aligned position.
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Collider)
