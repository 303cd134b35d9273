#pragma once
// A texture the renderer draws into. It lives first as a description (sizes, formats,
// flags) that setters change freely, then as created device surfaces; while created the
// description is frozen and every setter refuses with an error. Surfaces are made lazily on
// first use (Create, EnsureCreated, SetActive).
#include <cstdint>
#include "Runtime/Graphics/Texture.h"

enum DepthBufferFormat
{
    kDepthFormatNone = 0,
    kDepthFormat16 = 1,
    kDepthFormat24 = 2,
    kDepthFormatCount = 3,
};

// Surface creation flags.
enum
{
    kSurfaceCreateMipmap = 2,
    kSurfaceCreateSRGB = 4,
    kSurfaceCreateShadowmap = 8,
    kSurfaceCreateDepthOption = 32,
    kSurfaceCreateNeverUsed = 64, // colour: not sampled (native depth); depth: no depth buffer wanted
    kSurfaceCreateAutoGenMips = 128,
};

// SetActive flags.
enum
{
    kFlagKeepViewport = 1,
    kFlagForceResolve = 2,
};

class RenderTexture : public Texture
{
    REGISTER_CLASS(RenderTexture, Texture, kClassID_RenderTexture);
    DECLARE_OBJECT_SERIALIZE();
public:
    RenderTexture(MemLabel label, ObjectCreationMode mode);
    ~RenderTexture() override;

    // Normalises the description and links the texture into the list of render textures.
    void AwakeAfterLoad(AwakeMode mode) override;
    int GetRuntimeMemorySize() const override;

    int GetDimension() const override { return m_Dimension; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipMap; }
    int CountMipmaps() const override { return 1; }
    void ApplySettings() override;
    // ApplySettings with the project's colour space already known (-1, 0 or 1).
    void ApplySettingsInColorSpace(int colorSpace);
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}

    // Setters: refused (error, no change) while the texture is created.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetDepthFormat(int depthFormat);
    void SetColorFormat(int format); // 7 (Default) becomes the device's default format
    void SetDimension(int dimension);
    void SetAntiAliasing(int samples);
    void SetMipMap(bool mipMap);
    void SetSRGBReadWrite(bool sRGB);
    void SetGenerateMips(bool generate) { m_GenerateMips = generate; }
    void SetVolumeDepth(int depth) { m_VolumeDepth = depth; }
    void SetCreatedFromScript(bool fromScript) { m_CreatedFromScript = fromScript; }
    void SetDepthSurfaceOption(bool option) { m_DepthSurfaceOption = option; }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetAntiAliasing() const { return m_AntiAliasing; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    bool GetMipMap() const { return m_MipMap; }
    bool GetGenerateMips() const { return m_GenerateMips; }
    bool GetSRGBReadWrite() const { return m_SRGB; }
    bool GetCreatedFromScript() const { return m_CreatedFromScript; }
    bool GetDepthSurfaceOption() const { return m_DepthSurfaceOption; }
    bool IsDepthTexture() const { return m_DepthIsTexture; }
    TextureID GetDepthTextureID() const { return m_DepthTexID; }
    RenderSurfaceHandle GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceHandle GetResolveSurface() const { return m_ResolveSurface; }
    RenderSurfaceHandle GetDepthSurface() const { return m_DepthSurface; }
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    int64_t GetRegisteredMemorySize() const { return m_RegisteredMemorySize; }

    // UV scale back to 1 (told to the environments), texel size from the size.
    void UpdateTexelSize();

    // Surfaces.
    static bool IsEnabled();
    static void SetEnabled(bool enabled);
    bool Create();
    void ReleaseSurfaces();
    // Release, reporting when the texture is the active one (the active list is cleared).
    void Release();
    static RenderTexture* EnsureCreated(RenderTexture* texture);
    static bool SetActive(RenderTexture* texture, int mipLevel, int cubeFace, uint32_t flags);
    static bool SetActiveSurfaces(int count, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface, RenderTexture** textures,
                                  int mipLevel, int cubeFace, uint32_t flags);
    static void ApplySRGBWrite(RenderTexture* texture);
    static void DiscardSurfaces(RenderTexture* texture, bool discardColor, bool discardDepth);
    void DiscardContents();
    void MarkRestoreExpected();
    void ResolveAntiAliasedSurface();
    void GrabIntoTexture(int x, int y, int width, int height);
    // SetActive(null), then Release of every render texture (device reset).
    static void ReleaseAll();

    // Runs the constructor on memory the caller allocated under the label.
    static RenderTexture* ConstructInPlace(void* memory, MemLabel label);

private:
    bool RefuseWhenCreated(const char* message) const;

    int m_Width = 256;
    int m_Height = 256;
    int m_AntiAliasing = 1;
    int m_VolumeDepth = 1;
    int m_ColorFormat = kRTFormatARGB32;
    int m_DepthFormat = kDepthFormat24;
    int m_Dimension = kTexDimension2D;
    bool m_MipMap = false;
    bool m_GenerateMips = true;
    bool m_SRGB = false;
    bool m_CreatedFromScript = false;
    bool m_DepthSurfaceOption = false;
    TextureID m_DepthTexID;
    RenderSurfaceHandle m_ColorSurface = nullptr;
    RenderSurfaceHandle m_ResolveSurface = nullptr;
    RenderSurfaceHandle m_DepthSurface = nullptr;
    int64_t m_RegisteredMemorySize = 0;
    RenderTexture* m_ListPrev = nullptr;
    RenderTexture* m_ListNext = nullptr;
    bool m_Linked = false;
    bool m_DepthIsTexture = false;

    friend class RenderTextureList;
};

// Bytes of a render texture's surfaces for one sample, in 64 bits (large cubes of wide
// formats overflow 32 bits).
int64_t CalculateRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat, int dimension, bool mipMap);
// Bytes per pixel of a colour format; 0 outside 0-20.
int GetRenderTextureFormatBytesPerPixel(int format);

// The first entry of the device's active list (null: the back buffer).
RenderTexture* GetActiveRenderTexture();

// The list of every linked render texture, newest first.
class RenderTextureList
{
public:
    static RenderTexture* First();
    static RenderTexture* Next(RenderTexture* texture) { return texture->m_ListNext; }
    static void PushFront(RenderTexture* texture);
    static void Unlink(RenderTexture* texture);
};
