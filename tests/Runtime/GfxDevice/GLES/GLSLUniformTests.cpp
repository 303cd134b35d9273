/*
 * Checks the GLSL uniform code from name handling through value caching, value writing and
 * constant buffers to discovery from a linked program. Most tests need no real GL objects: they
 * overwrite entries of the global dispatch table gGL with fakes that log into file-level vectors,
 * then compare the log with what should have been sent. Those vectors are shared between tests, so
 * each test clears or refills the ones it reads, and gGL has to be put back afterwards. The last
 * test instead links real shaders and compares the discovered layout with GL's own answers.
 */
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLSLProgram.h"
#include "Runtime/GfxDevice/GLES/GLSLUniforms.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "tests/support/GLESFixture.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
std::string ParamName(int32_t id)
{
    return FastPropertyName::GetName(id);
}

// What the fake GL entries below were given.
struct UniformCall
{
    // The kind of call: "f" or "i" with the component count, or "m3" and "m4" for matrices. Only
    // the vector of the matching value type is filled; the other stays empty.
    std::string function;
    int location;
    std::vector<float> floats;
    std::vector<int> ints;
};
std::vector<UniformCall> s_UniformCalls;

// N is the component count of the entry being replaced. The GL element count is ignored, so only
// the first element of an array upload is logged, and v must have N readable values.
template <int N>
void FakeUniformfv(GLint location, GLsizei, const GLfloat* v)
{
    s_UniformCalls.push_back({"f" + std::to_string(N), location, std::vector<float>(v, v + N), {}});
}
template <int N>
void FakeUniformiv(GLint location, GLsizei, const GLint* v)
{
    s_UniformCalls.push_back({"i" + std::to_string(N), location, {}, std::vector<int>(v, v + N)});
}
// The matrix fakes drop the transpose flag as well as the count, so a test can check the values
// and their order but not how GL was told to read them.
void FakeMatrix3(GLint location, GLsizei, GLboolean, const GLfloat* v)
{
    s_UniformCalls.push_back({"m3", location, std::vector<float>(v, v + 9), {}});
}
void FakeMatrix4(GLint location, GLsizei, GLboolean, const GLfloat* v)
{
    s_UniformCalls.push_back({"m4", location, std::vector<float>(v, v + 16), {}});
}
// Target and byte size of each upload, in call order; the data pointer is not kept.
std::vector<std::pair<GLenum, GLsizeiptr>> s_BufferData;
void FakeBufferData(GLenum target, GLsizeiptr size, const void*, GLenum)
{
    s_BufferData.push_back({target, size});
}
// Starts at 1 because 0 is GL's name for no buffer. It is not reset between tests, so names are
// not handed out twice.
GLuint s_NextBuffer = 1;
void FakeGenBuffers(GLsizei n, GLuint* names)
{
    for (GLsizei i = 0; i < n; i++)
        names[i] = s_NextBuffer++;
}
// Binding and deleting do nothing, as the names from FakeGenBuffers have no GL objects behind
// them.
void FakeBindBuffer(GLenum, GLuint) {}
void FakeDeleteBuffers(GLsizei, const GLuint*) {}

// Routes the uniform and buffer entries of the dispatch table to the fakes above.
struct FakeUniformEntries
{
    // The whole table is copied before the body changes it, so the destructor can restore it with
    // one assignment. The logs are cleared here, which lets a test begin counting from zero.
    FakeUniformEntries() : saved(gGL)
    {
        s_UniformCalls.clear();
        s_BufferData.clear();
        gGL.Uniform1fv = FakeUniformfv<1>;
        gGL.Uniform2fv = FakeUniformfv<2>;
        gGL.Uniform3fv = FakeUniformfv<3>;
        gGL.Uniform4fv = FakeUniformfv<4>;
        gGL.Uniform1iv = FakeUniformiv<1>;
        gGL.Uniform2iv = FakeUniformiv<2>;
        gGL.Uniform3iv = FakeUniformiv<3>;
        gGL.Uniform4iv = FakeUniformiv<4>;
        gGL.UniformMatrix3fv = FakeMatrix3;
        gGL.UniformMatrix4fv = FakeMatrix4;
        gGL.BufferData = FakeBufferData;
        gGL.GenBuffers = FakeGenBuffers;
        gGL.BindBuffer = FakeBindBuffer;
        gGL.DeleteBuffers = FakeDeleteBuffers;
    }
    ~FakeUniformEntries() { gGL = saved; }
    GLESCoreFunctions saved;
};
} // namespace

