/*
 * Translates device-level state, clears, sampler settings and texture data into GL calls and GL
 * layouts. The state helpers compare the request with a cache value owned by the caller, call GL
 * only on a difference and then store the new value, so the cache must be reset whenever GL state
 * changes behind it. Clearing goes through the same colour mask helper, while its depth and
 * stencil changes bypass any cache. The remaining helpers build quad indices, name textures,
 * recover from context loss and reorder pixel bytes.
 */
#include "Runtime/GfxDevice/GLES/GLESDeviceShared.h"
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Simd/SimdLevel.h"

void ApplyGLESRasterState(const GfxRasterState& desc, int& cachedCullMode, float cachedPolygonOffset[2])
{
    if (desc.cullMode != cachedCullMode)
    {
        if (desc.cullMode == kCullBack)
        {
            gGL.CullFace(GL_BACK);
            gGL.Enable(GL_CULL_FACE);
        }
        else if (desc.cullMode == kCullFront)
        {
            gGL.CullFace(GL_FRONT);
            gGL.Enable(GL_CULL_FACE);
        }
        else if (desc.cullMode == kCullOff)
            gGL.Disable(GL_CULL_FACE);
        cachedCullMode = desc.cullMode;
    }
    // The bias is converted before comparing so that it is tested in the same type the cache
    // stores.
    const float bias = float(desc.depthBias);
    if (desc.slopeScaledDepthBias != cachedPolygonOffset[0] || bias != cachedPolygonOffset[1])
    {
        gGL.PolygonOffset(desc.slopeScaledDepthBias, bias);
        // The offset is enabled if either term is non-zero; a slope of 0 with a bias of 1 still
        // needs it.
        if (desc.slopeScaledDepthBias != 0.0f || bias != 0.0f)
            gGL.Enable(GL_POLYGON_OFFSET_FILL);
        else
            gGL.Disable(GL_POLYGON_OFFSET_FILL);
        cachedPolygonOffset[0] = desc.slopeScaledDepthBias;
        cachedPolygonOffset[1] = bias;
    }
}

void ApplyGLESColorMask(int mask, int& cachedMask)
{
    if (mask == cachedMask)
        return;
    // Bit 3 is red and bit 0 is alpha, so a mask of 9 writes red and alpha only.
    gGL.ColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
    cachedMask = mask;
}

void ApplyGLESBlendEnabled(bool enabled, int& cachedEnabled)
{
    const int wanted = enabled ? 1 : 0;
    if (wanted == cachedEnabled)
        return;
    if (enabled)
        gGL.Enable(GL_BLEND);
    else
        gGL.Disable(GL_BLEND);
    cachedEnabled = wanted;
}

