/*
 * Builds a cloth in the physics scene from a mesh and keeps its kit settings in step with the
 * component's fields. Create releases the old cloth, prepares and cooks the mesh, fills a
 * descriptor from the fields and attaches the listed colliders. The setters store a checked value
 * first and then change the live cloth, or call Create where the kit cannot change the setting in
 * place. NoteTearing watches the vertex count, and once the cloth has torn it keeps the pressure
 * off until the next Create.
 */
#include "Runtime/Physics/Module/InteractiveCloth.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/Rigidbody.h"

using physicskit::ClothDesc;

IMPLEMENT_CLASS(InteractiveCloth)
KYREL_REGISTER_BUILT_CLASS(InteractiveCloth)

InteractiveCloth::InteractiveCloth(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_FixedUpdateNode(this), m_Friction(0.5f), m_Density(1.0f), m_Pressure(0.0f), m_CollisionResponse(0.0f),
      m_TearFactor(0.0f), m_AttachmentTearFactor(0.5f), m_AttachmentResponse(0.2f), m_Torn(false), m_MeshInUse(0),
      m_CreationCount(0)
{
}

InteractiveCloth::~InteractiveCloth()
{
    Release();
}

void InteractiveCloth::ResetFields()
{
    Super::ResetFields();
    // The same defaults as in the constructor. Only the fields change here; a live cloth gets them
    // through the setters that AwakeAfterLoad calls. The attachment list is left alone.
    m_Friction = 0.5f;
    m_Density = 1.0f;
    m_Pressure = 0.0f;
    m_CollisionResponse = 0.0f;
    m_TearFactor = 0.0f;
    m_AttachmentTearFactor = 0.5f;
    m_AttachmentResponse = 0.2f;
}

void InteractiveCloth::AddToManager()
{
    GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, 0);
}

void InteractiveCloth::RemoveFromManager()
{
    GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode);
}

void InteractiveCloth::SetFriction(float value)
{
    StoreChecked(m_Friction, value, true, true);
    // The kit is given the field, not the argument, so it sees the value as StoreChecked left it.
    if (m_KitCloth != nullptr)
        m_KitCloth->setFriction(m_Friction);
}

void InteractiveCloth::SetDensity(float value)
{
    StoreChecked(m_Density, value, false, false);
    // The kit fixes the density when it builds the cloth.
    if (m_KitCloth != nullptr && m_Density != m_KitCloth->getDensity())
        Create();
}

void InteractiveCloth::SetPressure(float value)
{
    StoreChecked(m_Pressure, value, true, false);
    // On a torn cloth a new pressure is only stored; it starts to act after the next Create, which
    // clears m_Torn.
    if (m_KitCloth != nullptr && m_Pressure > 0.0f && !m_Torn)
    {
        m_KitCloth->setPressure(m_Pressure);
        ApplyFlag(physicskit::kClothPressure, true);
    }
    else
    {
        ApplyFlag(physicskit::kClothPressure, false);
    }
}

void InteractiveCloth::SetCollisionResponse(float value)
{
    StoreChecked(m_CollisionResponse, value, true, false);
    // The field may hold more than the kit is given: a stored 2.5 is passed on as 1. At 0 the
    // coefficient is left as it is and the two-way flag is switched off instead.
    if (m_KitCloth != nullptr && m_CollisionResponse > 0.0f)
        m_KitCloth->setCollisionResponseCoefficient(std::min(m_CollisionResponse, 1.0f));
    ApplyFlag(physicskit::kClothCollisionTwoway, m_CollisionResponse > 0.0f);
}

void InteractiveCloth::SetTearFactor(float value)
{
    StoreChecked(m_TearFactor, value, true, false);
    if (m_KitCloth == nullptr)
        return;
    // The live flag is compared, not the previous field value, so only a change between zero and
    // positive re-creates the cloth. Going from 0.5 to 0.8 just passes on a new factor, offset by
    // one: 1.8.
    const bool tearable = (m_KitCloth->getFlags() & physicskit::kClothTearable) != 0;
    // Tearing needs the spare capacity of a re-creation.
    if ((m_TearFactor > 0.0f) != tearable)
        Create();
    else if (m_TearFactor > 0.0f)
        m_KitCloth->setTearFactor(m_TearFactor + 1.0f);
}

void InteractiveCloth::SetAttachmentTearFactor(float value)
{
    StoreChecked(m_AttachmentTearFactor, value, true, false);
    if (m_KitCloth != nullptr && m_AttachmentTearFactor > 0.0f)
        m_KitCloth->setAttachmentTearFactor(m_AttachmentTearFactor + 1.0f);
}

void InteractiveCloth::SetAttachmentResponse(float value)
{
    StoreChecked(m_AttachmentResponse, value, true, true);
    if (m_KitCloth != nullptr)
        m_KitCloth->setAttachmentResponseCoefficient(m_AttachmentResponse);
}

void InteractiveCloth::AwakeAfterLoad(AwakeMode mode)
{
    // Only a changed mesh forces a re-creation at this point; the setters below bring the other
    // fields to the cloth.
    if (m_KitCloth != nullptr && m_Mesh.GetInstanceID() != m_MeshInUse)
        Create();
    // Like the base's, the range checks run on every load, with a kit cloth or not.
    SetFriction(m_Friction);
    SetPressure(m_Pressure);
    SetCollisionResponse(m_CollisionResponse);
    SetAttachmentTearFactor(m_AttachmentTearFactor);
    SetAttachmentResponse(m_AttachmentResponse);
    // This setter and the next may call Create, which reads the fields directly. Coming after the
    // others, they find those five already range-checked.
    SetTearFactor(m_TearFactor);
    SetDensity(m_Density);
    Super::AwakeAfterLoad(mode);
}

