#pragma once
// ParticleSystemRenderer (class 199, renderer type 8): draws the ParticleSystem on its game
// object as camera-facing quads (ParticleGeometry.h) through the device's dynamic vertex
// buffer, and keeps the bounds the particle update hands it, gathered from the system and its
// descendant systems without a renderer of their own.
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Meshes/Renderer.h"

class Mesh;
class ParticleSystem;
struct BatchInstanceData;
class ChannelAssigns;

class ParticleSystemRenderer : public Renderer
{
    REGISTER_CLASS(ParticleSystemRenderer, Renderer, kClassID_ParticleSystemRenderer);
    DECLARE_OBJECT_SERIALIZE();
public:
    enum { kMeshSlots = 4 };

    ParticleSystemRenderer(MemLabel label, ObjectCreationMode mode);
    ~ParticleSystemRenderer() override;

    void ResetFields() override;
    void CheckConsistency() override;
    void UpdateTransformInfo() override;
    void UpdateSceneRegistration() override;
    void UpdateLocalAABB() override {}
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    float GetSortingFudge() const override { return m_SortingFudge; }
    void Render(int subsetIndex, const void* channels) override;

    // The particle update's bounds, in the renderer's space; the scene is told they changed.
    void SetLocalBounds(const Vector3f& center, const Vector3f& extents);
    // Joins the bounds of `system` (and of its descendant systems without renderer) into box,
    // in this renderer's space; first: the system is this renderer's own.
    void GatherBounds(ParticleSystem& system, MinMaxAABB& box, bool first) const;
    // The batch draw of renderer type 8: each entry draws itself.
    static void RenderMultiple(const BatchInstanceData* instances, int count, const ChannelAssigns& channels);
    // The render mode, for the batcher (mesh mode does not batch).
    static int GetRenderModeOf(BaseRenderer* renderer);

    int m_RenderMode;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;
    float m_VelocityScale;
    float m_LengthScale;
    float m_SortingFudge;
    float m_NormalDirection;
    int m_SortMode;
    PPtr<Mesh> m_Mesh[kMeshSlots];

private:
    void SetDefaults();
};
