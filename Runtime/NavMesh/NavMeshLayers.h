#pragma once
// NavMeshLayers: the names and traversal costs of the 32 navigation layers (areas).
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Memory/STLAllocator.h"

struct NavMeshLayerData
{
    EngineString name;
    float cost = 1.0f;
    int editType = 3;

    static const char* GetTypeString() { return "NavMeshLayerData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name", (editType & 1) ? 0 : 0x10);
        transfer.Align();
        transfer.Transfer(cost, "cost", (editType & 2) ? 0 : 0x10);
        transfer.Transfer(editType, "editType", 0x11);
    }
};

class NavMeshLayers : public GlobalGameManager
{
    REGISTER_CLASS(NavMeshLayers, GlobalGameManager, kClassID_NavMeshLayers);
    DECLARE_OBJECT_SERIALIZE();
public:
    static constexpr int kLayerCount = 32;
    static const char* const kIndexOutOfBounds;

    NavMeshLayers(MemLabel label, ObjectCreationMode mode);

    void ResetFields() override;

    // A cost the path search can use: an index outside 0..31 reports and answers 0; a
    // negative or NaN cost reads as 1 (the search would reopen nodes for ever).
    float CostOfLayer(int index) const;
    void SetLayer(int index, const char* name, float cost, int editType);
    const NavMeshLayerData& GetLayer(int index) const { return m_Layers[index]; }

private:
    NavMeshLayerData m_Layers[kLayerCount];
};

NavMeshLayers* GetNavMeshLayers();
