// Render surfaces, render-target binding, resolve, grab and read-back of the OpenGL ES 2.0
// device. Binding is deferred: SetRenderTargets records the set, ApplyRenderTargets makes GL
// reflect it when something needs it.
#include "Runtime/GfxDevice/GLES20/GLES2Headers.h"
#include <algorithm>
#include <vector>
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESDeviceShared.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/GfxDevice/GLES20/GLES2Extensions.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES20/TextureUploadGLES20.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Log/LogAssert.h"

namespace
{
// An unchecked downcast: the handle must have come from this device. A null handle stays null, and
// the callers test for that.
RenderSurfaceGLES20* AsGLES2Surface(RenderSurfaceHandle handle)
{
    return static_cast<RenderSurfaceGLES20*>(handle);
}

// One render-texture format in GL terms. The first two fields describe texture storage and the
// third renderbuffer storage, where 0 means that no renderbuffer format is given.
struct GLES2ColorFormat
{
    GLenum format;
    GLenum type;
    GLenum renderbufferFormat;
};
// Half and full float RGBA fall back to 8 bits per channel when stored in a renderbuffer, while
// their textures keep the float type. Formats without a case of their own are treated as 8-bit
// RGBA.
GLES2ColorFormat GLES2RenderTextureFormat(int format)
{
    switch (format)
    {
    case kRTFormatRGB565: return {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, GL_RGB565};
    case kRTFormatARGB4444: return {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, GL_RGBA4};
    case kRTFormatARGB1555: return {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, GL_RGB5_A1};
    case kRTFormatARGBHalf: return {GL_RGBA, GL_HALF_FLOAT_OES, GL_RGBA8_OES};
    case kRTFormatARGBFloat: return {GL_RGBA, GL_FLOAT, GL_RGBA8_OES};
    case kRTFormatR8: return {GL_RED_EXT, GL_UNSIGNED_BYTE, GL_R8_EXT};
    case kRTFormatRFloat: return {GL_RED_EXT, GL_FLOAT, 0};
    case kRTFormatRHalf: return {GL_RED_EXT, GL_HALF_FLOAT_OES, 0};
    case kRTFormatRGFloat: return {GL_RG_EXT, GL_FLOAT, 0};
    case kRTFormatRGHalf: return {GL_RG_EXT, GL_HALF_FLOAT_OES, 0};
    default: return {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA8_OES};
    }
}
// Storage of the bound renderbuffer: multisampled through the render-to-texture family's own
// entry when there is one, else single-sampled.
void StoreGLES2Renderbuffer(int samples, GLenum format, int width, int height)
{
    // Both extension entries take the same arguments, so one function type serves them. The
    // render-to-texture entry is preferred over the Apple one, and a sample count of 1 goes to the
    // core call even when an extension is present.
    typedef void (*StorageMultisample)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
    const GLES2MultisampleSetup& ms = GetGLES2Multisample();
    if (samples > 1 && ms.renderToTextureMultisample)
        reinterpret_cast<StorageMultisample>(ms.entries[kGLES2RTTRenderbufferStorageMultisample])(GL_RENDERBUFFER, samples, format, width, height);
    else if (samples > 1 && ms.appleMultisample)
        reinterpret_cast<StorageMultisample>(ms.entries[kGLES2AppleRenderbufferStorageMultisample])(GL_RENDERBUFFER, samples, format, width, height);
    else
        gGL.RenderbufferStorage(GL_RENDERBUFFER, format, width, height);
}
} // namespace

// Makes a colour surface backed by a texture when an ID is given and by a renderbuffer otherwise.
// It returns null for a format the device does not support. The caller owns the record and gives
// it back through DestroyRenderSurface.
RenderSurfaceHandle GfxDeviceGLES20::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int, int dimension, int format,
                                                              uint32_t flags)
{
    const RendererCapabilities& caps = GetGraphicsCaps();
    if (!caps.hasRenderToTexture || format < 0 || format >= kRTFormatCount || !caps.supportsRenderTextureFormat[format])
        return nullptr;
    RenderSurfaceGLES20* surface = new RenderSurfaceGLES20();
    surface->textureID = texture.m_ID;
    surface->width = width;
    surface->height = height;
    // The inner max keeps the range valid when the device reports 0 samples. A request for 8 on a
    // device with a limit of 4 yields 4, and a request for 0 yields 1.
    surface->samples = std::clamp(samples, 1, std::max(1, GetGLESCaps().maxSamples));
    surface->colorSurface = 1;
    surface->flags = flags;
    surface->format = format;
    surface->dimension = dimension;
    GLES2ColorFormat gl = GLES2RenderTextureFormat(format);
    if (format == kRTFormatARGB32 && (flags & 4) && caps.hasSRGBReadWrite)
        gl.format = GL_SRGB_ALPHA_EXT;
    if (format == kRTFormatDepth || format == kRTFormatShadowMap)
        return surface; // a colour record of a depth target holds no GL objects
    if (texture.m_ID != 0)
    {
        // The ID needs a GL texture name before it can be bound, and the storage and parameter
        // calls below act on whatever texture is bound on unit 0.
        EnsureGLESTextureName(texture);
        const GLenum target = dimension == kTexDimensionCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        SetTexture(0, 0, 0, texture, dimension, 0.0f);
        // OpenGL ES 2.0 wants the internal format to equal the pixel format, so gl.format is
        // passed twice. A cube map needs all six faces at the same size to be usable as a target.
        if (target == GL_TEXTURE_CUBE_MAP)
            for (int face = 0; face < 6; face++)
                gGL.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GLint(gl.format), width, height, 0, gl.format, gl.type, nullptr);
        else
            gGL.TexImage2D(GL_TEXTURE_2D, 0, GLint(gl.format), width, height, 0, gl.format, gl.type, nullptr);
        // Nearest filtering without mipmaps and clamping at the edges are what OpenGL ES 2.0
        // requires for textures whose sides are not powers of two, so a target of any size can be
        // sampled.
        gGL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gGL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gGL.TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gGL.TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Builds the mip chain now so that its levels exist from the start. The contents are
        // refreshed later by ApplyRenderTargets, when the surface stops being the target.
        if (flags & 2)
            glGenerateMipmap(target);
        SetTexture(0, 0, 0, TextureID(0), dimension, 0.0f);
    }
    else
    {
        gGL.GenRenderbuffers(1, &surface->renderbuffer);
        gGL.BindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
        StoreGLES2Renderbuffer(surface->samples, gl.renderbufferFormat, width, height);
        gGL.BindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    return surface;
}

