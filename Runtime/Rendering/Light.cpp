/*
 * Holds a light's settings and the values derived from them, and passes the results to the light
 * manager, the halo and flare modules and the graphics device. Setters that affect shading store a
 * value, drop the cached vertex light and call UpdateCachedValues, which picks the texture and
 * keyword, computes colour and cone terms, and pushes halo and flare. Transform messages refresh
 * the cached position and matrix in the same way while the light is registered. At draw time
 * SetupPixelLight writes shader parameters from these cached values, while SetupVertexLight fills
 * a device light slot from a description built on first need.
 */
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/Flare.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(Light, &Light::InitializeClass, nullptr, &Light::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(Light)

namespace lightDetail
{
// The five light keywords are the first built-in shader keywords, in keyword-mode order.
const int kLightKeywordCount = 5;
const char* const kUnsupportedLightType = "Unsupported light type";

void HandleLightTransformChanged(Object* receiver, int, const MessagePayload&)
{
    static_cast<Light*>(receiver)->OnTransformChanged();
}

// Objects that are not lights are ignored. Halo and flare values include strengths read from
// RenderSettings, so they stay at the old strength until this setup runs again.
void RefreshLightHaloAndFlare(Object& object)
{
    if (Light* light = dynamic_cast<Light*>(&object))
    {
        light->SetupHalo();
        light->SetupFlare();
    }
}

template<class TransferFunction>
void TransferShadowSettings(TransferFunction& transfer, ShadowSettings& shadows)
{
    // A remapping transfer visits none of these fields. The other kinds see them in one fixed
    // order, and only the type tree adds the enclosing named field.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        if constexpr (TransferFunction::kIsTypeTreeBuilder)
            transfer.BeginField("m_Shadows", "ShadowSettings", &shadows, 0);
        transfer.Transfer(shadows.m_Type, "m_Type", 0x800);
        transfer.Transfer(shadows.m_Resolution, "m_Resolution");
        transfer.Transfer(shadows.m_Strength, "m_Strength");
        transfer.Transfer(shadows.m_Bias, "m_Bias");
        transfer.Transfer(shadows.m_Softness, "m_Softness");
        transfer.Transfer(shadows.m_SoftnessFade, "m_SoftnessFade");
        if constexpr (TransferFunction::kIsTypeTreeBuilder)
            transfer.EndField();
    }
}

template<class TransferFunction>
void TransferLightCullingMask(TransferFunction& transfer, uint32_t& bits)
{
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        // The type tree shows the mask as a BitField with one child, while the data itself is just
        // the 32-bit value.
        transfer.BeginField("m_CullingMask", "BitField", &bits, 0);
        transfer.Transfer(bits, "m_Bits");
        transfer.EndField();
    }
    else
        transfer.Transfer(bits, "m_Bits");
}

// -1 means not looked up yet and -2 means looked up and not found, so a missing parameter is
// searched for only once. Callers test for an index of at least 0.
int s_LightMatrixParam = -1;

int LightMatrixParamIndex()
{
    if (s_LightMatrixParam == -1 && !FindBuiltinMatrixParam("_LightMatrix0", s_LightMatrixParam))
        s_LightMatrixParam = -2;
    return s_LightMatrixParam;
}
} // namespace lightDetail

using namespace lightDetail;

// Falls from 1 at x = 0 to 0 at x = 1. With x as squared distance over squared range, 25 * x
// matches the quadratic term in BuildVertexLightDesc.
float CalculateLightAttenuation(float x)
{
    if (x >= 1.0f)
        return 0.0f;
    float value = 1.0f / (1.0f + 25.0f * x);
    // The plain curve would still be 1/26 at x = 1 and cut off visibly, so the last stretch is
    // faded linearly. At 0.64 the factor is 1 and the value 1/17; at 0.82 it is 0.5, giving about
    // 0.023.
    if (x >= 0.64f)
        value *= 1.0f - (x - 0.64f) / 0.36f;
    return value;
}

