/*
 * Creates, resolves, presents and destroys the OpenGL ES buffers behind a display surface, and
 * wraps them as render surfaces for the engine's ES 2 or ES 3 device. Creation goes from the
 * system buffers through an optional target texture and multisampled buffer to the depth buffer
 * and last the engine's wrappers, each step reading handles the earlier ones left in the record.
 * At the end of a frame come the resolve, the screenshot, the scaled copy, the discard and the
 * present, in that order. Screenshot requests and the main display's context are kept in state
 * shared across the functions.
 */
#include "Classes/GlesHelper.h"
#include "Classes/MetalSurface.h"
#include "platform/ios/services/RenderPluginDelegate.h"
#include "platform/ios/services/VideoSampling.h"
#include <string>
#include <vector>
#include "Classes/DisplayManager.h"
#include "Classes/HostState.h"
#include "Classes/KyrelAppController.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/GLES30/RenderSurfaceGLES30.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/ImageFileCoding.h"
#include "Runtime/Graphics/ScreenManagerIPhone.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/ScreenshotCapture.h"
#include "substitutes/eagl/EAGL.h"
#include "substitutes/uikit/UIKitAssert.h"

// InitRenderingGLES fills in the three support flags, which decide formats, multisampling and
// discards below as well as the rebuild choice in DisplayConnection.
GLESCapabilityRecord glesCaps;

namespace
{
const char* const kGlesHelperSource = "Classes/GlesHelper";

// The do-while form makes the macro a single statement, so it can stand unbraced between an if and
// its else. The line it reports is that of the use, not of the macro.
#define GLES_CHK(call)                         \
    do                                         \
    {                                          \
        call;                                  \
        CheckGLError(kGlesHelperSource, __LINE__); \
    } while (0)

// Makes the surface's context current for the scope and puts the previous one back on every
// exit.
class EAGLContextSetCurrentScope
{
public:
    explicit EAGLContextSetCurrentScope(EAGLContext* context) : m_Previous(EAGLContext::GetCurrentContext())
    {
        // A null context, or one already current, leaves everything as it is. Nested scopes on the
        // same surface therefore switch only once, in the outermost one.
        m_Changed = context != nullptr && context != m_Previous;
        if (m_Changed)
            EAGLContext::SetCurrentContext(context);
    }
    ~EAGLContextSetCurrentScope()
    {
        if (m_Changed)
            EAGLContext::SetCurrentContext(m_Previous);
    }
    EAGLContextSetCurrentScope(const EAGLContextSetCurrentScope&) = delete;
    EAGLContextSetCurrentScope& operator=(const EAGLContextSetCurrentScope&) = delete;

private:
    EAGLContext* m_Previous;
    bool m_Changed;
};

// Asks the context itself rather than the selected API, because the entry points that may be
// called depend on what was really created.
bool IsGLES3Context(const KyrelDisplaySurfaceGLES* surface)
{
    return surface->context != nullptr && surface->context->GetAPI() > 2;
}

// Values 1 and 2 take the ES 2 route. Callers that only test this send every other value to the ES
// 3 functions.
bool IsGLES2API(int api)
{
    return api == 1 || api == 2;
}

// Allocates storage for the renderbuffer currently bound, so the caller binds first. ES 3 has the
// call in its core. Otherwise the extension is used, and without it no storage is allocated, which
// is why callers check supportsMSAA beforehand.
void RenderbufferStorageMultisample(const KyrelDisplaySurfaceGLES* surface, int samples, GLenum format, int width, int height)
{
    if (IsGLES3Context(surface))
    {
        GLES_CHK(gGL.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height));
        return;
    }
    typedef void (*StorageMultisample)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
    if (StorageMultisample storage = GLExtension<StorageMultisample>(kGLExtRenderbufferStorageMultisample))
        GLES_CHK(storage(GL_RENDERBUFFER, samples, format, width, height));
}

// Discards attachments of the framebuffer bound to target.
void DiscardAttachments(const KyrelDisplaySurfaceGLES* surface, GLenum target, const GLenum* attachments, int count)
{
    // Invalidation is the core ES 3 form of the older discard extension. Without either one
    // nothing is called, which costs only the saved memory traffic.
    if (IsGLES3Context(surface))
    {
        GLES_CHK(gGL.InvalidateFramebuffer(target, count, attachments));
        return;
    }
    typedef void (*Discard)(GLenum, GLsizei, const GLenum*);
    if (Discard discard = GLExtension<Discard>(kGLExtDiscardFramebuffer))
        GLES_CHK(discard(target, count, attachments));
}

// The GL 3 device keeps the framebuffers it adopted for a surface pair and deletes them with
// the pair's surfaces; the host's framebuffers stay the host's. The record is given an empty
// framebuffer of its own in their place: the device may still bind it once (as its back buffer
// while it lets go of the pair) before it deletes it.
void ForgetAdoptedFramebufferGLES3(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Without a color surface or an ES 3 device there is no adopted framebuffer to look up.
    if (color == nullptr || GetGfxDeviceGLES30() == nullptr)
        return;
    // The record is found by the surface pointers themselves, so this has to run before either
    // surface of the pair is destroyed.
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.colors[0] = ToSurfaceGLES30(color);
    key.depth = ToSurfaceGLES30(depth);
    key.face = -1;
    FramebufferGLES30* record = GetFramebufferCacheGLES3().GetOrCreate(key, 0);
    if (record == nullptr)
        return;
    GLuint placeholder = 0;
    GLES_CHK(gGL.GenFramebuffers(1, &placeholder));
    // From here on the device owns only the placeholder. The host's framebuffer name is still in
    // the display record, and the host deletes it from there.
    record->name = placeholder;
}

