/*
 * Draws one camera from finished CullResults and, in RenderWithShader, runs the whole sequence of
 * cull, render and state restore on request. Render makes the depth textures, lets SetupRender
 * bind the target and set viewport, matrices and shader values, has DoRender draw the queues, and
 * ends with image effects and the GUI layer. m_CurrentTargetTexture tells these steps where
 * drawing goes, and m_IsRendering bars a nested render of the same camera. The depth and render
 * loop textures taken on the way are held until the end of Render, which gives them back.
 */
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/PrePassRenderLoop.h"
#include "Runtime/Rendering/RenderQueues.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// -1 means not looked up yet, -2 that the lookup failed and is not repeated, and 0 or more is the
// parameter's index.
int s_ColorSpaceGreyParam = -1;

// Bit 1 is color, the one bit ClearTarget keeps for a color-only clear. The depth mode's 6 leaves
// it out, so the image already drawn stays. An unknown mode clears as much as a solid color does.
int ClearMaskForFlags(int clearFlags)
{
    switch (clearFlags)
    {
    case kCameraClearSkybox:
    case kCameraClearSolidColor:
        return 7;
    case kCameraClearDepth:
        return 6;
    case kCameraClearNothing:
        return 0;
    default:
        return 7;
    }
}

// Follows the sRGB curve below 1: 0.5 becomes (0.555 / 1.055) ^ 2.4, about 0.214. Brighter
// channels take a plain power, which joins the curve without a step because both give 1 at 1.
float GammaToLinearChannel(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    return std::pow(c, 2.4f);
}

// Keeps the reciprocal passed to shaders between 5 and 200: a delta of 0 becomes 0.005 and yields
// 200 instead of a division by zero.
float ClampDelta(float value)
{
    return std::min(std::max(value, 0.005f), 0.2f);
}

// What RenderWithShader puts back afterwards.
struct SavedRenderState
{
    int viewport[4];
    int32_t cameraID;
    // By instance ID: the render may destroy the texture.
    PPtr<RenderTexture> activeTexture;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
};
} // namespace

bool Camera::NeedsIntermediateTarget() const
{
    return CalculateRenderingPath() == kRenderPathPrePass || m_RenderLoop->imageFilters.HasFilters();
}

void Camera::AddImageFilter(const ImageFilter& filter)
{
    m_RenderLoop->imageFilters.AddImageFilter(filter);
}

void Camera::RemoveImageFilter(Behaviour* behaviour, ImageFilterFunction function)
{
    m_RenderLoop->imageFilters.RemoveImageFilter(behaviour, function);
}

void Camera::Render(CullResults& results, uint32_t flags)
{
    // Results that no cull has filled draw nothing.
    if (!IsValidToRender() || !results.culled)
        return;
    // A script reached from "OnPreRender" could ask for this camera again. The nested call would
    // release the temporary textures and empty the intermediate renderers that the outer one still
    // uses.
    if (m_IsRendering)
    {
        WarningStringObject("Attempting to render from a camera that is currently rendering. Create a copy of the camera "
                            "(Camear.CopyFrom) if you wish to do this.",
                            GetInstanceID());
        return;
    }
    m_IsRendering = true;
    const Vector3f position = GetPosition();
    m_Velocity = (position - m_LastPosition) * GetRenderingTimeValues().inverseDeltaTime;
    m_LastPosition = position;
    CameraManager* manager = GetCameraManagerPtr();
    if (manager != nullptr)
        manager->SetCurrentCamera(this);

    // Depth textures come first because drawing them binds their own targets and runs SetupRender;
    // the call after it then sets up the camera's real target.
    UpdateDepthTextures(results);
    SetupRender(flags | kRenderFlagPrepareImageFilters);
    DoRender(results, nullptr, flags);

    const RenderingModules& modules = GetRenderingModules();
    // Scripts may have disabled the camera during DoRender, and a normal render then skips flares,
    // callbacks and image effects. An explicit render does not depend on the enabled state.
    if ((flags & kRenderFlagExplicit) != 0 || GetEnabled())
    {
        if (results.replacementShader == nullptr)
        {
            if (modules.renderFlares != nullptr)
                modules.renderFlares(*this);
            if (manager != nullptr)
                manager->InvokeOnRenderObjectCallbacks();
        }
        ApplyCameraImageEffects(*m_RenderLoop, GetTargetTexture(), false);
    }
    // SetupRender may have pointed this at the first image filter target, so it is set back to the
    // camera's own target before the temporary textures are released.
    m_CurrentTargetTexture = GetTargetTexture();
    m_IsRendering = false;

    const bool replacement = (flags & kRenderFlagReplacementShader) != 0;
    // A replacement shader pass draws no GUI. Otherwise an explicit render draws it even for a
    // disabled camera, and a normal one only while the camera is still enabled.
    const bool guiAllowed = (flags & kRenderFlagExplicit) != 0 ? !replacement : (GetEnabled() && !replacement);
    if (guiAllowed && modules.renderGUILayer != nullptr)
        modules.renderGUILayer(*this);

    // Intermediate renderers last for one render unless the caller passes the keep flag.
    if ((flags & kRenderFlagKeepIntermediateRenderers) == 0)
        m_IntermediateRenderers->Truncate(0);
    m_RenderLoop->ReleaseTemporaryTextures();
    CleanupDepthTextures();
}

