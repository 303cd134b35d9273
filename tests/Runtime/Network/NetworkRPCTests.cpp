// Remote procedure calls between managers over loopback: the server's relay and buffer, late
// joiners, the removal of buffered calls, calls for one player, and the checks on senders of the
// built-in calls (view-ID batches, remote instantiation and destruction).
#include <algorithm>
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/Network/NetworkRPC.h"
#include "Runtime/Network/StatePacker.h"
#include "tests/Runtime/Network/NetworkTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace nettest;

namespace
{
// One "Hit" as a client's handler read it, kept whole so that tests can check the header as well
// as the value.
struct ReceivedCall
{
    std::string side;
    NetworkViewID viewID;
    // The three mode bits as sent, plus 8 when a target bit was present and set: mode 3 is stored
    // as 3 without a target and as 11 with one.
    uint32_t mode = 0;
    int32_t value = 0;
    uint64_t timestamp = 0;
    // Length of the whole call, header included, to show what the server cut out or left in when
    // forwarding.
    size_t bits = 0;
};

// One list for both clients, in order of receipt. Being static it outlives a test, so the
// fixture's SetUp has to clear it.
std::vector<ReceivedCall>& Received()
{
    static std::vector<ReceivedCall> calls;
    return calls;
}

// A call for the view: the header, then one int.
netkit::BitStream CallBits(const NetworkViewID& id, uint32_t mode, int32_t value)
{
    netkit::BitStream stream;
    id.Write(stream);
    // Three bits leave what follows off a byte boundary, so these calls are measured and compared
    // in bits.
    stream.WriteBits(mode, 3);
    stream.Write(value);
    return stream;
}

// Records "Hit" on a side, as a script would receive it.
void RecordHits(Side& side)
{
    // The handler stays registered after this function returns, so it captures a copy of the name
    // and not the reference to the side.
    const std::string name = side.name;
    side.manager->RegisterRPC("Hit", [name](netkit::RPCParameters& call) {
        netkit::BitStream stream = netkit::BitStream::FromBits(call.input, call.numberOfBitsOfData);
        ReceivedCall received;
        received.side = name;
        received.bits = call.numberOfBitsOfData;
        received.timestamp = call.remoteTimestamp;
        received.viewID.Read(stream);
        stream.ReadBits(received.mode, 3);
        // Tests the two low bits, so mode 7, which is 3 with the buffer bit 4, is also read as
        // having a target bit. Skipping that bit would shift the value behind it.
        if ((received.mode & 3) == 3)
        {
            bool hasTarget = true;
            stream.ReadBit(hasTarget);
            received.mode |= hasTarget ? 8 : 0;
        }
        stream.Read(received.value);
        Received().push_back(received);
        Events().push_back(name + ":Hit:" + std::to_string(received.value));
    });
}

// Gives the values in order of arrival, so that one comparison checks which calls came, how often
// and in what order.
std::vector<std::string> HitsOf(const std::string& side)
{
    std::vector<std::string> values;
    for (const ReceivedCall& call : Received())
        if (call.side == side)
            values.push_back(std::to_string(call.value));
    return values;
}

// An ID_RPC packet as the kit sends it.
netkit::Packet RPCPacket(const netkit::SystemAddress& from, const char* name, const netkit::BitStream& parameters)
{
    // The kit's own writer builds the message, so it takes the same path through ProcessPacket as
    // a received one, but with any sender address the test chooses.
    netkit::BitStream message;
    netkit::Peer::WriteRPCMessage(name, &parameters, nullptr, message);
    return MakePacket(from, message);
}

// Adds a second client, needed to see what the server relays to others. The inherited pumping does
// not step it, so once it takes part a test waits with PumpAll.
class NetworkRPCTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        // The list is shared by the tests of this program, and hits left from an earlier one would
        // satisfy the waits below too soon.
        Received().clear();
        second.name = "second";
        second.manager = NewManager();
    }
    void TearDown() override
    {
        DeleteObject(second.manager);
        second.manager = nullptr;
        NetworkTest::TearDown();
    }

    // Steps the three managers in turn until the condition holds, bounded by both time and rounds.
    // The condition is asked once more at the end, so a result that arrives with the last round
    // still counts.
    bool PumpAll(const std::function<bool()>& done, int ms = 3000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (int i = 0; i < 100000 && std::chrono::steady_clock::now() < end; ++i)
        {
            server.Step();
            client.Step();
            second.Step();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    void PumpAllFor(int ms)
    {
        // A condition that never holds uses up the whole time. Tests call this before checking
        // that something did not arrive, to give an unwanted message its chance.
        PumpAll([] { return false; }, ms);
    }
    // The server with both clients connected, "Hit" handled by the server's receipt and
    // recorded by both clients, and a view for scene ID 1 on the server.
    void ConnectBoth()
    {
        // The client joins before the second does, which fixes their player numbers as 1 and 2.
        // The tests below use these numbers directly.
        Connect();
        second.Use();
        ASSERT_TRUE(second.manager->Connect("127.0.0.1", server.manager->GetOwnPort()));
        // Both ends must agree before calls are sent: a client that is connected on its own side
        // may not be counted by the server yet.
        ASSERT_TRUE(PumpAll([&] { return second.manager->IsClient() && server.manager->GetConnectionCount() == 2; }));
        server.manager->RegisterScriptRPC("Hit");
        RecordHits(client);
        RecordHits(second);
        MakeViewObject(server, "cube", NetworkView::kNoStateSynch, SceneID(1));
    }
    void Send(Side& from, const netkit::BitStream& parameters)
    {
        // Goes through the peer and not the manager, so the test decides every bit of the header.
        // The call is addressed to the server alone; a copy at the other client is the server's
        // relay. Ordered delivery on one channel lets the tests compare values in sequence.
        ASSERT_TRUE(from.Use().GetPeer().RPC("Hit", &parameters, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0,
                                             from.manager->GetServerAddress(), false));
    }

    Side second;
};

TEST_F(NetworkRPCTest, ModesRelayToOthersAndBufferWithoutReturningToTheSender)
{
    ConnectBoth();
    // mode, value: 0 server only, 1 others, 2 everyone, 4 buffered server only, 5 others buffered.
    for (uint32_t mode : {0u, 1u, 2u, 4u, 5u})
        Send(client, CallBits(SceneID(1), mode, int32_t(mode)));
    // Three calls are due at the second client. The extra 100 ms then give a wrongly relayed 0 or
    // 4, or a copy returned to the sender, time to show up.
    ASSERT_TRUE(PumpAll([&] { return HitsOf("second").size() >= 3; }));
    PumpAllFor(100);
    // Each value equals its mode, so the list names the modes that were relayed.
    EXPECT_EQ(HitsOf("second"), (std::vector<std::string>{"1", "2", "5"}));
    EXPECT_TRUE(HitsOf("client").empty());
    const std::vector<BufferedRPC>& buffer = server.manager->GetBufferedRPCs();
    // Modes 4 and 5 carry the buffer bit 4, in the order sent, so the first entry is the call with
    // mode 4, whose length is compared below.
    ASSERT_EQ(buffer.size(), 2u);
    EXPECT_EQ(buffer[0].sender, 1);
    EXPECT_EQ(buffer[0].viewID, SceneID(1));
    EXPECT_EQ(buffer[0].parameters.GetNumberOfBitsUsed(), CallBits(SceneID(1), 4, 4).GetNumberOfBitsUsed());

    // A player whose send mask lacks the view's group gets nothing of it.
    server.manager->SetSendingEnabled(2, 0, false);
    // With group 0 switched off towards player 2, value 7 is dropped on its way there. Value 8
    // shows that the mask does not stop calls coming from that player.
    Send(client, CallBits(SceneID(1), 1, 7));
    Send(second, CallBits(SceneID(1), 1, 8));
    ASSERT_TRUE(PumpAll([&] { return HitsOf("client").size() == 1; }));
    PumpAllFor(100);
    EXPECT_EQ(HitsOf("client"), (std::vector<std::string>{"8"}));
    EXPECT_EQ(HitsOf("second"), (std::vector<std::string>{"1", "2", "5"}));
}

TEST_F(NetworkRPCTest, ALateJoinerGetsTheBufferBeforeTheServerTellsItsScriptsStampedWithTheJoinTime)
{
    Connect();
    server.manager->RegisterScriptRPC("Hit");
    MakeViewObject(server, "cube", NetworkView::kNoStateSynch, SceneID(1));
    // Mode 6 is 4 + 2, buffered and for everyone. The second client is not connected yet, so what
    // it gets later can come from the buffer alone.
    Send(client, CallBits(SceneID(1), 6, 11));
    Send(client, CallBits(SceneID(1), 6, 12));
    // Both calls must be in the buffer before the second client connects; a later one could reach
    // it as an ordinary relay.
    ASSERT_TRUE(PumpUntil(server, client, [&] { return server.manager->GetBufferedRPCs().size() == 2; }));

    // Emptying the buffer when the server's scripts hear of the new player leaves what was sent.
    OnEvent() = [&](const std::string& event) {
        if (event == "server:OnPlayerConnected:2")
            server.manager->RemoveRPCs(-1, NetworkViewID(), 0xffffffffu);
    };
    RecordHits(second);
    // Taken after the buffered calls were sent and before the join, so a stamp that still showed
    // the original sending would normally fall below it.
    const uint64_t before = netkit::GetTime();
    second.Use();
    ASSERT_TRUE(second.manager->Connect("127.0.0.1", server.manager->GetOwnPort()));
    ASSERT_TRUE(PumpAll([&] { return HitsOf("second").size() == 2; }));
    // Shows that the hook really ran; without that the two hits would prove nothing about the
    // order.
    EXPECT_TRUE(server.manager->GetBufferedRPCs().empty());
    EXPECT_EQ(HitsOf("second"), (std::vector<std::string>{"11", "12"}));
    for (const ReceivedCall& call : Received())
        EXPECT_GE(call.timestamp, before);
    // The welcome came first.
    const auto welcome = std::find(Events().begin(), Events().end(), "second:OnConnectedToServer");
    const auto hit = std::find(Events().begin(), Events().end(), "second:Hit:11");
    // If the welcome were missing, find would give end(), which is not before the hit, so the
    // check would fail then too.
    EXPECT_LT(welcome, hit);
}

TEST_F(NetworkRPCTest, RemovalMatchesPlayerViewAndGroupAndAClientRemovesOnlyItsOwn)
{
    NetworkManager& manager = server.Use();
    ASSERT_TRUE(manager.InitializeServer(4, 0));
    const netkit::BitStream none;
    struct Entry { int sender; uint32_t view; uint32_t group; };
    // Chosen to overlap: two entries share player 1, three share view 1, and one alone is in group
    // 3, so each filter leaves a different remainder.
    const Entry entries[] = {{1, 1, 0}, {1, 2, 0}, {2, 1, 0}, {2, 1, 3}};
    auto fill = [&] {
        // Starts from an empty buffer, as the previous case may have left entries behind.
        manager.RemoveRPCs(-1, NetworkViewID(), 0xffffffffu);
        for (const Entry& e : entries)
            manager.AddBufferedRPC("Hit", e.sender, SceneID(e.view), e.group, none);
    };
    struct Case { int player; uint32_t view; uint32_t mask; size_t left; };
    // Player -1, view 0 and a full mask each match anything. Player 1 loses two of four entries;
    // view 1 matches three and leaves one; the mask 1 << 3 takes just the last. Player 2 with view
    // 1 and mask 1 takes the third but not the fourth, whose group is 3. Player 3 has none, so
    // four stay.
    const Case cases[] = {{-1, 0, 0xffffffffu, 0}, {1, 0, 0xffffffffu, 2}, {-1, 1, 0xffffffffu, 1},
                          {-1, 0, 1u << 3, 3},      {2, 1, 1u, 3},          {3, 0, 0xffffffffu, 4}};
    for (const Case& c : cases)
    {
        fill();
        manager.RemoveRPCs(c.player, c.view == 0 ? NetworkViewID() : SceneID(c.view), c.mask);
        EXPECT_EQ(manager.GetBufferedRPCs().size(), c.left) << c.player << " " << c.view << " " << c.mask;
    }

    // A client's command names itself: another player's index is refused.
    const netkit::SystemAddress player1 = Address("127.0.0.1", 4001);
    netkit::BitStream hello;
    hello.Write(uint8_t(kClientHello));
    hello.Write(int32_t(1));
    manager.ProcessPacket(MakePacket(player1, hello));
    ASSERT_EQ(manager.FindPlayerIndex(player1), 1);
    // The layout of the command: identifier, player, view ID, group mask. An unassigned view and a
    // full mask leave the player number as the one thing that limits it.
    auto command = [&](int32_t player) {
        netkit::BitStream stream;
        stream.Write(uint8_t(kRemoveBufferedRPCs));
        stream.Write(player);
        NetworkViewID().Write(stream);
        stream.Write(uint32_t(0xffffffffu));
        return MakePacket(player1, stream);
    };
    fill();
    ConsoleCapture capture;
    manager.ProcessPacket(command(2));
    EXPECT_EQ(manager.GetBufferedRPCs().size(), 4u);
    EXPECT_TRUE(capture.Contains("Player 1 asked to remove the buffered RPCs of player 2. Ignored."));
    // From a client, -1 stands for the sender and not for every player: player 1's two entries go
    // and the two of player 2 stay.
    manager.ProcessPacket(command(-1));
    ASSERT_EQ(manager.GetBufferedRPCs().size(), 2u);
    EXPECT_EQ(manager.GetBufferedRPCs()[0].sender, 2);
    // Cut short, or from a stranger: nothing.
    netkit::Packet cut = command(2);
    // Four bytes hold the identifier and three bytes of the player number, so the command ends
    // before its first value is complete.
    cut.data.resize(4);
    manager.ProcessPacket(cut);
    EXPECT_TRUE(capture.Contains("Received a damaged remove RPCs command from 127.0.0.1:4001. Ignored."));
    // This command is intact, and just its sender is unknown. Taken literally its -1 would match
    // every player, so the two remaining entries show that it was refused.
    netkit::Packet stranger = command(-1);
    stranger.systemAddress = Address("127.0.0.1", 4999);
    manager.ProcessPacket(stranger);
    EXPECT_EQ(manager.GetBufferedRPCs().size(), 2u);
}

TEST_F(NetworkRPCTest, ACallForOnePlayerIsForwardedWithoutItsTargetAndNotRunByTheServer)
{
    ConnectBoth();
    netkit::BitStream call;
    SceneID(1).Write(call);
    // Mode 3 is followed by a target bit and, when that bit is set, the target's player number.
    // Here it names player 2, the second client, and 77 is the value proper.
    call.WriteBits(3, 3);
    call.Write1();
    call.Write(int32_t(2));
    call.Write(int32_t(77));
    call.Write1();  // a trailing odd bit travels unchanged
    server.manager->SetDebugLevel(1);
    ConsoleCapture capture;
    Send(client, call);
    ASSERT_TRUE(PumpAll([&] { return HitsOf("second").size() == 1; }));
    const ReceivedCall& received = Received()[0];
    EXPECT_EQ(received.value, 77);
    EXPECT_EQ(received.mode, 3u);  // has-target 0
    // The 32 bits of the player number are gone, while the target bit stays, cleared, and the odd
    // bit at the end is kept. A copy made in whole bytes would change this count.
    EXPECT_EQ(received.bits, call.GetNumberOfBitsUsed() - 32);
    EXPECT_FALSE(capture.Contains("does not exist in any script"));
    EXPECT_TRUE(server.manager->GetBufferedRPCs().empty());
}

TEST_F(NetworkRPCTest, DamagedHeadersAndStrangersAreDroppedBeforeRelayOrBuffer)
{
    ConnectBoth();
    ConsoleCapture capture;
    netkit::BitStream twoBits;
    // Too short even for the three mode bits, so there is no header to act on.
    twoBits.WriteBits(0, 2);
    // The real address of the connected client, so the packets made with it pass as that player's
    // and are judged by their contents.
    const netkit::SystemAddress player1 = server.manager->GetPlayers()[0].address;
    server.Use().ProcessPacket(RPCPacket(player1, "Hit", twoBits));
    EXPECT_TRUE(capture.Contains("Received a damaged remote procedure call 'Hit' from"));
    // A target bit without its player number.
    netkit::BitStream noTarget;
    SceneID(1).Write(noTarget);
    noTarget.WriteBits(3, 3);
    noTarget.Write1();
    server.manager->ProcessPacket(RPCPacket(player1, "Hit", noTarget));
    // A buffered call from an address that is no player, and one for an unknown view.
    server.manager->ProcessPacket(RPCPacket(Address("127.0.0.1", 4999), "Hit", CallBits(SceneID(1), 6, 1)));
    // Mode 6 would both relay and buffer the call, so a refusal that came too late would show in
    // at least one of the two checks at the end.
    server.manager->ProcessPacket(RPCPacket(player1, "Hit", CallBits(SceneID(9), 6, 1)));
    EXPECT_TRUE(capture.Contains("Could't invoke RPC function 'Hit' because the networkView 'SceneID: 9 Level Prefix: 0' doesn't exist"));
    // Lets a relay that should not exist reach the clients before the lists are checked.
    PumpAllFor(100);
    EXPECT_TRUE(server.manager->GetBufferedRPCs().empty());
    EXPECT_TRUE(Received().empty());
}

// ---- View-ID batches ---------------------------------------------------------------------------

TEST_F(NetworkRPCTest, ABatchIsRequestedFromTheServerAndAcceptedOnlyFromIt)
{
    Connect();
    NetworkViewIDAllocator& allocator = client.manager->GetViewIDAllocator();
    ASSERT_TRUE(client.Use().RequestViewIDBatch());
    // A request counts as outstanding until its answer arrives, and the zero below shows that the
    // answer settles it.
    EXPECT_EQ(allocator.GetOutstandingRequests(), 1);
    // The welcome already gave the client batches 0 and 1, so the requested one is the third, with
    // index 2. The server's owner list agrees: three batches, each player 1's.
    ASSERT_TRUE(PumpUntil(server, client, [&] { return allocator.GetOwnBatches().size() == 3; }));
    EXPECT_EQ(allocator.GetOwnBatches()[2], 2u);
    EXPECT_EQ(allocator.GetOutstandingRequests(), 0);
    EXPECT_EQ(server.manager->GetViewIDAllocator().GetBatchOwners(), (std::vector<int32_t>{1, 1, 1}));

    ConsoleCapture capture;
    netkit::BitStream batch;
    // A well-formed batch index, so that the sender's address is the reason for refusing it.
    batch.Write(int32_t(9));
    client.Use().ProcessPacket(RPCPacket(Address("127.0.0.1", 4999), kRPCReceiveViewIDBatch, batch));
    EXPECT_TRUE(capture.Contains("Failed receiving RPC batch index"));
    // The right sender, but no index to read.
    client.manager->ProcessPacket(RPCPacket(client.manager->GetServerAddress(), kRPCReceiveViewIDBatch, netkit::BitStream()));
    // A batch whose identifiers cannot travel.
    netkit::BitStream far;
    // With 50 identifiers to a batch, this index times 50 is already above the largest identifier,
    // so the batch would start out of range.
    far.Write(int32_t(NetworkViewIDAllocator::kMaximumAllocatedID / 50 + 1));
    client.manager->ProcessPacket(RPCPacket(client.manager->GetServerAddress(), kRPCReceiveViewIDBatch, far));
    EXPECT_TRUE(capture.Contains("its identifiers cannot travel."));
    // Still the two from the welcome and the one requested: none of the three refused messages
    // added a batch.
    EXPECT_EQ(allocator.GetOwnBatches().size(), 3u);
    // A request from a stranger.
    server.Use().ProcessPacket(RPCPacket(Address("127.0.0.1", 4999), kRPCRequestViewIDBatch, netkit::BitStream()));
    EXPECT_TRUE(capture.Contains("Failed to send RPC batch to because he is not in the player list!"));
}

TEST_F(NetworkRPCTest, TheServerGivesOutNoBatchPastTheIdentifiersThatCanTravel)
{
    NetworkManager& manager = server.Use();
    ASSERT_TRUE(manager.InitializeServer(4, 0));
    NetworkViewIDAllocator& allocator = manager.GetViewIDAllocator();
    const uint32_t size = 1u << 28;  // two batches reach the largest identifier
    // At this size batch 0 covers 0 to 2^28 - 1 and batch 1 ends at 2^29 - 1. The two allocations
    // below use these up, and a third would begin at 2^29.
    allocator.Reset(size, 100, 0, 0);
    allocator.AllocateBatch(0);
    allocator.AllocateBatch(0);
    ConsoleCapture capture;
    netkit::BitStream hello;
    hello.Write(uint8_t(kClientHello));
    hello.Write(int32_t(1));
    manager.ProcessPacket(MakePacket(Address("127.0.0.1", 4001), hello));
    // Running out does not keep the player from joining: the request below is still answered as
    // player 1's.
    EXPECT_TRUE(capture.Contains("Only 0 of 1 view ID batches left for player 1"));
    EXPECT_EQ(allocator.GetBatchOwners().size(), 2u);
    // An explicit request meets the same limit as the hello, and the unchanged owner count shows
    // that no batch was recorded for it.
    manager.ProcessPacket(RPCPacket(Address("127.0.0.1", 4001), kRPCRequestViewIDBatch, netkit::BitStream()));
    EXPECT_TRUE(capture.Contains("No view ID batch left for player 1"));
    EXPECT_EQ(allocator.GetBatchOwners().size(), 2u);
}

// ---- Instantiation and destruction -------------------------------------------------------------

class NetworkInstantiateTest : public NetworkRPCTest
{
protected:
    void SetUp() override
    {
        NetworkRPCTest::SetUp();
        // Runs delayed calls immediately, so that a destruction can be checked right after the
        // packet that caused it.
        SetScheduleDelayedCallFunction(&DestroyAtOnce);
        // Player 1 at a made-up address (the server's peer runs, so the welcome's send fails
        // quietly elsewhere); batches 0 and 1 are theirs, batch 2 the server's own.
        NetworkManager& manager = server.Use();
        ASSERT_TRUE(manager.InitializeServer(4, 0));
        netkit::BitStream hello;
        hello.Write(uint8_t(kClientHello));
        hello.Write(int32_t(1));
        manager.ProcessPacket(MakePacket(player1, hello));
        // Batches are numbered in the order given, so this has to follow the hello. At 50
        // identifiers to a batch, 10 to 12 lie in player 1's batch 0, and 120 lies in batch 2,
        // which covers 100 to 149.
        manager.GetViewIDAllocator().AllocateBatch(0);

        // The root and its two children carry one view each, so a complete instantiation lists
        // three identifiers.
        prefab = &xformtest::MakeGameObject("Tank", nullptr, false, false);
        xformtest::AddComponent(*prefab, NetworkView::kClassID);
        for (const char* name : {"Turret", "Gun"})
        {
            GameObject& child = xformtest::MakeGameObject(name, prefab->GetTransform());
            xformtest::AddComponent(child, NetworkView::kClassID);
        }
        NetworkManager::AssetToPrefab table;
        // The message names the prefab by this GUID alone, so without the entry the server could
        // not tell what to clone.
        table[guid] = PPtr<GameObject>(prefab);
        manager.SetAssetToPrefab(table);
    }
    void TearDown() override
    {
        // The hook is set for the whole process, so it is put back before the next test.
        SetScheduleDelayedCallFunction(nullptr);
        NetworkRPCTest::TearDown();
    }
    static void DestroyAtOnce(DelayedCallFunction callback, int instanceID, void* userData, DelayedCallCleanupFunction cleanup, int,
                              float, float)
    {
        // The delay and repeat arguments are ignored and the callback runs once. Cleanup comes
        // after it because the callback still uses the user data.
        callback(FindObjectById(instanceID), userData);
        if (cleanup != nullptr)
            cleanup(userData);
    }

    // Writes the fields in the order the receiver reads them, so a change to the message has to be
    // made here too. The default component 255 is accepted, unlike the out-of-range 7 used below.
    netkit::BitStream Instantiation(std::vector<uint32_t> ids, uint8_t component = 255, int32_t group = 0)
    {
        netkit::BitStream stream;
        StatePacker packer(stream, false);
        packer.SerializeInt(group);
        for (uint32_t word : guid.data)
        {
            // The packer's calls take variables they can also read into, hence the local copies
            // here and for the view IDs.
            int32_t value = int32_t(word);
            packer.SerializeInt(value);
        }
        packer.SerializeByte(component);
        float position[3] = {1, 2, 3}, rotation[4] = {0, 0, 0, 1};
        packer.SerializeVector3(position, 0);
        packer.SerializeQuaternion(rotation, 0);
        // With no identifiers the count is the last thing in the message, which the test of
        // damaged counts relies on.
        int32_t count = int32_t(ids.size());
        packer.SerializeInt(count);
        for (uint32_t id : ids)
        {
            NetworkViewID viewID = AllocatedID(id);
            packer.SerializeViewID(viewID);
        }
        return stream;
    }
    // Callers use the number of entries; the name is merely repeated in each. The search covers
    // the objects of every manager, so names must differ between the server's and the client's
    // objects.
    std::vector<std::string> ClonesNamed(const char* name)
    {
        std::vector<int> ids;
        FindAllObjectIdsOfClass(GameObject::kClassID, &ids, false);
        std::vector<std::string> found;
        for (int id : ids)
            if (auto* gameObject = dynamic_cast<GameObject*>(FindObjectById(id)); gameObject != nullptr && gameObject->GetName() == std::string(name))
                found.push_back(name);
        return found;
    }

    const netkit::SystemAddress player1 = Address("127.0.0.1", 4001);
    NetworkAssetGUID guid{{1, 2, 3, 4}};
    GameObject* prefab = nullptr;
};

TEST_F(NetworkInstantiateTest, AClonesViewsTakeTheIdentifiersInHierarchyOrderAndAShortListIsReported)
{
    ConsoleCapture capture;
    // Two identifiers for three views: the root takes 10 and Turret 11, while Gun gets none. The
    // mismatch is logged, but the clone is made and the call is buffered.
    server.manager->ProcessPacket(RPCPacket(player1, kRPCNetworkInstantiate, Instantiation({10, 11})));
    EXPECT_TRUE(capture.Contains("Network.Instantiate received non-matching number of view id's as contained in prefab"));
    NetworkView* root = server.manager->FindView(AllocatedID(10));
    NetworkView* turret = server.manager->FindView(AllocatedID(11));
    ASSERT_NE(root, nullptr);
    ASSERT_NE(turret, nullptr);
    EXPECT_EQ(std::string(root->GetGameObject()->GetName()), "Tank(Clone)");
    EXPECT_EQ(std::string(turret->GetGameObject()->GetName()), "Turret");
    EXPECT_EQ(root->GetGameObject()->GetTransform()->GetPosition(), Vector3f(1, 2, 3));
    // Kept for late joiners with mode 6.
    ASSERT_EQ(server.manager->GetBufferedRPCs().size(), 1u);
    EXPECT_EQ(server.manager->GetBufferedRPCs()[0].name, kRPCNetworkInstantiate);
}

TEST_F(NetworkInstantiateTest, RefusedInstantiationsCreateNothingAndAreNotBuffered)
{
    ConsoleCapture capture;
    // Another player's (the server's) identifiers.
    server.manager->ProcessPacket(RPCPacket(player1, kRPCNetworkInstantiate, Instantiation({10, 120, 11})));
    // One foreign identifier between two of the player's own is enough to refuse the whole
    // message.
    EXPECT_TRUE(capture.Contains("Network.Instantiate from player 1 uses view ID AllocatedID: 120, which is not theirs. Ignored."));
    // A disabled group.
    server.manager->SetDebugLevel(1);
    // Switches off what player 1 sends in group 5. The three identifiers are theirs and complete,
    // so the group is the reason for the refusal.
    server.manager->SetReceivingEnabled(1, 5, false);
    server.manager->ProcessPacket(RPCPacket(player1, kRPCNetworkInstantiate, Instantiation({10, 11, 12}, 255, 5)));
    EXPECT_TRUE(capture.Contains("Network.Instantiate was ignored since the group of the network view is disabled."));
    // Counts that are negative or larger than the bits left.
    for (int32_t count : {-1, 1000})
    {
        netkit::BitStream stream = Instantiation({});
        // Cuts off the final four bytes, which hold the count of 0, and puts the damaged count in
        // their place. No identifiers follow, so 1000 asks for far more bits than there are.
        netkit::BitStream damaged(stream.GetData(), stream.GetNumberOfBytesUsed() - 4);
        damaged.Write(count);
        server.manager->ProcessPacket(RPCPacket(player1, kRPCNetworkInstantiate, damaged));
    }
    // The text would be found if just one of the two counts was refused; the clone and buffer
    // checks below also cover the other.
    EXPECT_TRUE(capture.Contains("Received a damaged Network.Instantiate from 127.0.0.1:4001. Ignored."));
    // An index past the prefab's components is created nowhere, but still relayed and kept.
    server.manager->ProcessPacket(RPCPacket(player1, kRPCNetworkInstantiate, Instantiation({10, 11, 12}, 7)));
    EXPECT_TRUE(capture.Contains("Network.Instantiate component index is out of bounds."));
    EXPECT_TRUE(ClonesNamed("Tank(Clone)").empty());
    // The single entry is the call with component 7. The four messages refused before it left
    // nothing.
    EXPECT_EQ(server.manager->GetBufferedRPCs().size(), 1u);
}

TEST_F(NetworkInstantiateTest, ADestructionComesFromTheOwnerOnAServerAndFromTheServerOnAClient)
{
    server.manager->ProcessPacket(RPCPacket(player1, kRPCNetworkInstantiate, Instantiation({10, 11, 12})));
    // A view with an identifier from the server's own batch, for player 1 to name without owning
    // it.
    MakeViewObject(server, "ServerOwned", NetworkView::kNoStateSynch, AllocatedID(120));
    ASSERT_EQ(ClonesNamed("Tank(Clone)").size(), 1u);
    ConsoleCapture capture;
    netkit::BitStream theirs, others;
    AllocatedID(10).Write(theirs);
    AllocatedID(120).Write(others);
    server.manager->ProcessPacket(RPCPacket(player1, kRPCNetworkDestroy, others));
    EXPECT_TRUE(capture.Contains("Network.Destroy of view ID 'AllocatedID: 120' from player 1, who does not own it. Ignored."));
    EXPECT_EQ(ClonesNamed("ServerOwned").size(), 1u);
    server.manager->ProcessPacket(RPCPacket(player1, kRPCNetworkDestroy, theirs));
    // Naming the root's view removes the clone, and it is gone at once because the fixture runs
    // delayed calls immediately.
    EXPECT_TRUE(ClonesNamed("Tank(Clone)").empty());

    // A client: from a peer that is not its server.
    NetworkManager& manager = client.Use();
    const netkit::SystemAddress host = Address("127.0.0.1", 5000);
    // Makes a client without a network: the accepted request and the welcome, both from the host's
    // address, establish the host as its server.
    manager.ProcessPacket(MakePacket(host, {netkit::ID_CONNECTION_REQUEST_ACCEPTED}));
    netkit::BitStream welcome;
    welcome.Write(uint8_t(kClientWelcome));
    // The fourth number is the batch size and the fifth the number of batches listed after it,
    // none here.
    for (int32_t v : {1, 0, 1, 50, 0})
        welcome.Write(v);
    manager.ProcessPacket(MakePacket(host, welcome));
    ASSERT_TRUE(manager.IsClient());
    MakeViewObject(client, "Remote", NetworkView::kNoStateSynch, AllocatedID(130));
    netkit::BitStream remote;
    AllocatedID(130).Write(remote);
    manager.ProcessPacket(RPCPacket(Address("127.0.0.1", 4999), kRPCNetworkDestroy, remote));
    EXPECT_TRUE(capture.Contains("from 127.0.0.1:4999, which is not the server. Ignored."));
    EXPECT_EQ(ClonesNamed("Remote").size(), 1u);
    // The same bytes as before, now from the host, so the sender alone decides between refusal and
    // destruction.
    manager.ProcessPacket(RPCPacket(host, kRPCNetworkDestroy, remote));
    EXPECT_TRUE(ClonesNamed("Remote").empty());
}
} // namespace

