/*
 * Turns a Mesh into the buffers a physicskit cloth simulates and keeps that cloth in step with the
 * component's parameters and enabled state. PrepareMesh has to run first; FillClothDesc then cooks
 * its result and gives the kit pointers into the same buffers, and ProcessSimulatedMesh later
 * folds the kit's output, torn vertices included, into the render data. Parameter setters update
 * the field, push to a live kit cloth and leave a wake-up request that FixedUpdate consumes.
 * Pausing records that the engine itself put the cloth to sleep, so resuming wakes only such a
 * cloth.
 */
#include "Runtime/Physics/Module/Cloth.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Module/CollisionMeshCooking.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Transform/Transform.h"

using physicskit::ClothDesc;
using physicskit::ClothMesh;
using physicskit::ClothMeshDesc;
using physicskit::MeshData;

IMPLEMENT_CLASS_WITH_CALLBACKS(Cloth, &Cloth::InitializeClass, &Cloth::CleanupClass, nullptr)
KYREL_REGISTER_BUILT_CLASS(Cloth)

const char* const kClothValueMustBeGreaterThanZero = "value must be greater than 0";
const char* const kClothValueMustBeAtLeastZero = "value must be greater than or equal to 0";
const char* const kClothValueMustBeAtMostOne = "value must be smaller than or equal to 1";
const char* const kClothRequiresNormals = "Cloth simulation requires normals!";
const char* const kClothFailedCooking = "Failed cooking cloth";

namespace
{
// The wake counter the engine hands the kit: 20 steps of 0.02 s, as a float product.
const float kClothWakeCounter = 20.0f * 0.02f;

// One state serves every cloth, so each draw shifts the sequence the next cloth sees. Repeatable
// accelerations therefore also depend on the order in which cloths are updated.
uint32_t s_RandomWords[4];
} // namespace

// Each word is derived from the one before with unsigned arithmetic that wraps at 32 bits: the
// first is 1, the second 1 * 1812433253 + 1 = 1812433254.
void ClothRandom::Reset()
{
    s_RandomWords[0] = 1;
    for (int i = 1; i < 4; ++i)
        s_RandomWords[i] = s_RandomWords[i - 1] * 1812433253u + 1u;
}

// The oldest word is mixed into t before the other three move down over it, and the new word
// enters at the end. Right after Reset s[0] is 1, so t = 1 ^ 2048 = 2049 and t >> 8 = 8.
uint32_t ClothRandom::NextWord()
{
    uint32_t* s = s_RandomWords;
    const uint32_t t = s[0] ^ (s[0] << 11);
    s[0] = s[1];
    s[1] = s[2];
    s[2] = s[3];
    s[3] = s[3] ^ (s[3] >> 19) ^ t ^ (t >> 8);
    return s[3];
}

// Keeps the low 23 bits and divides by 2^23, which a float holds exactly, so rounding cannot
// produce 1. Masked bits of 0x400000 give 0.5; the largest result is 8388607/8388608.
float ClothRandom::NextFloat()
{
    return float(NextWord() & 0x7FFFFFu) * (1.0f / 8388608.0f);
}

// out is really a pointer despite its array form, so the size has to come from s_RandomWords. The
// caller provides room for four words.
void ClothRandom::GetState(uint32_t out[4])
{
    std::memcpy(out, s_RandomWords, sizeof(s_RandomWords));
}

namespace
{
// Set at program start.
struct ClothRandomStart
{
    // Static storage starts as zeros, and from an all-zero state NextWord would return 0 forever.
    // Seeding here covers draws made before the first level load.
    ClothRandomStart() { ClothRandom::Reset(); }
} s_ClothRandomStart;
} // namespace

void Cloth::InitializeClass()
{
    GetGlobalCallbacks().levelLoaded.Register(&ClothRandom::Reset);
}

// Has to pass the same function pointer that InitializeClass registered.
void Cloth::CleanupClass()
{
    GetGlobalCallbacks().levelLoaded.Unregister(&ClothRandom::Reset);
}

