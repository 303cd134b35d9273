#pragma once
// Which lights light what: per camera the manager's lights become ActiveLights (dropped,
// classified, bounded and given a screen rectangle); per visible renderer the lights touching
// it are listed; per renderer and pass the forward loop picks one main light, per-pixel
// lights, up to four vertex lights and folds the rest into spherical harmonics, and the
// vertex-lit loop picks up to eight fixed-function lights.
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/DynamicArray.h"

class Light;
class GfxDevice;
struct BuiltinShaderParamValues;
struct CullResults;
struct SceneCullingParameters;
struct VisibleNode;

struct ActiveLight
{
    Light* light = nullptr;
    int32_t* shadowedLight = nullptr;
    bool shadowsVisible = false;
    bool onScreen = false;
    int lightmapMode = 0;
    uint32_t cullingMask = 0;
    bool touchesNearPlane = false;
    bool touchesFarPlane = false;
    AABB bounds;
    Rectf screenRect;
    bool hasCookie = false;
    int renderMode = 0;
    int type = 0;
    bool offScreen = false;
    float fade = 1.0f;
    // Taken from the light when the entry is made, so that ranking lights per object reads
    // only this record: importance (times 16 for a directional light with shadows), world
    // position and the falloff factor 25 / range^2.
    float baseImportance = 0.0f;
    Vector3f position;
    float attenuationFactor = 0.0f;
};

// What ranking and placing one light per renderer reads, copied from its ActiveLight once per
// camera: 32 bytes, loaded as two 4-float vectors or one 8-float vector, so the per-renderer
// choice never walks the full entries.
struct RankedLight
{
    float x, y, z;
    float attenuationFactor;
    float baseImportance;
    float renderModeBias;  // +1000 important, -1000 not important, else 0
    uint32_t flags;        // kRanked* bits
    uint32_t fallsOffMask; // all bits for spot and point lights, whose importance falls off with distance
};

enum
{
    kRankedDirectional = 1 << 0,
    kRankedCookie = 1 << 1,
    kRankedImportant = 1 << 2,
    kRankedNotImportant = 1 << 3,
    kRankedNotLightmapped = 1 << 4, // lightmap mode 0
    kRankedOffScreen = 1 << 5,
};

// A camera's surviving lights: the main directional light (when hasMainLight), the other
// directional lights, on-screen spot lights, on-screen point lights, off-screen spot lights,
// off-screen point lights.
struct ActiveLights
{
    DynamicArray<ActiveLight> lights;
    // One RankedLight per entry, made by FindActiveLights (BuildRankedLights after changing
    // entries by hand). Used only while it still matches the entries' array and count.
    DynamicArray<RankedLight> ranked;
    const ActiveLight* rankedFrom = nullptr;
    bool hasMainLight = false;
    uint64_t directionalCount = 0;
    uint64_t spotCount = 0;
    uint64_t pointCount = 0;
    uint64_t offScreenSpotCount = 0;
    uint64_t offScreenPointCount = 0;

    void Clear();
    bool HasRankedLights() const { return rankedFrom == lights.data() && ranked.size() == lights.size() && !lights.empty(); }
};

void BuildRankedLights(ActiveLights& lights);

enum
{
    kMaxForwardVertexLights = 4,
    kMaxVertexLights = 8,
    kSHCoefficientCount = 27,
};

// One renderer's forward lighting; the light pointers follow it in the block array.
struct ForwardLightsBlock
{
    float sh[kSHCoefficientCount];
    const ActiveLight* mainLight;
    int pixelLightCount;
    int vertexLightCount;
    float lastPixelLightFade;
    float lastVertexLightFade;

    const ActiveLight* const* GetLights() const { return reinterpret_cast<const ActiveLight* const*>(this + 1); }
};

struct LightImportance
{
    int index;
    float importance;
};

// What the camera tells light culling: view direction, position, near and far distances and
// the shadow distance (0: no shadows).
struct LightCullView
{
    Vector3f viewDirection;
    Vector3f position;
    float nearDistance = 0.3f;
    float farDistance = 1000.0f;
    float shadowDistance = 0.0f;
};

// The importance of a light: intensity x the luminance of its stored colour.
float GetLightImportance(const Light& light);

void FindActiveLights(const SceneCullingParameters& parameters, const LightCullView& view, ActiveLights& out);
void CullPerObjectLights(const ActiveLights& lights, const VisibleNode& node, int rendererType, uint32_t layerMask, bool excludeMixed,
                         bool dualLightmaps, DynamicArray<int32_t>& indices);
// Fills (index, importance) pairs for the indices and sorts them, highest first.
void SortLightsByImportance(DynamicArray<LightImportance>& scratch, const int32_t* indices, int count, const ActiveLights& lights,
                            const Vector3f& objectPosition);

