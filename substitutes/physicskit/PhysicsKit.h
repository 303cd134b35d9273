#pragma once
// The 3D physics kit as the physics module calls it: an SDK object with numbered parameters, an
// error stream and a user allocator; scenes with materials by index, 32 x 32 collision-group
// flags, actor groups with pair flags, static actors holding box, sphere and capsule shapes,
// closest-hit and all-hit ray queries, a box-overlap query, and stored proxies for continuous
// collision; dynamic actors with a body (mass, mass-space inertia, centre of mass, damping, body
// flags, forces in six modes, sleep) stepped by simulate/fetchResults as one Bullet step of exactly
// the given time. Objects are changed through descriptors (plain structs with isValid) or the
// individual setters. Broad phase, narrow phase, the solver and the ray tests are Bullet's.
//
// Cooked triangle and convex meshes (Cooking.h) give mesh and convex shapes; wheel shapes
// (Wheels.cpp) look down their suspension each step and push their body with spring and tire
// forces; swept capsules stand for segments. Capsule controllers (Controller.h), height fields
// (HeightField.h), joints (Joints.h) and cloth (Cloth.h) sit beside it.
#include <cstddef>
#include <cstdint>

namespace physicskit
{
struct Vec3
{
    float x, y, z;
};

// A rigid pose: a rotation matrix (row-major: row r, column c at r * 3 + c) and a translation.
struct Mat34
{
    float m[9];
    Vec3 t;
    void setIdentity();
};

struct Quat
{
    float x, y, z, w;
};

struct Bounds3
{
    Vec3 min, max;
};

struct Ray
{
    Vec3 orig;
    Vec3 dir; // unit length
};

// Receives what the kit has to say.
class ErrorStream
{
public:
    virtual ~ErrorStream() {}
    virtual void reportError(int code, const char* message, const char* file, int line) = 0;
    // The answer is whether to stop: 0 carries on.
    virtual int reportAssertViolation(const char* message, const char* file, int line) = 0;
    virtual void print(const char* message) = 0;
};

// Error codes the kit reports.
enum ErrorCode
{
    kErrInvalidParameter = 1,
    kErrInvalidOperation = 2,
    kErrOutOfMemory = 3,
    kErrDebugWarning = 206,
};

// Every allocation of the kit's own objects goes through it (16-byte aligned).
class UserAllocator
{
public:
    virtual ~UserAllocator() {}
    virtual void* mallocDebug(size_t size, const char* file, int line) = 0;
    virtual void* malloc(size_t size) = 0;
    virtual void* realloc(void* memory, size_t size) = 0;
    virtual void free(void* memory) = 0;
};

// The SDK parameters, by number.
enum SDKParameter
{
    kParamMinPenetration = 1,
    kParamSleepLinearVelocitySquared = 2,
    kParamSleepAngularVelocitySquared = 3,
    kParamBounceThreshold = 4,
    kParamMaxAngularVelocity = 7,
    kParamContinuousCollision = 8,
    kParamCCDEpsilon = 73,
    kParamAsynchronousMeshCreation = 98,
    kParamCount = 128,
};

// Material combine modes; when two materials meet, the larger mode of the two wins.
enum CombineMode
{
    kCombineAverage = 0,
    kCombineMinimum = 1,
    kCombineMultiply = 2,
    kCombineMaximum = 3,
    kCombineModeCount = 4,
};
float CombineMaterialProperty(float a, int modeA, float b, int modeB);

enum MaterialFlag
{
    kMaterialAnisotropic = 1,
    kMaterialDisableFriction = 16,
};

struct MaterialDesc
{
    float dynamicFriction = 0.0f;
    float staticFriction = 0.0f;
    float restitution = 0.0f;
    float dynamicFrictionV = 0.0f;
    float staticFrictionV = 0.0f;
    Vec3 dirOfAnisotropy = {1.0f, 0.0f, 0.0f};
    uint32_t flags = 0;
    int frictionCombineMode = kCombineAverage;
    int restitutionCombineMode = kCombineAverage;

