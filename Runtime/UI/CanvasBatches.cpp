/*
 * Turns a canvas's draw entries into meshes with one submesh per batch. Renderers bind handles to
 * entries in the render data; BuildCanvasBatches then empties the store, gives each entry a depth
 * by overlap, sorts by depth and state, cuts the result into runs and writes those into as many
 * meshes as the vertex limit asks for. Batches point into the sorted entry vector, so that vector
 * has to outlive the fills. Per mesh, the material, property block and nested-flag lists run
 * parallel to the submeshes, and a nested canvas keeps its place among them as a batch without
 * geometry.
 */
#include "Runtime/UI/CanvasBatches.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace
{
const int kBatchedMeshHideFlags = 13;
// The overlap test prunes by blocks of this many consecutive entries.
const int kOverlapBlock = 16;

struct DrawEntrySortKey
{
    int32_t depth;
    int32_t index;
    int32_t sortIndex;
    uint32_t materialID;
    uint32_t textureID;
};

// Depth has to come first, or an element could move beneath one it covers. Within one depth two
// overlapping entries share material and texture, since a difference would have raised the later
// one, so grouping by those IDs cannot swap a visible pair. The final sortIndex keeps overlapping
// entries of the same state in their own order.
bool DrawEntryLess(const DrawEntrySortKey& a, const DrawEntrySortKey& b)
{
    if (a.depth != b.depth)
        return a.depth < b.depth;
    if (a.materialID != b.materialID)
        return a.materialID < b.materialID;
    if (a.textureID != b.textureID)
        return a.textureID < b.textureID;
    return a.sortIndex < b.sortIndex;
}

struct EntryBox
{
    float xMin, yMin, xMax, yMax;
};

EntryBox BoxOfEntry(const DrawEntry& entry)
{
    return EntryBox{entry.rect.x, entry.rect.y, entry.rect.x + entry.rect.width, entry.rect.y + entry.rect.height};
}

// Touching edges overlap.
bool BoxesOverlap(const EntryBox& a, const EntryBox& b)
{
    // Strict comparisons make a shared edge count: spans 0 to 10 and 10 to 20 overlap because 10 <
    // 10 is false. A zero-sized rect therefore still acts as a point and can overlap what lies
    // around it.
    return !(a.xMax < b.xMin || b.xMax < a.xMin || a.yMax < b.yMin || b.yMax < a.yMin);
}

bool EntryIsDrawable(const DrawEntry& entry)
{
    // A nested canvas's placeholder passes without vertices or material, because it must survive
    // the sort to mark where that canvas is drawn.
    return (entry.vertexCount != 0 && entry.materialID != 0) || entry.nestedCanvas;
}

int FastMainTexName()
{
    // The name is resolved on the first call and the index reused afterwards.
    static const int s_Name = FastPropertyName().Init("_MainTex");
    return s_Name;
}

// The data owns its blocks through raw pointers, so they must be deleted here before the list is
// reassigned or dropped.
void FreeBatchPropertyBlocks(BatchedMeshData& data)
{
    for (MaterialPropertyBlock* block : data.propertyBlocks)
        delete block;
    data.propertyBlocks.clear();
}
} // namespace

// ---- Render data ----------------------------------------------------------------------------

void AddDrawEntry(DrawEntryHandle& handle, CanvasRenderData& data)
{
    // The render data keeps the handle's address, so a bound handle must stay where it is in
    // memory until it is removed or the data is reset. Both indices are read before the push and
    // therefore name the new last elements.
    handle.owner = &data;
    handle.entryIndex = int32_t(data.entries.size());
    handle.handleIndex = int32_t(data.handles.size());
    data.handles.push_back(&handle);
    data.entries.emplace_back();
    data.entries.back().matrix.SetIdentity();
    data.batchesDirty = true;
    data.hierarchyDirty = true;
}

