/*
 * Generates GLSL from fixed-function keys and checks it twice: as text, and by compiling, linking
 * and drawing in a live context. Helpers build combiner words and one-unit states, KeyFor turns a
 * state into a key, and the generators turn the key and a language level into source. The text
 * tests match exact spacing, so a change of whitespace in a generator shows up here. The
 * generators also read the uniform-buffer flag from the global capabilities, which therefore has
 * to be set before a shader is generated or a program is fetched from the cache.
 */
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <string>
#include "Runtime/GfxDevice/FixedFunctionKey.h"
#include "Runtime/GfxDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GfxDevice/GLES/FixedFunctionShaderGLES.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "tests/support/GLESFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// A two-argument combiner word.
uint32_t CombinerWord(int operation, int source0, int operand0, int source1, int operand1, int scale = 1)
{
    // Argument 1 sits in bits 0-3 and argument 0 in bits 16-19, each as a two-bit source below a
    // two-bit operand; the operation starts at bit 8 and the scale at bit 24. The modulate word
    // (1, 1, 0, 0, 0) is 0x100 | 0x10000 | 0x1000000 = 0x01010100. Nothing is masked, so a value
    // too wide for its field spills into the next one, and an operation has to stay below 128 to
    // keep bit 15 clear.
    return uint32_t(source1) | uint32_t(operand1) << 2 | uint32_t(operation) << 8 | uint32_t(source0) << 16 | uint32_t(operand0) << 18 |
           uint32_t(scale) << 24;
}
// A three-argument word: bits 13-14 pick the operation, argument 2 from bits 8-9 and 11-12.
uint32_t ThreeArgumentWord(int op3, int source0, int source1, int source2, int operandSelector2)
{
    // Bit 15 marks the three-argument form. Arguments 0 and 1 keep operand 0 and the scale is 1.
    // For (1, 1, 0, 3, 1) the parts 0x8000, 0x300, 0x800, 0x2000, 0x10000 and 0x1000000 add up to
    // 0x0101AB00.
    return uint32_t(source1) | 0x8000u | uint32_t(source2) << 8 | uint32_t(operandSelector2) << 11 | uint32_t(op3) << 13 |
           uint32_t(source0) << 16 | 1u << 24;
}
const uint32_t kModulate = CombinerWord(1, 1, 0, 0, 0); // texture * previous

// Leaves the last argument of BuildFixedFunctionKey at its default, so the state's alpha function
// reaches the key.
FixedFunctionKey KeyFor(const FixedFunctionState& state, int fog = 0)
{
    FixedFunctionKey key;
    BuildFixedFunctionKey(state, fog, key);
    return key;
}

// One bound unit, 2D unless dimension is 4 for a cube. The mode goes through SetTexGenMode because
// the position and normal flags are derived there; writing texGen directly would leave them stale.
FixedFunctionState OneUnit(uint32_t color, uint32_t alpha, int texGen = 0, int dimension = 2)
{
    FixedFunctionState state;
    state.boundUnitCount = 1;
    state.texUnits[0].colorCombiner = color;
    state.texUnits[0].alphaCombiner = alpha;
    state.texUnits[0].dimension = dimension;
    SetTexGenMode(state.texUnits[0], texGen);
    return state;
}

// The generators read the uniform-buffer flag from the capabilities.
struct UniformBufferFlag
{
    // The old value is saved in the initialiser list, before the body overwrites it. The guard has
    // to be a named local: a temporary would restore the flag at the end of its own statement.
    explicit UniformBufferFlag(bool on) : saved(GetGLESCaps().uniformBuffers) { GetGLESCaps().uniformBuffers = on; }
    // Runs on early returns too, so a failed ASSERT doesn't leak the flag into the next test.
    ~UniformBufferFlag() { GetGLESCaps().uniformBuffers = saved; }
    bool saved;
};
} // namespace

