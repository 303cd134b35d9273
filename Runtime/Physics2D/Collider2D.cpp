/*
 * Keeps a collider's shape instances on the solver body they belong to. FindBodyAndShapeMatrix
 * chooses the nearest usable Rigidbody2D's body, or the ground body, with the matrix into its
 * space; AttachShapes adds shapes there and records them in m_Shapes, which DestroyShapes takes
 * off again. Awake, trigger and transform changes go through RebuildShapes, which destroys before
 * it creates, while a layer change only refilters the existing shapes.
 */
#include "Runtime/Physics2D/Collider2D.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/k2Body.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(Collider2D, &Collider2D::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(Collider2D)

namespace
{
// Awake after a data copy that asks for a rebuild with the contacts kept.
const int kAwakeRebuildingCopy = 16;

void HandleCollider2DTransformChanged(Object* receiver, int, const MessagePayload& payload)
{
    static_cast<Collider2D*>(receiver)->TransformChanged(int(payload.GetInt()));
}

void HandleCollider2DLayersChanged(Object* receiver, int, const MessagePayload&)
{
    static_cast<Collider2D*>(receiver)->LayersChanged();
}

// A Rigidbody2D the collider may attach to: not skipped, on an active GameObject, with a body.
Rigidbody2D* UsableRigidbody(GameObject& gameObject, const Rigidbody2D* skip)
{
    Rigidbody2D* body = static_cast<Rigidbody2D*>(gameObject.FindComponentExact(kClassID_Rigidbody2D));
    if (body == nullptr || body == skip || !gameObject.IsActive() || body->GetBody() == nullptr)
        return nullptr;
    return body;
}

// The rotation by -angle about z as a matrix (no translation).
Matrix4x4f InverseTwist(float angle)
{
    Matrix4x4f twist;
    // A quaternion holds half the angle: for a quarter turn z is about -0.707 and w about 0.707,
    // which turns back by 90 degrees.
    twist.SetTR(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, -std::sin(0.5f * angle), std::cos(0.5f * angle)));
    return twist;
}
} // namespace

// Walks from the object itself towards the root. Inactive or excluded bodies are passed over and
// the walk goes on; unlike UsableRigidbody, this does not ask whether the solver body exists yet.
Rigidbody2D* FindAttachedRigidbody2D(GameObject* gameObject, const Rigidbody2D* excluded)
{
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    for (; transform != nullptr; transform = transform->GetParent())
    {
        GameObject* owner = transform->GetGameObject();
        if (owner == nullptr)
            continue;
        Rigidbody2D* body = static_cast<Rigidbody2D*>(owner->FindComponentExact(kClassID_Rigidbody2D));
        if (body != nullptr && body != excluded && owner->IsActive())
            return body;
    }
    return nullptr;
}

void Collider2D::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleCollider2DTransformChanged, kMessageArgInt);
    RegisterMessageHandler(kClassID, kOnLayersChanged, &HandleCollider2DLayersChanged, kMessageArgNone);
}

