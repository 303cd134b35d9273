// The network manager and network views: two managers over loopback (connection, welcome,
// state synchronisation, disconnection) and packets handed to the dispatch directly (the
// identifier table and the checks against hostile peers).
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <vector>
#include "tests/Runtime/Network/NetworkTestSupport.h"
#include "Runtime/Network/NetworkModule.h"
#include "Runtime/Network/NetworkUtility.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "tests/support/ConsoleCapture.h"

using namespace nettest;

namespace
{
// Counts overlapping hits as well, because the search resumes one character after the last match:
// "aa" is found twice in "aaa". The log texts counted here cannot overlap themselves, so the
// result is the number of messages.
int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A manager made a client without a server: it took the connection of `server` and its welcome.
void WelcomeOffline(Side& side, const netkit::SystemAddress& server, std::vector<uint32_t> batches = {0, 1})
{
    NetworkManager& manager = side.Use();
    // The accepted connection has to come first. It tells the manager which address is its server,
    // and a welcome from any other address is ignored.
    manager.ProcessPacket(MakePacket(server, {netkit::ID_CONNECTION_REQUEST_ACCEPTED}));
    netkit::BitStream welcome;
    welcome.Write(uint8_t(kClientWelcome));
    // The third number is the player's identifier, the fourth the size of a batch, and the fifth
    // how many batch numbers follow. With the defaults that is player 1, 50 identifiers a batch,
    // and two batches, 0 and 1. The count comes from the vector, so it cannot disagree with what
    // is written below.
    for (int32_t v : {1, 0, 1, 50, int32_t(batches.size())})
        welcome.Write(v);
    for (uint32_t batch : batches)
        welcome.Write(batch);
    manager.ProcessPacket(MakePacket(server, welcome));
}

// A plain (mode 2) Transform state for the view: position, rotation, scale.
netkit::BitStream TransformState(const NetworkViewID& id, std::vector<float> values, size_t cutBytes = 0)
{
    netkit::BitStream stream;
    stream.Write(uint8_t(kStateUpdate));
    id.Write(stream);
    for (float v : values)
        stream.Write(v);
    if (cutBytes == 0)
        return stream;
    // Dropping bytes from the end imitates a packet cut short: ten floats take 40 bytes, and a cut
    // of 4 leaves 36, losing the last scale value. The cut must not exceed the bytes written,
    // since the subtraction is unsigned and would wrap.
    return netkit::BitStream(stream.GetData(), stream.GetNumberOfBytesUsed() - cutBytes);
}

// Position (1, 2, 3), then the rotation with w last, here the identity, then a scale of 1. Only
// the position shows whether the state was applied.
const std::vector<float> kMovedState = {1, 2, 3, 0, 0, 0, 1, 1, 1, 1};
} // namespace

// Checks one connection from both ends. Events are recorded as the side, the event's name and its
// argument, so the same event on server and client can be told apart.
TEST_F(NetworkTest, ConnectingWelcomesTheClientWithTwoBatches)
{
    Connect();
    EXPECT_TRUE(HasEvent("server:OnServerInitialized:0"));
    EXPECT_TRUE(HasEvent("server:OnPlayerConnected:1"));
    EXPECT_TRUE(HasEvent("client:OnConnectedToServer"));
    EXPECT_TRUE(server.manager->IsServer());
    EXPECT_EQ(client.manager->GetPlayerID(), 1);
    NetworkViewIDAllocator& allocator = client.manager->GetViewIDAllocator();
    EXPECT_EQ(allocator.GetBatchSize(), 50u);
    EXPECT_EQ(allocator.GetOwnBatches(), (std::vector<uint32_t>{0, 1}));
    // The server keeps one owner for each batch it handed out. Batches 0 and 1 both belong to
    // player 1, which matches the two batches the client counts as its own.
    EXPECT_EQ(server.manager->GetViewIDAllocator().GetBatchOwners(), (std::vector<int32_t>{1, 1}));
    ASSERT_EQ(client.manager->GetPlayers().size(), 1u);
    // Each side lists the other: the client sees the server as player 0, and the server sees the
    // client as player 1.
    EXPECT_EQ(client.manager->GetPlayers()[0].playerIndex, 0);
    EXPECT_EQ(server.manager->GetPlayers()[0].playerIndex, 1);
}