TEST(FixedFunctionShader, MinimalVertexShaderAtBothLevels)
{
    UniformBufferFlag ub(false);
    // A default state has no units, no lighting and no fog, which leaves the smallest shader. The
    // normal attribute is declared even though nothing reads it.
    const FixedFunctionKey key = KeyFor(FixedFunctionState());
    EXPECT_EQ("    uniform highp mat4 glstate_matrix_mvp;\n"
              "attribute highp vec4 _glesVertex;\n"
              "attribute mediump vec3 _glesNormal;\n"
              "attribute lowp vec4 _glesColor;\n"
              "varying lowp vec4 v_color;\n"
              "\nvoid main()\n{\n"
              "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
              "    vec4 vertexColor = _glesColor;\n"
              "    v_color = vertexColor;\n"
              "}\n",
              GenerateFixedFunctionVertexShader(key, 200));
    // The body is the same at both levels. Level 300 adds the version line, which GLSL ES wants
    // ahead of everything else, and swaps attribute and varying for in and out.
    EXPECT_EQ("#version 300 es\n"
              "    uniform highp mat4 glstate_matrix_mvp;\n"
              "in highp vec4 _glesVertex;\n"
              "in mediump vec3 _glesNormal;\n"
              "in lowp vec4 _glesColor;\n"
              "out lowp vec4 v_color;\n"
              "\nvoid main()\n{\n"
              "    gl_Position = glstate_matrix_mvp * _glesVertex;\n"
              "    vec4 vertexColor = _glesColor;\n"
              "    v_color = vertexColor;\n"
              "}\n",
              GenerateFixedFunctionVertexShader(key, 300));

    // With uniform buffers the matrices sit in a block and lose their own qualifier.
    GetGLESCaps().uniformBuffers = true;
    // Same key as before, so the difference in the text comes from the flag alone; the guard at
    // the top puts the flag back.
    const std::string blocked = GenerateFixedFunctionVertexShader(key, 300);
    // The member line has five spaces in front: the indentation of four plus the one that
    // separated the dropped uniform qualifier from highp.
    EXPECT_NE(std::string::npos, blocked.find("uniform _ffTransform {\n     highp mat4 glstate_matrix_mvp;\n};\n"));
}

TEST(FixedFunctionShader, LightingPieces)
{
    UniformBufferFlag ub(false);
    FixedFunctionState state;
    state.lightingEnabled = true;
    state.colorMaterial = 0;
    // Six lights, with spot, point and two directional ones in the first four places. The number
    // in each generated call is the light's index, and its type picks the function.
    state.lightCount = 6;
    state.lightTypes[0] = 0;
    state.lightTypes[1] = 2;
    state.lightTypes[2] = 1;
    state.lightTypes[3] = 1;
    std::string s = GenerateFixedFunctionVertexShader(KeyFor(state), 200);
    // Four lights declared and computed, whatever the count above four.
    EXPECT_NE(std::string::npos, s.find("uniform vec4 kyrel_LightAtten3;\n"));
    // The search is case-sensitive, so this covers the uniform names and the later search for
    // light4 covers the local variables and calls.
    EXPECT_EQ(std::string::npos, s.find("kyrel_LightColor4"));
    EXPECT_NE(std::string::npos, s.find("    color += computeSpotLight(light0, eyePosition, eyeNormal, vertexColor);\n"));
    EXPECT_NE(std::string::npos, s.find("    color += computePointLight(light1, eyePosition, eyeNormal, vertexColor);\n"));
    EXPECT_NE(std::string::npos, s.find("    color += computeDirLight(light3, eyeNormal, vertexColor);\n"));
    EXPECT_EQ(std::string::npos, s.find("light4"));
    // Spot and point lights take the eye position as an argument, so the modelview transform has
    // to be there for them.
    EXPECT_NE(std::string::npos, s.find("    highp vec4 eyePosition  = glstate_matrix_modelview0 * _glesVertex;\n"));
    // Colour material 0 takes emission and ambient from the material uniforms, with no vertex
    // colour involved.
    EXPECT_NE(std::string::npos, s.find("    vec3 color        = _glesFrontMaterial.emission.rgb + _glesFrontMaterial.ambient.rgb * _glesLightModel.ambient.rgb;\n"));
    EXPECT_EQ(std::string::npos, s.find("HdotN"));

    // Two lights still declare all four; only directional lights need no eye position.
    state.lightCount = 2;
    // Entries 2 and 3 keep their earlier types but lie above the count of 2 and play no part.
    state.lightTypes[0] = 1;
    state.lightTypes[1] = 1;
    state.separateSpecular = true;
    state.colorMaterial = 2;
    s = GenerateFixedFunctionVertexShader(KeyFor(state), 200);
    EXPECT_NE(std::string::npos, s.find("uniform vec4 kyrel_SpotDirection3;\n"));
    // With directional lights alone the matrix isn't even declared. A unit whose texgen needs the
    // position would bring it back, which is why this state has no units.
    EXPECT_EQ(std::string::npos, s.find("glstate_matrix_modelview0"));
    EXPECT_EQ(std::string::npos, s.find("eyePosition  ="));
    EXPECT_NE(std::string::npos, s.find("\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n"));
    // Colour material 2 puts the vertex colour where the material's diffuse colour would stand,
    // and the output alpha follows it.
    EXPECT_NE(std::string::npos, s.find("    vec3 color = NdotL * vertexColor.rgb * light.diffuse.rgb;\n"));
    EXPECT_NE(std::string::npos, s.find("    float alpha = vertexColor.a;\n    v_color = vec4(color, alpha);\n"));
}

