/*
 * Builds GL programs from GLSL text and checks them through GL queries, captured console text and
 * recorded calls. The text goes into the GlslProgram constructor, which fills a
 * CreateGpuProgramOutput; its channel assignments and parameters then feed GetFogVariant and
 * Apply, while GLESProgramContext carries the fog mode, fog colour and current program between
 * calls. The cache tests work on files on disk: a first build writes one, and later builds read or
 * replace it. Capabilities, GL entry points and the caches path are global, so a test sets them
 * before the call that depends on them.
 */
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <unistd.h>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLSLProgram.h"
#include "Runtime/GfxDevice/GLES/ProgramBinaryCache.h"
#include "platform/ios/PlatformInfo.h"
#include "tests/support/GLESFixture.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
const char* const kProgram100 =
    "#ifdef VERTEX\n"
    "attribute vec4 _glesVertex;\n"
    "attribute vec4 _glesColor;\n"
    "attribute vec4 _glesMultiTexCoord0;\n"
    "uniform highp mat4 glstate_matrix_mvp;\n"
    "varying lowp vec4 xlv_COLOR;\n"
    "varying mediump vec2 xlv_TEXCOORD0;\n"
    "void main() {\n"
    "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "  xlv_COLOR = _glesColor;\n"
    "  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "uniform sampler2D _MainTex;\n"
    "uniform lowp vec4 _Color;\n"
    "varying lowp vec4 xlv_COLOR;\n"
    "varying mediump vec2 xlv_TEXCOORD0;\n"
    "void main() {\n"
    "  gl_FragColor = texture2D(_MainTex, xlv_TEXCOORD0) * xlv_COLOR * _Color;\n"
    "}\n"
    "#endif\n";

// Version 300, and a fragment text whose last statement ends right against the brace.
const char* const kProgram300 =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "in vec4 _glesColor;\n"
    "uniform highp mat4 glstate_matrix_mvp;\n"
    "out lowp vec4 xlv_COLOR;\n"
    "void main() {\n"
    "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "  xlv_COLOR = _glesColor;\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "in lowp vec4 xlv_COLOR;\n"
    "out lowp vec4 _glesFragColor;\n"
    "void main() {_glesFragColor = xlv_COLOR;}\n"
    "#endif\n";

// Copies the listing into a vector so that callers can count and index it. The entries go straight
// to GetFileLength and WriteBytesToFile, so they have to be paths those calls can open. Callers
// assert a size of 1 before they touch files[0], because an empty listing gives an empty vector.
std::vector<std::string> CacheFiles(const std::string& folder)
{
    PathSet entries;
    ListDirectory(folder, entries);
    return std::vector<std::string>(entries.begin(), entries.end());
}
} // namespace

class GLSLProgramOnMesa : public GLESFixture
{
};

TEST_F(GLSLProgramOnMesa, BuildsBindsAttributesAndDiscoversParameters)
{
    GLESProgramContext context;
    CreateGpuProgramOutput output;
    GlslProgram program(kProgram100, output, context);
    ASSERT_TRUE(program.IsSupported());
    EXPECT_EQ(1, output.status);
    ASSERT_NE(0u, program.GetProgram(0));
    // Locations go by attribute name and not by order of declaration: _glesMultiTexCoord0 is
    // declared third but sits at 3, and 2 stays unused.
    EXPECT_EQ(0, glGetAttribLocation(program.GetProgram(0), "_glesVertex"));
    EXPECT_EQ(1, glGetAttribLocation(program.GetProgram(0), "_glesColor"));
    EXPECT_EQ(3, glGetAttribLocation(program.GetProgram(0), "_glesMultiTexCoord0"));
    ASSERT_NE(nullptr, output.channelAssigns);
    EXPECT_EQ(0, output.channelAssigns->GetSourceForTarget(1));
    EXPECT_EQ(2, output.channelAssigns->GetSourceForTarget(2));
    EXPECT_EQ(3, output.channelAssigns->GetSourceForTarget(5));
    ASSERT_NE(nullptr, output.params);
    ASSERT_EQ(1u, output.params->GetTextureParams().size());
    EXPECT_STREQ("_MainTex", FastPropertyName::GetName(output.params->GetTextureParams()[0].name));
    EXPECT_TRUE(output.params->GetBuiltinParams().entries[kShaderInstanceMatMVP].IsUsed());
    // Position 0 shows that the #ifdef line is gone and the block starts with the newline that
    // followed it.
    EXPECT_EQ(0u, program.GetVertexText().find("\nattribute vec4 _glesVertex;"));
    EXPECT_EQ(std::string::npos, program.GetFragmentText().find("attribute"));

    // Too few vertex attributes: reported, and the build goes on.
    ChannelAssigns channels;
    // The text declares three attributes, one more than this limit. The program above is already
    // built, so the lower limit only affects the call below.
    GetGLESCaps().maxVertexAttribs = 2;
    ConsoleCapture capture;
    const GLuint other = glCreateProgram();
    EXPECT_FALSE(BindGLSLAttributes(program.GetVertexText(), channels, other));
    EXPECT_TRUE(capture.Contains("Shader uses too many vertex attributes for this platform"));
    // TANGENT named twice takes the first free slot from 7 on, location slot - 2.
    GetGLESCaps().maxVertexAttribs = 16;
    // The second mention sits in a comment and still counts, so names are found as plain text.
    // Slot 7 is free here, which gives 7 - 2 = 5.
    EXPECT_TRUE(BindGLSLAttributes("attribute vec4 _glesVertex; attribute vec4 TANGENT; // TANGENT\n", channels, other));
    EXPECT_EQ(5, channels.GetSourceForTarget(7));
    ChannelAssigns once;
    EXPECT_TRUE(BindGLSLAttributes("attribute vec4 TANGENT;\n", once, other));
    // One mention is not enough: the call succeeds, but target 7 keeps -1, the value for no
    // source.
    EXPECT_EQ(-1, once.GetSourceForTarget(7));
    glDeleteProgram(other);
}