// Makes a depth surface backed by a texture or a renderbuffer, following the same ownership rule
// as the colour version. The texture case is decided first, so a depth format of 0 means no
// storage just when no texture is given.
RenderSurfaceHandle GfxDeviceGLES20::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension, int depthFormat,
                                                              uint32_t flags)
{
    if (!GetGraphicsCaps().hasRenderToTexture)
        return nullptr;
    RenderSurfaceGLES20* surface = new RenderSurfaceGLES20();
    surface->textureID = texture.m_ID;
    surface->width = width;
    surface->height = height;
    surface->samples = std::clamp(samples, 1, std::max(1, GetGLESCaps().maxSamples));
    surface->colorSurface = 0;
    surface->flags = flags;
    surface->format = depthFormat;
    surface->dimension = dimension;
    // Storage: 24 bits with stencil when packed depth-stencil exists, 24 bits alone with the
    // depth24 extension, else 16 bits.
    const RendererCapabilities& caps = GetGraphicsCaps();
    // With depth format 2 the choice is packed depth-stencil, then plain 24 bits, then 16 bits. A
    // depth format of 1 goes straight to 16 bits and has no stencil.
    const bool packed = depthFormat == 2 && caps.hasRenderTargetStencil;
    const bool depth24 = depthFormat == 2 && !packed && IsGLExtensionSupported("GL_OES_depth24");
    // Remembered because FramebufferFor attaches the stencil from this same object when it is set.
    surface->packedStencil = packed;
    const GLenum storage = packed ? GL_DEPTH24_STENCIL8_OES : depth24 ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16;
    if (texture.m_ID != 0)
    {
        // A depth texture (shadow maps, depth render textures).
        EnsureGLESTextureName(texture);
        const GLenum format = packed ? GL_DEPTH_STENCIL_OES : GL_DEPTH_COMPONENT;
        // The type has to suit the format: packed data needs the 24/8 type, and plain depth uses
        // 32-bit or 16-bit integers. The texture path therefore picks its own pair instead of
        // using the renderbuffer format above.
        const GLenum type = packed ? GL_UNSIGNED_INT_24_8_OES : depth24 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        SetTexture(0, 0, 0, texture, kTexDimension2D, 0.0f);
        gGL.TexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, type, nullptr);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Turns on depth comparison, so a shadow sampler returns the result of the test, reference
        // <= stored depth, rather than the depth itself. With linear filtering the results of
        // neighbouring texels can be blended.
        if (flags & 8)
        {
            gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_EXT, GL_COMPARE_REF_TO_TEXTURE_EXT);
            gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_EXT, GL_LEQUAL);
        }
        SetTexture(0, 0, 0, TextureID(0), kTexDimension2D, 0.0f);
        return surface;
    }
    // The surface still exists but its renderbuffer name is 0. Attaching name 0 in FramebufferFor
    // leaves the framebuffer without depth.
    if (depthFormat == 0)
        return surface; // no depth buffer asked for
    gGL.GenRenderbuffers(1, &surface->renderbuffer);
    gGL.BindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
    StoreGLES2Renderbuffer(surface->samples, storage, width, height);
    gGL.BindRenderbuffer(GL_RENDERBUFFER, 0);
    return surface;
}

// Compares the whole colour array and not just the first count slots, so unused slots must hold
// the same value in both sets for them to be equal.
bool RenderTargetSetGLES20::operator==(const RenderTargetSetGLES20& o) const
{
    for (int i = 0; i < kGLES2MaxColorTargets; i++)
        if (colors[i] != o.colors[i])
            return false;
    return depth == o.depth && count == o.count && mipLevel == o.mipLevel && face == o.face;
}

// Gives the sets a strict order over the same fields as ==, so they can serve as map keys.
// Pointers go through std::less because comparing unrelated pointers with a plain < has no
// specified result.
bool RenderTargetSetGLES20::operator<(const RenderTargetSetGLES20& o) const
{
    for (int i = 0; i < kGLES2MaxColorTargets; i++)
        if (colors[i] != o.colors[i])
            return std::less<const RenderSurfaceGLES20*>()(colors[i], o.colors[i]);
    if (depth != o.depth)
        return std::less<const RenderSurfaceGLES20*>()(depth, o.depth);
    if (count != o.count)
        return count < o.count;
    if (mipLevel != o.mipLevel)
        return mipLevel < o.mipLevel;
    return face < o.face;
}

// Tells whether a surface takes part in the set. Null answers false, so an empty depth or colour
// slot never counts as a match.
bool RenderTargetSetGLES20::Holds(const RenderSurfaceGLES20* surface) const
{
    if (surface == nullptr)
        return false;
    if (depth == surface)
        return true;
    for (int i = 0; i < count && i < kGLES2MaxColorTargets; i++)
        if (colors[i] == surface)
            return true;
    return false;
}

// The key is made of the addresses of the two back-buffer records. Those records are overwritten
// in place and never reallocated here, so the key stays valid when the host changes its surfaces.
RenderTargetSetGLES20 GfxDeviceGLES20::BackBufferSet() const
{
    RenderTargetSetGLES20 set;
    set.colors[0] = m_BackColor;
    set.depth = m_BackDepth;
    return set;
}

// Skips the GL call when the cached name already matches. Code that binds a framebuffer directly
// must update m_BoundFramebuffer or set it to 0xFFFFFFFF, or a needed bind would be skipped here.
void GfxDeviceGLES20::BindFramebuffer(uint32_t framebuffer)
{
    if (framebuffer == m_BoundFramebuffer)
        return;
    gGL.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    m_BoundFramebuffer = framebuffer;
}

