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

    uint8_t m_Enabled;
    bool m_IsAdded;
};
