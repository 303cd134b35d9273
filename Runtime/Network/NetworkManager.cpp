/*
 * Runs a multiplayer session over one netkit peer, as server or client. NetworkUpdate steps pings
 * and the connection tester, takes a bounded number of packets, sends view states at the send rate
 * and ends the peer's frame. ProcessPacket chooses a handler by packet identifier: an accepted
 * connection sends a hello, AcceptClient answers with a player index and view ID batches, and
 * ReceiveWelcome then makes the peer a client. These steps share the player table, the role and
 * the group masks, which Disconnect returns to idle. Errors caused by packets are limited per
 * sender.
 */
#include "Runtime/Network/NetworkManager.h"
#include <algorithm>
#include <cstdarg>
#include <map>
#include <set>
#include <utility>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/NetworkModule.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkRPC.h"
#include "substitutes/netkit/NatPunchthrough.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/TalvexScript.h"

namespace
{
// Stays null until SetNetworkQuitFlagQuery installs a query, and ShutdownOnQuit does nothing while
// it is null.
bool (*s_QuitFlagQuery)() = nullptr;

constexpr double kInternalPingTimeoutSeconds = 5.0;

// A packet flood must not hold the frame for ever: the rest waits for the next frame.
constexpr int kMaximumPacketsPerFrame = int(netkit::kFrameReadEvents);

// The packet being dispatched, while a manager dispatches one: the errors it causes are a
// peer's doing, and a peer that repeats a bad packet must not write a line per packet.
struct PacketReport
{
    // Borrowed from the ProcessPacket call that set it, so it must not be kept beyond that call.
    // Null means that this thread is dispatching no packet, and errors are then not limited.
    const netkit::Packet* packet = nullptr;
    int id = -1;
};
// Per thread: the ping thread logs too, and only the dispatching thread is a packet's.
thread_local PacketReport s_PacketReport;

// Errors a peer caused, by (identifier, message): each kind is written kRepeatsPerKind times,
// and a peer has at most kKindsPerPeer kinds, before it goes quiet (with a line that says so).
constexpr int kRepeatsPerKind = 8;
constexpr size_t kKindsPerPeer = 64;
struct PeerReports
{
    // The key holds the address of the format string, not its text. The same format with other
    // arguments therefore counts as one kind, and a peer cannot make new kinds by varying the
    // values it sends. Build no format at run time: each new address would count as a new kind.
    std::map<std::pair<int, const char*>, int> written;
    bool silenced = false;
};
// An entry goes when its peer disconnects, and Disconnect clears them all, so a peer that comes
// back starts with a fresh allowance.
std::map<netkit::SystemAddress, PeerReports> s_PeerReports;

// False when this packet's sender has had enough lines of this error.
bool WithinPeerReports(const char* format)
{
    // Without a packet in dispatch, as in a local call or on the ping thread, nothing is counted
    // and the line is written.
    if (s_PacketReport.packet == nullptr)
        return true;
    const netkit::SystemAddress& sender = s_PacketReport.packet->systemAddress;
    PeerReports& reports = s_PeerReports[sender];
    if (reports.silenced)
        return false;
    int& count = reports.written[{s_PacketReport.id, format}];
    if (count >= kRepeatsPerKind)
        return false;
    ++count;
    // The eighth line of a kind is preceded by the notice and still written, and the ninth is
    // dropped. The 64th distinct kind sets silenced: its own line still goes out, because this
    // call returns true, and after it nothing more from that sender is written.
    if (count == kRepeatsPerKind || reports.written.size() >= kKindsPerPeer)
    {
        reports.silenced = reports.written.size() >= kKindsPerPeer;
        EngineString text = FormatString(reports.silenced ? "Further errors caused by %s are not logged."
                                                          : "Further errors like the following one from %s are not logged.",
                                         sender.ToString().c_str());
        // Goes straight to ReportMessage, because NetworkError would come back through this check
        // and count the notice as an error of the peer.
        ReportMessage(text.c_str(), 0, "", 0, kLogModeError, 0);
    }
    return true;
}

// Marks the packet being dispatched for the time of one ProcessPacket.
class ScopedPacketReport
{
public:
    ScopedPacketReport(const netkit::Packet& packet, int id) : m_Previous(s_PacketReport) { s_PacketReport = {&packet, id}; }
    // Restoring the previous report, instead of clearing it, lets scopes nest: when an inner
    // dispatch ends, errors count against the outer packet again.
    ~ScopedPacketReport() { s_PacketReport = m_Previous; }

private:
    PacketReport m_Previous;
};

// The debug level is checked before the peer's allowance, so a line that would not be shown uses
// none of it. The wrappers below pass 0 for errors, 1 for info and 2 for log lines: at level 1,
// errors and info appear and log lines do not. Only errors are limited per peer.
void ReportNetwork(int minimumLevel, int mode, int instanceID, const char* format, va_list args)
{
    if (GetNetworkDebugLevel() < minimumLevel)
        return;
    if (mode == kLogModeError && !WithinPeerReports(format))
        return;
    EngineString text = VFormatString(format, args);
    ReportMessage(text.c_str(), 0, "", 0, mode, instanceID);
}

// The packet's identifier: the first byte, or the one after the kit's time stamp.
int PacketIdentifier(const netkit::Packet& packet)
{
    if (packet.length() == 0)
        return -1;
    // The stamp byte and eight bytes of time fill indices 0 to 8, so the real identifier is at
    // index 9 and needs a length of at least 10. A shorter packet yields ID_TIMESTAMP itself.
    if (packet.data[0] == netkit::ID_TIMESTAMP && packet.length() >= 10)
        return packet.data[9];
    return packet.data[0];
}
} // namespace

// The kit counts milliseconds while the timeouts here are in seconds: 1500 becomes 1.5. It is the
// default for m_Clock.
double NetworkClockSeconds()
{
    return double(netkit::GetTime()) / 1000.0;
}

// Gives 0 while there is no manager, so errors can still be written early or late in the program's
// life, but info and log lines cannot.
int GetNetworkDebugLevel()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetDebugLevel() : 0;
}

void NetworkError(int instanceID, const char* format, ...)
{
    va_list args;
    // The list can be walked once only: ReportNetwork uses it up in formatting, so each wrapper
    // starts and ends its own.
    va_start(args, format);
    ReportNetwork(0, kLogModeError, instanceID, format, args);
    va_end(args);
}

void NetworkInfo(int instanceID, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportNetwork(1, kLogModeLog, instanceID, format, args);
    va_end(args);
}

void NetworkLog(int instanceID, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportNetwork(2, kLogModeLog, instanceID, format, args);
    va_end(args);
}

void SetNetworkQuitFlagQuery(bool (*query)())
{
    s_QuitFlagQuery = query;
}

NetworkManager* GetNetworkManagerPtr()
{
    return static_cast<NetworkManager*>(GetManagerByIndex(ManagerContext::kNetworkManager));
}

// For callers that know the manager exists. Those that cannot be sure take GetNetworkManagerPtr
// and test it for null.
NetworkManager& GetNetworkManager()
{
    return *GetNetworkManagerPtr();
}