TEST_F(GLSLProgramOnMesa, FailuresAreLoggedAndLeaveTheProgramUnsupported)
{
    GLESProgramContext context;
    {
        CreateGpuProgramOutput output;
        ConsoleCapture capture;
        GlslProgram broken("#ifdef VERTEX\nvoid main() { gl_Position = nonsense; }\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n",
                           output, context);
        EXPECT_FALSE(broken.IsSupported());
        EXPECT_TRUE(capture.Contains("-------- failed compiling vertex program:\n"));
        EXPECT_TRUE(capture.Contains("-------- GLSL error: "));
        EXPECT_TRUE(capture.Contains("gl_Position = nonsense;"));
        EXPECT_TRUE(capture.Contains("Warning: Creation of shader"));
    }
    {
        // Vertex textures without vertex texture units end the build, on either API.
        GetGLESCaps().maxVertexTextureUnits = 0;
        CreateGpuProgramOutput output;
        ConsoleCapture capture;
        GlslProgram textured("#ifdef VERTEX\nuniform sampler2D t;\nvoid main() { gl_Position = tex2D(t); }\n#endif\n", output, context);
        EXPECT_FALSE(textured.IsSupported());
        EXPECT_TRUE(capture.Contains("GLES20: vprog textures are used, but not supported.\n"));
    }
    {
        CreateGpuProgramOutput output;
        GlslProgram empty("", output, context);
        // Empty text counts as supported although no GL program exists: the name is 0, and Apply
        // returns mode 0 with a null value buffer.
        EXPECT_TRUE(empty.IsSupported());
        EXPECT_EQ(0u, empty.GetProgram(0));
        EXPECT_EQ(0, empty.Apply(context, GpuProgramParameters(), nullptr));
    }
}

TEST_F(GLSLProgramOnMesa, FogVariantsCompileInBothVaryingForms)
{
    for (const char* text : {kProgram100, kProgram300})
        for (bool two : {true, false})
            for (int mode = 1; mode <= 3; mode++)
            {
                // 32 leaves room for both fog varyings and 1 does not, so the two passes cover the
                // patch with a premultiplied colour varying and the one with a single fog factor.
                GetGLESCaps().maxVaryingVectors = two ? 32 : 1;
                GLESProgramContext context;
                CreateGpuProgramOutput output;
                GlslProgram program(text, output, context);
                ASSERT_TRUE(program.IsSupported());
                GpuProgramParameters layout;
                ConsoleCapture capture;
                EXPECT_EQ(mode, program.GetFogVariant(context, mode, layout, *output.channelAssigns)) << capture.Text();
                EXPECT_NE(0u, program.GetProgram(mode));
                EXPECT_NE(-1, glGetUniformLocation(program.GetProgram(mode), "_kyrel_FogParams"));
                // Asked again: the same variant, not built twice.
                const GLuint built = program.GetProgram(mode);
                EXPECT_EQ(mode, program.GetFogVariant(context, mode, layout, *output.channelAssigns));
                EXPECT_EQ(built, program.GetProgram(mode));
                // The fog uniforms never reach the layout; the cache has room for them.
                EXPECT_EQ(output.params->GetTextureParams().size(), layout.GetTextureParams().size());
                EXPECT_EQ(nullptr, layout.FindParamByName(FastPropertyName().Init("_kyrel_FogColor"), nullptr));
                EXPECT_GT(program.GetValueCache(mode).GetSlotCount(), 0);

                // Apply takes the mode and colour from the context. The variant has to exist by
                // then, or the draw falls back to mode 0.
                context.fogMode = mode;
                context.fogColor = Vector4f(0.5f, 0.25f, 1.0f, 1.0f);
                EXPECT_EQ(mode, program.Apply(context, layout, nullptr));
                EXPECT_EQ(program.GetProgram(mode), context.currentProgram);
                GLfloat color[4] = {};
                glGetUniformfv(program.GetProgram(mode), glGetUniformLocation(program.GetProgram(mode), "_kyrel_FogColor"), color);
                // Read back from the program object, so the value really reached GL. Only green is
                // 0.25, and that is exact in binary, so plain equality works.
                EXPECT_EQ(0.25f, color[1]);
            }
}