void ClearGLESBuffers(uint32_t clearFlags, const float color[4], float depth, int stencil, int& cachedColorMask)
{
    GLbitfield bits = 0;
    if (clearFlags & kGfxClearColor)
    {
        // glClear honours the colour mask, so a channel left masked would keep its old contents.
        // Going through the helper keeps the caller's cache in step.
        ApplyGLESColorMask(15, cachedColorMask);
        gGL.ClearColor(color[0], color[1], color[2], color[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (clearFlags & kGfxClearDepth)
    {
        gGL.DepthFunc(GL_NEVER);
        gGL.Disable(GL_DEPTH_TEST);
        // A depth clear has no effect while depth writes are masked off. This state is left in
        // place after the clear, as is the stencil state below.
        gGL.DepthMask(GL_TRUE);
        bits |= GL_DEPTH_BUFFER_BIT;
        gGL.ClearDepthf(depth);
    }
    if (clearFlags & kGfxClearStencil)
    {
        gGL.Disable(GL_STENCIL_TEST);
        // The stencil mask limits a clear as well; 255 opens all bits of an 8-bit stencil buffer.
        gGL.StencilMask(255);
        bits |= GL_STENCIL_BUFFER_BIT;
        gGL.ClearStencil(stencil);
    }
    gGL.Clear(bits);
}

void SetGLESTextureSampling(unsigned target, int filter, int wrap, int anisoLevel, bool hasMipMap)
{
    const RendererCapabilities& caps = GetGraphicsCaps();
    if (caps.hasAnisoFilter)
        gGL.TexParameterf(target, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY_EXT */, float(anisoLevel < caps.maxAnisoLevel ? anisoLevel : caps.maxAnisoLevel));
    const GLint wrapMode = wrap == kTexWrapClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    gGL.TexParameteri(target, GL_TEXTURE_WRAP_S, wrapMode);
    gGL.TexParameteri(target, GL_TEXTURE_WRAP_T, wrapMode);
    // Only 3D textures have a third coordinate to wrap here; other targets get S and T alone.
    if (target == GL_TEXTURE_3D)
        gGL.TexParameteri(target, GL_TEXTURE_WRAP_R, wrapMode);
    if (filter == kTexFilterTrilinear && !hasMipMap)
        filter = kTexFilterBilinear;
    const GLint mag = filter == kTexFilterNearest ? GL_NEAREST : GL_LINEAR;
    static const GLint kMipFilters[] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
    // Without mipmaps the minification filter must not be a mipmap one, or GL treats the texture
    // as incomplete, so the magnification filter is reused. With mipmaps, filter values outside 0
    // to 2 are clamped to stay inside the table.
    const GLint min = hasMipMap ? kMipFilters[filter < 0 ? 0 : (filter > 2 ? 2 : filter)] : mag;
    gGL.TexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
    gGL.TexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
}

// Writes six indices per quad, so out needs room for 6 * quadCount entries. Quad 1 starts at
// vertex 4 and gives 5, 6, 4, 6, 7, 4. Sixteen-bit indices reach 16384 quads; beyond that the
// vertex number wraps to 0.
void FillGLESQuadIndices(uint16_t* out, int quadCount)
{
    for (int q = 0; q < quadCount; q++, out += 6)
    {
        const uint16_t v = uint16_t(q * 4);
        out[0] = uint16_t(v + 1);
        out[1] = uint16_t(v + 2);
        out[2] = v;
        out[3] = uint16_t(v + 2);
        out[4] = uint16_t(v + 3);
        out[5] = v;
    }
}

unsigned GLESPrimitiveMode(int topology)
{
    switch (topology)
    {
    case kPrimitiveTriangleStrip: return GL_TRIANGLE_STRIP;
    case kPrimitiveLines: return GL_LINES;
    case kPrimitiveLineStrip: return GL_LINE_STRIP;
    case kPrimitivePoints: return GL_POINTS;
    default: return GL_TRIANGLES;
    }
}

void EnsureGLESTextureName(TextureID texture)
{
    // Zero marks a texture with no name yet, which works because glGenTextures never returns 0. A
    // second call for the same texture therefore leaves its name alone.
    if (TextureIdMap::Query(texture.m_ID) != 0)
        return;
    GLuint name = 0;
    gGL.GenTextures(1, &name);
    TextureIdMap::Update(texture.m_ID, name);
}

bool RecoverGLESDeviceState(GfxDevice& device)
{
    bool needsReset = false;
    if (!HandleGLESInvalidState(&needsReset))
        return false;
    // Objects are remade only if the context was reset, but the cached state is dropped on every
    // successful recovery. Dropping it last also discards whatever the recreation cached.
    if (needsReset)
        device.RecreateContextObjects();
    device.InvalidateState();
    return true;
}

namespace
{
#if defined(__x86_64__) && defined(__GNUC__)
// Eight ARGB pixels per step with one byte shuffle; returns the pixels done.
__attribute__((target("avx2"))) size_t RotateARGBToRGBAWide(const uint8_t* source, uint8_t* destination, size_t pixels)
{
    // The AVX2 byte shuffle works within each 128-bit half, so the same 16 indices appear twice.
    // Each group of four, such as 1, 2, 3, 0, moves the leading alpha byte to the end of its
    // pixel.
    const __m256i shuffle = _mm256_setr_epi8(1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14, 15, 12, 1, 2, 3, 0, 5, 6, 7, 4, 9, 10, 11, 8, 13, 14,
                                             15, 12);
    size_t i = 0;
    // Stops before a partial group, so nothing past the last pixel is read or written. For 20
    // pixels it returns 16 and the caller's scalar loop converts the other 4.
    for (; i + 8 <= pixels; i += 8)
    {
        const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i * 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + i * 4), _mm256_shuffle_epi8(in, shuffle));
    }
    return i;
}
#endif
} // namespace

// These conversions only move whole bytes: done here in one pass, since the
// image code's general row converter costs many times the upload itself.
bool PermuteGLESTextureBytes(const uint8_t* source, int sourceFormat, int width, int height, uint8_t* destination, int destinationFormat)
{
    // Widened before multiplying so that large images do not overflow int. Rows are taken as
    // tightly packed, with no padding between them.
    const size_t pixels = size_t(width) * size_t(height);
    if (sourceFormat == kTexFormatARGB32 && destinationFormat == kTexFormatRGBA32)
    {
        // Bytes A, R, G, B to R, G, B, A: a rotation of the little-endian word by one byte.
        size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
        if (SimdLevelAtLeast(SimdLevel::kAVX2))
            i = RotateARGBToRGBAWide(source, destination, pixels);
#endif
        for (; i < pixels; i++)
        {
            // Copying through memcpy allows buffers that are not 4-byte aligned. Bytes A, R, G, B
            // load as 0xBBGGRRAA; shifting right by 8 and bringing A back on top gives 0xAABBGGRR,
            // stored as R, G, B, A.
            uint32_t p;
            std::memcpy(&p, source + i * 4, 4);
            p = (p >> 8) | (p << 24);
            std::memcpy(destination + i * 4, &p, 4);
        }
        return true;
    }
    if (sourceFormat == kTexFormatBGR24 && destinationFormat == kTexFormatRGB24)
    {
        for (size_t i = 0; i < pixels; i++)
        {
            // Source and destination must be separate buffers here: in place, this write would
            // destroy the blue byte that the third assignment still reads.
            destination[i * 3 + 0] = source[i * 3 + 2];
            destination[i * 3 + 1] = source[i * 3 + 1];
            destination[i * 3 + 2] = source[i * 3 + 0];
        }
        return true;
    }
    // The destination is untouched for other format pairs, so the caller has to convert them
    // another way.
    return false;
}
