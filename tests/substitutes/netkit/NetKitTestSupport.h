#pragma once
// Steps peers on loopback until a packet of the wanted kind arrives; every wait is bounded in
// iterations and in time.
#include <chrono>
#include <initializer_list>
#include <memory>
#include <thread>
#include "substitutes/netkit/Peer.h"

namespace netkittest
{
// Steps every other peer while waiting on `peer`; returns the first packet it receives (RPCs left
// to the caller), or null after `ms`.
inline std::unique_ptr<netkit::Packet> WaitForPacket(netkit::Peer& peer, std::initializer_list<netkit::Peer*> others,
                                                     int ms = 3000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (int i = 0; i < 100000 && std::chrono::steady_clock::now() < end; ++i)
    {
        if (auto p = peer.ReceiveIgnoreRPC())
            return p;
        for (netkit::Peer* other : others)
            other->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
}
}  // namespace netkittest
