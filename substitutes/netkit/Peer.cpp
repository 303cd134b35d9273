#include "substitutes/netkit/Peer.h"
#include <arpa/inet.h>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include "substitutes/netkit/StringCompressor.h"

namespace netkit
{
namespace
{
// ENet channels: control (the handshake), reliable, unreliable sequenced, then one reliable
// ordered channel per ordering channel of the caller.
constexpr uint8_t kControlChannel = 0;
constexpr uint8_t kReliableChannel = 1;
constexpr uint8_t kSequencedChannel = 2;
constexpr uint8_t kFirstOrderedChannel = 3;
constexpr size_t kChannelCount = kFirstOrderedChannel + kOrderingChannels;

enum ControlMessage : uint8_t
{
    kControlHello = 1,
    kControlAccept = 2,
    kControlRefuse = 3,
    kControlChallenge = 4,
};

// The password never travels: the server sends a random challenge and the client answers with
// HMAC-SHA256 keyed by the password over the challenge and its GUID.
constexpr size_t kChallengeBytes = 16;
constexpr size_t kProofBytes = 32;

void Proof(const std::string& password, const uint8_t* challenge, uint64_t guid, uint8_t (&out)[kProofBytes])
{
    uint8_t message[kChallengeBytes + 8];
    std::memcpy(message, challenge, kChallengeBytes);
    for (int i = 0; i < 8; ++i)
        message[kChallengeBytes + i] = static_cast<uint8_t>(guid >> (56 - 8 * i));
    unsigned length = kProofBytes;
    static const char kNoKey = 0;
    HMAC(EVP_sha256(), password.empty() ? &kNoKey : password.data(), int(password.size()), message,
         sizeof(message), out, &length);
}

void SendControl(ENetPeer* peer, const BitStream& message)
{
    ENetPacket* packet = enet_packet_create(message.GetData(), message.GetNumberOfBytesUsed(), ENET_PACKET_FLAG_RELIABLE);
    if (packet && enet_peer_send(peer, kControlChannel, packet) != 0)
        enet_packet_destroy(packet);
}

// The data of ENet's disconnect: a notified close, or a refused handshake.
constexpr uint32_t kDisconnectNotified = 1;
constexpr uint32_t kDisconnectRefused = 2;

// An outgoing handshake (the answer to our hello) may take this long; an incoming one has the
// shorter kIncomingHandshakeMs, as a silent caller only holds a slot.
constexpr uint64_t kHandshakeMs = 5000;

int64_t NowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// The peer whose host this thread is stepping: ENet's datagram hook gets only the host.
thread_local Peer* s_Servicing = nullptr;

void InitializeENet()
{
    static std::once_flag once;
    std::call_once(once, [] { enet_initialize(); });
}

SystemAddress FromENet(const ENetAddress& a)
{
    SystemAddress s;
    s.binaryAddress = a.host;
    s.port = a.port;
    return s;
}

uint64_t RandomGuid()
{
    std::random_device device;
    uint64_t guid = 0;
    while (guid == 0)
        guid = (uint64_t(device()) << 32) ^ device();
    return guid;
}
}  // namespace

const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

int MessageIdentifier(const uint8_t* data, size_t length)
{
    if (!data || length == 0)
        return -1;
    if (data[0] == ID_TIMESTAMP && length >= 10)
        return data[9];
    return data[0];
}

bool IsKitEvent(int id)
{
    return (id >= ID_CONNECTION_REQUEST_ACCEPTED && id <= ID_MODIFIED_PACKET) || id == ID_PONG;
}

std::string SystemAddress::ToString(bool withPort) const
{
    in_addr a;
    a.s_addr = binaryAddress;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, text, sizeof(text));
    if (!withPort)
        return text;
    return std::string(text) + ":" + std::to_string(port);
}

bool SystemAddress::SetBinaryAddress(const char* host)
{
    in_addr a;
    if (inet_pton(AF_INET, host, &a) == 1)
    {
        binaryAddress = a.s_addr;
        return true;
    }
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result)
        return false;
    binaryAddress = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return true;
}

