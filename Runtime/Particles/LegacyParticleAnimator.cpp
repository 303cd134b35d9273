#include "Runtime/Particles/LegacyParticleAnimator.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>
#endif
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Simd/SimdLevel.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(ParticleAnimator, &ParticleAnimator::InitializeClass, nullptr, &ParticleAnimator::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(ParticleAnimator)

namespace
{
const uint32_t kAnimatorSeed = 2;
// The largest growth bound: a huge sizeGrow over a long life would overflow to infinity.
const float kMaxGrownParticleSize = 1e20f;

void ReseedAnimator()
{
    ParticleAnimator::GetAnimatorRand().SetSeed(kAnimatorSeed);
}

// Two 8-bit channels at a time, in wrapping 32-bit arithmetic: a + f/256 x (b - a).
uint32_t BlendKeys(uint32_t a, uint32_t b, uint32_t f)
{
    const uint32_t low = ((a & 0x00FF00FFu) + ((f * ((b & 0x00FF00FFu) - (a & 0x00FF00FFu))) >> 8)) & 0x00FF00FFu;
    const uint32_t high = ((a & 0xFF00FF00u) + f * (((b >> 8) & 0x00FF00FFu) - ((a & 0xFF00FF00u) >> 8))) & 0xFF00FF00u;
    return low | high;
}
} // namespace

Rand& ParticleAnimator::GetAnimatorRand()
{
    static Rand rand(kAnimatorSeed);
    return rand;
}

void ParticleAnimator::InitializeClass()
{
    GetGlobalCallbacks().levelLoaded.Register(&ReseedAnimator);
}

void ParticleAnimator::CleanupClass()
{
    GetGlobalCallbacks().levelLoaded.Unregister(&ReseedAnimator);
}

ParticleAnimator::ParticleAnimator(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_DoesAnimateColor(true), m_WorldRotationAxis(0, 0, 0), m_LocalRotationAxis(0, 0, 0), m_SizeGrow(0.0f),
      m_RndForce(0, 0, 0), m_Force(0, 0, 0), m_Damping(1.0f), m_StopSimulation(false), m_Autodestruct(kAutodestructOff)
{
    const uint8_t alpha[kColorKeys] = {10, 180, 255, 180, 10};
    for (int k = 0; k < kColorKeys; ++k)
        m_ColorAnimation[k] = ColorRGBA32(255, 255, 255, alpha[k]);
}

void ParticleAnimator::SetAutodestruct(bool on)
{
    if (!on)
        m_Autodestruct = kAutodestructOff;
    else if (m_Autodestruct == kAutodestructOff)
        m_Autodestruct = kAutodestructWaiting;
}

template<class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferFields(transfer);
}

template<class TransferFunction>
void ParticleAnimator::TransferFields(TransferFunction& transfer)
{
    if constexpr (!TransferFunction::kIsRemapping)
    {
        static const char* const kKeyNames[kColorKeys] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]", "colorAnimation[3]",
                                                          "colorAnimation[4]"};
        transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
        transfer.Align();
        for (int k = 0; k < kColorKeys; ++k)
            TransferPackedColorField(transfer, kKeyNames[k], m_ColorAnimation[k], kMetaFlag800, kHideInEditorMask);
        TransferVectorField(transfer, "worldRotationAxis", m_WorldRotationAxis);
        TransferVectorField(transfer, "localRotationAxis", m_LocalRotationAxis);
        transfer.Transfer(m_SizeGrow, "sizeGrow", kMetaFlag800);
        TransferVectorField(transfer, "rndForce", m_RndForce, kVectorFieldMetaFlag | kMetaFlag800);
        TransferVectorField(transfer, "force", m_Force, kVectorFieldMetaFlag | kMetaFlag800);
        transfer.Transfer(m_Damping, "damping", kMetaFlag800);
        transfer.Transfer(m_StopSimulation, "stopSimulation", kHideInEditorMask);
        bool autodestruct = m_Autodestruct != kAutodestructOff;
        transfer.Transfer(autodestruct, "autodestruct");
        if constexpr (TransferFunction::kIsReading)
            SetAutodestruct(autodestruct);
    }
    // Written so that NaN loads as 0.
    m_Damping = m_Damping > 0.0f ? std::min(m_Damping, 1.0f) : 0.0f;
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleAnimator)
template void ParticleAnimator::TransferFields(BinaryReadTransfer&);
template void ParticleAnimator::TransferFields(BinaryWriteTransfer&);

bool ParticleAnimator::ShouldAutoDestruct(const EmitterSharedInfo& info) const
{
    return m_Autodestruct != kAutodestructOff && (m_Autodestruct == kAutodestructSeenParticles || (info.hadEverEmitted && !info.isEmitOn));
}

void ParticleAnimator::Update(LegacyParticleArray& particles, EmitterSharedInfo& info, float deltaTime)
{
    if (particles.empty())
    {
        if (ShouldAutoDestruct(info))
            DestroyObjectDelayed(GetGameObject(), -100.0f);
        return;
    }
    if (m_Autodestruct == kAutodestructWaiting)
        m_Autodestruct = kAutodestructSeenParticles;
    if (m_StopSimulation)
        return;
    info.aabb.Init();
    UpdateParticles(particles, info, deltaTime);
    if (m_SizeGrow >= 0.0f)
    {
        const float grown = info.maxParticleSize * std::pow(1.0f + m_SizeGrow, info.maxEnergy);
        info.maxEmitterParticleSize = grown < kMaxGrownParticleSize ? grown : kMaxGrownParticleSize;
    }
    else
        info.maxEmitterParticleSize = info.maxParticleSize;
}

