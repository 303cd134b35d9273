#include "substitutes/widgetkit/WidgetGeometry.h"
#include <algorithm>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace widgetkit
{
namespace
{
uint64_t s_BatchVersion = 0;
// Shared by every panel: a layout number never comes back, in any geometry.
uint64_t s_LayoutSerial = 0;
} // namespace

void WidgetPanelGeometry::Reset(size_t count)
{
    m_Slots.assign(count, Slot());
    m_Vertices.clear();
    m_Unused = 0;
    m_Runs.clear();
    m_RunDirty.clear();
    m_Storage.clear();
    m_Notes.clear();
    m_Measures.clear();
    m_External = false;
    m_RunsValid = false;
    m_OrderStale = true;
    m_LayoutChanged = true;
    m_Changed = true;
    m_LayoutSerial = ++s_LayoutSerial;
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
                MakeColours(slot, slot.colour);
}

// The shown slots' vertices packed again in depth order, each in exactly its room, the hidden
// ones given none: each batch's vertices then lie together, copied in one go. A slot whose
// batch held its vertices is taken from there: the store holds every slot afterwards.
void WidgetPanelGeometry::Pack()
{
    size_t shown = 0;
    for (const Slot& slot : m_Slots)
        shown += slot.shown ? slot.quads : 0;
    std::vector<WidgetVertex> packed(shown * 4);
    size_t at = 0;
    for (uint32_t index : m_Order)
    {
        Slot& slot = m_Slots[index];
        if (slot.shown)
        {
            std::memcpy(packed.data() + at * 4, SlotVertices(slot), size_t(slot.quads) * 4 * sizeof(WidgetVertex));
            slot.first = uint32_t(at);
            slot.capacity = slot.quads;
            at += slot.quads;
        }
        else
        {
            slot.first = 0;
            slot.capacity = 0;
        }
    }
    for (Slot& slot : m_Slots)
        slot.external = false;
    m_Vertices.swap(packed);
    m_Unused = 0;
    m_External = false;
    m_LayoutSerial = ++s_LayoutSerial;
}

bool WidgetPanelGeometry::HandOverToBatches()
{
    if (m_External)
        return true;
    if (m_Changed || !m_RunsValid || !(m_Alpha > 0.0f))
        return false;
    for (const Run& run : m_Runs)
        if (!run.together)
            return false;
    m_Storage.assign(m_Runs.size(), RunStorage());
    for (size_t k = 0; k < m_Runs.size(); ++k)
        m_Storage[k].firstQuad = m_Runs[k].firstQuad;
    for (Slot& slot : m_Slots)
    {
        slot.external = slot.shown;
        slot.capacity = 0;
        if (!slot.shown)
            slot.first = 0;
    }
    // Emptied, its room kept for the next change of layout.
    m_Vertices.clear();
    m_Unused = 0;
    m_External = true;
    m_LayoutSerial = ++s_LayoutSerial;
    return true;
}

// The runs of shown slots in depth order that share a texture, each slot told its run.
void WidgetPanelGeometry::MakeRuns()
{
    m_Runs.clear();
    int32_t runTexture = 0;
    size_t runQuads = 0;
    uint32_t runFirst = 0, runNext = 0;
    bool runTogether = true;
    uint32_t runSlots = 0;
    auto closeRun = [&] { m_Runs.push_back(Run{runTexture, uint32_t(runQuads), runFirst, m_Slots[m_Order[runFirst]].first, runTogether, runSlots}); };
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
            runTogether = true;
            runNext = slot.first;
            runSlots = 0;
        }
        runTogether = runTogether && slot.first == runNext;
        runNext = slot.first + slot.quads;
        runQuads += slot.quads;
        ++runSlots;
        slot.run = uint32_t(m_Runs.size());
    }
    if (runQuads != 0)
        closeRun();
    m_Notes.assign(m_Runs.size(), RunNotes());
    m_Measures.assign(m_Runs.size(), RunMeasure());
}

// What the build's notes tell of a run that stands: its measure, when they tell all of it.
void WidgetPanelGeometry::MovedQuads(size_t run, uint32_t count, const float bounds[6], bool seen)
{
    if (count == 0 || run >= m_Notes.size())
        return;
    m_Changed = true;
    if (run < m_RunDirty.size())
        m_RunDirty[run] = 1;
    RunNotes& notes = m_Notes[run];
    for (int k = 0; k < 3; ++k)
    {
        notes.movedBounds[k] = notes.moved == 0 ? bounds[k] : std::min(notes.movedBounds[k], bounds[k]);
        notes.movedBounds[k + 3] = notes.moved == 0 ? bounds[k + 3] : std::max(notes.movedBounds[k + 3], bounds[k + 3]);
    }
    notes.moved += count;
    notes.movedSeen = notes.movedSeen || seen;
}