TEST(GLSLUniforms, TranslationAndArrayNames)
{
    EXPECT_STREQ("glstate_lightmodel_ambient", LookupBuiltinTranslation("_glesLightModel.ambient"));
    EXPECT_STREQ("kyrel_LightColor3", LookupBuiltinTranslation("_glesLightSource[3].diffuse"));
    EXPECT_STREQ("kyrel_SpotDirection1", LookupBuiltinTranslation("_glesLightSource[1].spotDirection"));
    EXPECT_EQ(nullptr, LookupBuiltinTranslation("_glesLightSource[4].diffuse"));
    bool element0 = false;
    EXPECT_TRUE(IsUniformArray("a[0]", 4, 1, &element0));
    EXPECT_TRUE(element0);
    // A "[0]" with no name before it is no array. The flag was left true by the call above, so
    // reading false shows that it is written even when the answer is no.
    EXPECT_FALSE(IsUniformArray("[0]", 3, 1, &element0));
    EXPECT_FALSE(element0);
    // Here the size of 2 alone makes it an array. With no "[0]" in the name the flag stays false,
    // unlike "a[0]", which counts as an array even at size 1.
    EXPECT_TRUE(IsUniformArray("a", 1, 2, &element0));
    EXPECT_FALSE(element0);
    EXPECT_FALSE(IsUniformArray("a", 1, 1, &element0));
}

TEST(GLSLUniforms, ValueCacheSendsOnlyChanges)
{
    FakeUniformEntries fakes;
    GpuProgramParameters layout;
    layout.AddVectorParam("_Color", 3, 0, 4, -1, nullptr);
    layout.AddVectorParam("_Count", 1, 1, 2, -1, nullptr);
    UniformValueCache cache;
    // The slot count is one more than the highest location. The layout reaches 3, the extra
    // location 5 is higher, so there are 5 + 1 = 6 slots.
    cache.Size(layout, -1, 5);
    EXPECT_EQ(6, cache.GetSlotCount());

    const float a[4] = {1, 2, 3, 4};
    cache.Set(4, false, 3, a);
    // The same bits at the same location: the cache drops this call, so the log still holds one
    // entry.
    cache.Set(4, false, 3, a);
    ASSERT_EQ(1u, s_UniformCalls.size());
    EXPECT_EQ("f4", s_UniformCalls[0].function);

    // Bitwise: -0.0 after +0.0 is a change.
    const float plusZero[4] = {0.0f, 0, 0, 0};
    const float minusZero[4] = {-0.0f, 0, 0, 0};
    s_UniformCalls.clear();
    cache.Set(1, false, 2, plusZero);
    cache.Set(1, false, 2, minusZero);
    cache.Set(1, false, 2, minusZero);
    // The first +0.0 and the first -0.0 are sent, the repeated -0.0 is not. That the first call
    // counts also shows that an unwritten slot is not taken to hold zero already.
    EXPECT_EQ(2u, s_UniformCalls.size());

    // Integers are truncated toward zero.
    s_UniformCalls.clear();
    const float truncated[4] = {2.7f, -2.7f, 0, 0};
    cache.Set(2, true, 1, truncated);
    ASSERT_EQ(1u, s_UniformCalls.size());
    EXPECT_EQ("i2", s_UniformCalls[0].function);
    // Rounding down would give -3 for the second component; truncation gives -2.
    EXPECT_EQ((std::vector<int>{2, -2}), s_UniformCalls[0].ints);

    // Location -1 is nothing; a location past the slots reaches GL every time, no slot touched.
    s_UniformCalls.clear();
    cache.Set(4, false, -1, a);
    EXPECT_TRUE(s_UniformCalls.empty());
    // The slots cover locations 0 to 5, so 6 is the first one outside. With nothing remembered for
    // it, the repeat cannot be filtered.
    cache.Set(4, false, 6, a);
    cache.Set(4, false, 6, a);
    EXPECT_EQ(2u, s_UniformCalls.size());

    // A value written into a slot the first time reaches GL although equal to nothing known.
    s_UniformCalls.clear();
    cache.Set(3, false, 5, a);
    EXPECT_EQ(1u, s_UniformCalls.size());
    // Three components were set, so only 12 bytes are compared; the fourth float of the slot is
    // left out of the check.
    EXPECT_EQ(0, std::memcmp(cache.GetSlot(5), a, 12));

    UniformValueCache empty;
    empty.Size(GpuProgramParameters(), -1, -1);
    EXPECT_EQ(0, empty.GetSlotCount());
    empty.Set(4, false, 0, a);
    // With no slots even location 0 is outside the cache, yet the value is still sent. The count
    // is 2 because the log still holds the call for location 5.
    EXPECT_EQ(2u, s_UniformCalls.size());
}