// The active pointers start at the simulated arrays, so the GetActive accessors can dereference
// them before PrepareMesh has run. They point into this very object.
Cloth::Cloth(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_BendingStiffness(0.0f), m_StretchingStiffness(1.0f), m_Damping(0.0f), m_Thickness(0.2f),
      m_UseGravity(true), m_SelfCollision(false), m_ExternalAcceleration(0, 0, 0), m_RandomAcceleration(0, 0, 0),
      m_KitCloth(nullptr), m_KitScene(nullptr), m_SuspendCount(0), m_SleptByEngine(false), m_WakeUpRequested(false),
      m_SimulatedVertexCount(0), m_KitVertexCount(0), m_RenderVertexCount(0), m_SimulatedIndexCount(0), m_KitIndexCount(0),
      m_RenderIndexCount(0), m_KitParentIndexCount(0), m_ActivePositions(&m_SimulatedPositions),
      m_ActiveNormals(&m_SimulatedNormals), m_ActiveIndices(&m_SimulatedIndices)
{
}

Cloth::~Cloth()
{
    // The subclasses release in their own destructors (Release is virtual); this catches the rest.
    Cloth::Release();
}

// Repeats the constructor's defaults. The fields are written directly, so a live kit cloth does
// not see them until the setters run again, as they do in AwakeAfterLoad.
void Cloth::ResetFields()
{
    Super::ResetFields();
    m_BendingStiffness = 0.0f;
    m_StretchingStiffness = 1.0f;
    m_Damping = 0.0f;
    m_Thickness = 0.2f;
    m_UseGravity = true;
    m_SelfCollision = false;
    m_ExternalAcceleration = Vector3f(0, 0, 0);
    m_RandomAcceleration = Vector3f(0, 0, 0);
}

bool Cloth::StoreChecked(float& field, float value, bool zeroAllowed, bool capAtOne)
{
    // The lower bound is tested first. Positive infinity becomes 1 where the cap applies, but for
    // an uncapped value such as thickness it falls through to the finite check and becomes 0.
    if (zeroAllowed ? value < 0.0f : value <= 0.0f)
    {
        ErrorString(zeroAllowed ? kClothValueMustBeAtLeastZero : kClothValueMustBeGreaterThanZero);
        value = 0.0f;
    }
    else if (capAtOne && value > 1.0f)
    {
        ErrorString(kClothValueMustBeAtMostOne);
        value = 1.0f;
    }
    else if (!std::isfinite(value))
    {
        // A NaN passes both comparisons: it would poison the kit.
        ErrorString(kClothValueMustBeAtLeastZero);
        value = 0.0f;
    }
    // Compares after clamping, so a rejected value can still count as unchanged: with damping at
    // 1, setting 3 reports an error, stores 1 again and requests no wake-up.
    const bool changed = field != value;
    field = value;
    if (changed)
        m_WakeUpRequested = true;
    return changed;
}

// Reads the current flags and alters one bit, so the others survive. Without a kit cloth nothing
// is lost, because FillClothDesc derives the same flags from the fields at creation.
void Cloth::ApplyFlag(uint32_t flag, bool on)
{
    if (m_KitCloth == nullptr)
        return;
    const uint32_t flags = m_KitCloth->getFlags();
    m_KitCloth->setFlags(on ? flags | flag : flags & ~flag);
}

// One value drives both the cloth thickness and the self-collision thickness. It is pushed even
// when unchanged.
void Cloth::SetThickness(float value)
{
    StoreChecked(m_Thickness, value, false, false);
    if (m_KitCloth != nullptr)
    {
        m_KitCloth->setThickness(m_Thickness);
        m_KitCloth->setSelfCollisionThickness(m_Thickness);
    }
}

// Zero is expressed by clearing the flag, not by sending a stiffness of 0. Going from 0.5 to 0
// leaves 0.5 in the kit with bending switched off.
void Cloth::SetBendingStiffness(float value)
{
    StoreChecked(m_BendingStiffness, value, true, true);
    if (m_KitCloth != nullptr && m_BendingStiffness > 0.0f)
        m_KitCloth->setBendingStiffness(m_BendingStiffness);
    ApplyFlag(physicskit::kClothBending, m_BendingStiffness > 0.0f);
}

// There is no flag for stretching, so the checked value is passed on in every case.
void Cloth::SetStretchingStiffness(float value)
{
    StoreChecked(m_StretchingStiffness, value, false, true);
    if (m_KitCloth != nullptr)
        m_KitCloth->setStretchingStiffness(m_StretchingStiffness);
}

// Follows the bending pattern: a zero only clears the damping flag, and the coefficient is sent
// before the flag is turned on.
void Cloth::SetDamping(float value)
{
    StoreChecked(m_Damping, value, true, true);
    if (m_KitCloth != nullptr && m_Damping > 0.0f)
        m_KitCloth->setDampingCoefficient(m_Damping);
    ApplyFlag(physicskit::kClothDamping, m_Damping > 0.0f);
}

void Cloth::SetUseGravity(bool value)
{
    // Has to compare before the field is overwritten. The flag is pushed regardless, which lets
    // AwakeAfterLoad reapply the stored value.
    if (m_UseGravity != value)
        m_WakeUpRequested = true;
    m_UseGravity = value;
    ApplyFlag(physicskit::kClothGravity, value);
}

void Cloth::SetSelfCollision(bool value)
{
    if (m_SelfCollision != value)
        m_WakeUpRequested = true;
    m_SelfCollision = value;
    ApplyFlag(physicskit::kClothSelfCollision, value);
}

void Cloth::AwakeAfterLoad(AwakeMode mode)
{
    // The range checks run on loaded values whether or not a kit cloth exists yet, so a value
    // out of range is reported and replaced before the first creation uses it.
    SetThickness(m_Thickness);
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    SetDamping(m_Damping);
    SetUseGravity(m_UseGravity);
    SetSelfCollision(m_SelfCollision);
    Super::AwakeAfterLoad(mode);
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive())
    {
        // An existing kit cloth is kept, since the setters above have already updated it; it only
        // needs waking.
        if (m_KitCloth != nullptr)
            m_WakeUpRequested = true;
        else
            Create();
    }
    else
    {
        Release();
    }
    // Comes after Create because PauseSimulation does nothing without a kit cloth. This applies a
    // disabled state or suspend count that was set before the cloth existed.
    if (!GetEnabled() || m_SuspendCount != 0)
        PauseSimulation();
}

