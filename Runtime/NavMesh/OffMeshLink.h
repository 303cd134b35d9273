/*
 * Keeps a link's endpoints and settings beside two mesh references: m_DtPolyRef, which counts for
 * IsBaked, and m_RuntimeRef, the live link, where 0 means none. m_NeedsUpdate marks the live link
 * as due for a refresh.
 */
#pragma once
// OffMeshLink: a jump or ladder between two Transforms, either baked into a tile or created on
// the live mesh at run time between the Transforms' positions.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/NavMesh/Core/NavMeshTypes.h"

class Transform;

class OffMeshLink : public Behaviour
{
    REGISTER_CLASS(OffMeshLink, Behaviour, kClassID_OffMeshLink);
    DECLARE_OBJECT_SERIALIZE();
public:
    OffMeshLink(MemLabel label, ObjectCreationMode mode);
    ~OffMeshLink() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetFields() override {}
    void ResetWithDefaults() override {}

    void RefreshRuntimeLink();
    void CreateRuntimeLink();
    void RemoveRuntimeLink(bool unregister);
    bool EndpointsMoved() const;
    void UpdateLink();
    // Only forgets the reference and leaves m_NeedsUpdate as it was; ResetRuntimeLink also asks
    // for an update.
    void ClearRuntimeLink() { m_RuntimeRef = 0; }
    void ResetRuntimeLink()
    {
        m_RuntimeRef = 0;
        m_NeedsUpdate = true;
    }

    NavMeshPolyRef GetRuntimeLink() const { return m_RuntimeRef; }
    bool NeedsUpdate() const { return m_NeedsUpdate; }
    // Returned by reference, so the caller can write the index in place.
    int& ManagerIndex() { return m_ManagerIndex; }

    uint32_t m_NavMeshLayer;
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    uint32_t m_DtPolyRef;
    float m_CostOverride;
    bool m_BiDirectional;
    bool m_Activated;
    bool m_AutoUpdatePositions;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // Automatic position updates override a baked reference: m_DtPolyRef 5 with
    // m_AutoUpdatePositions set gives false.
    bool IsBaked() const { return m_DtPolyRef != 0 && !m_AutoUpdatePositions; }
    void ApplyBakedEnabled();

    int m_ManagerIndex;
    NavMeshPolyRef m_RuntimeRef;
    bool m_NeedsUpdate;
};
