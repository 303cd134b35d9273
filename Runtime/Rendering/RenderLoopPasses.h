#pragma once
// What the forward and vertex-lit render loops share between gathering their objects and
// drawing them: the lights culling chose for a visible node, the pass records of an object's
// subshader, and the order the records are drawn in.
#include <algorithm>
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/RenderQueues.h"
#include "Runtime/Shaders/RuntimeShader.h"

// One pass of one queue entry to draw.
struct RenderPassRecord
{
    uint32_t entryIndex;
    uint32_t passWord; // the loop's pass index, light mode and flags
};

// The lights culling chose for a visible node: indices into the active lights.
struct ObjectLightRange
{
    const int32_t* indices = nullptr;
    int count = 0;
};

inline ObjectLightRange GetObjectLightRange(const CullResults* results, const VisibleNode& node)
{
    ObjectLightRange range;
    if (results == nullptr)
        return range;
    const size_t visibleIndex = size_t(&node - results->visibleNodes.data());
    if (visibleIndex + 1 < results->perObjectLightOffsets.size())
    {
        const int32_t start = results->perObjectLightOffsets[visibleIndex];
        range.indices = results->perObjectLightIndices.data() + start;
        range.count = results->perObjectLightOffsets[visibleIndex + 1] - start;
    }
    return range;
}

// Appends a record for every pass of the subshader that the loop can use (usable(lightModeWord)),
// in pass order. Each word is passWord(passIndex, lightModeWord), with firstFlag on the first
// record and multipleFlag on all of them when two or more passes are used: such objects break
// batches, since each pass needs its own state.
template<class Usable, class PassWord>
void AppendPassRecords(const Tintforge::SubShader& sub, uint32_t entryIndex, uint32_t firstFlag, uint32_t multipleFlag,
                       Usable usable, PassWord passWord, DynamicArray<RenderPassRecord>& records)
{
    const int passCount = sub.GetPassCount();
    // The common subshader has one pass: usable once, no second look.
    if (passCount == 1)
    {
        const uint32_t word = sub.GetPass(0)->lightModeWord;
        if (usable(word))
            records.push_back(RenderPassRecord{entryIndex, passWord(0, word) | firstFlag});
        return;
    }
    int accepted = 0;
    for (int p = 0; p < passCount && accepted < 2; p++)
        if (usable(sub.GetPass(p)->lightModeWord))
            accepted++;
    const uint32_t multiple = accepted >= 2 ? multipleFlag : 0u;
    uint32_t first = firstFlag;
    for (int p = 0; p < sub.GetPassCount(); p++)
    {
        const uint32_t word = sub.GetPass(p)->lightModeWord;
        if (!usable(word))
            continue;
        records.push_back(RenderPassRecord{entryIndex, passWord(p, word) | first | multiple});
        first = 0u;
    }
}

// Opaque records go by queue and layer, then render state (compareState(a, b, recordA, recordB)
// < 0 when a's state comes first), then front to back; transparent ones by queue and layer,
// then back to front, then state. Ties keep queue order.
template<class CompareState>
void SortPassRecords(DynamicArray<RenderPassRecord>& records, const DynamicArray<RenderQueueEntry>& entries, bool opaque,
                     CompareState compareState)
{
    if (opaque)
        std::sort(records.begin(), records.end(), [&](const RenderPassRecord& ra, const RenderPassRecord& rb) {
            const RenderQueueEntry& a = entries[ra.entryIndex];
            const RenderQueueEntry& b = entries[rb.entryIndex];
            if (int c = CompareRenderQueueLayers(a, b))
                return c < 0;
            if (int c = compareState(a, b, ra, rb))
                return c < 0;
            if (a.sortDistance != b.sortDistance)
                return a.sortDistance > b.sortDistance;
            if (a.distanceSortingOrder != b.distanceSortingOrder)
                return a.distanceSortingOrder > b.distanceSortingOrder;
            return ra.entryIndex < rb.entryIndex;
        });
    else
        std::sort(records.begin(), records.end(), [&](const RenderPassRecord& ra, const RenderPassRecord& rb) {
            const RenderQueueEntry& a = entries[ra.entryIndex];
            const RenderQueueEntry& b = entries[rb.entryIndex];
            if (int c = CompareRenderQueueLayers(a, b))
                return c < 0;
            if (a.sortDistance != b.sortDistance)
                return a.sortDistance < b.sortDistance;
            if (a.distanceSortingOrder != b.distanceSortingOrder)
                return a.distanceSortingOrder < b.distanceSortingOrder;
            if (int c = compareState(a, b, ra, rb))
                return c < 0;
            return ra.entryIndex < rb.entryIndex;
        });
}
