/*
 * Runs rigid-body scenes on Bullet: descriptions become actors, shapes, materials and meshes, and
 * the scene answers ray and box queries. An actor holds the pose callers see, while its Bullet
 * body sits at the centre of mass, so poses are shifted by the mass offset on the way in and out.
 * simulate only notes a time; fetchResults takes the step, runs joints, wheels and cloths around
 * it, sends the reports and then reads the poses back. Bodies moved by hand are queued, and the
 * step and the scene's queries refresh their bounds first. The one live SDK supplies the memory
 * and the error stream.
 */
#include "substitutes/physicskit/PhysicsKit.h"
#include "substitutes/physicskit/Cooking.h"
#include "substitutes/physicskit/Cloth.h"
#include "substitutes/physicskit/HeightField.h"
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace physicskit
{
namespace
{
// The SDK that reports kit errors; one at a time.
PhysicsSDK* s_KitSDK = nullptr;

// Takes raw memory from the live SDK's allocator, or from the global operator new when there is no
// SDK, and constructs the object in place. Gives null, without constructing, when the allocator
// does. The object must go back through KitDelete, since a plain delete would bypass the
// allocator.
template<class T, class... Arguments>
T* KitNew(Arguments&&... arguments)
{
    void* memory = s_KitSDK != nullptr ? s_KitSDK->getAllocator()->malloc(sizeof(T)) : ::operator new(sizeof(T));
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(static_cast<Arguments&&>(arguments)...);
}

// Runs the destructor by hand and returns the memory by the same test KitNew uses; null is
// accepted. The test looks at the SDK at the time of this call, so an object has to be freed while
// the SDK it was made under is still the current one.
template<class T>
void KitDelete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    if (s_KitSDK != nullptr)
        s_KitSDK->getAllocator()->free(object);
    else
        ::operator delete(object);
}

bool KitFinite(float value)
{
    return std::isfinite(value);
}

bool KitFiniteVec(const Vec3& v)
{
    return KitFinite(v.x) && KitFinite(v.y) && KitFinite(v.z);
}

// Tests the nine rotation entries and the translation for infinities and NaN. It does not test
// that the basis is a pure rotation, which stays a precondition for code that inverts a pose by
// transposing it.
bool KitFinitePose(const Mat34& pose)
{
    for (float value : pose.m)
        if (!KitFinite(value))
            return false;
    return KitFiniteVec(pose.t);
}

// The nine entries are row by row, the order btMatrix3x3's constructor takes, so no transposing is
// needed between the two.
btTransform ToBullet(const Mat34& pose)
{
    btMatrix3x3 basis(pose.m[0], pose.m[1], pose.m[2], pose.m[3], pose.m[4], pose.m[5], pose.m[6], pose.m[7], pose.m[8]);
    return btTransform(basis, btVector3(pose.t.x, pose.t.y, pose.t.z));
}

// Composes two poses so that the result applies b first and a second: a point p goes to a * (b *
// p). Swapping the arguments gives a different pose as soon as a rotation is involved.
Mat34 Multiply(const Mat34& a, const Mat34& b)
{
    Mat34 result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result.m[r * 3 + c] = a.m[r * 3 + 0] * b.m[0 * 3 + c] + a.m[r * 3 + 1] * b.m[1 * 3 + c] + a.m[r * 3 + 2] * b.m[2 * 3 + c];
    // Reads x, y and z as three consecutive floats, so Vec3 must keep them adjacent and in that
    // order; the same holds for a.t below.
    const float* t = &b.t.x;
    float out[3];
    // The inner translation is turned by a and then moved by a. With a as a quarter turn about Z
    // standing at (5, 0, 0) and b.t = (1, 0, 0), the rows give 0 + 5, 1 + 0 and 0, so the result
    // stands at (5, 1, 0).
    for (int r = 0; r < 3; ++r)
        out[r] = a.m[r * 3 + 0] * t[0] + a.m[r * 3 + 1] * t[1] + a.m[r * 3 + 2] * t[2] + (&a.t.x)[r];
    result.t = Vec3{out[0], out[1], out[2]};
    return result;
}

Vec3 FromBullet(const btVector3& v)
{
    return Vec3{float(v.x()), float(v.y()), float(v.z())};
}

// The part of the ray [0, maxDist] inside the box; false when it misses.
bool ClipRayToBox(const Ray& ray, float maxDist, const btVector3& boxMin, const btVector3& boxMax, float& enter, float& exit)
{
    // Starts with the whole allowed stretch and narrows it axis by axis. Both values are multiples
    // of the ray's direction, so they are world distances only when the direction has unit length.
    enter = 0.0f;
    exit = maxDist;
    const float origin[3] = {ray.orig.x, ray.orig.y, ray.orig.z};
    const float direction[3] = {ray.dir.x, ray.dir.y, ray.dir.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        const float low = float(boxMin[axis]);
        const float high = float(boxMax[axis]);
        // A ray parallel to this pair of faces can't be divided by its direction: an origin lying
        // exactly on a face would give 0/0. The origin alone decides, and the faces themselves
        // count as inside.
        if (direction[axis] == 0.0f)
        {
            if (origin[axis] < low || origin[axis] > high)
                return false;
            continue;
        }
        // The distances at which the ray crosses the two faces. With faces at 2 and 4, origin 0
        // and direction 1 they are 2 and 4; with direction -1 they are -2 and -4, get swapped, and
        // the exit of -2 falls below the entry of 0, which is a miss.
        float t0 = (low - origin[axis]) / direction[axis];
        float t1 = (high - origin[axis]) / direction[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        // As the entry starts at 0, an origin inside the box keeps it at 0 and a box behind the
        // origin is refused.
        enter = std::max(enter, t0);
        exit = std::min(exit, t1);
        if (enter > exit)
            return false;
    }
    return true;
}
} // namespace

// ---- Plain types -----------------------------------------------------------------------------

void Mat34::setIdentity()
{
    static const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(m, kIdentity, sizeof(m));
    t = Vec3{0, 0, 0};
}

// The numerically larger of the two modes wins, so the order of the enum's values decides the
// precedence and must not be shuffled. For 0.2 and 0.8 the minimum gives 0.2, the product 0.16,
// the maximum 0.8, and whatever falls to the default gives the mean, 0.5.
float CombineMaterialProperty(float a, int modeA, float b, int modeB)
{
    switch (std::max(modeA, modeB))
    {
    case kCombineMinimum:
        return std::min(a, b);
    case kCombineMultiply:
        return a * b;
    case kCombineMaximum:
        return std::max(a, b);
    default:
        return (a + b) * 0.5f;
    }
}

bool MaterialDesc::isValid() const
{
    // Finiteness comes first because the range checks further down compare with < and >, which are
    // false for NaN and would let it through.
    if (!KitFinite(dynamicFriction) || !KitFinite(staticFriction) || !KitFinite(restitution) || !KitFinite(dynamicFrictionV) ||
        !KitFinite(staticFrictionV) || !KitFiniteVec(dirOfAnisotropy))
        return false;
    if (dynamicFriction < 0.0f || staticFriction < 0.0f || dynamicFrictionV < 0.0f || staticFrictionV < 0.0f)
        return false;
    if (restitution < 0.0f || restitution > 1.0f)
        return false;
    if (frictionCombineMode < 0 || frictionCombineMode >= kCombineModeCount || restitutionCombineMode < 0 ||
        restitutionCombineMode >= kCombineModeCount)
        return false;
    // The direction matters just when the anisotropic flag is set, so a zero vector is accepted
    // without it. With the flag its length may be off by a thousandth: 0.9995 passes, 1.002 does
    // not.
    if ((flags & kMaterialAnisotropic) != 0)
    {
        const Vec3& d = dirOfAnisotropy;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (std::fabs(length - 1.0f) > 1e-3f)
            return false;
    }
    return true;
}

// Replaces the whole description or, when it is invalid, leaves the old one in force. The material
// keeps its index, so shapes that name it need no update; a contact takes up the new values when
// KitContactAdded next runs for it.
void Material::loadFromDesc(const MaterialDesc& desc)
{
    if (!desc.isValid())
    {
        ReportKitError(kErrInvalidParameter, "Material::loadFromDesc: the description is invalid", __FILE__, __LINE__);
        return;
    }
    m_Desc = desc;
}

bool SimpleTriangleMesh::isValid() const
{
    // Twelve bytes are three floats or three 32-bit indices, the amount createCCDSkeleton copies
    // per element. Larger strides allow interleaved data. The indices themselves are not looked at
    // here.
    return numVertices > 0 && numTriangles > 0 && points != nullptr && triangles != nullptr && pointStrideBytes >= 12 &&
           triangleStrideBytes >= 12;
}

ShapeDesc::ShapeDesc(ShapeType shapeType) : type(shapeType)
{
    localPose.setIdentity();
}

bool ShapeDesc::isValid() const
{
    // A group indexes the 32 by 32 collision table and is shifted into a 32-bit query mask, so 32
    // and above would fall outside both.
    if (!KitFinitePose(localPose) || group >= 32)
        return false;
    switch (type)
    {
    case kShapeBox:
        // Half extents of zero are allowed, which makes a flat box, whereas the round shapes below
        // need a radius above zero.
        return KitFiniteVec(dimensions) && dimensions.x >= 0.0f && dimensions.y >= 0.0f && dimensions.z >= 0.0f;
    case kShapeSphere:
        return KitFinite(radius) && radius > 0.0f;
    case kShapeCapsule:
        return KitFinite(radius) && radius > 0.0f && KitFinite(height) && height > 0.0f;
    case kShapeMesh:
        return triangleMesh != nullptr;
    case kShapeConvex:
        return convexMesh != nullptr;
    case kShapeHeightField:
        // The scales may be negative but not zero; MakeBulletHeightField sorts the height range
        // for a negative height scale.
        return heightField != nullptr && KitFinite(heightScale) && KitFinite(rowScale) && KitFinite(columnScale) && heightScale != 0.0f &&
               rowScale != 0.0f && columnScale != 0.0f;
    case kShapeWheel:
        // Steer angle and motor torque may have either sign, while the brake torque, spring and
        // damper may not be negative. The inverse mass must be above zero.
        return KitFinite(radius) && radius > 0.0f && KitFinite(suspensionTravel) && suspensionTravel >= 0.0f &&
               KitFinite(suspension.spring) && suspension.spring >= 0.0f && KitFinite(suspension.damper) && suspension.damper >= 0.0f &&
               KitFinite(suspension.targetValue) && KitFinite(inverseWheelMass) && inverseWheelMass > 0.0f &&
               longitudalTireForceFunction.isValid() && lateralTireForceFunction.isValid() && KitFinite(motorTorque) &&
               KitFinite(brakeTorque) && brakeTorque >= 0.0f && KitFinite(steerAngle);
    }
    return false;
}

bool ActorDesc::isValid() const
{
    if (!KitFinitePose(globalPose) || shapeCount < 0 || (shapeCount > 0 && shapes == nullptr))
        return false;
    // Without a body the actor is static, and a static actor is nothing but its shapes, so it
    // needs at least one.
    if (body == nullptr && shapeCount < 1)
        return false;
    // A body needs a way to get its mass. Mass 5 without shapes is accepted, and so is mass 0 with
    // density 1000 and one shape; mass 0 with density 0, or with no shape to weigh, is refused. A
    // negative density is refused even when a mass is given.
    if (body != nullptr && (!body->isValid() || !KitFinite(density) || density < 0.0f ||
                            (body->mass <= 0.0f && (density <= 0.0f || shapeCount < 1))))
        return false;
    for (int i = 0; i < shapeCount; ++i)
        if (shapes[i] == nullptr || !shapes[i]->isValid())
            return false;
    return true;
}

bool BodyDesc::isValid() const
{
    if (!KitFinitePose(massLocalPose) || !KitFiniteVec(massSpaceInertia) || !KitFiniteVec(linearVelocity) ||
        !KitFiniteVec(angularVelocity) || !KitFinite(mass) || !KitFinite(wakeUpCounter) || !KitFinite(linearDamping) ||
        !KitFinite(angularDamping))
        return false;
    // A mass of zero is valid at this level and means that the mass comes from the density;
    // ActorDesc::isValid then insists on a density and a shape.
    return mass >= 0.0f && linearDamping >= 0.0f && angularDamping >= 0.0f && massSpaceInertia.x >= 0.0f &&
           massSpaceInertia.y >= 0.0f && massSpaceInertia.z >= 0.0f && solverIterationCount >= 1 && solverIterationCount <= 255;
}

bool SceneDesc::isValid() const
{
    return KitFinite(maxTimestep) && maxTimestep > 0.0f && maxIter > 0 && KitFiniteVec(gravity);
}

// Without a live SDK, or with an SDK that has no error stream, the message is dropped. Callers
// therefore still have to signal failure through their own return value.
void ReportKitError(int code, const char* message, const char* file, int line)
{
    if (s_KitSDK != nullptr && s_KitSDK->getErrorStream() != nullptr)
        s_KitSDK->getErrorStream()->reportError(code, message, file, line);
}

// ---- Scene internals -------------------------------------------------------------------------

namespace
{
// Marks a Bullet object that is an actor's body (its user pointer is the Actor); a static
// shape's object carries the Shape itself.
const int kKitBodyObject = 0x6b1b;

// The kit shape a Bullet object (and, for a body, its compound child) stands for.
Shape* KitShapeOfObject(const btCollisionObject* object, int childIndex)
{
    // An object without the body mark is taken to carry a Shape, and its child index is ignored.
    // Whatever is added to the world must keep to this: either marked with an Actor as its user
    // pointer, or carrying a Shape or null.
    if (object->getUserIndex() != kKitBodyObject)
        return static_cast<Shape*>(object->getUserPointer());
    // The child index equals the index in the actor's shape array because RebuildCompound adds the
    // children in that order. A body without shapes has one empty child at index 0, which the
    // range check turns into null.
    const Actor* actor = static_cast<const Actor*>(object->getUserPointer());
    if (actor == nullptr || childIndex < 0 || childIndex >= actor->getNbShapes())
        return nullptr;
    return actor->getShapes()[childIndex];
}

// The collision group a Bullet object collides as: a body's first shape's group.
int KitObjectGroup(const btCollisionObject* object)
{
    // A body is one object for the broad phase however many shapes it has, so its later shapes'
    // groups play no part here. An object without a shape counts as group 0.
    const Shape* shape = KitShapeOfObject(object, 0);
    return shape != nullptr ? shape->getGroup() : 0;
}

// Decides which pairs of objects may meet at all, before any contact is computed. The broad phase
// asks it when it is about to pair two objects; a refused pair gets no manifold and so appears in
// neither the contact nor the trigger reports.
struct KitPairFilter : btOverlapFilterCallback
{
    // Points at the rows of the scene's own table and is set in SceneImpl's constructor; it has to
    // be set before the first object enters the world.
    const bool (*groupCollision)[32] = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        // A custom filter replaces Bullet's own group and mask test, so that test is repeated
        // here, in both directions.
        if ((proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) == 0 ||
            (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask) == 0)
            return false;
        const btCollisionObject* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
        const btCollisionObject* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
        if (a->getUserIndex() != kKitBodyObject && b->getUserIndex() != kKitBodyObject)
            return false; // two static shapes never meet
        // The order of the two objects doesn't matter, as setGroupCollisionFlag writes both halves
        // of the table.
        return groupCollision[KitObjectGroup(a)][KitObjectGroup(b)];
    }
};
} // namespace