namespace
{
// What one frame's pass applies to every particle.
struct AnimatorFrame
{
    float dt;
    Vector3f force, rndForce, spin;
    float damping, grow;
    uint32_t keys[ParticleAnimator::kColorKeys];
    // False when the draws cannot change a velocity: no random force, and no force component of
    // -0 (velocity x damping + force is then never -0, and adding the draws' term, a signed zero,
    // changes nothing else).
    bool draws;
};

// One survivor of the ageing with its three draws: colour, velocity, rotation about the axis,
// position, size, box and spin. The frame's terms that are off (no colour, no rotation axis, no
// growth) are left out.
template<bool kColor, bool kSpin, bool kGrow, bool kDraws = true>
inline void AnimateLegacyParticle(Particle& p, const AnimatorFrame& frame, float r1, float r2, float r3, Vector3f& lo, Vector3f& hi)
{
    const float dt = frame.dt;
    p.energy -= dt;
    if constexpr (kColor)
    {
        float x = p.energy * 4.0f / p.startEnergy;
        x = x >= 0.0f ? (x < 3.99999f ? x : 3.99999f) : 0.0f;
        const int j = int(x);
        const uint32_t f = uint32_t((x - float(j)) * 255.0f + 0.5f);
        p.color = ColorRGBA32(BlendKeys(frame.keys[j], frame.keys[j + 1], f));
    }
    Vector3f v(p.velocity.x * frame.damping + frame.force.x, p.velocity.y * frame.damping + frame.force.y,
               p.velocity.z * frame.damping + frame.force.z);
    if constexpr (kDraws)
        v += Vector3f(frame.rndForce.x * (1.0f - 2.0f * r1), frame.rndForce.y * (1.0f - 2.0f * r2), frame.rndForce.z * (1.0f - 2.0f * r3));
    if constexpr (kSpin)
        v += Cross(frame.spin, v);
    p.velocity = v;
    p.position += v * dt;
    if constexpr (kGrow)
        p.size *= frame.grow;
    lo = Min(lo, p.position);
    hi = Max(hi, p.position);
    p.rotation += p.angularVelocity * dt;
}

// The per-particle pass over the survivors of the ageing. A removal copies a record that has not
// been visited yet over the dead one, so visiting the survivors in their final order is the
// order of the single loop that ages and animates together, random draws included.
template<bool kColor, bool kSpin, bool kGrow>
void AnimateLegacySurvivors(Particle* data, size_t count, const AnimatorFrame& frame, Rand& rand, Vector3f& boxMin, Vector3f& boxMax)
{
    Rand local = rand;
    Vector3f lo = boxMin, hi = boxMax;
    for (size_t i = 0; i < count; ++i)
    {
        const float r1 = local.GetFloat(), r2 = local.GetFloat(), r3 = local.GetFloat();
        AnimateLegacyParticle<kColor, kSpin, kGrow>(data[i], frame, r1, r2, r3, lo, hi);
    }
    rand = local;
    boxMin = lo;
    boxMax = hi;
}

#if defined(__SSE2__)
inline __m128i LegacyMulLo32(__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32(a, b);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The generator's two mixes, four words at a time: H of the oldest word of the state, G of the
// newest (G undoes itself on 32 bits).
inline __m128i LegacyXorshiftH(__m128i x)
{
    const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
    return _mm_xor_si128(t, _mm_srli_epi32(t, 8));
}

inline __m128i LegacyXorshiftG(__m128i w)
{
    return _mm_xor_si128(w, _mm_srli_epi32(w, 19));
}

inline __m128i LegacySelect(__m128i mask, __m128i yes, __m128i no)
{
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The frame's constants four lanes wide, the box the lanes grow, and one step of four particles:
// the same operations in the same order as the scalar pass.
struct LegacyFourLanes
{
    __m128 dt, damping, grow, fx, fy, fz, rx, ry, rz, wx, wy, wz, one, two, four, top, c255, half, zero;
    __m128i lowMask, highMask, j1, j2;
    __m128i keys[ParticleAnimator::kColorKeys];
    __m128 loX, loY, loZ, hiX, hiY, hiZ;

    LegacyFourLanes(const AnimatorFrame& frame, const Vector3f& boxMin, const Vector3f& boxMax)
    {
        dt = _mm_set1_ps(frame.dt), damping = _mm_set1_ps(frame.damping), grow = _mm_set1_ps(frame.grow);
        fx = _mm_set1_ps(frame.force.x), fy = _mm_set1_ps(frame.force.y), fz = _mm_set1_ps(frame.force.z);
        rx = _mm_set1_ps(frame.rndForce.x), ry = _mm_set1_ps(frame.rndForce.y), rz = _mm_set1_ps(frame.rndForce.z);
        wx = _mm_set1_ps(frame.spin.x), wy = _mm_set1_ps(frame.spin.y), wz = _mm_set1_ps(frame.spin.z);
        one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f), four = _mm_set1_ps(4.0f), top = _mm_set1_ps(3.99999f);
        c255 = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps();
        lowMask = _mm_set1_epi32(0x00FF00FF), highMask = _mm_set1_epi32(int(0xFF00FF00u));
        for (int k = 0; k < ParticleAnimator::kColorKeys; ++k)
            keys[k] = _mm_set1_epi32(int(frame.keys[k]));
        j1 = _mm_set1_epi32(1), j2 = _mm_set1_epi32(2);
        loX = _mm_set1_ps(boxMin.x), loY = _mm_set1_ps(boxMin.y), loZ = _mm_set1_ps(boxMin.z);
        hiX = _mm_set1_ps(boxMax.x), hiY = _mm_set1_ps(boxMax.y), hiZ = _mm_set1_ps(boxMax.z);
    }

    // Colour, velocity, rotation about the axis, position, size, box and spin of four particles
    // whose energy has been aged; r1 to r3 are their draws.
    template<bool kColor, bool kSpin, bool kGrow>
    __attribute__((always_inline)) void Step(__m128& px, __m128& py, __m128& pz, __m128& vx, __m128& vy, __m128& vz, __m128& size,
                                             __m128& rot, __m128 angular, __m128 energy, __m128 start, __m128& color, __m128 r1,
                                             __m128 r2, __m128 r3)
    {
            if constexpr (kColor)
            {
                __m128 x = _mm_div_ps(_mm_mul_ps(energy, four), start);
                x = _mm_and_ps(_mm_cmpge_ps(x, zero), _mm_min_ps(x, top));
                const __m128i j = _mm_cvttps_epi32(x);
                const __m128i t = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(j)), c255), half));
                const __m128i m1 = _mm_cmpgt_epi32(j, _mm_setzero_si128()), m2 = _mm_cmpgt_epi32(j, j1), m3 = _mm_cmpgt_epi32(j, j2);
                const __m128i a = LegacySelect(m3, keys[3], LegacySelect(m2, keys[2], LegacySelect(m1, keys[1], keys[0])));
                const __m128i b = LegacySelect(m3, keys[4], LegacySelect(m2, keys[3], LegacySelect(m1, keys[2], keys[1])));
                const __m128i aLow = _mm_and_si128(a, lowMask), aHigh = _mm_and_si128(a, highMask);
                const __m128i low = _mm_and_si128(
                    _mm_add_epi32(aLow, _mm_srli_epi32(LegacyMulLo32(t, _mm_sub_epi32(_mm_and_si128(b, lowMask), aLow)), 8)), lowMask);
                const __m128i high = _mm_and_si128(
                    _mm_add_epi32(aHigh, LegacyMulLo32(t, _mm_sub_epi32(_mm_and_si128(_mm_srli_epi32(b, 8), lowMask), _mm_srli_epi32(aHigh, 8)))),
                    highMask);
                color = _mm_castsi128_ps(_mm_or_si128(low, high));
            }
            __m128 nx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, damping), fx), _mm_mul_ps(rx, _mm_sub_ps(one, _mm_mul_ps(two, r1))));
            __m128 ny = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vy, damping), fy), _mm_mul_ps(ry, _mm_sub_ps(one, _mm_mul_ps(two, r2))));
            __m128 nz = _mm_add_ps(_mm_add_ps(_mm_mul_ps(vz, damping), fz), _mm_mul_ps(rz, _mm_sub_ps(one, _mm_mul_ps(two, r3))));
            if constexpr (kSpin)
            {
                const __m128 cx = _mm_sub_ps(_mm_mul_ps(wy, nz), _mm_mul_ps(wz, ny));
                const __m128 cy = _mm_sub_ps(_mm_mul_ps(wz, nx), _mm_mul_ps(wx, nz));
                const __m128 cz = _mm_sub_ps(_mm_mul_ps(wx, ny), _mm_mul_ps(wy, nx));
                nx = _mm_add_ps(nx, cx);
                ny = _mm_add_ps(ny, cy);
                nz = _mm_add_ps(nz, cz);
            }
            px = _mm_add_ps(px, _mm_mul_ps(nx, dt));
            py = _mm_add_ps(py, _mm_mul_ps(ny, dt));
            pz = _mm_add_ps(pz, _mm_mul_ps(nz, dt));
            if constexpr (kGrow)
                size = _mm_mul_ps(size, grow);
            loX = _mm_min_ps(loX, px), loY = _mm_min_ps(loY, py), loZ = _mm_min_ps(loZ, pz);
            hiX = _mm_max_ps(hiX, px), hiY = _mm_max_ps(hiY, py), hiZ = _mm_max_ps(hiZ, pz);
            rot = _mm_add_ps(rot, _mm_mul_ps(angular, dt));
            vx = nx, vy = ny, vz = nz;
    }

    void StoreBox(Vector3f& boxMin, Vector3f& boxMax) const
    {
        float lanes[6][4];
        _mm_storeu_ps(lanes[0], loX), _mm_storeu_ps(lanes[1], loY), _mm_storeu_ps(lanes[2], loZ);
        _mm_storeu_ps(lanes[3], hiX), _mm_storeu_ps(lanes[4], hiY), _mm_storeu_ps(lanes[5], hiZ);
        for (int k = 0; k < 4; ++k)
        {
            boxMin = Min(boxMin, Vector3f(lanes[0][k], lanes[1][k], lanes[2][k]));
            boxMax = Max(boxMax, Vector3f(lanes[3][k], lanes[4][k], lanes[5][k]));
        }
    }
};

