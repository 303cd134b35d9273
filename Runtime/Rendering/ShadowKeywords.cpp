/*
 * Picks the global shader keywords that match a light's shadows, answers whether the device and
 * quality settings allow shadows and soft shadows, uploads the split constants and blurs the
 * screen-space shadow map. Keyword ids and one property name live in file-level state that is
 * filled on first use, so the keyword functions pass through the same lazy setup before they touch
 * it. Device traits sit in one shared mutable object, which the keyword choice and the soft shadow
 * test read afresh on each call.
 */
#include "Runtime/Rendering/ShadowKeywords.h"
#include <algorithm>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
enum ShadowKeyword
{
    // Order matters: the names array below is indexed by these values, and SetNoShadowKeywords
    // clears everything from kShadowsDepth up to the count, so kShadowsOff has to stay first.
    kShadowsOff,
    kShadowsDepth,
    kShadowsScreen,
    kShadowsCube,
    kShadowsSoft,
    kShadowsSplitSpheres,
    kShadowsNative,
    kShadowKeywordCount
};

const char* const kShadowKeywordNames[kShadowKeywordCount] = {"SHADOWS_OFF",  "SHADOWS_DEPTH",         "SHADOWS_SCREEN", "SHADOWS_CUBE",
                                                              "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE"};

// Indexed by ShadowKeyword; the entries mean nothing until EnsureKeywords has run.
int s_Keywords[kShadowKeywordCount];
bool s_KeywordsReady = false;
int s_ProjectionParamsName = -1;

void EnsureKeywords()
{
    if (s_KeywordsReady)
        return;
    for (int i = 0; i < kShadowKeywordCount; i++)
        s_Keywords[i] = ShaderKeywordMap::Create(kShadowKeywordNames[i]);
    s_ProjectionParamsName = FastPropertyName().Init("_ShadowProjectionParams");
    s_KeywordsReady = true;
}

void Switch(ShadowKeyword keyword, bool on)
{
    if (on)
        GlobalKeywordSet.Enable(s_Keywords[keyword]);
    else
        GlobalKeywordSet.Disable(s_Keywords[keyword]);
}

const float kBlurOffsets[8][2] = {{-0.957152f, -0.387798f}, {-0.799006f, 0.953368f},  {0.940856f, 0.726248f},  {0.59923f, -0.8810998f},
                                  {-0.288248f, -0.8555254f}, {0.038728f, 0.890072f}, {0.9541f, -0.130284f}, {-0.455428f, 0.317178f}};

Material* s_BlurMaterial = nullptr;
Material* s_BlurRotatedMaterial = nullptr;

// The material is cached through the reference. A failed shader lookup leaves it null, so the next
// call tries again.
Material* FindBlurMaterial(Material*& material, const char* shaderName)
{
    if (material != nullptr)
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(EngineString(shaderName)) : nullptr;
    if (shader != nullptr)
        material = Material::CreateMaterial(*shader, 13);
    return material;
}
} // namespace

// Callers get a reference to the one instance, so a trait changed through it takes effect at the
// next keyword choice or soft shadow test.
ShadowDeviceTraits& GetShadowDeviceTraits()
{
    static ShadowDeviceTraits s_Traits;
    return s_Traits;
}

void InitializeShadowKeywords()
{
    // Dropping the flag forces the ids to be created again even if an earlier call had already set
    // them up.
    s_KeywordsReady = false;
    EnsureKeywords();
}

int GetShadowProjectionParamsName()
{
    EnsureKeywords();
    return s_ProjectionParamsName;
}

void SetNoShadowKeywords()
{
    EnsureKeywords();
    Switch(kShadowsOff, true);
    for (int k = kShadowsDepth; k < kShadowKeywordCount; k++)
        Switch(ShadowKeyword(k), false);
}

