#include "game/standard-assets/image-effects/PostEffectsBase.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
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

using CheckResourcesCall = TalvexVirtualCall<PostEffectsBase, "CheckResources", bool(PostEffectsBase*)>;
using CheckSupportDepthCall = TalvexVirtualCall<PostEffectsBase, "CheckSupport", bool(PostEffectsBase*, bool)>;
using CheckSupportHdrCall = TalvexVirtualCall<PostEffectsBase, "CheckSupport", bool(PostEffectsBase*, bool, bool)>;
using NotSupportedCall = TalvexVirtualCall<PostEffectsBase, "NotSupported", void(PostEffectsBase*)>;
using ReportAutoDisableCall = TalvexVirtualCall<PostEffectsBase, "ReportAutoDisable", void(PostEffectsBase*)>;
using CheckShaderAndCreateMaterialCall =
    TalvexVirtualCall<PostEffectsBase, "CheckShaderAndCreateMaterial", KE::Material*(PostEffectsBase*, KE::Shader*, KE::Material*)>;
using CreateMaterialCall = TalvexVirtualCall<PostEffectsBase, "CreateMaterial", KE::Material*(PostEffectsBase*, KE::Shader*, KE::Material*)>;

TalvexString* NameOf(KE::Object* object) { return KE::Object_ToString(object); }

void LogUnsupportedShader(PostEffectsBase* self, KE::Shader* s)
{
    KE::Debug_Log(TalvexString_Concat(TalvexString_Concat(Text(kUnsupportedShaderText), NameOf(s), Text(kUnsupportedShaderOnText), NameOf(self)),
                                      Text(kUnsupportedShaderEndText)));
}

KE::Material* NewEffectMaterial(KE::Shader* s)
{
    KE::Material* material = KE::Material_New(s);
    KE::Object_set_hideFlags(material, KE::HideFlags_DontSave);
    return Exists(material) ? material : nullptr;
}

// One strip of a border or the helper's quad: corners in order, with the texture coordinates
// (0, 1), (1, 1), (1, 0), (0, 0).
void Quad(float x1, float y1, float x2, float y2, float z)
{
    KE::GL_TexCoord2(0.0f, 1.0f);
    KE::GL_Vertex3(x1, y1, z);
    KE::GL_TexCoord2(1.0f, 1.0f);
    KE::GL_Vertex3(x2, y1, z);
    KE::GL_TexCoord2(1.0f, 0.0f);
    KE::GL_Vertex3(x2, y2, z);
    KE::GL_TexCoord2(0.0f, 0.0f);
    KE::GL_Vertex3(x1, y2, z);
}

void PostEffectsHelper_Start(PostEffectsHelper*) {}
void PostEffectsHelper_OnRenderImage(PostEffectsHelper*, KE::RenderTexture*, KE::RenderTexture*) { KE::Debug_Log(Text(kHelperRenderImageText)); }
} // namespace PostEffectsFx
using namespace PostEffectsFx;

TalvexString* Text(const char* utf8) { return TalvexStringNew(utf8); }

int32_t EffectProperty::Id()
{
    if (id < 0)
        id = KE::Shader_PropertyToID(TalvexStringNew(name));
    return id;
}
EffectProperty kMainTexProperty("_MainTex");

void SetFloat(KE::Material* material, EffectProperty& property, float value) { KE::Material_SetFloat(material, property.Id(), value); }
void SetVector(KE::Material* material, EffectProperty& property, KE::Vector4 value) { KE::Material_SetVector(material, property.Id(), value); }
void SetColorVector(KE::Material* material, EffectProperty& property, KE::Color value) { KE::Material_SetColor(material, property.Id(), value); }
void SetTexture(KE::Material* material, EffectProperty& property, KE::Texture* texture) { KE::Material_SetTexture(material, property.Id(), texture); }
void SetMatrix(KE::Material* material, EffectProperty& property, KE::Matrix4x4 value) { KE::Material_SetMatrix(material, property.Id(), value); }

