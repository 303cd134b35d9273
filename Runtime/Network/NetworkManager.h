#pragma once
// The network manager (global manager slot 13): owns the game's one peer of the networking kit,
// knows whether this game is a server, a client or neither, keeps the connected players, the
// network views and the view-ID allocator. Every frame it drains the peer's packets through the
// dispatch (ProcessPacket) and sends the state of synchronised views at the send rate.
//
// Every packet comes from a peer and is hostile input: each read stops at the packet's end, a
// message that does not fit its layout is logged and dropped, and the protocol steps (hello,
// welcome, state) are accepted only from the peer and in the role they belong to.
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Network/NetworkViewID.h"
#include "substitutes/netkit/BitStream.h"
#include "substitutes/netkit/Peer.h"

class ConnectionTester;
class GameObject;
class NetworkView;
class PingTime;

// The engine's message identifiers, above the kit's.
enum EngineMessageId : uint8_t
{
    kStateUpdate = 127,
    kInitialState = 128,
    kClientWelcome = 129,
    kRemoveBufferedRPCs = 130,
    kClientHello = 131,
    kClientHelloViaProxy = 132,
    kClientStateViaProxy = 133,
    kProxyRelayToClient = 134,
    kProxyRelayFromClient = 135,
    kProxyServerInit = 136,
};

// An asset's GUID as the prefab table keys it: four words, ordered first word first.
struct NetworkAssetGUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    static const char* GetTypeString() { return "GUID"; }
    bool operator<(const NetworkAssetGUID& o) const
    {
        for (int i = 0; i < 4; ++i)
            if (data[i] != o.data[i])
                return data[i] < o.data[i];
        return false;
    }
    bool operator==(const NetworkAssetGUID& o) const = default;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

// The manager's record of one remote peer (a client holds one, for the server).
struct ConnectedPlayer
{
    int playerIndex = -1;
    int slot = 0;
    netkit::SystemAddress address;
    uint32_t receiveGroups = 0xffffffffu;
    uint32_t sendGroups = 0xffffffffu;
    bool disconnected = false;
    bool relayed = false;
    std::string guid;
};

// A call kept on the server for players who join later, in arrival order.
struct BufferedRPC
{
    std::string name;
    NetworkViewID viewID;
    int sender = -1;
    uint32_t group = 0;
    netkit::BitStream parameters;
};

// The bit of a group in a group mask (none for a group past 31).
inline uint32_t NetworkGroupBit(uint32_t group)
{
    return group < 32 ? 1u << group : 0u;
}

// The manager's four built-in remote procedures.
extern const char* const kRPCNetworkInstantiate;
extern const char* const kRPCReceiveViewIDBatch;
extern const char* const kRPCRequestViewIDBatch;
extern const char* const kRPCNetworkDestroy;

class NetworkManager : public GlobalGameManager
{
    REGISTER_CLASS(NetworkManager, GlobalGameManager, kClassID_NetworkManager);
    DECLARE_OBJECT_SERIALIZE();
public:
    enum Role
    {
        kRoleNone = 0,
        kRoleServer = 1,
        kRoleClient = 2,
    };
    typedef std::map<NetworkAssetGUID, PPtr<GameObject>> AssetToPrefab;

    NetworkManager(MemLabel label, ObjectCreationMode mode);
    ~NetworkManager() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetFields() override;
    void ShutdownOnQuit() override;
    void NetworkUpdate() override;
    // No peer running, nothing left to read, no ping, test or internal ping under way: a frame
    // step would only end the frame on the peer.
    bool HasNothingToDo() const;
    // The frames whose step was skipped while there was nothing to do, ended on the (idle) peer
    // as each step would have ended them.
    void EndSkippedFrames(uint32_t frames);
    // Frames ended on the peer (each step's, and the skipped ones on waking).
    uint64_t GetEndedFrames() const { return m_EndedFrames; }

    // ---- Starting and ending a session (the scripts' entry points build on these) ----
    // Binds the peer (loopback unless told otherwise) and becomes the server: own player 0,
    // "OnServerInitialized" 0. False (logged) when the peer cannot start.
    bool InitializeServer(int maxConnections, uint16_t port, const std::string& password = "",
                          const char* bindAddress = "127.0.0.1");
    // Starts the peer and connects to a server directly; the outcome arrives as packets.
    bool Connect(const char* host, uint16_t port, const std::string& password = "");
    // The client's connect, directly or through the relay proxy while use-proxy is on: 0, -2
    // (the proxy refused or has no address) or -3 (the direct connect was refused).
    int ConnectToServer(const char* host, uint16_t port, const std::string& password = "");
    void Disconnect(unsigned timeoutMs, bool resetSecurity = true);