// The host's buffers stay the host's: a wrapping surface forgets its GL object first.
void ForgetNativeObjectGLES3(RenderSurfaceBase* surface)
{
    RenderSurfaceGLES30* gles = ToSurfaceGLES30(surface);
    if (gles->kind == kSurfaceRenderBuffer)
        static_cast<RenderBufferGLES30*>(gles)->name = 0;
    else if (gles->textureID != 0)
    {
        // The map entry goes first, while textureID still identifies it. With the field at 0
        // afterwards, destroying the surface finds no texture of the host to delete.
        TextureIdMap::Remove(gles->textureID);
        gles->textureID = 0;
    }
}

// The path the player asked for. Being non-empty is what marks a capture as pending, and
// CaptureHostScreenshot clears it.
std::string s_PendingScreenshot;
std::string s_LastScreenshotError;
bool s_LastScreenshotWritten = false;
// Size of the framebuffer PreparePresentGLES has bound for reading. Zero means none is bound for a
// capture, and the device is asked for the picture instead.
int s_ScreenshotWidth = 0;
int s_ScreenshotHeight = 0;

EAGLContext* s_RememberedHostContext = nullptr;
// A borrowed pointer: the main display's connection owns the context, so
// ResetMainDisplayContextCache has to clear this when that context goes away.
EAGLContext* s_CachedMainDisplayContext = nullptr;
} // namespace

// Does nothing until the GL function table is loaded. It reads one error, which also clears that
// flag, and prints it without stopping the program.
void CheckGLError(const char* source, int line)
{
    if (gGL.GetError == nullptr)
        return;
    const GLenum error = gGL.GetError();
    if (error != GL_NO_ERROR)
        PrintToConsole("OpenGLES error 0x%04X in %s:%i\n", unsigned(error), source, line);
}

// With a context to share, the new one takes the same API and sharegroup. Otherwise ES 3 is tried
// first and ES 2 second. The caller owns the result and gets null when no valid context could be
// made.
EAGLContext* CreateDisplayEAGLContext(EAGLContext* shareWith)
{
    EAGLContext* context = nullptr;
    if (shareWith != nullptr)
        context = new EAGLContext(shareWith->GetAPI(), shareWith->GetSharegroup());
    else
    {
        if (OSVersionFlags.atLeast70 && IsRenderingAPIAllowed(3))
            context = new EAGLContext(kEAGLRenderingAPIOpenGLES3);
        // Reached with no context when ES 3 was not allowed, or with an invalid one when it was
        // refused. Deleting covers both, since deleting null has no effect.
        if ((context == nullptr || !context->IsValid()) && IsRenderingAPIAllowed(2))
        {
            delete context;
            context = new EAGLContext(kEAGLRenderingAPIOpenGLES2);
        }
    }
    // Covers the shared route as well as the fallback, so callers need only a null test.
    if (context != nullptr && !context->IsValid())
    {
        delete context;
        context = nullptr;
    }
    return context;
}

void SetCurrentEAGLContext(EAGLContext* context)
{
    EAGLContext::SetCurrentContext(context);
}

// Needs a current context, because the extension list is read from it. Run it before any surface
// is made, since formats and sample counts are chosen from these flags.
void InitRenderingGLES()
{
    const int api = KyrelSelectedRenderingAPI();
    HostAssert(api == apiOpenGLES2 || api == apiOpenGLES3, kGlesHelperSource, __LINE__, "api == apiOpenGLES2 || api == apiOpenGLES3");
    const bool gles3 = api == apiOpenGLES3;
    // ES 3 has all three features in its core, so extension names matter only for ES 2.
    glesCaps.supportsDiscard = gles3 || HasGLExtension("GL_EXT_discard_framebuffer");
    glesCaps.supportsMSAA = gles3 || HasGLExtension("GL_APPLE_framebuffer_multisample");
    glesCaps.supportsPackedDepthStencil = gles3 || HasGLExtension("GL_OES_packed_depth_stencil");
}

// Makes the renderbuffer that gets shown and a framebuffer around it. Expects a context and a
// layer in the record, which RecreateSurface checks before calling.
void CreateSystemRenderingSurfaceGLES(KyrelDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentScope scope(surface->context);
    // Old handles are released first; otherwise the generated names would overwrite them and the
    // old objects could not be deleted.
    DestroySystemRenderingSurfaceGLES(surface);
    surface->layer->opaque = true;
    surface->layer->retainedBacking = false;
    // The layer's properties are set before storage is taken from it, because they apply when the
    // storage is allocated.
    surface->layer->colorFormat = surface->use32bitColor ? kEAGLColorFormatRGBA8 : kEAGLColorFormatRGB565;
    // Kept in the record for CreateRenderingSurfaceGLES: the multisampled buffer uses this same
    // format, as an ES 3 resolve needs matching formats.
    surface->colorFormat = surface->use32bitColor ? GL_RGBA8 : GL_RGB565;

    GLES_CHK(gGL.GenRenderbuffers(1, &surface->systemColorRB));
    GLES_CHK(gGL.BindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRB));
    // The storage comes from the layer, so its size follows the layer and not systemW or systemH.
    // It goes to the renderbuffer bound just above.
    surface->context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, surface->layer);
    GLES_CHK(gGL.GenFramebuffers(1, &surface->systemFB));
    GLES_CHK(gGL.BindFramebuffer(GL_FRAMEBUFFER, surface->systemFB));
    GLES_CHK(gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->systemColorRB));
}