TEST(GLSLUniforms, WriteValuesFromBufferAndBuiltins)
{
    FakeUniformEntries fakes;
    GpuProgramParameters layout;
    layout.AddVectorParam("_Tint", 0, 0, 3, -1, nullptr);
    layout.AddMatrixParam("_Rotation", 1, 0, 3, 3, -1, nullptr);
    layout.AddVectorParam("glstate_lightmodel_ambient", 2, 0, 4, -1, nullptr);
    layout.AddMatrixParam("_Custom4", 4, 0, 4, 4, -1, nullptr);
    // Done before the buffer is packed below, so the packing loop and WriteGLSLValues walk the
    // parameters in the same order.
    layout.MakeReady();
    UniformValueCache cache;
    cache.Size(layout, -1, -1);

    // The value buffer in the layout's order.
    std::vector<uint8_t> buffer;
    auto put = [&buffer](const void* p, size_t n) { buffer.insert(buffer.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    for (const GpuProgramParameters::ValueParameter& p : layout.GetValueParams())
    {
        if (p.rows == 1)
        {
            // A vector takes four floats in the buffer whatever its component count: _Tint has
            // three components but still occupies 16 bytes.
            const float v[4] = {float(p.index), 0.5f, 0.25f, 1.0f};
            put(v, 16);
        }
        else
        {
            // A matrix is preceded by its number of floats as a 32-bit integer, so the 3x3 takes 4
            // + 36 bytes and the 4x4 takes 4 + 64.
            const int32_t count = p.rows * p.cols;
            float m[16];
            for (int i = 0; i < 16; i++)
                m[i] = float(i);
            put(&count, 4);
            put(m, size_t(count) * 4);
        }
    }
    // A device owns built-in values (with their texture environments); the recording one will do.
    RecordingGfxDevice device;
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    const uint8_t* end = WriteGLSLValues(cache, layout, builtins, buffer.data());
    // The writer returns the position after the last value it read. Two vectors and two matrices
    // make 32 + 40 + 68 = 140 bytes; a wrong step for any entry would end elsewhere.
    EXPECT_EQ(buffer.data() + buffer.size(), end);
    std::map<std::string, UniformCall> byFunction;
    // Keyed by call and location, such as "f3@0", so the checks do not depend on the order in
    // which the values were sent.
    for (const UniformCall& c : s_UniformCalls)
        byFunction[c.function + "@" + std::to_string(c.location)] = c;
    ASSERT_EQ(1u, byFunction.count("f3@0"));
    ASSERT_EQ(1u, byFunction.count("m3@1"));
    // An entry of nine floats is the 3x3 itself.
    EXPECT_EQ((std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7, 8}), byFunction["m3@1"].floats);
    ASSERT_EQ(1u, byFunction.count("m4@4"));

    // From the built-in tables: vectors through the cache, a 3x3 from the upper left of the 4x4.
    s_UniformCalls.clear();
    int row = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("glstate_lightmodel_ambient", row));
    // This must differ from the {2, 0.5, 0.25, 1} that the buffer pass left in the cache for
    // location 2. An equal value would be filtered out and sawAmbient would stay false.
    builtins.vectors[row] = Vector4f(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(nullptr, WriteGLSLValues(cache, layout, builtins, nullptr));
    bool sawAmbient = false;
    for (const UniformCall& c : s_UniformCalls)
        if (c.function == "f4" && c.location == 2)
        {
            sawAmbient = true;
            EXPECT_EQ((std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}), c.floats);
        }
    EXPECT_TRUE(sawAmbient);
    // Names that are no built-ins have no value without a buffer: nothing is sent for them.
    for (const UniformCall& c : s_UniformCalls)
        EXPECT_TRUE(c.location == 2) << c.function << "@" << c.location;

    // A 3x3 built-in matrix is the upper left of the 4x4 value; an entry of 16 floats likewise.
    ASSERT_TRUE(FindBuiltinMatrixParam("kyrel_MatrixV", row));
    for (int i = 0; i < 16; i++)
        builtins.matrices[row].m_Data[i] = float(i);
    GpuProgramParameters matrixLayout;
    matrixLayout.AddMatrixParam("kyrel_MatrixV", 7, 0, 3, 3, -1, nullptr);
    matrixLayout.MakeReady();
    s_UniformCalls.clear();
    WriteGLSLValues(cache, matrixLayout, builtins, nullptr);
    ASSERT_EQ(1u, s_UniformCalls.size());
    // Each column of the 4x4 holds four floats, of which the first three are kept: 0 1 2, 4 5 6, 8
    // 9 10. Taking the first nine floats in a row would give a wrong matrix.
    EXPECT_EQ((std::vector<float>{0, 1, 2, 4, 5, 6, 8, 9, 10}), s_UniformCalls[0].floats);
    std::vector<uint8_t> whole(4 + 64);
    // The count stored in the buffer, not the 3x3 in the layout, tells the writer that a whole 4x4
    // follows. Nine floats are taken as they are, sixteen are cut down.
    const int32_t sixteen = 16;
    std::memcpy(whole.data(), &sixteen, 4);
    std::memcpy(whole.data() + 4, builtins.matrices[row].m_Data, 64);
    s_UniformCalls.clear();
    WriteGLSLValues(cache, matrixLayout, builtins, whole.data());
    ASSERT_EQ(1u, s_UniformCalls.size());
    EXPECT_EQ((std::vector<float>{0, 1, 2, 4, 5, 6, 8, 9, 10}), s_UniformCalls[0].floats);
}