void WidgetPanelGeometry::TakeNotes(size_t run)
{
    RunNotes& notes = m_Notes[run];
    RunMeasure& measure = m_Measures[run];
    if (notes.moved != 0)
    {
        // Every slot moved whole, none written otherwise: what they were written with measures
        // the run. Some moved: the others' corners are not known here.
        measure.valid = !notes.unknown && notes.alphas == 0 && notes.moved == m_Runs[run].slots;
        if (measure.valid)
        {
            std::memcpy(measure.bounds, notes.movedBounds, sizeof(measure.bounds));
            measure.seen = notes.movedSeen;
        }
    }
    else if (notes.unknown || !measure.valid)
        measure.valid = false;
    else if (notes.seen || notes.alphas == m_Runs[run].slots)
        measure.seen = notes.seen;
    else if (notes.alphas != 0)
        measure.valid = false;
    notes = RunNotes();
}

bool WidgetPanelGeometry::BuildRuns(std::vector<WidgetBatch>& batches)
{
    // Nothing changed since the batches were made: they hold this build already.
    if (!m_Changed)
        return false;
    size_t used = 0;
    // The batches keep the vertices only while their runs stand: a panel hidden by its alpha
    // drops the runs, so the store takes the vertices back first, packed as they lay (a change of
    // layout packs them below).
    if (m_External && !(m_Alpha > 0.0f))
        Pack();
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
        // The runs stand while the layout does (a rebuild that only moved or recoloured quads).
        const bool runsStood = !m_LayoutChanged && m_RunsValid;
        if (!runsStood)
            MakeRuns();
        m_RunsValid = true;
        m_RunDirty.resize(m_Runs.size());
        // Runs that stood through the build: what was noted of them measures them.
        if (runsStood)
            for (size_t k = 0; k < m_Runs.size(); ++k)
                if (m_RunDirty[k] != 0)
                    TakeNotes(k);
        // A batch whose slots all kept their vertices is not written again.
        batches.resize(m_Runs.size());
        for (size_t k = 0; k < m_Runs.size(); ++k)
        {
            const Run& run = m_Runs[k];
            WidgetBatch& batch = batches[k];
            batch.changed = m_LayoutChanged || m_RunDirty[k] != 0 || batch.textureID != run.textureID || batch.quads != run.quads;
            batch.textureID = run.textureID;
            batch.quads = run.quads;
            batch.firstOrder = run.firstOrder;
            batch.together = run.together;
            batch.firstQuad = run.firstQuad;
            batch.run = uint32_t(k);
            batch.inPlace = m_External;
            if (batch.changed)
                batch.version = ++s_BatchVersion;
            m_RunDirty[k] = 0;
        }
        used = m_Runs.size();
    }
    else
        m_RunsValid = false;
    batches.resize(used);
    m_LayoutChanged = false;
    m_Changed = false;
    ++m_BuildSerial;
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

#if defined(__SSE2__)
static_assert(offsetof(WidgetVertex, r) == 3 * sizeof(float) && offsetof(WidgetVertex, u) == 4 * sizeof(float) && sizeof(WidgetVertex) == 6 * sizeof(float),
              "a vertex's colour follows its position and its texture coordinates end it");

