// Remote procedure calls arriving for scripts in the running player: the kit hands the call to the
// name the script's RPC method registered, the header is read, and the first script of the view's
// object with the method runs, its parameters decoded by their types.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "scripting/engine/Attributes.h"
#include "scripting/engine/Network.h"
#include "scripting/engine/ObjectModel.h"
#include "substitutes/netkit/StringCompressor.h"
#include "talvex/TalvexCoroutine.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace rpctest
{
// Scripts note their calls here in the order they ran. SetUp() clears it together with
// s_FirstThrows, because both outlive a single test.
std::vector<std::string> s_Calls;
bool s_FirstThrows = false;

struct RpcFirst : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(RpcFirst); };
struct RpcSecond : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(RpcSecond); };

// Notes the call before raising, so the list shows that the first script was tried even when it
// fails.
void RpcFirst_Both(RpcFirst*)
{
    s_Calls.push_back("first");
    if (s_FirstThrows)
        TalvexRaise<TalvexInvalidOperationException>("first failed");
}
void RpcSecond_Both(RpcSecond*) { s_Calls.push_back("second"); }
// Writes value, sender index, time stamp and view number, separated by colons, so one comparison
// checks the decoded argument and the message information.
void RpcFirst_Take(RpcFirst*, int32_t value, KyrelEngine::NetworkMessageInfo info)
{
    s_Calls.push_back("take:" + std::to_string(value) + ":" + std::to_string(info.m_Sender.index) + ":" + std::to_string(info.m_TimeStamp) +
                      ":" + std::to_string(info.m_ViewID.b));
}
void RpcFirst_Plain(RpcFirst*) { s_Calls.push_back("plain"); }
void RpcSecond_Plain(RpcSecond*) { s_Calls.push_back("second plain"); }
// The note exists so that a test can see the method did not run: a double parameter is refused
// before the call.
void RpcFirst_Wide(RpcFirst*, double) { s_Calls.push_back("wide"); }
// A null array gives just "ints"; the elements 5 and -6 give "ints:5:-6".
void RpcFirst_Ints(RpcFirst*, TalvexArrayOf<int32_t>* values)
{
    std::string text = "ints";
    for (uintptr_t i = 0; values != nullptr && i < TalvexArrayLength(values); ++i)
        text += ":" + std::to_string(TalvexArrayGet(values, i));
    s_Calls.push_back(text);
}
void RpcFirst_Texts(RpcFirst*, TalvexArrayOf<TalvexString*>*) { s_Calls.push_back("texts"); }
// Only z is noted. As the last of the three floats it comes out right only if x and y were read
// before it.
void RpcFirst_Mixed(RpcFirst*, int32_t value, KyrelEngine::Vector3 where, TalvexString* text)
{
    s_Calls.push_back("mixed:" + std::to_string(value) + ":" + std::to_string(int(where.z)) + ":" +
                      (text != nullptr ? TalvexStringToUtf8(text) : std::string("null")));
}
// The two notes tell the part before the yield from the part after it, so a test can see how far
// the coroutine got.
TalvexCoroutine RpcFirst_Later(RpcFirst*)
{
    s_Calls.push_back("later");
    co_yield nullptr;
    s_Calls.push_back("later:resumed");
}
} // namespace rpctest

// The attribute line names no method and belongs to the one registered just before it, so the two
// must stay together in this order.
#define RPC_METHOD(name, function) \
    TALVEX_METHOD(name, function, kTalvexMethodPrivate); \
    TALVEX_METHOD_ATTRIBUTE(KyrelEngine::RPC)