void DestroySystemRenderingSurfaceGLES(KyrelDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentScope scope(surface->context);
    // Unbinds first so that none of the objects deleted below is still bound in this context.
    GLES_CHK(gGL.BindRenderbuffer(GL_RENDERBUFFER, 0));
    GLES_CHK(gGL.BindFramebuffer(GL_FRAMEBUFFER, 0));
    if (surface->systemColorRB != 0)
    {
        GLES_CHK(gGL.BindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRB));
        // Passing no drawable gives the layer's storage back before the renderbuffer itself is
        // deleted.
        surface->context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, nullptr);
        GLES_CHK(gGL.BindRenderbuffer(GL_RENDERBUFFER, 0));
        GLES_CHK(gGL.DeleteRenderbuffers(1, &surface->systemColorRB));
        surface->systemColorRB = 0;
    }
    // Without a target or multisampled buffer the depth buffer hangs on the system framebuffer.
    if (surface->targetFB == 0 && surface->msaaFB == 0 && surface->depthRB != 0)
    {
        GLES_CHK(gGL.DeleteRenderbuffers(1, &surface->depthRB));
        surface->depthRB = 0;
    }
    if (surface->systemFB != 0)
    {
        GLES_CHK(gGL.DeleteFramebuffers(1, &surface->systemFB));
        surface->systemFB = 0;
    }
}

// Makes the optional buffers between the engine and the screen: a target texture when the
// rendering size differs from the screen's or a texture cache is asked for, and a multisampled
// buffer when more than one sample is wanted. Either, both or neither may result.
void CreateRenderingSurfaceGLES(KyrelDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentScope scope(surface->context);
    DestroyRenderingSurfaceGLES(surface);
    // On a 2048x1536 screen a 1024x768 target needs its own texture. At equal sizes without the
    // cache flag the engine draws straight into the system framebuffer.
    const bool needTarget = surface->targetW != surface->systemW || surface->targetH != surface->systemH || surface->useCVTextureCache;
    if (needTarget && !IsGLES3Context(surface))
    {
        // The copy of a target to the screen is a framebuffer blit, which OpenGL ES 2.0 lacks:
        // the engine renders at the screen's size there.
        ReportAssertionFailure(kGlesHelperSource, __LINE__, "a rendering size other than the screen's needs OpenGL ES 3");
        // Written back into the record so that the depth buffer and the engine's surfaces, made
        // later from targetW and targetH, match the system framebuffer.
        surface->targetW = surface->systemW;
        surface->targetH = surface->systemH;
    }
    else if (needTarget)
    {
        // No camera stand-in exists, so there is never a texture cache: an ordinary texture.
        if (surface->useCVTextureCache)
            surface->cvTextureCache = CreateCVTextureCache();
        GLES_CHK(gGL.GenTextures(1, &surface->targetColorRT));
        GLES_CHK(gGL.BindTexture(GL_TEXTURE_2D, surface->targetColorRT));
        GLES_CHK(gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR));
        // The default minification filter expects mipmaps. Only level 0 is allocated here, so
        // without this setting the texture would be incomplete when sampled.
        GLES_CHK(gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR));
        GLES_CHK(gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE));
        GLES_CHK(gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE));
        if (surface->use32bitColor)
            GLES_CHK(gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, GLsizei(surface->targetW), GLsizei(surface->targetH), 0, GL_RGBA,
                                    GL_UNSIGNED_BYTE, nullptr));
        else
            GLES_CHK(gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, GLsizei(surface->targetW), GLsizei(surface->targetH), 0, GL_RGB,
                                    GL_UNSIGNED_SHORT_5_6_5, nullptr));
        GLES_CHK(gGL.GenFramebuffers(1, &surface->targetFB));
        GLES_CHK(gGL.BindFramebuffer(GL_FRAMEBUFFER, surface->targetFB));
        GLES_CHK(gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->targetColorRT, 0));
        GLES_CHK(gGL.BindTexture(GL_TEXTURE_2D, 0));
    }
    // Counts of 0 and 1 both mean no multisampling. This block does not depend on the target: with
    // multisampling alone the frame is resolved straight into the system framebuffer.
    if (glesCaps.supportsMSAA && surface->msaaSamples > 1)
    {
        GLES_CHK(gGL.GenRenderbuffers(1, &surface->msaaColorRB));
        GLES_CHK(gGL.BindRenderbuffer(GL_RENDERBUFFER, surface->msaaColorRB));
        GLES_CHK(gGL.GenFramebuffers(1, &surface->msaaFB));
        GLES_CHK(gGL.BindFramebuffer(GL_FRAMEBUFFER, surface->msaaFB));
        // Works on msaaColorRB, which is still bound from above. Size and format follow the buffer
        // it will be resolved into, which the ES 3 resolve requires.
        RenderbufferStorageMultisample(surface, surface->msaaSamples, surface->colorFormat, int(surface->targetW), int(surface->targetH));
        GLES_CHK(gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->msaaColorRB));
    }
}

