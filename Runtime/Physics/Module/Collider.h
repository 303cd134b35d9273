#pragma once
// Collider: the abstract component that gives a game object one collision shape in the kit's
// main scene. Without a rigid body (the only case until bodies are built) the collider owns a
// static kit actor holding just its shape. The shape's user data is the collider, its collision
// group the game object's layer, its material the kit material of m_Material (0 without).
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "substitutes/physicskit/PhysicsKit.h"

class PhysicMaterial;
class Transform;

class Collider : public Component
{
    REGISTER_ABSTRACT_CLASS(Collider, Component, kClassID_Collider);
    DECLARE_OBJECT_SERIALIZE();
public:
    Collider(MemLabel label, ObjectCreationMode mode);
    ~Collider() override;

    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void SupportedMessagesChanged(uint32_t mask) override;
    void Deactivate(int operation) override;

    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled; }
    virtual bool AcceptsMaterial() const { return true; }
    virtual void SetIsTrigger(bool trigger);
    bool GetIsTrigger() const { return m_IsTrigger; }
    virtual AABB GetBounds() const;
    // Fills the subclass's shape description and calls AttachShape.
    virtual void BuildShape() = 0;
    // Hands the scaled size to the existing shape.
    virtual void ApplyScale() = 0;
    virtual void ReleaseShape();
    virtual void RebuildShape();
    // The pose the shape takes on a body: the collider's Transform (its position and rotation,
    // not its scale; identity when it is the body's own) in the frame of the body's Transform.
    // With no body, the world pose a static shape takes. False, with the error logged, when the
    // pose is not finite.
    virtual bool ComputePoseInBody(const Transform& collider, const Transform* body, physicskit::Mat34& pose) const;
    virtual void HandleTransformChange(int mask);
    // Moves a static shape to the Transform's world position and rotation.
    virtual void PlaceStaticShape();
    // The continuous-collision proxy of the shape at the scale; none by default.
    virtual physicskit::CCDSkeleton* MakeCCDSkeleton(float scale) { (void)scale; return nullptr; }

    physicskit::Shape* GetShape() const { return m_Shape; }
    physicskit::Shape* EnsureShape();
    // Asks the body holding the shape, if any, to recompute its mass distribution.
    void UpdateBodyMass();
    // Re-poses the live shape after a Transform change: on a body its local pose follows
    // ComputePoseInBody (left as it is when that fails), a static shape PlaceStaticShape.
    void UpdateShapePose();
    void SetMaterial(PPtr<PhysicMaterial> material);
    PPtr<PhysicMaterial> GetMaterial() const { return m_Material; }
    int GetMaterialID() const { return m_Material.GetInstanceID(); }
    // The kit material index of the resolved material; 0 (the scene default) without one.
    int GetKitMaterialIndex() const;

    void OnLayersChanged();
    void OnForceRecreate();

protected:
    // Creates the kit shape (and its static actor) from the description, once its pose is known.
    void AttachShape(physicskit::ShapeDesc& desc, bool applyMaterial);
    // ComputePoseInBody and PlaceStaticShape with the shape's origin at a local centre point
    // (carried through the Transform's scale), turned with the Transform.
    bool ComputePoseInBodyWithCenter(const Transform& collider, const Transform* body, const Vector3f& localCentre, physicskit::Mat34& pose) const;
    void PlaceStaticShapeAt(const Vector3f& localCentre);
    // A world pose in the frame of the body's Transform (the world when null), with the finite
    // check and error of ComputePoseInBody.
    static bool ComputePoseInBodyFrame(const Transform* body, const Vector3f& position, const Quaternionf& rotation, physicskit::Mat34& pose);
    // Moves the live shape to a world pose: in its body's frame when on a body, else in the
    // world; a pose that is not finite leaves it where it is.
    void PlaceStaticShapeAtPose(const Vector3f& position, const Quaternionf& rotation);
    Transform* GetTransformPtr() const;
    bool IsShapeWanted() const;

    PPtr<PhysicMaterial> m_Material;
    physicskit::Shape* m_Shape;
    bool m_IsTrigger;
    bool m_Enabled;
};

// The error texts of the colliders.
extern const char* const kColliderIllegalParametersError;
extern const char* const kColliderCreateActorError;

// Kit conversions.
physicskit::Mat34 MakeKitPose(const Vector3f& position, const Quaternionf& rotation);
