/*
 * Keeps the list of quality levels and the index of the one in force, and pushes that level's
 * values out to other parts of the engine through a shared table of hooks. After a load,
 * AwakeAfterLoad fills in default levels if there are none, lets a saved preference override the
 * stored index, clamps the index and then calls ApplySettings. That order matters, because
 * applying reads the current level by its index. A hook that is not installed is skipped.
 */
#include "Runtime/Settings/QualitySettings.h"
#include <algorithm>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"

// A level saved under this text is found again by the same text, so changing it would lose choices
// already saved.
const char* const kGraphicsQualityPreferenceKey = "KyrelGraphicsQuality";

namespace
{
QualitySettingsHooks s_Hooks;
}

// Hooks are installed by writing through this reference. Installing one does not call it: a hook
// set after a load gets its value at the next ApplySettings.
QualitySettingsHooks& GetQualitySettingsHooks()
{
    return s_Hooks;
}

template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name", kMetaFlag800);
    transfer.Transfer(pixelLightCount, "pixelLightCount", kMetaFlag800);
    transfer.Transfer(shadows, "shadows", kMetaFlag800);
    transfer.Transfer(shadowResolution, "shadowResolution", kMetaFlag800);
    transfer.Transfer(shadowProjection, "shadowProjection", kMetaFlag800);
    transfer.Transfer(shadowCascades, "shadowCascades", kMetaFlag800);
    transfer.Transfer(shadowDistance, "shadowDistance", kMetaFlag800);
    transfer.Transfer(blendWeights, "blendWeights", kMetaFlag800);
    transfer.Transfer(textureQuality, "textureQuality", kMetaFlag800);
    transfer.Transfer(anisotropicTextures, "anisotropicTextures", kMetaFlag800);
    transfer.Transfer(antiAliasing, "antiAliasing", kMetaFlag800);
    transfer.Transfer(softParticles, "softParticles", kMetaFlag800);
    transfer.Transfer(softVegetation, "softVegetation", kMetaFlag800 | kHideInEditorMask);
    // Closes the two flag bytes above so that vSyncCount starts on an aligned position.
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount", kMetaFlag800);
    transfer.Transfer(lodBias, "lodBias", kMetaFlag800);
    transfer.Transfer(maximumLODLevel, "maximumLODLevel", kMetaFlag800);
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget", kMetaFlag800);
    transfer.Align();
}

// Builds the levels used when the data has none. Their order is significant, since a level is
// known by its index: 0 is "Fastest" and 5 is "Fantastic".
QualitySettingList MakeDefaultQualityLevels()
{
    // The rows below are filled by position, so a member added or moved here needs the same change
    // in every row. "Good", for example, reads as 2 pixel lights, shadows 2, shadow resolution 1,
    // 2 cascades and shadow distance 40.
    struct Column
    {
        const char* name;
        int pixelLights, shadows, shadowResolution, cascades;
        float shadowDistance;
        int blendWeights, textureQuality, anisotropic, antiAliasing, vSync;
        bool softParticles, softVegetation;
        float lodBias;
        int raycastBudget;
    };
    static const Column kColumns[] = {
        {"Fastest", 0, 0, 0, 1, 15.0f, 1, 1, 0, 0, 0, false, false, 0.3f, 4},
        {"Fast", 0, 0, 0, 1, 20.0f, 2, 0, 0, 0, 0, false, false, 0.4f, 16},
        {"Simple", 1, 1, 0, 1, 20.0f, 2, 0, 1, 0, 0, false, false, 0.7f, 64},
        {"Good", 2, 2, 1, 2, 40.0f, 2, 0, 1, 0, 1, false, true, 1.0f, 256},
        {"Beautiful", 3, 2, 2, 2, 70.0f, 4, 0, 2, 2, 1, true, true, 1.5f, 1024},
        {"Fantastic", 4, 2, 2, 4, 150.0f, 4, 0, 2, 2, 1, true, true, 2.0f, 4096},
    };
    QualitySettingList levels;
    for (const Column& c : kColumns)
    {
        // A fresh object for each row: shadowProjection and maximumLODLevel have no column and
        // keep the values that QualitySetting starts with.
        QualitySetting level;
        level.name = c.name;
        level.pixelLightCount = c.pixelLights;
        level.shadows = c.shadows;
        level.shadowResolution = c.shadowResolution;
        level.shadowCascades = c.cascades;
        level.shadowDistance = c.shadowDistance;
        level.blendWeights = c.blendWeights;
        level.textureQuality = c.textureQuality;
        level.anisotropicTextures = c.anisotropic;
        level.antiAliasing = c.antiAliasing;
        level.vSyncCount = c.vSync;
        level.softParticles = c.softParticles;
        level.softVegetation = c.softVegetation;
        level.lodBias = c.lodBias;
        level.particleRaycastBudget = c.raycastBudget;
        levels.push_back(level);
    }
    return levels;
}

