#include "substitutes/widgetkit/WidgetGeometry.h"
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The shown slots' vertices packed again in depth order, each in exactly its room, the hidden
// ones given none: each batch's vertices then lie together, copied in one go.
void WidgetPanelGeometry::Pack()
{
    std::vector<WidgetVertex> packed;
    packed.reserve(m_Vertices.size() - m_Unused * 4);
    for (uint32_t index : m_Order)
    {
        Slot& slot = m_Slots[index];
        if (!slot.shown)
        {
            slot.first = 0;
            slot.capacity = 0;
            continue;
        }
        const uint32_t first = uint32_t(packed.size() / 4);
        packed.insert(packed.end(), m_Vertices.begin() + ptrdiff_t(slot.first) * 4, m_Vertices.begin() + ptrdiff_t(slot.first + slot.quads) * 4);
        slot.first = first;
        slot.capacity = slot.quads;
    }
    m_Vertices.swap(packed);
    m_Unused = 0;
}

bool WidgetPanelGeometry::BuildRuns(std::vector<WidgetBatch>& batches)
{
    // Nothing changed since the batches were made: they hold this build already.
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
        if (m_LayoutChanged)
            Pack();
        // The runs, their sizes and whether they changed: a batch whose slots all kept their
        // vertices is not written again.
        int32_t runTexture = 0;
        size_t runQuads = 0;
        uint32_t runFirst = 0, runNext = 0;
        bool runDirty = false, runTogether = true;
        auto closeRun = [&] {
            if (used == batches.size())
                batches.emplace_back();
            WidgetBatch& batch = batches[used++];
            batch.changed = m_LayoutChanged || runDirty || batch.textureID != runTexture || batch.quads != runQuads;
            batch.textureID = runTexture;
            batch.quads = uint32_t(runQuads);
            batch.firstOrder = runFirst;
            batch.together = runTogether;
            batch.firstQuad = m_Slots[m_Order[runFirst]].first;
            if (batch.changed)
                batch.version = ++s_BatchVersion;
        };
        for (uint32_t at = 0; at < m_Order.size(); ++at)
        {
            Slot& slot = m_Slots[m_Order[at]];
            if (!slot.shown)
                continue;
            if (runQuads == 0 || runTexture != slot.textureID || runQuads + slot.quads > kMaxBatchQuads)
            {
                if (runQuads != 0)
                    closeRun();
                runTexture = slot.textureID;
                runQuads = 0;
                runFirst = at;
                runDirty = false;
                runTogether = true;
                runNext = slot.first;
            }
            runTogether = runTogether && slot.first == runNext;
            runNext = slot.first + slot.quads;
            runQuads += slot.quads;
            runDirty = runDirty || slot.dirty;
            slot.dirty = false;
        }
        if (runQuads != 0)
            closeRun();
    }
    batches.resize(used);
    m_LayoutChanged = false;
    m_Changed = false;
    return true;
}

namespace
{
// Copies a slot's vertices: a sprite's four in a copy of fixed size, a label's glyphs at once.
inline void CopySlotVertices(WidgetVertex* to, const WidgetVertex* from, uint32_t quads)
{
    if (quads == 1)
        std::memcpy(to, from, 4 * sizeof(WidgetVertex));
    else
        std::memcpy(to, from, size_t(quads) * 4 * sizeof(WidgetVertex));
}
} // namespace

void WidgetPanelGeometry::WriteBatch(const WidgetBatch& batch, WidgetVertex* out, float bounds[6]) const
{
    // Packed, as they are but for a frame after a slot outgrew its room: one copy.
    if (batch.together)
        std::memcpy(out, m_Vertices.data() + size_t(batch.firstQuad) * 4, size_t(batch.quads) * 4 * sizeof(WidgetVertex));
    else
    {
        size_t quad = 0;
        for (size_t at = batch.firstOrder; quad < batch.quads && at < m_Order.size(); ++at)
        {
            const Slot& slot = m_Slots[m_Order[at]];
            if (!slot.shown)
                continue;
            CopySlotVertices(out + quad * 4, m_Vertices.data() + size_t(slot.first) * 4, slot.quads);
            quad += slot.quads;
        }
    }
    const size_t count = size_t(batch.quads) * 4;
    if (bounds == nullptr)
        return;
    if (count == 0)
    {
        std::memset(bounds, 0, 6 * sizeof(float));
        return;
    }
#if defined(__SSE2__)
    // Each position's x y z and the colour bytes after it in one load; that lane is dropped.
    __m128 low = _mm_loadu_ps(&out[0].x), high = low;
    for (size_t v = 1; v < count; ++v)
    {
        const __m128 p = _mm_loadu_ps(&out[v].x);
        low = _mm_min_ps(p, low);
        high = _mm_max_ps(p, high);
    }
    float l[4], h[4];
    _mm_storeu_ps(l, low);
    _mm_storeu_ps(h, high);
    const float result[6] = {l[0], l[1], l[2], h[0], h[1], h[2]};
#else
    float result[6] = {out[0].x, out[0].y, out[0].z, out[0].x, out[0].y, out[0].z};
    for (size_t v = 1; v < count; ++v)
    {
        const float p[3] = {out[v].x, out[v].y, out[v].z};
        for (int k = 0; k < 3; ++k)
        {
            result[k] = std::min(result[k], p[k]);
            result[k + 3] = std::max(result[k + 3], p[k]);
        }
    }
#endif
    std::memcpy(bounds, result, sizeof(result));
}

bool WidgetPanelGeometry::Build(std::vector<WidgetBatch>& batches)
{
    if (!BuildRuns(batches))
        return false;
    // The vertices of the changed batches copied in place: a panel that keeps its batches
    // reallocates nothing.
    for (WidgetBatch& batch : batches)
    {
        const size_t runQuads = batch.quads;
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
            batch.changed = true;
        }
        if (batch.changed)
            WriteBatch(batch, batch.vertices.data(), nullptr);
    }
    return true;
}
} // namespace widgetkit