    // ---- Packet dispatch ----
    // Handles one packet that is not the master server's.
    void ProcessPacket(const netkit::Packet& packet);
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    bool GetMessageQueueRunning() const { return m_MessageQueueRunning; }

    // ---- Queries ----
    bool IsServer() const { return m_PeerType == kRoleServer; }
    bool IsClient() const { return m_PeerType == kRoleClient; }
    int GetPeerType() const { return m_PeerType; }
    int GetPlayerID() const { return m_PlayerID; }
    int GetConnectionCount() const { return int(m_Players.size()); }
    const std::vector<ConnectedPlayer>& GetPlayers() const { return m_Players; }
    int FindPlayerIndex(const netkit::SystemAddress& address) const;
    ConnectedPlayer* FindPlayer(const netkit::SystemAddress& address);
    ConnectedPlayer* FindPlayerByIndex(int playerIndex);
    netkit::SystemAddress GetPlayerAddress(int playerIndex) const;
    bool MayReceiveFromPlayer(const netkit::SystemAddress& address, int group) const;
    bool MaySendToPlayer(const netkit::SystemAddress& address, int group) const;
    NetworkView* FindView(const NetworkViewID& id) const;
    netkit::SystemAddress GetOwnAddress() const;
    uint16_t GetOwnPort() const;
    bool HasIncomingPassword() const { return !m_Peer->GetIncomingPassword().empty(); }
    const netkit::SystemAddress& GetServerAddress() const { return m_ServerAddress; }
    int GetViewOwner(const NetworkViewID& id) const { return m_ViewIDAllocator.FindOwner(id); }
    bool IsViewMine(const NetworkViewID& id) const { return GetViewOwner(id) == m_PlayerID; }
    // Player slots in use or once used (the size of the slot set).
    int GetPlayerSlotCount() const { return int(m_PlayerSlots.size()); }
    void RegisterRPC(const std::string& name, netkit::RPCFunction function) { m_Peer->RegisterRPC(name, std::move(function)); }
    netkit::Peer& GetPeer() { return *m_Peer; }
    NetworkViewIDAllocator& GetViewIDAllocator() { return m_ViewIDAllocator; }
    bool GetUseProxy() const { return m_UseProxy; }
    void SetUseProxy(bool use) { m_UseProxy = use; }
    const netkit::SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    // No proxy host is built in: the address is this setting's (false when it does not resolve).
    bool SetProxyAddress(const char* host, uint16_t port);
    void SetProxyPassword(const std::string& password) { m_ProxyPassword = password; }
    // The port the proxy granted this server (0: none yet).
    uint16_t GetRelayPort() const { return m_RelayPort; }

