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
RenderSurfaceGLES20* AsGLES2Surface(RenderSurfaceHandle handle)
{
    return static_cast<RenderSurfaceGLES20*>(handle);
}

struct GLES2ColorFormat
{
    GLenum format;
    GLenum type;
    GLenum renderbufferFormat;
};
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
    default: return {GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA8_OES};
    }
}
// Storage of the bound renderbuffer: multisampled through the render-to-texture family's own
// entry when there is one, else single-sampled.
void StoreGLES2Renderbuffer(int samples, GLenum format, int width, int height)
{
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
    surface->samples = std::clamp(samples, 1, std::max(1, GetGLESCaps().maxSamples));
    surface->colorSurface = 1;
    surface->flags = flags;
    surface->format = format;
    surface->dimension = dimension;
    const GLES2ColorFormat gl = GLES2RenderTextureFormat(format);
    if (format == kRTFormatDepth || format == kRTFormatShadowMap)
        return surface; // a colour record of a depth target holds no GL objects
    if (texture.m_ID != 0)
    {
        EnsureGLESTextureName(texture);
        const GLenum target = dimension == kTexDimensionCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        SetTexture(0, 0, 0, texture, dimension, 0.0f);
        if (target == GL_TEXTURE_CUBE_MAP)
            for (int face = 0; face < 6; face++)
                gGL.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GLint(gl.format), width, height, 0, gl.format, gl.type, nullptr);
        else
            gGL.TexImage2D(GL_TEXTURE_2D, 0, GLint(gl.format), width, height, 0, gl.format, gl.type, nullptr);
        gGL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gGL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gGL.TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gGL.TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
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

RenderSurfaceHandle GfxDeviceGLES20::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension, int depthFormat,
                                                              uint32_t flags)
{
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
    const bool packed = depthFormat == 2 && caps.hasRenderTargetStencil;
    const bool depth24 = depthFormat == 2 && !packed && IsGLExtensionSupported("GL_OES_depth24");
    surface->packedStencil = packed;
    const GLenum storage = packed ? GL_DEPTH24_STENCIL8_OES : depth24 ? GL_DEPTH_COMPONENT24_OES : GL_DEPTH_COMPONENT16;
    if (texture.m_ID != 0)
    {
        // A depth texture (shadow maps, depth render textures).
        EnsureGLESTextureName(texture);
        const GLenum format = packed ? GL_DEPTH_STENCIL_OES : GL_DEPTH_COMPONENT;
        const GLenum type = packed ? GL_UNSIGNED_INT_24_8_OES : depth24 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
        SetTexture(0, 0, 0, texture, kTexDimension2D, 0.0f);
        gGL.TexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, type, nullptr);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (flags & 8)
        {
            gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_EXT, GL_COMPARE_REF_TO_TEXTURE_EXT);
            gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_EXT, GL_LEQUAL);
        }
        SetTexture(0, 0, 0, TextureID(0), kTexDimension2D, 0.0f);
        return surface;
    }
    if (depthFormat == 0)
        return surface; // no depth buffer asked for
    gGL.GenRenderbuffers(1, &surface->renderbuffer);
    gGL.BindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
    StoreGLES2Renderbuffer(surface->samples, storage, width, height);
    gGL.BindRenderbuffer(GL_RENDERBUFFER, 0);
    return surface;
}

void GfxDeviceGLES20::ForgetSurface(RenderSurfaceGLES20* surface)
{
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        if (it->first.color == surface || it->first.depth == surface)
        {
            if (it->second.owned && it->second.name != 0)
                gGL.DeleteFramebuffers(1, &it->second.name);
            if (m_BoundFramebuffer == it->second.name)
                m_BoundFramebuffer = 0xFFFFFFFFu;
            it = m_Framebuffers.erase(it);
        }
        else
            ++it;
    }
    if (m_CurrentColor == surface || m_CurrentDepth2 == surface)
    {
        if (surface != m_BackColor && surface != m_BackDepth)
            ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
        m_CurrentColor = m_BackColor;
        m_CurrentDepth2 = m_BackDepth;
        m_TargetsApplied = false;
    }
    if (m_AppliedColor == surface || m_AppliedDepth == surface)
    {
        m_AppliedColor = nullptr;
        m_AppliedDepth = nullptr;
        m_TargetsApplied = false;
    }
}

void GfxDeviceGLES20::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceGLES20* surface = AsGLES2Surface(handle);
    handle = nullptr;
    if (surface == nullptr || surface == &m_FallbackBackColor || surface == &m_FallbackBackDepth)
        return;
    if (surface == m_BackColor || surface == m_BackDepth)
    {
        InvalidateState(); // the host's surfaces are the host's
        return;
    }
    if (surface->textureID != 0)
        DeleteTexture(TextureID(uint32_t(surface->textureID)));
    ForgetSurface(surface);
    if (surface->renderbuffer != 0 && surface->ownsRenderbuffer)
        gGL.DeleteRenderbuffers(1, &surface->renderbuffer);
    delete surface;
    InvalidateState();
}

