/*
 * Sends the state of an observed component to other players and applies what they send. SendState
 * sorts players by whether they have had an initial state and packs through PackState; UnpackState
 * handles the other direction. Both end in Serialize, which covers rigid bodies, transforms,
 * animations and scripts. The last sent and last received states are the references for delta
 * compression, so a full initial state has to come before the first delta, and each side replaces
 * its reference after a successful pass. The remaining methods manage the view's ID, owner, scope
 * per player slot and registration with the manager.
 */
#include "Runtime/Network/NetworkView.h"
#include <cmath>
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/KyrelEngine.h"

namespace
{
// The position tolerance also serves velocities and scale.
constexpr float kPositionTolerance = 0.00001f;
constexpr float kRotationTolerance = 0.0001f;
constexpr float kAnimationTolerance = 0.01f;
// Up to this many animation states the temporary records live on the stack (under 2000 bytes).
constexpr int kStackAnimationStates = 165;

// An empty range counts as finite, which lets an animation without states pass.
bool AllFinite(const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

void CopyVector(const Vector3f& v, float* out)
{
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

void CopyQuaternion(const Quaternionf& q, float* out)
{
    out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
}

// Scales the four values to length 1, so (0, 0, 0, 2) becomes (0, 0, 0, 1). A length near zero
// cannot be divided by and gives the identity rotation instead.
Quaternionf NormalizedRotation(const float* q)
{
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length < 0.00001f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q[0] / length, q[1] / length, q[2] / length, q[3] / length);
}

// Sends one packet to one player, through the relay proxy for a relayed one.
void SendToPlayer(NetworkManager& manager, const ConnectedPlayer& player, const netkit::BitStream& packet,
                  netkit::PacketReliability reliability, bool initial)
{
    netkit::Peer& peer = manager.GetPeer();
    if (player.relayed)
    {
        // The relayed form is a marker byte, the player's address with its bits inverted, the port
        // and then the packet's own bytes.
        netkit::BitStream relay;
        relay.Write(uint8_t(kProxyRelayToClient));
        relay.Write(~player.address.binaryAddress);
        relay.Write(player.address.port);
        relay.WriteBytes(packet.GetData(), packet.GetNumberOfBytesUsed());
        NetworkLog(0, initial ? "Sending initial state relay message through proxy, destination is %s"
                              : "Sending state update relay message through proxy, destination is %s",
                   player.address.ToString().c_str());
        if (!peer.Send(relay, netkit::HIGH_PRIORITY, reliability, 0, manager.GetProxyAddress(), false))
            NetworkError(0, initial ? "Failed to send relayed initial update" : "Failed to send relayed state update");
        return;
    }
    if (!peer.Send(packet, netkit::HIGH_PRIORITY, reliability, 0, player.address, false))
        NetworkError(0, initial ? "Failed to send initial update" : "Failed to send state update");
}
} // namespace

IMPLEMENT_CLASS(NetworkView)
KYREL_REGISTER_BUILT_CLASS(NetworkView)

NetworkView::NetworkView(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Group(0), m_StateSynchronization(kReliableDeltaCompressed), m_InitialStateReceived(false)
{
    // Address 0 stands for an owner that is not known, as in SetViewID and ClearInitialState.
    m_Owner.binaryAddress = 0;
}

NetworkView::~NetworkView()
{
    // The manager keeps this view in lists of its own, so both memberships have to end before the
    // memory goes.
    if (NetworkManager* manager = GetNetworkManagerPtr())
    {
        manager->RemoveFromManagerLists(*this);
        manager->RemoveFromAllViews(*this);
    }
}

template<class TransferFunction>
void NetworkView::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remapping pass gets only the reference to the observed object; the mode and the view ID
    // are skipped in it.
    if constexpr (!TransferFunction::kIsRemapping)
        transfer.Transfer(m_StateSynchronization, "m_StateSynchronization");
    transfer.Transfer(m_Observed, "m_Observed", kHideInEditorMask);
    if constexpr (!TransferFunction::kIsRemapping)
        transfer.Transfer(m_ViewID, "m_ViewID", kNotEditableMask);
}

IMPLEMENT_OBJECT_SERIALIZE(NetworkView)

void NetworkView::ResetFields()
{
    Super::ResetFields();
    m_ViewID = NetworkViewID();
    m_Observed = nullptr;
    m_StateSynchronization = kReliableDeltaCompressed;
    m_Group = 0;
}

void NetworkView::ResetWithDefaults()
{
    Super::ResetWithDefaults();
    // A view that already observes something keeps it; otherwise the object's own transform is the
    // default.
    if (m_Observed.Get() != nullptr)
        return;
    if (GameObject* gameObject = GetGameObject())
        m_Observed = gameObject->GetTransformComponent();
}

void NetworkView::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    manager->AddToAllViews(*this);
    // Scene IDs read from disk take the manager's current level prefix; other IDs keep what they
    // hold.
    if ((mode & kDidLoadFromDisk) != 0 && m_ViewID.GetType() == NetworkViewID::kSceneID)
        m_ViewID.SetLevelPrefix(manager->GetLevelPrefix());
}