// Sends are counted through the texts the server logs at debug level 2, while the copy's transform
// shows what really arrived. The capture is cleared between phases so that each count covers one
// phase alone.
TEST_F(NetworkTest, ATransformArrivesAsInitialStateThenAtMostFifteenUpdatesASecond)
{
    Connect();
    NetworkView& source = MakeViewObject(server, "cube", NetworkView::kReliableDeltaCompressed, SceneID(1));
    NetworkView& copy = MakeViewObject(client, "cube", NetworkView::kReliableDeltaCompressed, SceneID(1));
    Transform& sourceTransform = *source.GetGameObject()->GetTransform();
    Transform& copyTransform = *copy.GetGameObject()->GetTransform();

    server.manager->SetDebugLevel(2);
    ConsoleCapture capture;
    ASSERT_TRUE(PumpUntil(server, client, [&] { return copy.HasReceivedInitialState(); }));
    EXPECT_EQ(CountOf(capture.Text(), "Sending generic initial state update"), 1);

    // Moving every step for half a second: at most 15 updates a second go out.
    capture.Clear();
    // The position changes by 0.01 in every step, so a delta-compressed view has something new to
    // send at each opportunity and only the send rate can hold it back.
    float x = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    PumpFor(server, client, 500, [&] { sourceTransform.SetLocalPosition(Vector3f(x += 0.01f, 2.0f, -3.0f)); });
    // The limit is worked out from the time really spent, because the pump may run longer than the
    // 500 ms asked for. At 0.5 seconds it is int(7.5) + 1 = 8, the extra one allowing for a send
    // right at the start of the interval.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int updates = CountOf(capture.Text(), "Sending generic state update");
    EXPECT_GE(updates, 3);
    EXPECT_LE(updates, int(seconds * 15.0) + 1);
    // The last step may have moved the cube after the last update went out, so the pump goes on
    // until the copy has caught up. The y and z values were the same in every step and need no
    // waiting of their own.
    ASSERT_TRUE(PumpUntil(server, client, [&] {
        return std::fabs(copyTransform.GetLocalPosition().x - sourceTransform.GetLocalPosition().x) < 1e-5f;
    }));
    EXPECT_NEAR(copyTransform.GetLocalPosition().y, 2.0f, 1e-5f);
    EXPECT_NEAR(copyTransform.GetLocalPosition().z, -3.0f, 1e-5f);

    // Unmoved, a delta-compressed view sends nothing.
    capture.Clear();
    // At 15 updates a second one falls due about every 67 ms, so 250 ms hold at least three
    // chances to send. The silence therefore comes from the unchanged state and not from the rate
    // limit.
    PumpFor(server, client, 250);
    EXPECT_EQ(CountOf(capture.Text(), "Sending generic state update"), 0);
}

// Covers both ends of the group mask. The receiver can refuse a group, in which case packets still
// travel and are dropped on arrival, or the sender can switch it off, in which case nothing is
// sent.
TEST_F(NetworkTest, ModeTwoSendsEveryTickAndGroupMasksSilenceViews)
{
    Connect();
    NetworkView& source = MakeViewObject(server, "cube", NetworkView::kUnreliableBruteForce, SceneID(2));
    NetworkView& copy = MakeViewObject(client, "cube", NetworkView::kUnreliableBruteForce, SceneID(2));
    server.manager->SetDebugLevel(2);
    client.manager->SetDebugLevel(1);
    ConsoleCapture capture;
    // Nobody moves the cube, yet a second update must follow the first. This is where the mode
    // differs from delta compression, which stays silent for an unmoved object.
    EXPECT_TRUE(PumpUntil(server, client, [&] { return CountOf(capture.Text(), "Sending generic state update") >= 2; }));

    // The client stops accepting the view's group from the server.
    source.SetGroup(3);
    copy.SetGroup(3);
    // Player 0 is the server in the client's list, so this refuses group 3 from the server only.
    // The server is not told and goes on sending, which is why the refusal shows up in the log.
    client.manager->SetReceivingEnabled(0, 3, false);
    capture.Clear();
    EXPECT_TRUE(PumpUntil(server, client, [&] { return capture.Contains("because the channel 3 is disabled"); }));

    // The server stops sending the group: nothing goes out.
    server.manager->SetSendingEnabled(3, false);
    // The first 50 ms let things settle and are cleared from the capture. The 200 ms after them
    // are long enough for about three updates at 15 a second, had the group still been sent.
    PumpFor(server, client, 50);
    capture.Clear();
    PumpFor(server, client, 200);
    EXPECT_EQ(CountOf(capture.Text(), "Sending generic state update"), 0);
}

