#pragma once
// LightmapSettings: the level manager (slot 20) listing the scene's baked lightmaps, its baked
// light probes and the lightmap mode. Renderers carry an index into the list; the render loops
// read the mode and a table of device texture IDs kept ready here, rebuilt only while loading.
// Additive loads append their level's lightmaps to the current list, up to 254.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Rendering/RenderSettings.h"

class AwakeFromLoadQueue;
class LightProbes;
class Texture2D;

// One lightmap: the direct lightmap and the indirect one of dual mode.
struct LightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;

    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
    }
};

enum LightmapsMode
{
    kSingleLightmapsMode = 0,
    kDualLightmapsMode = 1,
    kDirectionalLightmapsMode = 2,
};

class LightmapSettings : public LevelGameManager
{
    REGISTER_CLASS(LightmapSettings, LevelGameManager, kClassID_LightmapSettings);
    DECLARE_OBJECT_SERIALIZE();
public:
    // More entries than this never come from appending: renderer indices 254 and 255 mean
    // "lightmapped without a lightmap" and "none".
    static const int kMaxLightmaps = 254;

    LightmapSettings(MemLabel label, ObjectCreationMode mode);
    ~LightmapSettings() override;

    void AwakeAfterLoad(AwakeMode mode) override;

    // Appends the first entries of the list, as many as fit under the limit (an error names
    // how many), and rebuilds the table.
    void AppendLightmaps(const std::vector<LightmapData>& lightmaps);
    void RebuildLightmapTextureTable();

    bool UseDualLightmapsInForward() const { return m_LightmapsMode == kDualLightmapsMode && m_UseDualLightmapsInForward; }
    // The referenced probes (loaded on first use), or null.
    LightProbes* GetLightProbes() const;
    void SetLightProbes(LightProbes* probes);

    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    // Replaces the list and rebuilds the table.
    void SetLightmaps(const std::vector<LightmapData>& lightmaps);
    int GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }
    int GetBakedColorSpace() const { return m_BakedColorSpace; }
    void SetBakedColorSpace(int space) { m_BakedColorSpace = space; }
    bool GetUseDualLightmapsInForward() const { return m_UseDualLightmapsInForward; }
    void SetUseDualLightmapsInForward(bool use) { m_UseDualLightmapsInForward = use; }

    // The table the render loops read: per lightmap the device IDs of the lightmap, the
    // indirect lightmap and an unused third (0: none).
    const LightmapTextureIDs* GetLightmapTextureTable() const { return m_LightmapTextureTable.data(); }
    int GetLightmapTextureCount() const { return int(m_LightmapTextureTable.size()); }
    LightmapStateSource GetLightmapStateSource() const;

private:
    DynamicArray<LightmapTextureIDs> m_LightmapTextureTable;
    PPtr<LightProbes> m_LightProbes;
    std::vector<LightmapData> m_Lightmaps;
    int32_t m_LightmapsMode;
    int32_t m_BakedColorSpace;
    bool m_UseDualLightmapsInForward;
};

// The current level's settings (manager slot 20), or null.
LightmapSettings* GetLightmapSettings();

// Adds count to the lightmap index of every lightmapped renderer in the queue and sends
// "ShiftLightmapIndex" with count to its behaviours running the built-in terrain script.
void ShiftLoadedLightmapIndices(AwakeFromLoadQueue& queue, int count);
// Appends the lightmaps of an additively loaded level's settings to the current ones.
void AppendLoadedLightmaps(Object* loadedSettings);
// Points the render loops' shared lightmap source at the current settings' table (empty
// without settings).
void UpdateSceneLightmapSource();
