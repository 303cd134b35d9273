/*
 * Moves a capsule through the physics scene on request and keeps the component, its kit controller
 * and the Transform in agreement. The module-wide manager must exist before BuildShape can make a
 * controller. Move sweeps that controller while the shared hit report collects the touched shapes;
 * only afterwards are the hits sent to scripts and the result written to the Transform. Since
 * those scripts may release or rebuild the controller, Move checks it after each message.
 * Transform changes from elsewhere arrive through HandleTransformChange, and animator moves
 * through ApplyAnimatorMove, which works gravity in and calls Move.
 */
#include "Runtime/Physics/Module/CharacterController.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/TalvexRuntime.h"

using physicskit::CapsuleControllerDesc;
using physicskit::Controller;
using physicskit::ControllerManager;
using physicskit::ControllerShapeHit;
using physicskit::ControllersHit;
using physicskit::ExtendedVec3;
using physicskit::Scene;
using physicskit::Vec3;

IMPLEMENT_CLASS_WITH_CALLBACKS(CharacterController, &CharacterController::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(CharacterController)

namespace
{
// Floor for the world sizes, so a zero scale still gives the kit a positive radius and height.
const float kControllerMinimumSize = 1e-5f;
// Bits tested in the mask of HandleTransformChange: a mask of 9 has both, so it resizes and then
// repositions.
const int kControllerPositionBit = 1;
const int kControllerScaleBit = 8;

// Serves the controller manager from the system heap.
class ControllerManagerAllocator : public physicskit::UserAllocator
{
public:
    void* mallocDebug(size_t size, const char*, int) override { return malloc(size); }
    // The std:: prefix matters: a bare malloc, as in mallocDebug, finds this member, so here it
    // would call itself without end.
    void* malloc(size_t size) override { return std::malloc(size); }
    void* realloc(void* memory, size_t size) override { return std::realloc(memory, size); }
    void free(void* memory) override { std::free(memory); }
};

// Records the shapes a move touches for the controllers whose objects handle the message.
class ControllerHitReport : public physicskit::UserControllerHitReport
{
public:
    std::vector<ControllerHit> hits;

    int onShapeHit(const ControllerShapeHit& hit) override
    {
        // BuildShape stored the component in the controller's userData.
        CharacterController* owner = static_cast<CharacterController*>(hit.controller->getUserData());
        GameObject* gameObject = owner != nullptr ? owner->GetGameObject() : nullptr;
        // Dropping the hit here spares Move a managed record and a message that no component
        // handles.
        if (gameObject == nullptr || !gameObject->WillHandleMessage(kOnControllerColliderHit))
            return physicskit::kControllerActionNone;
        hits.push_back(ControllerHit{static_cast<Collider*>(hit.shape->userData),
                                     Vector3f(float(hit.worldPos.x), float(hit.worldPos.y), float(hit.worldPos.z)),
                                     Vector3f(hit.worldNormal.x, hit.worldNormal.y, hit.worldNormal.z),
                                     Vector3f(hit.dir.x, hit.dir.y, hit.dir.z), hit.length});
        return physicskit::kControllerActionNone;
    }
    int onControllerHit(const ControllersHit&) override { return physicskit::kControllerActionNone; }
};

// Keeps the allocator at a fixed address for as long as the manager made with it exists.
struct ControllerManagerHolder
{
    ControllerManagerAllocator allocator;
    ControllerManager* manager = nullptr;
};

ControllerManagerHolder* s_ControllerManagerHolder = nullptr;
ControllerHitReport s_ControllerHitReport;

// The payload carries the record's address as an integer, and ApplyAnimatorMove sets handled
// through it. The receiver's cast relies on InitializeClass registering this handler under this
// class's ID.
void HandleControllerAnimatorMove(Object* receiver, int, const MessagePayload& payload)
{
    if (payload.data != 0)
        static_cast<CharacterController*>(receiver)->ApplyAnimatorMove(*reinterpret_cast<RootMotionData*>(payload.data));
}

Vector3f ControllerLossyScale(const Collider& collider)
{
    GameObject* gameObject = collider.GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
}

// The groups a controller on the layer collides with: the layer collision matrix's row.
uint32_t ControllerActiveGroups(int layer)
{
    Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return 0xFFFFFFFFu;
    // Bit n stands for layer n: a layer that collides only with 0 and 3 gives 1 | 8 = 9.
    uint32_t groups = 0;
    for (int other = 0; other < 32; ++other)
        if (scene->getGroupCollisionFlag(uint16_t(layer), uint16_t(other)))
            groups |= 1u << other;
    return groups;
}

// The managed record a script's "OnControllerColliderHit" receives.
ScriptingObjectPtr MakeScriptControllerHit(CharacterController& controller, const ControllerHit& hit)
{
    // On null, here or after a failed allocation, Move still sends the message, with a null
    // object.
    if (!TalvexIsInitialized())
        return nullptr;
    KyrelEngine::ControllerColliderHit* managed =
        TalvexNew<KyrelEngine::ControllerColliderHit>(TalvexClassOf<KyrelEngine::ControllerColliderHit>());
    if (managed == nullptr)
        return nullptr;
    managed->m_Controller = ObjectToScriptingObject(&controller);
    managed->m_Collider = ObjectToScriptingObject(hit.collider);
    managed->m_Point = KyrelEngine::Vector3{hit.point.x, hit.point.y, hit.point.z};
    managed->m_Normal = KyrelEngine::Vector3{hit.normal.x, hit.normal.y, hit.normal.z};
    managed->m_MoveDirection = KyrelEngine::Vector3{hit.moveDirection.x, hit.moveDirection.y, hit.moveDirection.z};
    managed->m_MoveLength = hit.moveLength;
    managed->m_Push = 0;
    return managed;
}
} // namespace

// 45 degrees is about 0.785 radians and gives 0.707; 120 degrees has the cosine -0.5 and is raised
// to 0.
float ControllerSlopeLimitCosine(float degrees)
{
    return std::max(std::cos(degrees / 360.0f * 2.0f * 3.1415927f), 0.0f);
}

// Does nothing on a repeated call or before the SDK exists, so the SDK has to be made first.
void CreateControllerManager()
{
    if (s_ControllerManagerHolder != nullptr || GetPhysicsSDK() == nullptr)
        return;
    s_ControllerManagerHolder = new ControllerManagerHolder();
    s_ControllerManagerHolder->manager = physicskit::CreateControllerManager(&s_ControllerManagerHolder->allocator);
}

void DestroyControllerManager()
{
    if (s_ControllerManagerHolder == nullptr)
        return;
    // The manager goes first, because the allocator it was made with lives in the holder deleted
    // next.
    if (s_ControllerManagerHolder->manager != nullptr)
        physicskit::ReleaseControllerManager(*s_ControllerManagerHolder->manager);
    delete s_ControllerManagerHolder;
    s_ControllerManagerHolder = nullptr;
    // Pending hits hold raw collider pointers, which would otherwise carry over to a later start.
    s_ControllerHitReport.hits.clear();
}

ControllerManager* GetControllerManager()
{
    return s_ControllerManagerHolder != nullptr ? s_ControllerManagerHolder->manager : nullptr;
}

const std::vector<ControllerHit>& GetPendingControllerHits()
{
    return s_ControllerHitReport.hits;
}

CharacterController::CharacterController(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Height(2.0f), m_Radius(0.3f), m_SlopeLimit(45.0f), m_StepOffset(0.3f), m_SkinWidth(0.08f),
      m_MinMoveDistance(0.0f), m_Center(0.0f, 0.0f, 0.0f), m_Controller(nullptr), m_DetectCollisions(true),
      m_IgnoreTransformChange(false), m_FallingSpeed(0.0f), m_Velocity(0.0f, 0.0f, 0.0f), m_CollisionFlags(0)
{
}

CharacterController::~CharacterController()
{
    CharacterController::ReleaseShape();
}

void CharacterController::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnAnimatorMoveBuiltin, &HandleControllerAnimatorMove, kMessageArgRootMotion);
}

