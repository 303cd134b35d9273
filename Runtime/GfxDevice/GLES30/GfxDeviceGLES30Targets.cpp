// Render targets of the OpenGL ES 3.0 device: surfaces, binding sets of them, discards,
// resolves, and the read-backs (screenshots, images, grabs into render textures).
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/GLES30/RenderSurfaceGLES30.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"

namespace
{
// Accepts normalized fixed-point formats only. CaptureScreenshot reads with GL_RGBA and
// GL_UNSIGNED_BYTE, a pair that GL allows for these but not for float or integer colour buffers.
bool IsScreenshotFormatGLES3(uint32_t format)
{
    switch (format)
    {
    case GL_RGB8:
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RGBA8:
    case GL_RGB10_A2:
    case GL_R8:
    case GL_RG8:
    case GL_SRGB8:
    case GL_SRGB8_ALPHA8:
    case GL_RGB565: return true;
    default: return false;
    }
}

// Used to keep integer and non-integer surfaces apart, since a framebuffer blit can't convert
// between them.
bool IsIntegerFormatGLES3(uint32_t format)
{
    return format == GL_R32I || format == GL_RG32I || format == GL_RGBA32I;
}

// Channel count and alpha of the formats a direct texture copy may read from; false otherwise.
bool GetCopyChannelsGLES3(uint32_t format, int& channels, bool& alpha)
{
    // The outputs are written only when the result is true. A format missing from this list,
    // GL_RGB8 for example, isn't an error: the grab falls back to a blit.
    switch (format)
    {
    case GL_RGBA4:
    case GL_RGB5_A1:
    case GL_RGBA8:
    case GL_RGB10_A2:
    case GL_RGBA16F:
    case GL_RGBA32F:
    case GL_RGBA32I: channels = 4, alpha = true; return true;
    case GL_R11F_G11F_B10F:
    case GL_RGB565: channels = 3, alpha = false; return true;
    case GL_RG16F:
    case GL_RG32F:
    case GL_RG32I: channels = 2, alpha = false; return true;
    case GL_R8:
    case GL_R16F:
    case GL_R32F:
    case GL_R32I: channels = 1, alpha = false; return true;
    default: return false;
    }
}

// Asks about the framebuffer bound at the time, so it describes the display only while the back
// buffer is bound. Both callers use it only when m_CurrentTarget is null.
bool IsDisplayMultisampledGLES3()
{
    GLint sampleBuffers = 0, samples = 0;
    gGL.GetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    gGL.GetIntegerv(GL_SAMPLES, &samples);
    return sampleBuffers > 0 || samples > 1;
}

// Changes the draw framebuffer bound at the time, so it must come after the GL_DRAW_FRAMEBUFFER
// bind of the target it is meant for.
void BindDrawBufferZeroGLES3()
{
    const GLenum attachment = GL_COLOR_ATTACHMENT0;
    gGL.DrawBuffers(1, &attachment);
}
} // namespace

// The surface lives until it is handed to DestroyRenderSurface, which deletes it.
RenderSurfaceHandle GfxDeviceGLES30::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int, int dimension, int format,
                                                              uint32_t flags)
{
    return CreateColorSurfaceGLES3(texture.m_ID, width, height, samples, dimension, format, flags);
}

RenderSurfaceHandle GfxDeviceGLES30::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension, int depthFormat,
                                                              uint32_t flags)
{
    return CreateDepthSurfaceGLES3(texture.m_ID, width, height, samples, dimension, depthFormat, flags);
}

// Binds a target, with null standing for the back buffer. It leaves m_CurrentTarget alone, so a
// caller that really switches targets must set that itself.
void GfxDeviceGLES30::BindTarget(FramebufferGLES30* target)
{
    if (target != nullptr)
        BindFramebufferGLES30(*target);
    else
        BindBackBufferFramebufferGLES3();
}