IMPLEMENT_CLASS(QualitySettings)

QualitySettings::QualitySettings(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_StrippedMaximumLODLevel(0), m_CurrentQuality(0)
{
}

// The index is moved before the list it points into and is not checked here, so it may be out of
// range until AwakeAfterLoad has clamped it.
template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality", kMetaFlag800);
    transfer.Transfer(m_QualitySettings, "m_QualitySettings", kMetaFlag800);
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

void QualitySettings::ResetFields()
{
    m_QualitySettings = MakeDefaultQualityLevels();
    // Index 3 is "Good" in the default table, so reordering its rows would change the level chosen
    // here. m_StrippedMaximumLODLevel keeps its value.
    m_CurrentQuality = 3;
}

void QualitySettings::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Data without levels would leave no level to be in force: the defaults stand in.
    if (m_QualitySettings.empty())
        ResetFields();
    int level = m_CurrentQuality;
    // The hook receives the stored index, which it can return when no preference is saved;
    // whatever it returns replaces that index.
    if (s_Hooks.readQualityPreference != nullptr)
        level = s_Hooks.readQualityPreference(m_CurrentQuality);
    // Clamping after the hook covers a stale preference as well as bad data: with six levels, 9
    // becomes 5 and -1 becomes 0. The list must not be empty here, as the upper bound would be -1,
    // below the lower one, which std::clamp does not allow; the reset above ensures that.
    m_CurrentQuality = std::clamp(level, 0, int(m_QualitySettings.size()) - 1);
    ApplySettings();
}

void QualitySettings::ApplySettings()
{
    // The list is empty from construction until a load or a reset fills it, and there is no
    // current level to read before that.
    if (m_QualitySettings.empty())
        return;
    const QualitySetting& level = GetCurrent();
    if (s_Hooks.setAnisotropicFilteringMode != nullptr)
        s_Hooks.setAnisotropicFilteringMode(level.anisotropicTextures);
    if (s_Hooks.setMasterTextureLimit != nullptr)
        s_Hooks.setMasterTextureLimit(level.textureQuality, true);
    if (s_Hooks.setLODBias != nullptr)
        s_Hooks.setLODBias(level.lodBias);
    // The larger number wins, so a level can raise the limit but not go below the stripped one: 0
    // with a stripped 1 gives 1, and 2 with a stripped 1 gives 2.
    if (s_Hooks.setMaximumLODLevel != nullptr)
        s_Hooks.setMaximumLODLevel(std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel));
}

// Limits the answer and not the stored field: 8 gives 4, and 2 stays 2. It needs a current level,
// so call it after the settings are loaded.
int QualitySettings::GetSurfaceSampleCount() const
{
    return std::clamp(GetCurrent().antiAliasing, 0, 4);
}

// Has no null check; code that may run before the load should use GetQualitySettingsPtr.
QualitySettings& GetQualitySettings()
{
    return *GetQualitySettingsPtr();
}

QualitySettings* GetQualitySettingsPtr()
{
    // The class kept in the object's bits answers without a walk through the type information
    // (read several times a frame); otherwise the cast decides.
    Object* object = GetManagerByIndex(ManagerContext::kQualitySettings);
    // An exact match of the class makes the static_cast valid. An empty slot or an object of a
    // different class goes on to the dynamic_cast, which gives null for both but still accepts a
    // derived class.
    if (object != nullptr && object->GetCachedClassID() == QualitySettings::kClassID)
        return static_cast<QualitySettings*>(object);
    return dynamic_cast<QualitySettings*>(object);
}
