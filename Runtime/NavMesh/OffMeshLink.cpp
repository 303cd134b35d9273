/*
 * Connects two Transforms by a link in the level's nav mesh. A baked link already exists in the
 * mesh, so the component only sets its user value, cost and enabled state. Otherwise it adds a
 * runtime link of its own, enlists with the manager and is updated each frame through UpdateLink.
 * A change is applied by removing the runtime link and creating it anew, which can change its ref.
 */
#include "Runtime/NavMesh/OffMeshLink.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/NavMesh/Core/NavMesh.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS(OffMeshLink)
KYREL_REGISTER_BUILT_CLASS(OffMeshLink)

namespace
{
const uint32_t kNotWalkableLayer = 1;

nvNavMesh* LevelMesh()
{
    NavMeshSettings* settings = GetNavMeshSettings();
    return settings != nullptr ? settings->GetLoadedNavMesh() : nullptr;
}
} // namespace

OffMeshLink::OffMeshLink(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_NavMeshLayer(0), m_DtPolyRef(0), m_CostOverride(-1.0f), m_BiDirectional(true), m_Activated(true),
      m_AutoUpdatePositions(false), m_ManagerIndex(-1), m_RuntimeRef(0), m_NeedsUpdate(false)
{
}

OffMeshLink::~OffMeshLink()
{
    // Leaves both the mesh and the manager's list, which would otherwise keep a pointer to a
    // deleted link.
    RemoveRuntimeLink(true);
}

void OffMeshLink::ApplyBakedEnabled()
{
    if (NavMeshSettings* settings = GetNavMeshSettings())
        settings->SetOffMeshLinkEnabled(m_DtPolyRef, m_Activated);
}

void OffMeshLink::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (!IsBaked())
    {
        // Only marks the work: the runtime link is made in the manager's next UpdateLink, so the
        // link has to be enlisted.
        m_NeedsUpdate = true;
        if (m_ManagerIndex == -1)
            if (NavMeshManager* manager = GetNavMeshManager())
                manager->EnlistOffMeshLink(this, m_ManagerIndex);
        return;
    }
    // A baked link needs no step per frame, so it drops any runtime link and its place in the
    // list.
    RemoveRuntimeLink(true);
    NavMeshSettings* settings = GetNavMeshSettings();
    if (settings != nullptr && settings->SetOffMeshUserValue(m_DtPolyRef, uint32_t(GetInstanceID())))
    {
        settings->SetOffMeshCostOverride(m_DtPolyRef, m_CostOverride);
        settings->SetOffMeshLinkEnabled(m_DtPolyRef, m_Activated);
    }
}

void OffMeshLink::AddToManager()
{
    if (IsBaked())
        ApplyBakedEnabled();
    else
        RefreshRuntimeLink();
}

void OffMeshLink::RemoveFromManager()
{
    if (IsBaked())
        ApplyBakedEnabled();
    RemoveRuntimeLink(true);
}

void OffMeshLink::RefreshRuntimeLink()
{
    GameObject* gameObject = GetGameObject();
    // Returns with m_NeedsUpdate untouched, so an inactive object's refresh stays pending and is
    // tried again by UpdateLink.
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // A link already in the mesh is switched off first, so that it does not stand beside the
    // runtime link that replaces it.
    if (m_DtPolyRef != 0)
        if (NavMeshSettings* settings = GetNavMeshSettings())
            settings->SetOffMeshLinkEnabled(m_DtPolyRef, false);
    // Stays enlisted, because the manager may be walking its list right now.
    RemoveRuntimeLink(false);
    CreateRuntimeLink();
    m_NeedsUpdate = false;
}

