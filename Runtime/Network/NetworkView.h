#pragma once
// NetworkView: the component that puts a game object on the network. It carries the object's
// view ID, the address of the player owning it, a group and the component whose state it
// replicates (Transform, Rigidbody, legacy Animation or a script's OnSerializeNetworkView),
// and keeps per player slot whether the player is in scope and has had the full state.
//
// Modes: 0 sends nothing; 1 delta-compresses against the last state and sends reliably, and
// skips an update in which nothing changed; any other sends the full state every time,
// unreliably and sequenced. A received payload that is short, damaged or not finite is logged
// and not applied: the object keeps its last received state.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Network/NetworkViewID.h"
#include "substitutes/netkit/Peer.h"

class StatePacker;

// What a script's state call and RPCs are told about a message (timestamp -1 when written).
struct NetworkMessageInfo
{
    double timestamp = -1.0;
    int32_t sender = -1;
    NetworkViewID viewID;
};

class NetworkView : public Behaviour
{
    REGISTER_CLASS(NetworkView, Behaviour, kClassID_NetworkView);
    DECLARE_OBJECT_SERIALIZE();
public:
    enum
    {
        kNoStateSynch = 0,
        kReliableDeltaCompressed = 1,
        kUnreliableBruteForce = 2,
    };

    NetworkView(MemLabel label, ObjectCreationMode mode);
    ~NetworkView() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetFields() override;
    void ResetWithDefaults() override;

    const NetworkViewID& GetViewID() const { return m_ViewID; }
    void SetViewID(const NetworkViewID& id);
    const netkit::SystemAddress& GetOwnerAddress() const { return m_Owner; }
    uint32_t GetGroup() const { return m_Group; }
    void SetGroup(uint32_t group) { m_Group = group; }
    int GetStateSynchronization() const { return m_StateSynchronization; }
    // Moves the view between the manager's lists when it is in them.
    void SetStateSynchronization(int mode);
    Component* GetObserved() const { return m_Observed; }
    void SetObserved(Component* observed) { m_Observed = observed; }

    bool CheckScope(int slot);
    void SetScope(int slot, bool inScope);
    void SetInitialStateSent(int slot, bool sent);
    void ClearInitialState();

    void SendState(const netkit::SystemAddress& target, bool broadcast);
    void SendStateToAllButOwner() { SendState(m_Owner, true); }
    // Builds the state packet; true when the payload wrote anything.
    bool PackState(netkit::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* reference,
                   size_t referenceSize, uint8_t message);
    // Applies a state; the stream stands after the view ID.
    void UnpackState(netkit::BitStream& stream, const NetworkMessageInfo& info, uint8_t message);

    bool HasReceivedInitialState() const { return m_InitialStateReceived; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // Runs the observed kind's state through the packer; false when nothing may be applied or
    // nothing was written. Reading applies the state only when it arrived whole and finite.
    bool Serialize(StatePacker& packer, const NetworkMessageInfo& info);

    NetworkViewID m_ViewID;
    PPtr<Component> m_Observed;
    netkit::SystemAddress m_Owner;
    uint32_t m_Group;
    int32_t m_StateSynchronization;
    std::vector<uint8_t> m_LastSentState;
    std::vector<uint8_t> m_LastReceivedState;
    std::vector<bool> m_InitialStateSent;
    std::vector<bool> m_Scope;
    bool m_InitialStateReceived;
};

// The managed side's serialize calls run on the packer of the running state call (the script
// BitStream's native field); the network module installs them.
void RegisterNetworkInternalCalls();