void GfxDeviceGLES20::DiscardContents(RenderSurfaceHandle& handle)
{
    RenderSurfaceGLES20* surface = AsGLES2Surface(handle);
    if (surface == nullptr)
        return;
    const bool current = surface->colorSurface ? surface == m_CurrentColor : surface == m_CurrentDepth2;
    surface->discardPending = current && GLES2HasDiscardFramebuffer();
    surface->clearPending = GetGLESCaps().clearTargetsBeforeFirstUse;
}

void GfxDeviceGLES20::FlushPending(bool discard)
{
    bool color = false, depth = false;
    for (RenderSurfaceGLES20* surface : {m_AppliedColor, m_AppliedDepth})
    {
        if (surface == nullptr)
            continue;
        bool& flag = discard ? surface->discardPending : surface->clearPending;
        (surface->colorSurface ? color : depth) |= flag;
        flag = false;
    }
    if (!color && !depth)
        return;
    if (discard)
    {
        typedef void (*DiscardFramebuffer)(GLenum, GLsizei, const GLenum*);
        auto discardFunction = reinterpret_cast<DiscardFramebuffer>(GetGLES2ExtensionFunctions().entries[kGLExtDiscardFramebuffer]);
        if (!GLES2HasDiscardFramebuffer() || discardFunction == nullptr)
            return;
        GLint bound = 0;
        gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        const bool window = m_AppliedColor != nullptr && m_AppliedColor->backBuffer && bound == 0;
        GLenum list[3];
        GLsizei n = 0;
        if (color)
            list[n++] = window ? GL_COLOR_EXT : GL_COLOR_ATTACHMENT0;
        if (depth)
        {
            list[n++] = window ? GL_DEPTH_EXT : GL_DEPTH_ATTACHMENT;
            list[n++] = window ? GL_STENCIL_EXT : GL_STENCIL_ATTACHMENT;
        }
        discardFunction(GL_FRAMEBUFFER, n, list);
    }
    else if (GetGLESCaps().clearTargetsBeforeFirstUse)
    {
        const float black[4] = {0, 0, 0, 1};
        Clear((color ? kGfxClearColor : 0) | (depth ? kGfxClearDepth | kGfxClearStencil : 0), black, 1.0f, 0);
    }
}

void GfxDeviceGLES20::SetRenderTargets(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face)
{
    RenderSurfaceGLES20* color = count > 0 && colors != nullptr ? AsGLES2Surface(colors[0]) : nullptr;
    RenderSurfaceGLES20* depthSurface = AsGLES2Surface(depth);
    if (color == nullptr)
        color = m_BackColor;
    if (depthSurface == nullptr)
        depthSurface = color->backBuffer ? m_BackDepth : nullptr;
    if (color == m_CurrentColor && depthSurface == m_CurrentDepth2 && mipLevel == m_CurrentMip && face == m_CurrentFace)
        return;
    m_Stats.AddRenderTargetChange();
    CaptureDefaultFramebuffer();
    FlushPending(true);
    m_CurrentColor = color;
    m_CurrentDepth2 = depthSurface;
    m_CurrentMip = mipLevel;
    m_CurrentFace = face;
    m_TargetsApplied = false;
    // The colour mask depends on the target.
    m_CurrentBlend = nullptr;
}

RenderSurfaceHandle GfxDeviceGLES20::GetActiveRenderColorSurface(int index)
{
    return index == 0 ? m_CurrentColor : nullptr;
}

RenderSurfaceHandle GfxDeviceGLES20::GetActiveRenderDepthSurface()
{
    return m_CurrentDepth2;
}

void GfxDeviceGLES20::CaptureDefaultFramebuffer()
{
    if (GetDefaultFramebufferGLES() >= 0)
        return;
    GLint bound = 0;
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    SetDefaultFramebufferGLES(bound);
    // The screen's depth: 0 none, 1 16 bits, 2 more.
    GLint depthBits = 0;
    gGL.GetIntegerv(GL_DEPTH_BITS, &depthBits);
    m_FramebufferDepthFormat = depthBits == 0 ? 0 : depthBits == 16 ? 1 : 2;
}