TEST(FixedFunctionShader, TexGenCasesAndCubeMatrices)
{
    UniformBufferFlag ub(false);
    // A cube unit with sphere-map texgen takes the cube case.
    std::string s = GenerateFixedFunctionVertexShader(KeyFor(OneUnit(kModulate, kModulate, 1, 4)), 200);
    // The dimension wins over the mode here: the coordinate is the matrix times the mesh
    // coordinate, cut to three components, and no reflection vector is computed.
    EXPECT_NE(std::string::npos, s.find("    v_texCoord0 = vec3(glstate_matrix_texture0 * _glesMultiTexCoord0);\n"));
    EXPECT_EQ(std::string::npos, s.find("vec3 refl"));
    // A cube unit without texgen and with an identity matrix still declares the matrix it reads.
    s = GenerateFixedFunctionVertexShader(KeyFor(OneUnit(kModulate, kModulate, 0, 4)), 200);
    // The cube case multiplies by the matrix even when it is the identity, so leaving out the
    // declaration would give a shader that doesn't compile.
    EXPECT_NE(std::string::npos, s.find("uniform highp mat4 glstate_matrix_texture0;\n"));
    EXPECT_NE(std::string::npos, s.find("varying highp vec3 v_texCoord0;\n"));
    // Eye-linear and cube-normal texgen on a 2D unit: the transform case.
    for (int mode : {3, 5})
    {
        // Both modes end in the same two statements: the full product goes into a temporary, and a
        // 2D unit keeps its xy.
        s = GenerateFixedFunctionVertexShader(KeyFor(OneUnit(kModulate, kModulate, mode)), 200);
        EXPECT_NE(std::string::npos, s.find("    vec4 tmpTexCoord0 = (glstate_matrix_texture0 * _glesMultiTexCoord0).xyzw;\n"
                                            "    v_texCoord0 = tmpTexCoord0.xy;\n"))
            << mode;
    }
    // Cube reflection reflects the eye position.
    s = GenerateFixedFunctionVertexShader(KeyFor(OneUnit(kModulate, kModulate, 4, 4)), 200);
    // n is read back from v_texCoord0, so an earlier statement has to have stored the normal there
    // before this block overwrites it with the reflection. The braces keep n local, so several
    // units can each have such a block.
    EXPECT_NE(std::string::npos, s.find("{\n    vec3 n = v_texCoord0.xyz;\n    v_texCoord0 = reflect(eyePosition.xyz * eyePosition.w, n);\n}\n"));
    // Projected object-space coordinates divide in the fragment shader.
    FixedFunctionState projected = OneUnit(kModulate, kModulate, 2);
    // Dividing per fragment keeps the projection right, since a quotient taken per vertex would be
    // interpolated wrongly. The result is a local called v_texCoord0, the name the sampling line
    // uses.
    s = GenerateFixedFunctionFragmentShader(KeyFor(projected), 200);
    EXPECT_NE(std::string::npos, s.find("\thighp vec2 v_texCoord0 = v_texGenObjCoord0.xy / v_texGenObjCoord0.w;\n"));
    // Points and fog.
    FixedFunctionState points;
    // Topology 5 draws points. GLSL ES leaves the point size undefined when the vertex shader
    // doesn't write gl_PointSize, so the generator has to emit it.
    points.primitiveTopology = 5;
    s = GenerateFixedFunctionVertexShader(KeyFor(points, 3), 200);
    EXPECT_NE(std::string::npos, s.find("    gl_PointSize = 1.0;\n"));
    // Fog mode 3 squares the scaled depth in a statement of its own, after the product has been
    // formed.
    EXPECT_NE(std::string::npos, s.find("    float _patchFog = _glesFogParams.x * gl_Position.z;\n    _patchFog = _patchFog * _patchFog;\n"));
}

