/*
 * Counts how many particles to emit, gives new ones their start values and places them on the
 * emitter's shape. InitialModule writes the arrays of the new places at the end of the buffer,
 * with each particle at the emitter's origin and moving along its forward axis. ShapeModule::Start
 * has to run after that over the same places, since it adds to the position, keeps the velocity's
 * length and multiplies the colour. The initial and shape modules each own a generator that
 * advances with every draw, so changing the order or number of draws changes all later particles.
 */
#include "Runtime/Particles/ParticleModules.h"
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include "Runtime/Math/MathConstants.h"
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
const uint32_t kFirstParticleSeed = 4919;
// NextParticleSeed adds one before it returns, so the first seed handed out is 4920.
std::atomic<uint32_t> s_ParticleSeedCounter(kFirstParticleSeed);

// Clamps a value read from data; NaN becomes the lower limit.
float ClampRead(float value, float low, float high)
{
    return value >= low ? std::min(value, high) : low;
}

// The comparison is false for NaN, which therefore becomes low; std::max(value, low) would let the
// NaN through.
float AtLeast(float value, float low)
{
    return value >= low ? value : low;
}

// Negative numbers and NaN give 0. The upper test comes before the cast because casting a double
// beyond the int range is undefined.
int SaturateToInt(double value)
{
    if (!(value > 0.0))
        return 0;
    return value >= double(INT_MAX) ? INT_MAX : int(value);
}

Vector3f RotateBy(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

Vector3f NormalizeOrZero(const Vector3f& v)
{
    float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}

// Turns a random number into an angle, running backwards: 0 gives the full turn and 0.25 gives 270
// degrees.
float Angle(float u)
{
    return (1.0f - u) * 2.0f * kPI;
}

// Sine and cosine of n angles (n a multiple of 4), four at a time: the angle is reduced by
// quarter turns to [-pi/4, pi/4] and each function is a short polynomial there (within about
// 1e-7 of the true value), so emitting a run of particles calls no library function.
void SinCosRun(const float* angle, float* sine, float* cosine, size_t n)
{
    const float kTwoOverPi = 0.636619772f;
    // Pi / 2 in three parts. The first is 201/128, so its product with a small quadrant number is
    // exact, and taking the parts off one by one keeps low digits that a single float
    // multiplication would lose.
    const float kQuarter1 = 1.5703125f, kQuarter2 = 4.837512969970703125e-4f, kQuarter3 = 7.54978995489188216e-8f;
    const float s1 = -1.6666654611e-1f, s2 = 8.3321608736e-3f, s3 = -1.9515295891e-4f;
    const float c1 = 4.166664568298827e-2f, c2 = -1.388731625493765e-3f, c3 = 2.443315711809948e-5f;
#if defined(__SSE2__)
    for (size_t i = 0; i < n; i += 4)
    {
        const __m128 x = _mm_loadu_ps(angle + i);
        // Rounds to the nearest quadrant, because truncation would leave remainders of up to pi /
        // 2, outside the polynomials' range. Angle 2 gives 1.27, so j = 1 and y = 0.429; the sine
        // is then cos y = 0.909 and the cosine -sin y = -0.416.
        const __m128i j = _mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(kTwoOverPi)));
        const __m128 fj = _mm_cvtepi32_ps(j);
        __m128 y = _mm_sub_ps(x, _mm_mul_ps(fj, _mm_set1_ps(kQuarter1)));
        y = _mm_sub_ps(y, _mm_mul_ps(fj, _mm_set1_ps(kQuarter2)));
        y = _mm_sub_ps(y, _mm_mul_ps(fj, _mm_set1_ps(kQuarter3)));
        const __m128 z = _mm_mul_ps(y, y);
        __m128 ps = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(s3), z), _mm_set1_ps(s2)), z), _mm_set1_ps(s1));
        ps = _mm_add_ps(y, _mm_mul_ps(_mm_mul_ps(ps, z), y));
        __m128 pc = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(c3), z), _mm_set1_ps(c2)), z), _mm_set1_ps(c1));
        pc = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(_mm_set1_ps(0.5f), z)), _mm_mul_ps(_mm_mul_ps(pc, z), z));
        // Quadrant q: sin = (s, c, -s, -c)[q], cos = (c, -s, -c, s)[q].
        const __m128 swap = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(j, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
        // Bit 1 of j, set in quadrants 2 and 3, moves to the sign bit, and the xor below flips the
        // sine. The cosine is negative in quadrants 1 and 2, hence j + 1. Negative j works too, as
        // its low two bits still count quadrants.
        const __m128 sinNegative = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(j, _mm_set1_epi32(2)), 30));
        const __m128 cosNegative = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(_mm_add_epi32(j, _mm_set1_epi32(1)), _mm_set1_epi32(2)), 30));
        const __m128 sv = _mm_or_ps(_mm_and_ps(swap, pc), _mm_andnot_ps(swap, ps));
        const __m128 cv = _mm_or_ps(_mm_and_ps(swap, ps), _mm_andnot_ps(swap, pc));
        _mm_storeu_ps(sine + i, _mm_xor_ps(sv, sinNegative));
        _mm_storeu_ps(cosine + i, _mm_xor_ps(cv, cosNegative));
    }