void RemoveDrawEntry(DrawEntryHandle& handle, CanvasRenderData& data)
{
    // The slot is nulled rather than erased, since erasing would shift the handleIndex of the
    // handles behind it. The entry itself also stays in the list; the dirty flags report that the
    // lists no longer match the renderers.
    if (handle.owner != nullptr)
    {
        if (handle.handleIndex >= 0 && size_t(handle.handleIndex) < handle.owner->handles.size() &&
            handle.owner->handles[size_t(handle.handleIndex)] == &handle)
            handle.owner->handles[size_t(handle.handleIndex)] = nullptr;
        handle = DrawEntryHandle();
    }
    data.batchesDirty = true;
    data.hierarchyDirty = true;
}

void ResetRenderData(CanvasRenderData& data)
{
    // A handle that has since been bound to other render data is left alone, which is what the
    // owner test is for. The dirty flags are not touched here.
    for (DrawEntryHandle* handle : data.handles)
        if (handle != nullptr && handle->owner == &data)
            *handle = DrawEntryHandle();
    data.handles.clear();
    data.entries.clear();
}

void ReleaseRenderData(CanvasRenderData& data)
{
    ResetRenderData(data);
    // Clearing a vector keeps its capacity; swapping with an empty temporary gives the memory
    // back.
    std::vector<DrawEntryHandle*>().swap(data.handles);
    std::vector<DrawEntry>().swap(data.entries);
}

Rectf CanvasSpaceRect(const MinMaxAABB& localBounds, const Matrix4x4f& matrix)
{
    // Invalid bounds, such as those of an element without vertices, have no usable centre or
    // extent and yield an empty rect at the origin.
    if (!localBounds.IsValid())
        return Rectf(0, 0, 0, 0);
    const AABB box = TransformAABBCorners(AABB(localBounds.GetCenter(), localBounds.GetExtent()), matrix);
    // Converts centre and half size to corner and full size, dropping z: centre (5, 5) with extent
    // (5, 2) becomes x 0, y 3, width 10, height 4.
    return Rectf(box.m_Center.x - box.m_Extent.x, box.m_Center.y - box.m_Extent.y, 2.0f * box.m_Extent.x, 2.0f * box.m_Extent.y);
}

// ---- Ordering ---------------------------------------------------------------------------------

std::vector<int32_t> ComputeEntryDepths(const DrawEntry* entries, int count)
{
    std::vector<int32_t> depths(size_t(count), -1);
    std::vector<EntryBox> blocks;
    blocks.reserve(size_t(count / kOverlapBlock + 1));
    for (int i = 0; i < count; ++i)
    {
        const EntryBox box = BoxOfEntry(entries[i]);
        // Block boxes grow before the drawable test, because a block whose first entry is not
        // drawn must still exist for i / kOverlapBlock to index the right one. Undrawn entries can
        // only enlarge a box, which costs some pruning but does not change a depth.
        if (i % kOverlapBlock == 0)
            blocks.push_back(box);
        else
        {
            EntryBox& block = blocks.back();
            block.xMin = std::min(block.xMin, box.xMin);
            block.yMin = std::min(block.yMin, box.yMin);
            block.xMax = std::max(block.xMax, box.xMax);
            block.yMax = std::max(block.yMax, box.yMax);
        }
        const DrawEntry& entry = entries[i];
        // The depth stays -1, which the inner loop below and SortDrawEntries both take as "leave
        // out".
        if (!EntryIsDrawable(entry))
            continue;
        int32_t depth = 0;
        const int lastBlock = i / kOverlapBlock;
        for (int b = 0; b <= lastBlock; ++b)
        {
            // A miss on the joint box rules out all entries of that block with one test.
            if (!BoxesOverlap(blocks[size_t(b)], box))
                continue;
            // In the entry's own block the range stops at i: for i = 20 the second block covers
            // only 16 to 19.
            const int end = std::min(i, (b + 1) * kOverlapBlock);
            for (int k = b * kOverlapBlock; k < end; ++k)
            {
                if (depths[size_t(k)] < 0 || !BoxesOverlap(BoxOfEntry(entries[k]), box))
                    continue;
                const bool same = entries[k].materialID == entry.materialID && entries[k].textureID == entry.textureID;
                // The maximum over all overlaps is needed, as the nearest entry below is not
                // necessarily the deepest.
                depth = std::max(depth, same ? depths[size_t(k)] : depths[size_t(k)] + 1);
            }
        }
        depths[size_t(i)] = depth;
    }
    return depths;
}