TEST(FixedFunctionShader, CombinerStatements)
{
    // One word for colour and alpha: a single statement on all channels.
    std::string s = GenerateFixedFunctionFragmentShader(KeyFor(OneUnit(kModulate, kModulate)), 200);
    // The full text fixes the order of declarations as well as the statement. For unit 0 prev is
    // the vertex colour, since no unit comes before it, and the environment colour is declared
    // even though this combiner doesn't read it.
    EXPECT_EQ("varying lowp vec4 v_color;\n"
              "varying mediump vec2 v_texCoord0;\n"
              "uniform sampler2D u_sampler0;\n"
              "uniform lowp vec4 _glesTextureEnvColor0;\n"
              "\nvoid main()\n{\n"
              "    lowp vec4 color = v_color;\n"
              "    {\n        /* Combiner 0 */\n"
              "        lowp vec4 texture = texture2D(u_sampler0, v_texCoord0);\n"
              "        lowp vec4 prev = v_color;\n"
              "        color = (texture).rgba * (prev).rgba;\n"
              "    }\n"
              "    gl_FragColor = color;\n"
              "}\n",
              s);

    // Sources are 0 for prev, 1 for the texture, 2 for the environment colour and 3 for the vertex
    // colour; in an operand, bit 0 selects alpha and bit 1 takes one minus the value. So (2, 1, 2,
    // 3, 3, 2) adds one minus the texture to one minus the vertex alpha and doubles the sum. Equal
    // words merge into one statement, different ones split into rgb and a. Operation 7 fills all
    // four channels, so its row ignores a different alpha word, while operation 6 takes alpha from
    // argument 0.
    const struct { uint32_t color, alpha; const char* expected; } cases[] = {
        // Two words: colour then alpha statements.
        {kModulate, CombinerWord(0, 2, 1, 0, 0),
         "        color.rgb = (texture).rgb * (prev).rgb;\n        color.a = (_glesTextureEnvColor0).a;\n"},
        // A dot3 alpha word writes nothing.
        {CombinerWord(0, 1, 0, 0, 0), CombinerWord(6, 1, 0, 0, 0), "        color.rgb = (texture).rgb;\n    }\n"},
        // Scale 2 and 4, one-minus operands.
        {CombinerWord(2, 1, 2, 3, 3, 2), CombinerWord(2, 1, 2, 3, 3, 2),
         "        color = ((vec4(1.0) - texture).rgba + (vec4(1.0) - v_color).aaaa) * float(2.0);\n"},
        {CombinerWord(3, 1, 0, 0, 1, 4), CombinerWord(3, 1, 0, 0, 1, 4),
         "        color = ((texture).rgba + (prev).aaaa - vec4(0.5)) * float(4.0);\n"},
        {CombinerWord(4, 1, 0, 0, 0), CombinerWord(4, 1, 0, 0, 0), "        color = ((texture).rgba - (prev).rgba);\n"},
        {CombinerWord(7, 1, 0, 0, 0), kModulate,
         "        color = vec4(4.0 * dot((texture).rgb - vec3(0.5), (prev).rgb - vec3(0.5)));\n"},
        {CombinerWord(6, 1, 0, 0, 0), CombinerWord(6, 1, 0, 0, 0),
         "        color = vec4(vec3(4.0 * dot((texture).rgb - vec3(0.5), (prev).rgb - vec3(0.5))), (texture).a);\n"},
        {ThreeArgumentWord(0, 1, 0, 2, 0), ThreeArgumentWord(0, 1, 0, 2, 0),
         "        color = mix((prev).rgba, (texture).rgba, (_glesTextureEnvColor0).a);\n"},
        {ThreeArgumentWord(1, 1, 0, 3, 1), ThreeArgumentWord(1, 1, 0, 3, 1),
         "        color = ((texture).rgba * (vec4(1.0) - v_color).aaaa + (prev).rgba);\n"},
        {ThreeArgumentWord(3, 1, 0, 3, 0), ThreeArgumentWord(3, 1, 0, 3, 0),
         "        color = ((texture).rgba * (v_color).aaaa - (prev).rgba);\n"},
    };
    // The expected text is a fragment of the shader. The dot3 alpha row includes the closing
    // brace, which proves that no alpha statement follows the colour one. In the mix row argument
    // 0 comes second because mix returns its second argument at a factor of 1.
    for (const auto& c : cases)
        EXPECT_NE(std::string::npos, GenerateFixedFunctionFragmentShader(KeyFor(OneUnit(c.color, c.alpha)), 200).find(c.expected))
            << c.expected;

    // Reported faults go on with their replacement text.
    ConsoleCapture capture;
    // The colour word asks for three-argument operation 2 and the alpha word for operation 12. The
    // latter is 0xC00, which leaves bit 15 clear, so it is still read as a two-argument word. The
    // capture has to exist before this call to see the messages.
    s = GenerateFixedFunctionFragmentShader(KeyFor(OneUnit(ThreeArgumentWord(2, 1, 0, 2, 0), CombinerWord(12, 1, 0, 0, 0))), 200);
    EXPECT_TRUE(capture.Contains("Combiner function not supported by OpenGLES, defaulting to LERP!"));
    EXPECT_TRUE(capture.Contains("Error: Unsupported combiner operation 12"));
    EXPECT_NE(std::string::npos, s.find("        color.a = float(1.0);\n"));
}