    void setToDefault() { *this = MaterialDesc(); }
    // Frictions not negative, restitution within [0, 1], known combine modes, finite values,
    // and a direction of unit length when anisotropic.
    bool isValid() const;
};

class Material
{
public:
    uint16_t getMaterialIndex() const { return m_Index; }
    void loadFromDesc(const MaterialDesc& desc);
    void saveToDesc(MaterialDesc& desc) const { desc = m_Desc; }
    void setDirOfAnisotropy(const Vec3& direction) { m_Desc.dirOfAnisotropy = direction; }
    uint32_t getFlags() const { return m_Desc.flags; }
    void setFlags(uint32_t flags) { m_Desc.flags = flags; }

private:
    friend class Scene;
    friend class PhysicsSDK;
    MaterialDesc m_Desc;
    uint16_t m_Index = 0;
};

enum ShapeType
{
    kShapeBox = 0,
    kShapeSphere = 1,
    kShapeCapsule = 2,
    // A cooked triangle mesh (concave, no volume) and a cooked convex hull.
    kShapeMesh = 3,
    kShapeConvex = 4,
    // A ray-cast wheel with a suspension and tire friction (Wheels.cpp); it carries no mass and
    // touches nothing itself.
    kShapeWheel = 5,
    // A static grid of heights (HeightField.h): sample (row, column) stands at
    // (row x rowScale, height x heightScale, column x columnScale) in the shape's space.
    kShapeHeightField = 6,
};

// Capsule flags: a swept capsule (a segment) carries no mass.
enum CapsuleFlag
{
    kCapsuleSweptShape = 1,
};

// Wheel flags: the tire functions take slip velocities rather than slip ratios.
enum WheelFlag
{
    kWheelInputLateralSlipVelocity = 2,
    kWheelInputLongitudinalSlipVelocity = 4,
};

struct SpringDesc
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetValue = 0.0f;
};

// A tire force curve over the slip: rising to the extremum, easing to the asymptote, flat after;
// the values are forces, scaled by the stiffness factor.
struct TireFunctionDesc
{
    float extremumSlip = 1.0f;
    float extremumValue = 0.02f;
    float asymptoteSlip = 2.0f;
    float asymptoteValue = 0.01f;
    float stiffnessFactor = 1000000.0f;
    float evaluate(float slip) const;
    bool isValid() const;
};

// What a wheel touched in the latest step.
struct WheelContactData
{
    bool touching = false;
    Vec3 contactPoint = {0, 0, 0};
    Vec3 contactNormal = {0, 0, 0};
    float contactPosition = 0.0f; // the wheel centre's distance below the shape along the suspension
    float suspensionForce = 0.0f;
    float longitudinalSlip = 0.0f;
    float lateralSlip = 0.0f;
    class Shape* otherShape = nullptr;
};

class TriangleMesh;
class ConvexMesh;
class HeightField;
class Stream;
class Joint;
class UserNotify;
struct RevoluteJointDesc;
struct DistanceJointDesc;
struct D6JointDesc;
struct KitJointSet;
class Cloth;
class ClothMesh;
struct ClothDesc;
struct KitClothSet;

// Shape flags.
enum ShapeFlag
{
    kShapeTriggerOnEnter = 1,
    kShapeTriggerOnLeave = 2,
    kShapeTriggerOnStay = 4,
    kShapeTriggerEnable = 7,
    kShapeDisableRaycasting = 0x40,
    kShapeDynamicDynamicCCD = 0x2000,
};

// Which shapes a query considers.
enum ShapesType
{
    kStaticShapes = 1,
    kDynamicShapes = 2,
    kAllShapes = 3,
};

// A convex proxy for continuous collision, kept as given.
struct SimpleTriangleMesh
{
    int numVertices = 0;
    int numTriangles = 0;
    int pointStrideBytes = 12;
    int triangleStrideBytes = 12;
    const void* points = nullptr;
    const void* triangles = nullptr; // 32-bit indices
    uint32_t flags = 0;
    bool isValid() const;
};

