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
// The noise lattice's permutation PerlinNoise2D hashes with (the detail placement's eight-lane
// noise reads it too).
inline constexpr uint8_t kPerlinNoisePermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};
float PerlinNoise2D(float x, float y);