// Four particles at a time, the same operations in the same order as the scalar pass (so the
// same results bit for bit); the draws stay one sequence, in particle order. Returns how many
// particles it did (a multiple of four).
template<bool kColor, bool kSpin, bool kGrow>
size_t AnimateLegacyBlocks(Particle* data, size_t count, const AnimatorFrame& frame, Rand& rand, Vector3f& boxMin, Vector3f& boxMax)
{
    const size_t done = count & ~size_t(3);
    if (done == 0)
        return 0;
    static_assert(sizeof(Particle) == 12 * sizeof(float), "three vectors per record");
    Rand local = rand;
    LegacyFourLanes lanes4(frame, boxMin, boxMax);
    // The generator's last eight outputs, older first, and the older block's mix.
    __m128i older = _mm_setzero_si128(), recent = _mm_setzero_si128(), hOlder = _mm_setzero_si128();
    bool first = true;
    const __m128i mantissa = _mm_set1_epi32(0x7FFFFF);
    const __m128 toUnit = _mm_set1_ps(1.0f / 8388608.0f);
    for (size_t i = 0; i < done; i += 4)
    {
        float* f = reinterpret_cast<float*>(data + i);
        // Rows: position and velocity.x; velocity.yz, size, rotation; angular velocity, energy,
        // start energy, colour.
        __m128 px = _mm_loadu_ps(f), py = _mm_loadu_ps(f + 12), pz = _mm_loadu_ps(f + 24), vx = _mm_loadu_ps(f + 36);
        __m128 vy = _mm_loadu_ps(f + 4), vz = _mm_loadu_ps(f + 16), size = _mm_loadu_ps(f + 28), rot = _mm_loadu_ps(f + 40);
        __m128 angular = _mm_loadu_ps(f + 8), energy = _mm_loadu_ps(f + 20), start = _mm_loadu_ps(f + 32), color = _mm_loadu_ps(f + 44);
        _MM_TRANSPOSE4_PS(px, py, pz, vx);
        _MM_TRANSPOSE4_PS(vy, vz, size, rot);
        _MM_TRANSPOSE4_PS(angular, energy, start, color);
        energy = _mm_sub_ps(energy, lanes4.dt);

        float r[12];
        for (int k = 0; k < 3; ++k)
        {
            __m128i next;
            if (first)
            {
                // The first four draws come from the generator itself; they and its state are
                // the two blocks of outputs the vector steps continue from.
                const __m128i before = _mm_setr_epi32(int(local.x), int(local.y), int(local.z), int(local.w));
                const uint32_t o0 = local.Get(), o1 = local.Get(), o2 = local.Get(), o3 = local.Get();
                next = _mm_setr_epi32(int(o0), int(o1), int(o2), int(o3));
                older = before;
                hOlder = LegacyXorshiftH(older);
                first = false;
            }
            else
            {
                const __m128i hRecent = LegacyXorshiftH(recent);
                // o[m] = o[m-4] ^ H(o[m-4]) ^ G(H(o[m-5])) ^ H(o[m-6]) ^ G(H(o[m-7])), with H the
                // older word's mix and G the newer word's: four outputs at once.
                const __m128i h5 = _mm_or_si128(_mm_slli_si128(hRecent, 4), _mm_srli_si128(hOlder, 12));
                const __m128i h6 = _mm_or_si128(_mm_slli_si128(hRecent, 8), _mm_srli_si128(hOlder, 8));
                const __m128i h7 = _mm_or_si128(_mm_slli_si128(hRecent, 12), _mm_srli_si128(hOlder, 4));
                next = _mm_xor_si128(_mm_xor_si128(_mm_xor_si128(recent, hRecent), LegacyXorshiftG(h5)),
                                     _mm_xor_si128(h6, LegacyXorshiftG(h7)));
                older = recent;
                hOlder = hRecent;
            }
            recent = next;
            _mm_storeu_ps(r + 4 * k, _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(next, mantissa)), toUnit));
        }
        const __m128 r1 = _mm_setr_ps(r[0], r[3], r[6], r[9]);
        const __m128 r2 = _mm_setr_ps(r[1], r[4], r[7], r[10]);
        const __m128 r3 = _mm_setr_ps(r[2], r[5], r[8], r[11]);

        lanes4.Step<kColor, kSpin, kGrow>(px, py, pz, vx, vy, vz, size, rot, angular, energy, start, color, r1, r2, r3);

        _MM_TRANSPOSE4_PS(px, py, pz, vx);
        _MM_TRANSPOSE4_PS(vy, vz, size, rot);
        _MM_TRANSPOSE4_PS(angular, energy, start, color);
        _mm_storeu_ps(f, px), _mm_storeu_ps(f + 12, py), _mm_storeu_ps(f + 24, pz), _mm_storeu_ps(f + 36, vx);
        _mm_storeu_ps(f + 4, vy), _mm_storeu_ps(f + 16, vz), _mm_storeu_ps(f + 28, size), _mm_storeu_ps(f + 40, rot);
        _mm_storeu_ps(f + 8, angular), _mm_storeu_ps(f + 20, energy), _mm_storeu_ps(f + 32, start), _mm_storeu_ps(f + 44, color);
    }
    lanes4.StoreBox(boxMin, boxMax);
    // The generator continues after the last four outputs.
    uint32_t last[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), recent);
    local.x = last[0], local.y = last[1], local.z = last[2], local.w = last[3];
    rand = local;
    return done;
}
// Jumping the generator ahead: its step is linear over the 128 bits of its state, so many steps
// are one 128 x 128 bit matrix, kept as the images of the 128 one-bit states. Entry b jumps
// 3 x 2^b outputs (2^b particles' draws).
const int kLegacyJumpBits = 20;

struct LegacyRandJump
{
    __m128i columns[128];
};

__m128i ApplyLegacyJump(const LegacyRandJump& jump, __m128i state)
{
    // One sum per state word, so the four run side by side.
    __m128i acc[4];
    __m128i word[4];
    uint32_t words[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), state);
    for (int k = 0; k < 4; ++k)
        acc[k] = _mm_setzero_si128(), word[k] = _mm_set1_epi32(int(words[k]));
    // Bit 31 first: the sign of the shifted word is the bit's mask.
    for (int b = 31; b >= 0; --b)
        for (int k = 0; k < 4; ++k)
        {
            acc[k] = _mm_xor_si128(acc[k], _mm_and_si128(_mm_srai_epi32(word[k], 31), jump.columns[32 * k + b]));
            word[k] = _mm_add_epi32(word[k], word[k]);
        }
    return _mm_xor_si128(_mm_xor_si128(acc[0], acc[1]), _mm_xor_si128(acc[2], acc[3]));
}

const LegacyRandJump* LegacyRandJumps()
{
    static const std::vector<LegacyRandJump> table = [] {
        std::vector<LegacyRandJump> jumps(kLegacyJumpBits);
        for (int i = 0; i < 128; ++i)
        {
            uint32_t words[4] = {0, 0, 0, 0};
            words[i / 32] = 1u << (i % 32);
            Rand r;
            r.x = words[0], r.y = words[1], r.z = words[2], r.w = words[3];
            r.Get(), r.Get(), r.Get();
            jumps[0].columns[i] = _mm_setr_epi32(int(r.x), int(r.y), int(r.z), int(r.w));
        }
        for (int b = 1; b < kLegacyJumpBits; ++b)
            for (int i = 0; i < 128; ++i)
                jumps[b].columns[i] = ApplyLegacyJump(jumps[b - 1], jumps[b - 1].columns[i]);
        return jumps;
    }();
    return table.data();
}

