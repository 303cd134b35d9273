/*
 * Resolves GL functions by name and fills the tables the GLES code calls through: gGL for the core
 * names and one optional table per API. Lookups go through two replaceable function pointers, one
 * for the process image and one for the EGL loader. The core load accepts only what the image
 * exports and fails on the first gap, while an optional entry that cannot be found stays null.
 * Loading an API's optional table also makes it the active one, which GLExtension then reads. Any
 * replacement lookups must be installed before the loads, because filled tables keep their
 * pointers.
 */
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include <EGL/egl.h>
#include <dlfcn.h>
#include <cstdio>
#include <cstring>
#include <mutex>
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Log/LogAssert.h"

GLESCoreFunctions gGL;

namespace
{
GLExtensionFunctions s_GLES2Extensions;
GLExtensionFunctions s_GLES3Extensions;
// Points at one of the two static tables above and owns nothing. It stays null until one of the
// API loads has run to its end.
GLExtensionFunctions* s_ActiveExtensions = nullptr;

std::once_flag s_ImageOnce;
void* s_ImageHandle = nullptr;

GLEntryPoint LookupInProcessImage(const char* name)
{
    // A null file name asks dlopen for the program itself with the libraries loaded at startup, so
    // GL symbols are found there without naming a library. The handle is opened once and never
    // closed; if opening fails, it is not tried again and every later image lookup answers null.
    std::call_once(s_ImageOnce, [] { s_ImageHandle = dlopen(nullptr, RTLD_LAZY | RTLD_LOCAL); });
    if (s_ImageHandle == nullptr)
        return nullptr;
    return reinterpret_cast<GLEntryPoint>(dlsym(s_ImageHandle, name));
}

GLEntryPoint LookupThroughEGL(const char* name)
{
    return reinterpret_cast<GLEntryPoint>(eglGetProcAddress(name));
}

GLNameLookup s_ImageLookup = LookupInProcessImage;
GLNameLookup s_LoaderLookup = LookupThroughEGL;

// Which extensions provide a suffixed entry point. A suffixed name not listed here is never
// asked of the loader.
struct GLEntryPointExtensions
{
    const char* name;
    // Alternatives, of which one supported extension is enough. glGenQueriesEXT, for example, is
    // accepted with either the occlusion or the timer query extension. A null second place is
    // skipped by the lookup.
    const char* extensions[2];
};
const GLEntryPointExtensions kSuffixedEntryPoints[] = {
    {"glPushGroupMarkerEXT", {"GL_EXT_debug_marker", nullptr}},
    {"glPopGroupMarkerEXT", {"GL_EXT_debug_marker", nullptr}},
    {"glGenQueriesEXT", {"GL_EXT_occlusion_query_boolean", "GL_EXT_disjoint_timer_query"}},
    {"glDeleteQueriesEXT", {"GL_EXT_occlusion_query_boolean", "GL_EXT_disjoint_timer_query"}},
    {"glBeginQueryEXT", {"GL_EXT_occlusion_query_boolean", "GL_EXT_disjoint_timer_query"}},
    {"glEndQueryEXT", {"GL_EXT_occlusion_query_boolean", "GL_EXT_disjoint_timer_query"}},
    {"glGetQueryObjectuivEXT", {"GL_EXT_occlusion_query_boolean", "GL_EXT_disjoint_timer_query"}},
    {"glGetProgramBinaryOES", {"GL_OES_get_program_binary", nullptr}},
    {"glProgramBinaryOES", {"GL_OES_get_program_binary", nullptr}},
    {"glMapBufferRangeEXT", {"GL_EXT_map_buffer_range", nullptr}},
    {"glFlushMappedBufferRangeEXT", {"GL_EXT_map_buffer_range", nullptr}},
    {"glUnmapBufferOES", {"GL_OES_mapbuffer", nullptr}},
    {"glMapBufferOES", {"GL_OES_mapbuffer", nullptr}},
    {"glAlphaFuncQCOM", {"GL_QCOM_alpha_test", nullptr}},
    {"glDebugMessageControlKHR", {"GL_KHR_debug", nullptr}},
    {"glDebugMessageCallbackKHR", {"GL_KHR_debug", nullptr}},
    {"glQueryCounterEXT", {"GL_EXT_disjoint_timer_query", nullptr}},
    {"glGetQueryObjectui64vEXT", {"GL_EXT_disjoint_timer_query", nullptr}},
    {"glQueryCounterNV", {"GL_NV_timer_query", nullptr}},
    {"glGetQueryObjectui64vNV", {"GL_NV_timer_query", nullptr}},
    {"glDiscardFramebufferEXT", {"GL_EXT_discard_framebuffer", nullptr}},
    {"glDrawBuffersNV", {"GL_NV_draw_buffers", nullptr}},
    {"glRenderbufferStorageMultisampleAPPLE", {"GL_APPLE_framebuffer_multisample", nullptr}},
    {"glResolveMultisampleFramebufferAPPLE", {"GL_APPLE_framebuffer_multisample", nullptr}},
    {"glRenderbufferStorageMultisampleEXT", {"GL_EXT_multisampled_render_to_texture", nullptr}},
    {"glFramebufferTexture2DMultisampleEXT", {"GL_EXT_multisampled_render_to_texture", nullptr}},
    {"glRenderbufferStorageMultisampleIMG", {"GL_IMG_multisampled_render_to_texture", nullptr}},
    {"glFramebufferTexture2DMultisampleIMG", {"GL_IMG_multisampled_render_to_texture", nullptr}},
};

// Tries the plain name, then the KHR, OES, EXT and NV spellings, and returns the first that
// resolves. If the image has no glMapBuffer in any spelling, glMapBufferKHR fails for want of a
// table row, and glMapBufferOES then goes to the loader if GL_OES_mapbuffer is supported. Vendor
// suffixes outside this list, such as QCOM, have to be asked for by their full name.
GLEntryPoint LookupFirstOfFive(const char* plain)
{
    static const char* const kSuffixes[] = {"", "KHR", "OES", "EXT", "NV"};
    char name[128];
    for (const char* suffix : kSuffixes)
    {
        std::snprintf(name, sizeof(name), "%s%s", plain, suffix);
        if (GLEntryPoint p = LookupGLExtensionEntryPoint(name))
            return p;
    }
    return nullptr;
}

// The first name wins; the second is looked up only when the first gives null.
GLEntryPoint LookupEither(const char* first, const char* second)
{
    GLEntryPoint p = LookupGLExtensionEntryPoint(first);
    return p != nullptr ? p : LookupGLExtensionEntryPoint(second);
}
} // namespace