IMPLEMENT_CLASS_WITH_CALLBACKS(NetworkManager, &NetworkManager::InitializeClass, nullptr, &NetworkManager::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(NetworkManager)

void NetworkManager::InitializeClass()
{
    SetScriptMethodRegistrationHook(&RegisterRPCName);
}
void NetworkManager::CleanupClass() {}

NetworkManager::NetworkManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_DebugLevel(0), m_Sendrate(15.0f), m_MessageQueueRunning(true), m_LastSendTime(-1.0),
      m_PeerType(kRoleNone), m_PlayerID(-1), m_HighestPlayerID(0), m_MinimumAllocatableViewIDs(100),
      m_Peer(std::make_unique<netkit::Peer>()), m_Packet(nullptr), m_LevelPrefix(0), m_SendingEnabled(0), m_BufferedBytes(0),
      m_UseProxy(false), m_RelayPort(0), m_NatEnabled(false), m_NatTarget(0), m_TesterStatus(-1), m_InternalPingPending(false),
      m_InternalPingStart(0.0), m_Clock(&NetworkClockSeconds), m_PingThreadRunning(false)
{
    RegisterBuiltInRPCs();
    // Kit warnings raised during a dispatch count against the packet's sender. They all share this
    // one format, so they form a single kind for each packet identifier, however much their texts
    // differ.
    m_Peer->SetWarningHandler([](const std::string& text) { NetworkError(0, "%s", text.c_str()); });
    m_FacilitatorAddress.port = 50005;
    // Runs on a peer that was never started, to bring the session fields to their idle values. The
    // role is still kRoleNone, so the scripts get no disconnect message.
    Disconnect(0, true);
}

NetworkManager::~NetworkManager()
{
    // The ping thread uses this object and writes its running flag, so it must end before any
    // member is destroyed. Pings still in the queue never ran, and the references that QueuePing
    // took for them are released below.
    JoinPingThread();
    for (PingTime* ping : m_PingQueue)
        ping->Release();
    m_PingQueue.clear();
    // Views outlive their manager in no list of it.
    m_Sources.clear();
    m_NonSyncSources.clear();
    m_AllSources.clear();
    m_Peer->Shutdown(0);
}

void NetworkManager::ResetFields()
{
    Super::ResetFields();
    m_DebugLevel = 0;
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
}

template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remapping transfer skips these two plain numbers but still visits the prefab table below,
    // whose values are object references.
    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(m_DebugLevel, "m_DebugLevel");
        transfer.Transfer(m_Sendrate, "m_Sendrate");
    }
    if constexpr (TransferFunction::kIsReading)
    {
        // A GUID listed twice keeps its first prefab.
        std::vector<std::pair<NetworkAssetGUID, PPtr<GameObject>>> pairs;
        transfer.Transfer(pairs, "m_AssetToPrefab");
        m_AssetToPrefab.clear();
        // Inserting leaves an existing key alone, which is what lets the first prefab win.
        // Assigning by key would let the last one win.
        for (const auto& pair : pairs)
            m_AssetToPrefab.insert(pair);
    }
    else
        transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
}

IMPLEMENT_OBJECT_SERIALIZE(NetworkManager)

void NetworkManager::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // The reverse table is derived and not stored, so it is rebuilt after each load. If two GUIDs
    // name the same prefab, the one that comes first in m_AssetToPrefab is found by
    // FindPrefabGUID.
    m_PrefabToAsset.clear();
    for (const auto& [guid, prefab] : m_AssetToPrefab)
        m_PrefabToAsset.insert({prefab.GetInstanceID(), guid});
}

// The result points into m_PrefabToAsset and goes stale when AwakeAfterLoad rebuilds that table,
// so copy the GUID to keep it. Null means that the prefab is not listed.
const NetworkAssetGUID* NetworkManager::FindPrefabGUID(int prefabInstanceID) const
{
    auto found = m_PrefabToAsset.find(prefabInstanceID);
    return found != m_PrefabToAsset.end() ? &found->second : nullptr;
}

// ---- Sessions ----------------------------------------------------------------------------------

bool NetworkManager::InitializeServer(int maxConnections, uint16_t port, const std::string& password, const char* bindAddress)
{
    // An active peer without a role is refused as well: a client that still waits for its welcome
    // has kRoleNone, and starting a server on its peer would mix the two sessions.
    if (m_PeerType != kRoleNone || m_Peer->IsActive())
    {
        NetworkError(0, "Failed to initialize network interface. Is the listen port already in use?");
        return false;
    }
    // A negative count would become a huge number in the unsigned casts below, so -1 is taken as
    // 0.
    maxConnections = std::max(maxConnections, 0);
    if (!StartPeer(unsigned(maxConnections), port, bindAddress))
    {
        NetworkError(0, "Failed to initialize network interface. Is the listen port already in use?");
        return false;
    }
    m_Peer->SetMaximumIncomingConnections(unsigned(maxConnections));
    m_Peer->SetIncomingPassword(password);
    m_PeerType = kRoleServer;
    m_PlayerID = 0;
    m_HighestPlayerID = 0;
    m_SendingEnabled = 0xffffffffu;
    // The last two arguments are the server's player index and this peer's own. Both are 0 here,
    // whereas ReceiveWelcome passes two different ones.
    m_ViewIDAllocator.Reset(m_ViewIDAllocator.GetBatchSize(), uint32_t(m_MinimumAllocatableViewIDs), 0, 0);
    NetworkInfo(0, "Running as server. Player ID is 0\n");
    SendNetworkMessageToAll(kOnServerInitialized, 0);
    // From here on a failure is logged and does not undo the server: true means that the local
    // server runs, not that the facilitator or the proxy was reached. The scripts have already
    // been told of the server at this point.
    if (m_NatEnabled && !m_FacilitatorAddress.IsUnassigned() &&
        !m_Peer->Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, ""))
        ErrorString(FormatString("Failed to connect to NAT facilitator at %s\n", m_FacilitatorAddress.ToString().c_str()));
    // A server behind the relay proxy asks it for a relay port once connected to it.
    if (m_UseProxy)
    {
        if (m_ProxyAddress.IsUnassigned())
            ErrorString("Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.");
        else if (!m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port, m_ProxyPassword))
            ErrorString(FormatString("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str()));
    }
    return true;
}

namespace
{
// A service's address setting; unchanged (false) when the host does not resolve.
bool SetServiceAddress(netkit::SystemAddress& setting, const char* host, uint16_t port)
{
    // The host is resolved into a local, so a failed lookup leaves the old address and port in
    // place.
    netkit::SystemAddress address;
    if (host == nullptr || !address.SetBinaryAddress(host))
        return false;
    address.port = port;
    setting = address;
    return true;
}
} // namespace

bool NetworkManager::SetConnectionTesterAddress(const char* host, uint16_t port)
{
    return SetServiceAddress(m_TesterAddress, host, port);
}

int NetworkManager::TestConnection(int mode)
{
    // While a tester exists, another call reports the current status, and its mode argument has no
    // effect.
    if (m_Tester)
        return m_TesterStatus;
    if (m_TesterAddress.IsUnassigned())
    {
        ErrorString("Cannot resolve connection tester address, you must be connected to the internet before performing this or set the "
                    "address to something accessible to you.");
        // No tester is made on this path, so the test can be asked for again once an address is
        // set.
        return m_TesterStatus = -2;
    }
    WakeNetworkUpdate();
    // The tester makes progress in NetworkUpdate, which is why the update is woken first. It gets
    // this peer's port, or 0 when the peer is not running.
    m_Tester = std::make_unique<ConnectionTester>(m_TesterAddress, mode, m_Clock, GetOwnPort());
    return m_TesterStatus = m_Tester->GetStatus();
}

// Only arms the wait. The first pong to reach ProcessPacket clears the flag and connects to its
// sender. If none comes, NetworkUpdate reports failure code -5 once more than five seconds have
// passed.
void NetworkManager::StartInternalPing()
{
    WakeNetworkUpdate();
    m_InternalPingPending = true;
    m_InternalPingStart = m_Clock();
}