TALVEX_CLASS(rpctest::RpcFirst, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "EngineTests", "RpcFirst", kTalvexTypeAttrPublic)
{
    RPC_METHOD("Both", rpctest::RpcFirst_Both);
    RPC_METHOD("Take", rpctest::RpcFirst_Take);
    // Registered without the attribute on purpose, while RpcSecond has a "Plain" that carries it.
    // A call by that name therefore meets the unmarked method first.
    TALVEX_METHOD("Plain", rpctest::RpcFirst_Plain, kTalvexMethodPrivate);
    RPC_METHOD("Wide", rpctest::RpcFirst_Wide);
    RPC_METHOD("Ints", rpctest::RpcFirst_Ints);
    RPC_METHOD("Texts", rpctest::RpcFirst_Texts);
    RPC_METHOD("Mixed", rpctest::RpcFirst_Mixed);
    RPC_METHOD("Later", rpctest::RpcFirst_Later);
}
TALVEX_CLASS(rpctest::RpcSecond, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "EngineTests", "RpcSecond", kTalvexTypeAttrPublic)
{
    RPC_METHOD("Both", rpctest::RpcSecond_Both);
    RPC_METHOD("Plain", rpctest::RpcSecond_Plain);
}

namespace
{
using namespace rpctest;

class NetworkRPCInvocation : public LiveObjectsTest
{
protected:
    void SetUp() override
    {
        LiveObjectsTest::SetUp();
        // May be null. It is kept so that TearDown() can put it back.
        m_Previous = GetNetworkManagerPtr();
        NetworkManager::InitializeClass();
        m_Manager = static_cast<NetworkManager*>(CreateObjectByClassId(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kNetworkManager, m_Manager);
        // A client of a server at m_Server (its connection and welcome arrive as packets).
        m_Server.SetBinaryAddress("127.0.0.1");
        m_Server.port = 5000;
        // The accepted connection has to arrive before the welcome. The body is empty, so the
        // packet is the ID byte alone. Packet() stamps it with m_Server, which is why the address
        // is set first.
        Deliver(netkit::BitStream(), netkit::ID_CONNECTION_REQUEST_ACCEPTED);
        netkit::BitStream welcome;
        // The message byte comes first, then five 32-bit integers, in the order the manager reads
        // them.
        welcome.Write(uint8_t(kClientWelcome));
        for (int32_t v : {1, 0, 1, 50, 0})
            welcome.Write(v);
        m_Manager->ProcessPacket(Packet(welcome));
        ASSERT_TRUE(m_Manager->IsClient());

        KyrelEngine::GameObject* managed = KyrelEngine::GameObject_New(TalvexStringNew("Target"));
        m_Made.push_back(managed);
        // The order of these two calls decides which script is tried first.
        m_First = KyrelEngine::GameObject_AddComponent<RpcFirst>(managed);
        m_Second = KyrelEngine::GameObject_AddComponent<RpcSecond>(managed);
        KyrelEngine::GameObject_AddComponent(managed, TalvexStringNew("NetworkView"));
        ::GameObject& native = *ScriptingObjectToObject<::GameObject>(managed);
        m_View = static_cast<NetworkView*>(native.FindComponentDerivedFrom(kClassID_NetworkView));
        // The group that the disabled group test switches off.
        m_View->SetGroup(2);
        NetworkViewID id;
        // Must match the scene ID that Header() writes, or the calls would not find this view.
        id.SetSceneID(9);
        m_View->SetViewID(id);
        s_Calls.clear();
        s_FirstThrows = false;
    }
    void TearDown() override
    {
        LiveObjectsTest::TearDown();
        // The earlier manager goes back into the slot before this one is deleted, so the slot
        // never refers to a deleted object.
        SetManagerByIndex(ManagerContext::kNetworkManager, m_Previous);
        DeleteObject(m_Manager);
    }

    netkit::Packet Packet(const netkit::BitStream& stream)
    {
        netkit::Packet packet;
        packet.systemAddress = m_Server;
        // Copies whole bytes, so the unused bits of a partly filled last byte go along.
        packet.data.assign(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
        return packet;
    }
    // Puts the ID byte in front of the body and hands the packet straight to the manager, so no
    // socket is involved.
    void Deliver(const netkit::BitStream& stream, uint8_t id)
    {
        netkit::BitStream message;
        message.Write(id);
        message.Write(stream);
        m_Manager->ProcessPacket(Packet(message));
    }
    // The call's header for the view (scene ID 9), mode 2.
    static netkit::BitStream Header(uint32_t mode = 2)
    {
        netkit::BitStream stream;
        NetworkViewID id;
        id.SetSceneID(9);
        id.Write(stream);
        // The mode takes three bits, and callers append the parameters directly behind them.
        stream.WriteBits(mode, 3);
        return stream;
    }
    // Wraps the parameters as an arriving call to the named method and feeds it to the manager. A
    // null timestamp sends the call without one.
    void Call(const char* name, const netkit::BitStream& parameters, const uint64_t* timestamp = nullptr)
    {
        netkit::BitStream message;
        netkit::Peer::WriteRPCMessage(name, &parameters, timestamp, message);
        m_Manager->ProcessPacket(Packet(message));
    }
    // Builds the full console text for a refused call, so the tests check the method and the class
    // it names.
    static std::string Mismatch(const char* method, const char* klass)
    {
        return std::string("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '") +
               method + "' of '" + klass + "'.";
    }

    NetworkManager* m_Manager = nullptr;
    Object* m_Previous = nullptr;
    netkit::SystemAddress m_Server;
    RpcFirst* m_First = nullptr;
    RpcSecond* m_Second = nullptr;
    NetworkView* m_View = nullptr;
};

// The search ends at the first script whose method succeeds, so the first call notes "first"
// alone. When that method throws, the exception goes to the console and the second script gets its
// turn.
TEST_F(NetworkRPCInvocation, TheFirstScriptRunsAndTheSecondOnlyWhenTheFirstThrows)
{
    Call("Both", Header());
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"first"}));
    s_Calls.clear();
    s_FirstThrows = true;
    ConsoleCapture capture;
    Call("Both", Header());
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(capture.Contains("first failed"));
}

