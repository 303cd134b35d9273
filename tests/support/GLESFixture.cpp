/*
 * Gives each test a fresh GL context, capability set and caches folder, and takes them down again
 * afterwards. SetUp must open the display before it loads the functions and reads the
 * capabilities, as both depend on a context. LinkTestProgram and ReadPixel call GL directly,
 * whereas GLCallRecorder swaps the entries of the gGL table for wrappers that note a name and pass
 * the call on, so only calls made through gGL are recorded.
 */
#include "tests/support/GLESFixture.h"
#include <GLES3/gl3.h>
#include <cstdlib>
#include "Classes/HeadlessGLDisplay.h"
#include "Runtime/GfxDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/ProgramBinaryCache.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "platform/ios/PlatformInfo.h"
#include "tests/support/ConsoleCapture.h"

void GLESFixture::SetUp()
{
    ConsoleCapture quiet; // the capability step prints the GL strings and extension list
    // The program binary cache lives under the caches folder: a fresh one per test.
    char folder[] = "/tmp/kyrel-gles-XXXXXX";
    // mkdtemp writes the final name over the X characters, hence the writable array. On failure
    // the assertion leaves SetUp with m_CachesFolder still empty, which TearDown checks before
    // deleting.
    ASSERT_NE(nullptr, mkdtemp(folder));
    m_CachesFolder = folder;
    SetCachesPath(m_CachesFolder);
    ASSERT_TRUE(OpenHeadlessGLDisplay(API(), 64, 64));
    ASSERT_TRUE(LoadGLESCoreFunctions());
    ResetGLESCaps();
    SetupGLESCapabilities(API(), GetGraphicsCaps(), GetGLESCaps(), 1024);
    // The binary cache is switched on by the suites that test it.
    GetGLESCaps().programBinaryCache = false;
}

void GLESFixture::TearDown()
{
    // Both caches are cleared whatever API() returns, and while the context is still open.
    GetFixedFunctionProgramCache(2).Clear();
    GetFixedFunctionProgramCache(3).Clear();
    ResetGLESCaps();
    ResetProgramBinaryCacheFolder();
    SetGLEntryPointLookups(nullptr, nullptr);
    SetGLExtensionStringSource(nullptr);
    ResetGraphicsCaps();
    CloseHeadlessGLDisplay();
    if (!m_CachesFolder.empty())
        DeleteFileOrDirectory(m_CachesFolder);
    SetCachesPath("");
}

// A failed compile does not stop the work: the link then fails too, so the log can gather the
// messages of both shaders and of the link. Text is appended to the log, which may be null.
unsigned GLESFixture::LinkTestProgram(const std::string& vertex, const std::string& fragment, std::string* log)
{
    auto compile = [log](GLenum kind, const std::string& text) -> GLuint {
        GLuint shader = glCreateShader(kind);
        const char* source = text.c_str();
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok && log != nullptr)
        {
            char buffer[4096] = {};
            glGetShaderInfoLog(shader, sizeof(buffer), nullptr, buffer);
            *log += buffer;
        }
        return shader;
    };
    const GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // An attached shader is only marked for deletion here and goes away with the program, so the
    // caller has just the program to delete.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        if (log != nullptr)
        {
            char buffer[4096] = {};
            glGetProgramInfoLog(program, sizeof(buffer), nullptr, buffer);
            *log += buffer;
        }
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

void GLESFixture::ReadPixel(int x, int y, unsigned char rgba[4])
{
    // glReadPixels reads the bound framebuffer, and a test may have left another one bound. Row 0
    // is the bottom row.
    BindHeadlessGLDisplayFramebuffer();
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

// ---- GLCallRecorder ----

namespace
{
std::vector<std::string> s_RecordedGLCalls;

template <int Index, typename F>
struct GLRecordingWrapper;

// Index gives each GL function its own statics. Without it, functions of the same signature, such
// as glCompileShader and glLinkProgram, would share one name and one target, and the last one
// wrapped would win.
template <int Index, typename R, typename... A>
struct GLRecordingWrapper<Index, R (*)(A...)>
{
    static inline const char* name = nullptr;
    static inline R (*target)(A...) = nullptr;
    static R Call(A... args)
    {
        s_RecordedGLCalls.push_back(name);
        return target(args...);
    }
};

enum
{
#define KYREL_GLES_RECORDER_INDEX(n) kGLRecorderIndex_##n,
    KYREL_GLES_CORE_FUNCTIONS(KYREL_GLES_RECORDER_INDEX)
#undef KYREL_GLES_RECORDER_INDEX
};
} // namespace

GLCallRecorder::GLCallRecorder() : m_Saved(gGL)
{
    // The list is shared by the whole file, so a new recorder starts it empty. Recorders must not
    // overlap: wrapping a table that is already wrapped would make each wrapper its own target.
    s_RecordedGLCalls.clear();
#define KYREL_GLES_RECORDER_WRAP(n)                                                           \
    {                                                                                         \
        using W = GLRecordingWrapper<kGLRecorderIndex_##n, decltype(gGL.n)>;                  \
        W::name = "gl" #n;                                                                    \
        W::target = m_Saved.n;                                                                \
        gGL.n = &W::Call;                                                                     \
    }
    KYREL_GLES_CORE_FUNCTIONS(KYREL_GLES_RECORDER_WRAP)
#undef KYREL_GLES_RECORDER_WRAP
}

GLCallRecorder::~GLCallRecorder()
{
    gGL = m_Saved;
}

const std::vector<std::string>& GLCallRecorder::Calls() const
{
    return s_RecordedGLCalls;
}

int GLCallRecorder::Count(const char* name) const
{
    // The whole name must match, with its gl prefix, as in glCompileShader.
    int count = 0;
    for (const std::string& call : s_RecordedGLCalls)
        if (call == name)
            count++;
    return count;
}

void GLCallRecorder::Clear()
{
    s_RecordedGLCalls.clear();
}
