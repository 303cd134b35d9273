#pragma once
#include <string>
// Header only: a stand-in of the relay proxy on a loopback port the system picks. A server asks
// it for a relay port (ProxyServerInit, answered with the configured port, 0 for none); a client's
// hello through it (ClientHelloViaProxy) reaches the server it names as ProxyRelayFromClient with
// the client's address, as does everything else the client sends; what the server sends a
// client behind ProxyRelayToClient goes to that client without the header. Stepped by the test.
#include <cstdint>
#include <map>
#include <memory>
#include "Runtime/Network/NetworkManager.h"
#include "substitutes/netkit/Peer.h"

namespace netservices
{
class RelayProxy
{
public:
    explicit RelayProxy(uint16_t relayPort = 40000) : m_RelayPort(relayPort)
    {
        m_Peer.Startup(8, 0);
        m_Peer.SetMaximumIncomingConnections(8);
    }
    uint16_t GetPort() const { return m_Peer.GetPort(); }
    const netkit::SystemAddress& GetServer() const { return m_Server; }
    int GetRelayedFromClients() const { return m_FromClients; }
    // The server the last client hello named.
    const netkit::SystemAddress& GetNamedServer() const { return m_NamedServer; }

    void Step()
    {
        for (int i = 0; i < 256; ++i)
        {
            std::unique_ptr<netkit::Packet> packet = m_Peer.ReceiveIgnoreRPC();
            if (!packet)
                return;
            Handle(*packet);
        }
    }

private:
    void Handle(const netkit::Packet& packet)
    {
        const netkit::SystemAddress& from = packet.systemAddress;
        const uint8_t id = packet.data.empty() ? 0 : packet.data[0];
        netkit::BitStream in(packet.data.data(), packet.length());
        in.IgnoreBytes(1);
        if (id == kProxyServerInit)
        {
            m_Server = from;
            netkit::BitStream out;
            out.Write(uint8_t(kProxyServerInit));
            out.Write(int32_t(2));
            out.Write(m_RelayPort);
            m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, from, false);
            return;
        }
        if (id == kProxyRelayToClient && from == m_Server)
        {
            uint32_t inverted = 0;
            netkit::SystemAddress client;
            if (!in.Read(inverted) || !in.Read(client.port) || packet.length() <= 7)
                return;
            client.binaryAddress = ~inverted;
            m_Peer.Send(packet.data.data() + 7, packet.length() - 7, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, client, false);
            return;
        }
        if (id == kClientHelloViaProxy)
        {
            // The hello names the server; the server hears the proxy's version and the client's.
            int32_t leading = 0;
            uint32_t inverted = 0;
            uint16_t port = 0;
            bool hasPassword = false;
            uint64_t passwordLength = 0;
            std::string password;
            if (!in.Read(leading) || !in.Read(inverted) || !in.Read(port) || !in.ReadBit(hasPassword))
                return;
            if (hasPassword)
            {
                if (!in.Read(passwordLength) || passwordLength > netkit::kMaximumPasswordLength)
                    return;
                password.resize(size_t(passwordLength));
                if (!in.ReadBytes(password.data(), password.size()))
                    return;
            }
            m_Clients[from] = true;
            m_NamedServer.binaryAddress = ~inverted;
            m_NamedServer.port = port;
            netkit::BitStream inner;
            inner.Write(uint8_t(kClientHello));
            inner.Write(int32_t(2));
            inner.Write(int32_t(1));
            // The server checks the client's password itself.
            inner.WriteBit(hasPassword);
            if (hasPassword)
            {
                inner.Write(uint64_t(password.size()));
                inner.WriteBytes(password.data(), password.size());
            }
            Relay(from, inner.GetData(), inner.GetNumberOfBytesUsed());
            return;
        }
        if (m_Clients.count(from) == 0 || id == netkit::ID_NEW_INCOMING_CONNECTION)
            return;
        if (id == netkit::ID_CONNECTION_LOST)
        {
            const uint8_t notice = netkit::ID_DISCONNECTION_NOTIFICATION;
            Relay(from, &notice, 1);
            return;
        }
        Relay(from, packet.data.data(), packet.length());
    }

    void Relay(const netkit::SystemAddress& client, const uint8_t* data, size_t length)
    {
        netkit::BitStream out;
        out.Write(uint8_t(kProxyRelayFromClient));
        out.Write(~client.binaryAddress);
        out.Write(client.port);
        out.WriteBytes(data, length);
        ++m_FromClients;
        m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_Server, false);
    }

    netkit::Peer m_Peer;
    uint16_t m_RelayPort;
    netkit::SystemAddress m_Server;
    netkit::SystemAddress m_NamedServer;
    std::map<netkit::SystemAddress, bool> m_Clients;
    int m_FromClients = 0;
};
} // namespace netservices
