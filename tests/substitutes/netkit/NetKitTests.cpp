// The networking kit: bit order, whole values, bounded reads, the string compressor, the
// handshake and its refusals, sends, remote procedure calls and disconnection, over loopback.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <enet/enet.h>
#include "substitutes/netkit/BitStream.h"
#include "substitutes/netkit/Peer.h"
#include "substitutes/netkit/StringCompressor.h"
#include "tests/substitutes/netkit/NetKitTestSupport.h"

namespace
{
using namespace netkit;
using netkittest::WaitForPacket;

// Checks the bit stream and the string compressor on their own, then lets real peers talk over
// 127.0.0.1. The peer tests share a fixture with a started server and an idle client;
// ConnectClient starts the client, connects it and waits for its first packet. Waits step the
// peers they are given, so a test has to name the side whose answer it needs. After an accepted
// connection the server has a packet of its own announcing it, which tests take first so that the
// next wait returns the packet they are after.
std::vector<int> Bits(const BitStream& s)
{
    std::vector<int> bits;
    for (size_t i = 0; i < s.GetNumberOfBitsUsed(); ++i)
        bits.push_back((s.GetData()[i / 8] >> (7 - i % 8)) & 1);
    return bits;
}

TEST(NetKitBitStream, FieldsGoOutLowByteFirstEachFromItsTopBit)
{
    // A 10-bit number: its bits 7..0, then 9..8.
    BitStream s;
    // 0x2A5 is 10 1010 0101 in binary, so 1010 0101 goes out first and the remaining 10 follows.
    s.WriteBits(0x2A5u, 10);
    EXPECT_EQ(Bits(s), (std::vector<int>{1, 0, 1, 0, 0, 1, 0, 1, 1, 0}));
    s.ResetReadPointer();
    uint32_t v;
    ASSERT_TRUE(s.ReadBits(v, 10));
    EXPECT_EQ(v, 0x2A5u);
    // Bits fill from the most significant bit of each byte.
    BitStream b;
    b.Write1();
    b.Write0();
    b.Write1();
    // The bits 1, 0, 1 fill the top of the byte and the five unused ones read as zero: 1010 0000.
    EXPECT_EQ(b.GetData()[0], 0xA0);
}

TEST(NetKitBitStream, WholeValuesAreBigEndianAndRoundTripUnaligned)
{
    BitStream s;
    s.Write(uint32_t(0x01020304));
    EXPECT_EQ(std::vector<uint8_t>(s.GetData(), s.GetData() + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    // One single bit shifts everything after it off the byte boundary, so each later value
    // straddles bytes.
    s.Write1();
    s.Write(int16_t(-2));
    s.Write(uint64_t(0x1122334455667788ull));
    s.Write(1.5f);
    s.Write(-2.25);
    uint32_t a;
    bool bit;
    int16_t b;
    uint64_t c;
    float d;
    double e;
    ASSERT_TRUE(s.Read(a) && s.Read(bit) && s.Read(b) && s.Read(c) && s.Read(d) && s.Read(e));
    EXPECT_EQ(a, 0x01020304u);
    EXPECT_TRUE(bit);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 0x1122334455667788ull);
    EXPECT_EQ(d, 1.5f);
    EXPECT_EQ(e, -2.25);
    // The stream holds 32 + 1 + 16 + 64 + 32 + 64 = 209 bits in 27 bytes; the 7 spare bits of the
    // last byte must not count as unread.
    EXPECT_EQ(s.GetNumberOfUnreadBits(), 0u);
}

TEST(NetKitBitStream, ReadsPastTheEndFailWithoutConsuming)
{
    const uint8_t data[3] = {0xff, 0xff, 0xff};
    BitStream s(data, 3);
    uint32_t v = 7;
    // 32 bits are wanted and 24 are there. The output is set to zero instead of keeping its 7, and
    // the read position does not move.
    EXPECT_FALSE(s.Read(v));
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(s.GetNumberOfUnreadBits(), 24u);
    uint8_t bytes[4] = {9, 9, 9, 9};
    EXPECT_FALSE(s.ReadBytes(bytes, 4));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_FALSE(s.ReadBits(v, 25));
    // Succeeds only because the three failed reads before it consumed nothing. It takes all 24
    // bits, so not even one is left for ReadBit.
    EXPECT_TRUE(s.ReadBits(v, 24));
    bool bit;
    EXPECT_FALSE(s.ReadBit(bit));
}

TEST(NetKitStringCompressor, LengthPrefixedAndBounded)
{
    BitStream s;
    s.Write1();  // unaligned on purpose
    StringCompressor::Instance().EncodeString("hello", 100, s);
    // The writer's limit cuts the text to "abc" rather than failing, unlike the reader's limit,
    // which refuses a longer text.
    StringCompressor::Instance().EncodeString("abcdef", 3, s);
    bool bit;
    std::string text;
    ASSERT_TRUE(s.ReadBit(bit));
    ASSERT_TRUE(StringCompressor::Instance().DecodeString(text, 100, s));
    EXPECT_EQ(text, "hello");
    ASSERT_TRUE(StringCompressor::Instance().DecodeString(text, 3, s));
    EXPECT_EQ(text, "abc");
    // A length above the reader's bound, or longer than the stream, fails.
    BitStream big;
    StringCompressor::Instance().EncodeString(std::string(50, 'x'), 100, big);
    EXPECT_FALSE(StringCompressor::Instance().DecodeString(text, 10, big));
    const uint8_t damaged[] = {0x00, 0x09, 'a', 'b'};
    BitStream shortStream(damaged, sizeof(damaged));
    EXPECT_FALSE(StringCompressor::Instance().DecodeString(text, 100, shortStream));
    // A failed decode leaves an empty string, not text from an earlier call.
    EXPECT_TRUE(text.empty());
}

class NetKitPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 asks for any free port, so tests do not depend on a fixed one; GetPort then tells
        // which it was.
        ASSERT_TRUE(server.Startup(4, 0));
        // Lower than the four connections given to Startup, so that a second client can be refused
        // for want of a free place.
        server.SetMaximumIncomingConnections(1);
        ASSERT_NE(server.GetPort(), 0);
    }

