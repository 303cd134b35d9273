#pragma once
// The draws of directional lights' shadow casters kept between maps: one per distinct caster
// pass and draw facts, which a renderer whose facts hold finds again by index. The renderer
// scene owns the table; the shadow code fills it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Rendering/ShadowCulling.h"

// Draws are found by a hash of their pass and facts. What a draw points to lives while the draw
// binding generation stays; the table is emptied when it moves (or when the table grows past a
// bound), and its epoch then moves too, so that no renderer's kept index outlives its draw.
// Main thread only.
class ShadowCasterDrawTable
{
public:
    uint32_t GetEpoch() const { return m_Epoch; }
    ShadowCasterDraw* GetDraws() { return m_Draws.data(); }
    size_t GetDrawCount() const { return m_Draws.size(); }

    // Empties the table when the draw binding generation moved or it holds more than
    // maxDraws draws.
    void Refresh(uint32_t generation, size_t maxDraws)
    {
        if (generation == m_Generation && m_Draws.size() <= maxDraws)
            return;
        m_Generation = generation;
        m_Draws.clear();
        std::fill(m_Slots.begin(), m_Slots.end(), -1);
        m_Epoch = NextEpoch();
    }

    // The index of the draw alike to this one, added when there is none.
    int32_t Find(const ShadowCasterDraw& draw)
    {
        if (2 * (m_Draws.size() + 1) > m_Slots.size())
            Grow();
        const size_t mask = m_Slots.size() - 1;
        for (size_t slot = Hash(draw) & mask;; slot = (slot + 1) & mask)
        {
            const int32_t index = m_Slots[slot];
            if (index < 0)
            {
                m_Slots[slot] = int32_t(m_Draws.size());
                m_Draws.push_back(draw);
                m_Draws.back().stateKeyPass = 0;
                return m_Slots[slot];
            }
            if (ShadowCasterDrawsAlike(m_Draws[size_t(index)], draw))
                return index;
        }
    }

private:
    // Epochs are unique across tables, so that a renderer's index kept for the table of a
    // scene since destroyed never names a draw of another table.
    static uint32_t NextEpoch()
    {
        static uint32_t s_Last = 0;
        s_Last = s_Last + 1 == 0 ? 1 : s_Last + 1;
        return s_Last;
    }

    static size_t Hash(const ShadowCasterDraw& draw)
    {
        uint64_t words[5];
        std::memcpy(words, &draw.pass, sizeof(ShadowCasterPass));
        words[3] = uint64_t(reinterpret_cast<uintptr_t>(draw.drawMesh));
        words[4] = (uint64_t(draw.customPropertiesHash) << 32) ^ (uint64_t(uint16_t(draw.transformType)) << 16) ^ (uint64_t(draw.plainMesh) << 8) ^
                   uint64_t(draw.hasCustomProperties);
        uint64_t hash = 0x9E3779B97F4A7C15ull;
        for (uint64_t word : words)
            hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        return size_t(hash ^ (hash >> 29));
    }

    void Grow()
    {
        m_Slots.resize_uninitialized(std::max<size_t>(64, 2 * m_Slots.size()));
        std::fill(m_Slots.begin(), m_Slots.end(), -1);
        const size_t mask = m_Slots.size() - 1;
        for (size_t i = 0; i < m_Draws.size(); i++)
        {
            size_t slot = Hash(m_Draws[i]) & mask;
            while (m_Slots[slot] >= 0)
                slot = (slot + 1) & mask;
            m_Slots[slot] = int32_t(i);
        }
    }

    DynamicArray<ShadowCasterDraw> m_Draws{kMemRenderer};
    // Open addressing: draw indices, -1 for an empty slot; at most half full.
    DynamicArray<int32_t> m_Slots{kMemRenderer};
    uint32_t m_Generation = 0;
    uint32_t m_Epoch = NextEpoch();
};

