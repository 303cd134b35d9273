#pragma once
// The kit's cloth, our own position-based solver. A cloth mesh is cooked into a stream
// (CookClothMesh, Cooking.h) and made by the SDK from it; a scene creates cloths over such a
// mesh and steps them inside its own fetchResults, after Bullet's step of the rigid bodies.
//
// Each particle's mass comes from the density and a third of the area of its triangles. A step
// integrates gravity and the external acceleration, then projects, per solver iteration, the
// stretching constraints (the mesh's edges) and the bending constraints (the far vertices of each
// pair of triangles sharing an edge) with stiffnesses in [0, 1], the pressure of a closed mesh,
// and the attachments; then come the skinned constraints (maximum distance from the constrain
// positions, collision spheres), self collision, and collision at the cloth's thickness against
// the scene's shapes found by Bullet's broad phase (pushing dynamic bodies back by the collision
// response coefficient). Edges stretched beyond the tear factor tear the cloth: a vertex is split
// into a spare one whose parent index names it. Results go to the caller's receive buffers
// (MeshData) after each step.
#include <cstdint>
#include "substitutes/physicskit/Cooking.h"
#include "substitutes/physicskit/PhysicsKit.h"

namespace physicskit
{
enum ClothFlag
{
    kClothPressure = 0x1,
    kClothStatic = 0x2,
    kClothDisableCollision = 0x4,
    kClothSelfCollision = 0x8,
    kClothGravity = 0x20,
    kClothBending = 0x40,
    kClothDamping = 0x100,
    kClothCollisionTwoway = 0x200,
    kClothTearable = 0x1000,
};

enum ClothAttachmentFlag
{
    kClothAttachmentTwoway = 1,
    kClothAttachmentTearable = 2,
};

enum MeshDataFlag
{
    kMeshData16BitIndices = 1,
};

// The buffers the kit writes a cloth's results into after each step; counts are written through
// the pointers. Indices are 16-bit (the only kind offered). Nothing beyond the maxima is written.
struct MeshData
{
    void* verticesPosBegin = nullptr;
    void* verticesNormalBegin = nullptr;
    int verticesPosByteStride = 12;
    int verticesNormalByteStride = 12;
    uint32_t maxVertices = 0;
    uint32_t* numVerticesPtr = nullptr;
    void* indicesBegin = nullptr;
    int indicesByteStride = 2;
    uint32_t maxIndices = 0;
    uint32_t* numIndicesPtr = nullptr;
    void* parentIndicesBegin = nullptr;
    int parentIndicesByteStride = 2;
    uint32_t maxParentIndices = 0;
    uint32_t* numParentIndicesPtr = nullptr;
    uint32_t flags = 0;
};

// Per-vertex limits of a skinned cloth, 16 bytes each.
struct ClothConstrainCoefficients
{
    float maxDistance;
    float maxDistanceBias;
    float collisionSphereRadius;
    float collisionSphereDistance;
};

class ClothMesh
{
public:
    int getNbVertices() const { return int(m_Data.points.size() / 3); }
    int getNbTriangles() const { return int(m_Data.triangles.size() / 3); }
    const float* getPoints() const { return m_Data.points.data(); }
    const uint16_t* getTriangles() const { return m_Data.triangles.data(); }
    uint32_t getFlags() const { return m_Data.flags; }
    int getReferenceCount() const { return m_References; }

private:
    friend class PhysicsSDK;
    friend struct ClothImpl;
    CookedMeshData m_Data;
    int m_References = 0;
    bool m_Released = false;
};

struct ClothDesc
{
    ClothMesh* clothMesh = nullptr;
    Mat34 globalPose;
    float thickness = 0.01f;
    float selfCollisionThickness = 0.01f;
    float density = 1.0f;
    float bendingStiffness = 1.0f;
    float stretchingStiffness = 1.0f;
    float dampingCoefficient = 0.5f;
    float friction = 0.5f;
    float pressure = 1.0f;
    float tearFactor = 1.5f;
    float collisionResponseCoefficient = 0.2f;
    float attachmentResponseCoefficient = 0.2f;
    float attachmentTearFactor = 1.5f;
    int solverIterations = 5;
    Vec3 externalAcceleration = {0, 0, 0};
    float wakeUpCounter = 0.4f;
    float sleepLinearVelocity = 0.15f;
    MeshData meshData;
    uint16_t collisionGroup = 0;
    uint32_t flags = kClothGravity;
    void* userData = nullptr;