void Cloth::Deactivate(int mode)
{
    Super::Deactivate(mode);
    Release();
}

void Cloth::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    // The base class must store the new state first, since ApplyPauseRule reads it back through
    // GetEnabled.
    Super::SetEnabled(enabled);
    if (m_KitCloth != nullptr)
        ApplyPauseRule();
}

// Calls must be paired: after two suspends, one resume leaves the count at 1 and the cloth still
// paused. The count is kept even without a kit cloth, for AwakeAfterLoad to apply.
void Cloth::SetSuspended(bool suspend)
{
    m_SuspendCount += suspend ? 1 : -1;
    if (m_KitCloth != nullptr)
        ApplyPauseRule();
}

void Cloth::ApplyPauseRule()
{
    if (!GetEnabled() || m_SuspendCount != 0)
        PauseSimulation();
    else
        ResumeSimulation();
}

// Each component is e + r * (1 - 2c): with e = 1, r = 4 and c = 0.25 it is 1 + 3 - 1 = 3. The
// draws are separate initializers, which fixes their order as x, y, z; as constructor arguments
// their order would be unspecified. Three words are consumed even when the random amplitude is
// zero.
Vector3f Cloth::DrawAcceleration() const
{
    const float c1 = ClothRandom::NextFloat(), c2 = ClothRandom::NextFloat(), c3 = ClothRandom::NextFloat();
    const Vector3f& e = m_ExternalAcceleration;
    const Vector3f& r = m_RandomAcceleration;
    return Vector3f(e.x + r.x * (1.0f - c1) - r.x * c1, e.y + r.y * (1.0f - c2) - r.y * c2, e.z + r.z * (1.0f - c3) - r.z * c3);
}

