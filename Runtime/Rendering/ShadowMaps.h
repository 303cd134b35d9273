#pragma once
// Shadow maps: per shadowed light and camera a temporary render texture holding the depth of
// the light's shadow casters, fitted to what the camera sees (one split for a directional
// light, one perspective view for a spot light, six cube faces for a point light), with the
// world-to-shadow matrices the receivers sample it through.
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Rendering/ShadowCulling.h"

class Material;
class RenderTexture;
struct ActiveLight;

struct ShadowSplitSetup
{
    int32_t splitCount = 1;
    float splitDistances[5] = {};
    float splitRatios[5] = {};
    // Centre and radius squared of each split's view slice (stable fit only).
    Vector4f splitSpheres[4];
    int32_t resolutionShift = 0;
};

// Sorts the records ascending by key (equal keys in no defined order).
void SortShadowCasterRecords(DynamicArray<ShadowCasterSortRecord>& records);

// The values the map size depends on; the light rectangle in fractions of the viewport.
struct ShadowMapSizeRequest
{
    int lightType = 1;
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    float lightRectWidth = 1.0f;
    float lightRectHeight = 1.0f;
    int resolutionShift = 0;
    float videoMemoryMB = 0.0f;
    int maxRenderTextureSize = 0;
    int maxCubeMapSize = 0;
};

int NextPowerOfTwo(int value);
// The map size before the memory budget.
int CalculateShadowMapSize(const ShadowMapSizeRequest& request);
// Halves width and height while the map would take 30 per cent or more of the video memory
// left; usedBytes is what the device reports in use. An unknown memory size (0) sets no budget.
void ApplyShadowMapMemoryBudget(int& width, int& height, int colorFormat, bool cube, float videoMemoryMB, int64_t usedBytes);
// The map format the light gets on this device.
int ChooseShadowMapFormat(int lightType);
// Point or bilinear filtering of the map.
int ChooseShadowMapFilter(int colorFormat, int shadowType);
// Inline: collection builds one key per caster.
inline uint64_t MakeShadowCasterSortKey(uint32_t materialStateKey, int meshSortingID, int transformType, int depthKey)
{
    return (uint64_t(materialStateKey) << 32) | (uint64_t(uint32_t(meshSortingID) & 0xFFFFu) << 16) | (uint64_t(transformType & 3) << 14) |
           uint64_t(depthKey & 0x3FFF);
}
inline int ShadowCasterDepthKey(float depth)
{
    depth = depth > 0.0f ? depth : 0.0f;
    return depth > 1.0f ? 16383 : (int(depth * 16383.0f) & 0x3FFF);
}

// The sort key's high half for a caster pass of the material: its state key (the property
// sheet built first).
uint32_t GetShadowCasterMaterialStateKey(Material& material);

void CalculateShadowSplitDistances(int splitCount, float distances[5], float ratios[5], float nearDistance, float farDistance);
// The fraction of the camera's depth range that directional shadows cover.
float CalculateShadowedFraction(const ShadowCullData& data, int shadowProjection, float fieldOfView);

void RenderShadowCasterPasses(int splitIndex, DynamicArray<ShadowCaster>& casters, const DynamicArray<ShadowCasterPass>& passes,
                              const ShadowCullData& data);

// Null when the light casts no shadows this frame. The caller gives the texture back to the
// temporary pool.
RenderTexture* RenderShadowMaps(ShadowCullData& data, ShadowSplitSetup& setup, const ActiveLight& light, const MinMaxAABB& receiverBounds,
                                Matrix4x4f outMatrices[4]);

class Camera;
class Light;
// What receivers read: "_World2Shadow", "_ShadowMapTexture", the fade values and the four
// sample offsets of the map's texels (and the light's position and range for a point light).
void SetupShadowReceiverConstants(const Camera& camera, const Light& light, RenderTexture* shadowMap, const Matrix4x4f& worldToShadow);