TEST(FixedFunctionShader, LevelFogAndAlphaTest)
{
    FixedFunctionState state = OneUnit(kModulate, kModulate, 0, 4);
    std::string s = GenerateFixedFunctionFragmentShader(KeyFor(state, 1), 300);
    // Position 0 matters: a version line with anything but blanks or comments before it is an
    // error in GLSL ES.
    EXPECT_EQ(0u, s.find("#version 300 es\nin lowp vec4 v_color;\nin lowp vec4 _glesFogColorPreMul;\nin lowp vec4 _glesFogVar;\n"));
    EXPECT_NE(std::string::npos, s.find("uniform samplerCube u_sampler0;\n"));
    // Level 300 has no built-in gl_FragColor, so the shader has to declare its own output.
    EXPECT_NE(std::string::npos, s.find("out lowp vec4 _glesFragColor;\n"));
    // The local may share its name with the built-in function because its scope starts after its
    // initialiser; any later sampling in the same block could no longer call texture.
    EXPECT_NE(std::string::npos, s.find("        lowp vec4 texture = texture(u_sampler0, v_texCoord0);\n"));
    // The fog colour arrives already multiplied, which leaves one multiply and one add per
    // fragment.
    EXPECT_NE(std::string::npos, s.find("    _glesFragColor = color * _glesFogVar + _glesFogColorPreMul;\n"));

    // Indexed by alpha function. An entry is the opposite of the pass condition, because the
    // shader discards what fails: function 5 passes on greater, so its test reads <=. Function 1
    // has no entry since it discards without comparing, and 0 and 8 have none since they don't
    // test.
    const char* const ops[9] = {nullptr, nullptr, ">=", "!=", ">", "<=", "==", "<", nullptr};
    for (int af = 0; af <= 8; af++)
    {
        state.alphaFunc = int8_t(af);
        s = GenerateFixedFunctionFragmentShader(KeyFor(state), 200);
        const bool test = af != 0 && af != 8;
        // Function 1 counts as a test here, so the reference uniform is declared for it although
        // the bare discard doesn't read it.
        EXPECT_EQ(test, s.find("uniform lowp float _glesAlphaTestReference;\n") != std::string::npos) << af;
        // The discard follows the colour write, which does no harm: a discarded fragment updates
        // no buffer.
        if (af == 1)
            EXPECT_NE(std::string::npos, s.find("    gl_FragColor = color;\n        discard;\n}\n"));
        else if (test)
            EXPECT_NE(std::string::npos, s.find(std::string("    if (color.a ") + ops[af] + "_glesAlphaTestReference)\n        discard;\n}\n")) << af;
        else
            EXPECT_EQ(std::string::npos, s.find("discard")) << af;
    }
}

// ---- On Mesa ----

