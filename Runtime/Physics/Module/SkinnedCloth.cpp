/*
 * Feeds skinned vertices to a kit cloth as constraints and puts the simulated vertices back into
 * the same buffers. SetSkinnedData gathers the vertices through m_VertexRemap and remembers the
 * buffer addresses; WriteSimulationResult fills those buffers later, so they must stay alive
 * between the two calls. LateUpdate turns the root's motion into an acceleration and blends the
 * constraint weight. Create and Release keep the kit cloth and the link with the renderer in step.
 */
#include "Runtime/Physics/Module/SkinnedCloth.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS(SkinnedCloth)
KYREL_REGISTER_BUILT_CLASS(SkinnedCloth)

SkinnedCloth::SkinnedCloth(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_LateUpdateNode(this), m_LinkedRendererID(0), m_ConstraintWeight(0.0f), m_WeightTarget(1.0f), m_WeightBlendTime(0.1f),
      m_ResetPositions(true), m_SkinnedPositions(nullptr), m_SkinnedNormals(nullptr), m_SkinnedTangents(nullptr), m_SkinnedStride(0),
      m_PreviousRootPosition(0, 0, 0), m_PreviousRootMotion(0, 0, 0), m_LastAcceleration(0, 0, 0), m_WorldVelocityScale(0.5f),
      m_WorldAccelerationScale(1.0f)
{
    m_InverseRootRotation.SetIdentity();
}

SkinnedCloth::~SkinnedCloth()
{
    // Inside a destructor this reaches SkinnedCloth's own Release, so the renderer's link back to
    // this object is cleared before the object is gone.
    Release();
}

void SkinnedCloth::ResetFields()
{
    Super::ResetFields();
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
}

void SkinnedCloth::AddToManager()
{
    GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, 0);
}

void SkinnedCloth::RemoveFromManager()
{
    GetLateBehaviourManager().RemoveBehaviour(m_LateUpdateNode);
}

SkinnedMeshRenderer* SkinnedCloth::FindRenderer() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr
               ? static_cast<SkinnedMeshRenderer*>(FindComponentOfType(*gameObject, kClassID_SkinnedMeshRenderer, nullptr))
               : nullptr;
}

Vector3f SkinnedCloth::RootPosition(SkinnedMeshRenderer& renderer) const
{
    Transform* root = renderer.GetRootBoneOrSelf();
    return root != nullptr ? root->GetPosition() : Vector3f(0, 0, 0);
}

void SkinnedCloth::SetRendererLink(bool linked)
{
    if (linked)
    {
        SkinnedMeshRenderer* renderer = FindRenderer();
        m_LinkedRendererID = renderer != nullptr ? renderer->GetInstanceID() : 0;
        if (renderer != nullptr)
            renderer->SetClothAttachment(this);
        return;
    }
    // Unlinking resolves the stored ID instead of searching the game object, so a renderer that no
    // longer exists simply comes back as null.
    PPtr<SkinnedMeshRenderer> link;
    link.SetInstanceID(m_LinkedRendererID);
    SkinnedMeshRenderer* renderer = link;
    // Cleared only while it still points here: a cloth that has attached itself to the renderer
    // since then keeps its link.
    if (renderer != nullptr && renderer->GetClothAttachment() == this)
        renderer->SetClothAttachment(nullptr);
    m_LinkedRendererID = 0;
}

void SkinnedCloth::Release()
{
    Super::Release();
    SetRendererLink(false);
    // With the position pointer null, WriteSimulationResult returns at once instead of writing
    // into buffers of an earlier skinning.
    m_SkinnedPositions = m_SkinnedNormals = m_SkinnedTangents = nullptr;
}

void SkinnedCloth::Create()
{
    Release();
    SkinnedMeshRenderer* renderer = FindRenderer();
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (mesh == nullptr)
        return;
    // Starting from the current root position keeps the first LateUpdate from seeing the distance
    // to an old one as a sudden motion.
    m_PreviousRootPosition = RootPosition(*renderer);
    m_PreviousRootMotion = Vector3f(0, 0, 0);
    SetRendererLink(true);
    m_Mesh = mesh;
    if (!PrepareMesh(false, true, 1))
        return;
    physicskit::ClothDesc desc;
    FillClothDesc(desc, false);
    if (desc.clothMesh == nullptr)
        return;
    desc.flags |= physicskit::kClothDisableCollision;
    physicskit::Scene* scene = AcquireClothScene();
    if (scene != nullptr)
        m_KitCloth = scene->createCloth(desc);
    // The step hooks may have gone idle over an empty scene, and a new cloth needs them running.
    WakePhysicsSteps();
    if (m_KitCloth == nullptr)
    {
        // No cloth took the mesh made for the description, so it is released here.
        if (physicskit::PhysicsSDK* sdk = GetPhysicsSDK())
            sdk->releaseClothMesh(*desc.clothMesh);
    }
    else
    {
        m_KitScene = scene;
    }
    ApplyCoefficients();
    m_SkinnedPositions = m_SkinnedNormals = m_SkinnedTangents = nullptr;
}