    // Connects `client` and returns the id of its first packet.
    int ConnectClient(Peer& client, const std::string& password)
    {
        // Negative results name the step that failed before a packet came: -1 for the start, -2
        // for the connect call, -3 for the wait. A peer that is already active is not started
        // again, since a second Startup fails.
        if (!client.IsActive() && !client.Startup(1, 0))
            return -1;
        if (!client.Connect("127.0.0.1", server.GetPort(), password))
            return -2;
        // The server is stepped as well, because the handshake needs answers from it.
        auto p = WaitForPacket(client, {&server});
        return p ? p->data[0] : -3;
    }

    Peer server;
    Peer client;
};

TEST_F(NetKitPeerTest, AcceptsAndBothSidesLearnTheOthersGuid)
{
    ASSERT_EQ(ConnectClient(client, ""), ID_CONNECTION_REQUEST_ACCEPTED);
    auto incoming = WaitForPacket(server, {&client});
    ASSERT_TRUE(incoming);
    EXPECT_EQ(incoming->data[0], ID_NEW_INCOMING_CONNECTION);
    EXPECT_EQ(incoming->guid, client.GetGuid());
    SystemAddress serverAddress = client.GetConnectionList().at(0);
    EXPECT_EQ(client.GetGuidFromSystemAddress(serverAddress), server.GetGuid());
    EXPECT_EQ(serverAddress.port, server.GetPort());
    EXPECT_EQ(serverAddress.ToString(false), "127.0.0.1");
    EXPECT_NE(server.GetGuid(), client.GetGuid());
}

TEST_F(NetKitPeerTest, RefusalsReportTheirReason)
{
    server.SetIncomingPassword("secret");
    EXPECT_EQ(ConnectClient(client, "wrong"), ID_INVALID_PASSWORD);
    // A refused client must not take up the only incoming place, or the next one could not get in.
    EXPECT_EQ(server.NumberOfConnections(), 0u);

    Peer first;
    EXPECT_EQ(ConnectClient(first, "secret"), ID_CONNECTION_REQUEST_ACCEPTED);
    // `first` is still connected and the password is right, so the full server is the only reason
    // left to refuse.
    Peer second;
    EXPECT_EQ(ConnectClient(second, "secret"), ID_NO_FREE_INCOMING_CONNECTIONS);

    server.AddToBanList("127.0.0.1");
    Peer banned;
    // The test has not closed `first`, yet the refusal names the ban and not the lack of a free
    // place.
    EXPECT_EQ(ConnectClient(banned, "secret"), ID_CONNECTION_BANNED);
}

