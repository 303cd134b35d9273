// The vertex-layout cache and the fixed-function program generator.
#include "Runtime/GfxDevice/Metal/MetalFixedFunction.h"
#include "tests/Runtime/GfxDevice/Metal/MetalDeviceFixture.h"

namespace
{
ChannelInfo Channel(uint8_t stream, uint8_t offset, uint8_t format, uint8_t dimension)
{
    ChannelInfo c;
    c.stream = stream;
    c.offset = offset;
    c.format = format;
    c.dimension = dimension;
    return c;
}

bool Has(const std::string& text, const std::string& piece)
{
    // The match is exact, tabs, spaces and newlines included, so a change in the generator's
    // whitespace alone makes a positive check fail and lets a negative one pass.
    return text.find(piece) != std::string::npos;
}

// A combiner word: operation, argument 0 (source, operand), argument 1 (source, operand).
uint32_t Combiner(int operation, int source0, int operand0, int source1 = 0, int operand1 = 0)
{
    // Source and operand take two bits each: argument 1 in bits 0-3, the operation from bit 8,
    // argument 0 in bits 16-19, with bit 24 set throughout. Combiner(1, 1, 0) gives 0x01010100 and
    // Combiner(0, 3, 1) gives 0x01070000. Nothing is masked, so a source above 3 would spill into
    // the operand bits.
    return (1u << 24) | (uint32_t(source0) << 16) | (uint32_t(operand0) << 18) | (uint32_t(operation) << 8) | uint32_t(source1) |
           (uint32_t(operand1) << 2);
}
} // namespace

TEST_F(MetalDeviceTest, VertexLayoutsReadMissingChannelsFromTheConstantStream)
{
    // The normal channel's entry is left as constructed, which is how the cache is told that the
    // mesh does not supply it.
    ChannelInfo info[kShaderChannelCount];
    info[kShaderChannelVertex] = Channel(0, 0, 0, 3);
    info[kShaderChannelColor] = Channel(0, 12, 2, 1);
    info[kShaderChannelTexCoord0] = Channel(1, 0, 1, 1);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 1);
    channels.Bind(kShaderChannelColor, 2);
    channels.Bind(kShaderChannelNormal, 3);    // the mesh has no normals
    channels.Bind(kShaderChannelTexCoord0, 5); // half float of dimension 1
    MetalVertexLayoutCache& cache = device->GetVertexLayoutCache();
    // The strides are packed one byte per stream: 16 for stream 0 in the low byte, 8 for stream 1
    // in the next. Stream n is expected at buffer index n + 1, so the strides show up in layouts 1
    // and 2.
    const MetalVertexLayoutEntry* entry = cache.Get(channels, info, 16 | (8 << 8), 0, 0);
    ASSERT_NE(entry, nullptr);
    const mtl::VertexDescriptor& d = *entry->descriptor;
    EXPECT_TRUE(entry->usesConstantStream);
    EXPECT_EQ(d.attributes[0]->format, mtl::VertexFormatFloat3);
    EXPECT_EQ(d.attributes[1]->format, mtl::VertexFormatUChar4Normalized); // colour whatever its dimension
    EXPECT_EQ(d.attributes[2]->format, mtl::VertexFormatFloat4);
    EXPECT_EQ(d.attributes[2]->bufferIndex, 5u);
    EXPECT_EQ(d.attributes[3]->format, mtl::VertexFormatInvalid);
    EXPECT_EQ(d.layouts[5]->stepFunction, mtl::VertexStepFunctionConstant);
    EXPECT_EQ(d.layouts[1]->stride, 16u);
    EXPECT_EQ(d.layouts[2]->stride, 8u);
    // Another stride of stream 1 is another entry; the same key the same one.
    EXPECT_NE(cache.Get(channels, info, 16 | (12 << 8), 0, 0), entry);
    EXPECT_EQ(cache.Get(channels, info, 16 | (8 << 8), 0, 0), entry);
    // A unit whose texgen reads the position feeds the position into its coordinate input.
    const MetalVertexLayoutEntry* texgen = cache.Get(channels, info, 16 | (8 << 8), 1, 0);
    EXPECT_EQ(texgen->descriptor->attributes[3]->format, mtl::VertexFormatFloat3);
    EXPECT_EQ(texgen->descriptor->attributes[3]->offset, 0u);
    EXPECT_EQ(texgen->descriptor->attributes[3]->bufferIndex, 1u);
}

