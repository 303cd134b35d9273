#pragma once
// PostEffectsBase: the base of the camera image effects. It records what the device supports,
// makes the effects' materials from their shaders and switches an effect off when something it
// needs is missing. Every public operation is virtual: the base's own calls to CheckResources,
// CheckSupport and NotSupported reach an effect's overrides.
//
// PostEffectsHelper: static drawing of a screen quad, a camera-aligned plane or a one-pixel
// border with every pass of a material.
#include "scripting/engine/Graphics.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/ScriptMembers.h"
#include "scripting/engine/Texture.h"

// The image of the standard scripts.
#define KYREL_STANDARD_ASSETS_IMAGE "Assembly-CSharp-firstpass"

namespace StandardAssets
{
namespace KE = KyrelEngine;

// Render-texture formats, filter and wrap modes the effects name.
enum : int32_t
{
    kFormatARGB32 = 0,
    kFormatDepth = 1,
    kFormatARGBHalf = 2,
    kFormatTexture2DARGB32 = 5,
    kFormatDefault = 7,
    kFormatRGHalf = 13,
    kFilterPoint = 0,
    kFilterBilinear = 1,
    kWrapClamp = 1,
    kDepthTextureBit = 1,
};
// Mathf.Max, Min and Clamp of two floats.
inline float MaxOf(float a, float b) { return a > b ? a : b; }
inline float MinOf(float a, float b) { return a < b ? a : b; }
inline float ClampOf(float value, float min, float max) { return value < min ? min : (value > max ? max : value); }
// The smallest normal float: the effects' "above zero" test.
constexpr float kSmallestNormal = 1.1754944e-38f;

struct PostEffectsBase : KE::TalvexBehaviour
{
TALVEX_PROTECTED:
    bool supportHDRTextures;
    bool supportDX11;
    bool isSupported;

    void ctor();
TALVEX_UNLISTED:
    // Through the virtual table: an effect's override runs.
    bool CheckResourcesVirtual();
    bool CheckSupportVirtual(bool needDepth);
    bool CheckSupportVirtual(bool needDepth, bool needHdr);
    void NotSupportedVirtual();
    void ReportAutoDisableVirtual();
    KE::Material* CheckShaderAndCreateMaterialVirtual(KE::Shader* s, KE::Material* m2Create);
    KE::Material* CreateMaterialVirtual(KE::Shader* s, KE::Material* m2Create);
TALVEX_PUBLIC:
    // The base's own bodies.
    TALVEX_VIRTUAL KE::Material* CheckShaderAndCreateMaterial(KE::Shader* s, KE::Material* m2Create);
    TALVEX_VIRTUAL KE::Material* CreateMaterial(KE::Shader* s, KE::Material* m2Create);
    TALVEX_VIRTUAL void OnEnable();
    TALVEX_AS(CheckSupport) TALVEX_VIRTUAL bool CheckSupportAny();
    TALVEX_VIRTUAL bool CheckResources();
    TALVEX_VIRTUAL void Start();
    TALVEX_VIRTUAL bool CheckSupport(bool needDepth);
    TALVEX_AS(CheckSupport) TALVEX_VIRTUAL bool CheckSupportHdr(bool needDepth, bool needHdr);
    TALVEX_VIRTUAL bool Dx11Support();
    TALVEX_VIRTUAL void ReportAutoDisable();
    TALVEX_VIRTUAL bool CheckShader(KE::Shader* s);
    TALVEX_VIRTUAL void NotSupported();
    TALVEX_VIRTUAL void DrawBorder(KE::RenderTexture* dest, KE::Material* material);
TALVEX_UNLISTED:
    // The camera's depth-texture mode with the depth bit added.
    static void AddDepthTextureMode(KE::Component* self);

    TALVEX_OBJECT(PostEffectsBase);

private:
    void LogUnsupportedShader(KE::Shader* s);
};

struct PostEffectsHelper : KE::TalvexBehaviour
{
    static void DrawLowLevelPlaneAlignedWithCamera(float dist, KE::RenderTexture* source, KE::RenderTexture* dest, KE::Material* material, KE::Camera* cameraForProjectionMatrix);
    static void DrawBorder(KE::RenderTexture* dest, KE::Material* material);
    static void DrawLowLevelQuad(float x1, float x2, float y1, float y2, KE::RenderTexture* source, KE::RenderTexture* dest, KE::Material* material);

    TALVEX_OBJECT(PostEffectsHelper);

private:
    void Start();
    void OnRenderImage(KE::RenderTexture*, KE::RenderTexture*);
};

// ---- Shared by the effects -----------------------------------------------------------------------
// A shader property's identifier, looked up once per name.
struct EffectProperty
{
    const char* name;
    int32_t id = -1;
    explicit EffectProperty(const char* n) : name(n) {}
    int32_t Id();
};
void SetFloat(KE::Material* material, EffectProperty& property, float value);
void SetVector(KE::Material* material, EffectProperty& property, KE::Vector4 value);
void SetColorVector(KE::Material* material, EffectProperty& property, KE::Color value);
void SetTexture(KE::Material* material, EffectProperty& property, KE::Texture* texture);
void SetMatrix(KE::Material* material, EffectProperty& property, KE::Matrix4x4 value);
// The main texture property every effect shader shares.
extern EffectProperty kMainTexProperty;

inline KE::RenderTexture* Temporary(int32_t width, int32_t height, int32_t format = kFormatDefault)
{
    return KE::RenderTexture::GetTemporary(width, height, 0, format);
}
inline void Release(KE::RenderTexture* texture) { KE::RenderTexture::ReleaseTemporary(texture); }
inline int32_t WidthOf(KE::Texture* texture) { return texture->width(); }
inline int32_t HeightOf(KE::Texture* texture) { return texture->height(); }
using KE::Alive;
// Blit with every pass, or with one.
inline void BlitAll(KE::Texture* from, KE::RenderTexture* to, KE::Material* material) { KE::Graphics::Blit(from, to, material, -1); }
inline void BlitPass(KE::Texture* from, KE::RenderTexture* to, KE::Material* material, int32_t pass) { KE::Graphics::Blit(from, to, material, pass); }
// Makes the texture the target and clears its colour to black (transparent when asked).
void ClearToBlack(KE::RenderTexture* texture, float alpha = 1.0f);
// An effect that failed its check copies its source.
inline void PlainCopy(KE::Texture* from, KE::RenderTexture* to) { KE::Graphics::Blit(from, to); }
// The first step of an effect's OnRenderImage: when its resources fail their check (its own
// CheckResources, through the virtual table), the source is copied and the effect has nothing
// more to do.
inline bool CopyIfUnready(PostEffectsBase* effect, KE::Texture* from, KE::RenderTexture* to)
{
    if (effect->CheckResourcesVirtual())
        return false;
    PlainCopy(from, to);
    return true;
}
// The last step of an effect's CheckResources: an unsupported effect reports it and turns off.
inline bool ReportUnsupported(PostEffectsBase* effect)
{
    if (!effect->isSupported)
        effect->ReportAutoDisableVirtual();
    return effect->isSupported;
}
TalvexString* Text(const char* utf8);
} // namespace StandardAssets