#else
    for (size_t i = 0; i < n; ++i)
    {
        const int j = int(std::nearbyint(angle[i] * kTwoOverPi));
        const float fj = float(j);
        const float y = ((angle[i] - fj * kQuarter1) - fj * kQuarter2) - fj * kQuarter3;
        const float z = y * y;
        const float ps = y + ((s3 * z + s2) * z + s1) * z * y;
        const float pc = (1.0f - 0.5f * z) + ((c3 * z + c2) * z + c1) * z * z;
        const bool swap = (j & 1) != 0;
        const float sv = swap ? pc : ps, cv = swap ? ps : pc;
        sine[i] = (j & 2) != 0 ? -sv : sv;
        cosine[i] = ((j + 1) & 2) != 0 ? -cv : cv;
    }
#endif
}

// Square roots of 1 - u for n values (n a multiple of 4).
void SqrtOneMinusRun(float* u, size_t n)
{
#if defined(__SSE2__)
    for (size_t i = 0; i < n; i += 4)
        _mm_storeu_ps(u + i, _mm_sqrt_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_loadu_ps(u + i))));
#else
    for (size_t i = 0; i < n; ++i)
        u[i] = std::sqrt(1.0f - u[i]);
#endif
}
} // namespace

uint32_t NextParticleSeed()
{
    // Relaxed order is enough: the atomic addition alone keeps two threads from getting the same
    // value, and no other data depends on it.
    return s_ParticleSeedCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

void ResetParticleSeedCounter()
{
    s_ParticleSeedCounter.store(kFirstParticleSeed, std::memory_order_relaxed);
}

uint32_t PickParticleSeed(const ParticleSystemSettings& settings)
{
    // A seed of 0 asks for a fresh one; any other value is used as it is, which repeats the same
    // draws and leaves the counter alone.
    return settings.randomSeed != 0 ? settings.randomSeed : NextParticleSeed();
}

// ---- InitialModule ---------------------------------------------------------------------------

InitialModule::InitialModule()
    : ParticleSystemModule(true), gravityModifier(0.0f), inheritVelocity(0.0f), maxNumParticles(1000), random(0)
{
}

void InitialModule::CheckConsistency()
{
    enabled = true;
    // Only the scalar is limited here. An evaluated lifetime can still come out negative, so Start
    // and StartBatch hold each particle's to 0 or more.
    startLifetime.scalar = ClampRead(startLifetime.scalar, 0.05f, 100000.0f);
    startLifetime.Bake();
    startSize.scalar = AtLeast(startSize.scalar, 0.0f);
    startSize.Bake();
    maxNumParticles = std::max(maxNumParticles, 0);
}

void InitialModule::ResetSeed(const ParticleSystemSettings& settings)
{
    random.SetSeed(PickParticleSeed(settings));
}

// One random word u serves the whole particle: the caller takes the lifetime from it, and size and
// rotation use the same fraction r, so their random variation goes together. The colour takes
// eight other bits of the same word, 15 to 22.
void InitialModule::StartOne(ParticleBuffer& particles, size_t i, float x, uint32_t u, float life, bool roundAlphaUp, const Vector3f& origin,
                             const Vector3f& forward, uint32_t seed)
{
    const float r = Rand::ToFloat(u);
    particles.color[i] = startColor.Evaluate(x, (u >> 15) & 0xFFu, roundAlphaUp);
    const float size = startSize.Evaluate(x, r);
    // The comparison turns a negative or NaN size into 0.
    particles.size[i] = size > 0.0f ? size : 0.0f;
    particles.rotation[i] = startRotation.Evaluate(x, r);
    particles.position[i] = origin;
    particles.velocity[i] = forward;
    particles.animatedVelocity[i] = Vector3f(0, 0, 0);
    if (particles.usesAngularVelocity)
        particles.angularVelocity[i] = 0.0f;
    if (particles.usesAxisOfRotation)
        particles.axisOfRotation[i] = Vector3f(0, 0, 1);
    for (int k = 0; k < particles.numEmitAccumulators; ++k)
        particles.emitAccumulator[k][i] = 0.0f;
    particles.lifetime[i] = life;
    particles.startLifetime[i] = life;
    particles.seed[i] = seed;
}

// Fills places that are already in the buffer, from first to its end. They all share one point x
// of the emitter's cycle, so lengthInSec must not be 0.
void InitialModule::Start(const ParticleSystemSettings& settings, ParticleBuffer& particles, const Matrix4x4f& E, size_t first, float t)
{
    const float x = t / settings.lengthInSec;
    const Vector3f origin = E.GetPosition();
    const Vector3f forward = E.MultiplyVector3(Vector3f(0, 0, 1));
    const bool roundAlphaUp = startColor.minMaxState == kMMGGradient;
    const size_t end = particles.GetCount();
    // The generator in a local: stored back once, not after every particle's draws.
    Rand rng = random;
    for (size_t i = first; i < end; ++i)
    {
        // Two statements fix the order of the draws; as arguments of one call they could be
        // evaluated in either order.
        const uint32_t u = rng.Get();
        const uint32_t seed = rng.Get();
        const float life = startLifetime.Evaluate(x, Rand::ToFloat(u));
        StartOne(particles, i, x, u, life > 0.0f ? life : 0.0f, roundAlphaUp, origin, forward, seed);
    }
    random = rng;
}

// Appends a batch and leaves out particles whose lifetime ended before this moment. ages gets one
// entry per particle kept, parallel to the places from the old count on.
void InitialModule::StartBatch(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles,
                               const ParticleEmissionBatch& batch, DynamicArray<float>& ages)
{
    // With moveWithTransform the particles live in the emitter's own space, so they start from the
    // identity; otherwise they start in world space.
    const Matrix4x4f& E = settings.moveWithTransform ? Matrix4x4f::identity : state.localToWorld;
    const float x = batch.time / settings.lengthInSec;
    const Vector3f origin = E.GetPosition();
    const Vector3f forward = E.MultiplyVector3(Vector3f(0, 0, 1));
    const bool roundAlphaUp = startColor.minMaxState == kMMGGradient;
    const size_t first = particles.GetCount();
    const size_t count = size_t(std::max<int64_t>(batch.count, 0));
    // The arrays are sized once for the whole batch and cut to the particles that live.
    particles.Resize(first + count);
    ages.resize_uninitialized(count);
    size_t i = first;
    Rand rng = random;
    for (size_t k = 0; k < count; ++k)
    {
        const uint32_t u = rng.Get();
        float life = startLifetime.Evaluate(x, Rand::ToFloat(u));
        life = life > 0.0f ? life : 0.0f;
        // The first continuousCount particles are spread over time and the rest, the bursts, share
        // the batch's age. With age 0, phase 0.5 and spacing 0.01 the spread ones are 0.005, 0.015
        // and 0.025 old.
        const float w = int64_t(k) < batch.continuousCount ? 1.0f : 0.0f;
        const float age = batch.age + (float(k) + batch.phase) * batch.spacing * w;
        // i does not advance, so the next particle takes this place. The seed is drawn only after
        // this test: a dropped particle uses one number and a kept one two, and moving the draw
        // would change every later particle.
        if (life - age < 0.0f)
            continue;
        const uint32_t seed = rng.Get();
        StartOne(particles, i, x, u, life, roundAlphaUp, origin, forward, seed);
        // Has to follow StartOne, which sets both lifetimes to the full life. startLifetime keeps
        // that, so the difference between the two is the age.
        particles.lifetime[i] = life - age;
        ages[i - first] = age;
        ++i;
    }
    random = rng;
    particles.Resize(i);
    ages.resize_uninitialized(i - first);
}

// Without a physics module there is no gravity. With moveWithTransform the world vector is turned
// into the emitter's space, where the velocities are then kept.
Vector3f InitialModule::GetGravity(const ParticleSystemSettings& settings, const ParticleSystemState& state) const
{
    IPhysics* physics = GetPhysicsModuleInterface();
    if (physics == nullptr)
        return Vector3f(0, 0, 0);
    Vector3f g = physics->GetGravity() * gravityModifier;
    if (settings.moveWithTransform)
        g = RotateBy(state.worldToLocal, g);
    return g;
}

void InitialModule::Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleBuffer& particles, size_t first, size_t end, float dt) const
{
    Update(GetGravity(settings, state), particles, first, end, dt);
}

