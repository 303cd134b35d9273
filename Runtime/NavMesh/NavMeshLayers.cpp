/*
 * Holds a fixed table of named layers with a traversal cost each, reached through the manager
 * context. Construction and reset fill the table with defaults, and serialization transfers each
 * entry under a field name derived from its index. Cost queries check the stored value first, so
 * the cost returned can differ from the one stored.
 */
#include "Runtime/NavMesh/NavMeshLayers.h"
#include <cmath>
#include <cstdio>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"

IMPLEMENT_CLASS(NavMeshLayers)
KYREL_REGISTER_BUILT_CLASS(NavMeshLayers)

const char* const NavMeshLayers::kIndexOutOfBounds = "Index out of bounds";

namespace
{
// The field names outlive every transfer: type trees keep them.
const char* LayerFieldName(int index)
{
    static char s_Names[NavMeshLayers::kLayerCount][24];
    // The initializer of a function-local static runs once, on the first call, so the names are
    // complete before any pointer is returned. Index 3 becomes "User Layer 0" and index 31 "User
    // Layer 28".
    static const bool s_Built = [] {
        for (int i = 0; i < NavMeshLayers::kLayerCount; ++i)
        {
            if (i < 3)
                snprintf(s_Names[i], sizeof(s_Names[i]), "Built-in Layer %d", i);
            else
                snprintf(s_Names[i], sizeof(s_Names[i]), "User Layer %d", i - 3);
        }
        return true;
    }();
    (void)s_Built;
    return s_Names[index];
}
} // namespace

NavMeshLayers* GetNavMeshLayers()
{
    return static_cast<NavMeshLayers*>(GetManagerByIndex(ManagerContext::kNavMeshLayers));
}

NavMeshLayers::NavMeshLayers(MemLabel label, ObjectCreationMode mode) : Super(label, mode)
{
    ResetFields();
}

void NavMeshLayers::ResetFields()
{
    Super::ResetFields();
    // Must run before the three built-in entries are set, or it would overwrite them.
    for (int i = 0; i < kLayerCount; ++i)
        SetLayer(i, "", 1.0f, 3);
    SetLayer(0, "Default", 1.0f, 2);
    SetLayer(1, "Not Walkable", 1.0f, 0);
    SetLayer(2, "Jump", 2.0f, 2);
}

// The index is not checked; callers must pass 0 to 31.
void NavMeshLayers::SetLayer(int index, const char* name, float cost, int editType)
{
    m_Layers[index].name = name;
    m_Layers[index].cost = cost;
    m_Layers[index].editType = editType;
}

float NavMeshLayers::CostOfLayer(int index) const
{
    if (index < 0 || index >= kLayerCount)
    {
        ErrorString(kIndexOutOfBounds);
        return 0.0f;
    }
    const float cost = m_Layers[index].cost;
    // NaN fails every comparison, so this form catches it along with negatives; testing cost < 0
    // instead would let NaN through.
    return cost >= 0.0f ? cost : 1.0f;
}

template<class TransferFunction>
void NavMeshLayers::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    for (int i = 0; i < kLayerCount; ++i)
    {
        transfer.Transfer(m_Layers[i], LayerFieldName(i));
    }
}

IMPLEMENT_OBJECT_SERIALIZE(NavMeshLayers)
