/*
 * Moves upright capsules through the Bullet world by sweeping them and sliding along what they
 * meet. move gives each attempt a MoveState of its own; RunPasses takes it through SlidePass up,
 * sideways and down, and SlidePass asks Sweep for the nearest blocking surface and spends the
 * motion piece by piece. The controller's position changes only once an attempt has been chosen,
 * and only then do the callbacks run. ControllerManager keeps controllers and their array in its
 * allocator's memory, while sweep capsules come from plain new, so each must be given back the way
 * it was obtained.
 */
#include "substitutes/physicskit/Controller.h"
#include <btBulletCollisionCommon.h>
#include <algorithm>
#include <cmath>
#include <new>

namespace physicskit
{
namespace
{
// Sweeps in one pass before it gives up sliding.
const int kControllerMaxIterations = 8;
// How far a sweep stops short of what it met, so the next sweep does not start inside it.
const float kControllerBackOff = 1e-4f;
// Motions shorter than this are not swept.
const float kControllerTinyMotion = 1e-6f;

// Decides how SlidePass answers a hit: the up pass stops, the side pass slides along the wall, the
// down pass stands or slides off.
enum ControllerPass
{
    kPassUp = 0,
    kPassSide = 1,
    kPassDown = 2,
};

bool ControllerFinite(double value)
{
    return std::isfinite(value);
}

float ControllerLength(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// The closest shape the swept capsule meets that it moves into: triggers, the controller's own
// actor, shapes of groups outside the mask and surfaces it leaves or slides along are ignored.
struct ControllerSweepCallback : btCollisionWorld::ConvexResultCallback
{
    const Actor* own = nullptr;
    // Bit n admits group n: shapes of group 3 are met only when 0x8 is set.
    uint32_t groups = 0;
    btVector3 direction;
    // Stays null until a result passes the filters, which is how Sweep tells a hit from a free
    // path.
    Shape* shape = nullptr;
    btVector3 normal;
    btVector3 point;

    // Spares the sweep against the controller's own object. The override also replaces Bullet's
    // filtering by group and mask, so groups are tested shape by shape in addSingleResult.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const Shape* first = Scene::getShapeOfBackendObject(proxy->m_clientObject, 0);
        return first == nullptr || &first->getActor() != own;
    }

    // Keeps the nearest acceptable hit. A refused result returns the fraction held so far, so the
    // search goes on and a trigger in front does not hide the wall behind it.
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        // For a compound, Bullet passes the child's index in m_triangleIndex; without local
        // information -1 is used.
        const int child = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        Shape* hit = Scene::getShapeOfBackendObject(result.m_hitCollisionObject, child);
        if (hit == nullptr || &hit->getActor() == own || (hit->getFlags() & kShapeTriggerEnable) != 0 ||
            (groups & (1u << hit->getGroup())) == 0)
            return m_closestHitFraction;
        btVector3 worldNormal = normalInWorldSpace ? result.m_hitNormalLocal
                                                   : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        if (worldNormal.fuzzyZero())
            return m_closestHitFraction;
        worldNormal.normalize();
        // The normal points towards the capsule, so moving straight into a surface gives -1 and
        // moving along it 0. Without this test a capsule touching a wall would be held by it even
        // while leaving. Equal fractions pass, so the later of two ties is kept.
        if (worldNormal.dot(direction) >= -1e-5f || result.m_hitFraction > m_closestHitFraction)
            return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        shape = hit;
        normal = worldNormal;
        point = result.m_hitPointLocal;
        return result.m_hitFraction;
    }
};

// Kept until move has chosen an attempt, so callbacks never hear of contacts from the discarded
// one.
struct ControllerRecordedHit
{
    Shape* shape;
    ExtendedVec3 point;
    Vec3 normal;
};
} // namespace

// All that one attempt changes, so two attempts can start from the same place and one can be
// dropped. The position has no initial value and must be set before RunPasses.
struct Controller::MoveState
{
    // Three passes of at most kControllerMaxIterations sweeps each.
    static const int kMaxHits = 3 * kControllerMaxIterations;
    ExtendedVec3 position;
    uint32_t flags = 0;
    // The last surface the down pass landed on was steeper than the slope limit.
    bool steepLanding = false;
    // A sideways sweep met something no higher above the capsule's bottom than the step offset.
    bool metStep = false;
    int hitCount = 0;
    ControllerRecordedHit hits[kMaxHits];
};

