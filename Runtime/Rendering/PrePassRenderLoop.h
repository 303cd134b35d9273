#pragma once
// Pieces of the deferred light pre-pass: the stencil tags the base pass writes, the per-layer
// stencil bits of layers that lights exclude, each light's stencil passes and the shape a light
// is drawn with.
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"

class Light;
struct ActiveLight;
struct RenderLoopRequest;
struct RenderQueueEntry;

// The parsed shader's per-path subshader slots count vertex-lit, lightmapped vertex-lit,
// forward and pre-pass, unlike the rendering path numbers.
enum
{
    kSubShaderSlotForward = 2,
    kSubShaderSlotPrePass = 3,
};

enum
{
    kPrePassStencilDrawn = 0x80,
    kPrePassStencilRealtimeOnly = 0x40,
    kPrePassStencilBeyondShadows = 0x20,
    kPrePassStencilLightVolume = 0x10,
    kLightLayerStencilMapSize = 34,
};

// [0] the layers some light excludes, [1 + layer] that layer's stencil bit (3, 2, 1, 0 for the
// first four such layers, -1 otherwise), [33] how many layers are excluded. Lights with a
// culling mask of 0 are ignored.
void BuildLightLayerStencilMap(const uint32_t* cullingMasks, int lightCount, int map[kLightLayerStencilMapSize]);
// The stencil bits of the layers the light's culling mask excludes.
int LightLayerStencilBits(uint32_t cullingMask, const int map[kLightLayerStencilMapSize]);

// The base pass tag of one renderer.
int PrePassBaseStencilTag(bool lightmapped, bool probeDistinction, bool intermediate, bool usesProbes, bool beyondShadowDistance);

struct PrePassLightPasses
{
    int count;
    int reference[2];
    int readMask[2];
};
// lightmapMode: 2 for area lights, the light's lightmapping mode when it is baked, else 0.
PrePassLightPasses CalculatePrePassLightPasses(int lightmapMode, bool dualLightmaps, int layerBits);
int GetPrePassLightmapMode(const Light& light);

enum PrePassLightShape
{
    kPrePassShapeQuad,
    kPrePassShapeIcosahedron,
    kPrePassShapeIcosphere,
    kPrePassShapePyramid,
};
PrePassLightShape ChoosePrePassLightShape(const ActiveLight& light);

// The order the pre-pass draws its opaque list in: sorting layer, sorting order, queue,
// lightmap, static batch (descending), material, nearest first.
bool ComparePrePassEntries(const RenderQueueEntry& a, const RenderQueueEntry& b);

// The OpenGL ES devices get the camera depth texture from the pre-pass itself (drawn on
// OpenGL ES 2.0, resolved from the target on 3.0), so the camera need not render one first.
bool PrePassSuppliesDepthTexture();

// Draws the opaque list of a light pre-pass camera: normals and stencil tags, one shape per
// light into the light buffer, then the objects again reading it. Entries whose shader has no
// pre-pass subshader are appended to leftovers for the forward loop.
void RenderPrePassLoop(const RenderLoopRequest& request, DynamicArray<RenderQueueEntry>& leftovers);

// Installs the loop as the rendering modules' pre-pass loop.
void InstallPrePassRenderLoop();
