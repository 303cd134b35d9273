/*
 * Keeps wind zones in a circular list threaded through the zones themselves and turns them into
 * wind. SumWindForces evaluates each listed zone on a box and adds the results, while
 * CaptureWindZones copies the zones into a particle system's state with the pulse already applied.
 * Zones enter and leave the list through AddToManager and RemoveFromManager, and the destructor
 * unlinks one that is still listed. The gradient noise at the end works on its arguments and a
 * constant table alone and does not read the zones.
 */
#include "Runtime/Particles/WindZone.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS(WindZone)
KYREL_REGISTER_BUILT_CLASS(WindZone)

void WindZoneListNode::Unlink()
{
    // Joins the neighbours while this node's links are still intact. Linking the node to itself
    // afterwards makes IsLinked false and turns a second Unlink into a no-op.
    previous->next = next;
    next->previous = previous;
    next = previous = this;
}

void WindZoneListNode::InsertAfter(WindZoneListNode& head)
{
    // head.next has to be read before it is overwritten. Old links of this node are dropped
    // without repairing their neighbours, so a linked node must be unlinked first.
    next = head.next;
    previous = &head;
    head.next->previous = this;
    head.next = this;
}

WindZoneListNode& GetWindZoneList()
{
    // Built on the first call, so zones do not depend on the initialization order of globals. Its
    // owner stays null, which is why the walks stop at the head before reading owner.
    static WindZoneListNode head;
    return head;
}