void ClearToBlack(KE::RenderTexture* texture, float alpha)
{
    KE::RenderTexture_set_active(texture);
    KE::GL_Clear(false, true, KE::Color{0.0f, 0.0f, 0.0f, alpha});
}

void PostEffectsBase_ctor(PostEffectsBase* self)
{
    self->supportHDRTextures = true;
    self->isSupported = true;
}

bool PostEffectsBase_CheckResourcesVirtual(PostEffectsBase* self) { return CheckResourcesCall::Call(self); }
bool PostEffectsBase_CheckSupportVirtual(PostEffectsBase* self, bool needDepth) { return CheckSupportDepthCall::Call(self, needDepth); }
bool PostEffectsBase_CheckSupportVirtual(PostEffectsBase* self, bool needDepth, bool needHdr) { return CheckSupportHdrCall::Call(self, needDepth, needHdr); }
void PostEffectsBase_NotSupportedVirtual(PostEffectsBase* self) { NotSupportedCall::Call(self); }
void PostEffectsBase_ReportAutoDisableVirtual(PostEffectsBase* self) { ReportAutoDisableCall::Call(self); }
KE::Material* PostEffectsBase_CheckShaderAndCreateMaterialVirtual(PostEffectsBase* self, KE::Shader* s, KE::Material* m2Create)
{
    return CheckShaderAndCreateMaterialCall::Call(self, s, m2Create);
}
KE::Material* PostEffectsBase_CreateMaterialVirtual(PostEffectsBase* self, KE::Shader* s, KE::Material* m2Create)
{
    return CreateMaterialCall::Call(self, s, m2Create);
}

KE::Material* PostEffectsBase_CheckShaderAndCreateMaterial(PostEffectsBase* self, KE::Shader* s, KE::Material* m2Create)
{
    if (!Exists(s))
    {
        KE::Debug_Log(TalvexString_Concat(Text(kMissingShaderText), NameOf(self)));
        KE::Behaviour_set_enabled(self, false);
        return nullptr;
    }
    const bool supported = KE::Shader_get_isSupported(s);
    if (supported && Exists(m2Create) && KE::Object_op_Equality(KE::Material_get_shader(m2Create), s))
        return m2Create;
    if (!supported)
    {
        PostEffectsBase_NotSupportedVirtual(self);
        LogUnsupportedShader(self, s);
        return nullptr;
    }
    return NewEffectMaterial(s);
}

KE::Material* PostEffectsBase_CreateMaterial(PostEffectsBase* self, KE::Shader* s, KE::Material* m2Create)
{
    if (!Exists(s))
    {
        KE::Debug_Log(TalvexString_Concat(Text(kMissingShaderText), NameOf(self)));
        return nullptr;
    }
    if (Exists(m2Create) && KE::Object_op_Equality(KE::Material_get_shader(m2Create), s) && KE::Shader_get_isSupported(s))
        return m2Create;
    if (!KE::Shader_get_isSupported(s))
        return nullptr;
    return NewEffectMaterial(s);
}

void PostEffectsBase_OnEnable(PostEffectsBase* self) { self->isSupported = true; }
bool PostEffectsBase_CheckSupportAny(PostEffectsBase* self) { return PostEffectsBase_CheckSupportVirtual(self, false); }

bool PostEffectsBase_CheckResources(PostEffectsBase* self)
{
    KE::Debug_LogWarning(TalvexString_Concat(Text(kBaseCheckResourcesText), NameOf(self), Text(kBaseCheckResourcesEndText)));
    return self->isSupported;
}

void PostEffectsBase_Start(PostEffectsBase* self) { PostEffectsBase_CheckResourcesVirtual(self); }

void PostEffectsBase_AddDepthTextureMode(KE::Component* self)
{
    KE::Camera* camera = KE::Component_get_camera(self);
    KE::Camera_set_depthTextureMode(camera, KE::Camera_get_depthTextureMode(camera) | kDepthTextureBit);
}