class CCDSkeleton
{
public:
    int getVertexCount() const { return m_VertexCount; }
    int getTriangleCount() const { return m_TriangleCount; }
    const float* getVertices() const { return m_Vertices; }
    const uint32_t* getTriangles() const { return m_Triangles; }

private:
    friend class PhysicsSDK;
    int m_VertexCount = 0;
    int m_TriangleCount = 0;
    float* m_Vertices = nullptr;
    uint32_t* m_Triangles = nullptr;
};

struct ShapeDesc
{
    ShapeType type;
    Mat34 localPose;
    uint32_t shapeFlags = 0;
    uint16_t group = 0;
    uint16_t materialIndex = 0;
    void* userData = nullptr;
    CCDSkeleton* ccdSkeleton = nullptr;
    // Box: half extents; sphere and capsule: radius; capsule: height between the cap centres.
    Vec3 dimensions = {1.0f, 1.0f, 1.0f};
    float radius = 1.0f;
    float height = 1.0f;
    // Mesh: the triangle mesh; convex: the convex mesh. The shape holds a reference to it.
    TriangleMesh* triangleMesh = nullptr;
    ConvexMesh* convexMesh = nullptr;
    uint32_t meshFlags = 0; // kMeshSmoothSphereCollisions
    uint32_t capsuleFlags = 0;
    // Height field: the field (the shape holds a reference), the scales of its samples, the
    // material index's bits above the seven the samples carry, and the material of holes.
    HeightField* heightField = nullptr;
    float heightScale = 1.0f;
    float rowScale = 1.0f;
    float columnScale = 1.0f;
    uint16_t materialIndexHighBits = 0;
    uint16_t holeMaterial = 0;
    // Wheel: the radius above, the travel below the shape's origin along its -Y, the spring
    // towards the target position (0 the travel's bottom, 1 its top), the inverse wheel mass,
    // flags, tire functions and the driver's inputs.
    float suspensionTravel = 1.0f;
    SpringDesc suspension;
    float inverseWheelMass = 1.0f;
    uint32_t wheelFlags = 0;
    TireFunctionDesc longitudalTireForceFunction;
    TireFunctionDesc lateralTireForceFunction;
    float motorTorque = 0.0f;
    float brakeTorque = 0.0f;
    float steerAngle = 0.0f;

    explicit ShapeDesc(ShapeType shapeType);
    // Finite pose; group below 32; box half extents finite and not negative (zero allowed);
    // sphere and capsule radius, and capsule height, finite and positive; a mesh or convex
    // shape names its mesh; a height field names its field and has finite, non-zero scales.
    bool isValid() const;
};

class Actor;
class Scene;

class Shape
{
public:
    ShapeType getType() const { return m_Type; }
    Actor& getActor() const { return *m_Actor; }
    void* userData = nullptr;

    void setGroup(uint16_t group);
    uint16_t getGroup() const { return m_Group; }
    void setFlag(uint32_t flag, bool value);
    bool getFlag(uint32_t flag) const { return (m_Flags & flag) == flag; }
    uint32_t getFlags() const { return m_Flags; }
    void setMaterial(uint16_t index) { m_Material = index; }
    uint16_t getMaterial() const { return m_Material; }
    void setLocalPose(const Mat34& pose);
    Mat34 getLocalPose() const { return m_LocalPose; }
    void setGlobalPose(const Mat34& pose);
    Mat34 getGlobalPose() const;
    void getWorldBounds(Bounds3& bounds) const;
    void setCCDSkeleton(CCDSkeleton* skeleton) { m_Skeleton = skeleton; }
    CCDSkeleton* getCCDSkeleton() const { return m_Skeleton; }