TEST(GLSLUniforms, ConstantBufferSetKeysAndUploads)
{
    FakeUniformEntries fakes;
    ConstantBufferSet set;
    set.Add(7, 64);
    set.Add(7, 64);
    EXPECT_EQ(1, set.GetCount());
    // A buffer is identified by name and size together: the repeated 64 above added nothing, while
    // the same name with 128 bytes is a second buffer.
    set.Add(7, 128);
    EXPECT_EQ(2, set.GetCount());
    // Mesa's largest block: its size is kept whole, not folded into the key.
    set.Add(9, 65536);
    EXPECT_EQ(3, set.GetCount());
    // Find is more than a lookup: it also stores the binding point it is given, here 3 for buffer
    // 2. The -1 passed for buffer 1 below leaves that one unbound.
    EXPECT_EQ(2, set.Find(9, 3, 65536));
    EXPECT_EQ(-1, set.Find(9, 0, 0));
    EXPECT_EQ(1, set.Find(7, -1, 128));
    EXPECT_EQ(3, set.GetBuffer(2).bindingPoint);
    EXPECT_EQ(-1, set.GetBuffer(1).bindingPoint);

    s_BufferData.clear();
    set.Upload(); // every new buffer counts as changed
    ASSERT_EQ(3u, s_BufferData.size());
    EXPECT_EQ(65536, s_BufferData[2].second);

    uint8_t bytes[64];
    for (int i = 0; i < 64; i++)
        bytes[i] = uint8_t(i);
    set.Write(0, 0, bytes, 64);
    EXPECT_TRUE(set.GetBuffer(0).changed);
    set.Upload();
    // The same bytes as those already held, so the buffer is not marked for another upload.
    set.Write(0, 0, bytes, 64);
    EXPECT_FALSE(set.GetBuffer(0).changed);
    // Offset 60 with 4 bytes just fits into 64. Those bytes held 60 to 63 and become 0 to 3, which
    // is a change.
    set.Write(0, 60, bytes, 4);
    EXPECT_TRUE(set.GetBuffer(0).changed);
    // Writes outside the buffer are refused.
    set.Upload();
    // 62 + 4 = 66 passes the end of the 64 bytes; the next write names index 5 where only three
    // buffers exist.
    set.Write(0, 62, bytes, 4);
    set.Write(5, 0, bytes, 4);
    EXPECT_FALSE(set.GetBuffer(0).changed);

    set.ResetBindings();
    EXPECT_EQ(-1, set.GetBuffer(2).bindingPoint);
    set.Clear();
    EXPECT_EQ(0, set.GetCount());
}

