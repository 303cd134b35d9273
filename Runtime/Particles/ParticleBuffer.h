#pragma once
// The particles of one system as parallel arrays, one per attribute, all of one length.
// Attributes most systems do not need (axis of rotation, angular velocity, emit accumulators)
// exist only while a flag says so. Removal moves the last particle into the freed place, so
// particle order is not stable.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"

// One collision of a particle, as the collision messages need it.
struct ParticleCollisionEvent
{
    Vector3f position;
    Vector3f normal;
    Vector3f velocity;
    int colliderInstanceID;
    int targetInstanceID; // the hit collider's rigid body, or the collider itself
};

// Two arrays: the jobs fill the current one; the main thread swaps and sends the other.
class CollisionEventQueue
{
public:
    void Add(const ParticleCollisionEvent& event) { m_Events[m_Current].push_back(event); }
    void Swap();
    void SortCurrent();
    void Clear();
    const DynamicArray<ParticleCollisionEvent>& GetCurrent() const { return m_Events[m_Current]; }
    const DynamicArray<ParticleCollisionEvent>& GetFilled() const { return m_Events[1 - m_Current]; }

private:
    DynamicArray<ParticleCollisionEvent> m_Events[2];
    int m_Current = 0;
};

// The 84-byte particle record scripts read and write.
struct ParticleSystemParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f axisOfRotation;
    float rotation;
    float angularVelocity;
    float size;
    ColorRGBA32 color;
    uint32_t seed;
    float lifetime;
    float startLifetime;
    float emitAccumulator[2];
};
static_assert(sizeof(ParticleSystemParticle) == 84, "the script record is 21 words");

class ParticleBuffer
{
public:
    enum { kMaxEmitAccumulators = 2 };

    size_t GetCount() const { return position.size(); }
    // New entries are not initialised; the optional arrays follow only while their flag is set.
    void Resize(size_t n);
    // Room for n particles in every array without changing the count.
    void Reserve(size_t n);
    size_t GetCapacity() const { return position.capacity(); }
    void AddAxisOfRotation();
    void AddAngularVelocity();
    void SetEmitAccumulators(int n);
    void SetCollisionEventsEnabled(bool on);
    bool GetCollisionEventsEnabled() const { return collisionEventsEnabled; }
    // Copies particle last into place i; the caller shrinks the count.
    void Kill(size_t i, size_t last);
    void Swap(size_t i, size_t j);
    // Copies all of source's particles from index at (already sized by the caller).
    void CopyFrom(const ParticleBuffer& source, size_t at, bool withAxis, bool withAccumulators);
    // Appends all of source's particles and empties source.
    void Append(ParticleBuffer& source);

    DynamicArray<Vector3f> position;
    DynamicArray<Vector3f> velocity;
    DynamicArray<Vector3f> animatedVelocity;
    DynamicArray<Vector3f> axisOfRotation;
    DynamicArray<float> rotation;
    DynamicArray<float> angularVelocity;
    DynamicArray<float> size;
    DynamicArray<ColorRGBA32> color;
    DynamicArray<uint32_t> seed;
    DynamicArray<float> lifetime;
    DynamicArray<float> startLifetime;
    DynamicArray<float> emitAccumulator[kMaxEmitAccumulators];
    CollisionEventQueue collisionEvents;
    // Every animated velocity is known to be 0 (the per-step reset may skip them); cleared by
    // whatever may have written others (scripts' records, particles copied from such a buffer).
    bool animatedVelocityZero = true;
    bool usesAxisOfRotation = false;
    bool usesAngularVelocity = false;
    bool collisionEventsEnabled = false;
    int numEmitAccumulators = 0;

private:
    // Calls function on every array the buffer holds (the optional ones while their flag is set).
    template<class Function> void ForEachArray(Function function);
};
