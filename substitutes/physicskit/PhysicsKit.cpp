#include "substitutes/physicskit/PhysicsKit.h"
#include <btBulletCollisionCommon.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace physicskit
{
namespace
{
// The SDK that reports kit errors; one at a time.
PhysicsSDK* s_KitSDK = nullptr;

template<class T, class... Arguments>
T* KitNew(Arguments&&... arguments)
{
    void* memory = s_KitSDK != nullptr ? s_KitSDK->getAllocator()->malloc(sizeof(T)) : ::operator new(sizeof(T));
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(static_cast<Arguments&&>(arguments)...);
}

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

bool KitFinitePose(const Mat34& pose)
{
    for (float value : pose.m)
        if (!KitFinite(value))
            return false;
    return KitFiniteVec(pose.t);
}

btTransform ToBullet(const Mat34& pose)
{
    btMatrix3x3 basis(pose.m[0], pose.m[1], pose.m[2], pose.m[3], pose.m[4], pose.m[5], pose.m[6], pose.m[7], pose.m[8]);
    return btTransform(basis, btVector3(pose.t.x, pose.t.y, pose.t.z));
}

Mat34 Multiply(const Mat34& a, const Mat34& b)
{
    Mat34 result;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result.m[r * 3 + c] = a.m[r * 3 + 0] * b.m[0 * 3 + c] + a.m[r * 3 + 1] * b.m[1 * 3 + c] + a.m[r * 3 + 2] * b.m[2 * 3 + c];
    const float* t = &b.t.x;
    float out[3];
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
    enter = 0.0f;
    exit = maxDist;
    const float origin[3] = {ray.orig.x, ray.orig.y, ray.orig.z};
    const float direction[3] = {ray.dir.x, ray.dir.y, ray.dir.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        const float low = float(boxMin[axis]);
        const float high = float(boxMax[axis]);
        if (direction[axis] == 0.0f)
        {
            if (origin[axis] < low || origin[axis] > high)
                return false;
            continue;
        }
        float t0 = (low - origin[axis]) / direction[axis];
        float t1 = (high - origin[axis]) / direction[axis];
        if (t0 > t1)
            std::swap(t0, t1);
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
    if ((flags & kMaterialAnisotropic) != 0)
    {
        const Vec3& d = dirOfAnisotropy;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (std::fabs(length - 1.0f) > 1e-3f)
            return false;
    }
    return true;
}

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
    return numVertices > 0 && numTriangles > 0 && points != nullptr && triangles != nullptr && pointStrideBytes >= 12 &&
           triangleStrideBytes >= 12;
}

ShapeDesc::ShapeDesc(ShapeType shapeType) : type(shapeType)
{
    localPose.setIdentity();
}

bool ShapeDesc::isValid() const
{
    if (!KitFinitePose(localPose) || group >= 32)
        return false;
    switch (type)
    {
    case kShapeBox:
        return KitFiniteVec(dimensions) && dimensions.x >= 0.0f && dimensions.y >= 0.0f && dimensions.z >= 0.0f;
    case kShapeSphere:
        return KitFinite(radius) && radius > 0.0f;
    case kShapeCapsule:
        return KitFinite(radius) && radius > 0.0f && KitFinite(height) && height > 0.0f;
    }
    return false;
}

bool ActorDesc::isValid() const
{
    if (!KitFinitePose(globalPose) || hasBody || shapeCount < 1 || shapes == nullptr)
        return false;
    for (int i = 0; i < shapeCount; ++i)
        if (shapes[i] == nullptr || !shapes[i]->isValid())
            return false;
    return true;
}

bool SceneDesc::isValid() const
{
    return KitFinite(maxTimestep) && maxTimestep > 0.0f && maxIter > 0 && KitFiniteVec(gravity);
}

void ReportKitError(int code, const char* message, const char* file, int line)
{
    if (s_KitSDK != nullptr && s_KitSDK->getErrorStream() != nullptr)
        s_KitSDK->getErrorStream()->reportError(code, message, file, line);
}

// ---- Scene internals -------------------------------------------------------------------------

struct SceneImpl
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btCollisionWorld world;
    std::vector<Material*> materials;
    bool groupCollision[32][32];
    std::map<uint32_t, uint32_t> actorGroupPairFlags;
    std::vector<Actor*> actors;
    int staticShapeCount = 0;

    SceneImpl() : dispatcher(&configuration), world(&dispatcher, &broadphase, &configuration)
    {
        for (auto& row : groupCollision)
            for (bool& flag : row)
                flag = true;
    }

    // The world's extent (every shape's box, from the broad phase's tree), grown a little; false
    // when the scene is empty.
    bool WorldBounds(btVector3& minimum, btVector3& maximum) const
    {
        if (world.getNumCollisionObjects() == 0)
            return false;
        broadphase.getBroadphaseAabb(minimum, maximum);
        minimum -= btVector3(1, 1, 1);
        maximum += btVector3(1, 1, 1);
        return true;
    }

    static bool ShapeSeenByRay(const Shape& shape, ShapesType type, uint32_t groups)
    {
        if ((type & kStaticShapes) == 0)
            return false; // every shape is static so far
        if ((groups & (1u << shape.getGroup())) == 0)
            return false;
        return !shape.getFlag(kShapeDisableRaycasting);
    }
};

namespace
{
void FillHit(const Ray& ray, float startDistance, float segmentLength, const btCollisionWorld::LocalRayResult& result,
             const btVector3& from, const btVector3& to, RaycastHit& hit)
{
    hit.shape = static_cast<Shape*>(result.m_collisionObject->getUserPointer());
    const btVector3 point = from.lerp(to, result.m_hitFraction);
    hit.worldImpact = FromBullet(point);
    hit.worldNormal = FromBullet(result.m_hitNormalLocal.normalized());
    hit.faceID = 0;
    hit.distance = startDistance + float(result.m_hitFraction) * segmentLength;
    hit.u = 0.0f;
    hit.v = 0.0f;
    (void)ray;
}

struct KitClosestCallback : btCollisionWorld::RayResultCallback
{
    btVector3 from, to;
    ShapesType type;
    uint32_t groups;
    btCollisionWorld::LocalRayResult best{nullptr, nullptr, btVector3(0, 0, 0), 1};
    btVector3 bestNormal;

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const Shape* shape = static_cast<const Shape*>(object->getUserPointer());
        return shape != nullptr && SceneImpl::ShapeSeenByRay(*shape, type, groups);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        bestNormal = normalInWorldSpace ? result.m_hitNormalLocal
                                        : m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        best = result;
        best.m_hitNormalLocal = bestNormal;
        return result.m_hitFraction;
    }
};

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
        if (stopped)
            return false;
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const Shape* shape = static_cast<const Shape*>(object->getUserPointer());
        return shape != nullptr && SceneImpl::ShapeSeenByRay(*shape, type, groups);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        m_collisionObject = result.m_collisionObject;
        btCollisionWorld::LocalRayResult world = result;
        if (!normalInWorldSpace)
            world.m_hitNormalLocal = result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        RaycastHit hit;
        FillHit(*ray, startDistance, segmentLength, world, from, to, hit);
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
    if (!(maxDist >= 0.0f) || !ClipRayToBox(ray, maxDist, boxMin, boxMax, enter, exit))
        return false;
    const btVector3 direction(ray.dir.x, ray.dir.y, ray.dir.z);
    const btVector3 origin(ray.orig.x, ray.orig.y, ray.orig.z);
    from = origin + direction * enter;
    to = origin + direction * exit;
    return true;
}

