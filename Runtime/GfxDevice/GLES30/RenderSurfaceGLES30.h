#pragma once
// Render surfaces of the OpenGL ES 3.0 device and its framebuffer cache. A surface knows the GL
// object behind it and how to attach itself; framebuffer objects belong to the cache, one per
// distinct attachment set, so that switching targets is one lookup and one bind. Also the
// calls through which the host hands the display's own buffers to the device.
#include <cstdint>
#include <map>
#include <tuple>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

enum RenderSurfaceKindGLES30
{
    kSurfaceTexture2D = 0,
    kSurfaceTextureCube = 1,
    kSurfaceRenderBuffer = 2,
    kSurfaceRenderBufferCube = 3,
    kSurfacePlaceholder = 4,
};
enum
{
    kSurfaceFlagDiscardPending = 1,
    kSurfaceCreateSRGB = 0x04,
    kSurfaceCreateShadowMap = 0x08,
    kSurfaceCreateNoStorage = 0x40,
};

class RenderSurfaceGLES30 : public RenderSurfaceBase
{
public:
    virtual ~RenderSurfaceGLES30() {}
    // Attach to the framebuffer bound to GL_FRAMEBUFFER.
    virtual void AttachColor(int index, int face) = 0;
    virtual void AttachDepthStencil(int face) = 0;

    int kind = kSurfacePlaceholder;
    uint32_t internalFormat = 0;
    uint32_t stateFlags = 0;
};

inline RenderSurfaceGLES30* ToSurfaceGLES30(RenderSurfaceHandle handle)
{
    return static_cast<RenderSurfaceGLES30*>(handle);
}

class RenderTexture2DGLES30 : public RenderSurfaceGLES30
{
public:
    RenderTexture2DGLES30(uint64_t textureID, uint32_t format, int width, int height, bool noStorage);
    ~RenderTexture2DGLES30() override;
    void AttachColor(int index, int face) override;
    void AttachDepthStencil(int face) override;
    uint32_t GetTextureName() const;
};

class RenderTextureCubeGLES30 : public RenderSurfaceGLES30
{
public:
    RenderTextureCubeGLES30(uint64_t textureID, uint32_t format, int width, int height);
    void AttachColor(int index, int face) override;
    void AttachDepthStencil(int face) override;
};

class RenderBufferGLES30 : public RenderSurfaceGLES30
{
public:
    RenderBufferGLES30(uint32_t format, int width, int height, int samples, uint32_t existingName);
    ~RenderBufferGLES30() override;
    void AttachColor(int index, int face) override;
    void AttachDepthStencil(int face) override;
    uint32_t name = 0;
};

class RenderBufferCubeGLES30 : public RenderSurfaceGLES30
{
public:
    RenderBufferCubeGLES30(uint32_t format, int width, int height, int samples);
    ~RenderBufferCubeGLES30() override;
    void AttachColor(int index, int face) override;
    void AttachDepthStencil(int face) override;
    RenderBufferGLES30* faces[6] = {};
};

class DummyRenderSurfaceGLES30 : public RenderSurfaceGLES30
{
public:
    DummyRenderSurfaceGLES30(int w, int h, bool color, bool isBackBuffer);
    void AttachColor(int, int) override {}
    void AttachDepthStencil(int) override {}
};

// Format tables.
uint32_t GetColorSurfaceFormatGLES3(int renderTextureFormat);
uint32_t GetDepthSurfaceFormatGLES3(int depthFormat, bool shadowMap);
// (format, type) for a sized internal format: format low 32 bits, type high; 0 when unknown.
uint64_t GetGLES3TransferFormat(uint32_t internalFormat);
uint32_t GetGLES3BackBufferFormat();

// Surface creation (null for an unsupported dimension).
RenderSurfaceGLES30* CreateColorSurfaceGLES3(uint64_t textureID, int width, int height, int samples, int dimension, int format, uint32_t flags);
RenderSurfaceGLES30* CreateDepthSurfaceGLES3(uint64_t textureID, int width, int height, int samples, int dimension, int depthFormat, uint32_t flags);

struct FramebufferKeyGLES30
{
    int colorCount = 0;
    RenderSurfaceGLES30* colors[4] = {nullptr, nullptr, nullptr, nullptr};
    RenderSurfaceGLES30* depth = nullptr;
    int face = -1;

    bool References(const RenderSurfaceGLES30* surface) const;
};
struct FramebufferKeyLessGLES30
{
    bool operator()(const FramebufferKeyGLES30& a, const FramebufferKeyGLES30& b) const;
};

struct FramebufferGLES30
{
    uint32_t name = 0;
    FramebufferKeyGLES30 key;
};

class FramebufferCacheGLES30
{
public:
    FramebufferCacheGLES30() {}
    ~FramebufferCacheGLES30() { Clear(); }
    FramebufferCacheGLES30(const FramebufferCacheGLES30&) = delete;
    FramebufferCacheGLES30& operator=(const FramebufferCacheGLES30&) = delete;

    // adoptedName -1: make a GL framebuffer; else record that name (made elsewhere).
    FramebufferGLES30* GetOrCreate(const FramebufferKeyGLES30& key, int64_t adoptedName);
    FramebufferGLES30* GetReadbackFramebuffer(uint32_t colorFormat, uint32_t depthFormat, int width, int height);
    RenderBufferGLES30* GetRenderBuffer(uint32_t format, int width, int height);
    void ForgetSurface(const RenderSurfaceGLES30* surface);
    void Clear();
    // After a lost context: drop every GL name without deleting it, then clear.
    void ForgetContext();

    size_t GetFramebufferCount() const { return m_Framebuffers.size(); }

private:
    std::map<FramebufferKeyGLES30, FramebufferGLES30*, FramebufferKeyLessGLES30> m_Framebuffers;
    std::map<std::tuple<uint32_t, int, int>, RenderBufferGLES30*> m_RenderBuffers;
};

// Binds for drawing: draw buffers, and the discards that were pending for its surfaces.
void BindFramebufferGLES30(FramebufferGLES30& framebuffer);
void BindBackBufferFramebufferGLES3();
// The framebuffer of the display's surfaces (null until the host registers them).
FramebufferGLES30* GetBackBufferFramebufferGLES3();
void SetBackBufferFramebufferGLES3(FramebufferGLES30* framebuffer);

// Host calls.
RenderSurfaceBase* CreateColorSurfaceFromNativeGLES3(RenderSurfaceBase* existing, uint32_t textureName, uint32_t renderBufferName, int width,
                                                     int height, bool color32, int samples, bool backBuffer);
RenderSurfaceBase* CreateDepthSurfaceFromNativeGLES3(RenderSurfaceBase* existing, uint32_t textureName, uint32_t renderBufferName, int width,
                                                     int height, bool depth24, int samples, bool backBuffer);
void DestroyColorSurfaceGLES3(RenderSurfaceBase* surface);
void DestroyDepthSurfaceGLES3(RenderSurfaceBase* surface);
void RegisterNativeFramebufferGLES3(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer);
void SetBackBufferSurfacesGLES3(RenderSurfaceBase* color, RenderSurfaceBase* depth);
void BindBackBufferGLES3(RenderSurfaceBase* color, RenderSurfaceBase* depth);
