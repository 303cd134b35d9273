#pragma once
// The panel's geometry in plain C++, kept from one rebuild to the next: one slot per widget of
// the panel, in the panel's widget order. A slot holds its widget's quads (a sprite one, a
// label one a glyph: corners in the panel's space, a texture shared by the slot's quads, texture
// coordinates per corner, one colour) under its depth, their vertices made when the quads are
// set. Build writes every shown slot's vertices in depth order (ties keep the slot order) into
// batches, one per run of slots that share a texture. The order is sorted again only when a
// depth or the slots change, and the vertices packed in that order whenever which slots show
// or their sizes change, so a batch's lie together; the panel's alpha multiplies every colour's alpha, and a change of
// it remakes the vertices' colours only.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace widgetkit
{
// The vertex as the engine's meshes store it: position, colour, texture coordinates.
struct WidgetVertex
{
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};

struct WidgetColour
{
    float r, g, b, a;
};

struct WidgetQuad
{
    float corners[4][3];   // bottom left, top left, top right, bottom right
    float uv[4][2];        // at the same corners
};

struct WidgetBatch
{
    int32_t textureID = 0;          // the texture's instance ID (0: the kit's white texture)
    bool changed = true;            // written by the last Build (else as the one before left it)
    uint64_t version = 0;           // new, for every panel, whenever a Build writes the batch
    uint32_t quads = 0;             // its quads
    uint32_t firstOrder = 0;        // where its run starts in the geometry's depth order
    bool together = false;          // its slots' vertices lie together in the geometry's store
    uint32_t firstQuad = 0;         // where they start there
    std::vector<WidgetVertex> vertices;
    std::vector<uint16_t> indices;  // two triangles a quad
};

// Inline: one call each for every widget a rebuild remakes.
inline uint8_t WidgetColourByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    // Rounds half away from zero as lround does (the product is positive, and exact in double
    // with the half added), without the library call.
    return uint8_t(double(value * 255.0f) + 0.5);
}

struct WidgetColourBytes
{
    uint8_t r, g, b, a;
};

inline WidgetColourBytes WidgetBytesOf(const WidgetColour& colour, float panelAlpha)
{
    return WidgetColourBytes{WidgetColourByte(colour.r), WidgetColourByte(colour.g), WidgetColourByte(colour.b), WidgetColourByte(colour.a * panelAlpha)};
}

class WidgetPanelGeometry
{
public:
    // A batch holds at most this many quads (a mesh takes at most 65535 vertices, addressed by
    // 16-bit indices); a longer run is split.
    static constexpr size_t kMaxBatchQuads = 16383;

    // count slots, none shown.
    void Reset(size_t count);
    size_t SlotCount() const { return m_Slots.size(); }
    // The slot shows the quads in the colour from now on.
    void SetQuads(size_t slot, int32_t depth, int32_t textureID, const WidgetColour& colour, const WidgetQuad* quads, size_t count);
    // The same with the caller writing the vertices: room for count quads (4 vertices each,
    // valid until the next call on the geometry) and the colour's bytes for them. KeepQuads then
    // says how many of them it wrote (0 hides the slot).
    WidgetVertex* WriteQuads(size_t slot, int32_t depth, int32_t textureID, const WidgetColour& colour, size_t count, uint8_t bytes[4]);
    void KeepQuads(size_t slot, size_t written);
    // The vertices of a slot showing one quad, to be written again in place (its depth,
    // texture and count kept) in the colour; null when the slot shows no single quad.
    WidgetVertex* RewriteQuad(size_t slot, const WidgetColour& colour);
    // The bytes a colour's vertices take under the panel's alpha. Neighbouring widgets mostly
    // share a colour (a fade moves them all): the last one's bytes are kept.
    WidgetColourBytes BytesOf(const WidgetColour& colour)
    {
        if (std::memcmp(&colour, &m_BytesColour, sizeof(colour)) != 0 || m_BytesAlpha != m_Alpha)
        {
            m_Bytes = WidgetBytesOf(colour, m_Alpha);
            m_BytesColour = colour;
            m_BytesAlpha = m_Alpha;
        }
        return m_Bytes;
    }
    // The slot's quads, as they stand, take the colour.
    void SetColour(size_t slot, const WidgetColour& colour);
    // The slot shows nothing.
    void HideSlot(size_t slot);
    // The panel's alpha, clamped to 1; at 0 or below Build gives no batch.
    void SetPanelAlpha(float alpha);
    // Writes the batches into the vector, reusing its storage, and answers true; a batch that
    // holds what it held after the last Build is left alone (changed false). When nothing
    // changed since the last Build it answers false and leaves the vector alone: the caller
    // keeps one vector for the panel, which holds that build already.
    bool Build(std::vector<WidgetBatch>& batches);
    // The same without the vertices: each batch says its texture, quads, whether it changed and
    // where its run starts, its vertex and index vectors left empty; WriteBatch writes them
    // where the caller says (a mesh's own storage), until the geometry changes next.
    bool BuildRuns(std::vector<WidgetBatch>& batches);
    // The batch's quads' vertices, four a quad in depth order, and unless bounds is null their
    // positions' bounds (low x y z, then high) and, unless seen is null, whether any vertex has
    // some alpha.
    void WriteBatch(const WidgetBatch& batch, WidgetVertex* out, float bounds[6], bool* seen = nullptr) const;

private:
    struct Slot
    {
        int32_t depth = 0;
        int32_t textureID = 0;
        bool shown = false;
        WidgetColour colour{1, 1, 1, 1};
        uint32_t first = 0;       // its vertices in m_Vertices
        uint32_t quads = 0;
        uint32_t capacity = 0;    // quads room at first
        uint32_t run = 0;         // the batch it went into at the last Build that made the runs
    };
    struct Run
    {
        int32_t textureID;
        uint32_t quads, firstOrder, firstQuad;
        bool together;
    };
    void MakeColours(Slot& slot);
    void Pack();
    void MakeRuns();
    // The slot's vertices changed: so did its batch's. While the layout stands its batch is the
    // one of the last Build; otherwise every batch is written again anyway.
    void MarkRun(const Slot& slot)
    {
        if (slot.run < m_RunDirty.size())
            m_RunDirty[slot.run] = 1;
    }