// Uses the same values as the constructor, so the two must change together. The fields are set
// directly, so a live controller is not resized here.
void CharacterController::ResetFields()
{
    Super::ResetFields();
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_SkinWidth = 0.08f;
    m_MinMoveDistance = 0.0f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void CharacterController::ResetWithDefaults()
{
    Super::ResetWithDefaults();
    AABB bounds;
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && GetColliderLocalBounds(*gameObject, bounds))
    {
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        // Measures the reach from the object's origin, not the box size: centre (0, 0.5, 0) with
        // extent (0.4, 1, 0.3) gives radius 0.4 and height (0.5 + 1) * 2 = 3.
        SetRadius(std::max(c.x + e.x, c.z + e.z));
        SetHeight((c.y + e.y) * 2.0f);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
    }
}

// The larger horizontal scale wins, sign ignored: radius 0.3 under scale (2, 1, -3) gives 0.3 * 3
// = 0.9.
float CharacterController::GetWorldRadius() const
{
    const Vector3f s = ControllerLossyScale(*this);
    return std::max(m_Radius * std::max(std::fabs(s.x), std::fabs(s.z)), kControllerMinimumSize);
}

float CharacterController::GetWorldCylinderHeight() const
{
    const Vector3f s = ControllerLossyScale(*this);
    const float height = std::max(std::fabs(m_Height * s.y), kControllerMinimumSize);
    return std::max(height - 2.0f * m_Radius * std::max(std::fabs(s.x), std::fabs(s.z)), kControllerMinimumSize);
}