struct ForwardLightsRequest
{
    const int32_t* indices = nullptr;
    int count = 0;
    const ActiveLights* lights = nullptr;
    const VisibleNode* node = nullptr;
    bool lightmapped = false;
    bool dualLightmaps = false;
    bool vertexLitOnly = false;
    int pixelLightLimit = 4;
    bool noAdditiveLights = false;
    ColorRGBA ambient;
};

// Appends one ForwardLightsBlock (with its light pointers) to the byte array; returns its offset.
size_t SelectForwardLights(const ForwardLightsRequest& request, DynamicArray<uint8_t>& blocks);
void SelectVertexLights(const int32_t* indices, int count, const ActiveLights& lights, const VisibleNode& node,
                        DynamicArray<uint8_t>& blocks);
void AddLightToSH(const VisibleNode& node, const Light& light, ForwardLightsBlock& block, float weight);
void SetSHConstants(const float sh[kSHCoefficientCount]);
void SetupForwardBaseLights(const ForwardLightsBlock& block);

// SetupForwardBaseLights as a loop over many draws sees it: neighbouring draws mostly have the
// same lights, and setting them again writes the same values. Keeps the lights last set and
// the values the set-up left (built-in vectors, the light matrix, the global keywords); a block
// with the same lights skips the set-up only while every one of those values is still in place.
// One per loop: the lights themselves must not change while it keeps them (Forget when anything
// else may have run, such as the camera's renderables).
class ForwardBaseLightsSetup
{
public:
    ForwardBaseLightsSetup() = default;
    // Not copied: unused entries point into the object's own copies.
    ForwardBaseLightsSetup(const ForwardBaseLightsSetup&) = delete;
    ForwardBaseLightsSetup& operator=(const ForwardBaseLightsSetup&) = delete;

    void Set(const ForwardLightsBlock& block);
    void Forget() { m_Kept = false; }

private:
    // The vectors (SH, vertex lights' positions and colours, main light), then the light matrix.
    enum { kKeptVectors = 7 + 4 + kMaxForwardVertexLights + 2, kMaxKeptValues = kKeptVectors + 4 };
    bool SameAsKept(const ForwardLightsBlock& block, const BuiltinShaderParamValues& params) const;
    void Keep(const ForwardLightsBlock& block, BuiltinShaderParamValues& params);

    bool m_Kept = false;
    const BuiltinShaderParamValues* m_Params = nullptr;
    const ActiveLight* m_MainLight = nullptr;
    int m_PixelLightCount = 0;
    int m_VertexLightCount = 0;
    float m_LastPixelLightFade = 0.0f;
    float m_LastVertexLightFade = 0.0f;
    float m_SH[kSHCoefficientCount] = {};
    const ActiveLight* m_VertexLights[kMaxForwardVertexLights] = {};
    uint64_t m_Keywords = 0;
    // Where each watched value lives and its copy; unused entries point at their own copy, so
    // the check is one straight pass over every entry.
    const Vector4f* m_Where[kMaxKeptValues] = {};
    bool m_KeptMatrix = false;
    Vector4f m_Values[kMaxKeptValues];
};

void SetupVertexLights(int count, const ActiveLight* const* lights);

namespace lightCullingDetail
{
// The light choice's short-list ranking from the camera's RankedLight table (at most eight
// lights), four lanes at a time and, where the SIMD level is avx2 (Runtime/Simd), eight; the
// choice takes one at each call. Importance and flags are written per list position, order
// (list positions) by rank; returns how many lights come before the first off-screen one, which
// is how many are ranked, and the union of their flags.
int RankUpToEightLights(const RankedLight* table, const int32_t* indices, int count, const Vector3f& at, float* importance,
                        uint32_t* flags, int32_t* order, uint32_t& anyFlags);
__attribute__((target("avx2"))) int RankUpToEightLightsWide(const RankedLight* table, const int32_t* indices, int count,
                                                            const Vector3f& at, float* importance, uint32_t* flags, int32_t* order,
                                                            uint32_t& anyFlags);
// The light choice compiled for the x86-64 baseline and for 256-bit integer vectors, whose blocks
// are the same to the bit; SelectForwardLights takes one by the SIMD level at each call.
size_t SelectForwardLightsBaseline(const ForwardLightsRequest& request, DynamicArray<uint8_t>& blocks);
__attribute__((target("avx2"))) size_t SelectForwardLightsWide(const ForwardLightsRequest& request, DynamicArray<uint8_t>& blocks);
} // namespace lightCullingDetail

// The camera cull's light step: active lights, then per-object light lists. Installed as the
// rendering modules' light-culling entry by the light class.
void CullLights(SceneCullingParameters& parameters, CullResults& results);
