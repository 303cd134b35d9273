#pragma once
// What directional shadow maps keep between maps of a scene's casters: the draws, one per
// distinct caster pass and draw facts, and per scene node the caster facts a map reads (bounds
// axis by axis, flags, sort bits and draw), current while the scene's kept byte of the node is
// set. The renderer scene owns the table; the shadow code fills it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sparsehash/dense_hash_map>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Rendering/ShadowCulling.h"

// Four nodes' kept caster facts, from node 4 * block on: their lanes line up with the nodes of a
// four-wide pass.
struct alignas(16) ShadowCasterNodeBlock
{
    float centerX[4], centerY[4], centerZ[4], extentX[4], extentY[4], extentZ[4];
    // The length of each extent (the stable fit's split test reads it).
    float extentLength[4];
    // The sort key's mesh sorting ID and transform type bits.
    uint32_t sortBits[4];
    // The node's draw; -1 when it draws no caster pass.
    int32_t draw[4];
    // kCasterNodeCasts, kCasterNodeLightmapped.
    uint8_t flags[4];
};

enum
{
    // Casts shadows and has a draw.
    kCasterNodeCasts = 1,
    kCasterNodeLightmapped = 2,
};

// Draws are found by a hash of their pass and facts. What a draw points to lives while the draw
// binding generation stays; the table is emptied when it moves (or when it grows past a bound),
// and the scene then forgets every node's kept facts, so that no kept index outlives its draw.
// Main thread only.
class ShadowCasterTable
{
public:
    ShadowCasterTable()
    {
        // No draw made from a resolved pass has a negative subset and no material.
        ShadowCasterDraw empty{};
        empty.pass.subsetIndex = std::numeric_limits<int32_t>::min();
        m_Index.set_empty_key(empty);
    }

    // Room for the facts of nodeCount nodes (kept facts of the nodes below stay).
    ShadowCasterNodeBlock* GetNodeBlocks(size_t nodeCount)
    {
        const size_t blocks = (nodeCount + 3) / 4;
        if (m_NodeBlocks.size() < blocks)
            m_NodeBlocks.resize_uninitialized(std::max(blocks, 2 * m_NodeBlocks.size()));
        return m_NodeBlocks.data();
    }

    ShadowCasterDraw* GetDraws() { return m_Draws.data(); }
    size_t GetDrawCount() const { return m_Draws.size(); }

    // Empties the table when the draw binding generation moved or it holds more than
    // maxDraws draws, and then answers true: the nodes' kept facts name draws no more.
    bool Refresh(uint32_t generation, size_t maxDraws)
    {
        if (generation == m_Generation && m_Draws.size() <= maxDraws)
            return false;
        m_Generation = generation;
        m_RefreshCount++;
        m_Draws.clear();
        m_Index.clear();
        return true;
    }

    // How many times the table was emptied: unchanged over frames that kept every draw.
    uint64_t GetRefreshCount() const { return m_RefreshCount; }

    // The index of the draw alike to this one, added when there is none.
    int32_t Find(const ShadowCasterDraw& draw)
    {
        const auto found = m_Index.insert(std::make_pair(draw, int32_t(m_Draws.size())));
        if (found.second)
        {
            m_Draws.push_back(draw);
            m_Draws.back().stateKeyPass = 0;
        }
        return found.first->second;
    }

private:
    // Draws tell apart by their pass and facts (ShadowCasterDrawsAlike).
    struct DrawHasher
    {
        size_t operator()(const ShadowCasterDraw& draw) const
        {
            uint64_t words[5];
            std::memcpy(words, &draw.pass, sizeof(ShadowCasterPass));
            words[3] = uint64_t(reinterpret_cast<uintptr_t>(draw.drawMesh));
            words[4] = (uint64_t(draw.customPropertiesHash) << 32) ^ (uint64_t(uint16_t(draw.transformType)) << 16) ^
                       (uint64_t(draw.plainMesh) << 8) ^ uint64_t(draw.hasCustomProperties);
            uint64_t hash = 0x9E3779B97F4A7C15ull;
            for (uint64_t word : words)
                hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
            return size_t(hash ^ (hash >> 29));
        }
    };
    struct DrawsEqual
    {
        bool operator()(const ShadowCasterDraw& a, const ShadowCasterDraw& b) const { return ShadowCasterDrawsAlike(a, b); }
    };

    DynamicArray<ShadowCasterNodeBlock> m_NodeBlocks{kMemRenderer};
    DynamicArray<ShadowCasterDraw> m_Draws{kMemRenderer};
    // Each draw's index in m_Draws.
    google::dense_hash_map<ShadowCasterDraw, int32_t, DrawHasher, DrawsEqual, STLAllocator<std::pair<const ShadowCasterDraw, int32_t>, kMemRenderer>>
        m_Index;
    uint32_t m_Generation = 0;
    uint64_t m_RefreshCount = 0;
};