uint32_t GfxDeviceGLES20::FramebufferFor(RenderSurfaceGLES20* color, RenderSurfaceGLES20* depth, int mipLevel, int face)
{
    const FramebufferKey key = {color, depth, mipLevel, face};
    auto found = m_Framebuffers.find(key);
    if (found != m_Framebuffers.end())
        return found->second.name;
    if (color != nullptr && color->backBuffer)
    {
        CaptureDefaultFramebuffer();
        return uint32_t(std::max(GetDefaultFramebufferGLES(), 0));
    }
    GLuint framebuffer = 0;
    gGL.GenFramebuffers(1, &framebuffer);
    gGL.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (color != nullptr)
    {
        if (color->textureID != 0)
        {
            const GLuint texture = GLuint(TextureIdMap::Query(color->textureID));
            const GLenum target = color->dimension == kTexDimensionCube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GLenum(GL_TEXTURE_2D);
            gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, texture, mipLevel);
        }
        else if (color->renderbuffer != 0)
            gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color->renderbuffer);
    }
    if (depth != nullptr && depth->textureID != 0 && !depth->backBuffer)
    {
        const GLuint texture = GLuint(TextureIdMap::Query(depth->textureID));
        gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
        if (depth->packedStencil)
            gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, texture, 0);
    }
    else if (depth != nullptr && depth->renderbuffer != 0)
    {
        gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
        if (depth->packedStencil)
            gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
    }
    const GLenum status = gGL.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        ErrorString("OpenGLES: render target framebuffer is not complete");
    m_BoundFramebuffer = framebuffer;
    m_Framebuffers[key] = FramebufferEntry{framebuffer, true};
    return framebuffer;
}

void GfxDeviceGLES20::ApplyRenderTargets()
{
    if (m_TargetsApplied)
        return;
    RenderSurfaceGLES20* color = m_CurrentColor != nullptr ? m_CurrentColor : m_BackColor;
    const uint32_t framebuffer = FramebufferFor(color, m_CurrentDepth2, m_CurrentMip, m_CurrentFace);
    if (framebuffer != m_BoundFramebuffer)
    {
        gGL.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        m_BoundFramebuffer = framebuffer;
    }
    m_TargetsApplied = true;
    RenderSurfaceGLES20* previous = m_AppliedColor;
    m_AppliedColor = color;
    m_AppliedDepth = m_CurrentDepth2;
    gGL.Viewport(m_Viewport[0], m_Viewport[1], m_Viewport[2], m_Viewport[3]);
    if (m_ScissorEnabled == 1)
        gGL.Scissor(m_Scissor[0], m_Scissor[1], m_Scissor[2], m_Scissor[3]);
    FlushPending(false);
    // A render texture asking for generated mipmaps gets them when it stops being the target.
    if (previous != nullptr && previous != color && (previous->flags & 2) && (previous->flags & 128) && previous->textureID != 0)
    {
        const GLenum target = previous->dimension == kTexDimensionCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        SetTexture(0, 0, 0, TextureID(uint32_t(previous->textureID)), previous->dimension, 0.0f);
        glGenerateMipmap(target);
    }
}

void GfxDeviceGLES20::SetBackBuffer(RenderSurfaceGLES20* color, RenderSurfaceGLES20* depth)
{
    const bool wasCurrent = m_CurrentColor == m_BackColor;
    m_BackColor = color != nullptr ? color : &m_FallbackBackColor;
    m_BackDepth = depth != nullptr ? depth : &m_FallbackBackDepth;
    m_BackColor->backBuffer = 1;
    m_BackDepth->backBuffer = 1;
    m_BackBufferColor = m_BackColor;
    m_BackBufferDepth = m_BackDepth;
    if (wasCurrent)
    {
        m_CurrentColor = m_BackColor;
        m_CurrentDepth2 = m_BackDepth;
    }
    m_TargetsApplied = false;
}

void GfxDeviceGLES20::RegisterFramebuffer(RenderSurfaceGLES20* color, RenderSurfaceGLES20* depth, uint32_t framebuffer, bool owned)
{
    m_Framebuffers[FramebufferKey{color, depth, 0, 0}] = FramebufferEntry{framebuffer, owned};
    m_TargetsApplied = false;
}

void GfxDeviceGLES20::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    RenderSurfaceGLES20* from = AsGLES2Surface(source);
    RenderSurfaceGLES20* to = AsGLES2Surface(destination);
    const GLES2MultisampleSetup& ms = GetGLES2Multisample();
    if (from == nullptr || to == nullptr || !ms.appleMultisample)
        return;
    // The resolve reads the framebuffer bound for reading: that must be the source's.
    const uint32_t read = FramebufferFor(from, nullptr, 0, 0);
    const uint32_t draw = FramebufferFor(to, nullptr, 0, 0);
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER_APPLE, read);
    gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER_APPLE, draw);
    reinterpret_cast<void (*)()>(ms.entries[kGLES2AppleResolveMultisampleFramebuffer])();
    m_BoundFramebuffer = 0xFFFFFFFFu;
    m_TargetsApplied = false;
}

