/*
 * Keeps fog, ambient, halo, flare, skybox and spot cookie settings as a serialized manager and
 * turns them into global shader state. Transfer moves the fields in and out of storage, and
 * AwakeAfterLoad then pushes fog and the halo texture to the built-in parameters and the global
 * property sheet, while ambient colour reaches the device when SetupAmbient is called. The free
 * functions at the end switch lightmap keywords, textures and tiling for a draw, using a keyword
 * table that class initialization fills, and test a pass's required options against the quality
 * settings.
 */
#include "Runtime/Rendering/RenderSettings.h"
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Rendering/Interface/RenderingServices.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/TexEnv.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(RenderSettings, &RenderSettings::InitializeClass, &RenderSettings::InitializeGraphicsClass,
                               &RenderSettings::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(RenderSettings)

namespace renderSettingsDetail
{
// Instance ID of the fallback cookie found by GetDefaultSpotCookie; 0 means it has to be looked
// up.
int s_DefaultSpotCookieID = 0;
// Keyword indices filled by GetLightmapKeyword; -1 marks one not created yet.
int s_LightmapKeywords[4] = {-1, -1, -1, -1};

// These values index both s_LightmapKeywords and the name table in GetLightmapKeyword, so the
// three must keep the same order.
enum
{
    kLightmapOff = 0,
    kLightmapOn,
    kDirLightmapOff,
    kDirLightmapOn,
};

// The built-in parameter tables are fixed, so each call site looks its name up once (cache
// -2: not yet, -1: no such built-in); the lightmap set-up runs per renderer.
bool FindCached(bool (*find)(const char*, int&), const char* name, int& cache)
{
    // A failed search is stored as -1, so a missing name costs one search and later calls return
    // false at once. A cache variable must therefore stay tied to a single name.
    if (cache == -2 && !find(name, cache))
        cache = -1;
    return cache >= 0;
}

void SetBuiltinVector(const char* name, const Vector4f& value, int& cache)
{
    if (!IsGfxDevice() || !FindCached(&FindBuiltinVectorParam, name, cache))
        return;
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(cache, value);
}

// An ID of 0 unbinds the slot by setting its dimension to none. Nothing happens without a device,
// a known name or a texture environment in that slot.
void SetBuiltinTexture(const char* name, TextureID id, int& cache)
{
    if (!IsGfxDevice() || !FindCached(&FindBuiltinTexEnvParam, name, cache))
        return;
    if (Tintforge::TexEnv* texEnv = GetGfxDevice().GetBuiltinParamValues().texEnvs[cache])
        texEnv->SetTexture(id, id.m_ID != 0 ? Tintforge::kTexEnvDimension2D : Tintforge::kTexEnvDimensionNone, nullptr, nullptr);
}

// Converts only when the project colour space is 1; otherwise the stored colour goes out
// unchanged.
ColorRGBA ToActiveColorSpace(const ColorRGBA& color)
{
    return GetProjectColorSpace() == 1 ? GammaToLinearSpace(color) : color;
}

void SetGlobalTexture(const char* propertyName, Texture* texture)
{
    // A null texture leaves whatever was bound under this name before.
    if (texture == nullptr)
        return;
    FastPropertyName name;
    Tintforge::GetGlobalPropertySheet().SetTexture(name.Init(propertyName), texture);
}
} // namespace renderSettingsDetail

using namespace renderSettingsDetail;

RenderSettings::RenderSettings(MemLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode),
      m_AmbientLight(0.2f, 0.2f, 0.2f, 1.0f),
      m_HaloStrength(0.5f),
      m_FlareStrength(1.0f),
      m_FlareFadeSpeed(3.0f),
      m_Fog(false),
      m_FogMode(kFogExp2),
      m_FogColor(0.5f, 0.5f, 0.5f, 1.0f),
      m_LinearFogStart(0.0f),
      m_LinearFogEnd(300.0f),
      m_FogDensity(0.01f)
{
}

RenderSettings::~RenderSettings()
{
}

void RenderSettings::InitializeClass()
{
    RegisterFieldRename("RenderSettings", "m_Ambient", "m_AmbientLight");
    // Creates all four keywords up front, so SetupLightmapState later only reads their indices.
    for (int i = 0; i < 4; i++)
        GetLightmapKeyword(i);
    CreateLightManager();
    InstallForwardRenderLoop();
}

void RenderSettings::InitializeGraphicsClass()
{
    // A registered module hook replaces the default creation rather than adding to it.
    if (GetRenderingModules().createBuiltinTextures != nullptr)
        GetRenderingModules().createBuiltinTextures();
    else
        CreateBuiltinTextures();
}

void RenderSettings::CleanupClass()
{
    DestroyLightManager();
    // Forces a fresh resource lookup if the class is initialized again.
    s_DefaultSpotCookieID = 0;
}

// Repeats the constructor's defaults, so a changed default has to be edited in both places. The
// skybox, halo and cookie references are left as they are.
void RenderSettings::ResetFields()
{
    m_AmbientLight = ColorRGBA(0.2f, 0.2f, 0.2f, 1.0f);
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_Fog = false;
    m_FogMode = kFogExp2;
    m_FogColor = ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f);
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_FogDensity = 0.01f;
}

