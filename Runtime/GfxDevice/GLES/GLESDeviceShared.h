#pragma once
// Steps both GL devices take the same way. The state changes work against the device's own
// cache of what GL holds, so a state already set costs no GL call.
#include <cstdint>

struct GfxRasterState;
struct TextureID;
class GfxDevice;

// Cull mode and polygon offset; the cache holds the cull mode (-1: unknown) and the offset's
// slope and constant.
void ApplyGLESRasterState(const GfxRasterState& desc, int& cachedCullMode, float cachedPolygonOffset[2]);
// The colour write mask (4 bits: r g b a from high to low; -1: unknown).
void ApplyGLESColorMask(int mask, int& cachedMask);
// Blending on or off (the cache: 1, 0, or -1 for unknown).
void ApplyGLESBlendEnabled(bool enabled, int& cachedEnabled);
// Clears what the flags (kGfxClear*) ask of the bound framebuffer, leaving the state a clear
// needs: every colour channel writable, depth writes on with the depth test off, the stencil
// test off with every stencil bit writable. The device drops its own cached depth, stencil and
// (when the colour mask changes) blend states first.
void ClearGLESBuffers(uint32_t clearFlags, const float color[4], float depth, int stencil, int& cachedColorMask);
// The sampling parameters of the texture bound to target: anisotropy (where the GPU has it,
// up to its limit), wrap, and filters; trilinear falls back to bilinear without mipmaps.
void SetGLESTextureSampling(unsigned target, int filter, int wrap, int anisoLevel, bool hasMipMap);
// An immediate-mode colour as RGBA bytes, red in the lowest: each channel clamped to [0, 1] and
// scaled to 255, truncating. Inline: immediate-mode drawing calls it per vertex.
inline uint32_t PackGLESImmediateColor(float r, float g, float b, float a)
{
    auto byte = [](float v) -> uint32_t { return v < 0.0f ? 0u : v > 1.0f ? 255u : uint32_t(v * 255.0f); };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16) | (byte(a) << 24);
}
// Indices drawing quadCount quads (4 vertices each, in order) as two triangles each.
void FillGLESQuadIndices(uint16_t* out, int quadCount);
// The GL draw mode of a GfxPrimitiveType; quads and anything unknown draw as triangles (quads
// are expanded to triangle indices first).
unsigned GLESPrimitiveMode(int topology);
// Gives the texture a GL name the first time the device meets it.
void EnsureGLESTextureName(TextureID texture);
// A GL device's HandleInvalidState: false while the context is lost; once it is back, remakes
// the device's GL objects if the context was reset and forgets every cached state.
bool RecoverGLESDeviceState(GfxDevice& device);
// The texture conversions that only move whole bytes (ARGB32 to RGBA32, BGR24 to RGB24), in
// one pass over width x height pixels; false for any other pair of formats.
bool PermuteGLESTextureBytes(const uint8_t* source, int sourceFormat, int width, int height, uint8_t* destination, int destinationFormat);
