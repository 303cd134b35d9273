#pragma once
// Tags of subshaders and passes: every tag name and value is an identifier from one
// process-wide, case-insensitive table. Also the render-queue names and the light modes.
#include <cstdint>
#include <map>
#include "Runtime/Memory/STLAllocator.h"

// Tag name identifier to tag value identifier.
typedef std::map<int, int> ShaderTagMap;

// The identifier of a text (ASCII case ignored), interning it when new: identifiers are
// handed out from 0 in order of first use. The entry keeps the spelling it was first given.
int GetShaderTagID(const char* text);
// The text of an identifier, or "<unknown tag>".
EngineString GetShaderTagName(int id);
// Empties the table (shader system clean-up); identifiers start from 0 again.
void CleanupShaderTags();

// The fixed tag texts of the shader runtime, interned once each on first use.
int GetShaderTagQueueID();           // "QUEUE"
int GetShaderTagIgnoreProjectorID(); // "IGNOREPROJECTOR"
int GetShaderTagTrueID();            // "true"
int GetShaderTagLightModeID();       // "LIGHTMODE"
int GetShaderTagRequireOptionsID();  // "REQUIREOPTIONS"

enum RenderQueue
{
    kBackgroundRenderQueue = 1000,
    kGeometryRenderQueue = 2000,
    kAlphaTestRenderQueue = 2450,
    kTransparentRenderQueue = 3000,
    kOverlayRenderQueue = 4000,
};

// A queue text: a queue name (any case) alone or followed by a signed offset ("Geometry+1"
// 2001). True and the number when the text names a queue; false and the output untouched
// otherwise. A sum beyond 32 bits is clamped and reported as an error.
bool ParseRenderQueue(const char* text, int* queue);

enum LightMode
{
    kLightModeAlways = 0,
    kLightModeVertex,
    kLightModeVertexLM,
    kLightModeVertexLMRGBM,
    kLightModeForwardBase,
    kLightModeForwardAdd,
    kLightModePrePassBase,
    kLightModePrePassFinal,
    kLightModeShadowCaster,
    kLightModeShadowCollector,
    kLightModeCount
};

// Bit 0 of a pass's light-mode word: the pass asks for soft vegetation.
enum { kLightModeWordSoftVegetation = 1 };

// The light mode of a pass from its tags: without a "LightMode" tag, Vertex when the pass has
// fixed-function lighting on, else Always; an unknown value is reported and gives Always.
// The word is the mode shifted left by 16 with the soft-vegetation bit.
int ComputePassLightMode(const ShaderTagMap& tags, bool fixedFunctionLighting, uint32_t* lightModeWord);