// A custom function takes the place of the render queues but still runs between the two script
// messages. A replacement shader pass sends neither message.
void Camera::DoRender(CullResults& results, CustomRenderFunction custom, uint32_t flags)
{
    if (!IsValidToRender())
        return;
    const bool replacement = (flags & kRenderFlagReplacementShader) != 0;
    if (!replacement)
        SendMessage(kOnPreRender, MessagePayload::None());
    if (custom != nullptr)
        custom(*this, *m_RenderLoop, results);
    else
        RenderCameraQueues(*m_RenderLoop, results.sceneCullParameters.renderingPath, results);
    if (!replacement)
        SendMessage(kOnPostRender, MessagePayload::None());
    if (IsGfxDevice())
        GetGfxDevice().SetNormalizationBackface(0, false);
    Shader::DeleteAllParsedShaders();
}

// Binds the texture SetupRender chose or, when there is none, the camera's own set of surfaces,
// whose first texture then becomes the current one. The returned color surface lets SetupRender
// tell whether it is drawing to the back buffer.
RenderSurfaceHandle Camera::SetActiveTargetSurfaces()
{
    if (m_CurrentTargetTexture != nullptr)
    {
        RenderTexture::SetActive(m_CurrentTargetTexture, 0, m_CurrentTargetTexture->GetDimension() == kTexDimensionCube ? m_TargetCubeFace : -1, 0);
        return m_CurrentTargetTexture->GetColorSurface();
    }
    RenderTexture::SetActiveSurfaces(m_TargetColorSurfaceCount, m_TargetColorSurfaces, m_TargetDepthSurface, m_TargetTextures, 0, -1, 0);
    m_CurrentTargetTexture = m_TargetTextures[0];
    return m_TargetColorSurfaces[0];
}

// Without kRenderFlagSetRenderTarget the bound surfaces and the viewport stay as they are, but
// m_CurrentTargetTexture, the current pixel rectangle, the matrices and the shader values are
// still replaced.
void Camera::SetupRender(uint32_t flags)
{
    GfxDevice& device = GetGfxDevice();
    m_UsesHDR = GetUsesHDR();

    m_CurrentTargetTexture = nullptr;
    RenderTexture* target = GetTargetTexture();
    const RendererCapabilities& caps = GetGraphicsCaps();
    const bool multisampled = GetRenderingQualityValues().antiAliasing > 1 && caps.hasMultiSampleRenderTextures;
    const bool clearKeepsImage = m_ClearFlags != kCameraClearSkybox && m_ClearFlags != kCameraClearSolidColor;
    const bool backBuffer = m_TargetColorSurfaces[0] != nullptr && m_TargetColorSurfaces[0]->backBuffer;
    const bool direct = !NeedsIntermediateTarget() && target == nullptr && backBuffer && (multisampled || clearKeepsImage);
    // A camera that does not draw straight into the back buffer draws into its target
    // texture, or into the first target of its image filters when it has any.
    if (!direct)
        m_CurrentTargetTexture = target;
    ImageFilters& filters = m_RenderLoop->imageFilters;
    if ((flags & kRenderFlagPrepareImageFilters) != 0 && filters.HasFilters())
    {
        filters.Prepare(false, m_UsesHDR, multisampled ? GetRenderingQualityValues().antiAliasing : 1);
        if (filters.GetFirstTarget() != nullptr)
            m_CurrentTargetTexture = filters.GetFirstTarget();
    }

    const PixelRect rounded = RectToPixelRect(GetPixelRect(false));
    if (CameraManager* manager = GetCameraManagerPtr())
        manager->SetCurrentPixelRect(rounded);
    if ((flags & kRenderFlagSetRenderTarget) != 0)
    {
        RenderTexture::EnsureCreated(m_CurrentTargetTexture);
        RenderSurfaceHandle color = SetActiveTargetSurfaces();
        if (m_TargetDisplay == 0)
        {
            // The camera's rounded pixel rectangle applies to the back buffer; a render texture
            // takes GetRenderRectangle instead.
            PixelRect viewport = color != nullptr && color->backBuffer ? rounded : RectToPixelRect(GetRenderRectangle());
            FlipScreenRectY(device, viewport);
            device.SetViewport(viewport.x, viewport.y, viewport.width, viewport.height);
        }
    }
    device.SetProjectionMatrix(GetProjectionMatrix());
    device.SetViewMatrix(GetWorldToCameraMatrix());
    SetCameraShaderProps();
}

