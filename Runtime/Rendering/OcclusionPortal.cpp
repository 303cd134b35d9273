/*
 * Passes the open state of occlusion portals on to the renderer scene and reads and writes the
 * fields of occlusion areas. Loading, deactivating and SetOpen all end in PushState, which does
 * nothing until the portal has an index and a scene exists. The stored flag and the pushed state
 * can differ, because a portal without an active game object counts as open.
 */
#include "Runtime/Rendering/OcclusionPortal.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Serialize/FloatFields.h"

IMPLEMENT_CLASS(OcclusionPortal)
KYREL_REGISTER_BUILT_CLASS(OcclusionPortal)
IMPLEMENT_CLASS(OcclusionArea)
KYREL_REGISTER_BUILT_CLASS(OcclusionArea)

OcclusionPortal::OcclusionPortal(MemLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Center(0.0f, 0.0f, 0.0f), m_Size(1.0f, 1.0f, 1.0f), m_PortalIndex(-1), m_Open(true)
{
}

bool OcclusionPortal::IsOpen() const
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return true;
    return m_Open;
}

void OcclusionPortal::PushState(bool open) const
{
    // A portal the occlusion data does not know never reaches the scene.
    if (m_PortalIndex == -1)
        return;
    // Storing an index with SetPortalIndex does not push anything, so the scene learns the state
    // at the next load, deactivation or SetOpen.
    if (RendererScene* scene = GetRendererScenePtr())
        scene->SetPortalOpen(m_PortalIndex, open);
}

void OcclusionPortal::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    PushState(IsOpen());
}

void OcclusionPortal::Deactivate(int operation)
{
    Super::Deactivate(operation);
    // Pushes true whatever m_Open says. The flag itself is kept, so a closed portal is pushed as
    // closed again when it next awakes on an active object.
    PushState(true);
}

void OcclusionPortal::SetOpen(bool open)
{
    m_Open = open;
    PushState(IsOpen());
}

template<class TransferFunction>
void OcclusionPortal::Transfer(TransferFunction& transfer)
{
    // The portal index is left out: it belongs to the loaded scene, not to the asset.
    Super::Transfer(transfer);
    transfer.Transfer(m_Open, "m_Open");
    transfer.Align();
    TransferVectorField(transfer, "m_Center", m_Center, 0);
    TransferVectorField(transfer, "m_Size", m_Size, 0);
}

IMPLEMENT_OBJECT_SERIALIZE(OcclusionPortal)

OcclusionArea::OcclusionArea(MemLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Size(0.0f, 0.0f, 0.0f), m_Center(0.0f, 0.0f, 0.0f), m_IsViewVolume(false)
{
}

// Reset gives a unit box that is a view volume, whereas the constructor leaves an empty box that
// is not.
void OcclusionArea::ResetFields()
{
    Super::ResetFields();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_IsViewVolume = true;
}

template<class TransferFunction>
void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TransferVectorField(transfer, "m_Size", m_Size, 0);
    TransferVectorField(transfer, "m_Center", m_Center, 0);
    transfer.Transfer(m_IsViewVolume, "m_IsViewVolume");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(OcclusionArea)
