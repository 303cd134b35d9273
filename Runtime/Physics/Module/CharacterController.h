#pragma once
// CharacterController: a collider that moves a capsule by explicit displacements instead of by
// simulation. It owns one kit capsule controller (made by the module's controller manager),
// whose kinematic actor also makes the character an ordinary collider for rays and bodies. A
// Move sweeps the capsule, tells the game object of each touched shape ("OnControllerColliderHit"),
// writes the new position to the Transform and keeps the velocity, the collision flags and a
// falling speed for animator-driven moves.
//
// When the kit refuses a controller the component has none, and every operation behaves as for
// a disabled one.
#include <vector>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Physics/Module/Collider.h"
#include "substitutes/physicskit/Controller.h"

struct RootMotionData;

// One shape a move touched, as the hit report keeps it until the move sends the messages.
struct ControllerHit
{
    Collider* collider;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength;
};

class CharacterController : public Collider
{
    REGISTER_CLASS(CharacterController, Collider, kClassID_CharacterController);
    DECLARE_OBJECT_SERIALIZE();
public:
    CharacterController(MemLabel label, ObjectCreationMode mode);
    ~CharacterController() override;

    static void InitializeClass();

    void ResetFields() override;
    void ResetWithDefaults() override;
    void AwakeAfterLoad(AwakeMode mode) override;

    void SetIsTrigger(bool trigger) override;
    AABB GetBounds() const override;
    void BuildShape() override;
    void ApplyScale() override;
    void ReleaseShape() override;
    void HandleTransformChange(int mask) override;
    void PlaceStaticShape() override {}

    // Sweeps by the displacement; the collision flags (1 sides, 2 above, 4 below), 0 without a
    // controller.
    int Move(const Vector3f& displacement);
    const Vector3f& GetVelocity() const { return m_Velocity; }
    int GetCollisionFlags() const { return m_CollisionFlags; }
    float GetFallingSpeed() const { return m_FallingSpeed; }
    void ApplyAnimatorMove(RootMotionData& rootMotion);

    void SetRadius(float radius);
    float GetRadius() const { return m_Radius; }
    void SetHeight(float height);
    float GetHeight() const { return m_Height; }
    void SetCenter(const Vector3f& centre) { m_Center = centre; }
    const Vector3f& GetCenter() const { return m_Center; }
    void SetSlopeLimit(float degrees) { m_SlopeLimit = degrees; }
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetStepOffset(float offset) { m_StepOffset = offset; }
    float GetStepOffset() const { return m_StepOffset; }
    void SetSkinWidth(float width) { m_SkinWidth = width; }
    float GetSkinWidth() const { return m_SkinWidth; }
    void SetMinMoveDistance(float distance) { m_MinMoveDistance = distance; }
    float GetMinMoveDistance() const { return m_MinMoveDistance; }

    physicskit::Controller* GetController() const { return m_Controller; }
    // World radius, and the height between the cap centres, from the lossy scale.
    float GetWorldRadius() const;
    float GetWorldCylinderHeight() const;

private:
    void ApplyWorldSize();

    float m_Height;
    float m_Radius;
    float m_SlopeLimit;
    float m_StepOffset;
    float m_SkinWidth;
    float m_MinMoveDistance;
    Vector3f m_Center;

    physicskit::Controller* m_Controller;
    bool m_DetectCollisions;
    bool m_IgnoreTransformChange;
    float m_FallingSpeed;
    Vector3f m_Velocity;
    int m_CollisionFlags;
};

// The kit's slope limit for a limit in degrees: its cosine, 0 when negative.
float ControllerSlopeLimitCosine(float degrees);

// The module-wide controller manager, made when the physics module starts and released at its
// clean-up (after every controller); null without the kit.
void CreateControllerManager();
void DestroyControllerManager();
physicskit::ControllerManager* GetControllerManager();

// What the hit report holds (the move takes it over); for tests.
const std::vector<ControllerHit>& GetPendingControllerHits();