void InitialModule::Update(const Vector3f& gravity, ParticleBuffer& particles, size_t first, size_t end, float dt)
{
    const Vector3f dv = gravity * dt;
    // A change of speed below about 0.0001 is skipped, which spares the loop for systems without
    // gravity. Gravity 9.81 over 0.02 s gives 0.196 and passes.
    if (SqrMagnitude(dv) >= 9.999999e-9f)
    {
        Vector3f* velocity = particles.velocity.data();
        for (size_t i = first; i < end; ++i)
            velocity[i] += dv;
    }
    // Velocity carries over from update to update, but these arrays start again from zero, so what
    // is added to them does not pile up.
    std::fill(particles.animatedVelocity.begin() + first, particles.animatedVelocity.begin() + end, Vector3f(0, 0, 0));
    if (particles.usesAngularVelocity)
        std::fill(particles.angularVelocity.begin() + first, particles.angularVelocity.begin() + end, 0.0f);
}

// ---- EmissionModule --------------------------------------------------------------------------

EmissionModule::EmissionModule() : ParticleSystemModule(true), type(kEmitOverTime), burstCount(0)
{
    for (int i = 0; i < kMaxBursts; ++i)
    {
        burstTimes[i] = 0.0f;
        burstCounts[i] = 30;
    }
}

