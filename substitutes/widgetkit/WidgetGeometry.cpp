#include "substitutes/widgetkit/WidgetGeometry.h"
#include <algorithm>
#include <cmath>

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
    return uint8_t(std::lround(value * 255.0f));
}
} // namespace

void WidgetGeometryBuilder::Clear()
{
    m_Quads.clear();
}

void WidgetGeometryBuilder::AddQuad(int32_t depth, int32_t textureID, const WidgetQuad& quad)
{
    m_Quads.push_back(Entry{depth, textureID, uint32_t(m_Quads.size()), quad});
}

void WidgetGeometryBuilder::Build(float panelAlpha, std::vector<WidgetBatch>& batches)
{
    size_t used = 0;
    if (panelAlpha > 0.0f)
    {
        m_Sorted.resize(m_Quads.size());
        for (uint32_t i = 0; i < m_Sorted.size(); ++i)
            m_Sorted[i] = i;
        std::stable_sort(m_Sorted.begin(), m_Sorted.end(),
                         [this](uint32_t a, uint32_t b) { return m_Quads[a].depth < m_Quads[b].depth; });
        const float alpha = std::min(panelAlpha, 1.0f);
        WidgetBatch* batch = nullptr;
        for (uint32_t index : m_Sorted)
        {
            const Entry& entry = m_Quads[index];
            if (batch == nullptr || batch->textureID != entry.textureID)
            {
                if (used == batches.size())
                    batches.emplace_back();
                batch = &batches[used++];
                batch->textureID = entry.textureID;
                batch->vertices.clear();
                batch->indices.clear();
            }
            const WidgetQuad& quad = entry.quad;
            const uint8_t r = WidgetColourByte(quad.colour.r), g = WidgetColourByte(quad.colour.g), b = WidgetColourByte(quad.colour.b);
            const uint8_t a = WidgetColourByte(quad.colour.a * alpha);
            const float us[4] = {quad.uv[0], quad.uv[0], quad.uv[2], quad.uv[2]};
            const float vs[4] = {quad.uv[1], quad.uv[3], quad.uv[3], quad.uv[1]};
            const uint32_t first = uint32_t(batch->vertices.size());
            for (int corner = 0; corner < 4; ++corner)
                batch->vertices.push_back(WidgetVertex{quad.corners[corner][0], quad.corners[corner][1], quad.corners[corner][2], us[corner], vs[corner], r, g, b, a});
            const uint32_t triangles[6] = {first, first + 1, first + 2, first + 2, first + 3, first};
            batch->indices.insert(batch->indices.end(), triangles, triangles + 6);
        }
    }
    batches.resize(used);
}
} // namespace widgetkit
