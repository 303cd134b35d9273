#pragma once
// The Metal texture store: one small record per texture ID holding its texture and sampling
// parameters (records come from a page pool), uploads of 2D, cube and 3D textures, the
// registration of textures made elsewhere (surfaces, the drawable, native textures), the
// sampler-state cache and binding on the render encoder.
#include <cstdint>
#include <map>
#include "Runtime/Math/Matrix4x4.h"
#include "substitutes/metal/Metal.h"

struct MetalSamplerKey
{
    uint8_t reserved[4] = {0, 0, 0, 0};
    uint8_t filter = 0;     // 0 point, 1 bilinear, 2 trilinear
    uint8_t wrap = 0;       // 0 repeat, 1 clamp
    uint8_t anisotropy = 0;
    uint8_t flags = 0;      // bit 0: the texture has mip maps
    bool operator<(const MetalSamplerKey& o) const;
};
static_assert(sizeof(MetalSamplerKey) == 8, "the sampler key is 8 bytes");

struct MetalTextureRecord
{
    mtl::Texture* texture; // strong reference, may be null
    MetalSamplerKey sampler;
};
static_assert(sizeof(MetalTextureRecord) == 16, "a texture record fills one pool slot");

// The page pool of texture records (255 slots of 16 bytes per 4096-byte page).
namespace MetalTextureRecordPool
{
MetalTextureRecord* Allocate();
void Release(MetalTextureRecord* record);
int GetPageCount();
// Frees every page (process clean-up; tests).
void FreeAll();
} // namespace MetalTextureRecordPool

class MetalSamplerCache
{
public:
    ~MetalSamplerCache() { Clear(); }
    mtl::SamplerState* Get(const MetalSamplerKey& key);
    void Clear();
    size_t GetSize() const { return m_States.size(); }

private:
    std::map<MetalSamplerKey, mtl::Ref<mtl::SamplerState>> m_States;
};

// The device's texture-unit record.
struct MetalTextureUnit
{
    Matrix4x4f matrix;
    float envColor[4];
    int32_t colorCombiner;
    int32_t alphaCombiner;
    uint8_t dimension;
    uint8_t texGen;
    uint8_t identityMatrix;
    uint8_t projected;
    uint8_t texGenUsesPosition;
    uint8_t texGenUsesNormal;
};
void ResetMetalTextureUnit(MetalTextureUnit& unit);
void SetMetalTexGenMode(MetalTextureUnit& unit, int mode);

namespace MetalTextureStore
{
MetalTextureRecord* Find(uint64_t textureID);
void RegisterNativeTexture(uint64_t textureID, mtl::Texture* texture);
MetalTextureRecord* WrapNativeTexture(mtl::Texture* texture);
void UnregisterNativeTexture(uint64_t textureID);
mtl::Texture* GetNativeTexture(uint64_t textureID);
void SetTextureParams(uint64_t textureID, int filter, int wrap, int anisotropy, bool hasMipMaps);
// Uploads read at most dataSize bytes; a re-upload whose size, format or level count differ
// makes a new texture.
void UploadTexture2D(uint64_t textureID, const uint8_t* data, size_t dataSize, int width, int height, int format, int mipCount, int colorSpace);
void UploadTextureSubData2D(uint64_t textureID, const uint8_t* data, size_t dataSize, int mipLevel, int x, int y, int width, int height, int format,
                            int colorSpace);
void UploadTextureCube(uint64_t textureID, const uint8_t* data, size_t dataSize, size_t faceDataSize, int size, int format, int mipCount,
                       int colorSpace);
void UploadTexture3D(uint64_t textureID, const uint8_t* data, size_t dataSize, int width, int height, int depth, int format, int mipCount);
void DeleteTexture(uint64_t textureID);
void RegisterPlaceholderTexture(uint64_t textureID);
// Binds the texture and its sampler state for the stage (1 vertex, 2 fragment); false for an
// ID without a record.
bool BindMetalTexture(MetalSamplerCache& cache, mtl::RenderCommandEncoder* encoder, int stage, int textureIndex, int samplerIndex, uint64_t textureID);
// Releases the placeholder (device destruction).
void ReleasePlaceholder();
} // namespace MetalTextureStore
