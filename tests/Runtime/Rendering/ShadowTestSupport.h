#pragma once
// What the shadow-map suites on the recording device share: their classes, hard shadows to
// 100 units with stable fit, the forward loop, a render-texture pool, and a device that
// renders depth textures.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

namespace shadowtest
{
// Registered once per process (class tables are global).
inline void EnsureShadowMapClasses()
{
    static const bool registered = [] {
        Shader::RegisterClass();
        Material::RegisterClass();
        RenderTexture::RegisterClass();
        BuildClassTables();
        return true;
    }();
    (void)registered;
}

// The quality the suites' maps read; a test may change it after SetUpShadowMapRendering.
inline RenderingQualityValues& ShadowMapQuality()
{
    static RenderingQualityValues quality;
    return quality;
}

// After the lighting fixture's own set-up.
inline void SetUpShadowMapRendering()
{
    Tintforge::ShaderSystemInit();
    RenderingQualityValues& quality = ShadowMapQuality();
    quality = RenderingQualityValues();
    quality.shadows = 1;
    quality.shadowDistance = 100.0f;
    quality.shadowProjection = 1;
    GetRenderingModules().getQualityValues = [] { return ShadowMapQuality(); };
    InstallForwardRenderLoop();
    CreateTempRenderTexturePool();
    RendererCapabilities& caps = GetGraphicsCaps();
    caps.hasRenderToTexture = true;
    caps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    caps.npotRenderTextures = kNPOTFull;
    caps.videoMemoryMB = 512.0f;
    caps.maxRenderTextureSize = 4096;
}
// Before the lighting fixture's own tear-down: no target left active, the pool gone.
inline void TearDownShadowMapRendering()
{
    RenderTexture::SetActive(nullptr, 0, -1, 0);
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    DeleteTempRenderTexturePool();
}
} // namespace shadowtest
