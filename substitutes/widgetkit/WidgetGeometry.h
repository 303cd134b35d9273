#pragma once
// The panel's geometry in plain C++: widgets add their quads (corners in the panel's space, a
// texture, texture coordinates, a colour) under their depth; Build orders them by depth (ties
// keep the order they came in), multiplies every colour's alpha by the panel's, and cuts the
// result into batches, one per run of quads that share a texture, drawn in that order.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace widgetkit
{
struct WidgetVertex
{
    float x, y, z;
    float u, v;
    uint8_t r, g, b, a;
};

struct WidgetColour
{
    float r, g, b, a;
};

struct WidgetQuad
{
    float corners[4][3];   // bottom left, top left, top right, bottom right
    float uv[4];           // u min, v min, u max, v max
    WidgetColour colour;
};

struct WidgetBatch
{
    int32_t textureID = 0;          // the texture's instance ID (0: the kit's white texture)
    std::vector<WidgetVertex> vertices;
    std::vector<uint32_t> indices;  // two triangles a quad
};

class WidgetGeometryBuilder
{
public:
    void Clear();
    // Quads of one widget; a widget with many quads (a label) adds them one after another.
    void AddQuad(int32_t depth, int32_t textureID, const WidgetQuad& quad);
    // The batches, reusing the vector's storage; none when the panel's alpha is 0.
    void Build(float panelAlpha, std::vector<WidgetBatch>& batches);
    size_t QuadCount() const { return m_Quads.size(); }

private:
    struct Entry
    {
        int32_t depth;
        int32_t textureID;
        uint32_t order;
        WidgetQuad quad;
    };
    std::vector<Entry> m_Quads;
    std::vector<uint32_t> m_Sorted;
};
} // namespace widgetkit
