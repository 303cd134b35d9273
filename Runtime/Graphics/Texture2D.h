#pragma once
// The ordinary image texture: a CPU copy of its pixels (images back to back, each with its mip
// chain) kept while it is readable, and the device texture made from it. Textures the device
// cannot take at their own size are uploaded scaled, with a padded unscaled twin.
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

struct ImageReference;

class Texture2D : public Texture
{
    REGISTER_CLASS(Texture2D, Texture, kClassID_Texture2D);
    DECLARE_OBJECT_SERIALIZE();
public:
    Texture2D(MemLabel label, ObjectCreationMode mode);
    ~Texture2D() override;
    static Texture2D* ConstructInPlace(void* memory, MemLabel label);

    bool ReleaseMainThreadResources() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    void AwakeAfterThreadedLoad() override;
    void ResetFields() override;
    int GetRuntimeMemorySize() const override;

    int GetDimension() const override { return m_TextureDimension; }
    bool ExtractImage(ImageReference* destination, int imageIndex) const override;
    bool ExtractImageUnscaled(ImageReference* destination, int imageIndex) const;
    TextureID GetUnscaledTextureID() const override { return m_IsUnscaledUploaded ? m_UnscaledTexID : m_TexID; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool IsNPOTUploadable() const override;
    int GetGLWidth() const override { return m_GLWidth; }
    int GetGLHeight() const override { return m_GLHeight; }
    bool HasMipMap() const override { return m_MipMap; }
    int CountMipmaps() const override;
    void ApplySettings() override;
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    virtual void UploadTexture(bool forceFullUpload);
    // Flags: bit 0 mip maps, bit 2 keep the previous data and device textures, bit 3 passed to the
    // device upload. nativeTexture 0: a CPU copy filled with 0xCD is made.
    virtual bool InitTexture(int width, int height, int format, int flags, int imageCount, intptr_t nativeTexture = 0);
    virtual void RebuildMipMapsAndUpload();
    virtual void ReuploadTexture();
    virtual void RebuildMipMap();

    void UnloadDeviceTextures();
    bool CopyCompressedLevel(uint8_t* destination, int width, int height, int imageIndex) const;
    // False without a CPU copy or for a compressed format.
    bool GetImageReference(ImageReference* out, int imageIndex, int mipLevel) const;
    bool GetImage(ImageReference* out, int imageIndex, int mipLevel) const { return GetImageReference(out, imageIndex, mipLevel); }
    int CountDataMipmaps() const;
    static bool IsNPOTSupportedForTexture(bool hasMipMaps);
    static int CalculateGLSize(int size, bool hasMipMaps, int format);
    // The built-in white and black textures (null before they are made).
    static Texture2D* GetWhiteTexture();
    static Texture2D* GetBlackTexture();

    // Packs the textures (null entries allowed) into the atlas, growing it in powers of two up to
    // the maximum size and shrinking everything to 3/4 when even that is full; gives each input
    // its rectangle in 0..1 atlas coordinates. With apply the atlas is uploaded.
    static bool PackTextures(Texture2D* atlas, int maximumSize, int count, Texture2D* const* textures, Rectf* outRects, int padding, bool apply,
                             bool makeUnreadable);

    // Script pixel operations.
    bool CheckDataAccessible() const;
    ColorRGBAf GetPixel(int image, int x, int y) const;
    ColorRGBAf GetPixelBilinear(int image, float u, float v) const;
    void SetPixel(int image, int x, int y, const ColorRGBAf& color);
    bool GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* colors, int image = 0) const;
    void SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mipLevel, int image = 0);
    bool GetPixels32(int mipLevel, ColorRGBA32* out) const;
    bool Resize(int width, int height, int format, bool hasMipMap);
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);

    // Accessors.
    uint8_t* GetRawImageData() const { return m_TexData; }
    int GetTextureFormat() const { return m_TextureFormat; }
    int GetCompleteImageSize() const { return m_CompleteImageSize; }
    int GetImageCount() const { return m_ImageCount; }
    bool IsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool IsUnreloadable() const { return m_IsUnreloadable; }
    void SetIsUnreloadable(bool value) { m_IsUnreloadable = value; }
    bool IsUploaded() const { return m_IsUploaded; }
    bool IsUnscaledUploaded() const { return m_IsUnscaledUploaded; }
    bool IsPowerOfTwo() const { return m_IsPowerOfTwo; }
    TextureID GetUnscaledTextureIDField() const { return m_UnscaledTexID; }

    // The texel-size, pending-queue and label rules read these.
    static constexpr int kMaxTextureSize = 10000;

protected:
    // Block formats get room for whole blocks of a width x height level 0: the decoders and block
    // copies read whole blocks while the level sizes of some formats count pixels.
    uint8_t* AllocateTextureData(size_t byteCount, int format, int width, int height, bool fill) const;
    void DeallocateTextureData(uint8_t* data) const;
    void SetImageData(int width, int height, int format, int imageSize, uint8_t* data, int flags, int imageCount);
    void UpdatePowerOfTwo();
    void UpdateGLSize();
    // True when the CPU copy's allocation holds the bytes from start on.
    bool CPUDataHolds(const uint8_t* start, size_t bytes) const;
    // Level l of image i; null without a CPU copy.
    uint8_t* GetLevelData(int imageIndex, int mipLevel) const;
    // Blits the stored level nearest the destination's size into it (decoding a compressed one);
    // gives that level's size. False when the data cannot be read.
    bool BlitLevelForSize(ImageReference* destination, int imageIndex, int blitMode, int& levelWidth, int& levelHeight) const;

    uint8_t* m_TexData = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    int m_TextureFormat = 5; // ARGB32
    int m_CompleteImageSize = 0;
    TextureID m_UnscaledTexID;
    int m_ImageCount = 0;
    int m_TextureDimension = 0;
    int m_GLWidth = 0;
    int m_GLHeight = 0;
    int m_InitFlags = 0;
    bool m_MipMap = false;
    bool m_IsPowerOfTwo = true;
    bool m_IsUploaded = false;
    bool m_IsUnscaledUploaded = false;
    bool m_IsReadable = true;
    bool m_ReadAllowed = true;
    bool m_IsUnreloadable = false;

private:
    // Leaves the object without data after a read whose image data does not fit its description.
    template<class TransferFunction> void TransferImageData(TransferFunction& transfer);
};

// Uploads the textures the loading thread queued, in order; runs on the main thread where
// thread-loaded objects are integrated.
void UploadPendingTextures();
// Pending textures, for tests.
int GetPendingTextureCount();
// True while UploadPendingTextures holds the queue's lock through the uploads (more than
// 512 KiB pending); for tests.
bool IsPendingTextureQueueLockedForUpload();