TEST_F(NetKitPeerTest, ConnectingToNobodyFailsAfterItsAttempts)
{
    // Starting a peer and shutting it down again yields a port number that was free a moment ago
    // and that nobody now answers on.
    Peer lonely;
    ASSERT_TRUE(lonely.Startup(1, 0));
    uint16_t port = lonely.GetPort();
    lonely.Shutdown(0);
    ASSERT_TRUE(client.Startup(1, 0));
    // Two attempts (the default is twelve 500 ms apart); each lasts at least ENet's first
    // retransmission time.
    ASSERT_TRUE(client.Connect("127.0.0.1", port, "", 2, 100));
    auto start = GetTime();
    // The default attempts would take about 12 * 500 ms = 6 s and outlast this 3 s wait. There is
    // no other peer to step.
    auto p = WaitForPacket(client, {}, 3000);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->data[0], ID_CONNECTION_ATTEMPT_FAILED);
    EXPECT_GE(GetTime() - start, 100u);
}

TEST_F(NetKitPeerTest, SendsArriveByEachReliabilityAndBroadcastSkipsTheTarget)
{
    ASSERT_EQ(ConnectClient(client, ""), ID_CONNECTION_REQUEST_ACCEPTED);
    auto incoming = WaitForPacket(server, {&client});
    ASSERT_TRUE(incoming);
    SystemAddress clientAddress = incoming->systemAddress;
    for (PacketReliability r : {RELIABLE_ORDERED, RELIABLE, UNRELIABLE_SEQUENCED})
    {
        BitStream s;
        s.Write(uint8_t(200));
        // The reliability travels as the payload, so the check below proves that the packet
        // belongs to this round and not to an earlier one.
        s.Write(int32_t(r));
        ASSERT_TRUE(server.Send(s, HIGH_PRIORITY, r, 2, clientAddress, false));
        auto p = WaitForPacket(client, {&server});
        ASSERT_TRUE(p);
        BitStream in(p->data.data(), p->length());
        uint8_t id;
        int32_t value;
        ASSERT_TRUE(in.Read(id) && in.Read(value));
        EXPECT_EQ(id, 200);
        EXPECT_EQ(value, int32_t(r));
    }
    // Broadcast to everyone but the only client reaches nobody.
    BitStream s;
    s.Write(uint8_t(201));
    // With the last argument true, the address names the peer to leave out instead of the one to
    // reach.
    server.Send(s, HIGH_PRIORITY, RELIABLE_ORDERED, 0, clientAddress, true);
    EXPECT_FALSE(WaitForPacket(client, {&server}, 200));
    // Nothing goes to an address that is not connected.
    SystemAddress nobody;
    nobody.SetBinaryAddress("127.0.0.1");
    nobody.port = 1;
    EXPECT_FALSE(server.Send(s, HIGH_PRIORITY, RELIABLE_ORDERED, 0, nobody, false));
}