uint64_t GetTime()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct Peer::Connection
{
    enum State
    {
        kConnecting,     // ENet connect under way (client)
        kWaitingRetry,   // an attempt failed; the next starts at nextAttempt (client)
        kAwaitingAnswer, // hello sent (client)
        kAwaitingHello,  // ENet connected, no hello yet (server)
        kAccepted,
        kRefused,
    };
    ENetPeer* peer = nullptr;
    SystemAddress address;
    uint64_t guid = 0;
    State state = kConnecting;
    bool outgoing = false;
    std::string password;
    unsigned attempts = 0;
    unsigned maxAttempts = 1;
    unsigned attemptMs = 500;
    uint64_t attemptStart = 0;
    uint64_t deadline = 0;
    uint8_t challenge[kChallengeBytes] = {};
    // It sent something it may not send and has been reported for it.
    bool warned = false;
    // What it may still deliver (refilled each frame, m_Frame), and whether it went past that.
    uint64_t frame = 0;
    int64_t messageAllowance = 0;
    int64_t byteAllowance = 0;
    bool flooding = false;
};

Peer::Peer() : m_Guid(RandomGuid()) {}

Peer::~Peer()
{
    Shutdown(0);
}

bool Peer::Startup(unsigned maxConnections, uint16_t port, const char* bindAddress)
{
    if (m_Host)
        return false;
    InitializeENet();
    ENetAddress address;
    address.port = port;
    if (!bindAddress || !*bindAddress)
        address.host = ENET_HOST_ANY;
    else if (enet_address_set_host_ip(&address, bindAddress) != 0)
        return false;
    m_Host = enet_host_create(&address, std::max(1u, maxConnections) + kHandshakeSlots, kChannelCount, 0, 0);
    if (!m_Host)
        return false;
    m_Host->maximumPacketSize = kMaximumPacketBytes;
    // What one peer's packets may hold while they wait to be read (ENet's default is 32 MiB):
    // every step takes all that ENet has ready, so this is a few of the largest packets.
    m_Host->maximumWaitingData = 8 * kMaximumPacketBytes;
    m_Host->intercept = &Peer::OnDatagram;
    // Start-up is where a new identity begins, as with a fresh process.
    m_Guid = RandomGuid();
    return true;
}

void Peer::Shutdown(unsigned blockMs)
{
    if (!m_Host)
        return;
    if (blockMs > 0)
    {
        for (auto& [peer, c] : m_Connections)
            if (c->state == Connection::kAccepted)
                enet_peer_disconnect(peer, kDisconnectNotified);
        uint64_t end = GetTime() + blockMs;
        ENetEvent event;
        while (!m_Connections.empty() && GetTime() < end && enet_host_service(m_Host, &event, 10) >= 0)
        {
            if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                m_Connections.erase(event.peer);
            else if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
    }
    enet_host_flush(m_Host);
    enet_host_destroy(m_Host);
    m_Host = nullptr;
    m_Connections.clear();
    m_Arriving.clear();
    m_Flooding.clear();
    m_Queue.clear();
}

bool Peer::Connect(const char* host, uint16_t port, const std::string& password, unsigned attempts,
                   unsigned attemptMs)
{
    if (!m_Host || !host || attempts == 0 || attemptMs == 0)
        return false;
    SystemAddress target;
    if (!target.SetBinaryAddress(host))
        return false;
    target.port = port;
    if (Find(target))
        return false;
    ENetAddress address;
    address.host = target.binaryAddress;
    address.port = port;
    ENetPeer* peer = enet_host_connect(m_Host, &address, kChannelCount, 0);
    if (!peer)
        return false;
    enet_peer_timeout(peer, 0, attemptMs, attemptMs);
    auto c = std::make_unique<Connection>();
    c->maxAttempts = attempts;
    c->attemptMs = attemptMs;
    c->peer = peer;
    c->address = target;
    c->outgoing = true;
    c->password = password.substr(0, kMaximumPasswordLength);
    c->attempts = 1;
    c->attemptStart = GetTime();
    m_Connections[peer] = std::move(c);
    return true;
}

void Peer::CloseConnection(const SystemAddress& target, bool notify)
{
    Connection* c = Find(target);
    if (!c || !m_Host)
        return;
    if (notify && c->peer)
    {
        enet_peer_disconnect(c->peer, kDisconnectNotified);
        enet_host_flush(m_Host);
    }
    else if (c->peer)
        enet_peer_reset(c->peer);
    Forget(c->peer);
}

Peer::Connection* Peer::Find(const SystemAddress& address) const
{
    for (auto& [peer, c] : m_Connections)
        if (c->address == address)
            return c.get();
    return nullptr;
}

void Peer::Forget(ENetPeer* peer)
{
    m_Connections.erase(peer);
}

bool Peer::Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, unsigned channel,
                const SystemAddress& target, bool broadcast)
{
    return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability, channel, target, broadcast);
}

