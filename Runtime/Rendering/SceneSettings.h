#pragma once
// SceneSettings: the level manager (slot 17) that carries a scene's baked occlusion data and
// the renderers and portals the data refers to. Loading it hands the bytes to the occlusion
// kit and tells the renderer scene to rebuild its occlusion state; its class callbacks make
// and destroy the renderer scene.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Memory/DynamicArray.h"

struct OcclusionData;
class OcclusionPortal;

// Names the renderer class in references without this area knowing it.
struct SceneSettingsRendererClass
{
    static const char* GetClassStringStatic() { return "Renderer"; }
};

class SceneSettings : public LevelGameManager
{
    REGISTER_CLASS(SceneSettings, LevelGameManager, kClassID_SceneSettings);
    DECLARE_OBJECT_SERIALIZE();
public:
    SceneSettings(MemLabel label, ObjectCreationMode mode);
    ~SceneSettings() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;

    OcclusionData* GetOcclusionData() const { return m_OcclusionData; }
    // Replaces the occlusion data with what the kit makes of the bytes (empty: none). False
    // when the bytes could not be used; the warning or error is reported then.
    bool SetOcclusionDataBytes(const uint8_t* bytes, size_t size);
    // The kit's bytes of the current data; empty without data.
    std::vector<uint8_t> GetOcclusionDataBytes() const;

    DynamicArray<PPtr<SceneSettingsRendererClass>>& GetPVSObjects() { return m_PVSObjectsArray; }
    DynamicArray<PPtr<OcclusionPortal>>& GetPVSPortals() { return m_PVSPortalsArray; }

private:
    void ReleaseOcclusionData();

    OcclusionData* m_OcclusionData;
    DynamicArray<PPtr<SceneSettingsRendererClass>> m_PVSObjectsArray;
    DynamicArray<PPtr<OcclusionPortal>> m_PVSPortalsArray;
};

// The current level's scene settings (manager slot 17), or null.
SceneSettings* GetSceneSettingsPtr();