    // Box.
    void setDimensions(const Vec3& halfExtents);
    Vec3 getDimensions() const { return m_Dimensions; }
    // Sphere and capsule.
    void setRadius(float radius);
    float getRadius() const { return m_Radius; }
    // Capsule.
    void setHeight(float height);
    float getHeight() const { return m_Height; }
    // Mesh and convex shapes (null for the other types).
    TriangleMesh* getTriangleMesh() const { return m_TriangleMesh; }
    ConvexMesh* getConvexMesh() const { return m_ConvexMesh; }
    uint32_t getMeshFlags() const { return m_MeshFlags; }
    uint32_t getCapsuleFlags() const { return m_CapsuleFlags; }
    struct HeightFieldParams
    {
        HeightField* field = nullptr;
        float heightScale = 1.0f, rowScale = 1.0f, columnScale = 1.0f;
        uint16_t materialIndexHighBits = 0, holeMaterial = 0;
    };
    // Height fields (null and 1 for the other types).
    HeightField* getHeightField() const { return m_HeightField.field; }
    float getHeightScale() const { return m_HeightField.heightScale; }
    float getRowScale() const { return m_HeightField.rowScale; }
    float getColumnScale() const { return m_HeightField.columnScale; }
    uint16_t getMaterialIndexHighBits() const { return m_HeightField.materialIndexHighBits; }
    uint16_t getHoleMaterial() const { return m_HeightField.holeMaterial; }

    // Wheels (nothing on other shapes).
    void setSuspensionTravel(float travel);
    float getSuspensionTravel() const;
    void setSuspension(const SpringDesc& spring);
    SpringDesc getSuspension() const;
    void setInverseWheelMass(float inverseMass);
    float getInverseWheelMass() const;
    void setLongitudalTireForceFunction(const TireFunctionDesc& function);
    void setLateralTireForceFunction(const TireFunctionDesc& function);
    TireFunctionDesc getLongitudalTireForceFunction() const;
    TireFunctionDesc getLateralTireForceFunction() const;
    void setMotorTorque(float torque);
    void setBrakeTorque(float torque);
    void setSteerAngle(float angle);
    float getAxleSpeed() const;
    void setAxleSpeed(float speed);
    uint32_t getWheelFlags() const;
    bool getContact(WheelContactData& contact) const;

    // This shape's own ray test (not filtered by group or flags).
    struct RaycastHit;
    bool raycast(const Ray& ray, float maxDist, uint32_t hintFlags, RaycastHit& hit, bool firstHit) const;

private:
    friend class Scene;
    friend class Actor;
    friend struct SceneImpl;
    friend struct KitWheels;
    void UpdateWorld();
    void RebuildGeometry();

    ShapeType m_Type = kShapeBox;
    Actor* m_Actor = nullptr;
    uint32_t m_Flags = 0;
    uint16_t m_Group = 0;
    uint16_t m_Material = 0;
    Mat34 m_LocalPose;
    CCDSkeleton* m_Skeleton = nullptr;
    Vec3 m_Dimensions = {0, 0, 0};
    float m_Radius = 0.0f;
    float m_Height = 0.0f;
    TriangleMesh* m_TriangleMesh = nullptr;
    ConvexMesh* m_ConvexMesh = nullptr;
    uint32_t m_MeshFlags = 0;
    uint32_t m_CapsuleFlags = 0;
    HeightFieldParams m_HeightField;
    struct WheelState* m_Wheel = nullptr;
    void* m_Geometry = nullptr; // the Bullet shape
    void* m_Object = nullptr;   // the Bullet collision object
};

struct Shape::RaycastHit
{
    Shape* shape = nullptr;
    Vec3 worldImpact = {0, 0, 0};
    Vec3 worldNormal = {0, 0, 0};
    uint32_t faceID = 0;
    float distance = 0.0f;
    float u = 0.0f, v = 0.0f;
};
typedef Shape::RaycastHit RaycastHit;

// Body flags.
enum BodyFlag
{
    kBodyDisableGravity = 1,
    kBodyFrozenPosX = 2,
    kBodyFrozenPosY = 4,
    kBodyFrozenPosZ = 8,
    kBodyFrozenRotX = 16,
    kBodyFrozenRotY = 32,
    kBodyFrozenRotZ = 64,
    kBodyKinematic = 128,
    kBodyFrozenPos = 14,
    kBodyFrozenRot = 112,
};

// Force modes of addForce and its kin.
enum ForceMode
{
    kForceModeForce = 0,
    kForceModeImpulse = 1,
    kForceModeVelocityChange = 2,
    kForceModeSmoothImpulse = 3,
    kForceModeSmoothVelocityChange = 4,
    kForceModeAcceleration = 5,
};