// One scene's Bullet world together with the kit's tables for it. The pair filter points at the
// group table inside this object and the world points at its sibling members, so it must stay at
// the address it was built at and can't be copied.
struct SceneImpl
{
    // The order of these five members is needed: the dispatcher is built from the configuration
    // and the world from the four before it, and since members are destroyed in reverse the world
    // goes while the others still exist.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    KitPairFilter pairFilter;
    // A material's index is its slot here. Slot 0 holds the scene's default, and a released
    // material leaves a null behind so that the other indices stay put.
    std::vector<Material*> materials;
    bool groupCollision[32][32];
    // Keyed by the lower group in the upper 16 bits and the higher group in the lower 16, so
    // groups 3 and 1 share the key 0x00010003 in either order.
    std::map<uint32_t, uint32_t> actorGroupPairFlags;
    std::vector<Actor*> actors;
    // The wheel shapes, which fetchResults steps by hand. MakeShape adds them and FreeShape must
    // take them out again, or the next step would touch a freed shape.
    std::vector<Shape*> wheels;
    int staticShapeCount = 0;
    int dynamicShapeCount = 0;
    float pendingStep = -1.0f; // the time of the step simulate started, -1 when none
    // Bodies whose broadphase bounds lag their pose (Actor::PushPoseToBody).
    std::vector<Actor*> staleBounds;
    // Brings the broad phase up to date with bodies that were moved by hand since the last call.
    // It has to run before anything reads the broad phase's tree, or a moved body would be found
    // at its old place.
    void FlushStaleBounds()
    {
        for (Actor* actor : staleBounds)
        {
            // The mark is set exactly while the actor stands in this list. Clearing it lets the
            // next move queue the actor again, and releaseActor relies on it to know whether there
            // is an entry to remove.
            actor->m_BoundsStale = false;
            btCollisionObject* body = static_cast<btCollisionObject*>(actor->m_Body);
            if (body != nullptr && body->getBroadphaseHandle() != nullptr)
                world.updateSingleAabb(body);
        }
        staleBounds.clear();
    }

    UserContactReport* contactReport = nullptr;
    UserTriggerReport* triggerReport = nullptr;
    // What touched after the previous step: actor pairs (key ordered by address, value in the
    // order first met) and (trigger, other) shape pairs.
    std::map<std::pair<Actor*, Actor*>, std::pair<Actor*, Actor*>> touchingActors;
    std::set<std::pair<Shape*, Shape*>> touchingTriggers;

    void ProcessReports(float step);
    void ForgetActor(const Actor* actor);
    void ForgetShape(const Shape* shape);

    // A new shape on the actor (in the world when the actor is static, else for its compound).
    static Shape* MakeShape(Actor& actor, const ShapeDesc& shapeDesc);
    static void FreeShape(Shape* shape);
    static void FreeTriangleMesh(TriangleMesh* mesh);
    static void FreeConvexMesh(ConvexMesh* mesh);

    SceneImpl() : dispatcher(&configuration), world(&dispatcher, &broadphase, &solver, &configuration)
    {
        // Until setGroupCollisionFlag says otherwise, each group collides with each, itself
        // included.
        for (auto& row : groupCollision)
            for (bool& flag : row)
                flag = true;
        pairFilter.groupCollision = groupCollision;
        world.getPairCache()->setOverlapFilterCallback(&pairFilter);
    }

    // The world's extent (every shape's box, from the broad phase's tree), grown a little; false
    // when the scene is empty.
    bool WorldBounds(btVector3& minimum, btVector3& maximum) const
    {
        // Nothing can be hit in an empty scene, and the tree has no sensible box to give for it.
        if (world.getNumCollisionObjects() == 0)
            return false;
        broadphase.getBroadphaseAabb(minimum, maximum);
        // The margin keeps the ends of a clipped ray clear of the outermost faces. A lone flat
        // floor with bounds from y = 0 to y = 0 gives a stretch from 1 to -1, so a ray straight
        // down still has a segment that crosses it.
        minimum -= btVector3(1, 1, 1);
        maximum += btVector3(1, 1, 1);
        return true;
    }

    // Applies a query's three conditions to one shape: the kind of its actor, its group and its
    // own raycast flag. A shape in group 3, for instance, needs bit 8 set in groups.
    static bool ShapeSeenByRay(const Shape& shape, ShapesType type, uint32_t groups)
    {
        if ((type & (shape.getActor().isDynamic() ? kDynamicShapes : kStaticShapes)) == 0)
            return false;
        if ((groups & (1u << shape.getGroup())) == 0)
            return false;
        return !shape.getFlag(kShapeDisableRaycasting);
    }
};

namespace
{
// The kit shape a ray result met (a body's compound child by its index).
Shape* KitShapeOfRayResult(const btCollisionWorld::LocalRayResult& result)
{
    // A hit without shape information yields -1. For a static shape the index is ignored, while
    // for a body KitShapeOfObject answers -1 with null and the hit is passed over.
    const int child = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
    return KitShapeOfObject(result.m_collisionObject, child);
}

// Whether the broad phase should hand this object to a ray query: a body is looked at child by
// child when its hits arrive.
bool KitObjectMayBeSeen(const btCollisionObject* object, ShapesType type, uint32_t groups)
{
    // The shapes of one body may differ in group and flags, so the body passes as soon as dynamic
    // shapes are wanted, and addSingleResult then judges the shape that was hit.
    if (object->getUserIndex() == kKitBodyObject)
        return (type & kDynamicShapes) != 0;
    const Shape* shape = static_cast<const Shape*>(object->getUserPointer());
    return shape != nullptr && SceneImpl::ShapeSeenByRay(*shape, type, groups);
}

// Turns one Bullet result into the kit's hit. The normal in the result has to be in world space
// already, which both callbacks see to before they pass it on. Face and barycentric values are not
// worked out and stay zero.
void FillHit(const Ray& ray, float startDistance, float segmentLength, const btCollisionWorld::LocalRayResult& result,
             const btVector3& from, const btVector3& to, RaycastHit& hit)
{
    hit.shape = KitShapeOfRayResult(result);
    const btVector3 point = from.lerp(to, result.m_hitFraction);
    hit.worldImpact = FromBullet(point);
    hit.worldNormal = FromBullet(result.m_hitNormalLocal.normalized());
    hit.faceID = 0;
    // Bullet only knows the clipped segment, so its fraction is scaled back to the ray. For a
    // segment that begins at 10 and is 40 long, a fraction of 0.25 gives a distance of 20 from the
    // ray's origin.
    hit.distance = startDistance + float(result.m_hitFraction) * segmentLength;
    hit.u = 0.0f;
    hit.v = 0.0f;
    (void)ray;
}

// Keeps the nearest accepted hit. Lowering m_closestHitFraction with each one makes Bullet skip
// whatever lies further along the segment, so a later accepted hit is a nearer one.
struct KitClosestCallback : btCollisionWorld::RayResultCallback
{
    btVector3 from, to;
    ShapesType type;
    uint32_t groups;
    btCollisionWorld::LocalRayResult best{nullptr, nullptr, btVector3(0, 0, 0), 1};
    btVector3 bestNormal;
    bool unfiltered = false; // a single shape's own test sees it whatever its flags

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        return KitObjectMayBeSeen(static_cast<const btCollisionObject*>(proxy->m_clientObject), type, groups);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const Shape* shape = KitShapeOfRayResult(result);
        // Handing back the current fraction leaves the ray as long as it was, so a filtered shape
        // doesn't hide what stands behind it.
        if (shape == nullptr || (!unfiltered && !SceneImpl::ShapeSeenByRay(*shape, type, groups)))
            return m_closestHitFraction;
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        // Bullet may give the normal in the object's own frame; it is turned by the object's
        // rotation here so that later code has just the world-space case to deal with.
        bestNormal = normalInWorldSpace ? result.m_hitNormalLocal
                                        : m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        best = result;
        best.m_hitNormalLocal = bestNormal;
        return result.m_hitFraction;
    }
};

// Passes hits on to the user's report as Bullet finds them, which is not by distance; a caller
// that needs them in order has to sort them. The report runs in the middle of Bullet's ray test.
struct KitAllCallback : btCollisionWorld::RayResultCallback
{
    btVector3 from, to;
    ShapesType type;
    uint32_t groups;
    const Ray* ray = nullptr;
    float startDistance = 0.0f, segmentLength = 0.0f;
    UserRaycastReport* report = nullptr;
    int count = 0;
    bool stopped = false;

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        // Once the report has answered false, no further object is looked at.
        if (stopped)
            return false;
        return KitObjectMayBeSeen(static_cast<const btCollisionObject*>(proxy->m_clientObject), type, groups);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        const Shape* shape = KitShapeOfRayResult(result);
        // The object being tested when the report said stop may still deliver hits; the stopped
        // test drops them, so onHit isn't called again.
        if (stopped || shape == nullptr || !SceneImpl::ShapeSeenByRay(*shape, type, groups))
            return m_closestHitFraction;
        m_collisionObject = result.m_collisionObject;
        // The result belongs to Bullet, so the normal is turned in a copy.
        btCollisionWorld::LocalRayResult world = result;
        if (!normalInWorldSpace)
            world.m_hitNormalLocal = result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        RaycastHit hit;
        FillHit(*ray, startDistance, segmentLength, world, from, to, hit);
        // Counted before the report answers, so the hit that ends the query is part of the total.
        ++count;
        if (!report->onHit(hit))
            stopped = true;
        // Keeps the whole ray open, so every shape along it is reported.
        return m_closestHitFraction;
    }
};

// The part of the ray within maxDist inside the box, as Bullet's end points and the distances
// they lie at; false when the ray misses the box. Short segments keep Bullet's ray tests exact
// for rays of any length.
bool ClipKitRay(const Ray& ray, float maxDist, const btVector3& boxMin, const btVector3& boxMax, btVector3& from, btVector3& to,
                float& enter, float& exit)
{
    // A ray that is not finite meets nothing.
    if (!KitFiniteVec(ray.orig) || !KitFiniteVec(ray.dir))
        return false;
    // Written as a negated comparison so that a NaN distance is refused together with the negative
    // ones.
    if (!(maxDist >= 0.0f) || !ClipRayToBox(ray, maxDist, boxMin, boxMax, enter, exit))
        return false;
    const btVector3 direction(ray.dir.x, ray.dir.y, ray.dir.z);
    const btVector3 origin(ray.orig.x, ray.orig.y, ray.orig.z);
    // Both ends lie on the ray at the clip distances. A ray from y = 100 straight down through a
    // box from y = -1 to y = 5 gets enter 95 and exit 101, so Bullet tests the six units from y =
    // 5 to y = -1, given a maxDist of at least 101.
    from = origin + direction * enter;
    to = origin + direction * exit;
    return true;
}

} // namespace

// Gives the shape code the meshes' Bullet halves.
struct KitMeshAccess
{
    static btBvhTriangleMeshShape* Bvh(TriangleMesh* mesh) { return static_cast<btBvhTriangleMeshShape*>(mesh->m_Bvh); }
    static const CookedMeshData& Data(const ConvexMesh* mesh) { return mesh->m_Data; }

    // Marks a kit mesh released and frees it unless shapes still hold it; false when it was
    // released before.
    template<class MeshType>
    static bool Release(MeshType& mesh, void (*free)(MeshType*), const char* operation)
    {
        // The released mark can be set while shapes still use the mesh; a second release in that
        // time is refused, which also keeps the SDK's mesh count from dropping twice.
        if (mesh.m_Released)
        {
            ReportKitError(kErrInvalidOperation, (std::string(operation) + ": released twice").c_str(), __FILE__, __LINE__);
            return false;
        }
        mesh.m_Released = true;
        // With no shape left the mesh goes now. Otherwise FreeShape frees it together with the
        // last shape that holds it. The reference is dead after this call, so nothing may read the
        // mesh below.
        if (mesh.m_References == 0)
            free(&mesh);
        return true;
    }
};

namespace
{
// Bullet's height-field shape centres the grid on its bounds; the compound puts sample (0, 0) at
// the shape's origin again and owns the grid, laid out row by row along Z for Bullet.
struct KitHeightFieldShape : btCompoundShape
{
    // The terrain shape keeps a pointer into this vector rather than a copy, so the vector must
    // not be resized once the terrain exists. The destructor deletes the terrain before the vector
    // itself goes.
    std::vector<short> heights;
    btHeightfieldTerrainShape* terrain = nullptr;
    KitHeightFieldShape() : btCompoundShape(false, 1) {}
    ~KitHeightFieldShape() override { delete terrain; }
};

// Copies the samples into the compound, so later the Bullet shape no longer reads the HeightField.
// The caller owns the compound, and deleting it takes the terrain along.
btCollisionShape* MakeBulletHeightField(const Shape::HeightFieldParams& params)
{
    KitHeightFieldShape* compound = new KitHeightFieldShape();
    const HeightField& field = *params.field;
    const int rows = int(field.getNbRows()), columns = int(field.getNbColumns());
    // The final size is set before the terrain is given the data pointer below.
    compound->heights.resize(size_t(rows) * size_t(columns));
    // The extremes start the wrong way round, so the first sample sets both.
    short low = 32767, high = -32768;
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
        {
            // Bullet's rows run along X and follow each other along Z, so row is the fast index.
            // In a field of 4 rows, the sample at row 1, column 2 lands at 2 * 4 + 1 = 9.
            const short h = field.getSample(uint32_t(row), uint32_t(column)).height;
            compound->heights[size_t(column) * size_t(rows) + size_t(row)] = h;
            low = std::min(low, h);
            high = std::max(high, h);
        }
    // A negative height scale turns the lowest sample into the highest point: samples from 10 to
    // 50 with scale -0.1 give -1 and -5. The calls below sort the two, since Bullet expects the
    // smaller one first.
    const float minimum = float(low) * params.heightScale, maximum = float(high) * params.heightScale;
    compound->terrain = new btHeightfieldTerrainShape(rows, columns, compound->heights.data(), params.heightScale, std::min(minimum, maximum),
                                                      std::max(minimum, maximum), 1, PHY_SHORT, false);
    // The heights already carry their scale through the constructor, so Y stays at 1 and just the
    // grid spacing is stretched.
    compound->terrain->setLocalScaling(btVector3(params.rowScale, 1.0f, params.columnScale));
    // Half the grid's extent, to undo Bullet's centring. With 5 rows spaced 2 apart it is 0.5 * 4
    // * 2 = 4: the terrain runs from -4 to 4 around its own middle, and the shift puts row 0 at x
    // = 0.
    const btVector3 centre(0.5f * float(rows - 1) * params.rowScale, 0.5f * (minimum + maximum), 0.5f * float(columns - 1) * params.columnScale);
    compound->addChildShape(btTransform(btMatrix3x3::getIdentity(), centre), compound->terrain);
    return compound;
}

// Builds the Bullet geometry for one shape and hands it to the caller, who must delete it. Only
// the arguments that belong to the type are read, and for mesh, convex and height-field shapes the
// matching pointer must not be null.
btCollisionShape* MakeBulletShape(ShapeType type, const Vec3& dimensions, float radius, float height, TriangleMesh* triangleMesh,
                                  ConvexMesh* convexMesh, const Shape::HeightFieldParams& heightField)
{
    switch (type)
    {
    case kShapeHeightField:
        return MakeBulletHeightField(heightField);
    case kShapeMesh:
        // The mesh's tree is shared; each shape has its own (unit-scaled) view of it.
        return new btScaledBvhTriangleMeshShape(KitMeshAccess::Bvh(triangleMesh), btVector3(1, 1, 1));
    case kShapeConvex:
    {
        const CookedMeshData& data = KitMeshAccess::Data(convexMesh);
        // The points are packed as x, y, z floats: a third of the array's length is the number of
        // points, and 12 bytes lead from one to the next.
        btConvexHullShape* hull = new btConvexHullShape(data.points.data(), int(data.points.size() / 3), 12);
        // No rounding, as for boxes: the hull is exactly its points.
        hull->setMargin(0.0f);
        return hull;
    }
    case kShapeBox:
    {
        btBoxShape* box = new btBoxShape(btVector3(dimensions.x, dimensions.y, dimensions.z));
        // No rounding: the box is exactly its half extents.
        box->setMargin(0.0f);
        return box;
    }
    case kShapeSphere:
        return new btSphereShape(radius);
    case kShapeCapsule:
        // The height is the distance between the centres of the two round ends, along Y. Radius
        // 0.5 with height 2 makes a capsule 3 tall.
        return new btCapsuleShape(radius, height);
    case kShapeWheel:
        // A wheel only looks along its suspension; it touches nothing itself.
        return new btEmptyShape();
    }
    return nullptr;
}
} // namespace