bool Peer::Send(const uint8_t* data, size_t length, PacketPriority, PacketReliability reliability, unsigned channel,
                const SystemAddress& target, bool broadcast)
{
    if (!m_Host || !data || length == 0 || length > kMaximumPacketBytes)
        return false;
    uint8_t enetChannel;
    uint32_t flags = 0;
    switch (reliability)
    {
    case UNRELIABLE:
        enetChannel = kSequencedChannel;
        flags = ENET_PACKET_FLAG_UNSEQUENCED;
        break;
    case UNRELIABLE_SEQUENCED:
        enetChannel = kSequencedChannel;
        break;
    case RELIABLE:
        enetChannel = kReliableChannel;
        flags = ENET_PACKET_FLAG_RELIABLE;
        break;
    default:
        enetChannel = static_cast<uint8_t>(kFirstOrderedChannel + channel % kOrderingChannels);
        flags = ENET_PACKET_FLAG_RELIABLE;
        break;
    }
    bool sent = false;
    for (auto& [peer, c] : m_Connections)
    {
        if (c->state != Connection::kAccepted)
            continue;
        bool chosen = broadcast ? c->address != target : c->address == target;
        if (!chosen)
            continue;
        ENetPacket* packet = enet_packet_create(data, length, flags);
        if (packet && enet_peer_send(peer, enetChannel, packet) == 0)
            sent = true;
        else if (packet)
            enet_packet_destroy(packet);
    }
    // A frame-paced peer sends everything at once in EndFrame.
    if (sent && !m_FramePaced)
        enet_host_flush(m_Host);
    return sent || (broadcast && !target.IsUnassigned());
}

void Peer::Queue(MessageId id, const Connection& c)
{
    auto p = std::make_unique<Packet>();
    p->systemAddress = c.address;
    p->guid = c.guid;
    p->data.push_back(id);
    m_Queue.push_back(std::move(p));
}

void Peer::Refuse(Connection& c, MessageId why)
{
    BitStream refusal;
    refusal.Write(static_cast<uint8_t>(kControlRefuse));
    refusal.Write(static_cast<uint8_t>(why));
    SendControl(c.peer, refusal);
    c.state = Connection::kRefused;
    enet_peer_disconnect_later(c.peer, kDisconnectRefused);
}

void Peer::OnConnect(ENetPeer* peer)
{
    auto it = m_Connections.find(peer);
    if (it != m_Connections.end() && it->second->outgoing)
    {
        // The hello follows the server's challenge.
        it->second->state = Connection::kAwaitingAnswer;
        it->second->deadline = GetTime() + kHandshakeMs;
        return;
    }
    m_Arriving.erase(peer);
    MakeRoomForHandshake(peer);
    auto c = std::make_unique<Connection>();
    c->peer = peer;
    c->address = FromENet(peer->address);
    c->state = Connection::kAwaitingHello;
    c->deadline = GetTime() + kIncomingHandshakeMs;
    if (RAND_bytes(c->challenge, kChallengeBytes) != 1)
    {
        enet_peer_reset(peer);
        return;
    }
    BitStream challenge;
    challenge.Write(static_cast<uint8_t>(kControlChallenge));
    challenge.WriteBytes(c->challenge, kChallengeBytes);
    SendControl(peer, challenge);
    m_Connections[peer] = std::move(c);
}

