// The master-server client against the master server's stand-in: registration and updates over
// the network manager's peer, host-list queries over the interface's own, a redirect, and the
// master server's packets as hostile input.
#include <cstring>
#include "tests/Runtime/Network/NetworkTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/netservices/MasterServer.h"

using namespace nettest;

namespace
{
// Adds a master server running inside the test and an interface that talks to it to the two
// managers of the base fixture. Time for the interface is a number the tests move by hand, so its
// waiting periods pass without real waiting. Packets still travel over loopback, and Pump keeps
// both ends going until a condition holds.
class NetworkMasterServerTest : public NetworkTest
{
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        FakeNow() = 1000.0;
        master = static_cast<MasterServerInterface*>(
            CreateObjectByClassId(MasterServerInterface::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        master->SetClock(&FakeClock);
        SetManagerByIndex(ManagerContext::kMasterServerInterface, master);
        ASSERT_TRUE(master->SetAddress("127.0.0.1", service.GetPort()));
    }
    void TearDown() override
    {
        // The global slot is cleared before the object goes, so nothing can reach a deleted
        // interface, and the base fixture is taken down last.
        SetManagerByIndex(ManagerContext::kMasterServerInterface, nullptr);
        DeleteObject(master);
        NetworkTest::TearDown();
    }
    // The interface runs beside the manager of `owner` (the server's for registrations).
    bool Pump(const std::function<bool()>& done, netservices::MasterServer* other = nullptr)
    {
        // Each turn steps the master servers, then makes the owner's manager the current one
        // before the interface runs, because the interface registers and reports its events
        // through that manager. The pumping of both sides may have left the other one current.
        return PumpUntil(server, client, [&] {
            service.Step();
            if (other != nullptr)
                other->Step();
            owner->Use();
            master->Update();
            return done();
        });
    }

    netservices::MasterServer service;
    MasterServerInterface* master = nullptr;
    // Queries come from the client; a test that registers a host sets this to the server before it
    // pumps.
    Side* owner = &client;
};

// Two separate brakes are tested: a registration too soon after the last one is dropped, and an
// update whose row has not changed is not sent.
TEST_F(NetworkMasterServerTest, RegisteringTwiceWithinTwoSecondsSendsOneAndOnlyAChangedRowUpdates)
{
    owner = &server;
    ASSERT_TRUE(server.Use().InitializeServer(4, 0));
    master->RegisterHost("kyrel", "Game", "first");
    // The row identifier is -1 until the master server answers, so 0 already counts as a valid
    // one.
    ASSERT_TRUE(Pump([&] { return master->GetRowID() >= 0; }));
    EXPECT_TRUE(HasEvent("server:OnMasterServerEvent:3"));
    EXPECT_TRUE(master->IsRegistered());
    // One second lies within the two-second limit, so the second registration has no effect. Its
    // changed comment does not reach the row either, which leaves SendHostUpdate nothing to send.
    FakeNow() += 1.0;
    master->RegisterHost("kyrel", "Game", "again");
    master->SendHostUpdate();
    PumpFor(server, client, 100, [&] { service.Step(); });
    EXPECT_EQ(service.GetUpdates(), 1);
    EXPECT_EQ(master->GetRowsSent(), 1);

    // A new player changes the row: the next periodic update sends it, with the identifier.
    netkit::BitStream hello;
    hello.Write(uint8_t(kClientHello));
    hello.Write(int32_t(1));
    // The hello is fed in without a real connection behind it; it is enough to add a player and so
    // change the row.
    server.manager->ProcessPacket(MakePacket(Address("127.0.0.1", 4001), hello));
    FakeNow() += 11.0;
    ASSERT_TRUE(Pump([&] { return service.GetUpdates() == 2; }));
    const std::vector<netkit::TableRow>& rows = service.Table("kyrel");
    ASSERT_EQ(rows.size(), 1u);
    // The columns the host describes start at cell 4. The count is the server and the one player
    // just added, 1 + 1 = 2.
    EXPECT_EQ(rows[0].cells[4 + 2].number, 2.0);  // connected players, the server counted
    EXPECT_EQ(rows[0].cells[4 + 1].text, "Game");
    EXPECT_EQ(rows[0].cells[4 + 6].number, double(server.manager->GetOwnPort()));

    ConsoleCapture capture;
    server.Use();
    master->UnregisterHost();
    // Moves past the two-second limit, so that the refusal below is due to the game type and not
    // to registering too soon.
    FakeNow() += 3.0;
    master->RegisterHost("", "Game", "");
    EXPECT_TRUE(capture.Contains("Empty game type given during host registration, aborting"));
    EXPECT_TRUE(HasEvent("server:OnMasterServerEvent:0"));
}

TEST_F(NetworkMasterServerTest, AQueryConnectsFirstIgnoresASecondMeanwhileAndListsTheHosts)
{
    // Addresses travel in slots of 16 bytes, so 32 bytes hold two. The first is ended by the zeros
    // after its 8 characters; the second fills its slot, and reading it must stop at the slot's
    // edge.
    std::vector<uint8_t> two(32, 0);
    std::memcpy(two.data(), "10.0.0.1", 8);
    std::memcpy(two.data() + 16, "1234567890123456", 16);  // a full slot without terminator
    service.AddRow("kyrel", "Full", two);
    // 20 is not a multiple of 16. The host stays in the list, but without addresses.
    service.AddRow("kyrel", "Odd", std::vector<uint8_t>(20, '1'));
    // A host with port 0 cannot be reached and is left out, which is why two of the three rows are
    // expected.
    service.AddRow("kyrel", "NoPort", two, 0);
    client.Use();
    ConsoleCapture capture;
    master->QueryHostList("kyrel");
    EXPECT_TRUE(master->IsQueryPending());
    // The first query is still waiting for its connection, so this one is dropped and the service
    // counts a single query.
    master->QueryHostList("kyrel");
    ASSERT_TRUE(Pump([&] { return HasEvent("client:OnMasterServerEvent:4"); }));
    EXPECT_EQ(service.GetQueries(), 1);
    const std::vector<HostData>& hosts = master->GetHostList();
    ASSERT_EQ(hosts.size(), 2u);
    EXPECT_EQ(hosts[0].gameName, "Full");
    EXPECT_EQ(hosts[0].ip, (std::vector<std::string>{"10.0.0.1", "1234567890123456"}));
    EXPECT_EQ(hosts[0].port, 25000);
    EXPECT_EQ(hosts[0].guid, "1234");
    EXPECT_EQ(hosts[0].gameType, "kyrel");
    EXPECT_EQ(hosts[1].gameName, "Odd");
    EXPECT_TRUE(hosts[1].ip.empty());
    EXPECT_TRUE(capture.Contains("Malformed data inside IP information packet. Size was 20.000000"));
    EXPECT_TRUE(capture.Contains("Received malformed data in the host list from the master server"));
}

TEST_F(NetworkMasterServerTest, ARedirectOnAClientRunsTheQueryAgainAtTheNewMasterServer)
{
    netservices::MasterServer next;
    next.AddRow("kyrel", "Moved", std::vector<uint8_t>(16, 0));
    service.AddRow("kyrel", "Before", std::vector<uint8_t>(16, 0));
    client.Use();
    master->QueryHostList("kyrel");
    // The first query has to finish before the redirect: it opens the connection the redirect is
    // sent over, and it is the query to be run again.
    ASSERT_TRUE(Pump([&] { return HasEvent("client:OnMasterServerEvent:4"); }));
    netkit::BitStream redirect;
    redirect.Write(uint8_t(kMasterServerRedirect));
    netkit::SystemAddress to = Address("127.0.0.1", next.GetPort());
    // Addresses are written with all bits inverted and ports as they are. The master server's
    // address comes first, the facilitator's second, and the checks at the end show that both were
    // turned back.
    redirect.Write(~to.binaryAddress);
    redirect.Write(to.port);
    redirect.Write(~to.binaryAddress);
    redirect.Write(uint16_t(50005));
    ASSERT_EQ(service.GetConnections().size(), 1u);
    service.Send(service.GetConnections()[0], redirect);
    // Both lists hold one host, so the name tells the new answer from the old one. The second
    // service is stepped too, or the repeated query would never be answered.
    ASSERT_TRUE(Pump([&] { return master->GetHostList().size() == 1 && master->GetHostList()[0].gameName == "Moved"; }, &next));
    EXPECT_EQ(next.GetQueries(), 1);
    EXPECT_EQ(master->GetAddress(), to);
    EXPECT_EQ(client.manager->GetFacilitatorAddress(), Address("127.0.0.1", 50005));
}

// Each packet promises more than it holds or has an unknown identifier. It must be reported or
// ignored, and leave the interface's state alone.
TEST_F(NetworkMasterServerTest, TheMasterServersPacketsAreReadWithinThemselves)
{
    const netkit::SystemAddress from = Address("127.0.0.1", service.GetPort());
    ConsoleCapture capture;
    // Announces 50 characters and carries two. The same notice with the right length is accepted
    // next.
    master->ProcessPacket(MakePacket(from, {kMasterServerNotice, 0, 0, 0, 50, 'h', 'i'}));
    EXPECT_TRUE(capture.Contains("Received a damaged notice from the master server"));
    master->ProcessPacket(MakePacket(from, {kMasterServerNotice, 0, 0, 0, 2, 'h', 'i'}));
    EXPECT_TRUE(capture.Contains("Message from master server: hi"));
    master->ProcessPacket(MakePacket(from, {kMasterServerRowId, 0, 1}));
    EXPECT_TRUE(capture.Contains("Received a damaged row identifier"));
    // Only two of the identifier's four bytes were there, and no row may be made up from them.
    EXPECT_EQ(master->GetRowID(), -1);
    master->ProcessPacket(MakePacket(from, {kMasterServerRedirect, 1, 2, 3}));
    EXPECT_TRUE(capture.Contains("Received a damaged redirect"));
    // The count reads as the largest 32-bit number with no row behind it, so it must not be used
    // to size or fill the host list.
    master->ProcessPacket(MakePacket(from, {netkit::ID_DATABASE_QUERY_REPLY, 0xff, 0xff, 0xff, 0xff}));
    EXPECT_TRUE(master->GetHostList().empty());
    master->ProcessPacket(MakePacket(from, {99}));
    EXPECT_TRUE(capture.Contains("Unknown message from master server (127.0.0.1:" + std::to_string(service.GetPort()) + ") 99"));
}
} // namespace

namespace
{
TEST_F(NetworkMasterServerTest, InformationalTextsWaitForDebugLevelOneAndTheNoticeIsALogEntry)
{
    const netkit::SystemAddress from = Address("127.0.0.1", service.GetPort());
    const char* const informational[] = {"Connected to master server at", "Disconnected from master server",
                                         "Received identifier 7 from master server",
                                         "Incoming host list query response from master server."};
    // The same four packets are fed at both debug levels, so the level is all that can change
    // which texts appear.
    const auto feed = [&] {
        master->ProcessPacket(MakePacket(from, {netkit::ID_CONNECTION_REQUEST_ACCEPTED}));
        master->ProcessPacket(MakePacket(from, {netkit::ID_DISCONNECTION_NOTIFICATION}));
        master->ProcessPacket(MakePacket(from, {kMasterServerRowId, 0, 0, 0, 7}));
        master->ProcessPacket(MakePacket(from, {netkit::ID_DATABASE_QUERY_REPLY}));
    };
    client.Use();
    {
        // The block ends this capture before the second begins, which keeps the texts of the two
        // levels apart.
        ConsoleCapture capture;
        feed();
        for (const char* text : informational)
            EXPECT_FALSE(capture.Contains(text)) << text;
        master->ProcessPacket(MakePacket(from, {kMasterServerNotice, 0, 0, 0, 2, 'h', 'i'}));
        ASSERT_FALSE(capture.Levels().empty());
        EXPECT_TRUE(capture.Contains("Message from master server: hi"));
        EXPECT_EQ(capture.Levels().back(), 3) << "an unconditional log entry, not an error";
    }
    client.manager->SetDebugLevel(1);
    ConsoleCapture capture;
    feed();
    for (const char* text : informational)
        EXPECT_TRUE(capture.Contains(text)) << text;
}

// The client's manager never connected anywhere, so its disconnection has no session to end. It
// must still reach the interface's own peer and drop the query waiting there.
TEST_F(NetworkMasterServerTest, TheManagersDisconnectShutsTheQueryPeer)
{
    client.Use();
    master->QueryHostList("kyrel");
    // Stops pumping as soon as the connection stands, while the query is still without its answer.
    ASSERT_TRUE(Pump([&] { return master->GetOwnPeer().IsConnected(master->GetAddress()); }));
    client.manager->Disconnect(0, true);
    EXPECT_FALSE(master->GetOwnPeer().IsActive());
    EXPECT_FALSE(master->IsQueryPending());
}
} // namespace
