#pragma once
// What the device layer needs of the shader and material area (property sheets and texture
// environments) and of the mesh area (skinning), reached through hooks that area installs.
// Until it does, the null defaults answer as if no property were set: built-in values come
// from the device, every other name reads as not found (zeros), texture environments are
// absent and skinning writes nothing.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

namespace Tintforge
{
class PropertySheet;
class TexEnv;
} // namespace Tintforge

// Where a looked-up property value came from.
enum ShaderPropertySource
{
    kPropertySourceSheet = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceNoName = 3,
    kPropertySourceNotFound = 4,
};

// The binding record a texture environment fills for one texture parameter; read by
// ApplyTextureBinding.
struct TextureBinding
{
    uint64_t textureID = 0;
    float mipBias = 0.0f;
    uint16_t packed = 0; // bits 0-3 dimension, 4-7 texture-coordinate generation, bit 8 identity matrix
    uint16_t padding = 0;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    uint8_t reserved[8] = {};

    int GetDimension() const { return packed & 0xF; }
    int GetTexGen() const { return (packed >> 4) & 0xF; }
    bool IsIdentityMatrix() const { return (packed & 0x100) != 0; }
};
static_assert(sizeof(TextureBinding) == 88, "a texture binding record is 88 bytes");

struct ShaderPropertyHooks
{
    // Property sheet lookups: the sheet, then the global sheet. Null results mean not found.
    const float* (*findFloat)(const Tintforge::PropertySheet* sheet, int nameID, int& source) = nullptr;
    const Vector4f* (*findVector)(const Tintforge::PropertySheet* sheet, int nameID, int& source) = nullptr;
    const Matrix4x4f* (*findMatrix)(const Tintforge::PropertySheet* sheet, int nameID, int& source) = nullptr;
    Tintforge::TexEnv* (*findTexEnv)(const Tintforge::PropertySheet* sheet, int nameID, int dimension, int& source) = nullptr;
    uint64_t (*findBuffer)(const Tintforge::PropertySheet* sheet, int nameID, int& source) = nullptr;
    // Fills a binding record from a texture environment.
    void (*prepareTexEnvData)(Tintforge::TexEnv* texEnv, int nameID, int dimension, const Tintforge::PropertySheet* sheet,
                              TextureBinding& out) = nullptr;
    // The identity and version of the sheet (zeros for none) and of the global sheet: while
    // the four stay the same, every value the lookups above answer is unchanged. Null: a
    // program's values are gathered at every draw.
    void (*valueStamps)(const Tintforge::PropertySheet* sheet, uint64_t out[4]) = nullptr;
    // The device base's built-in texture environments are made and destroyed through these.
    Tintforge::TexEnv* (*createTexEnv)() = nullptr;
    void (*destroyTexEnv)(Tintforge::TexEnv* texEnv) = nullptr;
};

ShaderPropertyHooks& GetShaderPropertyHooks();