void EmissionModule::CheckConsistency()
{
    rate.scalar = AtLeast(rate.scalar, 0.0f);
    rate.Bake();
    for (int i = 0; i < GetBurstCount(); ++i)
        burstTimes[i] = AtLeast(burstTimes[i], 0.0f);
}

// A negative or NaN rate counts as no emission. duration must not be 0.
float EmissionModule::Rate(float time, float duration) const
{
    float value = rate.Evaluate(time / duration, 1.0f);
    return value > 0.0f ? value : 0.0f;
}

// Counts the particles due between two times of the cycle. A currentTime below previousTime means
// that the cycle has started again in between. total includes the bursts, continuous does not, and
// the fraction left over waits in state.accumulator for the next call.
void EmissionModule::Emit(ParticleEmissionState& state, int& total, int& continuous, const Vector3f& emitterVelocity,
                          float previousTime, float currentTime, float dt, float duration) const
{
    float amount;
    float c = std::max(currentTime, 0.0f);
    float p = std::max(previousTime, 0.0f);
    if (type != kEmitOverTime)
    {
        // Distance covered times rate: 3 units per second at rate 10 over 0.02 s makes 0.6 of a
        // particle.
        amount = Magnitude(emitterVelocity) * Rate(currentTime, duration) * dt;
    }
    else
    {
        float end = c;
        amount = 0.0f;
        if (c < p)
        {
            // After a restart the new cycle's part is counted here and the old cycle's remainder
            // below. With duration 5, from 4.9 to 0.1 at rate 10, each part gives 1, so 2 in all.
            amount = c * Rate(c, duration);
            end = duration;
        }
        amount += (end - p) * Rate(end, duration);
    }
    // The gap between particles as a share of the step: an amount of 4 gives 0.25. Tiny amounts
    // take 1, which also avoids dividing by zero.
    state.interval = amount >= 1e-4f ? 1.0f / amount : 1.0f;

    // Whole particles of the amount and the carried fraction; a huge amount saturates.
    float sum = amount + state.accumulator;
    // An amount of 2.5 with 0.7 carried over makes 3.2: three particles now and 0.2 kept.
    double whole = std::floor(double(sum));
    int n = SaturateToInt(whole);
    float rest = float(double(sum) - whole);
    // An infinite or NaN sum makes rest NaN, which fails both tests, so the carry is cleared and
    // does not spoil later calls.
    state.accumulator = (rest >= 0.0f && rest < 1.0f) ? rest : 0.0f;
    continuous = n;
    int64_t all = n;

    if (type == kEmitOverTime)
    {
        const int bursts = GetBurstCount();
        if (c < p)
        {
            // Bursts of the new cycle come first; then c moves just past the duration so that the
            // loop below finishes the old one. From 4.9 to 0.1 with duration 5, a burst at 0 is
            // counted here and one at 5 below.
            for (int i = 0; i < bursts; ++i)
                if (burstTimes[i] >= 0.0f && burstTimes[i] < c)
                    all += burstCounts[i];
            c = duration + 1e-4f;
        }
        // A burst exactly at p counts and one exactly at c waits for the next call, so steps that
        // follow on from each other fire it once.
        for (int i = 0; i < bursts; ++i)
            if (p <= burstTimes[i] && burstTimes[i] < c)
                all += burstCounts[i];
    }
    total = all > INT_MAX ? INT_MAX : int(all);
}

// ---- ShapeModule -----------------------------------------------------------------------------

ShapeModule::ShapeModule()
    : ParticleSystemModule(true), type(kShapeCone), radius(1.0f), angle(25.0f), length(5.0f), boxX(1.0f), boxY(1.0f), boxZ(1.0f),
      placementMode(kPlaceVertex), randomDirection(false), random(0), m_TotalArea(0.0f), m_MeshMin(0, 0, 0), m_MeshMax(0, 0, 0)
{
}

