#pragma once
// Behaviour: a component that can be switched on and off and may take part in the per-frame
// update passes. It keeps itself registered with its update machinery exactly while it is
// enabled and its game object is active in the hierarchy; how it registers is the concrete
// class's business (AddToManager / RemoveFromManager), usually by linking the list nodes it
// owns into the behaviour managers (BehaviourManager.h).
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"

class Behaviour : public Component
{
    REGISTER_ABSTRACT_CLASS(Behaviour, Component, kClassID_Behaviour);
    DECLARE_OBJECT_SERIALIZE();
public:
    Behaviour(MemLabel label, ObjectCreationMode mode);
    ~Behaviour() override;

    // Adds the behaviour when it is enabled and its game object is active.
    void AwakeAfterLoad(AwakeMode mode) override;
    // The game object left the active hierarchy: leave the managers.
    void Deactivate(int deactivateMode) override;

    // The operations the update passes call; nothing unless overridden.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}

    // Stores the flag and joins or leaves the managers as the game object's activity allows.
    virtual void SetEnabled(bool enabled);
    bool GetEnabled() const { return m_Enabled != 0; }
    // True while the behaviour is registered through AddToManager.
    bool IsAddedToManager() const { return m_IsAdded; }

    // The owner's transform as a component (GameObject::GetTransformComponent), null while
    // detached or without one. Scripts ask for it every frame: the answer is kept while no
    // component link changed anywhere, so the common case reads only this behaviour.
    Component* GetOwnerTransformComponent() const
    {
        if (m_OwnerTransformEdits == gComponentLinkEdits.load(std::memory_order_relaxed))
            return m_OwnerTransform;
        return LookUpOwnerTransformComponent();
    }
    // Where that answer is kept, for fetch hints.
    const void* GetOwnerTransformSlot() const { return &m_OwnerTransform; }

    // Joins or leaves the managers so that the behaviour is in them exactly while it is
    // enabled and `active` (its game object's activity in the hierarchy) holds.
    void UpdateEnabledState(bool active);

protected:
    // A concrete class links itself into its managers, or unlinks itself. Unlinking a
    // behaviour that is not linked must be harmless.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

private:
    // The game object's activity in the hierarchy; false without a game object.
    bool IsGameObjectActive() const;

    Component* LookUpOwnerTransformComponent() const;

    // The kept owner's transform and the link count it was found at (0: never; the count
    // starts at 1). First, 16 bytes at a 16-byte offset: never split across cache lines.
    mutable Component* m_OwnerTransform;
    mutable uint64_t m_OwnerTransformEdits;
    uint8_t m_Enabled;
    bool m_IsAdded;
};
