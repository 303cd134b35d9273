#pragma once
// Cloth: the abstract base of the two cloth components. Each owns at most one kit cloth with its
// cooked cloth mesh, the shared simulation parameters (range-checked), the per-step external
// and random acceleration, pausing and resuming, and the simulation data: the Mesh welded into
// simulated vertices with a 16-bit triangle list, the kit's receive buffers (with spare room for
// torn vertices) and, where uv, uv2 or colours differ across a seam, separate render vertices.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/DynamicArray.h"
#include "substitutes/physicskit/Cloth.h"

class Mesh;

// The process-wide cloth random generator (xorshift128), seeded from 1; reset at every level
// load so that a level's random accelerations repeat.
struct ClothRandom
{
    static void Reset();
    static uint32_t NextWord();
    // A draw as a float in [0, 1).
    static float NextFloat();
    static void GetState(uint32_t out[4]);
};

// The error texts of the range checks and the simulation data.
extern const char* const kClothValueMustBeGreaterThanZero;
extern const char* const kClothValueMustBeAtLeastZero;
extern const char* const kClothValueMustBeAtMostOne;
extern const char* const kClothRequiresNormals;
extern const char* const kClothFailedCooking;

// Torn vertices are addressed by 16-bit indices: the receive buffers never hold more.
constexpr uint32_t kMaxClothVertexCapacity = 65536;

class Cloth : public Behaviour
{
    REGISTER_ABSTRACT_CLASS(Cloth, Behaviour, kClassID_Cloth);
    DECLARE_OBJECT_SERIALIZE();
public:
    Cloth(MemLabel label, ObjectCreationMode mode);
    ~Cloth() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetFields() override;
    void Deactivate(int mode) override;
    void FixedUpdate() override;
    void SetEnabled(bool enabled) override;

    virtual void ProcessSimulatedMesh();
    virtual void PauseSimulation();
    virtual void ResumeSimulation();
    virtual void Create() = 0;
    virtual void Release();

    void SetThickness(float value);
    float GetThickness() const { return m_Thickness; }
    void SetBendingStiffness(float value);
    float GetBendingStiffness() const { return m_BendingStiffness; }
    void SetStretchingStiffness(float value);
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    void SetDamping(float value);
    float GetDamping() const { return m_Damping; }
    void SetUseGravity(bool value);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetSelfCollision(bool value);
    bool GetSelfCollision() const { return m_SelfCollision; }
    void SetExternalAcceleration(const Vector3f& value) { m_ExternalAcceleration = value; }
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    void SetRandomAcceleration(const Vector3f& value) { m_RandomAcceleration = value; }
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }
    PPtr<Mesh> GetMesh() const { return m_Mesh; }

    // The cloth renderer's suspend requests (counted); the pause rule follows.
    void SetSuspended(bool suspend);
    int GetSuspendCount() const { return m_SuspendCount; }
    bool IsSleptByEngine() const { return m_SleptByEngine; }

    physicskit::Cloth* GetKitCloth() const { return m_KitCloth; }
    physicskit::Scene* GetKitScene() const { return m_KitScene; }

    // ---- Simulation data ----
    bool PrepareMesh(bool toWorld, bool simulationOnly, int capacityFactor);
    void FillMeshData(physicskit::MeshData& data);
    physicskit::ClothMesh* CookClothMesh(bool tearable);
    void FillClothDesc(physicskit::ClothDesc& desc, bool tearable);

    uint32_t GetSimulatedVertexCount() const { return m_SimulatedVertexCount; }
    uint32_t GetKitVertexCount() const { return m_KitVertexCount; }
    void SetKitVertexCount(uint32_t count) { m_KitVertexCount = count; }
    uint32_t GetRenderVertexCount() const { return m_RenderVertexCount; }
    uint32_t GetSimulatedIndexCount() const { return m_SimulatedIndexCount; }
    uint32_t GetKitIndexCount() const { return m_KitIndexCount; }
    uint32_t GetRenderIndexCount() const { return m_RenderIndexCount; }
    uint32_t GetKitParentIndexCount() const { return m_KitParentIndexCount; }
    const DynamicArray<Vector3f>& GetSimulatedPositions() const { return m_SimulatedPositions; }
    const DynamicArray<Vector3f>& GetSimulatedNormals() const { return m_SimulatedNormals; }
    const DynamicArray<uint16_t>& GetSimulatedIndices() const { return m_SimulatedIndices; }
    const DynamicArray<uint16_t>& GetParentIndices() const { return m_ParentIndices; }
    const DynamicArray<uint16_t>& GetVertexRemap() const { return m_VertexRemap; }
    const DynamicArray<Vector3f>& GetActivePositions() const { return *m_ActivePositions; }
    const DynamicArray<Vector3f>& GetActiveNormals() const { return *m_ActiveNormals; }
    const DynamicArray<uint16_t>& GetActiveIndices() const { return *m_ActiveIndices; }
    const DynamicArray<Vector4f>& GetTangents() const { return m_Tangents; }
    const DynamicArray<Vector2f>& GetUV() const { return m_UV; }
    const DynamicArray<Vector2f>& GetUV2() const { return m_UV2; }
    DynamicArray<ColorRGBA32>& GetColors() { return m_Colors; }
    bool HasSeparateRenderVertices() const { return m_ActivePositions == &m_RenderPositions; }

protected:
    // Clamps with the range check's message; true when the stored value changed.
    bool StoreChecked(float& field, float value, bool zeroAllowed, bool capAtOne);
    void ApplyFlag(uint32_t flag, bool on);
    void ApplyPauseRule();
    // The three random draws added to the amplitude: each component in (-r, r].
    Vector3f DrawAcceleration() const;

    float m_BendingStiffness;
    float m_StretchingStiffness;
    float m_Damping;
    float m_Thickness;
    bool m_UseGravity;
    bool m_SelfCollision;
    Vector3f m_ExternalAcceleration;
    Vector3f m_RandomAcceleration;

    PPtr<Mesh> m_Mesh;
    physicskit::Cloth* m_KitCloth;
    physicskit::Scene* m_KitScene;
    int m_SuspendCount;
    bool m_SleptByEngine;
    bool m_WakeUpRequested;

    uint32_t m_SimulatedVertexCount;
    uint32_t m_KitVertexCount;
    uint32_t m_RenderVertexCount;
    uint32_t m_SimulatedIndexCount;
    uint32_t m_KitIndexCount;
    uint32_t m_RenderIndexCount;
    uint32_t m_KitParentIndexCount;
    DynamicArray<Vector3f> m_SimulatedPositions;
    DynamicArray<Vector3f> m_SimulatedNormals;
    DynamicArray<uint16_t> m_SimulatedIndices;
    DynamicArray<uint16_t> m_ParentIndices;
    DynamicArray<uint16_t> m_VertexRemap;
    DynamicArray<Vector3f> m_RenderPositions;
    DynamicArray<Vector3f> m_RenderNormals;
    DynamicArray<uint16_t> m_RenderIndices;
    DynamicArray<Vector4f> m_Tangents;
    DynamicArray<Vector2f> m_UV;
    DynamicArray<Vector2f> m_UV2;
    DynamicArray<ColorRGBA32> m_Colors;
    DynamicArray<Vector3f>* m_ActivePositions;
    DynamicArray<Vector3f>* m_ActiveNormals;
    DynamicArray<uint16_t>* m_ActiveIndices;
};

// Kit conversions of the cloth classes.
inline physicskit::Vec3 ClothKitVec(const Vector3f& v)
{
    return physicskit::Vec3{v.x, v.y, v.z};
}