// Ownership follows from the view's identifier alone. The test first lets state travel from the
// owning client to the server, then hands over three packets that break the rule in different
// ways: state from a client that is not the owner, state for the receiver's own view, and state
// from a stranger.
TEST_F(NetworkTest, AClientDrivesOnlyItsOwnViewsAndTheServerTakesStateOnlyFromOwners)
{
    Connect();
    // Allocated identifier 60 lies in the client's batch 1: the client owns the view.
    NetworkView& owned = MakeViewObject(client, "ship", NetworkView::kReliableDeltaCompressed, AllocatedID(60));
    NetworkView& ownedOnServer = MakeViewObject(server, "ship", NetworkView::kReliableDeltaCompressed, AllocatedID(60));
    // Both ends must reach the same owner by themselves. With 50 identifiers a batch, 60 / 50
    // gives batch 1, which belongs to player 1: the client finds its own address there, and the
    // server finds that player's address.
    EXPECT_EQ(owned.GetOwnerAddress(), client.manager->GetOwnAddress());
    EXPECT_EQ(ownedOnServer.GetOwnerAddress(), server.manager->GetPlayers()[0].address);
    owned.GetGameObject()->GetTransform()->SetLocalPosition(Vector3f(4.0f, 5.0f, 6.0f));
    ASSERT_TRUE(PumpUntil(server, client, [&] {
        return ownedOnServer.GetGameObject()->GetTransform()->GetLocalPosition().x == 4.0f;
    }));

    // The server's scene view: a client's state for it is dropped.
    NetworkView& serverView = MakeViewObject(server, "door", NetworkView::kUnreliableBruteForce, SceneID(7));
    NetworkView& clientCopy = MakeViewObject(client, "door", NetworkView::kUnreliableBruteForce, SceneID(7));
    ConsoleCapture capture;
    const netkit::SystemAddress clientAddress = server.manager->GetPlayers()[0].address;
    // The packet is built by hand and given the client's address, because a real client does not
    // send state for a view it does not own. The sender is a known player, so ownership is the
    // only ground for refusing it.
    server.Use().ProcessPacket(MakePacket(clientAddress, TransformState(SceneID(7), kMovedState)));
    EXPECT_TRUE(capture.Contains("who does not own it. Packet was ignored."));
    // An applied state would have set x to 1.
    EXPECT_EQ(serverView.GetGameObject()->GetTransform()->GetLocalPosition().x, 0.0f);

    // The client refuses state for its own view, and from anyone it does not know.
    client.Use().ProcessPacket(MakePacket(client.manager->GetServerAddress(), TransformState(AllocatedID(60), kMovedState)));
    EXPECT_TRUE(capture.Contains("State update for an object this players owns has been received. Packet was ignored."));
    client.manager->SetDebugLevel(1);
    // Port 9 belongs to no player of the client. The view exists and is not the client's own,
    // which leaves the unknown sender as the reason for ignoring the state.
    client.Use().ProcessPacket(MakePacket(Address("127.0.0.1", 9), TransformState(SceneID(7), kMovedState)));
    EXPECT_TRUE(capture.Contains("Received state update for view 'SceneID: 7 Level Prefix: 0' and ignored it"));
    EXPECT_EQ(clientCopy.GetGameObject()->GetTransform()->GetLocalPosition().x, 0.0f);
}

// The event's argument tells the two endings apart: 19 for a disconnection that was announced, 20
// for a connection that was lost.
TEST_F(NetworkTest, DisconnectionWithNoticeAndALostServer)
{
    Connect();
    server.Use().Disconnect(200);
    EXPECT_TRUE(HasEvent("server:OnDisconnectedFromServer:19"));
    ASSERT_TRUE(PumpUntil(server, client, [&] { return HasEvent("client:OnDisconnectedFromServer:19"); }));
    EXPECT_FALSE(client.manager->IsClient());
    EXPECT_TRUE(client.manager->GetPlayers().empty());

    // A server that vanishes without notice is lost after the client's timeout.
    client.Use().Disconnect(0);
    // Both sides start a second session below, and the first one's events would otherwise still be
    // in the list when that session is checked.
    Events().clear();
    Connect(300);
    // The peer is shut directly, beneath the manager, so the client hears nothing and must find
    // out by its timeout. The pump may take 5000 ms, far more than the 300 given to Connect, so a
    // slow machine does not fail the test.
    server.Use().GetPeer().Shutdown(0);
    ASSERT_TRUE(PumpUntil(server, client, [&] { return HasEvent("client:OnDisconnectedFromServer:20"); }, 5000));
}