struct BodyDesc
{
    Mat34 massLocalPose;          // the centre of mass in actor space (its translation is used)
    Vec3 massSpaceInertia = {0, 0, 0}; // all zero: computed from the shapes
    float mass = 0.0f;            // zero: computed from the shapes and the actor's density
    Vec3 linearVelocity = {0, 0, 0};
    Vec3 angularVelocity = {0, 0, 0};
    float wakeUpCounter = 0.4f;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    uint32_t flags = 0;
    int solverIterationCount = 4;

    BodyDesc() { massLocalPose.setIdentity(); }
    void setToDefault() { *this = BodyDesc(); }
    // Finite values, damping and mass not negative, an iteration count from 1 to 255.
    bool isValid() const;
};

struct ActorDesc
{
    Mat34 globalPose;
    const BodyDesc* body = nullptr; // null: a static actor
    float density = 0.0f;
    uint32_t flags = 0;
    uint16_t group = 0;
    void* userData = nullptr;
    ShapeDesc* const* shapes = nullptr;
    int shapeCount = 0;

    ActorDesc() { globalPose.setIdentity(); }
    bool isValid() const;
};

class Actor
{
public:
    void* userData = nullptr;
    Scene& getScene() const { return *m_Scene; }
    int getNbShapes() const { return m_ShapeCount; }
    Shape* const* getShapes() const { return m_Shapes; }
    bool isDynamic() const { return m_Body != nullptr; }
    void setGroup(uint16_t group) { m_Group = group; }
    uint16_t getGroup() const { return m_Group; }
    void setGlobalPose(const Mat34& pose);
    Mat34 getGlobalPose() const { return m_Pose; }
    Vec3 getGlobalPosition() const { return m_Pose.t; }
    Quat getGlobalOrientationQuat() const;
    void setGlobalPosition(const Vec3& position);
    void setGlobalOrientationQuat(const Quat& rotation);

    // A shape added to (or taken from) an existing actor; null (with an error) when invalid.
    Shape* createShape(const ShapeDesc& desc);
    void releaseShape(Shape& shape);

    // Kinematic bodies: the pose reached at the end of the next step, moving what they touch.
    void moveGlobalPose(const Mat34& pose);
    void moveGlobalPosition(const Vec3& position);
    void moveGlobalOrientationQuat(const Quat& rotation);

    // The body; each call on a static actor reports an error and does nothing (getters answer 0).
    void raiseBodyFlag(uint32_t flag) { setBodyFlags(m_BodyFlags | flag); }
    void clearBodyFlag(uint32_t flag) { setBodyFlags(m_BodyFlags & ~flag); }
    bool readBodyFlag(uint32_t flag) const { return (m_BodyFlags & flag) == flag; }
    uint32_t getBodyFlags() const { return m_BodyFlags; }
    void setMass(float mass);
    float getMass() const { return m_Mass; }
    void setMassSpaceInertiaTensor(const Vec3& inertia);
    Vec3 getMassSpaceInertiaTensor() const { return m_Inertia; }
    // The centre of mass in actor space.
    void setCMassOffsetLocalPosition(const Vec3& offset);
    Vec3 getCMassLocalPosition() const { return m_MassOffset; }
    // Mass, centre of mass and inertia from the shapes: the total mass when positive, else the
    // density times the shapes' volume.
    bool updateMassFromShapes(float density, float totalMass);
    void setLinearDamping(float damping);
    float getLinearDamping() const { return m_LinearDamping; }
    void setAngularDamping(float damping);
    float getAngularDamping() const { return m_AngularDamping; }
    void setLinearVelocity(const Vec3& velocity);
    Vec3 getLinearVelocity() const;
    void setAngularVelocity(const Vec3& velocity);
    Vec3 getAngularVelocity() const;
    void addForce(const Vec3& force, int mode = kForceModeForce, bool wakeup = true);
    void addLocalForce(const Vec3& force, int mode = kForceModeForce, bool wakeup = true);
    void addTorque(const Vec3& torque, int mode = kForceModeForce, bool wakeup = true);
    void addLocalTorque(const Vec3& torque, int mode = kForceModeForce, bool wakeup = true);
    bool isSleeping() const;
    void wakeUp(float wakeCounterValue = 0.4f);
    // The body's gravity again from the scene (or none with kBodyDisableGravity): a body that
    // slept through a change of the scene's gravity still has the old one.
    void refreshGravity();
    void putToSleep();
    float getWakeUpCounter() const;
    // Continuous collision for fast bodies: the motion per step beyond which it is used (0 off).
    void setCCDMotionThreshold(float threshold);
    float getCCDMotionThreshold() const { return m_CCDThreshold; }
    void setSolverIterationCount(int count);
    int getSolverIterationCount() const { return m_SolverIterations; }
    // Saves the body's settings and state (mass, inertia, damping, velocities, flags).
    bool saveBodyToDesc(BodyDesc& desc) const;

private:
    friend class Scene;
    friend class Shape;
    friend struct SceneImpl;
    friend struct JointImpl;
    friend struct KitWheels;
    bool RequireBody(const char* what) const;
    void setBodyFlags(uint32_t flags);
    void ApplyBodyFlags();
    void RebuildCompound();
    void PushPoseToBody(bool teleport);
    // The body's broadphase bounds lag its pose (set by PushPoseToBody) until the scene next
    // steps or answers a query.
    bool m_BoundsStale = false;
    void PullPoseFromBody();
    void ApplyForce(const Vec3& force, int mode, bool wakeup, bool torque);