// Slope limit, skin and step may be zero, but radius and height may not, so a description left at
// its defaults is invalid.
bool CapsuleControllerDesc::isValid() const
{
    if (!ControllerFinite(position.x) || !ControllerFinite(position.y) || !ControllerFinite(position.z))
        return false;
    if (upDirection != 1)
        return false;
    const float values[] = {slopeLimit, skinWidth, stepOffset, radius, height};
    for (float value : values)
        if (!std::isfinite(value) || value < 0.0f)
            return false;
    return radius > 0.0f && height > 0.0f;
}

// ---- Controller ------------------------------------------------------------------------------

void Controller::PlaceActor()
{
    // The actor takes floats, so it holds a rounded copy; m_Position in doubles stays the
    // reference.
    if (m_Actor != nullptr)
        m_Actor->setGlobalPosition(Vec3{float(m_Position.x), float(m_Position.y), float(m_Position.z)});
}

bool Controller::setPosition(const ExtendedVec3& position)
{
    if (!ControllerFinite(position.x) || !ControllerFinite(position.y) || !ControllerFinite(position.z))
    {
        ReportKitError(kErrInvalidParameter, "Controller::setPosition: the position is not finite", __FILE__, __LINE__);
        return false;
    }
    m_Position = position;
    m_Filtered = position;
    PlaceActor();
    return true;
}

// Has to run after each change of m_Radius or m_Height. Only the radius gets the skin: 0.4 with a
// skin of 0.1 sweeps as 0.5, while the height, measured between the cap centres, stays the same.
void Controller::RebuildShapes()
{
    if (m_Actor != nullptr && m_Actor->getNbShapes() > 0)
    {
        m_Actor->getShapes()[0]->setRadius(m_Radius);
        m_Actor->getShapes()[0]->setHeight(m_Height);
    }
    delete static_cast<btCapsuleShape*>(m_SweepShape);
    m_SweepShape = new btCapsuleShape(m_Radius + m_SkinWidth, m_Height);
}

bool Controller::setRadius(float radius)
{
    if (!std::isfinite(radius) || radius <= 0.0f)
    {
        ReportKitError(kErrInvalidParameter, "Controller::setRadius: the radius must be finite and positive", __FILE__, __LINE__);
        return false;
    }
    m_Radius = radius;
    RebuildShapes();
    return true;
}

// The centre stays put, so the capsule grows at both ends: going from 1 to 2 lowers the bottom by
// 0.5.
bool Controller::setHeight(float height)
{
    if (!std::isfinite(height) || height <= 0.0f)
    {
        ReportKitError(kErrInvalidParameter, "Controller::setHeight: the height must be finite and positive", __FILE__, __LINE__);
        return false;
    }
    m_Height = height;
    RebuildShapes();
    return true;
}

// Finds the first blocking surface without moving anything; the outputs are written only on true.
// The motion must not be zero, because its direction is found by normalising, and SlidePass sees
// to that with its length test.
bool Controller::Sweep(const ExtendedVec3& from, const Vec3& motion, uint32_t activeGroups, float& fraction, Vec3& normal,
                       ExtendedVec3& point, Shape*& shape) const
{
    btCollisionWorld* world = static_cast<btCollisionWorld*>(m_Scene->getBackendWorld());
    btTransform start, end;
    start.setIdentity();
    end.setIdentity();
    const btVector3 origin(btScalar(from.x), btScalar(from.y), btScalar(from.z));
    const btVector3 delta(motion.x, motion.y, motion.z);
    start.setOrigin(origin);
    end.setOrigin(origin + delta);
    ControllerSweepCallback callback;
    callback.own = m_Actor;
    callback.groups = activeGroups;
    callback.direction = delta.normalized();
    world->convexSweepTest(static_cast<btCapsuleShape*>(m_SweepShape), start, end, callback, 0.0f);
    if (callback.shape == nullptr)
        return false;
    fraction = float(callback.m_closestHitFraction);
    normal = Vec3{callback.normal.x(), callback.normal.y(), callback.normal.z()};
    point = ExtendedVec3{callback.point.x(), callback.point.y(), callback.point.z()};
    shape = callback.shape;
    return true;
}

