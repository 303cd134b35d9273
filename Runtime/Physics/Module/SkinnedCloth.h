#pragma once
// SkinnedCloth: the skinned mesh of the SkinnedMeshRenderer on the same game object turned into
// cloth that follows the animated skin. Each frame the renderer's CPU-skinned vertices become the
// kit cloth's constraint positions and normals, per-vertex coefficients say how far each vertex
// may leave its skin, and the simulated result is written back into the renderer's buffers inside
// the cloth-scene job, before the upload. The cloth lives in one of the cloth scenes, without
// collision; the root bone's motion reaches it as an acceleration. Without a SkinnedMeshRenderer
// there is no kit cloth.
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Physics/Module/Cloth.h"

class SkinnedMeshRenderer;
class Transform;

struct ClothConstrainCoefficients
{
    float maxDistance = 0.05f;
    float maxDistanceBias = 0.0f;
    float collisionSphereRadius = 0.5f;
    float collisionSphereDistance = 0.0f;

    static constexpr bool kTransferAsBlock = true;
    static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxDistance, "maxDistance");
        transfer.Transfer(maxDistanceBias, "maxDistanceBias");
        transfer.Transfer(collisionSphereRadius, "collisionSphereRadius");
        transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
    }
};

class SkinnedCloth : public Cloth
{
    REGISTER_CLASS(SkinnedCloth, Cloth, kClassID_SkinnedCloth);
    DECLARE_OBJECT_SERIALIZE();
public:
    SkinnedCloth(MemLabel label, ObjectCreationMode mode);
    ~SkinnedCloth() override;

    void ResetFields() override;
    void LateUpdate() override;
    void SetEnabled(bool enabled) override;
    void Create() override;
    void Release() override;

    // The renderer's skinned buffers (normals and tangents may be null), at the byte stride.
    void SetSkinnedData(void* positions, void* normals, void* tangents, int stride);
    // Run in the cloth-scene job after the scene's step: the result into the renderer's buffers.
    void WriteSimulationResult();
    void ApplyCoefficients();

    DynamicArray<ClothConstrainCoefficients>& GetCoefficients() { return m_Coefficients; }
    float GetConstraintWeight() const { return m_ConstraintWeight; }
    void SetWorldVelocityScale(float value) { m_WorldVelocityScale = value; }
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    void SetWorldAccelerationScale(float value) { m_WorldAccelerationScale = value; }
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    // The acceleration handed to the kit by the latest late update.
    const Vector3f& GetLastAcceleration() const { return m_LastAcceleration; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    SkinnedMeshRenderer* FindRenderer() const;
    Vector3f RootPosition(SkinnedMeshRenderer& renderer) const;
    void SetRendererLink(bool linked);

    BehaviourListNode m_LateUpdateNode;
    // The renderer this cloth linked itself to (by instance ID: it may be gone when the cloth is).
    int m_LinkedRendererID;
    float m_ConstraintWeight;
    float m_WeightTarget;
    float m_WeightBlendTime;
    bool m_ResetPositions;
    uint8_t* m_SkinnedPositions;
    uint8_t* m_SkinnedNormals;
    uint8_t* m_SkinnedTangents;
    int m_SkinnedStride;
    Matrix3x3f m_InverseRootRotation;
    Vector3f m_PreviousRootPosition;
    Vector3f m_PreviousRootMotion;
    Vector3f m_LastAcceleration;
    float m_WorldVelocityScale;
    float m_WorldAccelerationScale;
    DynamicArray<ClothConstrainCoefficients> m_Coefficients;
};
