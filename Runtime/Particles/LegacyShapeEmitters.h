#pragma once
// The two concrete legacy emitters: EllipsoidParticleEmitter (class 15) scatters new particles
// through an ellipsoid shell round the emitter and can add velocity tangential to and away
// from its centre; MeshParticleEmitter (class 87) emits from a mesh's vertices, in order or at
// random, or from random points of its triangles, and can push particles along the normals.
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Particles/LegacyParticleEmitter.h"

class Mesh;

class EllipsoidParticleEmitter : public ParticleEmitter
{
    REGISTER_CLASS(EllipsoidParticleEmitter, ParticleEmitter, kClassID_EllipsoidParticleEmitter);
    DECLARE_OBJECT_SERIALIZE();
public:
    // The class's own fields (a shape's after its base's), without the Component part.
    template<class TransferFunction> void TransferFields(TransferFunction& transfer);
    EllipsoidParticleEmitter(MemLabel label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();
    // The shape's generator (seed 3).
    static Rand& GetShapeRand();

    void InitNewParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t first) override;
    void InitParticle(Particle& p, const Vector3f& velocity, const Matrix3x3f& rotation, float deltaTime);

    Vector3f m_Ellipsoid;
    float m_MinEmitterRange;
};

class MeshParticleEmitter : public ParticleEmitter
{
    REGISTER_CLASS(MeshParticleEmitter, ParticleEmitter, kClassID_MeshParticleEmitter);
    DECLARE_OBJECT_SERIALIZE();
public:
    // The class's own fields (a shape's after its base's), without the Component part.
    template<class TransferFunction> void TransferFields(TransferFunction& transfer);
    MeshParticleEmitter(MemLabel label, ObjectCreationMode mode);
    void ResetFields() override;

    static void InitializeClass();
    static void CleanupClass();
    // The shape's generator (seed 4).
    static Rand& GetShapeRand();

    void InitNewParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t first) override;
    void SetMesh(int meshInstanceID);
    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    int GetSystematicCounter() const { return m_VertexCounter; }

    bool m_InterpolateTriangles;
    bool m_Systematic;
    float m_MinNormalVelocity;
    float m_MaxNormalVelocity;

private:
    struct EmitSource;
    // Follows the mesh of the first MeshFilter of the game object, as the filter hands it on.
    void FollowMeshFilter();
    void InitAtPoint(Particle& p, const EmitSource& source, const Vector3f& point, const Vector3f& normal, float deltaTime);
    void InitParticleAtVertex(Particle& p, const EmitSource& source, uint32_t index, float deltaTime);
    // A point on the triangle of the three indices (barycentric weights drawn), its normal blended.
    void InitAtTriangle(Particle& p, const EmitSource& source, uint32_t a, uint32_t b, uint32_t c, float deltaTime);
    // Energy, then a random triangle of a triangle list of triangleCount triangles.
    void InitParticleOnTriangle(Particle& p, const EmitSource& source, uint32_t triangleCount, float deltaTime);
    // Energy, then a random triangle of a strip that is not a degenerate joint; a strip of joints
    // only starts the particle as without a mesh (fallback).
    void InitParticleOnStripTriangle(Particle& p, const EmitSource& source, const EmitSource& fallback, float deltaTime);
    // False when the strip holds no triangle of three distinct indices (one pass over it).
    bool PickStripTriangle(const EmitSource& source, uint32_t& k);

    PPtr<Mesh> m_Mesh;
    int m_VertexCounter;
};