TEST_F(MetalDeviceTest, ImmediateLayoutOfPositionNormalColourAndFirstCoordinate)
{
    const MetalVertexLayoutEntry* entry = device->GetVertexLayoutCache().GetImmediate(0, 1 | 2 | 4 | 8, 0, 0);
    ASSERT_NE(entry, nullptr);
    // Running byte offsets of the interleaved vertex: three position floats end at 12, three
    // normal floats at 24 and the four-byte colour at 28, where the first coordinate starts.
    const uint32_t offsets[4] = {0, 12, 24, 28};
    for (int i = 0; i < 4; i++)
    {
        // An attribute that is not in the layout is a null pointer, so this has to stop the test
        // before the next line dereferences it.
        ASSERT_TRUE(entry->descriptor->attributes[i]);
        EXPECT_EQ(entry->descriptor->attributes[i]->offset, offsets[i]);
    }
    EXPECT_FALSE(entry->descriptor->attributes[4]);
    // The stride runs well past the first coordinate at byte 28, so it does not shrink to the
    // attributes that were asked for.
    EXPECT_EQ(entry->descriptor->layouts[1]->stride, 76u);
    EXPECT_FALSE(entry->usesConstantStream);
}

class MetalGeneratorTest : public MetalDeviceTest
{
protected:
    FixedFunctionKey BaseKey()
    {
        FixedFunctionKey key;
        // Clearing the whole key, padding included, gives a neutral start: no units, no fog, no
        // alpha test and no flags. A test then sets just the fields it is about.
        std::memset(&key, 0, sizeof(key));
        return key;
    }
};

// Builds the key from real device state and then generates from it, so both steps are covered. The
// mesh does have colours, but lighting reads the material instead, and the colour input must
// vanish from the vertex struct.
TEST_F(MetalGeneratorTest, LightingWithoutColourMaterialTakesColourFromTheMaterial)
{
    device->SetFFLighting(true, false, 0);
    // Switches off the lights from index 1 up, leaving light 0 as the single one. Being
    // directional, it also earns the all-directional flag checked below.
    device->DisableLights(1);
    GfxVertexLight light;
    light.type = kLightDirectional;
    device->SetLight(0, light);
    device->m_VertexColorPresent = true;
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 1);
    channels.Bind(kShaderChannelColor, 2);
    channels.Bind(kShaderChannelNormal, 3);
    FixedFunctionKey key;
    BuildMetalFixedFunctionKey(*device, channels, key);
    EXPECT_EQ(key.flags, kFFFlagLighting | kFFFlagAllLightsDirectional | kFFFlagNormalsPresent);
    const std::string source = GenerateMetalFixedFunctionSource(key, kMetalFFBoth);
    EXPECT_FALSE(Has(source, "float4 color [[attribute("));
    // The normal moves up to attribute 1 because the unused colour takes no slot: generated inputs
    // are numbered without gaps.
    EXPECT_TRUE(Has(source, "\tfloat3 normal [[attribute(1)]];\n"));
    EXPECT_TRUE(Has(source, "mat.diffuse = mtl_u.mat_diffuse;"));
    EXPECT_TRUE(Has(source, "color += computeDirLight(light0, eyeNormal, mat);"));
    // A directional light needs the eye-space normal but no position, so the eye position must not
    // be computed. The two spaces belong to the generator's spelling, which the cube reflection
    // test checks in its positive form.
    EXPECT_FALSE(Has(source, "eyePosition  ="));
}