TEST_F(NetKitPeerTest, RemoteCallsRunByNameAndReportErrors)
{
    ASSERT_EQ(ConnectClient(client, ""), ID_CONNECTION_REQUEST_ACCEPTED);
    ASSERT_TRUE(WaitForPacket(server, {&client}));
    int received = 0;
    SystemAddress sender;
    server.RegisterRPC("Hit", [&](RPCParameters& p) {
        // The bit count is rounded up to whole bytes: 32 bits give 4, and 33 would give 5.
        BitStream in(p.input, (p.numberOfBitsOfData + 7) / 8);
        in.Read(received);
        sender = p.sender;
    });
    BitStream parameters;
    parameters.Write(int32_t(77));
    SystemAddress serverAddress = client.GetConnectionList().at(0);
    ASSERT_TRUE(client.RPC("Hit", &parameters, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false));
    auto p = WaitForPacket(server, {&client});
    ASSERT_TRUE(p);
    ASSERT_EQ(p->data[0], ID_RPC);
    // An empty text means that the call ran; the handler is invoked inside this function, so its
    // results can be checked straight away.
    EXPECT_EQ(server.HandleRPCPacket(p->data.data(), p->length(), p->systemAddress), "");
    EXPECT_EQ(received, 77);
    EXPECT_EQ(sender, p->systemAddress);

    // Unregistered, over-long and cut packets give error texts.
    client.RPC("Miss", nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false);
    // The sender cannot know which names are registered, so the packet arrives as usual and the
    // error appears when it is handled.
    p = WaitForPacket(server, {&client});
    ASSERT_TRUE(p);
    EXPECT_NE(server.HandleRPCPacket(p->data.data(), p->length(), p->systemAddress).find("Miss is not registered"),
              std::string::npos);
    EXPECT_FALSE(client.RPC(std::string(300, 'n'), nullptr, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false));
    // RPC refuses to send such a name, so the packet is built by hand: the id, the name, then the
    // number of parameter bits. The limit of 1000 keeps the compressor from shortening the 300
    // characters.
    BitStream longName;
    longName.Write(uint8_t(ID_RPC));
    StringCompressor::Instance().EncodeString(std::string(300, 'n'), 1000, longName);
    longName.Write(uint32_t(0));
    EXPECT_FALSE(server.HandleRPCPacket(longName.GetData(), longName.GetNumberOfBytesUsed(), sender).empty());
    BitStream cut;
    cut.Write(uint8_t(ID_RPC));
    StringCompressor::Instance().EncodeString("Hit", 100, cut);
    // Announces 1000 bits of parameters with none behind them.
    cut.Write(uint32_t(1000));
    EXPECT_FALSE(server.HandleRPCPacket(cut.GetData(), cut.GetNumberOfBytesUsed(), sender).empty());
}

TEST_F(NetKitPeerTest, CloseWithNotificationAndAKilledPeer)
{
    ASSERT_EQ(ConnectClient(client, ""), ID_CONNECTION_REQUEST_ACCEPTED);
    auto incoming = WaitForPacket(server, {&client});
    ASSERT_TRUE(incoming);
    server.CloseConnection(incoming->systemAddress, true);
    auto p = WaitForPacket(client, {&server});
    ASSERT_TRUE(p);
    EXPECT_EQ(p->data[0], ID_DISCONNECTION_NOTIFICATION);

    // Shortened so that the silent loss below is noticed well within the 5 s wait.
    server.SetTimeoutTime(300);
    Peer killed;
    // The server allows one incoming connection, so this is accepted only because closing the
    // first client freed its place.
    ASSERT_EQ(ConnectClient(killed, ""), ID_CONNECTION_REQUEST_ACCEPTED);
    ASSERT_TRUE(WaitForPacket(server, {&killed}));
    // Shutting down with 0 sends no farewell that the server would report, so it sees a lost
    // connection and not a disconnection notice.
    killed.Shutdown(0);
    p = WaitForPacket(server, {}, 5000);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->data[0], ID_CONNECTION_LOST);
}