// ---- Shape -----------------------------------------------------------------------------------

void Shape::UpdateWorld()
{
    // Carries a change of pose or geometry over to Bullet. A static shape has an object of its own
    // in the world and just needs its bounds refreshed, while for a body's shape the actor's whole
    // compound is built anew.
    btCollisionObject* object = static_cast<btCollisionObject*>(m_Object);
    object->setWorldTransform(ToBullet(getGlobalPose()));
    // A body's shapes live in its compound, not in the world.
    if (m_Actor->isDynamic())
        m_Actor->RebuildCompound();
    else
        m_Actor->getScene().impl().world.updateSingleAabb(object);
}

// Swaps in geometry made from the shape's current sizes. The mass and inertia of a body stay as
// they were; updateMassFromShapes has to be called if they should follow.
void Shape::RebuildGeometry()
{
    btCollisionObject* object = static_cast<btCollisionObject*>(m_Object);
    btCollisionShape* old = static_cast<btCollisionShape*>(m_Geometry);
    m_Geometry = MakeBulletShape(m_Type, m_Dimensions, m_Radius, m_Height, m_TriangleMesh, m_ConvexMesh, m_HeightField);
    object->setCollisionShape(static_cast<btCollisionShape*>(m_Geometry));
    UpdateWorld();
    // Freed last: until UpdateWorld has run, the compound of a body still points at the old
    // geometry.
    delete old;
}

void Shape::setGroup(uint16_t group)
{
    if (group >= 32)
    {
        ReportKitError(kErrInvalidParameter, "Shape::setGroup: the group must be below 32", __FILE__, __LINE__);
        return;
    }
    // A body collides by the group of its first shape, so on a later shape of a body this affects
    // queries but not which objects meet.
    m_Group = group;
}

// The argument may hold several bits at once; MakeShape passes the whole set from the description.
void Shape::setFlag(uint32_t flag, bool value)
{
    if (value)
        m_Flags |= flag;
    else
        m_Flags &= ~flag;
    // Triggers report overlaps but push nothing.
    btCollisionObject* object = static_cast<btCollisionObject*>(m_Object);
    // MakeShape calls this once the object exists, so the response flag is right from the start.
    // For a body's shape the object is not in the world, so there is nothing to set on it.
    if (object != nullptr && !m_Actor->isDynamic())
    {
        const int noResponse = btCollisionObject::CF_NO_CONTACT_RESPONSE;
        const int flags = object->getCollisionFlags();
        object->setCollisionFlags((m_Flags & kShapeTriggerEnable) != 0 ? (flags | noResponse) : (flags & ~noResponse));
    }
}

// On a body this moves the shape within the compound but leaves mass, inertia and centre of mass
// alone.
void Shape::setLocalPose(const Mat34& pose)
{
    if (!KitFinitePose(pose))
    {
        ReportKitError(kErrInvalidParameter, "Shape::setLocalPose: the pose is not finite", __FILE__, __LINE__);
        return;
    }
    m_LocalPose = pose;
    UpdateWorld();
}

// Worked out from the actor's pose on each call, with nothing cached, so it follows the actor as
// soon as its pose is set or pulled back after a step.
Mat34 Shape::getGlobalPose() const
{
    return Multiply(m_Actor->m_Pose, m_LocalPose);
}

void Shape::setGlobalPose(const Mat34& pose)
{
    if (!KitFinitePose(pose))
    {
        ReportKitError(kErrInvalidParameter, "Shape::setGlobalPose: the pose is not finite", __FILE__, __LINE__);
        return;
    }
    // A static shape carries its actor's pose into its local one: local = actor^-1 * pose.
    const Mat34& actor = m_Actor->m_Pose;
    Mat34 inverse;
    // The transpose is the inverse for a pure rotation, which is cheaper than a general inverse
    // but requires the actor's basis to have no scale or skew.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inverse.m[r * 3 + c] = actor.m[c * 3 + r];
    const float* t = &actor.t.x;
    float out[3];
    // The inverse of a move is the opposite move seen in the actor's frame. An unturned actor at
    // (10, 0, 0) gives (-10, 0, 0), so a shape asked to stand at (12, 0, 0) gets the local
    // position (2, 0, 0).
    for (int r = 0; r < 3; ++r)
        out[r] = -(inverse.m[r * 3 + 0] * t[0] + inverse.m[r * 3 + 1] * t[1] + inverse.m[r * 3 + 2] * t[2]);
    inverse.t = Vec3{out[0], out[1], out[2]};
    m_LocalPose = Multiply(inverse, pose);
    UpdateWorld();
}

// Asks the geometry directly with the current pose rather than the broad phase, so it also works
// for one shape of a body, which has no bounds of its own there.
void Shape::getWorldBounds(Bounds3& bounds) const
{
    const btCollisionObject* object = static_cast<const btCollisionObject*>(m_Object);
    btVector3 minimum, maximum;
    object->getCollisionShape()->getAabb(ToBullet(getGlobalPose()), minimum, maximum);
    bounds.min = FromBullet(minimum);
    bounds.max = FromBullet(maximum);
}

// Accepts boxes alone, and each accepted call rebuilds the geometry, even with the same size. An
// invalid call leaves the box as it was.
void Shape::setDimensions(const Vec3& halfExtents)
{
    if (m_Type != kShapeBox || !KitFiniteVec(halfExtents) || halfExtents.x < 0.0f || halfExtents.y < 0.0f || halfExtents.z < 0.0f)
    {
        ReportKitError(kErrInvalidParameter, "Shape::setDimensions: invalid half extents", __FILE__, __LINE__);
        return;
    }
    m_Dimensions = halfExtents;
    RebuildGeometry();
}

void Shape::setRadius(float radius)
{
    if ((m_Type != kShapeSphere && m_Type != kShapeCapsule && m_Type != kShapeWheel) || !KitFinite(radius) || radius <= 0.0f)
    {
        ReportKitError(kErrInvalidParameter, "Shape::setRadius: invalid radius", __FILE__, __LINE__);
        return;
    }
    // The same size is the same geometry: no rebuild (scripts set sizes every step).
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    // A wheel's Bullet geometry is an empty shape that has no size, so storing the radius is
    // enough.
    if (m_Type != kShapeWheel)
        RebuildGeometry();
}

void Shape::setHeight(float height)
{
    if (m_Type != kShapeCapsule || !KitFinite(height) || height <= 0.0f)
    {
        ReportKitError(kErrInvalidParameter, "Shape::setHeight: invalid height", __FILE__, __LINE__);
        return;
    }
    // As in setRadius, an unchanged size returns early, so that a body's compound isn't rebuilt
    // for nothing.
    if (height == m_Height)
        return;
    m_Height = height;
    RebuildGeometry();
}

// Tests the ray against this shape alone, past the broad phase. Group and raycast flag are not
// consulted, neither of the two hint arguments changes the result, and a true return means hit has
// been filled in. On false, hit is left untouched.
bool Shape::raycast(const Ray& ray, float maxDist, uint32_t hintFlags, RaycastHit& hit, bool firstHit) const
{
    (void)hintFlags;
    (void)firstHit;
    btCollisionObject* object = static_cast<btCollisionObject*>(m_Object);
    // A body's shape object is not stepped with the body: pose it now.
    object->setWorldTransform(ToBullet(getGlobalPose()));
    btVector3 minimum, maximum;
    object->getCollisionShape()->getAabb(object->getWorldTransform(), minimum, maximum);
    // Grown by one unit for the same reason as the world's bounds: a flat shape still gets a
    // segment that passes through it.
    minimum -= btVector3(1, 1, 1);
    maximum += btVector3(1, 1, 1);
    float enter = 0.0f, exit = 0.0f;
    KitClosestCallback callback;
    if (!ClipKitRay(ray, maxDist, minimum, maximum, callback.from, callback.to, enter, exit))
        return false;
    // Set to match everything; with unfiltered below, addSingleResult leaves out the shape test
    // altogether.
    callback.type = kAllShapes;
    callback.groups = 0xFFFFFFFFu;
    callback.unfiltered = true;
    btTransform from, to;
    from.setIdentity();
    to.setIdentity();
    from.setOrigin(callback.from);
    to.setOrigin(callback.to);
    btCollisionWorld::rayTestSingle(from, to, object, object->getCollisionShape(),
                                    object->getWorldTransform(), callback);
    if (!callback.hasHit())
        return false;
    FillHit(ray, enter, exit - enter, callback.best, callback.from, callback.to, hit);
    return true;
}

// ---- Actor -----------------------------------------------------------------------------------

namespace
{
btRigidBody* KitBody(void* body)
{
    return static_cast<btRigidBody*>(body);
}

btQuaternion ToBulletQuat(const Quat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}

// Writes the rotation and leaves the translation alone, so a caller can replace the one in a copy
// of a pose and keep the other.
void SetPoseBasis(Mat34& pose, const btMatrix3x3& basis)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pose.m[r * 3 + c] = float(basis[r][c]);
}

Mat34 FromBulletTransform(const btTransform& transform)
{
    Mat34 pose;
    SetPoseBasis(pose, transform.getBasis());
    pose.t = FromBullet(transform.getOrigin());
    return pose;
}

// The volume in the shape's own units, before any density. Zero means that the shape has no weight
// of its own under a density.
float KitShapeVolume(const Shape& shape)
{
    const float pi = 3.14159265f;
    switch (shape.getType())
    {
    case kShapeBox:
    {
        const Vec3 d = shape.getDimensions();
        // The dimensions are half extents, so the full box is 2x * 2y * 2z. Half extents of 0.5, 1
        // and 2 give 8 * 1 = 8.
        return 8.0f * d.x * d.y * d.z;
    }
    case kShapeSphere:
        return 4.0f / 3.0f * pi * shape.getRadius() * shape.getRadius() * shape.getRadius();
    case kShapeCapsule:
    {
        if ((shape.getCapsuleFlags() & kCapsuleSweptShape) != 0)
            return 0.0f; // a segment
        const float r = shape.getRadius();
        // A cylinder plus two half spheres. Radius 1 and height 2 give 2 pi + 4/3 pi, about 10.47.
        return pi * r * r * shape.getHeight() + 4.0f / 3.0f * pi * r * r * r;
    }
    case kShapeWheel:
        return 0.0f;
    case kShapeConvex:
        return shape.getConvexMesh()->getVolume();
    case kShapeMesh:
    case kShapeHeightField:
        return 0.0f; // a triangle mesh or a height field encloses nothing
    }
    return 0.0f;
}

// Wheels, swept capsules and triggers never take part in a body's mass.
bool KitShapeCarriesMass(const Shape& shape)
{
    if ((shape.getFlags() & kShapeTriggerEnable) != 0)
        return false;
    // Height fields are left out too. A triangle mesh passes although its volume is zero, so that
    // a body made of meshes can still take its share of a given total mass in
    // updateMassFromShapes.
    return shape.getType() != kShapeWheel && shape.getType() != kShapeHeightField && !(shape.getType() == kShapeCapsule && (shape.getCapsuleFlags() & kCapsuleSweptShape) != 0);
}

// The volume a shape lends its body's mass.
float KitShapeMassVolume(const Shape& shape)
{
    return KitShapeCarriesMass(shape) ? KitShapeVolume(shape) : 0.0f;
}

// The number of shapes that share a total mass evenly when none of them has any volume.
int KitMassShapeCount(const Actor& actor)
{
    int count = 0;
    for (int i = 0; i < actor.getNbShapes(); ++i)
        count += KitShapeCarriesMass(*actor.getShapes()[i]) ? 1 : 0;
    return count;
}

// The empty child of a body without shapes (keeps the compound's bounds finite).
btEmptyShape& KitEmptyShape()
{
    // One instance serves all bodies without shapes. That works because a Bullet compound doesn't
    // own its children, so freeing a compound leaves this one alone.
    static btEmptyShape empty;
    return empty;
}
} // namespace

// Guards the calls that make sense for a dynamic actor alone. It reports the error itself, with
// the caller's text, so callers simply return when it answers false.
bool Actor::RequireBody(const char* what) const
{
    if (m_Body != nullptr)
        return true;
    ReportKitError(kErrInvalidOperation, what, __FILE__, __LINE__);
    return false;
}

// Makes the compound match m_Shapes, so it has to follow any change to the list of shapes, a local
// pose, a geometry or the mass offset. The list and the count must already be in their new state.
void Actor::RebuildCompound()
{
    btCompoundShape* compound = static_cast<btCompoundShape*>(m_Compound);
    // Taken from the end, where Bullet has no other child to move into the gap. The children are
    // only detached, not freed.
    while (compound->getNumChildShapes() > 0)
        compound->removeChildShapeByIndex(compound->getNumChildShapes() - 1);
    // Children sit in the body's frame, whose origin is the centre of mass.
    btTransform toBody;
    // Moves the children back by the mass offset. With the centre of mass at (0, 1, 0), a shape at
    // the actor's origin becomes a child at (0, -1, 0).
    toBody.setIdentity();
    toBody.setOrigin(btVector3(-m_MassOffset.x, -m_MassOffset.y, -m_MassOffset.z));
    for (int i = 0; i < m_ShapeCount; ++i)
        compound->addChildShape(toBody * ToBullet(m_Shapes[i]->m_LocalPose), static_cast<btCollisionShape*>(m_Shapes[i]->m_Geometry));
    if (m_ShapeCount == 0)
    {
        btTransform identity;
        identity.setIdentity();
        compound->addChildShape(identity, &KitEmptyShape());
    }
    btRigidBody* body = KitBody(m_Body);
    // createActor calls this before the body enters the world; there are no bounds to refresh
    // then.
    if (body->getBroadphaseHandle() != nullptr)
        m_Scene->impl().world.updateSingleAabb(body);
}