// ResetFields and ResetWithDefaults are empty, so the defaults come from these initial values
// alone.
WindZone::WindZone(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Mode(kDirectional), m_Radius(20.0f), m_WindMain(1.0f), m_WindTurbulence(1.0f),
      m_WindPulseMagnitude(0.5f), m_WindPulseFrequency(0.01f)
{
    m_Node.owner = this;
}

WindZone::~WindZone()
{
    // The node lives inside the zone, so a destroyed zone left in the list would leave its
    // neighbours with dangling pointers.
    if (m_Node.IsLinked())
        m_Node.Unlink();
}

void WindZone::AddToManager()
{
    // The newest zone goes next to the head; a zone enabled again becomes the newest.
    if (m_Node.IsLinked())
        m_Node.Unlink();
    m_Node.InsertAfter(GetWindZoneList());
}

void WindZone::RemoveFromManager()
{
    if (m_Node.IsLinked())
        m_Node.Unlink();
}

float WindZone::Pulse(float phase) const
{
    // At phase 0 the cosines add up to 3, so a magnitude of 0.5 gives 1 + 0.5 x 3 x 0.333, about
    // 1.5. A large magnitude can make the factor negative, which reverses the wind.
    return 1.0f + m_WindPulseMagnitude * (std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f;
}

Vector3f WindZone::GetWorldPosition() const
{
    const GameObject* go = GetGameObject();
    const Transform* transform = go != nullptr ? go->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

Vector3f WindZone::GetWorldForward() const
{
    const GameObject* go = GetGameObject();
    const Transform* transform = go != nullptr ? go->GetTransform() : nullptr;
    // Without a game object or Transform the axis falls back to world +z, so a directional zone
    // still blows.
    return transform != nullptr ? RotateVectorByQuat(transform->GetRotation(), Vector3f(0, 0, 1)) : Vector3f(0, 0, 1);
}

namespace
{
// Very short vectors become zero instead of being divided by a length near zero.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0, 0, 0);
}

// Only axes on which the point lies outside the box add to the sum, so a point inside gives 0. A
// point 5 from the centre along x, with an extent of 3 there and inside on the other axes, gives 2
// x 2 = 4.
float SquaredDistanceToBox(const Vector3f& p, const Vector3f& center, const Vector3f& extents)
{
    float sum = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float d = std::fabs(p[axis] - center[axis]) - std::fabs(extents[axis]);
        if (d > 0.0f)
            sum += d * d;
    }
    return sum;
}
} // namespace

WindForce WindZone::ComputeWindForce(const Vector3f& center, const Vector3f& extents, float t) const
{
    const float kPi = 3.1415927f;
    // The box position shifts the phase by 0.1 per unit along x and z, so distant boxes pulse out
    // of step. At frequency 0.01, 100 seconds advance it by pi.
    const float phase = center.z * 0.1f + (center.x * 0.1f + t * kPi * m_WindPulseFrequency);
    float k = Pulse(phase);
    Vector3f direction;
    if (m_Mode == kDirectional)
    {
        direction = NormalizedOrZero(GetWorldForward());
    }
    else
    {
        const Vector3f p = GetWorldPosition();
        // Fades from 1 where the box contains the zone to 0 at the radius: with radius 20 and a
        // distance of 10 it is 1 - 100 / 400 = 0.75.
        const float f = 1.0f - SquaredDistanceToBox(p, center, extents) / (m_Radius * m_Radius);
        // Written as a negation so that NaN is rejected too, which 0 / 0 yields for a zero radius
        // with the zone inside the box.
        if (!(f > 0.0f))
            return WindForce();
        // Aims at a point half an extent above the box centre. If the zone sits exactly there, the
        // direction is zero and only turbulence remains.
        direction = NormalizedOrZero(Vector3f(center.x, center.y + extents.y * 0.5f, center.z) - p);
        k *= f;
    }
    WindForce force;
    force.x = k * m_WindMain * direction.x;
    force.y = k * m_WindMain * direction.y;
    force.z = k * m_WindMain * direction.z;
    // Turbulence does not depend on m_WindMain, so a zone with no main wind can still contribute
    // it.
    force.turbulence = k * m_WindTurbulence;
    return force;
}

WindForce SumWindForces(const WindZoneListNode& list, const Vector3f& center, const Vector3f& extents, float t)
{
    WindForce sum;
    // An empty list is linked to itself, so the loop ends before it reads an owner.
    for (const WindZoneListNode* node = list.previous; node != &list; node = node->previous)
    {
        const WindForce f = node->owner->ComputeWindForce(center, extents, t);
        sum.x += f.x, sum.y += f.y, sum.z += f.z, sum.turbulence += f.turbulence;
    }
    return sum;
}

void CaptureWindZones(ParticleSystemState& state, float t)
{
    const float kPi = 3.1415927f;
    // Starts afresh, so zones from an earlier capture do not pile up.
    state.windZones.clear();
    const WindZoneListNode& list = GetWindZoneList();
    for (const WindZoneListNode* node = list.previous; node != &list; node = node->previous)
    {
        const WindZone& zone = *node->owner;
        ParticleWindZone entry;
        entry.position = zone.GetWorldPosition();
        entry.direction = zone.GetWorldForward();
        // Every mode other than directional becomes 1, matching the branch in ComputeWindForce.
        entry.mode = zone.m_Mode == WindZone::kDirectional ? 0 : 1;
        entry.radius = zone.m_Radius;
        // There is no box here, so the phase comes from time alone. The distance fade is not
        // applied; the radius is copied for it.
        entry.strength = zone.m_WindMain * zone.Pulse(t * kPi * zone.m_WindPulseFrequency);
        state.windZones.push_back(entry);
    }
}

void ReleaseWindZones(ParticleSystemState& state)
{
    state.windZones.clear();
}

// ---- Noise -----------------------------------------------------------------------------------

namespace
{
int NoisePerm(int i)
{
    // The mask accepts sums beyond the table, such as X + 1 = 256, which wraps to 0. The noise
    // therefore repeats every 256 units.
    return kPerlinNoisePermutation[i & 255];
}

float NoiseFade(float t)
{
    // Maps 0 to 0, 0.5 to 0.5 and 1 to 1 with zero slope at both ends, so neighbouring cells join
    // without a crease.
    return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

float NoiseLerp(float t, float a, float b)
{
    return a + t * (b - a);
}

// Below 2^23 a float has a fraction, and its whole part fits an int exactly; at or above it
// every float is whole already. Huge values stay in floating point (no int conversion of them).
constexpr float kNoiseWholeFrom = 8388608.0f;

inline float NoiseWhole(float a)
{
    return a < kNoiseWholeFrom ? float(int(a)) : a;
}

// The lattice cell modulo 256 of a finite, non-negative value and its whole part.
inline int NoiseCell(float a, float whole)
{
    // For example, 300.5 has the whole part 300 and falls in cell 44.
    return a < kNoiseWholeFrom ? int(whole) & 255 : int(std::fmod(whole, 256.0f));
}

// Gradient (x, y) . g for one of the 16 hashed directions: a is x for hashes below 8, else y;
// b is y below 4, x for 12 and 14, else 0; bit 0 negates a, bit 1 negates b. Chosen by table and
// sign-bit flip instead of branches, which the random hashes would mispredict.
inline float NoiseGradient(int hash, float x, float y)
{
    static constexpr uint8_t kFirst[16] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    static constexpr uint8_t kSecond[16] = {1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 0, 2};
    const int h = hash & 15;
    const float terms[3] = {x, y, 0.0f};
    // Both shifts move their bit to bit 31, the sign of a float. Hash 3 picks x and y and sets
    // both signs, giving -x - y.
    const uint32_t signA = uint32_t(h & 1) << 31, signB = uint32_t(h & 2) << 30;
    const float a = std::bit_cast<float>(std::bit_cast<uint32_t>(terms[kFirst[h]]) ^ signA);
    const float b = std::bit_cast<float>(std::bit_cast<uint32_t>(terms[kSecond[h]]) ^ signB);
    return a + b;
}
} // namespace

float PerlinNoise2D(float x, float y)
{
    x = std::fabs(x);
    y = std::fabs(y);
    // Infinity and NaN have no lattice cell, so they return 0 before any conversion to int.
    if (!std::isfinite(x) || !std::isfinite(y))
        return 0.0f;
    const float wholeX = NoiseWhole(x), wholeY = NoiseWhole(y);
    const int X = NoiseCell(x, wholeX), Y = NoiseCell(y, wholeY);
    const float fx = std::min(x - wholeX, 1.0f), fy = std::min(y - wholeY, 1.0f);
    const float u = NoiseFade(fx), v = NoiseFade(fy);
    // A and B hash the left and right columns of the cell. The corners below permute twice, the
    // outer step standing for a third coordinate fixed at 0.
    const int A = NoisePerm(X) + Y, B = NoisePerm(X + 1) + Y;
    const float g00 = NoiseGradient(NoisePerm(NoisePerm(A)), fx, fy);
    const float g10 = NoiseGradient(NoisePerm(NoisePerm(B)), fx - 1.0f, fy);
    const float g01 = NoiseGradient(NoisePerm(NoisePerm(A + 1)), fx, fy - 1.0f);
    const float g11 = NoiseGradient(NoisePerm(NoisePerm(B + 1)), fx - 1.0f, fy - 1.0f);
    return NoiseLerp(v, NoiseLerp(u, g00, g10), NoiseLerp(u, g01, g11));
}

template<class TransferFunction>
void WindZone::Transfer(TransferFunction& transfer)
{
    // The list node is not transferred; AddToManager creates the links at run time.
    Super::Transfer(transfer);
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_WindMain, "m_WindMain");
    transfer.Transfer(m_WindTurbulence, "m_WindTurbulence");
    transfer.Transfer(m_WindPulseMagnitude, "m_WindPulseMagnitude");
    transfer.Transfer(m_WindPulseFrequency, "m_WindPulseFrequency");
}

IMPLEMENT_OBJECT_SERIALIZE(WindZone)
