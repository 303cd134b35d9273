#pragma once
// Video textures (the two base classes are not registered classes of their own): 2D textures whose pixels come from a moving source. BaseVideoTexture holds
// the optional CPU image (with a one-pixel border for bilinear edges) and its upload; every
// live video texture is in one list, which the module's passes update, pause and stop.
// WebCamTexture takes the frames of the host's camera capture, as native textures the device
// binds directly or, on request, read into memory. Everything runs on the main thread: the
// capture delivers its frames on the main queue.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Audio/Interface/WebCamCapture.h"
#include "Runtime/Graphics/Texture.h"

class BaseVideoTexture : public Texture
{
public:
    BaseVideoTexture(MemLabel label, ObjectCreationMode mode);
    ~BaseVideoTexture() override;

    int GetRuntimeMemorySize() const override { return m_TextureWidth * m_TextureHeight * 4; }
    int GetDimension() const override { return 2; }
    bool ExtractImage(ImageReference* destination, int imageIndex) const override;
    int GetDataWidth() const override { return m_VideoWidth; }
    int GetDataHeight() const override { return m_VideoHeight; }
    bool IsNPOTUploadable() const override { return false; }
    bool HasMipMap() const override { return false; }
    int CountMipmaps() const override { return 1; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}

    // False (nothing allocated, no device texture) when the sizes overflow, with the error.
    bool InitVideoMemory(int width, int height);
    void ReleaseVideoMemory();
    virtual uint32_t* GetImageBuffer() { return m_ImageBuffer; }
    virtual void UpdateVideoTexture() = 0;
    virtual void Play() { m_IsPlaying = true; }
    virtual void Pause() { m_IsPlaying = false; }
    virtual void Stop() { m_IsPlaying = false; }
    bool IsPlaying() const { return m_IsPlaying; }
    virtual int GetVideoRotationAngle() const { return 0; }
    virtual bool IsVideoVerticallyMirrored() const { return false; }
    virtual int GetImageFormat() const; // ARGB32
    virtual bool CanSetReadable(bool readable) const { return readable; }
    // The padded image as a sub-image (borders filled from the edge pixels).
    void UploadPaddedImage();

    int GetVideoWidth() const { return m_VideoWidth; }
    int GetVideoHeight() const { return m_VideoHeight; }
    int GetTextureWidth() const { return m_TextureWidth; }
    int GetTextureHeight() const { return m_TextureHeight; }
    int GetPaddedWidth() const { return m_PaddedWidth; }
    int GetPaddedHeight() const { return m_PaddedHeight; }
    bool IsUpdatedThisFrame() const { return m_UpdatedThisFrame; }
    void SetUpdatedThisFrame(bool updated) { m_UpdatedThisFrame = updated; }
    bool IsReadable() const { return m_IsReadable; }
    void SetReadable(bool readable) { m_IsReadable = readable; }

protected:
    void CreateGfxTexture(bool uploadImage);
    void UploadFullTexture(const uint32_t* pixels);
    int DeviceColorSpace() const;
    // Allocates a block of count pixels under the texture label; null (with the error) when
    // the byte count overflows.
    uint32_t* AllocatePixels(uint64_t count);

    // The image: m_ImageBuffer points into m_ImageBlock (one spare row before it after
    // InitVideoMemory); the block is what is freed. The buffer holds an image of m_BufferWidth x
    // m_BufferHeight pixels in m_BufferRows rows of m_BufferRowPixels (its border included).
    uint32_t* m_ImageBlock = nullptr;
    uint32_t* m_ImageBuffer = nullptr;
    int m_BufferWidth = 0, m_BufferHeight = 0, m_BufferRowPixels = 0, m_BufferRows = 0;
    int m_VideoWidth = 16, m_VideoHeight = 16;
    int m_TextureWidth = 16, m_TextureHeight = 16;
    int m_PaddedWidth = 0, m_PaddedHeight = 0;
    bool m_IsPlaying = false;
    bool m_UpdatedThisFrame = false;
    bool m_IsReadable = true;
};

class BaseWebCamTexture : public BaseVideoTexture
{
public:
    BaseWebCamTexture(MemLabel label, ObjectCreationMode mode) : BaseVideoTexture(label, mode) {}
    int m_RequestedWidth = 0, m_RequestedHeight = 0;
    float m_RequestedFPS = 0;
    std::string m_DeviceName;
};

struct WebCamDeviceRecord
{
    std::string name;
    bool frontFacing = false;
};

class WebCamTexture : public BaseWebCamTexture
{
    REGISTER_CLASS(WebCamTexture, Texture, kClassID_WebCamTexture);
    DECLARE_OBJECT_SERIALIZE();
public:
    WebCamTexture(MemLabel label, ObjectCreationMode mode);
    ~WebCamTexture() override;

    uint32_t* GetImageBuffer() override;
    void UpdateVideoTexture() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    int GetVideoRotationAngle() const override;
    bool IsVideoVerticallyMirrored() const override;
    int GetImageFormat() const override; // BGRA32
    bool CanSetReadable(bool readable) const override;
    bool IsCapturing() const { return m_IsCapturing; }

    // The native texture of the newest frame (0 before the first).
    intptr_t GetFrameTexture() const;

private:
    struct Capture;
    void StartCapture();
    static void OnCameraFrame(intptr_t nativeTexture, void* userData);
    bool m_IsCapturing = false;
    Capture* m_Capture = nullptr;
};

// The cameras, each name made unique ("X", "X 1", "X 1 2").
std::vector<WebCamDeviceRecord> EnumerateWebCamDevices();
// The camera's index, or -1 with the error (an empty name: the first camera).
int FindWebCamDevice(const std::string& name);

// The module's passes over every live video texture.
void UpdateVideoTextures();
void PauseVideoTextures();
void StopVideoTextures();
int GetVideoTextureCount();