namespace
{
// A program that GL reports with chosen names and sizes.
struct FakeActiveUniform
{
    std::string name;
    GLint size;
    GLenum type;
};
std::vector<FakeActiveUniform> s_FakeUniforms;
// Only the number of active uniforms gets a real answer; other queries read 0.
void FakeGetProgramiv(GLuint, GLenum name, GLint* value)
{
    *value = name == GL_ACTIVE_UNIFORMS ? GLint(s_FakeUniforms.size()) : 0;
}
void FakeGetActiveUniform(GLuint, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type, GLchar* name)
{
    const FakeActiveUniform& u = s_FakeUniforms[index];
    // One byte is reserved for the terminator, so bufSize must be at least 1. As in GL, the
    // reported length leaves the terminator out.
    const size_t n = std::min(u.name.size(), size_t(bufSize - 1));
    std::memcpy(name, u.name.data(), n);
    name[n] = 0;
    *length = GLsizei(n);
    *size = u.size;
    *type = u.type;
}
GLint FakeGetUniformLocation(GLuint, const GLchar* name)
{
    // The name's length serves as its location: "big[0]" gives 6. It is never -1, so no uniform
    // looks inactive, but names of equal length share a location.
    return GLint(std::strlen(name));
}
} // namespace

TEST(GLSLUniforms, LongAndLargeArrays)
{
    GLESCoreFunctions saved = gGL;
    gGL.GetProgramiv = FakeGetProgramiv;
    gGL.GetActiveUniform = FakeGetActiveUniform;
    gGL.GetUniformLocation = FakeGetUniformLocation;
    const std::string longName(1020, 'n');
    // One entry per rule: an array over the limit is cut, a name that is too long is dropped, an
    // array of one keeps its element suffix, and a 2x2 matrix is left out.
    s_FakeUniforms = {{"big[0]", 120, GL_FLOAT_VEC4}, {longName + "[0]", 3, GL_FLOAT_VEC4}, {"one[0]", 1, GL_FLOAT}, {"m2", 1, GL_FLOAT_MAT2}};
    GpuProgramParameters layout;
    ConsoleCapture capture;
    DiscoverGLSLUniforms(1, layout, nullptr, false, nullptr);
    gGL = saved;
    EXPECT_TRUE(capture.Contains("GLSL: array sizes larger than 99 not supported"));
    EXPECT_TRUE(capture.Contains("GLSL: uniform array name too long"));
    std::set<std::string> names;
    for (const GpuProgramParameters::ValueParameter& p : layout.GetValueParams())
        names.insert(ParamName(p.name));
    // big0 to big98 make 99 names and one0 is the last; the long array and m2 add none.
    EXPECT_EQ(99u + 1u, names.size());
    EXPECT_EQ(1u, names.count("big0"));
    EXPECT_EQ(1u, names.count("big98"));
    EXPECT_EQ(0u, names.count("big99"));
    EXPECT_EQ(1u, names.count("one0"));
    EXPECT_EQ(0u, names.count("m2"));
}

class GLSLUniformsOnMesa : public GLESFixture
{
};

