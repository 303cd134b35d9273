// libFuzzer target: arbitrary call records handed to the receipt of remote procedure calls, for
// a view whose script has a method of every parameter type the decoder supports (and two it does
// not). Byte 0 picks the method; byte 1 picks the peer (bit 0: a server with one player, else a
// welcomed client) and whether a well-formed header for the view comes first (bit 1, with the
// mode in bits 2 to 4); the rest are the call's bits, the last byte's count of them cut from the
// end (byte 2, low three bits). Nothing may crash or read past the call.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkRPC.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/Attributes.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/TalvexCoroutine.h"
#include "talvex/TalvexRuntime.h"
#include "tests/fuzz/FuzzNetwork.h"

namespace fuzzrpc
{
namespace KE = KyrelEngine;
struct RpcTarget : KE::TalvexBehaviour { int32_t calls; TALVEX_OBJECT(RpcTarget); };

void Count(RpcTarget* self) { self->calls++; }
void Bool(RpcTarget* self, bool) { Count(self); }
void Int(RpcTarget* self, int32_t) { Count(self); }
void Float(RpcTarget* self, float) { Count(self); }
void Text(RpcTarget* self, TalvexString*) { Count(self); }
void Player(RpcTarget* self, KE::NetworkPlayer) { Count(self); }
void ViewID(RpcTarget* self, KE::NetworkViewID) { Count(self); }
void Vector(RpcTarget* self, KE::Vector3) { Count(self); }
void Rotation(RpcTarget* self, KE::Quaternion) { Count(self); }
void Info(RpcTarget* self, int32_t, KE::NetworkMessageInfo) { Count(self); }
void Bools(RpcTarget* self, TalvexArrayOf<bool>*) { Count(self); }
void Bytes(RpcTarget* self, TalvexArrayOf<uint8_t>*) { Count(self); }
void Ints(RpcTarget* self, TalvexArrayOf<int32_t>*) { Count(self); }
void Floats(RpcTarget* self, TalvexArrayOf<float>*) { Count(self); }
void Players(RpcTarget* self, TalvexArrayOf<KE::NetworkPlayer>*) { Count(self); }
void ViewIDs(RpcTarget* self, TalvexArrayOf<KE::NetworkViewID>*) { Count(self); }
void Vectors(RpcTarget* self, TalvexArrayOf<KE::Vector3>*) { Count(self); }
void Rotations(RpcTarget* self, TalvexArrayOf<KE::Quaternion>*) { Count(self); }
void Texts(RpcTarget* self, TalvexArrayOf<TalvexString*>*) { Count(self); }
void Wide(RpcTarget* self, double) { Count(self); }
void Everything(RpcTarget* self, bool, int32_t, float, TalvexString*, KE::Vector3, KE::Quaternion, KE::NetworkViewID, KE::NetworkPlayer,
                TalvexArrayOf<int32_t>*, KE::NetworkMessageInfo)
{
    Count(self);
}
TalvexCoroutine Later(RpcTarget* self)
{
    Count(self);
    co_yield nullptr;
}

const char* const kMethods[] = {"Bool",    "Int",     "Float",   "Text",      "Player", "ViewID", "Vector",     "Rotation",
                                "Info",    "Bools",   "Bytes",   "Ints",      "Floats", "Players", "ViewIDs",   "Vectors",
                                "Rotations", "Texts", "Wide",    "Everything", "Later",  "Missing"};
} // namespace fuzzrpc

