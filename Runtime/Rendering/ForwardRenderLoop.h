#pragma once
// The forward render loop: per renderer one base pass (main light, vertex lights, spherical
// harmonics) and one additive pass per extra per-pixel light. Pass records are sorted, state
// is set only when it changes and consecutive compatible draws go to the batch renderer.
// Shadows stay off until the platform reports shadow support.
#include <cstdint>

struct RenderLoopRequest;

enum
{
    kForwardPassFirst = 1u << 24,
    kForwardPassMultiple = 1u << 25,
};

// A forward pass record's word (RenderLoopPasses.h): bits 0-7 pass index, 8-15 light mode, then
// the flags above.

bool IsPassUsableInForward(uint32_t availableOptions, uint32_t requiredOptions, int lightMode, bool lightmapped, bool rgbmCapable,
                           bool vertexLitMode, bool hasPixelLights);

void RenderForwardLoop(const RenderLoopRequest& request);

// Installs the loop as the rendering modules' forward loop.
void InstallForwardRenderLoop();