// Goes to the contact, records it, bends what is left of the motion along the surface and sweeps
// again. Whatever remains after the last sweep is dropped, which ends the loop in corners where
// two walls keep turning the motion.
void Controller::SlidePass(int pass, Vec3 motion, uint32_t activeGroups, float minDistance, MoveState& state)
{
    // Even with a minDistance of zero the tiny limit holds, so the divisions by length below never
    // meet zero.
    const float threshold = std::max(minDistance, kControllerTinyMotion);
    for (int iteration = 0; iteration < kControllerMaxIterations; ++iteration)
    {
        const float length = ControllerLength(motion);
        if (!(length > threshold))
            return;
        float fraction = 1.0f;
        Vec3 normal = {0.0f, 0.0f, 0.0f};
        ExtendedVec3 point = {0.0, 0.0, 0.0};
        Shape* shape = nullptr;
        if (!m_Collision || !Sweep(state.position, motion, activeGroups, fraction, normal, point, shape))
        {
            state.position.x += motion.x;
            state.position.y += motion.y;
            state.position.z += motion.z;
            if (pass == kPassDown)
                state.steepLanding = false;
            return;
        }
        // A motion of length 2 with fraction 0.25 travels 0.5 less the back-off, 0.4999. A contact
        // nearer than the back-off gives 0 instead of a step backwards.
        const float travel = std::max(0.0f, fraction * length - kControllerBackOff);
        state.position.x += double(motion.x / length * travel);
        state.position.y += double(motion.y / length * travel);
        state.position.z += double(motion.z / length * travel);
        // The bottom is the centre less half the height, the radius and the skin. With height 1,
        // radius 0.4, skin 0.1 and the centre at y 1 it lies at 0, so a step offset of 0.5 accepts
        // a contact at 0.3 but not one at 0.8. The 1e-3 absorbs rounding for a ledge exactly as
        // high as the offset.
        if (pass == kPassSide && point.y - (state.position.y - double(m_Height * 0.5f + m_Radius + m_SkinWidth)) <= double(m_StepOffset) + 1e-3)
            state.metStep = true;
        if (state.hitCount < MoveState::kMaxHits)
            state.hits[state.hitCount++] = ControllerRecordedHit{shape, point, normal};
        state.flags |= pass == kPassUp ? kControllerCollisionUp : pass == kPassSide ? kControllerCollisionSides : kControllerCollisionDown;

        const float left = 1.0f - fraction;
        motion = Vec3{motion.x * left, motion.y * left, motion.z * left};
        if (pass == kPassUp)
            return; // a ceiling ends the climb
        if (pass == kPassSide)
        {
            // Sideways moves slide horizontally; climbing is the step offset's business.
            float nx = normal.x, nz = normal.z;
            // Only the horizontal part of the normal steers the slide; a nearly vertical normal
            // has too little of it to divide by.
            const float horizontal = std::sqrt(nx * nx + nz * nz);
            if (horizontal < 1e-6f)
                return;
            nx /= horizontal;
            nz /= horizontal;
            // Removes the part that runs into the wall. With (1, 0, 1) left and a normal of (-1,
            // 0, 0), into is -1 and (0, 0, 1) remains.
            const float into = motion.x * nx + motion.z * nz;
            motion = Vec3{motion.x - nx * into, 0.0f, motion.z - nz * into};
            continue;
        }
        // Down: a walkable surface holds the controller; a steeper one lets it slide down.
        if (normal.y >= m_SlopeLimit && normal.y > 0.0f)
        {
            // The normal's y is the cosine of the slope, 1 on level ground. Asking for more than
            // zero as well keeps a vertical wall from counting as ground when the limit is 0.
            state.steepLanding = false;
            return;
        }
        // Too steep to stand on: it counts as a side as well.
        state.steepLanding = true;
        state.flags |= kControllerCollisionSides;
        // With (0, -1, 0) left and a normal of (0.8, 0.6, 0), into is -0.6 and the motion becomes
        // (0.48, -0.64, 0). Capping y at zero keeps the down pass from lifting the capsule.
        const float into = motion.x * normal.x + motion.y * normal.y + motion.z * normal.z;
        motion = Vec3{motion.x - normal.x * into, std::min(0.0f, motion.y - normal.y * into), motion.z - normal.z * into};
    }
}

// Works on the state alone and needs a fresh one each time, since flags and hits are added to and
// not cleared.
uint32_t Controller::RunPasses(const Vec3& displacement, float stepOffset, uint32_t activeGroups, float minDistance, MoveState& state)
{
    const bool sideways = displacement.x != 0.0f || displacement.z != 0.0f;
    const float up = std::max(displacement.y, 0.0f);
    const float down = std::min(displacement.y, 0.0f);
    const float step = sideways ? stepOffset : 0.0f;

    const double startY = state.position.y;
    SlidePass(kPassUp, Vec3{0.0f, up + step, 0.0f}, activeGroups, minDistance, state);
    // The climb achieved counts, not the one asked for. With no upward displacement, a step of 0.5
    // stopped by a ceiling at 0.3 gives 0.3 to take back. With an upward 0.2 and a free climb of
    // 0.7, 0.5 is taken back and 0.2 stays.
    const float climbed = float(state.position.y - startY);
    const float stepClimbed = std::max(0.0f, climbed - up);
    if (sideways)
        SlidePass(kPassSide, Vec3{displacement.x, 0.0f, displacement.z}, activeGroups, minDistance, state);
    // Must follow the sideways pass, as this is what sets the capsule down on top of a ledge. With
    // nothing to descend it sweeps nothing, so no collision below is reported.
    SlidePass(kPassDown, Vec3{0.0f, down - stepClimbed, 0.0f}, activeGroups, minDistance, state);
    return state.flags;
}

