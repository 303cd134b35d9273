#pragma once
// Header only: a stand-in of the NAT facilitator on a loopback port the system picks. A peer
// connected to it asks for a way to a target by GUID: a target not connected here is answered
// ID_NAT_TARGET_NOT_CONNECTED, otherwise both sides are told where the other is. Stepped by the
// test.
#include <cstdint>
#include <memory>
#include "substitutes/netkit/NatPunchthrough.h"
#include "substitutes/netkit/Peer.h"

namespace netservices
{
class NatFacilitator
{
public:
    NatFacilitator()
    {
        m_Peer.Startup(8, 0);
        m_Peer.SetMaximumIncomingConnections(8);
    }
    uint16_t GetPort() const { return m_Peer.GetPort(); }
    size_t GetConnectionCount() const { return m_Peer.GetConnectionList().size(); }
    void Shutdown() { m_Peer.Shutdown(100); }

    void Step()
    {
        for (int i = 0; i < 64 && m_Peer.IsActive(); ++i)
        {
            std::unique_ptr<netkit::Packet> packet = m_Peer.ReceiveIgnoreRPC();
            if (!packet || packet->data.empty())
                return;
            netkit::BitStream in(packet->data.data(), packet->length());
            in.IgnoreBytes(1);
            uint64_t target = 0;
            if (packet->data[0] != netkit::ID_NAT_PUNCHTHROUGH_REQUEST || !in.Read(target))
                continue;
            netkit::SystemAddress found;
            for (const netkit::SystemAddress& address : m_Peer.GetConnectionList())
                if (m_Peer.GetGuidFromSystemAddress(address) == target)
                    found = address;
            netkit::BitStream out;
            if (found.IsUnassigned())
            {
                out.Write(uint8_t(netkit::ID_NAT_TARGET_NOT_CONNECTED));
                out.Write(target);
                Send(packet->systemAddress, out);
                continue;
            }
            netkit::NatPunchthroughClient::WriteConnectAt(out, found, true);
            Send(packet->systemAddress, out);
            netkit::BitStream other;
            netkit::NatPunchthroughClient::WriteConnectAt(other, packet->systemAddress, false);
            Send(found, other);
        }
    }

private:
    void Send(const netkit::SystemAddress& to, const netkit::BitStream& message)
    {
        m_Peer.Send(message, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, to, false);
    }

    netkit::Peer m_Peer;
};
} // namespace netservices