// Puts the Bullet body where m_Pose says, shifted to the centre of mass. A teleport also moves the
// interpolation transform, so the jump creates no velocity. Without it the old interpolation
// transform stays behind, and Bullet works out a kinematic body's velocity from the gap in the
// next step.
void Actor::PushPoseToBody(bool teleport)
{
    btRigidBody* body = KitBody(m_Body);
    btTransform offset;
    offset.setIdentity();
    offset.setOrigin(btVector3(m_MassOffset.x, m_MassOffset.y, m_MassOffset.z));
    // The offset is applied on the right, in the actor's own frame, so it turns with the actor.
    const btTransform world = ToBullet(m_Pose) * offset;
    // The comparison is exact on purpose: the short way is right only if not one entry of the
    // basis differs, because the world inertia is left as it is.
    if (teleport && body->getWorldTransform().getBasis() == world.getBasis())
    {
        // A move without a turn (a script walking a body, every step): what a teleport does,
        // less working out the world inertia again, which only the basis changes.
        body->setInterpolationWorldTransform(body->isKinematicObject() ? body->getWorldTransform() : world);
        body->setInterpolationLinearVelocity(body->getLinearVelocity());
        body->setInterpolationAngularVelocity(body->getAngularVelocity());
        body->setWorldTransform(world);
    }
    else if (teleport)
        body->setCenterOfMassTransform(world);
    else
        body->setWorldTransform(world);
    // A body moved by hand often moves again before anything looks at the broadphase (a script
    // sets its position and rotation, every step): its bounds are brought up to date once,
    // when the scene steps or answers a query.
    if (body->getBroadphaseHandle() != nullptr && !m_BoundsStale)
    {
        // Queued once however often the body moves before the next flush.
        m_BoundsStale = true;
        m_Scene->impl().staleBounds.push_back(this);
    }
}

// The reverse of PushPoseToBody: the body's transform is the centre of mass, and the negated
// offset leads back to the actor's origin. Both must use the same m_MassOffset, or the actor would
// creep with each step.
void Actor::PullPoseFromBody()
{
    btTransform offset;
    offset.setIdentity();
    offset.setOrigin(btVector3(-m_MassOffset.x, -m_MassOffset.y, -m_MassOffset.z));
    m_Pose = FromBulletTransform(KitBody(m_Body)->getWorldTransform() * offset);
}

void Actor::setGlobalPose(const Mat34& pose)
{
    if (!KitFinitePose(pose))
    {
        ReportKitError(kErrInvalidParameter, "Actor::setGlobalPose: the pose is not finite", __FILE__, __LINE__);
        return;
    }
    // A jump, not a movement: a body keeps its velocity and isn't woken by it.
    m_Pose = pose;
    if (m_Body != nullptr)
    {
        PushPoseToBody(true);
        return;
    }
    // Each shape of a static actor has an object of its own, whose transform and bounds are
    // renewed at once instead of being queued.
    for (int i = 0; i < m_ShapeCount; ++i)
        m_Shapes[i]->UpdateWorld();
}

// A quaternion and its negative stand for the same turn, so results should not be compared
// component by component.
Quat Actor::getGlobalOrientationQuat() const
{
    btMatrix3x3 basis(m_Pose.m[0], m_Pose.m[1], m_Pose.m[2], m_Pose.m[3], m_Pose.m[4], m_Pose.m[5], m_Pose.m[6], m_Pose.m[7], m_Pose.m[8]);
    btQuaternion q;
    basis.getRotation(q);
    return Quat{float(q.x()), float(q.y()), float(q.z()), float(q.w())};
}

void Actor::setGlobalPosition(const Vec3& position)
{
    Mat34 pose = m_Pose;
    pose.t = position;
    setGlobalPose(pose);
}

void Actor::setGlobalOrientationQuat(const Quat& q)
{
    // A quaternion of almost no length can't be normalised. The test is on the squared length, so
    // 1e-12 stands for a length of one millionth; other lengths are accepted and normalised below.
    if (!KitFinite(q.x) || !KitFinite(q.y) || !KitFinite(q.z) || !KitFinite(q.w) || q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w < 1e-12f)
    {
        ReportKitError(kErrInvalidParameter, "Actor::setGlobalOrientationQuat: invalid rotation", __FILE__, __LINE__);
        return;
    }
    Mat34 pose = m_Pose;
    SetPoseBasis(pose, btMatrix3x3(ToBulletQuat(q).normalized()));
    setGlobalPose(pose);
}

void Actor::moveGlobalPose(const Mat34& pose)
{
    if (!RequireBody("Actor::moveGlobalPose: the actor has no body"))
        return;
    // Moving towards a target is meant for kinematic bodies, which no force moves; other bodies
    // are set in place with setGlobalPose.
    if (!readBodyFlag(kBodyKinematic) || !KitFinitePose(pose))
    {
        ReportKitError(kErrInvalidOperation, "Actor::moveGlobalPose: the body is not kinematic or the pose is not finite", __FILE__, __LINE__);
        return;
    }
    // The body reaches the target in the next step, with the velocity that takes it there.
    const Mat34 current = m_Pose;
    // PushPoseToBody reads its target from m_Pose, so the member is lent out for the call and then
    // restored. Callers go on seeing the old pose until fetchResults has taken the step and pulled
    // the new one.
    m_Pose = pose;
    PushPoseToBody(false);
    m_Pose = current;
}

// The target is built from the current pose, not from a target set earlier. Of two partial moves
// before the same step, a position and then a rotation, the later one therefore decides the whole
// pose; to change both, pass one full pose to moveGlobalPose.
void Actor::moveGlobalPosition(const Vec3& position)
{
    Mat34 pose = m_Pose;
    pose.t = position;
    moveGlobalPose(pose);
}

void Actor::moveGlobalOrientationQuat(const Quat& q)
{
    Mat34 pose = m_Pose;
    SetPoseBasis(pose, btMatrix3x3(ToBulletQuat(q).normalized()));
    moveGlobalPose(pose);
}

// Replaces the whole set of flags rather than adding to it, and applies the result at once.
void Actor::setBodyFlags(uint32_t flags)
{
    if (!RequireBody("Actor: body flags on an actor without a body"))
        return;
    m_BodyFlags = flags;
    ApplyBodyFlags();
}

// Brings the Bullet body in line with the stored flags, mass and inertia. It starts from the
// stored values, so it can be called again after any of them changes, and the setters do just
// that.
void Actor::ApplyBodyFlags()
{
    btRigidBody* body = KitBody(m_Body);
    const bool kinematic = readBodyFlag(kBodyKinematic);
    const int kinematicFlag = btCollisionObject::CF_KINEMATIC_OBJECT;
    if (kinematic)
    {
        // Zero mass makes the body immovable for the solver. m_Mass and m_Inertia keep the real
        // values, which the other branch restores when the flag is taken away.
        body->setMassProps(0.0f, btVector3(0, 0, 0));
        body->setCollisionFlags(body->getCollisionFlags() | kinematicFlag);
        body->setLinearVelocity(btVector3(0, 0, 0));
        body->setAngularVelocity(btVector3(0, 0, 0));
        // A kinematic body that fell asleep would no longer be followed by Bullet when it is
        // moved, so sleeping is switched off for it.
        body->forceActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        // Giving a body zero mass also marks it static in Bullet, so both marks have to go before
        // it can move under forces again.
        body->setCollisionFlags(body->getCollisionFlags() & ~(kinematicFlag | btCollisionObject::CF_STATIC_OBJECT));
        body->setMassProps(m_Mass, btVector3(m_Inertia.x, m_Inertia.y, m_Inertia.z));
        // Bullet's plain setter refuses to leave this state, hence the forced one. Other states
        // are left alone, so a sleeping body isn't woken by a change of mass.
        if (body->getActivationState() == DISABLE_DEACTIVATION)
            body->forceActivationState(ACTIVE_TAG);
    }
    // The solver works with the inverse inertia in world axes, which has to be derived again from
    // the new local values.
    body->updateInertiaTensor();
    const bool noGravity = readBodyFlag(kBodyDisableGravity);
    // The flag keeps the world from handing its own gravity to this body when the scene's gravity
    // changes.
    body->setFlags(noGravity ? (body->getFlags() | BT_DISABLE_WORLD_GRAVITY) : (body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY));
    const Vec3 gravity = m_Scene->getGravity();
    // Done after the mass is set, as Bullet stores gravity as a force, the acceleration times the
    // mass.
    body->setGravity(noGravity ? btVector3(0, 0, 0) : btVector3(gravity.x, gravity.y, gravity.z));
    // A factor of 0 freezes the world axis and 1 leaves it free; Bullet multiplies forces and
    // impulses by it.
    body->setLinearFactor(btVector3((m_BodyFlags & kBodyFrozenPosX) ? 0 : 1, (m_BodyFlags & kBodyFrozenPosY) ? 0 : 1,
                                    (m_BodyFlags & kBodyFrozenPosZ) ? 0 : 1));
    body->setAngularFactor(btVector3((m_BodyFlags & kBodyFrozenRotX) ? 0 : 1, (m_BodyFlags & kBodyFrozenRotY) ? 0 : 1,
                                     (m_BodyFlags & kBodyFrozenRotZ) ? 0 : 1));
    // The factors don't touch the speed the body already has. With Y frozen, a velocity of (3, -2,
    // 0) becomes (3, 0, 0) here; without this line the body would go on sinking along the frozen
    // axis.
    body->setLinearVelocity(body->getLinearVelocity() * body->getLinearFactor());
    body->setAngularVelocity(body->getAngularVelocity() * body->getAngularFactor());
}

// Changes the mass alone; the inertia is not scaled with it. On a kinematic body the value is
// stored and takes effect once the body is no longer kinematic.
void Actor::setMass(float mass)
{
    if (!RequireBody("Actor::setMass: the actor has no body"))
        return;
    if (!KitFinite(mass) || mass <= 0.0f)
    {
        ReportKitError(kErrInvalidParameter, "Actor::setMass: the mass must be positive", __FILE__, __LINE__);
        return;
    }
    m_Mass = mass;
    ApplyBodyFlags();
}

void Actor::setMassSpaceInertiaTensor(const Vec3& inertia)
{
    if (!RequireBody("Actor::setMassSpaceInertiaTensor: the actor has no body"))
        return;
    // A component of zero is accepted: Bullet reads it as no rotation about that axis rather than
    // as no resistance.
    if (!KitFiniteVec(inertia) || inertia.x < 0.0f || inertia.y < 0.0f || inertia.z < 0.0f)
    {
        ReportKitError(kErrInvalidParameter, "Actor::setMassSpaceInertiaTensor: invalid inertia", __FILE__, __LINE__);
        return;
    }
    m_Inertia = inertia;
    ApplyBodyFlags();
}

void Actor::setCMassOffsetLocalPosition(const Vec3& offset)
{
    if (!RequireBody("Actor::setCMassOffsetLocalPosition: the actor has no body"))
        return;
    if (!KitFiniteVec(offset))
    {
        ReportKitError(kErrInvalidParameter, "Actor::setCMassOffsetLocalPosition: the offset is not finite", __FILE__, __LINE__);
        return;
    }
    // The offset is used in two places, the children's positions and the body's origin. Both are
    // renewed together below, so the shapes stay where they are in the world while the point the
    // body turns about moves.
    m_MassOffset = offset;
    m_Scene->noteMassOffsetChange();
    RebuildCompound();
    PushPoseToBody(true);
}

