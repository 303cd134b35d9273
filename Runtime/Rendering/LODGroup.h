#pragma once
// LODGroup: one object showing different renderers by its size on screen. Its levels (finest
// first, at most eight) each hold a relative screen height and the renderers shown at that
// level. Enabled groups on active objects are mirrored into the LOD group table, which culling
// asks once per camera which level of every group is shown.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"

class BaseRenderer;
class LODGroup;

// Names the renderer class in references without this area knowing it.
struct LODRendererClass
{
    static const char* GetClassStringStatic() { return "Renderer"; }
};

struct LODRenderer
{
    PPtr<LODRendererClass> renderer;
    static const char* GetTypeString() { return "LODRenderer"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(renderer, "renderer"); }
};

struct LOD
{
    float screenRelativeHeight = 0.0f;
    std::vector<LODRenderer> renderers;
    static const char* GetTypeString() { return "LOD"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(renderers, "renderers");
    }
};

// How this area reaches the renderer component's LOD group pointer; filled by the renderer
// class (an area above this one).
struct LODGroupRendererHooks
{
    LODGroup* (*getGroup)(Object& renderer) = nullptr;
    void (*setGroup)(Object& renderer, LODGroup* group) = nullptr;
};
LODGroupRendererHooks& GetLODGroupRendererHooks();

class LODGroup : public Component
{
    REGISTER_CLASS(LODGroup, Component, kClassID_LODGroup);
    DECLARE_OBJECT_SERIALIZE();
public:
    LODGroup(MemLabel label, ObjectCreationMode mode);
    ~LODGroup() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;
    void ResetFields() override;
    void ResetWithDefaults() override;
    void Deactivate(int operation) override;

    void OnTransformChanged(int changeMask);

    // The renderer's mask (bit i for every level listing it) and the group's index.
    void GetLODGroupIndexAndMask(const Object* renderer, uint32_t* index, uint32_t* mask) const;
    void RemoveFromCachedRenderers(Object& renderer);
    void SetLODGroupIndex(int index);
    int GetLODGroupIndex() const { return m_LODGroupIndex; }

    void RegisterWithManager();
    void UnregisterFromManager();

    Vector3f GetWorldReferencePoint() const;
    float GetWorldSpaceScale() const;

    std::vector<LOD>& GetLODs() { return m_LODs; }
    void SetLODs(const std::vector<LOD>& lods) { m_LODs = lods; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point) { m_LocalReferencePoint = point; }
    float GetScreenRelativeTransitionHeight() const { return m_ScreenRelativeTransitionHeight; }
    void SetScreenRelativeTransitionHeight(float height) { m_ScreenRelativeTransitionHeight = height; }
    int GetCachedRendererCount() const { return int(m_CachedRenderers.size()); }

private:
    void RegisterCachedRenderers();
    void ClearCachedRenderers();
    void UpdateManagerEntry();

    Vector3f m_LocalReferencePoint;
    float m_Size;
    std::vector<LOD> m_LODs;
    int m_LODGroupIndex;
    bool m_Enabled;
    float m_ScreenRelativeTransitionHeight;
    DynamicArray<Object*> m_CachedRenderers;
};

// The culling entry: LOD masks and fades of one camera; returns the entry count.
int CalculateLODMasksForCull(const Vector3f& position, float fieldOfView, float orthographicSize, bool orthographic,
                             DynamicArray<uint8_t>& masks, DynamicArray<float>& fades);