void CharacterController::AwakeAfterLoad(AwakeMode mode)
{
    // The controller is always made anew on load; the base then releases it when disabled.
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive())
        BuildShape();
    // Cleared before the base class's awake, which therefore starts from a non-trigger.
    m_IsTrigger = false;
    Super::AwakeAfterLoad(mode);
}

void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        ErrorStringObject("A Character Controller cannot be a trigger.", GetInstanceID());
    m_IsTrigger = false;
}

AABB CharacterController::GetBounds() const
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (m_Controller == nullptr || transform == nullptr)
        return Super::GetBounds();
    const Vector3f centre = transform->TransformPoint(m_Center);
    const float r = GetWorldRadius();
    const float h = GetWorldCylinderHeight();
    // Half the cylinder plus one cap: the defaults at scale 1 reach 1.4 / 2 + 0.3 = 1 up and down.
    return AABB(centre, Vector3f(r, h * 0.5f + r, r));
}

void CharacterController::BuildShape()
{
    ControllerManager* manager = GetControllerManager();
    Scene* scene = GetPhysicsScene();
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // This exit comes before ReleaseShape, so a missing prerequisite leaves an existing controller
    // in place.
    if (GetPhysicsSDK() == nullptr || manager == nullptr || scene == nullptr || transform == nullptr)
        return;
    const Vector3f position = transform->TransformPoint(m_Center);
    CapsuleControllerDesc desc;
    desc.position = ExtendedVec3{double(position.x), double(position.y), double(position.z)};
    desc.upDirection = 1;
    // This class passes the slope limit, skin width and step offset to the kit only here; their
    // setters change just the field, so a live controller keeps the old values until it is
    // rebuilt.
    desc.slopeLimit = ControllerSlopeLimitCosine(m_SlopeLimit);
    desc.skinWidth = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.callback = &s_ControllerHitReport;
    desc.interactionFlag = 2;
    desc.userData = this;
    desc.radius = GetWorldRadius();
    desc.height = GetWorldCylinderHeight();
    desc.climbingMode = 1;

    // Frees the previous controller so that the component owns at most one, and clears m_Shape,
    // which stays null if creation fails.
    ReleaseShape();
    m_Controller = manager->createController(scene, desc);
    WakePhysicsSteps();
    if (m_Controller == nullptr)
    {
        ErrorStringObject(kColliderIllegalParametersError, GetInstanceID());
        return;
    }
    physicskit::Actor* actor = m_Controller->getActor();
    m_Shape = actor->getNbShapes() > 0 ? actor->getShapes()[0] : nullptr;
    if (m_Shape != nullptr)
    {
        // Hit reports lead from the shape back to this collider, and the layer becomes the
        // collision group that ControllerActiveGroups asks about.
        m_Shape->userData = this;
        m_Shape->setGroup(uint16_t(gameObject->GetLayer()));
    }
    m_Controller->setCollision(m_DetectCollisions);
}

void CharacterController::ReleaseShape()
{
    if (m_Controller != nullptr)
    {
        // The member is cleared first, so code reached during the release finds no controller.
        Controller* controller = m_Controller;
        m_Controller = nullptr;
        if (ControllerManager* manager = GetControllerManager())
            manager->releaseController(*controller);
    }
    m_Shape = nullptr;
}

void CharacterController::ApplyWorldSize()
{
    if (m_Controller == nullptr)
        return;
    // Both sizes are sent even if one changed, because the cylinder depends on the radius: going
    // from 0.3 to 0.5 at height 2 shortens it from 1.4 to 1.
    m_Controller->setRadius(GetWorldRadius());
    m_Controller->setHeight(GetWorldCylinderHeight());
}

void CharacterController::ApplyScale()
{
    ApplyWorldSize();
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ApplyWorldSize();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ApplyWorldSize();
}

void CharacterController::HandleTransformChange(int mask)
{
    // The flag is set while Move writes the Transform; reacting then would set the position again
    // and clear the falling speed.
    if (m_Controller == nullptr || m_IgnoreTransformChange)
        return;
    if ((mask & kControllerScaleBit) != 0)
        ApplyWorldSize();
    if ((mask & kControllerPositionBit) != 0)
    {
        GameObject* gameObject = GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (transform == nullptr)
            return;
        const Vector3f position = transform->TransformPoint(m_Center);
        m_Controller->setPosition(ExtendedVec3{double(position.x), double(position.y), double(position.z)});
        // A position set from outside starts afresh, without the speed gathered in an earlier
        // fall.
        m_FallingSpeed = 0.0f;
    }
}

