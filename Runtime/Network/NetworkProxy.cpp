// The network manager's side of the relay proxy: a client's hello through it, the relay port a
// server is granted, and the clients' messages the proxy relays to the server, each behind the
// client's address. The dispatch hands these over only from the configured proxy while use-proxy
// is on; every read stops at the packet's end.
#include "Runtime/Log/LogAssert.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Identifier, inverted client address and port: the inner message starts here.
constexpr size_t kRelayHeaderBytes = 7;
} // namespace

void NetworkManager::SendHelloViaProxy()
{
    m_Stream.Reset();
    m_Stream.Write(uint8_t(kClientHelloViaProxy));
    m_Stream.Write(int32_t(1));
    m_Stream.Write(~m_ServerAddress.binaryAddress);
    m_Stream.Write(m_ServerAddress.port);
    m_Stream.WriteBit(!m_ServerPassword.empty());
    if (!m_ServerPassword.empty())
    {
        m_Stream.Write(uint64_t(m_ServerPassword.size()));
        m_Stream.WriteBytes(m_ServerPassword.data(), m_ServerPassword.size());
    }
    // Punch-through is never combined with the proxy here.
    m_Stream.WriteBit(false);
    m_Stream.Write(int32_t(1));
    NetworkInfo(0, "Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
    if (!m_Peer->Send(m_Stream, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ProxyAddress, false))
        ErrorString("Failed to send client init to server.");
}

void NetworkManager::ReceiveProxyServerInit(const netkit::Packet& packet)
{
    m_Stream = netkit::BitStream(packet.data.data(), packet.length());
    m_Stream.IgnoreBytes(1);
    int32_t version = 0;
    uint16_t port = 0;
    if (!m_Stream.Read(version) || !m_Stream.Read(port))
    {
        NetworkError(0, "Received a damaged proxy server init from %s. Ignored.", packet.systemAddress.ToString().c_str());
        return;
    }
    NetworkLog(0, "Proxy version %d", int(version));
    if (port != 0)
    {
        m_RelayPort = port;
        NetworkLog(0, "Successfully initialized relay service from proxy server. Using port %u.", unsigned(port));
        SendNetworkMessageToAll(kOnServerInitialized, -2);
    }
    else
    {
        NetworkLog(0, "Failed to initialize relay service from proxy server. No available ports reported.");
        SendNetworkMessageToAll(kOnServerInitialized, -1);
    }
}

void NetworkManager::ReceiveProxyRelayFromClient(const netkit::Packet& packet)
{
    const std::string proxy = packet.systemAddress.ToString();
    m_Stream = netkit::BitStream(packet.data.data(), packet.length());
    m_Stream.IgnoreBytes(1);
    uint32_t inverted = 0;
    netkit::SystemAddress client;
    // The header and at least the inner identifier.
    if (packet.length() <= kRelayHeaderBytes || !m_Stream.Read(inverted) || !m_Stream.Read(client.port))
    {
        NetworkError(0, "Received a damaged relayed message from %s. Ignored.", proxy.c_str());
        return;
    }
    client.binaryAddress = ~inverted;
    const uint8_t* inner = packet.data.data() + kRelayHeaderBytes;
    const size_t innerLength = packet.length() - kRelayHeaderBytes;
    int id = inner[0];
    if (id == netkit::ID_TIMESTAMP)
        id = innerLength > 9 ? inner[9] : -1;
    // The inner message as if the client had sent it.
    netkit::Packet relayed;
    relayed.systemAddress = client;
    relayed.guid = packet.guid;
    switch (id)
    {
    case kStateUpdate:
    case kInitialState:
        NetworkLog(0, "State update from client %s, through proxy", client.ToString().c_str());
        relayed.data.assign(inner, inner + innerLength);
        ReceiveStateUpdate(relayed);
        break;
    case kClientHello:
    {
        // The proxy's version comes first, then the hello's own fields.
        netkit::BitStream hello(inner, innerLength);
        hello.IgnoreBytes(1);
        int32_t version = 0;
        if (!hello.Read(version))
        {
            NetworkError(0, "Received a damaged relayed message from %s. Ignored.", proxy.c_str());
            return;
        }
        NetworkLog(0, "Proxy version %d", int(version));
        // The client reached the proxy, not this peer's handshake: the password the proxy
        // forwards after the client's version is checked here, or anyone could join through it.
        int32_t clientVersion = 0;
        bool hasPassword = false;
        uint64_t passwordLength = 0;
        char password[netkit::kMaximumPasswordLength];
        if (!hello.Read(clientVersion) || !hello.ReadBit(hasPassword) ||
            (hasPassword && (!hello.Read(passwordLength) || passwordLength > sizeof(password) || !hello.ReadBytes(password, size_t(passwordLength)))))
        {
            NetworkError(0, "Received a damaged relayed client hello from %s. Ignored.", proxy.c_str());
            return;
        }
        if (!m_Peer->MatchesIncomingPassword(password, hasPassword ? size_t(passwordLength) : 0))
        {
            NetworkError(0, "Refused the proxied client %s: wrong server password.", client.ToString().c_str());
            return;
        }
        relayed.systemAddress = packet.systemAddress;
        relayed.data.assign(1, uint8_t(kClientHello));
        relayed.data.insert(relayed.data.end(), inner + 5 < inner + innerLength ? inner + 5 : inner + innerLength, inner + innerLength);
        AcceptClient(relayed, client);
        break;
    }
    case netkit::ID_RPC:
    {
        std::string error = m_Peer->HandleRPCPacket(inner, innerLength, client);
        if (!error.empty())
            NetworkError(0, "Error receiving proxy RPC: %s", error.c_str());
        break;
    }
    case netkit::ID_DISCONNECTION_NOTIFICATION:
    {
        // Only a relayed player may leave through the proxy.
        const ConnectedPlayer* player = FindPlayer(client);
        if (player == nullptr || !player->relayed)
        {
            NetworkError(0, "Received a relayed disconnection for %s, which is no proxied client. Ignored.", client.ToString().c_str());
            return;
        }
        NetworkInfo(0, "A proxied client has disconnected from this server. Player ID %d, IP %s", player->playerIndex,
                    client.ToString().c_str());
        RemovePlayer(client);
        break;
    }
    default:
        NetworkError(0, "Unhandled relayed message %d from %s", id, proxy.c_str());
        break;
    }
}