// The server drops a player when its notice arrives. The same notice from an address that is
// nobody's player must only be reported, without touching the server's own state.
TEST_F(NetworkTest, AClientsDisconnectionRemovesItsPlayerAndAnUnknownOneChangesNothing)
{
    Connect();
    client.Use().Disconnect(200);
    ASSERT_TRUE(PumpUntil(server, client, [&] { return HasEvent("server:OnPlayerDisconnected:1"); }));
    EXPECT_EQ(server.manager->GetConnectionCount(), 0);

    ConsoleCapture capture;
    server.Use().ProcessPacket(MakePacket(Address("127.0.0.1", 9), {netkit::ID_DISCONNECTION_NOTIFICATION}));
    EXPECT_TRUE(capture.Contains("A client which was not in the connected player list disconnected. ???"));
    EXPECT_TRUE(server.manager->IsServer());
}

// The manager is neither server nor client here, and packets go straight to its dispatch. Each
// identifier in the loop must end in a report that names it, and none may raise an event for
// scripts.
TEST_F(NetworkTest, IdentifiersOutsideTheProtocolAreReportedAsUnhandled)
{
    NetworkManager& manager = server.Use();
    const netkit::SystemAddress from = Address("127.0.0.1", 4000);
    ConsoleCapture capture;
    // Identifier 1 is the exception: it is taken without any text, so the whole capture must be
    // empty.
    manager.ProcessPacket(MakePacket(from, {1}));
    EXPECT_EQ(capture.Text(), "");
    // A packet without bytes has no identifier to read, so it has to be caught before the dispatch
    // looks at the first byte.
    manager.ProcessPacket(MakePacket(from, std::vector<uint8_t>()));
    EXPECT_TRUE(capture.Contains("Received an empty packet from 127.0.0.1:4000"));
    // 69 to 74: punch-through messages, acted on by nobody while punch-through is off.
    for (int id : {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 24, 25, 27, 69, 70, 71, 72, 73, 74, 132, 133, 134})
    {
        capture.Clear();
        std::vector<uint8_t> bytes = {uint8_t(id)};
        // One byte of identifier and eight of time stamp make nine, so the place where the wrapped
        // identifier would stand is already past the end. The packet must be reported under 27
        // itself, without a read beyond it.
        if (id == 27)
            bytes.resize(9, 0); // a time stamp too short to carry an identifier
        manager.ProcessPacket(MakePacket(from, bytes));
        EXPECT_TRUE(capture.Contains("Unhandled message " + std::to_string(id) + " from 127.0.0.1:4000")) << id;
    }
    EXPECT_TRUE(Events().empty());
}

// A hello makes the server add a player and hand out batches, so one that arrives on a client or
// for the second time must leave everything as it was.
TEST_F(NetworkTest, HellosCountOnlyOnAServerAndOncePerPeer)
{
    Connect();
    ConsoleCapture capture;
    // The identifier followed by the 32-bit number 1, high byte first.
    const std::vector<uint8_t> hello = {kClientHello, 0, 0, 0, 1};
    client.Use().ProcessPacket(MakePacket(client.manager->GetServerAddress(), hello));
    EXPECT_TRUE(capture.Contains("this peer is not a server. Ignored."));
    EXPECT_TRUE(client.manager->IsClient());

    const netkit::SystemAddress clientAddress = server.manager->GetPlayers()[0].address;
    server.Use().ProcessPacket(MakePacket(clientAddress, hello));
    EXPECT_TRUE(capture.Contains("Received a repeated client hello"));
    // Taking the hello again would show in these checks: a second connection or player slot, more
    // than the two batches already handed out, or an event for player 2.
    EXPECT_EQ(server.manager->GetConnectionCount(), 1);
    EXPECT_EQ(server.manager->GetPlayerSlotCount(), 1);
    EXPECT_EQ(server.manager->GetViewIDAllocator().GetBatchOwners().size(), 2u);
    EXPECT_FALSE(HasEvent("server:OnPlayerConnected:2"));
}

