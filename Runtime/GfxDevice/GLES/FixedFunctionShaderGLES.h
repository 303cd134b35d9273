#pragma once
// GLSL ES sources that emulate the fixed-function pipeline for one key: the vertex shader
// (transform, per-vertex lighting, texgen, point size, fog) and the fragment shader (texture
// combiners, fog, alpha test). Level 200 writes GLSL ES 1.00, level 300 GLSL ES 3.00.
#include <string>
#include "Runtime/GfxDevice/FixedFunctionKey.h"

// Uniform buffers come from the GLES capabilities (on for OpenGL ES 3.0).
std::string GenerateFixedFunctionVertexShader(const FixedFunctionKey& key, int level);
std::string GenerateFixedFunctionFragmentShader(const FixedFunctionKey& key, int level);

// Texture combiner word fields.
struct DecodedTextureCombiner
{
    int source[3];
    int operand[3];
    int operation; // 0..9, other values unsupported
    int scale;
    bool threeArguments;
};
DecodedTextureCombiner DecodeTextureCombiner(uint32_t word);
