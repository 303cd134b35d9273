#pragma once
// The vertex-lit render loop: each renderer drawn with its shader's vertex-lit subshader and
// its "VERTEX", "VERTEXLM" or "VERTEXLMRGBM" passes (plus "ALWAYS"), lit by up to eight
// fixed-function lights. No shadows, no per-pixel lights. Pass records are sorted, state is set
// only when it changes and consecutive equal draws go to the batch renderer.
#include <cstdint>

struct RenderLoopRequest;
struct LightmapStateSource;

enum
{
    kVertexLitPassFirst = 1u << 16,
    kVertexLitPassMultiple = 1u << 17,
};

bool IsPassUsableInVertexLit(uint32_t availableOptions, uint32_t requiredOptions, int lightMode, bool lightmapped, bool rgbmCapable);

void RenderVertexLitLoop(const RenderLoopRequest& request);

// The scene's lightmaps as the vertex-lit loop reads them (empty until lightmap settings fill it).
LightmapStateSource& GetVertexLitLightmaps();

// Installs the loop as the rendering modules' vertex-lit loop.
void InstallVertexLitRenderLoop();
