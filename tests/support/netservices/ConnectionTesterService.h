#pragma once
// Header only: a stand-in of the connection tester on a loopback port the system picks. The NAT
// class request (107) is answered with the configured class (108); a test request (253) either
// connects back to the port it names, from the tester's own port, or is answered TesterDone (254).
// Stepped by the test.
#include <cstdint>
#include <memory>
#include "Runtime/Network/ConnectionTester.h"
#include "substitutes/netkit/Peer.h"

namespace netservices
{
class ConnectionTesterService
{
public:
    ConnectionTesterService(uint8_t natClass, bool connectBack) : m_NatClass(natClass), m_ConnectBack(connectBack)
    {
        m_Peer.Startup(4, 0);
        m_Peer.SetMaximumIncomingConnections(4);
    }
    uint16_t GetPort() const { return m_Peer.GetPort(); }

    void Step()
    {
        for (int i = 0; i < 64; ++i)
        {
            std::unique_ptr<netkit::Packet> packet = m_Peer.ReceiveIgnoreRPC();
            if (!packet || packet->data.empty())
                return;
            const netkit::SystemAddress from = packet->systemAddress;
            netkit::BitStream in(packet->data.data(), packet->length());
            in.IgnoreBytes(1);
            netkit::BitStream out;
            if (packet->data[0] == kTesterNatTypeRequest)
            {
                out.Write(uint8_t(kTesterNatType));
                out.Write(m_NatClass);
                m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE, 0, from, false);
            }
            int32_t port = 0;
            if (packet->data[0] == kTesterRequest && in.Read(port))
            {
                if (m_ConnectBack)
                    m_Peer.Connect("127.0.0.1", uint16_t(port), "");
                else
                {
                    out.Write(uint8_t(kTesterDone));
                    m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE, 0, from, false);
                }
            }
        }
    }

private:
    netkit::Peer m_Peer;
    uint8_t m_NatClass;
    bool m_ConnectBack;
};
} // namespace netservices
