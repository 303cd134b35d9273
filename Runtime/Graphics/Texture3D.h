#pragma once
// Volume textures (width x height x depth texels of an uncompressed format, with an optional
// mip chain, kept in a CPU copy and uploaded where the device has volume textures) and sparse
// textures (a 2D description whose device storage is managed elsewhere).
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"

class Texture3D : public Texture
{
    REGISTER_CLASS(Texture3D, Texture, kClassID_Texture3D);
    DECLARE_OBJECT_SERIALIZE();
public:
    Texture3D(MemLabel label, ObjectCreationMode mode);
    ~Texture3D() override;

    bool ReleaseMainThreadResources() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetFields() override;
    int GetRuntimeMemorySize() const override { return int(m_DataSize); }

    int GetDimension() const override { return kTexDimension3D; }
    // The first slice of level 0, scaled bilinearly into the destination.
    bool ExtractImage(ImageReference* destination, int imageIndex) const override;
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipMap; }
    int CountMipmaps() const override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override { UploadTexture(true); }

    // Sizes are powers of two up to 1024, formats 1 to 9 (uncompressed).
    bool InitTexture(int width, int height, int depth, int format, bool mipMap);
    // Writes the level as one image of max(w >> level, 1) columns and all its slices' rows.
    void SetPixels(int colorCount, const ColorRGBAf* colors, int mipLevel);
    void Apply(bool updateMipmaps);
    void UploadTexture(bool forceFullUpload);

    // Bytes of the first levelCount levels.
    static uint32_t CalculateDataSize(int width, int height, int depth, int format, int levelCount);

    int GetDepth() const { return m_Depth; }
    int GetFormat() const { return int(m_Format); }
    uint8_t* GetData() const { return m_TexData; }
    uint32_t GetDataSize() const { return m_DataSize; }
    bool IsUploaded() const { return m_IsUploaded; }

private:
    void FreeData();
    void DeleteDeviceTexture();

    int m_Width = 0;
    int m_Height = 0;
    int m_Depth = 0;
    uint32_t m_Format = 5; // ARGB32
    uint8_t* m_TexData = nullptr;
    uint32_t m_DataSize = 0;
    bool m_MipMap = false;
    bool m_IsUploaded = false;
};

class SparseTexture : public Texture
{
    REGISTER_CLASS(SparseTexture, Texture, kClassID_SparseTexture);
    DECLARE_OBJECT_SERIALIZE();
public:
    SparseTexture(MemLabel label, ObjectCreationMode mode);
    ~SparseTexture() override;

    bool ReleaseMainThreadResources() override;
    int GetDimension() const override { return kTexDimension2D; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipCount > 1; }
    int CountMipmaps() const override { return m_MipCount; }
    void UnloadFromGfxDevice(bool) override { DeleteDeviceTexture(); }
    void UploadToGfxDevice() override {}

    bool IsCreated() const { return m_IsCreated; }

private:
    void DeleteDeviceTexture();

    int m_Width = 0;
    int m_Height = 0;
    int m_MipCount = 1;
    // The tiling of platforms that tile 3D textures; none here.
    [[maybe_unused]] int m_TileWidth = 1;
    [[maybe_unused]] int m_TileHeight = 1;
    uint32_t m_Format = 5;
    bool m_IsCreated = false;
};
