#pragma once
// WindZone (class 182): a behaviour that blows wind along its forward axis (directional) or
// outward from its position within a radius (spherical), with a slow pulse and a turbulence.
// Enabled zones on active game objects sit in one global list, oldest first; particle systems
// copy what they need from it before their jobs, terrain asks for the summed wind on a box.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Math/Vector3.h"

class WindZone;

// A node of the wind-zone list: the head is a sentinel linked to itself when the list is empty.
struct WindZoneListNode
{
    WindZoneListNode* next = this;
    WindZoneListNode* previous = this;
    WindZone* owner = nullptr;

    bool IsLinked() const { return next != this; }
    void Unlink();
    // Links this node next to head (on head's next side).
    void InsertAfter(WindZoneListNode& head);
};

// The head of the global list. Following `previous` from the head visits the zones oldest first.
WindZoneListNode& GetWindZoneList();

// The wind of one zone or of all: x, y, z and the turbulence.
struct WindForce
{
    float x = 0.0f, y = 0.0f, z = 0.0f, turbulence = 0.0f;
};

class WindZone : public Behaviour
{
    REGISTER_CLASS(WindZone, Behaviour, kClassID_WindZone);
    DECLARE_OBJECT_SERIALIZE();
public:
    enum { kDirectional = 0, kSpherical = 1 };

    WindZone(MemLabel label, ObjectCreationMode mode);
    ~WindZone() override;
    void ResetFields() override {}
    void ResetWithDefaults() override {}

    // The zone's wind on a box (centre and extents) at time t in seconds.
    WindForce ComputeWindForce(const Vector3f& center, const Vector3f& extents, float t) const;
    // The pulse factor at a phase: 1 + magnitude x the mean of three slow cosines.
    float Pulse(float phase) const;
    // The zone's world position and forward axis (zero without a Transform).
    Vector3f GetWorldPosition() const;
    Vector3f GetWorldForward() const;

    int m_Mode;
    float m_Radius;
    float m_WindMain;
    float m_WindTurbulence;
    float m_WindPulseMagnitude;
    float m_WindPulseFrequency;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    WindZoneListNode m_Node;
};

// The sum of every listed zone's wind on the box at time t (the time since the level loaded);
// all zero for an empty list.
WindForce SumWindForces(const WindZoneListNode& list, const Vector3f& center, const Vector3f& extents, float t);

struct ParticleSystemState;
// Copies every listed zone into the system's state (main thread, before the job) with its
// pulse at t, the time since the level loaded; ReleaseWindZones empties the copy.
void CaptureWindZones(ParticleSystemState& state, float t);
void ReleaseWindZones(ParticleSystemState& state);

// Improved gradient noise at (|x|, |y|, 0): symmetric in both signs, 0 at integer points.
float PerlinNoise2D(float x, float y);
