#pragma once
// Textures that exist without any asset: white, black, red and grey defaults that shaders name,
// a flat normal map, a grey ramp, a random-rotation table for shadow filtering, the halo falloff
// and light attenuation lookups, a dither volume for level-of-detail fading, and one grey
// texture per texture dimension standing in for an unbound texture of that dimension.
#include <cstdint>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Texture;
class Texture2D;

// A run-time Texture2D: allocated under the label, constructed, given an instance ID, its
// fields reset and awakened with the mode.
Texture2D* CreateTexture2DFromCode(AwakeMode mode, MemLabel label);

// Called for every pixel, rows from 0 and x fastest, with the pixel's address.
typedef void (*BuiltinPixelFill)(uint8_t* pixel, int x, int y, int width, int height);
// A run-time texture (hide flags 13, anisotropy 0) of one image, filled and uploaded; with mips
// the chain is rebuilt from level 0 first.
Texture2D* BuildBuiltinTexture2D(int width, int height, int format, BuiltinPixelFill fill, bool mipMaps);

// Makes every built-in texture on the first call and binds them to the device's built-in
// texture properties; later calls do nothing.
void CreateBuiltinTextures();
// The device texture of the built-in default of a texture dimension (none for 0, 1 and, without
// volume textures, 3).
TextureID GetBuiltinTextureId(int dimension);
TextureID GetBlackTextureId();
Texture2D* GetLightAttenuationTexture();
Texture2D* GetHaloFalloffTexture();

// The pixel rules, exposed for the tests.
namespace BuiltinTexturePixels
{
// One xorshift step on state[4], then the RGBA bytes of the rotation it gives.
void NextRandomRotation(uint32_t state[4], uint8_t outRGBA[4]);
uint8_t HaloFalloff(int x, int y);
float LightAttenuation(int column); // 0..1
uint8_t DitherMask(int x, int y, int slice);
// The direction of texel (column, row) of a face of size n (faces +X, -X, +Y, -Y, +Z, -Z).
void CubeTexelDirection(int face, int column, int row, int size, float outDirection[3]);
} // namespace BuiltinTexturePixels

// How a built-in texture reaches the device's built-in texture environment of a property and
// its "_TexelSize" vector; installed by the shader area. Null: nothing is bound.
typedef void (*BuiltinTextureBinder)(const char* propertyName, Texture* texture);
void SetBuiltinTextureBinder(BuiltinTextureBinder binder);

// Forgets the textures made so far and restores the generator's start state (tests only).
void ResetBuiltinTexturesForTests();