// Releases what a surface holds in GL and removes each reference the device has to it: texture,
// framebuffers, current and applied targets, then the renderbuffer. The record itself is left to
// the caller, who can delete it afterwards without leaving a dangling key in m_Framebuffers.
void GfxDeviceGLES20::DestroySurfaceObjects(RenderSurfaceGLES20* surface)
{
    if (surface->textureID != 0)
        DeleteTexture(TextureID(uint32_t(surface->textureID)));
    // Framebuffers made with the surface go; their attachments are let go first, so GL does not
    // keep the surface's storage alive through them.
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        if (!it->first.Holds(surface))
        {
            ++it;
            continue;
        }
        // Entries that are not owned, such as the default framebuffer or one registered by the
        // host, are merely forgotten; their GL objects belong to someone else.
        if (it->second.owned && it->second.name != 0)
        {
            // Asks GL for the binding instead of trusting the cache, since the cached value can
            // already be marked unknown by an earlier pass of this loop.
            GLint previous = 0;
            gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
            gGL.BindFramebuffer(GL_FRAMEBUFFER, it->second.name);
            for (int i = 0; i < it->first.count; i++)
                gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, 0, 0);
            gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            // Restores the earlier binding, unless that is the framebuffer about to be deleted;
            // then 0 is bound instead of a name that will soon be gone.
            gGL.BindFramebuffer(GL_FRAMEBUFFER, GLuint(previous) == it->second.name ? 0 : GLuint(previous));
            gGL.DeleteFramebuffers(1, &it->second.name);
            // Marks the cached binding as unknown so that the next BindFramebuffer reaches GL.
            m_BoundFramebuffer = 0xFFFFFFFFu;
        }
        it = m_Framebuffers.erase(it);
    }
    // The surface is the requested target, so the device moves to the back buffer at once instead
    // of waiting for the next draw. Current set, applied set and flag are updated together,
    // because ApplyRenderTargets would otherwise look up a set that names the dying surface.
    if (m_CurrentSet.Holds(surface))
    {
        if (!surface->backBuffer)
            ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        m_CurrentSet = BackBufferSet();
        m_AppliedSet = m_CurrentSet;
        m_TargetsApplied = true;
        BindFramebuffer(FramebufferFor(m_CurrentSet));
        gGL.Viewport(m_Viewport[0], m_Viewport[1], m_Viewport[2], m_Viewport[3]);
        gGL.Scissor(m_Scissor[0], m_Scissor[1], m_Scissor[2], m_Scissor[3]);
    }
    else if (m_AppliedSet.Holds(surface))
    {
        // Here the surface was already replaced by a later request that has not been applied. GL
        // moves to the back buffer, while the request stays pending unless it happens to be the
        // back buffer itself.
        m_AppliedSet = BackBufferSet();
        m_TargetsApplied = m_CurrentSet == m_AppliedSet;
        BindFramebuffer(FramebufferFor(m_AppliedSet));
    }
    // A renderbuffer supplied by the host is not deleted, but its name is dropped from the record
    // either way.
    if (surface->renderbuffer != 0 && surface->ownsRenderbuffer)
        gGL.DeleteRenderbuffers(1, &surface->renderbuffer);
    surface->renderbuffer = 0;
}

// The back buffer is never destroyed through this call and its handle stays valid. For other
// surfaces the handle is cleared. Cached state is invalidated in both cases, since destroying
// objects changes bindings behind it.
void GfxDeviceGLES20::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceGLES20* surface = AsGLES2Surface(handle);
    if (surface == nullptr)
        return;
    if (!surface->backBuffer)
    {
        DestroySurfaceObjects(surface);
        delete surface;
        handle = nullptr;
    }
    InvalidateState();
}

// Does no GL work and just marks the surface. The discard is carried out by FlushPending when the
// target changes, and the clear when the surface is next applied as a target.
void GfxDeviceGLES20::DiscardContents(RenderSurfaceHandle& handle)
{
    RenderSurfaceGLES20* surface = AsGLES2Surface(handle);
    if (surface == nullptr)
        return;
    const bool current = surface->colorSurface ? surface == m_CurrentSet.colors[0] : surface == m_CurrentSet.depth;
    // A discard acts on the attachments of a bound framebuffer, so it is requested just for a
    // surface that is a current target.
    surface->discardPending = current && GLES2HasDiscardFramebuffer();
    surface->clearPending = GetGLESCaps().clearTargetsBeforeFirstUse;
}

// Tells GL that the contents of the bound framebuffer are no longer needed. It does nothing
// without the extension, or when neither colour nor depth is asked for.
void GfxDeviceGLES20::DiscardBuffers(bool color, bool depth)
{
    typedef void (*DiscardFramebuffer)(GLenum, GLsizei, const GLenum*);
    auto discardFunction = reinterpret_cast<DiscardFramebuffer>(GetGLES2ExtensionFunctions().entries[kGLExtDiscardFramebuffer]);
    if (!GLES2HasDiscardFramebuffer() || discardFunction == nullptr || (!color && !depth))
        return;
    GLint bound = 0;
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    const RenderSurfaceGLES20* applied = m_AppliedSet.colors[0];
    // The extension names the buffers of framebuffer 0 differently from attachments. A back buffer
    // that the host provides as a framebuffer object has a non-zero name and therefore takes the
    // attachment names.
    const bool window = applied != nullptr && applied->backBuffer && bound == 0;
    GLenum list[3];
    GLsizei n = 0;
    if (color)
        list[n++] = window ? GL_COLOR_EXT : GL_COLOR_ATTACHMENT0;
    if (depth)
    {
        // Depth and stencil are dropped together, so the list needs room for at most three names.
        list[n++] = window ? GL_DEPTH_EXT : GL_DEPTH_ATTACHMENT;
        list[n++] = window ? GL_STENCIL_EXT : GL_STENCIL_ATTACHMENT;
    }
    discardFunction(GL_FRAMEBUFFER, n, list);
}

