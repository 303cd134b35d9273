/*
 * Converts view identifiers to a compact bit form and back, and tracks which player holds which
 * batch of allocated numbers. Write and Read mirror each other, so a field's width or order must
 * change in both. In the allocator a batch number is an index into m_BatchOwners, and dividing an
 * identifier by the batch size gives that index back. Batch numbers mean nothing without that
 * size, so Reset drops them all when it sets a new one.
 */
#include "Runtime/Network/NetworkViewID.h"
#include <algorithm>
#include <cstdio>
#include "substitutes/netkit/BitStream.h"

std::string NetworkViewID::ToString() const
{
    char text[64];
    if (m_Type == kSceneID)
        std::snprintf(text, sizeof(text), "SceneID: %u Level Prefix: %u", m_ID, m_LevelPrefix);
    else
        std::snprintf(text, sizeof(text), "AllocatedID: %u", m_ID);
    return text;
}

// Tries the short form before the long one. Scene number 1000 with prefix 3 takes 16 bits, with
// prefix 16 it takes 32. The range tests come before the first bit written, so a refusal leaves
// the stream untouched. An allocated identifier's prefix is not sent and reads back as 0.
bool NetworkViewID::Write(netkit::BitStream& stream) const
{
    if (m_Type != kAllocatedID)
    {
        if (m_ID < 1024 && m_LevelPrefix < 16)
        {
            stream.Write0();
            stream.Write0();
            stream.WriteBits(m_LevelPrefix, 4);
            stream.WriteBits(m_ID, 10);
            return true;
        }
        if (m_ID <= 16383 && m_LevelPrefix <= 32767)
        {
            stream.Write1();
            stream.Write0();
            stream.Write0();
            stream.WriteBits(m_LevelPrefix, 15);
            stream.WriteBits(m_ID, 14);
            return true;
        }
        return false;
    }
    if (m_ID <= 16383)
    {
        stream.Write0();
        stream.Write1();
        stream.WriteBits(m_ID, 14);
        return true;
    }
    if (m_ID <= 536870911)
    {
        stream.Write1();
        stream.Write0();
        stream.Write1();
        stream.WriteBits(m_ID, 29);
        return true;
    }
    return false;
}

bool NetworkViewID::Read(netkit::BitStream& stream)
{
    m_LevelPrefix = m_ID = m_Type = 0;
    const size_t unread = stream.GetNumberOfUnreadBits();
    // 16 bits is the shortest form; this test also keeps the unsigned unread - 2 below from
    // wrapping.
    if (unread < 16)
        return false;
    // Every form's fields lie in the next 64 bits: decoded from one window, then consumed.
    using netkit::BitStream;
    const uint64_t w = stream.PeekWindow();
    if ((w >> 63) == 0)
    {
        // 16 bits: 0, the kind, then the number (allocated) or prefix and number (scene).
        if ((w >> 62) & 1)
            m_ID = BitStream::FieldFromWindow(w << 2, 14);
        else
        {
            m_Type = kSceneID;
            m_LevelPrefix = BitStream::FieldFromWindow(w << 2, 4);
            m_ID = BitStream::FieldFromWindow(w << 6, 10);
        }
        stream.IgnoreBits(16);
        return true;
    }
    // 1, then the wide bit: the 64-bit form (never written, read as nothing more) or 32 bits.
    const bool wide = ((w >> 62) & 1) != 0;
    // The two flag bits are already counted off: with 20 bits left, 18 < 30 fails.
    if (unread - 2 < (wide ? 62u : 30u))
    {
        stream.IgnoreBits(2);
        return false;
    }
    const bool allocated = ((w >> 61) & 1) != 0;
    m_Type = allocated ? kAllocatedID : kSceneID;
    if (wide)
    {
        stream.IgnoreBits(3);
        return true;
    }
    if (allocated)
        m_ID = BitStream::FieldFromWindow(w << 3, 29);
    else
    {
        m_LevelPrefix = BitStream::FieldFromWindow(w << 3, 15);
        m_ID = BitStream::FieldFromWindow(w << 18, 14);
    }
    stream.IgnoreBits(32);
    return true;
}

void NetworkViewIDAllocator::Reset(uint32_t batchSize, uint32_t minimumFree, int32_t serverPlayer, int32_t ownPlayer)
{
    m_BatchSize = batchSize;
    m_MinimumFree = minimumFree;
    m_ServerPlayer = serverPlayer;
    m_OwnPlayer = ownPlayer;
    m_BatchOwners.clear();
    m_OwnBatches.clear();
    m_FreeRanges.clear();
    m_FreeBatches.clear();
    m_BatchCounts.clear();
    m_OutstandingRequests = 0;
}

// Makes no limit check itself; CanAllocateBatch answers that beforehand.
uint32_t NetworkViewIDAllocator::AllocateBatch(int32_t player)
{
    ++m_BatchCounts[player];
    if (!m_FreeBatches.empty())
    {
        // The set is ordered, so its first element is the lowest returned number.
        const uint32_t batch = *m_FreeBatches.begin();
        m_FreeBatches.erase(m_FreeBatches.begin());
        m_BatchOwners[batch] = player;
        return batch;
    }
    m_BatchOwners.push_back(player);
    return static_cast<uint32_t>(m_BatchOwners.size() - 1);
}

void NetworkViewIDAllocator::FreeBatchesOf(int32_t player)
{
    auto counted = m_BatchCounts.find(player);
    if (counted == m_BatchCounts.end())
        return;
    m_BatchCounts.erase(counted);
    for (size_t batch = 0; batch < m_BatchOwners.size(); ++batch)
    {
        if (m_BatchOwners[batch] != player)
            continue;
        // Entries are marked, not erased, since erasing would renumber later batches. Freeing
        // player 1 in {1, 2, 1} leaves {-1, 2, -1}, and batch 0 is handed out next.
        m_BatchOwners[batch] = -1;
        m_FreeBatches.insert(static_cast<uint32_t>(batch));
    }
}

uint32_t NetworkViewIDAllocator::CountBatchesOf(int32_t player) const
{
    auto counted = m_BatchCounts.find(player);
    return counted != m_BatchCounts.end() ? counted->second : 0;
}

void NetworkViewIDAllocator::AddOwnBatch(uint32_t batch)
{
    m_OwnBatches.push_back(batch);
    // Batch 3 of size 50 covers identifiers 150 to 199.
    m_FreeRanges.push_back({batch * m_BatchSize, m_BatchSize});
}

int32_t NetworkViewIDAllocator::FindOwner(const NetworkViewID& id) const
{
    if (id.IsSceneID())
        return m_ServerPlayer;
    uint32_t batch = m_BatchSize == 0 ? 0 : id.GetIDNumber() / m_BatchSize;
    // Without own batches the owner table decides. With them, only own or not own can be told, so
    // another client's identifier yields the server player.
    if (m_OwnBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    return std::find(m_OwnBatches.begin(), m_OwnBatches.end(), batch) != m_OwnBatches.end() ? m_OwnPlayer
                                                                                              : m_ServerPlayer;
}