TEST_F(NetworkRPCInvocation, AnIntAndTheMessageInformationReadThirtyTwoBits)
{
    netkit::BitStream call = Header();
    call.Write(int32_t(-7));
    const uint64_t stamp = 2500;
    Call("Take", call, &stamp);
    // The stamp of 2500 arrives as 2.5, thousandths turned into seconds. The sender's index is 0
    // and the view number 9.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"take:-7:0:" + std::to_string(2.5) + ":9"}));

    // One bit short is a mismatch and nothing runs.
    netkit::BitStream full = Header();
    full.Write(int32_t(1));
    // Dropping one bit leaves 31 for a 32-bit integer. The count of 1 checked below is still the
    // successful call above.
    netkit::BitStream shortCall = netkit::BitStream::FromBits(full.GetData(), full.GetNumberOfBitsUsed() - 1);
    ConsoleCapture capture;
    Call("Take", shortCall);
    EXPECT_EQ(s_Calls.size(), 1u);
    EXPECT_TRUE(capture.Contains(Mismatch("Take", "RpcFirst")));
}

TEST_F(NetworkRPCInvocation, UnsupportedParametersAndDamagedArraysAreMismatches)
{
    ConsoleCapture capture;
    netkit::BitStream wide = Header();
    // All eight bytes of the double are present, so the refusal comes from the parameter's type
    // and not from missing data.
    wide.Write(2.0);
    Call("Wide", wide);
    EXPECT_TRUE(capture.Contains(Mismatch("Wide", "RpcFirst")));
    // A count of -1 is no valid length, and a count of 3 announces twelve bytes where only four
    // follow. Neither may reach the method.
    for (int32_t count : {-1, 3})
    {
        netkit::BitStream ints = Header();
        ints.Write(count);
        ints.Write(int32_t(5));
        Call("Ints", ints);
    }
    netkit::BitStream texts = Header();
    // A count of 0 would be a complete empty array, so here it is the string element type that is
    // refused.
    texts.Write(int32_t(0));
    Call("Texts", texts);
    EXPECT_TRUE(capture.Contains(Mismatch("Texts", "RpcFirst")));
    EXPECT_TRUE(s_Calls.empty());

    // A whole array: the count, then the elements in memory order.
    netkit::BitStream ints = Header();
    ints.Write(int32_t(2));
    const int32_t values[] = {5, -6};
    ints.WriteBytes(values, sizeof(values));
    Call("Ints", ints);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"ints:5:-6"}));
}

