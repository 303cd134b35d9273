#pragma once
// The kit's peer over ENet. A connection is ENet's connect followed by a handshake of our own on
// the control channel: the server sends a random challenge, the client answers with its random
// 64-bit GUID and a proof of the password (HMAC-SHA256 over the challenge and the GUID; the
// password itself never travels), and the server answers with acceptance (its own GUID) or a
// refusal (banned, wrong password, no free incoming connection). Only an accepted connection is reported to either side's caller. A
// connect is tried 12 times, 500 ms apart, before ID_CONNECTION_ATTEMPT_FAILED.
//
// The peer has no thread: Receive steps ENet, so the caller's loop drives the network.
// Messages carry the identifiers below as their first byte; packets from a peer are hostile input
// and are bounded in size (kMaximumPacketBytes) and read through checked bit streams.
//
// The connection events (ID_CONNECTION_REQUEST_ACCEPTED to ID_PONG, see IsKitEvent) are the
// kit's own: a peer's packet whose identifier is one of them is dropped, and the peer's first
// such packet is reported once through the warning handler. A caller that steps the peer once a
// frame calls EndFrame: each connection may deliver kFrameReadEvents messages and
// kFrameReadBytes bytes a frame on average (bursts of up to kFrameBurst frames' worth), a
// connection past that is closed as a flood (reported, and told to the caller as ID_CONNECTION_LOST), and sends go out together when
// EndFrame flushes (or at the next step). A caller that does not call EndFrame has the same
// bounds per step.
// Reading itself is bounded by time: a frame (or a step, without EndFrame) spends at most
// kFrameReceiveMicroseconds in ENet's reading and handling of datagrams, give or take one
// datagram, and what is still in the socket waits for the next frame. A peer that makes ENet's
// handling slow (a reliable stream with a gap, retransmitted in bulk, costs ENet a walk of its
// waiting commands per command) then slows its own traffic, not the caller's frames.
// Connections that have not finished the handshake have their own budget of slots beside the
// players' and a shorter time limit, so silent connections never keep a player out.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "substitutes/netkit/BitStream.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetEvent ENetEvent;

namespace netkit
{
enum MessageId : uint8_t
{
    ID_PING = 1,
    ID_RPC = 11,
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_ALREADY_CONNECTED = 16,
    ID_NEW_INCOMING_CONNECTION = 17,
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    ID_DISCONNECTION_NOTIFICATION = 19,
    ID_CONNECTION_LOST = 20,
    ID_RSA_PUBLIC_KEY_MISMATCH = 21,
    ID_CONNECTION_BANNED = 22,
    ID_INVALID_PASSWORD = 23,
    ID_MODIFIED_PACKET = 26,
    ID_TIMESTAMP = 27,
    ID_PONG = 28,
    ID_USER_PACKET_ENUM = 127,
};

enum PacketPriority
{
    SYSTEM_PRIORITY,
    HIGH_PRIORITY,
    MEDIUM_PRIORITY,
    LOW_PRIORITY,
};

enum PacketReliability
{
    UNRELIABLE,
    UNRELIABLE_SEQUENCED,
    RELIABLE,
    RELIABLE_ORDERED,
    RELIABLE_SEQUENCED,
};

constexpr size_t kMaximumPacketBytes = 1 << 20;
// What one connection may deliver between two EndFrame calls.
constexpr unsigned kFrameReadEvents = 1024;
constexpr size_t kFrameReadBytes = 4u << 20;
constexpr uint64_t kFrameBurst = 8;
// How long a frame may spend reading datagrams (see the top of this file).
constexpr unsigned kFrameReceiveMicroseconds = 2000;
// Slots for connections still in their handshake, beside the players', and how long one may take.
constexpr unsigned kHandshakeSlots = 8;
constexpr uint64_t kIncomingHandshakeMs = 1000;
constexpr unsigned kOrderingChannels = 8;
constexpr size_t kMaximumRPCNameLength = 255;
constexpr size_t kMaximumPasswordLength = 255;

// An IPv4 address and port; binaryAddress is in network byte order.
struct SystemAddress
{
    uint32_t binaryAddress = 0xffffffffu;
    uint16_t port = 0xffff;