void Peer::OnControl(Connection& c, const uint8_t* data, size_t length)
{
    BitStream in(data, length);
    uint8_t kind;
    if (!in.Read(kind))
        return;
    if (kind == kControlHello && c.state == Connection::kAwaitingHello)
    {
        uint64_t guid;
        uint8_t proof[kProofBytes];
        if (!in.Read(guid) || !in.ReadBytes(proof, kProofBytes))
        {
            enet_peer_disconnect_now(c.peer, kDisconnectRefused);
            Forget(c.peer);
            return;
        }
        uint8_t expected[kProofBytes];
        Proof(m_Password, c.challenge, guid, expected);
        bool passwordOK = CRYPTO_memcmp(proof, expected, kProofBytes) == 0;
        c.guid = guid;
        std::string ip = c.address.ToString(false);
        unsigned accepted = 0;
        for (auto& [peer, other] : m_Connections)
            if (other->state == Connection::kAccepted && !other->outgoing)
                ++accepted;
        if (std::find(m_Banned.begin(), m_Banned.end(), ip) != m_Banned.end())
            Refuse(c, ID_CONNECTION_BANNED);
        else if (!passwordOK)
            Refuse(c, ID_INVALID_PASSWORD);
        else if (accepted >= m_MaxIncoming)
            Refuse(c, ID_NO_FREE_INCOMING_CONNECTIONS);
        else
        {
            BitStream accept;
            accept.Write(static_cast<uint8_t>(kControlAccept));
            accept.Write(m_Guid);
            SendControl(c.peer, accept);
            c.state = Connection::kAccepted;
            enet_peer_timeout(c.peer, 0, m_TimeoutMs, m_TimeoutMs);
            Queue(ID_NEW_INCOMING_CONNECTION, c);
        }
        return;
    }
    if (c.state != Connection::kAwaitingAnswer)
        return;
    if (kind == kControlChallenge)
    {
        uint8_t challenge[kChallengeBytes];
        if (!in.ReadBytes(challenge, kChallengeBytes))
            return;
        uint8_t proof[kProofBytes];
        Proof(c.password, challenge, m_Guid, proof);
        BitStream hello;
        hello.Write(static_cast<uint8_t>(kControlHello));
        hello.Write(m_Guid);
        hello.WriteBytes(proof, kProofBytes);
        SendControl(c.peer, hello);
    }
    else if (kind == kControlAccept)
    {
        uint64_t guid;
        if (!in.Read(guid))
            return;
        c.guid = guid;
        c.state = Connection::kAccepted;
        enet_peer_timeout(c.peer, 0, m_TimeoutMs, m_TimeoutMs);
        Queue(ID_CONNECTION_REQUEST_ACCEPTED, c);
    }
    else if (kind == kControlRefuse)
    {
        uint8_t why;
        if (!in.Read(why))
            return;
        if (why != ID_CONNECTION_BANNED && why != ID_INVALID_PASSWORD && why != ID_NO_FREE_INCOMING_CONNECTIONS)
            why = ID_CONNECTION_ATTEMPT_FAILED;
        c.state = Connection::kRefused;
        Queue(static_cast<MessageId>(why), c);
    }
}