// Pulls density and halo strength into 0 to 1, so a stored density of 1.5 becomes 1. The other
// fields are not limited here.
void RenderSettings::CheckConsistency()
{
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
}

void RenderSettings::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    SetGlobalTexture("_LightTextureB0", GetBuiltinRenderingTexture(kBuiltinLightAttenuationTexture));
    ApplyFog();
    ApplyHaloTexture();
    if (IsGfxDevice())
        GetGfxDevice().DisableLights(0);
    // Lights are refreshed only when the mode lacks the loaded-from-disk flag.
    if ((int(mode) & kDidLoadFromDisk) == 0)
        RefreshLights();
}

void RenderSettings::ApplyFog()
{
    const int mode = m_Fog ? m_FogMode : 0;
    SetSceneFogMode(mode);
    // With fog off, the start and end move out to 10000 and 20000 and density drops to 0, so a
    // shader that still evaluates fog gets practically none. The colour is sent either way.
    const float start = mode == 0 ? 10000.0f : m_LinearFogStart;
    const float end = mode == 0 ? 20000.0f : m_LinearFogEnd;
    const float density = mode == 0 ? 0.0f : m_FogDensity;
    SetBuiltinVectorByName("kyrel_FogStart", Vector4f(start, start, start, start));
    SetBuiltinVectorByName("kyrel_FogEnd", Vector4f(end, end, end, end));
    SetBuiltinVectorByName("kyrel_FogDensity", Vector4f(density, density, density, density));
    const ColorRGBA color = ToActiveColorSpace(m_FogColor);
    SetBuiltinVectorByName("kyrel_FogColor", Vector4f(color.r, color.g, color.b, color.a));
}

void RenderSettings::ApplyHaloTexture()
{
    Texture* texture = m_HaloTexture;
    if (texture == nullptr)
        texture = GetBuiltinRenderingTexture(kBuiltinHaloFalloffTexture);
    SetGlobalTexture("_HaloFalloff", texture);
}

void RenderSettings::RefreshLights()
{
    void (*refresh)(Object&) = GetRenderingModules().refreshLightHaloAndFlare;
    if (refresh == nullptr)
        return;
    // IDs are gathered first and each is resolved again just before use, so a light that no longer
    // exists by its turn is skipped.
    std::vector<int> lights;
    FindAllObjectIdsOfClass(kClassID_Light, &lights, false);
    for (int instanceID : lights)
        if (Object* light = FindObjectById(instanceID))
            refresh(*light);
}

void RenderSettings::SetupAmbient() const
{
    const ColorRGBA color = ToActiveColorSpace(m_AmbientLight);
    // The device receives half the colour: without conversion, the default 0.2 grey arrives as
    // 0.1, and alpha is halved too.
    const float ambient[4] = {color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f};
    GetGfxDevice().SetAmbient(ambient);
}

float RenderSettings::CalcFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    // Squared exponential falloff, where 0 is no fog and values near 1 are full fog. Density 0.01
    // at distance 100 gives an exponent of -1 and a factor of about 0.63. The fog mode and the
    // linear start and end play no part.
    return 1.0f - std::exp(-(m_FogDensity * m_FogDensity * distance * distance));
}

// Tries the assigned cookie, then the cached built-in one, then the resource table. Holding an ID
// instead of a pointer means a texture that no longer resolves leads to a new lookup.
Texture2D* RenderSettings::GetDefaultSpotCookie()
{
    if (Texture2D* own = m_SpotCookie)
        return own;
    PPtr<Texture2D> cached;
    cached.SetInstanceID(s_DefaultSpotCookieID);
    if (Texture2D* builtin = cached)
        return builtin;
    Object* resource = GetBuiltinResourceTable().GetResource(kClassID_Texture2D, "Soft.psd");
    // A missing resource stores 0, so the next call searches again.
    s_DefaultSpotCookieID = resource != nullptr ? resource->GetInstanceID() : 0;
    cached.SetInstanceID(s_DefaultSpotCookieID);
    return cached;
}

Material* RenderSettings::GetSkyboxMaterial() const
{
    return m_SkyboxMaterial;
}

void RenderSettings::SetSkyboxMaterial(Material* material)
{
    m_SkyboxMaterial = material;
}

void RenderSettings::SetSpotCookie(Texture2D* cookie)
{
    m_SpotCookie = cookie;
}

// Stores the reference only; ApplyHaloTexture is what binds it for shaders.
void RenderSettings::SetHaloTexture(Texture2D* texture)
{
    m_HaloTexture = texture;
}

template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Fog, "m_Fog", 0x800);
    // Pads after the single bool so that the following fields start aligned. Calls here must keep
    // their order, since a transfer that reads by position depends on it.
    transfer.Align();
    TransferColorField(transfer, "m_FogColor", m_FogColor, 0x800);
    transfer.Transfer(m_FogMode, "m_FogMode", 0x800);
    transfer.Transfer(m_FogDensity, "m_FogDensity", 0x800);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", 0x800);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", 0x800);
    TransferColorField(transfer, "m_AmbientLight", m_AmbientLight, 0x800);
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", 0x800);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
}

IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

RenderSettings* GetRenderSettingsPtr()
{
    // Yields null when the manager slot is empty or holds another type, so callers need to check.
    return dynamic_cast<RenderSettings*>(GetManagerByIndex(ManagerContext::kRenderSettings));
}

// The argument must be 0 to 3, as it indexes both arrays directly.
int GetLightmapKeyword(int which)
{
    static const char* const kNames[4] = {"LIGHTMAP_OFF", "LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_ON"};
    if (s_LightmapKeywords[which] < 0)
        s_LightmapKeywords[which] = ShaderKeywordMap::Create(kNames[which]);
    return s_LightmapKeywords[which];
}

// Returns whether a lightmap was bound. Each on/off keyword pair is switched together so that
// exactly one of the two is enabled, whatever the previous draw left behind.
bool SetupLightmapState(const LightmapStateSource& settings, int lightmapIndex, const Vector4f& tilingOffset, bool setMatrix)
{
    // The range and null tests come before the array read. With three lightmaps, index 3 is
    // rejected, and so is an entry whose first texture ID is 0.
    const bool usable = lightmapIndex >= 0 && lightmapIndex < settings.lightmapCount && settings.lightmaps != nullptr &&
                        settings.lightmaps[lightmapIndex].first.m_ID != 0;
    if (!usable)
    {
        GlobalKeywordSet.Enable(GetLightmapKeyword(kLightmapOff));
        GlobalKeywordSet.Enable(GetLightmapKeyword(kDirLightmapOff));
        GlobalKeywordSet.Disable(GetLightmapKeyword(kLightmapOn));
        GlobalKeywordSet.Disable(GetLightmapKeyword(kDirLightmapOn));
        // Textures, tiling and matrix keep their earlier values here; only the keywords change.
        return false;
    }
    GlobalKeywordSet.Enable(GetLightmapKeyword(kLightmapOn));
    GlobalKeywordSet.Disable(GetLightmapKeyword(kLightmapOff));
    const bool directional = settings.lightmapsMode == 2;
    GlobalKeywordSet.Enable(GetLightmapKeyword(directional ? kDirLightmapOn : kDirLightmapOff));
    GlobalKeywordSet.Disable(GetLightmapKeyword(directional ? kDirLightmapOff : kDirLightmapOn));

    const LightmapTextureIDs& lightmap = settings.lightmaps[lightmapIndex];
    TextureID second = lightmap.second;
    TextureID third = lightmap.third;
    // Missing second or third textures are replaced with black, so no texture from an earlier draw
    // stays bound in those slots.
    if (second.m_ID == 0 || third.m_ID == 0)
    {
        Texture* black = GetBuiltinRenderingTexture(kBuiltinBlackTexture);
        const TextureID blackID = black != nullptr ? black->GetTextureID() : GetBlackTextureId();
        if (second.m_ID == 0)
            second = blackID;
        if (third.m_ID == 0)
            third = blackID;
    }
    static int s_Lightmap = -2, s_LightmapInd = -2, s_LightmapThird = -2, s_LightmapST = -2, s_LightmapMatrix = -2;
    SetBuiltinTexture("kyrel_Lightmap", lightmap.first, s_Lightmap);
    SetBuiltinTexture("kyrel_LightmapInd", second, s_LightmapInd);
    SetBuiltinTexture("kyrel_LightmapThird", third, s_LightmapThird);
    SetBuiltinVector("kyrel_LightmapST", tilingOffset, s_LightmapST);
    if (setMatrix && IsGfxDevice())
    {
        if (FindCached(&FindBuiltinMatrixParam, "kyrel_LightmapMatrix", s_LightmapMatrix))
        {
            Matrix4x4f matrix;
            matrix.SetIdentity();
            // Scale goes on the diagonal and offset in the last column, giving u * x + z and v * y
            // + w. With x = 0.5 and z = 0.25, u = 1 maps to 0.75.
            matrix.Get(0, 0) = tilingOffset.x;
            matrix.Get(1, 1) = tilingOffset.y;
            matrix.Get(0, 3) = tilingOffset.z;
            matrix.Get(1, 3) = tilingOffset.w;
            GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(s_LightmapMatrix, matrix);
        }
    }
    return true;
}

void SetDeviceWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    GetGfxDevice().SetWorldMatrixAndType(matrix, transformType);
}

// Soft vegetation is bit 0, the only option bit ever set here.
uint8_t GetQualityPassOptions()
{
    return GetRenderingQualityValues().softVegetation ? 1 : 0;
}

bool PassOptionsSatisfied(uint32_t requiredOptions)
{
    // True when no required bit is missing from the quality options. A requirement of 1 fails with
    // soft vegetation off (1 & ~0 = 1) and passes with it on, while 0 always passes.
    return (requiredOptions & ~uint32_t(GetQualityPassOptions())) == 0;
}
