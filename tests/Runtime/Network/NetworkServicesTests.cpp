// The connection tester against its stand-in, and the internal ping's pong and time-out, on a
// fake clock.
#include "tests/Runtime/Network/NetworkTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/netservices/ConnectionTesterService.h"

using namespace nettest;

namespace
{
class NetworkServicesTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        // The base creates both managers, so it has to run before their clocks can be set.
        NetworkTest::SetUp();
        // The fake time is one static shared by the whole process; setting it here drops whatever
        // an earlier test added.
        FakeNow() = 100.0;
        server.manager->SetClock(&FakeClock);
        client.manager->SetClock(&FakeClock);
    }
    bool Pump(netservices::ConnectionTesterService& tester, Side& side, const std::function<bool()>& done)
    {
        // The same side is passed twice, so its manager updates twice for each tester step. The
        // loop's limit is real time while the fake clock stands still, so a slow pass cannot
        // trigger the manager's one-minute time-out.
        return PumpUntil(side, side, [&] {
            tester.Step();
            return done();
        });
    }
};

TEST_F(NetworkServicesTest, TheTestersNatClassesAndAnInvalidOne)
{
    struct Case { uint8_t natClass; int status; };
    // Accepted classes come back as the class plus two, so 3 gives 5 and 4 gives 6. Class 5 is out
    // of range and gives -2.
    for (const Case& c : {Case{0, 2}, Case{3, 5}, Case{4, 6}, Case{5, -2}})
    {
        netservices::ConnectionTesterService tester(c.natClass, false);
        NetworkManager* manager = NewManager();
        manager->SetClock(&FakeClock);
        Side side{manager, "tester"};
        ASSERT_TRUE(side.Use().SetConnectionTesterAddress("127.0.0.1", tester.GetPort()));
        ConsoleCapture capture;
        // -1 means undecided, which is why the pumps wait for the status to become anything else.
        EXPECT_EQ(manager->TestConnection(1), -1);
        EXPECT_TRUE(Pump(tester, side, [&] { return manager->GetTesterStatus() != -1; })) << int(c.natClass);
        EXPECT_EQ(manager->GetTesterStatus(), c.status) << int(c.natClass);
        // Checked in both directions: the error must appear for class 5 and must be absent for the
        // other three.
        EXPECT_EQ(capture.Contains("Connection Tester returned invalid NAT type."), c.status == -2);
        DeleteObject(manager);
    }
    // The loop left its own managers in the network slot and deleted them; this puts a live one
    // back before teardown.
    server.Use();
}

TEST_F(NetworkServicesTest, ATesterConnectingBackGivesTwoAndOneAnsweringDoneThree)
{
    netservices::ConnectionTesterService back(0, true);
    // The server has to be running first, since this tester answers by opening a connection back
    // to it.
    ASSERT_TRUE(server.Use().InitializeServer(4, 0));
    ASSERT_TRUE(server.manager->SetConnectionTesterAddress("127.0.0.1", back.GetPort()));
    server.manager->TestConnection(2);
    ASSERT_TRUE(Pump(back, server, [&] { return server.manager->GetTesterStatus() != -1; }));
    EXPECT_EQ(server.manager->GetTesterStatus(), 2);
    // The tester's own connection must not be left counted as a player's.
    EXPECT_EQ(server.manager->GetConnectionCount(), 0);

    // Same class 0, but this tester does not connect back, so test type 2 ends in 3 instead of 2.
    netservices::ConnectionTesterService done(0, false);
    ASSERT_TRUE(client.Use().SetConnectionTesterAddress("127.0.0.1", done.GetPort()));
    client.manager->TestConnection(2);
    ASSERT_TRUE(Pump(done, client, [&] { return client.manager->GetTesterStatus() != -1; }));
    EXPECT_EQ(client.manager->GetTesterStatus(), 3);
}

TEST_F(NetworkServicesTest, ATestTimesOutAfterAMinuteAndStaysTimedOut)
{
    // No tester listens at this port: the connect is still being tried when the clock jumps.
    ASSERT_TRUE(client.Use().SetConnectionTesterAddress("127.0.0.1", 9));
    client.manager->TestConnection(2);
    // One step before the jump leaves the attempt under way and still undecided at 100 seconds.
    client.Step();
    EXPECT_EQ(client.manager->GetTesterStatus(), -1);
    // The clock goes from 100 to 161, just past the minute. The capture starts after the first
    // step, so the message can only come from the next one.
    FakeNow() += 61.0;
    ConsoleCapture capture;
    client.Step();
    EXPECT_EQ(client.manager->GetTesterStatus(), -2);
    EXPECT_TRUE(capture.Contains("Timeout during connection test"));
    client.Step();
    EXPECT_EQ(client.manager->GetTesterStatus(), -2);
}