void Cloth::FixedUpdate()
{
    // Returns before drawing, so a component without a kit cloth takes nothing from the shared
    // random sequence and keeps its wake-up request pending.
    if (m_KitCloth == nullptr)
        return;
    m_KitCloth->setExternalAcceleration(ClothKitVec(DrawAcceleration()));
    if (m_WakeUpRequested && !m_SleptByEngine)
        m_KitCloth->wakeUp(kClothWakeCounter);
    // The request is dropped even while the engine holds the cloth asleep; ResumeSimulation does
    // its own wake-up, so nothing is missed.
    m_WakeUpRequested = false;
}

void Cloth::PauseSimulation()
{
    // A cloth that has already fallen asleep by itself is not marked as slept by the engine, so a
    // later resume leaves it asleep. Repeated pauses have no effect.
    if (m_KitCloth == nullptr || m_KitCloth->isSleeping())
        return;
    m_SleptByEngine = true;
    m_KitCloth->putToSleep();
}

void Cloth::ResumeSimulation()
{
    if (m_KitCloth == nullptr || !m_SleptByEngine)
        return;
    m_SleptByEngine = false;
    m_KitCloth->wakeUp(kClothWakeCounter);
}

void Cloth::Release()
{
    if (m_KitCloth != nullptr)
    {
        // The cooked mesh is reachable only through the kit cloth, so it is fetched before the
        // cloth is released. The mesh itself goes afterwards, once the cloth using it is gone.
        ClothMesh* mesh = m_KitCloth->getClothMesh();
        physicskit::PhysicsSDK* sdk = GetPhysicsSDK();
        if (m_KitScene != nullptr)
            m_KitScene->releaseCloth(*m_KitCloth);
        if (sdk != nullptr && mesh != nullptr)
            sdk->releaseClothMesh(*mesh);
        m_KitCloth = nullptr;
        m_KitScene = nullptr;
    }
    // Runs without a kit cloth too, since PrepareMesh may have set the counts already. The suspend
    // count is left alone, so a cloth created later in AwakeAfterLoad is paused again.
    m_SleptByEngine = false;
    m_SimulatedVertexCount = m_KitVertexCount = m_RenderVertexCount = 0;
    m_SimulatedIndexCount = m_KitIndexCount = m_RenderIndexCount = 0;
}

// ---- Simulation data ----

