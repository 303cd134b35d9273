// Remote procedure call receipt: ReceiveRPC of a call with (int, Vector3, string) for a script on
// a network view (the header read, the view found, the arguments decoded into the argument block
// and the method invoked) against invoking the same method with ready arguments through the
// scripting invocation (the string made each time, as the receipt makes it). Goal: at most 3x.
#include <benchmark/benchmark.h>
#include <string>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkRPC.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include "scripting/engine/Attributes.h"
#include "scripting/engine/KyrelEngine.h"
#include "substitutes/netkit/StringCompressor.h"

namespace
{
// Both benchmarks end up running Hit on one instance of this class, so they share the running sum.
struct BenchRpcTarget : KyrelEngine::TalvexBehaviour
{
    int32_t sum;
    TALVEX_OBJECT(BenchRpcTarget);
};

// Every argument leaves a mark in the sum, so a wrongly decoded one would show there. With the
// arguments used below, one call adds 3 + 1 + 1 = 5: the value, the x of the position and one for
// a string that is not null.
void BenchRpcTarget_Hit(BenchRpcTarget* self, int32_t value, KyrelEngine::Vector3 where, TalvexString* text)
{
    self->sum += value + int32_t(where.x) + (text != nullptr ? 1 : 0);
}

NetworkManager* s_Manager = nullptr;
TalvexBehaviour* s_Script = nullptr;
netkit::SystemAddress s_Server;
} // namespace

TALVEX_CLASS(BenchRpcTarget, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Bench", "RpcTarget", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(sum, kTalvexFieldPrivate);
    // The string given here is the name both benchmarks look for: the receipt through
    // functionName, the direct call through FindMethod.
    TALVEX_METHOD("Hit", BenchRpcTarget_Hit, kTalvexMethodPrivate);
    TALVEX_METHOD_ATTRIBUTE(KyrelEngine::RPC);
}

namespace
{
void BM_ReceiveRPC(benchmark::State& state)
{
    netkit::BitStream call;
    NetworkViewID id;
    // The same scene ID that BenchSetUp gives the view; with another number the call would find no
    // target.
    id.SetSceneID(1);
    id.Write(call);
    call.WriteBits(2, 3);
    call.Write(int32_t(3));
    // The arguments follow in the order of Hit's parameters: the int, the vector as x, y, z, then
    // the string.
    for (float f : {1.0f, 2.0f, 3.0f})
        call.Write(f);
    netkit::StringCompressor::Instance().EncodeString("hello", 4095, call);
    netkit::RPCParameters parameters;
    // Taken after the last write, so the length covers the whole call. It is counted in bits
    // because the header has a field of three bits. The parameters point into the stream, which
    // therefore has to outlive the loop.
    parameters.input = call.GetData();
    parameters.numberOfBitsOfData = call.GetNumberOfBitsUsed();
    parameters.sender = s_Server;
    parameters.functionName = "Hit";
    parameters.remoteTimestamp = 1000;
    for (auto _ : state)
        ReceiveRPC(parameters);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiveRPC);

void BM_InvokeWithReadyArguments(benchmark::State& state)
{
    // Looked up once outside the loop, so finding the method by name is not part of this figure.
    ScriptingMethod method = s_Script->FindMethod("Hit");
    KyrelEngine::Vector3 where{1.0f, 2.0f, 3.0f};
    for (auto _ : state)
    {
        // A fresh invocation for each call, as arguments are appended to it. They must be added in
        // the order of Hit's parameters.
        ScriptingInvocation invocation(method);
        invocation.object = s_Script->GetInstance();
        invocation.logContext = s_Script->GetInstanceID();
        invocation.AddInt(3);
        invocation.AddStruct(&where);
        invocation.AddString("hello");
        benchmark::DoNotOptimize(invocation.Invoke());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InvokeWithReadyArguments);
} // namespace

void BenchSetUp()
{
    // Assembly-CSharp is the assembly BenchRpcTarget is declared in, so it has to be started
    // before the script is added below.
    StartBenchScripting({"KyrelEngine.dll", "Assembly-CSharp.dll"});
    s_Manager = static_cast<NetworkManager*>(CreateObjectByClassId(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kNetworkManager, s_Manager);
    // A client welcomed by a server at s_Server, so its calls pass the sender's group check.
    s_Server.SetBinaryAddress("127.0.0.1");
    s_Server.port = 5000;
    netkit::Packet packet;
    packet.systemAddress = s_Server;
    packet.data = {netkit::ID_CONNECTION_REQUEST_ACCEPTED};
    s_Manager->ProcessPacket(packet);
    netkit::BitStream welcome;
    welcome.Write(uint8_t(kClientWelcome));
    for (int32_t v : {1, 0, 1, 50, 0})
        welcome.Write(v);
    // Replaces the one-byte payload but keeps the sender, so the welcome comes from the server
    // that accepted the connection.
    packet.data.assign(welcome.GetData(), welcome.GetData() + welcome.GetNumberOfBytesUsed());
    s_Manager->ProcessPacket(packet);

    GameObject* gameObject = CreateGameObjectWithComponents("Target", true, 0, "Transform", "NetworkView", nullptr);
    EngineString error;
    s_Script = static_cast<TalvexBehaviour*>(
        AddComponentToGameObject(*gameObject, kClassID_TalvexBehaviour, TalvexClassOf<BenchRpcTarget>(), &error));
    auto* view = static_cast<NetworkView*>(gameObject->FindComponentDerivedFrom(kClassID_NetworkView));
    NetworkViewID id;
    id.SetSceneID(1);
    // The view sits on the same object as the script, which is how a call addressed to this ID
    // reaches Hit.
    view->SetViewID(id);
}

void BenchTearDown()
{
    // The slot is emptied before the manager is deleted, so the context never holds a pointer to a
    // dead object.
    SetManagerByIndex(ManagerContext::kNetworkManager, nullptr);
    DeleteObject(s_Manager);
}