    ClothDesc() { globalPose.setIdentity(); }
    void setToDefault() { *this = ClothDesc(); }
    // A mesh; thicknesses not negative and density positive; stiffnesses in [0, 1] (0 turns the
    // constraints off; nothing divides by a stiffness or a thickness); damping, friction and response coefficients in [0, 1]; pressure not negative;
    // tear factors at least 1; iterations from 1 to 255; finite values; a position buffer with room
    // for the mesh's vertices and an index buffer for its triangles.
    bool isValid() const;
};

struct ClothImpl;

class Cloth
{
public:
    void* userData = nullptr;

    Scene& getScene() const;
    ClothMesh* getClothMesh() const;
    int getNumberOfParticles() const;

    void setThickness(float thickness);
    float getThickness() const;
    void setSelfCollisionThickness(float thickness);
    float getSelfCollisionThickness() const;
    void setBendingStiffness(float stiffness);
    float getBendingStiffness() const;
    void setStretchingStiffness(float stiffness);
    float getStretchingStiffness() const;
    void setDampingCoefficient(float coefficient);
    float getDampingCoefficient() const;
    void setFriction(float friction);
    float getFriction() const;
    void setPressure(float pressure);
    float getPressure() const;
    void setTearFactor(float factor);
    float getTearFactor() const;
    void setAttachmentTearFactor(float factor);
    float getAttachmentTearFactor() const;
    void setCollisionResponseCoefficient(float coefficient);
    float getCollisionResponseCoefficient() const;
    void setAttachmentResponseCoefficient(float coefficient);
    float getAttachmentResponseCoefficient() const;
    float getDensity() const;
    void setSolverIterations(int iterations);
    int getSolverIterations() const;
    void setExternalAcceleration(const Vec3& acceleration);
    Vec3 getExternalAcceleration() const;
    void setGroup(uint16_t group);
    uint16_t getGroup() const;
    uint32_t getFlags() const;
    void setFlags(uint32_t flags);

    bool isSleeping() const;
    void putToSleep();
    void wakeUp(float wakeCounterValue = 0.4f);

    // Pins the vertices within the shape (or within the thickness of its surface) to it.
    void attachToShape(const Shape* shape, uint32_t attachmentFlags);
    void detachFromShape(const Shape* shape);
    int getNbAttachedVertices() const;

    // Skinned cloth: positions and normals the vertices are held to, per-vertex coefficients, and
    // the current positions set outright (velocities cleared). Each reads getNumberOfParticles
    // entries at the stride. New constrain positions wake the cloth.
    void setConstrainPositions(const void* positions, int byteStride);
    void setConstrainNormals(const void* normals, int byteStride);
    void setConstrainCoefficients(const ClothConstrainCoefficients* coefficients, int byteStride);
    void setPositions(const void* positions, int byteStride);
    // The current position of one particle.
    Vec3 getPosition(int particle) const;

    ClothImpl& impl() const { return *m_Impl; }

private:
    friend class Scene;
    friend struct ClothImpl;
    ClothImpl* m_Impl = nullptr;
};

// Kit-internal: the cloths of a scene, stepped after its rigid bodies and released with it.
void KitStepCloths(Scene& scene, float step);
void KitReleaseAllCloths(Scene& scene);
// Kit-internal: a shape about to go is forgotten by the attachments of the scene's cloths.
void KitDetachClothsFromShape(Scene& scene, const Shape& shape);
} // namespace physicskit