// Each handle is tested and set to 0 after its deletion, so repeated calls are harmless and later
// code can read 0 as "not present".
void DestroyRenderingSurfaceGLES(KyrelDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentScope scope(surface->context);
    if (surface->targetColorRT != 0)
    {
        // A cache texture belongs to the cache.
        if (surface->cvTextureCache == nullptr)
            GLES_CHK(gGL.DeleteTextures(1, &surface->targetColorRT));
        surface->targetColorRT = 0;
    }
    // No CoreVideo objects are ever made here; the record's fields stay null.
    surface->cvTextureCacheTexture = nullptr;
    surface->cvPixelBuffer = nullptr;
    surface->cvTextureCache = nullptr;
    if (surface->targetFB != 0)
    {
        GLES_CHK(gGL.DeleteFramebuffers(1, &surface->targetFB));
        surface->targetFB = 0;
    }
    if (surface->msaaColorRB != 0)
    {
        GLES_CHK(gGL.DeleteRenderbuffers(1, &surface->msaaColorRB));
        surface->msaaColorRB = 0;
    }
    if (surface->msaaFB != 0)
    {
        GLES_CHK(gGL.DeleteFramebuffers(1, &surface->msaaFB));
        surface->msaaFB = 0;
    }
}

// Has to come after the system and rendering surfaces, because it attaches to the framebuffer they
// leave for the engine. Its size and sample count match the color buffer there.
void CreateSharedDepthbufferGLES(KyrelDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentScope scope(surface->context);
    DestroySharedDepthbufferGLES(surface);
    if (surface->use24bitDepth)
        surface->depthFormat = glesCaps.supportsPackedDepthStencil ? 0x88F0 : 0x81A6;
    else
        surface->depthFormat = GL_DEPTH_COMPONENT16;

    GLES_CHK(gGL.GenRenderbuffers(1, &surface->depthRB));
    GLES_CHK(gGL.BindRenderbuffer(GL_RENDERBUFFER, surface->depthRB));
    // The same test as for the multisampled color buffer, so color and depth end up multisampled
    // together or not at all.
    if (glesCaps.supportsMSAA && surface->msaaSamples > 1)
        RenderbufferStorageMultisample(surface, surface->msaaSamples, surface->depthFormat, int(surface->targetW), int(surface->targetH));
    else
        GLES_CHK(gGL.RenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, GLsizei(surface->targetW), GLsizei(surface->targetH)));

    // The engine draws into the first of these that exists: multisampled, then target, then
    // system. CreateEngineRenderBuffersGLES chooses in the same order, and the two have to agree.
    const GLuint framebuffer = surface->msaaFB != 0 ? surface->msaaFB : (surface->targetFB != 0 ? surface->targetFB : surface->systemFB);
    GLES_CHK(gGL.BindFramebuffer(GL_FRAMEBUFFER, framebuffer));
    GLES_CHK(gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->depthRB));
    // The one renderbuffer serves as stencil too, but only when the 24-bit format was chosen with
    // packed support. In the other cases the framebuffer has no stencil attachment.
    if (glesCaps.supportsPackedDepthStencil && surface->use24bitDepth)
        GLES_CHK(gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, surface->depthRB));
}

void DestroySharedDepthbufferGLES(KyrelDisplaySurfaceGLES* surface)
{
    // DestroySystemRenderingSurfaceGLES may already have deleted the depth buffer and set the
    // handle to 0.
    if (surface->depthRB == 0)
        return;
    EAGLContextSetCurrentScope scope(surface->context);
    GLES_CHK(gGL.DeleteRenderbuffers(1, &surface->depthRB));
    surface->depthRB = 0;
}

// Wraps the finished buffers for the engine and tells its device which framebuffer belongs to each
// pair. Run it last, because the surfaces take the handles as they are now.
void CreateEngineRenderBuffersGLES(KyrelDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentScope scope(surface->context);
    const int api = surface->context->GetAPI();
    const int width = int(surface->targetW);
    const int height = int(surface->targetH);
    GLuint framebuffer = surface->systemFB;
    GLuint texture = 0;
    GLuint renderbuffer = surface->systemColorRB;
    // Example without multisampling: a 1024x768 target on a 2048x1536 screen gives the engine
    // targetFB with targetColorRT and no renderbuffer, and the system pair below wraps the
    // 2048x1536 screen buffer.
    if (surface->msaaFB != 0)
    {
        framebuffer = surface->msaaFB;
        renderbuffer = surface->msaaColorRB;
    }
    else if (surface->targetFB != 0)
    {
        framebuffer = surface->targetFB;
        texture = surface->targetColorRT;
        renderbuffer = 0;
    }
    surface->engineColorBuffer = CreateColorSurfaceFromNative(api, surface->engineColorBuffer, texture, renderbuffer, width, height,
                                                              surface->use32bitColor != 0, surface->msaaSamples, true);
    surface->engineDepthBuffer = CreateDepthSurfaceFromNative(api, surface->engineDepthBuffer, 0, surface->depthRB, width, height,
                                                              surface->use24bitDepth != 0, surface->msaaSamples, true);
    RegisterNativeFramebuffer(api, surface->engineColorBuffer, surface->engineDepthBuffer, framebuffer);

    // When the engine draws somewhere other than the screen's buffer, a second pair stands for the
    // screen itself. PreparePresentGLES binds it for the scaled copy.
    if (surface->msaaFB != 0 || surface->targetFB != 0)
    {
        surface->systemColorBuffer = CreateColorSurfaceFromNative(api, surface->systemColorBuffer, 0, surface->systemColorRB, int(surface->systemW),
                                                                  int(surface->systemH), surface->use32bitColor != 0, 1, true);
        // No texture and no renderbuffer: the system framebuffer has no depth here, and this
        // surface only completes the pair.
        surface->systemDepthBuffer = CreateDepthSurfaceFromNative(api, surface->systemDepthBuffer, 0, 0, int(surface->systemW), int(surface->systemH),
                                                                  surface->use24bitDepth != 0, 1, true);
        RegisterNativeFramebuffer(api, surface->systemColorBuffer, surface->systemDepthBuffer, surface->systemFB);
    }
    else
    {
        // Here the engine pair already wraps the screen's buffer, and null marks that there is no
        // second pair.
        surface->systemColorBuffer = nullptr;
        surface->systemDepthBuffer = nullptr;
    }
}

