/*
 * Turns the particles of the emitter on the same game object into textured quads and draws them.
 * The emitter queues a scene update each frame; that update switches the renderer on or off by
 * whether particles exist, and the bounds are then rebuilt from the emitter's shared box. Render
 * gathers camera and transform into LegacyQuadParams, sorts if the mode asks for it, and has
 * WriteLegacyParticleQuads fill a dynamic vertex chunk in view space. The sort reorders the
 * emitter's own array, so indices into it do not survive a draw. The UV tile table depends on the
 * tile counts and must be rebuilt when they change.
 */
#include "Runtime/Particles/LegacyParticleRenderer.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS(ParticleRenderer)
KYREL_REGISTER_BUILT_CLASS(ParticleRenderer)

namespace meshRendererDetail
{
void ApplyRendererProperties(const MaterialPropertyBlock* block);
}

namespace
{
// Half the diagonal of a unit square: a quad of size s reaches at most 0.7071 s from its centre,
// however it is turned.
const float kHalfDiagonal = 0.70710677f;
// These are the channels PutLegacyVertex fills. Render requests the chunk with this set and writes
// it as LegacyParticleVertex, so set and struct must change together.
const uint32_t kLegacyQuadChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

ParticleEmitter* EmitterOf(const GameObject* go)
{
    return go != nullptr ? static_cast<ParticleEmitter*>(go->FindComponentDerivedFrom(kClassID_ParticleEmitter)) : nullptr;
}

// The depths of the sorted draw, kept across draws (main thread only).
DynamicArray<float>& LegacySortDepths()
{
    static DynamicArray<float> depths(kMemParticles);
    return depths;
}

inline void PutLegacyVertex(LegacyParticleVertex& v, float x, float y, float z, ColorRGBA32 color, float u, float t)
{
    v.position = Vector3f(x, y, z);
    v.normal = Vector3f(0, 0, 1);
    v.color = color;
    v.uv = Vector2f(u, t);
}

inline void PutLegacyVertex(LegacyParticleVertex& v, const Vector3f& p, ColorRGBA32 color, float u, float t)
{
    PutLegacyVertex(v, p.x, p.y, p.z, color, u, t);
}
} // namespace

int LegacyTileFrame(float energy, float startEnergy, int tileCount, float cycles)
{
    if (tileCount <= 0)
        return 0;
    // A zeroed record (0 / 0) and any other NaN count as the end of life.
    float a = energy / startEnergy;
    a = a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f;
    // The pass count is clamped before its int conversion.
    float passes = float(tileCount) * cycles;
    passes = passes > 0.0f ? std::min(passes, 2147483520.0f) : 0.0f;
    // With 8 tiles, 2 cycles and a quarter of the life left, 16 * 0.75 = 12, and 12 % 8 selects
    // tile 4. At the end of life 16 % 8 wraps back to tile 0.
    const int64_t frame = int64_t(float(int32_t(passes)) * (1.0f - a));
    return int(frame % tileCount);
}