void Peer::OnReceive(ENetPeer* peer, const uint8_t* data, size_t length, unsigned channel)
{
    auto it = m_Connections.find(peer);
    if (it == m_Connections.end())
        return;
    Connection& c = *it->second;
    if (c.frame != m_Frame)
    {
        // Each frame adds its share to what the connection may deliver, up to a few frames'
        // worth: a reliable stream catching up after a stall arrives in a burst.
        const uint64_t frames = std::min<uint64_t>(m_Frame - c.frame, kFrameBurst);
        c.frame = m_Frame;
        c.messageAllowance = std::min<int64_t>(c.messageAllowance + int64_t(frames * kFrameReadEvents), kFrameBurst * kFrameReadEvents);
        c.byteAllowance = std::min<int64_t>(c.byteAllowance + int64_t(frames * kFrameReadBytes), int64_t(kFrameBurst * kFrameReadBytes));
    }
    if (c.flooding)
        return;
    if (--c.messageAllowance < 0 || (c.byteAllowance -= int64_t(length)) < 0)
    {
        c.flooding = true;
        m_Flooding.push_back(peer);
        return;
    }
    if (channel == kControlChannel)
    {
        OnControl(c, data, length);
        return;
    }
    if (c.state != Connection::kAccepted || length == 0)
        return;
    const int id = MessageIdentifier(data, length);
    if (IsKitEvent(id))
    {
        ++m_ForgedDropped;
        if (!c.warned)
        {
            c.warned = true;
            if (m_Warn)
                m_Warn("Dropped a message from " + c.address.ToString() + " that only the network kit may send (identifier " +
                       std::to_string(id) + "); further ones from it are dropped without a word.");
        }
        return;
    }
    auto p = std::make_unique<Packet>();
    p->systemAddress = c.address;
    p->guid = c.guid;
    p->data.assign(data, data + length);
    m_Queue.push_back(std::move(p));
}

void Peer::OnDisconnect(ENetPeer* peer, uint32_t data)
{
    auto it = m_Connections.find(peer);
    if (it == m_Connections.end())
        return;
    Connection& c = *it->second;
    switch (c.state)
    {
    case Connection::kAccepted:
        Queue(data == kDisconnectNotified ? ID_DISCONNECTION_NOTIFICATION : ID_CONNECTION_LOST, c);
        break;
    case Connection::kConnecting:
        if (c.attempts < c.maxAttempts)
        {
            c.state = Connection::kWaitingRetry;
            c.peer = nullptr;
            auto keep = std::move(it->second);
            m_Connections.erase(it);
            // Parked under no ENet peer until the next attempt starts.
            m_Connections[reinterpret_cast<ENetPeer*>(keep.get())] = std::move(keep);
            return;
        }
        Queue(ID_CONNECTION_ATTEMPT_FAILED, c);
        break;
    case Connection::kAwaitingAnswer:
        Queue(ID_CONNECTION_ATTEMPT_FAILED, c);
        break;
    default:
        break;
    }
    m_Connections.erase(peer);
}

void Peer::RetryConnects()
{
    uint64_t now = GetTime();
    std::vector<ENetPeer*> due;
    for (auto& [key, c] : m_Connections)
    {
        if (c->state == Connection::kWaitingRetry && now >= c->attemptStart + c->attemptMs)
            due.push_back(key);
        else if ((c->state == Connection::kAwaitingHello || c->state == Connection::kAwaitingAnswer) &&
                 now >= c->deadline)
            due.push_back(key);
    }
    for (ENetPeer* key : due)
    {
        auto it = m_Connections.find(key);
        auto c = std::move(it->second);
        m_Connections.erase(it);
        if (c->state != Connection::kWaitingRetry)
        {
            // A handshake that never finished.
            if (c->outgoing)
                Queue(ID_CONNECTION_ATTEMPT_FAILED, *c);
            enet_peer_reset(c->peer);
            continue;
        }
        ENetAddress address;
        address.host = c->address.binaryAddress;
        address.port = c->address.port;
        ENetPeer* peer = enet_host_connect(m_Host, &address, kChannelCount, 0);
        if (!peer)
        {
            Queue(ID_CONNECTION_ATTEMPT_FAILED, *c);
            continue;
        }
        enet_peer_timeout(peer, 0, c->attemptMs, c->attemptMs);
        c->peer = peer;
        c->state = Connection::kConnecting;
        c->attempts++;
        c->attemptStart = now;
        m_Connections[peer] = std::move(c);
    }
}

unsigned Peer::NumberOfPendingConnections() const
{
    unsigned n = static_cast<unsigned>(m_Arriving.size());
    for (auto& [key, c] : m_Connections)
        if (c->state != Connection::kAccepted && c->state != Connection::kRefused && c->state != Connection::kWaitingRetry)
            ++n;
    return n;
}