void ShapeModule::CheckConsistency()
{
    type = std::clamp(type, 0, 9);
    placementMode = std::clamp(placementMode, 0, 2);
    angle = ClampRead(angle, 0.0f, 90.0f);
    radius = AtLeast(radius, 0.01f);
    length = AtLeast(length, 0.0f);
    boxX = AtLeast(boxX, 0.0f);
    boxY = AtLeast(boxY, 0.0f);
    boxZ = AtLeast(boxZ, 0.0f);
}

void ShapeModule::ClearMeshCache()
{
    m_Vertices.clear_dealloc();
    m_Triangles.clear_dealloc();
    m_TotalArea = 0.0f;
    m_MeshMin = m_MeshMax = Vector3f(0, 0, 0);
}

void ShapeModule::BuildMeshCache(const Vector3f* positions, const Vector3f* normals, const ColorRGBA32* colors, int vertexCount,
                                 const uint16_t* indices, int indexCount)
{
    // Clearing first means that each early return below leaves the module without a mesh, and its
    // particles then keep the emitter's origin and forward axis.
    ClearMeshCache();
    if (positions == nullptr || vertexCount <= 0 || indices == nullptr || indexCount < 3)
        return;
    // All indices are checked before anything is stored, since the loops below and SampleMesh use
    // them without another check.
    for (int i = 0; i < indexCount; ++i)
        if (indices[i] >= vertexCount)
            return;
    m_Vertices.resize_uninitialized(size_t(vertexCount));
    for (int i = 0; i < vertexCount; ++i)
    {
        m_Vertices[i].position = positions[i];
        // A zero normal later gives a zero direction, so without normals the particles stand still
        // unless randomDirection is set.
        m_Vertices[i].normal = normals != nullptr ? normals[i] : Vector3f(0, 0, 0);
        m_Vertices[i].color = colors != nullptr ? colors[i] : ColorRGBA32(255, 255, 255, 255);
    }
    for (int i = 0; i + 2 < indexCount; i += 3)
    {
        ParticleMeshTriangle triangle;
        for (int k = 0; k < 3; ++k)
            triangle.indices[k] = indices[i + k];
        const Vector3f& a = positions[triangle.indices[0]];
        // Half the length of the cross product: a right triangle with legs 3 and 4 has area 6.
        triangle.area = 0.5f * Magnitude(Cross(positions[triangle.indices[1]] - a, positions[triangle.indices[2]] - a));
        m_TotalArea += triangle.area;
        m_Triangles.push_back(triangle);
    }
    m_MeshMin = m_MeshMax = positions[indices[0]];
    // Rounding down to a multiple of three leaves out trailing indices that form no triangle, as
    // the loop above does: 8 become 6.
    for (int i = 0, n = indexCount / 3 * 3; i < n; ++i)
    {
        m_MeshMin = Min(m_MeshMin, positions[indices[i]]);
        m_MeshMax = Max(m_MeshMax, positions[indices[i]]);
    }
    // With the largest triangles first, the walk in SampleMesh tends to stop early. The stable
    // sort keeps the mesh's order among equal areas, so the same random number picks the same
    // triangle.
    std::stable_sort(m_Triangles.begin(), m_Triangles.end(), [](const ParticleMeshTriangle& x, const ParticleMeshTriangle& y) {
        return x.area > y.area;
    });
}