// Carries out the discards or the clears that were marked on the applied targets. It looks at the
// applied set and not the current one, because the applied set is what GL has bound.
void GfxDeviceGLES20::FlushPending(bool discard)
{
    bool color = false, depth = false;
    for (RenderSurfaceGLES20* surface : {m_AppliedSet.colors[0], m_AppliedSet.depth})
    {
        if (surface == nullptr)
            continue;
        bool& flag = discard ? surface->discardPending : surface->clearPending;
        (surface->colorSurface ? color : depth) |= flag;
        // The mark is consumed before any work is done, so one request leads to one discard or
        // clear at most.
        flag = false;
    }
    if (!color && !depth)
        return;
    if (discard)
        DiscardBuffers(color, depth);
    else if (GetGLESCaps().clearTargetsBeforeFirstUse)
    {
        const float black[4] = {0, 0, 0, 1};
        // Depth stands for stencil too. Values are opaque black, the far depth of 1.0 and stencil
        // 0.
        Clear((color ? kGfxClearColor : 0) | (depth ? kGfxClearDepth | kGfxClearStencil : 0), black, 1.0f, 0);
    }
}

// Records the requested targets; GL is not switched until ApplyRenderTargets runs. Several changes
// in a row without a draw thus cost a single framebuffer switch.
void GfxDeviceGLES20::SetRenderTargets(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face)
{
    RenderTargetSetGLES20 set;
    // A count of 0 becomes 1 with an empty first slot, which then turns into the back buffer's
    // colour. Asking for no targets is therefore the way to return to the screen.
    set.count = std::clamp(count, 1, int(kGLES2MaxColorTargets));
    for (int i = 0; i < set.count; i++)
        set.colors[i] = count > 0 && colors != nullptr ? AsGLES2Surface(colors[i]) : nullptr;
    if (set.colors[0] == nullptr)
        set.colors[0] = m_BackColor;
    set.depth = AsGLES2Surface(depth);
    // The back buffer's depth is filled in just when the first colour is the back buffer. A render
    // texture without depth keeps none.
    if (set.depth == nullptr && set.colors[0]->backBuffer)
        set.depth = m_BackDepth;
    set.mipLevel = mipLevel;
    set.face = face;
    // Asking for the set already current costs nothing: no statistics, no discard and no new
    // binding.
    if (set == m_CurrentSet)
        return;
    m_Stats.AddRenderTargetChange();
    // The default framebuffer has to be captured before the device binds one of its own. Pending
    // discards then run while the outgoing framebuffer is still bound, as a discard acts on the
    // bound one.
    CaptureDefaultFramebuffer();
    FlushPending(true);
    m_CurrentSet = set;
    m_TargetsApplied = false;
    // The colour mask depends on the target.
    m_CurrentBlend = nullptr;
}

// Returns the requested surface, which GL may not have bound yet.
RenderSurfaceHandle GfxDeviceGLES20::GetActiveRenderColorSurface(int)
{
    return m_CurrentSet.colors[0];
}

RenderSurfaceHandle GfxDeviceGLES20::GetActiveRenderDepthSurface()
{
    return m_CurrentSet.depth;
}

// Learns, once, which framebuffer the host had bound and treats it as the screen. It has to run
// before any framebuffer of the device is bound, or that one would be taken for the default. A
// default of 0 or more means it is already known.
void GfxDeviceGLES20::CaptureDefaultFramebuffer()
{
    if (GetDefaultFramebufferGLES() >= 0)
        return;
    GLint bound = 0;
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    SetDefaultFramebufferGLES(bound);
    GLint bits[4] = {0, 0, 0, 0};
    gGL.GetIntegerv(GL_RED_BITS, &bits[0]);
    gGL.GetIntegerv(GL_GREEN_BITS, &bits[1]);
    gGL.GetIntegerv(GL_BLUE_BITS, &bits[2]);
    gGL.GetIntegerv(GL_ALPHA_BITS, &bits[3]);
    // Just the exact 4444, 5551 and 5650 layouts get their own format. Anything else, such as
    // 8/8/8/0, is recorded as 32-bit.
    int format = kRTFormatARGB32;
    if (bits[0] == 4 && bits[1] == 4 && bits[2] == 4 && bits[3] == 4)
        format = kRTFormatARGB4444;
    else if (bits[0] == 5 && bits[1] == 5 && bits[2] == 5 && bits[3] == 1)
        format = kRTFormatARGB1555;
    else if (bits[0] == 5 && bits[1] == 6 && bits[2] == 5 && bits[3] == 0)
        format = kRTFormatRGB565;
    m_BackColor->format = format;
    // Stored as not owned, so cleaning up framebuffers never deletes the host's.
    m_Framebuffers[BackBufferSet()] = FramebufferEntry{uint32_t(bound), false};
    // The screen's depth: 0 none, 1 16 bits, 2 more.
    GLint depthBits = 0;
    // A depth of 24 bits gives 2, matching the depth format numbers used by
    // CreateRenderDepthSurface.
    gGL.GetIntegerv(GL_DEPTH_BITS, &depthBits);
    m_FramebufferDepthFormat = depthBits == 0 ? 0 : depthBits == 16 ? 1 : 2;
}