    // ---- Settings ----
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    uint32_t GetLevelPrefix() const { return m_LevelPrefix; }
    void SetLevelPrefix(uint32_t prefix) { m_LevelPrefix = prefix; }
    // Bit g of the sending mask: views of group g send state.
    void SetSendingEnabled(int group, bool enabled);
    // Groups this peer accepts from, and sends to, one player.
    void SetReceivingEnabled(int playerIndex, int group, bool enabled);
    void SetSendingEnabled(int playerIndex, int group, bool enabled);
    int GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }
    void SetMinimumAllocatableViewIDs(int n) { m_MinimumAllocatableViewIDs = n; }
    const AssetToPrefab& GetAssetToPrefab() const { return m_AssetToPrefab; }
    void SetAssetToPrefab(const AssetToPrefab& table) { m_AssetToPrefab = table; }
    // The prefab's GUID, or null when the prefab table does not list it.
    const NetworkAssetGUID* FindPrefabGUID(int prefabInstanceID) const;

    // ---- Views ----
    void AddToSynchronisedViews(NetworkView& view);
    void AddToUnsynchronisedViews(NetworkView& view);
    void AddToAllViews(NetworkView& view);
    void RemoveFromManagerLists(NetworkView& view);
    void RemoveFromAllViews(NetworkView& view);
    const std::vector<NetworkView*>& GetSynchronisedViews() const { return m_Sources; }

    // ---- Players ----
    int AllocateSlot();
    void RemovePlayer(const netkit::SystemAddress& address);

    // ---- Remote procedure calls ----
    // Server: after an accepted call, relays it (modes 1, 2, 5, 6) and buffers it (mode & 4).
    void RelayOrBufferRPC(const char* name, int mode, const NetworkViewID& viewID, uint32_t group, uint64_t timestamp,
                          const netkit::SystemAddress& sender, const netkit::BitStream& parameters);
    // To every player but the excluded one that may receive the group; a time stamp when given.
    void RelayRPCToOthers(const char* name, const netkit::BitStream& parameters, const netkit::SystemAddress& excluded,
                          const uint64_t* timestamp, uint32_t group);
    void RelayRPCToPlayer(const char* name, const netkit::BitStream& parameters, int playerIndex);
    // Sends the call to one player, through the relay proxy for a relayed one.
    bool SendRPC(const ConnectedPlayer& player, const char* name, const netkit::BitStream& parameters, const uint64_t* timestamp);
    void AddBufferedRPC(const char* name, int sender, const NetworkViewID& viewID, uint32_t group, const netkit::BitStream& parameters);
    void SendBufferedRPCs(const ConnectedPlayer& player);
    // Client: asks the server; server: removes the matching buffered calls (player -1 and the
    // zero view ID match all).
    void RemoveRPCs(int playerIndex, const NetworkViewID& viewID, uint32_t groupMask);
    const std::vector<BufferedRPC>& GetBufferedRPCs() const { return m_BufferedRPCs; }
    // Registers a script's RPC name with the peer (the script-method-table builder calls it).
    void RegisterScriptRPC(const char* name);
    // Kept for managers made later (script classes may load before the manager exists).
    static void RememberScriptRPCName(const char* name);
    // The packet whose remote call is running (null outside one).
    const netkit::Packet* GetCurrentPacket() const { return m_Packet; }

    // ---- View-ID batches and remote instantiation ----
    // Client: asks the server for one more batch.
    bool RequestViewIDBatch();
    // The clone of the prefab the GUID names, its views numbered from the IDs; null (logged)
    // when nothing could be made.
    GameObject* ReceiveInstantiate(netkit::BitStream& parameters, const netkit::SystemAddress& sender, uint64_t timestamp);

    // ---- NAT punch-through ----
    // No facilitator host is built in: the address is this setting's.
    bool SetFacilitatorAddress(const char* host, uint16_t port);
    const netkit::SystemAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    // A server with punch-through on connects to the facilitator when it starts.
    void SetNATEnabled(bool enabled) { m_NatEnabled = enabled; }
    bool GetNATEnabled() const { return m_NatEnabled; }
    // The client's connect by the server's GUID through the facilitator: 0, or -3 when the
    // facilitator cannot be asked.
    int ConnectToServerByGUID(uint64_t guid, const std::string& password = "");
    // The master server's redirect: the peer moves from the current facilitator to this one.
    void ChangeFacilitator(const netkit::SystemAddress& address);

    // ---- Connection tester and internal ping ----
    // No tester host is built in: the address is this setting's (false when it does not resolve).
    bool SetConnectionTesterAddress(const char* host, uint16_t port);
    // Starts a test (mode 1: the NAT class, else a connection back to this peer's port) unless
    // one exists; returns the tester status (-1 while testing).
    int TestConnection(int mode);
    int GetTesterStatus() const { return m_TesterStatus; }
    // The punch-through's internal-address ping was sent: a pong connects, 5 s of silence fail.
    void StartInternalPing();
    bool IsInternalPingPending() const { return m_InternalPingPending; }
    // Wall-clock seconds for the services' time-outs (tests install a fake one).
    void SetClock(double (*clock)()) { m_Clock = clock; }

    // ---- Pings (measured one at a time on the ping thread) ----
    // Takes a reference of the record until its run ends.
    void QueuePing(PingTime& ping);
    // Pings queued or being measured.
    bool HasPendingPings() const { return m_PingThreadRunning || !m_PingQueue.empty(); }

