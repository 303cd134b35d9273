#pragma once
// The identity of a network view on every peer: a scene identifier (a view stored in a level,
// qualified by the level prefix of the load that made it) or an allocated one (from a numbered
// batch). The in-memory order (level prefix, id, type; each little-endian) is itself a wire form,
// copied into call arguments and delta records, so the layout is fixed.
//
// Compressed bit form (the kit's right-aligned fields), first matching row:
//   scene,     id < 1024, prefix < 16:         0 0 prefix(4) id(10)          16 bits
//   scene,     id <= 16383, prefix <= 32767:   1 0 0 prefix(15) id(14)       32 bits
//   allocated, id <= 16383:                    0 1 id(14)                    16 bits
//   allocated, id <= 536870911:                1 0 1 id(29)                  32 bits
// An identifier beyond these limits cannot travel: Write leaves the stream as it was and fails.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace netkit
{
class BitStream;
}

class NetworkViewID
{
public:
    enum
    {
        kAllocatedID = 0,
        kSceneID = 1,
    };

    static const char* GetTypeString() { return "NetworkViewID"; }

    void SetSceneID(uint32_t id)
    {
        m_LevelPrefix = 0;
        m_ID = id;
        m_Type = kSceneID;
    }
    void SetAllocatedID(uint32_t id)
    {
        m_LevelPrefix = 0;
        m_ID = id;
        m_Type = kAllocatedID;
    }
    void SetLevelPrefix(uint32_t prefix) { m_LevelPrefix = prefix; }

    uint32_t GetLevelPrefix() const { return m_LevelPrefix; }
    uint32_t GetIDNumber() const { return m_ID; }
    uint32_t GetType() const { return m_Type; }
    bool IsSceneID() const { return m_Type != kAllocatedID; }

    bool operator==(const NetworkViewID& o) const
    {
        return m_LevelPrefix == o.m_LevelPrefix && m_ID == o.m_ID && m_Type == o.m_Type;
    }
    bool operator!=(const NetworkViewID& o) const { return !(*this == o); }
    bool operator<(const NetworkViewID& o) const
    {
        if (m_Type != o.m_Type)
            return m_Type < o.m_Type;
        if (m_LevelPrefix != o.m_LevelPrefix)
            return m_LevelPrefix < o.m_LevelPrefix;
        return m_ID < o.m_ID;
    }

    std::string ToString() const;

    // Appends the compressed form; false (stream unchanged) for an identifier it cannot carry.
    bool Write(netkit::BitStream& stream) const;
    // Reads the compressed form; false with all fields 0 when too few bits remain.
    bool Read(netkit::BitStream& stream);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
    }

private:
    uint32_t m_LevelPrefix = 0;
    uint32_t m_ID = 0;
    uint32_t m_Type = 0;
};
static_assert(sizeof(NetworkViewID) == 12, "the identifier's memory is a wire form");

// Which player owns which batch of allocated identifiers; embedded in the network manager.
class NetworkViewIDAllocator
{
public:
    struct FreeRange
    {
        uint32_t first;
        uint32_t count;
    };

    // Stores the four values, empties the arrays and the outstanding requests.
    void Reset(uint32_t batchSize, uint32_t minimumFree, int32_t serverPlayer, int32_t ownPlayer);
    // The largest allocated identifier the compressed form carries.
    static constexpr uint32_t kMaximumAllocatedID = 536870911u;
    // Server: gives the player the lowest batch a departed player returned, else the next new
    // one, and returns its number.
    uint32_t AllocateBatch(int32_t player);
    // Server: the player's batches become free (owner -1) for later players.
    void FreeBatchesOf(int32_t player);
    // Server: batches the player holds.
    uint32_t CountBatchesOf(int32_t player) const;
    // Whether every identifier of the batch can travel (a batch past them is refused).
    bool CanHoldBatch(uint64_t batch) const
    {
        return m_BatchSize > 0 && (batch + 1) * uint64_t(m_BatchSize) - 1 <= kMaximumAllocatedID;
    }
    bool CanAllocateBatch() const { return !m_FreeBatches.empty() || CanHoldBatch(m_BatchOwners.size()); }
    // Client: a batch the server granted.
    void AddOwnBatch(uint32_t batch);
    // The owning player, or -1 for a batch the server never gave out.
    int32_t FindOwner(const NetworkViewID& id) const;

    uint32_t GetBatchSize() const { return m_BatchSize; }
    uint32_t GetMinimumFree() const { return m_MinimumFree; }
    int32_t GetOwnPlayer() const { return m_OwnPlayer; }
    int32_t GetServerPlayer() const { return m_ServerPlayer; }
    int32_t GetOutstandingRequests() const { return m_OutstandingRequests; }
    void SetOutstandingRequests(int32_t n) { m_OutstandingRequests = n; }
    const std::vector<int32_t>& GetBatchOwners() const { return m_BatchOwners; }
    const std::vector<uint32_t>& GetOwnBatches() const { return m_OwnBatches; }
    std::vector<FreeRange>& GetFreeRanges() { return m_FreeRanges; }

private:
    std::vector<int32_t> m_BatchOwners;
    std::vector<uint32_t> m_OwnBatches;
    std::vector<FreeRange> m_FreeRanges;
    // Server: returned batch numbers, and how many batches each player holds.
    std::set<uint32_t> m_FreeBatches;
    std::map<int32_t, uint32_t> m_BatchCounts;
    uint32_t m_BatchSize = 50;
    uint32_t m_MinimumFree = 100;
    int32_t m_OutstandingRequests = 0;
    int32_t m_OwnPlayer = -1;
    int32_t m_ServerPlayer = 0;
};
