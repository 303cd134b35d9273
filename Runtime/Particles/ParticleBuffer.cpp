/*
 * Keeps the parallel arrays of a particle buffer in step: whatever resizes, moves or copies
 * particles touches every array in use, so one index means the same particle in each. Resizing and
 * reserving go through ForEachArray, while Kill, Swap and CopyFrom list the arrays by hand; a new
 * attribute has to be added to all four. The optional arrays are filled with defaults when
 * switched on, because their contents are not maintained while off. The collision event queue
 * alternates between two arrays, so one can be read while the other fills.
 */
#include "Runtime/Particles/ParticleBuffer.h"
#include <algorithm>
#include <utility>

// The array that becomes current still holds events from two swaps ago, so it is emptied here. The
// one just filled stays readable through GetFilled until the next swap.
void CollisionEventQueue::Swap()
{
    m_Current = (m_Current + 1) % 2;
    m_Events[m_Current].clear_dealloc();
}

// Brings events with the same target together in one run. std::sort is not stable, so the order
// inside a run is unspecified.
void CollisionEventQueue::SortCurrent()
{
    DynamicArray<ParticleCollisionEvent>& events = m_Events[m_Current];
    std::sort(events.begin(), events.end(), [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) {
        return a.targetInstanceID < b.targetInstanceID;
    });
}

void CollisionEventQueue::Clear()
{
    m_Events[0].clear_dealloc();
    m_Events[1].clear_dealloc();
}

// Optional arrays that are off are skipped and may keep a stale length, so nothing may index them
// until their Add or Set method has sized them again.
template<class Function>
void ParticleBuffer::ForEachArray(Function function)
{
    function(position);
    function(velocity);
    function(animatedVelocity);
    function(rotation);
    function(size);
    function(color);
    function(seed);
    function(lifetime);
    function(startLifetime);
    if (usesAxisOfRotation)
        function(axisOfRotation);
    if (usesAngularVelocity)
        function(angularVelocity);
    for (int i = 0; i < numEmitAccumulators; ++i)
        function(emitAccumulator[i]);
}

void ParticleBuffer::Resize(size_t n)
{
    ForEachArray([n](auto& array) { array.resize_uninitialized(n); });
}

void ParticleBuffer::Reserve(size_t n)
{
    ForEachArray([n](auto& array) { array.reserve(n); });
}

void ParticleBuffer::AddAxisOfRotation()
{
    if (usesAxisOfRotation)
        return;
    // From here on Resize includes this array, so it must get the current count and a value for
    // the particles already present.
    usesAxisOfRotation = true;
    axisOfRotation.resize_uninitialized(GetCount());
    std::fill(axisOfRotation.begin(), axisOfRotation.end(), Vector3f(0, 1, 0));
}

void ParticleBuffer::AddAngularVelocity()
{
    if (usesAngularVelocity)
        return;
    usesAngularVelocity = true;
    angularVelocity.resize_uninitialized(GetCount());
    std::fill(angularVelocity.begin(), angularVelocity.end(), 0.0f);
}

// Accumulators that become active start at 0, even if they were used before: going from 2 to 1 and
// back to 2 refills the second array and leaves the first untouched.
void ParticleBuffer::SetEmitAccumulators(int n)
{
    n = std::clamp(n, 0, int(kMaxEmitAccumulators));
    for (int i = numEmitAccumulators; i < n; ++i)
    {
        emitAccumulator[i].resize_uninitialized(GetCount());
        std::fill(emitAccumulator[i].begin(), emitAccumulator[i].end(), 0.0f);
    }
    numEmitAccumulators = n;
}

void ParticleBuffer::SetCollisionEventsEnabled(bool on)
{
    if (on == collisionEventsEnabled)
        return;
    collisionEventsEnabled = on;
    if (!on)
        collisionEvents.Clear();
}