private:
    // Wakes the frame's network step, then starts the peer (the peer's default bind address).
    bool StartPeer(unsigned maxConnections, uint16_t port, const char* bindAddress = "127.0.0.1");
    void HandleClientConnected(const netkit::Packet& packet);
    void HandleDisconnection(const netkit::Packet& packet, int id);
    void FailedToConnect(int code);
    void AcceptClient(const netkit::Packet& packet, const netkit::SystemAddress& relayedAddress);
    void ReceiveWelcome(const netkit::Packet& packet);
    void ReceiveStateUpdate(const netkit::Packet& packet);
    void ReceiveRemoveRPCs(const netkit::Packet& packet);
    // Whether the packet comes from the configured relay proxy while use-proxy is on.
    bool IsFromProxy(const netkit::Packet& packet) const { return m_UseProxy && packet.systemAddress == m_ProxyAddress; }
    void SendHelloViaProxy();
    bool IsFromFacilitator(const netkit::Packet& packet) const { return m_NatEnabled && packet.systemAddress == m_FacilitatorAddress; }
    void ReceiveNatMessage(const netkit::Packet& packet, int id);
    void ReceiveProxyServerInit(const netkit::Packet& packet);
    void ReceiveProxyRelayFromClient(const netkit::Packet& packet);
    void RegisterBuiltInRPCs();
    void OnRequestViewIDBatch(netkit::RPCParameters& call);
    void OnReceiveViewIDBatch(netkit::RPCParameters& call);
    void OnNetworkInstantiate(netkit::RPCParameters& call);
    void OnNetworkDestroy(netkit::RPCParameters& call);
    void SendStates();
    // Logs a message a peer may not send in its state, once per peer (false when already told).
    bool ReportPeerOnce(const netkit::SystemAddress& address);
    void StepPings();
    void JoinPingThread();

    // Serialized.
    int m_DebugLevel;
    float m_Sendrate;
    AssetToPrefab m_AssetToPrefab;

    // Run time.
    bool m_MessageQueueRunning;
    // Whether the last step read the peer's queue until it was empty.
    bool m_QueueDrained = false;
    uint64_t m_EndedFrames = 0;
    double m_LastSendTime;
    int m_PeerType;
    int m_PlayerID;
    int m_HighestPlayerID;
    int m_MinimumAllocatableViewIDs;
    std::unique_ptr<netkit::Peer> m_Peer;
    const netkit::Packet* m_Packet;
    uint32_t m_LevelPrefix;
    netkit::BitStream m_Stream;
    netkit::SystemAddress m_ServerAddress;
    std::string m_ServerPassword;
    std::vector<NetworkView*> m_Sources;
    std::vector<NetworkView*> m_NonSyncSources;
    std::vector<NetworkView*> m_AllSources;
    std::vector<ConnectedPlayer> m_Players;
    NetworkViewIDAllocator m_ViewIDAllocator;
    uint32_t m_SendingEnabled;
    std::vector<bool> m_PlayerSlots;
    std::map<int, NetworkAssetGUID> m_PrefabToAsset;
    std::vector<BufferedRPC> m_BufferedRPCs;
    size_t m_BufferedBytes;
    // Peers already reported for a message they may not send; forgotten when they disconnect.
    std::set<netkit::SystemAddress> m_ReportedPeers;
    // The relay proxy of the connection services.
    bool m_UseProxy;
    netkit::SystemAddress m_ProxyAddress;
    std::string m_ProxyPassword;
    uint16_t m_RelayPort;
    bool m_NatEnabled;
    netkit::SystemAddress m_FacilitatorAddress;
    uint64_t m_NatTarget;
    std::unique_ptr<ConnectionTester> m_Tester;
    int m_TesterStatus;
    netkit::SystemAddress m_TesterAddress;
    bool m_InternalPingPending;
    double m_InternalPingStart;
    double (*m_Clock)();
    // Pings waiting for the ping thread, oldest first, each holding a reference.
    std::deque<PingTime*> m_PingQueue;
    std::thread m_PingThread;
    std::atomic<bool> m_PingThreadRunning;
};

NetworkManager* GetNetworkManagerPtr();
NetworkManager& GetNetworkManager();

// The subsystem's log kinds, governed by the manager's debug level (level 0 without a manager):
// errors at 0 or more, informational lines at 1 or more, full lines at 2 or more. The instance
// ID names the object concerned (0 for none).
void NetworkError(int instanceID, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetworkInfo(int instanceID, const char* format, ...) __attribute__((format(printf, 2, 3)));
void NetworkLog(int instanceID, const char* format, ...) __attribute__((format(printf, 2, 3)));
int GetNetworkDebugLevel();
// The services' default clock: the kit's, in seconds.
double NetworkClockSeconds();

// The quit routine's flag, read by ShutdownOnQuit (the player installs its own query; without
// one the flag counts as clear).
void SetNetworkQuitFlagQuery(bool (*query)());
