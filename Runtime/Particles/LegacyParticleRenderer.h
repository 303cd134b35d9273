#pragma once
// ParticleRenderer (class 26, renderer type 5): draws the particles of the legacy emitter on its
// game object as one batch of quads built on the CPU in view space (billboards, stretched along
// the velocity, sorted back to front, or in a plane of the particles' space), limited in size
// against the view and textured from one tile of a sheet. Its bounds come from the emitter's
// shared info; it is renderable only while the emitter holds particles.
#include <cstddef>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Particles/LegacyParticleEmitter.h"

enum LegacyParticleRenderMode
{
    kLegacyBillboard = 0,
    kLegacyStretchedAhead = 1,
    kLegacySortedBillboard = 2,
    kLegacyStretched = 3,
    kLegacyHorizontalBillboard = 4,
    kLegacyVerticalBillboard = 5,
};

// One vertex of a legacy quad: view-space position, normal, colour and texture coordinate.
struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(LegacyParticleVertex) == 36, "a legacy particle vertex is 36 bytes");

// What one draw's quads need besides the particles.
struct LegacyQuadParams
{
    Matrix4x4f view = Matrix4x4f::identity; // the particles' space to view space
    int mode = kLegacyBillboard;
    Vector3f cameraVelocity = Vector3f(0, 0, 0); // in the particles' space
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    // The size limit: width at every depth (orthographic), else -z x width / farClip.
    bool orthographic = false;
    float limitWidth = 1e30f;
    float farClip = 1.0f;
    // The plane axes of modes 4 and 5, in the particles' space.
    Vector3f right = Vector3f(1, 0, 0);
    Vector3f up = Vector3f(0, 0, 1);
    // The tile table (u, v, width, height per tile); tileCount 0: the whole texture.
    const float* tiles = nullptr;
    int tileCount = 0;
    float cycles = 1.0f;
};

// The tile a particle shows: 0 .. tileCount - 1 as its energy runs out over `cycles` passes.
int LegacyTileFrame(float energy, float startEnergy, int tileCount, float cycles);
// Writes four vertices per particle into out, in array order.
void WriteLegacyParticleQuads(const LegacyQuadParams& params, const Particle* particles, size_t count, LegacyParticleVertex* out);
// Orders the particles by increasing view depth (farthest first) in place with an exchange sort
// that costs count - 1 comparisons on an array already in order; depths is scratch.
void SortLegacyParticlesByDepth(LegacyParticleArray& particles, const Matrix4x4f& view, DynamicArray<float>& depths);

class ParticleRenderer : public Renderer
{
    REGISTER_CLASS(ParticleRenderer, Renderer, kClassID_ParticleRenderer);
    DECLARE_OBJECT_SERIALIZE();
public:
    // The class's own fields (a shape's after its base's), without the Component part.
    template<class TransferFunction> void TransferFields(TransferFunction& transfer);
    // Above this many tiles the sheet is not animated (the table would be unbounded).
    static constexpr int kMaxUVTiles = 65536;

    ParticleRenderer(MemLabel label, ObjectCreationMode mode);
    ~ParticleRenderer() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void ResetFields() override;
    void UpdateTransformInfo() override;
    void UpdateSceneRegistration() override;
    void Render(int subsetIndex, const void* channels) override;

    // Puts the renderer on the list refreshed before culling (the emitter calls it each frame).
    void QueueSceneUpdate();
    void BuildUVTiles();
    void ExtendBoundsByStretch(const ParticleEmitter& emitter, MinMaxAABB& box) const;
    int GetTileCount() const { return m_TileCount; }
    const float* GetTiles() const { return m_Tiles.data(); }
    // The quad parameters of a draw through the view (particles' space to view space) for a
    // camera of the given size limit; the tile table and axes are the renderer's.
    LegacyQuadParams MakeQuadParams(const Matrix4x4f& view, const Vector3f& cameraVelocity, bool orthographic, float farPlaneWidth,
                                    float farClip, const Vector3f& cameraForward) const;

    float m_CameraVelocityScale;
    int m_StretchParticles;
    float m_LengthScale;
    float m_VelocityScale;
    float m_MaxParticleSize;
    int m_XTile;
    int m_YTile;
    float m_Cycles;

private:
    void SetDefaults();
    int m_TileCount;
    DynamicArray<float> m_Tiles;
};