// Works out mass, centre of mass and inertia from the shapes. A positive totalMass is shared out
// and the density is then ignored; otherwise each shape weighs its volume times the density. On
// failure it reports an error and changes nothing.
bool Actor::updateMassFromShapes(float density, float totalMass)
{
    if (!RequireBody("Actor::updateMassFromShapes: the actor has no body"))
        return false;
    if (KitMassShapeCount(*this) == 0 || !KitFinite(density) || !KitFinite(totalMass) || (density <= 0.0f && totalMass <= 0.0f))
    {
        ReportKitError(kErrInvalidParameter, "Actor::updateMassFromShapes: no shapes, or no density and no mass", __FILE__, __LINE__);
        return false;
    }
    float volume = 0.0f;
    for (int i = 0; i < m_ShapeCount; ++i)
        volume += KitShapeMassVolume(*m_Shapes[i]);
    std::vector<float> masses(static_cast<size_t>(m_ShapeCount), 0.0f);
    float mass = 0.0f;
    btVector3 centre(0, 0, 0);
    for (int i = 0; i < m_ShapeCount; ++i)
    {
        const float shapeVolume = KitShapeMassVolume(*m_Shapes[i]);
        // Shared by volume: volumes of 1 and 3 split a total of 8 into 2 and 6. When no shape has
        // any volume, the ones that may carry mass get equal parts, so two triangle meshes get 4
        // each.
        if (totalMass > 0.0f)
            masses[size_t(i)] = volume > 0.0f ? totalMass * shapeVolume / volume
                                : KitShapeCarriesMass(*m_Shapes[i]) ? totalMass / float(KitMassShapeCount(*this))
                                                                   : 0.0f;
        else
            masses[size_t(i)] = density * shapeVolume;
        mass += masses[size_t(i)];
        const Vec3& t = m_Shapes[i]->m_LocalPose.t;
        // A shape's local origin stands for its centre. Masses of 2 at x = 0 and 6 at x = 4 sum to
        // 24, and the division by 8 below puts the centre at x = 3.
        centre += btVector3(t.x, t.y, t.z) * masses[size_t(i)];
    }
    // Reached with a density when the shapes enclose nothing, such as a lone triangle mesh. The
    // members have not been written yet, so the body keeps its old mass.
    if (!(mass > 0.0f))
    {
        ReportKitError(kErrInvalidParameter, "Actor::updateMassFromShapes: the shapes have no volume", __FILE__, __LINE__);
        return false;
    }
    centre /= mass;
    // Each shape's inertia turned into actor axes and moved to the centre of mass; the diagonal
    // is kept as the mass-space inertia.
    btMatrix3x3 total(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (int i = 0; i < m_ShapeCount; ++i)
    {
        const Shape& shape = *m_Shapes[i];
        const float shapeMass = masses[size_t(i)];
        btVector3 local(0, 0, 0);
        // Bullet has no inertia for a triangle mesh (it has no volume, so no mass either).
        if (shape.m_Type != kShapeMesh && shapeMass > 0.0f)
            static_cast<btCollisionShape*>(shape.m_Geometry)->calculateLocalInertia(shapeMass, local);
        const btTransform pose = ToBullet(shape.m_LocalPose);
        const btMatrix3x3& r = pose.getBasis();
        const btMatrix3x3 diagonal(local.x(), 0, 0, 0, local.y(), 0, 0, 0, local.z());
        // Turns the shape's own diagonal inertia into the actor's axes; the products off the
        // diagonal appear when the shape is rotated.
        btMatrix3x3 inertia = r * diagonal * r.transpose();
        const btVector3 d = pose.getOrigin() - centre;
        const btScalar dd = d.dot(d);
        // Adds what comes from the distance to the common centre. A mass of 2 sitting 3 away along
        // X has dd = 9: it adds 2 * (9 - 9) = 0 about X and 2 * 9 = 18 about both Y and Z.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b)
                inertia[a][b] += shapeMass * ((a == b ? dd : 0) - d[a] * d[b]);
        for (int a = 0; a < 3; ++a)
            total[a] += inertia[a];
    }
    // Members are written from here on, after the last possible failure. The children and the
    // body's origin are then moved to the new centre before ApplyBodyFlags hands mass and inertia
    // to Bullet.
    m_Mass = mass;
    m_Inertia = Vec3{float(total[0][0]), float(total[1][1]), float(total[2][2])};
    m_MassOffset = FromBullet(centre);
    m_Scene->noteMassOffsetChange();
    RebuildCompound();
    PushPoseToBody(true);
    ApplyBodyFlags();
    return true;
}

void Actor::setLinearDamping(float damping)
{
    // Only stored: fetchResults applies the damping before each step, while Bullet's own stays at
    // zero. A negative or non-finite value is ignored without an error.
    if (RequireBody("Actor::setLinearDamping: the actor has no body") && KitFinite(damping) && damping >= 0.0f)
        m_LinearDamping = damping;
}

void Actor::setAngularDamping(float damping)
{
    if (RequireBody("Actor::setAngularDamping: the actor has no body") && KitFinite(damping) && damping >= 0.0f)
        m_AngularDamping = damping;
}

void Actor::setLinearVelocity(const Vec3& velocity)
{
    if (!RequireBody("Actor::setLinearVelocity: the actor has no body") || !KitFiniteVec(velocity))
        return;
    btRigidBody* body = KitBody(m_Body);
    // Frozen axes are masked out, then the body is woken, as a sleeping body would keep the
    // velocity without moving.
    body->setLinearVelocity(btVector3(velocity.x, velocity.y, velocity.z) * body->getLinearFactor());
    body->activate(true);
}

Vec3 Actor::getLinearVelocity() const
{
    return m_Body != nullptr ? FromBullet(KitBody(m_Body)->getLinearVelocity()) : Vec3{0, 0, 0};
}

void Actor::setAngularVelocity(const Vec3& velocity)
{
    if (!RequireBody("Actor::setAngularVelocity: the actor has no body") || !KitFiniteVec(velocity))
        return;
    btRigidBody* body = KitBody(m_Body);
    body->setAngularVelocity(btVector3(velocity.x, velocity.y, velocity.z) * body->getAngularFactor());
    body->activate(true);
}

Vec3 Actor::getAngularVelocity() const
{
    return m_Body != nullptr ? FromBullet(KitBody(m_Body)->getAngularVelocity()) : Vec3{0, 0, 0};
}

// The common end of the four force calls, which have already made sure that there is a body.
// Forces and torques add up in Bullet until the next step uses them, while impulses and velocity
// changes alter the velocity at once.
void Actor::ApplyForce(const Vec3& value, int mode, bool wakeup, bool torque)
{
    if (!KitFiniteVec(value) || mode < kForceModeForce || mode > kForceModeAcceleration)
    {
        ReportKitError(kErrInvalidParameter, "Actor: invalid force or force mode", __FILE__, __LINE__);
        return;
    }
    btRigidBody* body = KitBody(m_Body);
    if (readBodyFlag(kBodyKinematic))
        return;
    // A caller who doesn't want to wake the body gets no effect on a sleeping one; the force is
    // not saved up for later.
    if (!wakeup && isSleeping())
        return;
    if (wakeup)
        body->activate(true);
    const btVector3 v(value.x, value.y, value.z);
    if (!torque)
    {
        switch (mode)
        {
        case kForceModeForce:
            body->applyCentralForce(v);
            break;
        case kForceModeAcceleration:
            // Scaled by the mass so that the body gains the given acceleration: 3 on a mass of 4
            // is a force of 12.
            body->applyCentralForce(v * m_Mass);
            break;
        case kForceModeImpulse:
        case kForceModeSmoothImpulse:
            body->applyCentralImpulse(v);
            break;
        // What is left of the checked range: the value is added to the velocity whatever the mass
        // is.
        default:
            body->setLinearVelocity(body->getLinearVelocity() + v * body->getLinearFactor());
            break;
        }
        return;
    }
    switch (mode)
    {
    case kForceModeForce:
        body->applyTorque(v);
        break;
    case kForceModeAcceleration:
    {
        const btMatrix3x3& r = body->getWorldTransform().getBasis();
        // The stored inertia is a diagonal in the actor's axes, so it is turned into world axes
        // first. The torque then produces the wanted angular acceleration however the body stands
        // and however uneven its inertia is.
        const btMatrix3x3 inertia = r.scaled(btVector3(m_Inertia.x, m_Inertia.y, m_Inertia.z)) * r.transpose();
        body->applyTorque(inertia * v);
        break;
    }
    case kForceModeImpulse:
    case kForceModeSmoothImpulse:
        body->applyTorqueImpulse(v);
        break;
    default:
        body->setAngularVelocity(body->getAngularVelocity() + v * body->getAngularFactor());
        break;
    }
}

namespace
{
// Turns a direction by the pose and leaves the translation out, which is right for forces and
// torques as they have no position.
Vec3 KitRotate(const Mat34& pose, const Vec3& v)
{
    return Vec3{pose.m[0] * v.x + pose.m[1] * v.y + pose.m[2] * v.z, pose.m[3] * v.x + pose.m[4] * v.y + pose.m[5] * v.z,
                pose.m[6] * v.x + pose.m[7] * v.y + pose.m[8] * v.z};
}
} // namespace

void Actor::addForce(const Vec3& force, int mode, bool wakeup)
{
    if (RequireBody("Actor::addForce: the actor has no body"))
        ApplyForce(force, mode, wakeup, false);
}

void Actor::addLocalForce(const Vec3& force, int mode, bool wakeup)
{
    // The force is given in the actor's axes but, like addForce, acts at the centre of mass, so it
    // doesn't set the body spinning.
    if (RequireBody("Actor::addLocalForce: the actor has no body"))
        ApplyForce(KitRotate(m_Pose, force), mode, wakeup, false);
}

void Actor::addTorque(const Vec3& torque, int mode, bool wakeup)
{
    if (RequireBody("Actor::addTorque: the actor has no body"))
        ApplyForce(torque, mode, wakeup, true);
}

void Actor::addLocalTorque(const Vec3& torque, int mode, bool wakeup)
{
    if (RequireBody("Actor::addLocalTorque: the actor has no body"))
        ApplyForce(KitRotate(m_Pose, torque), mode, wakeup, true);
}

bool Actor::isSleeping() const
{
    // Only Bullet's sleeping state counts; a body that is merely about to fall asleep is still
    // awake, and a static actor is never called sleeping.
    return m_Body != nullptr && KitBody(m_Body)->getActivationState() == ISLAND_SLEEPING;
}

// The counter value has no influence. Waking also restarts Bullet's idle time, so the body gets
// its full time before it can fall asleep again.
void Actor::wakeUp(float wakeCounterValue)
{
    (void)wakeCounterValue;
    if (RequireBody("Actor::wakeUp: the actor has no body"))
        KitBody(m_Body)->activate(true);
}

// Gives this body the scene's present gravity. A body that slept while the scene's gravity was
// changed still has the old one, because Bullet passes the change on to awake bodies alone.
void Actor::refreshGravity()
{
    if (!RequireBody("Actor::refreshGravity: the actor has no body"))
        return;
    const Vec3 gravity = readBodyFlag(kBodyDisableGravity) ? Vec3{0, 0, 0} : m_Scene->getGravity();
    KitBody(m_Body)->setGravity(btVector3(gravity.x, gravity.y, gravity.z));
}

void Actor::putToSleep()
{
    // A kinematic body is kept from sleeping by ApplyBodyFlags, so the call does nothing for it.
    if (!RequireBody("Actor::putToSleep: the actor has no body") || readBodyFlag(kBodyKinematic))
        return;
    btRigidBody* body = KitBody(m_Body);
    // Cleared first, or the body would carry on with its old speed when something wakes it.
    body->setLinearVelocity(btVector3(0, 0, 0));
    body->setAngularVelocity(btVector3(0, 0, 0));
    body->setActivationState(ISLAND_SLEEPING);
}

float Actor::getWakeUpCounter() const
{
    if (m_Body == nullptr || isSleeping())
        return 0.0f;
    // Counts down from 0.4 seconds by the time the body has been calm: after 0.1 it is 0.3. The
    // clamp is needed because Bullet may let a body idle for longer than that before it puts it to
    // sleep.
    return std::max(0.0f, 0.4f - float(KitBody(m_Body)->getDeactivationTime()));
}

void Actor::setCCDMotionThreshold(float threshold)
{
    if (!RequireBody("Actor::setCCDMotionThreshold: the actor has no body") || !KitFinite(threshold) || threshold < 0.0f)
        return;
    m_CCDThreshold = threshold;
    btRigidBody* body = KitBody(m_Body);
    body->setCcdMotionThreshold(threshold);
    // The sphere that Bullet sweeps along a fast body's path gets half the threshold as its
    // radius, 0.1 for a threshold of 0.2. A threshold of 0 turns the sweep off.
    body->setCcdSweptSphereRadius(threshold * 0.5f);
}

void Actor::setSolverIterationCount(int count)
{
    if (RequireBody("Actor::setSolverIterationCount: the actor has no body") && count >= 1 && count <= 255)
        m_SolverIterations = count;
}

// Hands back the stored mass and inertia, not Bullet's, so a kinematic body still gives its real
// mass. Just the position of the mass frame is filled in; its rotation stays at the default,
// because the inertia is kept along the actor's axes.
bool Actor::saveBodyToDesc(BodyDesc& desc) const
{
    if (!RequireBody("Actor::saveBodyToDesc: the actor has no body"))
        return false;
    desc.setToDefault();
    desc.massLocalPose.t = m_MassOffset;
    desc.massSpaceInertia = m_Inertia;
    desc.mass = m_Mass;
    desc.linearVelocity = getLinearVelocity();
    desc.angularVelocity = getAngularVelocity();
    desc.wakeUpCounter = getWakeUpCounter();
    desc.linearDamping = m_LinearDamping;
    desc.angularDamping = m_AngularDamping;
    desc.flags = m_BodyFlags;
    desc.solverIterationCount = m_SolverIterations;
    return true;
}

// ---- Scene -----------------------------------------------------------------------------------

void Scene::setTiming(float maxTimestep, int maxIter, int method)
{
    m_MaxTimestep = maxTimestep;
    m_MaxIter = maxIter;
    m_Method = method;
}

void Scene::getTiming(float& maxTimestep, int& maxIter, int& method) const
{
    maxTimestep = m_MaxTimestep;
    maxIter = m_MaxIter;
    method = m_Method;
}

Material* Scene::createMaterial(const MaterialDesc& desc)
{
    if (!desc.isValid())
    {
        ReportKitError(kErrInvalidParameter, "Scene::createMaterial: the description is invalid", __FILE__, __LINE__);
        return nullptr;
    }
    std::vector<Material*>& materials = m_Impl->materials;
    // Starts at 1 as slot 0 belongs to the default. The first hole is filled before the list
    // grows: with slots 0 to 3 and slot 2 released, the new material gets index 2, and shapes that
    // still name index 2 then use it.
    size_t index = 1;
    while (index < materials.size() && materials[index] != nullptr)
        ++index;
    // Shapes refer to materials by 16-bit index, so 65535 is the last usable slot.
    if (index > 0xFFFF)
    {
        ReportKitError(kErrOutOfMemory, "Scene::createMaterial: too many materials", __FILE__, __LINE__);
        return nullptr;
    }
    Material* material = KitNew<Material>();
    if (material == nullptr)
        return nullptr;
    material->m_Desc = desc;
    material->m_Index = uint16_t(index);
    if (index == materials.size())
        materials.push_back(material);
    else
        materials[index] = material;
    return material;
}

void Scene::releaseMaterial(Material& material)
{
    const uint16_t index = material.m_Index;
    // The default can't be released, because contacts fall back on it. Comparing the slot with the
    // address also refuses a material that belongs to another scene.
    if (index == 0 || index >= m_Impl->materials.size() || m_Impl->materials[index] != &material)
    {
        ReportKitError(kErrInvalidOperation, "Scene::releaseMaterial: not a releasable material of this scene", __FILE__, __LINE__);
        return;
    }
    // The slot is emptied, not removed, so the indices held by shapes stay valid. Shapes that
    // still name this one use material 0 until the slot is filled again.
    m_Impl->materials[index] = nullptr;
    KitDelete(&material);
}

Material* Scene::getMaterialFromIndex(uint16_t index) const
{
    return index < m_Impl->materials.size() ? m_Impl->materials[index] : nullptr;
}

int Scene::getNbMaterials() const
{
    // Counts the slots in use, the default included, so it can be smaller than the highest index
    // plus one.
    int count = 0;
    for (Material* material : m_Impl->materials)
        count += material != nullptr ? 1 : 0;
    return count;
}

void Scene::setGroupCollisionFlag(uint16_t group1, uint16_t group2, bool enable)
{
    if (group1 >= 32 || group2 >= 32)
        return;
    // Written both ways round, so that the pair filter may look the groups up in either order.
    m_Impl->groupCollision[group1][group2] = enable;
    m_Impl->groupCollision[group2][group1] = enable;
}

bool Scene::getGroupCollisionFlag(uint16_t group1, uint16_t group2) const
{
    return group1 < 32 && group2 < 32 && m_Impl->groupCollision[group1][group2];
}

void Scene::setActorGroupPairFlags(uint16_t group1, uint16_t group2, uint32_t flags)
{
    // Sorted so that both orders of the same two groups find one entry; ProcessReports builds its
    // key in the same way and must be changed along with this.
    const uint32_t low = std::min(group1, group2), high = std::max(group1, group2);
    m_Impl->actorGroupPairFlags[(low << 16) | high] = flags;
}

uint32_t Scene::getActorGroupPairFlags(uint16_t group1, uint16_t group2) const
{
    const uint32_t low = std::min(group1, group2), high = std::max(group1, group2);
    auto found = m_Impl->actorGroupPairFlags.find((low << 16) | high);
    // A pair of groups that was never set has no flags, so contacts between them are not reported.
    return found != m_Impl->actorGroupPairFlags.end() ? found->second : 0;
}

namespace
{
// Friction and restitution of a contact from the two shapes' materials and their combine modes.
bool KitContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int, const btCollisionObjectWrapper* wrapper1,
                     int, int)
{
    const Shape* shape0 = KitShapeOfObject(wrapper0->getCollisionObject(), wrapper0->m_index);
    const Shape* shape1 = KitShapeOfObject(wrapper1->getCollisionObject(), wrapper1->m_index);
    // Leaving here keeps the friction and restitution that Bullet had already worked out for the
    // point.
    if (shape0 == nullptr || shape1 == nullptr)
        return false;
    const Scene& scene = shape0->getActor().getScene();
    const Material* material0 = scene.getMaterialFromIndex(shape0->getMaterial());
    const Material* material1 = scene.getMaterialFromIndex(shape1->getMaterial());
    // A material may have been released while shapes still name it; the scene's default takes its
    // place.
    if (material0 == nullptr)
        material0 = scene.getMaterialFromIndex(0);
    if (material1 == nullptr)
        material1 = scene.getMaterialFromIndex(0);
    MaterialDesc a, b;
    material0->saveToDesc(a);
    material1->saveToDesc(b);
    // Bullet has one friction value per contact, so the dynamic one is used and the static one
    // plays no part.
    float friction = CombineMaterialProperty(a.dynamicFriction, a.frictionCombineMode, b.dynamicFriction, b.frictionCombineMode);
    // One material with friction disabled is enough to make the contact slippery, whatever the
    // combine modes say.
    if (((a.flags | b.flags) & kMaterialDisableFriction) != 0)
        friction = 0.0f;
    point.m_combinedFriction = friction;
    point.m_combinedRestitution =
        CombineMaterialProperty(a.restitution, a.restitutionCombineMode, b.restitution, b.restitutionCombineMode);
    return true;
}

// Sets Bullet's contact callback, which is one global for the whole process. MakeShape holds the
// instance as a local static, so this runs once, before the first shape exists.
struct KitContactCallbackInstaller
{
    KitContactCallbackInstaller() { gContactAddedCallback = KitContactAdded; }
};
} // namespace