std::vector<DrawEntry> SortDrawEntries(const DrawEntry* entries, int count)
{
    const std::vector<int32_t> depths = ComputeEntryDepths(entries, count);
    std::vector<DrawEntrySortKey> keys;
    keys.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        if (depths[size_t(i)] >= 0)
            keys.push_back(DrawEntrySortKey{depths[size_t(i)], i, entries[i].sortIndex, entries[i].materialID, entries[i].textureID});
    // Being stable, the sort leaves entries that tie even on sortIndex in their input order.
    std::stable_sort(keys.begin(), keys.end(), &DrawEntryLess);
    std::vector<DrawEntry> sorted;
    sorted.reserve(keys.size());
    for (const DrawEntrySortKey& key : keys)
        sorted.push_back(entries[key.index]);
    return sorted;
}

// Depth is not compared here, so neighbours with equal state merge across a depth change:
// materials 1, 2 at depth 0 followed by 2 at depth 1 make two batches, not three. The batches hold
// pointers into the sorted vector, which must neither be changed nor destroyed while they are in
// use.
std::vector<CanvasBatch> SplitIntoBatches(const std::vector<DrawEntry>& sorted)
{
    std::vector<CanvasBatch> batches;
    size_t p = 0;
    while (p < sorted.size())
    {
        CanvasBatch batch;
        batch.firstEntry = &sorted[p];
        // A placeholder forms a batch of its own with a vertex count of 0, and it also ends the
        // run before it, so that geometry on either side of a nested canvas is not joined.
        if (sorted[p].nestedCanvas)
        {
            batch.entryCount = 1;
            batch.geometry = false;
            batches.push_back(batch);
            ++p;
            continue;
        }
        size_t end = p;
        // The first test compares the entry at p with itself, so a run holds at least one entry
        // and the outer loop always advances.
        while (end < sorted.size() && !sorted[end].nestedCanvas && sorted[end].materialID == sorted[p].materialID &&
               sorted[end].textureID == sorted[p].textureID)
        {
            batch.vertexCount += sorted[end].vertexCount;
            ++end;
        }
        batch.entryCount = uint32_t(end - p);
        batches.push_back(batch);
        p = end;
    }
    return batches;
}

// ---- Batch store ------------------------------------------------------------------------------

BatchedMeshData& GetOrCreateBatchedMesh(CanvasBatchStore& store, int meshIndex)
{
    BatchedMeshData& data = store[meshIndex];
    // Covers both a new store entry and a mesh destroyed from elsewhere, as the pointer resolves
    // to null in either case. If creation fails the mesh stays null, and FillBatchedMesh then
    // fills just the lists.
    if (data.mesh.Get() == nullptr)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        if (mesh == nullptr)
            return data;
        mesh->AwakeAfterLoad(kDidLoadFromSerializedCopy);
        mesh->SetHideFlags(kBatchedMeshHideFlags);
        mesh->SetName("BatchedMesh");
        data.mesh = PPtr<Mesh>(mesh);
    }
    return data;
}

void ClearBatches(CanvasBatchStore& store)
{
    // Map entries remain and only their contents go. The mesh is resolved first because it may
    // have been destroyed already.
    for (auto& [index, data] : store)
    {
        if (Mesh* mesh = data.mesh.Get())
            DeleteObject(mesh);
        data.mesh = PPtr<Mesh>();
        std::vector<int32_t>().swap(data.materialIDs);
        FreeBatchPropertyBlocks(data);
        data.nestedFlags.clear();
    }
}