// The empty marks differ: 0 for the halo handle and -1 for the flare handle. The derived members
// hold stand-by values until UpdateCachedValues first runs.
Light::Light(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode),
      m_WorldPosition(0.0f, 0.0f, 0.0f),
      m_Color(1.0f, 1.0f, 1.0f, 1.0f),
      m_FinalColor(1.0f, 1.0f, 1.0f, 1.0f),
      m_CullingMask(0xFFFFFFFFu),
      m_Intensity(1.0f),
      m_Range(10.0f),
      m_SpotAngle(30.0f),
      m_CookieSize(10.0f),
      m_CotanHalfSpotAngle(0.0f),
      m_InvCosHalfSpotAngle(0.0f),
      m_RenderMode(kLightRenderAuto),
      m_Lightmapping(1),
      m_Type(kLightKindPoint),
      m_DrawHalo(false),
      m_ActuallyLightmapped(false),
      m_LightingTexture(0),
      m_TextureMode(kLightTextureNone),
      m_KeywordMode(1),
      m_HaloHandle(0),
      m_FlareHandle(-1),
      m_VertexLightValid(false)
{
    m_WorldToLightMatrix.SetIdentity();
    m_VertexLight.color = ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    m_VertexLight.type = kLightDirectional;
}

Light::~Light()
{
    // The light must leave the manager's list before its memory goes. If the manager is already
    // gone, only the light's own links are cleared.
    if (IsInList())
    {
        if (LightManager* manager = GetLightManagerPtr())
            manager->RemoveLight(*this);
        else
            previous = next = nullptr;
    }
    DeleteHaloAndFlare();
}

// The module pointers let other code reach light culling and the halo and flare refresh without
// calling this class directly.
void Light::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleLightTransformChanged, kMessageArgInt);
    RegisterLightInternalCalls();
    GetRenderingModules().refreshLightHaloAndFlare = &RefreshLightHaloAndFlare;
    GetRenderingModules().cullLights = &CullLights;
}

void Light::CleanupClass()
{
    // Each pointer is cleared only if it still refers to this class's function, so a replacement
    // is left in place.
    if (GetRenderingModules().refreshLightHaloAndFlare == &RefreshLightHaloAndFlare)
        GetRenderingModules().refreshLightHaloAndFlare = nullptr;
    if (GetRenderingModules().cullLights == &CullLights)
        GetRenderingModules().cullLights = nullptr;
}

// Only settings are reset here; the values derived from them change when UpdateCachedValues next
// runs.
void Light::ResetFields()
{
    Behaviour::ResetFields();
    m_Type = kLightKindPoint;
    m_Color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_Shadows = ShadowSettings();
    m_DrawHalo = false;
    m_RenderMode = kLightRenderAuto;
    m_CullingMask = 0xFFFFFFFFu;
    m_Lightmapping = 1;
}

void Light::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Range = std::max(m_Range, 0.0f);
    // Keeps the half angle between 0.5 and 89.5 degrees, so the sine and cosine that
    // UpdateCachedValues divides by are not zero.
    m_SpotAngle = std::clamp(m_SpotAngle, 1.0f, 179.0f);
    m_CookieSize = std::max(m_CookieSize, 0.0f);
    m_Shadows.m_Bias = std::clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_Softness = std::clamp(m_Shadows.m_Softness, 1.0f, 8.0f);
    m_Shadows.m_SoftnessFade = std::clamp(m_Shadows.m_SoftnessFade, 0.1f, 5.0f);

    Texture* cookie = m_Cookie;
    if (cookie == nullptr)
        return;
    const bool isCube = IsDerivedFrom(cookie->GetClassID(), kClassID_Cubemap);
    // Point lights need a cubemap cookie and the other types must not have one. A mismatch is
    // dropped without a message.
    if ((m_Type == kLightKindPoint) != isCube)
    {
        m_Cookie = nullptr;
        return;
    }
    if (m_Type == kLightKindSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
    {
        ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", GetInstanceID());
        m_Cookie = nullptr;
    }
}