// Removes the device's references to a surface about to be deleted. Framebuffer keys hold plain
// surface pointers, so one left behind would dangle. The current target is handled first and falls
// back to the back buffer; the next step then catches the case where the back buffer uses the
// surface too.
void GfxDeviceGLES30::ForgetSurfaceGLES3(RenderSurfaceGLES30* surface)
{
    if (m_CurrentTarget != nullptr && m_CurrentTarget->key.References(surface))
    {
        BindTarget(m_BackBufferTarget);
        m_CurrentTarget = m_BackBufferTarget;
    }
    if (m_BackBufferTarget != nullptr && m_BackBufferTarget->key.References(surface))
    {
        // Also true when the step above has just moved the current target here, so neither member
        // is left pointing at a framebuffer that uses the surface.
        if (m_CurrentTarget == m_BackBufferTarget)
            m_CurrentTarget = nullptr;
        m_BackBufferTarget = nullptr;
        // Its waiting frame-start clear goes with it.
        m_FrameClearPending = false;
    }
    // Comes last, when m_CurrentTarget and m_BackBufferTarget no longer refer to framebuffers
    // built on this surface.
    if (m_FramebufferCache != nullptr)
        m_FramebufferCache->ForgetSurface(surface);
}

void GfxDeviceGLES30::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    if (handle == nullptr)
        return;
    RenderSurfaceGLES30* surface = ToSurfaceGLES30(handle);
    // The placeholders belong to the device, and SetRenderTargets compares against them to
    // recognize the back buffer. Destroying one only clears the caller's handle.
    if (surface == m_BackBufferColorPlaceholder || surface == m_BackBufferDepthPlaceholder)
    {
        handle = nullptr;
        return;
    }
    // Must precede the delete, because the lookups compare keys that still contain this pointer.
    ForgetSurfaceGLES3(surface);
    delete surface;
    handle = nullptr;
}

// Replaces the framebuffer that stands for the back buffer and copies its size to the
// placeholders; a null surface leaves the old size. Nothing is bound here. If the old back buffer
// was current, the next SetRenderTargets sees a different pointer and binds the new one.
void GfxDeviceGLES30::SetBackBufferTargetGLES3(FramebufferGLES30* framebuffer, RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    // A waiting frame-start clear belongs to the back buffer it was asked for.
    FlushFrameClear();
    m_BackBufferTarget = framebuffer;
    if (color != nullptr)
    {
        m_BackBufferColorPlaceholder->width = color->width;
        m_BackBufferColorPlaceholder->height = color->height;
    }
    if (depth != nullptr)
    {
        m_BackBufferDepthPlaceholder->width = depth->width;
        m_BackBufferDepthPlaceholder->height = depth->height;
    }
}

// Switches to the back buffer or to a cached framebuffer for the given surfaces. The back buffer
// is meant only when the first colour and the depth are both placeholders. An unchanged target
// returns early, without a bind or a counted change.
void GfxDeviceGLES30::SetRenderTargets(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int, int face)
{
    FramebufferGLES30* target;
    const bool backBuffer = count >= 1 && colors != nullptr && colors[0] == m_BackBufferColorPlaceholder && depth == m_BackBufferDepthPlaceholder;
    if (backBuffer)
    {
        // The early return needs a real back buffer target. When it is null, the back buffer is
        // bound again on each call.
        if (m_CurrentTarget != nullptr && m_CurrentTarget == m_BackBufferTarget)
            return;
        target = m_BackBufferTarget;
    }
    else
    {
        FramebufferKeyGLES30 key;
        // Limits the count to the key's four colour slots: -1 becomes 0 and 6 becomes 4. When the
        // result is above 0, colors must hold at least that many handles.
        key.colorCount = count < 0 ? 0 : (count > 4 ? 4 : count);
        for (int i = 0; i < key.colorCount; i++)
            key.colors[i] = ToSurfaceGLES30(colors[i]);
        key.depth = ToSurfaceGLES30(depth);
        key.face = face;
        target = GetFramebufferCache().GetOrCreate(key, -1);
        // Works as a test for the same surfaces because the cache is asked by key, so comparing
        // framebuffer pointers is enough.
        if (target == m_CurrentTarget)
            return;
    }
    // Leaving the back buffer: its waiting frame-start clear is made first, as it would have
    // been at the frame's start.
    FlushFrameClear();
    BindTarget(target);
    m_CurrentTarget = target;
    m_Stats.AddRenderTargetChange();
}