btCollisionShape* MakeBulletShape(ShapeType type, const Vec3& dimensions, float radius, float height)
{
    switch (type)
    {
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
        return new btCapsuleShape(radius, height);
    }
    return nullptr;
}
} // namespace

// ---- Shape -----------------------------------------------------------------------------------

void Shape::UpdateWorld()
{
    btCollisionObject* object = static_cast<btCollisionObject*>(m_Object);
    object->setWorldTransform(ToBullet(getGlobalPose()));
    m_Actor->getScene().impl().world.updateSingleAabb(object);
}

void Shape::RebuildGeometry()
{
    btCollisionObject* object = static_cast<btCollisionObject*>(m_Object);
    btCollisionShape* old = static_cast<btCollisionShape*>(m_Geometry);
    m_Geometry = MakeBulletShape(m_Type, m_Dimensions, m_Radius, m_Height);
    object->setCollisionShape(static_cast<btCollisionShape*>(m_Geometry));
    delete old;
    UpdateWorld();
}

void Shape::setGroup(uint16_t group)
{
    if (group >= 32)
    {
        ReportKitError(kErrInvalidParameter, "Shape::setGroup: the group must be below 32", __FILE__, __LINE__);
        return;
    }
    m_Group = group;
}

void Shape::setFlag(uint32_t flag, bool value)
{
    if (value)
        m_Flags |= flag;
    else
        m_Flags &= ~flag;
}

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
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inverse.m[r * 3 + c] = actor.m[c * 3 + r];
    const float* t = &actor.t.x;
    float out[3];
    for (int r = 0; r < 3; ++r)
        out[r] = -(inverse.m[r * 3 + 0] * t[0] + inverse.m[r * 3 + 1] * t[1] + inverse.m[r * 3 + 2] * t[2]);
    inverse.t = Vec3{out[0], out[1], out[2]};
    m_LocalPose = Multiply(inverse, pose);
    UpdateWorld();
}