// Builds the box of the start volume, scales it, then widens it by the travel distances near and
// far along the directions that the shape can give.
void ShapeModule::GetBounds(Vector3f& min, Vector3f& max, const Vector3f& scale, float near, float far) const
{
    const float sinA = std::sin(angle / 360.0f * 2.0f * kPI);
    const bool cone = type == kShapeCone || type == kShapeConeShell || type == kShapeConeVolume || type == kShapeConeVolumeShell;
    switch (type)
    {
    case kShapeSphere:
    case kShapeSphereShell:
        min = Vector3f(-radius, -radius, -radius), max = Vector3f(radius, radius, radius);
        break;
    case kShapeHemisphere:
    case kShapeHemisphereShell:
        min = Vector3f(-radius, -radius, 0.0f), max = Vector3f(radius, radius, radius);
        break;
    case kShapeBox:
        min = Vector3f(-0.5f * boxX, -0.5f * boxY, -0.5f * boxZ), max = -min;
        break;
    case kShapeMesh:
        min = HasMesh() ? m_MeshMin : Vector3f(0, 0, 0), max = HasMesh() ? m_MeshMax : Vector3f(0, 0, 0);
        break;
    case kShapeConeVolume:
    case kShapeConeVolumeShell:
    {
        // A point on the axis travels the whole length: z reaches length, not length x cos.
        const float reach = radius + length * sinA;
        min = Vector3f(-reach, -reach, 0.0f), max = Vector3f(reach, reach, length);
        break;
    }
    default: // the cones' base disc
        min = Vector3f(-radius, -radius, 0.0f), max = Vector3f(radius, radius, 0.0f);
        break;
    }
    // A negative scale turns the box over.
    const Vector3f a = Scale(min, scale), b = Scale(max, scale);
    min = Min(a, b), max = Max(a, b);

    // The directions' extents: x and y within [m, l], z within [t, h].
    float l, m, h, t;
    // The two base-disc cones are left out because Start keeps their random directions within the
    // cone's angle; other shapes may then send particles anywhere.
    if (randomDirection && !(type == kShapeCone || type == kShapeConeShell))
    {
        l = h = 1.0f, m = t = -1.0f;
        near = std::max(near, 0.0f), far = std::max(far, 0.0f);
    }
    else if (cone)
        l = sinA, m = -sinA, h = 1.0f, t = 0.0f;
    else if (type == kShapeBox)
        l = m = t = 0.0f, h = 1.0f;
    else if (type == kShapeHemisphere || type == kShapeHemisphereShell)
        l = h = 1.0f, m = -1.0f, t = 0.0f;
    else
        l = h = 1.0f, m = t = -1.0f;
    // Travels between 0 and far (near below 0 for a negative speed) along any direction in
    // the extents, added to the volume's box.
    const auto lowest = [&](float low, float dirLow, float dirHigh) {
        // For low = -1, near 0, far 10 and directions from -0.5 to 0.5, the result is -1 - 5 = -6;
        // highest mirrors this and gives 6 for high = 1.
        const float edge = std::min(std::min(near * dirHigh, near * dirLow), std::min(low + far * dirLow, low));
        const float any = low + std::min(std::min(0.0f, std::min(near * dirLow, near * dirHigh)), std::min(far * dirLow, far * dirHigh));
        return std::min(edge, any);
    };
    const auto highest = [&](float high, float dirLow, float dirHigh) {
        const float edge = std::max(std::max(near * dirHigh, near * dirLow), std::max(high + far * dirHigh, high));
        const float any = high + std::max(std::max(0.0f, std::max(near * dirLow, near * dirHigh)), std::max(far * dirLow, far * dirHigh));
        return std::max(edge, any);
    };
    const Vector3f low = min, high = max;
    // x and y share the sideways extents and z has its own. Only the volume was scaled, not the
    // travel, just as Start scales positions but not directions.
    min = Vector3f(lowest(low.x, m, l), lowest(low.y, m, l), lowest(low.z, t, h));
    max = Vector3f(highest(high.x, m, l), highest(high.y, m, l), highest(high.z, t, h));
}

// Draws one random number for a vertex, three for a point on a triangle and four for an edge, so
// the mode also decides which numbers the next particle gets.
bool ShapeModule::SampleMesh(Vector3f& p, Vector3f& d, uint32_t& color)
{
    if (!HasMesh())
        return false;
    if (placementMode == kPlaceVertex)
    {
        // Each vertex is equally likely whatever the area around it, so finely divided parts of a
        // mesh emit more.
        const ParticleMeshVertex& v = m_Vertices[random.Get() % m_Vertices.size()];
        p = v.position;
        d = v.normal;
        color = v.color.GetUInt32();
        return true;
    }
    // Picks a triangle in proportion to its area. With areas 6, 3 and 1 a target of 7 passes the
    // first and stops at the second, where the sum is 9.
    float target = (1.0f - random.GetFloat()) * m_TotalArea;
    // Rounding can leave the final sum just below target; the first and largest triangle is then
    // used.
    const ParticleMeshTriangle* triangle = &m_Triangles[0];
    float sum = 0.0f;
    for (const ParticleMeshTriangle& t : m_Triangles)
    {
        sum += t.area;
        if (sum >= target)
        {
            triangle = &t;
            break;
        }
    }
    float m = random.GetFloat();
    float o = random.GetFloat();
    // Folds the outer half of the square back onto the triangle, which keeps the spread even.
    // Weights 0.8 and 0.6 would leave -0.4 for the third corner; folded they are 0.2, 0.4 and 0.4.
    if (m + o > 1.0f)
    {
        m = 1.0f - m;
        o = 1.0f - o;
    }
    float w[3] = {m, o, 1.0f - m - o};
    if (placementMode == kPlaceEdge)
    {
        // The vertex opposite the chosen edge gives its weight to the edge's two ends.
        int opposite = int(random.Get() % 3u);
        // The weights still add up to 1: 0.2, 0.3 and 0.5 with corner 2 opposite become 0.45, 0.55
        // and 0.
        float half = w[opposite] * 0.5f;
        w[opposite] = 0.0f;
        w[(opposite + 1) % 3] += half;
        w[(opposite + 2) % 3] += half;
    }
    p = Vector3f(0, 0, 0);
    d = Vector3f(0, 0, 0);
    ColorRGBA blend(0, 0, 0, 0);
    for (int k = 0; k < 3; ++k)
    {
        const ParticleMeshVertex& v = m_Vertices[triangle->indices[k]];
        p += v.position * w[k];
        d += v.normal * w[k];
        blend = blend + v.color.ToColorRGBA() * w[k];
    }
    color = ColorRGBA32::FromColorRGBA(blend).GetUInt32();
    return true;
}