// Runs before the GL buffers are rebuilt or deleted, so the device lets go of the host's objects
// first. The buffers themselves are not deleted here; only the wrappers go.
void DestroyEngineRenderBuffersGLES(KyrelDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentScope scope(surface->context);
    // The wrappers are freed by the device kind that made them. The stored api serves when the
    // record has no context.
    const int api = surface->context != nullptr ? surface->context->GetAPI() : surface->api;
    if (!IsGLES2API(api))
    {
        // Both surfaces of a pair are still alive at this point, as the lookup needs them.
        ForgetAdoptedFramebufferGLES3(surface->engineColorBuffer, surface->engineDepthBuffer);
        ForgetAdoptedFramebufferGLES3(surface->systemColorBuffer, surface->systemDepthBuffer);
    }
    if (surface->engineColorBuffer != nullptr)
        DestroyColorSurface(api, surface->engineColorBuffer);
    DestroyColorSurface(api, surface->systemColorBuffer);
    surface->engineColorBuffer = nullptr;
    surface->systemColorBuffer = nullptr;
    if (surface->engineDepthBuffer != nullptr)
        DestroyDepthSurface(api, surface->engineDepthBuffer);
    DestroyDepthSurface(api, surface->systemDepthBuffer);
    surface->engineDepthBuffer = nullptr;
    surface->systemDepthBuffer = nullptr;
}

// Points the engine's device at the main display's drawing buffers for the new frame. Other
// displays take no part, and before the main surface is built nothing is bound.
void PrepareFrameRenderingGLES()
{
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    KyrelDisplaySurfaceGLES* surface = main != nullptr ? main->GetSurfaceGLES() : nullptr;
    if (surface == nullptr || surface->engineColorBuffer == nullptr || surface->context == nullptr)
        return;
    BindBackBuffer(surface->context->GetAPI(), surface->engineColorBuffer, surface->engineDepthBuffer);
}

// Finishes the drawn frame in the system buffer but does not show it; PresentGLES follows. The
// steps run in a fixed order: the screenshot needs the resolved image, and the discard at the end
// throws away buffers the earlier steps read.
void PreparePresentGLES(KyrelDisplaySurfaceGLES* surface)
{
    EAGLContextSetCurrentScope scope(surface->context);
    const bool gles3 = IsGLES3Context(surface);
    // Where single-sampled pixels end up: the target texture if there is one, otherwise the
    // screen's buffer directly.
    const GLuint resolvedFB = surface->targetFB != 0 ? surface->targetFB : surface->systemFB;
    if (surface->msaaSamples > 1 && glesCaps.supportsMSAA && surface->msaaFB != 0)
    {
        GLES_CHK(gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, surface->msaaFB));
        GLES_CHK(gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolvedFB));
        // Only color is resolved, so the depth and stencil samples can be dropped before the blit
        // and need not be written out to memory.
        const GLenum depthStencil[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (gles3 || glesCaps.supportsDiscard)
            DiscardAttachments(surface, GL_READ_FRAMEBUFFER, depthStencil, 2);
        // Source and destination rectangles are identical because ES 3 allows no scaling while
        // resolving. Any scaling is left to the later copy to the screen.
        if (gles3)
            GLES_CHK(gGL.BlitFramebuffer(0, 0, GLint(surface->targetW), GLint(surface->targetH), 0, 0, GLint(surface->targetW),
                                         GLint(surface->targetH), GL_COLOR_BUFFER_BIT, GL_NEAREST));
    }

    if (surface->allowScreenshot && IsScreenshotPending())
    {
        // The capture reads from the framebuffer bound here, at the rendering size: a 1024x768
        // target gives a 1024x768 picture even on a 2048x1536 screen.
        GLES_CHK(gGL.BindFramebuffer(GL_FRAMEBUFFER, resolvedFB));
        s_ScreenshotWidth = int(surface->targetW);
        s_ScreenshotHeight = int(surface->targetH);
        CaptureScreenshotNow();
    }
    RenderDelegateCall(kOnFrameResolved);

    // A target texture exists only under an ES 3 context, so the framebuffer blit is available
    // here.
    if (surface->targetColorRT != 0)
    {
        DisplayConnection* main = DisplayManager::Instance().MainDisplay();
        // The copy runs in the main display's context. If that is null the scope changes nothing
        // and the surface's own context stays current.
        EAGLContextSetCurrentScope mainScope(main != nullptr && main->GetSurfaceGLES() != nullptr ? main->GetSurfaceGLES()->context : nullptr);
        HostAssert(surface->systemColorBuffer != nullptr && surface->systemDepthBuffer != nullptr, kGlesHelperSource, __LINE__,
                   "surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        // Repeats the asserted condition, so a missing system pair skips the copy instead of
        // handing null surfaces to the device.
        if (surface->systemColorBuffer != nullptr && surface->systemDepthBuffer != nullptr)
        {
            BindBackBuffer(surface->context->GetAPI(), surface->systemColorBuffer, surface->systemDepthBuffer);
            // The copy reads the target's framebuffer directly (see BlitToSystemSurfaceGLES).
            GLES_CHK(gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, surface->targetFB));
            // Set after BindBackBuffer, which makes bindings of its own. The copy needs the two
            // sides bound to different framebuffers.
            GLES_CHK(gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, surface->systemFB));
            BlitToSystemSurfaceGLES(surface->targetColorRT, int(surface->targetW), int(surface->targetH), int(surface->systemW), int(surface->systemH));
        }
    }

    if (glesCaps.supportsDiscard)
    {
        // By now the multisampled and target images have been copied onward, so all of their
        // attachments can be dropped.
        const GLenum all[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (surface->msaaFB != 0)
        {
            GLES_CHK(gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, surface->msaaFB));
            DiscardAttachments(surface, GL_READ_FRAMEBUFFER, all, 3);
        }
        if (surface->targetFB != 0)
        {
            GLES_CHK(gGL.BindFramebuffer(GL_FRAMEBUFFER, surface->targetFB));
            DiscardAttachments(surface, GL_FRAMEBUFFER, all, 3);
        }
        GLES_CHK(gGL.BindFramebuffer(GL_FRAMEBUFFER, surface->systemFB));
        // Starts at the second entry with a count of 2, so only depth and stencil go. The color
        // buffer is about to be presented and has to survive.
        DiscardAttachments(surface, GL_FRAMEBUFFER, all + 1, 2);
    }
}