bool NetworkManager::SetProxyAddress(const char* host, uint16_t port)
{
    return SetServiceAddress(m_ProxyAddress, host, port);
}

bool NetworkManager::SetFacilitatorAddress(const char* host, uint16_t port)
{
    return SetServiceAddress(m_FacilitatorAddress, host, port);
}

void NetworkManager::ChangeFacilitator(const netkit::SystemAddress& address)
{
    // Asked before the address is replaced, since both the question and the close need the old
    // one. The peer connects to the new facilitator only if it was connected to the old one;
    // otherwise the address is just stored for later.
    const bool connected = m_Peer->IsActive() && m_Peer->IsConnected(m_FacilitatorAddress);
    if (connected)
        m_Peer->CloseConnection(m_FacilitatorAddress, true);
    m_FacilitatorAddress = address;
    if (connected && !m_Peer->Connect(address.ToString(false).c_str(), address.port, ""))
        ErrorString("Internal problem connecting to new facilitator address");
}

// A result of 0 means that the request to the facilitator went out, not that a server was reached.
// HandleClientConnected then asks the facilitator for a punch-through to m_NatTarget, and
// ReceiveNatMessage connects to the server with the password stored here.
int NetworkManager::ConnectToServerByGUID(uint64_t guid, const std::string& password)
{
    if (m_PeerType != kRoleNone || m_FacilitatorAddress.IsUnassigned())
    {
        NetworkError(0, "Failed to connect: already connected, running as a server or without a facilitator address");
        return -3;
    }
    // The facilitator and then the server.
    if ((!m_Peer->IsActive() && !StartPeer(2, 0)) ||
        !m_Peer->Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, ""))
    {
        ErrorString(FormatString("Failed to connect to NAT facilitator at %s\n", m_FacilitatorAddress.ToString().c_str()));
        return -3;
    }
    // Without this flag ProcessPacket would report the punch-through answers as unhandled
    // messages.
    m_NatEnabled = true;
    m_NatTarget = guid;
    m_ServerPassword = password;
    NetworkInfo(0, "Running as client. No player ID set yet.");
    return 0;
}

// Returns 0 once a request is under way, -2 when the proxy cannot be resolved or connected to, and
// -3 for the other failures. The role stays kRoleNone until the welcome arrives, so 0 does not yet
// mean connected.
int NetworkManager::ConnectToServer(const char* host, uint16_t port, const std::string& password)
{
    // A direct connection expects no punch-through messages, and ProcessPacket reports them as
    // unhandled while this is off.
    m_NatEnabled = false;
    if (m_PeerType != kRoleNone)
    {
        NetworkError(0, "Failed to connect: already connected or running as a server");
        return -3;
    }
    // One connection is enough, for the server or for the proxy. A peer that already runs is used
    // as it is.
    if (!m_Peer->IsActive() && !StartPeer(1, 0))
    {
        NetworkError(0, "Failed to initialize network interface. Is the listen port already in use?");
        return -3;
    }
    if (m_UseProxy)
    {
        netkit::SystemAddress server;
        if (m_ProxyAddress.IsUnassigned() || host == nullptr || !server.SetBinaryAddress(host))
        {
            ErrorString("Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.");
            return -2;
        }
        const std::string proxy = m_ProxyAddress.ToString();
        if (!m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port, m_ProxyPassword))
        {
            ErrorString(FormatString("Failed to connect to proxy server at %s\n", proxy.c_str()));
            return -2;
        }
        NetworkInfo(0, "Sent connect request to proxy at %s\n", proxy.c_str());
        // The peer talks to the proxy alone. The real server's address waits in m_ServerAddress
        // until ReceiveWelcome puts the proxy's there.
        server.port = port;
        m_ServerAddress = server;
        m_ServerPassword = password;
    }
    else if (!m_Peer->Connect(host, port, password))
    {
        ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return -3;
    }
    else
        m_ServerPassword = password;
    NetworkInfo(0, "Running as client. No player ID set yet.");
    return 0;
}

// The plain variant of ConnectToServer: it goes straight to the host even when a proxy is set,
// leaves the punch-through flag alone and reports only success or failure. A true result again
// means that the request was sent.
bool NetworkManager::Connect(const char* host, uint16_t port, const std::string& password)
{
    if (m_PeerType != kRoleNone)
    {
        NetworkError(0, "Failed to connect: already connected or running as a server");
        return false;
    }
    if (!m_Peer->IsActive() && !StartPeer(1, 0))
    {
        NetworkError(0, "Failed to initialize network interface. Is the listen port already in use?");
        return false;
    }
    if (!m_Peer->Connect(host, port, password))
    {
        NetworkError(0, "Failed to connect to %s:%u", host != nullptr ? host : "", unsigned(port));
        return false;
    }
    m_ServerPassword = password;
    return true;
}

// Ends a session from any state and is harmless without one. The order matters: the master server
// is told before the peer stops, the scripts hear of it after that, and the fields are cleared
// last. Settings such as the proxy, the facilitator and the send rate outlive the session.
void NetworkManager::Disconnect(unsigned timeoutMs, bool resetSecurity)
{
    // Kept now because the role is reset below. Without a role there is no host row to remove and
    // nothing to tell the scripts.
    const bool wasConnected = m_PeerType == kRoleServer || m_PeerType == kRoleClient;
    // The host's row leaves the master server while the peer can still say so.
    MasterServerInterface* master = GetNetworkManagerPtr() == this ? GetMasterServerInterfacePtr() : nullptr;
    // Null too when this is not the registered manager, so another instance cannot end the
    // registration of the running one.
    if (master != nullptr)
    {
        if (wasConnected)
            master->UnregisterHost();
        master->ShutdownQueryPeer();
    }
    m_Peer->Shutdown(timeoutMs);
    // The scripts are called while the role, the player table and the own player ID still describe
    // the session that ended.
    if (wasConnected)
        SendNetworkMessageToAll(kOnDisconnectedFromServer, netkit::ID_DISCONNECTION_NOTIFICATION);
    if (resetSecurity)
        m_Peer->SetIncomingPassword("");
    m_Players.clear();
    m_PeerType = kRoleNone;
    m_MessageQueueRunning = true;
    m_SendingEnabled = 0;
    m_LevelPrefix = 0;
    m_ServerAddress = netkit::UNASSIGNED_SYSTEM_ADDRESS;
    m_ServerPassword.clear();
    m_RelayPort = 0;
    m_PlayerID = -1;
    m_HighestPlayerID = 0;
    // Lies in the past of the kit's clock, so that at the default rate the next session's first
    // states are due at once.
    m_LastSendTime = -1.0;
    m_PlayerSlots.clear();
    m_BufferedRPCs.clear();
    m_BufferedBytes = 0;
    m_ReportedPeers.clear();
    s_PeerReports.clear();
    // The player slots were cleared above and will be given to other players, so what the views
    // noted about initial states must go with them.
    for (NetworkView* view : m_AllSources)
        view->ClearInitialState();
}

// Acts only when the installed query returns true. It then also resets what Disconnect leaves
// alone: the tester, the punch-through, proxy and service addresses, the view ID minimum and a
// pending internal ping.
void NetworkManager::ShutdownOnQuit()
{
    if (s_QuitFlagQuery == nullptr || !s_QuitFlagQuery())
        return;
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    m_Tester.reset();
    m_TesterStatus = -1;
    m_NatEnabled = false;
    m_FacilitatorAddress = netkit::UNASSIGNED_SYSTEM_ADDRESS;
    m_FacilitatorAddress.port = 50005;
    m_TesterAddress = netkit::UNASSIGNED_SYSTEM_ADDRESS;
    m_UseProxy = false;
    m_ProxyAddress = netkit::UNASSIGNED_SYSTEM_ADDRESS;
    m_ProxyPassword.clear();
    m_InternalPingPending = false;
}

