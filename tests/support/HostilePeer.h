#pragma once
// A hostile peer against a server on loopback, for the network manager's tests and benchmark.
// One kit peer finishes the handshake and then sends what a peer may not: the kit's own events
// (bare and behind a time stamp), a hello again and again, truncated protocol messages, damaged
// remote calls, large packets and view-ID batch requests past any need. Beside it, raw ENet
// hosts open connections that never say hello, start ENet's connect and never answer it, or send
// a packet larger than the kit takes. Everything is bounded by what the caller asks for.
#include <enet/enet.h>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>
#include "Runtime/Network/NetworkManager.h"
#include "substitutes/netkit/BitStream.h"
#include "substitutes/netkit/Peer.h"

namespace hostile
{
class HostilePeer
{
public:
    HostilePeer() = default;
    HostilePeer(const HostilePeer&) = delete;
    HostilePeer& operator=(const HostilePeer&) = delete;
    ~HostilePeer()
    {
        m_Peer.Shutdown(0);
        for (ENetHost* host : {m_Silent, m_Mute})
            if (host != nullptr)
                enet_host_destroy(host);
    }

    // Starts the kit peer's connect to the server and the raw hosts.
    bool Start(uint16_t serverPort)
    {
        enet_initialize();
        enet_address_set_host_ip(&m_Server, "127.0.0.1");
        m_Server.port = serverPort;
        m_Silent = enet_host_create(nullptr, kRawConnections, 11, 0, 0);
        m_Mute = enet_host_create(nullptr, kRawConnections, 11, 0, 0);
        return m_Silent != nullptr && m_Mute != nullptr && m_Peer.Startup(1, 0) &&
               m_Peer.Connect("127.0.0.1", serverPort, "");
    }

    // Steps the kit peer and the silent host (the mute one is never stepped: its connects stay
    // half open). True once the kit peer's connection was accepted.
    bool Step()
    {
        while (std::unique_ptr<netkit::Packet> packet = m_Peer.ReceiveIgnoreRPC())
            if (!packet->data.empty() && packet->data[0] == netkit::ID_CONNECTION_REQUEST_ACCEPTED)
                m_Accepted = true;
        if (m_Paced)
            m_Peer.EndFrame();
        ENetEvent event;
        for (int i = 0; i < 4096 && enet_host_service(m_Silent, &event, 0) > 0; ++i)
        {
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            // The first silent connection, once ENet's connect is done, sends a packet past the
            // kit's largest on a data channel.
            else if (event.type == ENET_EVENT_TYPE_CONNECT && !m_SentOversized)
            {
                m_SentOversized = true;
                std::vector<uint8_t> bytes(netkit::kMaximumPacketBytes * 2, 0x5a);
                ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
                if (packet != nullptr && enet_peer_send(event.peer, 3, packet) != 0)
                    enet_packet_destroy(packet);
            }
        }
        return m_Accepted;
    }

    // Paced: its sends go out together once a step, as a kit peer stepped once a frame sends;
    // otherwise each send is a datagram of its own.
    void SetPaced(bool paced) { m_Paced = paced; }
    bool IsAccepted() const { return m_Accepted; }
    bool IsConnected() { return m_Peer.NumberOfConnections() > 0; }

    // The manager's hello, once as a client would.
    void Hello() { Send({kClientHello, 0, 0, 0, 1}); }

    // One round of what a peer may not send: the kit's events, the hello again, truncated and
    // damaged messages.
    void Flood(int rounds)
    {
        for (int i = 0; i < rounds; ++i)
        {
            Send({netkit::ID_CONNECTION_LOST});
            Send({kClientHello, 0, 0, 0, 1});
            for (uint8_t id : {netkit::ID_CONNECTION_REQUEST_ACCEPTED, netkit::ID_CONNECTION_ATTEMPT_FAILED, netkit::ID_ALREADY_CONNECTED,
                               netkit::ID_NEW_INCOMING_CONNECTION, netkit::ID_NO_FREE_INCOMING_CONNECTIONS,
                               netkit::ID_DISCONNECTION_NOTIFICATION, netkit::ID_CONNECTION_BANNED, netkit::ID_INVALID_PASSWORD,
                               netkit::ID_MODIFIED_PACKET, netkit::ID_PONG})
                Send({id, 0, 0, 0, 0});
            // A forged event behind a time stamp, then a time stamp cut short.
            Send({netkit::ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 1, netkit::ID_DISCONNECTION_NOTIFICATION});
            Send({netkit::ID_TIMESTAMP, 0, 0});
            // Truncated protocol messages and a damaged remote call.
            Send({kStateUpdate});
            Send({kClientWelcome, 0, 0});
            Send({kRemoveBufferedRPCs, 1});
            Send({netkit::ID_RPC, 0xff, 0xff});
        }
    }

    // Asks the server for view-ID batches.
    void RequestBatches(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Peer.RPC(kRPCRequestViewIDBatch, nullptr, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, ServerAddress(), false);
    }

    // A packet of the kit's largest size, garbage behind a state identifier.
    void SendLargest()
    {
        std::vector<uint8_t> bytes(netkit::kMaximumPacketBytes, 0xa5);
        bytes[0] = kStateUpdate;
        m_Peer.Send(bytes.data(), bytes.size(), netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, ServerAddress(), false);
    }

    // Connections that finish ENet's connect and never say hello (see Step for the oversized
    // packet the first of them sends).
    void OpenSilent(int count)
    {
        for (int i = 0; i < count; ++i)
            enet_host_connect(m_Silent, &m_Server, 11, 0);
        enet_host_flush(m_Silent);
    }

    // ENet connects that are never answered.
    void OpenMute(int count)
    {
        for (int i = 0; i < count; ++i)
            enet_host_connect(m_Mute, &m_Server, 11, 0);
        enet_host_flush(m_Mute);
    }

    netkit::Peer& GetPeer() { return m_Peer; }

private:
    static constexpr size_t kRawConnections = 64;

    netkit::SystemAddress ServerAddress() const
    {
        netkit::SystemAddress address;
        address.binaryAddress = m_Server.host;
        address.port = m_Server.port;
        return address;
    }
    void Send(std::vector<uint8_t> bytes)
    {
        m_Peer.Send(bytes.data(), bytes.size(), netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, ServerAddress(), false);
    }

    netkit::Peer m_Peer;
    ENetHost* m_Silent = nullptr;
    ENetHost* m_Mute = nullptr;
    ENetAddress m_Server = {};
    bool m_Accepted = false;
    bool m_SentOversized = false;
    bool m_Paced = false;
};
} // namespace hostile