void Peer::MakeRoomForHandshake(ENetPeer* arriving)
{
    // Incoming handshakes (ENet's own and ours) beyond their budget: the oldest goes, so a burst
    // of silent callers cannot hold every slot while a player tries to connect.
    for (;;)
    {
        unsigned pending = 0;
        uint64_t oldest = UINT64_MAX;
        ENetPeer* victim = nullptr;
        bool victimIsConnection = false;
        for (auto& [key, c] : m_Connections)
        {
            if (c->state != Connection::kAwaitingHello)
                continue;
            ++pending;
            if (c->deadline < oldest)
            {
                oldest = c->deadline;
                victim = c->peer;
                victimIsConnection = true;
            }
        }
        for (auto& [peer, seen] : m_Arriving)
        {
            if (peer == arriving)
                continue;
            ++pending;
            // ENet connects compare by when they were seen, as if their deadline started then.
            if (seen + kIncomingHandshakeMs < oldest)
            {
                oldest = seen + kIncomingHandshakeMs;
                victim = peer;
                victimIsConnection = false;
            }
        }
        if (pending < kHandshakeSlots || !victim)
            return;
        enet_peer_reset(victim);
        if (victimIsConnection)
            Forget(victim);
        else
            m_Arriving.erase(victim);
    }
}

void Peer::DropStalledHandshakes(uint64_t now)
{
    // ENet's part of an incoming connect happens before ENet reports it: a caller that starts it
    // and goes silent holds a peer of ENet's until ENet's own, long timeout. Such peers are
    // watched here and closed after the handshake's time limit.
    for (size_t i = 0; i < m_Host->peerCount; ++i)
    {
        ENetPeer* peer = &m_Host->peers[i];
        const bool connecting = peer->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
                                peer->state == ENET_PEER_STATE_CONNECTION_PENDING ||
                                peer->state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
        if (!connecting || m_Connections.count(peer))
        {
            m_Arriving.erase(peer);
            continue;
        }
        auto [it, added] = m_Arriving.emplace(peer, now);
        if (added)
            MakeRoomForHandshake(peer);
        else if (now >= it->second + kIncomingHandshakeMs)
        {
            enet_peer_reset(peer);
            m_Arriving.erase(it);
        }
    }
}

void Peer::EndFrame()
{
    m_FramePaced = true;
    ++m_Frame;
    if (m_Host)
        enet_host_flush(m_Host);
}

void Peer::CloseFlooding()
{
    for (ENetPeer* peer : m_Flooding)
    {
        auto it = m_Connections.find(peer);
        // (Gone meanwhile, or its ENet peer already serves another connection.)
        if (it == m_Connections.end() || !it->second->flooding)
            continue;
        Connection& c = *it->second;
        if (m_Warn)
            m_Warn(c.address.ToString() + " sent more than the frames may read (" + std::to_string(kFrameReadEvents) + " messages or " +
                   std::to_string(kFrameReadBytes >> 20) + " MiB a frame); its connection is closed.");
        // Told to the caller as a lost connection, so its player goes.
        Queue(ID_CONNECTION_LOST, c);
        enet_peer_reset(peer);
        Forget(peer);
    }
    m_Flooding.clear();
}

int Peer::OnDatagram(ENetHost* host, ENetEvent*)
{
    // ENet calls this for each datagram it has read, before it handles it. Once the frame's time
    // is spent this one is still handled (nothing read is lost), and ENet's next read fails for
    // want of a socket, which ends its step; ServiceWithinBudget puts the socket back.
    Peer* self = s_Servicing;
    if (self == nullptr || self->m_Host != host || self->m_ReadingStopped)
        return 0;
    if (self->m_ReceiveSpentNs + (NowNs() - self->m_StepStartNs) >= self->m_ReceiveBudgetNs)
    {
        self->m_ReadingStopped = true;
        host->socket = ENET_SOCKET_NULL;
    }
    return 0;
}

