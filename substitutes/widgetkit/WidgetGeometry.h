#pragma once
// The panel's geometry in plain C++, kept from one rebuild to the next: one slot per widget of
// the panel, in the panel's widget order. A slot holds its widget's quads (a sprite one, a
// label one a glyph: corners in the panel's space, a texture shared by the slot's quads, texture
// coordinates per corner, one colour) under its depth, their vertices made when the quads are
// set. Build writes every shown slot's vertices in depth order (ties keep the slot order) into
// batches, one per run of slots that share a texture. The order is sorted again only when a
// depth or the slots change, and the vertices packed in that order whenever which slots show
// or their sizes change, so a batch's lie together; the panel's alpha multiplies every colour's alpha, and a change of
// it remakes the vertices' colours only. Once a build's batches are written where they are drawn
// from (the meshes), the geometry can hand its vertices over to them: it keeps no copy then, and
// each rebuild writes the slots that stand in place there.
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
    uint32_t run = 0;               // its index among the build's batches
    // Its vertices were written in place into the storage bound to it (see HandOverToBatches):
    // nothing to copy, only to measure.
    bool inPlace = false;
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
    // some alpha. When out is where the batch's vertices lie already (its bound storage) they
    // are measured only.
    void WriteBatch(const WidgetBatch& batch, WidgetVertex* out, float bounds[6], bool* seen = nullptr) const;

    // The last build's batches hold its vertices from now on (the caller wrote each into the
    // storage it draws from): the geometry empties its own store and finds a slot's vertices in its
    // batch's storage. Before anything is set, rewritten, recoloured or built again, the caller
    // binds every batch's storage (BindBatch, as that build left it) or, when it is gone, calls
    // LoseBatches. False, nothing changed, when the batches cannot take them: something changed
    // since the build, the panel's alpha hides it, or a batch's slots do not lie together.
    bool HandOverToBatches();
    bool HeldByBatches() const { return m_External; }
    void BindBatch(size_t batch, WidgetVertex* storage)
    {
        if (batch < m_Storage.size())
            m_Storage[batch].vertices = storage;
    }
    // The batches' storage is gone, and the vertices with it: every slot shows nothing (as
    // after a Reset to the same count), to be set again.
    void LoseBatches() { Reset(m_Slots.size()); }

private:
    // The colour first and the slot aligned to it: a colour stored whole is read back whole,
    // never across two cache lines.
    struct alignas(16) Slot
    {
        WidgetColour colour{1, 1, 1, 1};
        int32_t depth = 0;
        int32_t textureID = 0;
        bool shown = false;
        bool external = false;    // its vertices lie in its batch's storage, not in m_Vertices
        uint32_t alphaNoted = 0;  // the serial of the build that noted its alpha
        uint32_t first = 0;       // its vertices in m_Vertices (external: in the packed order of the last build)
        uint32_t quads = 0;
        uint32_t capacity = 0;    // quads room at first
        uint32_t run = 0;         // the batch it went into at the last Build that made the runs
    };
    struct Run
    {
        int32_t textureID;
        uint32_t quads, firstOrder, firstQuad;
        bool together;
        uint32_t slots;   // shown slots in it
    };
    // While the runs stand, what a build learnt of a run's vertices as its slots were written:
    // whether any of the slots it recoloured shows. A build that only recoloured a run needs
    // not read it back: the bounds of its last measure stand, and its alpha is known once every
    // slot was recoloured (or one shows). Any other write (a quad rewritten, a slot written
    // again, one recoloured twice) makes the run measured again.
    struct RunNotes
    {
        uint32_t alphas = 0;
        bool seen = false;
        bool unknown = false;
    };
    // The run's bounds (low x y z, high) and alpha as last measured, while they hold.
    struct RunMeasure
    {
        float bounds[6] = {0, 0, 0, 0, 0, 0};
        bool seen = false;
        bool valid = false;
    };
    void NoteAlpha(Slot& slot, bool seen)
    {
        if (slot.run >= m_Notes.size())
            return;
        RunNotes& notes = m_Notes[slot.run];
        if (slot.alphaNoted == m_BuildSerial)
            notes.unknown = true;
        slot.alphaNoted = m_BuildSerial;
        notes.seen = notes.seen || seen;
        ++notes.alphas;
    }
    void NoteUnknown(const Slot& slot)
    {
        if (slot.run < m_Notes.size())
            m_Notes[slot.run].unknown = true;
    }
    void TakeNotes(size_t run);
    // A batch's storage while the batches hold the vertices, and where its run starts in the
    // packed order its slots' first count in.
    struct RunStorage
    {
        WidgetVertex* vertices = nullptr;
        uint32_t firstQuad = 0;
    };
    WidgetVertex* SlotVertices(const Slot& slot)
    {
        if (slot.external)
        {
            const RunStorage& storage = m_Storage[slot.run];
            return storage.vertices + size_t(slot.first - storage.firstQuad) * 4;
        }
        return m_Vertices.data() + size_t(slot.first) * 4;
    }
    const WidgetVertex* SlotVertices(const Slot& slot) const { return const_cast<WidgetPanelGeometry*>(this)->SlotVertices(slot); }
    // The slot's vertices take the colour's bytes (the colour passed as held, not read back).
    void MakeColours(Slot& slot, const WidgetColour& colour);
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
    std::vector<RunStorage> m_Storage;
    std::vector<RunNotes> m_Notes;
    mutable std::vector<RunMeasure> m_Measures;   // kept by WriteBatch when it measures
    uint32_t m_BuildSerial = 1;
    bool m_External = false;      // some slots' vertices lie in the batches' storage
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
    if (s.external && (!s.shown || count > s.quads))
    {
        // No room where its batch holds it: into the store, as a slot that outgrew its room.
        s.external = false;
        s.first = 0;
        s.capacity = 0;
    }
    // Otherwise an external slot is written in place in its batch's storage.
    if (!s.external && count > s.capacity)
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
    NoteUnknown(s);
    s.colour = colour;
    s.quads = uint32_t(count);
    const WidgetColourBytes c = BytesOf(colour);
    bytes[0] = c.r;
    bytes[1] = c.g;
    bytes[2] = c.b;
    bytes[3] = c.a;
    m_Changed = true;
    return SlotVertices(s);
}

inline WidgetVertex* WidgetPanelGeometry::RewriteQuad(size_t slot, const WidgetColour& colour)
{
    Slot& s = m_Slots[slot];
    if (!s.shown || s.quads != 1)
        return nullptr;
    MarkRun(s);
    NoteUnknown(s);
    s.colour = colour;
    m_Changed = true;
    return SlotVertices(s);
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

// Inline: one call each for every widget a fade recolours.
inline void WidgetPanelGeometry::MakeColours(Slot& slot, const WidgetColour& colour)
{
    const WidgetColourBytes c = BytesOf(colour);
    uint32_t packed;
    std::memcpy(&packed, &c, sizeof(packed));
    WidgetVertex* out = SlotVertices(slot);
    // One word a vertex.
    const size_t count = size_t(slot.quads) * 4;
    for (size_t v = 0; v < count; ++v)
        std::memcpy(&out[v].r, &packed, sizeof(packed));
    NoteAlpha(slot, c.a != 0);
    MarkRun(slot);
}

inline void WidgetPanelGeometry::SetColour(size_t slot, const WidgetColour& colour)
{
    Slot& s = m_Slots[slot];
    if (!s.shown)
        return;
    s.colour = colour;
    MakeColours(s, colour);
    m_Changed = true;
}
} // namespace widgetkit
