#pragma once
// The panel's geometry in plain C++, kept from one rebuild to the next: one slot per widget of
// the panel, in the panel's widget order. A slot holds its widget's quad (corners in the
// panel's space, a texture, texture coordinates, a colour) under its depth, its four vertices
// made when the quad is set; Build writes every shown slot's vertices in depth order (ties
// keep the slot order) into batches, one per run of quads that share a texture. The order is
// sorted again only when a depth or the slots change; the panel's alpha multiplies every
// colour's alpha, and a change of it remakes the vertices' colours only.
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

class WidgetPanelGeometry
{
public:
    // count slots, none shown.
    void Reset(size_t count);
    size_t SlotCount() const { return m_Slots.size(); }
    // The slot shows the quad from now on (a widget with several quads would take several slots).
    void SetQuad(size_t slot, int32_t depth, int32_t textureID, const WidgetQuad& quad);
    // The slot shows nothing.
    void HideSlot(size_t slot);
    // The panel's alpha, clamped to 1; at 0 or below Build gives no batch.
    void SetPanelAlpha(float alpha);
    // Writes the batches into the vector, reusing its storage, and answers true; when nothing
    // changed since the last Build it answers false and leaves the vector alone: the caller keeps
    // one vector for the panel, which holds that build already.
    bool Build(std::vector<WidgetBatch>& batches);

private:
    struct Slot
    {
        int32_t depth = 0;
        int32_t textureID = 0;
        bool shown = false;
        WidgetQuad quad;
        WidgetVertex vertices[4];
    };
    void MakeVertices(Slot& slot) const;
    static void SizeBatch(std::vector<WidgetBatch>& batches, size_t at, int32_t textureID, size_t quads);

    std::vector<Slot> m_Slots;
    std::vector<uint32_t> m_Order;
    float m_Alpha = 1.0f;
    bool m_OrderStale = true;
    bool m_Changed = true;
};
} // namespace widgetkit