// Writes four vertices per particle, in view space, so out needs room for 4 * count. An unturned
// billboard runs top left, top right, bottom right, bottom left, with the texture's v highest at
// the top.
void WriteLegacyParticleQuads(const LegacyQuadParams& params, const Particle* particles, size_t count, LegacyParticleVertex* out)
{
    const Matrix4x4f& V = params.view;
    const int mode = params.mode;
    // The size limit at depth z: width (orthographic) or -z x width / far.
    const float limitScale = params.orthographic ? 0.0f : -params.limitWidth / params.farClip;
    const float limitWidth = params.limitWidth;
    const bool ortho = params.orthographic;
    // The camera looks down negative z, so in perspective the limit grows with distance: a limit
    // width of 25 at a far plane of 100 allows 2.5 at z = -10, and a particle of size 4 there gets
    // a half size of 1.25.
    auto half = [&](float z, float size) {
        const float limit = ortho ? limitWidth : z * limitScale;
        return (limit < size ? limit : size) * 0.5f;
    };
    // Stays set once a turned particle is met; until then billboards need no sine or cosine. Later
    // billboards with rotation 0 give a = b = h, so their corners are the same by either path.
    bool rotated = false;
    for (size_t i = 0; i < count; ++i)
    {
        const Particle& p = particles[i];
        LegacyParticleVertex* v = out + 4 * i;
        float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
        if (params.tileCount > 0)
        {
            const float* tile = params.tiles + 4 * LegacyTileFrame(p.energy, p.startEnergy, params.tileCount, params.cycles);
            u0 = tile[0];
            v0 = tile[1];
            u1 = tile[0] + tile[2];
            v1 = tile[1] + tile[3];
        }
        const Vector3f P = V.MultiplyPoint3(p.position);
        const ColorRGBA32 c = p.color;
        switch (mode)
        {
            case kLegacyBillboard:
            case kLegacySortedBillboard:
            {
                rotated = rotated || p.rotation != 0.0f;
                const float h = half(P.z, p.size);
                if (!rotated)
                {
                    PutLegacyVertex(v[0], P.x - h, P.y + h, P.z, c, u0, v1);
                    PutLegacyVertex(v[1], P.x + h, P.y + h, P.z, c, u1, v1);
                    PutLegacyVertex(v[2], P.x + h, P.y - h, P.z, c, u1, v0);
                    PutLegacyVertex(v[3], P.x - h, P.y - h, P.z, c, u0, v0);
                }
                else
                {
                    const float s = std::sin(p.rotation), k = std::cos(p.rotation);
                    // Corner offsets (-h, +h), (+h, +h), (+h, -h), (-h, -h), turned.
                    const float a = k * h + s * h, b = k * h - s * h;
                    // A positive rotation turns clockwise on screen: at 90 degrees a = h and b =
                    // -h, so the top left corner moves to the top right.
                    PutLegacyVertex(v[0], P.x - b, P.y + a, P.z, c, u0, v1);
                    PutLegacyVertex(v[1], P.x + a, P.y + b, P.z, c, u1, v1);
                    PutLegacyVertex(v[2], P.x + b, P.y - a, P.z, c, u1, v0);
                    PutLegacyVertex(v[3], P.x - a, P.y - b, P.z, c, u0, v0);
                }
                break;
            }
            case kLegacyStretchedAhead:
            case kLegacyStretched:
            {
                const Vector3f w = p.velocity - params.cameraVelocity * params.cameraVelocityScale;
                const float w2 = SqrMagnitude(w);
                // Scaling w by l gives a streak as long as speed * velocityScale + size *
                // lengthScale: speed 4, size 0.5 and scales 0 and 2 give l = 0.25 and a length of
                // 1. A near-zero speed gives no length, which also avoids dividing by zero.
                const float l = w2 > 1e-5f ? params.velocityScale + p.size * params.lengthScale / std::sqrt(w2) : 0.0f;
                const Vector3f H = P;
                const Vector3f T = V.MultiplyPoint3(mode == kLegacyStretchedAhead ? p.position + w * l : p.position - w * l);
                const float h = half(T.z, p.size);
                Vector3f q;
                if (mode == kLegacyStretchedAhead)
                {
                    // The width runs across the streak as seen on screen. When the streak has
                    // almost no extent there, x is taken as its direction so the division stays
                    // defined.
                    float ex = T.x - H.x, ey = T.y - H.y;
                    if (ex * ex + ey * ey < 1e-5f)
                        ex = 1.0f, ey = 0.0f;
                    const float e = std::sqrt(ex * ex + ey * ey);
                    q = Vector3f(-ey / e * h, ex / e * h, 0.0f);
                }
                else
                {
                    // The cross product of the particle's view position and the streak is at right
                    // angles to both, which sets the quad's width across the line of sight; a
                    // streak pointing straight at the eye gets no width.
                    const Vector3f D = H - T;
                    const float qx = H.y * D.z - H.z * D.y, qy = H.z * D.x - H.x * D.z;
                    const float length = std::sqrt(qx * qx + qy * qy);
                    q = length > 0.0f ? Vector3f(qx / length * h, qy / length * h, 0.0f) : Vector3f(0, 0, 0);
                }
                PutLegacyVertex(v[0], H + q, c, u0, v1);
                PutLegacyVertex(v[1], T + q, c, u1, v1);
                PutLegacyVertex(v[2], T - q, c, u1, v0);
                PutLegacyVertex(v[3], H - q, c, u0, v0);
                break;
            }
            case kLegacyHorizontalBillboard:
            case kLegacyVerticalBillboard:
            {
                rotated = rotated || p.rotation != 0.0f;
                Vector3f R = params.right, U = params.up;
                float z = P.z;
                if (rotated)
                {
                    const float s = std::sin(p.rotation), k = std::cos(p.rotation);
                    // The old right axis is kept because the line for U needs it after R has been
                    // replaced.
                    const Vector3f r0 = R;
                    R = r0 * k + U * s;
                    U = U * k - r0 * s;
                }
                else
                    z = P.z - kHalfDiagonal * p.size;
                const float h = half(z, p.size);
                const Vector3f Rh = R * h, Uh = U * h;
                // These quads lie along fixed axes of the particles' space, so each corner goes
                // through the view matrix, unlike the billboards, which are offset after it.
                PutLegacyVertex(v[0], V.MultiplyPoint3(p.position - Rh + Uh), c, u0, v1);
                PutLegacyVertex(v[1], V.MultiplyPoint3(p.position + Rh + Uh), c, u1, v1);
                PutLegacyVertex(v[2], V.MultiplyPoint3(p.position + Rh - Uh), c, u1, v0);
                PutLegacyVertex(v[3], V.MultiplyPoint3(p.position - Rh - Uh), c, u0, v0);
                break;
            }
            // Render draws 4 * n vertices whatever the mode, so each record must still be filled.
            default:
                // An unknown mode: a quad of no area.
                PutLegacyVertex(v[0], P, c, u0, v1);
                PutLegacyVertex(v[1], P, c, u1, v1);
                PutLegacyVertex(v[2], P, c, u1, v0);
                PutLegacyVertex(v[3], P, c, u0, v0);
                break;
        }
    }
}