// Presenting shows whatever renderbuffer is bound at that moment, so the system color buffer is
// bound first. A record without one is skipped.
void PresentGLES(KyrelDisplaySurfaceGLES* surface)
{
    if (surface->context == nullptr || surface->systemColorRB == 0)
        return;
    EAGLContextSetCurrentScope scope(surface->context);
    GLES_CHK(gGL.BindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRB));
    surface->context->PresentRenderbuffer(GL_RENDERBUFFER);
}

// Matches whole names in the space-separated list. Empty names and names with a space are refused,
// as they could match something that is not one extension.
bool HasGLExtension(const char* name)
{
    if (name == nullptr || name[0] == '\0' || gGL.GetString == nullptr)
        return false;
    for (const char* c = name; *c != '\0'; ++c)
        if (*c == ' ')
            return false;
    static std::string extensions;
    static bool read = false;
    // The list is read once and kept for later contexts. A null answer, as without a current
    // context, is not kept, so the next call asks again.
    if (!read)
    {
        const GLubyte* text = gGL.GetString(GL_EXTENSIONS);
        CheckGLError(kGlesHelperSource, __LINE__);
        if (text != nullptr)
        {
            extensions = reinterpret_cast<const char*>(text);
            read = true;
        }
    }
    const std::string wanted(name);
    size_t at = 0;
    // Looking for GL_EXT_sRGB in "GL_EXT_sRGB_write_control GL_EXT_sRGB" first hits at 0, where
    // the next character is an underscore and not a space. The search goes on from 11, hits at 26
    // and ends at 37, the string's length, so it matches.
    while ((at = extensions.find(wanted, at)) != std::string::npos)
    {
        const bool startsWord = at == 0 || extensions[at - 1] == ' ';
        const size_t end = at + wanted.size();
        const bool endsWord = end == extensions.size() || extensions[end] == ' ';
        if (startsWord && endsWord)
            return true;
        at = end;
    }
    return false;
}

// Wraps an existing texture or renderbuffer as a color surface of the right device. A handle of 0
// means that kind is not used. The caller stores the result in place of existing.
RenderSurfaceBase* CreateColorSurfaceFromNative(int api, RenderSurfaceBase* existing, uint32_t texture, uint32_t renderbuffer, int width,
                                                int height, bool color32, int samples, bool backBuffer)
{
    if (IsGLES2API(api))
        return CreateColorSurfaceFromNativeGLES2(static_cast<RenderSurfaceGLES20*>(existing), texture, renderbuffer, width, height, color32,
                                                 samples, backBuffer);
    RenderSurfaceBase* surface = CreateColorSurfaceFromNativeGLES3(existing, texture, renderbuffer, width, height, color32, samples, backBuffer);
    // The ES 3 route may answer with another object than the one passed in. The old wrapper is
    // then destroyed here, so the caller must not use its earlier pointer again.
    if (existing != nullptr && existing != surface)
        DestroyColorSurface(api, existing);
    return surface;
}

RenderSurfaceBase* CreateDepthSurfaceFromNative(int api, RenderSurfaceBase* existing, uint32_t texture, uint32_t renderbuffer, int width,
                                                int height, bool depth24, int samples, bool backBuffer)
{
    if (IsGLES2API(api))
        return CreateDepthSurfaceFromNativeGLES2(static_cast<RenderSurfaceGLES20*>(existing), texture, renderbuffer, width, height, depth24,
                                                 samples, backBuffer);
    RenderSurfaceBase* surface = CreateDepthSurfaceFromNativeGLES3(existing, texture, renderbuffer, width, height, depth24, samples, backBuffer);
    // As for color: a replaced wrapper is freed here, and only the returned pointer is valid
    // afterwards.
    if (existing != nullptr && existing != surface)
        DestroyDepthSurface(api, existing);
    return surface;
}