// The order of the packets matters. Each refused welcome must leave the client able to take the
// good one later, so the peer type is checked to be 0, neither server nor client, until the right
// packet comes from the right address.
TEST_F(NetworkTest, AWelcomeCountsOnceFromTheServerConnectedTo)
{
    const netkit::SystemAddress serverAddress = Address("127.0.0.1", 5000);
    ConsoleCapture capture;
    // Never connected: a welcome from anyone is ignored.
    netkit::BitStream welcome;
    welcome.Write(uint8_t(kClientWelcome));
    // Player 7, batches of 50 identifiers, and one batch, number 3. These values differ from the
    // ones WelcomeOffline uses.
    for (int32_t v : {1, 0, 7, 50, 1, 3})
        welcome.Write(v);
    client.Use().ProcessPacket(MakePacket(serverAddress, welcome));
    EXPECT_EQ(client.manager->GetPeerType(), 0);
    EXPECT_TRUE(capture.Contains("which is not the server this peer connects to. Ignored."));

    // Connected: a count larger than the packet can hold marks it damaged.
    client.Use().ProcessPacket(MakePacket(serverAddress, {netkit::ID_CONNECTION_REQUEST_ACCEPTED}));
    netkit::BitStream lying;
    lying.Write(uint8_t(kClientWelcome));
    // The packet announces a million batch numbers, which would take 4,000,000 bytes, and holds
    // only one. The count has to be compared with the bytes that remain before anything is
    // reserved or read by it.
    for (int32_t v : {1, 0, 7, 50, 1000000, 3})
        lying.Write(v);
    capture.Clear();
    client.Use().ProcessPacket(MakePacket(serverAddress, lying));
    EXPECT_TRUE(capture.Contains("Received a damaged welcome message from 127.0.0.1:5000. Ignored."));
    EXPECT_EQ(client.manager->GetPeerType(), 0);

    // Someone else's welcome, then the server's, then a second one.
    client.Use().ProcessPacket(MakePacket(Address("127.0.0.1", 5001), welcome));
    EXPECT_EQ(client.manager->GetPeerType(), 0);
    client.Use().ProcessPacket(MakePacket(serverAddress, welcome));
    EXPECT_TRUE(client.manager->IsClient());
    EXPECT_EQ(client.manager->GetPlayerID(), 7);
    EXPECT_TRUE(HasEvent("client:OnConnectedToServer"));
    netkit::BitStream again;
    again.Write(uint8_t(kClientWelcome));
    // Player 9 and a batch size of 10 differ from the first welcome, so anything taken over from
    // this one would show in the checks below.
    for (int32_t v : {1, 0, 9, 10, 0})
        again.Write(v);
    client.Use().ProcessPacket(MakePacket(serverAddress, again));
    EXPECT_EQ(client.manager->GetPlayerID(), 7);
    EXPECT_EQ(client.manager->GetViewIDAllocator().GetBatchSize(), 50u);
    EXPECT_EQ(client.manager->GetPlayers().size(), 1u);

    // A server is never turned into a client.
    ASSERT_TRUE(server.Use().InitializeServer(2, 0));
    server.manager->ProcessPacket(MakePacket(serverAddress, welcome));
    EXPECT_TRUE(server.manager->IsServer());
}

// Runs a client without a real connection, so that exact bytes can be fed to it. A good state is
// applied first, and the checks then look for it to survive every bad one.
TEST_F(NetworkTest, ADamagedOrNonFinitePayloadKeepsTheLastState)
{
    const netkit::SystemAddress serverAddress = Address("127.0.0.1", 5000);
    WelcomeOffline(client, serverAddress);
    ASSERT_TRUE(client.manager->IsClient());
    NetworkView& view = MakeViewObject(client, "cube", NetworkView::kUnreliableBruteForce, SceneID(3));
    Transform& transform = *view.GetGameObject()->GetTransform();

    client.Use().ProcessPacket(MakePacket(serverAddress, TransformState(SceneID(3), kMovedState)));
    EXPECT_EQ(transform.GetLocalPosition(), Vector3f(1, 2, 3));

    ConsoleCapture capture;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Four ways to be damaged: the last float cut off, the scale missing altogether, a position
    // that is not a number, and an infinite scale. The first two are too short, the others have
    // the right length but values no transform may take.
    struct Case
    {
        std::vector<float> values;
        size_t cut;
    } cases[] = {{kMovedState, 4}, {{9, 9, 9, 0, 0, 0, 1}, 0}, {{nan, 0, 0, 0, 0, 0, 1, 1, 1, 1}, 0}, {{0, 0, 0, 0, 0, 0, 1, inf, 1, 1}, 0}};
    for (const Case& c : cases)
    {
        capture.Clear();
        client.Use().ProcessPacket(MakePacket(serverAddress, TransformState(SceneID(3), c.values, c.cut)));
        EXPECT_TRUE(capture.Contains("Received a damaged state for view ID SceneID: 3 Level Prefix: 0. It was not applied."));
        // The second case holds a complete position of (9, 9, 9) before its data runs out. That it
        // does not appear shows that a state is checked as a whole before any part of it is
        // written.
        EXPECT_EQ(transform.GetLocalPosition(), Vector3f(1, 2, 3));
        EXPECT_EQ(transform.GetLocalScale(), Vector3f(1, 1, 1));
    }

    // A rotation of all zeros arrives as the identity.
    client.Use().ProcessPacket(MakePacket(serverAddress, TransformState(SceneID(3), {5, 5, 5, 0, 0, 0, 0, 2, 2, 2})));
    EXPECT_EQ(transform.GetLocalPosition(), Vector3f(5, 5, 5));
    EXPECT_EQ(transform.GetLocalRotation().w, 1.0f);

    // A delta-compressed view takes no update before its initial state.
    view.SetStateSynchronization(NetworkView::kReliableDeltaCompressed);
    capture.Clear();
    // The same bytes were applied at the start of the test. Only the mode has changed since, and
    // without an initial state an update has nothing to build on.
    client.Use().ProcessPacket(MakePacket(serverAddress, TransformState(SceneID(3), kMovedState)));
    EXPECT_TRUE(capture.Contains("but no initial state has ever been sent. Ignoring message."));
    EXPECT_EQ(transform.GetLocalPosition(), Vector3f(5, 5, 5));
}