int CharacterController::Move(const Vector3f& displacement)
{
    if (m_Controller == nullptr)
        return 0;
    GameObject* gameObject = GetGameObject();
    Controller* controller = m_Controller;
    // Taken as a copy, because the move below changes the controller's position.
    const ExtendedVec3 before = m_Controller->getPosition();
    m_Controller->reportSceneChanged();
    uint32_t flags = 0;
    const uint32_t groups = ControllerActiveGroups(gameObject != nullptr ? int(gameObject->GetLayer()) : 0);
    m_Controller->move(Vec3{displacement.x, displacement.y, displacement.z}, groups, m_MinMoveDistance, flags, 1.0f);

    // Scripts run from here on: no immediate destruction, and each message may end the move.
    const bool wasForbidden = IsImmediateDestroyForbidden();
    // Both exits restore the earlier setting instead of clearing it, so a Move nested in a message
    // does not lift the outer one's ban.
    SetImmediateDestroyForbidden(true);
    std::vector<ControllerHit> hits;
    // Swapping empties the shared report, so a Move started by a script collects its own hits
    // without disturbing this loop.
    hits.swap(s_ControllerHitReport.hits);
    for (const ControllerHit& hit : hits)
    {
        if (gameObject == nullptr)
            break;
        gameObject->SendMessageToComponents(kOnControllerColliderHit, MessagePayload::ScriptObject(MakeScriptControllerHit(*this, hit)));
        if (m_Controller != controller)
        {
            // The flags are still returned, but the velocity, the stored flags and the Transform
            // are left alone, as the swept controller is no longer this component's.
            SetImmediateDestroyForbidden(wasForbidden);
            return int(flags);
        }
    }
    SetImmediateDestroyForbidden(wasForbidden);

    m_CollisionFlags = int(flags);
    // Touching ground ends the fall; otherwise ApplyAnimatorMove would keep adding gravity to the
    // old speed.
    if ((flags & physicskit::kControllerCollisionDown) != 0 && m_FallingSpeed < 0.0f)
        m_FallingSpeed = 0.0f;
    const ExtendedVec3& after = m_Controller->getFilteredPosition();
    const float inverseDelta = GetPhysicsTimeValues().inverseDeltaTime;
    // Based on the distance covered, not the one requested: 0.1 units with an inverse step of 50
    // gives 5 units per second.
    m_Velocity = Vector3f(float(after.x) - float(before.x), float(after.y) - float(before.y), float(after.z) - float(before.z)) * inverseDelta;

    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform != nullptr)
    {
        m_IgnoreTransformChange = true;
        // Brings m_Center, not the object's origin, to the capsule's position, undoing the
        // TransformPoint used in BuildShape.
        transform->AlignLocalPointToWorld(m_Center, Vector3f(float(after.x), float(after.y), float(after.z)));
        m_IgnoreTransformChange = false;
    }
    return int(flags);
}

void CharacterController::ApplyAnimatorMove(RootMotionData& rootMotion)
{
    // Returning with handled untouched leaves the move to the animator.
    if (!m_Enabled)
        return;
    const float inverseDelta = GetPhysicsTimeValues().inverseDeltaTime;
    const float dt = inverseDelta > 0.0f ? 1.0f / inverseDelta : 0.0f;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    const float gravityY = manager != nullptr ? manager->GetGravity().y : -9.81f;
    // Speed first, then distance: from rest, a step of 0.02 at -9.81 gives a speed of -0.1962 and,
    // at full weight, a drop of about 0.0039.
    m_FallingSpeed += dt * gravityY;
    const float weight = std::min(std::max(rootMotion.gravityWeight, 0.0f), 1.0f);
    const Vector3f delta = rootMotion.deltaPosition;
    // The weight blends only the vertical part: at 0.25, a fall of -0.04 and an animator rise of
    // 0.2 give -0.01 + 0.15 = 0.14.
    Move(Vector3f(delta.x, dt * m_FallingSpeed * weight + delta.y * (1.0f - weight), delta.z));
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->GetTransform() != nullptr)
        gameObject->GetTransform()->SetRotation(rootMotion.targetRotation);
    rootMotion.handled = true;
}

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    // The collider block is not part of this class's form.
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    // Velocity, falling speed and collision flags are runtime state and are not transferred.
    transfer.Transfer(m_Height, "m_Height", kMetaFlag800);
    transfer.Transfer(m_Radius, "m_Radius", kMetaFlag800);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", kMetaFlag800);
    transfer.Transfer(m_StepOffset, "m_StepOffset", kMetaFlag800);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", kMetaFlag800);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    TransferVectorField(transfer, "m_Center", m_Center);
}

IMPLEMENT_OBJECT_SERIALIZE(CharacterController)