void Camera::SetCameraShaderProps()
{
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    const Vector3f position = GetPosition();
    params.SetVectorParam(kShaderVecWorldSpaceCameraPos, Vector4f(position.x, position.y, position.z, 0.0f));

    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform != nullptr)
    {
        params.SetMatrixParam(kShaderMatWorldToCamera, transform->GetWorldToLocalMatrixNoScale());
        params.SetMatrixParam(kShaderMatCameraToWorld, transform->GetLocalToWorldMatrixNoScale());
    }
    SetCameraClipPlanes(device);

    const RenderingTimeValues time = GetRenderingTimeValues();
    const float t = time.time;
    // At a time of 20 this gives (1, 20, 40, 60).
    params.SetVectorParam(kShaderVecTime, Vector4f(t / 20.0f, t, t * 2.0f, t * 3.0f));
    params.SetVectorParam(kShaderVecSinTime, Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t)));
    params.SetVectorParam(kShaderVecCosTime, Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t)));
    const float pi = 3.1415927f;
    // Wrapping at pi keeps the values small however long the program runs: at a time of 4 the
    // first is about 0.858.
    params.SetVectorParam(kShaderVecPiTime, Vector4f(std::fmod(t, pi), std::fmod(2.0f * t, pi), std::fmod(3.0f * t, pi), std::fmod(4.0f * t, pi)));
    const float dt = ClampDelta(time.deltaTime);
    const float sdt = ClampDelta(time.smoothDeltaTime);
    params.SetVectorParam(kShaderVecDeltaTime, Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt));

    const float n = GetProjectionNear();
    const float f = GetProjectionFar();
    params.SetVectorParam(kShaderVecProjectionParams, Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, n, f, 1.0f / f));
    const Rectf pixel = GetPixelRect(true);
    params.SetVectorParam(kShaderVecScreenParams, Vector4f(pixel.width, pixel.height, 1.0f + 1.0f / pixel.width, 1.0f + 1.0f / pixel.height));
    // With near 1 and far 100 the vector is (-99, 100, -0.99, 1). For a depth d from 0 to 1, 1 /
    // (x * d + y) is the distance as a fraction of far, from 0.01 to 1, and 1 / (z * d + w) is the
    // distance itself, from 1 to 100. Doubles limit the rounding error when far is much larger
    // than near.
    const double ratio = double(f) / double(n);
    params.SetVectorParam(kShaderVecZBufferParams,
                          Vector4f(float(1.0 - ratio), float(ratio), float((1.0 - ratio) / f), float(ratio / f)));

    if (s_ColorSpaceGreyParam == -1 && !FindBuiltinVectorParam("kyrel_ColorSpaceGrey", s_ColorSpaceGreyParam))
        s_ColorSpaceGreyParam = -2;
    if (s_ColorSpaceGreyParam >= 0)
    {
        // 0.52606636 is (0.5 + 0.055) / 1.055, so the linear case is a gamma grey of 0.5 after
        // conversion, about 0.214.
        const float grey = GetProjectColorSpace() == 1 ? std::pow(0.52606636f, 2.4f) : 0.5f;
        params.SetVectorParam(s_ColorSpaceGreyParam, Vector4f(grey, grey, grey, 0.5f));
    }
}

