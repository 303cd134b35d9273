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
        NetworkTest::SetUp();
        FakeNow() = 100.0;
        server.manager->SetClock(&FakeClock);
        client.manager->SetClock(&FakeClock);
    }
    bool Pump(netservices::ConnectionTesterService& tester, Side& side, const std::function<bool()>& done)
    {
        return PumpUntil(side, side, [&] {
            tester.Step();
            return done();
        });
    }
};

TEST_F(NetworkServicesTest, TheTestersNatClassesAndAnInvalidOne)
{
    struct Case { uint8_t natClass; int status; };
    for (const Case& c : {Case{0, 2}, Case{3, 5}, Case{4, 6}, Case{5, -2}})
    {
        netservices::ConnectionTesterService tester(c.natClass, false);
        NetworkManager* manager = NewManager();
        manager->SetClock(&FakeClock);
        Side side{manager, "tester"};
        ASSERT_TRUE(side.Use().SetConnectionTesterAddress("127.0.0.1", tester.GetPort()));
        ConsoleCapture capture;
        EXPECT_EQ(manager->TestConnection(1), -1);
        EXPECT_TRUE(Pump(tester, side, [&] { return manager->GetTesterStatus() != -1; })) << int(c.natClass);
        EXPECT_EQ(manager->GetTesterStatus(), c.status) << int(c.natClass);
        EXPECT_EQ(capture.Contains("Connection Tester returned invalid NAT type."), c.status == -2);
        DeleteObject(manager);
    }
    server.Use();
}

TEST_F(NetworkServicesTest, ATesterConnectingBackGivesTwoAndOneAnsweringDoneThree)
{
    netservices::ConnectionTesterService back(0, true);
    ASSERT_TRUE(server.Use().InitializeServer(4, 0));
    ASSERT_TRUE(server.manager->SetConnectionTesterAddress("127.0.0.1", back.GetPort()));
    server.manager->TestConnection(2);
    ASSERT_TRUE(Pump(back, server, [&] { return server.manager->GetTesterStatus() != -1; }));
    EXPECT_EQ(server.manager->GetTesterStatus(), 2);
    EXPECT_EQ(server.manager->GetConnectionCount(), 0);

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
    client.Step();
    EXPECT_EQ(client.manager->GetTesterStatus(), -1);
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
    FakeNow() += 1.5;
    client.Step();
    EXPECT_FALSE(manager.IsInternalPingPending());
    EXPECT_TRUE(capture.Contains("Unable to connect internally to NAT target(s), no response."));
    EXPECT_TRUE(HasEvent("client:OnFailedToConnect:-5"));

    manager.SetDebugLevel(1);
    manager.StartInternalPing();
    manager.ProcessPacket(MakePacket(Address("127.0.0.1", 4000), {netkit::ID_PONG}));
    EXPECT_FALSE(manager.IsInternalPingPending());
    EXPECT_TRUE(capture.Contains("Running as client. No player ID set yet."));
}
} // namespace
