/*
 * Checks how a graph of structures linked by OffsetPtr is packed into one block that can be moved
 * in memory. ComputeBlobLayout gives a structure's size and alignment for a build target, CopyBlob
 * returns a newly allocated block for the running platform, and WriteBlob fills a byte array for a
 * chosen target and byte order. Pointed-to data is placed after the structure that refers to it,
 * depth first, and each pointer stores the distance from its own position to its target. The
 * expected offsets are worked out by hand from the structures at the top, so changing a field
 * there changes the numbers in several tests.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/BlobWriter.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// A small constant graph: an inline structure, a pointer to a structure that itself holds a
// pointer and an array, a null pointer, and padding everywhere.
struct Leaf
{
    static const char* GetTypeString() { return "Leaf"; }
    double m_Value;
    uint8_t m_Id; // 7 bytes of tail padding

    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Value);
        TRANSFER(m_Id);
    }
};

// On the running platform a pointer slot takes 16 bytes, which puts m_Leaf at 8, m_LeafCount at
// 24, m_Leaves at 32 and m_Scale at 48, 56 bytes in all.
struct Node
{
    static const char* GetTypeString() { return "Node"; }
    uint8_t m_Flag;
    OffsetPtr<Leaf> m_Leaf;
    uint32_t m_LeafCount;
    OffsetPtr<Leaf> m_Leaves;
    float m_Scale;

    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Flag);
        TRANSFER(m_Leaf);
        TRANSFER(m_LeafCount);
        // An OffsetPtr does not know how many elements it points to, so the count is passed along;
        // it is also stored as a field of its own for readers of the blob.
        transfer.TransferBlobArray(m_Leaves, m_LeafCount, "m_Leaves");
        TRANSFER(m_Scale);
    }
};

// On the running platform the fields lie at 0, 8, 24, 40 and 56. The last one ends at 58, and the
// alignment of 8 rounds the size up to 64.
struct Root
{
    static const char* GetTypeString() { return "Root"; }
    uint32_t m_Magic;
    Leaf m_Inline;
    OffsetPtr<Node> m_Node;
    OffsetPtr<Node> m_Missing;
    uint16_t m_Tail;

    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Magic);
        TRANSFER(m_Inline);
        TRANSFER(m_Node);
        TRANSFER(m_Missing);
        TRANSFER(m_Tail);
    }
};

// Its alignment is larger than the 8 that the other structures need, so it forces a gap between a
// structure and the data it points to.
struct alignas(16) Vec4
{
    static const char* GetTypeString() { return "Vec4"; }
    float x, y, z, w;

    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(z);
        TRANSFER(w);
    }
};

struct VecHolder
{
    static const char* GetTypeString() { return "VecHolder"; }
    uint64_t m_Id;
    OffsetPtr<Vec4> m_Vec;

    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Id);
        TRANSFER(m_Vec);
    }
};

struct TwoLeaves
{
    static const char* GetTypeString() { return "TwoLeaves"; }
    OffsetPtr<Leaf> m_First;
    OffsetPtr<Leaf> m_Second;

    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_First);
        TRANSFER(m_Second);
    }
};

struct PtrAndValue
{
    static const char* GetTypeString() { return "PtrAndValue"; }
    OffsetPtr<Leaf> m_Ptr;
    uint32_t m_Value;

    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Ptr);
        TRANSFER(m_Value);
    }
};

// Writes one field more than its sizing pass counts.
struct Overrunning
{
    static const char* GetTypeString() { return "Overrunning"; }
    uint32_t m_Value;

    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Value);
        // The sizing pass counts 4 bytes, while the writing pass comes here and tries to place
        // another 4 behind them.
        if constexpr (TransferFunction::kIsWriting)
            TRANSFER(m_Value);
    }
};

// The source graph, its padding filled with garbage so that a writer copying raw memory
// instead of fields shows.
struct SourceGraph
{
    Leaf single;
    Leaf leaves[3];
    Node node;
    Root root;

    SourceGraph()
    {
        // The fill has to come before the assignments, which then overwrite the fields and leave
        // the garbage in the padding.
        memset(static_cast<void*>(this), 0xAB, sizeof(*this));
        single.m_Value = 1.5;
        single.m_Id = 7;
        for (int i = 0; i < 3; ++i)
        {
            leaves[i].m_Value = 10.0 + i;
            leaves[i].m_Id = uint8_t(20 + i);
        }
        node.m_Flag = 1;
        node.m_Leaf.Set(&single);
        node.m_LeafCount = 3;
        node.m_Leaves.Set(leaves);
        node.m_Scale = 0.25f;
        root.m_Magic = 0x11223344u;
        root.m_Inline.m_Value = -2.0;
        root.m_Inline.m_Id = 9;
        root.m_Node.Set(&node);
        root.m_Missing.Set(nullptr);
        root.m_Tail = 0xBEEF;
    }
};

// Checks the half-open range from..to; an empty range counts as zero.
bool AllZero(const uint8_t* bytes, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
    {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

// Rebuilds an integer of up to 8 bytes by going from its most significant byte down. With width 4
// and little-endian bytes 04 03 02 01 it visits at + 3 first and gives 0x01020304.
uint64_t ReadUnsigned(const DynamicArray<uint8_t>& blob, size_t at, size_t width, bool bigEndian)
{
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i)
    {
        const size_t byte = bigEndian ? at + i : at + width - 1 - i;
        value = (value << 8) | blob[byte];
    }
    return value;
}
} // namespace

TEST(BlobWriter, GraphIsLaidOutDepthFirstAndReadsInPlaceAfterBeingMoved)
{
    SourceGraph source;
    // The sizing pass for the running platform gives the compiler's layout.
    EXPECT_EQ(sizeof(Root), ComputeBlobLayout(source.root, -2).size);
    EXPECT_EQ(sizeof(Node), ComputeBlobLayout(source.node, -2).size);
    EXPECT_EQ(sizeof(Leaf), ComputeBlobLayout(source.single, -2).size);

    size_t size = 0;
    // The block belongs to the caller, who has to free it under the same label.
    Root* blob = CopyBlob(source.root, kMemAnimation, size);
    ASSERT_NE(nullptr, blob);
    // Root 0..64, its node 64..120, the node's leaf 120..136, the node's array 136..184; the
    // null pointer reserves nothing.
    ASSERT_EQ(184u, size);

    // Move the block: offsets are self-relative, so the copy reads without fix-ups.
    uint8_t* moved = static_cast<uint8_t*>(AllocateWithLabel(size, 16, kMemAnimation, 0, "", __LINE__));
    memcpy(moved, blob, size);
    // The old block is overwritten before it is freed, so a pointer that still led into it would
    // read garbage instead of values that happen to be right.
    memset(static_cast<void*>(blob), 0xCD, size);
    FreeWithLabel(blob, kMemAnimation);
    const Root& root = *reinterpret_cast<const Root*>(moved);

    EXPECT_EQ(0x11223344u, root.m_Magic);
    EXPECT_EQ(-2.0, root.m_Inline.m_Value);
    EXPECT_EQ(9, root.m_Inline.m_Id);
    EXPECT_EQ(0xBEEF, root.m_Tail);
    EXPECT_TRUE(root.m_Missing.IsNull());
    ASSERT_FALSE(root.m_Node.IsNull());
    const Node& node = *root.m_Node;
    EXPECT_EQ(64, reinterpret_cast<const uint8_t*>(&node) - moved);
    // The pointer lies at 24 and its target at 64, so the stored distance is 40.
    EXPECT_EQ(40, root.m_Node.GetOffset());
    EXPECT_EQ(1, node.m_Flag);
    EXPECT_EQ(0.25f, node.m_Scale);
    EXPECT_EQ(120, reinterpret_cast<const uint8_t*>(node.m_Leaf.Get()) - moved);
    EXPECT_EQ(1.5, node.m_Leaf->m_Value);
    EXPECT_EQ(7, node.m_Leaf->m_Id);
    ASSERT_EQ(3u, node.m_LeafCount);
    EXPECT_EQ(136, reinterpret_cast<const uint8_t*>(node.m_Leaves.Get()) - moved);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(10.0 + i, node.m_Leaves[i].m_Value);
        EXPECT_EQ(20 + i, node.m_Leaves[i].m_Id);
    }

    // Padding, the unused half of every pointer slot and the null pointer are zero.
    EXPECT_TRUE(AllZero(moved, 4, 8));
    EXPECT_TRUE(AllZero(moved, 17, 24));
    // Joins two things: bytes 32 to 40 are the unused half of m_Node, and 40 to 56 are the whole
    // null pointer m_Missing.
    EXPECT_TRUE(AllZero(moved, 32, 56));
    EXPECT_TRUE(AllZero(moved, 58, 64));
    EXPECT_TRUE(AllZero(moved, 65, 72));
    EXPECT_TRUE(AllZero(moved, 80, 88));
    EXPECT_TRUE(AllZero(moved, 104, 112));
    EXPECT_TRUE(AllZero(moved, 116, 120));
    // The single leaf and the three of the array lie side by side, 16 bytes each, of which the
    // first 9 are used.
    for (size_t leaf = 120; leaf < 184; leaf += 16)
        EXPECT_TRUE(AllZero(moved, leaf + 9, leaf + 16)) << leaf;
    FreeWithLabel(moved, kMemAnimation);
}

TEST(BlobWriter, ReservationsStartAtTheirAlignmentWithZeroGaps)
{
    DynamicArray<uint8_t> blob;
    // The array already holds 20 bytes. The next multiple of 16 is 32, so the structure occupies
    // 32 to 40 and the gap from 20 must be zero, not 0xAA.
    blob.resize(20, 0xAA);
    BlobWriter writer(blob, 0, -2);
    writer.ReserveStruct(8, nullptr, 16);
    ASSERT_EQ(40u, blob.size());
    EXPECT_TRUE(AllZero(blob.data(), 20, 40));
    // The write offset counts from the start of the reserved structure, not of the array, so the
    // value below lands at byte 32.
    EXPECT_EQ(0u, writer.GetWriteOffset());
    const uint32_t value = 0x01020304u;
    writer.WriteValue(&value, 4, 4);
    writer.CloseStruct();
    EXPECT_EQ(0x01020304u, ReadUnsigned(blob, 32, 4, false));
}

TEST(BlobWriter, PointerToA16ByteAlignedStructurePointsAtWhereItIsLaidOut)
{
    Vec4 vec = {1, 2, 3, 4};
    VecHolder holder;
    holder.m_Id = 5;
    // The stored distance has to lead past the alignment gap to where the vector really starts,
    // not to the end of the holder.
    holder.m_Vec.Set(&vec);
    size_t size = 0;
    VecHolder* blob = CopyBlob(holder, kMemAnimation, size);
    // The holder ends at 24; the vector starts at the next multiple of 16.
    EXPECT_EQ(48u, size);
    EXPECT_EQ(32, reinterpret_cast<const uint8_t*>(blob->m_Vec.Get()) - reinterpret_cast<const uint8_t*>(blob));
    EXPECT_EQ(3.0f, blob->m_Vec->z);
    FreeWithLabel(blob, kMemAnimation);
}

TEST(BlobWriter, TwoPointersToTheSameDataGetACopyEach)
{
    SourceGraph source;
    TwoLeaves pair;
    pair.m_First.Set(&source.single);
    pair.m_Second.Set(&source.single);
    size_t size = 0;
    TwoLeaves* blob = CopyBlob(pair, kMemAnimation, size);
    // The two pointer slots take 32 bytes and each of them gets its own 16-byte leaf: 32 + 16 +
    // 16.
    EXPECT_EQ(64u, size);
    EXPECT_NE(blob->m_First.Get(), blob->m_Second.Get());
    EXPECT_EQ(1.5, blob->m_First->m_Value);
    EXPECT_EQ(1.5, blob->m_Second->m_Value);
    FreeWithLabel(blob, kMemAnimation);
}

TEST(BlobWriter, OffsetPointerWidthFollowsTheBuildTarget)
{
    struct Row
    {
        int target;
        size_t size;
        size_t alignment;
    };
    // One pointer and one 4-byte value: 16 + 4 bytes for the running platform.
    const Row rows[] = {{-2, 24, 8}, {19, 16, 8}, {22, 16, 8}, {25, 16, 8}, {9, 8, 4}, {13, 8, 4}};
    PtrAndValue value;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.target);
        const BlobLayout layout = ComputeBlobLayout(value, row.target);
        EXPECT_EQ(row.size, layout.size);
        EXPECT_EQ(row.alignment, layout.alignment);
    }
}

TEST(BlobWriter, WritesForOtherPointerWidthsAndByteOrders)
{
    struct Row
    {
        int target;
        bool swap;
        size_t size;
        size_t width;     // bytes of one stored offset
        size_t nodeSlot;  // root's pointer to the node
        int64_t nodeOffset;
        size_t leafSlot;  // node's pointer to its leaf
        int64_t leafOffset;
        size_t countAt;   // the node's m_LeafCount
    };
    // For target 19 a pointer slot is 8 bytes, so the root shrinks to 48 and the node to 40. The
    // node starts at 48, 24 past its slot, and the leaf at 88, 32 past the slot at 56. Swapping
    // changes the byte order but no position.
    const Row rows[] = {
        {-2, false, 184, 8, 24, 40, 72, 48, 88},
        {-2, true, 184, 8, 24, 40, 72, 48, 88},
        {19, false, 152, 8, 24, 24, 56, 32, 64},
        // 4-byte offsets: root 0..40, node 40..64 (20 bytes rounded to 8), leaf at 64.
        {9, false, 128, 4, 24, 16, 44, 20, 48},
        {9, true, 128, 4, 24, 16, 44, 20, 48},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "target " << row.target << (row.swap ? " swapped" : ""));
        SourceGraph source;
        DynamicArray<uint8_t> blob;
        WriteBlob(source.root, blob, row.swap ? uint32_t(kTransferSwapBytes) : 0u, row.target);
        ASSERT_EQ(row.size, blob.size());

        EXPECT_EQ(0x11223344u, ReadUnsigned(blob, 0, 4, row.swap));
        uint64_t doubleBits;
        const double inlineValue = -2.0;
        // Copies out the bit pattern so that the eight stored bytes can be compared in either
        // order.
        memcpy(&doubleBits, &inlineValue, 8);
        EXPECT_EQ(doubleBits, ReadUnsigned(blob, 8, 8, row.swap));
        EXPECT_EQ(uint64_t(row.nodeOffset), ReadUnsigned(blob, row.nodeSlot, row.width, row.swap));
        EXPECT_EQ(uint64_t(row.leafOffset), ReadUnsigned(blob, row.leafSlot, row.width, row.swap));
        EXPECT_EQ(3u, ReadUnsigned(blob, row.countAt, 4, row.swap));
        // The bytes after the node pointer's offset: its unused half, or the null pointer.
        EXPECT_TRUE(AllZero(blob.data(), row.nodeSlot + row.width, row.nodeSlot + 2 * row.width));
    }
}

TEST(BlobWriter, FieldBeyondItsReservedStructureIsReportedNotWritten)
{
    Overrunning value;
    value.m_Value = 3;
    DynamicArray<uint8_t> blob;
    ConsoleCapture capture;
    // The second write must be refused without growing the array or overwriting the first value:
    // the blob stays 4 bytes long and still holds 3.
    WriteBlob(value, blob, 0, -2);
    EXPECT_TRUE(capture.Contains("BlobWriter: a field does not fit in the structure reserved for it.")) << capture.Text();
    ASSERT_EQ(4u, blob.size());
    EXPECT_EQ(3u, ReadUnsigned(blob, 0, 4, false));
}