// Returns the framebuffer for a set, building and caching it on first use. A build leaves the new
// framebuffer bound, so callers that care about the binding must bind explicitly afterwards.
uint32_t GfxDeviceGLES20::FramebufferFor(const RenderTargetSetGLES20& set)
{
    auto found = m_Framebuffers.find(set);
    if (found != m_Framebuffers.end())
        return found->second.name;
    // The back-buffer set is never built from attachments. If it is not in the map yet, capturing
    // the default framebuffer supplies the name, and the max turns a still unknown -1 into 0.
    if (set == BackBufferSet())
    {
        CaptureDefaultFramebuffer();
        return uint32_t(std::max(GetDefaultFramebufferGLES(), 0));
    }
    const GLES2MultisampleSetup& ms = GetGLES2Multisample();
    typedef void (*TextureMultisample)(GLenum, GLenum, GLenum, GLuint, GLint, GLsizei);
    GLuint framebuffer = 0;
    gGL.GenFramebuffers(1, &framebuffer);
    gGL.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    m_BoundFramebuffer = framebuffer;
    GLenum drawBuffers[kGLES2MaxColorTargets] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    bool renderbufferDepth = false;
    for (int i = 0; i < set.count; i++)
    {
        const RenderSurfaceGLES20* color = set.colors[i];
        const GLenum attachment = GLenum(GL_COLOR_ATTACHMENT0 + i);
        if (color == nullptr)
            continue;
        const GLuint texture = color->textureID != 0 ? GLuint(TextureIdMap::Query(color->textureID)) : 0;
        const bool depthFormat = color->format == kRTFormatDepth || color->format == kRTFormatShadowMap;
        // Surfaces without a GL texture, and colour records of depth targets, go through their
        // renderbuffer. For the latter the name is 0, so the slot is left empty and its draw
        // buffer stays GL_NONE.
        if (texture == 0 || depthFormat || !color->colorSurface)
        {
            gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, color->renderbuffer);
            drawBuffers[i] = color->renderbuffer != 0 ? attachment : GLenum(GL_NONE);
            // A multisampled renderbuffer mixes only with renderbuffer depth of its kind.
            if (color->samples > 1 && !ms.renderToTextureMultisample)
                renderbufferDepth = true;
            continue;
        }
        drawBuffers[i] = attachment;
        if (color->dimension == kTexDimensionCube)
        {
            // The face is clamped to 0..5 because it is added to the first face's enum, and
            // anything beyond would name a different target.
            const int face = std::clamp(set.face, 0, 5);
            gGL.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, texture, set.mipLevel);
        }
        else if (color->samples > 1 && ms.renderToTextureMultisample)
        {
            // The texture keeps one sample; GL renders multisampled and resolves into it.
            reinterpret_cast<TextureMultisample>(ms.entries[kGLES2FramebufferTexture2DMultisample])(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture,
                                                                                                   set.mipLevel, color->samples);
            // Depth must then come from a renderbuffer as well, since the attachments of one
            // framebuffer need matching sample counts.
            renderbufferDepth = true;
        }
        else
            gGL.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, set.mipLevel);
    }
    typedef void (*DrawBuffers)(GLsizei, const GLenum*);
    auto drawBuffersFunction = reinterpret_cast<DrawBuffers>(GetGLES2ExtensionFunctions().entries[kGLExtDrawBuffers]);
    // With several colour targets GL has to be told which attachments the shader outputs go to.
    // The array is indexed by slot, so an empty slot keeps GL_NONE in its own place.
    if (GetGraphicsCaps().maxMRTs > 1 && drawBuffersFunction != nullptr)
        drawBuffersFunction(set.count, drawBuffers);
    const RenderSurfaceGLES20* depth = set.depth;
    if (depth != nullptr)
    {
        const GLuint texture = depth->textureID != 0 ? GLuint(TextureIdMap::Query(depth->textureID)) : 0;
        // Stencil is attached just when the depth object was created as packed depth-stencil;
        // otherwise 0 is passed and the stencil attachment stays empty.
        const bool stencil = GetGraphicsCaps().hasRenderTargetStencil && depth->packedStencil;
        if (texture == 0 || renderbufferDepth)
        {
            gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil ? depth->renderbuffer : 0);
        }
        else
        {
            gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
            // Taking stencil from a depth texture also needs native depth texture support. Without
            // it the depth is still attached and stencil is left out.
            const bool textureStencil = stencil && GetGraphicsCaps().hasNativeDepthTexture;
            gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, textureStencil ? texture : 0, 0);
        }
    }
    const GLenum status = gGL.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        ErrorString("OpenGLES: render target framebuffer is not complete");
    // Marked as owned, so DestroySurfaceObjects deletes the framebuffer together with the first of
    // its surfaces to go. An incomplete one is cached too, so its message is logged at build time
    // and not at each use.
    m_Framebuffers[set] = FramebufferEntry{framebuffer, true};
    return framebuffer;
}

// Makes GL match the last SetRenderTargets. Draws, read-backs and grabs call it first, and it
// returns at once when nothing has changed.
void GfxDeviceGLES20::ApplyRenderTargets()
{
    if (m_TargetsApplied)
        return;
    // Set before the work starts, so a call that comes back here during the pending clear returns
    // immediately.
    m_TargetsApplied = true;
    // Saved before it is overwritten, for the mipmap step at the end. Switching from A to B and
    // back to A without a draw leaves A as the applied target, so no mipmaps are generated.
    const RenderSurfaceGLES20* previous = m_AppliedSet.colors[0];
    m_AppliedSet = m_CurrentSet;
    CaptureDefaultFramebuffer();
    BindFramebuffer(FramebufferFor(m_CurrentSet));
    gGL.Viewport(m_Viewport[0], m_Viewport[1], m_Viewport[2], m_Viewport[3]);
    if (m_ScissorEnabled == 1)
        gGL.Scissor(m_Scissor[0], m_Scissor[1], m_Scissor[2], m_Scissor[3]);
    // Pending clears have to wait until the new framebuffer is bound, as they act on what is
    // bound.
    FlushPending(false);
    // A render texture asking for generated mipmaps gets them when it stops being the target.
    if (previous != nullptr && previous != m_CurrentSet.colors[0] && (previous->flags & 2) && (previous->flags & 128) && previous->textureID != 0)
    {
        // Runs after the switch, when the texture is no longer attached to the bound framebuffer.
        // Binding it replaces the texture on unit 0.
        const GLenum target = previous->dimension == kTexDimensionCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        SetTexture(0, 0, 0, TextureID(uint32_t(previous->textureID)), previous->dimension, 0.0f);
        glGenerateMipmap(target);
    }
}