// With five particles, removing index 1 is Kill(1, 4) followed by a resize to 4. When i equals
// last the copies change nothing and the shrink alone removes the particle.
void ParticleBuffer::Kill(size_t i, size_t last)
{
    position[i] = position[last];
    velocity[i] = velocity[last];
    animatedVelocity[i] = animatedVelocity[last];
    rotation[i] = rotation[last];
    if (usesAngularVelocity)
        angularVelocity[i] = angularVelocity[last];
    size[i] = size[last];
    color[i] = color[last];
    seed[i] = seed[last];
    lifetime[i] = lifetime[last];
    startLifetime[i] = startLifetime[last];
    if (usesAxisOfRotation)
        axisOfRotation[i] = axisOfRotation[last];
    for (int k = 0; k < numEmitAccumulators; ++k)
        emitAccumulator[k][i] = emitAccumulator[k][last];
}

void ParticleBuffer::Swap(size_t i, size_t j)
{
    std::swap(position[i], position[j]);
    std::swap(velocity[i], velocity[j]);
    std::swap(animatedVelocity[i], animatedVelocity[j]);
    std::swap(rotation[i], rotation[j]);
    if (usesAngularVelocity)
        std::swap(angularVelocity[i], angularVelocity[j]);
    std::swap(size[i], size[j]);
    std::swap(color[i], color[j]);
    std::swap(seed[i], seed[j]);
    std::swap(lifetime[i], lifetime[j]);
    std::swap(startLifetime[i], startLifetime[j]);
    if (usesAxisOfRotation)
        std::swap(axisOfRotation[i], axisOfRotation[j]);
    for (int k = 0; k < numEmitAccumulators; ++k)
        std::swap(emitAccumulator[k][i], emitAccumulator[k][j]);
}

namespace
{
template<class T>
void CopyArray(DynamicArray<T>& to, const DynamicArray<T>& from, size_t at)
{
    std::copy(from.begin(), from.end(), to.begin() + at);
}

template<class T>
void FillArray(DynamicArray<T>& to, size_t at, size_t count, const T& value)
{
    std::fill(to.begin() + at, to.begin() + at + count, value);
}
} // namespace

// What this buffer stores decides what is copied: an attribute only the source has is dropped, and
// one only this buffer has gets its default.
void ParticleBuffer::CopyFrom(const ParticleBuffer& source, size_t at, bool withAxis, bool withAccumulators)
{
    size_t n = source.GetCount();
    CopyArray(position, source.position, at);
    CopyArray(velocity, source.velocity, at);
    CopyArray(animatedVelocity, source.animatedVelocity, at);
    // One source with possibly nonzero values is enough to lose the shortcut for the whole buffer.
    animatedVelocityZero = animatedVelocityZero && source.animatedVelocityZero;
    CopyArray(rotation, source.rotation, at);
    if (usesAngularVelocity)
    {
        if (source.usesAngularVelocity)
            CopyArray(angularVelocity, source.angularVelocity, at);
        else
            FillArray(angularVelocity, at, n, 0.0f);
    }
    CopyArray(size, source.size, at);
    CopyArray(color, source.color, at);
    CopyArray(seed, source.seed, at);
    CopyArray(lifetime, source.lifetime, at);
    CopyArray(startLifetime, source.startLifetime, at);
    if (withAxis && usesAxisOfRotation)
    {
        if (source.usesAxisOfRotation)
            CopyArray(axisOfRotation, source.axisOfRotation, at);
        else
            FillArray(axisOfRotation, at, n, Vector3f(0, 1, 0));
    }
    if (withAccumulators)
    {
        for (int k = 0; k < numEmitAccumulators; ++k)
        {
            if (k < source.numEmitAccumulators)
                CopyArray(emitAccumulator[k], source.emitAccumulator[k], at);
            else
                FillArray(emitAccumulator[k], at, n, 0.0f);
        }
    }
}

// The old count is taken before growing, since it is where the new particles begin. The source
// must be another buffer, because it is emptied at the end.
void ParticleBuffer::Append(ParticleBuffer& source)
{
    size_t n = source.GetCount();
    if (n == 0)
        return;
    size_t at = GetCount();
    Resize(at + n);
    CopyFrom(source, at, usesAxisOfRotation, numEmitAccumulators > 0);
    source.Resize(0);
}