void OffMeshLink::CreateRuntimeLink()
{
    // Enlists before the checks below, so a link that cannot be made yet is still visited each
    // frame.
    if (m_ManagerIndex == -1)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->EnlistOffMeshLink(this, m_ManagerIndex);
    if (m_RuntimeRef != 0 || !m_Activated)
        return;
    Transform* end = m_End;
    Transform* start = m_Start;
    if (end == nullptr || start == nullptr)
        return;
    // Layers are areas 0..31; "Not Walkable" and any layer past the last area get no link
    // (a layer of 257 must not alias area 1).
    if (m_NavMeshLayer == kNotWalkableLayer || m_NavMeshLayer > 31)
        return;
    nvNavMesh* mesh = LevelMesh();
    if (mesh == nullptr)
        return;
    const Vector3f a = start->GetPosition();
    const Vector3f b = end->GetPosition();
    // The instance ID goes along as user value; the manager uses it to find this component again
    // for an agent halfway across. The layer is at most 31 here, so the cast loses nothing.
    m_RuntimeRef = mesh->addRuntimeOffMeshLink(&a.x, &b.x, uint32_t(GetInstanceID()), m_BiDirectional, uint8_t(m_NavMeshLayer & 0xFF));
    if (m_RuntimeRef != 0)
        mesh->setOffMeshCostOverride(m_RuntimeRef, m_CostOverride);
}

void OffMeshLink::RemoveRuntimeLink(bool unregister)
{
    if (unregister && m_ManagerIndex != -1)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->DelistOffMeshLink(m_ManagerIndex);
    if (m_RuntimeRef != 0)
        if (nvNavMesh* mesh = LevelMesh())
            mesh->removeRuntimeOffMeshLink(m_RuntimeRef);
    // Cleared even when there is no mesh to remove the link from, as CreateRuntimeLink refuses to
    // work while a ref is set.
    m_RuntimeRef = 0;
}

// Without both Transforms there is nothing to compare, so the link is left alone. With both but no
// link in the mesh the answer is true, which makes an auto-updating link try again each frame.
bool OffMeshLink::EndpointsMoved() const
{
    Transform* start = m_Start;
    Transform* end = m_End;
    if (start == nullptr || end == nullptr)
        return false;
    nvNavMesh* mesh = LevelMesh();
    const nvRuntimeOffMeshLink* link = m_RuntimeRef != 0 && mesh != nullptr ? mesh->runtimeLinkOfRef(m_RuntimeRef) : nullptr;
    if (link == nullptr)
        return true;
    const Vector3f a = start->GetPosition();
    const Vector3f b = end->GetPosition();
    const float r2 = link->radius * link->radius;
    const Vector3f storedStart(link->start[0], link->start[1], link->start[2]);
    const Vector3f storedEnd(link->end[0], link->end[1], link->end[2]);
    // Each end may move within the link's radius: at radius 0.5 a shift of 0.3 gives 0.09 < 0.25
    // and keeps the link, while a shift of exactly 0.5 rebuilds it. Negating the whole test makes
    // a NaN position count as moved.
    return !(SqrMagnitude(a - storedStart) < r2 && SqrMagnitude(b - storedEnd) < r2);
}

void OffMeshLink::UpdateLink()
{
    if (m_NeedsUpdate)
    {
        RefreshRuntimeLink();
        return;
    }
    if (m_AutoUpdatePositions)
    {
        // Kept in the member rather than a local, so the request survives if RefreshRuntimeLink
        // returns early.
        m_NeedsUpdate = EndpointsMoved();
        if (m_NeedsUpdate)
            RefreshRuntimeLink();
    }
}

// The runtime ref, manager index and pending flag are not stored, so a loaded link starts without
// a runtime link.
template<class TransferFunction>
void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NavMeshLayer, "m_NavMeshLayer");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_End, "m_End");
    transfer.Transfer(m_DtPolyRef, "m_DtPolyRef", 1);
    transfer.Transfer(m_CostOverride, "m_CostOverride");
    transfer.Align();
    transfer.Transfer(m_BiDirectional, "m_BiDirectional");
    transfer.Transfer(m_Activated, "m_Activated");
    transfer.Transfer(m_AutoUpdatePositions, "m_AutoUpdatePositions");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(OffMeshLink)
