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

void ParticleAnimator::UpdateParticles(LegacyParticleArray& particles, EmitterSharedInfo& info, float deltaTime)
{
    const float dt = deltaTime;
    const Vector3f force = m_Force * dt;
    const Vector3f rndForce = m_RndForce * dt;
    Vector3f axis = info.useWorldSpace ? m_WorldRotationAxis : m_LocalRotationAxis;
    const GameObject* go = GetGameObject();
    if (const Transform* transform = go != nullptr ? go->GetTransform() : nullptr)
        axis += info.useWorldSpace ? transform->TransformDirection(m_LocalRotationAxis) : transform->InverseTransformDirection(m_WorldRotationAxis);
    else
        axis += info.useWorldSpace ? m_LocalRotationAxis : m_WorldRotationAxis;
    const Vector3f w = axis * dt;
    const float damping = std::pow(m_Damping, dt);
    // A size factor of 0 or less would give NaN growth: the particles shrink to nothing instead.
    const float growBase = 1.0f + m_SizeGrow;
    const float grow = growBase > 0.0f ? std::pow(growBase, dt) : 0.0f;
    uint32_t keys[kColorKeys];
    for (int k = 0; k < kColorKeys; ++k)
        keys[k] = m_ColorAnimation[kColorKeys - 1 - k].GetUInt32();
    const bool animateColor = m_DoesAnimateColor;
    Rand& rand = GetAnimatorRand();
    Rand local = rand;

    Vector3f boxMin = info.aabb.m_Min, boxMax = info.aabb.m_Max;
    size_t count = particles.size();
    Particle* data = particles.data();
    for (size_t i = 0; i < count;)
    {
        Particle& p = data[i];
        p.energy -= dt;
        if (!(p.energy > 0.0f))
        {
            data[i] = data[count - 1];
            --count;
            continue;
        }
        if (animateColor)
        {
            float x = p.energy * 4.0f / p.startEnergy;
            x = x >= 0.0f ? (x < 3.99999f ? x : 3.99999f) : 0.0f;
            const int j = int(x);
            const uint32_t f = uint32_t((x - float(j)) * 255.0f + 0.5f);
            p.color = ColorRGBA32(BlendKeys(keys[j], keys[j + 1], f));
        }
        const float r1 = local.GetFloat(), r2 = local.GetFloat(), r3 = local.GetFloat();
        Vector3f v = p.velocity * damping + force +
                     Vector3f(rndForce.x * (1.0f - 2.0f * r1), rndForce.y * (1.0f - 2.0f * r2), rndForce.z * (1.0f - 2.0f * r3));
        v += Cross(w, v);
        p.velocity = v;
        p.position += v * dt;
        p.size *= grow;
        boxMin = Min(boxMin, p.position);
        boxMax = Max(boxMax, p.position);
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
    rand = local;
    particles.resize_uninitialized(count);
    info.aabb.m_Min = boxMin;
    info.aabb.m_Max = boxMax;
}