// The cone (the common emitter) over a run of particles: the random numbers are drawn in the
// same order as one particle at a time, then the angles, roots and directions are computed
// for the whole run.
void ShapeModule::StartCone(const ParticleSystemState& state, ParticleBuffer& particles, const Matrix4x4f& E, size_t first, float sinA, float cosA)
{
    const size_t kRun = 64;
    float phi[kRun], q[kRun], dirPhi[kRun], dirQ[kRun], c[kRun], s[kRun], dc[kRun], ds[kRun];
    const size_t end = particles.GetCount();
    for (size_t start = first; start < end; start += kRun)
    {
        const size_t n = std::min(kRun, end - start);
        // Rounds up to the multiple of four that the run functions need: 10 becomes 12. As kRun is
        // itself a multiple of four, this stays within the arrays.
        const size_t padded = (n + 3) & ~size_t(3);
        Rand rng = random;
        // Numbers are drawn particle by particle; filling one array after the other would give
        // them to different particles than the cone case in Start does.
        for (size_t k = 0; k < n; ++k)
        {
            phi[k] = Angle(rng.GetFloat());
            q[k] = rng.GetFloat();
            if (randomDirection)
            {
                dirPhi[k] = Angle(rng.GetFloat());
                dirQ[k] = rng.GetFloat();
            }
        }
        random = rng;
        // The padding is computed with the rest, so it gets defined values; its results are not
        // used.
        for (size_t k = n; k < padded; ++k)
            phi[k] = q[k] = dirPhi[k] = dirQ[k] = 0.0f;
        SinCosRun(phi, s, c, padded);
        // The square root spreads the points evenly over the disc: half of them land beyond 0.707
        // of the radius, where half the area is.
        SqrtOneMinusRun(q, padded);
        // Unless directions are random, the direction reuses the position's numbers: a particle at
        // the centre flies straight ahead and one on the rim at the full cone angle.
        const float* directionQ = q;
        const float* directionC = c;
        const float* directionS = s;
        if (randomDirection)
        {
            SinCosRun(dirPhi, ds, dc, padded);
            SqrtOneMinusRun(dirQ, padded);
            directionQ = dirQ, directionC = dc, directionS = ds;
        }
        // Locals: the particle arrays' stores would otherwise reload them every particle.
        const Matrix4x4f e = E;
        const Vector3f scale = state.emitterScale;
        const float r = radius;
        Vector3f* position = particles.position.data();
        Vector3f* velocity = particles.velocity.data();
        for (size_t k = 0; k < n; ++k)
        {
            const size_t i = start + k;
            const float rq = r * q[k];
            const Vector3f scaled(rq * c[k] * scale.x, rq * s[k] * scale.y, 0.0f * scale.z);
            const Vector3f d = NormalizeOrZero(Vector3f(sinA * directionQ[k] * directionC[k], sinA * directionQ[k] * directionS[k], cosA));
            position[i] += RotateBy(e, scaled);
            // InitialModule left the speed in the velocity's length; only the direction is
            // replaced.
            const float speed = Magnitude(velocity[i]);
            velocity[i] = RotateBy(e, d * speed);
        }
    }
}

