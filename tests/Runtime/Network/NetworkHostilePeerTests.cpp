// A server on loopback against a hostile peer (tests/support/HostilePeer.h): forged kit events,
// the hello flood, silent and half-open handshakes, large, oversized and truncated packets and
// view-ID batch requests past any need, while a legitimate client joins. Bounded in packets and
// in time (a few seconds).
#include <algorithm>
#include <chrono>
#include <string>
#include "tests/Runtime/Network/NetworkTestSupport.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/HostilePeer.h"

using namespace nettest;

namespace
{
size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Steps the server, the attacker and (when given) the client until done; false after ms.
bool PumpAll(Side& serverSide, hostile::HostilePeer& attacker, Side* clientSide, const std::function<bool()>& done, int ms,
             const std::function<void(int)>& eachStep = nullptr)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (int i = 0; i < 100000 && std::chrono::steady_clock::now() < end; ++i)
    {
        if (eachStep)
            eachStep(i);
        attacker.Step();
        serverSide.Step();
        if (clientSide != nullptr)
            clientSide->Step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

TEST_F(NetworkTest, AHostilePeerReachesNoScriptHoldsNoSlotAndItsIdentifiersAreFreed)
{
    ASSERT_TRUE(server.Use().InitializeServer(4, 0));
    const uint16_t port = server.manager->GetOwnPort();
    ConsoleCapture capture;
    hostile::HostilePeer attacker;
    ASSERT_TRUE(attacker.Start(port));
    ASSERT_TRUE(PumpAll(server, attacker, nullptr, [&] { return attacker.IsAccepted(); }, 3000));
    attacker.Hello();
    ASSERT_TRUE(PumpAll(server, attacker, nullptr, [&] { return server.manager->GetConnectionCount() == 1; }, 3000));
    const int attackerIndex = server.manager->GetPlayers()[0].playerIndex;

    // Handshakes that never finish, past their budget, and the flood of what a peer may not send.
    attacker.OpenSilent(30);
    attacker.OpenMute(20);
    attacker.SendLargest();
    PumpAll(server, attacker, nullptr, [] { return false; }, 300, [&](int) {
        attacker.Flood(4);
        EXPECT_LE(server.manager->GetPeer().NumberOfPendingConnections(), netkit::kHandshakeSlots);
    });
    EXPECT_GT(server.manager->GetPeer().GetForgedEventsDropped(), 0u);

    // Batch requests until the server closes the connection; its batches go back.
    int requested = 0;
    ASSERT_TRUE(PumpAll(server, attacker, nullptr, [&] { return server.manager->GetConnectionCount() == 0; }, 3000, [&](int) {
        if (requested < 1100)
        {
            attacker.RequestBatches(100);
            requested += 100;
        }
    }));
    EXPECT_TRUE(HasEvent("server:OnPlayerDisconnected:" + std::to_string(attackerIndex)));
    EXPECT_EQ(server.manager->GetViewIDAllocator().CountBatchesOf(attackerIndex), 0u);
    EXPECT_LE(server.manager->GetViewIDAllocator().GetBatchOwners().size(), 1024u + 2u);
    EXPECT_TRUE(capture.Contains("asked for more than 1024 view ID batches; its connection is closed."));

    // A player joins within a second while silent connections keep arriving, and gets the
    // lowest of the returned batches.
    client.Use();
    ASSERT_TRUE(client.manager->Connect("127.0.0.1", port));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(PumpAll(server, attacker, &client, [&] { return client.manager->IsClient(); }, 1000, [&](int step) {
        if (step % 5 == 0)
            attacker.OpenSilent(1);
    })) << "joined after " << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
        << " ms";
    EXPECT_EQ(client.manager->GetViewIDAllocator().GetOwnBatches(), (std::vector<uint32_t>{0, 1}));

    // No forged event reached a script, and the server's record of its server stayed empty.
    for (const std::string& event : Events())
    {
        EXPECT_EQ(event.find("server:OnFailedToConnect"), std::string::npos) << event;
        EXPECT_EQ(event.find("server:OnDisconnectedFromServer"), std::string::npos) << event;
        EXPECT_EQ(event.find("server:OnConnectedToServer"), std::string::npos) << event;
    }
    EXPECT_TRUE(server.manager->IsServer());
    EXPECT_TRUE(server.manager->GetServerAddress().IsUnassigned());
    // One line per peer, not per packet.
    EXPECT_EQ(Occurrences(capture.Text(), "that only the network kit may send"), 1u);
    EXPECT_EQ(Occurrences(capture.Text(), "Received a repeated client hello"), 1u);
    // Damaged messages: a few lines of each kind, then a line that says the rest go unlogged.
    EXPECT_GE(Occurrences(capture.Text(), "Received a damaged state update"), 1u);
    EXPECT_LE(Occurrences(capture.Text(), "Received a damaged state update"), 8u);
    EXPECT_TRUE(capture.Contains("are not logged."));
    EXPECT_FALSE(capture.Contains("sent more than the frames may read"));
}

// A connection that keeps sending more than the frames may read is closed, and its player goes.
TEST_F(NetworkTest, APeerThatOutrunsTheFramesIsClosedAsAFlood)
{
    ASSERT_TRUE(server.Use().InitializeServer(4, 0));
    // Frames that read all that came, whatever the machine's speed: a frame's time budget would
    // otherwise leave the flood in the socket, where only the kernel drops it.
    server.manager->GetPeer().SetFrameReceiveBudget(1000000);
    ConsoleCapture capture;
    hostile::HostilePeer attacker;
    attacker.SetPaced(true);
    ASSERT_TRUE(attacker.Start(server.manager->GetOwnPort()));
    ASSERT_TRUE(PumpAll(server, attacker, nullptr, [&] { return attacker.IsAccepted(); }, 3000));
    attacker.Hello();
    ASSERT_TRUE(PumpAll(server, attacker, nullptr, [&] { return server.manager->GetConnectionCount() == 1; }, 3000));
    // The server's frames come once every ten of the attacker's steps, each step 50 rounds of 19
    // messages: over nine times a frame's share arrives between two frames.
    // (The flood ends the loop within a few frames; the bound only ends a run that failed, and
    // leaves a loaded machine's slow attacker time to send.)
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.manager->GetConnectionCount() != 0 && std::chrono::steady_clock::now() < end)
    {
        for (int i = 0; i < 10; ++i)
        {
            attacker.Flood(50);
            attacker.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        server.Step();
    }
    EXPECT_EQ(server.manager->GetConnectionCount(), 0);
    EXPECT_TRUE(capture.Contains("sent more than the frames may read (1024 messages or 4 MiB a frame); its connection is closed."));
    EXPECT_TRUE(HasEvent("server:OnPlayerDisconnected:1"));
    EXPECT_EQ(server.manager->GetViewIDAllocator().CountBatchesOf(1), 0u);
}

TEST(NetworkViewIDAllocatorTest, ReturnedBatchesAreGivenOutLowestFirstAndCountedPerPlayer)
{
    NetworkViewIDAllocator allocator;
    for (int32_t player : {1, 2, 1, 2, 3})
        allocator.AllocateBatch(player);
    EXPECT_EQ(allocator.CountBatchesOf(1), 2u);
    allocator.FreeBatchesOf(2);
    EXPECT_EQ(allocator.CountBatchesOf(2), 0u);
    EXPECT_EQ(allocator.FindOwner(AllocatedID(1 * 50)), -1);
    EXPECT_EQ(allocator.AllocateBatch(4), 1u);
    EXPECT_EQ(allocator.AllocateBatch(4), 3u);
    EXPECT_EQ(allocator.AllocateBatch(4), 5u);
    EXPECT_EQ(allocator.CountBatchesOf(4), 3u);
    EXPECT_EQ(allocator.FindOwner(AllocatedID(3 * 50 + 7)), 4);
}
} // namespace