TEST_F(GLSLUniformsOnMesa, DiscoveryGivesArraysTranslatedNamesSamplersAndBlockOffsets)
{
    // Each uniform is used in main, since the linker may drop unused ones and they would then not
    // be reported. m2 is therefore active, and its absence from the layout is discovery's choice.
    const std::string vertex = "#version 300 es\n"
                               "in vec4 _glesVertex;\n"
                               "uniform vec4 arr[3];\n"
                               "uniform vec4 single[1];\n"
                               "uniform mat2 m2;\n"
                               "uniform mat3 m3;\n"
                               "uniform int count;\n"
                               "struct LightModelParameters { vec4 ambient; };\n"
                               "uniform LightModelParameters _glesLightModel;\n"
                               "layout(std140) uniform Block { vec4 a; vec4 b; };\n"
                               "out vec4 v;\n"
                               "void main() {\n"
                               "  gl_Position = _glesVertex + arr[0] + arr[1] + arr[2] + single[0] + vec4(m2[0], m3[1].xy)\n"
                               "              + _glesLightModel.ambient + a + b + vec4(float(count));\n"
                               "  v = gl_Position;\n"
                               "}\n";
    // ES 3.00 gives sampler2DShadow no default precision, so it has to be stated for this shader
    // to compile.
    const std::string fragment = "#version 300 es\nprecision mediump float;\n"
                                 "uniform sampler2D s2;\n"
                                 "uniform mediump sampler2DShadow sh;\n"
                                 "uniform samplerCube sc;\n"
                                 "in vec4 v;\n"
                                 "out vec4 o;\n"
                                 "void main() { o = texture(s2, v.xy) + texture(sc, v.xyz) + vec4(texture(sh, v.xyz)); }\n";
    std::string log;
    const GLuint program = LinkTestProgram(vertex, fragment, &log);
    ASSERT_NE(0u, program) << log;
    // Uniform calls act on the program in use, and discovery assigns the sampler units, so the
    // program is made current first.
    glUseProgram(program);

    GpuProgramParameters layout;
    ConstantBufferSizeList blocks;
    DiscoverGLSLUniforms(program, layout, nullptr, true, &blocks);

    std::map<std::string, GpuProgramParameters::ValueParameter> values;
    for (const GpuProgramParameters::ValueParameter& p : layout.GetValueParams())
        values[ParamName(p.name)] = p;
    for (int e = 0; e < 3; e++)
    {
        const std::string name = "arr" + std::to_string(e);
        ASSERT_EQ(1u, values.count(name)) << name;
        EXPECT_EQ(glGetUniformLocation(program, ("arr[" + std::to_string(e) + "]").c_str()), values[name].index);
    }
    EXPECT_EQ(1u, values.count("single0"));
    EXPECT_EQ(0u, values.count("m2"));
    ASSERT_EQ(1u, values.count("m3"));
    EXPECT_EQ(3, values["m3"].rows);
    ASSERT_EQ(1u, values.count("count"));
    EXPECT_EQ(1, values["count"].type);
    ASSERT_EQ(1u, values.count("glstate_lightmodel_ambient"));
    // The entry is stored under the translated name, but its location is that of the name written
    // in the shader.
    EXPECT_EQ(glGetUniformLocation(program, "_glesLightModel.ambient"), values["glstate_lightmodel_ambient"].index);

    // The block: its size, binding point = index, members at their offsets.
    ASSERT_EQ(1u, blocks.size());
    EXPECT_STREQ("Block", FastPropertyName::GetName(blocks[0].nameID));
    EXPECT_EQ(32, blocks[0].byteSize);
    ASSERT_EQ(1u, layout.GetConstantBuffers().size());
    std::map<std::string, int> offsets;
    // For members of a block, index is a byte offset and not a location: in std140 two vec4 lie at
    // 0 and 16, giving the block size of 32.
    for (const GpuProgramParameters::ValueParameter& p : layout.GetConstantBuffers()[0]->values)
        offsets[ParamName(p.name)] = p.index;
    EXPECT_EQ(0, offsets["a"]);
    EXPECT_EQ(16, offsets["b"]);
    GLint binding = -1;
    glGetActiveUniformBlockiv(program, 0, GL_UNIFORM_BLOCK_BINDING, &binding);
    EXPECT_EQ(0, binding);

    // Samplers: consecutive units in GL's order, set on the program; the shadow sampler is 2D.
    ASSERT_EQ(3u, layout.GetTextureParams().size());
    std::map<std::string, int> dimensions;
    for (size_t i = 0; i < layout.GetTextureParams().size(); i++)
    {
        const GpuProgramParameters::TextureParameter& t = layout.GetTextureParams()[i];
        EXPECT_EQ(int(i), t.index);
        const std::string name = ParamName(t.name);
        dimensions[name] = t.dimension;
        GLint unit = -1;
        glGetUniformiv(program, glGetUniformLocation(program, name.c_str()), &unit);
        EXPECT_EQ(int(i), unit) << name;
    }
    EXPECT_EQ(2, dimensions["s2"]);
    EXPECT_EQ(2, dimensions["sh"]);
    EXPECT_EQ(4, dimensions["sc"]);

    // Without textures requested, samplers stay out.
    GpuProgramParameters plain;
    DiscoverGLSLUniforms(program, plain, nullptr, false, nullptr);
    EXPECT_EQ(0u, plain.GetTextureParams().size());
    // GL only marks a program for deletion while it is in use, so it is released first.
    glUseProgram(0);
    glDeleteProgram(program);
}