// Null when no target is recorded, when the index is out of range or when the slot is empty. The
// surface still belongs to its owner.
RenderSurfaceHandle GfxDeviceGLES30::GetActiveRenderColorSurface(int index)
{
    if (m_CurrentTarget == nullptr || index < 0 || index >= m_CurrentTarget->key.colorCount || index >= 4)
        return nullptr;
    return m_CurrentTarget->key.colors[index];
}

RenderSurfaceHandle GfxDeviceGLES30::GetActiveRenderDepthSurface()
{
    return m_CurrentTarget != nullptr ? m_CurrentTarget->key.depth : nullptr;
}

// Tells GL that a surface's contents are no longer needed. If it is attached to the current target
// this happens at once, otherwise the surface is only marked. The handle stays valid; nothing is
// destroyed.
void GfxDeviceGLES30::DiscardContents(RenderSurfaceHandle& handle)
{
    if (handle == nullptr)
        return;
    // The waiting clear is issued first; made after the discard, it would write to contents just
    // given up.
    FlushFrameClear();
    RenderSurfaceGLES30* surface = ToSurfaceGLES30(handle);
    if (m_CurrentTarget != nullptr)
    {
        // At most four colours and one depth entry are filled in, so six places are enough. A
        // surface attached in several colour slots is listed once for each.
        GLenum attachments[6];
        int count = 0;
        for (int i = 0; i < m_CurrentTarget->key.colorCount && i < 4; i++)
            if (m_CurrentTarget->key.colors[i] == surface)
                attachments[count++] = GL_COLOR_ATTACHMENT0 + GLenum(i);
        if (m_CurrentTarget->key.depth == surface)
            attachments[count++] = GL_DEPTH_STENCIL_ATTACHMENT;
        if (count > 0)
        {
            gGL.InvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
            return;
        }
    }
    // GL can invalidate only attachments of a bound framebuffer, so for a surface that isn't
    // attached now the request is kept as a flag.
    surface->stateFlags |= kSurfaceFlagDiscardPending;
}

// Finds the lowest colour slot in use, as slots may be empty: with slot 0 empty and a surface in
// slot 1, it returns that surface and 1. slot is written only on success, so callers give it a
// starting value.
RenderSurfaceGLES30* GfxDeviceGLES30::FirstColorAttachment(int* slot) const
{
    if (m_CurrentTarget == nullptr)
        return nullptr;
    for (int i = 0; i < m_CurrentTarget->key.colorCount && i < 4; i++)
        if (m_CurrentTarget->key.colors[i] != nullptr)
        {
            if (slot != nullptr)
                *slot = i;
            return m_CurrentTarget->key.colors[i];
        }
    return nullptr;
}