int CountBatches(const CanvasBatchStore& store)
{
    int count = 0;
    // Each batch has one material slot, so nested canvas placeholders are counted too.
    for (const auto& [index, data] : store)
        count += int(data.materialIDs.size());
    return count;
}

// ---- Mesh fill --------------------------------------------------------------------------------

float GammaToLinearUI(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    return std::pow(value, 2.4f);
}

namespace
{
struct BatchedMeshStreams
{
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<ColorRGBA32> colors;
    std::vector<Vector2f> uv0;
    std::vector<Vector2f> uv1;
    std::vector<Vector4f> tangents;
};

Vector3f Multiply3x3(const Matrix4x4f& m, const Vector3f& v)
{
    return m.MultiplyVector3(v);
}

// Writes one entry's vertices at offset o; returns the min and max it wrote through bounds.
void WriteEntryVertices(const DrawEntry& entry, size_t o, bool linear, const ColorRGBA& tintBase, BatchedMeshStreams& out, MinMaxAABB& bounds)
{
    ColorRGBA tint = entry.color;
    // Colour channels are converted before they are multiplied, since products of gamma values
    // differ from products of linear ones. Alpha is left out of the conversion.
    if (linear)
    {
        tint.r = GammaToLinearUI(tint.r);
        tint.g = GammaToLinearUI(tint.g);
        tint.b = GammaToLinearUI(tint.b);
    }
    tint = tintBase * tint;
    tint.a *= entry.groupAlpha;

    const Matrix4x4f& m = entry.matrix;
    Matrix4x4f n = m;
    // Dividing by the length of the X axis takes a uniform scale out of the normals and tangents:
    // at scale 2 the axis has length 2 and unit normals stay unit length. A nearly zero axis
    // leaves the matrix as it is, which avoids dividing by zero.
    const float axisLength = Magnitude(m.GetAxisX());
    if (axisLength > 1e-6f)
    {
        const float inverse = 1.0f / axisLength;
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                n.Get(row, column) *= inverse;
    }
    for (int j = 0; j < entry.vertexCount; ++j)
    {
        const UIVertex& v = entry.vertices[j];
        const size_t at = o + size_t(j);
        const Vector3f position = m.MultiplyPoint3(v.position);
        out.positions[at] = position;
        out.normals[at] = Multiply3x3(n, v.normal);
        ColorRGBA vc = v.color.ToColorRGBA();
        if (linear)
        {
            vc.r = GammaToLinearUI(vc.r);
            vc.g = GammaToLinearUI(vc.g);
            vc.b = GammaToLinearUI(vc.b);
        }
        out.colors[at] = ColorRGBA32::FromColorRGBA(vc * tint);
        out.uv0[at] = v.uv0;
        out.uv1[at] = v.uv1;
        const Vector3f tangent = Multiply3x3(n, Vector3f(v.tangent.x, v.tangent.y, v.tangent.z));
        // The tangent's w is a handedness sign, not part of the direction, so it bypasses the
        // matrix.
        out.tangents[at] = Vector4f(tangent.x, tangent.y, tangent.z, v.tangent.w);
        bounds.Encapsulate(position);
    }
}

void FillBatchLists(const CanvasBatch* batches, int count, BatchedMeshData& data)
{
    // The old blocks go first, because assigning over the list would lose the only pointers to
    // them.
    FreeBatchPropertyBlocks(data);
    data.materialIDs.assign(size_t(count), 0);
    data.propertyBlocks.assign(size_t(count), nullptr);
    data.nestedFlags.assign(size_t(count), 0);
    for (int k = 0; k < count; ++k)
    {
        const CanvasBatch& batch = batches[k];
        // A placeholder keeps material 0 and a null block; its flag is what tells the drawing code
        // to turn to a nested canvas.
        if (!batch.geometry)
        {
            data.nestedFlags[size_t(k)] = 1;
            continue;
        }
        data.materialIDs[size_t(k)] = int32_t(batch.firstEntry->materialID);
        Object* object = batch.firstEntry->textureID != 0 ? ObjectFromInstanceId(int(batch.firstEntry->textureID)) : nullptr;
        // An ID that no longer resolves, or resolves to something other than a texture, leaves the
        // block null.
        if (object != nullptr && IsDerivedFrom(object->GetClassID(), kClassID_Texture))
        {
            Texture* texture = static_cast<Texture*>(object);
            MaterialPropertyBlock* block = new MaterialPropertyBlock();
            block->AddPropertyTexture(FastMainTexName(), texture->GetDimension(), texture->GetTextureID().m_ID);
            data.propertyBlocks[size_t(k)] = block;
        }
    }
}
} // namespace