bool GfxDeviceGLES20::ReadPixelsOf(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    if (width <= 0 || height <= 0 || rgba32 == nullptr)
        return false;
    CaptureDefaultFramebuffer();
    ApplyRenderTargets();
    gGL.ReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return gGL.GetError() == GL_NO_ERROR;
}

bool GfxDeviceGLES20::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    return ReadPixelsOf(left, bottom, width, height, rgba32);
}

bool GfxDeviceGLES20::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    struct
    {
        int format, width, height, rowBytes;
        uint8_t* data;
    } view = {image.GetFormat(), image.GetWidth(), image.GetHeight(), image.GetRowBytes(), image.GetImageData()};
    if (view.data == nullptr)
        return false;
    static const int kBytes[] = {0, 1, 0, 3, 4, 4, 0, 2};
    const int bytesPerPixel = view.format >= 0 && view.format < 8 ? kBytes[view.format] : 0;
    if (bytesPerPixel == 0)
        return false;
    // The rectangle must fit the image at the destination.
    if (width <= 0 || height <= 0 || destX < 0 || destY < 0 || destX > view.width - width || destY > view.height - height ||
        view.rowBytes < view.width * bytesPerPixel)
    {
        ErrorString(FormatString("ReadbackImage: a %d x %d rectangle at (%d, %d) does not fit the %d x %d image", width, height, destX, destY,
                                 view.width, view.height));
        return false;
    }
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    if (!ReadPixelsOf(left, bottom, width, height, rgba.data()))
        return false;
    for (int y = 0; y < height; y++)
    {
        uint8_t* row = view.data + size_t(destY + y) * size_t(view.rowBytes) + size_t(destX) * size_t(bytesPerPixel);
        ConvertRGBA32RowGLES2(rgba.data() + size_t(y) * size_t(width) * 4, width, view.format, row);
    }
    return true;
}

void GfxDeviceGLES20::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width, int height)
{
    RenderSurfaceGLES20* target = AsGLES2Surface(color);
    if (target == nullptr || target->textureID == 0)
        return;
    CaptureDefaultFramebuffer();
    ApplyRenderTargets();
    const GLuint texture = GLuint(TextureIdMap::Query(target->textureID));
    if (m_ActiveUnit != 0)
    {
        gGL.ActiveTexture(GL_TEXTURE0);
        m_ActiveUnit = 0;
    }
    gGL.BindTexture(GL_TEXTURE_2D, texture);
    gGL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    m_Units[0].textureName = int(texture);
    m_FF.texUnits[0].textureName = int(texture);
}

// ---- The host's display ----

RenderSurfaceGLES20* CreateColorSurfaceFromNativeGLES2(uint32_t renderbuffer, int width, int height)
{
    RenderSurfaceGLES20* surface = new RenderSurfaceGLES20();
    surface->width = width;
    surface->height = height;
    surface->colorSurface = 1;
    surface->backBuffer = 1;
    surface->renderbuffer = renderbuffer;
    surface->ownsRenderbuffer = false;
    return surface;
}

RenderSurfaceGLES20* CreateDepthSurfaceFromNativeGLES2(uint32_t renderbuffer, int width, int height)
{
    RenderSurfaceGLES20* surface = CreateColorSurfaceFromNativeGLES2(renderbuffer, width, height);
    surface->colorSurface = 0;
    surface->format = 2; // the display's buffer is 24-bit depth with stencil
    surface->packedStencil = true;
    return surface;
}

void RegisterNativeFramebufferGLES2(RenderSurfaceGLES20* color, RenderSurfaceGLES20* depth, uint32_t framebuffer)
{
    if (GfxDeviceGLES20* device = GetGfxDeviceGLES20())
        device->RegisterFramebuffer(color, depth, framebuffer, false);
}

void BindBackBufferGLES2(RenderSurfaceGLES20* color, RenderSurfaceGLES20* depth)
{
    if (GfxDeviceGLES20* device = GetGfxDeviceGLES20())
        device->SetBackBuffer(color, depth);
}

void DestroyNativeSurfaceGLES2(RenderSurfaceGLES20* surface)
{
    if (surface == nullptr)
        return;
    if (GfxDeviceGLES20* device = GetGfxDeviceGLES20())
        device->DetachSurface(surface);
    delete surface;
}

void GfxDeviceGLES20::DetachSurface(RenderSurfaceGLES20* surface)
{
    ForgetSurface(surface);
    if (m_BackColor == surface)
        SetBackBuffer(nullptr, m_BackDepth == &m_FallbackBackDepth ? nullptr : m_BackDepth);
    if (m_BackDepth == surface)
        SetBackBuffer(m_BackColor == &m_FallbackBackColor ? nullptr : m_BackColor, nullptr);
}