// Copies a colour attachment of the current target into destination, which resolves it when the
// target is multisampled. The source handle only selects the attachment; if it isn't attached,
// slot 0 is read. The current target and its read buffer are restored at the end.
void GfxDeviceGLES30::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    FlushFrameClear();
    if (m_CurrentTarget == nullptr)
    {
        ErrorString("ResolveColorSurface: no current render target to resolve from");
        return;
    }
    if (source == nullptr || destination == nullptr)
        return;
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.colors[0] = ToSurfaceGLES30(destination);
    FramebufferGLES30* target = GetFramebufferCache().GetOrCreate(key, -1);
    GLint readBuffer = GL_COLOR_ATTACHMENT0;
    // The read buffer belongs to the framebuffer and outlasts a rebind, so it is saved here and
    // put back after the blit.
    gGL.GetIntegerv(GL_READ_BUFFER, &readBuffer);
    int slot = 0;
    for (int i = 0; i < m_CurrentTarget->key.colorCount && i < 4; i++)
        if (m_CurrentTarget->key.colors[i] == source)
        {
            slot = i;
            break;
        }
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, m_CurrentTarget->name);
    gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, target->name);
    // Acts on the read framebuffer, so it must follow the bind of the current target above.
    gGL.ReadBuffer(GL_COLOR_ATTACHMENT0 + GLenum(slot));
    const int w = destination->width, h = destination->height;
    // A multisampled source requires the same rectangle on both sides, so the copy starts at the
    // origin and uses the destination's size without scaling.
    gGL.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gGL.BindFramebuffer(GL_FRAMEBUFFER, m_CurrentTarget->name);
    gGL.ReadBuffer(GLenum(readBuffer));
}

// Copies the current target's depth into the given depth surface through a cached framebuffer that
// holds it, then binds the current target again.
void GfxDeviceGLES30::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    FlushFrameClear();
    if (m_CurrentTarget == nullptr)
    {
        ErrorString("ResolveDepthIntoTexture: no current render target to resolve from");
        return;
    }
    if (depth == nullptr)
        return;
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.colors[0] = ToSurfaceGLES30(color);
    key.depth = ToSurfaceGLES30(depth);
    FramebufferGLES30* target = GetFramebufferCache().GetOrCreate(key, -1);
    const int w = depth->width, h = depth->height;
    gGL.BindFramebuffer(GL_FRAMEBUFFER, target->name);
    // Set while target is bound for reading, so it changes target's own state and leaves the read
    // buffer of the current target as it was.
    gGL.ReadBuffer(GL_NONE);
    gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, m_CurrentTarget->name);
    gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, target->name);
    // Only depth is copied, not stencil. GL accepts no filter but GL_NEAREST for depth.
    gGL.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    gGL.BindFramebuffer(GL_FRAMEBUFFER, m_CurrentTarget->name);
}

// Reads a rectangle of the current target as tightly packed RGBA bytes, counted from the lower
// left, so rgba32 must hold width * height * 4 bytes. Multisampled sources are first resolved into
// a readback framebuffer. Bad arguments, or a target without a suitable colour format, return
// false with nothing written.
bool GfxDeviceGLES30::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0)
        return false;
    FlushFrameClear();
    if (m_CurrentTarget != nullptr)
    {
        int slot = 0;
        RenderSurfaceGLES30* surface = FirstColorAttachment(&slot);
        if (surface == nullptr || !IsScreenshotFormatGLES3(surface->internalFormat))
        {
            ErrorString("Active FBO is not compatible with screenshots");
            return false;
        }
        // ReadPixels fails on a multisampled framebuffer, hence the detour through a
        // single-sampled copy of the same format.
        if (surface->samples >= 2)
        {
            FramebufferGLES30* readback = GetFramebufferCache().GetReadbackFramebuffer(surface->internalFormat, 0, surface->width, surface->height);
            gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, readback->name);
            BindDrawBufferZeroGLES3();
            // Only the draw side was rebound above, so this still selects the attachment of the
            // current target that the blit reads.
            gGL.ReadBuffer(GL_COLOR_ATTACHMENT0 + GLenum(slot));
            // Copies from the origin rather than just the rectangle, because a resolve can't move
            // pixels. The later read can then use the same x and y: with x 16 and width 64,
            // columns 0 to 79 are copied and 16 to 79 are read.
            gGL.BlitFramebuffer(0, 0, x + width, y + height, 0, 0, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, readback->name);
            gGL.ReadBuffer(GL_COLOR_ATTACHMENT0);
            gGL.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
            BindFramebufferGLES30(*m_CurrentTarget);
            return true;
        }
        gGL.ReadBuffer(GL_COLOR_ATTACHMENT0 + GLenum(slot));
        gGL.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
        return true;
    }
    if (IsDisplayMultisampledGLES3())
    {
        // The readback only needs to reach the far corner of the rectangle, so x + width by y +
        // height is large enough.
        FramebufferGLES30* readback = GetFramebufferCache().GetReadbackFramebuffer(GetGLES3BackBufferFormat(), 0, x + width, y + height);
        gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, readback->name);
        BindDrawBufferZeroGLES3();
        gGL.ReadBuffer(GL_COLOR_ATTACHMENT0);
        gGL.BlitFramebuffer(0, 0, x + width, y + height, 0, 0, x + width, y + height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, readback->name);
        gGL.ReadBuffer(GL_COLOR_ATTACHMENT0);
        gGL.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
        BindBackBufferFramebufferGLES3();
        gGL.ReadBuffer(GL_COLOR_ATTACHMENT0);
        return true;
    }
    gGL.ReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