Collider2D::Collider2D(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_IsTrigger(false), m_ShapeStatus(kShapesBuilt), m_Shapes(kMemPhysics)
{
}

Collider2D::~Collider2D()
{
    // Destroyed without a deactivation first (objects freed at shut-down): no shape and no
    // contact record may keep pointing at this collider.
    DestroyShapes(false);
    GetCollisionListener2D().ForgetCollider(this);
}

void Collider2D::ResetFields()
{
    Super::ResetFields();
    m_Material = PPtr<PhysicsMaterial2D>();
    m_IsTrigger = false;
}

bool Collider2D::CanBuildShapes() const
{
    const GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

void Collider2D::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (!CanBuildShapes())
        return;
    const int awake = int(mode);
    // Other modes build nothing here. Only the rebuilding copy passes true, so its contacts are
    // marked as rebuilding rather than dropped.
    if (awake == kDefaultAwake || awake == kDidLoadFromSerializedCopy || awake == kAwakeRebuildingCopy)
        RebuildShapes(awake == kAwakeRebuildingCopy, nullptr);
}

void Collider2D::AddToManager()
{
    // AwakeAfterLoad may have built the shapes already; a second set would double them on the
    // body.
    if (m_Shapes.empty())
        CreateShapes(nullptr);
}

void Collider2D::RemoveFromManager()
{
    DestroyShapes(false);
}

void Collider2D::Deactivate(int operation)
{
    Super::Deactivate(operation);
    DestroyShapes(false);
    // Goes further than RemoveFromManager: contact records and ignored pairs naming this collider
    // are dropped along with the shapes.
    GetCollisionListener2D().ForgetCollider(this);
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->ForgetIgnoredPairs(this);
}

// The skip argument names a body that must not be chosen for the new shapes, even when it is the
// nearest one.
void Collider2D::RebuildShapes(bool changed, Rigidbody2D* skip)
{
    if (!CanBuildShapes())
    {
        DestroyShapes(false);
        return;
    }
    // Contacts may be marked as rebuilding only if new shapes follow, so a disabled collider
    // destroys with the plain mark.
    DestroyShapes(changed && GetEnabled());
    if (GetEnabled())
        CreateShapes(skip);
}

void Collider2D::DestroyShapes(bool changed)
{
    // Without a world (the module is gone) the shapes went with it.
    if (!m_Shapes.empty() && GetPhysics2DWorld() != nullptr)
    {
        // The listener gets its mark while the shapes still exist, before RemoveShape takes them
        // off.
        GetCollisionListener2D().MarkCollider(this, changed ? ContactRecord2D::kRebuilding : ContactRecord2D::kNone);
        for (k2ShapeInstance* instance : m_Shapes)
            instance->GetBody()->RemoveShape(instance);
    }
    // Emptied even without a world, because the pointers are worthless then.
    m_Shapes.clear_dealloc();
    m_ShapeStatus = kShapesBuilt;
}

// Needs a game object with a Transform, as neither is checked. The matrix is written on each path,
// and the returned body is the one it is relative to.
k2RigidBody* Collider2D::FindBodyAndShapeMatrix(Rigidbody2D* skip, Matrix4x4f& matrix) const
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject->GetTransform();
    const Matrix4x4f local = transform->GetLocalToWorldMatrix();
    if (Rigidbody2D* own = UsableRigidbody(*gameObject, skip))
    {
        // On the body's own object: the Transform's scale and tilt stay, its translation and
        // twist are the body's.
        Matrix4x4f unplaced = local;
        // Column 3 is the translation. An object scaled by 2 and turned by 90 degrees is left with
        // just the scale, as the body's pose supplies the turn and the position.
        unplaced.Get(0, 3) = unplaced.Get(1, 3) = unplaced.Get(2, 3) = 0.0f;
        MultiplyMatrices4x4(InverseTwist(BodyAngleOfRotation(transform->GetRotation())), unplaced, matrix);
        return own->GetBody();
    }
    for (Transform* parent = transform->GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        GameObject* owner = parent->GetGameObject();
        Rigidbody2D* body = owner != nullptr ? UsableRigidbody(*owner, skip) : nullptr;
        if (body == nullptr)
            continue;
        // Into the ancestor's pose reduced to its position and twist.
        const Vector3f p = parent->GetPosition();
        Matrix4x4f toBody = InverseTwist(BodyAngleOfRotation(parent->GetRotation()));
        // The inverse of a turn followed by a move is the inverse turn with the back-turned
        // position negated, so this must be computed before the translation is filled in. With an
        // untwisted parent at x = 3, a collider at x = 5 ends up at x = 2.
        const Vector3f moved = toBody.MultiplyPoint3(p);
        toBody.Get(0, 3) = -moved.x;
        toBody.Get(1, 3) = -moved.y;
        toBody.Get(2, 3) = -moved.z;
        MultiplyMatrices4x4(toBody, local, matrix);
        return body->GetBody();
    }
    // Without a usable body the shapes keep their world placement on the ground body.
    matrix = local;
    return GetGroundBody();
}