// Builds the kit shape, its Bullet geometry and its Bullet object, and counts it. The description
// must have been checked by the caller, and the actor must already have its scene and pose. A
// dynamic actor's compound is not touched, so the caller has to rebuild it.
Shape* SceneImpl::MakeShape(Actor& actor, const ShapeDesc& shapeDesc)
{
    static KitContactCallbackInstaller installer;
    SceneImpl& impl = actor.getScene().impl();
    Shape* shape = KitNew<Shape>();
    if (shape == nullptr)
        return nullptr;
    shape->m_Type = shapeDesc.type;
    shape->m_Actor = &actor;
    shape->m_Group = shapeDesc.group;
    shape->m_Material = shapeDesc.materialIndex;
    shape->m_LocalPose = shapeDesc.localPose;
    shape->m_Skeleton = shapeDesc.ccdSkeleton;
    shape->m_Dimensions = shapeDesc.dimensions;
    shape->m_Radius = shapeDesc.radius;
    shape->m_Height = shapeDesc.height;
    shape->userData = shapeDesc.userData;
    if (shapeDesc.type == kShapeMesh)
    {
        shape->m_TriangleMesh = shapeDesc.triangleMesh;
        // The reference keeps the mesh's data alive for this shape even after the user has
        // released the mesh; FreeShape gives it back.
        ++shape->m_TriangleMesh->m_References;
    }
    if (shapeDesc.type == kShapeConvex)
    {
        shape->m_ConvexMesh = shapeDesc.convexMesh;
        ++shape->m_ConvexMesh->m_References;
    }
    shape->m_MeshFlags = shapeDesc.meshFlags;
    // The flags mean something for capsules alone, so other shapes store none, whatever the
    // description holds.
    shape->m_CapsuleFlags = shapeDesc.type == kShapeCapsule ? shapeDesc.capsuleFlags : 0u;
    if (shapeDesc.type == kShapeWheel)
    {
        KitMakeWheel(*shape, shapeDesc);
        impl.wheels.push_back(shape);
    }
    if (shapeDesc.type == kShapeHeightField)
        shape->m_HeightField = Shape::HeightFieldParams{shapeDesc.heightField, shapeDesc.heightScale, shapeDesc.rowScale, shapeDesc.columnScale,
                                                        shapeDesc.materialIndexHighBits, shapeDesc.holeMaterial};
    btCollisionShape* geometry = MakeBulletShape(shape->m_Type, shape->m_Dimensions, shape->m_Radius, shape->m_Height,
                                                 shape->m_TriangleMesh, shape->m_ConvexMesh, shape->m_HeightField);
    btCollisionObject* object = new btCollisionObject();
    object->setCollisionShape(geometry);
    object->setUserPointer(shape);
    // Bullet calls KitContactAdded only for objects with this flag. Static shapes get it here, and
    // bodies get theirs in createActor.
    object->setCollisionFlags(object->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    object->setWorldTransform(ToBullet(shape->getGlobalPose()));
    shape->m_Geometry = geometry;
    shape->m_Object = object;
    // Comes after m_Object is set, because setFlag also switches off the contact response of a
    // static trigger on that object.
    shape->setFlag(shapeDesc.shapeFlags, true);
    // A body's shape keeps its object out of the world; it serves the shape's own ray test and
    // bounds, while the body collides through the compound.
    if (actor.isDynamic())
    {
        ++impl.dynamicShapeCount;
    }
    else
    {
        impl.world.addCollisionObject(object, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
        ++impl.staticShapeCount;
    }
    return shape;
}

// Undoes MakeShape. The actor must still exist, and if it is dynamic its compound must no longer
// hold the geometry: releaseShape rebuilds the compound beforehand, and releaseActor deletes it.
void SceneImpl::FreeShape(Shape* shape)
{
    Actor& actor = shape->getActor();
    SceneImpl& impl = actor.getScene().impl();
    impl.ForgetShape(shape);
    // Cloth pinned to the shape lets go of it.
    KitDetachClothsFromShape(actor.getScene(), *shape);
    if (shape->m_Wheel != nullptr)
    {
        impl.wheels.erase(std::remove(impl.wheels.begin(), impl.wheels.end(), shape), impl.wheels.end());
        KitFreeWheel(*shape);
    }
    btCollisionObject* object = static_cast<btCollisionObject*>(shape->m_Object);
    // Objects that were added to the world have a handle, which is the case for static shapes; a
    // body's shapes have nothing to remove.
    if (object->getBroadphaseHandle() != nullptr)
        impl.world.removeCollisionObject(object);
    if (actor.isDynamic())
        --impl.dynamicShapeCount;
    else
        --impl.staticShapeCount;
    delete object;
    delete static_cast<btCollisionShape*>(shape->m_Geometry);
    // Copied out because the shape is gone by the time the references are given back.
    TriangleMesh* triangleMesh = shape->m_TriangleMesh;
    ConvexMesh* convexMesh = shape->m_ConvexMesh;
    KitDelete(shape);
    // A mesh released while shapes held it goes with the last of them.
    if (triangleMesh != nullptr && --triangleMesh->m_References == 0 && triangleMesh->m_Released)
        FreeTriangleMesh(triangleMesh);
    if (convexMesh != nullptr && --convexMesh->m_References == 0 && convexMesh->m_Released)
        FreeConvexMesh(convexMesh);
}

void SceneImpl::FreeTriangleMesh(TriangleMesh* mesh)
{
    // The tree reads from the index array, and the array points into the mesh's own data, so they
    // go in that order.
    delete static_cast<btBvhTriangleMeshShape*>(mesh->m_Bvh);
    delete static_cast<btTriangleIndexVertexArray*>(mesh->m_IndexArray);
    KitDelete(mesh);
}

void SceneImpl::FreeConvexMesh(ConvexMesh* mesh)
{
    KitDelete(mesh);
}

namespace
{
Shape** KitShapeArray(int count)
{
    // At least one slot is asked for, so an actor without shapes still owns a real block that can
    // be freed like the others.
    const size_t bytes = sizeof(Shape*) * size_t(std::max(count, 1));
    return static_cast<Shape**>(s_KitSDK != nullptr ? s_KitSDK->getAllocator()->malloc(bytes) : ::operator new(bytes));
}

void KitFreeShapeArray(Shape** shapes)
{
    if (s_KitSDK != nullptr)
        s_KitSDK->getAllocator()->free(shapes);
    else
        ::operator delete(shapes);
}
} // namespace

// Builds an actor in a fixed order: Bullet body, shapes, compound, entry into the world, and last
// mass, pose, flags and velocity. Only then does the actor join the scene's list, so the step and
// the reports see it complete.
Actor* Scene::createActor(const ActorDesc& desc)
{
    if (!desc.isValid())
    {
        ReportKitError(kErrInvalidParameter, "Scene::createActor: the actor description is invalid", __FILE__, __LINE__);
        return nullptr;
    }
    Actor* actor = KitNew<Actor>();
    if (actor == nullptr)
        return nullptr;
    // Set before any shape is made, since MakeShape reaches the scene through the actor.
    actor->m_Scene = this;
    actor->m_Pose = desc.globalPose;
    actor->m_Group = desc.group;
    actor->userData = desc.userData;
    if (desc.body != nullptr)
    {
        const BodyDesc& body = *desc.body;
        btCompoundShape* compound = new btCompoundShape();
        actor->m_Compound = compound;
        // Mass and inertia of 1 are placeholders until the real values are known. Being above zero
        // they make Bullet treat the body as a moving one when it is added to the world. No motion
        // state is used, as the poses are read from the body directly.
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, compound, btVector3(1, 1, 1));
        btRigidBody* rigid = new btRigidBody(info);
        rigid->setUserPointer(actor);
        rigid->setUserIndex(kKitBodyObject);
        rigid->setCollisionFlags(rigid->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        rigid->setDamping(0.0f, 0.0f); // the kit damps by itself (Bullet clamps to [0, 1])
        // The parameters hold squared speeds and Bullet wants plain ones: 0.0225 becomes 0.15.
        // They are read once, so a later change of the parameters reaches new bodies only.
        if (s_KitSDK != nullptr)
            rigid->setSleepingThresholds(std::sqrt(std::max(0.0f, s_KitSDK->getParameter(kParamSleepLinearVelocitySquared))),
                                         std::sqrt(std::max(0.0f, s_KitSDK->getParameter(kParamSleepAngularVelocitySquared))));
        actor->m_Body = rigid;
        actor->m_BodyFlags = body.flags;
        actor->m_LinearDamping = body.linearDamping;
        actor->m_AngularDamping = body.angularDamping;
        actor->m_SolverIterations = body.solverIterationCount;
    }
    actor->m_Shapes = KitShapeArray(desc.shapeCount);
    actor->m_ShapeCount = 0;
    for (int i = 0; i < desc.shapeCount; ++i)
        actor->m_Shapes[actor->m_ShapeCount++] = SceneImpl::MakeShape(*actor, *desc.shapes[i]);
    if (desc.body != nullptr)
    {
        const BodyDesc& body = *desc.body;
        btRigidBody* rigid = KitBody(actor->m_Body);
        // The compound gets its children first, so the body enters the world with real bounds.
        actor->RebuildCompound();
        m_Impl->world.addRigidBody(rigid);
        if (body.mass > 0.0f)
        {
            actor->m_Mass = body.mass;
            actor->m_MassOffset = body.massLocalPose.t;
            const Vec3& inertia = body.massSpaceInertia;
            // An inertia with any positive component is taken as given, together with the given
            // mass centre. Without one, the shapes decide both the inertia and the centre for the
            // given mass. A body without shapes has nothing to derive it from and gets 1 about
            // each axis.
            if (inertia.x > 0.0f || inertia.y > 0.0f || inertia.z > 0.0f || actor->m_ShapeCount == 0)
            {
                actor->m_Inertia = (inertia.x > 0.0f || inertia.y > 0.0f || inertia.z > 0.0f) ? inertia : Vec3{1, 1, 1};
                actor->RebuildCompound();
                actor->PushPoseToBody(true);
            }
            else
            {
                actor->updateMassFromShapes(0.0f, body.mass);
            }
        }
        else
        {
            // No mass was given, and ActorDesc::isValid has made sure that there is a positive
            // density and a shape.
            actor->updateMassFromShapes(desc.density, 0.0f);
        }
        actor->PushPoseToBody(true);
        actor->ApplyBodyFlags();
        // A kinematic body moves by its poses alone, so the described velocity and wake-up counter
        // are ignored for it.
        if (!actor->readBodyFlag(kBodyKinematic))
        {
            rigid->setLinearVelocity(btVector3(body.linearVelocity.x, body.linearVelocity.y, body.linearVelocity.z) * rigid->getLinearFactor());
            rigid->setAngularVelocity(btVector3(body.angularVelocity.x, body.angularVelocity.y, body.angularVelocity.z) *
                                      rigid->getAngularFactor());
            // A counter of zero or less means that the body starts asleep and waits until
            // something wakes it.
            if (body.wakeUpCounter <= 0.0f)
                rigid->setActivationState(ISLAND_SLEEPING);
        }
    }
    m_Impl->actors.push_back(actor);
    return actor;
}

// Adds a shape to a living actor. The mass of a body is not changed by it; call
// updateMassFromShapes to have the new shape weigh in.
Shape* Actor::createShape(const ShapeDesc& desc)
{
    if (!desc.isValid())
    {
        ReportKitError(kErrInvalidParameter, "Actor::createShape: the shape description is invalid", __FILE__, __LINE__);
        return nullptr;
    }
    // The larger array is obtained before anything else changes, so running out of memory here or
    // in MakeShape leaves the actor as it was.
    Shape** shapes = KitShapeArray(m_ShapeCount + 1);
    if (shapes == nullptr)
        return nullptr;
    for (int i = 0; i < m_ShapeCount; ++i)
        shapes[i] = m_Shapes[i];
    Shape* shape = SceneImpl::MakeShape(*this, desc);
    if (shape == nullptr)
    {
        KitFreeShapeArray(shapes);
        return nullptr;
    }
    // The array and the count have to be complete before the compound is rebuilt from them.
    shapes[m_ShapeCount] = shape;
    KitFreeShapeArray(m_Shapes);
    m_Shapes = shapes;
    ++m_ShapeCount;
    if (m_Body != nullptr)
        RebuildCompound();
    return shape;
}

void Actor::releaseShape(Shape& shape)
{
    int index = 0;
    while (index < m_ShapeCount && m_Shapes[index] != &shape)
        ++index;
    if (index == m_ShapeCount)
    {
        ReportKitError(kErrInvalidOperation, "Actor::releaseShape: not a shape of this actor", __FILE__, __LINE__);
        return;
    }
    // Closes the gap without changing the order, because the position in the array is what links a
    // shape to its compound child.
    for (int i = index; i + 1 < m_ShapeCount; ++i)
        m_Shapes[i] = m_Shapes[i + 1];
    --m_ShapeCount;
    // The compound lets go of the geometry before it is freed.
    if (m_Body != nullptr)
        RebuildCompound();
    SceneImpl::FreeShape(&shape);
}

// Takes the actor out of everything that points at it before freeing it. The order matters: lists,
// reports and joints first, then the body, then the compound, then the shapes whose geometry the
// compound referred to, and the actor last.
void Scene::releaseActor(Actor& actor)
{
    std::vector<Actor*>& actors = m_Impl->actors;
    auto found = std::find(actors.begin(), actors.end(), &actor);
    if (found == actors.end())
    {
        ReportKitError(kErrInvalidOperation, "Scene::releaseActor: not an actor of this scene", __FILE__, __LINE__);
        return;
    }
    actors.erase(found);
    // An entry left behind would make the next flush write to a freed actor.
    if (actor.m_BoundsStale)
        m_Impl->staleBounds.erase(std::find(m_Impl->staleBounds.begin(), m_Impl->staleBounds.end(), &actor));
    // The pair records are dropped silently: whoever touched this actor gets no end-of-touch event
    // for it.
    m_Impl->ForgetActor(&actor);
    // Done while the Bullet body still exists, because the joints' constraints refer to it.
    KitBreakJointsOfActor(*this, actor);
    if (actor.m_Body != nullptr)
    {
        btRigidBody* body = KitBody(actor.m_Body);
        // The body leaves the world before it is deleted, which also clears its cached contacts.
        m_Impl->world.removeRigidBody(body);
        delete body;
        delete static_cast<btCompoundShape*>(actor.m_Compound);
        actor.m_Compound = nullptr;
    }
    // Each FreeShape call still asks the actor for its scene and whether it is dynamic, so the
    // actor has to outlive its shapes.
    for (int i = 0; i < actor.m_ShapeCount; ++i)
        SceneImpl::FreeShape(actor.m_Shapes[i]);
    KitFreeShapeArray(actor.m_Shapes);
    KitDelete(&actor);
}

void Scene::setUserContactReport(UserContactReport* report)
{
    m_Impl->contactReport = report;
}

void Scene::setUserTriggerReport(UserTriggerReport* report)
{
    m_Impl->triggerReport = report;
}

void SceneImpl::ForgetActor(const Actor* actor)
{
    // The actor can be on either side of the key. erase hands back the next entry, so the loop
    // never steps from a removed one.
    for (auto it = touchingActors.begin(); it != touchingActors.end();)
        it = (it->first.first == actor || it->first.second == actor) ? touchingActors.erase(it) : std::next(it);
}

void SceneImpl::ForgetShape(const Shape* shape)
{
    // Removes the shape both as trigger and as visitor; no leave event follows for the pair.
    for (auto it = touchingTriggers.begin(); it != touchingTriggers.end();)
        it = (it->first == shape || it->second == shape) ? touchingTriggers.erase(it) : std::next(it);
}

namespace
{
// Points further apart than this are the manifold's look-ahead, not a touch.
const float kKitTouchDistance = 0.005f;

// What the points of one pair of actors add up to in one step, over all of its manifolds: two
// actors with several shapes may have many. The order of the two actors is fixed by the first
// point.
struct KitTouch
{
    Actor* actors[2] = {nullptr, nullptr};
    std::vector<ContactReportPoint> points;
    btVector3 normalImpulse{0, 0, 0};
    btVector3 frictionImpulse{0, 0, 0};
    // Some point still touches with the poses the step ended at.
    bool stillTouching = false;
};

// How far apart a touch's points may be at the end of the step, by the poses the step ended at,
// and still touch: beyond it a pair that met during the step has already let go again.
const float kKitSeparatedDistance = 0.02f;

// A touching pair as (trigger, other). Two triggers meet too and are one pair, reported once: a
// static one (the zone a body enters) is its trigger, else the order is fixed, so the pair is the
// same at every step.
std::pair<Shape*, Shape*> KitTriggerPair(Shape* shape0, bool trigger0, Shape* shape1, bool trigger1)
{
    bool first = trigger0;
    if (trigger0 && trigger1)
    {
        const bool static0 = !shape0->getActor().isDynamic();
        const bool static1 = !shape1->getActor().isDynamic();
        // std::less gives a total order for unrelated pointers, which a plain < does not promise.
        first = static0 != static1 ? static0 : std::less<Shape*>()(shape0, shape1);
    }
    return first ? std::make_pair(shape0, shape1) : std::make_pair(shape1, shape0);
}

// The contact point's distance along its normal with the objects' current poses.
float KitSeparationNow(const btPersistentManifold& manifold, const btManifoldPoint& point)
{
    // Bullet computed the contacts before it moved the bodies. Carrying both local points along
    // with the present transforms gives the gap at the end of the step; a positive value means
    // apart.
    const btVector3 a = manifold.getBody0()->getWorldTransform() * point.m_localPointA;
    const btVector3 b = manifold.getBody1()->getWorldTransform() * point.m_localPointB;
    return float((a - b).dot(point.m_normalWorldOnB));
}
} // namespace

// Works in two halves: first it reads Bullet's manifolds and compares them with the previous step,
// then it calls the user. The records for the next step are stored before the first callback runs.
void SceneImpl::ProcessReports(float step)
{
    if (contactReport == nullptr && triggerReport == nullptr)
        return;
    std::map<std::pair<Actor*, Actor*>, KitTouch> touches;
    std::set<std::pair<Shape*, Shape*>> triggers;
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i)
    {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(i);
        const btCollisionObject* object0 = manifold->getBody0();
        const btCollisionObject* object1 = manifold->getBody1();
        for (int j = 0; j < manifold->getNumContacts(); ++j)
        {
            const btManifoldPoint& point = manifold->getContactPoint(j);
            if (point.getDistance() > kKitTouchDistance)
                continue;
            Shape* shape0 = KitShapeOfObject(object0, point.m_index0);
            Shape* shape1 = KitShapeOfObject(object1, point.m_index1);
            // An object without a kit shape is passed over, and two shapes of one actor never
            // count as touching each other.
            if (shape0 == nullptr || shape1 == nullptr || &shape0->getActor() == &shape1->getActor())
                continue;
            const bool trigger0 = (shape0->getFlags() & kShapeTriggerEnable) != 0;
            const bool trigger1 = (shape1->getFlags() & kShapeTriggerEnable) != 0;
            if (trigger0 || trigger1)
            {
                // A pair with a trigger is not reported as a contact as well. The set folds the
                // many points of one overlap into a single entry.
                triggers.insert(KitTriggerPair(shape0, trigger0, shape1, trigger1));
                continue;
            }
            Actor* actor0 = &shape0->getActor();
            Actor* actor1 = &shape1->getActor();
            // The key is ordered by address, so manifolds that list the two actors the other way
            // round end up in the same touch.
            KitTouch& touch = touches[std::make_pair(std::min(actor0, actor1), std::max(actor0, actor1))];
            if (touch.actors[0] == nullptr)
            {
                // A pair that touched before keeps the order it was first reported in, so that
                // actors[0] is the same actor from the start of the touch to its end, even if
                // Bullet swaps its objects.
                auto previous = touchingActors.find(std::make_pair(std::min(actor0, actor1), std::max(actor0, actor1)));
                touch.actors[0] = previous != touchingActors.end() ? previous->second.first : actor0;
                touch.actors[1] = previous != touchingActors.end() ? previous->second.second : actor1;
            }
            // When Bullet's order differs from the pair's, the normal, the shapes and the friction
            // are all turned round to match, so that the sums below don't cancel out.
            const bool swapped = touch.actors[0] != actor0;
            // Bullet's normal points from object 1 towards object 0.
            const btVector3 normal = swapped ? -point.m_normalWorldOnB : point.m_normalWorldOnB;
            ContactReportPoint report;
            report.shapes[0] = swapped ? shape1 : shape0;
            report.shapes[1] = swapped ? shape0 : shape1;
            // Halfway between the two surfaces, which may overlap or stand slightly apart.
            report.point = FromBullet((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
            report.normal = FromBullet(normal);
            touch.points.push_back(report);
            if (!touch.stillTouching && KitSeparationNow(*manifold, point) <= kKitSeparatedDistance)
                touch.stillTouching = true;
            touch.normalImpulse += normal * point.m_appliedImpulse;
            const btVector3 friction =
                point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 + point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2;
            touch.frictionImpulse += swapped ? -friction : friction;
        }
    }

    struct PendingTrigger
    {
        Shape* trigger;
        Shape* other;
        int status;
    };
    // Present now and before is a stay, present just now an enter, and present just before a
    // leave.
    std::vector<PendingTrigger> pendingTriggers;
    for (const auto& pair : triggers)
        pendingTriggers.push_back({pair.first, pair.second, touchingTriggers.count(pair) != 0 ? kTriggerOnStay : kTriggerOnEnter});
    for (const auto& pair : touchingTriggers)
        if (triggers.count(pair) == 0)
            pendingTriggers.push_back({pair.first, pair.second, kTriggerOnLeave});
    // From here on this step is the previous one; the events above had to be worked out first.
    touchingTriggers = triggers;

    // Bullet gives impulses, and dividing by the time makes forces of them: an impulse of 0.5 over
    // 0.02 seconds is a force of 25. In a step of zero time the forces are reported as zero.
    const float inverseStep = step > 0.0f ? 1.0f / step : 0.0f;
    struct PendingContact
    {
        ContactPair pair;
        uint32_t events;
        const KitTouch* touch;
    };
    std::vector<PendingContact> pendingContacts;
    std::map<std::pair<Actor*, Actor*>, std::pair<Actor*, Actor*>> nowTouching;
    for (const auto& entry : touches)
    {
        const KitTouch& touch = entry.second;
        const bool wasTouching = touchingActors.count(entry.first) != 0;
        // An event starts out as start or stay; the end bit joins it when a new pair has already
        // separated. Such a pair is left out of nowTouching, so no second end follows in the next
        // step.
        uint32_t events = wasTouching ? kNotifyOnTouch : kNotifyOnStartTouch;
        // A pair that met and parted within this step starts and ends touching at once.
        if (!wasTouching && !touch.stillTouching)
            events |= kNotifyOnEndTouch;
        else
            nowTouching[entry.first] = std::make_pair(touch.actors[0], touch.actors[1]);
        ContactPair pair;
        pair.actors[0] = touch.actors[0];
        pair.actors[1] = touch.actors[1];
        pair.sumNormalForce = FromBullet(touch.normalImpulse * inverseStep);
        pair.sumFrictionForce = FromBullet(touch.frictionImpulse * inverseStep);
        // Points into touches, which lives until this function returns, so a report that wants to
        // keep the points has to copy them.
        pair.points = touch.points.data();
        pair.pointCount = int(touch.points.size());
        pendingContacts.push_back({pair, events, &touch});
    }
    // Pairs that touched before and have no point now. They get one end event, in their old order,
    // with no points and zero forces.
    for (const auto& entry : touchingActors)
    {
        if (touches.count(entry.first) != 0)
            continue;
        ContactPair pair;
        pair.actors[0] = entry.second.first;
        pair.actors[1] = entry.second.second;
        pair.sumNormalForce = Vec3{0, 0, 0};
        pair.sumFrictionForce = Vec3{0, 0, 0};
        pair.points = nullptr;
        pair.pointCount = 0;
        pendingContacts.push_back({pair, kNotifyOnEndTouch, nullptr});
    }
    touchingActors = nowTouching;

    // The status value doubles as the flag bit on the trigger, so a trigger hears just the kinds
    // of event it has asked for.
    if (triggerReport != nullptr)
        for (const PendingTrigger& pending : pendingTriggers)
            if ((pending.trigger->getFlags() & uint32_t(pending.status)) != 0)
                triggerReport->onTrigger(*pending.trigger, *pending.other, pending.status);
    if (contactReport != nullptr)
    {
        for (PendingContact& pending : pendingContacts)
        {
            const uint32_t low = std::min(pending.pair.actors[0]->getGroup(), pending.pair.actors[1]->getGroup());
            const uint32_t high = std::max(pending.pair.actors[0]->getGroup(), pending.pair.actors[1]->getGroup());
            auto found = actorGroupPairFlags.find((low << 16) | high);
            const uint32_t flags = found != actorGroupPairFlags.end() ? found->second : 0;
            // The flags of the two actors' groups select the events. If none of them is wanted,
            // the report isn't called for the pair.
            const uint32_t events = pending.events & flags;
            if (events != 0)
                contactReport->onContactNotify(pending.pair, events);
        }
    }
}

void Scene::setGravity(const Vec3& gravity)
{
    m_Gravity = gravity;
    // Bullet hands the new value to bodies that are awake and not marked as free of world gravity;
    // refreshGravity covers a single body that was asleep.
    m_Impl->world.setGravity(btVector3(gravity.x, gravity.y, gravity.z));
}

int Scene::getNbDynamicShapes() const
{
    return m_Impl->dynamicShapeCount;
}

// Does no work but note the time; fetchResults takes the step. A second call before that replaces
// the first, so the times don't add up. Zero is allowed and asks for contacts without movement.
void Scene::simulate(float elapsedTime)
{
    if (!KitFinite(elapsedTime) || elapsedTime < 0.0f)
    {
        ReportKitError(kErrInvalidParameter, "Scene::simulate: the time must be finite and not negative", __FILE__, __LINE__);
        return;
    }
    m_Impl->pendingStep = elapsedTime;
}

// Takes the step that simulate asked for, and answers false if there was none, so it can be called
// at any time. The joints, wheels, Bullet, cloths, reports and actor poses are handled in this
// order.
bool Scene::fetchResults()
{
    const float step = m_Impl->pendingStep;
    if (step < 0.0f)
        return false;
    // Cleared before the work begins, so one simulate gives one step.
    m_Impl->pendingStep = -1.0f;
    // Bodies moved by hand since the last step must have right bounds before Bullet looks for
    // pairs.
    m_Impl->FlushStaleBounds();
    if (step > 0.0f)
    {
        // Damping as the kit defines it: v *= max(0, 1 - c dt) per step.
        for (Actor* actor : m_Impl->actors)
        {
            // Sleeping bodies have no motion to damp, and a kinematic body's speed comes from its
            // target poses.
            if (actor->m_Body == nullptr || actor->readBodyFlag(kBodyKinematic) || actor->isSleeping())
                continue;
            btRigidBody* body = KitBody(actor->m_Body);
            // Damping of 0.5 over 0.02 seconds keeps 0.99 of the speed. Damping of 100 would give
            // 1 - 2 = -1 and reverse the body; the clamp stops it instead.
            if (actor->m_LinearDamping > 0.0f)
                body->setLinearVelocity(body->getLinearVelocity() * std::max(0.0f, 1.0f - actor->m_LinearDamping * step));
            if (actor->m_AngularDamping > 0.0f)
                body->setAngularVelocity(body->getAngularVelocity() * std::max(0.0f, 1.0f - actor->m_AngularDamping * step));
        }
        KitJointsBeforeStep(*this, step);
        for (Shape* wheel : m_Impl->wheels)
            KitStepWheel(*wheel, step);
        // With zero substeps allowed, Bullet takes one step of exactly the given length instead of
        // dividing the time into fixed slices.
        m_Impl->world.stepSimulation(step, 0, step);
        KitJointsAfterStep(*this, step);
    }
    else
    {
        // Renews the contacts with the present poses while nothing moves. Forces added so far stay
        // in Bullet for the next real step.
        m_Impl->world.performDiscreteCollisionDetection();
    }
    KitStepCloths(*this, step);
    // Runs before the poses are read back below, so in a report an awake body's actor still shows
    // the pose from before the step, whereas the contact points come from the step itself.
    m_Impl->ProcessReports(step);
    for (Actor* actor : m_Impl->actors)
        if (actor->m_Body != nullptr && !actor->isSleeping())
            actor->PullPoseFromBody();
    return true;
}

// The pointer is to a btDiscreteDynamicsWorld that the scene owns. Bodies moved by hand after this
// call are stale again, so fetch it anew for each round of queries.
void* Scene::getBackendWorld() const
{
    // Whoever queries the world directly sees every body where it is.
    m_Impl->FlushStaleBounds();
    return &m_Impl->world;
}

Shape* Scene::getShapeOfBackendObject(const void* collisionObject, int childIndex)
{
    return collisionObject != nullptr ? KitShapeOfObject(static_cast<const btCollisionObject*>(collisionObject), childIndex) : nullptr;
}

int Scene::getNbActors() const
{
    return int(m_Impl->actors.size());
}

int Scene::getNbStaticShapes() const
{
    return m_Impl->staticShapeCount;
}

// Gives the nearest shape that passes the filters, or null, in which case hit stays untouched. The
// hint flags have no influence on the result.
Shape* Scene::raycastClosestShape(const Ray& ray, ShapesType type, RaycastHit& hit, uint32_t groups, float maxDist,
                                  uint32_t hintFlags) const
{
    m_Impl->FlushStaleBounds();
    (void)hintFlags;
    btVector3 minimum, maximum;
    float enter = 0.0f, exit = 0.0f;
    KitClosestCallback callback;
    // No group wanted, nothing in the scene and a ray that misses the scene's box are settled
    // here, without a ray test.
    if (groups == 0 || !m_Impl->WorldBounds(minimum, maximum) ||
        !ClipKitRay(ray, maxDist, minimum, maximum, callback.from, callback.to, enter, exit))
        return nullptr;
    callback.type = type;
    callback.groups = groups;
    m_Impl->world.rayTest(callback.from, callback.to, callback);
    if (!callback.hasHit())
        return nullptr;
    FillHit(ray, enter, exit - enter, callback.best, callback.from, callback.to, hit);
    return hit.shape;
}

// Returns how many hits were given to the report. Unlike the closest query it keeps the ray at
// full length, so its cost grows with what lies along it.
int Scene::raycastAllShapes(const Ray& ray, UserRaycastReport& report, ShapesType type, uint32_t groups, float maxDist,
                            uint32_t hintFlags) const
{
    m_Impl->FlushStaleBounds();
    (void)hintFlags;
    btVector3 minimum, maximum;
    float enter = 0.0f, exit = 0.0f;
    KitAllCallback callback;
    if (groups == 0 || !m_Impl->WorldBounds(minimum, maximum) ||
        !ClipKitRay(ray, maxDist, minimum, maximum, callback.from, callback.to, enter, exit))
        return 0;
    callback.type = type;
    callback.groups = groups;
    callback.ray = &ray;
    // The part of the ray before the box is added back to each distance, so that hits are measured
    // from the ray's own origin.
    callback.startDistance = enter;
    callback.segmentLength = exit - enter;
    callback.report = &report;
    m_Impl->world.rayTest(callback.from, callback.to, callback);
    return callback.count;
}

namespace
{
// Collects shapes in two passes: the broad phase offers whole objects by their rough bounds, then
// Offer compares each shape's own box. It is a test of boxes, so a shape can be listed although
// its surface stays clear of the queried box.
struct KitOverlapCallback : btBroadphaseAabbCallback
{
    btVector3 minimum, maximum;
    ShapesType type;
    uint32_t groups;
    int capacity = 0;
    int count = 0;
    Shape** shapes = nullptr;

    bool process(const btBroadphaseProxy* proxy) override
    {
        // The output array holds just this many entries; once it is full, further shapes are
        // dropped without notice.
        if (count >= capacity)
            return false;
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (object->getUserIndex() == kKitBodyObject)
        {
            if ((type & kDynamicShapes) == 0)
                return true;
            const Actor* actor = static_cast<const Actor*>(object->getUserPointer());
            // The box of a body spans all of its shapes, so each one has to be tested by itself.
            for (int i = 0; i < actor->getNbShapes() && count < capacity; ++i)
                Offer(actor->getShapes()[i]);
            return true;
        }
        Shape* shape = static_cast<Shape*>(object->getUserPointer());
        if (shape != nullptr && (type & kStaticShapes) != 0)
            Offer(shape);
        return true;
    }

    void Offer(Shape* shape)
    {
        if ((groups & (1u << shape->getGroup())) == 0)
            return;
        Bounds3 bounds;
        shape->getWorldBounds(bounds);
        const btVector3 low(bounds.min.x, bounds.min.y, bounds.min.z), high(bounds.max.x, bounds.max.y, bounds.max.z);
        if (TestAabbAgainstAabb2(low, high, minimum, maximum))
            shapes[count++] = shape;
    }
};
} // namespace

int Scene::overlapAABBShapes(const Bounds3& bounds, ShapesType type, int capacity, Shape** shapes, uint32_t groups) const
{
    m_Impl->FlushStaleBounds();
    // With no room for results, or with no group that could match, there is nothing to look for.
    if (capacity <= 0 || shapes == nullptr || groups == 0)
        return 0;
    KitOverlapCallback callback;
    callback.minimum = btVector3(bounds.min.x, bounds.min.y, bounds.min.z);
    callback.maximum = btVector3(bounds.max.x, bounds.max.y, bounds.max.z);
    callback.type = type;
    callback.groups = groups;
    callback.capacity = capacity;
    callback.shapes = shapes;
    m_Impl->broadphase.aabbTest(callback.minimum, callback.maximum, callback);
    return callback.count;
}

// ---- SDK -------------------------------------------------------------------------------------

void PhysicsSDK::setParameter(int parameter, float value)
{
    // Parameter 0 is refused along with those past the end, so valid numbers run from 1 to
    // kParamCount - 1.
    if (parameter <= 0 || parameter >= kParamCount)
    {
        ReportKitError(kErrInvalidParameter, "PhysicsSDK::setParameter: unknown parameter", __FILE__, __LINE__);
        return;
    }
    m_Parameters[parameter] = value;
}

float PhysicsSDK::getParameter(int parameter) const
{
    // Zero is also the answer for an unknown parameter, and no error is reported.
    return parameter > 0 && parameter < kParamCount ? m_Parameters[parameter] : 0.0f;
}

Scene* PhysicsSDK::createScene(const SceneDesc& desc)
{
    if (!desc.isValid())
    {
        ReportKitError(kErrInvalidParameter, "PhysicsSDK::createScene: the scene description is invalid", __FILE__, __LINE__);
        return nullptr;
    }
    Scene* scene = KitNew<Scene>();
    scene->m_Impl = new SceneImpl();
    // Needs m_Impl, as the gravity goes to the Bullet world too.
    scene->setGravity(desc.gravity);
    scene->setTiming(desc.maxTimestep, desc.maxIter, desc.timeStepMethod);
    // Material 0 is the scene's default.
    Material* defaultMaterial = KitNew<Material>();
    defaultMaterial->m_Desc.dynamicFriction = 0.5f;
    defaultMaterial->m_Desc.staticFriction = 0.5f;
    // Pushed into the empty list, so it takes slot 0, the one createMaterial skips and contacts
    // fall back on.
    scene->m_Impl->materials.push_back(defaultMaterial);
    ++m_SceneCount;
    return scene;
}

// Tears the scene down from the dependants to what they depend on: joints and cloths refer to
// actors, actors need the Bullet world, and the world goes with m_Impl. After the call the scene
// reference is dead.
void PhysicsSDK::releaseScene(Scene& scene)
{
    KitReleaseAllJoints(scene);
    KitReleaseAllCloths(scene);
    // releaseActor removes the actor from this list, so the loop looks at the list afresh each
    // time instead of iterating over it.
    while (!scene.m_Impl->actors.empty())
        scene.releaseActor(*scene.m_Impl->actors.back());
    // Released materials have left nulls behind, which KitDelete accepts.
    for (Material* material : scene.m_Impl->materials)
        KitDelete(material);
    delete scene.m_Impl;
    KitDelete(&scene);
    --m_SceneCount;
}

// Copies the mesh, so the caller's arrays may go afterwards. The indices are read as three 32-bit
// numbers per triangle.
CCDSkeleton* PhysicsSDK::createCCDSkeleton(const SimpleTriangleMesh& mesh)
{
    if (!mesh.isValid())
    {
        ReportKitError(kErrInvalidParameter, "PhysicsSDK::createCCDSkeleton: the mesh is invalid", __FILE__, __LINE__);
        return nullptr;
    }
    CCDSkeleton* skeleton = KitNew<CCDSkeleton>();
    skeleton->m_VertexCount = mesh.numVertices;
    skeleton->m_TriangleCount = mesh.numTriangles;
    skeleton->m_Vertices = static_cast<float*>(m_Allocator->malloc(sizeof(float) * 3 * size_t(mesh.numVertices)));
    skeleton->m_Triangles = static_cast<uint32_t*>(m_Allocator->malloc(sizeof(uint32_t) * 3 * size_t(mesh.numTriangles)));
    const uint8_t* points = static_cast<const uint8_t*>(mesh.points);
    // The source advances by its own stride, the copy is packed: with a stride of 32 bytes, vertex
    // 2 is read at byte 64 and stored from float 6 on.
    for (int i = 0; i < mesh.numVertices; ++i)
        std::memcpy(skeleton->m_Vertices + i * 3, points + size_t(i) * size_t(mesh.pointStrideBytes), sizeof(float) * 3);
    const uint8_t* triangles = static_cast<const uint8_t*>(mesh.triangles);
    for (int i = 0; i < mesh.numTriangles; ++i)
        std::memcpy(skeleton->m_Triangles + i * 3, triangles + size_t(i) * size_t(mesh.triangleStrideBytes), sizeof(uint32_t) * 3);
    ++m_SkeletonCount;
    return skeleton;
}

void PhysicsSDK::releaseCCDSkeleton(CCDSkeleton& skeleton)
{
    // Both arrays came straight from the SDK's allocator and must go back there, before the
    // skeleton that holds the pointers.
    m_Allocator->free(skeleton.m_Vertices);
    m_Allocator->free(skeleton.m_Triangles);
    KitDelete(&skeleton);
    --m_SkeletonCount;
}

namespace
{
// The volume enclosed by a closed triangle surface (by the divergence theorem).
float KitHullVolume(const CookedMeshData& data)
{
    // Summed in double precision, as large terms of opposite sign cancel when the hull lies far
    // from its origin.
    double volume = 0.0;
    for (size_t t = 0; t + 2 < data.triangles.size(); t += 3)
    {
        const float* a = &data.points[size_t(data.triangles[t]) * 3];
        const float* b = &data.points[size_t(data.triangles[t + 1]) * 3];
        const float* c = &data.points[size_t(data.triangles[t + 2]) * 3];
        // Six times the signed volume of the tetrahedron between the origin and this face. The
        // corners (1, 0, 0), (0, 1, 0) and (0, 0, 1) give 1, hence a sixth. Faces turned away from
        // the origin and towards it cancel, provided that the surface is closed and its winding is
        // the same throughout.
        volume += double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) - double(a[1]) * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
                  double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0]);
    }
    // The sign depends just on which way the faces are wound, so it is dropped.
    return float(std::fabs(volume) / 6.0);
}

// Reads a cooked mesh of the kind, reporting a damaged stream as the operation's error.
bool ReadKitMeshStream(const Stream& stream, CookedMeshKind kind, CookedMeshData& data, const char* operation)
{
    const char* problem = "";
    if (ReadCookedMesh(stream, kind, data, problem))
        return true;
    ReportKitError(kErrInvalidParameter, (std::string(operation) + ": " + problem).c_str(), __FILE__, __LINE__);
    return false;
}
} // namespace

