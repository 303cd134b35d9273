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
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// A quad's corners (bottom left, top left, top right, bottom right) and colour written over its
// vertices, their texture coordinates left as they are.
template<typename Colour>
inline void WidgetPutCorners(WidgetVertex* out, float x0, float x1, float y0, float y1, float z, Colour colour)
{
    static_assert(sizeof(Colour) == 4, "a vertex colour is four bytes");
    const float xs[4] = {x0, x0, x1, x1}, ys[4] = {y0, y1, y1, y0};
    for (int corner = 0; corner < 4; ++corner)
    {
        out[corner].x = xs[corner];
        out[corner].y = ys[corner];
        out[corner].z = z;
        std::memcpy(&out[corner].r, &colour, sizeof(colour));
    }
}

// A moved quad written in place: a rectangle (x min, y min, x max, y max) placed by an unturned
// pose (position x y z and scale x y, as a transform holds them: pose[0..2] and pose[3..4]), its
// corners (bottom left, top left, top right, bottom right) written over four vertices with the
// colour's bytes, their texture coordinates left as they are. The corners' bounds are gathered
// quad after quad. The plain placer is the reference; the SSE2 one (the x86-64 baseline, so no
// processor check) writes each vertex's position and colour in one store, the same bits.
class WidgetQuadPlacerPlain
{
public:
    void Place(WidgetVertex* out, const float* pose, const float rect[4], uint32_t colour)
    {
        const float sx = pose[3], sy = pose[4];
        const float x0 = sx * rect[0] + pose[0], y0 = sy * rect[1] + pose[1], z = pose[2];
        const float x1 = x0 + sx * (rect[2] - rect[0]), y1 = y0 + sy * (rect[3] - rect[1]);
        WidgetPutCorners(out, x0, x1, y0, y1, z, colour);
        // The lowest and highest as the SSE2 min and max take them (the second when they are
        // equal or either is not a number), so both placers give the same bits.
        const auto lower = [](float a, float b) { return a < b ? a : b; };
        const auto higher = [](float a, float b) { return a > b ? a : b; };
        const float low[3] = {lower(x0, x1), lower(y0, y1), z}, high[3] = {higher(x0, x1), higher(y0, y1), z};
        for (int k = 0; k < 3; ++k)
        {
            m_Bounds[k] = m_Placed ? lower(m_Bounds[k], low[k]) : low[k];
            m_Bounds[k + 3] = m_Placed ? higher(m_Bounds[k + 3], high[k]) : high[k];
        }
        m_Placed = true;
    }
    // Low x y z, then high; zeros before any quad.
    void Bounds(float bounds[6]) const { std::memcpy(bounds, m_Bounds, sizeof(m_Bounds)); }

private:
    float m_Bounds[6] = {0, 0, 0, 0, 0, 0};
    bool m_Placed = false;
};

#if defined(__SSE2__)
static_assert(offsetof(WidgetVertex, r) == 3 * sizeof(float) && sizeof(WidgetVertex) == 6 * sizeof(float),
              "a vertex's colour follows its position");

