// The relay proxy between managers over loopback, against the proxy's stand-in: a server's relay
// port, a client's hello and welcome through the proxy, calls both ways, and the proxy's messages
// refused from anyone but the configured proxy.
#include "tests/Runtime/Network/NetworkTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/netservices/RelayProxy.h"

using namespace nettest;

namespace
{
// Adds the relay proxy to the pumping of server and client. The proxy is stepped in the test's own
// thread, so a test that routes traffic through it has to wait with Pump; PumpUntil alone would
// leave the proxy standing still.
class NetworkProxyTest : public NetworkTest
{
protected:
    // Called before the side initializes or connects, so that its first message already takes the
    // proxy's way. A failed assertion here returns from this helper, not from the test that called
    // it.
    void UseProxy(Side& side, netservices::RelayProxy& proxy)
    {
        side.Use().SetUseProxy(true);
        ASSERT_TRUE(side.manager->SetProxyAddress("127.0.0.1", proxy.GetPort()));
    }
    // The proxy's step sits inside the condition, so it moves once each time PumpUntil asks
    // whether it is done, and the answer is taken after that step.
    bool Pump(netservices::RelayProxy& proxy, const std::function<bool()>& done)
    {
        return PumpUntil(server, client, [&] {
            proxy.Step();
            return done();
        });
    }
};

TEST_F(NetworkProxyTest, AClientsHelloAndTheWelcomeTravelThroughTheProxyAndSoDoCalls)
{
    netservices::RelayProxy proxy(40001);
    UseProxy(server, proxy);
    ASSERT_TRUE(server.manager->InitializeServer(4, 0));
    // The relay port comes from the proxy, so the event has to be waited for. Its value is -2 when
    // there is a port; the port itself is read from the manager.
    ASSERT_TRUE(Pump(proxy, [&] { return HasEvent("server:OnServerInitialized:-2"); }));
    EXPECT_EQ(server.manager->GetRelayPort(), 40001);

    UseProxy(client, proxy);
    ASSERT_EQ(client.manager->ConnectToServer("127.0.0.1", server.manager->GetOwnPort()), 0);
    ASSERT_TRUE(Pump(proxy, [&] { return client.manager->IsClient(); }));
    // The two addresses part here: the proxy was told which server is meant, while the client
    // takes the proxy's address for its server's. Whatever is sent to GetServerAddress() below
    // therefore goes through the proxy.
    EXPECT_EQ(proxy.GetNamedServer().port, server.manager->GetOwnPort());
    EXPECT_EQ(client.manager->GetServerAddress(), client.manager->GetProxyAddress());
    ASSERT_EQ(server.manager->GetPlayers().size(), 1u);
    const ConnectedPlayer player = server.manager->GetPlayers()[0];
    EXPECT_TRUE(player.relayed);
    // The player is listed under the client's own port, not the proxy's, though the packets came
    // in from the proxy.
    EXPECT_EQ(player.address.port, client.manager->GetOwnPort());

    // The server's call reaches the relayed client; the client's reaches the server as theirs.
    int received = 0;
    client.manager->RegisterRPC("Hit", [&](netkit::RPCParameters&) { ++received; });
    server.manager->RegisterScriptRPC("Hit");
    MakeViewObject(server, "cube", NetworkView::kNoStateSynch, SceneID(1));
    netkit::BitStream call;
    SceneID(1).Write(call);
    // Mode 4 asks for buffering without a relay to others. The call's arrival thus shows as one
    // entry in the server's buffer, and the client's counter stays at the one call the server
    // sent.
    call.WriteBits(4, 3);
    server.manager->RelayRPCToPlayer("Hit", call, player.playerIndex);
    ASSERT_TRUE(client.Use().GetPeer().RPC("Hit", &call, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0,
                                           client.manager->GetServerAddress(), false));
    ASSERT_TRUE(Pump(proxy, [&] { return received == 1 && server.manager->GetBufferedRPCs().size() == 1; }));
    EXPECT_EQ(server.manager->GetBufferedRPCs()[0].sender, player.playerIndex);

    // The client leaves through the proxy.
    client.manager->Disconnect(100);
    ASSERT_TRUE(Pump(proxy, [&] { return server.manager->GetPlayers().empty(); }));
    EXPECT_TRUE(HasEvent("server:OnPlayerDisconnected:1"));
}

// The client's handshake is with the proxy, so the server checks the password the proxy forwards.
TEST_F(NetworkProxyTest, AProxiedClientJoinsAPasswordedServerOnlyWithItsPassword)
{
    struct Case
    {
        // Also printed with each failed check, to tell which pass it belongs to.
        const char* password;
        bool joins;
    };
    const Case cases[] = {{"", false}, {"wrong", false}, {"secret", true}};
    for (const Case& c : cases)
    {
        // The framework has already run SetUp, so even the first pass takes the fixture down
        // before building a fresh one. Each pass ends with the fixture up, ready for the
        // framework's own TearDown.
        TearDown();
        SetUp();
        netservices::RelayProxy proxy(40002);
        UseProxy(server, proxy);
        ASSERT_TRUE(server.manager->InitializeServer(4, 0, "secret"));
        ASSERT_TRUE(Pump(proxy, [&] { return HasEvent("server:OnServerInitialized:-2"); }));
        UseProxy(client, proxy);
        ConsoleCapture console;
        ASSERT_EQ(client.manager->ConnectToServer("127.0.0.1", server.manager->GetOwnPort(), c.password), 0);
        // Waits for either outcome, since a refused client would otherwise use up the whole time
        // limit. The capture is new in each pass, so an earlier refusal cannot end a later wait.
        ASSERT_TRUE(Pump(proxy, [&] { return client.manager->IsClient() || console.Contains("wrong server password"); })) << c.password;
        EXPECT_EQ(client.manager->IsClient(), c.joins) << c.password;
        EXPECT_EQ(server.manager->GetPlayers().size(), c.joins ? 1u : 0u) << c.password;
    }
}

TEST_F(NetworkProxyTest, AProxyWithoutAPortToGiveTellsTheScriptsMinusOne)
{
    netservices::RelayProxy proxy(0);
    UseProxy(server, proxy);
    ASSERT_TRUE(server.manager->InitializeServer(4, 0));
    // Port 0 from the proxy turns the event's value from -2 into -1.
    ASSERT_TRUE(Pump(proxy, [&] { return HasEvent("server:OnServerInitialized:-1"); }));
    EXPECT_EQ(server.manager->GetRelayPort(), 0);
}

TEST_F(NetworkProxyTest, TheProxysMessagesCountOnlyFromTheConfiguredProxy)
{
    // No proxy runs in this test: packets are handed straight to ProcessPacket with a chosen
    // sender, so each result can be checked at once without pumping.
    NetworkManager& manager = server.Use();
    ASSERT_TRUE(manager.InitializeServer(4, 0));
    const netkit::SystemAddress proxy = Address("127.0.0.1", 4500);
    const netkit::SystemAddress direct = Address("127.0.0.1", 4001);
    netkit::BitStream hello;
    hello.Write(uint8_t(kClientHello));
    hello.Write(int32_t(1));
    manager.ProcessPacket(MakePacket(direct, hello));
    ASSERT_EQ(manager.GetPlayers().size(), 1u);
    // Wraps a message as the proxy forwards it: identifier, the client's address with its bits
    // inverted, its port, then the inner bytes. The sender is the proxy, while the client named
    // inside is the direct player.
    auto relayed = [&](std::vector<uint8_t> inner) {
        netkit::BitStream stream;
        stream.Write(uint8_t(kProxyRelayFromClient));
        stream.Write(~direct.binaryAddress);
        stream.Write(direct.port);
        stream.WriteBytes(inner.data(), inner.size());
        return MakePacket(proxy, stream);
    };
    ConsoleCapture capture;
    // Use-proxy off: the proxy is nobody; a forged disconnection of the direct player.
    manager.ProcessPacket(relayed({netkit::ID_DISCONNECTION_NOTIFICATION}));
    EXPECT_TRUE(capture.Contains("Unhandled message 135 from 127.0.0.1:4500"));
    manager.ProcessPacket(MakePacket(proxy, {kProxyServerInit, 0, 0, 0, 2, 0, 9}));
    EXPECT_TRUE(capture.Contains("Unhandled message 136 from 127.0.0.1:4500"));
    manager.SetUseProxy(true);
    ASSERT_TRUE(manager.SetProxyAddress("127.0.0.1", 4500));
    // From the proxy: a direct player cannot be removed through it, a short packet is damaged.
    manager.ProcessPacket(relayed({netkit::ID_DISCONNECTION_NOTIFICATION}));
    EXPECT_TRUE(capture.Contains("Received a relayed disconnection for 127.0.0.1:4001, which is no proxied client. Ignored."));
    EXPECT_EQ(manager.GetPlayers().size(), 1u);
    manager.ProcessPacket(MakePacket(proxy, {kProxyRelayFromClient, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(capture.Contains("Received a damaged relayed message from 127.0.0.1:4500. Ignored."));
    // Two bytes after the timestamp identifier leave no message identifier to find behind it,
    // which the log shows as -1.
    manager.ProcessPacket(relayed({netkit::ID_TIMESTAMP, 1, 2}));
    EXPECT_TRUE(capture.Contains("Unhandled relayed message -1 from 127.0.0.1:4500"));
    manager.ProcessPacket(MakePacket(proxy, {kProxyServerInit, 0, 0}));
    EXPECT_TRUE(capture.Contains("Received a damaged proxy server init from 127.0.0.1:4500. Ignored."));
    manager.ProcessPacket(relayed({netkit::ID_RPC, 0}));
    EXPECT_TRUE(capture.Contains("Error receiving proxy RPC: "));
}

TEST_F(NetworkProxyTest, AClientTakesOnlyItsServersConnectionForTheServers)
{
    Connect();
    // A lost connection reported for port 4999, which is not the server's address. Taking it at
    // its word would end a connection that still works.
    netkit::Packet lost = MakePacket(Address("127.0.0.1", 4999), {netkit::ID_CONNECTION_LOST});
    client.Use().ProcessPacket(lost);
    EXPECT_TRUE(client.manager->IsClient());
    EXPECT_EQ(client.manager->GetPlayers().size(), 1u);
    EXPECT_FALSE(HasEvent("client:OnDisconnectedFromServer:20"));
}
} // namespace
