/*
 * Gives newly emitted legacy particles their starting energy, position, velocity and look, placing
 * them either inside an ellipsoid or on the vertices or triangles of a mesh. InitNewParticles
 * drives both shapes: it works on the array entries from `first` on, calls the base's Init helpers
 * around its own placement, and grows the shared bounds by each finished position. The order of
 * those steps matters, because positions and velocities are assigned first and added to
 * afterwards, and because every step draws from one random generator per shape. That generator is
 * shared by all emitters of the class and reseeded by the levelLoaded callback.
 */
#include "Runtime/Particles/LegacyShapeEmitters.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(EllipsoidParticleEmitter, &EllipsoidParticleEmitter::InitializeClass, nullptr,
                               &EllipsoidParticleEmitter::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(EllipsoidParticleEmitter)
IMPLEMENT_CLASS_WITH_CALLBACKS(MeshParticleEmitter, &MeshParticleEmitter::InitializeClass, nullptr, &MeshParticleEmitter::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(MeshParticleEmitter)

namespace
{
// The seeds serve both the first construction of a generator and its reseeding, so emission after
// a level load starts from the same random sequence as at startup.
const uint32_t kEllipsoidSeed = 3;
const uint32_t kMeshShapeSeed = 4;
const float kShapeTwoPi = 6.2831855f;

void ReseedEllipsoidShape()
{
    EllipsoidParticleEmitter::GetShapeRand().SetSeed(kEllipsoidSeed);
}

void ReseedMeshShape()
{
    MeshParticleEmitter::GetShapeRand().SetSeed(kMeshShapeSeed);
}

// The caller passes the length of v. At 1e-5 or below the result is zero, so a particle at the
// centre gets no push instead of one blown up by a tiny divisor.
Vector3f DirectionOrZero(const Vector3f& v, float length)
{
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}

// Unlike DirectionOrZero this keeps very short vectors and gives zero only for a length that is
// exactly zero, infinite or NaN.
Vector3f NormalizeUnlessZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length != 0.0f && std::isfinite(length) ? v / length : Vector3f(0, 0, 0);
}
} // namespace

// ---- Ellipsoid -------------------------------------------------------------------------------

Rand& EllipsoidParticleEmitter::GetShapeRand()
{
    // Built on first use and shared by the whole class, so draws made for one emitter shift the
    // sequence the next one sees.
    static Rand rand(kEllipsoidSeed);
    return rand;
}

void EllipsoidParticleEmitter::InitializeClass()
{
    GetGlobalCallbacks().levelLoaded.Register(&ReseedEllipsoidShape);
}

void EllipsoidParticleEmitter::CleanupClass()
{
    // Must name the same function as InitializeClass, or the callback stays registered after the
    // class is torn down.
    GetGlobalCallbacks().levelLoaded.Unregister(&ReseedEllipsoidShape);
}

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Ellipsoid(1, 1, 1), m_MinEmitterRange(0.0f)
{
}

template<class TransferFunction>
void EllipsoidParticleEmitter::Transfer(TransferFunction& transfer)
{
    // The base's fields come first, within TransferFields.
    Component::Transfer(transfer);
    TransferFields(transfer);
}

// The call order is the stored layout, so reading and writing stay in step only while it is
// unchanged. A remapping pass needs just the base's part, since the ellipsoid adds no object
// references.
template<class TransferFunction>
void EllipsoidParticleEmitter::TransferFields(TransferFunction& transfer)
{
    ParticleEmitter::TransferFields(transfer);
    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Align();
        TransferVectorField(transfer, "m_Ellipsoid", m_Ellipsoid, kVectorFieldMetaFlag | kMetaFlag800);
        transfer.Transfer(m_MinEmitterRange, "m_MinEmitterRange");
    }
}

// The template bodies are visible only in this source file; instantiating them here lets other
// source files link to them.
IMPLEMENT_OBJECT_SERIALIZE(EllipsoidParticleEmitter)
template void EllipsoidParticleEmitter::TransferFields(BinaryReadTransfer&);
template void EllipsoidParticleEmitter::TransferFields(BinaryWriteTransfer&);

// Entries below `first` are live particles and stay untouched. The bounds are only grown, never
// reset, and must be grown after InitParticle has settled the position.
void EllipsoidParticleEmitter::InitNewParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t first)
{
    const float deltaTime = GetParticleTimeValues().deltaTime;
    EmitterSharedInfo& info = GetSharedInfo();
    for (size_t i = first; i < particles.size(); ++i)
    {
        InitParticle(particles[i], velocity, rotation, deltaTime);
        info.aabb.Encapsulate(particles[i].position);
    }
}