bool PostEffectsBase_CheckSupport(PostEffectsBase* self, bool needDepth)
{
    namespace SystemInfo = TalvexICall::KyrelEngine_SystemInfo;
    self->isSupported = true;
    self->supportHDRTextures = SystemInfo::SupportsRenderTextureFormat(kFormatARGBHalf);
    self->supportDX11 = SystemInfo::get_graphicsShaderLevel() >= 50 && SystemInfo::get_supportsComputeShaders();
    if (!SystemInfo::get_supportsImageEffects() || !SystemInfo::get_supportsRenderTextures())
    {
        PostEffectsBase_NotSupportedVirtual(self);
        return false;
    }
    if (needDepth)
    {
        if (!SystemInfo::SupportsRenderTextureFormat(kFormatDepth))
        {
            PostEffectsBase_NotSupportedVirtual(self);
            return false;
        }
        PostEffectsBase_AddDepthTextureMode(self);
    }
    return true;
}

bool PostEffectsBase_CheckSupportHdr(PostEffectsBase* self, bool needDepth, bool needHdr)
{
    const bool supported = PostEffectsBase_CheckSupportVirtual(self, needDepth);
    if (!supported || !needHdr)
        return supported;
    if (self->supportHDRTextures)
        return true;
    PostEffectsBase_NotSupportedVirtual(self);
    return false;
}

bool PostEffectsBase_Dx11Support(PostEffectsBase* self) { return self->supportDX11; }

void PostEffectsBase_ReportAutoDisable(PostEffectsBase* self)
{
    KE::Debug_LogWarning(TalvexString_Concat(Text(kAutoDisableText), NameOf(self), Text(kAutoDisableEndText)));
}

bool PostEffectsBase_CheckShader(PostEffectsBase* self, KE::Shader* s)
{
    LogUnsupportedShader(self, s);
    if (!KE::Shader_get_isSupported(s))
        PostEffectsBase_NotSupportedVirtual(self);
    return false;
}

void PostEffectsBase_NotSupported(PostEffectsBase* self)
{
    KE::Behaviour_set_enabled(self, false);
    self->isSupported = false;
}

void PostEffectsBase_DrawBorder(PostEffectsBase*, KE::RenderTexture* dest, KE::Material* material) { PostEffectsHelper_DrawBorder(dest, material); }

void PostEffectsHelper_DrawBorder(KE::RenderTexture* dest, KE::Material* material)
{
    KE::RenderTexture_set_active(dest);
    KE::GL_PushMatrix();
    KE::GL_LoadOrtho();
    const float z = 0.1f;
    for (int32_t i = 0; i < KE::Material_get_passCount(material); ++i)
    {
        KE::Material_SetPass(material, i);
        KE::GL_Begin(KE::GL_QUADS);
        float w = 1.0f / float(KE::RenderTexture_get_width(dest));
        Quad(0.0f, 0.0f, w, 1.0f, z);
        w = 1.0f / float(KE::RenderTexture_get_width(dest));
        Quad(1.0f - w, 0.0f, 1.0f, 1.0f, z);
        float h = 1.0f / float(KE::RenderTexture_get_height(dest));
        Quad(0.0f, 0.0f, 1.0f, h, z);
        h = 1.0f / float(KE::RenderTexture_get_height(dest));
        Quad(0.0f, 1.0f - h, 1.0f, 1.0f, z);
        KE::GL_End();
    }
    KE::GL_PopMatrix();
}

void PostEffectsHelper_DrawLowLevelQuad(float x1, float x2, float y1, float y2, KE::RenderTexture* source, KE::RenderTexture* dest,
                                        KE::Material* material)
{
    KE::RenderTexture_set_active(dest);
    SetTexture(material, kMainTexProperty, source);
    KE::GL_PushMatrix();
    KE::GL_LoadOrtho();
    for (int32_t i = 0; i < KE::Material_get_passCount(material); ++i)
    {
        KE::Material_SetPass(material, i);
        KE::GL_Begin(KE::GL_QUADS);
        Quad(x1, y1, x2, y2, 0.1f);
        KE::GL_End();
    }
    KE::GL_PopMatrix();
}