// Adopts the host's surfaces as the back buffer, with the dummy records standing in for null. The
// targets are marked unapplied, so the next draw looks the framebuffer up again.
void GfxDeviceGLES20::SetBackBufferSurfaces(const RenderSurfaceGLES20* color, const RenderSurfaceGLES20* depth)
{
    // Rendering code holds the back-buffer handles: the records are copied, never replaced.
    *m_BackColor = color != nullptr ? *color : m_DummyColor;
    *m_BackDepth = depth != nullptr ? *depth : m_DummyDepth;
    // These fields are set after the copy because the copy brings the host's values along. The
    // back-buffer records must not own the renderbuffer, or the same name could be deleted through
    // two records.
    m_BackColor->backBuffer = 1;
    m_BackDepth->backBuffer = 1;
    m_BackColor->ownsRenderbuffer = false;
    m_BackDepth->ownsRenderbuffer = false;
    // This set uses the host's own record addresses, the key under which RegisterFramebuffer
    // stores an entry. A framebuffer the host registered is therefore found here, and one is built
    // just when there is none.
    RenderTargetSetGLES20 host;
    host.colors[0] = const_cast<RenderSurfaceGLES20*>(color != nullptr ? color : &m_DummyColor);
    host.depth = const_cast<RenderSurfaceGLES20*>(depth != nullptr ? depth : &m_DummyDepth);
    const uint32_t framebuffer = FramebufferFor(host);
    auto back = m_Framebuffers.find(BackBufferSet());
    if (back != m_Framebuffers.end() && back->second.owned && back->second.name != 0 && back->second.name != framebuffer)
        gGL.DeleteFramebuffers(1, &back->second.name);
    // The same framebuffer is now reachable under two keys. Marking this one as not owned leaves
    // deletion to the entry under the host's key, so the name is deleted at most once.
    m_Framebuffers[BackBufferSet()] = FramebufferEntry{framebuffer, false};
    m_TargetsApplied = false;
}

// Adopts the host's surfaces and also makes them the current target. Setting the default
// framebuffer here keeps CaptureDefaultFramebuffer from asking GL for it.
void GfxDeviceGLES20::BindBackBuffer(const RenderSurfaceGLES20* color, const RenderSurfaceGLES20* depth)
{
    SetBackBufferSurfaces(color, depth);
    SetDefaultFramebufferGLES(int(m_Framebuffers[BackBufferSet()].name));
    // Both marks are picked up at the next apply, where they lead to a clear if the device is set
    // to clear targets before first use.
    m_BackColor->clearPending = true;
    m_BackDepth->clearPending = true;
    m_CurrentSet = BackBufferSet();
    m_TargetsApplied = false;
    m_CurrentBlend = nullptr;
}

// Enters a ready-made framebuffer into the cache for a pair of surfaces. Null surfaces become the
// dummy records, as in SetBackBufferSurfaces, so both build the same key. The owned flag decides
// whether the device deletes the framebuffer later.
void GfxDeviceGLES20::RegisterFramebuffer(RenderSurfaceGLES20* color, RenderSurfaceGLES20* depth, uint32_t framebuffer, bool owned)
{
    RenderTargetSetGLES20 set;
    set.colors[0] = color != nullptr ? color : &m_DummyColor;
    set.depth = depth != nullptr ? depth : &m_DummyDepth;
    m_Framebuffers[set] = FramebufferEntry{framebuffer, owned};
    m_TargetsApplied = false;
}

// Resolves a multisampled framebuffer into the destination's texture through the Apple extension,
// which callers must have checked for. On return the source framebuffer is bound, so callers have
// to restore or re-apply their own binding.
void GfxDeviceGLES20::ResolveMultisampled(uint32_t source, RenderSurfaceGLES20* destination)
{
    const GLES2MultisampleSetup& ms = GetGLES2Multisample();
    if (m_AppliedSet.depth != nullptr && m_AppliedSet.depth->discardPending)
    {
        DiscardBuffers(false, true);
        m_AppliedSet.depth->discardPending = false;
    }
    RenderTargetSetGLES20 target;
    target.colors[0] = destination != nullptr ? destination : &m_DummyColor;
    target.depth = &m_DummyDepth;
    // Looked up before the read and draw bindings are made, because building a framebuffer binds
    // it and would undo them.
    const uint32_t draw = FramebufferFor(target);
    // The resolve reads the framebuffer bound for reading: that must be the source's.
    gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER_APPLE, draw);
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER_APPLE, source);
    reinterpret_cast<void (*)()>(ms.entries[kGLES2AppleResolveMultisampleFramebuffer])();
    // The multisampled colour is not needed once resolved: discard it on the source, never on
    // the destination that now holds the result.
    gGL.BindFramebuffer(GL_FRAMEBUFFER, source);
    // Binding GL_FRAMEBUFFER sets both the read and the draw binding, so the cached name is
    // correct again after the two direct binds above.
    m_BoundFramebuffer = source;
    DiscardBuffers(true, false);
    if (m_AppliedSet.colors[0] != nullptr)
        m_AppliedSet.colors[0]->discardPending = false;
}

// Both surfaces must be colour surfaces; otherwise a warning is logged. Without the Apple
// extension, a destination texture or a source renderbuffer there is nothing to resolve, and the
// call returns silently.
void GfxDeviceGLES20::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    RenderSurfaceGLES20* from = AsGLES2Surface(source);
    RenderSurfaceGLES20* to = AsGLES2Surface(destination);
    if (from == nullptr || to == nullptr || !from->colorSurface || !to->colorSurface)
    {
        WarningString(from != nullptr && to != nullptr ? "RenderTexture: Resolving non-color surfaces." : "RenderTexture: Resolving NULL buffers.");
        return;
    }
    if (!GetGLES2Multisample().appleMultisample || to->textureID == 0 || TextureIdMap::Query(to->textureID) == 0 || from->renderbuffer == 0)
        return;
    RenderTargetSetGLES20 set;
    set.colors[0] = from;
    set.depth = &m_DummyDepth;
    ResolveMultisampled(FramebufferFor(set), to);
    // The source framebuffer is still bound, so the next draw has to bind the current targets
    // again.
    m_TargetsApplied = false;
}

