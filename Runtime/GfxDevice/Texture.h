#pragma once
// The base of every texture object, with only what the device layer's own textures need so
// far: the device texture ID, the sampling settings and the texel size. The textures area
// grows it.
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct TextureSettings
{
    int filterMode = kTexFilterBilinear;
    int aniso = 1;
    float mipBias = 0.0f;
    int wrapMode = kTexWrapRepeat;
};

class Texture : public NamedObject
{
    KYREL_CLASS_IDENTITY(Texture, NamedObject, kClassID_Texture)
public:
    // Takes a new texture ID from the device (0 without a device).
    Texture(MemLabel label, ObjectCreationMode mode);
    ~Texture() override;

    virtual int GetDimension() const = 0;
    virtual bool ExtractImage(void* image, int imageIndex) const = 0;
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual bool HasMipMap() const = 0;
    virtual int CountMipmaps() const = 0;
    virtual void ApplySettings() {}
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;
    virtual int GetStorageMemorySize() const { return 0; }

    TextureID GetTextureID() const { return m_TexID; }
    const TextureSettings& GetSettings() const { return m_TextureSettings; }
    TextureSettings& GetSettings() { return m_TextureSettings; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }

protected:
    TextureSettings m_TextureSettings;
    TextureID m_TexID;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
};