TEST_F(NetworkTest, AViewWhoseIdentifierCannotTravelSendsNothing)
{
    Connect();
    MakeViewObject(server, "far", NetworkView::kUnreliableBruteForce, SceneID(20000));
    server.manager->SetDebugLevel(2);
    ConsoleCapture capture;
    EXPECT_TRUE(PumpUntil(server, client, [&] {
        return capture.Contains("The view ID 'SceneID: 20000 Level Prefix: 0' cannot be sent; the state of this view is not sent");
    }));
    // The texts for an initial state and for an ordinary update both begin this way, so one check
    // rules out both.
    EXPECT_FALSE(capture.Contains("Sending generic"));
}

// The first half asks a view about its scope without any connection, the second follows the
// initial state over a real one.
TEST_F(NetworkTest, ScopeAndInitialStateFollowThePlayerSlots)
{
    NetworkView& view = MakeViewObject(server, "cube", NetworkView::kReliableDeltaCompressed);
    // Naming slot 5 makes the set reach that far, and the slots below it, never named, come out as
    // not in scope too.
    view.SetScope(5, false);
    for (int slot = 0; slot <= 5; ++slot)
        EXPECT_FALSE(view.CheckScope(slot)) << slot;
    // Past the end a slot is in scope and joins the set.
    EXPECT_TRUE(view.CheckScope(9));
    // CheckScope can change the set it asks. The question about 9 extended it, and 7, passed over
    // on the way, now reads as out of scope, so the two calls must stay in this order.
    EXPECT_FALSE(view.CheckScope(7));

    Connect();
    NetworkView& source = MakeViewObject(server, "crate", NetworkView::kReliableDeltaCompressed, SceneID(4));
    NetworkView& copy = MakeViewObject(client, "crate", NetworkView::kReliableDeltaCompressed, SceneID(4));
    server.manager->SetDebugLevel(2);
    ConsoleCapture capture;
    ASSERT_TRUE(PumpUntil(server, client, [&] { return copy.HasReceivedInitialState(); }));
    // After the initial state is forgotten the next send is an initial state again.
    source.ClearInitialState();
    capture.Clear();
    EXPECT_TRUE(PumpUntil(server, client, [&] { return capture.Contains("Sending generic initial state update"); }));
    // The pump goes on after the initial state was seen, to show that it is sent once and not
    // repeated at every tick.
    PumpFor(server, client, 100);
    EXPECT_EQ(CountOf(capture.Text(), "Sending generic initial state update"), 1);
}

// Writes one manager and reads the bytes into a fresh one, so a value that was not stored would
// show as the new manager's default.
TEST_F(NetworkTest, SettingsAndThePrefabTableSerialize)
{
    NetworkManager& manager = *server.manager;
    manager.SetDebugLevel(2);
    manager.SetSendRate(30.0f);
    NetworkManager::AssetToPrefab table;
    NetworkAssetGUID a, b;
    a.data[0] = 2;
    // The table is ordered by the first data word that differs: 1 comes before 2, so b precedes a
    // although its last word is larger. The check on begin() below relies on this.
    b.data[0] = 1, b.data[3] = 9;
    table[a].SetInstanceID(listener->GetInstanceID());
    // Instance 0 refers to no object, yet the entry must survive the round trip, which is why two
    // entries are expected.
    table[b].SetInstanceID(0);
    manager.SetAssetToPrefab(table);
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(manager);
    NetworkManager& read = *NewManager();
    xformtest::ReadObjectBytes(read, bytes);
    read.AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(read.GetDebugLevel(), 2);
    EXPECT_EQ(read.GetSendRate(), 30.0f);
    ASSERT_EQ(read.GetAssetToPrefab().size(), 2u);
    EXPECT_EQ(read.GetAssetToPrefab().begin()->first, b);
    // The lookup runs backwards, from the prefab to its identifier, and gives null when no entry
    // matches.
    const NetworkAssetGUID* found = read.FindPrefabGUID(listener->GetInstanceID());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, a);
    // This manager belongs to neither side of the fixture, so the test deletes it itself.
    DeleteObject(&read);
}

