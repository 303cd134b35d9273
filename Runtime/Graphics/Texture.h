#pragma once
// The base of every texture object: sampling settings, the device texture ID, colour space
// and usage code, texel size and UV scale, and the texture environments of property sheets
// that currently show the texture. Also the engine-wide texture settings (master texture
// limit, anisotropic filtering mode and limits) and the reload of every texture.
#include <map>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Memory/DynamicArray.h"

class Texture;
struct ImageReference;

// Sampling settings, serialized as "GLTextureSettings".
struct GLTextureSettings
{
    int m_FilterMode = kTexFilterBilinear; // 0 point, 1 bilinear, 2 trilinear
    int m_Aniso = 1;                       // 0: no anisotropic filtering
    float m_MipBias = 0.0f;                // reaches draws through the texture environments
    int m_WrapMode = kTexWrapRepeat;       // 0 repeat, 1 clamp

    void Reset() { *this = GLTextureSettings(); }
    // Filter mode to 0..2, wrap mode to 0..1.
    void CheckConsistency();
    // The anisotropy the device gets: 1 without anisotropy or with point filtering, else the
    // requested level within the user limits.
    int GetEffectiveAnisotropy() const;
    // Sends the settings to the device for the texture.
    void Apply(TextureID texture, int dimension, bool hasMipMap, int sRGB) const;

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
};

// A property-sheet texture environment as a texture sees it. The environment keeps the back
// link (the texture and its slot in the texture's list); the texture keeps both consistent
// and tells the environment when its mip bias or UV scale changes.
class TexturePropertyUser
{
public:
    Texture* GetBoundTexture() const { return m_BoundTexture; }
    int GetBoundTextureSlot() const { return m_BoundTextureSlot; }
    virtual void SetMipBias(float bias) = 0;
    virtual void SetUVScale(float x, float y) = 0;

protected:
    ~TexturePropertyUser() = default;

private:
    friend class Texture;
    Texture* m_BoundTexture = nullptr;
    int m_BoundTextureSlot = 0;
};

class Texture : public NamedObject
{
    REGISTER_ABSTRACT_CLASS(Texture, NamedObject, kClassID_Texture);
public:
    // Takes a new texture ID from the device (none without a device).
    Texture(MemLabel label, ObjectCreationMode mode);
    ~Texture() override;

    // Unregisters and frees the texture ID and tells every environment showing the texture.
    bool ReleaseMainThreadResources() override;
    void CheckConsistency() override { m_TextureSettings.CheckConsistency(); }
    void ResetFields() override;

    virtual int GetDimension() const = 0;
    virtual bool ExtractImage(ImageReference* destination, int imageIndex) const = 0;
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual bool IsNPOTUploadable() const { return false; }
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const = 0;
    virtual int CountMipmaps() const = 0;
    virtual void ApplySettings();
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;

    TextureID GetTextureID() const { return m_TexID; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }

    // Each stores the value and applies the settings only when it changed.
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetAnisoLevel(int level);
    void SetMipMapBias(float bias);
    void SetLightmapFormat(int format);
    void SetColorSpace(int colorSpace);
    void SetColorSpaceNoApply(int colorSpace) { m_ColorSpace = colorSpace; }
    int GetLightmapFormat() const { return m_LightmapFormat; }
    int GetColorSpace() const { return m_ColorSpace; }

    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }

    // The environments that show this texture.
    void AddPropertyReference(TexturePropertyUser* user);
    void RemovePropertyReference(TexturePropertyUser* user, int index);
    void ClearPropertyReferences();
    int GetPropertyReferenceCount() const { return int(m_TexEnvReferences.size()); }
    TexturePropertyUser* GetPropertyReference(int index) const { return m_TexEnvReferences[index]; }
    void NotifyMipBiasChanged(float bias);
    void NotifyUVScaleChanged();

    // Without GL texture conventions, the sign of the vertical texel size tells whether the
    // texture is flipped.
    void CorrectVerticalTexelSize(bool flipped);

    static int GetMasterTextureLimit();
    static void SetMasterTextureLimit(int limit, bool reloadTextures);
    static void ReloadAllTextures(bool unload, bool load, bool forceUnloadAll);

protected:
    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    int m_LightmapFormat = 0;
    int m_ColorSpace = 0;
    float m_UVScaleX = 1.0f;
    float m_UVScaleY = 1.0f;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    DynamicArray<TexturePropertyUser*> m_TexEnvReferences{kMemDynamicArray};
};

// Anisotropic filtering: 0 disabled, 1 per texture, 2 forced (at least 9).
enum { kAnisoDisabled = 0, kAnisoEnabled = 1, kAnisoForceEnabled = 2 };
void SetAnisotropicFilteringMode(int mode, bool force);
int GetAnisotropicFilteringMode();
// Stores both, then reports a minimum below 1 and a maximum above 16; the values stay.
void SetAnisoLimits(int minimum, int maximum);
void GetAnisoLimits(int& outMinimum, int& outMaximum);

// The map from device texture ID to the texture that owns it.
namespace TextureByIdMap
{
// Keeps an existing entry for the ID.
void Register(TextureID id, Texture* texture);
void Unregister(TextureID id);
Texture* Find(TextureID id);
} // namespace TextureByIdMap

// The project's colour space: -1 without player settings, else 1 linear or 0 gamma (also
// when the device cannot render in linear space). The same answer as the player's
// GetActiveColorSpace, which lives in an area above this one.
int GetProjectColorSpace();

// What a texture reload asks of later areas: procedural materials reload their textures and
// sprites mark their UVs stale. Null (no such area): nothing to do.
struct TextureReloadHooks
{
    void (*reloadProceduralMaterialTextures)(bool unload, bool load) = nullptr;
    void (*markAllSpriteUVsDirty)() = nullptr;
};
TextureReloadHooks& GetTextureReloadHooks();