class FixedFunctionOnMesa : public GLESFixture
{
};

// Builds 36 base states covering lighting, texgen, combiners and a full set of units, then appends
// alpha-function variants to reach 129. Each state is looked up with four fog modes at both
// levels, so there are 516 lookups per level, some of which hit a key that is already cached. A
// program has to link and the console has to stay empty.
TEST_F(FixedFunctionOnMesa, KeyTableCompilesAndLinksAtBothLevels)
{
    std::vector<FixedFunctionState> states;
    for (int type = 0; type <= 2; type++)
        for (int material = 0; material <= 2; material++)
        {
            FixedFunctionState s = OneUnit(kModulate, kModulate);
            s.lightingEnabled = true;
            s.colorMaterial = int8_t(material);
            s.separateSpecular = material == 1;
            s.lightCount = 3;
            s.lightTypes[0] = type;
            // The second light takes the next type, wrapping from 2 to 0, so two different kinds
            // meet in each shader.
            s.lightTypes[1] = (type + 1) % 3;
            s.lightTypes[2] = 1;
            states.push_back(s);
        }
    for (int mode = 0; mode <= 5; mode++)
        for (int dimension : {2, 4})
        {
            FixedFunctionState s = OneUnit(kModulate, kModulate, mode, dimension);
            // Projection is tried on the plain 2D unit, and the next line gives that unit a
            // non-identity matrix flag to go with it.
            s.texUnits[0].projected = mode == 0 && dimension == 2;
            s.texUnits[0].identityMatrix = !s.texUnits[0].projected;
            states.push_back(s);
        }
    // Operations 0 to 9 have to be accepted silently. The colour operand cycles through its four
    // values, and the differing alpha word forces split statements.
    for (int operation = 0; operation <= 9; operation++)
        states.push_back(OneUnit(CombinerWord(operation, 1, operation % 4, 2, 0, 1), CombinerWord(operation, 1, 1, 3, 3, 1)));
    // Operation 2 is left out because it reports a message, and the test expects an empty console.
    for (int op3 : {0, 1, 3})
        states.push_back(OneUnit(ThreeArgumentWord(op3, 1, 0, 2, 1), kModulate));
    states.push_back(OneUnit(CombinerWord(1, 1, 0, 0, 0, 2), CombinerWord(1, 1, 0, 0, 0, 4)));
    {
        // Eight units, every kind mixed.
        FixedFunctionState s;
        // Eight is the most units a key holds. Units 2 and 5 are cubes, texgen runs 0 to 5 and
        // then 0 and 1 again, and the alpha operations run 0 to 7.
        s.boundUnitCount = 8;
        for (int i = 0; i < 8; i++)
        {
            s.texUnits[i].colorCombiner = kModulate;
            s.texUnits[i].alphaCombiner = CombinerWord(i % 10, 1, 0, 0, 0);
            s.texUnits[i].dimension = i % 3 == 2 ? 4 : 2;
            SetTexGenMode(s.texUnits[i], i % 6);
        }
        s.primitiveTopology = 5;
        s.hasVertexColors = false;
        states.push_back(s);
    }
    // The size is taken before the loop appends, otherwise the loop would go on to expand its own
    // variants.
    const size_t base = states.size();
    for (size_t i = 0; i < base; i++)
        for (int af = 0; af <= 8; af++)
        {
            if (i > 2 && af > 1)
                break; // every alpha function once is enough
            // A copy is needed: writing through a reference would alter the base state, and
            // push_back may move the elements.
            FixedFunctionState s = states[i];
            s.alphaFunc = int8_t(af);
            states.push_back(s);
        }

    for (int api : {2, 3})
    {
        // Set before the first lookup at this level, because the cache generates source on a miss
        // and the generators read the flag then.
        GetGLESCaps().uniformBuffers = api == 3;
        FixedFunctionProgramCacheGLES& cache = GetFixedFunctionProgramCache(api);
        GLESProgramContext context;
        ConsoleCapture capture;
        for (const FixedFunctionState& state : states)
            for (int fog = 0; fog <= 3; fog++)
            {
                FixedFunctionKey key;
                BuildFixedFunctionKey(state, fog, key);
                FixedFunctionProgramGLES* program = cache.GetProgram(context, key);
                // A failed build still returns an object, with program 0; the null check guards
                // the reads that follow.
                ASSERT_NE(nullptr, program);
                EXPECT_NE(0u, program->program) << "level " << cache.GetLevel() << "\n"
                                                << GenerateFixedFunctionVertexShader(key, cache.GetLevel()) << "\n"
                                                << GenerateFixedFunctionFragmentShader(key, cache.GetLevel()) << capture.Text();
                // Stops at the first failure, so the log shows one pair of sources and not
                // hundreds.
                if (program->program == 0)
                    return;
            }
        // Also catches messages from shaders that linked, such as a combiner operation that was
        // reported and replaced.
        EXPECT_EQ("", capture.Text());
    }
}

