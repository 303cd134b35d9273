#pragma once
// The kit's character controllers: capsules standing along world Y that move by explicit
// displacements, swept through the scene and sliding along what they meet. Each controller owns
// a kinematic actor with one capsule shape (so rays and bodies see the character); its sweeps use
// the capsule grown by the skin width, so the character rests that far from what it touches.
//
// A move runs three passes: up (the upward part of the displacement, plus the step offset when
// the move has a sideways part), sideways (sliding horizontally along walls) and down (the
// downward part, minus the step offset again). It is first tried without the step; only when
// the sideways pass met something no higher than the step offset above the capsule's bottom is
// it taken again with the step, and that result is kept unless it lands higher up on a surface
// steeper than the slope limit.
#include <cstdint>
#include "substitutes/physicskit/PhysicsKit.h"

namespace physicskit
{
struct ExtendedVec3
{
    double x, y, z;
};

// The collision flags of a move.
enum ControllerCollisionFlag
{
    kControllerCollisionSides = 1,
    kControllerCollisionUp = 2,
    kControllerCollisionDown = 4,
};

// What a hit report answers (no action is the only one).
enum ControllerAction
{
    kControllerActionNone = 0,
};

class Controller;

struct ControllerShapeHit
{
    Controller* controller;
    Shape* shape;
    ExtendedVec3 worldPos;  // the contact point
    Vec3 worldNormal;       // pointing from the shape towards the controller
    Vec3 dir;               // the move's direction (unit, or zero)
    float length;           // the move's length
};

struct ControllersHit
{
    Controller* controller;
    Controller* other;
};

// Told of every shape (and other controller) a move touches, from inside the move.
class UserControllerHitReport
{
public:
    virtual ~UserControllerHitReport() {}
    virtual int onShapeHit(const ControllerShapeHit& hit) = 0;
    virtual int onControllerHit(const ControllersHit& hit) = 0;
};

struct CapsuleControllerDesc
{
    ExtendedVec3 position = {0.0, 0.0, 0.0}; // the capsule's centre
    int upDirection = 1;                    // Y; the only one offered
    float slopeLimit = 0.707f;              // cosine of the steepest walkable slope; 0 walks anything
    float skinWidth = 0.1f;
    float stepOffset = 0.5f;
    UserControllerHitReport* callback = nullptr;
    int interactionFlag = 0;
    void* userData = nullptr;
    float radius = 0.0f;
    float height = 0.0f; // between the cap centres
    int climbingMode = 0;

    // Finite position; radius and height positive; skin width, step offset and slope limit not
    // negative and finite; up direction Y.
    bool isValid() const;
};

class ControllerManager;

class Controller
{
public:
    // Moves by the displacement, against shapes of the groups in activeGroups (bit per group).
    // Sweeps end once what is left of a pass is shorter than minDistance. Returns the collision
    // flags, also written to collisionFlags.
    uint32_t move(const Vec3& displacement, uint32_t activeGroups, float minDistance, uint32_t& collisionFlags,
                  float sharpness = 1.0f);
    // Puts the capsule's centre there at once (no sweep); false when not finite.
    bool setPosition(const ExtendedVec3& position);
    const ExtendedVec3& getPosition() const { return m_Position; }
    // The position after the last move as the smoothing leaves it (sharpness 1: the position).
    const ExtendedVec3& getFilteredPosition() const { return m_Filtered; }
    // Nothing is cached between moves; kept for callers that announce scene changes.
    void reportSceneChanged() {}
    Actor* getActor() const { return m_Actor; }
    // Without collision the controller moves through everything.
    void setCollision(bool enabled) { m_Collision = enabled; }
    bool getCollision() const { return m_Collision; }
    bool setRadius(float radius);
    float getRadius() const { return m_Radius; }
    bool setHeight(float height);
    float getHeight() const { return m_Height; }
    float getSlopeLimit() const { return m_SlopeLimit; }
    float getStepOffset() const { return m_StepOffset; }
    void setStepOffset(float offset) { m_StepOffset = offset; }
    float getSkinWidth() const { return m_SkinWidth; }
    void* getUserData() const { return m_UserData; }
    UserControllerHitReport* getHitReport() const { return m_Callback; }

private:
    friend class ControllerManager;
    struct MoveState;
    void PlaceActor();
    // The actor's capsule and the grown sweep capsule at the current radius and height.
    void RebuildShapes();
    uint32_t RunPasses(const Vec3& displacement, float stepOffset, uint32_t activeGroups, float minDistance, MoveState& state);
    bool Sweep(const ExtendedVec3& from, const Vec3& motion, uint32_t activeGroups, float& fraction, Vec3& normal,
               ExtendedVec3& point, Shape*& shape) const;
    void SlidePass(int pass, Vec3 motion, uint32_t activeGroups, float minDistance, MoveState& state);

    ControllerManager* m_Manager = nullptr;
    Scene* m_Scene = nullptr;
    Actor* m_Actor = nullptr;
    ExtendedVec3 m_Position = {0.0, 0.0, 0.0};
    ExtendedVec3 m_Filtered = {0.0, 0.0, 0.0};
    float m_Radius = 0.0f;
    float m_Height = 0.0f;
    float m_SlopeLimit = 0.0f;
    float m_SkinWidth = 0.0f;
    float m_StepOffset = 0.0f;
    int m_InteractionFlag = 0;
    int m_ClimbingMode = 0;
    bool m_Collision = true;
    void* m_UserData = nullptr;
    UserControllerHitReport* m_Callback = nullptr;
    void* m_SweepShape = nullptr; // the grown capsule the sweeps use (a btCapsuleShape)
};

class ControllerManager
{
public:
    // Null (with an error) when the description is invalid or the scene refuses the actor.
    Controller* createController(Scene* scene, const CapsuleControllerDesc& desc);
    void releaseController(Controller& controller);
    int getNbControllers() const { return m_Count; }
    Controller* getController(int index) const;
    // Releases every controller.
    void purgeControllers();
    // The controller whose actor this is, or null.
    Controller* findControllerOfActor(const Actor* actor) const;
    UserAllocator* getAllocator() const { return m_Allocator; }

private:
    friend ControllerManager* CreateControllerManager(UserAllocator* allocator);
    friend void ReleaseControllerManager(ControllerManager& manager);
    UserAllocator* m_Allocator = nullptr;
    Controller** m_Controllers = nullptr;
    int m_Count = 0;
    int m_Capacity = 0;
};

// The manager allocates its controllers through the allocator, which must outlive it.
ControllerManager* CreateControllerManager(UserAllocator* allocator);
// Releases the manager's remaining controllers, then the manager.
void ReleaseControllerManager(ControllerManager& manager);
} // namespace physicskit