// The final UpdateCachedValues runs for inactive lights too, so the derived values match the
// loaded fields. It also pushes the halo and flare again, this time with the recomputed colour.
void Light::AwakeAfterLoad(AwakeMode mode)
{
    Behaviour::AwakeAfterLoad(mode);
    if ((int(mode) & 1) == 0 && IsLiveOnActiveObject())
    {
        // Must come before the halo and flare setup, which reads the cached world position.
        UpdateTransformCache();
        SetupHalo();
        SetupFlare();
    }
    InvalidateVertexLight();
    UpdateCachedValues();
}

// True only with a game object that is active and the light enabled. SetupHalo and SetupFlare rely
// on this when they read the object's layer without a null test.
bool Light::IsLiveOnActiveObject() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive() && GetEnabled();
}

void Light::AddToManager()
{
    // The transform may have changed while the light was unregistered, because OnTransformChanged
    // skips the cache then.
    UpdateTransformCache();
    if (LightManager* manager = GetLightManagerPtr())
        manager->AddLight(*this);
    SetupHalo();
    SetupFlare();
}

void Light::RemoveFromManager()
{
    // The list test allows a call for a light that was never added; its halo and flare are still
    // released.
    if (IsInList())
    {
        if (LightManager* manager = GetLightManagerPtr())
            manager->RemoveLight(*this);
    }
    DeleteHaloAndFlare();
}

// Handles are reset even when a module offers no delete function, so a second call does nothing.
void Light::DeleteHaloAndFlare()
{
    const RenderingModules& modules = GetRenderingModules();
    if (m_HaloHandle != 0)
    {
        if (modules.deleteHalo != nullptr)
            modules.deleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        if (modules.deleteFlare != nullptr)
            modules.deleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::OnTransformChanged()
{
    // An unregistered light needs no cache refresh, because AddToManager takes the transform
    // afresh. The vertex description is dropped either way, since it contains position and
    // direction.
    if (IsAddedToManager())
    {
        UpdateTransformCache();
        UpdateCachedValues();
    }
    InvalidateVertexLight();
}

void Light::UpdateTransformCache()
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    // Scale is left out so that light space stays in world units; otherwise the object's scale
    // would distort the division by range in ComputeLightMatrix. Without a transform the old
    // values stay.
    m_WorldToLightMatrix = transform->GetWorldToLocalMatrixNoScale();
    m_WorldPosition = transform->GetPosition();
}

// The light shines along its local +Z, so the way back to it is the rotated -Z. With no rotation
// that is (0, 0, -1), which is also the result without a transform.
Vector3f Light::GetDirectionTowardsLight() const
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return Vector3f(0.0f, 0.0f, -1.0f);
    return RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 0.0f, -1.0f));
}

// Scales perceived brightness by intensity. The weights add up to 1, so white at intensity 2
// scores 2, while pure blue at the same intensity scores 0.22.
float Light::GetImportance() const
{
    return m_Intensity * (0.3f * m_Color.r + 0.59f * m_Color.g + 0.11f * m_Color.b);
}

