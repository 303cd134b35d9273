/*
 * Checks the graphics layer above the real backends: device creation, IDs, shared states, matrices
 * and lights, program text, parameter packing, capabilities, statistics, vertex buffers and
 * presenting. Most tests make a NullGfxDevice, or a RecordingGfxDevice where the calls themselves
 * matter, and compare values, pointers or recorded call text; messages are read from a
 * ConsoleCapture that is alive during the call. Some state outlives a test: the current device,
 * the factory table, the extension source and the memory query. Tests that replace one of these
 * restore or clear it at the end, and the ID tests compare with the last ID issued.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Shaders/ShaderValues.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GfxDeviceFakes.h"
#include "tests/support/RecordingGfxDevice.h"

TEST(GfxDeviceCreation, RenderingApiToRendererCode)
{
    struct Case
    {
        int api;
        int renderer;
    };
    // Codes 2, 3 and 4 have a renderer of their own. The others tried, zero and a negative one
    // included, fall back to 4 and do not fail.
    const Case cases[] = {{2, 8}, {3, 11}, {4, 16}, {1, 4}, {5, 4}, {0, 4}, {-1, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(c.renderer, RendererFromRenderingAPI(c.api)) << c.api;
}

TEST(GfxDeviceCreation, ApiWithoutDeviceGivesNoDeviceAndFalse)
{
    // The current device is global, so it is remembered here and set again at the end for the
    // tests that follow.
    GfxDevice* previous = GetGfxDevicePtr();
    for (int api : {1, 5, 2, 3, 4}) // no backend is registered for the GL ES and Metal codes yet
    {
        ConsoleCapture capture;
        EXPECT_FALSE(InitializeGfxDevice(api)) << api;
        EXPECT_FALSE(IsGfxDevice());
        EXPECT_EQ("", capture.Text()); // the host reports the failure, not the device layer
    }
    EXPECT_EQ(nullptr, CreateRealGfxDevice(kGfxRendererNone));
    // A registered backend is what the direct path creates.
    RegisterGfxDeviceFactory(kGfxRendererOpenGLES30, []() -> GfxDevice* { return new NullGfxDevice(); });
    // Code 3 leads to the OpenGL ES 3.0 entry registered just above, so the same call that failed
    // in the loop now succeeds.
    EXPECT_TRUE(InitializeGfxDevice(3));
    EXPECT_TRUE(IsGfxDevice());
    DestroyGfxDevice();
    // A null factory takes the entry out again; otherwise a later run of the loop above would find
    // a backend for code 3.
    RegisterGfxDeviceFactory(kGfxRendererOpenGLES30, nullptr);
    SetGfxDevice(previous);
}

TEST(GfxDeviceTextureIds, IssuedInOrderNeverReused)
{
    NullGfxDevice device;
    // Other tests in the same process may already have issued IDs, so the checks are relative to
    // the last one and not to 11.
    const uint32_t last = GetLastIssuedTextureID();
    EXPECT_GE(last, 10u); // the counter starts at 10, so the first ID is 11
    const TextureID a = device.CreateTextureID();
    // The ID is given back before the next is asked for, which is when reuse would show. With a
    // last ID of 10, a is 11 and b is still 12.
    device.FreeTextureID(a);
    const TextureID b = device.CreateTextureID();
    EXPECT_EQ(last + 1, a.m_ID);
    EXPECT_EQ(last + 2, b.m_ID);
    const int firstCompute = device.CreateComputeBufferID();
    EXPECT_GE(firstCompute, 1);
    EXPECT_EQ(firstCompute + 1, device.CreateComputeBufferID());
}

TEST(GfxDeviceTextureIds, NativeTexturesRegisteredByID)
{
    NullGfxDevice device;
    const TextureID id = device.CreateTextureID();
    // An ID with nothing registered answers 0, so 0 cannot be told apart from a missing entry.
    EXPECT_EQ(0u, device.GetNativeTextureName(id));
    device.RegisterNativeTexture(id, 77);
    EXPECT_EQ(77u, device.GetNativeTextureName(id));
    device.RegisterNativeTexture(id, 78); // replaces
    EXPECT_EQ(78u, device.GetNativeTextureName(id));
    // Many IDs: the map grows and keeps every entry.
    std::vector<TextureID> ids;
    for (int i = 0; i < 1000; i++)
    {
        // Each ID gets its own name, 1000 to 1999, and reading starts after the last insert. An
        // entry lost or mixed up while the map grew would therefore be found.
        ids.push_back(device.CreateTextureID());
        device.RegisterNativeTexture(ids.back(), 1000 + i);
    }
    for (int i = 0; i < 1000; i++)
        ASSERT_EQ(uint32_t(1000 + i), device.GetNativeTextureName(ids[i]));
}

TEST(GfxDeviceStates, EqualDescriptionsShareOneObject)
{
    NullGfxDevice device;
    GfxBlendState blend;
    // Sharing is checked by pointer: asking twice with the same description must return the very
    // same object.
    DeviceBlendState* first = device.CreateBlendState(blend);
    EXPECT_EQ(first, device.CreateBlendState(blend));
    // Any differing field gives another object.
    for (int field = 0; field < 9; field++)
    {
        GfxBlendState other = blend;
        // Walks the fields as an array, which needs the first eight to be 32-bit integers laid out
        // one after another from srcBlend. The ninth, alphaToMask, is set by name. Adding or
        // moving a field in GfxBlendState means changing this loop.
        int32_t* ints = &other.srcBlend;
        if (field < 8)
            ints[field] += 1;
        else
            other.alphaToMask = 1;
        EXPECT_NE(first, device.CreateBlendState(other)) << field;
    }
    GfxDepthState depth;
    GfxDepthState depthOff = depth;
    depthOff.depthWrite = 0;
    EXPECT_EQ(device.CreateDepthState(depth), device.CreateDepthState(depth));
    EXPECT_NE(device.CreateDepthState(depth), device.CreateDepthState(depthOff));
    GfxStencilState stencil;
    GfxStencilState stencilBack = stencil;
    // Just one back-face operation differs, so a comparison that looked at the front face alone
    // would wrongly share the object.
    stencilBack.stencilZFailOpBack = kStencilOpInvert;
    EXPECT_NE(device.CreateStencilState(stencil), device.CreateStencilState(stencilBack));
    GfxRasterState raster;
    GfxRasterState slope = raster;
    // A bias of 0.5 would vanish if the float were compared after conversion to an integer.
    slope.slopeScaledDepthBias = 0.5f;
    EXPECT_EQ(device.CreateRasterState(raster), device.CreateRasterState(raster));
    EXPECT_NE(device.CreateRasterState(raster), device.CreateRasterState(slope));
}

TEST(GfxDeviceStates, BlendingOffExactlyForOneZeroOneZero)
{
    GfxBlendState state;
    // The default factors are one and zero for both colour and alpha, which leaves the source
    // unchanged, so the state counts as off even with the max operation set.
    state.blendOp = kBlendOpMax; // operations do not matter
    EXPECT_FALSE(IsBlendingEnabled(state));
    // Changing one alpha factor is enough; the colour factors are still one and zero.
    state.dstBlendAlpha = kBlendOneMinusSrcAlpha;
    EXPECT_TRUE(IsBlendingEnabled(state));
}

TEST(GfxDeviceTransforms, TransformTypeFiveSetsNormalizationAndOddNegativeScale)
{
    NullGfxDevice device;
    // Type 5 is 4 + 1: the 1 comes back as the normalization mode and the 4 as the odd negative
    // scale. Type 2 afterwards gives mode 2 and must also clear the flag left by the first call.
    device.SetWorldMatrixAndType(Matrix4x4f::identity, 5);
    EXPECT_EQ(1, device.GetNormalizationMode());
    EXPECT_TRUE(device.GetOddNegativeScale());
    device.SetWorldMatrixAndType(Matrix4x4f::identity, 2);
    EXPECT_EQ(2, device.GetNormalizationMode());
    EXPECT_FALSE(device.GetOddNegativeScale());
}

TEST(GfxDeviceTransforms, InvertProjectionNegatesOnceAndRestores)
{
    NullGfxDevice device;
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    // A perspective matrix has 0 at element 13, where a change of sign would not show, so a value
    // is put there. Elements 5 and 13 both belong to the second row, the one that is negated.
    projection[13] = 0.25f;
    device.SetProjectionMatrix(projection);
    // This is a reference into the device, so the later checks see each change without asking
    // again.
    const Matrix4x4f& builtin = device.GetBuiltinParamValues().matrices[kShaderMatProj];
    device.SetInvertProjectionMatrix(true);
    // The second call must do nothing, since negating twice would bring the original sign back.
    device.SetInvertProjectionMatrix(true);
    EXPECT_FLOAT_EQ(-projection[5], builtin[5]);
    EXPECT_FLOAT_EQ(-0.25f, builtin[13]);
    EXPECT_FLOAT_EQ(projection[0], builtin[0]);
    EXPECT_EQ(-1.0f, device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams].x);
    EXPECT_TRUE(device.GetInvertProjectionMatrix());
    device.SetInvertProjectionMatrix(false);
    // Compared exactly and not within a tolerance: turning the flag off has to give back the very
    // values that were set.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(projection[i], builtin[i]) << i;
    EXPECT_EQ(1.0f, device.GetBuiltinParamValues().vectors[kShaderVecProjectionParams].x);
}

TEST(GfxDeviceTransforms, GPUProjectionMatrix)
{
    // Every element gets its own value, index plus one, so the expected numbers below tell which
    // elements were combined.
    Matrix4x4f m;
    for (int i = 0; i < 16; i++)
        m[i] = float(i + 1);
    Matrix4x4f out;
    // With the first flag true the matrix passes through unchanged, even though the second flag
    // asks for a flip.
    GetGPUProjectionMatrix(m, true, true, out);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(m[i], out[i]);
    // Now the second row is negated, so 2 becomes -2 and 14 becomes -14. The third row becomes
    // half of itself plus half of the fourth, 3.5 at element 2 and 15.5 at element 14, which turns
    // a depth range of -1 to 1 into 0 to 1.
    GetGPUProjectionMatrix(m, false, true, out);
    EXPECT_EQ(-2.0f, out[1]);
    EXPECT_EQ(-14.0f, out[13]);
    EXPECT_EQ(0.5f * 3 + 0.5f * 4, out[2]);
    EXPECT_EQ(0.5f * 15 + 0.5f * 16, out[14]);
}

TEST(GfxDeviceLights, SpotPointAndDirectional)
{
    NullGfxDevice device;
    Matrix4x4f view;
    // The view moves everything by -10 in z, so a value that was wrongly left in world space, or
    // wrongly moved, can be told from the right one.
    view.SetTranslate(Vector3f(0, 0, -10));
    device.SetViewMatrix(view);
    const BuiltinShaderParamValues& v = device.GetBuiltinParamValues();
    EXPECT_EQ(1.0f, v.vectors[kShaderVecLightPosition0 + 5].x); // default

    GfxVertexLight directional;
    directional.type = kLightDirectional;
    directional.position[0] = 0;
    directional.position[1] = -1;
    directional.position[2] = 0;
    directional.color = ColorRGBA(1, 0.5f, 0.25f, 1);
    device.SetLight(0, directional);
    // For a directional light the position fields hold a direction. It is stored negated, so (0,
    // -1, 0) becomes (0, 1, 0), and w is 0, so the translation of the view does not touch it.
    EXPECT_EQ(Vector4f(0, 1, 0, 0), v.vectors[kShaderVecLightPosition0]);
    EXPECT_EQ(Vector4f(1, 0.5f, 0.25f, 1), v.vectors[kShaderVecLightColor0]);
    EXPECT_EQ(Vector4f(0, 0, 1, 0), v.vectors[kShaderVecSpotDirection0]);

    GfxVertexLight spot;
    spot.type = kLightSpot;
    spot.position[0] = 1;
    spot.position[1] = 2;
    spot.position[2] = 3;
    spot.spotDirection[0] = 0;
    spot.spotDirection[1] = 0;
    spot.spotDirection[2] = 1;
    spot.spotAngle = 60.0f;
    spot.range = 4.0f;
    spot.quadAtten = 0.5f;
    device.SetLight(1, spot);
    // A spot has a real position with w 1: z 3 moves to -7 in view space. Its direction is negated
    // but not moved.
    EXPECT_EQ(Vector4f(1, 2, -7, 1), v.vectors[kShaderVecLightPosition0 + 1]);
    EXPECT_EQ(Vector4f(0, 0, -1, 0), v.vectors[kShaderVecSpotDirection0 + 1]);
    // The angle is the full cone in radians, 60 degrees being about 1.047. x is the cosine of half
    // of it, about 0.866, and y is 1 / (0.966 - 0.866), about 10, which scales the falloff between
    // the inner and outer cone. z is the quadratic attenuation, and w the squared range, 4 * 4 =
    // 16.
    const float a = 60.0f / 360.0f * 2.0f * 3.1415927f;
    const Vector4f atten = v.vectors[kShaderVecLightAtten0 + 1];
    EXPECT_FLOAT_EQ(std::cos(a * 0.5f), atten.x);
    EXPECT_FLOAT_EQ(1.0f / (std::cos(a * 0.25f) - std::cos(a * 0.5f)), atten.y);
    EXPECT_EQ(0.5f, atten.z);
    EXPECT_EQ(16.0f, atten.w);

    // The spot formula would divide by zero here, as both cosines are 1. The fixed pair -1 and 1
    // takes its place, while attenuation and range stay as for the spot.
    spot.spotAngle = 0.0f; // a spot without angle is lit as a point light
    device.SetLight(2, spot);
    EXPECT_EQ(Vector4f(0, 0, 1, 0), v.vectors[kShaderVecSpotDirection0 + 2]);
    EXPECT_EQ(Vector4f(-1, 1, 0.5f, 16.0f), v.vectors[kShaderVecLightAtten0 + 2]);
}

TEST(GfxDeviceMessages, RecordingStubsShadersAndShapes)
{
    NullGfxDevice device;
    struct Case
    {
        // A plain function pointer is enough because the lambdas below capture nothing; each takes
        // the device as an argument.
        void (*call)(NullGfxDevice&);
        const char* message;
    };
    const Case cases[] = {
        {[](NullGfxDevice& d) { d.RecordSetBlendState(nullptr, Tintforge::FloatVal::Literal(0), nullptr); }, "GfxDevice does not support recording"},
        {[](NullGfxDevice& d) { const Tintforge::VectorVal v = Tintforge::VectorVal::Literal(0, 0, 0, 0); d.RecordSetMaterial(v, v, v, v, Tintforge::FloatVal::Literal(0), nullptr); }, "GfxDevice does not support recording"},
        {[](NullGfxDevice& d) { d.RecordSetColor(Tintforge::VectorVal::Literal(0, 0, 0, 0), nullptr); }, "GfxDevice does not support recording"},
        {[](NullGfxDevice& d) { const Tintforge::FloatVal f = Tintforge::FloatVal::Literal(0); d.RecordEnableFog(1, Tintforge::VectorVal::Literal(0, 0, 0, 0), f, f, f, nullptr); }, "GfxDevice does not support recording"},
        {[](NullGfxDevice& d) {
             // An array of null programs is enough, since the message is about making the call at
             // all on this kind of device.
             GpuProgram* programs[kShaderProgramStageCount] = {};
             d.SetShadersMainThread(programs, nullptr);
         },
         "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"},
        {[](NullGfxDevice& d) {
             const float c[4] = {1, 1, 1, 1};
             d.DrawDebugShape(2, 0, 0, 0, 1, c);
         },
         "Unknown ImmediateShape"},
        {[](NullGfxDevice& d) { d.ImmediateTexCoord(8, 0, 0, 0); }, "Invalid unit for texcoord"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so a message printed by an earlier row cannot satisfy a
        // later one.
        ConsoleCapture capture;
        c.call(device);
        EXPECT_TRUE(capture.Contains(c.message)) << c.message << " / " << capture.Text();
    }
}

TEST(GfxDeviceMessages, DebugShapesDrawThroughImmediateMode)
{
    RecordingGfxDevice device;
    const float color[4] = {1, 0, 0, 1};
    device.DrawDebugShape(kDebugShapeCube, 0, 0, 0, 1, color);
    // Six faces with four corners each, sent without indices, make 24 vertices.
    EXPECT_EQ(24, device.CountCalls("ImmediateVertex"));
    EXPECT_EQ("ImmediateBegin(2)", device.CallsNamed("ImmediateBegin")[0]);
    // Without this the cube's calls would still be listed, and both the vertex count and the first
    // ImmediateBegin below would be wrong.
    device.ClearCalls();
    device.DrawDebugShape(kDebugShapeDodecahedron, 1, 2, 3, 2, color);
    const std::vector<std::string> vertices = device.CallsNamed("ImmediateVertex");
    // Twelve pentagons of three triangles each give 36 triangles, so 108 vertices.
    ASSERT_EQ(size_t(36 * 3), vertices.size());
    EXPECT_EQ("ImmediateBegin(0)", device.CallsNamed("ImmediateBegin")[0]);
    // Every corner on the circumscribed sphere; every triangle edge either a pentagon side
    // (0.7136 of the circumradius) or a pentagon diagonal (1.1547).
    const float circumradius = 1.258408f * 2.0f;
    std::vector<Vector3f> points;
    for (const std::string& call : vertices)
    {
        Vector3f p;
        // Positions are read back from the recorded call text, which rounds them; the tolerances
        // below leave room for that.
        ASSERT_EQ(3, std::sscanf(call.c_str(), "ImmediateVertex(%f, %f, %f)", &p.x, &p.y, &p.z));
        points.push_back(p);
        // The distance is taken from (1, 2, 3), the centre passed to the call, with the radius
        // already scaled by the size of 2.
        EXPECT_NEAR(circumradius, Magnitude(p - Vector3f(1, 2, 3)), 2e-3f);
    }
    for (size_t t = 0; t < points.size(); t += 3)
    {
        for (int e = 0; e < 3; e++)
        {
            // Dividing by the circumradius makes the check independent of the size. Cutting a
            // pentagon into three triangles from one corner gives just sides and diagonals, the
            // diagonal being about 1.618 times the side: 0.7136 * 1.618 is about 1.1547.
            const float length = Magnitude(points[t + e] - points[t + (e + 1) % 3]) / circumradius;
            EXPECT_TRUE(std::fabs(length - 0.7136f) < 3e-3f || std::fabs(length - 1.1547f) < 3e-3f) << t << " " << length;
        }
    }
}

TEST(GpuPrograms, ProgramTextSupportByRenderer)
{
    struct Case
    {
        const char* text;
        bool onNone, onGLES2, onGLES3, onMetal;
    };
    // The start of the text decides which renderer it belongs to. Error text, empty text and
    // unknown text count as supported everywhere, so they are not dropped quietly as another
    // device's program; CreateGpuProgram is where they get their message.
    const Case cases[] = {
        {"!!GLES3#version 300 es", true, false, true, false},
        {"!!GLES attribute vec4 v;", true, true, false, false},
        {"!!ARBvp1.0 MOV", true, false, false, false},
        {"3.0-!!ARBfp1.0", true, false, false, false},
        {"!!GLSL", true, false, false, false},
        {"vs_2_0 dcl", true, false, false, false},
        {"sce_gs", true, false, false, false},
        {"metal_vs struct", true, false, false, true},
        {"metal_fs", true, false, false, true},
        {"!!error", true, true, true, true},
        {"", true, true, true, true},
        {"something else", true, true, true, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.onNone, IsProgramTextSupported(c.text, kGfxRendererNone)) << c.text;
        EXPECT_EQ(c.onGLES2, IsProgramTextSupported(c.text, kGfxRendererOpenGLES20)) << c.text;
        EXPECT_EQ(c.onGLES3, IsProgramTextSupported(c.text, kGfxRendererOpenGLES30)) << c.text;
        EXPECT_EQ(c.onMetal, IsProgramTextSupported(c.text, kGfxRendererMetal)) << c.text;
    }
    // This prefix has a test of its own because the query also prints a line, which the table
    // above does not look at.
    ConsoleCapture capture;
    EXPECT_FALSE(IsProgramTextSupported("!!ATIfs1.0 x", kGfxRendererOpenGLES20));
    EXPECT_EQ("@TODO: found ATIfs1.0 shader; those are not supported anymore\n", capture.Text());
}

TEST(GpuPrograms, CreateGpuProgramMessages)
{
    struct Case
    {
        // A null error means that the output's error list must stay empty. Failures go either to
        // that list or to the console, and each row checks both places.
        const char* text;
        const char* error;   // added to the output's error list
        const char* console; // printed
    };
    // An unknown text is quoted up to its first ten characters, so "hello world!" ends at "hello
    // worl", while the shorter "abc" appears whole.
    const Case cases[] = {
        {"", "Empty program string", ""},
        {"hello world!", "Unrecognized program string: hello worl ...", ""},
        {"abc", "Unrecognized program string: abc ...", ""},
        {"!!error", nullptr, "Shader had programs with errors, disabling subshader\n"},
        {"!!ATIfs1.0", nullptr, "@TODO: found ATIfs1.0 shader; those are not supported anymore\n"},
        {"!!GLES3 void main(){}", nullptr, ""}, // another device's text: null, silently
        {"ps_3_0", nullptr, ""},
    };
    NullGfxDevice device;
    for (const Case& c : cases)
    {
        ConsoleCapture capture;
        CreateGpuProgramOutput output;
        // Each row gives null, and the errors and the console text are what tells the reasons
        // apart.
        EXPECT_EQ(nullptr, device.CreateGpuProgram(c.text, output)) << c.text;
        if (c.error != nullptr)
        {
            ASSERT_EQ(1u, output.errors.size()) << c.text;
            EXPECT_EQ(c.error, output.errors[0].message);
            // The failure concerns the text as a whole, so the line is -1 and not a line number.
            EXPECT_EQ(-1, output.errors[0].line);
        }
        else
        {
            EXPECT_TRUE(output.errors.empty()) << c.text;
        }
        EXPECT_EQ(c.console, capture.Text()) << c.text;
    }
}

TEST(GpuPrograms, ParameterLayoutAndValues)
{
    GpuProgramParameters params;
    params.AddMatrixParam("glstate_matrix_mvp", 4, 0, 4, 4, -1, nullptr);
    // A built-in matrix only has its index noted in the built-in table. It takes no room in the
    // value buffer, so list and size are both still empty, and the same goes for kyrel_Scale
    // below.
    EXPECT_EQ(0u, params.GetValueParams().size());
    EXPECT_EQ(0, params.GetValuesSize());
    EXPECT_EQ(4, params.GetBuiltinParams().entries[kShaderInstanceMatMVP].index);
    params.AddVectorParam("kyrel_Scale", 9, 0, 4, -1, nullptr);
    EXPECT_EQ(9, params.GetBuiltinParams().entries[kBuiltinParamScaleEntry].index);
    EXPECT_EQ(0, params.GetValuesSize());

    params.AddVectorParam("_GpuTestFloat", 1, 0, 1, -1, nullptr);
    params.AddVectorParam("_WorldSpaceCameraPos", 2, 0, 4, -1, nullptr);
    params.AddMatrixParam("_GpuTestMatrix", 3, 0, 4, 4, -1, nullptr);
    // A vector takes 16 bytes whatever its dimension, even the single float. A 4x4 matrix takes
    // 68, a 4-byte count followed by 64 bytes of values.
    EXPECT_EQ(16 + 16 + 68, params.GetValuesSize());
    EXPECT_EQ(int(GpuProgramParameters::kNeedsSorting), params.GetState());
    // Adding parameters leaves them unsorted. MakeReady sorts them, and the offsets checked
    // further down hold for that order and not for the order of adding.
    params.MakeReady();
    EXPECT_TRUE(params.IsReady());
    // The name map is sorted by signed name ID: the built-in vector (0x4...) last.
    const DynamicArray<GpuProgramParameters::NameMapEntry>& map = params.GetNameMap();
    ASSERT_EQ(3u, map.size());
    EXPECT_LT(map[0].name, map[1].name);
    EXPECT_EQ(int32_t(0x40000023), map[2].name);
    // Starts at a value that is not expected, so the -1 below shows that the lookup really wrote
    // its result.
    int cb = 7;
    ASSERT_NE(nullptr, params.FindParamByName(FastPropertyName().Init("_GpuTestMatrix"), &cb));
    EXPECT_EQ(-1, cb);

    NullGfxDevice device;
    device.GetBuiltinParamValues().vectors[kShaderVecWorldSpaceCameraPos] = Vector4f(1, 2, 3, 4);
    // Filled with a pattern so that the zeros expected below must have been written and cannot be
    // left over from the allocation.
    std::vector<uint8_t> buffer(params.GetValuesSize(), 0xCD);
    // With no sheet, the ordinary names have no value, while the camera position comes from the
    // device. The returned pointer is the end of what was written, 100 bytes on, equal to the size
    // announced before.
    uint8_t* end = params.PrepareValues(nullptr, buffer.data(), &device);
    EXPECT_EQ(16 + 16 + 4 + 64, end - buffer.data());
    const float* floats = reinterpret_cast<const float*>(buffer.data());
    // Sorted order: the two ordinary names first (float, matrix), then the built-in vector.
    EXPECT_EQ(0.0f, floats[0]); // a float: the value (not found: 0), then three zeros
    EXPECT_EQ(0.0f, floats[1]);
    EXPECT_EQ(0.0f, floats[3]);
    const int32_t matrixCount = *reinterpret_cast<const int32_t*>(buffer.data() + 16);
    EXPECT_EQ(16, matrixCount);
    // The camera vector starts at byte 84, behind the 16 bytes of the float and the 68 of the
    // matrix.
    const float* camera = reinterpret_cast<const float*>(buffer.data() + 16 + 68);
    EXPECT_EQ(1.0f, camera[0]);
    EXPECT_EQ(4.0f, camera[3]);
}

TEST(GpuPrograms, ChannelAssignsDefaultWiring)
{
    // Fresh assignments already count as directly wired. Vertex on target 1 keeps that, a further
    // binding to target 2 breaks it, and removing that binding brings it back.
    ChannelAssigns channels;
    EXPECT_TRUE(channels.IsDirectlyWired());
    channels.Bind(kShaderChannelVertex, 1);
    EXPECT_TRUE(channels.IsDirectlyWired());
    channels.Bind(kShaderChannelVertex, 2);
    EXPECT_FALSE(channels.IsDirectlyWired());
    channels.Unbind(2);
    EXPECT_TRUE(channels.IsDirectlyWired());
    // Both maps are bit masks: 0x2 is target 1, and 0x1 is the vertex channel as source. An
    // unbound target answers -1.
    EXPECT_EQ(0x2u, channels.GetTargetMap());
    EXPECT_EQ(0x1u, channels.GetSourceMap());
    EXPECT_EQ(-1, channels.GetSourceForTarget(2));
}

TEST(GpuPrograms, SetShadersGathersValuesOnThreadableDevice)
{
    RecordingGfxDevice device;
    // Stands in for a real program. It keeps only the number of calls and the buffer pointer,
    // which is not read again after SetShaders returns.
    struct CountingProgram : GpuProgram
    {
        int applied = 0;
        const uint8_t* lastBuffer = nullptr;
        void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t* buffer) override
        {
            applied++;
            lastBuffer = buffer;
        }
    };
    CountingProgram program;
    GpuProgramStage stage;
    stage.program = &program;
    stage.params[0] = new GpuProgramParameters();
    stage.params[0]->AddVectorParam("_SetShadersTestVector", 0, 0, 4, -1, nullptr);
    // One stage out of six is filled. The null ones must be skipped, so one program is reported
    // and applied once.
    GpuProgramStage* stages[kShaderProgramStageCount] = {nullptr, &stage, nullptr, nullptr, nullptr, nullptr};
    // The helper first gathers the parameter values into a buffer and then hands programs and
    // buffer to the device, so the program must be given a buffer that is not null.
    GraphicsHelper::SetShaders(device, stages, nullptr);
    EXPECT_EQ(1, program.applied);
    EXPECT_NE(nullptr, program.lastBuffer);
    EXPECT_EQ("SetShadersThreadable(programs=1)", device.CallsNamed("SetShadersThreadable")[0]);
    delete stage.params[0];
}

TEST(RendererCaps, ExtensionNames)
{
    // Built for the awkward cases: one name is the beginning of another, and one stands last with
    // no blank behind it.
    const char* extensions = "GL_OES_depth24 GL_OES_depth24_stencil GL_EXT_blend_minmax GL_OES_packed";
    struct Case
    {
        const char* name;
        bool supported;
    };
    const Case cases[] = {
        {"GL_OES_depth24", true},          // a longer name begins with it: both count
        {"GL_OES_depth24_stencil", true},
        {"GL_OES_depth", false},           // a leading part only
        {"GL_OES_packed", true},           // last in the string
        {"OES_packed", false},             // not at a name start
        {"GL_EXT_blend_minmax ", false},   // trailing blank
        {" GL_EXT_blend_minmax", false},
        {"", false},
        {nullptr, false},
    };
    // The lambda repeats the text because one that captures a local could not become a plain
    // function pointer. Both lookups must agree on every row.
    SetGLExtensionStringSource([]() -> const char* { return "GL_OES_depth24 GL_OES_depth24_stencil GL_EXT_blend_minmax GL_OES_packed"; });
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.supported, FindGLExtensionName(extensions, c.name)) << (c.name ? c.name : "null");
        EXPECT_EQ(c.supported, IsGLExtensionSupported(c.name)) << (c.name ? c.name : "null");
    }
    // No string from the API: nothing is supported, and the next call asks again.
    static int asked = 0;
    SetGLExtensionStringSource([]() -> const char* {
        asked++;
        return nullptr;
    });
    // A null string must not be remembered as an empty list, so two lookups ask the source twice.
    EXPECT_FALSE(IsGLExtensionSupported("GL_OES_packed"));
    EXPECT_FALSE(IsGLExtensionSupported("GL_OES_packed"));
    EXPECT_EQ(2, asked);
    // Takes out the source of this test, which later lookups would otherwise still call.
    SetGLExtensionStringSource(nullptr);
}

TEST(RendererCaps, DefaultsAndPrePass)
{
    RendererCapabilities caps;
    EXPECT_EQ(20, caps.shaderCaps);
    EXPECT_EQ(256, caps.maxTextureSize);
    // Formats 14 and 15 mark where the formats supported by default end at this point of the
    // table.
    EXPECT_TRUE(caps.supportsTextureFormat[14]);
    EXPECT_FALSE(caps.supportsTextureFormat[15]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatDefault]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[kRTFormatARGB32]);
    EXPECT_TRUE(caps.hasClearWithDeviceInPartialViewport);
    EXPECT_STREQ("", GetGPUUnsupportedReason(caps));

    // Sets what the pre-pass needs besides memory, so the memory size alone decides in the loop
    // below.
    caps.shaderCaps = 30;
    caps.hasRenderToTexture = true;
    caps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    caps.hasNativeDepthTexture = true;
    caps.hasPackedDepthStencilForPrePass = true;
    struct Case
    {
        int memoryMB;
        bool prePass;
    };
    // Static because the query is a plain function pointer, and its lambda cannot capture a local.
    static int s_Memory = 0;
    SetPhysicalMemoryQuery([]() { return s_Memory; });
    // 400 MB is too little and 450 is enough. An answer of 0 does not turn the pre-pass off,
    // although it is the smallest number.
    for (const Case& c : {Case{400, false}, Case{0, true}, Case{450, true}})
    {
        s_Memory = c.memoryMB;
        UpdatePrePassCapability(caps);
        EXPECT_EQ(c.prePass, caps.hasPrePassRenderLoop) << c.memoryMB;
    }
    SetPhysicalMemoryQuery(nullptr);
}

TEST(GfxDeviceStatsRecord, ScreenParamsAndSnapshots)
{
    GfxDeviceStats stats;
    EXPECT_EQ(49152, stats.GetScreenBytes());
    // Each -1 leaves a value to its default: 4 bytes for back, front and depth, and 0 samples.
    // That gives 100 * 50 * 12 = 60000 bytes.
    stats.SetScreenParams(100, 50, -1, -1, -1, -1);
    EXPECT_EQ(4, stats.GetBackBytesPerPixel());
    EXPECT_EQ(4, stats.GetFrontBytesPerPixel());
    EXPECT_EQ(4, stats.GetDepthBytesPerPixel());
    EXPECT_EQ(0, stats.GetSamples());
    EXPECT_EQ(60000, stats.GetScreenBytes());
    stats.SetScreenParams(100, 50, -1, -1, -1, 4);
    // With four samples, 8 bytes per pixel are multiplied by the sample count and 4 are counted
    // once: 5000 * (4 + 32) = 180000. One sample costs the same as none, as the next check shows.
    EXPECT_EQ(100 * 50 * (4 + 4 * 8), stats.GetScreenBytes());
    stats.SetScreenParams(100, 50, -1, -1, -1, 1);
    EXPECT_EQ(60000, stats.GetScreenBytes());

    NullGfxDevice device;
    device.GetStats().AddDrawCall(10, 20);
    device.GetStats().AddShadowCasters(3);
    // Taking the frame stats stores the counts so far, one draw and three shadow casters. The draw
    // added afterwards is dropped again by RestoreFrameStats, so calls goes back to 1 and
    // primitives to 10.
    GfxDeviceStats& saved = device.GetFrameStats();
    EXPECT_EQ(1, saved.GetDrawStats().calls);
    device.GetStats().AddDrawCall(1, 1);
    device.RestoreFrameStats();
    EXPECT_EQ(1, device.GetStats().GetDrawStats().calls);
    EXPECT_EQ(10, device.GetStats().GetDrawStats().primitives);
    EXPECT_EQ(3, device.GetStats().GetClientStats().shadowCasters);
    device.ResetFrameStats();
    EXPECT_EQ(0, device.GetStats().GetDrawStats().calls);
    EXPECT_EQ(0, device.GetStats().GetClientStats().shadowCasters);
}

TEST(VertexBuffers, QuadConversionAndStreams)
{
    const uint16_t quads[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    uint16_t out[18] = {};
    // The 24 is room in bytes, 12 indices of two bytes. A quad becomes six indices, so two of the
    // three quads fit and the third is left out whole. Corners a, b, c, d turn into a, b, c and a,
    // c, d.
    uint16_t* end = ConvertQuadIndicesToTriangles(out, 24, quads, 3);
    EXPECT_EQ(12, end - out);
    const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(expected[i], out[i]);

    NullGfxDevice device;
    NullVBO vbo(device);
    // Three vertices of 16 bytes, then three of 8, so the second block starts at byte 48, the
    // offset given to streams 1 and 2.
    std::vector<uint8_t> bytes(3 * 16 + 3 * 8, 1);
    VertexBufferData data;
    data.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
    data.channels[kShaderChannelTexCoord0] = ChannelInfo{2, 0, 0, 2};
    data.streams[0] = StreamInfo{1u, 0, 0, 16, 0};
    data.streams[1] = StreamInfo{0u, 48, 0, 8, 0}; // empty mask: no room taken
    data.streams[2] = StreamInfo{1u << kShaderChannelTexCoord0, 48, 0, 8, 0};
    data.buffer = bytes.data();
    data.bufferSize = int(bytes.size());
    data.vertexCount = 3;
    vbo.UpdateVertexData(data);
    EXPECT_EQ(48u + 32u, vbo.GetDataSize()); // 48, then 24 rounded up to 32
    EXPECT_EQ(48 + 32 + 16, vbo.GetRuntimeMemorySize());
    // A stream with an empty mask has no storage and therefore no pointer, although its offset and
    // stride are set.
    EXPECT_EQ(nullptr, vbo.GetStreamPointer(1));
    VertexStreamData mapped;
    EXPECT_FALSE(vbo.MapVertexStream(mapped, 0)); // static stream
    // Mapping depends on the mode of the stream, so the call that was just refused succeeds after
    // this without a new upload.
    vbo.SetVertexStreamMode(0, kStreamModeDynamic);
    ASSERT_TRUE(vbo.MapVertexStream(mapped, 0));
    EXPECT_EQ(16u, mapped.stride);
    EXPECT_EQ(3u, mapped.vertexCount);
    EXPECT_TRUE(vbo.IsVertexStreamMapped(0));
    // The mapped flag stays set until this call, so every successful map needs its unmap.
    vbo.UnmapVertexStream(0);
    EXPECT_FALSE(vbo.IsVertexStreamMapped(0));
    void* pointers[kShaderChannelCount];
    int strides[kShaderChannelCount];
    vbo.GetChannelPointers(pointers, strides);
    // Texture coordinates start at offset 0 of stream 2, so their pointer is the start of that
    // stream. A channel the buffer lacks gets a null pointer and stride 0.
    EXPECT_EQ(vbo.GetStreamPointer(2), pointers[kShaderChannelTexCoord0]);
    EXPECT_EQ(nullptr, pointers[kShaderChannelNormal]);
    EXPECT_EQ(0, strides[kShaderChannelNormal]);
}

TEST(VertexBuffers, ReleaseChunkAboveTheReservationIsRefused)
{
    RecordingGfxDevice device;
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    ASSERT_TRUE(vbo.GetChunk(0x5, 10, 30, kDrawIndexedTriangles, &vertices, &indices));
    // Mask 0x5 selects channels 0 and 2, which together take 16 bytes per vertex.
    EXPECT_EQ(16u, vbo.GetStride());
    ConsoleCapture capture;
    // One vertex more than the 10 reserved. The release is refused with a message, and the
    // following DrawChunk must then neither draw nor count anything.
    vbo.ReleaseChunk(11, 30);
    EXPECT_TRUE(capture.Contains("ReleaseChunk with 11 vertices and 30 indices"));
    ChannelAssigns channels;
    vbo.DrawChunk(channels);
    EXPECT_EQ(0, device.CountCalls("DrawChunk"));
    EXPECT_EQ(0, device.GetStats().GetDrawStats().calls);

    // Within the reservation: drawn and counted (30 indices, 20 vertices -> 1, 10, 10, 20).
    ASSERT_TRUE(vbo.GetChunk(0x5, 20, 30, kDrawIndexedTriangles, &vertices, &indices));
    // Releasing exactly the reserved amounts is allowed. It also shows that the refused chunk does
    // not block the next one.
    vbo.ReleaseChunk(20, 30);
    vbo.DrawChunk(channels);
    const GfxDeviceStats::DrawStats& s = device.GetStats().GetDrawStats();
    EXPECT_EQ(1, s.calls);
    // Thirty indices make ten triangles, and a triangle list counts one primitive for each.
    EXPECT_EQ(10, s.triangles);
    EXPECT_EQ(10, s.primitives);
    EXPECT_EQ(20, s.vertices);
}

TEST(VertexBuffers, RegistryKeepsLiveBuffersNewestFirst)
{
    NullGfxDevice device;
    VBO* a = device.CreateVBO();
    VBO* b = device.CreateVBO();
    // The list is a ring with a head that stands for no buffer. New buffers go in right behind the
    // head, and when none is left the head points to itself.
    VBOListNode* list = device.GetVBOList();
    EXPECT_EQ(b, list->next->owner);
    EXPECT_EQ(a, list->next->next->owner);
    device.DeleteVBO(b);
    EXPECT_EQ(a, list->next->owner);
    EXPECT_EQ(list, list->next->next);
    device.DeleteVBO(a);
    EXPECT_EQ(list, list->next);
}

TEST(GpuPrograms, ValuesComeFromTheSheetBeforeTheBuiltins)
{
    FakePropertySheet sheet;
    sheet.SetVector("_SheetTestColor", Vector4f(1, 2, 3, 4));
    // The parameter is declared with one component, so only 0.5 may arrive and the nines must come
    // out as zeros.
    sheet.SetVector("_SheetTestFloat", Vector4f(0.5f, 9, 9, 9));
    sheet.SetVector("_Time", Vector4f(7, 7, 7, 7)); // a sheet may override a built-in value
    Matrix4x4f m;
    m.SetTranslate(Vector3f(5, 6, 7));
    sheet.SetMatrix("_SheetTestMatrix", m);
    GpuProgramParameters params;
    params.AddVectorParam("_SheetTestColor", 0, 0, 4, -1, nullptr);
    params.AddVectorParam("_SheetTestFloat", 1, 0, 1, -1, nullptr);
    params.AddVectorParam("_Time", 2, 0, 4, -1, nullptr);
    params.AddVectorParam("_SinTime", 3, 0, 4, -1, nullptr);
    // Declared with three rows and four columns, so fewer floats are written than the sheet's
    // matrix holds.
    params.AddMatrixParam("_SheetTestMatrix", 4, 0, 3, 4, -1, nullptr);
    params.MakeReady();
    NullGfxDevice device;
    // This name is left out of the sheet, so its value has to come from the device.
    device.GetBuiltinParamValues().vectors[kShaderVecSinTime] = Vector4f(0.25f, 0, 0, 0);
    std::vector<uint8_t> buffer(params.GetValuesSize());
    uint8_t* end = params.PrepareValues(sheet.Sheet(), buffer.data(), &device);
    // Four vectors of 16 bytes, then a 4-byte count and 48 bytes of matrix, 116 in all.
    EXPECT_EQ(16 * 4 + 4 + 12 * 4, end - buffer.data()); // a 3x4 matrix writes 12 floats
    for (const GpuProgramParameters::NameMapEntry& entry : params.GetNameMap())
        ASSERT_EQ(-1, entry.cbIndex);
    // Walk the written values in the program's sorted order.
    const uint8_t* at = buffer.data();
    for (const GpuProgramParameters::ValueParameter& p : params.GetValueParams())
    {
        // The sorted order follows name IDs and not the order of adding, so each value is
        // recognised by its name instead of by a fixed offset.
        const std::string name = FastPropertyName::GetName(p.name);
        if (p.rows > 1)
        {
            const int32_t count = *reinterpret_cast<const int32_t*>(at);
            EXPECT_EQ(12, count);
            const float* values = reinterpret_cast<const float*>(at + 4);
            for (int i = 0; i < count; i++)
                EXPECT_EQ(m[i], values[i]) << i; // the first rows x columns floats of the matrix
            // Steps over the count and its floats, 4 + 4 * 12 = 52 bytes. The step has to match
            // what was written, or the following values are read from the wrong place.
            at += 4 + 4 * count;
            continue;
        }
        const float* v = reinterpret_cast<const float*>(at);
        const Vector4f value(v[0], v[1], v[2], v[3]);
        if (name == "_SheetTestColor")
        {
            EXPECT_EQ(Vector4f(1, 2, 3, 4), value);
        }
        else if (name == "_SheetTestFloat")
        {
            EXPECT_EQ(Vector4f(0.5f, 0, 0, 0), value);
        }
        else if (name == "_Time")
        {
            EXPECT_EQ(7.0f, value.x);
        }
        else
        {
            EXPECT_EQ("_SinTime", name);
            EXPECT_EQ(0.25f, value.x); // not in the sheet: the device's built-in value
        }
        // Vectors take 16 bytes even when declared with one component.
        at += 16;
    }
}

TEST(GpuPrograms, TextureBindingsComeFromTheTextureEnvironments)
{
    FakePropertySheet sheet;
    // Remembered before the device exists. The inner block ends the device's life before the last
    // check, which expects the count to be back at this number.
    const int before = FakePropertySheet::liveTexEnvs;
    {
        NullGfxDevice device; // its 14 built-in environments are made through the hooks
        EXPECT_EQ(before + kBuiltinTexEnvParamCount, FakePropertySheet::liveTexEnvs);
        sheet.SetTexture("_TexEnvTestMain", 42);
        GpuProgramParameters params;
        params.AddTextureParam(0, 0, "_TexEnvTestMain", kTexDimension2D, nullptr);
        params.AddTextureParam(1, 1, "_TexEnvTestMissing", kTexDimension2D, nullptr);
        // Each texture parameter takes 88 bytes, whether or not the sheet has a texture for it.
        EXPECT_EQ(2 * 88, params.GetValuesSize());
        std::vector<uint8_t> buffer(params.GetValuesSize());
        EXPECT_EQ(buffer.data() + 176, params.PrepareValues(sheet.Sheet(), buffer.data(), &device));
        TextureBinding found, missing;
        // Copied out of the byte buffer into real objects, so alignment and type do not matter;
        // the second binding starts at byte 88.
        std::memcpy(&found, buffer.data(), sizeof(found));
        std::memcpy(&missing, buffer.data() + 88, sizeof(missing));
        EXPECT_EQ(42u, found.textureID);
        EXPECT_EQ(kTexDimension2D, found.GetDimension());
        EXPECT_TRUE(found.IsIdentityMatrix());
        EXPECT_EQ(0u, missing.textureID); // no environment: an empty binding of the dimension
        EXPECT_EQ(kTexDimension2D, missing.GetDimension());

        RecordingGfxDevice recorder;
        // Unit 9 gets its texture but no transform call, while unit 1 below gets both.
        ApplyTextureBinding(recorder, 9, 3, found);
        EXPECT_EQ("SetTexture(2, 9, 3, 42, 2, 0)", recorder.CallsNamed("SetTexture")[0]);
        EXPECT_EQ(0, recorder.CountCalls("SetTextureTransform")); // units above 7 have no texture matrix
        ApplyTextureBinding(recorder, 1, 1, found);
        EXPECT_EQ("SetTextureTransform(1, 2, 0, 1)", recorder.CallsNamed("SetTextureTransform")[0]);
    }
    EXPECT_EQ(before, FakePropertySheet::liveTexEnvs);
}

TEST(NullGfxDevicePresent, CaptureShowsTheBackBufferAtTheLastPresent)
{
    NullGfxDevice device;
    device.SetScreenSize(4, 2);
    uint8_t pixel[4] = {};
    EXPECT_FALSE(device.CaptureScreenshot(0, 0, 1, 1, pixel)); // nothing presented yet
    device.PresentToScreen();
    // Pixel (3, 1) is the far corner of the 4 by 2 screen. Before anything is cleared it is black
    // with full alpha.
    ASSERT_TRUE(device.CaptureScreenshot(3, 1, 1, 1, pixel));
    EXPECT_EQ(0, pixel[0]);
    EXPECT_EQ(255, pixel[3]);

    const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1};
    device.Clear(kGfxClearColor, red, 1.0f, 0);
    // The capture reads the image of the last present, so the red clear stays out of sight until
    // the next one.
    ASSERT_TRUE(device.CaptureScreenshot(3, 1, 1, 1, pixel));
    EXPECT_EQ(0, pixel[0]); // not presented yet
    device.PresentToScreen();
    ASSERT_TRUE(device.CaptureScreenshot(3, 1, 1, 1, pixel));
    EXPECT_EQ(255, pixel[0]);
    // Frames that draw nothing present the same image; a later clear shows at its present.
    device.PresentToScreen();
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, 1, 1, pixel));
    EXPECT_EQ(255, pixel[0]);
    device.Clear(kGfxClearColor, green, 1.0f, 0);
    // The second present has nothing new to show and must keep the green image, not bring back the
    // red one.
    device.PresentToScreen();
    device.PresentToScreen();
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, 1, 1, pixel));
    EXPECT_EQ(0, pixel[0]);
    EXPECT_EQ(255, pixel[1]);
    // A new screen size starts black again, at its first present.
    device.SetScreenSize(2, 2);
    // Changing the size also drops the presented image, so capturing fails again as it did at the
    // start.
    EXPECT_FALSE(device.CaptureScreenshot(0, 0, 1, 1, pixel));
    device.PresentToScreen();
    ASSERT_TRUE(device.CaptureScreenshot(1, 1, 1, 1, pixel));
    // The green is gone as well, so the new back buffer did not take over old contents.
    EXPECT_EQ(0, pixel[1]);
    EXPECT_EQ(255, pixel[3]);
}