TEST_F(NetworkTest, ShutdownOnQuitActsOnlyWhileTheQuitFlagIsSet)
{
    // Static, because the query is a plain function pointer and its lambda therefore cannot
    // capture a local variable.
    static bool quitting = false;
    SetNetworkQuitFlagQuery([] { return quitting; });
    ASSERT_TRUE(server.Use().InitializeServer(2, 0));
    // A value other than 100, so that the reset done by the shutdown can be seen below.
    server.manager->SetMinimumAllocatableViewIDs(300);
    server.manager->ShutdownOnQuit();
    EXPECT_TRUE(server.manager->IsServer());
    quitting = true;
    server.manager->ShutdownOnQuit();
    // The query is global and the flag stays true, so it is taken away before anything else can
    // ask it.
    SetNetworkQuitFlagQuery(nullptr);
    EXPECT_EQ(server.manager->GetPeerType(), 0);
    EXPECT_FALSE(server.manager->GetPeer().IsActive());
    EXPECT_EQ(server.manager->GetMinimumAllocatableViewIDs(), 100);
    EXPECT_TRUE(HasEvent("server:OnDisconnectedFromServer:19"));
    // Disconnecting while neither server nor client tells nobody.
    Events().clear();
    server.manager->Disconnect(0);
    EXPECT_TRUE(Events().empty());
}