// Must run after any change to type, colour, intensity, range, angle or cookie. The keyword mode
// is an index into the five light keywords: 0 spot, 1 directional, 2 directional with cookie, 3
// point, 4 point with cookie.
void Light::UpdateCachedValues()
{
    Texture* cookie = m_Cookie;
    switch (m_Type)
    {
    case kLightKindPoint:
        if (cookie != nullptr)
        {
            m_LightingTexture = cookie->GetInstanceID();
            m_KeywordMode = 4;
        }
        else
        {
            // A point light without a cookie still needs a texture, so it takes the built-in
            // attenuation one. If that is missing, the ID is 0 and ApplyColorAndTexture binds
            // nothing.
            Texture* attenuation = GetBuiltinRenderingTexture(kBuiltinLightAttenuationTexture);
            m_LightingTexture = attenuation != nullptr ? attenuation->GetInstanceID() : 0;
            m_KeywordMode = 3;
        }
        m_TextureMode = kLightTexturePoint;
        break;
    case kLightKindDirectional:
        m_LightingTexture = cookie != nullptr ? cookie->GetInstanceID() : 0;
        m_TextureMode = cookie != nullptr ? kLightTextureDirectionalCookie : kLightTextureNone;
        m_KeywordMode = cookie != nullptr ? 2 : 1;
        break;
    case kLightKindSpot:
    {
        Texture* spotCookie = cookie;
        // A spot light falls back to the default cookie from the render settings, and its keyword
        // is the same with or without a cookie of its own.
        if (spotCookie == nullptr)
        {
            RenderSettings* settings = GetRenderSettingsPtr();
            spotCookie = settings != nullptr ? reinterpret_cast<Texture*>(settings->GetDefaultSpotCookie()) : nullptr;
        }
        m_LightingTexture = spotCookie != nullptr ? spotCookie->GetInstanceID() : 0;
        m_TextureMode = kLightTextureSpot;
        m_KeywordMode = 0;
        break;
    }
    default:
        break;
    }

    // Conversion to linear comes before the multiplication, so doubling the intensity doubles the
    // final colour in either colour space.
    const ColorRGBA color = GetProjectColorSpace() == 1 ? GammaToLinearSpace(m_Color) : m_Color;
    m_FinalColor = ColorRGBA(color.r * m_Intensity, color.g * m_Intensity, color.b * m_Intensity, color.a * m_Intensity);

    // A spot angle of 90 degrees gives a half angle of 45, so a cotangent of 1 and an inverse
    // cosine of about 1.414.
    const double half = double(m_SpotAngle) * 0.5 * 3.14159265358979323846 / 180.0;
    m_CotanHalfSpotAngle = float(std::cos(half) / std::sin(half));
    m_InvCosHalfSpotAngle = float(1.0 / std::cos(half));

    // Comes last because the flare takes its colour from m_FinalColor.
    SetupHalo();
    SetupFlare();
}

