#pragma once
// Light: the component that lights renderers. It keeps its serialized settings, derives the
// values the render loops read every frame (world-to-light matrix, position, final colour,
// spot constants, lighting texture and keyword), stays in the light manager's list while it is
// enabled on an active game object, owns one halo and one flare entry, and loads one light's
// state into the device for pixel and fixed-function vertex lighting.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/LightManager.h"

class Flare;
class Texture;

enum LightKind
{
    kLightKindSpot = 0,
    kLightKindDirectional = 1,
    kLightKindPoint = 2,
    kLightKindArea = 3, // baked only: never lit at run time
};

enum LightRenderMode
{
    kLightRenderAuto = 0,
    kLightRenderImportant = 1,
    kLightRenderNotImportant = 2,
};

enum LightTextureMode
{
    kLightTextureSpot = 0,
    kLightTexturePoint = 1,
    kLightTextureDirectionalCookie = 2,
    kLightTextureNone = 3,
};

struct ShadowSettings
{
    int32_t m_Type = 0;
    int32_t m_Resolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_Softness = 4.0f;
    float m_SoftnessFade = 1.0f;
};

// 1 / (1 + 25 x) with x the squared distance over the squared range, faded to 0 over the last
// part of the range (from x = 0.64 to 1); 0 beyond the range.
float CalculateLightAttenuation(float distanceSqrOverRangeSqr);

class Light : public Behaviour, public LightListNode
{
    REGISTER_CLASS(Light, Behaviour, kClassID_Light);
    DECLARE_OBJECT_SERIALIZE();
public:
    Light(MemLabel label, ObjectCreationMode mode);
    ~Light() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void ResetFields() override;

    void OnTransformChanged();
    void UpdateTransformCache();
    void UpdateCachedValues();
    void SetupHalo();
    void SetupFlare();

    int GetType() const { return m_Type; }
    void SetType(int type);
    const ColorRGBA& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBA& color);
    float GetIntensity() const { return m_Intensity; }
    void SetIntensity(float intensity);
    float GetRange() const { return m_Range; }
    // The script setter: negative ranges become 0.
    void SetRange(float range);
    float GetSpotAngle() const { return m_SpotAngle; }
    void SetSpotAngle(float angle);
    float GetCookieSize() const { return m_CookieSize; }
    void SetCookieSize(float size);
    Texture* GetCookie() const;
    void SetCookie(Texture* cookie);
    int GetFlareInstanceID() const { return m_Flare.GetInstanceID(); }
    void SetFlare(Object* flare);
    bool GetDrawHalo() const { return m_DrawHalo; }
    void SetDrawHalo(bool draw);
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode) { m_RenderMode = mode; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    int GetLightmappingMode() const { return m_Lightmapping; }
    void SetLightmappingMode(int mode) { m_Lightmapping = mode; }
    bool GetActuallyLightmapped() const { return m_ActuallyLightmapped; }
    void SetActuallyLightmapped(bool lightmapped) { m_ActuallyLightmapped = lightmapped; }
    ShadowSettings& GetShadowSettings() { return m_Shadows; }
    const ShadowSettings& GetShadowSettings() const { return m_Shadows; }
    int GetShadowResolution() const;

    const Matrix4x4f& GetWorldToLightMatrix() const { return m_WorldToLightMatrix; }
    const Vector3f& GetWorldPosition() const { return m_WorldPosition; }
    const ColorRGBA& GetFinalColor() const { return m_FinalColor; }
    float GetCotanHalfSpotAngle() const { return m_CotanHalfSpotAngle; }
    float GetInvCosHalfSpotAngle() const { return m_InvCosHalfSpotAngle; }
    int GetLightingTextureID() const { return m_LightingTexture; }
    int GetTextureMode() const { return m_TextureMode; }
    int GetKeywordMode() const { return m_KeywordMode; }
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }
    // The direction towards a directional light: the rotation applied to (0, 0, -1).
    Vector3f GetDirectionTowardsLight() const;
    // The same from the cached world-to-light matrix (its third row is the light's forward
    // axis): what the render loops use, as fresh as the cache of a light in the manager.
    Vector3f GetCachedDirectionTowardsLight() const
    {
        return Vector3f(-m_WorldToLightMatrix.Get(2, 0), -m_WorldToLightMatrix.Get(2, 1), -m_WorldToLightMatrix.Get(2, 2));
    }
    // m_Intensity x the luminance of the stored colour.
    float GetImportance() const;

    bool IsValidToRender() const;
    void ApplyColorAndTexture(float fade) const;
    void ApplyKeyword() const;
    void ComputeLightMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& destination) const;
    void SetupPixelLight(float fade) const;
    // False (after the error) for an unsupported type.
    bool BuildVertexLightDesc(GfxVertexLight& desc) const;
    void SetupVertexLight(int index, float fade);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void DeleteHaloAndFlare();
    void InvalidateVertexLight() { m_VertexLightValid = false; }
    bool IsLiveOnActiveObject() const;

    Matrix4x4f m_WorldToLightMatrix;
    Vector3f m_WorldPosition;
    ShadowSettings m_Shadows;
    ColorRGBA m_Color;
    ColorRGBA m_FinalColor;
    PPtr<Flare> m_Flare; // drawn by the lens-flare module
    PPtr<Texture> m_Cookie;
    uint32_t m_CullingMask;
    float m_Intensity;
    float m_Range;
    float m_SpotAngle;
    float m_CookieSize;
    float m_CotanHalfSpotAngle;
    float m_InvCosHalfSpotAngle;
    int32_t m_RenderMode;
    int32_t m_Lightmapping;
    int32_t m_Type;
    bool m_DrawHalo;
    bool m_ActuallyLightmapped;
    int m_LightingTexture;
    int m_TextureMode;
    int m_KeywordMode;
    int m_HaloHandle;
    int m_FlareHandle;
    GfxVertexLight m_VertexLight;
    bool m_VertexLightValid;
};

// Registers the engine side of the KyrelEngine.Light internal calls (class initialisation).
void RegisterLightInternalCalls();
