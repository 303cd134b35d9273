/*
 * Packs hand-filled fixed-function states into keys, reads the packed fields back, then checks the
 * orderings that let keys share shaders. A state goes through BuildFixedFunctionKey, which writes
 * the key passed to it, and the expectations look at single fields or whole flag words. Within a
 * test the same state is changed step by step, so a later step still carries what earlier steps
 * set. The vertex and fragment orderings look at one half of the key each, while the program
 * ordering tells keys apart when either half differs.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include "Runtime/GfxDevice/FixedFunctionKey.h"
#include "tests/support/ConsoleCapture.h"

TEST(FixedFunctionKey, ResetAndTexGenFlags)
{
    TextureUnitState unit;
    // Zeroing the memory first means the non-zero defaults below have to come from
    // ResetTextureUnitState and not from a constructor.
    std::memset(&unit, 0, sizeof(unit));
    ResetTextureUnitState(unit);
    EXPECT_TRUE(unit.matrix.IsIdentity());
    EXPECT_EQ(-1.0f, unit.extra[3]);
    EXPECT_EQ(1000000.0f, unit.mipBias);
    EXPECT_EQ(-1, unit.textureName);
    EXPECT_EQ(0xFFFFFFFFu, unit.colorCombiner);
    EXPECT_EQ(0xFFFFFFFFu, unit.alphaCombiner);
    EXPECT_EQ(0, unit.dimension);
    EXPECT_EQ(-1, unit.texGen);
    EXPECT_TRUE(unit.identityMatrix);
    EXPECT_FALSE(unit.projected);

    // Modes 2 and 3 need the position, modes 1, 4 and 5 the normal; -1, 0 and the out-of-range 6
    // need neither.
    const struct { int mode; bool position, normal; } cases[] = {
        {-1, false, false}, {0, false, false}, {1, false, true}, {2, true, false},
        {3, true, false}, {4, false, true}, {5, false, true}, {6, false, false},
    };
    for (const auto& c : cases)
    {
        // One unit serves all the modes, so the call has to clear old flags as well as set new
        // ones: going from 3 to 4 drops the position flag and raises the normal flag.
        SetTexGenMode(unit, c.mode);
        EXPECT_EQ(c.mode, unit.texGen);
        EXPECT_EQ(c.position, unit.texGenUsesPosition) << c.mode;
        EXPECT_EQ(c.normal, unit.texGenUsesNormal) << c.mode;
    }
}

TEST(FixedFunctionKey, LightingFlagsAndUnits)
{
    FixedFunctionState state;
    FixedFunctionKey key;

    // Lighting on, no lights: count 0, every nibble 15, all directional.
    state.lightingEnabled = true;
    state.colorMaterial = 0;
    BuildFixedFunctionKey(state, -1, key);
    EXPECT_EQ(0, key.lightCount);
    EXPECT_EQ(0xFFFFFFFFu, key.lightTypes);
    EXPECT_EQ(kFFFlagLighting | kFFFlagAllLightsDirectional, key.flags);
    EXPECT_EQ(0, key.fogMode);
    EXPECT_EQ(0, key.unitCount);

    // Two lights, a spot among them; separate specular; emission from the vertex colour.
    state.lightCount = 2;
    state.lightTypes[0] = 1;
    state.lightTypes[1] = 0;
    state.separateSpecular = true;
    state.colorMaterial = 1;
    state.hasVertexColors = false;
    state.primitiveTopology = 5;
    BuildFixedFunctionKey(state, 2, key);
    // Light i takes nibble i: type 1 in nibble 0 and type 0 in nibble 1 make the low byte 0x01,
    // and the six unused nibbles stay 15.
    EXPECT_EQ(0xFFFFFF01u, key.lightTypes);
    // The word is compared as a whole, so the all-directional flag has to be gone now that light 1
    // has type 0.
    EXPECT_EQ(kFFFlagLighting | kFFFlagSeparateSpecular | kFFFlagColorMaterialEmission | kFFFlagNoVertexColors | kFFFlagPoints,
              key.flags);
    EXPECT_EQ(2, key.fogMode);
    state.colorMaterial = 2;
    BuildFixedFunctionKey(state, 0, key);
    EXPECT_TRUE(key.flags & kFFFlagColorMaterialAmbientDiffuse);

    // An unknown colour-material mode is an error and sets neither bit.
    {
        ConsoleCapture capture;
        state.colorMaterial = 7;
        BuildFixedFunctionKey(state, 0, key);
        EXPECT_TRUE(capture.Contains("Unsupported color material mode"));
        EXPECT_EQ(0, key.flags & (kFFFlagColorMaterialAmbientDiffuse | kFFFlagColorMaterialEmission));
    }

    // Lighting off: no lights, no lighting flags whatever the rest says.
    state.lightingEnabled = false;
    // Topology and vertex colours go back to neutral values so that the zero below speaks for the
    // lighting bits; two lights, separate specular and mode 7 are still set.
    state.primitiveTopology = 0;
    state.hasVertexColors = true;
    BuildFixedFunctionKey(state, 0, key);
    EXPECT_EQ(0, key.lightCount);
    EXPECT_EQ(0, key.flags);

    // Units: 12 bound gives 8; texgen 3 with an identity matrix is transformed; cube and projected bits.
    state.boundUnitCount = 12;
    SetTexGenMode(state.texUnits[0], 3);
    state.texUnits[1].dimension = 4;
    state.texUnits[1].identityMatrix = false;
    state.texUnits[1].projected = true;
    SetTexGenMode(state.texUnits[1], 0);
    state.texUnits[2].colorCombiner = 0x1234;
    state.texUnits[2].alphaCombiner = 0x5678;
    BuildFixedFunctionKey(state, 0, key);
    EXPECT_EQ(8, key.unitCount);
    EXPECT_EQ(0x2u, key.cubeUnits);
    // Two bits per unit, transformed then projected: unit 0 gives 0x1, unit 1 gives 0x4 for its
    // non-identity matrix and 0x8 for projection. The cube mask above has one bit per unit, 1 << 1
    // for unit 1.
    EXPECT_EQ(0x1u | 0x4u | 0x8u, key.texCoordFlags);
    EXPECT_EQ(3, key.texGenModes[0]);
    EXPECT_EQ(-1, key.texGenModes[2]);
    EXPECT_EQ(0x1234u, key.colorCombiners[2]);
    EXPECT_EQ(0x5678u, key.alphaCombiners[2]);

    // Unit entries at and above the count keep 0xFF bytes, texgen modes 0.
    state.boundUnitCount = 1;
    BuildFixedFunctionKey(state, 0, key);
    EXPECT_EQ(0xFFFFFFFFu, key.colorCombiners[1]);
    // The filler is 0 here, unlike the -1 that a bound unit without texgen stores.
    EXPECT_EQ(0, key.texGenModes[1]);
}

TEST(FixedFunctionKey, AlphaFunction)
{
    FixedFunctionState state;
    FixedFunctionKey key;
    for (int func = -1; func <= 8; func++)
    {
        state.alphaFunc = static_cast<int8_t>(func);
        BuildFixedFunctionKey(state, 0, key);
        // Functions -1, 0 and 8 fold to 0, so states without an effective test share a key;
        // passing true as the last argument drops the function too.
        EXPECT_EQ((func <= 0 || func == 8) ? 0 : func, key.alphaFunc) << func;
        BuildFixedFunctionKey(state, 0, key, true);
        EXPECT_EQ(0, key.alphaFunc) << func;
    }
}

TEST(FixedFunctionKey, HalvesShareShaders)
{
    FixedFunctionState state;
    state.boundUnitCount = 1;
    state.texUnits[0].colorCombiner = 7;
    state.texUnits[0].alphaCombiner = 9;
    SetTexGenMode(state.texUnits[0], 0);
    state.lightingEnabled = true;
    state.colorMaterial = 0;

    FixedFunctionKey base, alpha, specular;
    BuildFixedFunctionKey(state, 0, base);
    state.alphaFunc = 5;
    BuildFixedFunctionKey(state, 0, alpha);
    // Back to no alpha test, so that specular differs from base by its lighting flag alone.
    state.alphaFunc = -1;
    state.separateSpecular = true;
    BuildFixedFunctionKey(state, 0, specular);

    std::map<FixedFunctionKey, int, FixedFunctionProgramKeyLess> programs;
    std::map<FixedFunctionKey, int, FixedFunctionVertexKeyLess> vertex;
    std::map<FixedFunctionKey, int, FixedFunctionFragmentKeyLess> fragment;
    // base goes in twice; emplace leaves an existing entry alone, so the sizes count distinct
    // keys.
    for (const FixedFunctionKey* k : {&base, &alpha, &specular, &base})
    {
        programs.emplace(*k, 0);
        vertex.emplace(*k, 0);
        fragment.emplace(*k, 0);
    }
    EXPECT_EQ(3u, programs.size());
    EXPECT_EQ(2u, vertex.size());   // the alpha key shares the base vertex shader
    EXPECT_EQ(2u, fragment.size()); // the specular key shares the base fragment shader
    EXPECT_TRUE(SameVertexHalf(base, alpha));
    EXPECT_FALSE(SameFragmentHalf(base, alpha));
    EXPECT_TRUE(SameFragmentHalf(base, specular));
    EXPECT_FALSE(SameVertexHalf(base, specular));

    // Signed fields order as signed, and entries above the unit count never count.
    FixedFunctionKey a = base, b = base;
    // Compared as raw bytes, -1 would be 255 and sort after 1, reversing the order.
    a.texGenModes[0] = -1;
    b.texGenModes[0] = 1;
    EXPECT_TRUE(FixedFunctionProgramKeyLess()(a, b));
    EXPECT_FALSE(FixedFunctionProgramKeyLess()(b, a));
    a = base;
    b = base;
    // The unit count is 1, so entry 5 is dead. Neither key is less than the other, which is how a
    // map decides that two keys are the same.
    b.colorCombiners[5] = 0;
    EXPECT_TRUE(SameVertexHalf(a, b));
    EXPECT_FALSE(FixedFunctionProgramKeyLess()(a, b) || FixedFunctionProgramKeyLess()(b, a));
}