// Exactly one of the screen, depth and cube keywords ends up on. Screen space wins over the light
// type; otherwise type 2 takes the cube and every other type the depth map.
void SetShadowKeywords(int lightType, int shadowType, bool screenSpace, bool softAllowed)
{
    EnsureKeywords();
    const RendererCapabilities& caps = GetGraphicsCaps();
    const ShadowDeviceTraits& traits = GetShadowDeviceTraits();
    Switch(kShadowsOff, false);
    // Cleared up front because the cube branch never sets it: a type 2 light following one with
    // native shadow maps would otherwise keep the keyword on.
    Switch(kShadowsNative, false);
    Switch(kShadowsSoft, shadowType == 2 && softAllowed);
    Switch(kShadowsSplitSpheres, lightType == 1 && shadowType != 0 && GetRenderingQualityValues().shadowProjection == 1);
    if (screenSpace)
    {
        Switch(kShadowsScreen, true);
        Switch(kShadowsDepth, false);
        Switch(kShadowsCube, false);
        Switch(kShadowsNative, caps.hasNativeShadowMap && !traits.screenSpaceShadowCollection);
    }
    else if (lightType == 2)
    {
        Switch(kShadowsCube, true);
        Switch(kShadowsDepth, false);
        Switch(kShadowsScreen, false);
    }
    else
    {
        Switch(kShadowsDepth, true);
        Switch(kShadowsScreen, false);
        Switch(kShadowsCube, false);
        // Type 0 lights must also pass the device trait; other types reaching this branch need
        // only the capability.
        Switch(kShadowsNative, caps.hasNativeShadowMap && (lightType != 0 || !traits.nativeShadowMapsUnusableForSpotLights));
    }
}

bool CheckPlatformSupportsShadows()
{
    const RendererCapabilities& caps = GetGraphicsCaps();
    return caps.shaderCaps >= 20 && caps.hasRenderToTexture && caps.hasRenderToCubemap && caps.supportsRenderTextureFormat[kRTFormatDepth] &&
           caps.npotRenderTextures != kNPOTNone;
}

bool IsSoftShadowsEnabled()
{
    // The device limits are tested before the quality values, so no quality setting can turn soft
    // shadows on where the device rules them out.
    if (GetShadowDeviceTraits().softShadowsUnsupported)
        return false;
    if (IsGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererOpenGLES20)
        return false;
    const RenderingQualityValues quality = GetRenderingQualityValues();
    return quality.shadows >= 2 && quality.shadowDistance > 0.0f;
}