void NetworkView::AddToManager()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return;
    if (m_StateSynchronization != kNoStateSynch)
        manager->AddToSynchronisedViews(*this);
    else
        manager->AddToUnsynchronisedViews(*this);
}

void NetworkView::RemoveFromManager()
{
    if (NetworkManager* manager = GetNetworkManagerPtr())
        manager->RemoveFromManagerLists(*this);
}

void NetworkView::SetStateSynchronization(int mode)
{
    m_StateSynchronization = mode;
    // A listed view is added again so that the new mode picks its list; one that is not listed
    // stays out.
    if (IsAddedToManager())
        AddToManager();
}

void NetworkView::SetViewID(const NetworkViewID& id)
{
    NetworkManager* managerPtr = GetNetworkManagerPtr();
    if (managerPtr == nullptr)
    {
        m_ViewID = id;
        return;
    }
    NetworkManager& manager = *managerPtr;
    NetworkLog(GetInstanceID(), "Assigning a view ID: old view ID '%s', new view ID '%s'\n", m_ViewID.ToString().c_str(),
               id.ToString().c_str());
    // The owner's address is set in two cases: the view belongs to this player, or this is the
    // server, which looks up the player's address. A client given another player's view stores 0.
    const int owner = manager.GetViewOwner(id);
    if (owner == manager.GetPlayerID())
        m_Owner = manager.GetOwnAddress();
    else if (manager.IsServer())
        m_Owner = manager.GetPlayerAddress(owner);
    else
        m_Owner.binaryAddress = 0;
    // Slots added here start in scope, while existing ones keep their flag.
    m_Scope.resize(size_t(manager.GetPlayerSlotCount()), true);
    m_ViewID = id;
}

// ---- Scope and initial state -------------------------------------------------------------------

bool NetworkView::CheckScope(int slot)
{
    if (slot < 0)
        return false;
    if (size_t(slot) < m_Scope.size())
        return m_Scope[size_t(slot)];
    // Asking has an effect: a slot beyond the table is in scope by default and is recorded so, and
    // the next query finds the entry.
    SetScope(slot, true);
    return true;
}

void NetworkView::SetScope(int slot, bool inScope)
{
    if (slot < 0)
        return;
    const char* state = inScope ? "in" : "out of";
    if (size_t(slot) < m_Scope.size())
    {
        m_Scope[size_t(slot)] = inScope;
        NetworkInfo(GetInstanceID(), "Scope index %d is now %s scope for %s", slot, state, m_ViewID.ToString().c_str());
        return;
    }
    m_Scope.resize(size_t(slot) + 1, false);
    m_Scope[size_t(slot)] = inScope;
    NetworkInfo(GetInstanceID(), "New scope index %d is now %s scope for %s", slot, state, m_ViewID.ToString().c_str());
}

void NetworkView::SetInitialStateSent(int slot, bool sent)
{
    if (slot < 0)
        return;
    if (size_t(slot) < m_InitialStateSent.size())
    {
        m_InitialStateSent[size_t(slot)] = sent;
        NetworkInfo(GetInstanceID(), "Initial state being sent to index %d", slot);
        return;
    }
    // A slot beyond the table already counts as not sent in SendState, so clearing it needs no
    // entry.
    if (!sent)
        return;
    m_InitialStateSent.resize(size_t(slot) + 1, false);
    m_InitialStateSent[size_t(slot)] = true;
}

void NetworkView::ClearInitialState()
{
    // With the marks gone, the next SendState treats each player it selects as new and packs a
    // full state.
    m_InitialStateSent.clear();
    m_Owner.binaryAddress = 0;
}

// ---- Sending -----------------------------------------------------------------------------------

