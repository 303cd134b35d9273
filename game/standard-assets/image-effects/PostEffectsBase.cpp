/*
 * Gives image effects their start-up checks and material handling, plus helpers that draw directly
 * into a render texture. Start calls the effect's own CheckResources, which is expected to test
 * the platform with CheckSupport and then get its materials through CheckShaderAndCreateMaterial.
 * These steps share isSupported and the component's enabled flag: CheckSupport sets isSupported to
 * true, while NotSupported clears both. Calls between the steps go through the Virtual wrappers,
 * so an effect can replace a single step and the rest will use its version.
 */
#include "game/standard-assets/image-effects/PostEffectsBase.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/TalvexCalls.h"
#include "talvex/corlib/String.h"

namespace StandardAssets
{
namespace PostEffectsFx
{
// The texts of the base's messages; the effect's and shader's names stand between them.
constexpr const char* kMissingShaderText = "Missing shader in ";
constexpr const char* kUnsupportedShaderText = "The shader ";
constexpr const char* kUnsupportedShaderOnText = " on effect ";
constexpr const char* kUnsupportedShaderEndText = " is not supported on this platform!";
constexpr const char* kBaseCheckResourcesText = "CheckResources () for ";
constexpr const char* kBaseCheckResourcesEndText = " should be overwritten.";
constexpr const char* kAutoDisableText = "The image effect ";
constexpr const char* kAutoDisableEndText = " has been disabled as it's not supported on the current platform.";
constexpr const char* kHelperRenderImageText = "OnRenderImage in Helper called ...";

using CheckResourcesCall = TalvexVirtual<PostEffectsBase, "CheckResources", bool()>;
using CheckSupportDepthCall = TalvexVirtual<PostEffectsBase, "CheckSupport", bool(bool)>;
using CheckSupportHdrCall = TalvexVirtual<PostEffectsBase, "CheckSupport", bool(bool, bool)>;
using NotSupportedCall = TalvexVirtual<PostEffectsBase, "NotSupported", void()>;
using ReportAutoDisableCall = TalvexVirtual<PostEffectsBase, "ReportAutoDisable", void()>;
using CheckShaderAndCreateMaterialCall =
    TalvexVirtual<PostEffectsBase, "CheckShaderAndCreateMaterial", KE::Material*(KE::Shader*, KE::Material*)>;
using CreateMaterialCall = TalvexVirtual<PostEffectsBase, "CreateMaterial", KE::Material*(KE::Shader*, KE::Material*)>;

TalvexString* NameOf(KE::Object* object) { return KE::Object_ToString(object); }

// Turns a material that is not alive into a plain null, so callers get either a usable material or
// nullptr.
KE::Material* NewEffectMaterial(KE::Shader* s)
{
    KE::Material* material = KE::Material::New(s);
    material->set_hideFlags(KE::HideFlags_DontSave);
    return Alive(material) ? material : nullptr;
}

// One strip of a border or the helper's quad: corners in order, with the texture coordinates
// (0, 1), (1, 1), (1, 0), (0, 0).
void Quad(float x1, float y1, float x2, float y2, float z)
{
    // A texture coordinate applies to the vertex that follows it, so each pair has to keep this
    // order. The calls are valid only between GL::Begin and GL::End.
    KE::GL::TexCoord2(0.0f, 1.0f);
    KE::GL::Vertex3(x1, y1, z);
    KE::GL::TexCoord2(1.0f, 1.0f);
    KE::GL::Vertex3(x2, y1, z);
    KE::GL::TexCoord2(1.0f, 0.0f);
    KE::GL::Vertex3(x2, y2, z);
    KE::GL::TexCoord2(0.0f, 0.0f);
    KE::GL::Vertex3(x1, y2, z);
}

} // namespace PostEffectsFx

void PostEffectsBase::LogUnsupportedShader(KE::Shader* s)
{
    using namespace PostEffectsFx;
    KE::Debug::Log(TalvexStr(kUnsupportedShaderText, NameOf(s), kUnsupportedShaderOnText, NameOf(this), kUnsupportedShaderEndText));
}

void PostEffectsHelper::Start() {}

void PostEffectsHelper::OnRenderImage(KE::RenderTexture*, KE::RenderTexture*)
{
    using namespace PostEffectsFx;
    KE::Debug::Log(kHelperRenderImageText);
}
using namespace PostEffectsFx;

TalvexString* Text(const char* utf8) { return TalvexStringNew(utf8); }

// Looks the id up on first use and keeps it; a negative id means it has not been looked up yet. A
// static property therefore stores only its name while the program loads, and calls the engine
// later.
int32_t EffectProperty::Id()
{
    if (id < 0)
        id = KE::Shader::PropertyToID(name);
    return id;
}
EffectProperty kMainTexProperty("_MainTex");

// The free forms: the material may be null (an effect whose shader is missing), which the engine's
// calls take as they are.
void SetFloat(KE::Material* material, EffectProperty& property, float value) { KE::Material_SetFloat(material, property.Id(), value); }
// The property is a non-const reference so that the id found by the first call stays in the shared
// object instead of in a copy.
void SetVector(KE::Material* material, EffectProperty& property, KE::Vector4 value) { KE::Material_SetVector(material, property.Id(), value); }
void SetColorVector(KE::Material* material, EffectProperty& property, KE::Color value) { KE::Material_SetColor(material, property.Id(), value); }
void SetTexture(KE::Material* material, EffectProperty& property, KE::Texture* texture) { KE::Material_SetTexture(material, property.Id(), texture); }
void SetMatrix(KE::Material* material, EffectProperty& property, KE::Matrix4x4 value) { KE::Material_SetMatrix(material, property.Id(), value); }

// Clears colour but not depth, and leaves the texture as the active render target.
void ClearToBlack(KE::RenderTexture* texture, float alpha)
{
    KE::RenderTexture::set_active(texture);
    KE::GL::Clear(false, true, KE::Color{0.0f, 0.0f, 0.0f, alpha});
}

void PostEffectsBase::ctor()
{
    supportHDRTextures = true;
    isSupported = true;
}

// The wrappers dispatch by method name and signature to the most derived override, whereas a call
// to the plain name, such as CheckSupport, runs the base's own code. The two CheckSupport wrappers
// differ only in their signature.
bool PostEffectsBase::CheckResourcesVirtual() { return CheckResourcesCall::Call(this); }
bool PostEffectsBase::CheckSupportVirtual(bool needDepth) { return CheckSupportDepthCall::Call(this, needDepth); }
bool PostEffectsBase::CheckSupportVirtual(bool needDepth, bool needHdr) { return CheckSupportHdrCall::Call(this, needDepth, needHdr); }
void PostEffectsBase::NotSupportedVirtual() { NotSupportedCall::Call(this); }
void PostEffectsBase::ReportAutoDisableVirtual() { ReportAutoDisableCall::Call(this); }
KE::Material* PostEffectsBase::CheckShaderAndCreateMaterialVirtual(KE::Shader* s, KE::Material* m2Create)
{
    return CheckShaderAndCreateMaterialCall::Call(this, s, m2Create);
}
KE::Material* PostEffectsBase::CreateMaterialVirtual(KE::Shader* s, KE::Material* m2Create)
{
    return CreateMaterialCall::Call(this, s, m2Create);
}

// Returns m2Create again when it is alive and already uses this shader, so repeated checks do not
// pile up materials; otherwise it makes a new one. A missing shader disables the component but
// leaves isSupported alone, while an unsupported one goes through NotSupported, which clears both.
// Both cases return null.
KE::Material* PostEffectsBase::CheckShaderAndCreateMaterial(KE::Shader* s, KE::Material* m2Create)
{
    if (!Alive(s))
    {
        KE::Debug::Log(TalvexStr(kMissingShaderText, NameOf(this)));
        set_enabled(false);
        return nullptr;
    }
    const bool supported = s->isSupported();
    if (supported && Alive(m2Create) && KE::Same(m2Create->shader(), s))
        return m2Create;
    if (!supported)
    {
        NotSupportedVirtual();
        LogUnsupportedShader(s);
        return nullptr;
    }
    return NewEffectMaterial(s);
}

// The milder form: on a missing or unsupported shader it returns null without disabling the effect
// or touching isSupported, so the caller has to test the result.
KE::Material* PostEffectsBase::CreateMaterial(KE::Shader* s, KE::Material* m2Create)
{
    if (!Alive(s))
    {
        KE::Debug::Log(TalvexStr(kMissingShaderText, NameOf(this)));
        return nullptr;
    }
    if (Alive(m2Create) && KE::Same(m2Create->shader(), s) && s->isSupported())
        return m2Create;
    if (!s->isSupported())
        return nullptr;
    return NewEffectMaterial(s);
}

// Forgets an earlier NotSupported verdict, so an effect that is switched on again is not held back
// by it.
void PostEffectsBase::OnEnable() { isSupported = true; }
bool PostEffectsBase::CheckSupportAny() { return CheckSupportVirtual(false); }

bool PostEffectsBase::CheckResources()
{
    KE::Debug::LogWarning(TalvexStr(kBaseCheckResourcesText, NameOf(this), kBaseCheckResourcesEndText));
    return isSupported;
}

void PostEffectsBase::Start() { CheckResourcesVirtual(); }

void PostEffectsBase::AddDepthTextureMode(KE::Component* self)
{
    KE::Camera* camera = self->camera();
    // The bit is added to the current mode, so depth textures that other effects on the same
    // camera asked for stay on.
    camera->set_depthTextureMode(camera->depthTextureMode() | kDepthTextureBit);
}

bool PostEffectsBase::CheckSupport(bool needDepth)
{
    namespace SystemInfo = TalvexICall::KyrelEngine_SystemInfo;
    // Reset first because the failing branches below only clear it. The HDR and DX11 flags are
    // filled in before the first early return, so they are valid even when the check fails.
    isSupported = true;
    supportHDRTextures = SystemInfo::SupportsRenderTextureFormat(kFormatARGBHalf);
    supportDX11 = SystemInfo::get_graphicsShaderLevel() >= 50 && SystemInfo::get_supportsComputeShaders();
    if (!SystemInfo::get_supportsImageEffects() || !SystemInfo::get_supportsRenderTextures())
    {
        NotSupportedVirtual();
        return false;
    }
    if (needDepth)
    {
        if (!SystemInfo::SupportsRenderTextureFormat(kFormatDepth))
        {
            NotSupportedVirtual();
            return false;
        }
        // The camera is changed only once the depth format is known to work.
        AddDepthTextureMode(this);
    }
    return true;
}

bool PostEffectsBase::CheckSupportHdr(bool needDepth, bool needHdr)
{
    // Has to run first, since it fills in supportHDRTextures, which is read below. When HDR is not
    // needed, its result is passed on unchanged.
    const bool supported = CheckSupportVirtual(needDepth);
    if (!supported || !needHdr)
        return supported;
    if (supportHDRTextures)
        return true;
    NotSupportedVirtual();
    return false;
}

bool PostEffectsBase::Dx11Support() { return supportDX11; }

void PostEffectsBase::ReportAutoDisable()
{
    KE::Debug::LogWarning(TalvexStr(kAutoDisableText, NameOf(this), kAutoDisableEndText));
}

bool PostEffectsBase::CheckShader(KE::Shader* s)
{
    LogUnsupportedShader(s);
    if (!s->isSupported())
        NotSupportedVirtual();
    return false;
}

// Disabling stops the effect from running, while isSupported keeps the verdict for CheckResources
// to return.
void PostEffectsBase::NotSupported()
{
    set_enabled(false);
    isSupported = false;
}

void PostEffectsBase::DrawBorder(KE::RenderTexture* dest, KE::Material* material) { PostEffectsHelper::DrawBorder(dest, material); }

void PostEffectsHelper::DrawBorder(KE::RenderTexture* dest, KE::Material* material)
{
    KE::RenderTexture::set_active(dest);
    KE::GL::PushMatrix();
    KE::GL::LoadOrtho();
    const float z = 0.1f;
    for (int32_t i = 0; i < material->passCount(); ++i)
    {
        material->SetPass(i);
        KE::GL::Begin(KE::GL_QUADS);
        float w = 1.0f / float(dest->width());
        Quad(0.0f, 0.0f, w, 1.0f, z);
        w = 1.0f / float(dest->width());
        Quad(1.0f - w, 0.0f, 1.0f, 1.0f, z);
        float h = 1.0f / float(dest->height());
        Quad(0.0f, 0.0f, 1.0f, h, z);
        h = 1.0f / float(dest->height());
        Quad(0.0f, 1.0f - h, 1.0f, 1.0f, z);
        KE::GL::End();
    }
    KE::GL::PopMatrix();
}

void PostEffectsHelper::DrawLowLevelQuad(float x1, float x2, float y1, float y2, KE::RenderTexture* source, KE::RenderTexture* dest, KE::Material* material)
{
    KE::RenderTexture::set_active(dest);
    SetTexture(material, kMainTexProperty, source);
    KE::GL::PushMatrix();
    KE::GL::LoadOrtho();
    for (int32_t i = 0; i < material->passCount(); ++i)
    {
        material->SetPass(i);
        KE::GL::Begin(KE::GL_QUADS);
        // Quad takes its corners as x1, y1, x2, y2, while this method's own parameters are ordered
        // x1, x2, y1, y2.
        Quad(x1, y1, x2, y2, 0.1f);
        KE::GL::End();
    }
    KE::GL::PopMatrix();
}

void PostEffectsHelper::DrawLowLevelPlaneAlignedWithCamera(float dist, KE::RenderTexture* source, KE::RenderTexture* dest, KE::Material* material, KE::Camera* cameraForProjectionMatrix)
{
    KE::RenderTexture::set_active(dest);
    SetTexture(material, kMainTexProperty, source);
    KE::GL::PushMatrix();
    // With the identity as model-view matrix, the vertices below are read in camera space, where
    // the view looks along negative z; hence the depth of -d.
    KE::GL::LoadIdentity();
    KE::GL::LoadProjectionMatrix(cameraForProjectionMatrix->projectionMatrix());
    // Half the vertical field of view, turned from degrees into radians. At 60 degrees t is tan
    // 30, about 0.577, so at distance 10 the quad reaches 5.77 up and down, and with aspect 1.78
    // about 10.3 to each side, just filling the view.
    const float a = cameraForProjectionMatrix->fieldOfView() * 0.5f * 0.017453292f;
    const float t = KE::Mathf::Sin(a) / KE::Mathf::Cos(a);
    const float r = cameraForProjectionMatrix->aspect();
    const float d = dist;
    for (int32_t i = 0; i < material->passCount(); ++i)
    {
        material->SetPass(i);
        KE::GL::Begin(KE::GL_QUADS);
        KE::GL::TexCoord2(0.0f, 1.0f);
        KE::GL::Vertex3(-r * t * d, -t * d, -d);
        KE::GL::TexCoord2(1.0f, 1.0f);
        KE::GL::Vertex3(r * t * d, -t * d, -d);
        KE::GL::TexCoord2(1.0f, 0.0f);
        KE::GL::Vertex3(r * t * d, t * d, -d);
        KE::GL::TexCoord2(0.0f, 0.0f);
        KE::GL::Vertex3(-r * t * d, t * d, -d);
        KE::GL::End();
    }
    KE::GL::PopMatrix();
}
} // namespace StandardAssets

using namespace StandardAssets;

#include "PostEffectsBase.talvex.h"

// The drawing helpers are listed as static and need no instance; the two instance methods draw
// nothing themselves.
TALVEX_PUBLIC_CLASS(PostEffectsHelper, KyrelEngine::TalvexBehaviour, KYREL_STANDARD_ASSETS_IMAGE, "")
{
    TALVEX_VIRTUAL_METHODS(kTalvexMethodPublic, Start, OnRenderImage);
    TALVEX_STATIC_METHODS(kTalvexMethodPublic, DrawLowLevelPlaneAlignedWithCamera, DrawBorder, DrawLowLevelQuad);
}