// Multisampled contents cannot be read directly, so they are resolved into a temporary
// single-sampled texture whose framebuffer is left bound for reading. Null means no copy was made
// and the caller reads the bound framebuffer itself. A returned copy must be handed to
// DestroyResolvedCopy.
RenderSurfaceGLES20* GfxDeviceGLES20::MakeResolvedCopy()
{
    RenderSurfaceGLES20* color = m_CurrentSet.colors[0];
    if (color == nullptr || color->samples < 2 || !GetGLES2Multisample().appleMultisample)
        return nullptr;
    const TextureID texture = CreateTextureID();
    // One sample, no flags and, for the back buffer, always 32-bit colour instead of the screen's
    // format.
    RenderSurfaceGLES20* copy = AsGLES2Surface(CreateRenderColorSurface(texture, color->width, color->height, 1, 0, kTexDimension2D,
                                                                         color->backBuffer ? kRTFormatARGB32 : color->format, 0));
    if (copy == nullptr)
        return nullptr;
    ResolveMultisampled(FramebufferFor(m_CurrentSet), copy);
    // The same surfaces as the set built in ResolveMultisampled, so the lookup finds that
    // framebuffer and does not build a second one.
    RenderTargetSetGLES20 set;
    set.colors[0] = copy;
    set.depth = &m_DummyDepth;
    BindFramebuffer(FramebufferFor(set));
    return copy;
}

// Moves off the copy's framebuffer before destroying it and binds the previous one again, because
// DestroySurfaceObjects marks the cached binding as unknown. With a null copy it just restores the
// binding.
void GfxDeviceGLES20::DestroyResolvedCopy(RenderSurfaceGLES20* copy, uint32_t previous)
{
    BindFramebuffer(previous);
    if (copy == nullptr)
        return;
    DestroySurfaceObjects(copy);
    delete copy;
    BindFramebuffer(previous);
}

// Reads a rectangle of the current target as RGBA, four bytes per pixel with no padding, so the
// buffer must hold width * height * 4 bytes. Empty rectangles and a null buffer are refused.
bool GfxDeviceGLES20::ReadPixelsOf(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (width <= 0 || height <= 0 || rgba32 == nullptr)
        return false;
    CaptureDefaultFramebuffer();
    ApplyRenderTargets();
    // Taken after the targets are applied, so it names the framebuffer to come back to once a
    // resolved copy has been read.
    const uint32_t previous = m_BoundFramebuffer;
    RenderSurfaceGLES20* copy = MakeResolvedCopy();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gGL.ReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    const bool ok = gGL.GetError() == GL_NO_ERROR;
    if (copy != nullptr)
        DestroyResolvedCopy(copy, previous);
    return ok;
}

bool GfxDeviceGLES20::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    return ReadPixelsOf(left, bottom, width, height, rgba32);
}

// Reads pixels into an image of another format in two steps: a full RGBA read into a temporary
// buffer, then a row by row conversion into the image. The image is not touched if the format, the
// rectangle or the read is rejected.
bool GfxDeviceGLES20::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    struct
    {
        int format, width, height, rowBytes;
        uint8_t* data;
    } view = {image.GetFormat(), image.GetWidth(), image.GetHeight(), image.GetRowBytes(), image.GetImageData()};
    if (view.data == nullptr)
        return false;
    // Bytes per pixel, indexed by image format, with 0 marking a format that cannot be filled
    // here. Format 3 takes 3 bytes and format 7 takes 2; values outside the table count as 0.
    static const int kBytes[] = {0, 1, 0, 3, 4, 4, 0, 2};
    const int bytesPerPixel = view.format >= 0 && view.format < 8 ? kBytes[view.format] : 0;
    if (bytesPerPixel == 0)
        return false;
    // The rectangle must fit the image at the destination.
    if (width <= 0 || height <= 0 || destX < 0 || destY < 0 || destX > view.width - width || destY > view.height - height ||
        view.rowBytes < view.width * bytesPerPixel)
    {
        // The test above subtracts the rectangle from the image size instead of adding it to the
        // position, so a huge destX cannot overflow. A 64-wide rectangle in a 256-wide image may
        // start at 192 at most.
        ErrorString(FormatString("ReadbackImage: a %d x %d rectangle at (%d, %d) does not fit the %d x %d image", width, height, destX, destY,
                                 view.width, view.height));
        return false;
    }
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    if (!ReadPixelsOf(left, bottom, width, height, rgba.data()))
        return false;
    for (int y = 0; y < height; y++)
    {
        // Rows of the image are rowBytes apart, which may include padding, while the rows read
        // from GL are packed. The first row read, the bottom one, goes to row destY.
        uint8_t* row = view.data + size_t(destY + y) * size_t(view.rowBytes) + size_t(destX) * size_t(bytesPerPixel);
        ConvertRGBA32RowGLES2(rgba.data() + size_t(y) * size_t(width) * 4, width, view.format, row);
    }
    return true;
}