void NetworkView::SendState(const netkit::SystemAddress& target, bool broadcast)
{
    // Sorts the chosen players into those that have had an initial state and those that have not,
    // then packs once per group, so the players of a group get the same bits.
    NetworkManager* managerPtr = GetNetworkManagerPtr();
    if (managerPtr == nullptr)
        return;
    NetworkManager& manager = *managerPtr;
    // A script serializing the state may change the table: work on a copy.
    const std::vector<ConnectedPlayer> players = manager.GetPlayers();
    // The pointers refer to the copy above, which stays unchanged until the function returns.
    std::vector<const ConnectedPlayer*> updates, initials;
    for (const ConnectedPlayer& player : players)
    {
        // For a broadcast the target is the one left out; otherwise it is the only one chosen.
        const bool selected = broadcast ? player.address != target : player.address == target;
        const bool maySend = manager.MaySendToPlayer(player.address, int(m_Group));
        if (!(selected && (maySend || manager.IsClient())))
            continue;
        if (!CheckScope(player.slot))
            continue;
        // CheckScope has refused negative slots, so the cast to an index holds.
        if (size_t(player.slot) < m_InitialStateSent.size() && m_InitialStateSent[size_t(player.slot)])
            updates.push_back(&player);
        else
        {
            initials.push_back(&player);
            SetInitialStateSent(player.slot, true);
        }
    }
    const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    // A delta builds on the state before it, so none may be lost or overtaken. A full state may be
    // dropped, as the next one replaces it.
    const netkit::PacketReliability updateReliability = delta ? netkit::RELIABLE_ORDERED : netkit::UNRELIABLE_SEQUENCED;
    netkit::BitStream packet;
    if (!updates.empty())
    {
        std::vector<uint8_t> newState;
        const bool wrote = delta ? PackState(packet, &newState, m_LastSentState.data(), m_LastSentState.size(), kStateUpdate)
                                 : PackState(packet, nullptr, nullptr, 0, kStateUpdate);
        if (wrote)
        {
            for (const ConnectedPlayer* player : updates)
                SendToPlayer(manager, *player, packet, updateReliability, false);
            NetworkLog(GetInstanceID(), "Sending generic state update, broadcast %s, view ID '%s'\n", broadcast ? "on" : "off",
                       m_ViewID.ToString().c_str());
            // The state just sent becomes the reference for the next delta, one reference for all
            // players. Outside delta mode newState is empty, and the reference becomes empty too.
            m_LastSentState.swap(newState);
        }
    }
    if (!initials.empty())
    {
        // Packed without a reference, so a player with no earlier state can read it. The packet
        // stream can be reused because PackState resets it first.
        std::vector<uint8_t> newState;
        const bool packed = delta ? PackState(packet, &newState, nullptr, 0, kInitialState) : PackState(packet, nullptr, nullptr, 0, kInitialState);
        // An initial state goes out even when it holds nothing but zeros; one whose view ID
        // cannot travel never does (PackState reported it).
        if (packed || packet.GetNumberOfBitsUsed() > 0)
        {
            for (const ConnectedPlayer* player : initials)
                SendToPlayer(manager, *player, packet, netkit::RELIABLE_ORDERED, true);
            NetworkLog(GetInstanceID(), "Sending generic initial state update, broadcast %s, view ID '%s'\n", broadcast ? "on" : "off",
                       m_ViewID.ToString().c_str());
            m_LastSentState.swap(newState);
        }
    }
}

// Writes the message header and lets Serialize add the payload. False has two meanings that the
// caller tells apart by the stream: an empty one means that the view ID could not be written, one
// that still holds the header that Serialize reported nothing written.
bool NetworkView::PackState(netkit::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* reference,
                            size_t referenceSize, uint8_t message)
{
    stream.Reset();
    const NetworkManager* manager = GetNetworkManagerPtr();
    // A client that uses the proxy puts one more byte first; from the timestamp marker on the
    // layout is the same.
    if (manager != nullptr && manager->GetUseProxy() && manager->IsClient())
        stream.Write(uint8_t(kClientStateViaProxy));
    stream.Write(uint8_t(netkit::ID_TIMESTAMP));
    stream.Write(uint64_t(netkit::GetTime()));
    stream.Write(message);
    // The receiver would read payload bits as the identifier: such a view sends nothing.
    if (!m_ViewID.Write(stream))
    {
        NetworkError(GetInstanceID(), "The view ID '%s' cannot be sent; the state of this view is not sent", m_ViewID.ToString().c_str());
        stream.Reset();
        return false;
    }
    StatePacker packer(stream, newState, reference, referenceSize, false);
    NetworkMessageInfo info;
    info.viewID = m_ViewID;
    return Serialize(packer, info);
}