namespace
{
TEST_F(NetworkRPCTest, AWelcomesBatchesPastTheIdentifiersThatCanTravelAreRefused)
{
    NetworkManager& manager = client.Use();
    const netkit::SystemAddress host = Address("127.0.0.1", 5000);
    manager.ProcessPacket(MakePacket(host, {netkit::ID_CONNECTION_REQUEST_ACCEPTED}));
    netkit::BitStream welcome;
    welcome.Write(uint8_t(kClientWelcome));
    // A batch size of 2^28 and two batches, whose indices are written below. Batch 1 covers 2^28
    // to 2^29 - 1 and can still travel; batch 2 would begin at 2^29.
    for (int32_t v : {1, 0, 1, 1 << 28, 2})
        welcome.Write(v);
    welcome.Write(uint32_t(1));
    welcome.Write(uint32_t(2));
    ConsoleCapture capture;
    manager.ProcessPacket(MakePacket(host, welcome));
    ASSERT_TRUE(manager.IsClient());
    // Batches are judged one by one: the bad one is left out, while the welcome and the good one
    // still count.
    EXPECT_EQ(manager.GetViewIDAllocator().GetOwnBatches(), (std::vector<uint32_t>{1}));
    EXPECT_TRUE(capture.Contains("Refused view ID batch 2 of size 268435456: its identifiers cannot travel."));
}
} // namespace