    bool operator==(const SystemAddress& o) const { return binaryAddress == o.binaryAddress && port == o.port; }
    bool operator!=(const SystemAddress& o) const { return !(*this == o); }
    bool operator<(const SystemAddress& o) const
    {
        return binaryAddress != o.binaryAddress ? binaryAddress < o.binaryAddress : port < o.port;
    }
    bool IsUnassigned() const { return binaryAddress == 0xffffffffu && port == 0xffff; }
    // "a.b.c.d:port" (or "a.b.c.d" without the port).
    std::string ToString(bool withPort = true) const;
    // A dotted IPv4 text or a host name; false when it does not resolve.
    bool SetBinaryAddress(const char* host);
};
extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

struct Packet
{
    SystemAddress systemAddress;
    uint64_t guid = 0;
    std::vector<uint8_t> data;
    size_t length() const { return data.size(); }
    size_t bitSize() const { return data.size() * 8; }
};

struct RPCParameters
{
    const uint8_t* input = nullptr;
    size_t numberOfBitsOfData = 0;
    SystemAddress sender;
    class Peer* recipient = nullptr;
    // The sender's time stamp in ms (0 when the call carried none).
    uint64_t remoteTimestamp = 0;
    const char* functionName = "";
};
using RPCFunction = std::function<void(RPCParameters&)>;

// The identifier of a message as its receiver reads it: the first byte, or the one after the
// time stamp (ID_TIMESTAMP and 8 bytes) when the message is long enough; -1 for no bytes.
int MessageIdentifier(const uint8_t* data, size_t length);
// Whether the identifier names one of the kit's own events, which only the kit may queue.
bool IsKitEvent(int id);

// The kit's millisecond clock (steady, shared by every peer of the process).
uint64_t GetTime();

class Peer
{
public:
    Peer();
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Binds to the address (loopback by default) and port (0: the system picks); false on failure.
    bool Startup(unsigned maxConnections, uint16_t port, const char* bindAddress = "127.0.0.1");
    bool IsActive() const { return m_Host != nullptr; }
    // Notifies every connected system when blockMs > 0 (waiting that long at most), then closes.
    void Shutdown(unsigned blockMs);

    void SetMaximumIncomingConnections(unsigned n) { m_MaxIncoming = n; }
    unsigned GetMaximumIncomingConnections() const { return m_MaxIncoming; }
    void SetIncomingPassword(const std::string& password) { m_Password = password.substr(0, kMaximumPasswordLength); }
    const std::string& GetIncomingPassword() const { return m_Password; }
    // A password a relay forwarded in the clear, compared in constant time (an empty incoming
    // password takes any).
    bool MatchesIncomingPassword(const void* data, size_t size) const;
    void AddToBanList(const std::string& ip) { m_Banned.push_back(ip); }
    void ClearBanList() { m_Banned.clear(); }
    // Time without answer after which a connection counts as lost.
    void SetTimeoutTime(unsigned ms) { m_TimeoutMs = ms; }

    // Starts connecting; the outcome arrives as a packet. False when the host does not resolve,
    // the peer is not started or no connection slot is free.
    bool Connect(const char* host, uint16_t port, const std::string& password, unsigned attempts = 12,
                 unsigned attemptMs = 500);
    void CloseConnection(const SystemAddress& target, bool notify);

    bool Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, unsigned channel,
              const SystemAddress& target, bool broadcast);
    bool Send(const uint8_t* data, size_t length, PacketPriority priority, PacketReliability reliability,
              unsigned channel, const SystemAddress& target, bool broadcast);

    // Steps the network and returns the next packet, or null. Receive handles ID_RPC packets
    // itself; ReceiveIgnoreRPC leaves them to the caller (see HandleRPCPacket).
    std::unique_ptr<Packet> Receive();
    std::unique_ptr<Packet> ReceiveIgnoreRPC();
    // Steps the network, keeping what arrives for the next receive.
    void Update() { Service(); }
    // Sends what was queued and opens the next frame's read budget (see the top of this file).
    void EndFrame();
    // Told once per connection when it sends something it may not send (a forged kit event).
    void SetWarningHandler(std::function<void(const std::string&)> handler) { m_Warn = std::move(handler); }
    // Packets dropped because a peer sent one of the kit's own events.
    uint64_t GetForgedEventsDropped() const { return m_ForgedDropped; }
    // Connections in their handshake (incoming and outgoing) and ENet connects not yet reported.
    unsigned NumberOfPendingConnections() const;
    // The time a frame may spend reading (kFrameReceiveMicroseconds unless set); with 0 a frame
    // reads one datagram.
    void SetFrameReceiveBudget(unsigned microseconds) { m_ReceiveBudgetNs = int64_t(microseconds) * 1000; }