// ---- Receiving ---------------------------------------------------------------------------------

void NetworkView::UnpackState(netkit::BitStream& stream, const NetworkMessageInfo& info, uint8_t message)
{
    const bool initial = message == kInitialState;
    const bool delta = m_StateSynchronization == kReliableDeltaCompressed;
    // Without delta compression an update does not build on earlier ones, so it is accepted even
    // before an initial state.
    if (!initial && delta && !m_InitialStateReceived)
    {
        NetworkError(GetInstanceID(), "Received state update for view ID %s but no initial state has ever been sent. Ignoring message.\n",
                     m_ViewID.ToString().c_str());
        return;
    }
    // An initial state is read against nothing: every value comes in full or as zero.
    std::vector<uint8_t> newState;
    const std::vector<uint8_t> none;
    const std::vector<uint8_t>& reference = initial ? none : m_LastReceivedState;
    if (delta)
        newState.reserve(reference.size());
    StatePacker packer(stream, delta ? &newState : nullptr, reference.data(), reference.size(), true);
    // A refused state leaves the reference and the initial mark as they were.
    if (!Serialize(packer, info))
        return;
    NetworkLog(GetInstanceID(), "Received state update for view ID %s\n", m_ViewID.ToString().c_str());
    if (initial)
        m_InitialStateReceived = true;
    // Mirrors the swap in SendState: the next delta is read against the state just received.
    m_LastReceivedState.swap(newState);
}