void ShapeModule::Start(const ParticleSystemState& state, ParticleBuffer& particles, const Matrix4x4f& E, size_t first)
{
    const float alpha = angle / 360.0f * 2.0f * kPI;
    const float sinA = std::sin(alpha), cosA = std::cos(alpha);
    // StartCone does not write the rotation axis, so systems that use one take the general loop.
    if (type == kShapeCone && !particles.usesAxisOfRotation)
    {
        StartCone(state, particles, E, first, sinA, cosA);
        return;
    }
    const size_t end = particles.GetCount();
    for (size_t i = first; i < end; ++i)
    {
        Vector3f p(0, 0, 0), d(0, 0, 1);
        bool placeRandom = randomDirection;
        uint32_t meshColor = 0xFFFFFFFFu;
        switch (type)
        {
        case kShapeSphere:
        case kShapeSphereShell:
        case kShapeHemisphere:
        case kShapeHemisphereShell:
        {
            // An even z and an even angle cover the sphere evenly. The cube root does the same for
            // the inside: 0.125 gives half the radius, which encloses an eighth of the volume.
            // Hemispheres fold the lower half up.
            float z = 1.0f - 2.0f * random.GetFloat();
            float phi = Angle(random.GetFloat());
            float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
            float c = (type == kShapeSphere || type == kShapeHemisphere) ? std::cbrt(random.GetFloat()) : 1.0f;
            if (type == kShapeHemisphere || type == kShapeHemisphereShell)
                z = std::fabs(z);
            p = radius * c * Vector3f(s * std::cos(phi), s * std::sin(phi), z);
            d = p;
            break;
        }
        case kShapeCone:
        case kShapeConeVolume:
        {
            // One sine and cosine per angle: the direction reuses the position's.
            const float phi = Angle(random.GetFloat());
            const float q = std::sqrt(1.0f - random.GetFloat());
            float c = std::cos(phi), s = std::sin(phi);
            p = radius * q * Vector3f(c, s, 0.0f);
            float dirQ = q;
            if (type == kShapeCone)
            {
                // The random direction is drawn here, within the cone's angle, so the draw over
                // the whole sphere below must not replace it.
                placeRandom = false;
                if (randomDirection)
                {
                    const float dirPhi = Angle(random.GetFloat());
                    dirQ = std::sqrt(1.0f - random.GetFloat());
                    c = std::cos(dirPhi), s = std::sin(dirPhi);
                }
            }
            d = Vector3f(sinA * dirQ * c, sinA * dirQ * s, cosA);
            // The particle moves up to length along its normalized direction. This uses the cone's
            // direction even when randomDirection replaces it below.
            if (type == kShapeConeVolume)
                p += length * random.GetFloat() * NormalizeOrZero(d);
            break;
        }
        case kShapeConeShell:
        case kShapeConeVolumeShell:
        {
            const float phi = Angle(random.GetFloat());
            const float c = std::cos(phi), s = std::sin(phi);
            p = radius * Vector3f(c, s, 0.0f);
            d = Vector3f(sinA * c, sinA * s, cosA);
            if (type == kShapeConeShell)
            {
                placeRandom = false;
                if (randomDirection)
                {
                    float dirPhi = Angle(random.GetFloat());
                    float dirQ = std::sqrt(1.0f - random.GetFloat());
                    d = Vector3f(sinA * dirQ * std::cos(dirPhi), sinA * dirQ * std::sin(dirPhi), cosA);
                }
            }
            else
            {
                p += length * random.GetFloat() * NormalizeOrZero(d);
            }
            break;
        }
        case kShapeBox:
        {
            // Separate variables in one declaration are set from left to right, which ties each
            // draw to its axis.
            float u1 = random.GetFloat(), u2 = random.GetFloat(), u3 = random.GetFloat();
            p = Vector3f(boxX * (0.5f - u1), boxY * (0.5f - u2), boxZ * (0.5f - u3));
            d = Vector3f(0, 0, 1);
            break;
        }
        case kShapeMesh:
            // Without a usable mesh the particle keeps the emitter's origin and forward axis.
            if (!SampleMesh(p, d, meshColor))
                continue;
            break;
        default:
            continue;
        }

        if (placeRandom)
        {
            float z = 1.0f - 2.0f * random.GetFloat();
            float phi = Angle(random.GetFloat());
            float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
            d = Vector3f(s * std::cos(phi), s * std::sin(phi), z);
        }
        d = NormalizeOrZero(d);
        // The scale stretches the place and not the direction, so a flattened sphere still emits
        // along the directions of a round one.
        const Vector3f scaled(p.x * state.emitterScale.x, p.y * state.emitterScale.y, p.z * state.emitterScale.z);
        const Vector3f turned = RotateBy(E, scaled);
        particles.position[i] += turned;
        const float speed = Magnitude(particles.velocity[i]);
        particles.velocity[i] = RotateBy(E, d * speed);
        // Multiplies the start colour by the mesh's, so the start colour must already be in place.
        if (type == kShapeMesh)
            particles.color[i] = ColorRGBA32(ModulateColor(particles.color[i].GetUInt32(), meshColor));
        if (particles.usesAxisOfRotation)
        {
            // The axis is at right angles to the emitter's z and the direction: (0.6, 0, 0.8)
            // gives (0, 0.6, 0). Within about 6 degrees of z it is shorter than 0.1 and the
            // particle's offset is used, then the y axis, so Normalize does not get a zero vector.
            Vector3f axis(-d.y, d.x, 0.0f);
            if (SqrMagnitude(axis) <= 0.01f)
                axis = Vector3f(-turned.y, turned.x, 0.0f);
            if (SqrMagnitude(axis) <= 0.01f)
                axis = Vector3f(0, 1, 0);
            particles.axisOfRotation[i] = Normalize(axis);
        }
    }
}