// Five distances bound four splits: split i runs from entry i to entry i + 1. Distances 0, 10, 20,
// 40, 80 give near (0, 10, 20, 40) and far (10, 20, 40, 80). The first matrix is not uploaded
// here.
void SetShadowSplitConstants(const Matrix4x4f worldToShadow[4], const float splitDistances[5], const Vector4f splitSpheres[4])
{
    SetBuiltinMatrixByName("_World2Shadow1", worldToShadow[1]);
    SetBuiltinMatrixByName("_World2Shadow2", worldToShadow[2]);
    SetBuiltinMatrixByName("_World2Shadow3", worldToShadow[3]);
    SetBuiltinVectorByName("_LightSplitsNear", Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
    SetBuiltinVectorByName("_LightSplitsFar", Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
    static const char* const kSpheres[4] = {"kyrel_ShadowSplitSpheres0", "kyrel_ShadowSplitSpheres1", "kyrel_ShadowSplitSpheres2",
                                            "kyrel_ShadowSplitSpheres3"};
    for (int i = 0; i < 4; i++)
        SetBuiltinVectorByName(kSpheres[i], splitSpheres[i]);
    // Each sphere's w is copied as it stands; nothing is squared here, so the caller has to supply
    // the final value.
    SetBuiltinVectorByName("kyrel_ShadowSplitSqRadii", Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
}

// Window area relative to 640 by 480, held between 1 and 2: 800 by 600 gives 1.25 * 1.25 = 1.5625,
// 1920 by 1080 gives 6.75 and is cut to 2.
float GetShadowBlurScreenFactor(float screenWidth, float screenHeight)
{
    return std::clamp((screenWidth / 640.0f) * (screenHeight / 480.0f), 1.0f, 2.0f);
}

// Callers must go on with the returned texture. If it differs from the input, the input has
// already gone back to the pool; if it is the same, no blur target was obtained and the input is
// still held.
RenderTexture* BlurScreenShadowMap(RenderTexture* screenShadowMap, float projectionFar, float softness, float softnessFade)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    Camera* camera = GetCameraManager().GetCurrentCamera();
    if (screenShadowMap == nullptr || pool == nullptr || camera == nullptr || !IsGfxDevice())
        return screenShadowMap;
    GfxDevice& device = GetGfxDevice();
    static FastPropertyName s_BlurParams, s_MainTex, s_Offsets[8];
    // One name's validity stands for all ten, as they are initialized together.
    if (!s_BlurParams.IsValid())
    {
        s_BlurParams.Init("kyrel_ShadowBlurParams");
        s_MainTex.Init("_MainTex");
        for (int i = 0; i < 8; i++)
            s_Offsets[i].Init(("_BlurOffsets" + std::to_string(i)).c_str());
    }
    // Divides by projectionFar, which must not be zero.
    Tintforge::GetGlobalPropertySheet().SetVector(s_BlurParams.index, Vector4f(0.2f / projectionFar, 4.0f * softnessFade / projectionFar, 0.0f, 0.0f));
    screenShadowMap->SetFilterMode(kTexFilterNearest);

    const Rectf rect = camera->GetPixelRect(false);
    RenderTexture* blurred = pool->GetTempBuffer(int(rect.width), int(rect.height), kDepthFormatNone, kRTFormatARGB32, 0, 0, 1);
    if (blurred == nullptr)
        return screenShadowMap;
    RenderTexture::SetActive(blurred, 0, -1, 0);
    // Wireframe would reduce the full quad to its outline, so it is off for the draw and put back
    // before returning.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);

    const Rectf& window = GetCameraManager().GetWindowRect();
    softness *= GetShadowBlurScreenFactor(window.width, window.height);
    Material* plain = FindBlurMaterial(s_BlurMaterial, "Hidden/Shadow-ScreenBlur");
    Material* rotated = FindBlurMaterial(s_BlurRotatedMaterial, "Hidden/Shadow-ScreenBlurRotated");
    Material* material = plain;
    // The rotated variant is preferred when its shader is supported, with a smaller radius:
    // softness 2 in an 800 by 600 window becomes 3.125, then 2.5.
    if (rotated != nullptr && rotated->GetShader() != nullptr && rotated->GetShader()->IsSupported())
    {
        material = rotated;
        softness *= 0.8f;
    }

    if (material != nullptr)
    {
        DeviceMatrixScope matrices(device);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        device.Clear(kGfxClearColor, white, 1.0f, 0);
        LoadOrthoProjection(false, device, -1.0f, 100.0f);
        const float tx = screenShadowMap->GetTexelSizeX(), ty = screenShadowMap->GetTexelSizeY();
        // Texel size turns the offsets into texture coordinates, so the blur radius is counted in
        // source texels. They are set before SetPass so that the pass picks them up.
        for (int i = 0; i < 8; i++)
            material->SetColor(s_Offsets[i].index, ColorRGBA(tx * softness * kBlurOffsets[i][0], ty * softness * kBlurOffsets[i][1], 0.0f, 0.0f));
        material->SetTexture(s_MainTex.index, screenShadowMap);
        if (material->SetPass(0) != nullptr)
        {
            device.ImmediateBegin(kPrimitiveQuads);
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            // Each corner serves as both position and texture coordinate, so the quad shows the
            // whole source once.
            for (const auto& c : corners)
            {
                device.ImmediateTexCoordAll(c[0], c[1], 0.0f);
                device.ImmediateVertex(c[0], c[1], 0.0f);
            }
            device.ImmediateEnd();
        }
    }
    // Released only after the draw, which still samples it.
    pool->ReleaseTempBuffer(screenShadowMap);
    device.SetWireframe(wireframe);
    return blurred;
}
