#include "Runtime/Particles/LegacyParticleAnimator.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/FloatFields.h"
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
        TransferVectorField(transfer, "worldRotationAxis", &m_WorldRotationAxis.x, 3);
        TransferVectorField(transfer, "localRotationAxis", &m_LocalRotationAxis.x, 3);
        transfer.Transfer(m_SizeGrow, "sizeGrow", kMetaFlag800);
        TransferVectorField(transfer, "rndForce", &m_RndForce.x, 3, kVectorFieldMetaFlag | kMetaFlag800);
        TransferVectorField(transfer, "force", &m_Force.x, 3, kVectorFieldMetaFlag | kMetaFlag800);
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
};

// The per-particle pass over the survivors of the ageing. A removal copies a record that has not
// been visited yet over the dead one, so visiting the survivors in their final order is the
// order of the single loop that ages and animates together, random draws included. The frame's
// terms that are off (no colour, no rotation axis, no growth) are left out of the loop.
template<bool kColor, bool kSpin, bool kGrow>
void AnimateLegacySurvivors(Particle* data, size_t count, const AnimatorFrame& frame, Rand& rand, Vector3f& boxMin, Vector3f& boxMax)
{
    Rand local = rand;
    Vector3f lo = boxMin, hi = boxMax;
    const float dt = frame.dt;
    for (size_t i = 0; i < count; ++i)
    {
        Particle& p = data[i];
        if constexpr (kColor)
        {
            float x = p.energy * 4.0f / p.startEnergy;
            x = x >= 0.0f ? (x < 3.99999f ? x : 3.99999f) : 0.0f;
            const int j = int(x);
            const uint32_t f = uint32_t((x - float(j)) * 255.0f + 0.5f);
            p.color = ColorRGBA32(BlendKeys(frame.keys[j], frame.keys[j + 1], f));
        }
        const float r1 = local.GetFloat(), r2 = local.GetFloat(), r3 = local.GetFloat();
        Vector3f v(p.velocity.x * frame.damping + frame.force.x + frame.rndForce.x * (1.0f - 2.0f * r1),
                   p.velocity.y * frame.damping + frame.force.y + frame.rndForce.y * (1.0f - 2.0f * r2),
                   p.velocity.z * frame.damping + frame.force.z + frame.rndForce.z * (1.0f - 2.0f * r3));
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
    rand = local;
    boxMin = lo;
    boxMax = hi;
}

template<bool kColor, bool kSpin>
void AnimateLegacySurvivorsGrowing(bool grow, Particle* data, size_t count, const AnimatorFrame& frame, Rand& rand, Vector3f& boxMin,
                                   Vector3f& boxMax)
{
    if (grow)
        AnimateLegacySurvivors<kColor, kSpin, true>(data, count, frame, rand, boxMin, boxMax);
    else
        AnimateLegacySurvivors<kColor, kSpin, false>(data, count, frame, rand, boxMin, boxMax);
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

    // Ageing and removal first.
    size_t count = particles.size();
    Particle* data = particles.data();
    for (size_t i = 0; i < count;)
    {
        data[i].energy -= dt;
        if (!(data[i].energy > 0.0f))
        {
            data[i] = data[count - 1];
            --count;
            continue;
        }
        ++i;
    }
    particles.resize_uninitialized(count);

    Vector3f boxMin = info.aabb.m_Min, boxMax = info.aabb.m_Max;
    // A cross product with a zero axis adds exactly zero, as does no growth (a factor of 1).
    const bool spin = frame.spin.x != 0.0f || frame.spin.y != 0.0f || frame.spin.z != 0.0f;
    const bool grow = frame.grow != 1.0f;
    Rand& rand = GetAnimatorRand();
    if (m_DoesAnimateColor)
    {
        if (spin)
            AnimateLegacySurvivorsGrowing<true, true>(grow, data, count, frame, rand, boxMin, boxMax);
        else
            AnimateLegacySurvivorsGrowing<true, false>(grow, data, count, frame, rand, boxMin, boxMax);
    }
    else
    {
        if (spin)
            AnimateLegacySurvivorsGrowing<false, true>(grow, data, count, frame, rand, boxMin, boxMax);
        else
            AnimateLegacySurvivorsGrowing<false, false>(grow, data, count, frame, rand, boxMin, boxMax);
    }
    info.aabb.m_Min = boxMin;
    info.aabb.m_Max = boxMax;
}