void EllipsoidParticleEmitter::InitParticle(Particle& p, const Vector3f& velocity, const Matrix3x3f& rotation, float deltaTime)
{
    Rand& rand = GetShapeRand();
    InitParticleEnergy(rand, p, deltaTime);
    InitParticleStart(rand, p, velocity, deltaTime);

    // u is the height on the unit sphere and phi the angle around its z axis; even draws of both
    // spread the directions evenly over the sphere.
    const float u = 1.0f - 2.0f * rand.GetFloat();
    const float phi = (1.0f - rand.GetFloat()) * kShapeTwoPi;
    const float r = rand.GetFloat();
    // The cube root makes the fill even by volume, so m_MinEmitterRange is a fraction of volume,
    // not of radius: 0.125 gives t from 0.5 (r = 1) to 1 (r = 0), leaving the inner half of the
    // radius empty.
    const float t = std::cbrt(m_MinEmitterRange * r + (1.0f - r));
    // The clamp keeps rounding near the poles from giving the square root a negative input.
    const float ring = std::sqrt(std::max(0.0f, 1.0f - u * u));
    const Vector3f o(ring * std::cos(phi) * m_Ellipsoid.x * t, ring * std::sin(phi) * m_Ellipsoid.y * t, u * m_Ellipsoid.z * t);
    // Added to what InitParticleStart left in the position, so that call has to come earlier.
    p.position += rotation.MultiplyVector3(o);

    // A plain assignment that discards the old velocity; it has to precede InitParticleMotion and
    // the additions below.
    p.velocity = velocity;
    InitParticleMotion(rand, p, rotation);

    // At right angles to the offset, turning around the y axis: o = (3, 0, 4) gives (0.8, 0, -0.6)
    // times m_TangentVelocity.x.
    const Vector3f d1 = DirectionOrZero(Vector3f(o.z, 0.0f, -o.x), std::sqrt(o.x * o.x + o.z * o.z)) * m_TangentVelocity.x;
    const Vector3f d2 = DirectionOrZero(Vector3f(o.x, 0.0f, -o.y), std::sqrt(o.x * o.x + o.y * o.y)) * m_TangentVelocity.y;
    // Points from the centre out through the particle, so a positive z component drives particles
    // outward and a negative one inward.
    const Vector3f d3 = DirectionOrZero(o, std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z)) * m_TangentVelocity.z;
    p.velocity += rotation.MultiplyVector3(d1);
    p.velocity += rotation.MultiplyVector3(d2);
    p.velocity += rotation.MultiplyVector3(d3);

    InitParticleLook(rand, p);
}

// ---- Mesh ------------------------------------------------------------------------------------

// The mesh data of one emission: positions and normals (empty without a normal channel), the
// indices of submesh 0 and the matrices of the emitter's scale, rotation and normals.
struct MeshParticleEmitter::EmitSource
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    // Borrowed from the mesh, not copied; it is valid only while the mesh's index data stays in
    // place.
    const uint16_t* indices = nullptr;
    uint32_t indexCount = 0;
    Matrix4x4f scale = Matrix4x4f::identity;
    Matrix3x3f rotation = Matrix3x3f::identity;
    Matrix3x3f normalMatrix = Matrix3x3f::identity;
    Vector3f velocity = Vector3f(0, 0, 0);

    // An index past the vertices is clamped to the last one: with 10 vertices, 12 becomes 9.
    // positions must not be empty, or the subtraction wraps around.
    uint32_t Index(uint32_t i) const
    {
        const uint32_t index = indices[i];
        return index < positions.size() ? index : uint32_t(positions.size() - 1);
    }
    // k is the strip position of the triangle's last corner, so it must be at least 2. Raw indices
    // are compared, not positions, so distinct vertices at the same place do not count as
    // degenerate.
    bool Degenerate(uint32_t k) const
    {
        const uint16_t a = indices[k - 2], b = indices[k - 1], c = indices[k];
        return a == b || b == c || a == c;
    }
};

Rand& MeshParticleEmitter::GetShapeRand()
{
    static Rand rand(kMeshShapeSeed);
    return rand;
}

void MeshParticleEmitter::InitializeClass()
{
    GetGlobalCallbacks().levelLoaded.Register(&ReseedMeshShape);
}

void MeshParticleEmitter::CleanupClass()
{
    GetGlobalCallbacks().levelLoaded.Unregister(&ReseedMeshShape);
}

