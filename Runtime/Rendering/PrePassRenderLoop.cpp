#include "Runtime/Rendering/PrePassRenderLoop.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"

void BuildLightLayerStencilMap(const uint32_t* cullingMasks, int lightCount, int map[kLightLayerStencilMapSize])
{
    uint32_t all = ~0u;
    for (int i = 0; i < lightCount; i++)
        if (cullingMasks[i] != 0)
            all &= cullingMasks[i];
    const uint32_t excluded = ~all;
    map[0] = int(excluded);
    int count = 0;
    for (int layer = 0; layer < 32; layer++)
    {
        map[1 + layer] = -1;
        if ((excluded & (1u << layer)) == 0)
            continue;
        // Four stencil bits: the first four excluded layers get 3, 2, 1, 0.
        if (count < 4)
            map[1 + layer] = 3 - count;
        count++;
    }
    map[33] = count;
}

int LightLayerStencilBits(uint32_t cullingMask, const int map[kLightLayerStencilMapSize])
{
    int bits = 0;
    for (int layer = 0; layer < 32; layer++)
        if ((cullingMask & (1u << layer)) == 0 && map[1 + layer] >= 0)
            bits |= 1 << map[1 + layer];
    return bits;
}

int PrePassBaseStencilTag(bool lightmapped, bool probeDistinction, bool intermediate, bool usesProbes, bool beyondShadowDistance)
{
    int tag;
    if (lightmapped)
        tag = kPrePassStencilDrawn;
    else if (probeDistinction)
        tag = intermediate ? (kPrePassStencilDrawn | kPrePassStencilRealtimeOnly)
                           : (usesProbes ? kPrePassStencilDrawn : (kPrePassStencilDrawn | kPrePassStencilRealtimeOnly));
    else
        tag = kPrePassStencilDrawn | kPrePassStencilRealtimeOnly;
    return beyondShadowDistance ? (tag | kPrePassStencilBeyondShadows) : tag;
}

PrePassLightPasses CalculatePrePassLightPasses(int lightmapMode, bool dualLightmaps, int layerBits)
{
    PrePassLightPasses passes = {};
    if (lightmapMode == 0)
    {
        passes.count = 1;
        passes.reference[0] = 128;
        passes.readMask[0] = layerBits | 128;
    }
    else if (lightmapMode == 1 && !dualLightmaps)
    {
        passes.count = 1;
        passes.reference[0] = 64 + 128;
        passes.readMask[0] = layerBits | 192;
    }
    else
    {
        passes.count = 2;
        passes.reference[0] = 64 + 128;
        passes.readMask[0] = layerBits | 192;
        passes.reference[1] = 128;
        passes.readMask[1] = layerBits | 224;
    }
    return passes;
}

int GetPrePassLightmapMode(const Light& light)
{
    if (light.GetType() == kLightKindArea)
        return 2;
    return light.GetActuallyLightmapped() ? light.GetLightmappingMode() : 0;
}

PrePassLightShape ChoosePrePassLightShape(const ActiveLight& light)
{
    const bool asQuad = (light.touchesNearPlane && light.touchesFarPlane) || light.type == kLightKindDirectional;
    if (asQuad || (light.type != kLightKindPoint && light.type != kLightKindSpot))
        return kPrePassShapeQuad;
    if (light.type == kLightKindSpot)
        return kPrePassShapePyramid;
    return light.screenRect.height > 0.25f ? kPrePassShapeIcosphere : kPrePassShapeIcosahedron;
}
