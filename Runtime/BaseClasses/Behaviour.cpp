/*
 * Keeps a behaviour's manager membership in step with its enabled flag and its game object's
 * activity. AwakeAfterLoad and SetEnabled both go through UpdateEnabledState, while Deactivate
 * leaves the managers directly. m_IsAdded is not serialized, so membership is worked out again on
 * awakening.
 */
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(Behaviour, &CreateBehaviourManagers, nullptr, &DestroyBehaviourManagers)

Behaviour::Behaviour(MemLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Enabled(1), m_IsAdded(false)
{
}

Behaviour::~Behaviour()
{
}

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Reading only stores the flag; the AwakeAfterLoad that follows applies it.
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask | kToggleMask);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

bool Behaviour::IsGameObjectActive() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

void Behaviour::AwakeAfterLoad(AwakeMode mode)
{
    Component::AwakeAfterLoad(mode);
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::Deactivate(int)
{
    // m_Enabled keeps its value, so a later AwakeAfterLoad under an active game object adds the
    // behaviour again.
    if (!m_IsAdded)
        return;
    m_IsAdded = false;
    RemoveFromManager();
}

void Behaviour::SetEnabled(bool enabled)
{
    // Any nonzero byte counts as enabled: with 2 stored, passing true returns here.
    if (enabled == (m_Enabled != 0))
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateEnabledState(IsGameObjectActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    // The flag changes before the virtual call, so a re-entrant call sees the new state.
    if (active)
    {
        const bool enabled = m_Enabled != 0;
        // Awakening twice while enabled stops here, so AddToManager is not repeated for a
        // behaviour already added.
        if (m_IsAdded == enabled)
            return;
        m_IsAdded = enabled;
        if (enabled)
            AddToManager();
        else
            RemoveFromManager();
    }
    else if (m_IsAdded)
    {
        m_IsAdded = false;
        RemoveFromManager();
    }
}