#define FUZZ_RPC(name) \
    TALVEX_METHOD(#name, fuzzrpc::name, kTalvexMethodPrivate); \
    TALVEX_METHOD_ATTRIBUTE(KyrelEngine::RPC)

TALVEX_CLASS(fuzzrpc::RpcTarget, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "FuzzTest", "RpcTarget", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(calls, kTalvexFieldPrivate);
    FUZZ_RPC(Bool); FUZZ_RPC(Int); FUZZ_RPC(Float); FUZZ_RPC(Text); FUZZ_RPC(Player); FUZZ_RPC(ViewID); FUZZ_RPC(Vector);
    FUZZ_RPC(Rotation); FUZZ_RPC(Info); FUZZ_RPC(Bools); FUZZ_RPC(Bytes); FUZZ_RPC(Ints); FUZZ_RPC(Floats); FUZZ_RPC(Players);
    FUZZ_RPC(ViewIDs); FUZZ_RPC(Vectors); FUZZ_RPC(Rotations); FUZZ_RPC(Texts); FUZZ_RPC(Wide); FUZZ_RPC(Everything); FUZZ_RPC(Later);
}

namespace
{
using namespace fuzznet;

const netkit::SystemAddress kPeer = Address(4000);
NetworkManager* s_Managers[2] = {};

// A game object with a Transform, the network view (scene ID 1) and the script, in the manager.
void AddTarget(NetworkManager& manager, ScriptingClassPtr klass)
{
    SetManagerByIndex(ManagerContext::kNetworkManager, &manager);
    std::vector<Component*> components = MakeGameObject({Transform::kClassID, NetworkView::kClassID, TalvexBehaviour::kClassID});
    auto* script = static_cast<TalvexBehaviour*>(components[2]);
    script->SetScriptClass(klass);
    // Without the script's instance every input would stop at the lookup.
    if (klass == nullptr || script->GetInstance() == nullptr)
    {
        fprintf(stderr, "network_rpc: the target script could not be made\n");
        abort();
    }
    NetworkViewID id;
    id.SetSceneID(1);
    static_cast<NetworkView*>(components[1])->SetViewID(id);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    SetConsolePrintCallback(&fuzznet::QuietConsole);
    RegisterCoreClasses();
    BuildClassTables();
    InitializeMessageHandler();
    BuildMessageHandlerTables();
    TalvexInitialize("TALVEX Root Domain");
    auto* scripting = static_cast<TalvexManager*>(Create(kClassID_TalvexManager));
    scripting->m_AssemblyNames.push_back(EngineString("KyrelEngine.dll"));
    scripting->m_AssemblyNames.push_back(EngineString("Assembly-CSharp.dll"));
    scripting->AwakeAfterLoad(kDidLoadFromDisk);
    ScriptingClassPtr klass = FindScriptingClass("Assembly-CSharp.dll", "FuzzTest", "RpcTarget");

    // 0: a server with player 1 at kPeer; 1: a client welcomed by a server at kPeer.
    for (NetworkManager*& manager : s_Managers)
    {
        manager = static_cast<NetworkManager*>(Create(NetworkManager::kClassID));
        SetManagerByIndex(ManagerContext::kNetworkManager, manager);
    }
    SetManagerByIndex(ManagerContext::kNetworkManager, s_Managers[0]);
    s_Managers[0]->InitializeServer(4, 0);
    netkit::BitStream hello;
    hello.Write(uint8_t(kClientHello));
    hello.Write(int32_t(1));
    s_Managers[0]->ProcessPacket(MakePacket(kPeer, hello));
    SetManagerByIndex(ManagerContext::kNetworkManager, s_Managers[1]);
    netkit::BitStream accepted;
    accepted.Write(uint8_t(netkit::ID_CONNECTION_REQUEST_ACCEPTED));
    s_Managers[1]->ProcessPacket(MakePacket(kPeer, accepted));
    netkit::BitStream welcome;
    welcome.Write(uint8_t(kClientWelcome));
    for (int32_t v : {1, 0, 1, 50, 1, 0})
        welcome.Write(v);
    s_Managers[1]->ProcessPacket(MakePacket(kPeer, welcome));
    for (NetworkManager* manager : s_Managers)
        AddTarget(*manager, klass);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 4096)
        return 0;
    const char* name = fuzzrpc::kMethods[data[0] % (sizeof(fuzzrpc::kMethods) / sizeof(fuzzrpc::kMethods[0]))];
    NetworkManager* manager = s_Managers[data[1] & 1];
    SetManagerByIndex(ManagerContext::kNetworkManager, manager);
    netkit::BitStream bits;
    if (data[1] & 2)
    {
        NetworkViewID id;
        id.SetSceneID(1);
        id.Write(bits);
        bits.WriteBits(uint32_t(data[1] >> 2) & 7, 3);
    }
    bits.WriteBytes(data + 3, size - 3);
    const size_t cut = std::min<size_t>(data[2] & 7, bits.GetNumberOfBitsUsed());
    netkit::BitStream call = netkit::BitStream::FromBits(bits.GetData(), bits.GetNumberOfBitsUsed() - cut);

    netkit::RPCParameters parameters;
    parameters.input = call.GetNumberOfBitsUsed() > 0 ? call.GetData() : nullptr;
    parameters.numberOfBitsOfData = call.GetNumberOfBitsUsed();
    parameters.sender = kPeer;
    parameters.functionName = name;
    parameters.remoteTimestamp = 1000;
    ReceiveRPC(parameters);
    // Buffered calls would pile up over a run: the server keeps none between inputs.
    if (manager->IsServer())
        manager->RemoveRPCs(-1, NetworkViewID(), 0xffffffffu);
    return 0;
}