TEST_F(NetworkRPCInvocation, AnIntAVectorAndAStringAndAnEnumeratorBecomingACoroutine)
{
    netkit::BitStream mixed = Header();
    mixed.Write(int32_t(3));
    for (float f : {1.0f, 2.0f, 4.0f})
        mixed.Write(f);
    // The string goes through the shared compressor instead of being written as raw bytes, and it
    // comes last because the parameters are read in the order of their declaration.
    netkit::StringCompressor::Instance().EncodeString("hello", 4095, mixed);
    Call("Mixed", mixed);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"mixed:3:4:hello"}));

    Call("Later", Header());
    auto* behaviour = ScriptingObjectToObject<TalvexBehaviour>(m_First);
    ASSERT_NE(behaviour, nullptr);
    // The enumerator was started as a coroutine on the native behaviour. It has run up to its
    // yield, and with no frame since then "later" is still the last note.
    EXPECT_NE(behaviour->GetFirstCoroutine(), nullptr);
    EXPECT_EQ(s_Calls.back(), "later");
}

TEST_F(NetworkRPCInvocation, AMethodWithoutTheAttributeOrWithoutAnyScriptIsReported)
{
    ConsoleCapture capture;
    Call("Plain", Header());
    EXPECT_TRUE(capture.Contains("RPC call failed because the function 'Plain' in 'RpcFirst' does not have the RPC attribute. You need to "
                                 "add the RPC attribute in front of the function declaration"));
    // RpcSecond's marked "Plain" did not run either: the search stops at the unmarked method of
    // the first script.
    EXPECT_TRUE(s_Calls.empty());
    // No script has this method, so its name is registered by hand. That lets the call get as far
    // as the search through the object's scripts.
    m_Manager->RegisterScriptRPC("Nowhere");
    Call("Nowhere", Header());
    EXPECT_TRUE(capture.Contains("RPC call failed because the function 'Nowhere' does not exist in any script attached to'Target'"));
}

TEST_F(NetworkRPCInvocation, ADisabledGroupAndCallsForAnotherPlayerAreNotRunHere)
{
    m_Manager->SetDebugLevel(1);
    ConsoleCapture capture;
    // Player 0 and group 2, the group SetUp() gave the view. It is enabled again below, so the
    // later calls are judged by their kind alone.
    m_Manager->SetReceivingEnabled(0, 2, false);
    Call("Both", Header());
    EXPECT_TRUE(capture.Contains("RPC Both is ignored since the group of the network view is disabled."));
    m_Manager->SetReceivingEnabled(0, 2, true);
    // Kind 3: has-target 0 is this peer's call; has-target 1 only a server passes on.
    netkit::BitStream mine = Header(3);
    // A single bit after the header says whether a target follows. With 0 the call runs here. With
    // 1 the player number comes next, and this peer, being a client, refuses to pass the call on.
    mine.Write0();
    Call("Both", mine);
    netkit::BitStream forward = Header(3);
    forward.Write1();
    forward.Write(int32_t(4));
    Call("Both", forward);
    EXPECT_TRUE(capture.Contains("to pass on to player 4 from 127.0.0.1:5000, which may not ask for it. Ignored."));
    // Three calls and one note: neither the disabled group nor the forwarded call ran the script.
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"first"}));
}
} // namespace