bool Cloth::PrepareMesh(bool toWorld, bool simulationOnly, int capacityFactor)
{
    Mesh* mesh = m_Mesh;
    if (mesh == nullptr)
        return false;
    DynamicArray<Vector3f> welded;
    DynamicArray<uint16_t> indices;
    DynamicArray<int32_t> remap;
    // Both failure exits come before any member is changed, so the data of an earlier preparation
    // stays intact.
    if (!ExtractCollisionTriangles(*mesh, welded, indices, remap))
        return false;
    const uint32_t meshVertices = mesh->GetVertexCount();
    // Factors below 1 count as 1, meaning no spare room. From 2 upward the buffers can take torn
    // vertices.
    const uint32_t k = uint32_t(std::max(1, capacityFactor));
    m_SimulatedVertexCount = uint32_t(welded.size());
    m_SimulatedIndexCount = uint32_t(indices.size());
    // Maps each mesh vertex to its welded vertex, in the 16-bit width of the index lists.
    m_VertexRemap.resize_uninitialized(remap.size());
    for (size_t i = 0; i < remap.size(); ++i)
        m_VertexRemap[i] = uint16_t(remap[i]);

    const uint32_t channels = mesh->GetAvailableChannels();
    const bool hasUV = (channels & (1u << kShaderChannelTexCoord0)) != 0;
    const bool hasUV2 = (channels & (1u << kShaderChannelTexCoord1)) != 0;
    const bool hasColors = (channels & (1u << kShaderChannelColor)) != 0;
    const bool hasNormals = (channels & (1u << kShaderChannelNormal)) != 0;
    const bool hasTangents = (channels & (1u << kShaderChannelTangent)) != 0;
    DynamicArray<Vector2f> uv, uv2;
    DynamicArray<ColorRGBA32> colors;
    if (hasUV)
    {
        uv.resize_uninitialized(meshVertices);
        mesh->GetUv(0, uv.data());
    }
    if (hasUV2)
    {
        uv2.resize_uninitialized(meshVertices);
        mesh->GetUv(1, uv2.data());
    }
    if (hasColors)
    {
        colors.resize_uninitialized(meshVertices);
        mesh->ExtractColors32(colors.data());
    }

    // Seams: duplicated positions whose uv, uv2 and colours all match weld into one vertex; a
    // difference keeps separate render vertices.
    bool separate = false;
    // Compares exactly, with no tolerance, and the first difference ends the search: one
    // mismatching seam vertex is enough to give the whole mesh separate render arrays.
    if (!simulationOnly)
        for (uint32_t i = m_SimulatedVertexCount; i < meshVertices && i < m_VertexRemap.size() && !separate; ++i)
        {
            const uint32_t j = m_VertexRemap[i];
            separate = (hasUV && (uv[i].x != uv[j].x || uv[i].y != uv[j].y)) || (hasUV2 && (uv2[i].x != uv2[j].x || uv2[i].y != uv2[j].y)) ||
                       (hasColors && colors[i].GetUInt32() != colors[j].GetUInt32());
        }
    // An empty remap tells the later code that render and simulated vertices are the same. With
    // simulationOnly the remap stays although no render arrays are built, so ProcessSimulatedMesh
    // tests both conditions.
    if (!simulationOnly && !separate)
        m_VertexRemap.clear();

    // Capacity for torn vertices, never past what 16-bit indices address.
    const uint32_t wanted = std::max(std::max(m_SimulatedVertexCount, m_KitVertexCount), k * m_SimulatedVertexCount);
    // With factor 2, 1000 welded vertices get 2000 slots, while 40000 would want 80000 and are cut
    // to 65536.
    const uint32_t capacity = std::min(wanted, kMaxClothVertexCapacity);
    m_SimulatedPositions.resize(capacity, Vector3f(0, 0, 0));
    std::copy(welded.begin(), welded.end(), m_SimulatedPositions.begin());
    m_SimulatedNormals.resize(capacity, Vector3f(0, 0, 0));
    m_SimulatedIndices.resize(std::max<size_t>(indices.size(), size_t(k) * indices.size()), 0);
    std::copy(indices.begin(), indices.end(), m_SimulatedIndices.begin());
    // Parents matter only for torn vertices. FillMeshData takes a non-empty array as the sign to
    // hand the kit a parent buffer.
    if (k >= 2)
        m_ParentIndices.resize(capacity, 0);
    else
        m_ParentIndices.clear();

    uint32_t renderArraySize = capacity;
    if (separate && !simulationOnly)
    {
        std::vector<uint32_t> triangles;
        mesh->GetTriangles(triangles);
        m_RenderIndexCount = uint32_t(triangles.size());
        // Mesh indices plus spare room for those the kit adds: 300 mesh indices, 300 simulated
        // ones and factor 3 give 300 + 300 * 2 = 900.
        m_RenderIndices.resize(triangles.size() + size_t(m_SimulatedIndexCount) * (k - 1), 0);
        for (size_t i = 0; i < triangles.size(); ++i)
            m_RenderIndices[i] = uint16_t(triangles[i]);
        // Render vertices are addressed by 16-bit indices too.
        renderArraySize = std::min(meshVertices + m_SimulatedVertexCount * (k - 1), kMaxClothVertexCapacity);
        // Only sized here; ProcessSimulatedMesh copies the simulated positions and normals in.
        m_RenderPositions.resize(renderArraySize, Vector3f(0, 0, 0));
        m_RenderNormals.resize(renderArraySize, Vector3f(0, 0, 0));
        m_RenderVertexCount = meshVertices;
        // HasSeparateRenderVertices tests this pointer, so it doubles as the mode flag and must
        // change together with the arrays.
        m_ActivePositions = &m_RenderPositions;
        m_ActiveNormals = &m_RenderNormals;
        m_ActiveIndices = &m_RenderIndices;
    }
    else
    {
        m_RenderIndices.clear_dealloc();
        m_RenderPositions.clear_dealloc();
        m_RenderNormals.clear_dealloc();
        m_RenderVertexCount = m_SimulatedVertexCount;
        m_RenderIndexCount = m_SimulatedIndexCount;
        // Points back to the simulated arrays, since an earlier preparation may have selected the
        // render arrays that were just freed.
        m_ActivePositions = &m_SimulatedPositions;
        m_ActiveNormals = &m_SimulatedNormals;
        m_ActiveIndices = &m_SimulatedIndices;
    }

    if (hasNormals)
    {
        DynamicArray<Vector3f> normals;
        normals.resize_uninitialized(meshVertices);
        mesh->GetNormals(normals.data());
        if (!m_VertexRemap.empty())
        {
            // Several mesh vertices can share one welded slot; the last one written supplies the
            // normal, with no averaging.
            for (uint32_t i = 0; i < meshVertices && i < m_VertexRemap.size(); ++i)
                m_SimulatedNormals[m_VertexRemap[i]] = normals[i];
        }
        else
        {
            for (uint32_t i = 0; i < m_SimulatedVertexCount && i < meshVertices; ++i)
                m_SimulatedNormals[i] = normals[i];
        }
    }
    else
    {
        // Missing normals only cause a warning: they are zeroed and the preparation still
        // succeeds.
        WarningString(kClothRequiresNormals);
        std::fill(m_SimulatedNormals.begin(), m_SimulatedNormals.end(), Vector3f(0, 0, 0));
    }

    if (!simulationOnly)
    {
        // The source arrays hold meshVertices entries, so the copy is limited to that number.
        const uint32_t filled = std::min(m_RenderVertexCount, meshVertices);
        auto fill = [&](auto& array, bool present, const auto& source) {
            if (!present)
            {
                array.clear();
                return;
            }
            array.resize_uninitialized(renderArraySize);
            // Gives the spare slots a defined value until ProcessSimulatedMesh fills them from a
            // torn vertex's parent. The decay strips the reference from the deduced type so that
            // value_type can be named.
            std::fill(array.begin(), array.end(), typename std::decay_t<decltype(array)>::value_type());
            std::copy(source.begin(), source.begin() + filled, array.begin());
        };
        fill(m_UV, hasUV, uv);
        fill(m_UV2, hasUV2, uv2);
        fill(m_Colors, hasColors, colors);
        if (hasTangents)
        {
            DynamicArray<Vector4f> tangents;
            tangents.resize_uninitialized(meshVertices);
            mesh->GetTangents(tangents.data());
            fill(m_Tangents, true, tangents);
        }
        else
        {
            m_Tangents.clear();
        }
    }

    if (toWorld)
    {
        GameObject* gameObject = GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (transform != nullptr)
        {
            const Matrix4x4f matrix = transform->GetLocalToWorldMatrix();
            // Directions use the matrix without scale, so a scaled transform does not stretch the
            // normals; positions take the full matrix.
            const Matrix4x4f rotation = transform->GetLocalToWorldMatrixNoScale();
            for (uint32_t i = 0; i < m_SimulatedVertexCount; ++i)
                m_SimulatedPositions[i] = matrix.MultiplyPoint3(m_SimulatedPositions[i]);
            if (hasNormals)
                for (uint32_t i = 0; i < m_SimulatedVertexCount; ++i)
                    m_SimulatedNormals[i] = rotation.MultiplyVector3(m_SimulatedNormals[i]);
            for (uint32_t i = 0; i < m_SimulatedVertexCount && i < m_Tangents.size(); ++i)
            {
                Vector4f& t = m_Tangents[i];
                const Vector3f d = rotation.MultiplyVector3(Vector3f(t.x, t.y, t.z));
                const float length = Magnitude(d);
                // Guards the division for a near-zero tangent. A direction of (0, 3, 4) has length
                // 5 and becomes (0, 0.6, 0.8); w is carried over unchanged.
                const Vector3f n = length >= 1e-5f ? d / length : Vector3f(0, 0, 0);
                t = Vector4f(n.x, n.y, n.z, t.w);
            }
        }
        // Starts the kit's count level with the simulated one, so ProcessSimulatedMesh sees torn
        // vertices only once the kit raises it. Without toWorld the count keeps its earlier value.
        m_KitVertexCount = m_SimulatedVertexCount;
    }
    return true;
}