// Orders the array from the farthest to the nearest, as view z is negative in front of the camera.
// Depths -5, -9, NaN, -2, -3 end up as -9, -5, NaN, -3, -2.
void SortLegacyParticlesByDepth(LegacyParticleArray& particles, const Matrix4x4f& view, DynamicArray<float>& depths)
{
    const size_t n = particles.size();
    if (depths.size() < n)
        depths.resize_uninitialized(n);
    // The third row of the view rotation is enough for depth; the translation adds the same amount
    // to each particle and cannot change the order.
    const float m2 = view.Get(2, 0), m6 = view.Get(2, 1), m10 = view.Get(2, 2);
    Particle* p = particles.data();
    float* d = depths.data();
    for (size_t i = 0; i < n; ++i)
        d[i] = m2 * p[i].position.x + m6 * p[i].position.y + m10 * p[i].position.z;
    // A stable sort by increasing depth. A depth that is not a number compares with nothing, so
    // its particle keeps its place and the runs between such particles sort on their own.
    std::vector<std::pair<float, uint32_t>> keyed;
    std::vector<Particle> moved;
    size_t start = 0;
    while (start < n)
    {
        size_t end = start;
        while (end < n && !std::isnan(d[end]))
            ++end;
        // The sort works in place on the live array, so an order that still holds from an earlier
        // draw costs just this scan.
        if (end - start > 1 && !std::is_sorted(d + start, d + end))
        {
            keyed.clear();
            for (size_t i = start; i < end; ++i)
                keyed.emplace_back(d[i], uint32_t(i));
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const std::pair<float, uint32_t>& a, const std::pair<float, uint32_t>& b) { return a.first < b.first; });
            // The whole run is copied out before the write-back, which would otherwise overwrite
            // records not yet read.
            moved.clear();
            for (const auto& key : keyed)
                moved.push_back(p[key.second]);
            for (size_t i = start; i < end; ++i)
            {
                d[i] = keyed[i - start].first;
                p[i] = moved[i - start];
            }
        }
        // end is either n or the index of a NaN, and the extra one steps over it.
        start = end + 1;
    }
}