// Accepts null, so callers can pass optional surfaces such as the system pair without a test.
void DestroyColorSurface(int api, RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (IsGLES2API(api))
    {
        DestroyColorSurfaceGLES2(static_cast<RenderSurfaceGLES20*>(surface));
        return;
    }
    // Must come before the destroy call, which would otherwise find the host's GL object still
    // named in the wrapper.
    ForgetNativeObjectGLES3(surface);
    DestroyColorSurfaceGLES3(surface);
}

void DestroyDepthSurface(int api, RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (IsGLES2API(api))
    {
        DestroyDepthSurfaceGLES2(static_cast<RenderSurfaceGLES20*>(surface));
        return;
    }
    ForgetNativeObjectGLES3(surface);
    DestroyDepthSurfaceGLES3(surface);
}

// Links a surface pair to a framebuffer the host made. On ES 3 that link is what
// ForgetAdoptedFramebufferGLES3 undoes before the pair is destroyed.
void RegisterNativeFramebuffer(int api, RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    if (IsGLES2API(api))
        RegisterNativeFramebufferGLES2(static_cast<RenderSurfaceGLES20*>(color), static_cast<RenderSurfaceGLES20*>(depth), framebuffer);
    else
        RegisterNativeFramebufferGLES3(color, depth, framebuffer);
}

void BindBackBuffer(int api, RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color == nullptr)
        return;
    if (IsGLES2API(api))
        BindBackBufferGLES2(static_cast<RenderSurfaceGLES20*>(color), static_cast<RenderSurfaceGLES20*>(depth));
    else
        BindBackBufferGLES3(color, depth);
}

// Receives only surfaces and no record, so the device is chosen by the selected API and not by a
// context. Any other API still gets its rendering size updated below.
void SetBackBufferFromSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color == nullptr)
        return;
    const int api = KyrelSelectedRenderingAPI();
    if (IsGLES2API(api))
        SetBackBufferSurfacesGLES2(static_cast<RenderSurfaceGLES20*>(color), static_cast<RenderSurfaceGLES20*>(depth));
    else if (api == apiOpenGLES3)
        SetBackBufferSurfacesGLES3(color, depth);
    else if (api == apiMetal)
        SetBackBufferSurfacesMTL(color, depth);
    // The engine's rendering size follows the color surface, so it stays right when the back
    // buffer changes to one of another resolution.
    SetRenderingSize(unsigned(color->width), unsigned(color->height));
}

void BlitToSystemSurfaceGLES(uint32_t texture, int targetW, int targetH, int systemW, int systemH)
{
    // The engine's blit (a camera window of the system size and the blit texture drawn with
    // the copy shader) needs the rendering pipeline, which is not built: the caller bound the
    // target for reading and the system buffer for drawing, and the copy is a framebuffer blit
    // scaled to the system size.
    ScreenManagerIPhoneHooks& screenHooks = GetScreenManagerIPhoneHooks();
    // The camera window covers the whole screen during the copy and is set back to the target's
    // size after it, so later rendering again uses the target's coordinates.
    if (screenHooks.setCameraWindowRect != nullptr)
        screenHooks.setCameraWindowRect(0.0f, 0.0f, float(systemW), float(systemH));
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->GetLowerResBlitTexture();
    (void)texture;
    // Linear filtering smooths the change of size, for example from 1024x768 up to 2048x1536. Only
    // color is copied, which linear filtering requires.
    GLES_CHK(gGL.BlitFramebuffer(0, 0, targetW, targetH, 0, 0, systemW, systemH, GL_COLOR_BUFFER_BIT, GL_LINEAR));
    if (screenHooks.setCameraWindowRect != nullptr)
        screenHooks.setCameraWindowRect(0.0f, 0.0f, float(targetW), float(targetH));
}

void DetachCamerasFromSurface(RenderSurfaceBase*, RenderSurfaceBase*)
{
    // No camera renders into a display's buffers before the rendering pipeline exists; waiting
    // for the GPU is all there is to do.
    if (gGL.Finish != nullptr && EAGLContext::GetCurrentContext() != nullptr)
        GLES_CHK(gGL.Finish());
}