// Brings the halo into line with the current state: creates it if needed, updates it, or deletes
// it once it is switched off or the light is no longer live. It can be called at any time.
void Light::SetupHalo()
{
    const RenderingModules& modules = GetRenderingModules();
    if (m_DrawHalo && IsLiveOnActiveObject())
    {
        RenderSettings* settings = GetRenderSettingsPtr();
        const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
        if (m_HaloHandle == 0)
        {
            // If no handle can be had, the member stays 0 and the next call tries again.
            m_HaloHandle = modules.addHalo != nullptr ? modules.addHalo() : 0;
            if (m_HaloHandle == 0)
                return;
        }
        // Works from the raw colour, not m_FinalColor. Strength 0.5, intensity 2 and alpha 1 give
        // a scale of 1, so the colour passes unchanged.
        const float scale = strength * m_Intensity * m_Color.a;
        LightHaloValues values;
        values.color = ColorRGBA32::FromColorRGBA(ColorRGBA(m_Color.r * scale, m_Color.g * scale, m_Color.b * scale, m_Color.a * scale));
        // The layer number becomes a single bit: layer 3 gives 8.
        values.layerMask = 1u << GetGameObject()->GetLayer();
        values.position = m_WorldPosition;
        values.size = strength * m_Range;
        if (modules.updateHalo != nullptr)
            modules.updateHalo(m_HaloHandle, values);
    }
    else if (m_HaloHandle != 0)
    {
        if (modules.deleteHalo != nullptr)
            modules.deleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
}

// Follows the same create, update or delete pattern as SetupHalo, but an empty handle is -1 and
// the trigger is an assigned flare that resolves to an object.
void Light::SetupFlare()
{
    const RenderingModules& modules = GetRenderingModules();
    Object* flare = m_Flare.Get();
    if (flare != nullptr && IsLiveOnActiveObject())
    {
        LightFlareValues values;
        values.flare = flare;
        values.directional = m_Type == kLightKindDirectional;
        // A directional light has no useful position, so this field carries the direction it
        // shines in.
        values.position = values.directional ? -GetDirectionTowardsLight() : m_WorldPosition;
        if (m_FlareHandle == -1)
            m_FlareHandle = modules.addFlare != nullptr ? modules.addFlare() : -1;
        if (m_FlareHandle == -1)
            return;
        RenderSettings* settings = GetRenderSettingsPtr();
        values.color = m_FinalColor;
        values.layerMask = 1u << GetGameObject()->GetLayer();
        values.ignoreLayers = 6;
        // Without render settings the flare gets full brightness and a fade speed of 3.
        values.brightness = settings != nullptr ? settings->GetFlareStrength() : 1.0f;
        values.fadeSpeed = settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f;
        if (modules.updateFlare != nullptr)
            modules.updateFlare(m_FlareHandle, values);
    }
    else if (m_FlareHandle != -1)
    {
        if (modules.deleteFlare != nullptr)
            modules.deleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

// The type decides the texture, keyword and layout of the vertex description, so both the
// description and the cached values have to be renewed.
void Light::SetType(int type)
{
    m_Type = type;
    InvalidateVertexLight();
    UpdateCachedValues();
}

void Light::SetColor(const ColorRGBA& color)
{
    m_Color = color;
    InvalidateVertexLight();
    UpdateCachedValues();
}

void Light::SetIntensity(float intensity)
{
    // Limits the value to 0 to 8, so a request for 12 is stored as 8.
    m_Intensity = std::clamp(intensity, 0.0f, 8.0f);
    InvalidateVertexLight();
    UpdateCachedValues();
}

void Light::SetRange(float range)
{
    // Zero is allowed here; IsValidToRender then rejects the light if it is a point or spot light.
    m_Range = std::max(range, 0.0f);
    InvalidateVertexLight();
    UpdateCachedValues();
}

void Light::SetSpotAngle(float angle)
{
    // The same limits as in CheckConsistency, for the same trigonometric reason.
    m_SpotAngle = std::clamp(angle, 1.0f, 179.0f);
    InvalidateVertexLight();
    UpdateCachedValues();
}

void Light::SetCookieSize(float size)
{
    // Needs no refresh, because the size is read only when ComputeLightMatrix runs.
    m_CookieSize = std::max(size, 0.0f);
}

Texture* Light::GetCookie() const
{
    return m_Cookie;
}

void Light::SetCookie(Texture* cookie)
{
    m_Cookie = cookie;
    // Can clear the cookie just stored if it does not suit the light type, so it has to run before
    // the texture and keyword are chosen. The vertex description holds no texture and stays valid.
    CheckConsistency();
    UpdateCachedValues();
}

void Light::SetFlare(Object* flare)
{
    // Stores the instance ID, with 0 for no flare. No other cached value depends on it, so only
    // the flare is set up again.
    m_Flare.SetInstanceID(flare != nullptr ? flare->GetInstanceID() : 0);
    SetupFlare();
}

void Light::SetDrawHalo(bool draw)
{
    m_DrawHalo = draw;
    SetupHalo();
}

int Light::GetShadowResolution() const
{
    // A stored resolution of -1 means the light follows the current quality settings.
    return m_Shadows.m_Resolution != -1 ? m_Shadows.m_Resolution : GetRenderingQualityValues().shadowResolution;
}

// Rejects ranges so small that the 1 / m_Range in ComputeLightMatrix would overflow or lose
// meaning. Types other than spot and point have no such limit and pass.
bool Light::IsValidToRender() const
{
    if (m_Type == kLightKindSpot)
        return m_Range >= 0.001f && m_SpotAngle >= 0.001f;
    if (m_Type == kLightKindPoint)
        return m_Range >= 1e-8f;
    return true;
}

void Light::ApplyColorAndTexture(float fade) const
{
    BuiltinShaderParamValues& params = GetGfxDevice().GetBuiltinParamValues();
    params.SetVectorParam(kShaderVecLightColor0Forward,
                          Vector4f(m_FinalColor.r * fade, m_FinalColor.g * fade, m_FinalColor.b * fade, m_FinalColor.a * fade));
    PPtr<Texture> texture;
    texture.SetInstanceID(m_LightingTexture);
    // The texture is kept as an ID and resolved at each use. If it does not resolve, the global
    // _LightTexture0 keeps whatever it held before.
    if (Texture* resolved = texture)
    {
        FastPropertyName name;
        Tintforge::GetGlobalPropertySheet().SetTexture(name.Init("_LightTexture0"), resolved);
    }
}

void Light::ApplyKeyword() const
{
    // All five are switched off first, so a keyword left by the previously drawn light cannot stay
    // on beside this one.
    for (int i = 0; i < kLightKeywordCount; i++)
        GlobalKeywordSet.Disable(i);
    GlobalKeywordSet.Enable(m_KeywordMode);
}

// Builds the matrix from world space through light space to texture space. In a mode without a
// texture the destination is left untouched.
void Light::ComputeLightMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& destination) const
{
    Matrix4x4f m;
    switch (m_TextureMode)
    {
    case kLightTexturePoint:
    {
        // Brings the range to unit length: with range 10, a point 5 units away lands at distance
        // 0.5.
        const float s = 1.0f / m_Range;
        m.SetScale(Vector3f(s, s, s));
        break;
    }
    case kLightTextureDirectionalCookie:
    {
        const float s = 1.0f / m_CookieSize;
        // The 0.5 offset puts the light's axis at the middle of the cookie. With size 10, x from
        // -5 to 5 maps to 0 to 1, and depth is flattened to 0.
        m.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        m.Scale(Vector3f(s, s, 0.0f));
        break;
    }
    case kLightTextureSpot:
    {
        const float s = 1.0f / m_Range;
        Matrix4x4f projection;
        projection.SetIdentity();
        // Makes w equal to 2 * tan(half angle) * z, so x / w reaches 0.5 at the edge of the cone
        // at any depth. At 90 degrees the cotangent is 1, and an edge point with x = z gives z /
        // 2z = 0.5.
        projection.Get(3, 2) = 2.0f / m_CotanHalfSpotAngle;
        projection.Get(3, 3) = 0.0f;
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, s, s));
        MultiplyMatrices4x4(projection, scale, m);
        break;
    }
    default:
        return;
    }
    MultiplyMatrices4x4(m, worldToLight, destination);
}