// ---- The frame ---------------------------------------------------------------------------------

void NetworkManager::NetworkUpdate()
{
    m_Packet = nullptr;
    StepPings();
    if (m_Tester)
        m_TesterStatus = m_Tester->Update();
    // The flag is cleared before the scripts are told, so one wait fails once. A wait begun at
    // 10.0 fails in the first update after 15.0.
    if (m_InternalPingPending && m_Clock() - m_InternalPingStart > kInternalPingTimeoutSeconds)
    {
        m_InternalPingPending = false;
        NetworkError(0, "Unable to connect internally to NAT target(s), no response.");
        FailedToConnect(-5);
    }
    // Becomes true only when the peer has run out of packets. If the loop ends at the packet limit
    // or on a paused queue it stays false, and HasNothingToDo then does not let frames be skipped
    // while packets may be waiting.
    m_QueueDrained = false;
    // The running flag is tested before each packet, so a pause set while one is being dispatched
    // takes effect at once and the rest stay with the peer.
    for (int i = 0; i < kMaximumPacketsPerFrame && m_MessageQueueRunning; ++i)
    {
        std::unique_ptr<netkit::Packet> packet = m_Peer->ReceiveIgnoreRPC();
        if (!packet)
        {
            m_QueueDrained = true;
            break;
        }
        // The master server's replies to registrations come on this peer.
        MasterServerInterface* master = GetMasterServerInterfacePtr();
        // These packets bypass ProcessPacket, and with it the per-peer limit on error lines.
        if (master != nullptr && packet->systemAddress == master->GetAddress())
            master->ProcessPacket(*packet);
        else
            ProcessPacket(*packet);
    }
    if (m_Peer->IsActive())
    {
        const double now = double(netkit::GetTime()) / 1000.0;
        // At a rate of 15 a send is due when more than 1/15 of a second, about 67 ms, has passed
        // since the last. A rate of 0 or less turns sending off, and as it is tested first, the
        // division never sees a zero.
        if (m_Sendrate > 0.0f && now > m_LastSendTime + 1.0 / double(m_Sendrate) && !m_Players.empty())
        {
            SendStates();
            m_LastSendTime = now;
        }
    }
    // What this frame sent goes out together, and the kit's read budget opens for the next.
    m_Peer->EndFrame();
    // Kept in step with the peer's EndFrame, here and in EndSkippedFrames.
    ++m_EndedFrames;
}

// Each term stands for work that NetworkUpdate would do: unread packets, a running peer, a queued
// or running ping, a tester, a pending internal ping. New work added to the update needs a term
// here, or idle frames may be skipped while it waits.
bool NetworkManager::HasNothingToDo() const
{
    return m_QueueDrained && !m_Peer->IsActive() && m_PingQueue.empty() && !m_PingThreadRunning && !m_Tester && !m_InternalPingPending;
}

void NetworkManager::EndSkippedFrames(uint32_t frames)
{
    // The peer is not running: ending a frame only counts it.
    for (uint32_t i = 0; i < frames; ++i)
        m_Peer->EndFrame();
    m_EndedFrames += frames;
}

bool NetworkManager::StartPeer(unsigned maxConnections, uint16_t port, const char* bindAddress)
{
    // Before the peer runs: the frames skipped while idle are ended on it as they were.
    WakeNetworkUpdate();
    return m_Peer->Startup(maxConnections, port, bindAddress);
}

// Returns true for the first report about an address and false after that, because inserting an
// address already in the set does nothing.
bool NetworkManager::ReportPeerOnce(const netkit::SystemAddress& address)
{
    // Bounded by the peer's connections: an entry goes when its peer disconnects.
    return m_ReportedPeers.insert(address).second;
}

// A client sends the views it owns to the server, and the server sends each view to the players
// other than its owner. So a client's change reaches the other clients by way of the server. Views
// in a group that is switched off for sending are left out on both sides.
void NetworkManager::SendStates()
{
    const netkit::SystemAddress own = GetOwnAddress();
    // A script called from a state send may add or remove views: walk a copy.
    const std::vector<NetworkView*> views = m_Sources;
    for (NetworkView* view : views)
    {
        if ((m_SendingEnabled & NetworkGroupBit(view->GetGroup())) == 0)
            continue;
        if (IsClient())
        {
            if (view->GetOwnerAddress() == own)
                view->SendState(m_ServerAddress, false);
        }
        else if (IsServer())
            view->SendStateToAllButOwner();
    }
}

// ---- Dispatch ----------------------------------------------------------------------------------