TEST_F(FixedFunctionOnMesa, AlphaOnlyKeysShareTheVertexShader)
{
    // The vertex key ignores the alpha function, so the second lookup should compile a fragment
    // shader and reuse the vertex shader. The exact counts further down rely on the level 3 cache
    // being empty when the test starts.
    GetGLESCaps().uniformBuffers = true;
    FixedFunctionProgramCacheGLES& cache = GetFixedFunctionProgramCache(3);
    GLESProgramContext context;
    FixedFunctionState state = OneUnit(kModulate, kModulate);
    FixedFunctionProgramGLES* first = cache.GetProgram(context, KeyFor(state));
    state.alphaFunc = 5;
    FixedFunctionProgramGLES* second = cache.GetProgram(context, KeyFor(state));
    EXPECT_NE(first, second);
    EXPECT_EQ(first->vertexShader, second->vertexShader);
    EXPECT_NE(first->fragmentShader, second->fragmentShader);
    EXPECT_EQ(1u, cache.GetVertexShaderCount());
    EXPECT_EQ(2u, cache.GetFragmentShaderCount());
    // The key is built again from a separate state, so a hit shows that lookup goes by content. It
    // also shows that adding the second program left the first pointer valid.
    EXPECT_EQ(first, cache.GetProgram(context, KeyFor(OneUnit(kModulate, kModulate))));
    EXPECT_EQ(2u, cache.GetProgramCount());
}

TEST_F(FixedFunctionOnMesa, FailedLinkSkipsTheDrawWithOneError)
{
    GLESProgramContext context;
    // Two vertex shaders cannot link into one program.
    const GLuint a = gGL.CreateShader(GL_VERTEX_SHADER);
    // This one goes into the fragment slot below, which leaves the program without a fragment
    // stage, so the link fails.
    const GLuint b = gGL.CreateShader(GL_VERTEX_SHADER);
    ConsoleCapture capture;
    FixedFunctionProgramGLES* program = CreateFixedFunctionProgram(context, a, b);
    EXPECT_EQ(0u, program->program);
    // Drops whatever the failed link printed, so the count below covers the two apply calls.
    capture.Clear();
    EXPECT_FALSE(ApplyFixedFunctionProgram(context, *program));
    EXPECT_FALSE(ApplyFixedFunctionProgram(context, *program));
    // Two refused applies leave one message: the first reports and the second stays silent, which
    // keeps a failing draw from flooding the console each frame.
    EXPECT_EQ(1u, capture.Chunks().size()) << capture.Text();
    EXPECT_EQ(0u, context.currentProgram);
    // The program object exists even after a failed link and has to be released. The test created
    // the two shaders and deletes them itself.
    DestroyFixedFunctionProgram(program);
    gGL.DeleteShader(a);
    gGL.DeleteShader(b);
}