void FillBatchedMesh(const CanvasBatch* batches, int count, BatchedMeshData& data, float alpha)
{
    FillBatchedMesh(batches, count, data, alpha, GetProjectColorSpace() == 1);
}

void FillBatchedMesh(const CanvasBatch* batches, int count, BatchedMeshData& data, float alpha, bool linear)
{
    // Summed in 64 bits, so that several large batches cannot wrap around and slip under the
    // limit.
    int64_t total = 0;
    for (int k = 0; k < count; ++k)
        total += batches[k].vertexCount;
    Mesh* mesh = data.mesh.Get();
    if (total > kMaxCanvasMeshVertices)
    {
        ReportMessage("Canvas element contains more than 65535 vertices. This is not supported", 0, "", __LINE__, kLogModeError, 0);
        // Nothing from an earlier fill may stay behind to be drawn with the new lists.
        if (mesh != nullptr)
        {
            mesh->Clear(true);
            mesh->SetSubMeshCount(0, false);
        }
    }
    else if (mesh != nullptr)
    {
        const size_t vertexCount = size_t(total);
        BatchedMeshStreams streams;
        streams.positions.resize(vertexCount);
        streams.normals.resize(vertexCount);
        streams.colors.resize(vertexCount);
        streams.uv0.resize(vertexCount);
        streams.uv1.resize(vertexCount);
        streams.tangents.resize(vertexCount);

        // Rounds the canvas alpha to a step of 1/255: 0.5 gives floor(128.0) = 128, which is about
        // 0.502.
        const float quantised = float(int(std::floor(alpha * 255.0f + 0.5f)) & 0xFF) / 255.0f;
        const ColorRGBA tintBase(1, 1, 1, quantised);

        std::vector<std::vector<uint16_t>> indices(static_cast<size_t>(count));
        // A batch that writes no vertices keeps this zero box and does not stretch the mesh bounds
        // towards the origin.
        std::vector<AABB> subMeshBounds(size_t(count), AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        MinMaxAABB meshBox;
        size_t o = 0;
        for (int k = 0; k < count; ++k)
        {
            const CanvasBatch& batch = batches[k];
            const size_t first = o;
            MinMaxAABB batchBox;
            if (batch.geometry)
            {
                for (uint32_t e = 0; e < batch.entryCount; ++e)
                {
                    const DrawEntry& entry = batch.firstEntry[e];
                    if (entry.vertexCount <= 0 || entry.vertices == nullptr)
                        continue;
                    WriteEntryVertices(entry, o, linear, tintBase, streams, batchBox);
                    o += size_t(entry.vertexCount);
                }
            }
            if (o > first && batchBox.IsValid())
            {
                subMeshBounds[size_t(k)] = AABB(batchBox.GetCenter(), batchBox.GetExtent());
                meshBox.Encapsulate(batchBox.GetMin());
                meshBox.Encapsulate(batchBox.GetMax());
            }
            const int quads = batch.vertexCount / 4;
            std::vector<uint16_t>& list = indices[size_t(k)];
            list.reserve(size_t(quads) * 6);
            for (int q = 0; q < quads; ++q)
            {
                // Every four vertices form a quad of two triangles: with first = 8 and q = 1, v is
                // 12 and the indices are 12, 13, 14 and 14, 15, 12. The limit of 65535 vertices
                // keeps the highest index at 65534, within 16 bits.
                const uint16_t v = uint16_t(first + size_t(q) * 4);
                const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2), uint16_t(v + 3), v};
                list.insert(list.end(), quad, quad + 6);
            }
        }

        mesh->Clear(true);
        mesh->ResizeVertices(uint32_t(vertexCount), 63, mesh->GetStreamLayout(), mesh->GetChannelFormats());
        if (vertexCount != 0)
        {
            mesh->SetVertices(streams.positions.data(), uint32_t(vertexCount));
            mesh->SetNormals(streams.normals.data(), uint32_t(vertexCount));
            mesh->SetColors32(streams.colors.data(), uint32_t(vertexCount));
            mesh->SetUv(0, streams.uv0.data(), uint32_t(vertexCount));
            mesh->SetUv(1, streams.uv1.data(), uint32_t(vertexCount));
            mesh->SetTangents(streams.tangents.data(), uint32_t(vertexCount));
        }
        mesh->SetSubMeshCount(uint32_t(count), false);
        for (int k = 0; k < count; ++k)
        {
            const std::vector<uint16_t>& list = indices[size_t(k)];
            // A batch without whole quads keeps the empty submesh it was given.
            if (!list.empty())
                mesh->SetSubMeshIndices(list.data(), uint32_t(list.size()), uint32_t(k), kPrimitiveTriangles,
                                        kSubMeshIndices16Bit | kSubMeshSkipBounds);
            mesh->RecalculateSubMeshVertexRange(k);
            // The index upload was told to skip bounds, so the box gathered while writing the
            // vertices is stored by hand.
            mesh->GetSubMeshForWrite(k).localAABB = subMeshBounds[size_t(k)];
        }
        mesh->SetBounds(meshBox.IsValid() ? AABB(meshBox.GetCenter(), meshBox.GetExtent()) : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        mesh->SetChannelsDirty(63, true);
    }
    // Also runs when the mesh is missing or was refused, so the nested flags still give nested
    // canvases their place in the walk.
    FillBatchLists(batches, count, data);
}

