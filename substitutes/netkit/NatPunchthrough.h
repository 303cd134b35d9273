#pragma once
// The kit's punch-through plugin and the messages of its facilitator. A client connected to the
// facilitator asks it to open a way to a target by GUID; the facilitator answers
// ID_NAT_TARGET_NOT_CONNECTED when the target is not connected to it, else tells both sides
// where the other is (ID_NAT_CONNECT_AT). The plugin turns that into what the caller sees:
// ID_NAT_PUNCHTHROUGH_SUCCEEDED from the other side's address, byte 1 set on the side that
// asked. Messages from the facilitator are outside data: a short one is dropped.
#include <cstdint>
#include <memory>
#include "substitutes/netkit/Peer.h"

namespace netkit
{
enum NatMessageId : uint8_t
{
    ID_NAT_CONNECT_AT = 67,
    ID_NAT_PUNCHTHROUGH_REQUEST = 68,
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    ID_NAT_TARGET_UNRESPONSIVE = 70,
    ID_NAT_CONNECTION_TO_TARGET_LOST = 71,
    ID_NAT_ALREADY_IN_PROGRESS = 72,
    ID_NAT_PUNCHTHROUGH_FAILED = 73,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
};

class NatPunchthroughClient
{
public:
    // Asks the facilitator for a way to the target; false when the request cannot be sent.
    static bool OpenNAT(Peer& peer, uint64_t target, const SystemAddress& facilitator);
    // A facilitator's ID_NAT_CONNECT_AT becomes the packet the caller sees (true); any other
    // packet is left as it is (false). A damaged one becomes an empty packet (true).
    static bool Translate(const Packet& packet, Packet& out);
    // The facilitator's side.
    static void WriteConnectAt(BitStream& out, const SystemAddress& other, bool initiator);
};
}  // namespace netkit