// Reads a rectangle of the current target into an image at destX, destY. If the image's memory
// matches what ReadPixels writes, the pixels go straight in; otherwise they pass through a
// temporary RGBA copy that is converted. A failed capture leaves the image alone on the second
// path.
bool GfxDeviceGLES30::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    FlushFrameClear();
    // The rectangle must lie inside the image at the destination: the direct read below writes
    // whole rows from the destination on and would run past the image otherwise.
    const int64_t pixelBytes = GetPixelFormatDescriptor(image.GetFormat()).GetBytesPerPixel();
    // The sums are made in 64 bits so that large offsets can't wrap around and pass. With destX
    // 100 and width 200, an image 256 wide is refused, since 300 is past its edge.
    if (image.GetImageData() == nullptr || pixelBytes == 0 || width <= 0 || height <= 0 || destX < 0 || destY < 0 ||
        int64_t(destX) + width > image.GetWidth() || int64_t(destY) + height > image.GetHeight() ||
        int64_t(image.GetRowBytes()) < int64_t(image.GetWidth()) * pixelBytes)
    {
        ErrorString("ReadbackImage: the rectangle does not fit the image at the destination");
        return false;
    }
    // ReadPixels writes rows back to back, so the rectangle must fill whole image rows. A width of
    // 256 with 1024 bytes a row qualifies; a width of 128 in the same image would run its rows
    // together.
    if (image.GetFormat() == kTexFormatRGBA32 && destX == 0 && int64_t(image.GetRowBytes()) == int64_t(width) * 4)
        return CaptureScreenshot(left, bottom, width, height, image.GetImageData() + size_t(destY) * size_t(image.GetRowBytes()));
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0);
    const bool captured = CaptureScreenshot(left, bottom, width, height, rgba.data());
    if (captured)
    {
        // Describes the temporary bytes to the image code, which places them and converts them to
        // the image's format.
        const ImageReference source(width, height, width * 4, kTexFormatRGBA32, rgba.data());
        image.BlitImageAt(destX, destY, source);
    }
    return captured;
}