// Unit 0 multiplies its texture in while unit 1 names source 1, the texture, in neither word. The
// texture and sampler arguments of unit 1 must stay in the signature all the same; only its
// coordinate is dropped.
TEST_F(MetalGeneratorTest, UnitsThatNeverReadTheirTextureGetArgumentsButNoCoordinates)
{
    FixedFunctionKey key = BaseKey();
    key.unitCount = 2;
    key.colorCombiners[0] = key.alphaCombiners[0] = Combiner(1, 1, 0, 0, 0); // texture * previous
    key.colorCombiners[1] = Combiner(0, 0, 0);                               // previous only
    key.alphaCombiners[1] = Combiner(0, 3, 1);                               // primary alpha
    // Without vertex colours the primary colour comes from the ff_color uniform, and texcoord0
    // moves into attribute 1 directly after the position.
    key.flags = kFFFlagNoVertexColors;
    const std::string source = GenerateMetalFixedFunctionSource(key, kMetalFFBoth);
    EXPECT_TRUE(Has(source, "texture2d<float> tex1 [[texture(1)]], sampler smp1 [[sampler(1)]],"));
    EXPECT_FALSE(Has(source, "texcoord1"));
    EXPECT_TRUE(Has(source, "\tfloat3 texcoord0 [[attribute(1)]];\n"));
    EXPECT_TRUE(Has(source, "\t\tfloat4 texture = tex0.sample(smp0, mtl_i.texcoord0.xy);\n"));
    // Equal words: one full statement; different ones: .rgb then .a.
    EXPECT_TRUE(Has(source, "        color = (texture).rgba * (prev).rgba;\n"));
    EXPECT_TRUE(Has(source, "        color.rgb = (prev).rgb;\n        color.a = (mtl_i.v_color).a;\n"));
    EXPECT_TRUE(Has(source, "\tfloat4 vertexColor = mtl_u.ff_color;\n"));
}

// Checks the text generated for fog modes 1 to 3 and for the alpha functions at the edges of their
// range. The modes read different components of fogParams: x for 3, y for 2, z and w for 1.
TEST_F(MetalGeneratorTest, FogAndAlphaTestCode)
{
    struct Case
    {
        int fog;
        const char* expected;
    };
    const Case fogs[] = {
        {3, "\tfloat _patchFog = mtl_u.fogParams.x * mtl_o.screen_pos.z;\n\t_patchFog = _patchFog * _patchFog;\n"},
        {2, "\tfloat _patchFog = mtl_u.fogParams.y * mtl_o.screen_pos.z;\n"},
        {1, "clamp (mtl_u.fogParams.z * mtl_o.screen_pos.z + mtl_u.fogParams.w, 0.0, 1.0)"},
    };
    for (const Case& c : fogs)
    {
        FixedFunctionKey key = BaseKey();
        key.fogMode = int8_t(c.fog);
        const std::string source = GenerateMetalFixedFunctionSource(key, kMetalFFBoth);
        EXPECT_TRUE(Has(source, c.expected)) << c.fog;
        EXPECT_TRUE(Has(source, "\tmtl_o.fogVar.a = 1.0;\n"));
    }
    // Functions 0 and 8 let every fragment through, so the generator must leave the discard out
    // altogether instead of writing a test that cannot fail.
    for (int func : {0, 8})
    {
        FixedFunctionKey key = BaseKey();
        key.alphaFunc = int8_t(func);
        EXPECT_FALSE(Has(GenerateMetalFixedFunctionSource(key, kMetalFFFragmentOnly), "discard_fragment"));
    }
    // Function 1 rejects every fragment, so the discard stands alone without a comparison.
    FixedFunctionKey never = BaseKey();
    never.alphaFunc = 1;
    const std::string source = GenerateMetalFixedFunctionSource(never, kMetalFFFragmentOnly);
    EXPECT_TRUE(Has(source, "        discard_fragment();\n"));
    EXPECT_FALSE(Has(source, "if(color.a"));
    FixedFunctionKey less = BaseKey();
    less.alphaFunc = 2;
    // The generated condition is the inverse of the function, because it says when to discard.
    // With a reference of 0.5, "less" keeps an alpha of 0.4 and drops 0.5 itself.
    EXPECT_TRUE(Has(GenerateMetalFixedFunctionSource(less, kMetalFFFragmentOnly), "    if(color.a >= mtl_u.alphaTestReference.a)\n"));
}

TEST_F(MetalGeneratorTest, FragmentUniformsNameAllEightEnvironmentColours)
{
    FixedFunctionKey key = BaseKey();
    key.unitCount = 8;
    for (int i = 0; i < 8; i++)
        key.colorCombiners[i] = key.alphaCombiners[i] = Combiner(0, 2, 0); // the unit's constant colour
    const std::string source = GenerateMetalFixedFunctionSource(key, kMetalFFFragmentOnly);
    // Eight units are numbered from 0, so index 7 is the last name that has to be declared and
    // read.
    EXPECT_TRUE(Has(source, "\tfloat4\ttextureEnvColor7;\n"));
    EXPECT_TRUE(Has(source, "(mtl_u.textureEnvColor7).rgba"));
    // These words, 0xAA00 and 0x8800, set bit 15, which the words built by Combiner in these tests
    // leave clear. They cover the unpacking of a further operation and of a third argument,
    // reached as operands[2].
    EXPECT_EQ(UnpackMetalCombiner(0x8000u | (1u << 13) | (2u << 8) | (1u << 11)).operation, 8);
    EXPECT_EQ(UnpackMetalCombiner(0x8000u | (1u << 11)).operands[2], 3);
}