TEST_F(NetworkServicesTest, AnInternalPingConnectsOnItsPongAndFailsAfterFiveSeconds)
{
    NetworkManager& manager = client.Use();
    ConsoleCapture capture;
    // A pong while no ping waits is only logged.
    manager.ProcessPacket(MakePacket(Address("127.0.0.1", 4000), {netkit::ID_PONG}));
    EXPECT_TRUE(capture.Contains("Received pong from 127.0.0.1:4000"));
    EXPECT_FALSE(capture.Contains("Running as client"));

    manager.StartInternalPing();
    FakeNow() += 4.0;
    client.Step();
    EXPECT_TRUE(manager.IsInternalPingPending());
    // The ping began at 100; at 104 it still waits, and at 105.5 it is past the five seconds.
    FakeNow() += 1.5;
    client.Step();
    EXPECT_FALSE(manager.IsInternalPingPending());
    EXPECT_TRUE(capture.Contains("Unable to connect internally to NAT target(s), no response."));
    EXPECT_TRUE(HasEvent("client:OnFailedToConnect:-5"));

    manager.SetDebugLevel(1);
    // The clock does not move between this ping and its pong, so the time-out plays no part.
    manager.StartInternalPing();
    manager.ProcessPacket(MakePacket(Address("127.0.0.1", 4000), {netkit::ID_PONG}));
    EXPECT_FALSE(manager.IsInternalPingPending());
    // The pong was injected with no server behind it, so nothing has assigned a player ID.
    EXPECT_TRUE(capture.Contains("Running as client. No player ID set yet."));
}
} // namespace

#include "tests/support/netservices/NatFacilitator.h"

namespace
{
class NetworkPunchthroughTest : public NetworkTest
{
protected:
    bool Pump(netservices::NatFacilitator& facilitator, const std::function<bool()>& done)
    {
        return PumpUntil(server, client, [&] {
            facilitator.Step();
            return done();
        });
    }
};

TEST_F(NetworkPunchthroughTest, AClientReachesTheServerByItsGUIDAndAnUnknownTargetFailsWith69)
{
    netservices::NatFacilitator facilitator;
    server.Use().SetNATEnabled(true);
    ASSERT_TRUE(server.manager->SetFacilitatorAddress("127.0.0.1", facilitator.GetPort()));
    ASSERT_TRUE(server.manager->InitializeServer(4, 0));
    // The facilitator can only introduce a target it is connected to, so the server must have
    // registered before a client asks for it.
    ASSERT_TRUE(Pump(facilitator, [&] { return facilitator.GetConnectionCount() == 1; }));

    ASSERT_TRUE(client.Use().SetFacilitatorAddress("127.0.0.1", facilitator.GetPort()));
    ConsoleCapture capture;
    // One above the server's GUID matches no connected peer. The call still returns 0, because the
    // failure arrives later as an event.
    ASSERT_EQ(client.manager->ConnectToServerByGUID(server.manager->GetPeer().GetGuid() + 1), 0);
    ASSERT_TRUE(Pump(facilitator, [&] { return HasEvent("client:OnFailedToConnect:69"); }));
    EXPECT_TRUE(capture.Contains("not connected to NAT facilitator 127.0.0.1:" + std::to_string(facilitator.GetPort())));

    // A second client with the right GUID gets through and is welcomed.
    DeleteObject(client.manager);
    client.manager = NewManager();
    ASSERT_TRUE(client.Use().SetFacilitatorAddress("127.0.0.1", facilitator.GetPort()));
    ASSERT_EQ(client.manager->ConnectToServerByGUID(server.manager->GetPeer().GetGuid()), 0);
    ASSERT_TRUE(Pump(facilitator, [&] { return client.manager->IsClient() && server.manager->GetConnectionCount() == 1; }));
    // The server's own port shows that the client ended up connected to the server and not to the
    // facilitator.
    EXPECT_EQ(client.manager->GetServerAddress().port, server.manager->GetOwnPort());

    // The facilitator going away is not the server going away.
    facilitator.Shutdown();
    PumpFor(server, client, 300);
    EXPECT_TRUE(client.manager->IsClient());
    EXPECT_EQ(client.manager->GetPlayers().size(), 1u);
}

TEST_F(NetworkPunchthroughTest, PunchthroughMessagesAreReadWithinThemselvesWhileItIsOn)
{
    NetworkManager& manager = client.Use();
    const netkit::SystemAddress from = Address("127.0.0.1", 4000);
    manager.SetNATEnabled(true);
    ConsoleCapture capture;
    // Only two bytes follow the message ID, too few for the eight-byte target GUID that the next
    // packet carries, with its 9 in the last byte.
    manager.ProcessPacket(MakePacket(from, {netkit::ID_NAT_TARGET_NOT_CONNECTED, 1, 2}));
    EXPECT_TRUE(capture.Contains("Received a damaged punch-through message 69 from 127.0.0.1:4000. Ignored."));
    manager.ProcessPacket(MakePacket(from, {netkit::ID_NAT_CONNECTION_TO_TARGET_LOST, 0, 0, 0, 0, 0, 0, 0, 9}));
    EXPECT_TRUE(capture.Contains("Connection to target 9 lost"));
    EXPECT_TRUE(HasEvent("client:OnFailedToConnect:71"));
    // 0x80 sets the first bit after the ID, which marks the side that started the attempt. The
    // next packet lacks that byte and is taken as the receiving side.
    manager.ProcessPacket(MakePacket(from, {netkit::ID_NAT_PUNCHTHROUGH_FAILED, 0x80}));
    EXPECT_TRUE(HasEvent("client:OnFailedToConnect:73"));
    manager.ProcessPacket(MakePacket(from, {netkit::ID_NAT_PUNCHTHROUGH_FAILED}));
    EXPECT_TRUE(capture.Contains("Receiving NAT punchthrough attempt from target"));
    manager.ProcessPacket(MakePacket(from, {netkit::ID_NAT_ALREADY_IN_PROGRESS}));
    EXPECT_TRUE(capture.Contains("Unhandled message 72 from 127.0.0.1:4000"));
}
} // namespace