void SkinnedCloth::ApplyCoefficients()
{
    const size_t count = m_SimulatedVertexCount;
    // A count that differs from the simulated vertices is corrected even without a kit cloth;
    // added entries get the struct's defaults, such as a maxDistance of 0.05.
    if (m_Coefficients.size() != count)
        m_Coefficients.resize(count, ClothConstrainCoefficients());
    if (m_KitCloth == nullptr || count == 0)
        return;
    static_assert(sizeof(ClothConstrainCoefficients) == sizeof(physicskit::ClothConstrainCoefficients), "16-byte records");
    if (m_ConstraintWeight == 1.0f)
    {
        m_KitCloth->setConstrainCoefficients(reinterpret_cast<const physicskit::ClothConstrainCoefficients*>(m_Coefficients.data()), 16);
        return;
    }
    DynamicArray<physicskit::ClothConstrainCoefficients> scaled(kMemTempAlloc);
    scaled.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        const ClothConstrainCoefficients& c = m_Coefficients[i];
        // Only the distance follows the weight: at weight 0.5 a maxDistance of 0.05 becomes 0.025,
        // and at 0 the vertex has no room to leave its skin.
        scaled[i] = {c.maxDistance * m_ConstraintWeight, c.maxDistanceBias, c.collisionSphereRadius, c.collisionSphereDistance};
    }
    m_KitCloth->setConstrainCoefficients(scaled.data(), 16);
}

void SkinnedCloth::SetSkinnedData(void* positions, void* normals, void* tangents, int stride)
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr || positions == nullptr)
        return;
    Mesh* mesh = renderer->GetMesh();
    // The remap belongs to one mesh and one vertex count; when either has changed, the cloth is
    // rebuilt before the remap indexes the new buffers.
    if (mesh != static_cast<Mesh*>(m_Mesh) || (mesh != nullptr && mesh->GetVertexCount() != m_VertexRemap.size()))
        Create();
    if (mesh == nullptr || m_VertexRemap.empty())
        return;
    Transform* root = renderer->GetRootBoneOrSelf();
    // The conjugate of a unit quaternion is its inverse, so this matrix takes directions out of
    // the root's rotation. WriteSimulationResult uses it, which ties its result to the latest call
    // here.
    QuaternionToMatrix3x3(Conjugate(root != nullptr ? root->GetRotation() : Quaternionf(0, 0, 0, 1)), m_InverseRootRotation);
    const uint8_t* p = static_cast<const uint8_t*>(positions);
    const uint8_t* n = static_cast<const uint8_t*>(normals);
    for (size_t i = 0; i < m_VertexRemap.size(); ++i)
    {
        const uint32_t to = m_VertexRemap[i];
        if (to >= m_SimulatedPositions.size())
            continue;
        // Copies three floats; at a stride of 32, vertex 3 is read from byte 96. Where several
        // mesh vertices map to one simulated vertex, the last one copied wins.
        std::memcpy(&m_SimulatedPositions[to], p + i * size_t(stride), 12);
        if (n != nullptr)
            std::memcpy(&m_SimulatedNormals[to], n + i * size_t(stride), 12);
    }
    if (m_KitCloth != nullptr)
    {
        if (m_ResetPositions)
        {
            // The first data after construction or enabling places the cloth on the skin outright;
            // later calls move only the constraints.
            m_ResetPositions = false;
            m_KitCloth->setPositions(m_SimulatedPositions.data(), 12);
        }
        m_KitCloth->setConstrainPositions(m_SimulatedPositions.data(), 12);
        if (n != nullptr)
            m_KitCloth->setConstrainNormals(m_SimulatedNormals.data(), 12);
        else
            m_KitCloth->setConstrainNormals(nullptr, 0);
    }
    m_SkinnedPositions = static_cast<uint8_t*>(positions);
    m_SkinnedNormals = static_cast<uint8_t*>(normals);
    m_SkinnedTangents = static_cast<uint8_t*>(tangents);
    m_SkinnedStride = stride;
}