void Shape::getWorldBounds(Bounds3& bounds) const
{
    const btCollisionObject* object = static_cast<const btCollisionObject*>(m_Object);
    btVector3 minimum, maximum;
    object->getCollisionShape()->getAabb(object->getWorldTransform(), minimum, maximum);
    bounds.min = FromBullet(minimum);
    bounds.max = FromBullet(maximum);
}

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
    if (m_Type == kShapeBox || !KitFinite(radius) || radius <= 0.0f)
    {
        ReportKitError(kErrInvalidParameter, "Shape::setRadius: invalid radius", __FILE__, __LINE__);
        return;
    }
    m_Radius = radius;
    RebuildGeometry();
}

void Shape::setHeight(float height)
{
    if (m_Type != kShapeCapsule || !KitFinite(height) || height <= 0.0f)
    {
        ReportKitError(kErrInvalidParameter, "Shape::setHeight: invalid height", __FILE__, __LINE__);
        return;
    }
    m_Height = height;
    RebuildGeometry();
}

bool Shape::raycast(const Ray& ray, float maxDist, uint32_t hintFlags, RaycastHit& hit, bool firstHit) const
{
    (void)hintFlags;
    (void)firstHit;
    const btCollisionObject* object = static_cast<const btCollisionObject*>(m_Object);
    btVector3 minimum, maximum;
    object->getCollisionShape()->getAabb(object->getWorldTransform(), minimum, maximum);
    minimum -= btVector3(1, 1, 1);
    maximum += btVector3(1, 1, 1);
    float enter = 0.0f, exit = 0.0f;
    KitClosestCallback callback;
    if (!ClipKitRay(ray, maxDist, minimum, maximum, callback.from, callback.to, enter, exit))
        return false;
    callback.type = kAllShapes;
    callback.groups = 0xFFFFFFFFu;
    btTransform from, to;
    from.setIdentity();
    to.setIdentity();
    from.setOrigin(callback.from);
    to.setOrigin(callback.to);
    btCollisionWorld::rayTestSingle(from, to, const_cast<btCollisionObject*>(object), object->getCollisionShape(),
                                    object->getWorldTransform(), callback);
    if (!callback.hasHit())
        return false;
    FillHit(ray, enter, exit - enter, callback.best, callback.from, callback.to, hit);
    return true;
}

// ---- Actor -----------------------------------------------------------------------------------

void Actor::setGlobalPose(const Mat34& pose)
{
    if (!KitFinitePose(pose))
    {
        ReportKitError(kErrInvalidParameter, "Actor::setGlobalPose: the pose is not finite", __FILE__, __LINE__);
        return;
    }
    m_Pose = pose;
    for (int i = 0; i < m_ShapeCount; ++i)
        m_Shapes[i]->UpdateWorld();
}

void Actor::setGlobalPosition(const Vec3& position)
{
    Mat34 pose = m_Pose;
    pose.t = position;
    setGlobalPose(pose);
}

void Actor::setGlobalOrientationQuat(const Quat& q)
{
    Mat34 pose = m_Pose;
    const btMatrix3x3 basis(btQuaternion(q.x, q.y, q.z, q.w));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pose.m[r * 3 + c] = float(basis[r][c]);
    setGlobalPose(pose);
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
    size_t index = 1;
    while (index < materials.size() && materials[index] != nullptr)
        ++index;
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
    if (index == 0 || index >= m_Impl->materials.size() || m_Impl->materials[index] != &material)
    {
        ReportKitError(kErrInvalidOperation, "Scene::releaseMaterial: not a releasable material of this scene", __FILE__, __LINE__);
        return;
    }
    m_Impl->materials[index] = nullptr;
    KitDelete(&material);
}

