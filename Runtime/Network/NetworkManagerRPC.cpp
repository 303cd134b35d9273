// The network manager's remote procedure calls: the server's relay and buffer, the removal of
// buffered calls, the view-ID batches and remote instantiation and destruction. Every call is a
// peer's data: a sender the call names is checked against the connected players and the view
// owners before anything acts on it.
#include <algorithm>
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkRPC.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Transform/Transform.h"

// These names travel with the call and select the handler on the receiving peer, so both ends must
// register the same strings.
const char* const kRPCNetworkInstantiate = "__RPCNetworkInstantiate";
const char* const kRPCReceiveViewIDBatch = "__RPCReceiveViewIDBatch";
const char* const kRPCRequestViewIDBatch = "__RPCRequestViewIDBatch";
const char* const kRPCNetworkDestroy = "__RPCNetworkDestroy";

namespace
{
// What hostile clients can make the server keep for late joiners.
constexpr size_t kMaximumBufferedBytes = 16u << 20;
// A call without parameters adds nothing to the byte total, so the count needs a limit of its own.
constexpr size_t kMaximumBufferedCalls = 65536;
// View ID batches one player may hold (51,200 identifiers with the default batch size).
constexpr uint32_t kMaximumViewIDBatchesPerPlayer = 1024;

// The set is created on first use and belongs to no peer. Names remembered before a peer exists
// therefore survive until RegisterBuiltInRPCs puts them on one.
std::set<std::string>& ScriptRPCNames()
{
    static std::set<std::string> names;
    return names;
}

// The instantiation parameters up to the view IDs.
struct InstantiateHeader
{
    // The fields are declared in the order in which ReadInstantiateHeader takes them off the
    // stream.
    int32_t group = 0;
    NetworkAssetGUID guid;
    // 255 means that the prefab's game object itself is cloned; a smaller value is the index of
    // the component to clone.
    uint8_t component = 255;
    float position[3] = {0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    // One identifier per network view, in the order VisitHierarchy reaches the views of the clone.
    std::vector<NetworkViewID> viewIDs;
};

// False for a damaged record: a negative count, or one the bits left cannot hold, is refused
// before anything is allocated for it.
bool ReadInstantiateHeader(netkit::BitStream& stream, InstantiateHeader& header)
{
    StatePacker packer(stream, true);
    packer.SerializeInt(header.group);
    // The packer handles signed integers, so each word goes through an int32_t and keeps its bit
    // pattern: -1 read from the stream becomes 0xFFFFFFFF.
    for (uint32_t& word : header.guid.data)
    {
        int32_t value = 0;
        packer.SerializeInt(value);
        word = uint32_t(value);
    }
    packer.SerializeByte(header.component);
    packer.SerializeVector3(header.position, 0.0f);
    packer.SerializeQuaternion(header.rotation, 0.0f);
    int32_t count = 0;
    packer.SerializeInt(count);
    // The test counts at least 16 bits for each identifier. With 100 unread bits, 100 / 16 gives
    // 6, so a count of 6 passes and 7 is refused before the resize.
    if (!packer.IsOK() || count < 0 || size_t(count) > stream.GetNumberOfUnreadBits() / 16)
        return false;
    header.viewIDs.resize(size_t(count));
    for (NetworkViewID& id : header.viewIDs)
        packer.SerializeViewID(id);
    // An identifier may take more than 16 bits, so the stream can still run out inside the loop;
    // the second check catches that.
    return packer.IsOK();
}

// Depth first: a game object's components in order, then its children in order.
template<class Visit>
void VisitHierarchy(GameObject& gameObject, Visit& visit)
{
    // The order is part of the protocol: ReceiveInstantiate pairs the identifiers it was sent with
    // the views by position alone. A change here would give views the wrong identifiers when the
    // peer at the other end still walks the old way.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Component* component = gameObject.GetComponentAtIndex(i))
            visit(*component);
    if (Transform* transform = gameObject.GetTransform())
        for (int i = 0; i < transform->GetChildCount(); ++i)
            if (Transform* child = transform->GetChild(i))
                if (GameObject* childObject = child->GetGameObject())
                    VisitHierarchy(*childObject, visit);
}
} // namespace

// ---- Registration ------------------------------------------------------------------------------

void NetworkManager::RememberScriptRPCName(const char* name)
{
    // This needs no peer, and since the names form a set, remembering one twice has no further
    // effect.
    ScriptRPCNames().insert(name);
}

void NetworkManager::RegisterScriptRPC(const char* name)
{
    // The name is remembered as well as registered, because a registration belongs to the current
    // m_Peer and has to be repeated on another one.
    RememberScriptRPCName(name);
    m_Peer->RegisterRPC(name, &ReceiveRPC);
}

void NetworkManager::RegisterBuiltInRPCs()
{
    // The handlers capture this manager, so it must outlive their registration on the peer.
    m_Peer->RegisterRPC(kRPCNetworkInstantiate, [this](netkit::RPCParameters& call) { OnNetworkInstantiate(call); });
    m_Peer->RegisterRPC(kRPCReceiveViewIDBatch, [this](netkit::RPCParameters& call) { OnReceiveViewIDBatch(call); });
    m_Peer->RegisterRPC(kRPCRequestViewIDBatch, [this](netkit::RPCParameters& call) { OnRequestViewIDBatch(call); });
    m_Peer->RegisterRPC(kRPCNetworkDestroy, [this](netkit::RPCParameters& call) { OnNetworkDestroy(call); });
    // Script calls share one receiver, ReceiveRPC, whereas each built-in call has its own handler.
    for (const std::string& name : ScriptRPCNames())
        m_Peer->RegisterRPC(name, &ReceiveRPC);
}

// ---- Relay and buffer --------------------------------------------------------------------------

bool NetworkManager::SendRPC(const ConnectedPlayer& player, const char* name, const netkit::BitStream& parameters,
                             const uint64_t* timestamp)
{
    // A directly connected player gets an ordinary call. Both paths use reliable ordered delivery
    // on channel 0, so calls to one player keep the order in which they were sent.
    if (!player.relayed)
        return m_Peer->RPC(name, &parameters, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, player.address, false, timestamp);
    // A relayed player has no connection of its own here. The complete RPC message is wrapped
    // behind a relay identifier, the inverted client address and the port, and goes to the proxy,
    // which needs them to find the client.
    netkit::BitStream message;
    message.Write(uint8_t(kProxyRelayToClient));
    message.Write(~player.address.binaryAddress);
    message.Write(player.address.port);
    // If the inner message cannot be written, the && stops before Send and the caller sees the
    // same false as for a failed send.
    return netkit::Peer::WriteRPCMessage(name, &parameters, timestamp, message) &&
           m_Peer->Send(message, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ProxyAddress, false);
}

void NetworkManager::RelayOrBufferRPC(const char* name, int mode, const NetworkViewID& viewID, uint32_t group, uint64_t timestamp,
                                      const netkit::SystemAddress& sender, const netkit::BitStream& parameters)
{
    // Only the low two bits of the mode are logged; bit 4 is the separate request to buffer.
    if (m_DebugLevel >= 2)
        NetworkLog(0, "Relay RPC - name: %s - mode %d - sender %s", name, mode & 3, sender.ToString().c_str());
    // Clients end here, so handlers such as OnNetworkInstantiate can call this without asking
    // which side they run on.
    if (!IsServer())
        return;
    // Modes whose low two bits are 1 or 2 are relayed: 1 gives 0 & 2 = 0 and 2 gives 1 & 2 = 0.
    // Mode 0 gives -1 & 2 = 2 and mode 3 gives 2 & 2 = 2, so neither is. Adding 4 does not change
    // the outcome: 6 gives 5 & 2 = 0.
    if (((mode - 1) & 2) == 0)
        RelayRPCToOthers(name, parameters, sender, &timestamp, group);
    // Buffering is decided apart from relaying, so a call can be kept for late joiners whether or
    // not it was just sent to the others.
    if (mode & 4)
        AddBufferedRPC(name, FindPlayerIndex(sender), viewID, group, parameters);
}

void NetworkManager::RelayRPCToOthers(const char* name, const netkit::BitStream& parameters, const netkit::SystemAddress& excluded,
                                      const uint64_t* timestamp, uint32_t group)
{
    // A failed send may not change the table, but a copy keeps the walk safe all the same.
    const std::vector<ConnectedPlayer> players = m_Players;
    for (const ConnectedPlayer& player : players)
    {
        // The excluded address is normally the caller, which would otherwise get its own call
        // back. A player whose sendGroups lacks the bit of the call's group is passed over without
        // an error.
        if (player.address == excluded || player.disconnected || (player.sendGroups & NetworkGroupBit(group)) == 0)
            continue;
        // A failed send is reported and the loop goes on, so one bad connection does not keep the
        // call from the remaining players.
        if (!SendRPC(player, name, parameters, timestamp))
            NetworkError(0, player.relayed ? "Couldn't send RPC function '%s' through proxy\n" : "Couldn't send RPC function '%s'\n", name);
    }
}

void NetworkManager::RelayRPCToPlayer(const char* name, const netkit::BitStream& parameters, int playerIndex)
{
    // A call aimed at one player goes by index and skips the group filter that RelayRPCToOthers
    // applies.
    ConnectedPlayer* found = FindPlayerByIndex(playerIndex);
    if (found == nullptr)
    {
        NetworkError(0, "Couldn't relay RPC call '%s' because the player %d is not connected", name, playerIndex);
        return;
    }
    const ConnectedPlayer player = *found;
    if (player.relayed)
        NetworkLog(0, "Server sending proxied relay specific target RPC '%s' to %s", name, player.address.ToString().c_str());
    // The call is stamped with the server's time at the relay, as this method is handed no
    // timestamp from the original sender.
    const uint64_t now = netkit::GetTime();
    if (!SendRPC(player, name, parameters, &now))
        NetworkError(0, "Couldn't relay RPC call '%s'", name);
}

void NetworkManager::AddBufferedRPC(const char* name, int sender, const NetworkViewID& viewID, uint32_t group,
                                    const netkit::BitStream& parameters)
{
    // The size is taken before anything is stored, so a refused call leaves both the list and the
    // byte total untouched. A total of exactly 16,777,216 bytes is still accepted; one byte more
    // is not.
    const size_t bytes = parameters.GetNumberOfBytesUsed();
    if (m_BufferedRPCs.size() >= kMaximumBufferedCalls || m_BufferedBytes + bytes > kMaximumBufferedBytes)
    {
        NetworkError(0, "The RPC buffer is full; RPC '%s' of player %d was not buffered.", name, sender);
        return;
    }
    BufferedRPC entry;
    entry.name = name;
    entry.viewID = viewID;
    entry.sender = sender;
    entry.group = group;
    entry.parameters = parameters;
    // The copy carries over the caller's read position, so it is set back to the start for later
    // readers.
    entry.parameters.ResetReadPointer();
    m_BufferedRPCs.push_back(std::move(entry));
    // Every change to the list must be matched here and in RemoveRPCs, or the limit would drift
    // away from what is really held.
    m_BufferedBytes += bytes;
    NetworkInfo(0, "Added RPC '%s' to buffer.", name);
}

void NetworkManager::SendBufferedRPCs(const ConnectedPlayer& player)
{
    // One timestamp serves the whole replay, so a late joiner sees the time of sending, not the
    // time at which each call was first made.
    const uint64_t now = netkit::GetTime();
    // Entries go out in the order they were added, so a buffered instantiation arrives before
    // later calls that use its views. A failed entry is reported and the rest are still tried.
    for (const BufferedRPC& entry : m_BufferedRPCs)
        if (!SendRPC(player, entry.name.c_str(), entry.parameters, &now))
            ErrorString(player.relayed ? "Couldn't send buffered RPCs to proxied client" : "Couldn't send buffered RPCs to client");
}

void NetworkManager::RemoveRPCs(int playerIndex, const NetworkViewID& viewID, uint32_t groupMask)
{
    // A client holds no authority over the buffer, so it forwards the request. The fields must be
    // written in the order ReceiveRemoveRPCs reads them: player index, view ID, group mask.
    if (IsClient())
    {
        m_Stream.Reset();
        m_Stream.Write(uint8_t(kRemoveBufferedRPCs));
        m_Stream.Write(int32_t(playerIndex));
        viewID.Write(m_Stream);
        m_Stream.Write(groupMask);
        if (m_Peer->Send(m_Stream, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ServerAddress, false))
            NetworkInfo(0, "Sent remove RPCs player command to server");
        else
            NetworkError(0, "Failed to send remove RPCs command to network");
        return;
    }
    // A default view ID matches every view and a player index of -1 every player, while the group
    // mask has no such wildcard and must contain the entry's bit. Player 3 with a default view ID
    // and the bit of group 2 removes all of player 3's calls in group 2.
    const NetworkViewID zero;
    int removed = 0;
    for (auto it = m_BufferedRPCs.begin(); it != m_BufferedRPCs.end();)
    {
        const bool matches = (groupMask & NetworkGroupBit(it->group)) != 0 && (viewID == zero || it->viewID == viewID) &&
                             (playerIndex == -1 || it->sender == playerIndex);
        if (!matches)
        {
            ++it;
            continue;
        }
        NetworkInfo(0, "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", it->name.c_str(),
                    it->viewID.ToString().c_str(), it->sender, int(it->group));
        // The bytes are given back before the erase, since the iterator is invalid afterwards. The
        // minimum keeps the total from going below zero.
        m_BufferedBytes -= std::min(m_BufferedBytes, it->parameters.GetNumberOfBytesUsed());
        // The erase returns the next entry, so the loop advances by itself here and increments
        // only for entries it keeps.
        it = m_BufferedRPCs.erase(it);
        ++removed;
    }
    NetworkInfo(0, "%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::ReceiveRemoveRPCs(const netkit::Packet& packet)
{
    // The sender is identified by the packet's address; the index inside the message is a request
    // that gets compared with it.
    const std::string sender = packet.systemAddress.ToString();
    const int senderIndex = FindPlayerIndex(packet.systemAddress);
    if (!IsServer() || senderIndex < 0)
    {
        NetworkError(0, "Received a remove RPCs command from %s, which is not a connected client of this server. Ignored.", sender.c_str());
        return;
    }
    m_Stream = netkit::BitStream(packet.data.data(), packet.length());
    // Skips the message identifier that RemoveRPCs wrote first.
    m_Stream.IgnoreBytes(1);
    int32_t playerIndex = 0;
    uint32_t groupMask = 0;
    NetworkViewID viewID;
    if (!m_Stream.Read(playerIndex) || !viewID.Read(m_Stream) || !m_Stream.Read(groupMask))
    {
        NetworkError(0, "Received a damaged remove RPCs command from %s. Ignored.", sender.c_str());
        return;
    }
    // A client removes its own calls only: another player's would be gone for late joiners.
    if (playerIndex != -1 && playerIndex != senderIndex)
    {
        NetworkError(0, "Player %d asked to remove the buffered RPCs of player %d. Ignored.", senderIndex, int(playerIndex));
        return;
    }
    // The sender's own index is passed on instead of the requested one. A request with -1 from
    // player 3 thus removes player 3's calls, where passing -1 through would remove everyone's.
    RemoveRPCs(senderIndex, viewID, groupMask);
}

// ---- View-ID batches ---------------------------------------------------------------------------

bool NetworkManager::RequestViewIDBatch()
{
    if (!IsClient())
        return false;
    if (!m_Peer->RPC(kRPCRequestViewIDBatch, nullptr, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ServerAddress, false))
        return false;
    // The request is counted only once it was sent; OnReceiveViewIDBatch takes it off again when
    // the batch arrives.
    m_ViewIDAllocator.SetOutstandingRequests(m_ViewIDAllocator.GetOutstandingRequests() + 1);
    return true;
}

void NetworkManager::OnRequestViewIDBatch(netkit::RPCParameters& call)
{
    ConnectedPlayer* found = IsServer() ? FindPlayer(call.sender) : nullptr;
    if (found == nullptr)
    {
        NetworkError(0, "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    // The entry is copied because RemovePlayer below takes it out of the table while its address
    // and index are still needed.
    const ConnectedPlayer player = *found;
    // A client asks for a batch when it runs low; one asking past what any player needs is
    // draining the identifiers everyone shares, and its connection is closed.
    if (m_ViewIDAllocator.CountBatchesOf(player.playerIndex) >= kMaximumViewIDBatchesPerPlayer)
    {
        NetworkError(0, "Player %d asked for more than %u view ID batches; its connection is closed.", player.playerIndex,
                     unsigned(kMaximumViewIDBatchesPerPlayer));
        m_Peer->CloseConnection(player.address, true);
        m_ReportedPeers.erase(player.address);
        RemovePlayer(player.address);
        return;
    }
    if (!m_ViewIDAllocator.CanAllocateBatch())
    {
        NetworkError(0, "No view ID batch left for player %d: every identifier that can travel is given out.", player.playerIndex);
        return;
    }
    // The batch is recorded under the player's index, which is what the limit above counts.
    const uint32_t batch = m_ViewIDAllocator.AllocateBatch(player.playerIndex);
    netkit::BitStream parameters;
    parameters.Write(int32_t(batch));
    if (SendRPC(player, kRPCReceiveViewIDBatch, parameters, nullptr))
        NetworkLog(0, "Sent batch %d of size %d to %d\n", int(batch), int(m_ViewIDAllocator.GetBatchSize()), player.playerIndex);
    else
        NetworkError(0, "Failed to send RPC batch to client!");
}

void NetworkManager::OnReceiveViewIDBatch(netkit::RPCParameters& call)
{
    netkit::BitStream stream = netkit::BitStream::FromBits(call.input, call.numberOfBitsOfData);
    int32_t batch = 0;
    // A batch is accepted only by a client and only from its server, since it decides which
    // identifiers this peer will hand out as its own.
    if (!stream.Read(batch) || !IsClient() || call.sender != m_ServerAddress)
    {
        NetworkError(0, "Failed receiving RPC batch index");
        return;
    }
    // The sign is checked first because the cast would turn -1 into 4294967295.
    if (batch < 0 || !m_ViewIDAllocator.CanHoldBatch(uint32_t(batch)))
    {
        NetworkError(0, "Refused view ID batch %d: its identifiers cannot travel.", int(batch));
        return;
    }
    m_ViewIDAllocator.AddOwnBatch(uint32_t(batch));
    // The count stops at zero, so a batch that was not asked for cannot make it negative.
    m_ViewIDAllocator.SetOutstandingRequests(std::max(0, m_ViewIDAllocator.GetOutstandingRequests() - 1));
}

// ---- Remote instantiation and destruction ------------------------------------------------------

void NetworkManager::OnNetworkInstantiate(netkit::RPCParameters& call)
{
    netkit::BitStream stream = netkit::BitStream::FromBits(call.input, call.numberOfBitsOfData);
    const std::string sender = call.sender.ToString();
    InstantiateHeader header;
    // The header is read here for the checks alone; nothing is cloned, relayed or buffered until
    // the group, the sender and the identifiers have passed.
    if (!ReadInstantiateHeader(stream, header))
    {
        NetworkError(0, "Received a damaged Network.Instantiate from %s. Ignored.", sender.c_str());
        return;
    }
    if (!MayReceiveFromPlayer(call.sender, header.group))
    {
        NetworkInfo(0, "Network.Instantiate was ignored since the group of the network view is disabled.");
        return;
    }
    const int senderIndex = FindPlayerIndex(call.sender);
    if (IsServer())
    {
        // A client instantiates with its own identifiers only: others' would take over their views.
        for (const NetworkViewID& id : header.viewIDs)
            if (GetViewOwner(id) != senderIndex)
            {
                NetworkError(0, "Network.Instantiate from player %d uses view ID %s, which is not theirs. Ignored.", senderIndex,
                             id.ToString().c_str());
                return;
            }
    }
    else if (!IsClient() || call.sender != m_ServerAddress)
    {
        NetworkError(0, "Network.Instantiate from %s, which is not the server. Ignored.", sender.c_str());
        return;
    }
    // The checks consumed the stream, and ReceiveInstantiate parses it again from the start. It is
    // rewound once more afterwards so that the relay gets the call from its beginning.
    stream.ResetReadPointer();
    ReceiveInstantiate(stream, call.sender, call.remoteTimestamp);
    stream.ResetReadPointer();
    // Mode 6 both relays (5 & 2 is 0) and buffers (6 & 4 is set), so late joiners get the object
    // too. The call is stored under a default view ID, so RemoveRPCs with a specific view ID
    // leaves it in place; it goes by player or group.
    RelayOrBufferRPC(call.functionName, 6, NetworkViewID(), uint32_t(header.group), call.remoteTimestamp, call.sender, stream);
}

GameObject* NetworkManager::ReceiveInstantiate(netkit::BitStream& parameters, const netkit::SystemAddress& sender, uint64_t timestamp)
{
    // Null is returned for a damaged header, an unknown asset, a bad component index or a clone
    // without a game object, and also when the object is destroyed while it wakes up. Callers must
    // be ready for that.
    InstantiateHeader header;
    if (!ReadInstantiateHeader(parameters, header))
    {
        NetworkError(0, "Received a damaged Network.Instantiate from %s. Ignored.", sender.ToString().c_str());
        return nullptr;
    }
    auto found = m_AssetToPrefab.find(header.guid);
    if (found == m_AssetToPrefab.end())
    {
        ErrorString("Network.Instantiate on the receiving client failed because the asset couldn't be found in the project");
        return nullptr;
    }
    GameObject* prefab = found->second;
    // A null entry means that the asset is known but is no prefab, which is reported apart from an
    // asset missing from the table.
    if (prefab == nullptr)
    {
        ErrorString("Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    if (header.component != 255)
    {
        if (header.component >= prefab->GetComponentCount() || prefab->GetComponentAtIndex(header.component) == nullptr)
        {
            ErrorString("Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = prefab->GetComponentAtIndex(header.component);
    }
    TempRemapTable table;
    const Vector3f position(header.position[0], header.position[1], header.position[2]);
    const Quaternionf rotation(header.rotation[0], header.rotation[1], header.rotation[2], header.rotation[3]);
    Object* clone = CloneAndPlaceObject(*source, position, rotation, table);
    // The clone is of the same kind as its source. For a component, the game object that holds it
    // becomes the root, so the steps below treat both cases alike.
    GameObject* root = dynamic_cast<GameObject*>(clone);
    if (root == nullptr)
        if (auto* component = dynamic_cast<Component*>(clone))
            root = component->GetGameObject();
    if (root == nullptr)
        return nullptr;

    // The identifiers are assigned before AwakeClonedObjects, so code that runs while the objects
    // wake up already finds its views identified.
    int left = int(header.viewIDs.size());
    size_t next = 0;
    auto assign = [&](Component& component) {
        auto* view = dynamic_cast<NetworkView*>(&component);
        if (view == nullptr)
            return;
        // The value -1 marks a view for which no identifier was left. Two identifiers for three
        // views take left from 2 to 1, 0 and then -1; three for two views leave 1. Either way the
        // result is not zero and the mismatch is reported below.
        if (left <= 0)
        {
            left = -1;
            return;
        }
        view->SetViewID(header.viewIDs[next++]);
        --left;
    };
    VisitHierarchy(*root, assign);
    if (left != 0)
        ErrorString("Network.Instantiate received non-matching number of view id's as contained in prefab");
    // Waking the objects can run scripts that destroy the root, so its instance ID is kept and
    // looked up again instead of trusting the pointer.
    const int rootID = root->GetInstanceID();
    AwakeClonedObjects(table);
    root = dynamic_cast<GameObject*>(FindObjectById(rootID));
    if (root == nullptr)
        return nullptr;
    if (!root->IsActive())
        root->Activate();

    // OnNetworkInstantiate runs with an empty stream and the message information.
    std::vector<int> scripts;
    // The scripts are collected as instance IDs before any is called, because a callback may add
    // or destroy objects and would upset the walk or leave dangling pointers.
    auto collect = [&](Component& component) {
        if (dynamic_cast<TalvexBehaviour*>(&component) != nullptr)
            scripts.push_back(component.GetInstanceID());
    };
    VisitHierarchy(*root, collect);
    for (int instanceID : scripts)
    {
        auto* script = dynamic_cast<TalvexBehaviour*>(FindObjectById(instanceID));
        // An earlier callback may have destroyed this script.
        if (script == nullptr)
            continue;
        if (script->GetClass() == nullptr)
        {
            GameObject* owner = script->GetGameObject();
            ErrorStringObject(FormatString("Network instantiated object, %s, has a missing script component attached",
                                           owner != nullptr ? owner->GetName() : ""),
                              owner != nullptr ? owner->GetInstanceID() : 0);
            continue;
        }
        ScriptingMethod method = script->FindMethod("OnNetworkInstantiate");
        if (method.IsNull())
            continue;
        netkit::BitStream empty;
        InvokeScriptMethodFromBitStream(*script, method, empty, sender, NetworkViewID(), timestamp, nullptr);
    }
    // Looked up a last time, so the caller gets null when a callback destroyed the object.
    return dynamic_cast<GameObject*>(FindObjectById(rootID));
}

void NetworkManager::OnNetworkDestroy(netkit::RPCParameters& call)
{
    netkit::BitStream stream = netkit::BitStream::FromBits(call.input, call.numberOfBitsOfData);
    const std::string sender = call.sender.ToString();
    NetworkViewID viewID;
    if (!viewID.Read(stream))
    {
        NetworkError(0, "Received a damaged Network.Destroy from %s. Ignored.", sender.c_str());
        return;
    }
    NetworkLog(0, "Network destroying view ID '%s'", viewID.ToString().c_str());
    // A client takes destructions from the server only, a server from the view's owner only.
    if (IsClient() ? call.sender != m_ServerAddress : !IsServer())
    {
        NetworkError(0, "Network.Destroy of view ID '%s' from %s, which is not the server. Ignored.", viewID.ToString().c_str(),
                     sender.c_str());
        return;
    }
    const int senderIndex = FindPlayerIndex(call.sender);
    // The negative index is tested separately, so an unknown sender is refused whatever
    // GetViewOwner returns for the view.
    if (IsServer() && (senderIndex < 0 || GetViewOwner(viewID) != senderIndex))
    {
        NetworkError(0, "Network.Destroy of view ID '%s' from player %d, who does not own it. Ignored.", viewID.ToString().c_str(),
                     senderIndex);
        return;
    }
    // The group is read before the object is destroyed, because the relay below still needs it. It
    // stays 0 when the view is not found here, and the call is relayed all the same.
    uint32_t group = 0;
    if (NetworkView* view = FindView(viewID))
    {
        group = view->GetGroup();
        DestroyObjectDelayed(view->GetGameObject(), -1.0f);
    }
    else
        NetworkError(0, "Couldn't perform remote Network.Destroy because the network view '%s' could not be located.",
                     viewID.ToString().c_str());
    if (IsServer())
    {
        // Reading the view ID moved the read position, so the stream is rewound before it is
        // passed on. This goes straight to the relay and is not added to the buffer.
        stream.ResetReadPointer();
        RelayRPCToOthers(kRPCNetworkDestroy, stream, call.sender, nullptr, group);
    }
}
