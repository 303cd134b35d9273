/*
 * Condenses the mutable fixed-function state into a flat key and defines how such keys are
 * ordered. BuildFixedFunctionKey folds settings that need the same shader into the same values and
 * gives unused slots fixed contents, so that equal requests meet in the maps. The three orderings
 * share one helper: each names the scalar fields it cares about, and the units in use are compared
 * after those. The Same functions are built on the orderings, so they agree with the maps on which
 * keys are equivalent.
 */
#include "Runtime/GfxDevice/FixedFunctionKey.h"
#include <cstring>
#include <tuple>
#include "Runtime/Log/LogAssert.h"

// The matrix and identityMatrix have to change together: the key builder looks at the flag, not at
// the matrix. A texgen of -1 counts as no texgen there.
void ResetTextureUnitState(TextureUnitState& unit)
{
    unit.matrix.SetIdentity();
    for (float& f : unit.extra)
        f = -1.0f;
    unit.mipBias = 1000000.0f;
    unit.textureName = -1;
    unit.colorCombiner = 0xFFFFFFFFu;
    unit.alphaCombiner = 0xFFFFFFFFu;
    unit.dimension = 0;
    unit.texGen = -1;
    unit.identityMatrix = true;
    unit.projected = false;
    unit.texGenUsesPosition = false;
    unit.texGenUsesNormal = false;
}

// Change the mode through here, since writing texGen alone would leave the two input flags
// describing the old mode. Modes -1 and 0 clear both.
void SetTexGenMode(TextureUnitState& unit, int mode)
{
    unit.texGen = mode;
    unit.texGenUsesPosition = mode == kTexGenObject || mode == kTexGenEyeLinear;
    unit.texGenUsesNormal = mode == kTexGenSphereMap || mode == kTexGenCubeReflect || mode == kTexGenCubeNormal;
}

void FixedFunctionState::Reset()
{
    for (TextureUnitState& unit : texUnits)
        ResetTextureUnitState(unit);
    boundUnitCount = 0;
    for (int& type : lightTypes)
        type = 1;
    lightCount = 0;
    primitiveTopology = 0;
    colorMaterial = -1;
    lightingEnabled = false;
    separateSpecular = false;
    hasVertexColors = true;
    alphaFunc = -1;
}

void BuildFixedFunctionKey(const FixedFunctionState& state, int fogMode, FixedFunctionKey& key, bool alphaTestInAPI)
{
    // Presets what the code below leaves alone: combiners of unused units and light types without
    // lighting stay all ones, while the texgen modes are zeroed next.
    std::memset(&key, 0xFF, sizeof(key));
    std::memset(key.texGenModes, 0, sizeof(key.texGenModes));
    key.cubeUnits = 0;
    key.texCoordFlags = 0;

    uint16_t flags = state.lightingEnabled ? kFFFlagLighting : 0;
    if (state.lightingEnabled)
    {
        int count = state.lightCount;
        if (count < 0)
            count = 0;
        if (count > kFixedFunctionMaxLights)
            count = kFixedFunctionMaxLights;
        key.lightCount = static_cast<uint8_t>(count);
        uint32_t types = 0xFFFFFFFFu;
        // Stays true with no lights at all, so a lit key with a light count of 0 carries the
        // all-directional flag.
        bool allDirectional = true;
        for (int i = 0; i < count; i++)
        {
            uint32_t type = static_cast<uint32_t>(state.lightTypes[i]) & 0xF;
            // Replaces one nibble of the all-ones start value: a directional light (1) followed by
            // a point light (2) gives 0xFFFFFFF1, then 0xFFFFFF21.
            types = (types & ~(0xFu << (4 * i))) | (type << (4 * i));
            if (state.lightTypes[i] != 1)
                allDirectional = false;
        }
        key.lightTypes = types;
        if (allDirectional)
            flags |= kFFFlagAllLightsDirectional;
        if (state.separateSpecular)
            flags |= kFFFlagSeparateSpecular;
        // With lighting on, the mode has to be 0, 1 or 2 by now; another value, the reset value -1
        // included, is logged and sets no flag.
        if (state.colorMaterial == 1)
            flags |= kFFFlagColorMaterialEmission;
        else if (state.colorMaterial == 2)
            flags |= kFFFlagColorMaterialAmbientDiffuse;
        else if (state.colorMaterial != 0)
            ErrorString("Unsupported color material mode");
    }
    else
    {
        key.lightCount = 0;
        flags = 0;
    }

    if (!state.hasVertexColors)
        flags |= kFFFlagNoVertexColors;

    int units = state.boundUnitCount;
    if (units < 0)
        units = 0;
    // The state holds 16 units but the key describes 8; units beyond that do not reach the shader.
    if (units > kFixedFunctionKeyUnits)
        units = kFixedFunctionKeyUnits;
    key.unitCount = static_cast<uint8_t>(units);
    for (int i = 0; i < units; i++)
    {
        const TextureUnitState& unit = state.texUnits[i];
        if (unit.dimension == 4)
            key.cubeUnits |= static_cast<uint8_t>(1u << i);
        key.colorCombiners[i] = unit.colorCombiner;
        key.alphaCombiners[i] = unit.alphaCombiner;
        key.texGenModes[i] = unit.texGen;
        // A texgen above 0 counts as transformed even with an identity matrix, and the vertex
        // generator relies on that. Unit 1 transformed and projected sets bits 2 and 3, which is
        // 0xC.
        if (unit.texGen > 0 || !unit.identityMatrix)
            key.texCoordFlags |= 1u << (2 * i);
        if (unit.projected)
            key.texCoordFlags |= 1u << (2 * i + 1);
    }

    key.fogMode = static_cast<int8_t>(fogMode == -1 ? 0 : fogMode);

    int alpha = state.alphaFunc;
    // Functions that need no test in the shader all become 0, so such draws share one fragment
    // shader.
    if (alphaTestInAPI || alpha == -1 || alpha == 0 || alpha == 8)
        alpha = 0;
    key.alphaFunc = static_cast<int8_t>(alpha);

    if (state.primitiveTopology == 5)
        flags |= kFFFlagPoints;
    else
        flags &= ~kFFFlagPoints;
    key.flags = flags;
}