Material* Scene::getMaterialFromIndex(uint16_t index) const
{
    return index < m_Impl->materials.size() ? m_Impl->materials[index] : nullptr;
}

int Scene::getNbMaterials() const
{
    int count = 0;
    for (Material* material : m_Impl->materials)
        count += material != nullptr ? 1 : 0;
    return count;
}

void Scene::setGroupCollisionFlag(uint16_t group1, uint16_t group2, bool enable)
{
    if (group1 >= 32 || group2 >= 32)
        return;
    m_Impl->groupCollision[group1][group2] = enable;
    m_Impl->groupCollision[group2][group1] = enable;
}

bool Scene::getGroupCollisionFlag(uint16_t group1, uint16_t group2) const
{
    return group1 < 32 && group2 < 32 && m_Impl->groupCollision[group1][group2];
}

void Scene::setActorGroupPairFlags(uint16_t group1, uint16_t group2, uint32_t flags)
{
    const uint32_t low = std::min(group1, group2), high = std::max(group1, group2);
    m_Impl->actorGroupPairFlags[(low << 16) | high] = flags;
}

uint32_t Scene::getActorGroupPairFlags(uint16_t group1, uint16_t group2) const
{
    const uint32_t low = std::min(group1, group2), high = std::max(group1, group2);
    auto found = m_Impl->actorGroupPairFlags.find((low << 16) | high);
    return found != m_Impl->actorGroupPairFlags.end() ? found->second : 0;
}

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
    actor->m_Scene = this;
    actor->m_Pose = desc.globalPose;
    actor->m_Group = desc.group;
    actor->userData = desc.userData;
    actor->m_Shapes = static_cast<Shape**>(s_KitSDK != nullptr ? s_KitSDK->getAllocator()->malloc(sizeof(Shape*) * size_t(desc.shapeCount))
                                                               : ::operator new(sizeof(Shape*) * size_t(desc.shapeCount)));
    actor->m_ShapeCount = desc.shapeCount;
    for (int i = 0; i < desc.shapeCount; ++i)
    {
        const ShapeDesc& shapeDesc = *desc.shapes[i];
        Shape* shape = KitNew<Shape>();
        shape->m_Type = shapeDesc.type;
        shape->m_Actor = actor;
        shape->m_Flags = shapeDesc.shapeFlags;
        shape->m_Group = shapeDesc.group;
        shape->m_Material = shapeDesc.materialIndex;
        shape->m_LocalPose = shapeDesc.localPose;
        shape->m_Skeleton = shapeDesc.ccdSkeleton;
        shape->m_Dimensions = shapeDesc.dimensions;
        shape->m_Radius = shapeDesc.radius;
        shape->m_Height = shapeDesc.height;
        shape->userData = shapeDesc.userData;
        btCollisionShape* geometry = MakeBulletShape(shape->m_Type, shape->m_Dimensions, shape->m_Radius, shape->m_Height);
        btCollisionObject* object = new btCollisionObject();
        object->setCollisionShape(geometry);
        object->setUserPointer(shape);
        object->setWorldTransform(ToBullet(shape->getGlobalPose()));
        shape->m_Geometry = geometry;
        shape->m_Object = object;
        m_Impl->world.addCollisionObject(object, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
        actor->m_Shapes[i] = shape;
    }
    m_Impl->staticShapeCount += desc.shapeCount;
    m_Impl->actors.push_back(actor);
    return actor;
}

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
    for (int i = 0; i < actor.m_ShapeCount; ++i)
    {
        Shape* shape = actor.m_Shapes[i];
        btCollisionObject* object = static_cast<btCollisionObject*>(shape->m_Object);
        m_Impl->world.removeCollisionObject(object);
        delete object;
        delete static_cast<btCollisionShape*>(shape->m_Geometry);
        KitDelete(shape);
    }
    m_Impl->staticShapeCount -= actor.m_ShapeCount;
    if (s_KitSDK != nullptr)
        s_KitSDK->getAllocator()->free(actor.m_Shapes);
    else
        ::operator delete(actor.m_Shapes);
    KitDelete(&actor);
}

void* Scene::getBackendWorld() const
{
    return &m_Impl->world;
}