// ---- The component ---------------------------------------------------------------------------

ParticleRenderer::ParticleRenderer(MemLabel label, ObjectCreationMode mode)
    : Renderer(kRendererParticle, label, mode), m_TileCount(0), m_Tiles(kMemParticles)
{
    SetDefaults();
}

ParticleRenderer::~ParticleRenderer()
{
    m_Tiles.clear_dealloc();
}

void ParticleRenderer::SetDefaults()
{
    m_CameraVelocityScale = 0.0f;
    m_StretchParticles = kLegacyBillboard;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_XTile = 1;
    m_YTile = 1;
    m_Cycles = 1.0f;
}

void ParticleRenderer::ResetFields()
{
    Super::ResetFields();
    SetDefaults();
}

void ParticleRenderer::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The tile table is not serialised, so it is rebuilt from the loaded tile counts.
    BuildUVTiles();
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    m_MaxParticleSize = m_MaxParticleSize > 0.0f ? m_MaxParticleSize : 0.0f;
    if (m_XTile < 2)
        m_XTile = 1;
    if (m_YTile < 2)
        m_YTile = 1;
    m_Cycles = m_Cycles > 0.0f ? m_Cycles : 0.0f;
}

template<class TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferFields(transfer);
}

template<class TransferFunction>
void ParticleRenderer::TransferFields(TransferFunction& transfer)
{
    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(m_StretchParticles, "m_StretchParticles", kMetaFlag800);
        transfer.Transfer(m_LengthScale, "m_LengthScale", kMetaFlag800);
        transfer.Transfer(m_VelocityScale, "m_VelocityScale");
        transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
        if constexpr (TransferFunction::kIsTypeTreeBuilder)
            transfer.BeginField("UV Animation", "UVAnimation", &m_XTile, 0);
        transfer.Transfer(m_XTile, "x Tile", kMetaFlag800);
        transfer.Transfer(m_YTile, "y Tile", kMetaFlag800);
        transfer.Transfer(m_Cycles, "cycles", kMetaFlag800);
        if constexpr (TransferFunction::kIsTypeTreeBuilder)
            transfer.EndField();
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleRenderer)
template void ParticleRenderer::TransferFields(BinaryReadTransfer&);
template void ParticleRenderer::TransferFields(BinaryWriteTransfer&);

void ParticleRenderer::BuildUVTiles()
{
    // The counts are divisors below, so zero and negative values are replaced here too, whether or
    // not CheckConsistency has run.
    if (m_XTile <= 0)
        m_XTile = 1;
    if (m_YTile <= 0)
        m_YTile = 1;
    m_Tiles.clear_dealloc();
    // Multiplied in 64 bits, because two large counts could overflow an int and slip under the
    // limit.
    const int64_t tiles = int64_t(m_XTile) * int64_t(m_YTile);
    m_TileCount = 0;
    if (tiles > kMaxUVTiles)
    {
        const GameObject* go = GetGameObject();
        ErrorStringObject(FormatString("ParticleRenderer '%s': too many UV tiles", go != nullptr ? go->GetName() : ""), GetInstanceID());
        return;
    }
    // One tile is the whole texture; a count of 0 makes the quad writer use 0 to 1 without a
    // table.
    if (tiles == 1)
        return;
    m_TileCount = int(tiles);
    m_Tiles.resize_uninitialized(size_t(m_TileCount) * 4);
    const float width = 1.0f / float(m_XTile), height = 1.0f / float(m_YTile);
    for (int i = 0; i < m_TileCount; ++i)
    {
        float* tile = &m_Tiles[size_t(i) * 4];
        // Rows count from the top while v grows upward: in a 4 by 2 sheet tile 5 is column 1 of
        // row 1, so x = 0.25 and y = 1 - 0.5 - 0.5 = 0.
        tile[0] = float(i % m_XTile) / float(m_XTile);
        tile[1] = 1.0f - height - float(i / m_XTile) / float(m_YTile);
        tile[2] = width;
        tile[3] = height;
    }
}