void Light::SetupPixelLight(float fade) const
{
    BuiltinShaderParamValues& params = GetGfxDevice().GetBuiltinParamValues();
    // The fourth component tells the two cases apart: 0 marks a direction towards the light, 1 a
    // world position.
    if (m_Type == kLightKindDirectional)
    {
        const Vector3f direction = GetDirectionTowardsLight();
        params.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(direction.x, direction.y, direction.z, 0.0f));
    }
    else
        params.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(m_WorldPosition.x, m_WorldPosition.y, m_WorldPosition.z, 1.0f));
    // Skipped when the light uses no texture or the device has no such matrix parameter, so the
    // writable reference is requested only with a valid index.
    if (m_TextureMode != kLightTextureNone && LightMatrixParamIndex() >= 0)
        ComputeLightMatrix(m_WorldToLightMatrix, params.GetWritableMatrixParam(LightMatrixParamIndex()));
    ApplyKeyword();
    ApplyColorAndTexture(fade);
}

bool Light::BuildVertexLightDesc(GfxVertexLight& desc) const
{
    // Range 10 gives 0.25, so at full range the attenuation is 1 / (1 + 0.25 * 100) = 1/26. A zero
    // range would divide by zero and gets no falloff instead.
    const float quadratic = m_Range > 0.0f ? 25.0f / (m_Range * m_Range) : 0.0f;
    switch (m_Type)
    {
    case kLightKindSpot:
    {
        const Vector3f forward = -GetDirectionTowardsLight();
        desc.position[0] = m_WorldPosition.x;
        desc.position[1] = m_WorldPosition.y;
        desc.position[2] = m_WorldPosition.z;
        desc.spotDirection[0] = forward.x;
        desc.spotDirection[1] = forward.y;
        desc.spotDirection[2] = forward.z;
        desc.spotAngle = m_SpotAngle;
        desc.quadAtten = quadratic;
        break;
    }
    case kLightKindDirectional:
    {
        const Vector3f forward = -GetDirectionTowardsLight();
        // For a directional light the position field holds the direction the light shines in, the
        // opposite of what SetupPixelLight passes to shaders.
        desc.position[0] = forward.x;
        desc.position[1] = forward.y;
        desc.position[2] = forward.z;
        desc.spotDirection[0] = 1.0f;
        desc.spotDirection[1] = 0.0f;
        desc.spotDirection[2] = 0.0f;
        desc.quadAtten = 0.0f;
        // -1 marks a light without a cone. It cannot be mistaken for a real angle, since those are
        // kept at 1 or more.
        desc.spotAngle = -1.0f;
        break;
    }
    case kLightKindPoint:
        desc.position[0] = m_WorldPosition.x;
        desc.position[1] = m_WorldPosition.y;
        desc.position[2] = m_WorldPosition.z;
        desc.spotDirection[0] = 1.0f;
        desc.spotDirection[1] = 0.0f;
        desc.spotDirection[2] = 0.0f;
        desc.quadAtten = quadratic;
        desc.spotAngle = -1.0f;
        break;
    case kLightKindArea:
        break;
    default:
        // An unknown type fails before type, colour and range are written. SetupVertexLight then
        // leaves the device slot unchanged and tries to build again on its next call.
        ErrorStringObject(kUnsupportedLightType, GetInstanceID());
        return false;
    }
    desc.type = m_Type;
    desc.color = m_FinalColor;
    desc.range = m_Range;
    return true;
}

