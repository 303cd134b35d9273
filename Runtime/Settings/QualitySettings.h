#pragma once
// The graphics quality levels the game was built with and the one in force (manager slot 11).
// At load a level stored in the player preferences ("KyrelGraphicsQuality") replaces the built-in
// one; applying a level pushes its texture and LOD values to the areas that own them.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Memory/STLAllocator.h"

struct QualitySetting
{
    EngineString name = EngineString("Fastest");
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;

    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

typedef EngineVector<QualitySetting, kMemManager> QualitySettingList;
// "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic".
QualitySettingList MakeDefaultQualityLevels();

// Where the current level goes when applied. Null members are skipped (the owning area is absent).
struct QualitySettingsHooks
{
    void (*setAnisotropicFilteringMode)(int mode) = nullptr;
    void (*setMasterTextureLimit)(int limit, bool reupload) = nullptr;
    // Null while no LOD group manager exists.
    void (*setLODBias)(float bias) = nullptr;
    void (*setMaximumLODLevel)(int level) = nullptr;
    // The stored preference, read at load; answers the default when none is stored.
    int (*readQualityPreference)(int defaultValue) = nullptr;
};
QualitySettingsHooks& GetQualitySettingsHooks();

class QualitySettings : public GlobalGameManager
{
    REGISTER_CLASS(QualitySettings, GlobalGameManager, kClassID_QualitySettings);
    DECLARE_OBJECT_SERIALIZE();
public:
    QualitySettings(MemLabel label, ObjectCreationMode mode);

    // The six default levels, "Good" in force.
    void ResetFields() override;
    // Takes the stored preference (clamped into the list), then applies the level.
    void AwakeAfterLoad(AwakeMode mode) override;
    void ApplySettings();

    const QualitySetting& GetCurrent() const { return m_QualitySettings[size_t(m_CurrentQuality)]; }
    int GetCurrentIndex() const { return m_CurrentQuality; }
    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    // Multisample count of a new rendering surface: the level's anti-aliasing, at most 4.
    int GetSurfaceSampleCount() const;

    QualitySettingList m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel;
    int32_t m_CurrentQuality;
};

extern const char* const kGraphicsQualityPreferenceKey;

QualitySettings& GetQualitySettings();
// Null while no quality settings are loaded.
QualitySettings* GetQualitySettingsPtr();
