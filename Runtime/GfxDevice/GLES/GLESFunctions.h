#pragma once
// Every GL call of the GLES code goes through gGL, a table of entry points filled by name, so
// tests can record calls or replace single entries. Optional entry points (extensions, and
// functions that only one API has in its core) live in GLExtensionFunctions, reached by
// position; the device's capability set-up fills its API's table and makes it the active one.
#include <GLES3/gl3.h>
#include <cstdint>

#define KYREL_GLES_CORE_FUNCTIONS(X) \
    X(GetString) X(GetIntegerv) X(GetError) X(Flush) X(Finish) \
    X(CreateShader) X(ShaderSource) X(CompileShader) X(GetShaderiv) X(GetShaderInfoLog) X(DeleteShader) \
    X(CreateProgram) X(AttachShader) X(BindAttribLocation) X(LinkProgram) X(GetProgramiv) X(GetProgramInfoLog) \
    X(DeleteProgram) X(UseProgram) X(GetActiveUniform) X(GetUniformLocation) X(GetActiveAttrib) X(GetAttribLocation) \
    X(Uniform1fv) X(Uniform2fv) X(Uniform3fv) X(Uniform4fv) X(Uniform1iv) X(Uniform2iv) X(Uniform3iv) X(Uniform4iv) \
    X(Uniform1i) X(UniformMatrix3fv) X(UniformMatrix4fv) \
    X(GenBuffers) X(BindBuffer) X(BufferData) X(DeleteBuffers) \
    X(Enable) X(Disable) X(BlendFuncSeparate) X(BlendEquationSeparate) X(ColorMask) X(DepthFunc) X(DepthMask) \
    X(CullFace) X(FrontFace) X(PolygonOffset) X(StencilFuncSeparate) X(StencilOpSeparate) X(StencilFunc) X(StencilOp) \
    X(StencilMask) X(Viewport) X(Scissor) X(ClearColor) X(ClearDepthf) X(ClearStencil) X(Clear) \
    X(ActiveTexture) X(BindTexture) X(GenTextures) X(DeleteTextures) X(TexParameteri) X(TexParameterf) X(TexImage2D) \
    X(CopyTexSubImage2D) X(VertexAttribPointer) X(EnableVertexAttribArray) X(DisableVertexAttribArray) \
    X(DrawArrays) X(DrawElements) X(BufferSubData) X(MapBufferRange) X(UnmapBuffer) X(FlushMappedBufferRange) \
    X(GenFramebuffers) X(DeleteFramebuffers) X(BindFramebuffer) X(FramebufferTexture2D) X(FramebufferRenderbuffer) \
    X(CheckFramebufferStatus) X(GenRenderbuffers) X(DeleteRenderbuffers) X(BindRenderbuffer) X(RenderbufferStorage) \
    X(RenderbufferStorageMultisample) X(DrawBuffers) X(ReadBuffer) X(BlitFramebuffer) X(InvalidateFramebuffer) X(ReadPixels) \
    KYREL_GLES3_TEXTURE_AND_FEEDBACK_FUNCTIONS(X)

// Texture uploads of every shape and the transform-feedback skinning of the OpenGL ES 3.0
// device (all core in ES 3; the Mesa library exports them for both devices).
#define KYREL_GLES3_TEXTURE_AND_FEEDBACK_FUNCTIONS(X) \
    X(PixelStorei) X(TexSubImage2D) X(CompressedTexImage2D) X(CompressedTexSubImage2D) X(TexImage3D) \
    X(GenVertexArrays) X(BindVertexArray) X(DeleteVertexArrays) X(VertexAttribIPointer) \
    X(GenTransformFeedbacks) X(BindTransformFeedback) X(DeleteTransformFeedbacks) X(BeginTransformFeedback) \
    X(EndTransformFeedback) X(TransformFeedbackVaryings) X(BindBufferBase) X(GetUniformBlockIndex) X(UniformBlockBinding)

struct GLESCoreFunctions
{
#define KYREL_GLES_DECLARE(name) decltype(&::gl##name) name;
    KYREL_GLES_CORE_FUNCTIONS(KYREL_GLES_DECLARE)
#undef KYREL_GLES_DECLARE
};

// The table the GLES code calls through. Filled by LoadGLESCoreFunctions.
extern GLESCoreFunctions gGL;
// Fills gGL from the process image (every core name must resolve). Answers false, after one
// console line naming the first missing entry, when one does not.
bool LoadGLESCoreFunctions();

// Optional entry points, by position.
enum GLExtensionEntry
{
    kGLExtPushGroupMarker = 0,
    kGLExtPopGroupMarker,
    kGLExtGenQueries,
    kGLExtDeleteQueries,
    kGLExtBeginQuery,
    kGLExtEndQuery,
    kGLExtGetQueryObjectuiv,
    kGLExtGetProgramBinary,
    kGLExtProgramBinary,
    kGLExtGetActiveUniformBlockiv,
    kGLExtGetActiveUniformBlockName,
    kGLExtUniformBlockBinding,
    kGLExtGetActiveUniformsiv,
    kGLExtBindBufferBase,
    kGLExtMapBufferRange,
    kGLExtUnmapBuffer,
    kGLExtFlushMappedBufferRange,
    kGLExtRenderbufferStorageMultisample,
    kGLExtAlphaFunc,
    kGLExtDebugMessageControl,
    kGLExtDebugMessageCallback,
    kGLExtQueryCounter,
    kGLExtGetQueryObjectui64v,
    kGLExtensionEntryCount,
    // Entries only the OpenGL ES 2.0 filling looks up.
    kGLExtDiscardFramebuffer = kGLExtensionEntryCount,
    kGLExtMapBuffer,
    kGLExtDrawBuffers,
    kGLExtensionEntryCountES2,
};

typedef void (*GLEntryPoint)();
struct GLExtensionFunctions
{
    GLEntryPoint entries[kGLExtensionEntryCountES2];
};

// The table of the API whose device was set up last (null before).
GLExtensionFunctions* GetActiveGLExtensionFunctions();
GLExtensionFunctions& GetGLES2ExtensionFunctions();
GLExtensionFunctions& GetGLES3ExtensionFunctions();

// A core entry point of the process image by name (dlsym), null when absent.
GLEntryPoint LookupGLEntryPoint(const char* name);
// An entry point that may come from an extension: the core name when the image has it; a
// name with a vendor suffix only through the EGL loader, and only when an extension that
// provides it is listed (the loader answers any name, even one no driver has).
GLEntryPoint LookupGLExtensionEntryPoint(const char* name);

// Test seams: replace the image lookup and the EGL loader (null restores the real ones).
typedef GLEntryPoint (*GLNameLookup)(const char* name);
void SetGLEntryPointLookups(GLNameLookup image, GLNameLookup loader);

void LoadCommonGLExtensionEntryPoints(GLExtensionFunctions& table);
// Fill the API's table as that API's device needs it and make it the active table.
void LoadGLES2ExtensionEntryPoints();
void LoadGLES3ExtensionEntryPoints();

// Typed access to an optional entry (null when missing).
template <typename F>
inline F GLExtension(GLExtensionEntry entry)
{
    GLExtensionFunctions* table = GetActiveGLExtensionFunctions();
    return table != nullptr ? reinterpret_cast<F>(table->entries[entry]) : nullptr;
}

// The GL extension string source the devices install (glGetString through gGL).
const char* GetGLExtensionStringFromGL();