uint32_t Controller::move(const Vec3& displacement, uint32_t activeGroups, float minDistance, uint32_t& collisionFlags, float sharpness)
{
    (void)sharpness; // positions are not smoothed
    // Cleared first, so a refused move gives zero through both the return value and the reference.
    collisionFlags = 0;
    if (!std::isfinite(displacement.x) || !std::isfinite(displacement.y) || !std::isfinite(displacement.z))
    {
        ReportKitError(kErrInvalidParameter, "Controller::move: the displacement is not finite", __FILE__, __LINE__);
        return 0;
    }
    // Most moves meet nothing a step would climb: they are tried without the step first, and
    // only a move that met something low enough is taken again with it.
    MoveState flat;
    flat.position = m_Position;
    RunPasses(displacement, 0.0f, activeGroups, minDistance, flat);
    const MoveState* result = &flat;
    MoveState stepped;
    const bool sideways = displacement.x != 0.0f || displacement.z != 0.0f;
    if (sideways && m_StepOffset > 0.0f && flat.metStep)
    {
        // Starts again from m_Position, which the flat attempt left alone.
        stepped.position = m_Position;
        RunPasses(displacement, m_StepOffset, activeGroups, minDistance, stepped);
        // A step must not carry the controller up onto a surface too steep to stand on.
        if (!(stepped.steepLanding && stepped.position.y > m_Position.y + 1e-4))
            result = &stepped;
    }
    const MoveState& state = *result;
    // Committed before the callbacks, so a report that asks for the position sees the new one.
    m_Position = state.position;
    m_Filtered = m_Position;
    PlaceActor();
    collisionFlags = state.flags;

    if (m_Callback != nullptr)
    {
        // Taken from the displacement asked for, not the distance covered.
        const float length = ControllerLength(displacement);
        const Vec3 direction = length > 0.0f ? Vec3{displacement.x / length, displacement.y / length, displacement.z / length}
                                             : Vec3{0.0f, 0.0f, 0.0f};
        // One report per touched shape, in the order they were first met.
        for (int i = 0; i < state.hitCount; ++i)
        {
            const ControllerRecordedHit& hit = state.hits[i];
            bool seen = false;
            // Contacts with shapes A, B, A give two reports, and A is told with its first point
            // and normal.
            for (int j = 0; j < i && !seen; ++j)
                seen = state.hits[j].shape == hit.shape;
            if (seen)
                continue;
            // Another controller is recognised by its actor and reported as a controller, not as a
            // shape. Callbacks must leave this controller and the shapes still waiting in hits
            // alive, because the loop goes on reading them.
            Controller* other = m_Manager != nullptr ? m_Manager->findControllerOfActor(&hit.shape->getActor()) : nullptr;
            if (other != nullptr)
            {
                m_Callback->onControllerHit(ControllersHit{this, other});
                continue;
            }
            m_Callback->onShapeHit(ControllerShapeHit{this, hit.shape, hit.point, hit.normal, direction, length});
        }
    }
    return collisionFlags;
}

// ---- ControllerManager -----------------------------------------------------------------------

