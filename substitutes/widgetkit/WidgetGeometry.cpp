#include "substitutes/widgetkit/WidgetGeometry.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace widgetkit
{
namespace
{
uint8_t WidgetColourByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    // Rounds half away from zero as lround does (the product is positive, and exact in double
    // with the half added), without the library call: four colours a quad.
    return uint8_t(double(value * 255.0f) + 0.5);
}
} // namespace

void WidgetPanelGeometry::SizeBatch(std::vector<WidgetBatch>& batches, size_t at, int32_t textureID, size_t quads)
{
    if (at == batches.size())
        batches.emplace_back();
    WidgetBatch& batch = batches[at];
    batch.textureID = textureID;
    batch.vertices.resize(quads * 4);
    batch.indices.resize(quads * 6);
}

void WidgetPanelGeometry::Reset(size_t count)
{
    m_Slots.assign(count, Slot());
    m_OrderStale = true;
    m_Changed = true;
}

void WidgetPanelGeometry::MakeVertices(Slot& slot) const
{
    const WidgetQuad& quad = slot.quad;
    const uint8_t r = WidgetColourByte(quad.colour.r), g = WidgetColourByte(quad.colour.g), b = WidgetColourByte(quad.colour.b);
    const uint8_t a = WidgetColourByte(quad.colour.a * m_Alpha);
    const float us[4] = {quad.uv[0], quad.uv[0], quad.uv[2], quad.uv[2]};
    const float vs[4] = {quad.uv[1], quad.uv[3], quad.uv[3], quad.uv[1]};
    for (int corner = 0; corner < 4; ++corner)
        slot.vertices[corner] = WidgetVertex{quad.corners[corner][0], quad.corners[corner][1], quad.corners[corner][2], us[corner], vs[corner], r, g, b, a};
}

void WidgetPanelGeometry::SetQuad(size_t slot, int32_t depth, int32_t textureID, const WidgetQuad& quad)
{
    Slot& s = m_Slots[slot];
    if (!s.shown || s.depth != depth)
        m_OrderStale = true;
    s.depth = depth;
    s.textureID = textureID;
    s.shown = true;
    s.quad = quad;
    MakeVertices(s);
    m_Changed = true;
}

void WidgetPanelGeometry::HideSlot(size_t slot)
{
    if (!m_Slots[slot].shown)
        return;
    m_Slots[slot].shown = false;
    m_Changed = true;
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
                MakeVertices(slot);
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
        // First the runs and their sizes, then every shown slot's vertices copied in place:
        // a panel that keeps its batches reallocates nothing.
        int32_t runTexture = 0;
        size_t runQuads = 0;
        for (uint32_t index : m_Order)
        {
            const Slot& slot = m_Slots[index];
            if (!slot.shown)
                continue;
            if (runQuads == 0 || runTexture != slot.textureID)
            {
                if (runQuads != 0)
                    SizeBatch(batches, used++, runTexture, runQuads);
                runTexture = slot.textureID;
                runQuads = 0;
            }
            ++runQuads;
        }
        if (runQuads != 0)
            SizeBatch(batches, used++, runTexture, runQuads);
        size_t batch = 0;
        uint32_t quad = 0;
        WidgetVertex* vertices = used != 0 ? batches[0].vertices.data() : nullptr;
        uint32_t* indices = used != 0 ? batches[0].indices.data() : nullptr;
        for (uint32_t index : m_Order)
        {
            const Slot& slot = m_Slots[index];
            if (!slot.shown)
                continue;
            if (size_t(quad) * 4 == batches[batch].vertices.size())
            {
                ++batch;
                quad = 0;
                vertices = batches[batch].vertices.data();
                indices = batches[batch].indices.data();
            }
            std::memcpy(vertices + size_t(quad) * 4, slot.vertices, sizeof(slot.vertices));
            const uint32_t first = quad * 4;
            uint32_t* triangles = indices + size_t(quad) * 6;
            triangles[0] = first;
            triangles[1] = first + 1;
            triangles[2] = first + 2;
            triangles[3] = first + 2;
            triangles[4] = first + 3;
            triangles[5] = first;
            ++quad;
        }
    }
    batches.resize(used);
    const bool changed = m_Changed;
    m_Changed = false;
    return changed;
}
} // namespace widgetkit
