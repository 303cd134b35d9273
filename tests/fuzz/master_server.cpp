// libFuzzer target: the master-server client's packet handling fed arbitrary packets from the
// master server's address, beside a network manager that is a server (first byte odd) or not.
// The rest of the input is the packet. Nothing may crash or read past the packet.
#include <cstdint>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "tests/fuzz/FuzzNetwork.h"
#include "tests/support/NetworkClasses.h"

namespace
{
NetworkManager* s_Managers[2] = {};
MasterServerInterface* s_Master = nullptr;
const netkit::SystemAddress kMaster = fuzznet::Address(23466);
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzznet::StartNetworkFuzzing();
    for (NetworkManager*& manager : s_Managers)
        manager = static_cast<NetworkManager*>(fuzznet::Create(NetworkManager::kClassID));
    SetManagerByIndex(ManagerContext::kNetworkManager, s_Managers[1]);
    s_Managers[1]->InitializeServer(4, 0);
    s_Master = static_cast<MasterServerInterface*>(fuzznet::Create(MasterServerInterface::kClassID));
    SetManagerByIndex(ManagerContext::kMasterServerInterface, s_Master);
    s_Master->SetAddress("127.0.0.1", kMaster.port);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    SetManagerByIndex(ManagerContext::kNetworkManager, s_Managers[data[0] & 1]);
    s_Master->ProcessPacket(fuzznet::MakePacket(kMaster, data + 1, size - 1));
    s_Master->ClearHostList();
    return 0;
}
