#pragma once
// The kit's package format (little endian): "KPKG", version 1, counts of inputs, nodes and
// outputs; each input: identifier, type, name length and name, four default floats, minimum,
// maximum; each node: kind, four references, eight parameters; each output: identifier, node,
// usage. A node refers to earlier nodes only, so a graph is acyclic by construction.
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kProceduralPackageVersion = 1;
constexpr uint32_t kProceduralPackageMaxItems = 1024;

enum ProceduralNodeKind : uint32_t
{
    kNodeUniform = 0,     // ref0: colour input (0: params 0-3)
    kNodeGradient = 1,    // horizontal, params 0-3 to 4-7; ref0, ref1: colour inputs overriding them
    kNodeChecker = 2,     // ref0, ref1: colour inputs (0: params 0-3, 4-7); ref2: cell pixels (0: 8)
    kNodeValueNoise = 3,  // ref0: lattice cells per side (0: 4); ref1: integer seed input (0: seed 0)
    kNodeBlend = 4,       // ref0, ref1: nodes; ref2: float input of the amount (0: params 0)
    kNodeImageInput = 5,  // ref0: image input
    kNodeHeightNormal = 6 // ref0: node of the height (red); params 0: strength
};
constexpr uint32_t kProceduralNodeKindCount = 7;

struct ProceduralPackageInput
{
    uint32_t id = 0;
    uint32_t type = 0;
    std::string name;
    float value[4] = {};
    float minimum = 0.0f;
    float maximum = 1.0f;
};

struct ProceduralPackageNode
{
    uint32_t kind = 0;
    uint32_t refs[4] = {};
    float params[8] = {};
};

struct ProceduralPackageOutput
{
    uint32_t id = 0;
    uint32_t node = 0;
    uint32_t usage = 0;
};

struct ProceduralPackage
{
    std::vector<ProceduralPackageInput> inputs;
    std::vector<ProceduralPackageNode> nodes;
    std::vector<ProceduralPackageOutput> outputs;

    const ProceduralPackageInput* FindInput(uint32_t id) const;
};

// False, with a reason, for anything but a whole, consistent package: unknown node kinds,
// forward or dangling references, references to inputs of the wrong type, duplicate or zero
// identifiers, and an "$outputsize" that is not an integer2 of logarithms 0 to 12.
bool ParseProceduralPackage(const void* data, size_t size, ProceduralPackage& out, std::string* error = nullptr);
std::vector<uint8_t> WriteProceduralPackage(const ProceduralPackage& package);

// The package the demo content uses: colour inputs "colorA" and "colorB" in a checker of
// 8-pixel cells (output 1, usage 0: diffuse) and a normal map from value noise seeded by
// "$randomseed" (output 2, usage 1: normal), sized by "$outputsize" (log2, 6 x 6 by default)
// and with a "$time" input.
ProceduralPackage MakeDemoProceduralPackage();
