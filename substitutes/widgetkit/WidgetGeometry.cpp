#include "substitutes/widgetkit/WidgetGeometry.h"
#include <algorithm>
#include <cstring>

namespace widgetkit
{
namespace
{
uint64_t s_BatchVersion = 0;
} // namespace

void WidgetPanelGeometry::Reset(size_t count)
{
    m_Slots.assign(count, Slot());
    m_Vertices.clear();
    m_Unused = 0;
    m_OrderStale = true;
    m_LayoutChanged = true;
    m_Changed = true;
}

void WidgetPanelGeometry::SetQuads(size_t slot, int32_t depth, int32_t textureID, const WidgetColour& colour, const WidgetQuad* quads, size_t count)
{
    uint8_t c[4];
    WidgetVertex* out = WriteQuads(slot, depth, textureID, colour, count, c);
    count = std::min(count, kMaxBatchQuads);
    for (size_t q = 0; q < count; ++q)
    {
        const WidgetQuad& quad = quads[q];
        for (int corner = 0; corner < 4; ++corner)
            out[q * 4 + size_t(corner)] = WidgetVertex{quad.corners[corner][0], quad.corners[corner][1], quad.corners[corner][2],
                                                       c[0], c[1], c[2], c[3], quad.uv[corner][0], quad.uv[corner][1]};
    }
    KeepQuads(slot, count);
}

void WidgetPanelGeometry::HideSlot(size_t slot)
{
    if (!m_Slots[slot].shown)
        return;
    m_Slots[slot].shown = false;
    m_LayoutChanged = true;
    m_Changed = true;
}

void WidgetPanelGeometry::SetColour(size_t slot, const WidgetColour& colour)
{
    Slot& s = m_Slots[slot];
    if (!s.shown)
        return;
    s.colour = colour;
    MakeColours(s);
    m_Changed = true;
}

void WidgetPanelGeometry::MakeColours(Slot& slot)
{
    const WidgetColourBytes c = BytesOf(slot.colour);
    uint32_t packed;
    std::memcpy(&packed, &c, sizeof(packed));
    WidgetVertex* out = m_Vertices.data() + size_t(slot.first) * 4;
    // One word a vertex.
    for (size_t v = 0; v < size_t(slot.quads) * 4; ++v)
        std::memcpy(&out[v].r, &packed, sizeof(packed));
    slot.dirty = true;
}

void WidgetPanelGeometry::SetPanelAlpha(float alpha)
{
    alpha = std::min(alpha, 1.0f);
    if (alpha == m_Alpha)
        return;
    m_Alpha = alpha;
    m_Changed = true;
    if (alpha > 0.0f)
        for (Slot& slot : m_Slots)
            if (slot.shown)
                MakeColours(slot);
}

// The slots' vertices packed again in slot order once more room lies unused than is held.
void WidgetPanelGeometry::Compact()
{
    std::vector<WidgetVertex> packed;
    packed.reserve(m_Vertices.size() - m_Unused * 4);
    for (Slot& slot : m_Slots)
    {
        const uint32_t first = uint32_t(packed.size() / 4);
        packed.insert(packed.end(), m_Vertices.begin() + ptrdiff_t(slot.first) * 4, m_Vertices.begin() + ptrdiff_t(slot.first + slot.capacity) * 4);
        slot.first = first;
    }
    m_Vertices.swap(packed);
    m_Unused = 0;
}

bool WidgetPanelGeometry::Build(std::vector<WidgetBatch>& batches)
{
    // Nothing changed since the batches were written: they hold this build already.
    if (!m_Changed)
        return false;
    size_t used = 0;
    if (m_Alpha > 0.0f)
    {
        if (m_OrderStale)
        {
            m_Order.resize(m_Slots.size());
            for (uint32_t i = 0; i < m_Order.size(); ++i)
                m_Order[i] = i;
            std::stable_sort(m_Order.begin(), m_Order.end(), [this](uint32_t a, uint32_t b) { return m_Slots[a].depth < m_Slots[b].depth; });
            m_OrderStale = false;
        }
        if (m_Unused > 64 && m_Unused * 4 > m_Vertices.size() / 2)
            Compact();
        // First the runs, their sizes and whether they changed, then the vertices of the changed
        // ones copied in place: a panel that keeps its batches reallocates nothing, and a batch
        // whose slots all kept their vertices is not written again.
        int32_t runTexture = 0;
        size_t runQuads = 0;
        bool runDirty = false;
        auto closeRun = [&] {
            if (used == batches.size())
                batches.emplace_back();
            WidgetBatch& batch = batches[used++];
            batch.changed = m_LayoutChanged || runDirty || batch.textureID != runTexture || batch.vertices.size() != runQuads * 4;
            batch.textureID = runTexture;
            if (batch.changed)
                batch.version = ++s_BatchVersion;
            if (batch.vertices.size() != runQuads * 4)
            {
                batch.vertices.resize(runQuads * 4);
                batch.indices.resize(runQuads * 6);
                for (size_t q = 0; q < runQuads; ++q)
                {
                    const uint16_t first = uint16_t(q * 4);
                    uint16_t* triangles = batch.indices.data() + q * 6;
                    triangles[0] = first;
                    triangles[1] = uint16_t(first + 1);
                    triangles[2] = uint16_t(first + 2);
                    triangles[3] = uint16_t(first + 2);
                    triangles[4] = uint16_t(first + 3);
                    triangles[5] = first;
                }
            }
        };
        for (uint32_t index : m_Order)
        {
            const Slot& slot = m_Slots[index];
            if (!slot.shown)
                continue;
            if (runQuads == 0 || runTexture != slot.textureID || runQuads + slot.quads > kMaxBatchQuads)
            {
                if (runQuads != 0)
                    closeRun();
                runTexture = slot.textureID;
                runQuads = 0;
                runDirty = false;
            }
            runQuads += slot.quads;
            runDirty = runDirty || slot.dirty;
        }
        if (runQuads != 0)
            closeRun();
        size_t batch = 0;
        size_t quad = 0;
        for (uint32_t index : m_Order)
        {
            Slot& slot = m_Slots[index];
            if (!slot.shown)
                continue;
            slot.dirty = false;
            if (quad == batches[batch].vertices.size() / 4)
            {
                ++batch;
                quad = 0;
            }
            WidgetBatch& target = batches[batch];
            if (target.changed)
            {
                const WidgetVertex* from = m_Vertices.data() + size_t(slot.first) * 4;
                WidgetVertex* to = target.vertices.data() + quad * 4;
                // A sprite's four vertices in a copy of fixed size; a label's glyphs at once.
                if (slot.quads == 1)
                    std::memcpy(to, from, 4 * sizeof(WidgetVertex));
                else
                    std::memcpy(to, from, size_t(slot.quads) * 4 * sizeof(WidgetVertex));
            }
            quad += slot.quads;
        }
    }
    batches.resize(used);
    m_LayoutChanged = false;
    const bool changed = m_Changed;
    m_Changed = false;
    return changed;
}
} // namespace widgetkit
