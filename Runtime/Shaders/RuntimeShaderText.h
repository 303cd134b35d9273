#pragma once
// The runtime shader as indented text, for the shader tool and its golden tests: subshaders
// with their LOD, queue and path flags, passes with their names, light modes, referenced
// properties and channel masks.
#include "Runtime/Memory/STLAllocator.h"

namespace Tintforge
{
class ParsedShader;
EngineString RuntimeShaderToText(const ParsedShader& shader);
} // namespace Tintforge