    void RegisterRPC(const std::string& name, RPCFunction function);
    void UnregisterRPC(const std::string& name);
    // Sends the bits of parameters (may be null) to the named call on the target.
    // A time stamp, when given, travels as an ID_TIMESTAMP prefix (ms of the kit's clock).
    bool RPC(const std::string& name, const BitStream* parameters, PacketPriority priority,
             PacketReliability reliability, unsigned channel, const SystemAddress& target, bool broadcast,
             const uint64_t* timestamp = nullptr);
    // The message RPC sends, appended to out (after whatever header the caller put there); false
    // for a name that cannot travel.
    static bool WriteRPCMessage(const std::string& name, const BitStream* parameters, const uint64_t* timestamp,
                                BitStream& out);
    // Runs the call an ID_RPC packet (optionally time-stamped) names; returns an error text,
    // empty on success.
    std::string HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender);

    uint64_t GetGuid() const { return m_Guid; }
    uint64_t GetGuidFromSystemAddress(const SystemAddress& address) const;
    SystemAddress GetInternalID() const;
    uint16_t GetPort() const;
    unsigned NumberOfConnections() const;
    std::vector<SystemAddress> GetConnectionList() const;
    bool IsConnected(const SystemAddress& address) const;
    // Last measured round-trip time in ms, -1 when not connected.
    int GetLastPing(const SystemAddress& address) const;

    // This machine's IPv4 interface addresses.
    static std::vector<std::string> GetLocalAddresses();

private:
    struct Connection;
    void Service();
    void OnConnect(ENetPeer* peer);
    void OnDisconnect(ENetPeer* peer, uint32_t data);
    void OnReceive(ENetPeer* peer, const uint8_t* data, size_t length, unsigned channel);
    void OnControl(Connection& c, const uint8_t* data, size_t length);
    void Queue(MessageId id, const Connection& c);
    void Refuse(Connection& c, MessageId why);
    Connection* Find(const SystemAddress& address) const;
    void Forget(ENetPeer* peer);
    void RetryConnects();
    void DropStalledHandshakes(uint64_t now);
    void MakeRoomForHandshake(ENetPeer* arriving);
    void CloseFlooding();
    int ServiceWithinBudget(ENetEvent& event);
    static int OnDatagram(ENetHost* host, ENetEvent* event);

    ENetHost* m_Host = nullptr;
    unsigned m_MaxIncoming = 0;
    std::string m_Password;
    std::vector<std::string> m_Banned;
    unsigned m_TimeoutMs = 10000;
    uint64_t m_Guid = 0;
    std::map<ENetPeer*, std::unique_ptr<Connection>> m_Connections;
    std::deque<std::unique_ptr<Packet>> m_Queue;
    std::map<std::string, RPCFunction> m_RPCs;
    std::function<void(const std::string&)> m_Warn;
    uint64_t m_ForgedDropped = 0;
    // ENet connects below the handshake (not yet an ENet connect event) by when they were seen.
    std::map<ENetPeer*, uint64_t> m_Arriving;
    bool m_FramePaced = false;
    uint64_t m_Frame = 1;
    std::vector<ENetPeer*> m_Flooding;
    // The reading budget: the frame it is for, what that frame spent before the current step,
    // when the current step began and whether it ran out in it.
    int64_t m_ReceiveBudgetNs = int64_t(kFrameReceiveMicroseconds) * 1000;
    uint64_t m_ReceiveFrame = 0;
    int64_t m_ReceiveSpentNs = 0;
    int64_t m_StepStartNs = 0;
    bool m_ReadingStopped = false;
};
}  // namespace netkit
