// The observed kinds whose state comes from another module: a rigid body's through the physics
// interface and an Animation's states through the legacy animation's provider, each packed by
// one view and applied to another.
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "tests/Runtime/Network/NetworkTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/NullPhysics.h"

using namespace nettest;

namespace
{
class RecordingPhysics : public NullPhysics
{
public:
    bool GetRigidbodyState(Component& body, RigidbodyState& out) override
    {
        if (body.GetClassID() != kClassID_Rigidbody)
            return false;
        out = state;
        return true;
    }
    void SetRigidbodyState(Component& body, const RigidbodyState& in) override
    {
        applied.push_back(in);
        appliedTo = &body;
    }
    // The vector components all differ, so a swapped field or axis would show in the comparison.
    RigidbodyState state{Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(4, 5, 6), Vector3f(7, 8, 9)};
    std::vector<RigidbodyState> applied;
    Component* appliedTo = nullptr;
};

// Serves a settable number of made-up animation states and keeps the ones handed back. With count
// left at 0 it acts as an Animation that has no states.
class RecordingAnimationProvider : public IAnimationStateNetworkProvider
{
public:
    int GetStateCount(Component&) override { return count; }
    void Serialize(Component&, AnimationStateNetworkRecord* records, int n) override
    {
        for (int i = 0; i < n; ++i)
            records[i] = AnimationStateNetworkRecord{i % 2 == 0, float(i) / 200.0f, float(i)};
    }
    // Copies the records, since the array belongs to the caller.
    void Deserialize(Component&, const AnimationStateNetworkRecord* records, int n) override { applied.assign(records, records + n); }
    int count = 0;
    std::vector<AnimationStateNetworkRecord> applied;
};

class NetworkViewSeamTest : public NetworkTest
{
protected:
    void TearDown() override
    {
        SetPhysicsModuleInterface(nullptr);
        SetAnimationStateNetworkProvider(nullptr);
        NetworkTest::TearDown();
    }

    // A mode-2 view on a new game object, observing a new component of the class.
    NetworkView& ViewObserving(int classID, Component** observed)
    {
        NetworkView& view = MakeViewObject(server, "body", NetworkView::kUnreliableBruteForce);
        *observed = &xformtest::AddComponent(*view.GetGameObject(), classID);
        // Replaces the Transform that the new view observes at first.
        view.SetObserved(*observed);
        // Sender and receiver share this identifier; Relay calls the receiver directly, so no
        // lookup has to tell them apart.
        view.SetViewID(SceneID(1));
        return view;
    }

    // Packs the sender's state and applies it to the receiver; false when nothing was packed.
    bool Relay(NetworkView& sender, NetworkView& receiver)
    {
        netkit::BitStream stream;
        if (!sender.PackState(stream, nullptr, nullptr, 0, kStateUpdate))
            return false;
        uint8_t marker = 0, message = 0;
        uint64_t time = 0;
        NetworkMessageInfo info;
        // The fields must be read in the order they were written: marker, time, message, view
        // identifier. This leaves the stream at the start of the state, where UnpackState takes
        // over.
        EXPECT_TRUE(stream.Read(marker) && stream.Read(time) && stream.Read(message) && info.viewID.Read(stream));
        EXPECT_EQ(marker, netkit::ID_TIMESTAMP);
        EXPECT_EQ(message, kStateUpdate);
        receiver.UnpackState(stream, info, message);
        return true;
    }
};
} // namespace

TEST_F(NetworkViewSeamTest, ARigidBodysStateTravelsThroughThePhysicsInterface)
{
    Component* senderBody = nullptr;
    Component* receiverBody = nullptr;
    NetworkView& sender = ViewObserving(kClassID_Rigidbody, &senderBody);
    NetworkView& receiver = ViewObserving(kClassID_Rigidbody, &receiverBody);
    // Without the physics module nothing is serialized.
    EXPECT_FALSE(Relay(sender, receiver));

    RecordingPhysics physics;
    SetPhysicsModuleInterface(&physics);
    ASSERT_TRUE(Relay(sender, receiver));
    ASSERT_EQ(physics.applied.size(), 1u);
    // Both bodies go through the same interface, so the pointer shows that the state reached the
    // receiver's body and not the sender's.
    EXPECT_EQ(physics.appliedTo, receiverBody);
    EXPECT_EQ(physics.applied[0].position, Vector3f(1, 2, 3));
    EXPECT_EQ(physics.applied[0].velocity, Vector3f(4, 5, 6));
    EXPECT_EQ(physics.applied[0].angularVelocity, Vector3f(7, 8, 9));
    EXPECT_EQ(physics.applied[0].rotation.w, 1.0f);
}

TEST_F(NetworkViewSeamTest, AnimationStatesTravelThroughTheProviderAndNoneSendsNothing)
{
    Component* senderAnimation = nullptr;
    Component* receiverAnimation = nullptr;
    NetworkView& sender = ViewObserving(kClassID_Animation, &senderAnimation);
    NetworkView& receiver = ViewObserving(kClassID_Animation, &receiverAnimation);
    EXPECT_FALSE(Relay(sender, receiver));

    RecordingAnimationProvider provider;
    SetAnimationStateNetworkProvider(&provider);
    // A provider is present now but reports no states, and that too must send nothing.
    EXPECT_FALSE(Relay(sender, receiver));
    // More states than the stack array holds.
    provider.count = 200;
    ASSERT_TRUE(Relay(sender, receiver));
    ASSERT_EQ(provider.applied.size(), 200u);
    // Checking the last two of the 200 records shows that none were cut off, and that the enabled
    // flag keeps its even and odd pattern.
    EXPECT_TRUE(provider.applied[198].enabled);
    EXPECT_FALSE(provider.applied[199].enabled);
    EXPECT_FLOAT_EQ(provider.applied[199].weight, 199.0f / 200.0f);
    EXPECT_FLOAT_EQ(provider.applied[199].time, 199.0f);
}

TEST_F(NetworkViewSeamTest, AnObservedKindWithoutStateIsReported)
{
    Component* observed = nullptr;
    NetworkView& view = ViewObserving(xformtest::Recorder::kClassID, &observed);
    ConsoleCapture capture;
    netkit::BitStream stream;
    // Packs directly instead of through Relay, as there is no state for a receiver to apply.
    EXPECT_FALSE(view.PackState(stream, nullptr, nullptr, 0, kStateUpdate));
    EXPECT_TRUE(capture.Contains("Network View synchronization of  Recorder is not supported. Pack the state manually from a script."));
}