// The state after the draws of n more particles.
__m128i JumpLegacyRand(__m128i state, size_t particles)
{
    const LegacyRandJump* jumps = LegacyRandJumps();
    for (int b = 0; b < kLegacyJumpBits; ++b)
        if ((particles >> b) & 1u)
            state = ApplyLegacyJump(jumps[b], state);
    return state;
}

// The generator after the draws of any number of particles.
void JumpLegacyRandFar(Rand& rand, size_t particles)
{
    __m128i state = _mm_setr_epi32(int(rand.x), int(rand.y), int(rand.z), int(rand.w));
    const size_t most = (size_t(1) << kLegacyJumpBits) - 1;
    for (; particles > most; particles -= most)
        state = JumpLegacyRand(state, most);
    state = JumpLegacyRand(state, particles);
    uint32_t words[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(words), state);
    rand.x = words[0], rand.y = words[1], rand.z = words[2], rand.w = words[3];
}

inline __m128i LegacyXorshiftStep(__m128i& x, __m128i& y, __m128i& z, __m128i& w)
{
    const __m128i t = _mm_xor_si128(x, _mm_slli_epi32(x, 11));
    x = y, y = z, z = w;
    w = _mm_xor_si128(_mm_xor_si128(w, _mm_srli_epi32(w, 19)), _mm_xor_si128(t, _mm_srli_epi32(t, 8)));
    return w;
}

// Four runs of particles side by side, one per lane: run k starts at particle k x n, and its
// lane's generator starts where the draws of the particles before it leave the shared one, so
// every particle gets the draws it gets in order. Same operations as the scalar pass. Returns how
// many particles (from the front) it did; the generator is left after them.
template<bool kColor, bool kSpin, bool kGrow>
size_t AnimateLegacyLanesBody(Particle* data, size_t count, const AnimatorFrame& frame, Rand& rand, Vector3f& boxMin, Vector3f& boxMax)
{
    // Runs of a multiple of 16 particles keep the jumps short; the rest goes to the blocks.
    const size_t run = std::min(count / 4, (size_t(1) << kLegacyJumpBits) - 1) & ~size_t(15);
    if (run == 0)
        return 0;
    static_assert(sizeof(Particle) == 12 * sizeof(float), "three vectors per record");
    __m128i starts[4];
    starts[0] = _mm_setr_epi32(int(rand.x), int(rand.y), int(rand.z), int(rand.w));
    for (int k = 1; k < 4; ++k)
        starts[k] = JumpLegacyRand(starts[k - 1], run);
    __m128 sx = _mm_castsi128_ps(starts[0]), sy = _mm_castsi128_ps(starts[1]), sz = _mm_castsi128_ps(starts[2]),
           sw = _mm_castsi128_ps(starts[3]);
    _MM_TRANSPOSE4_PS(sx, sy, sz, sw);
    __m128i gx = _mm_castps_si128(sx), gy = _mm_castps_si128(sy), gz = _mm_castps_si128(sz), gw = _mm_castps_si128(sw);

    LegacyFourLanes lanes4(frame, boxMin, boxMax);
    const __m128i mantissa = _mm_set1_epi32(0x7FFFFF);
    const __m128 toUnit = _mm_set1_ps(1.0f / 8388608.0f);
    float* f0 = reinterpret_cast<float*>(data);
    float* f1 = f0 + 12 * run;
    float* f2 = f1 + 12 * run;
    float* f3 = f2 + 12 * run;
    for (size_t i = 0; i < run; ++i, f0 += 12, f1 += 12, f2 += 12, f3 += 12)
    {
        __m128 px = _mm_loadu_ps(f0), py = _mm_loadu_ps(f1), pz = _mm_loadu_ps(f2), vx = _mm_loadu_ps(f3);
        __m128 vy = _mm_loadu_ps(f0 + 4), vz = _mm_loadu_ps(f1 + 4), size = _mm_loadu_ps(f2 + 4), rot = _mm_loadu_ps(f3 + 4);
        __m128 angular = _mm_loadu_ps(f0 + 8), energy = _mm_loadu_ps(f1 + 8), start = _mm_loadu_ps(f2 + 8), color = _mm_loadu_ps(f3 + 8);
        _MM_TRANSPOSE4_PS(px, py, pz, vx);
        _MM_TRANSPOSE4_PS(vy, vz, size, rot);
        _MM_TRANSPOSE4_PS(angular, energy, start, color);
        energy = _mm_sub_ps(energy, lanes4.dt);

        const __m128 r1 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(LegacyXorshiftStep(gx, gy, gz, gw), mantissa)), toUnit);
        const __m128 r2 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(LegacyXorshiftStep(gx, gy, gz, gw), mantissa)), toUnit);
        const __m128 r3 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(LegacyXorshiftStep(gx, gy, gz, gw), mantissa)), toUnit);

        lanes4.Step<kColor, kSpin, kGrow>(px, py, pz, vx, vy, vz, size, rot, angular, energy, start, color, r1, r2, r3);

        _MM_TRANSPOSE4_PS(px, py, pz, vx);
        _MM_TRANSPOSE4_PS(vy, vz, size, rot);
        _MM_TRANSPOSE4_PS(angular, energy, start, color);
        _mm_storeu_ps(f0, px), _mm_storeu_ps(f1, py), _mm_storeu_ps(f2, pz), _mm_storeu_ps(f3, vx);
        _mm_storeu_ps(f0 + 4, vy), _mm_storeu_ps(f1 + 4, vz), _mm_storeu_ps(f2 + 4, size), _mm_storeu_ps(f3 + 4, rot);
        _mm_storeu_ps(f0 + 8, angular), _mm_storeu_ps(f1 + 8, energy), _mm_storeu_ps(f2 + 8, start), _mm_storeu_ps(f3 + 8, color);
    }
    lanes4.StoreBox(boxMin, boxMax);
    // The last run's lane ends where the shared sequence continues.
    uint32_t last[4][4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last[0]), gx), _mm_storeu_si128(reinterpret_cast<__m128i*>(last[1]), gy);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last[2]), gz), _mm_storeu_si128(reinterpret_cast<__m128i*>(last[3]), gw);
    rand.x = last[0][3], rand.y = last[1][3], rand.z = last[2][3], rand.w = last[3][3];
    return 4 * run;
}

// Eight runs side by side where the processor has 256-bit integer vectors: particles of runs 0
// to 3 in the low halves, 4 to 7 in the high halves. The same operations as the scalar pass (no
// fused multiply-add: separate multiplies and adds).
#define LEGACY_TRANSPOSE_HALVES(r0, r1, r2, r3)                                                                                     \
    do                                                                                                                             \
    {                                                                                                                              \
        const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);                                             \
        const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);                                             \
        r0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));                                                                  \
        r1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));                                                                  \
        r2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));                                                                  \
        r3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));                                                                  \
    } while (false)

