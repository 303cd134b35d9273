#pragma once
// A canvas's draw entries (one per canvas renderer, two for a mask, one placeholder per
// nested canvas) and the batches built from them: entries are ordered so that overlapping
// elements keep their back-to-front order while the others group by material and texture,
// cut into runs of one material and texture, and written into "BatchedMesh" meshes of
// fewer than 65,536 vertices each, one submesh per batch.
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class Mesh;
class MaterialPropertyBlock;
struct UIVertex;
struct CanvasRenderData;

// A renderer's link to its entry in a canvas's render data.
struct DrawEntryHandle
{
    CanvasRenderData* owner = nullptr;
    int32_t entryIndex = -1;
    int32_t handleIndex = -1;
    // The absolute depth over the sorting root's tree; -1 when not numbered.
    int32_t depth = -1;
};

enum DrawEntryKind
{
    kDrawEntryPlain = 0,
    kDrawEntryMaskPush = 1,
    kDrawEntryMaskPop = 2,
};

struct DrawEntry
{
    uint32_t materialID = 0;
    uint32_t textureID = 0;
    int32_t sortIndex = 0;
    Matrix4x4f matrix;
    MinMaxAABB localBounds;
    Rectf rect = Rectf(0, 0, 0, 0);
    ColorRGBA color = ColorRGBA(1, 1, 1, 1);
    float groupAlpha = 1.0f;
    const UIVertex* vertices = nullptr;
    int32_t vertexCount = 0;
    int32_t kind = kDrawEntryPlain;
    bool nestedCanvas = false;
};

struct CanvasRenderData
{
    Matrix4x4f worldToLocal;
    // Every bound handle in binding order; null once its renderer released it.
    std::vector<DrawEntryHandle*> handles;
    std::vector<DrawEntry> entries;
    bool batchesDirty = true;
    bool hierarchyDirty = true;

    CanvasRenderData() { worldToLocal.SetIdentity(); }
};

void AddDrawEntry(DrawEntryHandle& handle, CanvasRenderData& data);
void RemoveDrawEntry(DrawEntryHandle& handle, CanvasRenderData& data);
// Unbinds every handle and empties the entries (ReleaseRenderData also frees the storage).
void ResetRenderData(CanvasRenderData& data);
void ReleaseRenderData(CanvasRenderData& data);
// The canvas-space box of the local bounds through the matrix (eight corners).
Rectf CanvasSpaceRect(const MinMaxAABB& localBounds, const Matrix4x4f& matrix);

// A run of entries drawn in one call, or a nested canvas's placeholder.
struct CanvasBatch
{
    int32_t vertexCount = 0;
    const DrawEntry* firstEntry = nullptr;
    uint32_t entryCount = 0;
    bool geometry = true;
};

// The drawable entries in drawing order.
std::vector<DrawEntry> SortDrawEntries(const DrawEntry* entries, int count);
// The depth of each entry as the sort sees it (-1: not drawn).
std::vector<int32_t> ComputeEntryDepths(const DrawEntry* entries, int count);
std::vector<CanvasBatch> SplitIntoBatches(const std::vector<DrawEntry>& sorted);

struct BatchedMeshData
{
    std::vector<int32_t> materialIDs;
    std::vector<MaterialPropertyBlock*> propertyBlocks;
    // By instance ID: a level unload or a script may destroy the mesh before its canvas.
    PPtr<Mesh> mesh;
    std::vector<uint8_t> nestedFlags;
};

// Ascending mesh index to its data; entries are emptied, never removed.
typedef std::map<int, BatchedMeshData> CanvasBatchStore;

BatchedMeshData& GetOrCreateBatchedMesh(CanvasBatchStore& store, int meshIndex);
void ClearBatches(CanvasBatchStore& store);
// Number of batches over all meshes.
int CountBatches(const CanvasBatchStore& store);

// The most vertices one batched mesh takes.
enum { kMaxCanvasMeshVertices = 65535 };

// Writes the batches into the mesh in canvas space, tinted and faded by alpha; more than
// kMaxCanvasMeshVertices vertices are refused (logged) and the mesh keeps no geometry.
void FillBatchedMesh(const CanvasBatch* batches, int count, BatchedMeshData& data, float alpha);
// The same in a given colour space (linear: colours converted from gamma).
void FillBatchedMesh(const CanvasBatch* batches, int count, BatchedMeshData& data, float alpha, bool linear);
// Sorts, splits and fills the store from the entries (count 0: no geometry).
void BuildCanvasBatches(const DrawEntry* entries, int count, CanvasBatchStore& store, float alpha);

float GammaToLinearUI(float value);
