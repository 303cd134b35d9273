// libFuzzer target: the network manager's packet dispatch fed arbitrary packets from a known
// player's address. The first byte chooses the peer: even a server with one connected player,
// odd a welcomed client; bit 1 makes that address the relay proxy too (use-proxy on), bit 2 the
// NAT facilitator (punch-through on); both hold a delta-compressed and a full-state Transform view under
// scene identifiers 1 and 2 and one under allocated identifier 60. The rest is packets, each a
// length byte and that many bytes (at most 64 packets). Nothing may crash or read past a packet.
#include <cstdarg>
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "Runtime/Transform/Transform.h"
#include "tests/fuzz/FuzzNetwork.h"
#include "tests/support/NetworkClasses.h"

namespace
{
using namespace fuzznet;

void AddView(const NetworkViewID& id, int mode)
{
    auto* view = static_cast<NetworkView*>(MakeGameObject({Transform::kClassID, NetworkView::kClassID})[1]);
    view->SetStateSynchronization(mode);
    view->SetViewID(id);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzznet::StartNetworkFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    auto* manager = static_cast<NetworkManager*>(Create(NetworkManager::kClassID));
    SetManagerByIndex(ManagerContext::kNetworkManager, manager);
    manager->SetDebugLevel(2);
    const bool server = (data[0] & 1) == 0;
    const netkit::SystemAddress peer = Address(server ? 40001 : 40002);
    if (server)
    {
        if (manager->InitializeServer(4, 0))
        {
            const uint8_t hello[] = {kClientHello, 0, 0, 0, 1};
            manager->ProcessPacket(MakePacket(peer, hello, sizeof(hello)));
        }
    }
    else
    {
        const uint8_t accepted[] = {netkit::ID_CONNECTION_REQUEST_ACCEPTED};
        manager->ProcessPacket(MakePacket(peer, accepted, sizeof(accepted)));
        const uint8_t welcome[] = {kClientWelcome, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1};
        manager->ProcessPacket(MakePacket(peer, welcome, sizeof(welcome)));
    }
    if (data[0] & 2)
    {
        manager->SetUseProxy(true);
        manager->SetProxyAddress("127.0.0.1", peer.port);
    }
    if (data[0] & 4)
    {
        manager->SetNATEnabled(true);
        manager->SetFacilitatorAddress("127.0.0.1", peer.port);
    }
    NetworkViewID scene1, scene2, allocated;
    scene1.SetSceneID(1);
    scene2.SetSceneID(2);
    allocated.SetAllocatedID(60);
    AddView(scene1, NetworkView::kReliableDeltaCompressed);
    AddView(scene2, NetworkView::kUnreliableBruteForce);
    AddView(allocated, NetworkView::kReliableDeltaCompressed);

    size_t at = 1;
    for (int i = 0; i < 64 && at < size; ++i)
    {
        const size_t declared = data[at++];
        const size_t length = std::min(declared, size - at);
        manager->ProcessPacket(MakePacket(peer, data + at, length));
        at += length;
    }

    DeleteObject(manager);
    SetManagerByIndex(ManagerContext::kNetworkManager, nullptr);
    std::vector<int> objects;
    FindAllObjectIdsOfClass(Object::kClassID, &objects, false);
    for (int instanceID : objects)
        if (Object* object = FindObjectById(instanceID))
            DeleteObject(object);
    return 0;
}