namespace
{
// -1 less, 1 greater, 0 equal: the per-unit triples below the (already equal) unit count.
int CompareFixedFunctionUnits(const FixedFunctionKey& a, const FixedFunctionKey& b)
{
    // Slots past the unit count take no part. One count is enough because each ordering has
    // compared unitCount before coming here.
    int units = a.unitCount < kFixedFunctionKeyUnits ? int(a.unitCount) : int(kFixedFunctionKeyUnits);
    for (int i = 0; i < units; i++)
    {
        if (a.texGenModes[i] != b.texGenModes[i])
            return a.texGenModes[i] < b.texGenModes[i] ? -1 : 1;
        if (a.colorCombiners[i] != b.colorCombiners[i])
            return a.colorCombiners[i] < b.colorCombiners[i] ? -1 : 1;
        if (a.alphaCombiners[i] != b.alphaCombiners[i])
            return a.alphaCombiners[i] < b.alphaCombiners[i] ? -1 : 1;
    }
    return 0;
}

// Orders by the fields `fields` picks, most significant first; keys equal there are ordered
// by their units.
template <typename Fields>
bool FixedFunctionKeyLessBy(const FixedFunctionKey& a, const FixedFunctionKey& b, Fields fields)
{
    // The tuples hold references into a and b, so the field pickers must take the key by
    // reference; a by-value parameter would leave them dangling.
    const auto fieldsA = fields(a);
    const auto fieldsB = fields(b);
    if (fieldsA != fieldsB)
        return fieldsA < fieldsB;
    return CompareFixedFunctionUnits(a, b) < 0;
}
} // namespace

bool FixedFunctionProgramKeyLess::operator()(const FixedFunctionKey& a, const FixedFunctionKey& b) const
{
    return FixedFunctionKeyLessBy(a, b, [](const FixedFunctionKey& k) {
        return std::tie(k.lightTypes, k.texCoordFlags, k.cubeUnits, k.unitCount, k.lightCount, k.fogMode, k.alphaFunc, k.flags);
    });
}

// The units still count here, combiners included, so two keys with different combiners are
// different vertex halves.
bool FixedFunctionVertexKeyLess::operator()(const FixedFunctionKey& a, const FixedFunctionKey& b) const
{
    return FixedFunctionKeyLessBy(a, b, [](const FixedFunctionKey& k) {
        return std::tie(k.lightTypes, k.texCoordFlags, k.cubeUnits, k.unitCount, k.lightCount, k.fogMode, k.flags);
    });
}

// Leaves out lights, flags and texture-coordinate flags: a lit and an unlit key with equal units,
// fog and alpha function find the same fragment shader.
bool FixedFunctionFragmentKeyLess::operator()(const FixedFunctionKey& a, const FixedFunctionKey& b) const
{
    return FixedFunctionKeyLessBy(a, b, [](const FixedFunctionKey& k) { return std::tie(k.cubeUnits, k.unitCount, k.fogMode, k.alphaFunc); });
}

// Neither key being less is the maps' own test for equivalence, so true means both keys reach the
// same vertex-shader entry.
bool SameVertexHalf(const FixedFunctionKey& a, const FixedFunctionKey& b)
{
    FixedFunctionVertexKeyLess less;
    return !less(a, b) && !less(b, a);
}

bool SameFragmentHalf(const FixedFunctionKey& a, const FixedFunctionKey& b)
{
    FixedFunctionFragmentKeyLess less;
    return !less(a, b) && !less(b, a);
}