class WidgetQuadPlacerSse2
{
public:
    void Place(WidgetVertex* out, const float* pose, const float rect[4], uint32_t colour)
    {
        // Lanes 0 and 1 carry x and y; the others only what keeps them finite.
        const __m128 position = _mm_loadu_ps(pose);                                  // x y z sx
        const __m128 scale = _mm_unpacklo_ps(_mm_shuffle_ps(position, position, _MM_SHUFFLE(3, 3, 3, 3)), _mm_load_ss(pose + 4));   // sx sy sx 0
        const __m128 r = _mm_loadu_ps(rect);
        const __m128 low = _mm_add_ps(_mm_mul_ps(scale, r), position);                // x0 y0
        const __m128 high = _mm_add_ps(low, _mm_mul_ps(scale, _mm_sub_ps(_mm_movehl_ps(r, r), r)));   // x1 y1
        const __m128 xy = _mm_unpacklo_ps(low, high);                                 // x0 x1 y0 y1
        const __m128 zc = _mm_unpacklo_ps(_mm_shuffle_ps(position, position, _MM_SHUFFLE(2, 2, 2, 2)), _mm_castsi128_ps(_mm_cvtsi32_si128(int(colour))));   // z c z 0
        const __m128 v0 = _mm_shuffle_ps(xy, zc, _MM_SHUFFLE(1, 0, 2, 0));
        const __m128 v2 = _mm_shuffle_ps(xy, zc, _MM_SHUFFLE(1, 0, 3, 1));
        _mm_storeu_ps(&out[0].x, v0);
        _mm_storeu_ps(&out[1].x, _mm_shuffle_ps(xy, zc, _MM_SHUFFLE(1, 0, 3, 0)));
        _mm_storeu_ps(&out[2].x, v2);
        _mm_storeu_ps(&out[3].x, _mm_shuffle_ps(xy, zc, _MM_SHUFFLE(1, 0, 2, 1)));
        // Lane 3 holds the colour's bits: never read back.
        const __m128 quadLow = _mm_min_ps(v0, v2), quadHigh = _mm_max_ps(v0, v2);
        m_Low = m_Placed ? _mm_min_ps(m_Low, quadLow) : quadLow;
        m_High = m_Placed ? _mm_max_ps(m_High, quadHigh) : quadHigh;
        m_Placed = true;
    }
    void Bounds(float bounds[6]) const
    {
        float l[4] = {0, 0, 0, 0}, h[4] = {0, 0, 0, 0};
        if (m_Placed)
        {
            _mm_storeu_ps(l, m_Low);
            _mm_storeu_ps(h, m_High);
        }
        const float out[6] = {l[0], l[1], l[2], h[0], h[1], h[2]};
        std::memcpy(bounds, out, sizeof(out));
    }

private:
    __m128 m_Low = _mm_setzero_ps(), m_High = _mm_setzero_ps();
    bool m_Placed = false;
};
using WidgetQuadPlacer = WidgetQuadPlacerSse2;
#else
using WidgetQuadPlacer = WidgetQuadPlacerPlain;
#endif

// A label's glyph written as four vertices: its rectangle (x min, y min, x max, y max) in the
// widget's space placed by a 3x4 matrix (row after row, m[r * 4 + c]) as a point's product with
// it, each corner (bottom left, top left, top right, bottom right) taking the colour's bytes and
// its texture coordinates. The plain writer is the reference; the SSE2 one places the four
// corners at once and writes each vertex in two stores, the same bits.
class WidgetGlyphWriterPlain
{
public:
    static void Put(WidgetVertex* out, const float m[12], const float rect[4], const float uv[4][2], uint32_t colour)
    {
        const float xs[4] = {rect[0], rect[0], rect[2], rect[2]}, ys[4] = {rect[1], rect[3], rect[3], rect[1]};
        for (int corner = 0; corner < 4; ++corner)
        {
            const float x = xs[corner], y = ys[corner];
            out[corner].x = m[0] * x + m[1] * y + m[3];
            out[corner].y = m[4] * x + m[5] * y + m[7];
            out[corner].z = m[8] * x + m[9] * y + m[11];
            std::memcpy(&out[corner].r, &colour, sizeof(colour));
            out[corner].u = uv[corner][0];
            out[corner].v = uv[corner][1];
        }
    }
};