void NetworkManager::ProcessPacket(const netkit::Packet& packet)
{
    // The punch-through plugin's view of the facilitator's answers.
    netkit::Packet translated;
    // A translated message goes through a nested ProcessPacket, and the raw one goes no further.
    // This happens before m_Packet is set, because the nested call leaves that field null when it
    // ends.
    if (IsFromFacilitator(packet) && netkit::NatPunchthroughClient::Translate(packet, translated))
    {
        if (translated.data.empty())
            NetworkError(0, "Received a damaged message from NAT facilitator %s. Ignored.", packet.systemAddress.ToString().c_str());
        else
            ProcessPacket(translated);
        return;
    }
    m_Packet = &packet;
    const std::string sender = packet.systemAddress.ToString();
    const int id = PacketIdentifier(packet);
    // Must live until the end of the switch, so that errors logged by any handler count against
    // this sender and identifier.
    const ScopedPacketReport report(packet, id);
    switch (id)
    {
    case -1:
        NetworkError(0, "Received an empty packet from %s", sender.c_str());
        break;
    case netkit::ID_PING:
        break;
    case netkit::ID_RPC:
    {
        // An empty string means that the call went through. The error text is passed as an
        // argument and not as the format, since a percent sign in it would otherwise be read as a
        // conversion.
        std::string error = m_Peer->HandleRPCPacket(packet.data.data(), packet.length(), packet.systemAddress);
        if (!error.empty())
            NetworkError(0, "%s", error.c_str());
        break;
    }
    case netkit::ID_CONNECTION_REQUEST_ACCEPTED:
        HandleClientConnected(packet);
        break;
    case netkit::ID_CONNECTION_ATTEMPT_FAILED:
        ErrorString(FormatString("The connection request to %s failed. Are you sure the server can be connected to?", sender.c_str()));
        // The scripts get the kit's identifier as the failure code, whereas the internal ping's
        // timeout uses -5.
        FailedToConnect(id);
        break;
    case netkit::ID_ALREADY_CONNECTED:
        NetworkError(0,
                     "Failed to connect to %s because this system is already connected. This can occur when the network connection is "
                     "disconnected too quickly for the remote system to receive the disconnect notification, for example when using "
                     "Network.Disconnect(0).",
                     sender.c_str());
        FailedToConnect(id);
        break;
    case netkit::ID_NEW_INCOMING_CONNECTION:
        // Tested before the role, because the tester may also reach a peer that is not a server,
        // and its visit must not be reported as a stray connection. For a real client this message
        // adds no player yet: that waits for the hello in AcceptClient.
        if (m_Tester && packet.systemAddress == m_Tester->GetAddress())
        {
            // The tester reached this peer: the test is over and its connection is no player.
            m_TesterStatus = 2;
            m_Tester->Finish(2);
            m_Peer->CloseConnection(packet.systemAddress, true);
        }
        else if (!IsServer())
        {
            m_Peer->CloseConnection(packet.systemAddress, true);
            NetworkError(0, "New incoming connection but not a server.");
        }
        else
            NetworkInfo(0, "New connection established (%s)", sender.c_str());
        break;
    case netkit::ID_NO_FREE_INCOMING_CONNECTIONS:
        ErrorString("The system we attempted to connect to is not accepting new connections.");
        FailedToConnect(id);
        break;
    case netkit::ID_DISCONNECTION_NOTIFICATION:
    case netkit::ID_CONNECTION_LOST:
        HandleDisconnection(packet, id);
        break;
    case netkit::ID_RSA_PUBLIC_KEY_MISMATCH:
        ErrorString("We preset an RSA public key which does not match what the system we connected to is using.");
        FailedToConnect(id);
        break;
    case netkit::ID_CONNECTION_BANNED:
        ErrorString("We are banned from the system we attempted to connect to.");
        FailedToConnect(id);
        break;
    case netkit::ID_INVALID_PASSWORD:
        if (m_UseProxy && packet.systemAddress == m_ProxyAddress)
            ErrorString("The proxy server is using a password and has refused our connection because we did not set it correctly.");
        else
            ErrorString("The remote system is using a password and has refused our connection because we did not set the correct password.");
        FailedToConnect(id);
        break;
    case netkit::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
    case netkit::ID_NAT_PUNCHTHROUGH_FAILED:
    case netkit::ID_NAT_TARGET_NOT_CONNECTED:
    case netkit::ID_NAT_CONNECTION_TO_TARGET_LOST:
        // Punch-through messages mean something only while punch-through is on.
        if (m_NatEnabled)
            ReceiveNatMessage(packet, id);
        else
            NetworkError(0, "Unhandled message %d from %s", id, sender.c_str());
        break;
    case netkit::ID_PONG:
        LogString(FormatString("Received pong from %s", sender.c_str()));
        // The first pong wins. Clearing the flag leaves later ones with just their log line, so a
        // second address that answers does not start a second connection.
        if (m_InternalPingPending)
        {
            m_InternalPingPending = false;
            ConnectToServer(packet.systemAddress.ToString(false).c_str(), packet.systemAddress.port, m_ServerPassword);
        }
        break;
    case netkit::ID_MODIFIED_PACKET:
        ErrorString("A packet has been tampered with in transit.");
        break;
    case kStateUpdate:
    case kInitialState:
        ReceiveStateUpdate(packet);
        break;
    case kClientWelcome:
        ReceiveWelcome(packet);
        break;
    case kClientHello:
        // The unassigned address says that the hello came directly. With an assigned one
        // AcceptClient registers the player as relayed.
        AcceptClient(packet, netkit::UNASSIGNED_SYSTEM_ADDRESS);
        break;
    case kRemoveBufferedRPCs:
        ReceiveRemoveRPCs(packet);
        break;
    case kProxyServerInit:
    case kProxyRelayFromClient:
        // Only the configured proxy speaks these: from anyone else a relayed address could
        // stand for any player.
        if (!IsFromProxy(packet) || !IsServer())
            NetworkError(0, "Unhandled message %d from %s", id, sender.c_str());
        else if (id == kProxyServerInit)
            ReceiveProxyServerInit(packet);
        else
            ReceiveProxyRelayFromClient(packet);
        break;
    default:
        // The buffered calls, the proxy, NAT and pong messages belong to the connection
        // services and remote calls, which this manager does not speak yet.
        NetworkError(0, "Unhandled message %d from %s", id, sender.c_str());
        break;
    }
    m_Packet = nullptr;
}