MeshParticleEmitter::MeshParticleEmitter(MemLabel label, ObjectCreationMode mode) : Super(label, mode), m_VertexCounter(0)
{
    ResetFields();
}

// Leaves m_Mesh and m_VertexCounter alone; the constructor sets the counter itself.
void MeshParticleEmitter::ResetFields()
{
    Super::ResetFields();
    m_InterpolateTriangles = false;
    m_Systematic = false;
    m_MinNormalVelocity = 0.0f;
    m_MaxNormalVelocity = 0.0f;
}

template<class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    // The base's fields come first, within TransferFields.
    Component::Transfer(transfer);
    TransferFields(transfer);
}

// A remapping pass visits only the mesh, the one object reference added here. Otherwise the order
// of the calls is the stored layout.
template<class TransferFunction>
void MeshParticleEmitter::TransferFields(TransferFunction& transfer)
{
    ParticleEmitter::TransferFields(transfer);
    if constexpr (TransferFunction::kIsRemapping)
        transfer.Transfer(m_Mesh, "m_Mesh");
    else
    {
        transfer.Transfer(m_InterpolateTriangles, "m_InterpolateTriangles");
        transfer.Transfer(m_Systematic, "m_Systematic");
        // Pads after the two flags so that the floats start aligned; it is part of the layout.
        transfer.Align();
        transfer.Transfer(m_MinNormalVelocity, "m_MinNormalVelocity");
        transfer.Transfer(m_MaxNormalVelocity, "m_MaxNormalVelocity");
        transfer.Transfer(m_Mesh, "m_Mesh");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(MeshParticleEmitter)
template void MeshParticleEmitter::TransferFields(BinaryReadTransfer&);
template void MeshParticleEmitter::TransferFields(BinaryWriteTransfer&);

// The vertex counter is not reset here; InitNewParticles brings it back into range when the new
// mesh has fewer vertices.
void MeshParticleEmitter::SetMesh(int meshInstanceID)
{
    m_Mesh.SetInstanceID(meshInstanceID);
}

// Takes over the mesh of the game object's mesh filter, so a change there reaches the next
// emission. Without a filter the assigned mesh stays.
void MeshParticleEmitter::FollowMeshFilter()
{
    GameObject* go = GetGameObject();
    // A filter that is found implies a non-null go, which the next test relies on. Only the mesh
    // emitter that the lookup returns follows the filter; others on the same object keep their own
    // mesh.
    MeshFilter* filter = go != nullptr ? static_cast<MeshFilter*>(go->FindComponentDerivedFrom(kClassID_MeshFilter)) : nullptr;
    if (filter == nullptr || go->FindComponentDerivedFrom(kClassID_MeshParticleEmitter) != this)
        return;
    const int id = filter->GetSharedMesh().GetInstanceID();
    if (id != m_Mesh.GetInstanceID())
        SetMesh(id);
}

// Shared last stage of all mesh modes. The caller must already have set the energy; point and
// normal are in the mesh's space, and a zero normal means no normal velocity.
void MeshParticleEmitter::InitAtPoint(Particle& p, const EmitSource& source, const Vector3f& point, const Vector3f& normal, float deltaTime)
{
    Rand& rand = GetShapeRand();
    const Vector3f n = NormalizeUnlessZero(source.normalMatrix.MultiplyVector3(normal));
    InitParticleStart(rand, p, source.velocity, deltaTime);
    // Scale is applied before rotation, and the result is added to the position InitParticleStart
    // has set.
    p.position += source.rotation.MultiplyVector3(source.scale.MultiplyPoint3(point));
    const float r = rand.GetFloat();
    // Blends the two limits: with a minimum of 1, a maximum of 3 and r = 0.25 the speed is 0.25 +
    // 2.25 = 2.5. As n has unit length or is zero, the emitter's scale does not change the speed.
    const float speed = m_MinNormalVelocity * r + m_MaxNormalVelocity * (1.0f - r);
    p.velocity = source.velocity + n * speed;
    InitParticleMotion(rand, p, source.rotation);
    InitParticleLook(rand, p);
}

// index is used unclamped and must be below the number of positions. The fallback source is always
// called with 0, its single point.
void MeshParticleEmitter::InitParticleAtVertex(Particle& p, const EmitSource& source, uint32_t index, float deltaTime)
{
    InitParticleEnergy(GetShapeRand(), p, deltaTime);
    const Vector3f normal = source.normals.empty() ? Vector3f(0, 0, 0) : source.normals[index];
    InitAtPoint(p, source, source.positions[index], normal, deltaTime);
}

// Picks a point by three weights that sum to 1 and blends the normals with the same weights;
// InitAtPoint restores their unit length.
void MeshParticleEmitter::InitAtTriangle(Particle& p, const EmitSource& source, uint32_t i0, uint32_t i1, uint32_t i2, float deltaTime)
{
    Rand& rand = GetShapeRand();
    float a = rand.GetFloat(), b = rand.GetFloat();
    // Folds the outer half of the unit square back onto the triangle. For a = 0.8 and b = 0.7 the
    // weights become 0.2, 0.3 and c = 0.5; unfolded, c would be -0.5 and the point would lie
    // outside.
    if (a + b > 1.0f)
    {
        a = 1.0f - a;
        b = 1.0f - b;
    }
    const float c = 1.0f - a - b;
    const Vector3f point = source.positions[i0] * a + source.positions[i1] * b + source.positions[i2] * c;
    const Vector3f normal = source.normals.empty() ? Vector3f(0, 0, 0) : source.normals[i0] * a + source.normals[i1] * b + source.normals[i2] * c;
    InitAtPoint(p, source, point, normal, deltaTime);
}

// triangleCount must not be zero because of the modulo. Being indexCount / 3, it also keeps 3 * k
// + 2 inside the indices: k = 4 reads 12, 13 and 14.
void MeshParticleEmitter::InitParticleOnTriangle(Particle& p, const EmitSource& source, uint32_t triangleCount, float deltaTime)
{
    InitParticleEnergy(GetShapeRand(), p, deltaTime);
    const uint32_t k = GetShapeRand().Get() % triangleCount;
    InitAtTriangle(p, source, source.Index(3 * k), source.Index(3 * k + 1), source.Index(3 * k + 2), deltaTime);
}

// The energy is drawn before the search, so the fallback goes straight to InitAtPoint and does not
// draw it again.
void MeshParticleEmitter::InitParticleOnStripTriangle(Particle& p, const EmitSource& source, const EmitSource& fallback, float deltaTime)
{
    InitParticleEnergy(GetShapeRand(), p, deltaTime);
    uint32_t k = 0;
    if (PickStripTriangle(source, k))
        InitAtTriangle(p, source, source.Index(k - 2), source.Index(k - 1), source.Index(k), deltaTime);
    else
        InitAtPoint(p, fallback, Vector3f(0, 0, 0), Vector3f(0, 0, 0), deltaTime);
}

// Needs at least three indices. On success k is the position of the last corner; on false it still
// points at a degenerate triangle and must not be used.
bool MeshParticleEmitter::PickStripTriangle(const EmitSource& source, uint32_t& k)
{
    Rand& rand = GetShapeRand();
    const uint32_t triangles = source.indexCount - 2;
    // Six indices hold four triangles, so k falls in 2 to 5.
    k = 2 + rand.Get() % triangles;
    // Every triangle looked at counts; after one pass over the strip's worth the search stops,
    // so a strip of degenerate joints only does not hold the frame.
    uint32_t looked = 1;
    while (source.Degenerate(k))
    {
        // Reached only with a degenerate triangle in hand. A strip with a single, degenerate
        // triangle fails here at once, without a second draw.
        if (looked >= triangles)
            return false;
        k = 2 + rand.Get() % triangles;
        ++looked;
        // Walks forward from the new pick, which is likely to leave a run of joints sooner than
        // fresh draws. At the strip's end the outer loop draws again if looks remain.
        while (source.Degenerate(k) && k + 1 < source.indexCount && looked < triangles)
        {
            ++k;
            ++looked;
        }
    }
    return true;
}

void MeshParticleEmitter::InitNewParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t first)
{
    // Has to run before m_Mesh is read below, so that this emission already uses the filter's
    // current mesh.
    FollowMeshFilter();
    const float deltaTime = GetParticleTimeValues().deltaTime;
    EmitterSharedInfo& info = GetSharedInfo();
    Rand& rand = GetShapeRand();

    EmitSource source;
    source.rotation = rotation;
    source.velocity = velocity;
    GameObject* go = GetGameObject();
    if (Transform* transform = go != nullptr ? go->GetTransform() : nullptr)
        transform->GetWorldScaleMatrix(source.scale);
    Matrix3x3f rs;
    rs.FromMatrix4x4(source.scale);
    // The inverse transpose of rotation times scale keeps normals perpendicular to a surface
    // scaled unevenly: under a scale of (2, 1, 1) the normal (1, 1, 0) turns towards (0.5, 1, 0).
    Matrix3x3f normalMatrix = rotation;
    normalMatrix *= rs;
    // A singular matrix (a zero scale) leaves all zeros: no normal velocity.
    normalMatrix.InvertTranspose();
    source.normalMatrix = normalMatrix;

    Mesh* mesh = m_Mesh;
    const uint16_t* indices = mesh != nullptr && mesh->GetSubMeshCount() > 0 ? mesh->GetSubMeshIndices(0) : nullptr;
    const uint32_t vertexCount = mesh != nullptr ? mesh->GetVertexCount() : 0;
    const bool usable = indices != nullptr && mesh->GetSubMesh(0).indexCount > 0 && vertexCount > 0 &&
                        (mesh->GetAvailableChannels() & (1u << kShaderChannelVertex)) != 0;
    // Without a usable mesh, and where a mode finds nothing to emit from, particles start at
    // the emitter without normal velocity.
    EmitSource fallback;
    // One point at the origin makes vertex 0 valid, and the normals left empty give a zero normal.
    fallback.positions.assign(1, Vector3f(0, 0, 0));
    fallback.rotation = rotation;
    fallback.velocity = velocity;
    fallback.scale = source.scale;
    fallback.normalMatrix = source.normalMatrix;

    // Call only after a particle is initialised, since it reads the final position.
    auto finish = [&](size_t i) { info.aabb.Encapsulate(particles[i].position); };
    if (!usable)
    {
        for (size_t i = first; i < particles.size(); ++i)
        {
            InitParticleAtVertex(particles[i], fallback, 0, deltaTime);
            finish(i);
        }
        return;
    }

    // Sized to the vertex count, which lets the vertex modes index without clamping. The copies
    // live for this call only.
    source.positions.resize(vertexCount);
    mesh->GetVertices(source.positions.data());
    if (mesh->GetAvailableChannels() & (1u << kShaderChannelNormal))
    {
        source.normals.resize(vertexCount);
        mesh->GetNormals(source.normals.data());
    }
    const SubMesh& submesh = mesh->GetSubMesh(0);
    // Counts the 16-bit indices from the submesh's start to the buffer's end: 600 bytes with
    // firstByte 200 leave 200. The smaller count wins, so no mode reads past the buffer.
    const size_t available = (mesh->GetIndexBuffer().size() - submesh.firstByte) / 2;
    source.indices = indices;
    source.indexCount = uint32_t(std::min<size_t>(submesh.indexCount, available));

    if (m_Systematic)
    {
        // The counter lives on between emissions, so the mesh may have shrunk since it was last
        // used.
        if (m_VertexCounter < 0 || uint32_t(m_VertexCounter) >= vertexCount)
            m_VertexCounter = 0;
        for (size_t i = first; i < particles.size(); ++i)
        {
            InitParticleAtVertex(particles[i], source, uint32_t(m_VertexCounter), deltaTime);
            // Steps through the vertices in order and wraps: three vertices give 0, 1, 2, 0.
            m_VertexCounter = uint32_t(m_VertexCounter + 1) >= vertexCount ? 0 : m_VertexCounter + 1;
            finish(i);
        }
    }
    else if (m_InterpolateTriangles)
    {
        const int topology = submesh.topology;
        if (topology != kPrimitiveTriangles && topology != kPrimitiveTriangleStrip)
            return;
        // Fewer than three indices hold no triangle: such particles start as without a mesh.
        const uint32_t triangles = topology == kPrimitiveTriangles ? source.indexCount / 3 : source.indexCount >= 3 ? source.indexCount - 2 : 0;
        for (size_t i = first; i < particles.size(); ++i)
        {
            Particle& p = particles[i];
            if (triangles == 0)
            {
                InitParticleAtVertex(p, fallback, 0, deltaTime);
            }
            else if (topology == kPrimitiveTriangles)
                InitParticleOnTriangle(p, source, triangles, deltaTime);
            else
                InitParticleOnStripTriangle(p, source, fallback, deltaTime);
            finish(i);
        }
    }
    else
    {
        for (size_t i = first; i < particles.size(); ++i)
        {
            // The energy is drawn before the vertex, as in the other modes; swapping the two would
            // change the random sequence. The modulo is valid because a usable mesh has at least
            // one vertex.
            InitParticleEnergy(rand, particles[i], deltaTime);
            const uint32_t index = rand.Get() % vertexCount;
            const Vector3f normal = source.normals.empty() ? Vector3f(0, 0, 0) : source.normals[index];
            InitAtPoint(particles[i], source, source.positions[index], normal, deltaTime);
            finish(i);
        }
    }
}