void BuildCanvasBatches(const DrawEntry* entries, int count, CanvasBatchStore& store, float alpha)
{
    ClearBatches(store);
    const std::vector<DrawEntry> sorted = SortDrawEntries(entries, count);
    const std::vector<CanvasBatch> batches = SplitIntoBatches(sorted);
    int meshIndex = 0;
    GetOrCreateBatchedMesh(store, meshIndex);
    size_t start = 0;
    int64_t running = 0;
    for (size_t i = 0; i < batches.size(); ++i)
    {
        // Meshes are filled greedily and a batch is not divided. Batches of 40000, 20000 and 10000
        // vertices reach 70000 at the third, so the first two go to mesh 0 and the third starts
        // mesh 1 with a running count of 10000. A batch above the limit by itself ends up alone in
        // a mesh, where the fill refuses it.
        running += batches[i].vertexCount;
        if (running > kMaxCanvasMeshVertices)
        {
            FillBatchedMesh(batches.data() + start, int(i - start), store[meshIndex], alpha);
            ++meshIndex;
            GetOrCreateBatchedMesh(store, meshIndex);
            running = batches[i].vertexCount;
            start = i;
        }
    }
    // The loop writes a group only when the next one begins, so the last group is still waiting
    // here.
    if (!batches.empty())
        FillBatchedMesh(batches.data() + start, int(batches.size() - start), store[meshIndex], alpha);
}