// Copies a rectangle of the current target to the origin of a render texture. A back buffer in a
// compatible format is copied straight into the texture; other sources are blitted, with a
// separate resolve first where GL can't do it in one step.
void GfxDeviceGLES30::GrabIntoRenderTexture(RenderSurfaceHandle handle, RenderSurfaceHandle, int x, int y, int width, int height)
{
    if (handle == nullptr)
        return;
    FlushFrameClear();
    RenderSurfaceGLES30* destination = ToSurfaceGLES30(handle);
    // GL refuses to blit into a multisampled draw framebuffer.
    if (destination->samples >= 2)
    {
        ErrorString("GrabIntoRenderTexture(): Grabbing to MSAA RenderSurfaces is not supported");
        return;
    }
    uint32_t sourceFormat;
    bool sourceMultisampled;
    int readSlot = 0;
    // For the back buffer, only the part up to the rectangle's far corner is treated as the
    // source. A render target replaces these with its full size below.
    int sourceWidth = x + width, sourceHeight = y + height;
    if (m_CurrentTarget != nullptr)
    {
        RenderSurfaceGLES30* source = FirstColorAttachment(&readSlot);
        // Without a colour attachment there is nothing to grab.
        if (source == nullptr)
        {
            ErrorString("GrabIntoRenderTexture(): the current render target has no colour to grab");
            return;
        }
        sourceFormat = source->internalFormat;
        sourceMultisampled = source->samples > 1;
        sourceWidth = source->width;
        sourceHeight = source->height;
    }
    else
    {
        sourceFormat = GetGLES3BackBufferFormat();
        sourceMultisampled = IsDisplayMultisampledGLES3();
    }
    if (IsIntegerFormatGLES3(sourceFormat) != IsIntegerFormatGLES3(destination->internalFormat))
    {
        ErrorString("GrabIntoRenderTexture(): Conversion between integer and non-integer RenderSurfaces is not supported");
        return;
    }
    int sourceChannels = 0, destinationChannels = 0;
    bool sourceAlpha = false, destinationAlpha = false;
    // A direct copy may drop channels but not invent them. From GL_RGBA8 to GL_RGB565 it is
    // allowed (4 channels to 3, no alpha needed); from GL_RGB565 to GL_RGBA8 it isn't, and the
    // blit takes over.
    if (destination->kind == kSurfaceTexture2D && m_CurrentTarget == nullptr && !sourceMultisampled &&
        GetCopyChannelsGLES3(sourceFormat, sourceChannels, sourceAlpha) &&
        GetCopyChannelsGLES3(destination->internalFormat, destinationChannels, destinationAlpha) && sourceChannels >= destinationChannels &&
        (sourceAlpha || !destinationAlpha))
    {
        // CopyTexSubImage2D writes to the texture bound at the time, so the destination is bound
        // to unit 0 first. It replaces what was set there and isn't put back here.
        SetTexture(kShaderFragment, 0, 0, TextureID(uint32_t(destination->textureID)), kTexDimension2D, INFINITY);
        gGL.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        return;
    }
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.colors[0] = destination;
    FramebufferGLES30* target = GetFramebufferCache().GetOrCreate(key, -1);
    const GLenum readAttachment = GL_COLOR_ATTACHMENT0 + GLenum(readSlot);
    // A multisampled blit can neither convert formats nor shift the rectangle. Grabbing at x 32
    // moves pixels to 0, so it resolves at the original position first and lets the final blit do
    // the shift. With equal formats and x and y at 0, the final blit resolves directly.
    if (sourceMultisampled && (sourceFormat != destination->internalFormat || x != 0 || y != 0))
    {
        FramebufferGLES30* resolve = GetFramebufferCache().GetReadbackFramebuffer(sourceFormat, 0, sourceWidth, sourceHeight);
        gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve->name);
        // The source is still bound for reading here, so this picks its attachment before the
        // resolve framebuffer takes over the read side.
        gGL.ReadBuffer(readAttachment);
        BindDrawBufferZeroGLES3();
        gGL.BlitFramebuffer(0, 0, sourceWidth, sourceHeight, 0, 0, sourceWidth, sourceHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gGL.BindFramebuffer(GL_READ_FRAMEBUFFER, resolve->name);
        gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, target->name);
        gGL.ReadBuffer(GL_COLOR_ATTACHMENT0);
        BindDrawBufferZeroGLES3();
    }
    else
    {
        gGL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, target->name);
        BindDrawBufferZeroGLES3();
        gGL.ReadBuffer(readAttachment);
    }
    // Reads from whichever framebuffer the branches above left on the read side, and moves the
    // rectangle to the destination's origin without scaling.
    gGL.BlitFramebuffer(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binds the target that was current on entry, or the back buffer when there is none, since the
    // blits changed the bindings.
    BindTarget(m_CurrentTarget);
    gGL.ReadBuffer(GL_COLOR_ATTACHMENT0);
    m_Stats.AddGrab();
}