TEST_F(GLSLProgramOnMesa, FailedOrMissingVariantDrawsWithModeZero)
{
    GLESProgramContext context;
    CreateGpuProgramOutput output;
    // The fragment text writes no output the patch knows: no fog variant can be made.
    GlslProgram program("#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() {\n  gl_Position = _glesVertex;\n}\n#endif\n"
                        "#ifdef FRAGMENT\nvoid main() { }\n#endif\n",
                        output, context);
    ASSERT_TRUE(program.IsSupported());
    GpuProgramParameters layout;
    ConsoleCapture capture;
    EXPECT_EQ(0, program.GetFogVariant(context, 2, layout, *output.channelAssigns));
    EXPECT_TRUE(capture.Contains("failed to patch fog code into shader"));
    EXPECT_TRUE(program.IsFogVariantFailed(2));
    capture.Clear();
    EXPECT_EQ(0, program.GetFogVariant(context, 2, layout, *output.channelAssigns));
    // No second message: the failure is remembered, so repeated requests for the same mode do not
    // fill the log.
    EXPECT_EQ("", capture.Text());

    // Drawing under fog mode 2 (failed) or 3 (never asked for) uses the mode-0 program.
    for (int mode : {2, 3})
    {
        context.fogMode = mode;
        // Cleared in each round, or the program left current by the first round would satisfy the
        // check in the second.
        context.currentProgram = 0;
        EXPECT_EQ(0, program.Apply(context, *output.params, nullptr));
        EXPECT_EQ(program.GetProgram(0), context.currentProgram);
    }
}

TEST_F(GLSLProgramOnMesa, SecondBuildLoadsFromTheBinaryCache)
{
    ASSERT_NE("", GetProgramBinaryCacheFolder());
    EXPECT_NE(std::string::npos, GetProgramBinaryCacheFolder().find("/KyrelShaderCache/"));
    EXPECT_TRUE(IsDirectoryCreated(GetProgramBinaryCacheFolder()));
    GetGLESCaps().programBinaryCache = true;
    GLESProgramContext context;
    {
        // The scope destroys the first program, so the later builds have only the file to load
        // from.
        CreateGpuProgramOutput output;
        GlslProgram first(kProgram100, output, context);
        ASSERT_TRUE(first.IsSupported());
    }
    std::vector<std::string> files = CacheFiles(GetProgramBinaryCacheFolder());
    ASSERT_EQ(1u, files.size());
    const int64_t stored = GetFileLength(files[0]);
    EXPECT_GT(stored, 4);

    // Builds the same program once and counts its shader compiles: 0 means the cached binary was
    // used, 2 means one vertex and one fragment compile. The count goes out by reference because
    // ASSERT macros need a function that returns void, and it is set before any of them can leave
    // early.
    auto buildCounted = [&](int& compiles) {
        GLCallRecorder recorder;
        CreateGpuProgramOutput output;
        GlslProgram program(kProgram100, output, context);
        compiles = recorder.Count("glCompileShader");
        EXPECT_TRUE(program.IsSupported());
        EXPECT_NE(0u, program.GetProgram(0));
        ASSERT_NE(nullptr, output.params);
        EXPECT_EQ(1u, output.params->GetTextureParams().size());
        EXPECT_EQ(0, glGetAttribLocation(program.GetProgram(0), "_glesVertex"));
    };
    int compiles = -1;
    buildCounted(compiles);
    EXPECT_EQ(0, compiles);

    // A file too short for its format word is a miss, and the compiled binary replaces it.
    ASSERT_TRUE(WriteBytesToFile("ab", 2, files[0]));
    buildCounted(compiles);
    EXPECT_EQ(2, compiles);
    EXPECT_EQ(stored, GetFileLength(files[0]));

    // A binary GL no longer accepts is compiled again and overwritten.
    const char junk[16] = {1, 0, 0, 0, 'j', 'u', 'n', 'k'};
    ASSERT_TRUE(WriteBytesToFile(junk, sizeof(junk), files[0]));
    buildCounted(compiles);
    EXPECT_EQ(2, compiles);
    EXPECT_EQ(stored, GetFileLength(files[0]));
    EXPECT_EQ(1u, CacheFiles(GetProgramBinaryCacheFolder()).size());

    // Another fog mode or another source is another file.
    EXPECT_NE(GetProgramBinaryCachePath("a", "b", 0), GetProgramBinaryCachePath("a", "b", 1));
    // Both pairs join to "ab", so the path must also depend on where the vertex text ends.
    EXPECT_NE(GetProgramBinaryCachePath("ab", "", 0), GetProgramBinaryCachePath("a", "b", 0));
}