// The positions' bounds and the alphas of count vertices (a multiple of 4, at least 4), copied
// to `to` in the same pass when Copy. Each position's x y z and the colour bytes after it go in
// one load: the min and max of that lane are dropped, its bits gathered for the alphas. A quad's
// four corners go to four sets of lanes, merged at the end, so the loop does not wait on each
// min and max before the next.
template<bool Copy>
void MeasureVertices(const WidgetVertex* from, WidgetVertex* to, size_t count, float result[6], uint8_t* alphas)
{
    __m128 low[4], high[4];
    __m128i bits[4];
    for (int c = 0; c < 4; ++c)
    {
        low[c] = high[c] = _mm_loadu_ps(&from[c].x);
        bits[c] = _mm_castps_si128(low[c]);
        if (Copy)
        {
            _mm_storeu_ps(&to[c].x, low[c]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&to[c].u), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&from[c].u)));
        }
    }
    for (size_t v = 4; v < count; v += 4)
        for (size_t c = 0; c < 4; ++c)
        {
            const __m128 p = _mm_loadu_ps(&from[v + c].x);
            low[c] = _mm_min_ps(p, low[c]);
            high[c] = _mm_max_ps(p, high[c]);
            bits[c] = _mm_or_si128(bits[c], _mm_castps_si128(p));
            if (Copy)
            {
                _mm_storeu_ps(&to[v + c].x, p);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(&to[v + c].u), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&from[v + c].u)));
            }
        }
    low[0] = _mm_min_ps(_mm_min_ps(low[0], low[1]), _mm_min_ps(low[2], low[3]));
    high[0] = _mm_max_ps(_mm_max_ps(high[0], high[1]), _mm_max_ps(high[2], high[3]));
    bits[0] = _mm_or_si128(_mm_or_si128(bits[0], bits[1]), _mm_or_si128(bits[2], bits[3]));
    float l[4], h[4];
    _mm_storeu_ps(l, low[0]);
    _mm_storeu_ps(h, high[0]);
    const float out[6] = {l[0], l[1], l[2], h[0], h[1], h[2]};
    std::memcpy(result, out, sizeof(out));
    uint8_t lanes[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), bits[0]);
    *alphas = lanes[offsetof(WidgetVertex, a)];
}
#else
// The plain twin: the copy first, then the bounds and alphas read back from it.
template<bool Copy>
void MeasureVertices(const WidgetVertex* from, WidgetVertex* to, size_t count, float result[6], uint8_t* alphas)
{
    if (Copy)
    {
        std::memcpy(to, from, count * sizeof(WidgetVertex));
        from = to;
    }
    float out[6] = {from[0].x, from[0].y, from[0].z, from[0].x, from[0].y, from[0].z};
    uint8_t a = from[0].a;
    for (size_t v = 1; v < count; ++v)
    {
        const float p[3] = {from[v].x, from[v].y, from[v].z};
        for (int k = 0; k < 3; ++k)
        {
            out[k] = std::min(out[k], p[k]);
            out[k + 3] = std::max(out[k + 3], p[k]);
        }
        a = uint8_t(a | from[v].a);
    }
    std::memcpy(result, out, sizeof(out));
    *alphas = a;
}
#endif
} // namespace

void WidgetPanelGeometry::WriteBatch(const WidgetBatch& batch, WidgetVertex* out, float bounds[6], bool* seen) const
{
    const size_t count = size_t(batch.quads) * 4;
    const bool measure = bounds != nullptr || seen != nullptr;
    float result[6] = {0, 0, 0, 0, 0, 0};
    uint8_t alphas = 0;
    // Packed, as they are but for a frame after a slot outgrew its room: one copy, made in the
    // pass that measures them when they are measured; none when they lie there already.
    const WidgetVertex* from = nullptr;
    if (batch.together)
        from = m_External ? (batch.run < m_Storage.size() ? m_Storage[batch.run].vertices : nullptr) : m_Vertices.data() + size_t(batch.firstQuad) * 4;
    if (m_External && from == nullptr)
    {
        // Unbound storage: nothing to take the vertices from.
        if (bounds != nullptr)
            std::memset(bounds, 0, 6 * sizeof(float));
        if (seen != nullptr)
            *seen = false;
        return;
    }
    RunMeasure* kept = measure && batch.run < m_Measures.size() ? &m_Measures[batch.run] : nullptr;
    if (from != nullptr && from == out && kept != nullptr && kept->valid)
    {
        // In place, and what the build noted measures it: nothing read back.
        std::memcpy(result, kept->bounds, sizeof(result));
        alphas = kept->seen ? 1 : 0;
    }
    else if (from != nullptr && from != out && measure && count > 0)
        MeasureVertices<true>(from, out, count, result, &alphas);
    else
    {
        if (from != nullptr && from != out)
            std::memcpy(out, from, count * sizeof(WidgetVertex));
        else if (from == nullptr)
        {
            size_t quad = 0;
            for (size_t at = batch.firstOrder; quad < batch.quads && at < m_Order.size(); ++at)
            {
                const Slot& slot = m_Slots[m_Order[at]];
                if (!slot.shown)
                    continue;
                CopySlotVertices(out + quad * 4, SlotVertices(slot), slot.quads);
                quad += slot.quads;
            }
        }
        if (measure && count > 0)
            MeasureVertices<false>(out, nullptr, count, result, &alphas);
    }
    if (kept != nullptr && !kept->valid && count > 0)
    {
        // Measured: a later build that writes no position of the batch keeps its bounds.
        std::memcpy(kept->bounds, result, sizeof(result));
        kept->seen = alphas != 0;
        kept->valid = true;
    }
    if (bounds != nullptr)
        std::memcpy(bounds, result, sizeof(result));
    if (seen != nullptr)
        *seen = alphas != 0;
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
