#pragma once
// The modules that create particles: InitialModule (start values, gravity, the particle
// limit), EmissionModule (how many per step) and ShapeModule (where they start and where they
// fly). The system calls them directly in a fixed order.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Particles/ParticleColors.h"
#include "Runtime/Particles/ParticleCurves.h"
#include "Runtime/Particles/ParticleSystemState.h"

class Mesh;
class ParticleBuffer;

// The next value of the process-wide seed counter that systems with random seed 0 use (the
// first value handed out is 4920). Safe on any thread.
uint32_t NextParticleSeed();
// Tests start the counter over.
void ResetParticleSeedCounter();
// The seed a system's generators start from: its own, or the counter's next value.
uint32_t PickParticleSeed(const ParticleSystemSettings& settings);

class InitialModule : public ParticleSystemModule
{
public:
    InitialModule();
    static const char* GetTypeString() { return "InitialModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Lifetime scalar to [0.05, 100000], size scalar and the particle limit to >= 0.
    void CheckConsistency();
    void ResetSeed(const ParticleSystemSettings& settings);
    // Start values of particles [first, end of buffer), emitted at system time t with the
    // emission matrix E.
    void Start(const ParticleSystemSettings& settings, ParticleBuffer& particles, const Matrix4x4f& E, size_t first, float t);
    // Appends the batch's particles that are still alive (the oldest of it died) with their
    // start values and remaining lifetimes; ages receives each appended particle's age.
    void StartBatch(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles,
                    const ParticleEmissionBatch& batch, DynamicArray<float>& ages);
    // The physics gravity times the modifier, in simulation space; zero without physics.
    Vector3f GetGravity(const ParticleSystemSettings& settings, const ParticleSystemState& state) const;
    // Gravity for dt and the reset of the per-step accumulators over [first, end).
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t first, size_t end, float dt) const;
    // The same with the gravity already computed.
    static void Update(const Vector3f& gravity, ParticleBuffer& particles, size_t first, size_t end, float dt);

    MinMaxCurve startLifetime;
    MinMaxCurve startSpeed;
    MinMaxGradient startColor;
    MinMaxCurve startSize;
    MinMaxCurve startRotation;
    float gravityModifier;
    float inheritVelocity;
    int maxNumParticles;
    Rand random;

private:
    // Particle i's start values from the generator output u; its seed is the caller's next output.
    void StartOne(ParticleBuffer& particles, size_t i, float x, uint32_t u, float life, bool roundAlphaUp, const Vector3f& origin,
                  const Vector3f& forward, uint32_t seed);
};

class EmissionModule : public ParticleSystemModule
{
public:
    enum { kMaxBursts = 4 };
    enum { kEmitOverTime = 0, kEmitOverDistance = 1 };

    EmissionModule();
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Rate scalar to >= 0 and rebaked; used burst times to >= 0.
    void CheckConsistency();
    // The burst entries in use (a stored count above the table's size reads as the table).
    int GetBurstCount() const { return burstCount < kMaxBursts ? int(burstCount) : int(kMaxBursts); }
    // Particle counts of one step [previousTime, currentTime]: total with bursts, continuous
    // without. Counts saturate instead of overflowing.
    void Emit(ParticleEmissionState& state, int& total, int& continuous, const Vector3f& emitterVelocity,
              float previousTime, float currentTime, float dt, float duration) const;

    int type;
    MinMaxCurve rate;
    float burstTimes[kMaxBursts];
    uint16_t burstCounts[kMaxBursts];
    uint8_t burstCount;

private:
    float Rate(float time, float duration) const;
};

enum ParticleShapeType
{
    kShapeSphere = 0,
    kShapeSphereShell = 1,
    kShapeHemisphere = 2,
    kShapeHemisphereShell = 3,
    kShapeCone = 4,
    kShapeBox = 5,
    kShapeMesh = 6,
    kShapeConeShell = 7,
    kShapeConeVolume = 8,
    kShapeConeVolumeShell = 9,
};

enum ParticleMeshPlacement
{
    kPlaceVertex = 0,
    kPlaceEdge = 1,
    kPlaceTriangle = 2,
};

struct ParticleMeshVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
};

struct ParticleMeshTriangle
{
    float area;
    uint16_t indices[3];
};

class ShapeModule : public ParticleSystemModule
{
public:
    ShapeModule();
    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void CheckConsistency();
    void ResetSeed(const ParticleSystemSettings& settings) { random.SetSeed(PickParticleSeed(settings)); }
    // Places particles [first, end of buffer) and turns their velocities to the shape's
    // directions.
    void Start(const ParticleSystemState& state, ParticleBuffer& particles, const Matrix4x4f& E, size_t first);

    // The emission mesh from plain arrays: a triangle list; normals and colours may be null
    // (zero normals, opaque white). Indices out of range leave both caches empty.
    void BuildMeshCache(const Vector3f* positions, const Vector3f* normals, const ColorRGBA32* colors, int vertexCount,
                        const uint16_t* indices, int indexCount);
    // The mesh is gone: mesh emission stops.
    void ClearMeshCache();
    bool HasMesh() const { return !m_Vertices.empty() && !m_Triangles.empty(); }
    // Where particles born in the emission volume (scaled componentwise by scale) get to after a
    // travel between near and far along their start directions (near and far: the longest
    // lifetime times the lowest and the highest start speed).
    void GetBounds(Vector3f& min, Vector3f& max, const Vector3f& scale, float near, float far) const;

    int type;
    float radius;
    float angle;
    float length;
    float boxX, boxY, boxZ;
    int placementMode;
    PPtr<Mesh> mesh;
    bool randomDirection;
    Rand random;

private:
    // A point and direction from the mesh; false without a usable mesh. color receives the
    // colour the particle is modulated by.
    bool SampleMesh(Vector3f& p, Vector3f& d, uint32_t& color);
    void StartCone(const ParticleSystemState& state, ParticleBuffer& particles, const Matrix4x4f& E, size_t first, float sinA, float cosA);

    DynamicArray<ParticleMeshVertex> m_Vertices;
    DynamicArray<ParticleMeshTriangle> m_Triangles;
    float m_TotalArea;
    // The box of the cached triangles' vertices (zero without a mesh).
    Vector3f m_MeshMin, m_MeshMax;
};