// Cache files that cannot hold a usable binary: each is a miss, logged where it is suspicious,
// and the program compiled from source replaces it.
TEST_F(GLSLProgramOnMesa, UnusableBinaryCacheFilesFallBackToCompiling)
{
    GetGLESCaps().programBinaryCache = true;
    GLESProgramContext context;
    {
        CreateGpuProgramOutput output;
        GlslProgram first(kProgram100, output, context);
        ASSERT_TRUE(first.IsSupported());
    }
    const std::vector<std::string> files = CacheFiles(GetProgramBinaryCacheFolder());
    ASSERT_EQ(1u, files.size());
    const int64_t stored = GetFileLength(files[0]);
    struct Case
    {
        const char* name;
        std::string bytes;
        uint64_t sparseSize; // when not 0: a file of this size with no data written
        const char* log;
    };
    // The first two are shorter than the four-byte format word. The third is one byte past the
    // limit, so it tests the boundary itself.
    const Case cases[] = {
        {"empty", "", 0, nullptr},
        {"truncated format word", "abc", 0, nullptr},
        {"over the limit", "", uint64_t(kProgramBinaryFileLimit) + 1, "is larger than 64 MB; the program is compiled from source."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each round overwrites the good file that the previous round's build put back. For the
        // sparse case the bytes are empty, and the size comes from truncate.
        ASSERT_TRUE(WriteBytesToFile(c.bytes.data(), c.bytes.size(), files[0]));
        if (c.sparseSize != 0)
        {
            ASSERT_EQ(0, truncate(files[0].c_str(), off_t(c.sparseSize)));
        }
        ConsoleCapture capture;
        GLCallRecorder recorder;
        CreateGpuProgramOutput output;
        GlslProgram program(kProgram100, output, context);
        EXPECT_TRUE(program.IsSupported());
        EXPECT_EQ(2, recorder.Count("glCompileShader"));
        if (c.log != nullptr)
            EXPECT_TRUE(capture.Contains(c.log)) << capture.Text();
        else
            EXPECT_EQ("", capture.Text());
        EXPECT_EQ(stored, GetFileLength(files[0]));
    }

    // A length GL cannot take as a GLsizei is refused before GL sees it (only the format word
    // is there to read: the length is never followed).
    GLExtensionFunctions saved = *GetActiveGLExtensionFunctions();
    // Static because a lambda that becomes a plain function pointer cannot capture a local, though
    // it may use a static one. It is reset below since a static keeps its value when the test runs
    // again in the same process.
    static int s_ProgramBinaryCalls;
    s_ProgramBinaryCalls = 0;
    GetActiveGLExtensionFunctions()->entries[kGLExtProgramBinary] =
        reinterpret_cast<GLEntryPoint>(+[](GLuint, GLenum, const void*, GLsizei) { ++s_ProgramBinaryCalls; });
    const uint8_t format[4] = {1, 0, 0, 0};
    ConsoleCapture capture;
    // The size includes the format word: 2147483647 + 5 = 2147483652, less 4 leaves 2147483648,
    // one more than the largest GLsizei.
    EXPECT_FALSE(LoadProgramBinary(1, format, size_t(std::numeric_limits<GLsizei>::max()) + 5));
    EXPECT_TRUE(capture.Contains("A program binary of 2147483648 bytes is longer than GL can take")) << capture.Text();
    EXPECT_EQ(0, s_ProgramBinaryCalls);
    *GetActiveGLExtensionFunctions() = saved;
}

TEST_F(GLSLProgramOnMesa, BinaryCacheStaysOffWhereItCannotWork)
{
    // Only the name differs between these three calls. As llvmpipe is accepted, each later refusal
    // comes from the one condition changed just before it.
    EXPECT_FALSE(InitProgramBinaryCache("Vivante GC1000 core"));
    EXPECT_FALSE(InitProgramBinaryCache("Immersion X"));
    EXPECT_TRUE(InitProgramBinaryCache("llvmpipe"));
    GLExtensionFunctions saved = *GetActiveGLExtensionFunctions();
    GetActiveGLExtensionFunctions()->entries[kGLExtProgramBinary] = nullptr;
    EXPECT_FALSE(InitProgramBinaryCache("llvmpipe"));
    *GetActiveGLExtensionFunctions() = saved;
    const decltype(gGL.GetIntegerv) realGetIntegerv = gGL.GetIntegerv;
    // Only the format count is faked; other queries still go to GL, so zero formats is the sole
    // reason for the refusal.
    gGL.GetIntegerv = [](GLenum name, GLint* value) {
        if (name == GL_NUM_PROGRAM_BINARY_FORMATS)
            *value = 0;
        else
            glGetIntegerv(name, value);
    };
    EXPECT_FALSE(InitProgramBinaryCache("llvmpipe"));
    gGL.GetIntegerv = realGetIntegerv;
    // No usable caches folder: no cache (rather than a folder at the root).
    SetCachesPath("/dev/null/caches");
    EXPECT_FALSE(InitProgramBinaryCache("llvmpipe"));
    SetCachesPath(m_CachesFolder);
}

TEST_F(GLSLProgramOnMesa, ApplyWritesValuesBlocksAndTexturesThroughTheDevice)
{
    // One plain uniform, one std140 block and one sampler, so that each part of the value buffer
    // below has a single entry.
    const char* const text = "#version 300 es\n"
                             "#ifdef VERTEX\n"
                             "in vec4 _glesVertex;\n"
                             "layout(std140) uniform Params { vec4 _Offset; };\n"
                             "void main() { gl_Position = _glesVertex + _Offset; }\n"
                             "#endif\n"
                             "#ifdef FRAGMENT\n"
                             "uniform sampler2D _MainTex;\n"
                             "uniform lowp vec4 _Color;\n"
                             "out lowp vec4 _glesFragColor;\n"
                             "void main() { _glesFragColor = texture(_MainTex, vec2(0.5)) * _Color; }\n"
                             "#endif\n";
    RecordingGfxDevice device;
    GLESProgramContext context;
    // Set before the build, because building already registers the constant buffer with the
    // device.
    context.device = &device;
    CreateGpuProgramOutput output;
    GlslProgram program(text, output, context);
    ASSERT_TRUE(program.IsSupported());
    const int paramsID = FastPropertyName().Init("Params");
    const std::vector<std::string> added = device.CallsNamed("AddConstantBuffer");
    ASSERT_EQ(1u, added.size());
    // One vec4 in std140 takes 4 floats of 4 bytes, hence 16.
    EXPECT_EQ("AddConstantBuffer(" + std::to_string(paramsID) + ", 16)", added[0]);
    output.params->MakeReady();

    // The value buffer in the layout's order: own vectors, block values, texture records.
    std::vector<uint8_t> buffer;
    const float color[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    const float offset[4] = {0, 0, 0, 0};
    // Apply finds values by position: _Color at bytes 0 to 15, _Offset at 16 to 31 and the texture
    // record from 32. Another order would feed the wrong bytes to each.
    buffer.insert(buffer.end(), (const uint8_t*)color, (const uint8_t*)color + 16);
    buffer.insert(buffer.end(), (const uint8_t*)offset, (const uint8_t*)offset + 16);
    TextureBinding binding;
    binding.textureID = 42;
    binding.packed = 2;
    buffer.insert(buffer.end(), (const uint8_t*)&binding, (const uint8_t*)&binding + sizeof(binding));
    ASSERT_EQ(1u, output.params->GetValueParams().size());
    ASSERT_EQ(1u, output.params->GetConstantBuffers().size());

    // Drops the calls recorded during the build, so what follows comes from Apply.
    device.ClearCalls();
    EXPECT_EQ(0, program.Apply(context, *output.params, buffer.data()));
    const std::vector<std::string> textures = device.CallsNamed("SetTexture");
    ASSERT_EQ(1u, textures.size());
    EXPECT_NE(std::string::npos, textures[0].find(", 0, 0, 42, 2,")) << textures[0];
    GLfloat written[4] = {};
    glGetUniformfv(program.GetProgram(0), glGetUniformLocation(program.GetProgram(0), "_Color"), written);
    EXPECT_EQ(0.25f, written[1]);
}