// Hands out raw pointers to member arrays and counters, so those arrays must not be resized while
// a kit cloth uses them. The max fields give the capacity, and the pointed-to counters say how
// much is filled.
void Cloth::FillMeshData(MeshData& data)
{
    data.verticesPosBegin = m_SimulatedPositions.data();
    data.verticesNormalBegin = m_SimulatedNormals.empty() ? nullptr : m_SimulatedNormals.data();
    data.verticesPosByteStride = 12;
    data.verticesNormalByteStride = 12;
    data.maxVertices = uint32_t(m_SimulatedPositions.size());
    data.numVerticesPtr = &m_KitVertexCount;
    data.indicesBegin = m_SimulatedIndices.data();
    data.indicesByteStride = 2;
    data.maxIndices = uint32_t(m_SimulatedIndices.size());
    data.numIndicesPtr = &m_KitIndexCount;
    data.flags = physicskit::kMeshData16BitIndices;
    if (!m_ParentIndices.empty())
    {
        data.parentIndicesBegin = m_ParentIndices.data();
        data.parentIndicesByteStride = 2;
        data.maxParentIndices = uint32_t(m_ParentIndices.size());
        data.numParentIndicesPtr = &m_KitParentIndexCount;
    }
}

ClothMesh* Cloth::CookClothMesh(bool tearable)
{
    ClothMeshDesc desc;
    desc.numVertices = int(m_SimulatedVertexCount);
    desc.numTriangles = int(m_SimulatedIndexCount / 3);
    desc.pointStrideBytes = 12;
    // Three 16-bit indices make 6 bytes per triangle.
    desc.triangleStrideBytes = 6;
    desc.points = m_SimulatedPositions.data();
    desc.triangles = m_SimulatedIndices.data();
    // PrepareMesh has already welded the vertices. Merging more here would break the match between
    // kit vertices and the simulated arrays.
    desc.weldingDistance = 0.0f;
    desc.flags = physicskit::kClothMesh16BitIndices | (tearable ? uint32_t(physicskit::kClothMeshTearable) : 0u);
    physicskit::PhysicsSDK* sdk = GetPhysicsSDK();
    PhysicsMemoryStream stream(nullptr, 0);
    ClothMesh* mesh = nullptr;
    if (sdk != nullptr && physicskit::CookClothMesh(desc, stream))
        mesh = sdk->createClothMesh(stream);
    // A missing SDK, failed cooking and failed creation all end here, and the caller receives null
    // after the error is logged.
    if (mesh == nullptr)
        ErrorString(kClothFailedCooking);
    return mesh;
}