bool LoadGLESCoreFunctions()
{
// Expands to one lookup and one null test per core name. The return sits inside the macro, so a
// missing name leaves the earlier entries filled and the later ones as they were. The image lookup
// is used rather than the loader because the loader answers even unknown names, which would make
// the null test worthless.
#define KYREL_GLES_LOAD(name)                                                              \
    gGL.name = reinterpret_cast<decltype(gGL.name)>(LookupGLEntryPoint("gl" #name));         \
    if (gGL.name == nullptr)                                                                \
    {                                                                                       \
        PrintToConsole("GLES: core entry point gl%s is missing\n", #name);                  \
        return false;                                                                       \
    }
    KYREL_GLES_CORE_FUNCTIONS(KYREL_GLES_LOAD)
#undef KYREL_GLES_LOAD
    return true;
}

GLExtensionFunctions* GetActiveGLExtensionFunctions()
{
    return s_ActiveExtensions;
}

GLExtensionFunctions& GetGLES2ExtensionFunctions()
{
    return s_GLES2Extensions;
}

GLExtensionFunctions& GetGLES3ExtensionFunctions()
{
    return s_GLES3Extensions;
}

void SetGLEntryPointLookups(GLNameLookup image, GLNameLookup loader)
{
    // Affects later lookups only. Entries already stored in gGL or an extension table are not
    // resolved again.
    s_ImageLookup = image != nullptr ? image : LookupInProcessImage;
    s_LoaderLookup = loader != nullptr ? loader : LookupThroughEGL;
}

GLEntryPoint LookupGLEntryPoint(const char* name)
{
    return name != nullptr ? s_ImageLookup(name) : nullptr;
}

GLEntryPoint LookupGLExtensionEntryPoint(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // The image is asked first for every name, suffixed ones included, and a symbol found there is
    // returned with no extension check.
    if (GLEntryPoint p = LookupGLEntryPoint(name))
        return p;
    for (const GLEntryPointExtensions& entry : kSuffixedEntryPoints)
    {
        if (std::strcmp(entry.name, name) != 0)
            continue;
        for (const char* extension : entry.extensions)
            if (extension != nullptr && IsGLExtensionSupported(extension))
                return s_LoaderLookup(name);
        // Each name has a single row, so the search ends here once that row's extensions are all
        // unsupported.
        return nullptr;
    }
    return nullptr;
}

// Fills only the entries both APIs look up the same way. It neither clears the table nor makes it
// active; the two API loads do that around this call.
void LoadCommonGLExtensionEntryPoints(GLExtensionFunctions& table)
{
    table.entries[kGLExtPushGroupMarker] = LookupGLExtensionEntryPoint("glPushGroupMarkerEXT");
    table.entries[kGLExtPopGroupMarker] = LookupGLExtensionEntryPoint("glPopGroupMarkerEXT");
    table.entries[kGLExtAlphaFunc] = LookupGLExtensionEntryPoint("glAlphaFuncQCOM");
    GLEntryPoint control = LookupGLExtensionEntryPoint("glDebugMessageControlKHR");
    GLEntryPoint callback = LookupGLExtensionEntryPoint("glDebugMessageCallbackKHR");
    // The plain names are a fallback for both together, never for one of the two.
    if (control == nullptr && callback == nullptr)
    {
        // The plain names have no row in kSuffixedEntryPoints, so only the process image can
        // supply them.
        control = LookupGLExtensionEntryPoint("glDebugMessageControl");
        callback = LookupGLExtensionEntryPoint("glDebugMessageCallback");
    }
    table.entries[kGLExtDebugMessageControl] = control;
    table.entries[kGLExtDebugMessageCallback] = callback;
    table.entries[kGLExtQueryCounter] = LookupEither("glQueryCounterEXT", "glQueryCounterNV");
    table.entries[kGLExtGetQueryObjectui64v] = LookupEither("glGetQueryObjectui64vEXT", "glGetQueryObjectui64vNV");
}

void LoadGLES2ExtensionEntryPoints()
{
    GLExtensionFunctions& t = s_GLES2Extensions;
    // Clearing first means a repeated load keeps no old pointers. It also wipes the multisample
    // entry, so the multisample set-up has to run after this function.
    std::memset(&t, 0, sizeof(t));
    LoadCommonGLExtensionEntryPoints(t);
    t.entries[kGLExtGenQueries] = LookupFirstOfFive("glGenQueries");
    t.entries[kGLExtDeleteQueries] = LookupFirstOfFive("glDeleteQueries");
    t.entries[kGLExtBeginQuery] = LookupFirstOfFive("glBeginQuery");
    t.entries[kGLExtEndQuery] = LookupFirstOfFive("glEndQuery");
    t.entries[kGLExtGetQueryObjectuiv] = LookupFirstOfFive("glGetQueryObjectuiv");
    // Asked for by the OES name alone, so a plain glGetProgramBinary in the image is not picked up
    // here.
    t.entries[kGLExtGetProgramBinary] = LookupGLExtensionEntryPoint("glGetProgramBinaryOES");
    t.entries[kGLExtProgramBinary] = LookupGLExtensionEntryPoint("glProgramBinaryOES");
    t.entries[kGLExtMapBufferRange] = LookupFirstOfFive("glMapBufferRange");
    t.entries[kGLExtUnmapBuffer] = LookupFirstOfFive("glUnmapBuffer");
    t.entries[kGLExtFlushMappedBufferRange] = LookupFirstOfFive("glFlushMappedBufferRange");
    t.entries[kGLExtDiscardFramebuffer] = LookupFirstOfFive("glDiscardFramebuffer");
    t.entries[kGLExtMapBuffer] = LookupFirstOfFive("glMapBuffer");
    t.entries[kGLExtDrawBuffers] = LookupFirstOfFive("glDrawBuffers");
    // The uniform-block entries stay null on this API; the multisample entry is filled by
    // the device's multisample set-up.
    s_ActiveExtensions = &t;
}

void LoadGLES3ExtensionEntryPoints()
{
    GLExtensionFunctions& t = s_GLES3Extensions;
    // The discard, map-buffer and draw-buffers entries are not filled below, so this clearing is
    // what keeps them null in the ES 3 table.
    std::memset(&t, 0, sizeof(t));
    LoadCommonGLExtensionEntryPoints(t);
    // These names are core in ES 3, so they come from the image with no suffixed fallback. A
    // missing one is stored as null and does not stop the load, so callers have to test the entry.
    t.entries[kGLExtGenQueries] = LookupGLEntryPoint("glGenQueries");
    t.entries[kGLExtDeleteQueries] = LookupGLEntryPoint("glDeleteQueries");
    t.entries[kGLExtBeginQuery] = LookupGLEntryPoint("glBeginQuery");
    t.entries[kGLExtEndQuery] = LookupGLEntryPoint("glEndQuery");
    t.entries[kGLExtGetQueryObjectuiv] = LookupGLEntryPoint("glGetQueryObjectuiv");
    t.entries[kGLExtGetProgramBinary] = LookupGLEntryPoint("glGetProgramBinary");
    t.entries[kGLExtProgramBinary] = LookupGLEntryPoint("glProgramBinary");
    t.entries[kGLExtGetActiveUniformBlockiv] = LookupGLEntryPoint("glGetActiveUniformBlockiv");
    t.entries[kGLExtGetActiveUniformBlockName] = LookupGLEntryPoint("glGetActiveUniformBlockName");
    t.entries[kGLExtUniformBlockBinding] = LookupGLEntryPoint("glUniformBlockBinding");
    t.entries[kGLExtGetActiveUniformsiv] = LookupGLEntryPoint("glGetActiveUniformsiv");
    t.entries[kGLExtBindBufferBase] = LookupGLEntryPoint("glBindBufferBase");
    t.entries[kGLExtMapBufferRange] = LookupGLEntryPoint("glMapBufferRange");
    t.entries[kGLExtUnmapBuffer] = LookupGLEntryPoint("glUnmapBuffer");
    t.entries[kGLExtFlushMappedBufferRange] = LookupGLEntryPoint("glFlushMappedBufferRange");
    t.entries[kGLExtRenderbufferStorageMultisample] = LookupGLEntryPoint("glRenderbufferStorageMultisample");
    s_ActiveExtensions = &t;
}

const char* GetGLExtensionStringFromGL()
{
    // Answers null until LoadGLESCoreFunctions has filled GetString. After that, glGetString still
    // needs a current context to return a string.
    if (gGL.GetString == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(gGL.GetString(GL_EXTENSIONS));
}