    std::vector<Slot> m_Slots;
    std::vector<WidgetVertex> m_Vertices;
    size_t m_Unused = 0;          // quads of room no slot holds any more
    size_t m_WrittenBefore = 0;   // the quads the slot being written showed before
    std::vector<uint32_t> m_Order;
    // The batches of the last Build that made them, and which of them changed since: while the
    // layout stands they are the batches again, found without a walk over the slots.
    std::vector<Run> m_Runs;
    std::vector<uint8_t> m_RunDirty;
    bool m_RunsValid = false;
    float m_Alpha = 1.0f;
    bool m_OrderStale = true;
    bool m_LayoutChanged = true;  // which slots show, their quad counts or textures changed
    bool m_Changed = true;
    WidgetColour m_BytesColour{0.0f, 0.0f, 0.0f, 0.0f};
    float m_BytesAlpha = 0.0f;
    WidgetColourBytes m_Bytes = WidgetBytesOf(WidgetColour{0.0f, 0.0f, 0.0f, 0.0f}, 0.0f);
};

inline WidgetVertex* WidgetPanelGeometry::WriteQuads(size_t slot, int32_t depth, int32_t textureID, const WidgetColour& colour, size_t count, uint8_t bytes[4])
{
    count = std::min(count, kMaxBatchQuads);
    Slot& s = m_Slots[slot];
    if (!s.shown || s.depth != depth)
        m_OrderStale = true;
    if (!s.shown || s.depth != depth || s.textureID != textureID)
        m_LayoutChanged = true;
    m_WrittenBefore = s.shown ? s.quads : 0;
    if (count > s.capacity)
    {
        // Moved to the end of the store: the next Build packs the store again.
        m_LayoutChanged = true;
        m_Unused += s.capacity;
        s.first = uint32_t(m_Vertices.size() / 4);
        s.capacity = uint32_t(count);
        m_Vertices.resize(m_Vertices.size() + count * 4);
    }
    s.depth = depth;
    s.textureID = textureID;
    s.shown = count > 0;
    MarkRun(s);
    s.colour = colour;
    s.quads = uint32_t(count);
    const WidgetColourBytes c = BytesOf(colour);
    bytes[0] = c.r;
    bytes[1] = c.g;
    bytes[2] = c.b;
    bytes[3] = c.a;
    m_Changed = true;
    return m_Vertices.data() + size_t(s.first) * 4;
}

inline WidgetVertex* WidgetPanelGeometry::RewriteQuad(size_t slot, const WidgetColour& colour)
{
    Slot& s = m_Slots[slot];
    if (!s.shown || s.quads != 1)
        return nullptr;
    MarkRun(s);
    s.colour = colour;
    m_Changed = true;
    return m_Vertices.data() + size_t(s.first) * 4;
}

inline void WidgetPanelGeometry::KeepQuads(size_t slot, size_t written)
{
    Slot& s = m_Slots[slot];
    written = std::min<size_t>(written, s.quads);
    s.quads = uint32_t(written);
    s.shown = written > 0;
    if (written != m_WrittenBefore)
        m_LayoutChanged = true;
}
} // namespace widgetkit