// Needs a successful PrepareMesh beforehand. clothMesh is null when cooking failed, so check it
// before creating a cloth from the description.
void Cloth::FillClothDesc(ClothDesc& desc, bool tearable)
{
    FillMeshData(desc.meshData);
    GameObject* gameObject = GetGameObject();
    desc.collisionGroup = uint16_t(gameObject != nullptr ? gameObject->GetLayer() : 0);
    desc.clothMesh = CookClothMesh(tearable);
    desc.bendingStiffness = m_BendingStiffness;
    desc.stretchingStiffness = m_StretchingStiffness;
    desc.dampingCoefficient = m_Damping;
    desc.thickness = m_Thickness;
    desc.selfCollisionThickness = m_Thickness;
    desc.userData = this;
    // Starts from the description's existing flags so that bits not set below survive. The
    // conditions match those in the setters.
    uint32_t flags = desc.flags;
    auto set = [&flags](uint32_t flag, bool on) { flags = on ? flags | flag : flags & ~flag; };
    set(physicskit::kClothBending, m_BendingStiffness > 0.0f);
    set(physicskit::kClothDamping, m_Damping > 0.0f);
    set(physicskit::kClothGravity, m_UseGravity);
    set(physicskit::kClothSelfCollision, m_SelfCollision);
    desc.flags = flags;
}