void PostEffectsHelper_DrawLowLevelPlaneAlignedWithCamera(float dist, KE::RenderTexture* source, KE::RenderTexture* dest, KE::Material* material,
                                                          KE::Camera* cameraForProjectionMatrix)
{
    KE::RenderTexture_set_active(dest);
    SetTexture(material, kMainTexProperty, source);
    KE::GL_PushMatrix();
    KE::GL_LoadIdentity();
    KE::GL_LoadProjectionMatrix(KE::Camera_get_projectionMatrix(cameraForProjectionMatrix));
    const float a = KE::Camera_get_fieldOfView(cameraForProjectionMatrix) * 0.5f * 0.017453292f;
    const float t = KE::Mathf_Sin(a) / KE::Mathf_Cos(a);
    const float r = KE::Camera_get_aspect(cameraForProjectionMatrix);
    const float d = dist;
    for (int32_t i = 0; i < KE::Material_get_passCount(material); ++i)
    {
        KE::Material_SetPass(material, i);
        KE::GL_Begin(KE::GL_QUADS);
        KE::GL_TexCoord2(0.0f, 1.0f);
        KE::GL_Vertex3(-r * t * d, -t * d, -d);
        KE::GL_TexCoord2(1.0f, 1.0f);
        KE::GL_Vertex3(r * t * d, -t * d, -d);
        KE::GL_TexCoord2(1.0f, 0.0f);
        KE::GL_Vertex3(r * t * d, t * d, -d);
        KE::GL_TexCoord2(0.0f, 0.0f);
        KE::GL_Vertex3(-r * t * d, t * d, -d);
        KE::GL_End();
    }
    KE::GL_PopMatrix();
}
} // namespace StandardAssets

using namespace StandardAssets;

TALVEX_CLASS(PostEffectsBase, KyrelEngine::TalvexBehaviour, KYREL_STANDARD_ASSETS_IMAGE, "", "PostEffectsBase", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(supportHDRTextures, kTalvexFieldFamily);
    TALVEX_FIELD(supportDX11, kTalvexFieldFamily);
    TALVEX_FIELD(isSupported, kTalvexFieldFamily);
    TALVEX_CONSTRUCTOR(PostEffectsBase_ctor);
    TALVEX_VIRTUAL_METHOD("CheckShaderAndCreateMaterial", PostEffectsBase_CheckShaderAndCreateMaterial, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CreateMaterial", PostEffectsBase_CreateMaterial, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnEnable", PostEffectsBase_OnEnable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CheckSupport", PostEffectsBase_CheckSupportAny, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CheckResources", PostEffectsBase_CheckResources, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Start", PostEffectsBase_Start, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CheckSupport", PostEffectsBase_CheckSupport, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CheckSupport", PostEffectsBase_CheckSupportHdr, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Dx11Support", PostEffectsBase_Dx11Support, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ReportAutoDisable", PostEffectsBase_ReportAutoDisable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CheckShader", PostEffectsBase_CheckShader, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("NotSupported", PostEffectsBase_NotSupported, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("DrawBorder", PostEffectsBase_DrawBorder, kTalvexMethodPublic);
}

TALVEX_CLASS(PostEffectsHelper, KyrelEngine::TalvexBehaviour, KYREL_STANDARD_ASSETS_IMAGE, "", "PostEffectsHelper", kTalvexTypeAttrPublic)
{
    TALVEX_VIRTUAL_METHOD("Start", PostEffectsHelper_Start, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnRenderImage", PostEffectsHelper_OnRenderImage, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DrawLowLevelPlaneAlignedWithCamera", PostEffectsHelper_DrawLowLevelPlaneAlignedWithCamera, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DrawBorder", PostEffectsHelper_DrawBorder, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DrawLowLevelQuad", PostEffectsHelper_DrawLowLevelQuad, kTalvexMethodPublic);
}