void Light::SetupVertexLight(int index, float fade)
{
    // The description is built once and reused until a setter or a transform change invalidates
    // it, which spares the rotation work on each draw.
    if (!m_VertexLightValid)
    {
        if (!BuildVertexLightDesc(m_VertexLight))
            return;
        m_VertexLightValid = true;
    }
    // Fade is applied to a copy, because writing it into the cached description would carry it
    // over to later calls. Alpha is not faded here.
    GfxVertexLight light = m_VertexLight;
    light.color.r = m_FinalColor.r * fade;
    light.color.g = m_FinalColor.g * fade;
    light.color.b = m_FinalColor.b * fade;
    GetGfxDevice().SetLight(index, light);
}

// The order of the calls is the order of the stored data, so it has to stay the same for reading
// and writing. Derived values such as the final colour and the texture ID are not stored;
// AwakeAfterLoad rebuilds them.
template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Type, "m_Type", 0x800);
    TransferColorField(transfer, "m_Color", m_Color, 0x800);
    transfer.Transfer(m_Intensity, "m_Intensity");
    transfer.Transfer(m_Range, "m_Range", 0x800);
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", 0x800);
    transfer.Transfer(m_CookieSize, "m_CookieSize");
    TransferShadowSettings(transfer, m_Shadows);
    transfer.Transfer(m_Cookie, "m_Cookie");
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", 0x800);
    transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped", 0x800000);
    // The two flags before this are smaller than the fields that follow, so the stream is aligned
    // again before the flare reference.
    transfer.Align();
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    TransferLightCullingMask(transfer, m_CullingMask);
    transfer.Transfer(m_Lightmapping, "m_Lightmapping");
}

IMPLEMENT_OBJECT_SERIALIZE(Light)
