#pragma once
// Fog for translated Metal programs: source patches that add a fogged variant of a program's
// function. Each patch works on a copy and fails, leaving the text as it was, when an anchor it
// needs is missing.
#include <string>

bool PatchMetalVertexFog(std::string& source, int fogMode);
bool PatchMetalFragmentFog(std::string& source);
bool InsertMetalFogVarying(std::string& source, bool vertex);

enum
{
    kMetalFogBufferSize = 32768,
    kMetalFogEntrySize = 32,
};