void ParticleRenderer::QueueSceneUpdate()
{
    SetPendingSceneUpdate(true);
}

void ParticleRenderer::UpdateSceneRegistration()
{
    if (ParticleEmitter* emitter = EmitterOf(GetGameObject()))
    {
        // An empty emitter has nothing to draw, so the renderer is switched off; with particles
        // the bounds are reported as changed, since the particles move between frames.
        const bool renderable = !emitter->GetParticles().empty();
        SetRenderable(renderable);
        if (renderable)
            BoundsChanged();
    }
    else
        SetPendingSceneUpdate(false);
    Super::UpdateSceneRegistration();
}

void ParticleRenderer::ExtendBoundsByStretch(const ParticleEmitter& emitter, MinMaxAABB& box) const
{
    for (const Particle& p : emitter.GetParticles())
    {
        const float v2 = SqrMagnitude(p.velocity);
        if (!(v2 > 1e-5f))
            continue;
        // The same length rule as in the quad writer, but without the camera's velocity, so the
        // box does not depend on a camera.
        const float l = m_VelocityScale + m_LengthScale * p.size / std::sqrt(v2);
        box.Encapsulate(p.position - p.velocity * l);
    }
}

void ParticleRenderer::UpdateTransformInfo()
{
    Transform* transform = GetRenderTransform();
    if (m_TransformDirty)
    {
        m_InverseScale = 1.0f;
        if (transform != nullptr)
            m_TransformType = transform->CalculateLocalToWorldMatrix(m_WorldMatrix);
        else
        {
            m_WorldMatrix.SetIdentity();
            m_TransformType = 0;
        }
    }
    if (!m_BoundsDirty)
        return;
    ParticleEmitter* emitter = EmitterOf(GetGameObject());
    if (emitter == nullptr)
    {
        m_LocalAABB = m_WorldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return;
    }
    const EmitterSharedInfo& info = emitter->GetSharedInfo();
    // A copy, so the stretch and the padding do not grow the emitter's shared box.
    MinMaxAABB box = info.aabb;
    if (m_StretchParticles == kLegacyStretched)
        ExtendBoundsByStretch(*emitter, box);
    // No particle has placed the box yet: it stays at the emitter.
    if (!box.IsValid())
        box = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    // The box holds particle centres, and a quad of size 2 can reach 1.414 beyond its centre.
    const float pad = info.maxEmitterParticleSize * kHalfDiagonal;
    box.m_Min -= Vector3f(pad, pad, pad);
    box.m_Max += Vector3f(pad, pad, pad);
    const AABB aabb = box.ToAABB();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    const Quaternionf rotation = transform != nullptr ? transform->GetRotation() : Quaternionf(0, 0, 0, 1);
    // The particles' own space decides which box is taken directly; the other is derived from
    // position and rotation without scale, as the particles' local space has none.
    if (info.useWorldSpace)
    {
        m_WorldAABB = aabb;
        m_LocalAABB = InverseTransformAABB(aabb, position, rotation);
    }
    else
    {
        m_LocalAABB = aabb;
        m_WorldAABB = TransformAABBByPositionRotation(aabb, position, rotation);
    }
}