__attribute__((target("avx2"))) inline __m256 LoadLegacyHalves(const float* low, const float* high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

__attribute__((target("avx2"))) inline void StoreLegacyHalves(float* low, float* high, __m256 v)
{
    _mm_storeu_ps(low, _mm256_castps256_ps128(v));
    _mm_storeu_ps(high, _mm256_extractf128_ps(v, 1));
}

__attribute__((target("avx2"))) inline __m256i LegacyXorshiftStep8(__m256i& x, __m256i& y, __m256i& z, __m256i& w)
{
    const __m256i t = _mm256_xor_si256(x, _mm256_slli_epi32(x, 11));
    x = y, y = z, z = w;
    w = _mm256_xor_si256(_mm256_xor_si256(w, _mm256_srli_epi32(w, 19)), _mm256_xor_si256(t, _mm256_srli_epi32(t, 8)));
    return w;
}

// Eight lanes' frame constants, their generators (one stream per lane), the box they grow, and
// one step of eight particles, one per lane: the same operations in the same order as the scalar
// pass (no fused multiply-add: separate multiplies and adds).
struct LegacyEightLanes
{
    __m256 dt, damping, grow, fx, fy, fz, rx, ry, rz, wx, wy, wz, one, two, four, top, c255, half, zero, toUnit;
    __m256i lowMask, highMask, next, keys, mantissa;
    __m256 loX, loY, loZ, hiX, hiY, hiZ;
    __m256i gx, gy, gz, gw;
    // The last step's records from angular velocity on, stored by the next step: the colour's
    // long chain then delays no store of its own step.
    __m256 heldAngular, heldEnergy, heldStart, heldColor;

    __attribute__((target("avx2"), always_inline)) inline void Init(const AnimatorFrame& frame, const Vector3f& boxMin, const Vector3f& boxMax)
    {
        dt = _mm256_set1_ps(frame.dt), damping = _mm256_set1_ps(frame.damping), grow = _mm256_set1_ps(frame.grow);
        fx = _mm256_set1_ps(frame.force.x), fy = _mm256_set1_ps(frame.force.y), fz = _mm256_set1_ps(frame.force.z);
        rx = _mm256_set1_ps(frame.rndForce.x), ry = _mm256_set1_ps(frame.rndForce.y), rz = _mm256_set1_ps(frame.rndForce.z);
        wx = _mm256_set1_ps(frame.spin.x), wy = _mm256_set1_ps(frame.spin.y), wz = _mm256_set1_ps(frame.spin.z);
        one = _mm256_set1_ps(1.0f), two = _mm256_set1_ps(2.0f), four = _mm256_set1_ps(4.0f), top = _mm256_set1_ps(3.99999f);
        c255 = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps(), toUnit = _mm256_set1_ps(1.0f / 8388608.0f);
        lowMask = _mm256_set1_epi32(0x00FF00FF), highMask = _mm256_set1_epi32(int(0xFF00FF00u)), next = _mm256_set1_epi32(1);
        mantissa = _mm256_set1_epi32(0x7FFFFF);
        // The keys by index (j is 0 to 3, j + 1 at most 4).
        keys = _mm256_setr_epi32(int(frame.keys[0]), int(frame.keys[1]), int(frame.keys[2]), int(frame.keys[3]), int(frame.keys[4]), 0, 0, 0);
        loX = _mm256_set1_ps(boxMin.x), loY = _mm256_set1_ps(boxMin.y), loZ = _mm256_set1_ps(boxMin.z);
        hiX = _mm256_set1_ps(boxMax.x), hiY = _mm256_set1_ps(boxMax.y), hiZ = _mm256_set1_ps(boxMax.z);
    }

    // Lane k's generator starts at starts[k].
    __attribute__((target("avx2"), always_inline)) inline void SetStarts(const __m128i* starts)
    {
        __m128 s[8];
        for (int k = 0; k < 8; ++k)
            s[k] = _mm_castsi128_ps(starts[k]);
        _MM_TRANSPOSE4_PS(s[0], s[1], s[2], s[3]);
        _MM_TRANSPOSE4_PS(s[4], s[5], s[6], s[7]);
        gx = _mm256_castps_si256(_mm256_insertf128_ps(_mm256_castps128_ps256(s[0]), s[4], 1));
        gy = _mm256_castps_si256(_mm256_insertf128_ps(_mm256_castps128_ps256(s[1]), s[5], 1));
        gz = _mm256_castps_si256(_mm256_insertf128_ps(_mm256_castps128_ps256(s[2]), s[6], 1));
        gw = _mm256_castps_si256(_mm256_insertf128_ps(_mm256_castps128_ps256(s[3]), s[7], 1));
    }

    // The shared generator takes the last lane's state.
    __attribute__((target("avx2"), always_inline)) inline void StoreLastLane(Rand& rand) const
    {
        uint32_t last[4][8];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(last[0]), gx), _mm256_storeu_si256(reinterpret_cast<__m256i*>(last[1]), gy);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(last[2]), gz), _mm256_storeu_si256(reinterpret_cast<__m256i*>(last[3]), gw);
        rand.x = last[0][7], rand.y = last[1][7], rand.z = last[2][7], rand.w = last[3][7];
    }

    __attribute__((target("avx2"), always_inline)) inline void StoreBox(Vector3f& boxMin, Vector3f& boxMax) const
    {
        float lanes[6][8];
        _mm256_storeu_ps(lanes[0], loX), _mm256_storeu_ps(lanes[1], loY), _mm256_storeu_ps(lanes[2], loZ);
        _mm256_storeu_ps(lanes[3], hiX), _mm256_storeu_ps(lanes[4], hiY), _mm256_storeu_ps(lanes[5], hiZ);
        for (int k = 0; k < 8; ++k)
        {
            boxMin = Min(boxMin, Vector3f(lanes[0][k], lanes[1][k], lanes[2][k]));
            boxMax = Max(boxMax, Vector3f(lanes[3][k], lanes[4][k], lanes[5][k]));
        }
    }

    // Stores what the last step holds, its records being 12 floats before f[0..7].
    __attribute__((target("avx2"), always_inline)) inline void StoreHeld(float* const* f)
    {
        __m256 angular = heldAngular, energy = heldEnergy, start = heldStart, color = heldColor;
        LEGACY_TRANSPOSE_HALVES(angular, energy, start, color);
        StoreLegacyHalves(f[0] - 4, f[4] - 4, angular), StoreLegacyHalves(f[1] - 4, f[5] - 4, energy), StoreLegacyHalves(f[2] - 4, f[6] - 4, start),
            StoreLegacyHalves(f[3] - 4, f[7] - 4, color);
    }

    // The eight records at f[0..7] (particles of lanes 0 to 3 in the low halves, 4 to 7 in the
    // high halves), aged and animated in place with each lane's next three draws (left in r1 to
    // r3); their last four floats are held for the next step or StoreHeld (`holding`: the last
    // step's are still held, for the records just before these). Returns the lanes whose
    // particle survives the ageing as bits; a record that does not is written over with garbage
    // and left out of the box.
    template<bool kColor, bool kSpin, bool kGrow, bool kDraws = true>
    __attribute__((target("avx2"), always_inline)) inline int Step(float* const* f, bool holding, __m256& r1, __m256& r2, __m256& r3)
    {
        __m256 px = LoadLegacyHalves(f[0], f[4]), py = LoadLegacyHalves(f[1], f[5]), pz = LoadLegacyHalves(f[2], f[6]),
               vx = LoadLegacyHalves(f[3], f[7]);
        __m256 vy = LoadLegacyHalves(f[0] + 4, f[4] + 4), vz = LoadLegacyHalves(f[1] + 4, f[5] + 4), size = LoadLegacyHalves(f[2] + 4, f[6] + 4),
               rot = LoadLegacyHalves(f[3] + 4, f[7] + 4);
        __m256 angular = LoadLegacyHalves(f[0] + 8, f[4] + 8), energy = LoadLegacyHalves(f[1] + 8, f[5] + 8),
               start = LoadLegacyHalves(f[2] + 8, f[6] + 8), color = LoadLegacyHalves(f[3] + 8, f[7] + 8);
        LEGACY_TRANSPOSE_HALVES(px, py, pz, vx);
        LEGACY_TRANSPOSE_HALVES(vy, vz, size, rot);
        LEGACY_TRANSPOSE_HALVES(angular, energy, start, color);
        if (holding)
            StoreHeld(f);
        energy = _mm256_sub_ps(energy, dt);
        const __m256 living = _mm256_cmp_ps(energy, zero, _CMP_GT_OQ);
        const int alive = _mm256_movemask_ps(living);

        if constexpr (kDraws)
        {
            r1 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(LegacyXorshiftStep8(gx, gy, gz, gw), mantissa)), toUnit);
            r2 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(LegacyXorshiftStep8(gx, gy, gz, gw), mantissa)), toUnit);
            r3 = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(LegacyXorshiftStep8(gx, gy, gz, gw), mantissa)), toUnit);
        }
        else
            r1 = r2 = r3 = zero;

        if constexpr (kColor)
        {
            __m256 x = _mm256_div_ps(_mm256_mul_ps(energy, four), start);
            x = _mm256_and_ps(_mm256_cmp_ps(x, zero, _CMP_GE_OQ), _mm256_min_ps(x, top));
            const __m256i j = _mm256_cvttps_epi32(x);
            // x is 0 to 3.99999: rounding toward zero is float(j), one step shorter.
            const __m256 whole = _mm256_round_ps(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
            const __m256i t = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(x, whole), c255), half));
            const __m256i a = _mm256_permutevar8x32_epi32(keys, j), b = _mm256_permutevar8x32_epi32(keys, _mm256_add_epi32(j, next));
            const __m256i aLow = _mm256_and_si256(a, lowMask), aHigh = _mm256_and_si256(a, highMask);
            const __m256i low = _mm256_and_si256(
                _mm256_add_epi32(aLow, _mm256_srli_epi32(_mm256_mullo_epi32(t, _mm256_sub_epi32(_mm256_and_si256(b, lowMask), aLow)), 8)), lowMask);
            const __m256i high = _mm256_and_si256(
                _mm256_add_epi32(aHigh, _mm256_mullo_epi32(t, _mm256_sub_epi32(_mm256_and_si256(_mm256_srli_epi32(b, 8), lowMask),
                                                                                _mm256_srli_epi32(aHigh, 8)))),
                highMask);
            color = _mm256_castsi256_ps(_mm256_or_si256(low, high));
        }
        __m256 nx = _mm256_add_ps(_mm256_mul_ps(vx, damping), fx), ny = _mm256_add_ps(_mm256_mul_ps(vy, damping), fy),
               nz = _mm256_add_ps(_mm256_mul_ps(vz, damping), fz);
        if constexpr (kDraws)
        {
            nx = _mm256_add_ps(nx, _mm256_mul_ps(rx, _mm256_sub_ps(one, _mm256_mul_ps(two, r1))));
            ny = _mm256_add_ps(ny, _mm256_mul_ps(ry, _mm256_sub_ps(one, _mm256_mul_ps(two, r2))));
            nz = _mm256_add_ps(nz, _mm256_mul_ps(rz, _mm256_sub_ps(one, _mm256_mul_ps(two, r3))));
        }
        if constexpr (kSpin)
        {
            const __m256 cx = _mm256_sub_ps(_mm256_mul_ps(wy, nz), _mm256_mul_ps(wz, ny));
            const __m256 cy = _mm256_sub_ps(_mm256_mul_ps(wz, nx), _mm256_mul_ps(wx, nz));
            const __m256 cz = _mm256_sub_ps(_mm256_mul_ps(wx, ny), _mm256_mul_ps(wy, nx));
            nx = _mm256_add_ps(nx, cx);
            ny = _mm256_add_ps(ny, cy);
            nz = _mm256_add_ps(nz, cz);
        }
        px = _mm256_add_ps(px, _mm256_mul_ps(nx, dt));
        py = _mm256_add_ps(py, _mm256_mul_ps(ny, dt));
        pz = _mm256_add_ps(pz, _mm256_mul_ps(nz, dt));
        if constexpr (kGrow)
            size = _mm256_mul_ps(size, grow);
        if (alive == 0xFF) [[likely]]
        {
            loX = _mm256_min_ps(loX, px), loY = _mm256_min_ps(loY, py), loZ = _mm256_min_ps(loZ, pz);
            hiX = _mm256_max_ps(hiX, px), hiY = _mm256_max_ps(hiY, py), hiZ = _mm256_max_ps(hiZ, pz);
        }
        else
        {
            loX = _mm256_blendv_ps(loX, _mm256_min_ps(loX, px), living), loY = _mm256_blendv_ps(loY, _mm256_min_ps(loY, py), living);
            loZ = _mm256_blendv_ps(loZ, _mm256_min_ps(loZ, pz), living);
            hiX = _mm256_blendv_ps(hiX, _mm256_max_ps(hiX, px), living), hiY = _mm256_blendv_ps(hiY, _mm256_max_ps(hiY, py), living);
            hiZ = _mm256_blendv_ps(hiZ, _mm256_max_ps(hiZ, pz), living);
        }
        rot = _mm256_add_ps(rot, _mm256_mul_ps(angular, dt));
        vx = nx, vy = ny, vz = nz;

        LEGACY_TRANSPOSE_HALVES(px, py, pz, vx);
        LEGACY_TRANSPOSE_HALVES(vy, vz, size, rot);
        StoreLegacyHalves(f[0], f[4], px), StoreLegacyHalves(f[1], f[5], py), StoreLegacyHalves(f[2], f[6], pz), StoreLegacyHalves(f[3], f[7], vx);
        StoreLegacyHalves(f[0] + 4, f[4] + 4, vy), StoreLegacyHalves(f[1] + 4, f[5] + 4, vz), StoreLegacyHalves(f[2] + 4, f[6] + 4, size),
            StoreLegacyHalves(f[3] + 4, f[7] + 4, rot);
        heldAngular = angular, heldEnergy = energy, heldStart = start, heldColor = color;
        return alive;
    }
};

