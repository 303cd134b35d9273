#pragma once
// What light culling and shadow-caster culling ask the occlusion-culling kit when the camera's
// cull ran its occlusion query: lights whose light cannot reach anything the camera sees, and
// directional-light casters whose shadows cannot fall there, are dropped.
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/RendererScene.h"

struct SceneCullingParameters;

// One light sphere of the camera's visible lights.
struct OcclusionLightSphere
{
    Vector3f center;
    float radius;
};

// Keeps, in order, the visible lights the kit reports as reaching the camera's view: each
// light's box (centre +- radius) against the camera's occlusion visibility, then the kit's
// sphere query. `keep` gets one flag per sphere. Without occlusion for lights every light stays.
void OcclusionCullLights(const SceneCullingParameters& parameters, const OcclusionLightSphere* spheres, int count, DynamicArray<uint8_t>& keep);

// The shadow casters of a directional light through the kit: `parameters` is the camera's
// parameters copied and given the light's caster planes and direction (towards the light), its
// results pointer the camera's cull. Fills the five lists like FrustumCullRendererLists; when
// the kit cannot answer, frustum culls them instead.
void OcclusionCullShadowCasters(SceneCullingParameters& parameters, CullIndexList* lists);