void SkinnedCloth::WriteSimulationResult()
{
    if (m_SkinnedPositions == nullptr)
        return;
    const uint32_t count = std::min<uint32_t>(m_SimulatedVertexCount, uint32_t(m_SimulatedPositions.size()));
    for (uint32_t i = 0; i < count; ++i)
    {
        // Rotated in place, so running this twice on the same simulated data would turn it twice.
        m_SimulatedPositions[i] = m_InverseRootRotation.MultiplyVector3(m_SimulatedPositions[i]);
        m_SimulatedNormals[i] = m_InverseRootRotation.MultiplyVector3(m_SimulatedNormals[i]);
    }
    const size_t stride = size_t(m_SkinnedStride);
    for (size_t i = 0; i < m_VertexRemap.size(); ++i)
    {
        const uint32_t from = m_VertexRemap[i];
        if (from >= count)
            continue;
        // Mesh vertices that share a simulated vertex all receive the same result, so seams stay
        // closed.
        std::memcpy(m_SkinnedPositions + i * stride, &m_SimulatedPositions[from], 12);
        if (m_SkinnedNormals != nullptr)
            std::memcpy(m_SkinnedNormals + i * stride, &m_SimulatedNormals[from], 12);
        if (m_SkinnedTangents != nullptr)
        {
            Vector3f t;
            // Tangents are not simulated: the skinned ones are only rotated, and bytes after the
            // first 12 are left as they were.
            std::memcpy(&t, m_SkinnedTangents + i * stride, 12);
            t = m_InverseRootRotation.MultiplyVector3(t);
            std::memcpy(m_SkinnedTangents + i * stride, &t, 12);
        }
    }
}

void SkinnedCloth::LateUpdate()
{
    const PhysicsTimeValues times = GetPhysicsTimeValues();
    const float f = times.inverseDeltaTime;
    const float delta = f > 0.0f ? 1.0f / f : 0.0f;
    if (m_KitCloth != nullptr)
    {
        Vector3f a = DrawAcceleration();
        SkinnedMeshRenderer* renderer = FindRenderer();
        const Vector3f p = renderer != nullptr ? RootPosition(*renderer) : m_PreviousRootPosition;
        // This is the root's velocity negated, so the cloth is pushed against the motion. Moving
        // 0.1 along x at f = 50 gives u.x = -5; with the default scales and no earlier motion, the
        // next two lines add -12.5 and -250. At a steady speed the second term vanishes. When f is
        // 0 both are zero.
        const Vector3f u = (m_PreviousRootPosition - p) * f;
        const float s = Magnitude(u);
        a += u * s * m_WorldVelocityScale;
        a -= (m_PreviousRootMotion - u) * f * m_WorldAccelerationScale;
        m_PreviousRootPosition = p;
        m_PreviousRootMotion = u;
        m_LastAcceleration = a;
        m_KitCloth->setExternalAcceleration(ClothKitVec(a));
    }
    // Exact comparison is enough because the min and max below land on the target itself.
    if (m_ConstraintWeight == m_WeightTarget)
        return;
    // Jumps straight to the target, since the branches below divide by the blend time.
    if (m_WeightBlendTime == 0.0f)
        m_ConstraintWeight = m_WeightTarget;
    else if (m_ConstraintWeight > m_WeightTarget)
        m_ConstraintWeight = std::max(m_WeightTarget, m_ConstraintWeight - delta / m_WeightBlendTime);
    else
        m_ConstraintWeight = std::min(m_WeightTarget, m_ConstraintWeight + delta / m_WeightBlendTime);
    ApplyCoefficients();
}

void SkinnedCloth::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    Super::SetEnabled(enabled);
    if (enabled)
    {
        // Enabling starts with the cloth held to its skin and loosens it: with a blend time of 0.1
        // and frames of 0.02 the weight grows by 0.2 each, about five frames to reach 1.
        m_ConstraintWeight = 0.0f;
        m_WeightTarget = 1.0f;
        m_WeightBlendTime = 0.1f;
        m_ResetPositions = true;
        SetRendererLink(true);
        // The root may have moved while the cloth was disabled; that distance must not turn into
        // an acceleration.
        if (SkinnedMeshRenderer* renderer = FindRenderer())
            m_PreviousRootPosition = RootPosition(*renderer);
        m_PreviousRootMotion = Vector3f(0, 0, 0);
    }
    else
    {
        SetRendererLink(false);
    }
}

template<class TransferFunction>
void SkinnedCloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    // The weight and its blend are run-time state and are not transferred.
    transfer.Transfer(m_Coefficients, "m_Coefficients", 1);
}

IMPLEMENT_OBJECT_SERIALIZE(SkinnedCloth)
