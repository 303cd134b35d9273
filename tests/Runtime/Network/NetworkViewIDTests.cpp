// View identifiers: their 16- and 32-bit forms, identifiers that cannot travel, short streams,
// texts, and owners on a client and on the server.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Network/NetworkViewID.h"
#include "substitutes/netkit/BitStream.h"

namespace
{
NetworkViewID Scene(uint32_t id, uint32_t prefix)
{
    NetworkViewID v;
    v.SetSceneID(id);
    v.SetLevelPrefix(prefix);
    return v;
}

NetworkViewID Allocated(uint32_t id)
{
    NetworkViewID v;
    v.SetAllocatedID(id);
    return v;
}

TEST(NetworkViewID, WritesTheSmallestFormAndReadsItBack)
{
    struct Case
    {
        NetworkViewID id;
        size_t bits;
    };
    const Case cases[] = {
        {Scene(1023, 15), 16}, {Scene(1024, 0), 32},      {Scene(5, 16), 32},         {Scene(16383, 32767), 32},
        {Allocated(0), 16},    {Allocated(16383), 16},    {Allocated(16384), 32},     {Allocated(536870911), 32},
    };
    for (const Case& c : cases)
    {
        netkit::BitStream s;
        ASSERT_TRUE(c.id.Write(s)) << c.id.ToString();
        EXPECT_EQ(s.GetNumberOfBitsUsed(), c.bits) << c.id.ToString();
        NetworkViewID back;
        ASSERT_TRUE(back.Read(s));
        EXPECT_EQ(back, c.id) << c.id.ToString();
        EXPECT_EQ(s.GetNumberOfUnreadBits(), 0u);
    }
}

TEST(NetworkViewID, TheBitLayoutFollowsTheKitsFieldOrder)
{
    // Allocated 16-bit form: 0, 1, then the 14-bit number as its bits 7..0 then 13..8.
    netkit::BitStream s;
    Allocated(0x2101).Write(s);
    EXPECT_EQ(s.GetData()[0], 0x40);  // 0 1 | 000000 (bits 7..2 of 0x01)
    EXPECT_EQ(s.GetData()[1], 0x61);  // 01 (bits 1..0) | 100001 (bits 13..8 of 0x2101)
}

TEST(NetworkViewID, IdentifiersBeyondTheFormsAreNotWritten)
{
    for (const NetworkViewID& id : {Allocated(536870912), Scene(16384, 0), Scene(1, 32768)})
    {
        netkit::BitStream s;
        s.Write1();
        EXPECT_FALSE(id.Write(s)) << id.ToString();
        EXPECT_EQ(s.GetNumberOfBitsUsed(), 1u);
    }
}

TEST(NetworkViewID, ShortStreamsAndOddTypes)
{
    netkit::BitStream s;
    s.WriteBits(0x7fff, 15);
    NetworkViewID id = Scene(3, 2);
    EXPECT_FALSE(id.Read(s));
    EXPECT_EQ(id, NetworkViewID());
    EXPECT_EQ(s.GetNumberOfUnreadBits(), 15u);

    // A 32-bit form cut short consumes its two leading bits and fails.
    netkit::BitStream cut;
    Allocated(20000).Write(cut);
    netkit::BitStream shortened(cut.GetData(), 3);
    EXPECT_FALSE(id.Read(shortened));
    EXPECT_EQ(shortened.GetNumberOfUnreadBits(), 22u);

    // The unused 64-bit form reads as an empty identifier after three bits.
    const uint8_t wide[] = {0xC0, 0, 0, 0, 0, 0, 0, 0};
    netkit::BitStream w(wide, sizeof(wide));
    EXPECT_TRUE(id.Read(w));
    EXPECT_EQ(id.GetIDNumber(), 0u);
    EXPECT_EQ(w.GetReadOffset(), 3u);

    // Any non-zero type travels as a scene identifier.
    NetworkViewID seven;
    uint32_t raw[3] = {0, 9, 7};
    std::memcpy(&seven, raw, sizeof(raw));
    netkit::BitStream t;
    ASSERT_TRUE(seven.Write(t));
    NetworkViewID back;
    ASSERT_TRUE(back.Read(t));
    EXPECT_EQ(back, Scene(9, 0));
}

TEST(NetworkViewID, Texts)
{
    EXPECT_EQ(Allocated(42).ToString(), "AllocatedID: 42");
    EXPECT_EQ(Scene(3, 2).ToString(), "SceneID: 3 Level Prefix: 2");
}

TEST(NetworkViewIDAllocator, OwnersOnAClientAndOnTheServer)
{
    NetworkViewIDAllocator client;
    client.Reset(50, 100, 0, 3);
    client.AddOwnBatch(2);
    client.AddOwnBatch(5);
    EXPECT_EQ(client.GetFreeRanges().size(), 2u);
    EXPECT_EQ(client.GetFreeRanges()[1].first, 250u);
    for (uint32_t id : {100u, 149u, 250u, 299u})
        EXPECT_EQ(client.FindOwner(Allocated(id)), 3) << id;
    EXPECT_EQ(client.FindOwner(Allocated(150)), 0);
    EXPECT_EQ(client.FindOwner(Scene(150, 1)), 0);

    NetworkViewIDAllocator server;
    server.Reset(50, 100, 0, 0);
    EXPECT_EQ(server.AllocateBatch(0), 0u);
    EXPECT_EQ(server.AllocateBatch(4), 1u);
    EXPECT_EQ(server.FindOwner(Allocated(60)), 4);
    EXPECT_EQ(server.FindOwner(Allocated(100)), -1);
    server.Reset(0, 100, 0, 0);
    EXPECT_EQ(server.FindOwner(Allocated(60)), -1);
}
}  // namespace