TEST_F(NetworkTest, QueuedPingsRunOneAtATimeOnThePingThread)
{
    ConsoleCapture capture;
    NetworkManager& manager = server.Use();
    for (int i = 0; i < 2; ++i)
    {
        // The manager's queue holds the only reference; the run releases it.
        PingTime* ping = new PingTime("");
        manager.QueuePing(*ping);
        ping->Release();
    }
    // The pings run on a thread of their own, so the loop needs a deadline. If it passes, the loop
    // ends and the count below fails instead of the test hanging.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (manager.HasPendingPings() && std::chrono::steady_clock::now() < end)
    {
        manager.NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(CountOf(capture.Text(), "No IP present in PingTime structure."), 2);
}

// With no peer running and nothing asked, the frame's network step marks its hook idle; what
// starts a peer or a request wakes it first, and the frames skipped meanwhile are ended on the
// peer as each step would have ended them.
TEST_F(NetworkTest, TheStepIsIdleWithoutAPeerAndEndsTheFramesItSkipped)
{
    ModuleInstallation installation;
    InstallNetworkModule(installation);
    // The step's own address serves as the mark: the hook is idle while the idle table holds this
    // pointer, and awake while it holds null.
    void (*const step)() = installation.hooks.networkUpdate;
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    // Plays the part of the player loop. The frame counter rises even when the step is skipped,
    // which is how the manager can later tell how many frames it missed.
    const auto frame = [&] {
        ++g_NetworkStepFrames;
        if (idle.networkUpdate != step)
            step();
    };
    NetworkManager& manager = server.Use();
    const uint64_t ended = manager.GetEndedFrames();
    frame();
    EXPECT_EQ(step, idle.networkUpdate);
    // Only the first frame ran the step, and it left the mark. These five raise the frame counter
    // alone, so the ended frames stay at one more than at the start.
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(ended + 1, manager.GetEndedFrames());
    // Starting a peer wakes the hook and makes up for the skipped frames at once: 1 + 5 = 6. The
    // next frame then runs normally and gives 7.
    ASSERT_TRUE(manager.InitializeServer(2, 0));
    EXPECT_EQ(nullptr, idle.networkUpdate);
    EXPECT_EQ(ended + 6, manager.GetEndedFrames());
    frame();
    EXPECT_EQ(nullptr, idle.networkUpdate);
    EXPECT_EQ(ended + 7, manager.GetEndedFrames());

    // The other wakers, each from an idle step of the client's manager. A ping may be answered
    // (or fail) on its own thread before the next step, which then rightly idles again: only a
    // connection is sure to keep the step awake.
    struct Waker
    {
        const char* name;
        std::function<void(NetworkManager&)> wake;
        bool keepsAwake;
    };
    const std::vector<Waker> wakers = {
        {"connect", [&](NetworkManager& m) { m.Connect("127.0.0.1", server.manager->GetOwnPort()); }, true},
        {"ping", [](NetworkManager& m) {
             PingTime* ping = new PingTime("");
             m.QueuePing(*ping);
             ping->Release();
         }, false},
        {"internal ping", [](NetworkManager& m) { m.StartInternalPing(); }, false},
    };
    for (const auto& [name, wake, keepsAwake] : wakers)
    {
        // A fresh manager for each waker, so that no connection or ping of the previous turn keeps
        // the step awake. The global slot is cleared first, or it would point to a deleted object.
        SetManagerByIndex(ManagerContext::kNetworkManager, nullptr);
        DeleteObject(client.manager);
        client.manager = NewManager();
        NetworkManager& other = client.Use();
        frame();
        ASSERT_EQ(step, idle.networkUpdate) << name;
        wake(other);
        EXPECT_EQ(nullptr, idle.networkUpdate) << name;
        frame();
        if (keepsAwake)
            EXPECT_EQ(nullptr, idle.networkUpdate) << name;
        // The ping thread may still be at work, and the next turn deletes this manager, so its
        // pings have to finish first.
        while (other.HasPendingPings())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The idle table is global; a mark left in it would make a later test skip its network step.
    idle = PlayerLoopHooks();
}

TEST_F(NetworkTest, NoStateWithoutPlayersAndAStoppedQueueKeepsItsPackets)
{
    ASSERT_TRUE(server.Use().InitializeServer(4, 0));
    NetworkView& source = MakeViewObject(server, "cube", NetworkView::kUnreliableBruteForce, SceneID(5));
    server.manager->SetDebugLevel(2);
    ConsoleCapture capture;
    // About two updates would fall due in 150 ms. None may go out, because the server has no
    // player to receive them.
    PumpFor(server, client, 150);
    EXPECT_FALSE(capture.Contains("Sending generic"));

    // A script told of the connection stops the client's queue: what follows waits.
    OnEvent() = [&](const std::string& event) {
        if (event == "client:OnConnectedToServer")
            client.manager->SetMessageQueueRunning(false);
    };
    NetworkView& copy = MakeViewObject(client, "cube", NetworkView::kUnreliableBruteForce);
    client.Use().GetPeer().SetTimeoutTime(10000);
    ASSERT_TRUE(client.manager->Connect("127.0.0.1", server.manager->GetOwnPort()));
    ASSERT_TRUE(PumpUntil(server, client, [&] { return client.manager->IsClient(); }));
    copy.SetViewID(SceneID(5));
    source.GetGameObject()->GetTransform()->SetLocalPosition(Vector3f(3, 0, 0));
    PumpFor(server, client, 200);
    // The server has been sending x = 3 for 200 ms. The copy already has its identifier, so only
    // the stopped queue keeps the state from it.
    EXPECT_EQ(copy.GetGameObject()->GetTransform()->GetLocalPosition().x, 0.0f);
    client.manager->SetMessageQueueRunning(true);
    EXPECT_TRUE(PumpUntil(server, client, [&] { return copy.GetGameObject()->GetTransform()->GetLocalPosition().x == 3.0f; }));
}

TEST_F(NetworkTest, AViewStoresItsModeObservedAndIdentifierAndTakesTheLevelPrefixOnLoad)
{
    NetworkView& view = MakeViewObject(server, "door", NetworkView::kUnreliableBruteForce, SceneID(12));
    Component* observed = view.GetObserved();
    ASSERT_EQ(observed, view.GetGameObject()->GetTransform());

    TypeTree tree;
    xformtest::BuildTypeTree(view, tree);
    const std::vector<std::string> fields = xformtest::ChildFields(tree);
    // Guards the step back from the end below, which would leave the vector if there were fewer
    // than three fields. Only the last three are compared, since the base classes put their own
    // before them.
    ASSERT_GE(fields.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(fields.end() - 3, fields.end()),
              (std::vector<std::string>{"m_StateSynchronization:int", "m_Observed:PPtr<Component>", "m_ViewID:NetworkViewID"}));
    EXPECT_EQ(xformtest::ChildFields(*FindTypeTreeNodeByPath(tree, "m_ViewID")),
              (std::vector<std::string>{"m_ID:unsigned int", "m_Type:unsigned int"}));

    auto& read = static_cast<NetworkView&>(*CreateObjectByClassId(NetworkView::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    xformtest::ReadObjectBytes(read, xformtest::WriteObjectBytes(view));
    // The prefix is not among the stored fields, which hold only the number and the type. It is
    // set before AwakeAfterLoad because that is where the loaded view takes it from the manager:
    // scene identifier 12 becomes 12 with prefix 6.
    server.manager->SetLevelPrefix(6);
    read.AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(read.GetStateSynchronization(), NetworkView::kUnreliableBruteForce);
    EXPECT_EQ(read.GetObserved(), observed);
    NetworkViewID expected = SceneID(12);
    expected.SetLevelPrefix(6);
    EXPECT_EQ(read.GetViewID(), expected);
}