void Collider2D::AttachShapes(k2ShapeInstanceSetup& setup, k2RigidBody* body, const k2Shape* const* shapes, int count)
{
    if (body == nullptr || !CanBuildShapes() || !GetEnabled())
        return;
    // The collider's own material comes first, then the settings' default, then the built-in
    // constants.
    const PhysicsMaterial2D* material = m_Material;
    if (material == nullptr)
        if (const Physics2DSettings* settings = GetPhysics2DSettings())
            material = settings->GetDefaultMaterial();
    setup.friction = material != nullptr ? material->friction : PhysicsMaterial2D::kDefaultFriction;
    setup.restitution = material != nullptr ? material->bounciness : PhysicsMaterial2D::kDefaultBounciness;
    setup.density = 1.0f;
    setup.owner = this;
    setup.sensor = m_IsTrigger;
    // A null array means the setup already carries its shape, and a single instance is added from
    // it.
    if (shapes == nullptr)
    {
        if (k2ShapeInstance* instance = body->AddShape(setup))
            m_Shapes.push_back(instance);
        return;
    }
    m_Shapes.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        setup.shape = shapes[i];
        // A refused shape is left out, so m_Shapes holds no null and may end up shorter than
        // count.
        if (k2ShapeInstance* instance = body->AddShape(setup))
            m_Shapes.push_back(instance);
    }
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    // The sensor flag is read when shapes are attached, so existing ones must be rebuilt to take
    // the new value; passing true keeps the contacts marked as rebuilding.
    if (CanBuildShapes() && GetEnabled())
        RebuildShapes(true, nullptr);
}

Rigidbody2D* Collider2D::GetAttachedRigidbody() const
{
    if (m_Shapes.empty())
        return nullptr;
    // The first shape answers for the rest, since AttachShapes puts a whole batch on one body.
    const k2RigidBody* body = m_Shapes[0]->GetBody();
    // Static bodies answer null before m_Owner is cast.
    if (body == nullptr || body->GetKind() == k2Body_Static)
        return nullptr;
    return static_cast<Rigidbody2D*>(body->m_Owner);
}

bool Collider2D::ContainsPoint(const Vector2f& point) const
{
    if (!CanBuildShapes())
        return false;
    // Each shape is tested under its body's current pose, and one hit is enough; a collider
    // without shapes contains no point.
    for (const k2ShapeInstance* instance : m_Shapes)
        if (instance->GetShape()->ContainsPoint(instance->GetBody()->GetPose(), point))
            return true;
    return false;
}

void Collider2D::TransformChanged(int mask)
{
    const Physics2DManager* manager = GetPhysics2DManager();
    // Nothing to do for a collider outside the manager, or while the 2D manager has transform
    // messages switched off.
    if (!IsAddedToManager() || (manager != nullptr && !manager->GetTransformMessagesEnabled()))
        return;
    bool rebuild = (mask & (kPositionChanged | kRotationChanged | kScaleChanged)) != 0;
    // A change of parent alone matters only if it leads to a different body: moving between two
    // children of the same Rigidbody2D keeps the shapes.
    if (!rebuild && (mask & kParentChanged) != 0)
        rebuild = GetAttachedRigidbody() != FindAttachedRigidbody2D(GetGameObject(), nullptr);
    if (rebuild)
        RebuildShapes(true, nullptr);
}

void Collider2D::LayersChanged()
{
    // Layers affect filtering and not geometry, so the instances stay and are only asked to filter
    // again.
    for (k2ShapeInstance* instance : m_Shapes)
        instance->RequestRefilter();
}

template<class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    // Pads after the single bool so that data following it starts aligned.
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Collider2D)