void Camera::ClearTarget(bool colorOnly)
{
    int mask = ClearMaskForFlags(int(m_ClearFlags));
    // Reduces the full mask 7 to 1 and the depth mode's 6 to 0, in which case the method returns
    // without clearing.
    if (colorOnly)
        mask &= 1;
    if (mask == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    ColorRGBA color = m_BackGroundColor;
    // In linear color space the background color has to be converted before the clear; alpha is
    // not a color and stays as it is.
    if (GetProjectColorSpace() == 1)
    {
        color.r = GammaToLinearChannel(color.r);
        color.g = GammaToLinearChannel(color.g);
        color.b = GammaToLinearChannel(color.b);
    }
    // The scissor confines the clear to the camera's rectangle, so the rest of a shared target
    // keeps its image. It is switched off afterwards, or later draws would be cut to it.
    PixelRect scissor = RectToPixelRect(GetRenderRectangle());
    FlipScreenRectY(device, scissor);
    device.SetScissorRect(scissor.x, scissor.y, scissor.width, scissor.height);
    const float values[4] = {color.r, color.g, color.b, color.a};
    ClearRenderTarget(uint32_t(mask), values, 1.0f, 0);
    device.DisableScissor();
}

namespace
{
int s_SoftParticlesKeyword = -1;
const int kDepthRenderTextureFormat = 1; // Depth
const int kDepthBufferFormat = 2;        // 24-bit

int SoftParticlesKeyword()
{
    if (s_SoftParticlesKeyword < 0)
        s_SoftParticlesKeyword = ShaderKeywordMap::Create("SOFTPARTICLES_ON");
    return s_SoftParticlesKeyword;
}

// Renders every visible node with the replacement shader into a temporary texture of the
// camera's pixel size, kept in the slot and bound to the global property.
void RenderDepthTexture(Camera& camera, CullResults& results, RenderTexture*& slot, int colorFormat, const char* shaderName,
                        const ColorRGBA& clearColor, const char* propertyName)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(EngineString(shaderName)) : nullptr;
    // Without a usable shader or a pool, the slot and the global property keep what they had.
    if (shader == nullptr || !shader->IsSupported())
        return;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return;
    // A texture still held from an earlier call goes back to the pool first, or overwriting the
    // slot would lose it.
    if (slot != nullptr)
    {
        pool->ReleaseTempBuffer(slot);
        slot = nullptr;
    }
    const Rectf pixels = camera.GetPixelRect(false);
    slot = pool->GetTempBuffer(int(pixels.width), int(pixels.height), kDepthBufferFormat, colorFormat, 0, 0, 1);
    if (slot == nullptr)
        return;
    slot->SetFilterMode(0);
    RenderTexture::SetActive(slot, 0, -1, 0);
    const float color[4] = {clearColor.r, clearColor.g, clearColor.b, clearColor.a};
    ClearRenderTarget(7, color, 1.0f, 0);
    // Flags of 0 leave the temporary texture bound while the camera's matrices and shader values
    // are set for the draw.
    camera.SetupRender(0);
    RenderNodesWithReplacementShader(camera, results.visibleNodes, *shader, "RenderType");
    GetGfxDevice().SetNormalizationBackface(0, false);
    FastPropertyName name;
    Tintforge::GetGlobalPropertySheet().SetTexture(name.Init(propertyName), slot);
}
} // namespace

void Camera::UpdateDepthTextures(CullResults& results)
{
    const int keyword = SoftParticlesKeyword();
    // The keyword is global, so what the previous camera left is cleared first. It is enabled
    // again only with soft particles on and depth coming from the pre-pass or from the texture
    // rendered below.
    GlobalKeywordSet.Disable(keyword);
    const bool soft = GetRenderingQualityValues().softParticles;
    const bool prePass = CalculateRenderingPath() == kRenderPathPrePass;
    if (soft && prePass)
        GlobalKeywordSet.Enable(keyword);

    // Bit 1 asks for depth and bit 2 for depth with normals; working on a copy leaves the camera's
    // setting alone. In the pre-pass path a mode of 3 becomes 0 where the pre-pass supplies the
    // depth texture, and 1 where it does not.
    uint32_t mode = m_DepthTextureMode;
    const RendererCapabilities& caps = GetGraphicsCaps();
    if (prePass)
    {
        // Where the pre-pass supplies the depth texture it is not rendered here; the pre-pass
        // always supplies depth and normals itself.
        if (PrePassSuppliesDepthTexture())
            mode &= ~1u;
        else
            mode |= 1u;
        mode &= ~2u;
    }
    // Outside the pre-pass these checks must come before the keyword is enabled, or particles
    // would expect a depth texture that is not rendered.
    if (mode == 0 || caps.shaderCaps < 20 || !RenderTexture::IsEnabled() || !caps.supportsRenderTextureFormat[kDepthRenderTextureFormat])
        return;
    if ((mode & 1u) != 0 && soft)
        GlobalKeywordSet.Enable(keyword);
    if (!IsValidToRender())
        return;
    if ((mode & 1u) != 0)
        RenderDepthTexture(*this, results, m_DepthTexture, kDepthRenderTextureFormat, "Hidden/Camera-DepthTexture", ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f),
                           "_CameraDepthTexture");
    if ((mode & 2u) != 0)
        RenderDepthTexture(*this, results, m_DepthNormalsTexture, 0, "Hidden/Camera-DepthNormalTexture", ColorRGBA(0.5f, 0.5f, 1.0f, 1.0f),
                           "_CameraDepthNormalsTexture");
    // On the OpenGL ES devices the current target is made active again at once; elsewhere the last
    // texture bound above stays active.
    const int kind = GetGfxDevice().GetRenderer();
    if (kind == kGfxRendererOpenGLES20 || kind == kGfxRendererOpenGLES30)
        RenderTexture::SetActive(m_CurrentTargetTexture, 0, -1, 0);
}