    Scene* m_Scene = nullptr;
    Mat34 m_Pose;
    uint16_t m_Group = 0;
    Shape** m_Shapes = nullptr;
    int m_ShapeCount = 0;
    // The body (a btRigidBody over a btCompoundShape of the shapes), null for a static actor.
    void* m_Body = nullptr;
    void* m_Compound = nullptr;
    uint32_t m_BodyFlags = 0;
    float m_Mass = 0.0f;
    Vec3 m_Inertia = {1, 1, 1};
    Vec3 m_MassOffset = {0, 0, 0};
    float m_LinearDamping = 0.0f;
    float m_AngularDamping = 0.05f;
    float m_CCDThreshold = 0.0f;
    int m_SolverIterations = 4;
};

// Receives each hit of raycastAllShapes; answer false to stop.
class UserRaycastReport
{
public:
    virtual ~UserRaycastReport() {}
    virtual bool onHit(const RaycastHit& hit) = 0;
};

// Hint flags of the ray queries.
enum RaycastBit
{
    kRaycastShape = 1,
    kRaycastImpact = 2,
    kRaycastNormal = 4,
    kRaycastFaceIndex = 8,
    kRaycastDistance = 16,
    kRaycastUV = 32,
    kRaycastAll = 0xFFFFFFFF,
};

// Contact events of an actor pair (as the actor groups' pair flags select them).
enum ContactPairFlag
{
    kNotifyOnStartTouch = 2,
    kNotifyOnEndTouch = 4,
    kNotifyOnTouch = 8,
};

// Trigger statuses (the same bits as the trigger shape flags that ask for them).
enum TriggerStatus
{
    kTriggerOnEnter = 1,
    kTriggerOnLeave = 2,
    kTriggerOnStay = 4,
};

// One point of a pair's contact: the two shapes (in the pair's actor order), the point and the
// normal of its patch, pointing from the second actor's shape towards the first's.
struct ContactReportPoint
{
    Shape* shapes[2];
    Vec3 point;
    Vec3 normal;
};

struct ContactPair
{
    Actor* actors[2];
    Vec3 sumNormalForce;
    Vec3 sumFrictionForce;
    const ContactReportPoint* points; // none for an ended touch
    int pointCount;
};

// Called from fetchResults, after the step, once per reported pair.
class UserContactReport
{
public:
    virtual ~UserContactReport() {}
    virtual void onContactNotify(ContactPair& pair, uint32_t events) = 0;
};

class UserTriggerReport
{
public:
    virtual ~UserTriggerReport() {}
    virtual void onTrigger(Shape& triggerShape, Shape& otherShape, int status) = 0;
};

struct SceneDesc
{
    float maxTimestep = 1.0f / 60.0f;
    int maxIter = 8;
    int timeStepMethod = 0; // 0 fixed, 1 variable
    Vec3 gravity = {0, 0, 0};
    uint32_t flags = 68;
    bool isValid() const;
};

