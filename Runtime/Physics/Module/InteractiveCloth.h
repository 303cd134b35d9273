#pragma once
// InteractiveCloth: a free piece of cloth in the main kit scene, stepped with the rigid bodies in
// the fixed step. Its mesh is moved into world space; it collides with colliders (pushing bodies
// back by the collision response), can be pinned to colliders, can tear (with room for twice
// the vertices) and can hold an inner pressure until it first tears. The ClothRenderer on the
// same game object draws it.
#include "Runtime/Physics/Module/Cloth.h"
#include "Runtime/Physics/Module/Collider.h"

struct ClothAttachment
{
    PPtr<Collider> m_Collider;
    bool m_TwoWayInteraction = false;
    bool m_Tearable = false;

    static const char* GetTypeString() { return "ClothAttachment"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Collider, "m_Collider");
        transfer.Transfer(m_TwoWayInteraction, "m_TwoWayInteraction");
        transfer.Transfer(m_Tearable, "m_Tearable");
    }
};

class InteractiveCloth : public Cloth
{
    REGISTER_CLASS(InteractiveCloth, Cloth, kClassID_InteractiveCloth);
    DECLARE_OBJECT_SERIALIZE();
public:
    InteractiveCloth(MemLabel label, ObjectCreationMode mode);
    ~InteractiveCloth() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetFields() override;
    void FixedUpdate() override;

    void ProcessSimulatedMesh() override;
    void PauseSimulation() override;
    void ResumeSimulation() override;
    void Create() override;

    void SetFriction(float value);
    float GetFriction() const { return m_Friction; }
    void SetDensity(float value);
    float GetDensity() const { return m_Density; }
    void SetPressure(float value);
    float GetPressure() const { return m_Pressure; }
    void SetCollisionResponse(float value);
    float GetCollisionResponse() const { return m_CollisionResponse; }
    void SetTearFactor(float value);
    float GetTearFactor() const { return m_TearFactor; }
    void SetAttachmentTearFactor(float value);
    float GetAttachmentTearFactor() const { return m_AttachmentTearFactor; }
    void SetAttachmentResponse(float value);
    float GetAttachmentResponse() const { return m_AttachmentResponse; }
    DynamicArray<ClothAttachment>& GetAttachedColliders() { return m_AttachedColliders; }
    bool IsTorn() const { return m_Torn; }
    // How often Create built a kit cloth (tests: which changes re-create it).
    int GetCreationCount() const { return m_CreationCount; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void NoteTearing();

    BehaviourListNode m_FixedUpdateNode;
    float m_Friction;
    float m_Density;
    float m_Pressure;
    float m_CollisionResponse;
    float m_TearFactor;
    float m_AttachmentTearFactor;
    float m_AttachmentResponse;
    DynamicArray<ClothAttachment> m_AttachedColliders;
    bool m_Torn;
    int m_MeshInUse;
    int m_CreationCount;
};