TEST_F(MetalGeneratorTest, HalvesAreCachedAndCompiledSeparately)
{
    const float black[4] = {0, 0, 0, 1};
    BeginHostFrame();
    device->Clear(kGfxClearAll, black, 1.0f, 0);
    // No shader programs are bound, so the draw goes through the fixed-function generator and asks
    // for a vertex and a fragment half.
    auto draw = [&]() {
        device->ImmediateBegin(kPrimitiveTriangles);
        for (int i = 0; i < 3; i++)
            device->ImmediateVertex(float(i), 0, 0);
        device->ImmediateEnd();
    };
    draw();
    // The counts are absolute, so this relies on the program cache being empty when the test
    // starts. The argument picks the half: true for vertex, false for fragment.
    EXPECT_EQ(GetMetalFixedFunctionProgramCount(true), 1);
    EXPECT_EQ(GetMetalFixedFunctionProgramCount(false), 1);
    // Only the alpha test changes: only the fragment half is made.
    GfxBlendState alphaTested;
    alphaTested.alphaTest = kFuncGreater;
    device->SetBlendState(device->CreateBlendState(alphaTested), 0.5f);
    device->InvalidateState();
    // The blend state is set a second time because InvalidateState came after the first call, and
    // the next draw has to see the alpha-tested state.
    device->SetBlendState(device->CreateBlendState(alphaTested), 0.5f);
    draw();
    EXPECT_EQ(GetMetalFixedFunctionProgramCount(true), 1);
    EXPECT_EQ(GetMetalFixedFunctionProgramCount(false), 2);
    EndHostFrame();
}

// Unit 0 tests projected coordinates and unit 1 a reflected cube lookup. Keeping both in one key
// also shows that the choice of coordinate width and sampler type is made per unit.
TEST_F(MetalGeneratorTest, ObjectLinearUnitsProjectAndCubeUnitsSampleInThreeDimensions)
{
    FixedFunctionKey key = BaseKey();
    key.unitCount = 2;
    key.colorCombiners[0] = key.alphaCombiners[0] = Combiner(0, 1, 0);
    key.colorCombiners[1] = key.alphaCombiners[1] = Combiner(1, 1, 0, 0, 0);
    key.texGenModes[0] = kTexGenObject;
    key.texGenModes[1] = kTexGenCubeReflect;
    // A bit mask with one bit per unit: 2 is bit 1, so unit 1 is declared as a cube texture and
    // unit 0 stays two-dimensional.
    key.cubeUnits = 2;
    key.flags = kFFFlagNoVertexColors;
    const std::string source = GenerateMetalFixedFunctionSource(key, kMetalFFBoth);
    EXPECT_TRUE(Has(source, "\tfloat4 texcoord0;\n"));
    EXPECT_TRUE(Has(source, "    mtl_o.texcoord0 = mtl_u.matrix_texture0 * float4(mtl_i.texcoord0, 1);\n"));
    // The interpolator keeps all four components and the division by w happens per fragment.
    // Dividing in the vertex function would interpolate the quotient and bend the projection
    // across a triangle.
    EXPECT_TRUE(Has(source, "\tfloat2 texCoord0 = mtl_i.texcoord0.xy / mtl_i.texcoord0.w;\n"));
    EXPECT_TRUE(Has(source, "tex0.sample(smp0, texCoord0.xy);"));
    EXPECT_TRUE(Has(source, "\ttexturecube<float> tex1 [[texture(1)]]"));
    // The second argument of reflect is the normal, so texcoord1 must already hold the eye-space
    // normal when this statement runs. The statement also reads eyePosition, which is why the
    // position is computed here although the key has no lighting.
    EXPECT_TRUE(Has(source, "\tmtl_o.texcoord1 = reflect(eyePosition.xyz * eyePosition.w, mtl_o.texcoord1);\n"));
    EXPECT_TRUE(Has(source, "tex1.sample(smp1, mtl_i.texcoord1.xyz);"));
    EXPECT_TRUE(Has(source, "    float4 eyePosition  = mtl_u.mv * mtl_i.pos;\n"));
}