struct SceneImpl;

class Scene
{
public:
    void setGravity(const Vec3& gravity);
    Vec3 getGravity() const { return m_Gravity; }
    void setTiming(float maxTimestep, int maxIter, int method);
    void getTiming(float& maxTimestep, int& maxIter, int& method) const;

    // Null (with an error) when the description is invalid.
    Material* createMaterial(const MaterialDesc& desc);
    void releaseMaterial(Material& material);
    // Index 0 always exists (the default material); null for an unused index.
    Material* getMaterialFromIndex(uint16_t index) const;
    int getNbMaterials() const;

    void setGroupCollisionFlag(uint16_t group1, uint16_t group2, bool enable);
    bool getGroupCollisionFlag(uint16_t group1, uint16_t group2) const;
    void setActorGroupPairFlags(uint16_t group1, uint16_t group2, uint32_t flags);
    uint32_t getActorGroupPairFlags(uint16_t group1, uint16_t group2) const;

    // Null (with an error) when the description or one of its shapes is invalid.
    Actor* createActor(const ActorDesc& desc);
    void releaseActor(Actor& actor);
    int getNbActors() const;
    int getNbStaticShapes() const;
    int getNbDynamicShapes() const;
    // Joints (Joints.h): null (with an error) when the description is invalid.
    Joint* createJoint(const RevoluteJointDesc& desc);
    Joint* createJoint(const DistanceJointDesc& desc);
    Joint* createJoint(const D6JointDesc& desc);
    void releaseJoint(Joint& joint);
    int getNbJoints() const;
    // Cloth (Cloth.h): null (with an error) when the description is invalid. A cloth holds its
    // mesh until it is released.
    Cloth* createCloth(const ClothDesc& desc);
    void releaseCloth(Cloth& cloth);
    int getNbCloths() const;
    Cloth** getCloths() const;
    KitClothSet*& clothSet() { return m_Cloths; }
    // Told of broken joints from fetchResults.
    void setUserNotify(UserNotify* notify);
    UserNotify* getUserNotify() const;
    // Kit-internal: the scene's joints (Joints.cpp), and a count of the changes of its bodies'
    // centres of mass (the joints' frames in the bodies follow them).
    KitJointSet*& jointSet() { return m_Joints; }
    uint32_t getMassOffsetChanges() const { return m_MassOffsetChanges; }
    void noteMassOffsetChange() { ++m_MassOffsetChanges; }

    // One step of exactly elapsedTime (no substeps); fetchResults ends it. A zero time only
    // refreshes the contacts. Returns false when no step was pending.
    void simulate(float elapsedTime);
    bool fetchResults();
    // Touches start, persist and end per actor pair, triggers enter, stay and leave per shape
    // pair; found over Bullet's contact manifolds after each step. A pair that meets and parts
    // again within one step starts and ends touching in that step.
    void setUserContactReport(UserContactReport* report);
    void setUserTriggerReport(UserTriggerReport* report);

    // The closest shape of the groups in the mask along the ray within maxDist; shapes with
    // raycasting disabled are not seen. A maxDist beyond the world's extent is fine.
    Shape* raycastClosestShape(const Ray& ray, ShapesType type, RaycastHit& hit, uint32_t groups, float maxDist,
                               uint32_t hintFlags) const;
    // Every such shape, in the order the broad phase meets them; returns how many were reported.
    int raycastAllShapes(const Ray& ray, UserRaycastReport& report, ShapesType type, uint32_t groups, float maxDist,
                         uint32_t hintFlags) const;
    // The shapes whose world bounds overlap the box, at most capacity of them; returns the count.
    int overlapAABBShapes(const Bounds3& bounds, ShapesType type, int capacity, Shape** shapes, uint32_t groups) const;