// Reads a cooked mesh and builds its search tree once; each shape made from it then shares that
// tree. The mesh belongs to the caller until releaseTriangleMesh, and a bad stream gives null with
// an error.
TriangleMesh* PhysicsSDK::createTriangleMesh(const Stream& stream)
{
    CookedMeshData data;
    if (!ReadKitMeshStream(stream, kCookedTriangleMesh, data, "PhysicsSDK::createTriangleMesh"))
        return nullptr;
    TriangleMesh* mesh = KitNew<TriangleMesh>();
    if (mesh == nullptr)
        return nullptr;
    // Moved into its final place before any address is taken: the Bullet array below points into
    // these vectors, so they must not change while the mesh lives.
    mesh->m_Data = std::move(data);
    CookedMeshData& stored = mesh->m_Data;
    btTriangleIndexVertexArray* array = new btTriangleIndexVertexArray();
    btIndexedMesh part;
    part.m_numTriangles = int(stored.triangles.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(stored.triangles.data());
    // Three 16-bit indices, 6 bytes per triangle; the vertices further down are three floats, 12
    // bytes each.
    part.m_triangleIndexStride = 3 * int(sizeof(uint16_t));
    part.m_numVertices = int(stored.points.size() / 3);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(stored.points.data());
    part.m_vertexStride = 3 * int(sizeof(float));
    part.m_indexType = PHY_SHORT;
    part.m_vertexType = PHY_FLOAT;
    // The index type is passed here as well because addIndexedMesh overwrites the one in the part,
    // with 32-bit indices as its default.
    array->addIndexedMesh(part, PHY_SHORT);
    mesh->m_IndexArray = array;
    mesh->m_Bvh = new btBvhTriangleMeshShape(array, true, true);
    ++m_TriangleMeshCount;
    return mesh;
}

ConvexMesh* PhysicsSDK::createConvexMesh(const Stream& stream)
{
    CookedMeshData data;
    if (!ReadKitMeshStream(stream, kCookedConvexMesh, data, "PhysicsSDK::createConvexMesh"))
        return nullptr;
    ConvexMesh* mesh = KitNew<ConvexMesh>();
    if (mesh == nullptr)
        return nullptr;
    mesh->m_Data = std::move(data);
    // Worked out once here, since updateMassFromShapes asks for it for each convex shape it
    // weighs.
    mesh->m_Volume = KitHullVolume(mesh->m_Data);
    ++m_ConvexMeshCount;
    return mesh;
}

void PhysicsSDK::releaseTriangleMesh(TriangleMesh& mesh)
{
    // The count drops at the release even if shapes keep the mesh in memory for a while longer.
    if (KitMeshAccess::Release(mesh, &SceneImpl::FreeTriangleMesh, "PhysicsSDK::releaseTriangleMesh"))
        --m_TriangleMeshCount;
}

void PhysicsSDK::releaseConvexMesh(ConvexMesh& mesh)
{
    if (KitMeshAccess::Release(mesh, &SceneImpl::FreeConvexMesh, "PhysicsSDK::releaseConvexMesh"))
        --m_ConvexMeshCount;
}

void PhysicsSDK::release()
{
    // Reported but not refused: the SDK goes anyway, so scenes should be released first, while
    // their memory can still go back to its allocator.
    if (m_SceneCount != 0)
        ReportKitError(kErrInvalidOperation, "PhysicsSDK::release: scenes are still alive", __FILE__, __LINE__);
    // Kept aside because the SDK is destroyed before its own memory is returned.
    UserAllocator* allocator = m_Allocator;
    // From here on CreatePhysicsSDK may succeed again, and ReportKitError has nowhere to report
    // to.
    if (s_KitSDK == this)
        s_KitSDK = nullptr;
    this->~PhysicsSDK();
    allocator->free(this);
}

PhysicsSDK* CreatePhysicsSDK(uint32_t version, UserAllocator* allocator, ErrorStream* errorStream, const SDKDesc& desc,
                             int* errorCode)
{
    // The code goes to the caller if a pointer was given, and is 0 when the arguments are
    // accepted. Wrong arguments are checked before the question whether another SDK is already
    // alive.
    int code = 0;
    if (version != kSDKVersion || allocator == nullptr || !desc.isValid())
        code = kErrInvalidParameter;
    else if (s_KitSDK != nullptr)
        code = kErrInvalidOperation;
    if (errorCode != nullptr)
        *errorCode = code;
    if (code != 0)
    {
        // Written to the stream that was passed in, as ReportKitError would use the SDK that
        // already exists, or none at all.
        if (errorStream != nullptr)
            errorStream->reportError(code, "CreatePhysicsSDK: cannot create the SDK", __FILE__, __LINE__);
        return nullptr;
    }
    void* memory = allocator->malloc(sizeof(PhysicsSDK));
    if (memory == nullptr)
        return nullptr;
    PhysicsSDK* sdk = new (memory) PhysicsSDK();
    sdk->m_Allocator = allocator;
    sdk->m_ErrorStream = errorStream;
    // The kit's own defaults.
    sdk->m_Parameters[kParamMinPenetration] = 0.025f;
    // Kept as squares, 0.0225 for a speed of 0.15; createActor takes the root again.
    sdk->m_Parameters[kParamSleepLinearVelocitySquared] = 0.15f * 0.15f;
    sdk->m_Parameters[kParamSleepAngularVelocitySquared] = 0.14f * 0.14f;
    sdk->m_Parameters[kParamBounceThreshold] = -2.0f;
    sdk->m_Parameters[kParamMaxAngularVelocity] = 7.0f;
    // Set last, so that the SDK is complete with its allocator and parameters before KitNew and
    // ReportKitError begin to use it.
    s_KitSDK = sdk;
    return sdk;
}
} // namespace physicskit