// Copies a rectangle of the current target into the corner at (0, 0) of a render texture. The back
// buffer and surfaces without a texture cannot be destinations and are ignored.
void GfxDeviceGLES20::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width, int height)
{
    RenderSurfaceGLES20* target = AsGLES2Surface(color);
    if (target == nullptr || target->backBuffer || target->textureID == 0)
        return;
    CaptureDefaultFramebuffer();
    ApplyRenderTargets();
    const uint32_t previous = m_BoundFramebuffer;
    const RenderSurfaceGLES20* current = m_CurrentSet.colors[0];
    RenderSurfaceGLES20* copy = nullptr;
    if (current != nullptr && current->samples > 1 && GetGLES2Multisample().appleMultisample)
    {
        // The whole surface from the origin: resolve straight into the target.
        if (x == 0 && y == 0 && width == current->width && height == current->height)
        {
            // Saves the temporary copy. ResolveMultisampled leaves the source bound, hence the
            // explicit bind of the earlier framebuffer.
            ResolveMultisampled(FramebufferFor(m_CurrentSet), target);
            BindFramebuffer(previous);
            return;
        }
        // Has to happen before the target texture is bound below, because creating the copy
        // changes the texture on unit 0.
        copy = MakeResolvedCopy();
    }
    const GLuint texture = GLuint(TextureIdMap::Query(target->textureID));
    if (m_ActiveUnit != 0)
    {
        gGL.ActiveTexture(GL_TEXTURE0);
        m_ActiveUnit = 0;
    }
    gGL.BindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Reads from the bound framebuffer, which is the resolved copy's if one was made and the
    // current target's otherwise.
    gGL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    // The texture was bound directly, so both records of unit 0 are brought in line; otherwise a
    // later bind could be skipped on stale information.
    m_Units[0].textureName = int(texture);
    m_FF.texUnits[0].textureName = int(texture);
    DestroyResolvedCopy(copy, previous);
}

void GfxDeviceGLES20::DetachSurface(RenderSurfaceGLES20* surface)
{
    // The host's records wrap its own GL objects: only our references to them go.
    const bool owned = surface->ownsRenderbuffer;
    // Texture ID and ownership are hidden during the clean-up, so DestroySurfaceObjects removes
    // the framebuffers and target references but deletes neither the host's texture nor its
    // renderbuffer. Both fields are put back afterwards.
    const uint64_t texture = surface->textureID;
    surface->ownsRenderbuffer = false;
    surface->textureID = 0;
    DestroySurfaceObjects(surface);
    surface->ownsRenderbuffer = owned;
    surface->textureID = texture;
}

// ---- The host's display ----

namespace
{
// Wraps GL objects of the host in a surface record. Passing an existing record refills it in
// place, so its address, which serves as a key for framebuffers, and its texture ID stay the same
// across a resize.
RenderSurfaceGLES20* FillNativeGLES2Surface(RenderSurfaceGLES20* record, uint32_t textureName, uint32_t renderbuffer, int width, int height,
                                            int samples, bool backBuffer)
{
    RenderSurfaceGLES20* surface = record != nullptr ? record : new RenderSurfaceGLES20();
    GfxDeviceGLES20* device = GetGfxDeviceGLES20();
    if (surface->textureID == 0 && device != nullptr)
        surface->textureID = device->CreateTextureID().m_ID;
    // Ties the ID to the host's GL texture name, which is how FramebufferFor finds the texture to
    // attach.
    if (surface->textureID != 0 && textureName != 0)
        TextureIdMap::Update(surface->textureID, textureName);
    surface->width = width;
    surface->height = height;
    surface->samples = std::max(samples, 1);
    surface->dimension = kTexDimension2D;
    surface->flags = 0;
    surface->renderbuffer = renderbuffer;
    // The host made the renderbuffer and deletes it itself.
    surface->ownsRenderbuffer = false;
    surface->backBuffer = backBuffer ? 1 : 0;
    return surface;
}
} // namespace

RenderSurfaceGLES20* CreateColorSurfaceFromNativeGLES2(RenderSurfaceGLES20* record, uint32_t textureName, uint32_t renderbuffer, int width,
                                                       int height, bool color32, int samples, bool backBuffer)
{
    RenderSurfaceGLES20* surface = FillNativeGLES2Surface(record, textureName, renderbuffer, width, height, samples, backBuffer);
    surface->colorSurface = 1;
    surface->format = color32 ? kRTFormatARGB32 : kRTFormatRGB565;
    return surface;
}

RenderSurfaceGLES20* CreateDepthSurfaceFromNativeGLES2(RenderSurfaceGLES20* record, uint32_t textureName, uint32_t renderbuffer, int width,
                                                       int height, bool depth24, int samples, bool backBuffer)
{
    RenderSurfaceGLES20* surface = FillNativeGLES2Surface(record, textureName, renderbuffer, width, height, samples, backBuffer);
    surface->colorSurface = 0;
    // Uses the same numbers as CreateRenderDepthSurface, 2 for 24 bits and 1 for 16, and the same
    // condition for packed stencil.
    surface->format = depth24 ? 2 : 1;
    surface->packedStencil = depth24 && GetGraphicsCaps().hasRenderTargetStencil;
    return surface;
}

namespace
{
// Detaching comes before the delete because the device's framebuffer cache and target sets hold
// the record's address. Without a device there is nothing to detach and just the record is freed.
void DestroyNativeGLES2Surface(RenderSurfaceGLES20* record)
{
    if (record == nullptr)
        return;
    if (GfxDeviceGLES20* device = GetGfxDeviceGLES20())
        device->DetachSurface(record);
    delete record;
}
} // namespace

void DestroyColorSurfaceGLES2(RenderSurfaceGLES20* record)
{
    DestroyNativeGLES2Surface(record);
}

void DestroyDepthSurfaceGLES2(RenderSurfaceGLES20* record)
{
    DestroyNativeGLES2Surface(record);
}

// Registered as not owned, so the device never deletes the host's framebuffer. Like the two entry
// points below, it does nothing when no device exists.
void RegisterNativeFramebufferGLES2(RenderSurfaceGLES20* color, RenderSurfaceGLES20* depth, uint32_t framebuffer)
{
    if (GfxDeviceGLES20* device = GetGfxDeviceGLES20())
        device->RegisterFramebuffer(color, depth, framebuffer, false);
}

void SetBackBufferSurfacesGLES2(RenderSurfaceGLES20* color, RenderSurfaceGLES20* depth)
{
    if (GfxDeviceGLES20* device = GetGfxDeviceGLES20())
        device->SetBackBufferSurfaces(color, depth);
}

void BindBackBufferGLES2(RenderSurfaceGLES20* color, RenderSurfaceGLES20* depth)
{
    if (GfxDeviceGLES20* device = GetGfxDeviceGLES20())
        device->BindBackBuffer(color, depth);
}
