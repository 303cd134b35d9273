#pragma once
// RenderSettings: the level manager (slot 18) with a scene's fog, ambient light, skybox
// material, halo and flare settings and the default spot cookie. Awaking it pushes fog and the
// halo texture to the device and the global property sheet; the render loops push the ambient
// colour themselves. The module also holds the per-renderer lightmap state the loops set.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Material;
class Texture2D;

class RenderSettings : public LevelGameManager
{
    REGISTER_CLASS(RenderSettings, LevelGameManager, kClassID_RenderSettings);
    DECLARE_OBJECT_SERIALIZE();
public:
    RenderSettings(MemLabel label, ObjectCreationMode mode);
    ~RenderSettings() override;

    static void InitializeClass();
    static void InitializeGraphicsClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void ResetFields() override;

    void SetupAmbient() const;
    void ApplyFog();
    void ApplyHaloTexture();
    void RefreshLights();
    float CalcFogFactor(float distance) const;
    Texture2D* GetDefaultSpotCookie();

    const ColorRGBA& GetAmbientLight() const { return m_AmbientLight; }
    void SetAmbientLight(const ColorRGBA& color) { m_AmbientLight = color; }
    bool GetUseFog() const { return m_Fog; }
    void SetUseFog(bool fog) { m_Fog = fog; }
    int GetFogMode() const { return m_FogMode; }
    void SetFogMode(int mode) { m_FogMode = mode; }
    const ColorRGBA& GetFogColor() const { return m_FogColor; }
    void SetFogColor(const ColorRGBA& color) { m_FogColor = color; }
    float GetFogDensity() const { return m_FogDensity; }
    void SetFogDensity(float density) { m_FogDensity = density; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    void SetLinearFogStart(float start) { m_LinearFogStart = start; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetLinearFogEnd(float end) { m_LinearFogEnd = end; }
    float GetHaloStrength() const { return m_HaloStrength; }
    void SetHaloStrength(float strength) { m_HaloStrength = strength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    void SetFlareStrength(float strength) { m_FlareStrength = strength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    void SetFlareFadeSpeed(float speed) { m_FlareFadeSpeed = speed; }
    PPtr<Material> GetSkyboxMaterialPtr() const { return m_SkyboxMaterial; }
    Material* GetSkyboxMaterial() const;
    void SetSkyboxMaterial(Material* material);
    PPtr<Texture2D> GetSpotCookiePtr() const { return m_SpotCookie; }
    void SetSpotCookie(Texture2D* cookie);
    void SetHaloTexture(Texture2D* texture);

private:
    ColorRGBA m_AmbientLight;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    bool m_Fog;
    int32_t m_FogMode;
    ColorRGBA m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    float m_FogDensity;
    PPtr<Texture2D> m_SpotCookie;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Material> m_SkyboxMaterial;
};

// The current level's settings (manager slot 18), or null.
RenderSettings* GetRenderSettingsPtr();

// The lightmap textures of one lightmap as the lightmap settings hold them (0: none).
struct LightmapTextureIDs
{
    TextureID first;
    TextureID second;
    TextureID third;
};

// What SetupLightmapState reads of the scene's lightmap settings.
struct LightmapStateSource
{
    const LightmapTextureIDs* lightmaps = nullptr;
    int lightmapCount = 0;
    int lightmapsMode = 0; // 2: directional lightmaps
};

// Sets the lightmap keywords and, for a renderer with a usable lightmap, its textures, the
// tiling-and-offset vector and (setMatrix) the fixed-function lightmap matrix. True when the
// renderer is lightmapped.
bool SetupLightmapState(const LightmapStateSource& settings, int lightmapIndex, const Vector4f& tilingOffset, bool setMatrix);

void SetDeviceWorldMatrixAndType(const Matrix4x4f& matrix, int transformType);

// The pass-option mask of the current quality level (bit 0: soft vegetation).
uint8_t GetQualityPassOptions();
// True when the pass asks no option bit outside the quality level's mask.
bool PassOptionsSatisfied(uint32_t requiredOptions);

// Keyword indices of "LIGHTMAP_OFF", "LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_ON".
int GetLightmapKeyword(int which);