TEST_F(FixedFunctionOnMesa, VertexColourTimesTextureDrawsTheQuadrants)
{
    // Level 200 with plain uniforms, level 300 with plain uniforms and with the matrices in
    // uniform blocks fed through a constant-buffer set.
    const struct { int api; bool uniformBuffers; } runs[] = {{2, false}, {3, false}, {3, true}};
    for (const auto& run : runs)
    {
        const int api = run.api;
        GetGLESCaps().uniformBuffers = run.uniformBuffers;
        // The key doesn't contain the uniform-buffer flag. Without this Clear, after the flag is
        // set, the third run could get the second run's program with plain uniforms.
        GetFixedFunctionProgramCache(api).Clear();
        ConstantBufferSet constantBuffers;
        GLESProgramContext context;
        // The context keeps a pointer to this local set, so both have to live through the draw.
        context.constantBuffers = &constantBuffers;
        FixedFunctionProgramGLES* program = GetFixedFunctionProgramCache(api).GetProgram(context, KeyFor(OneUnit(kModulate, kModulate)));
        ASSERT_NE(0u, program->program);
        ASSERT_TRUE(ApplyFixedFunctionProgram(context, *program));
        const BuiltinShaderParamIndex& mvp = program->params.GetBuiltinParams().entries[kShaderInstanceMatMVP];
        ASSERT_TRUE(mvp.IsUsed());
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        if (!run.uniformBuffers)
        {
            // An index of -1 means the matrix is in no block, and mvp.index is then a uniform
            // location. UniformMatrix4fv writes to the current program, so the apply above has to
            // come first.
            EXPECT_EQ(-1, mvp.cbIndex);
            gGL.UniformMatrix4fv(mvp.index, 1, GL_FALSE, identity);
        }
        else
        {
            // What the device does: a buffer per block, bound at the block's index.
            ASSERT_GE(mvp.cbIndex, 0);
            const std::vector<GpuProgramParameters::ConstantBuffer*>& blocks = program->params.GetConstantBuffers();
            ASSERT_LT(size_t(mvp.cbIndex), blocks.size());
            // A buffer is added for each block of the program, not just the one with the matrix,
            // so that the draw finds storage behind all of them.
            for (const GpuProgramParameters::ConstantBuffer* block : blocks)
                constantBuffers.Add(block->name, block->size);
            const GpuProgramParameters::ConstantBuffer* block = blocks[size_t(mvp.cbIndex)];
            const int index = constantBuffers.Find(block->name, mvp.cbIndex, block->size);
            ASSERT_GE(index, 0);
            // In a block mvp.index is a byte offset into the buffer. Write has to come before
            // Upload, and Upload before the draw, for the matrix to reach the shader.
            constantBuffers.Write(index, mvp.index, identity, sizeof(identity));
            constantBuffers.Upload();
        }

        // GL takes the first row as the bottom one: red and green below, blue and white above.
        const unsigned char texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        // The default minifying filter needs mipmaps, and with a single level the texture would be
        // incomplete and sample as black. Nearest filtering also keeps each quadrant one flat
        // colour.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

        // Strip order: bottom left, bottom right, top left, top right. Two components are enough,
        // as GL fills in z = 0 and w = 1.
        const float positions[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
        const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        const float color[16] = {1, 0.5f, 0.25f, 1, 1, 0.5f, 0.25f, 1, 1, 0.5f, 0.25f, 1, 1, 0.5f, 0.25f, 1};
        glViewport(0, 0, 64, 64);
        // Clearing to zero alpha makes a skipped draw visible, since each expected pixel has alpha
        // 255.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Slots 0, 1 and 3 have to match the locations the program gives to position, colour and
        // the first texture coordinate. With no array buffer bound the pointers are client memory,
        // which GL reads at the draw call, so the arrays have to live until then.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 0, color);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 0, uvs);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(3);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
        glDisableVertexAttribArray(3);
        glDeleteTextures(1, &texture);

        // The probes are the centres of the four 32-pixel quadrants. The vertex colour scales the
        // texel: 0.5 * 255 = 127.5 gives 128 and 0.25 * 255 = 63.75 gives 64. A tolerance of 2
        // absorbs rounding and low precision.
        const struct { int x, y; unsigned char rgba[4]; } expected[] = {
            {16, 16, {255, 0, 0, 255}},
            {48, 16, {0, 128, 0, 255}},
            {16, 48, {0, 0, 64, 255}},
            {48, 48, {255, 128, 64, 255}},
        };
        for (const auto& e : expected)
        {
            unsigned char pixel[4];
            ReadPixel(e.x, e.y, pixel);
            for (int c = 0; c < 4; c++)
                EXPECT_NEAR(e.rgba[c], pixel[c], 2) << "api " << api << (run.uniformBuffers ? " with blocks" : "") << " at " << e.x
                                                     << "," << e.y << " channel " << c;
        }
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
        // Programs and buffers go while the context is still current, and the next run starts with
        // an empty cache.
        GetFixedFunctionProgramCache(api).Clear();
        constantBuffers.Clear();
    }
}