int Scene::getNbActors() const
{
    return int(m_Impl->actors.size());
}

int Scene::getNbStaticShapes() const
{
    return m_Impl->staticShapeCount;
}

Shape* Scene::raycastClosestShape(const Ray& ray, ShapesType type, RaycastHit& hit, uint32_t groups, float maxDist,
                                  uint32_t hintFlags) const
{
    (void)hintFlags;
    btVector3 minimum, maximum;
    float enter = 0.0f, exit = 0.0f;
    KitClosestCallback callback;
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

int Scene::raycastAllShapes(const Ray& ray, UserRaycastReport& report, ShapesType type, uint32_t groups, float maxDist,
                            uint32_t hintFlags) const
{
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
    callback.startDistance = enter;
    callback.segmentLength = exit - enter;
    callback.report = &report;
    m_Impl->world.rayTest(callback.from, callback.to, callback);
    return callback.count;
}

namespace
{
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
        if (count >= capacity)
            return false;
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        Shape* shape = static_cast<Shape*>(object->getUserPointer());
        if (shape == nullptr || (type & kStaticShapes) == 0 || (groups & (1u << shape->getGroup())) == 0)
            return true;
        btVector3 low, high;
        object->getCollisionShape()->getAabb(object->getWorldTransform(), low, high);
        if (TestAabbAgainstAabb2(low, high, minimum, maximum))
            shapes[count++] = shape;
        return true;
    }
};
} // namespace

int Scene::overlapAABBShapes(const Bounds3& bounds, ShapesType type, int capacity, Shape** shapes, uint32_t groups) const
{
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
    if (parameter <= 0 || parameter >= kParamCount)
    {
        ReportKitError(kErrInvalidParameter, "PhysicsSDK::setParameter: unknown parameter", __FILE__, __LINE__);
        return;
    }
    m_Parameters[parameter] = value;
}

float PhysicsSDK::getParameter(int parameter) const
{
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
    scene->m_Gravity = desc.gravity;
    scene->setTiming(desc.maxTimestep, desc.maxIter, desc.timeStepMethod);
    // Material 0 is the scene's default.
    Material* defaultMaterial = KitNew<Material>();
    defaultMaterial->m_Desc.dynamicFriction = 0.5f;
    defaultMaterial->m_Desc.staticFriction = 0.5f;
    scene->m_Impl->materials.push_back(defaultMaterial);
    ++m_SceneCount;
    return scene;
}

void PhysicsSDK::releaseScene(Scene& scene)
{
    while (!scene.m_Impl->actors.empty())
        scene.releaseActor(*scene.m_Impl->actors.back());
    for (Material* material : scene.m_Impl->materials)
        KitDelete(material);
    delete scene.m_Impl;
    KitDelete(&scene);
    --m_SceneCount;
}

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
    m_Allocator->free(skeleton.m_Vertices);
    m_Allocator->free(skeleton.m_Triangles);
    KitDelete(&skeleton);
    --m_SkeletonCount;
}

void PhysicsSDK::release()
{
    if (m_SceneCount != 0)
        ReportKitError(kErrInvalidOperation, "PhysicsSDK::release: scenes are still alive", __FILE__, __LINE__);
    UserAllocator* allocator = m_Allocator;
    if (s_KitSDK == this)
        s_KitSDK = nullptr;
    this->~PhysicsSDK();
    allocator->free(this);
}

PhysicsSDK* CreatePhysicsSDK(uint32_t version, UserAllocator* allocator, ErrorStream* errorStream, const SDKDesc& desc,
                             int* errorCode)
{
    int code = 0;
    if (version != kSDKVersion || allocator == nullptr || !desc.isValid())
        code = kErrInvalidParameter;
    else if (s_KitSDK != nullptr)
        code = kErrInvalidOperation;
    if (errorCode != nullptr)
        *errorCode = code;
    if (code != 0)
    {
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
    sdk->m_Parameters[kParamSleepLinearVelocitySquared] = 0.15f * 0.15f;
    sdk->m_Parameters[kParamSleepAngularVelocitySquared] = 0.14f * 0.14f;
    sdk->m_Parameters[kParamBounceThreshold] = -2.0f;
    sdk->m_Parameters[kParamMaxAngularVelocity] = 7.0f;
    s_KitSDK = sdk;
    return sdk;
}
} // namespace physicskit
