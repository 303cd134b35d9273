// A script's "OnSerializeNetworkView" in the running player: the managed BitStream writes the
// script's values through the state packer on one view and reads them into another's script; the
// stream has no packer outside the call.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "scripting/engine/Network.h"
#include "scripting/engine/ObjectModel.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"

namespace bitstreamtest
{
// health and where are the state carried from one script to the other. lastStream keeps the stream
// object beyond the call, so the test can look at it afterwards.
struct StateScript : KyrelEngine::TalvexBehaviour
{
    int32_t health;
    KyrelEngine::Vector3 where;
    KyrelEngine::BitStream* lastStream;
    TALVEX_OBJECT(StateScript);
};
// One entry per handler call, such as "writing:9": the direction, then the view's number.
std::vector<std::string> s_Notes;

// The same code serves both directions. Serialize takes the fields by reference and either writes
// them or overwrites them, depending on the stream. Nothing in the data names the fields, so both
// sides must handle them in the same order.
void StateScript_OnSerializeNetworkView(StateScript* self, KyrelEngine::BitStream* stream, KyrelEngine::NetworkMessageInfo info)
{
    s_Notes.push_back(std::string(KyrelEngine::BitStream_get_isWriting(stream) ? "writing" : "reading") + ":" +
                      std::to_string(info.m_ViewID.b));
    KyrelEngine::BitStream_Serialize(stream, self->health);
    KyrelEngine::BitStream_Serialize(stream, self->where);
    self->lastStream = stream;
}
} // namespace bitstreamtest

TALVEX_CLASS(bitstreamtest::StateScript, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "EngineTests", "StateScript", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(health, kTalvexFieldPublic);
    TALVEX_FIELD(where, kTalvexFieldPublic);
    TALVEX_FIELD(lastStream, kTalvexFieldPrivate);
    TALVEX_METHOD("OnSerializeNetworkView", bitstreamtest::StateScript_OnSerializeNetworkView, kTalvexMethodPrivate);
}

namespace
{
using namespace bitstreamtest;

class NetworkBitStream : public LiveObjectsTest
{
protected:
    void SetUp() override
    {
        LiveObjectsTest::SetUp();
        if (GetNetworkManagerPtr() == nullptr)
        {
            // Made only when the player has no network manager yet. Otherwise m_Manager stays null
            // and TearDown() leaves the existing one alone.
            m_Manager = static_cast<NetworkManager*>(CreateObjectByClassId(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            SetManagerByIndex(ManagerContext::kNetworkManager, m_Manager);
        }
    }
    void TearDown() override
    {
        LiveObjectsTest::TearDown();
        if (m_Manager != nullptr)
            DeleteObject(m_Manager);
    }

    // A game object with the script and a network view observing it.
    std::pair<StateScript*, NetworkView*> Make(const char* name)
    {
        KyrelEngine::GameObject* managed = KyrelEngine::GameObject_New(TalvexStringNew(name));
        m_Made.push_back(managed);
        StateScript* script = KyrelEngine::GameObject_AddComponent<StateScript>(managed);
        // Added by class name, so the native view has to be looked up on the native game object
        // below.
        KyrelEngine::GameObject_AddComponent(managed, TalvexStringNew("NetworkView"));
        ::GameObject& native = *ScriptingObjectToObject<::GameObject>(managed);
        auto* view = static_cast<NetworkView*>(native.FindComponentDerivedFrom(kClassID_NetworkView));
        // Observing the script is what makes packing and unpacking the view's state call its
        // handler.
        view->SetObserved(ScriptingObjectToObject<Component>(script));
        view->SetStateSynchronization(NetworkView::kUnreliableBruteForce);
        NetworkViewID id;
        // Sender and receiver views get the same scene ID, which is the 9 in the expected notes.
        id.SetSceneID(9);
        view->SetViewID(id);
        return {script, view};
    }

    NetworkManager* m_Manager = nullptr;
};

TEST_F(NetworkBitStream, AScriptWritesAndReadsItsStateThroughThePacker)
{
    auto [sender, senderView] = Make("NetworkSender");
    auto [receiver, receiverView] = Make("NetworkReceiver");
    ASSERT_NE(senderView, nullptr);
    sender->health = 42;
    sender->where = KyrelEngine::Vector3{1, 2, 3};
    s_Notes.clear();

    netkit::BitStream stream;
    ASSERT_TRUE(senderView->PackState(stream, nullptr, nullptr, 0, kStateUpdate));
    uint8_t marker = 0, message = 0;
    uint64_t time = 0;
    NetworkMessageInfo info;
    // Reads the header in the order it was packed: marker, time, message, view ID. That leaves the
    // stream at the first bit of the state, where UnpackState continues. A read left out here
    // would shift every value after it.
    ASSERT_TRUE(stream.Read(marker) && stream.Read(time) && stream.Read(message) && info.viewID.Read(stream));
    info.sender = 3;
    receiverView->UnpackState(stream, info, message);

    // One write and one read, so each view called its script exactly once.
    EXPECT_EQ(s_Notes, (std::vector<std::string>{"writing:9", "reading:9"}));
    EXPECT_EQ(receiver->health, 42);
    EXPECT_EQ(receiver->where.z, 3.0f);
    // Kept past the call, the stream has no packer left.
    ASSERT_NE(receiver->lastStream, nullptr);
    // The managed object survives because the script still refers to it, but its native pointer
    // has been cleared, so later use raises an exception instead of touching the finished packer.
    EXPECT_EQ(receiver->lastStream->m_Ptr, nullptr);
    StateScript* script = receiver;
    const std::string raised = liveengine::RaisedBy([script] { KyrelEngine::BitStream_Serialize(script->lastStream, script->health); });
    // Position 0 makes this a prefix test: the exception type must come first, and any text may
    // follow.
    EXPECT_EQ(raised.rfind("NullReferenceException", 0), 0u) << raised;
}
} // namespace