// The pointers are cleared even without a pool, so the next UpdateDepthTextures starts with empty
// slots. Render calls this last, which keeps the textures available to the queues, the image
// effects and the GUI layer.
void Camera::CleanupDepthTextures()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool != nullptr)
    {
        if (m_DepthTexture != nullptr)
            pool->ReleaseTempBuffer(m_DepthTexture);
        if (m_DepthNormalsTexture != nullptr)
            pool->ReleaseTempBuffer(m_DepthNormalsTexture);
    }
    m_DepthTexture = nullptr;
    m_DepthNormalsTexture = nullptr;
}

void Camera::RenderWithShader(uint32_t flags, Shader* shader, const char* tag)
{
    // Pending renderers must be in the scene before CustomCull, or this render would miss them.
    SyncParticlesAndUpdateRenderers();
    const RenderingModules& modules = GetRenderingModules();
    if (modules.canvasRenderHooks != nullptr)
        modules.canvasRenderHooks();
    if (modules.canvasPrepareCamera != nullptr)
        modules.canvasPrepareCamera(*this);

    GfxDevice& device = GetGfxDevice();
    CameraManager* manager = GetCameraManagerPtr();
    // With the flag set, the saved state is neither filled nor read.
    const bool restore = (flags & kRenderFlagDontRestoreRenderState) == 0;
    SavedRenderState saved;
    if (restore)
    {
        device.GetViewport(saved.viewport);
        saved.cameraID = manager != nullptr ? manager->GetCurrentCameraID() : 0;
        saved.activeTexture = GetActiveRenderTexture();
        saved.world = device.GetWorldMatrix();
        saved.view = device.GetViewMatrix();
        saved.projection = device.GetProjectionMatrix();
    }
    if (manager != nullptr)
        manager->SetCurrentCamera(this);
    // An implicit aspect is worked out again before the cull, which depends on the projection.
    if (m_ImplicitAspect)
        ResetAspect();

    CullResults results;
    CustomCull(shader, tag, results);
    bool beganFrame = false;
    // The request may arrive inside a frame that is already running, so only a frame begun here is
    // ended here.
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        beganFrame = true;
        if (!device.IsValidState())
        {
            device.EndFrame();
            return;
        }
    }
    // The explicit flag lets a disabled camera render in full. Passing a shader also adds the
    // replacement flag, which holds back the script messages and the GUI layer.
    Render(results, shader != nullptr ? (flags | kRenderFlagReplacementShader | kRenderFlagExplicit) : (flags | kRenderFlagExplicit));
    if (restore)
    {
        // The camera is looked up by ID because the render may have destroyed it; null then leaves
        // no current camera.
        Camera* previous = static_cast<Camera*>(PPtr<Camera>().Resolve(saved.cameraID));
        if (manager != nullptr)
            manager->SetCurrentCamera(previous);
        // Brings back the previous camera's shader values and pixel rectangle. It also overwrites
        // the view and projection matrices, so the saved ones, which may differ from that camera's
        // own, have to be set after it.
        if (previous != nullptr)
            previous->SetupRender(0);
        // A texture destroyed during the render leaves the back buffer active.
        RenderTexture::SetActive(saved.activeTexture.Get(), 0, -1, 0);
        device.SetViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
        device.SetProjectionMatrix(saved.projection);
        device.SetViewMatrix(saved.view);
        device.SetWorldMatrix(saved.world);
        // Comes after the matrices, the same order SetupRender uses.
        SetCameraClipPlanes(device);
    }
    if (beganFrame)
        device.EndFrame();
}