#if defined(__SSE2__)
class WidgetGlyphWriterSse2
{
public:
    static void Put(WidgetVertex* out, const float m[12], const float rect[4], const float uv[4][2], uint32_t colour)
    {
        const __m128 r = _mm_loadu_ps(rect);
        const __m128 xs = _mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 2, 0, 0));
        const __m128 ys = _mm_shuffle_ps(r, r, _MM_SHUFFLE(1, 3, 3, 1));
        // Each row's product as the plain writer sums it: (x term + y term) + offset.
        __m128 rows[4];
        for (int k = 0; k < 3; ++k)
            rows[k] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[k * 4]), xs), _mm_mul_ps(_mm_set1_ps(m[k * 4 + 1]), ys)), _mm_set1_ps(m[k * 4 + 3]));
        rows[3] = _mm_castsi128_ps(_mm_set1_epi32(int(colour)));
        _MM_TRANSPOSE4_PS(rows[0], rows[1], rows[2], rows[3]);
        const __m128 uv01 = _mm_loadu_ps(&uv[0][0]), uv23 = _mm_loadu_ps(&uv[2][0]);
        for (int corner = 0; corner < 4; ++corner)
            _mm_storeu_ps(&out[corner].x, rows[corner]);
        _mm_storel_pi(reinterpret_cast<__m64*>(&out[0].u), uv01);
        _mm_storeh_pi(reinterpret_cast<__m64*>(&out[1].u), uv01);
        _mm_storel_pi(reinterpret_cast<__m64*>(&out[2].u), uv23);
        _mm_storeh_pi(reinterpret_cast<__m64*>(&out[3].u), uv23);
    }
};
using WidgetGlyphWriter = WidgetGlyphWriterSse2;
#else
using WidgetGlyphWriter = WidgetGlyphWriterPlain;
#endif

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

    // While the batches hold the vertices and nothing changed the layout since the last build:
    // a number that moves whenever the layout is made again (0 while it does not stand). The
    // places QuadPlace gives, and the depth order, hold while it stays the same.
    uint64_t StandingLayout() const { return m_External && m_RunsValid && !m_LayoutChanged && !m_OrderStale ? m_LayoutSerial : 0; }
    size_t OrderCount() const { return m_Order.size(); }
    uint32_t OrderedSlot(size_t at) const { return m_Order[at]; }
    // A shown slot of one quad in its batch's storage: the batch and its first vertex there.
    bool QuadPlace(size_t slot, uint32_t* run, uint32_t* vertex) const
    {
        const Slot& s = m_Slots[slot];
        if (!s.shown || s.quads != 1 || !s.external || s.run >= m_Storage.size())
            return false;
        *run = s.run;
        *vertex = (s.first - m_Storage[s.run].firstQuad) * 4;
        return true;
    }
    // The storage bound to the batch (null when none is).
    WidgetVertex* RunVertices(size_t run) const { return run < m_Storage.size() ? m_Storage[run].vertices : nullptr; }
    // While the layout stands, the caller wrote the slot's quad again where QuadPlace put it:
    // its corners, and every vertex's colour as BytesOf gives the colour's (four floats, r g b a,
    // copied from where they lie).
    void MovedQuad(size_t slot, const void* colour) { std::memcpy(&m_Slots[slot].colour, colour, sizeof(WidgetColour)); }
    // While the layout stands, the caller wrote the colour of the slot's quad again where
    // QuadPlace put it, as BytesOf gives the colour (four floats, r g b a, copied from where they
    // lie), some alpha showing when seen: noted as SetColour notes it.
    void RecolouredQuad(size_t slot, const void* colour, bool seen)
    {
        Slot& s = m_Slots[slot];
        std::memcpy(&s.colour, colour, sizeof(WidgetColour));
        NoteAlpha(s, seen);
        MarkRun(s);
        m_Changed = true;
    }
    // count of the batch's slots were so written in this build (each once), their corners
    // within the bounds (low x y z, then high), some with alpha when seen. When they are all of
    // the batch's slots and none was recoloured, the bounds measure it: nothing is read back.
    void MovedQuads(size_t run, uint32_t count, const float bounds[6], bool seen);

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
        // Slots moved whole (MovedQuads): how many, the bounds of their corners, any alpha.
        uint32_t moved = 0;
        bool movedSeen = false;
        float movedBounds[6] = {0, 0, 0, 0, 0, 0};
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
    uint64_t m_LayoutSerial = 0;  // moved when the batches take the vertices or the layout goes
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
    // In one store: the caller reads the four bytes back as one word.
    static_assert(sizeof(c) == 4, "a colour's bytes are one word");
    std::memcpy(bytes, &c, sizeof(c));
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