Controller* ControllerManager::createController(Scene* scene, const CapsuleControllerDesc& desc)
{
    if (scene == nullptr || !desc.isValid())
    {
        ReportKitError(kErrInvalidParameter, "ControllerManager::createController: the description is invalid", __FILE__, __LINE__);
        return nullptr;
    }
    // Room is made before the actor exists, so adding the finished controller at the end cannot
    // fail. Capacity goes 8, 16, 32, and a later failure leaves the larger array for the next
    // call.
    if (m_Count == m_Capacity)
    {
        const int capacity = m_Capacity == 0 ? 8 : m_Capacity * 2;
        void* memory = m_Allocator->realloc(m_Controllers, sizeof(Controller*) * size_t(capacity));
        if (memory == nullptr)
        {
            memory = m_Allocator->malloc(sizeof(Controller*) * size_t(capacity));
            if (memory == nullptr)
                return nullptr;
            // When realloc gives nothing, the entries are copied by hand and the old block is
            // freed only afterwards.
            for (int i = 0; i < m_Count; ++i)
                static_cast<Controller**>(memory)[i] = m_Controllers[i];
            m_Allocator->free(m_Controllers);
        }
        m_Controllers = static_cast<Controller**>(memory);
        m_Capacity = capacity;
    }

    // The actor gets the capsule without the skin. These descriptions are locals linked by
    // pointers, so they last only as long as this call.
    ShapeDesc shape(kShapeCapsule);
    shape.radius = desc.radius;
    shape.height = desc.height;
    ShapeDesc* shapes[1] = {&shape};
    BodyDesc body;
    body.flags = kBodyKinematic;
    body.mass = 1.0f;
    body.massSpaceInertia = Vec3{1.0f, 1.0f, 1.0f};
    ActorDesc actorDesc;
    actorDesc.globalPose.t = Vec3{float(desc.position.x), float(desc.position.y), float(desc.position.z)};
    actorDesc.body = &body;
    actorDesc.shapes = shapes;
    actorDesc.shapeCount = 1;
    Actor* actor = scene->createActor(actorDesc);
    if (actor == nullptr)
        return nullptr;

    void* memory = m_Allocator->malloc(sizeof(Controller));
    if (memory == nullptr)
    {
        // The actor is already in the scene, and no controller would be left to release it.
        scene->releaseActor(*actor);
        return nullptr;
    }
    Controller* controller = new (memory) Controller();
    controller->m_Manager = this;
    controller->m_Scene = scene;
    controller->m_Actor = actor;
    controller->m_Position = desc.position;
    controller->m_Filtered = desc.position;
    controller->m_Radius = desc.radius;
    controller->m_Height = desc.height;
    controller->m_SlopeLimit = desc.slopeLimit;
    controller->m_SkinWidth = desc.skinWidth;
    controller->m_StepOffset = desc.stepOffset;
    controller->m_InteractionFlag = desc.interactionFlag;
    controller->m_ClimbingMode = desc.climbingMode;
    controller->m_UserData = desc.userData;
    controller->m_Callback = desc.callback;
    // Must match the size that RebuildShapes makes.
    controller->m_SweepShape = new btCapsuleShape(desc.radius + desc.skinWidth, desc.height);
    m_Controllers[m_Count++] = controller;
    return controller;
}

// Undoes createController. The reference is dead afterwards, and controllers behind it move down
// one index: of A, B, C without B, C becomes number 1.
void ControllerManager::releaseController(Controller& controller)
{
    int index = 0;
    while (index < m_Count && m_Controllers[index] != &controller)
        ++index;
    if (index == m_Count)
    {
        ReportKitError(kErrInvalidOperation, "ControllerManager::releaseController: not a controller of this manager", __FILE__, __LINE__);
        return;
    }
    for (int i = index; i + 1 < m_Count; ++i)
        m_Controllers[i] = m_Controllers[i + 1];
    --m_Count;
    // Actor and sweep capsule are held by raw pointers that the destructor does not release, so
    // both go first, while the controller can still be read.
    if (controller.m_Actor != nullptr)
        controller.m_Scene->releaseActor(*controller.m_Actor);
    delete static_cast<btCapsuleShape*>(controller.m_SweepShape);
    controller.~Controller();
    m_Allocator->free(&controller);
}

Controller* ControllerManager::getController(int index) const
{
    return index >= 0 && index < m_Count ? m_Controllers[index] : nullptr;
}

void ControllerManager::purgeControllers()
{
    // Taking the last entry each time means no other entry has to be shifted.
    while (m_Count > 0)
        releaseController(*m_Controllers[m_Count - 1]);
}

Controller* ControllerManager::findControllerOfActor(const Actor* actor) const
{
    for (int i = 0; i < m_Count; ++i)
        if (m_Controllers[i]->m_Actor == actor)
            return m_Controllers[i];
    return nullptr;
}

ControllerManager* CreateControllerManager(UserAllocator* allocator)
{
    if (allocator == nullptr)
        return nullptr;
    void* memory = allocator->malloc(sizeof(ControllerManager));
    if (memory == nullptr)
        return nullptr;
    ControllerManager* manager = new (memory) ControllerManager();
    // createController and releaseController rely on this being set.
    manager->m_Allocator = allocator;
    return manager;
}

void ReleaseControllerManager(ControllerManager& manager)
{
    manager.purgeControllers();
    // Copied out because the member is gone once the destructor has run; the purge before it still
    // needs both the array and the allocator.
    UserAllocator* allocator = manager.m_Allocator;
    allocator->free(manager.m_Controllers);
    manager.~ControllerManager();
    allocator->free(&manager);
}
} // namespace physicskit