// Eight runs of survivors side by side (removal done): run k starts at particle k x n, its
// lane's generator where the draws of the particles before it leave the shared one.
template<bool kColor, bool kSpin, bool kGrow>
__attribute__((target("avx2"), always_inline)) inline size_t AnimateLegacyLanes8Body(Particle* data, size_t count, const AnimatorFrame& frame,
                                                                                   Rand& rand, Vector3f& boxMin, Vector3f& boxMax)
{
    const size_t run = std::min(count / 8, (size_t(1) << kLegacyJumpBits) - 1) & ~size_t(15);
    if (run == 0)
        return 0;
    __m128i starts[8];
    starts[0] = _mm_setr_epi32(int(rand.x), int(rand.y), int(rand.z), int(rand.w));
    for (int k = 1; k < 8; ++k)
        starts[k] = JumpLegacyRand(starts[k - 1], run);
    LegacyEightLanes lanes;
    lanes.Init(frame, boxMin, boxMax);
    lanes.SetStarts(starts);
    float* f[8];
    for (int k = 0; k < 8; ++k)
        f[k] = reinterpret_cast<float*>(data) + 12 * run * size_t(k);
    for (size_t i = 0; i < run; ++i)
    {
        __m256 r1, r2, r3;
        lanes.Step<kColor, kSpin, kGrow>(f, i != 0, r1, r2, r3);
        for (int k = 0; k < 8; ++k)
            f[k] += 12;
    }
    lanes.StoreHeld(f);
    lanes.StoreBox(boxMin, boxMax);
    // The last run's lane ends where the shared sequence continues.
    lanes.StoreLastLane(rand);
    return 8 * run;
}

// Particles per lane in one block of the fused pass: a block is 8 x this many places.
const size_t kLegacyFusedRun = 64;
const size_t kLegacyPrefetchSteps = 8;

// Jumps every lane's generator over the draws of seven runs of a block (from the end of its run
// to the start of its run in the next block), eight lanes at once.
struct LegacyLaneSkip
{
    uint32_t columns[128][4];
};

const LegacyLaneSkip& LegacyFusedSkip()
{
    static const LegacyLaneSkip skip = [] {
        LegacyLaneSkip s;
        for (int i = 0; i < 128; ++i)
        {
            uint32_t words[4] = {0, 0, 0, 0};
            words[i / 32] = 1u << (i % 32);
            const __m128i image = JumpLegacyRand(_mm_setr_epi32(int(words[0]), int(words[1]), int(words[2]), int(words[3])), 7 * kLegacyFusedRun);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(s.columns[i]), image);
        }
        return s;
    }();
    return skip;
}

