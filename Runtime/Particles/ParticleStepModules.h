#pragma once
// The modules that shape particles while they live: the per-step ones the update step runs
// (rotation, velocity, force, limit velocity, rotation by speed) and the ones the renderer's
// size pass runs on copies (size, size by speed, texture-sheet animation). Each works on an
// index range of the buffer and draws its per-particle random factor from the particle's seed
// plus its own salt, so a particle keeps its factors for its whole life.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Particles/ParticleCurves.h"
#include "Runtime/Particles/ParticleSystemState.h"

class ParticleBuffer;

// The matrix that carries a module's vectors into simulation space: localToWorld when the
// system simulates in world space and the module's vectors are local, its inverse in the
// opposite case; identity (and false) when both spaces agree.
bool GetModuleToSimulationMatrix(Matrix4x4f& m, bool simulateInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld);
// The same test, with the matrix back (b) beside it.
bool GetModuleToSimulationMatrices(Matrix4x4f& a, Matrix4x4f& b, bool simulateInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld);

class RotationModule : public ParticleSystemModule
{
public:
    static constexpr uint32_t kSalt = 1793934638u;
    RotationModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "RotationModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // Adds the curve's angular velocity (radians per second) over [first, end).
    void Update(ParticleBuffer& particles, size_t first, size_t end) const;
    // The procedural form: every particle's rotation gains the curve's integral over its age.
    void UpdateProcedural(ParticleBuffer& particles) const;

    MinMaxCurve curve;
};

class RotationBySpeedModule : public ParticleSystemModule
{
public:
    static constexpr uint32_t kSalt = 3737431713u;
    RotationBySpeedModule() : ParticleSystemModule(false), range(0.0f, 1.0f) {}
    static const char* GetTypeString() { return "RotationBySpeedModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // y at least x + 0.001, and always above x.
    void CheckConsistency();
    void Update(ParticleBuffer& particles, size_t first, size_t end) const;

    MinMaxCurve curve;
    Vector2f range;
};

class VelocityModule : public ParticleSystemModule
{
public:
    static constexpr uint32_t kSalt = 3774601268u;
    VelocityModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "VelocityModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // Adds the curves' velocity to the animated velocities of [first, end).
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t first, size_t end) const;
    // The procedural form: every particle has moved by the curves' integral over its age.
    void UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles) const;
    // How far the curves move a particle over a life of T, as a box in simulation space.
    void GetBounds(Vector3f& min, Vector3f& max, bool simulateInWorld, const Matrix4x4f& localToWorld, float T) const;

    MinMaxCurve x, y, z;
    bool inWorldSpace = false;
};

class ForceModule : public ParticleSystemModule
{
public:
    static constexpr uint32_t kSalt = 306581307u;
    ForceModule() : ParticleSystemModule(false), random(0) {}
    static const char* GetTypeString() { return "ForceModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // Accelerates [first, end) for dt. With randomizePerFrame the factors come from the
    // module's own generator, three per particle per call.
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t first, size_t end, float dt);
    // The procedural form: the velocity and position every particle gained over its age.
    void UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles) const;
    // How far the force moves a particle over a life of T, as a box in simulation space.
    void GetBounds(Vector3f& min, Vector3f& max, bool simulateInWorld, const Matrix4x4f& localToWorld, float T) const;

    MinMaxCurve x, y, z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;
    Rand random;
};

// The scene's wind zones push the particles, as captured in the state before the job.
class ExternalForcesModule : public ParticleSystemModule
{
public:
    ExternalForcesModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "ExternalForcesModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t first, size_t end, float dt) const;

    float multiplier = 1.0f;
};

class ClampVelocityModule : public ParticleSystemModule
{
public:
    static constexpr uint32_t kSalt = 322376503u;
    ClampVelocityModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "ClampVelocityModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // dampen to [0, 1] (NaN 0); the limits' scalars to >= 0, rebaked.
    void CheckConsistency();
    void Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t first, size_t end) const;

    MinMaxCurve x, y, z, magnitude;
    bool inWorldSpace = false;
    bool separateAxis = false;
    float dampen = 1.0f;
};

class SizeModule : public ParticleSystemModule
{
public:
    static constexpr uint32_t kSalt = 2368504881u;
    SizeModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "SizeModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // Scales sizes[first, end) by the curve at each particle's age (never below 0).
    void Update(const ParticleBuffer& particles, float* sizes, size_t first, size_t end) const;

    MinMaxCurve curve;
};

class SizeBySpeedModule : public ParticleSystemModule
{
public:
    static constexpr uint32_t kSalt = 4085612399u;
    SizeBySpeedModule() : ParticleSystemModule(false), range(0.0f, 1.0f) {}
    static const char* GetTypeString() { return "SizeBySpeedModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    // x at most y - 0.001, and always below y.
    void CheckConsistency();
    void Update(const ParticleBuffer& particles, float* sizes, size_t first, size_t end) const;

    MinMaxCurve curve;
    Vector2f range;
};

class UVModule : public ParticleSystemModule
{
public:
    static constexpr uint32_t kSalt = 326370691u;
    static constexpr uint32_t kRowSalt = 2941263940u;
    enum { kWholeSheet = 0, kSingleRow = 1 };
    UVModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "UVModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    void CheckConsistency();
    // The sheet positions, in [0, 1), of [first, end).
    void Update(const ParticleBuffer& particles, float* positions, size_t first, size_t end) const;
    void GetNumTiles(int& x, int& y) const;
    // The tile a sheet position shows, in [0, tilesX x tilesY): the count is taken in 64 bits,
    // so large tile counts from data still give a tile of the sheet.
    int64_t GetTile(float position) const;

    MinMaxCurve frameOverTime;
    int tilesX = 1;
    int tilesY = 1;
    int animationType = kWholeSheet;
    int rowIndex = 0;
    float cycles = 1.0f;
    bool randomRow = true;
};