void Cloth::ProcessSimulatedMesh()
{
    const uint32_t oldCount = m_SimulatedVertexCount;
    if (m_KitVertexCount > oldCount)
    {
        const uint32_t n = m_KitVertexCount - oldCount;
        uint32_t firstRender = oldCount;
        if (!m_VertexRemap.empty())
        {
            // The size is read before the remap grows. With 100 simulated vertices, a remap of 120
            // and a kit count of 103, entries 120 to 122 receive 100 to 102.
            firstRender = uint32_t(m_VertexRemap.size());
            for (uint32_t j = 0; j < n; ++j)
                m_VertexRemap.push_back(uint16_t(oldCount + j));
        }
        // Torn vertices take their parent's render data; a parent that is itself torn was
        // copied before (it comes earlier).
        for (uint32_t j = 0; j < n; ++j)
        {
            // An index beyond the parent array falls back to vertex 0.
            const uint32_t parent = oldCount + j < m_ParentIndices.size() ? m_ParentIndices[oldCount + j] : 0;
            const uint32_t to = firstRender + j;
            const uint32_t from = parent;
            auto copy = [to, from](auto& array) {
                if (!array.empty() && to < array.size() && from < array.size())
                    array[to] = array[from];
            };
            copy(m_UV);
            copy(m_UV2);
            copy(m_Colors);
            copy(m_Tangents);
        }
        m_SimulatedVertexCount = m_KitVertexCount;
        m_RenderVertexCount += n;
        // Keeps the count within the render arrays, whose size was capped in PrepareMesh.
        if (HasSeparateRenderVertices())
            m_RenderVertexCount = std::min<uint32_t>(m_RenderVertexCount, uint32_t(m_RenderPositions.size()));
    }
    // Without separate render arrays the kit's buffers are also the ones drawn, so only the index
    // counts need to follow.
    if (m_VertexRemap.empty() || !HasSeparateRenderVertices())
    {
        if (m_KitIndexCount > m_SimulatedIndexCount)
            m_SimulatedIndexCount = m_RenderIndexCount = m_KitIndexCount;
        return;
    }
    // Render vertices that share a simulated vertex receive the same position and normal, which
    // keeps a seam closed.
    for (uint32_t i = 0; i < m_RenderVertexCount && i < m_VertexRemap.size() && i < m_RenderPositions.size(); ++i)
    {
        m_RenderPositions[i] = m_SimulatedPositions[m_VertexRemap[i]];
        m_RenderNormals[i] = m_SimulatedNormals[m_VertexRemap[i]];
    }
    // Appends only the indices added since the last call, so m_SimulatedIndexCount must not
    // advance until this loop is done.
    for (uint32_t i = m_SimulatedIndexCount; i < m_KitIndexCount && m_RenderIndexCount < m_RenderIndices.size(); ++i)
        m_RenderIndices[m_RenderIndexCount++] = m_SimulatedIndices[i];
    if (m_KitIndexCount > m_SimulatedIndexCount)
        m_SimulatedIndexCount = m_KitIndexCount;
}

template<class TransferFunction>
void Cloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_Damping, "m_Damping");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_SelfCollision, "m_SelfCollision");
    // Pads after the two bools so that the vectors start aligned. Both ends of the serialization
    // depend on this field order, and m_Mesh is not transferred here.
    transfer.Align();
    TransferVectorField(transfer, "m_ExternalAcceleration", m_ExternalAcceleration);
    TransferVectorField(transfer, "m_RandomAcceleration", m_RandomAcceleration);
}

IMPLEMENT_OBJECT_SERIALIZE(Cloth)