LegacyQuadParams ParticleRenderer::MakeQuadParams(const Matrix4x4f& view, const Vector3f& cameraVelocity, bool orthographic, float farPlaneWidth,
                                                  float farClip, const Vector3f& cameraForward) const
{
    LegacyQuadParams params;
    params.view = view;
    params.mode = m_StretchParticles;
    params.cameraVelocity = cameraVelocity;
    params.cameraVelocityScale = m_CameraVelocityScale;
    params.velocityScale = m_VelocityScale;
    params.lengthScale = m_LengthScale;
    params.orthographic = orthographic;
    params.limitWidth = farPlaneWidth * m_MaxParticleSize;
    params.farClip = farClip;
    if (m_StretchParticles == kLegacyVerticalBillboard)
    {
        const Vector3f f = cameraForward;
        // Right is horizontal and at right angles to the view: forward (0, 0, 1) gives (1, 0, 0).
        // Looking straight up or down leaves it at zero, and the quads lose their area.
        const Vector3f r(f.z, 0.0f, -f.x);
        const float length = Magnitude(r);
        params.right = length > 1e-5f ? r / length : Vector3f(0, 0, 0);
        params.up = Vector3f(0, 1, 0);
    }
    else
    {
        // The x and z axes lay horizontal billboards flat; the quad writer does not read these two
        // in the remaining modes.
        params.right = Vector3f(1, 0, 0);
        params.up = Vector3f(0, 0, 1);
    }
    params.tiles = m_Tiles.data();
    params.tileCount = m_TileCount;
    params.cycles = m_Cycles;
    return params;
}

void ParticleRenderer::Render(int, const void* channels)
{
    ParticleEmitter* emitter = EmitterOf(GetGameObject());
    if (emitter == nullptr || emitter->GetParticles().empty() || channels == nullptr)
        return;
    CameraManager* cameras = GetCameraManagerPtr();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f saved = device.GetViewMatrix();
    const bool world = emitter->GetSharedInfo().useWorldSpace;
    const Transform* transform = GetGameObject()->GetTransform();
    const Transform* cameraTransform = camera->GetGameObject() != nullptr ? camera->GetGameObject()->GetTransform() : nullptr;
    Matrix3x3f cameraRotation = Matrix3x3f::identity;
    if (cameraTransform != nullptr)
        QuaternionToMatrix3x3(cameraTransform->GetRotation(), cameraRotation);
    Vector3f forward(cameraRotation.Get(0, 2), cameraRotation.Get(1, 2), cameraRotation.Get(2, 2));
    Matrix4x4f view = saved;
    Vector3f cameraVelocity = camera->GetVelocity();
    if (!world && transform != nullptr)
    {
        // For local particles the transform is folded into the view, and the camera's velocity and
        // direction are brought into the same space, because they are combined with raw particle
        // values.
        MultiplyMatrices4x4(saved, transform->GetLocalToWorldMatrixNoScale(), view);
        cameraVelocity = transform->InverseTransformDirection(cameraVelocity);
        forward = transform->InverseTransformDirection(forward);
    }
    const LegacyQuadParams params =
        MakeQuadParams(view, cameraVelocity, camera->GetOrthographic(), camera->GetFarPlaneWorldWidth(), camera->GetFar(), forward);

    LegacyParticleArray& particles = emitter->GetParticles();
    if (m_StretchParticles == kLegacySortedBillboard)
        SortLegacyParticlesByDepth(particles, view, LegacySortDepths());
    const uint32_t n = uint32_t(particles.size());
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    // On failure the device matrices are still untouched, so a plain return is enough.
    if (!vbo.GetChunk(kLegacyQuadChannels, 4 * n, 0, kDrawQuads, &vertices, nullptr) || vertices == nullptr)
        return;
    WriteLegacyParticleQuads(params, particles.data(), n, static_cast<LegacyParticleVertex*>(vertices));
    vbo.ReleaseChunk(4 * n, 0);
    // The vertices are already in view space, so view and world must be identity for the draw; the
    // saved view goes back afterwards for whatever is drawn next.
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    meshRendererDetail::ApplyRendererProperties(GetCustomProperties());
    vbo.DrawChunk(*static_cast<const ChannelAssigns*>(channels));
    device.SetViewMatrix(saved);
}