__attribute__((target("avx2"), always_inline)) inline void SkipLegacyLanes(const LegacyLaneSkip& skip, LegacyEightLanes& lanes)
{
    __m256i acc[4] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    const __m256i state[4] = {lanes.gx, lanes.gy, lanes.gz, lanes.gw};
    for (int k = 0; k < 4; ++k)
    {
        __m256i word = state[k];
        // Bit 31 first: the sign of the shifted word is the bit's mask.
        for (int b = 31; b >= 0; --b)
        {
            const __m256i mask = _mm256_srai_epi32(word, 31);
            const uint32_t* column = skip.columns[32 * k + b];
            for (int j = 0; j < 4; ++j)
                acc[j] = _mm256_xor_si256(acc[j], _mm256_and_si256(mask, _mm256_set1_epi32(int(column[j]))));
            word = _mm256_add_epi32(word, word);
        }
    }
    lanes.gx = acc[0], lanes.gy = acc[1], lanes.gz = acc[2], lanes.gw = acc[3];
}

// Ageing, removal and animation in one walk, block by block, so the array is read once. Lane k
// of a block takes the block's places k x n to (k + 1) x n - 1 (n = kLegacyFusedRun) with the
// draws of those places. A particle that dies leaves its place empty; after the block the empty
// places are filled in order, as the single loop fills them, with the survivors nearest the end
// of the array, each animated with the draws its place got. A block goes this way only while
// survivors enough for all its places are known above it (found from the end, as far as
// needed); the rest is left to the removal and the passes after it. Returns how many places are
// done; `count` becomes the array's end as far as the removal went, and the generator is left
// after the done places' draws. Without kDraws (the draws cannot change a velocity) the lanes
// make none and the generator jumps over them at the end.
template<bool kColor, bool kSpin, bool kGrow, bool kDraws>
__attribute__((target("avx2"), always_inline)) inline size_t AnimateLegacyFused8Body(Particle* data, size_t& count, const AnimatorFrame& frame,
                                                                                   Rand& rand, Vector3f& boxMin, Vector3f& boxMax)
{
    const size_t run = kLegacyFusedRun, block = 8 * run;
    const float dt = frame.dt;
    // Records from `scanned` to `end` have been read from the end; `reserve` of them survive.
    size_t end = count, scanned = count, reserve = 0, begin = 0;
    const auto ready = [&]() {
        while (reserve < block && scanned > begin + block)
        {
            --scanned;
            reserve += data[scanned].energy - dt > 0.0f;
        }
        return reserve >= block && scanned >= begin + block;
    };
    if (!ready())
        return 0;
    LegacyEightLanes lanes;
    lanes.Init(frame, boxMin, boxMax);
    if constexpr (kDraws)
    {
        __m128i starts[8];
        starts[0] = _mm_setr_epi32(int(rand.x), int(rand.y), int(rand.z), int(rand.w));
        for (int k = 1; k < 8; ++k)
            starts[k] = JumpLegacyRand(starts[k - 1], run);
        lanes.SetStarts(starts);
    }
    struct EmptyPlace
    {
        uint32_t step;
        float draws[3];
    };
    EmptyPlace empty[8][kLegacyFusedRun];
    size_t emptyCount[8] = {};
    Vector3f lo = boxMin, hi = boxMax;
    for (;;)
    {
        float* f[8];
        for (int k = 0; k < 8; ++k)
            f[k] = reinterpret_cast<float*>(data + begin + run * size_t(k));
        for (size_t i = 0; i < run; ++i)
        {
            // The lanes' records a few steps ahead, in this block or the next.
            const size_t ahead = i + kLegacyPrefetchSteps < run ? 12 * kLegacyPrefetchSteps : 12 * (kLegacyPrefetchSteps + 7 * run);
            for (int k = 0; k < 8; ++k)
                _mm_prefetch(reinterpret_cast<const char*>(f[k] + ahead), _MM_HINT_T0);
            __m256 r1, r2, r3;
            const int alive = lanes.Step<kColor, kSpin, kGrow, kDraws>(f, i != 0, r1, r2, r3);
            if (alive != 0xFF) [[unlikely]]
            {
                float draws[3][8];
                _mm256_storeu_ps(draws[0], r1), _mm256_storeu_ps(draws[1], r2), _mm256_storeu_ps(draws[2], r3);
                for (unsigned dead = ~unsigned(alive) & 0xFFu; dead != 0; dead &= dead - 1)
                {
                    const int k = __builtin_ctz(dead);
                    empty[k][emptyCount[k]++] = {uint32_t(i), {draws[0][k], draws[1][k], draws[2][k]}};
                }
            }
            for (int k = 0; k < 8; ++k)
                f[k] += 12;
        }
        lanes.StoreHeld(f);
        // Lane by lane is place order.
        for (int k = 0; k < 8; ++k)
        {
            for (size_t e = 0; e < emptyCount[k]; ++e)
            {
                while (!(data[end - 1].energy - dt > 0.0f))
                    --end;
                Particle& p = data[begin + run * size_t(k) + empty[k][e].step];
                p = data[--end];
                --reserve;
                const float* draws = empty[k][e].draws;
                AnimateLegacyParticle<kColor, kSpin, kGrow, kDraws>(p, frame, draws[0], draws[1], draws[2], lo, hi);
            }
            emptyCount[k] = 0;
        }
        begin += block;
        if (!ready())
            break;
        if constexpr (kDraws)
            SkipLegacyLanes(LegacyFusedSkip(), lanes);
    }
    lanes.StoreBox(boxMin, boxMax);
    boxMin = Min(boxMin, lo);
    boxMax = Max(boxMax, hi);
    // The last lane ended where the next place's draws start.
    if constexpr (kDraws)
        lanes.StoreLastLane(rand);
    else
        JumpLegacyRandFar(rand, begin);
    count = end;
    return begin;
}
#undef LEGACY_TRANSPOSE_HALVES

template<bool kColor, bool kSpin, bool kGrow>
__attribute__((target("avx2"))) size_t AnimateLegacyLanes8(Particle* data, size_t count, const AnimatorFrame& frame, Rand& rand,
                                                            Vector3f& boxMin, Vector3f& boxMax)
{
    return AnimateLegacyLanes8Body<kColor, kSpin, kGrow>(data, count, frame, rand, boxMin, boxMax);
}

// The same passes where the processor has 32 vector registers: nothing spills.
template<bool kColor, bool kSpin, bool kGrow>
__attribute__((target("avx2,avx512f,avx512vl"))) size_t AnimateLegacyLanes8Evex(Particle* data, size_t count, const AnimatorFrame& frame,
                                                                                 Rand& rand, Vector3f& boxMin, Vector3f& boxMax)
{
    return AnimateLegacyLanes8Body<kColor, kSpin, kGrow>(data, count, frame, rand, boxMin, boxMax);
}

template<bool kColor, bool kSpin, bool kGrow, bool kDraws>
__attribute__((target("avx2"))) size_t AnimateLegacyFused8(Particle* data, size_t& count, const AnimatorFrame& frame, Rand& rand,
                                                            Vector3f& boxMin, Vector3f& boxMax)
{
    return AnimateLegacyFused8Body<kColor, kSpin, kGrow, kDraws>(data, count, frame, rand, boxMin, boxMax);
}

template<bool kColor, bool kSpin, bool kGrow, bool kDraws>
__attribute__((target("avx2,avx512f,avx512vl"))) size_t AnimateLegacyFused8Evex(Particle* data, size_t& count, const AnimatorFrame& frame,
                                                                                 Rand& rand, Vector3f& boxMin, Vector3f& boxMax)
{
    return AnimateLegacyFused8Body<kColor, kSpin, kGrow, kDraws>(data, count, frame, rand, boxMin, boxMax);
}

