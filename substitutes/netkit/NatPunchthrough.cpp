/*
 * Builds the request to the facilitator and converts its connect message into the success packet
 * the caller sees. WriteConnectAt and Translate must keep the same field order: id, address, port,
 * initiator flag.
 */
#include "substitutes/netkit/NatPunchthrough.h"

namespace netkit
{
bool NatPunchthroughClient::OpenNAT(Peer& peer, uint64_t target, const SystemAddress& facilitator)
{
    BitStream request;
    request.Write(static_cast<uint8_t>(ID_NAT_PUNCHTHROUGH_REQUEST));
    request.Write(target);
    return peer.Send(request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false);
}

void NatPunchthroughClient::WriteConnectAt(BitStream& out, const SystemAddress& other, bool initiator)
{
    out.Write(static_cast<uint8_t>(ID_NAT_CONNECT_AT));
    out.Write(other.binaryAddress);
    out.Write(other.port);
    out.Write(static_cast<uint8_t>(initiator ? 1 : 0));
}

bool NatPunchthroughClient::Translate(const Packet& packet, Packet& out)
{
    // The empty check must come first, since data[0] needs a byte.
    if (packet.data.empty() || packet.data[0] != ID_NAT_CONNECT_AT)
        return false;
    BitStream in(packet.data.data(), packet.length());
    in.IgnoreBytes(1);
    SystemAddress other;
    uint8_t initiator = 0;
    // Cleared before parsing, so a message cut short still returns true but carries no address or
    // id.
    out = Packet();
    if (!in.Read(other.binaryAddress) || !in.Read(other.port) || !in.Read(initiator))
        return true;
    out.systemAddress = other;
    out.data = {static_cast<uint8_t>(ID_NAT_PUNCHTHROUGH_SUCCEEDED), initiator};
    return true;
}
}  // namespace netkit