// A frame's reading stops when its time is spent: the rest stays in the socket for the next
// frames, nothing is lost and the order holds. With no time at all a frame reads one datagram.
TEST_F(NetKitPeerTest, AFrameReadsWithinItsTimeAndLeavesTheRestForTheNext)
{
    ASSERT_EQ(ConnectClient(client, ""), ID_CONNECTION_REQUEST_ACCEPTED);
    ASSERT_TRUE(WaitForPacket(server, {&client}));
    const SystemAddress serverAddress = client.GetConnectionList().at(0);
    server.SetFrameReceiveBudget(0);
    // Ends the frame in which the client connected, so the counting below starts with a fresh one.
    server.EndFrame();
    // An unpaced peer sends each message as a datagram of its own.
    constexpr int kMessages = 40;
    for (int32_t i = 0; i < kMessages; ++i)
    {
        BitStream s;
        s.Write(uint8_t(200));
        s.Write(i);
        ASSERT_TRUE(client.Send(s, HIGH_PRIORITY, RELIABLE_ORDERED, 0, serverAddress, false));
    }
    std::vector<int32_t> order;
    int frames = 0;
    for (; frames < 4000 && order.size() < size_t(kMessages); ++frames)
    {
        size_t before = order.size();
        // Receives until the frame yields nothing more, which happens when its time is spent even
        // though datagrams still wait.
        while (auto p = server.ReceiveIgnoreRPC())
        {
            BitStream in(p->data.data(), p->length());
            uint8_t id = 0;
            int32_t value = -1;
            if (in.Read(id) && id == 200 && in.Read(value))
                order.push_back(value);
        }
        // (A retransmission may bundle a few, should this run be slow.)
        if (frames == 0)
        {
            EXPECT_LT(order.size() - before, 4u) << "the first frame read past its time";
        }
        // Opens the next frame for reading, while the client's update keeps its side of the
        // reliable channel going.
        server.EndFrame();
        client.Update();
    }
    std::vector<int32_t> expected(kMessages);
    for (int32_t i = 0; i < kMessages; ++i)
        expected[size_t(i)] = i;
    // Comparing the whole list catches a lost, a doubled and a misplaced message alike.
    EXPECT_EQ(order, expected);
    // Even at four messages a frame, 40 would take 10 frames; fewer would mean that frames read
    // far more than their share.
    EXPECT_GE(frames, kMessages / 4);
}

TEST(NetKitPeer, StartsOnAnyFreePortAndListsOwnAddresses)
{
    Peer a, b;
    ASSERT_TRUE(a.Startup(1, 0));
    ASSERT_TRUE(b.Startup(1, 0));
    EXPECT_NE(a.GetPort(), b.GetPort());
    // A peer that is already running refuses to start again, even on any free port.
    EXPECT_FALSE(a.Startup(1, 0));
    Peer clash;
    EXPECT_FALSE(clash.Startup(1, a.GetPort()));
    auto addresses = Peer::GetLocalAddresses();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
    EXPECT_GT(GetTime(), 0u);
}
}  // namespace

namespace
{
// A raw ENet host that skips the handshake: what it sends is dropped, and a damaged hello ends
// its connection.
TEST_F(NetKitPeerTest, TrafficBeforeTheHandshakeIsDroppedAndADamagedHelloCloses)
{
    enet_initialize();
    // One connection with 11 channels and no address to listen on: this host can only connect
    // outwards.
    ENetHost* raw = enet_host_create(nullptr, 1, 11, 0, 0);
    ASSERT_NE(raw, nullptr);
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = server.GetPort();
    ENetPeer* peer = enet_host_connect(raw, &address, 11, 0);
    ASSERT_NE(peer, nullptr);
    bool connected = false, closed = false;
    auto end = GetTime() + 3000;
    // Bounded by 3 s, so a server that never closes the connection fails the check after the loop
    // instead of hanging the test.
    while (GetTime() < end && !closed)
    {
        ENetEvent event;
        while (enet_host_service(raw, &event, 1) > 0)
        {
            if (event.type == ENET_EVENT_TYPE_CONNECT)
            {
                connected = true;
                const uint8_t junk[] = {200, 1, 2, 3};
                // ENet owns a packet once it has been queued, so the two sent here are not
                // destroyed by the test.
                enet_peer_send(peer, 3, enet_packet_create(junk, sizeof(junk), ENET_PACKET_FLAG_RELIABLE));
                // Three bytes on channel 0, too short for a valid hello; this is what makes the
                // server close the connection.
                const uint8_t shortHello[] = {1, 0, 0};
                enet_peer_send(peer, 0, enet_packet_create(shortHello, sizeof(shortHello), ENET_PACKET_FLAG_RELIABLE));
            }
            else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
                closed = true;
            else if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
        // Steps the server and checks in the same call that neither the early message nor the
        // broken hello comes out as a packet.
        EXPECT_FALSE(server.Receive()) << "nothing reaches the caller";
    }
    EXPECT_TRUE(connected);
    EXPECT_TRUE(closed);
    EXPECT_EQ(server.NumberOfConnections(), 0u);
    enet_host_destroy(raw);
}
}  // namespace