int Peer::ServiceWithinBudget(ENetEvent& event)
{
    // With the time spent, only what ENet has already read is taken: no socket reads, no sends
    // (EndFrame or the next frame's first step sends).
    if (m_ReadingStopped)
        return enet_host_check_events(m_Host, &event);
    const ENetSocket socket = m_Host->socket;
    Peer* const outer = s_Servicing;
    s_Servicing = this;
    const int got = enet_host_service(m_Host, &event, 0);
    s_Servicing = outer;
    if (!m_ReadingStopped)
        return got;
    m_Host->socket = socket;
    // The failed read was ours, not the socket's: an event of the last datagram, or one queued
    // before it, is still to be taken.
    return got > 0 ? got : enet_host_check_events(m_Host, &event);
}

void Peer::Service()
{
    if (!m_Host)
        return;
    RetryConnects();
    DropStalledHandshakes(GetTime());
    // A frame-paced peer counts each connection's messages per frame, any other per step.
    if (!m_FramePaced)
        ++m_Frame;
    if (m_ReceiveFrame != m_Frame)
    {
        m_ReceiveFrame = m_Frame;
        m_ReceiveSpentNs = 0;
        m_ReadingStopped = false;
    }
    m_StepStartNs = NowNs();
    // (A step that starts with the time spent reads nothing; the first step of a frame always
    // reads at least one datagram.)
    if (m_ReceiveSpentNs > 0 && m_ReceiveSpentNs >= m_ReceiveBudgetNs)
        m_ReadingStopped = true;
    // Every event ENet has ready is taken, so ENet's queues stay short (a long backlog makes its
    // bookkeeping slow); what a caller gets is bounded per connection instead, and a connection
    // past its frame's share is closed as a flood. What is still in the socket when the frame's
    // reading time is spent waits there for the next frame. The cap on one step only guards
    // against a queue that never runs dry.
    ENetEvent event;
    for (unsigned i = 0; i < 16 * kFrameReadEvents && m_Host && ServiceWithinBudget(event) > 0; ++i)
    {
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            OnConnect(event.peer);
            break;
        case ENET_EVENT_TYPE_DISCONNECT:
            OnDisconnect(event.peer, event.data);
            break;
        case ENET_EVENT_TYPE_RECEIVE:
            OnReceive(event.peer, event.packet->data, event.packet->dataLength, event.channelID);
            enet_packet_destroy(event.packet);
            break;
        default:
            break;
        }
    }
    CloseFlooding();
    m_ReceiveSpentNs += NowNs() - m_StepStartNs;
}

std::unique_ptr<Packet> Peer::ReceiveIgnoreRPC()
{
    if (m_Queue.empty())
        Service();
    if (m_Queue.empty())
        return nullptr;
    auto p = std::move(m_Queue.front());
    m_Queue.pop_front();
    return p;
}

std::unique_ptr<Packet> Peer::Receive()
{
    for (;;)
    {
        auto p = ReceiveIgnoreRPC();
        const bool stamped = p && p->data[0] == ID_TIMESTAMP && p->data.size() > 9;
        if (!p || (p->data[0] != ID_RPC && !(stamped && p->data[9] == ID_RPC)))
            return p;
        HandleRPCPacket(p->data.data(), p->data.size(), p->systemAddress);
    }
}

void Peer::RegisterRPC(const std::string& name, RPCFunction function)
{
    if (name.size() <= kMaximumRPCNameLength)
        m_RPCs[name] = std::move(function);
}

void Peer::UnregisterRPC(const std::string& name)
{
    m_RPCs.erase(name);
}

bool Peer::WriteRPCMessage(const std::string& name, const BitStream* parameters, const uint64_t* timestamp,
                           BitStream& out)
{
    if (name.empty() || name.size() > kMaximumRPCNameLength)
        return false;
    if (timestamp)
    {
        out.Write(static_cast<uint8_t>(ID_TIMESTAMP));
        out.Write(*timestamp);
    }
    out.Write(static_cast<uint8_t>(ID_RPC));
    StringCompressor::Instance().EncodeString(name, kMaximumRPCNameLength, out);
    uint32_t bits = parameters ? static_cast<uint32_t>(parameters->GetNumberOfBitsUsed()) : 0;
    out.Write(bits);
    if (parameters)
        out.WriteBytes(parameters->GetData(), parameters->GetNumberOfBytesUsed());
    return true;
}