    SceneImpl& impl() const { return *m_Impl; }
    // The Bullet world behind the scene (a btDiscreteDynamicsWorld), for measuring the kit
    // against Bullet's own queries and steps on the same world.
    void* getBackendWorld() const;
    // The kit shape behind one of that world's collision objects (a body's shape by its index
    // in the body's compound); null for anything else.
    static Shape* getShapeOfBackendObject(const void* collisionObject, int childIndex);

private:
    friend class PhysicsSDK;
    Vec3 m_Gravity = {0, 0, 0};
    KitJointSet* m_Joints = nullptr;
    KitClothSet* m_Cloths = nullptr;
    uint32_t m_MassOffsetChanges = 0;
    float m_MaxTimestep = 1.0f / 60.0f;
    int m_MaxIter = 8;
    int m_Method = 0;
    SceneImpl* m_Impl = nullptr;
};

struct SDKDesc
{
    uint32_t words[7] = {65536, 256, 2048, 0, 0x80000000u, 128, 0xFFFFFFFFu};
    bool isValid() const { return true; }
};

class PhysicsSDK
{
public:
    void setParameter(int parameter, float value);
    float getParameter(int parameter) const;

    Scene* createScene(const SceneDesc& desc);
    void releaseScene(Scene& scene);
    int getNbScenes() const { return m_SceneCount; }

    CCDSkeleton* createCCDSkeleton(const SimpleTriangleMesh& mesh);
    void releaseCCDSkeleton(CCDSkeleton& skeleton);
    int getNbCCDSkeletons() const { return m_SkeletonCount; }

    // Meshes from cooked streams (Cooking.h), read from the stream's current position; null
    // (with an error) when the stream is damaged or of another kind. A mesh released while
    // shapes still use it goes when the last of them does.
    TriangleMesh* createTriangleMesh(const Stream& stream);
    ConvexMesh* createConvexMesh(const Stream& stream);
    void releaseTriangleMesh(TriangleMesh& mesh);
    void releaseConvexMesh(ConvexMesh& mesh);
    // Meshes created and not yet released.
    int getNbTriangleMeshes() const { return m_TriangleMeshCount; }
    int getNbConvexMeshes() const { return m_ConvexMeshCount; }
    // Cloth meshes (Cloth.h) from cooked streams; a mesh released while cloths use it goes when
    // the last of them does.
    ClothMesh* createClothMesh(const Stream& stream);
    void releaseClothMesh(ClothMesh& mesh);
    int getNbClothMeshes() const { return m_ClothMeshCount; }

    ErrorStream* getErrorStream() const { return m_ErrorStream; }
    UserAllocator* getAllocator() const { return m_Allocator; }

    // Releases the SDK; its scenes must be released first.
    void release();

private:
    friend PhysicsSDK* CreatePhysicsSDK(uint32_t, UserAllocator*, ErrorStream*, const SDKDesc&, int*);
    float m_Parameters[kParamCount] = {};
    UserAllocator* m_Allocator = nullptr;
    ErrorStream* m_ErrorStream = nullptr;
    int m_SceneCount = 0;
    int m_SkeletonCount = 0;
    int m_TriangleMeshCount = 0;
    int m_ConvexMeshCount = 0;
    int m_ClothMeshCount = 0;
};

// The kit's version word.
constexpr uint32_t kSDKVersion = 0x02080300u;
// Null when the version is not this kit's; errorCode (optional) says why (0 on success).
PhysicsSDK* CreatePhysicsSDK(uint32_t version, UserAllocator* allocator, ErrorStream* errorStream, const SDKDesc& desc,
                             int* errorCode = nullptr);

// Kit-internal reporting (to the SDK's error stream, when one exists).
void ReportKitError(int code, const char* message, const char* file, int line);

// Kit-internal: the joints' part of a step (Joints.cpp), around Bullet's step of the scene, and
// of releasing an actor or a scene.
void KitJointsBeforeStep(Scene& scene, float step);
void KitJointsAfterStep(Scene& scene, float step);
void KitBreakJointsOfActor(Scene& scene, const Actor& actor);
void KitReleaseAllJoints(Scene& scene);
// Kit-internal: the wheels (Wheels.cpp): state made and freed with the shape, each wheel's
// suspension and tire forces before Bullet's step.
void KitMakeWheel(Shape& shape, const ShapeDesc& desc);
void KitFreeWheel(Shape& shape);
void KitStepWheel(Shape& shape, float step);
} // namespace physicskit
