#pragma once
// Generated Metal programs for draws without shader programs: the device's fixed-function
// state becomes a key, and each half of the key (vertex, fragment) selects a cached program
// generated and compiled on first use.
#include <string>
#include "Runtime/GfxDevice/FixedFunctionKey.h"

class GfxDeviceMetal;

enum
{
    kMetalFFVertexUniformSize = 1424,
    // Eight environment colours (one per unit the generator can name) and the alpha reference.
    kMetalFFFragmentUniformSize = 144,
};

// A combiner word unpacked: operation 0-9, three (source, operand) arguments and a scale.
struct MetalCombiner
{
    int operation = 0;
    int sources[3] = {0, 0, 0};
    int operands[3] = {0, 0, 0};
    int scale = 1;
};
MetalCombiner UnpackMetalCombiner(uint32_t word);

void BuildMetalFixedFunctionKey(const GfxDeviceMetal& device, const class ChannelAssigns& channels, FixedFunctionKey& key);
enum MetalFFSourcePart
{
    kMetalFFBoth = 0,
    kMetalFFVertexOnly = 1,
    kMetalFFFragmentOnly = 2,
};
std::string GenerateMetalFixedFunctionSource(const FixedFunctionKey& key, int part);

// Releases every generated program (device destruction); counts for tests.
void ClearMetalFixedFunctionPrograms();
int GetMetalFixedFunctionProgramCount(bool vertex);