bool Peer::RPC(const std::string& name, const BitStream* parameters, PacketPriority priority,
               PacketReliability reliability, unsigned channel, const SystemAddress& target, bool broadcast,
               const uint64_t* timestamp)
{
    BitStream out;
    if (!WriteRPCMessage(name, parameters, timestamp, out))
        return false;
    return Send(out, priority, reliability, channel, target, broadcast);
}

std::string Peer::HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender)
{
    BitStream in(data, length);
    uint8_t id;
    uint64_t timestamp = 0;
    if (in.Read(id) && id == ID_TIMESTAMP && !(in.Read(timestamp) && in.Read(id)))
        return "Remote procedure call packet has a damaged time stamp";
    if (id != ID_RPC)
        return "Not a remote procedure call packet";
    std::string name;
    if (!StringCompressor::Instance().DecodeString(name, kMaximumRPCNameLength, in))
        return "Remote procedure call name is damaged or longer than " + std::to_string(kMaximumRPCNameLength) +
               " characters";
    uint32_t bits;
    if (!in.Read(bits) || (uint64_t(bits) + 7) / 8 > in.GetNumberOfUnreadBits() / 8)
        return "Remote procedure call " + name + " has a damaged parameter block";
    auto it = m_RPCs.find(name);
    if (it == m_RPCs.end())
        return "Remote procedure call " + name + " is not registered";
    RPCParameters parameters;
    parameters.input = bits > 0 ? data + in.GetReadOffset() / 8 : nullptr;
    parameters.numberOfBitsOfData = bits;
    parameters.sender = sender;
    parameters.recipient = this;
    parameters.remoteTimestamp = timestamp;
    parameters.functionName = it->first.c_str();
    // The call may register or unregister names: run a copy of the function.
    RPCFunction function = it->second;
    function(parameters);
    return std::string();
}

uint64_t Peer::GetGuidFromSystemAddress(const SystemAddress& address) const
{
    if (address.IsUnassigned())
        return m_Guid;
    Connection* c = Find(address);
    return c ? c->guid : 0;
}

SystemAddress Peer::GetInternalID() const
{
    SystemAddress s;
    if (!m_Host)
        return s;
    ENetAddress a;
    if (enet_socket_get_address(m_Host->socket, &a) == 0)
        s = FromENet(a);
    return s;
}

uint16_t Peer::GetPort() const
{
    return GetInternalID().port;
}

unsigned Peer::NumberOfConnections() const
{
    unsigned n = 0;
    for (auto& [peer, c] : m_Connections)
        if (c->state == Connection::kAccepted)
            ++n;
    return n;
}

std::vector<SystemAddress> Peer::GetConnectionList() const
{
    std::vector<SystemAddress> list;
    for (auto& [peer, c] : m_Connections)
        if (c->state == Connection::kAccepted)
            list.push_back(c->address);
    return list;
}

bool Peer::IsConnected(const SystemAddress& address) const
{
    Connection* c = Find(address);
    return c && c->state == Connection::kAccepted;
}

int Peer::GetLastPing(const SystemAddress& address) const
{
    Connection* c = Find(address);
    if (!c || c->state != Connection::kAccepted || !c->peer)
        return -1;
    return static_cast<int>(c->peer->roundTripTime);
}

std::vector<std::string> Peer::GetLocalAddresses()
{
    std::vector<std::string> list;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) != 0)
        return list;
    for (ifaddrs* i = all; i; i = i->ifa_next)
    {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof(text));
        list.push_back(text);
    }
    freeifaddrs(all);
    return list;
}
bool Peer::MatchesIncomingPassword(const void* data, size_t size) const
{
    if (m_Password.empty())
        return true;
    return size == m_Password.size() && CRYPTO_memcmp(data, m_Password.data(), size) == 0;
}
}  // namespace netkit