namespace
{
// The player's file is what the screen shows: an RGB PNG, like the scripts' screen shots. What a
// shader leaves in the framebuffer's alpha (a texture's alpha passed through, 0 included) is not
// part of the picture, so it is dropped rather than written as transparency.
bool WriteOpaqueScreenshotPNG(std::vector<unsigned char>& rgba32, int width, int height, const std::string& path, std::string& error)
{
    const size_t count = size_t(width) * size_t(height);
    // Packed in place: each pixel's three bytes land at or before where its four started.
    for (size_t i = 0; i < count; ++i)
    {
        // Going upwards, a write never reaches a byte still to be read. Pixel 1 moves bytes 4 to 6
        // into 3 to 5, and pixel 2 moves 8 to 10 into 6 to 8.
        rgba32[i * 3 + 0] = rgba32[i * 4 + 0];
        rgba32[i * 3 + 1] = rgba32[i * 4 + 1];
        rgba32[i * 3 + 2] = rgba32[i * 4 + 2];
    }
    // The row length is now three bytes per pixel. The vector keeps its old size, and the last
    // quarter of it is ignored.
    const ImageReference rgb(width, height, width * 3, kTexFormatRGB24, rgba32.data());
    if (!SaveImageAsPNG(rgb, path.c_str()))
    {
        error = "cannot open " + path + " to write the PNG";
        return false;
    }
    return true;
}

// Takes the picture from the bound framebuffer when PreparePresentGLES has left a size, otherwise
// from the graphics device at the current screen size. The outcome is kept for
// GetLastScreenshotResult.
void CaptureHostScreenshot()
{
    const std::string path = s_PendingScreenshot;
    // Cleared before the attempt, so a failed capture is reported once and not tried again every
    // frame.
    s_PendingScreenshot.clear();
    std::string error;
    bool written;
    if (EAGLContext::GetCurrentContext() != nullptr && s_ScreenshotWidth > 0 && s_ScreenshotHeight > 0)
    {
        // Four bytes per pixel, matching the RGBA read: 1024x768 takes 3145728 bytes. Such rows
        // are multiples of four, so the default pack alignment adds no padding.
        std::vector<unsigned char> pixels(size_t(s_ScreenshotWidth) * size_t(s_ScreenshotHeight) * 4);
        GLES_CHK(gGL.ReadPixels(0, 0, s_ScreenshotWidth, s_ScreenshotHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data()));
        written = WriteOpaqueScreenshotPNG(pixels, s_ScreenshotWidth, s_ScreenshotHeight, path, error);
    }
    else if (IsGfxDevice())
    {
        const ScreenState& state = GetScreenState();
        const int width = state.currentWidth;
        const int height = state.currentHeight;
        written = false;
        if (width <= 0 || height <= 0)
            error = "the screen has no pixels";
        else
        {
            std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
            // The device reports failure by its result, and the buffer is then not written to a
            // file.
            if (!GetGfxDevice().CaptureScreenshot(0, 0, width, height, pixels.data()))
                error = "the device has no presented frame to capture";
            else
                written = WriteOpaqueScreenshotPNG(pixels, width, height, path, error);
        }
    }
    else
    {
        written = false;
        error = "no graphics device";
    }
    s_LastScreenshotWritten = written;
    s_LastScreenshotError = written ? std::string() : error;
    if (!written)
        ErrorString(("Failed to capture screen shot: " + error).c_str());
}
} // namespace

// Only stores the path; the capture happens at a later CaptureScreenshotNow. A second request
// before that replaces the first, and null withdraws it.
void RequestHostScreenshot(const char* path)
{
    s_PendingScreenshot = path != nullptr ? path : "";
}

// Covers both sources, the player's own path and the scripts' request. PreparePresentGLES tests it
// so that frames without a request skip the capture.
bool IsScreenshotPending()
{
    return !s_PendingScreenshot.empty() || IsScreenshotRequested();
}

// The player's own file first, from the frame as presented; then the scripts' request, whose
// super-size renders draw over the back buffer.
void CaptureScreenshotNow()
{
    if (!s_PendingScreenshot.empty())
        CaptureHostScreenshot();
    if (IsScreenshotRequested())
    {
        CaptureRequestedScreenshot();
        // A fixed-step run replays the same frames whatever the machine's load: a script that
        // waits for the file finds it on the next frame, not after however long the encoder took.
        if (GetHostOptions().fixedStep > 0.0)
            WaitForScreenshotWriter();
    }
    // Cleared so that a later capture from outside PreparePresentGLES goes through the device and
    // does not read whichever framebuffer is bound with an old size.
    s_ScreenshotWidth = s_ScreenshotHeight = 0;
}

// The text belongs to the stored string and lasts only until the next capture changes it. It is
// empty after a success, and before the first capture the result is false with an empty text.
bool GetLastScreenshotResult(const char** error)
{
    if (error != nullptr)
        *error = s_LastScreenshotError.c_str();
    return s_LastScreenshotWritten;
}

// The main display's surface has to be set up before MakeGLESContextCurrent, which looks for the
// context in it. The result tells whether a host context exists, not whether the main display's
// became current.
bool InitializeMainDisplayGLES_Host(int)
{
    s_RememberedHostContext = GetHostEAGLContext();
    int width = 0, height = 0;
    HostInitMainDisplayRendering(&width, &height);
    MakeGLESContextCurrent();
    ScreenManagerIPhoneHooks& screenHooks = GetScreenManagerIPhoneHooks();
    if (screenHooks.setCameraWindowRect != nullptr)
        screenHooks.setCameraWindowRect(0.0f, 0.0f, float(width), float(height));
    return s_RememberedHostContext != nullptr;
}

bool MakeGLESContextCurrent()
{
    // Looked up on first use and kept; an empty answer is asked again once, and later calls ask
    // again while it stays empty.
    if (s_CachedMainDisplayContext == nullptr)
        s_CachedMainDisplayContext = GetMainDisplayEAGLContext();
    if (s_CachedMainDisplayContext == nullptr)
        s_CachedMainDisplayContext = GetMainDisplayEAGLContext();
    // Runs even when no context was found, and then leaves none current. The false result tells
    // the caller so.
    EAGLContext::SetCurrentContext(s_CachedMainDisplayContext);
    return s_CachedMainDisplayContext != nullptr;
}

// Leaves the cached pointer alone, so the next MakeGLESContextCurrent restores the same context
// without a lookup.
void ClearCurrentGLESContext_Host()
{
    EAGLContext::SetCurrentContext(nullptr);
}

// Call it when the main display's connection is destroyed or replaced. Its context is deleted
// then, and the cache would go on handing out the old pointer.
void ResetMainDisplayContextCache()
{
    s_CachedMainDisplayContext = nullptr;
    s_RememberedHostContext = nullptr;
}