void InteractiveCloth::Create()
{
    Release();
    // Remembered so that AwakeAfterLoad can tell when a load has brought in a different mesh.
    m_MeshInUse = m_Mesh.GetInstanceID();
    physicskit::Scene* scene = GetPhysicsScene();
    if (static_cast<Mesh*>(m_Mesh) == nullptr || scene == nullptr)
        return;
    // A new cloth starts whole, so it may hold pressure again.
    m_Torn = false;
    // Tearing adds vertices while the cloth runs, so a tearable cloth gets twice the room: 200
    // vertices for a mesh of 100.
    if (!PrepareMesh(true, false, m_TearFactor > 0.0f ? 2 : 1))
        return;
    ClothDesc desc;
    // The mesh is always cooked tearable, so that tearing can be switched on later.
    FillClothDesc(desc, true);
    if (desc.clothMesh == nullptr)
        return;
    desc.density = m_Density;
    desc.pressure = m_Pressure;
    desc.friction = m_Friction;
    // A factor of 0 means not tearable; the descriptor's own default then stays and the flag below
    // is left out.
    if (m_TearFactor > 0.0f)
        desc.tearFactor = m_TearFactor + 1.0f;
    desc.collisionResponseCoefficient = std::min(m_CollisionResponse, 1.0f);
    desc.attachmentTearFactor = m_AttachmentTearFactor + 1.0f;
    desc.attachmentResponseCoefficient = m_AttachmentResponse;
    if (m_Pressure > 0.0f)
        desc.flags |= physicskit::kClothPressure;
    if (m_CollisionResponse > 0.0f)
        desc.flags |= physicskit::kClothCollisionTwoway;
    if (m_TearFactor > 0.0f)
        desc.flags |= physicskit::kClothTearable;
    m_KitScene = scene;
    m_KitCloth = scene->createCloth(desc);
    WakePhysicsSteps();
    if (m_KitCloth == nullptr)
    {
        // No cloth took over the cooked mesh, so it must be released here or it would leak.
        m_KitScene = nullptr;
        if (physicskit::PhysicsSDK* sdk = GetPhysicsSDK())
            sdk->releaseClothMesh(*desc.clothMesh);
        return;
    }
    ++m_CreationCount;
    for (ClothAttachment& attachment : m_AttachedColliders)
    {
        Collider* collider = attachment.m_Collider;
        // The shape is made on demand, since the collider may not have one yet. An empty entry, or
        // a collider that yields no shape, is skipped and the other attachments still go through.
        physicskit::Shape* shape = collider != nullptr ? collider->EnsureShape() : nullptr;
        if (shape == nullptr)
            continue;
        const uint32_t flags = (attachment.m_TwoWayInteraction ? uint32_t(physicskit::kClothAttachmentTwoway) : 0u) |
                               (attachment.m_Tearable ? uint32_t(physicskit::kClothAttachmentTearable) : 0u);
        m_KitCloth->attachToShape(shape, flags);
        m_WakeUpRequested = true;
    }
}

void InteractiveCloth::NoteTearing()
{
    // The kit reports more vertices than were simulated once tearing has split some: 101 against
    // 100 marks the cloth as torn. Only Create resets the mark.
    if (m_KitVertexCount > m_SimulatedVertexCount)
    {
        // A torn cloth holds no pressure again.
        m_Torn = true;
        ApplyFlag(physicskit::kClothPressure, false);
    }
}

void InteractiveCloth::FixedUpdate()
{
    Super::FixedUpdate();
    NoteTearing();
}

void InteractiveCloth::ProcessSimulatedMesh()
{
    // Checked ahead of the base, so a tear is already noted and the pressure is off when the base
    // handles the mesh.
    NoteTearing();
    Super::ProcessSimulatedMesh();
}

void InteractiveCloth::PauseSimulation()
{
    Super::PauseSimulation();
    // A paused cloth stays in the scene but neither moves nor collides. The two bits are added to
    // the current flags, so pressure or tearing survive the pause; ResumeSimulation clears just
    // these two.
    if (m_KitCloth != nullptr)
        m_KitCloth->setFlags(m_KitCloth->getFlags() | physicskit::kClothStatic | physicskit::kClothDisableCollision);
}

void InteractiveCloth::ResumeSimulation()
{
    Super::ResumeSimulation();
    if (m_KitCloth != nullptr)
        m_KitCloth->setFlags(m_KitCloth->getFlags() & ~uint32_t(physicskit::kClothStatic | physicskit::kClothDisableCollision));
}

template<class TransferFunction>
void InteractiveCloth::Transfer(TransferFunction& transfer)
{
    // Loaded values land in the fields unchecked; AwakeAfterLoad then runs them through the
    // setters.
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Friction, "m_Friction");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_Pressure, "m_Pressure");
    transfer.Transfer(m_CollisionResponse, "m_CollisionResponse");
    transfer.Transfer(m_AttachmentTearFactor, "m_AttachmentTearFactor");
    transfer.Transfer(m_AttachmentResponse, "m_AttachmentResponse");
    transfer.Transfer(m_TearFactor, "m_TearFactor");
    transfer.Transfer(m_AttachedColliders, "m_AttachedColliders");
}

IMPLEMENT_OBJECT_SERIALIZE(InteractiveCloth)
