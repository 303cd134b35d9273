#pragma once
// The fixed-function request of a draw without shader programs: the state record the GL
// devices keep, and the flat key it is condensed into before each draw. Keys select generated
// programs and shaders from ordered maps, so the three orderings below are the maps' "less".
// Nothing here calls a graphics API; the Metal device fills a key of the same shape itself.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"

enum
{
    kFixedFunctionKeyUnits = 8,      // texture units a key can describe
    kFixedFunctionMaxLights = 8,     // light-type slots of the state record
    kFixedFunctionStateUnits = 16,   // texture-unit records a state record holds
};

// Texgen modes of a texture unit.
enum FixedFunctionTexGen
{
    kTexGenNone = 0,
    kTexGenSphereMap = 1,
    kTexGenObject = 2,
    kTexGenEyeLinear = 3,
    kTexGenCubeReflect = 4,
    kTexGenCubeNormal = 5,
};

// Bits of FixedFunctionKey::flags.
enum FixedFunctionKeyFlags
{
    kFFFlagLighting = 1 << 0,
    kFFFlagSeparateSpecular = 1 << 1,
    kFFFlagAllLightsDirectional = 1 << 2,
    kFFFlagPoints = 1 << 3,
    kFFFlagNoVertexColors = 1 << 4,
    kFFFlagColorMaterialAmbientDiffuse = 1 << 5,
    kFFFlagColorMaterialEmission = 1 << 6,
    kFFFlagNormalsPresent = 1 << 8, // filled by the Metal device only
};

struct TextureUnitState
{
    Matrix4x4f matrix;
    float extra[4];        // reset to -1; the fixed-function path does not read them
    float mipBias;
    int textureName;       // GL texture name, -1 none
    uint32_t colorCombiner;
    uint32_t alphaCombiner;
    int dimension;         // 2 two-dimensional, 4 cube map
    int texGen;            // FixedFunctionTexGen, -1 unknown
    bool identityMatrix;
    bool projected;
    bool texGenUsesPosition;
    bool texGenUsesNormal;
};

void ResetTextureUnitState(TextureUnitState& unit);
// Stores the mode and derives which vertex inputs the texgen reads.
void SetTexGenMode(TextureUnitState& unit, int mode);

struct FixedFunctionState
{
    TextureUnitState texUnits[kFixedFunctionStateUnits];
    int boundUnitCount;               // one more than the highest unit bound since the reset
    int lightTypes[kFixedFunctionMaxLights]; // 0 spot, 1 directional, 2 point
    int lightCount;
    int primitiveTopology;            // 5: points
    int8_t colorMaterial;             // 0 none, 1 emission, 2 ambient and diffuse, -1 unset
    bool lightingEnabled;
    bool separateSpecular;
    bool hasVertexColors;
    int8_t alphaFunc;                 // CompareFunction, -1 unknown

    FixedFunctionState() { Reset(); }
    void Reset();
};

struct FixedFunctionKey
{
    uint32_t colorCombiners[kFixedFunctionKeyUnits];
    uint32_t alphaCombiners[kFixedFunctionKeyUnits];
    int32_t texGenModes[kFixedFunctionKeyUnits];
    uint32_t lightTypes;       // 4 bits a light; nibbles at and above the light count are 15
    uint32_t texCoordFlags;    // unit i: bit 2i transformed by the matrix, bit 2i+1 projected
    uint16_t flags;            // FixedFunctionKeyFlags
    uint8_t cubeUnits;         // bit i: unit i is a cube map
    uint8_t unitCount;
    uint8_t lightCount;
    int8_t fogMode;            // 0 none, 1 linear, 2 exp, 3 exp2
    int8_t alphaFunc;          // 0: no alpha test in the shader
};

// Condenses the state into a key. `alphaTestInAPI`: the GPU tests alpha itself (alpha-test
// extension), so the shader never does.
void BuildFixedFunctionKey(const FixedFunctionState& state, int fogMode, FixedFunctionKey& key, bool alphaTestInAPI = false);

// Whole key: the program map.
struct FixedFunctionProgramKeyLess
{
    bool operator()(const FixedFunctionKey& a, const FixedFunctionKey& b) const;
};
// The vertex half (everything but the alpha function): the vertex-shader map.
struct FixedFunctionVertexKeyLess
{
    bool operator()(const FixedFunctionKey& a, const FixedFunctionKey& b) const;
};
// The fragment half (units, fog and alpha function; no lighting): the fragment-shader map.
struct FixedFunctionFragmentKeyLess
{
    bool operator()(const FixedFunctionKey& a, const FixedFunctionKey& b) const;
};

bool SameVertexHalf(const FixedFunctionKey& a, const FixedFunctionKey& b);
bool SameFragmentHalf(const FixedFunctionKey& a, const FixedFunctionKey& b);