void NetworkManager::ReceiveNatMessage(const netkit::Packet& packet, int id)
{
    const std::string sender = packet.systemAddress.ToString();
    netkit::BitStream in(packet.data.data(), packet.length());
    in.IgnoreBytes(1);
    if (id == netkit::ID_NAT_PUNCHTHROUGH_SUCCEEDED)
    {
        // A nonzero second byte marks the side that asked for the punch-through, and that side
        // connects now. The other side only logs and leaves the connecting to its partner. The
        // length is tested first because a packet of one byte has no second one.
        if (packet.length() >= 2 && packet.data[1] != 0)
        {
            NetworkInfo(0, "Successfully performed NAT punchthrough to %s\n", sender.c_str());
            m_ServerAddress = packet.systemAddress;
            if (!m_Peer->Connect(packet.systemAddress.ToString(false).c_str(), packet.systemAddress.port, m_ServerPassword))
                ErrorString("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        }
        else
            NetworkInfo(0, "Successfully accepted NAT punchthrough connection from %s\n", sender.c_str());
        return;
    }
    if (id == netkit::ID_NAT_PUNCHTHROUGH_FAILED)
    {
        // Stays false when the bit cannot be read. Only the side that began the attempt was
        // waiting for a connection, so only there are the scripts told of a failure.
        bool initiated = false;
        in.ReadBit(initiated);
        const std::string guid = std::to_string(packet.guid);
        if (initiated)
        {
            ErrorString(FormatString("Initiating NAT punchthrough attempt to target %s failed\n", guid.c_str()));
            FailedToConnect(id);
        }
        else
            ErrorString(FormatString("Receiving NAT punchthrough attempt from target %s failed\n", guid.c_str()));
        return;
    }
    // The two remaining messages carry the target's 64-bit identifier after the first byte. One
    // too short to hold it is dropped without a failure message to the scripts.
    uint64_t target = 0;
    if (!in.Read(target))
    {
        NetworkError(0, "Received a damaged punch-through message %d from %s. Ignored.", id, sender.c_str());
        return;
    }
    if (id == netkit::ID_NAT_TARGET_NOT_CONNECTED)
        ErrorString(FormatString("NAT target %s not connected to NAT facilitator %s\n", std::to_string(target).c_str(), sender.c_str()));
    else
        ErrorString(FormatString("Connection to target %s lost\n", std::to_string(target).c_str()));
    FailedToConnect(id);
}

void NetworkManager::FailedToConnect(int code)
{
    SendNetworkMessageToAll(kOnFailedToConnect, code);
}

// An accepted connection may lead to the facilitator, the relay proxy or the game server, and the
// sender's address decides which. With the facilitator a server is done, while a client asks for
// the punch-through. The last case is the game server, which is sent a hello.
void NetworkManager::HandleClientConnected(const netkit::Packet& packet)
{
    const std::string sender = packet.systemAddress.ToString();
    if (IsFromFacilitator(packet))
    {
        NetworkInfo(0, "Connected to facilitator at %s\n", sender.c_str());
        if (IsServer())
            return;
        NetworkInfo(0, "Doing NAT punch through to %s using %s\n", std::to_string(m_NatTarget).c_str(), sender.c_str());
        netkit::NatPunchthroughClient::OpenNAT(*m_Peer, m_NatTarget, m_FacilitatorAddress);
        return;
    }
    // Has to come before the general proxy test below, which answers with a client's hello: a
    // server announces itself to the proxy instead.
    if (IsServer() && !m_ProxyAddress.IsUnassigned() && packet.systemAddress == m_ProxyAddress)
    {
        if (!m_UseProxy)
        {
            ErrorString("Connected to proxy server but proxy support not enabled.");
            return;
        }
        m_Stream.Reset();
        m_Stream.Write(uint8_t(kProxyServerInit));
        m_Stream.Write(int32_t(1));
        if (!m_Peer->Send(m_Stream, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ProxyAddress, false))
            ErrorString("Failed to send server init to proxy server.");
        NetworkInfo(0, "Sending init req. to proxy server at %s", sender.c_str());
        return;
    }
    if (IsFromProxy(packet))
    {
        SendHelloViaProxy();
        NetworkInfo(0, "Connected to %s\n", sender.c_str());
        return;
    }
    m_Stream.Reset();
    m_Stream.Write(uint8_t(kClientHello));
    m_Stream.Write(int32_t(1));
    // ReceiveWelcome takes a welcome only from this address when no proxy is in use. The peer has
    // no role until then, and the 1 written above is what AcceptClient reads as the protocol
    // version.
    m_ServerAddress = packet.systemAddress;
    if (!m_Peer->Send(m_Stream, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ServerAddress, false))
        ErrorString("Failed to send client init to server.");
    NetworkInfo(0, "Connected to %s\n", packet.systemAddress.ToString().c_str());
}

void NetworkManager::HandleDisconnection(const netkit::Packet& packet, int id)
{
    const std::string sender = packet.systemAddress.ToString();
    // Both records go with the connection, whatever kind of peer it was. This keeps them from
    // growing over a long session and gives a peer that reconnects a fresh allowance.
    m_ReportedPeers.erase(packet.systemAddress);
    s_PeerReports.erase(packet.systemAddress);
    if (m_UseProxy && packet.systemAddress == m_ProxyAddress)
    {
        NetworkLog(0, "Lost connection to proxy server at %s", sender.c_str());
        if (IsClient())
            SendNetworkMessageToAll(kOnDisconnectedFromServer, id);
        return;
    }
    // The facilitator is not a player, so its loss must not reach RemovePlayer. The server asks
    // for a new connection at once.
    if (IsServer() && IsFromFacilitator(packet))
    {
        if (m_Peer->Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, ""))
            LogString("Connection lost to NAT facilitator, reconnecting.\n");
        else
            ErrorString(FormatString("Failed to reconnect to NAT facilitator at %s\n", sender.c_str()));
        return;
    }
    // Only the server's connection counts as the server's: another service's may drop.
    if (IsClient() && packet.systemAddress != m_ServerAddress)
    {
        NetworkInfo(0, "The connection to %s has closed.", sender.c_str());
        return;
    }
    if (!IsServer())
    {
        LogString("The server has disconnected from the client. Most likely the server has shut down.");
        // Sent before the role and the table are cleared, so scripts called from here still find
        // the client's state.
        SendNetworkMessageToAll(kOnDisconnectedFromServer, id);
        m_PeerType = kRoleNone;
        m_Players.clear();
        return;
    }
    // The index is looked up for the log before RemovePlayer erases the entry. It is -1 for an
    // address that never completed a hello.
    NetworkInfo(0, "A client has disconnected from this server. Player ID %d, IP %s", FindPlayerIndex(packet.systemAddress),
                sender.c_str());
    RemovePlayer(packet.systemAddress);
}

void NetworkManager::RemovePlayer(const netkit::SystemAddress& address)
{
    auto found = std::find_if(m_Players.begin(), m_Players.end(), [&](const ConnectedPlayer& p) { return p.address == address; });
    if (found == m_Players.end())
    {
        ErrorString("A client which was not in the connected player list disconnected. ???");
        return;
    }
    // Set before the scripts are told, because the entry stays in the table while they run.
    found->disconnected = true;
    // Copied out of the entry, since a script that changes m_Players would leave the iterator
    // dangling.
    const int index = found->playerIndex;
    const int slot = found->slot;
    SendNetworkMessageToAll(kOnPlayerDisconnected, index);
    // The slot is given up after the message, so no new player can take it while scripts still
    // deal with the old one. AllocateSlot then hands it out again.
    if (slot >= 0 && slot < int(m_PlayerSlots.size()))
        m_PlayerSlots[size_t(slot)] = false;
    // Its identifiers go back to the server for the players to come.
    m_ViewIDAllocator.FreeBatchesOf(index);
    // A script told of the disconnection may have changed the table: find the entry again.
    found = std::find_if(m_Players.begin(), m_Players.end(), [&](const ConnectedPlayer& p) { return p.address == address; });
    if (found != m_Players.end())
        m_Players.erase(found);
}

// The role, a repeated hello and an unreadable version are checked before anything is given out,
// so a refused hello costs no player index, slot or batch. A relayed player is known by its own
// address, yet its welcome goes to the packet's sender, which is the proxy.
void NetworkManager::AcceptClient(const netkit::Packet& packet, const netkit::SystemAddress& relayedAddress)
{
    const std::string sender = packet.systemAddress.ToString();
    // Only a server takes hellos, and one per peer: a repeated one would add a player, a slot
    // and batches each time.
    if (!IsServer())
    {
        if (ReportPeerOnce(packet.systemAddress))
            NetworkError(0, "Received a client hello from %s but this peer is not a server. Ignored.", sender.c_str());
        return;
    }
    const netkit::SystemAddress& address = relayedAddress.IsUnassigned() ? packet.systemAddress : relayedAddress;
    if (FindPlayer(address) != nullptr)
    {
        if (ReportPeerOnce(packet.systemAddress))
            NetworkError(0, "Received a repeated client hello from %s. Ignored; further ones from it are dropped without a word.",
                         sender.c_str());
        return;
    }
    m_Stream = netkit::BitStream(packet.data.data(), packet.length());
    m_Stream.IgnoreBytes(1);
    int32_t version = 0;
    if (!m_Stream.Read(version))
    {
        NetworkError(0, "Received a damaged client hello from %s. Ignored.", sender.c_str());
        return;
    }
    // Clients count up from 1, as 0 is the server's. An index is not used again within a session,
    // even after its player has left, while slots are.
    const int playerIndex = ++m_HighestPlayerID;
    NetworkLog(0, "Network protocol version %d connected", version);

    ConnectedPlayer player;
    player.playerIndex = playerIndex;
    player.slot = AllocateSlot();
    // Asked for the direct connection, so for a relayed player this is the identifier of the
    // proxy's connection.
    player.guid = std::to_string(m_Peer->GetGuidFromSystemAddress(packet.systemAddress));
    player.address = address;
    netkit::BitStream welcome;
    if (!relayedAddress.IsUnassigned())
    {
        player.relayed = true;
        NetworkInfo(0, "Registering new proxied client %s", relayedAddress.ToString().c_str());
        // A relayed welcome is the normal one behind a prefix for the proxy: the relay identifier,
        // then the client's address with its bits inverted, then its port.
        welcome.Write(uint8_t(kProxyRelayToClient));
        welcome.Write(~relayedAddress.binaryAddress);
        welcome.Write(relayedAddress.port);
    }
    m_Players.push_back(player);

    const uint32_t batchSize = m_ViewIDAllocator.GetBatchSize();
    // Rounds up: with batches of 50, a minimum of 100 gives (100 - 1) / 50 + 1 = 2, and 101 gives
    // 3. A minimum below 1 counts as 1, since 0 - 1 would wrap round to a huge unsigned number. A
    // batch size of 0 is caught first, so nothing is divided by it.
    const int batches = batchSize == 0 ? 1 : int((uint32_t(std::max(m_MinimumAllocatableViewIDs, 1)) - 1) / batchSize + 1);
    // ReceiveWelcome reads these fields in the same order and widths: a leading 1, the server's
    // index, the new player's index, the batch size, the batch count and the batches. Change both
    // sides together.
    welcome.Write(uint8_t(kClientWelcome));
    welcome.Write(int32_t(1));
    welcome.Write(int32_t(m_PlayerID));
    welcome.Write(int32_t(playerIndex));
    welcome.Write(batchSize);
    // Collected before writing, because the count goes ahead of the batches and may be smaller
    // than the number wanted.
    std::vector<uint32_t> granted;
    for (int i = 0; i < batches && m_ViewIDAllocator.CanAllocateBatch(); ++i)
        granted.push_back(m_ViewIDAllocator.AllocateBatch(playerIndex));
    if (int(granted.size()) < batches)
        NetworkError(0, "Only %d of %d view ID batches left for player %d: every identifier that can travel is given out.",
                     int(granted.size()), batches, playerIndex);
    welcome.Write(int32_t(granted.size()));
    for (uint32_t batch : granted)
        welcome.Write(batch);
    NetworkLog(0, "Allocated %d batches of size %d for player %d", batches, int(batchSize), playerIndex);
    if (m_Peer->Send(welcome, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, packet.systemAddress, false))
        NetworkInfo(0, "Sent initalization to player %d", playerIndex);
    else
        ErrorString("Failed to send initialization message to new client");
    // Late joiners get the buffered calls before the scripts hear of them.
    SendBufferedRPCs(player);
    SendNetworkMessageToAll(kOnPlayerConnected, playerIndex);
}

void NetworkManager::ReceiveWelcome(const netkit::Packet& packet)
{
    const std::string sender = packet.systemAddress.ToString();
    // A welcome counts once, on a peer that is not a server, from the server it connected to:
    // from anyone else it would reset the allocator and turn this peer into a client.
    const netkit::SystemAddress& expected = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
    // A peer that is already a client fails this test, which is what makes a second welcome
    // harmless. Before any connection was asked for, the expected address is unassigned and no
    // welcome is taken.
    if (IsServer() || IsClient() || expected.IsUnassigned() || packet.systemAddress != expected)
    {
        if (ReportPeerOnce(packet.systemAddress))
            NetworkError(0, "Received a welcome message from %s, which is not the server this peer connects to. Ignored.", sender.c_str());
        return;
    }
    m_Stream = netkit::BitStream(packet.data.data(), packet.length());
    m_Stream.IgnoreBytes(1);
    int32_t leading = 0, serverPlayer = 0, ownPlayer = 0, count = 0;
    uint32_t batchSize = 0;
    bool ok = m_Stream.Read(leading) && m_Stream.Read(serverPlayer) && m_Stream.Read(ownPlayer) && m_Stream.Read(batchSize) &&
              m_Stream.Read(count);
    // The count must fit the bits that are left, so a damaged one cannot make us read or
    // allocate past the packet.
    ok = ok && count >= 0 && size_t(count) <= m_Stream.GetNumberOfUnreadBits() / 32;
    std::vector<uint32_t> batches(ok ? size_t(count) : 0);
    for (uint32_t& batch : batches)
        ok = ok && m_Stream.Read(batch);
    // Nothing of the session has changed up to here, so a damaged welcome leaves the allocator,
    // the table and the role as they were, and a good one can still follow.
    if (!ok)
    {
        NetworkError(0, "Received a damaged welcome message from %s. Ignored.", sender.c_str());
        return;
    }
    // Comes before the batches are added, since it starts the allocator afresh with the server's
    // batch size.
    m_ViewIDAllocator.Reset(batchSize, uint32_t(m_MinimumAllocatableViewIDs), serverPlayer, ownPlayer);
    for (uint32_t batch : batches)
    {
        if (m_ViewIDAllocator.CanHoldBatch(batch))
            m_ViewIDAllocator.AddOwnBatch(batch);
        else
            NetworkError(0, "Refused view ID batch %u of size %u: its identifiers cannot travel.", batch, batchSize);
    }
    m_PlayerID = ownPlayer;

    // The server gets an entry in the client's own table. Without it MayReceiveFromPlayer would
    // not know the sender, and the server's state updates would all be refused.
    ConnectedPlayer server;
    server.playerIndex = serverPlayer;
    server.slot = 0;
    server.address = packet.systemAddress;
    m_Players.push_back(server);
    m_PeerType = kRoleClient;
    m_SendingEnabled = 0xffffffffu;
    // From now on states go to the proxy, so its address replaces that of the real server.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    // Comes after the role, the player ID and the table are set, so scripts called from here find
    // a complete client.
    SendNetworkMessageToAll(kOnConnectedToServer);
    NetworkInfo(0, "Set player ID to %d\n", ownPlayer);
}

void NetworkManager::ReceiveStateUpdate(const netkit::Packet& packet)
{
    const std::string sender = packet.systemAddress.ToString();
    m_Stream = netkit::BitStream(packet.data.data(), packet.length());
    uint8_t id = 0;
    double timestamp = -1.0;
    bool ok = m_Stream.Read(id);
    // A stamped packet holds two identifiers: ID_TIMESTAMP, then eight bytes of milliseconds, then
    // the real one. 2500 ms becomes 2.5 seconds, and a packet without a stamp keeps -1.
    if (ok && id == netkit::ID_TIMESTAMP)
    {
        uint64_t ms = 0;
        ok = m_Stream.Read(ms) && m_Stream.Read(id);
        timestamp = double(ms) / 1000.0;
    }
    NetworkMessageInfo info;
    info.timestamp = timestamp;
    info.sender = FindPlayerIndex(packet.systemAddress);
    if (!ok || !info.viewID.Read(m_Stream))
    {
        NetworkError(0, "Received a damaged state update from %s. Ignored.", sender.c_str());
        return;
    }
    NetworkView* view = FindView(info.viewID);
    if (view == nullptr)
    {
        NetworkError(0, "Received state update for view id' %s' but the NetworkView doesn't exist", info.viewID.ToString().c_str());
        return;
    }
    // An address that is not in the player table is refused here as well, not just one whose group
    // is switched off.
    if (!MayReceiveFromPlayer(packet.systemAddress, int(view->GetGroup())))
    {
        NetworkInfo(view->GetInstanceID(), "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                    info.viewID.ToString().c_str(), int(view->GetGroup()));
        return;
    }
    if (IsClient())
    {
        // The owner's copy is the source of the state, so one that comes back from the server must
        // not overwrite it.
        if (IsViewMine(info.viewID))
        {
            NetworkError(view->GetInstanceID(), "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        const netkit::SystemAddress& server = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        if (packet.systemAddress != server)
        {
            NetworkError(view->GetInstanceID(), "State update was received from someone else than the server. Packet was ignored. Sender was %s",
                         sender.c_str());
            return;
        }
    }
    else if (IsServer() && GetViewOwner(info.viewID) != info.sender)
    {
        // Only the owner drives a view: anyone else could move other players' objects.
        NetworkError(view->GetInstanceID(), "State update for view '%s' was received from player %d, who does not own it. Packet was ignored.",
                     info.viewID.ToString().c_str(), info.sender);
        return;
    }
    else if (!IsServer())
    {
        NetworkError(view->GetInstanceID(), "State update received while not connected. Packet was ignored. Sender was %s", sender.c_str());
        return;
    }
    // The stream now stands right after the view ID, where the state begins, and the identifier
    // tells an initial state from an ordinary update.
    view->UnpackState(m_Stream, info, id);
}

// ---- Players and views -------------------------------------------------------------------------

int NetworkManager::FindPlayerIndex(const netkit::SystemAddress& address) const
{
    for (const ConnectedPlayer& player : m_Players)
        if (player.address == address)
            return player.playerIndex;
    return -1;
}

// The pointer leads into m_Players and dies when the table changes. Do not hold it across a call
// that can run scripts or add and remove players.
ConnectedPlayer* NetworkManager::FindPlayer(const netkit::SystemAddress& address)
{
    for (ConnectedPlayer& player : m_Players)
        if (player.address == address)
            return &player;
    return nullptr;
}

ConnectedPlayer* NetworkManager::FindPlayerByIndex(int playerIndex)
{
    for (ConnectedPlayer& player : m_Players)
        if (player.playerIndex == playerIndex)
            return &player;
    return nullptr;
}

netkit::SystemAddress NetworkManager::GetPlayerAddress(int playerIndex) const
{
    for (const ConnectedPlayer& player : m_Players)
        if (player.playerIndex == playerIndex)
            return player.address;
    return netkit::UNASSIGNED_SYSTEM_ADDRESS;
}

// An unknown address may send nothing, so a peer that is connected but has not been accepted as a
// player gets no group.
bool NetworkManager::MayReceiveFromPlayer(const netkit::SystemAddress& address, int group) const
{
    for (const ConnectedPlayer& player : m_Players)
        if (player.address == address)
            return (player.receiveGroups & NetworkGroupBit(uint32_t(group))) != 0;
    return false;
}

bool NetworkManager::MaySendToPlayer(const netkit::SystemAddress& address, int group) const
{
    for (const ConnectedPlayer& player : m_Players)
        if (player.address == address)
            return (player.sendGroups & NetworkGroupBit(uint32_t(group))) != 0;
    NetworkInfo(0, "NetworkPlayer instance not found for address %s, probably not connected", address.ToString().c_str());
    return false;
}

// Changes the mask for the whole session, which SendStates tests before it looks at any player.
// The overload with a player index changes that player's sendGroups, which MaySendToPlayer reads.
// Starting or joining a session enables all groups in this mask again.
void NetworkManager::SetSendingEnabled(int group, bool enabled)
{
    const uint32_t bit = NetworkGroupBit(uint32_t(group));
    m_SendingEnabled = enabled ? (m_SendingEnabled | bit) : (m_SendingEnabled & ~bit);
}

void NetworkManager::SetReceivingEnabled(int playerIndex, int group, bool enabled)
{
    // A player who is not in the table is passed over without a word, so a setting made before the
    // player joins is not remembered.
    if (ConnectedPlayer* player = FindPlayerByIndex(playerIndex))
    {
        const uint32_t bit = NetworkGroupBit(uint32_t(group));
        player->receiveGroups = enabled ? (player->receiveGroups | bit) : (player->receiveGroups & ~bit);
    }
}

void NetworkManager::SetSendingEnabled(int playerIndex, int group, bool enabled)
{
    if (ConnectedPlayer* player = FindPlayerByIndex(playerIndex))
    {
        const uint32_t bit = NetworkGroupBit(uint32_t(group));
        player->sendGroups = enabled ? (player->sendGroups | bit) : (player->sendGroups & ~bit);
    }
}

// Searches both lists from the front, so the cost grows with the number of views. A miss is logged
// as an error, so this is meant for identifiers that ought to exist and not for testing whether
// one does.
NetworkView* NetworkManager::FindView(const NetworkViewID& id) const
{
    for (const std::vector<NetworkView*>* list : {&m_Sources, &m_NonSyncSources})
        for (NetworkView* view : *list)
            if (view->GetViewID() == id)
                return view;
    ErrorString(FormatString("View ID %s not found during lookup. Strange behaviour may occur", id.ToString().c_str()));
    return nullptr;
}

netkit::SystemAddress NetworkManager::GetOwnAddress() const
{
    return m_Peer->GetInternalID();
}

uint16_t NetworkManager::GetOwnPort() const
{
    return m_Peer->IsActive() ? m_Peer->GetPort() : 0;
}

namespace
{
// Takes out each occurrence and keeps the order of the rest. A view that is not in the list
// changes nothing, so the callers need not check first.
void Unlink(std::vector<NetworkView*>& list, NetworkView& view)
{
    list.erase(std::remove(list.begin(), list.end(), &view), list.end());
}
} // namespace

void NetworkManager::AddToSynchronisedViews(NetworkView& view)
{
    // Leaving both lists first keeps a view in one of them and there only once, however often it
    // is added or switched over.
    RemoveFromManagerLists(view);
    m_Sources.push_back(&view);
}

void NetworkManager::AddToUnsynchronisedViews(NetworkView& view)
{
    RemoveFromManagerLists(view);
    m_NonSyncSources.push_back(&view);
}

// This list is separate from the two above and is the one that slot allocation and Disconnect
// walk. RemoveFromManagerLists does not touch it, so a view about to be destroyed must leave
// through RemoveFromAllViews as well, or a dangling pointer stays behind.
void NetworkManager::AddToAllViews(NetworkView& view)
{
    Unlink(m_AllSources, view);
    m_AllSources.push_back(&view);
}

void NetworkManager::RemoveFromManagerLists(NetworkView& view)
{
    Unlink(m_Sources, view);
    Unlink(m_NonSyncSources, view);
}

void NetworkManager::RemoveFromAllViews(NetworkView& view)
{
    Unlink(m_AllSources, view);
}

// Gives the lowest free slot and grows the table only when none is free: with slots 0 and 2 taken
// it returns 1, and with 0, 1 and 2 taken it adds 3. Slots thus stay small numbers, unlike player
// indices.
int NetworkManager::AllocateSlot()
{
    for (size_t slot = 0; slot < m_PlayerSlots.size(); ++slot)
    {
        if (m_PlayerSlots[slot])
            continue;
        m_PlayerSlots[slot] = true;
        for (NetworkView* view : m_AllSources)
        {
            // The views may still carry the marks of the slot's former player. They are reset so
            // that the new one counts as not having had the initial state and starts in scope.
            view->SetInitialStateSent(int(slot), false);
            view->SetScope(int(slot), true);
        }
        return int(slot);
    }
    m_PlayerSlots.push_back(true);
    const int slot = int(m_PlayerSlots.size()) - 1;
    for (NetworkView* view : m_AllSources)
        view->SetScope(slot, true);
    return slot;
}

// ---- Pings -------------------------------------------------------------------------------------

void NetworkManager::QueuePing(PingTime& ping)
{
    WakeNetworkUpdate();
    ping.Retain();
    m_PingQueue.push_back(&ping);
}

// Waits for a ping that is still running. A thread that has finished stays joinable until it is
// joined, and assigning a new one over it would end the program, so StepPings calls this before
// each start.
void NetworkManager::JoinPingThread()
{
    if (m_PingThread.joinable())
        m_PingThread.join();
    m_PingThreadRunning = false;
}

void NetworkManager::StepPings()
{
    // Pings run one at a time in the order they were queued. The test of the running flag also
    // keeps the join below from holding up the frame, since by then the thread has at most to
    // return.
    if (m_PingQueue.empty() || m_PingThreadRunning)
        return;
    JoinPingThread();
    PingTime* ping = m_PingQueue.front();
    m_PingQueue.pop_front();
    // Set before the thread starts. If it were set afterwards, a quick ping could clear it first,
    // the flag would then stay true, and no later ping would start.
    m_PingThreadRunning = true;
    m_PingThread = std::thread([this, ping] {
        RunPing(*ping);
        m_PingThreadRunning = false;
    });
}