// One routine serves both directions, so the order of the packer calls is the wire format and has
// to match on both ends. When writing, the result tells whether something was written; when
// reading, whether the state was accepted. The built-in branches check all received values before
// they apply one, while in the script branch the script takes its values itself.
bool NetworkView::Serialize(StatePacker& packer, const NetworkMessageInfo& info)
{
    const bool reading = packer.IsReading();
    Component* observed = m_Observed;
    if (observed == nullptr)
    {
        if (reading)
            LogStringObject("Receiving state for an object whose network view exists but the observed object no longer exists",
                            GetInstanceID());
        return false;
    }
    const int classID = observed->GetClassID();
    // A damaged or non-finite payload would move the object to the origin with scale 0: it is
    // reported and the object keeps its last received state.
    auto rejected = [&](const float* values, int count) {
        if (packer.IsOK() && AllFinite(values, count))
            return false;
        NetworkError(GetInstanceID(), "Received a damaged state for view ID %s. It was not applied.", m_ViewID.ToString().c_str());
        return true;
    };

    if (IsDerivedFrom(classID, kClassID_Rigidbody))
    {
        IPhysics* physics = GetPhysicsModuleInterface();
        if (physics == nullptr)
            return false;
        RigidbodyState state{};
        // Reading skips the query and starts from zeros, so it needs no current state of the body.
        if (!reading && !physics->GetRigidbodyState(*observed, state))
            return false;
        // Position is at 0 to 2, rotation at 3 to 6, velocity at 7 to 9 and angular velocity at 10
        // to 12.
        float values[13];
        CopyVector(state.position, values);
        CopyQuaternion(state.rotation, values + 3);
        CopyVector(state.velocity, values + 7);
        CopyVector(state.angularVelocity, values + 10);
        packer.SerializeVector3(values, kPositionTolerance);
        packer.SerializeQuaternion(values + 3, kRotationTolerance);
        packer.SerializeVector3(values + 7, kPositionTolerance);
        packer.SerializeVector3(values + 10, kPositionTolerance);
        if (reading)
        {
            if (rejected(values, 13))
                return false;
            state.position = Vector3f(values[0], values[1], values[2]);
            state.rotation = Quaternionf(values[3], values[4], values[5], values[6]);
            state.velocity = Vector3f(values[7], values[8], values[9]);
            state.angularVelocity = Vector3f(values[10], values[11], values[12]);
            physics->SetRigidbodyState(*observed, state);
            return true;
        }
        return packer.HasWrittenSomething();
    }

    if (IsDerivedFrom(classID, kClassID_Transform))
    {
        Transform& transform = static_cast<Transform&>(*observed);
        float values[10];
        CopyVector(transform.GetLocalPosition(), values);
        CopyQuaternion(transform.GetLocalRotation(), values + 3);
        CopyVector(transform.GetLocalScale(), values + 7);
        packer.SerializeVector3(values, kPositionTolerance);
        packer.SerializeQuaternion(values + 3, kRotationTolerance);
        packer.SerializeVector3(values + 7, kPositionTolerance);
        if (reading)
        {
            if (rejected(values, 10))
                return false;
            // A received rotation need not have length 1, so it is scaled before it is applied.
            transform.SetLocalTRS(Vector3f(values[0], values[1], values[2]), NormalizedRotation(values + 3),
                                  Vector3f(values[7], values[8], values[9]));
            return true;
        }
        return packer.HasWrittenSomething();
    }

    if (IsDerivedFrom(classID, kClassID_Animation))
    {
        IAnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
        if (provider == nullptr)
            return false;
        // The number of states is not sent: each end takes it from its own object, so both need
        // the same states in the same order. A negative count becomes 0.
        const int count = std::max(provider->GetStateCount(*observed), 0);
        AnimationStateNetworkRecord onStack[kStackAnimationStates];
        // With 165 states the vector stays empty and the stack array is used; 166 states go to the
        // vector.
        std::vector<AnimationStateNetworkRecord> onHeap(count > kStackAnimationStates ? size_t(count) : 0);
        AnimationStateNetworkRecord* records = count > kStackAnimationStates ? onHeap.data() : onStack;
        if (!reading)
            provider->Serialize(*observed, records, count);
        // Gathers weights and times for one check over all states: 3 states give 6 values.
        std::vector<float> values;
        for (int i = 0; i < count; ++i)
        {
            packer.SerializeBool(records[i].enabled);
            packer.SerializeFloat(records[i].weight, kAnimationTolerance);
            packer.SerializeFloat(records[i].time, kAnimationTolerance);
            values.push_back(records[i].weight);
            values.push_back(records[i].time);
        }
        if (reading)
        {
            if (rejected(values.data(), int(values.size())))
                return false;
            provider->Deserialize(*observed, records, count);
            return true;
        }
        return packer.HasWrittenSomething();
    }

    if (IsDerivedFrom(classID, kClassID_TalvexBehaviour))
    {
        TalvexBehaviour& behaviour = static_cast<TalvexBehaviour&>(*observed);
        GameObject* gameObject = behaviour.GetGameObject();
        ScriptingObjectPtr instance = behaviour.GetInstance();
        const ScriptingMethod method = behaviour.GetMethod(kScriptOnSerializeNetworkView);
        // An inactive object, a missing instance or a script without the callback neither sends
        // nor receives.
        if (gameObject == nullptr || !gameObject->IsActive() || instance == nullptr || method.IsNull())
            return false;
        ScriptingManager* scripting = GetScriptingManagerPtr();
        ScriptingClassPtr bitStreamClass = scripting != nullptr ? scripting->GetCommonClasses().bitStream : nullptr;
        if (bitStreamClass == nullptr)
            return false;
        auto* stream = reinterpret_cast<KyrelEngine::BitStream*>(CreateScriptingObject(bitStreamClass));
        if (stream == nullptr)
            return false;
        KyrelEngine::NetworkMessageInfo managedInfo{};
        managedInfo.m_TimeStamp = info.timestamp;
        managedInfo.m_Sender.index = info.sender;
        managedInfo.m_ViewID.a = int32_t(info.viewID.GetLevelPrefix());
        managedInfo.m_ViewID.b = int32_t(info.viewID.GetIDNumber());
        managedInfo.m_ViewID.c = int32_t(info.viewID.GetType());
        stream->m_Ptr = &packer;
        ScriptingInvocation invocation(method);
        invocation.object = instance;
        invocation.logContext = behaviour.GetInstanceID();
        invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(stream));
        invocation.AddStruct(&managedInfo);
        invocation.Invoke();
        // The packer is a local of PackState or UnpackState, while the script may keep the stream
        // object, so the link has to end with the call.
        stream->m_Ptr = nullptr;
        // The script has already taken its values, so a read error is only reported to the caller
        // and nothing is undone.
        return reading ? packer.IsOK() : packer.HasWrittenSomething();
    }

    if (reading)
        ErrorStringObject("Network View synchronization error. Received packet but the observed class is not supported as a synchronization type",
                          GetInstanceID());
    else
        NetworkError(GetInstanceID(), "Network View synchronization of  %s is not supported. Pack the state manually from a script.",
                     ClassNameForId(classID).c_str());
    // Classes outside the four branches end here in both directions, and UnpackState then keeps
    // its reference.
    return false;
}