// The first particle from `from` on that the frame's ageing kills (energy - dt not above 0), or
// count; eight energies at a time.
__attribute__((target("avx2"))) size_t FindDyingLegacyParticleWide(const Particle* data, size_t from, size_t count, float deltaTime)
{
    static_assert(sizeof(Particle) == 12 * sizeof(float) && offsetof(Particle, energy) == 9 * sizeof(float), "energy is the tenth float");
    const __m256i offsets = _mm256_setr_epi32(9, 21, 33, 45, 57, 69, 81, 93);
    const __m256 dt = _mm256_set1_ps(deltaTime), zero = _mm256_setzero_ps();
    size_t i = from;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 energy = _mm256_i32gather_ps(reinterpret_cast<const float*>(data + i), offsets, 4);
        const int alive = _mm256_movemask_ps(_mm256_cmp_ps(_mm256_sub_ps(energy, dt), zero, _CMP_GT_OQ));
        if (alive != 0xFF)
            return i + size_t(__builtin_ctz(unsigned(~alive)));
    }
    for (; i < count; ++i)
        if (!(data[i].energy - deltaTime > 0.0f))
            return i;
    return count;
}

template<bool kColor, bool kSpin, bool kGrow>
size_t AnimateLegacyLanes(Particle* data, size_t count, const AnimatorFrame& frame, Rand& rand, Vector3f& boxMin, Vector3f& boxMax)
{
    const SimdLevel level = GetSimdLevel();
    const bool wide = level >= SimdLevel::kAVX2, evex = level >= SimdLevel::kAVX512;
    const size_t done = evex   ? AnimateLegacyLanes8Evex<kColor, kSpin, kGrow>(data, count, frame, rand, boxMin, boxMax)
                        : wide ? AnimateLegacyLanes8<kColor, kSpin, kGrow>(data, count, frame, rand, boxMin, boxMax)
                               : 0;
    return done + AnimateLegacyLanesBody<kColor, kSpin, kGrow>(data + done, count - done, frame, rand, boxMin, boxMax);
}
#endif


size_t FindDyingLegacyParticle(const Particle* data, size_t from, size_t count, float dt)
{
#if defined(__SSE2__)
    if (SimdLevelAtLeast(SimdLevel::kAVX2))
        return FindDyingLegacyParticleWide(data, from, count, dt);
#endif
    for (size_t i = from; i < count; ++i)
        if (!(data[i].energy - dt > 0.0f))
            return i;
    return count;
}

// The frame's ageing, removal and animation of the whole array: the fused walk as far as it
// goes, then the removal of the rest and the passes over its survivors (runs side by side,
// blocks of four, one at a time).
template<bool kColor, bool kSpin, bool kGrow>
void AnimateLegacyFrame(LegacyParticleArray& particles, const AnimatorFrame& frame, Rand& rand, Vector3f& boxMin, Vector3f& boxMax)
{
    size_t count = particles.size();
    Particle* data = particles.data();
    size_t done = 0;
#if defined(__SSE2__)
    const SimdLevel level = GetSimdLevel();
    if (level >= SimdLevel::kAVX512)
        done = frame.draws ? AnimateLegacyFused8Evex<kColor, kSpin, kGrow, true>(data, count, frame, rand, boxMin, boxMax)
                           : AnimateLegacyFused8Evex<kColor, kSpin, kGrow, false>(data, count, frame, rand, boxMin, boxMax);
    else if (level >= SimdLevel::kAVX2)
        done = frame.draws ? AnimateLegacyFused8<kColor, kSpin, kGrow, true>(data, count, frame, rand, boxMin, boxMax)
                           : AnimateLegacyFused8<kColor, kSpin, kGrow, false>(data, count, frame, rand, boxMin, boxMax);
#endif
    // Removal of the rest; the survivors' energies lose dt in their pass (the same subtraction),
    // so this only reads them.
    for (size_t i = done; (i = FindDyingLegacyParticle(data, i, count, frame.dt)) < count;)
    {
        data[i] = data[count - 1];
        --count;
    }
    particles.resize_uninitialized(count);
    data += done;
    count -= done;
#if defined(__SSE2__)
    const size_t lanes = AnimateLegacyLanes<kColor, kSpin, kGrow>(data, count, frame, rand, boxMin, boxMax);
    data += lanes, count -= lanes;
    const size_t blocks = AnimateLegacyBlocks<kColor, kSpin, kGrow>(data, count, frame, rand, boxMin, boxMax);
    data += blocks, count -= blocks;
#endif
    AnimateLegacySurvivors<kColor, kSpin, kGrow>(data, count, frame, rand, boxMin, boxMax);
}

template<bool kColor, bool kSpin>
void AnimateLegacyFrameGrowing(bool grow, LegacyParticleArray& particles, const AnimatorFrame& frame, Rand& rand, Vector3f& boxMin,
                               Vector3f& boxMax)
{
    if (grow)
        AnimateLegacyFrame<kColor, kSpin, true>(particles, frame, rand, boxMin, boxMax);
    else
        AnimateLegacyFrame<kColor, kSpin, false>(particles, frame, rand, boxMin, boxMax);
}
} // namespace

void ParticleAnimator::UpdateParticles(LegacyParticleArray& particles, EmitterSharedInfo& info, float deltaTime)
{
    AnimatorFrame frame;
    const float dt = frame.dt = deltaTime;
    frame.force = m_Force * dt;
    frame.rndForce = m_RndForce * dt;
    Vector3f axis = info.useWorldSpace ? m_WorldRotationAxis : m_LocalRotationAxis;
    const GameObject* go = GetGameObject();
    if (const Transform* transform = go != nullptr ? go->GetTransform() : nullptr)
        axis += info.useWorldSpace ? transform->TransformDirection(m_LocalRotationAxis) : transform->InverseTransformDirection(m_WorldRotationAxis);
    else
        axis += info.useWorldSpace ? m_LocalRotationAxis : m_WorldRotationAxis;
    frame.spin = axis * dt;
    frame.damping = std::pow(m_Damping, dt);
    // A size factor of 0 or less would give NaN growth: the particles shrink to nothing instead.
    const float growBase = 1.0f + m_SizeGrow;
    frame.grow = growBase > 0.0f ? std::pow(growBase, dt) : 0.0f;
    for (int k = 0; k < kColorKeys; ++k)
        frame.keys[k] = m_ColorAnimation[kColorKeys - 1 - k].GetUInt32();
    const auto negativeZero = [](float v) { return v == 0.0f && std::signbit(v); };
    frame.draws = !(frame.rndForce.x == 0.0f && frame.rndForce.y == 0.0f && frame.rndForce.z == 0.0f && !negativeZero(frame.force.x) &&
                    !negativeZero(frame.force.y) && !negativeZero(frame.force.z));

    Vector3f boxMin = info.aabb.m_Min, boxMax = info.aabb.m_Max;
    // A cross product with a zero axis adds a signed zero, which changes nothing unless the
    // velocity component can be -0: that needs a force component of -0 (a sum is -0 only when
    // both terms are). No growth (a factor of 1) changes nothing.
    const bool spin = frame.spin.x != 0.0f || frame.spin.y != 0.0f || frame.spin.z != 0.0f || negativeZero(frame.force.x) ||
                      negativeZero(frame.force.y) || negativeZero(frame.force.z);
    const bool grow = frame.grow != 1.0f;
    Rand& rand = GetAnimatorRand();
    if (m_DoesAnimateColor)
    {
        if (spin)
            AnimateLegacyFrameGrowing<true, true>(grow, particles, frame, rand, boxMin, boxMax);
        else
            AnimateLegacyFrameGrowing<true, false>(grow, particles, frame, rand, boxMin, boxMax);
    }
    else
    {
        if (spin)
            AnimateLegacyFrameGrowing<false, true>(grow, particles, frame, rand, boxMin, boxMax);
        else
            AnimateLegacyFrameGrowing<false, false>(grow, particles, frame, rand, boxMin, boxMax);
    }
    info.aabb.m_Min = boxMin;
    info.aabb.m_Max = boxMax;
}
