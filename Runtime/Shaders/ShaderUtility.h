#pragma once
// Small text helpers of the shader system.
#include "Runtime/Memory/STLAllocator.h"

// A copy with a-z turned into A-Z; every other byte unchanged.
EngineString ToUpperAscii(const char* text);

// The mesh channel a source name in a channel binding stands for, ASCII case ignored:
// "Vertex" 0, "Normal" 1, "Color" 2, "TexCoord" 3, "TexCoord1" 4, "Tangent" 5; -1 for
// any other name.
int GetShaderChannelFromName(const char* name);
