/*
 * Checks how canvas draw entries turn into batches and meshes. The CanvasBatches tests build
 * entries by hand and pass them through depth computation, sorting, splitting and mesh filling,
 * while the CanvasHierarchy tests build real objects, prepare the canvas and read back the entries
 * and depths it made. Entries borrow raw vertex pointers, so a vertex buffer has to outlive the
 * entries and batches that refer to it. A canvas's entries and absolute depths are read after
 * PrepareForRender has run.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <list>
#include "Runtime/Meshes/Mesh.h"
#include "tests/Runtime/UI/UITestSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace uitest;

namespace
{
// Owns the vertex buffers behind the hand-made entries as well as the mesh store, so both last
// until the end of a test.
struct CanvasBatches : UITest
{
    // Quads of the given count at (x, y), all white.
    std::vector<UIVertex>& Quads(int quads, float x = 0, float y = 0, float size = 10)
    {
        // Appending to a std::list leaves earlier elements where they are, so references returned
        // by previous calls and the data() pointers held in entries stay valid. A vector of
        // vectors could reallocate and break those references.
        buffers.emplace_back();
        std::vector<UIVertex>& vertices = buffers.back();
        for (int q = 0; q < quads; ++q)
        {
            // Goes round the quad from its minimum corner, which is the order the triangle indices
            // 0,1,2 and 2,3,0 expect. With several quads all of them land on the same spot, since
            // the tests that ask for thousands care about the count alone.
            const float corners[4][2] = {{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}};
            for (const auto& c : corners)
            {
                UIVertex v{};
                v.position = Vector3f(c[0], c[1], 0);
                v.normal = Vector3f(0, 0, -1);
                v.color = ColorRGBA32(255, 255, 255, 255);
                v.tangent = Vector4f(1, 0, 0, -1);
                vertices.push_back(v);
            }
        }
        return vertices;
    }

    // The rect is given separately from the vertices, so one shared quad can stand for images in
    // different places. The entry keeps a pointer into the vector, which must not be resized or
    // destroyed while the entry is in use.
    DrawEntry Entry(uint32_t material, const Rectf& rect, const std::vector<UIVertex>& vertices, uint32_t texture = 0)
    {
        DrawEntry entry;
        entry.matrix.SetIdentity();
        entry.materialID = material;
        entry.textureID = texture;
        entry.rect = rect;
        entry.vertices = vertices.data();
        entry.vertexCount = int32_t(vertices.size());
        return entry;
    }

    std::list<std::vector<UIVertex>> buffers;
    CanvasBatchStore store;

    void TearDown() override
    {
        // The meshes in the store are engine objects, so they are released while the base fixture
        // is still set up.
        ClearBatches(store);
        UITest::TearDown();
    }
};

std::vector<ColorRGBA32> MeshColors(const Mesh& mesh)
{
    // ExtractColors32 writes into the caller's memory, so the vector is sized to the vertex count
    // first.
    std::vector<ColorRGBA32> colors(mesh.GetVertexCount());
    mesh.ExtractColors32(colors.data());
    return colors;
}
} // namespace

TEST_F(CanvasBatches, OverlapOrdersByDepthAndGroupsTheRestByMaterial)
{
    const std::vector<UIVertex>& quad = Quads(1);
    // image 1 (A), text 2 (B) over image 1, image 3 (A) apart, image 4 (A) over the text.
    const DrawEntry entries[] = {
        Entry(1, Rectf(0, 0, 10, 10), quad),
        Entry(2, Rectf(5, 5, 10, 10), quad),
        Entry(1, Rectf(100, 100, 10, 10), quad),
        Entry(1, Rectf(12, 12, 10, 10), quad),
    };
    // The text at 5..15 overlaps image 1 at 0..10 and goes to depth 1. Image 3 touches nothing and
    // stays at 0. Image 4 at 12..22 misses image 1 but overlaps the text, so it lands at 2.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 0, 2}), ComputeEntryDepths(entries, 4));
    const std::vector<DrawEntry> sorted = SortDrawEntries(entries, 4);
    const std::vector<CanvasBatch> batches = SplitIntoBatches(sorted);
    ASSERT_EQ(3u, batches.size());
    EXPECT_EQ(2u, batches[0].entryCount);
    // Image 3 was listed after the text but has moved ahead of it into image 1's batch, which is
    // harmless because it overlaps neither.
    EXPECT_EQ(100.0f, batches[0].firstEntry[1].rect.x);
    EXPECT_EQ(2u, batches[1].firstEntry->materialID);
    // Image 4 shares material 1 with the first batch but must not join it, or it would be drawn
    // underneath the text it covers.
    EXPECT_EQ(12.0f, batches[2].firstEntry->rect.x);
    EXPECT_EQ(8, batches[0].vertexCount);
}

TEST_F(CanvasBatches, EntriesWithoutGeometryAreDroppedAndTouchingRectsOverlap)
{
    const std::vector<UIVertex>& quad = Quads(1);
    const std::vector<UIVertex> none;
    struct Case
    {
        DrawEntry second;
        // Expected depth of the second entry; -1 marks one that draws nothing and is left out of
        // the sorted list.
        int32_t depth;
    };
    const Case cases[] = {
        {Entry(2, Rectf(10, 0, 10, 10), quad), 1},   // shares an edge: drawn over
        {Entry(2, Rectf(10.5f, 0, 10, 10), quad), 0}, // apart
        {Entry(0, Rectf(0, 0, 10, 10), quad), -1},   // no material
        {Entry(2, Rectf(0, 0, 10, 10), none), -1},   // no vertices
    };
    for (const Case& c : cases)
    {
        // The first entry is the same in all cases: material 1 at 0..10. The second one's rect,
        // material and vertices decide the result.
        const DrawEntry entries[] = {Entry(1, Rectf(0, 0, 10, 10), quad), c.second};
        EXPECT_EQ(c.depth, ComputeEntryDepths(entries, 2)[1]) << c.second.rect.x;
        EXPECT_EQ(c.depth < 0 ? 1u : 2u, SortDrawEntries(entries, 2).size());
    }
}

TEST_F(CanvasBatches, MeshesSplitAtTheVertexLimitAndAnOversizedMeshIsRefused)
{
    // 10000 quads give 40000 vertices and 7500 give 30000. Either fits in a mesh alone, but the
    // sum of 70000 passes 65535, so the second batch has to open a new mesh.
    const std::vector<UIVertex>& big = Quads(10000);
    const std::vector<UIVertex>& medium = Quads(7500);
    const DrawEntry entries[] = {Entry(1, Rectf(0, 0, 10, 10), big), Entry(2, Rectf(0, 0, 10, 10), medium)};
    BuildCanvasBatches(entries, 2, store, 1.0f);
    ASSERT_EQ(2u, store.size());
    EXPECT_EQ(40000u, store[0].mesh->GetVertexCount());
    EXPECT_EQ(30000u, store[1].mesh->GetVertexCount());
    EXPECT_EQ(std::vector<int32_t>{1}, store[0].materialIDs);
    EXPECT_EQ(std::vector<int32_t>{2}, store[1].materialIDs);

    struct Case
    {
        int vertices;
        bool accepted;
    };
    // Both sides of the limit: 65535 is the largest accepted count and 65536 the first refused.
    for (const Case& c : {Case{65535, true}, Case{65536, false}})
    {
        // Repeats a single vertex, because 65535 is not a multiple of four and cannot be made from
        // whole quads.
        std::vector<UIVertex> vertices(size_t(c.vertices), Quads(1)[0]);
        DrawEntry entry = Entry(3, Rectf(0, 0, 10, 10), vertices);
        const CanvasBatch batch{c.vertices, &entry, 1, true};
        // Both rounds ask for the same index, so the refused fill has to leave the mesh empty even
        // though the round before put 65535 vertices there.
        BatchedMeshData& data = GetOrCreateBatchedMesh(store, 5);
        // Made anew in each round and before the fill, so the message is looked for in this
        // round's output.
        ConsoleCapture console;
        FillBatchedMesh(&batch, 1, data, 1.0f, false);
        EXPECT_EQ(c.accepted ? uint32_t(c.vertices) : 0u, data.mesh->GetVertexCount());
        EXPECT_EQ(!c.accepted, console.Contains("Canvas element contains more than 65535 vertices. This is not supported"));
        // The lists are filled either way; a refused mesh has no submesh to draw.
        EXPECT_EQ(std::vector<int32_t>{3}, data.materialIDs);
        EXPECT_EQ(c.accepted ? 1 : 0, data.mesh->GetSubMeshCount());
    }
}

TEST_F(CanvasBatches, FillTintsFadesAndConvertsColours)
{
    std::vector<UIVertex>& quad = Quads(1);
    struct Case
    {
        float canvasAlpha, groupAlpha;
        bool linear;
        ColorRGBA32 vertex;
        ColorRGBA32 expected;
    };
    // 255 * 0.5 = 127.5 rounds up to 128, and with both alphas at a half 255 * 0.25 = 63.75 rounds
    // to 64. In the linear row, 128 / 255 = 0.502 goes through the sRGB curve to about 0.216,
    // which is 55; alpha is not a colour channel and stays 128.
    const Case cases[] = {
        {1.0f, 1.0f, false, ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)},
        {0.5f, 1.0f, false, ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 128)},
        {0.5f, 0.5f, false, ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 64)},
        {1.0f, 1.0f, true, ColorRGBA32(128, 128, 128, 128), ColorRGBA32(55, 55, 55, 128)},
    };
    for (const Case& c : cases)
    {
        // Recolours the shared quad in place; the entry built next points at this same buffer.
        for (UIVertex& v : quad)
            v.color = c.vertex;
        DrawEntry entry = Entry(1, Rectf(0, 0, 10, 10), quad);
        entry.groupAlpha = c.groupAlpha;
        const CanvasBatch batch{4, &entry, 1, true};
        // Record 0 is reused for all rows, so a fill must replace the colours left by the previous
        // one.
        BatchedMeshData& data = GetOrCreateBatchedMesh(store, 0);
        FillBatchedMesh(&batch, 1, data, c.canvasAlpha, c.linear);
        const ColorRGBA32 got = MeshColors(*data.mesh)[0];
        EXPECT_EQ(c.expected.GetUInt32(), got.GetUInt32())
            << int(got.r) << " " << int(got.g) << " " << int(got.b) << " " << int(got.a) << " for alpha " << c.canvasAlpha;
    }
}

TEST_F(CanvasBatches, FillCarriesGeometryIntoCanvasSpace)
{
    std::vector<UIVertex> six = Quads(2);
    // Cuts the second quad to two vertices. All six are copied into the mesh, but the leftover
    // pair gets no triangles, hence the six indices expected below.
    six.resize(6);
    DrawEntry entry = Entry(1, Rectf(0, 0, 10, 10), six);
    entry.matrix.SetScale(Vector3f(2, 2, 2));
    entry.matrix.Get(0, 3) = 5.0f;
    DrawEntry placeholder;
    // A placeholder has no vertices; it reserves a submesh slot at the point where the nested
    // canvas is to be drawn.
    placeholder.nestedCanvas = true;
    const CanvasBatch batches[] = {{6, &entry, 1, true}, {0, &placeholder, 1, false}};
    BatchedMeshData& data = GetOrCreateBatchedMesh(store, 0);
    FillBatchedMesh(batches, 2, data, 1.0f, false);

    Mesh& mesh = *data.mesh;
    ASSERT_EQ(6u, mesh.GetVertexCount());
    std::vector<Vector3f> positions(6), normals(6);
    mesh.GetVertices(positions.data());
    mesh.GetNormals(normals.data());
    // Corner 2 is (10, 10, 0): scaled by 2 it becomes (20, 20, 0), and the translation adds 5 to
    // x.
    EXPECT_EQ(Vector3f(25, 20, 0), positions[2]);
    // The normal keeps unit length; carried through the scale of 2 unchanged it would come out as
    // -2.
    EXPECT_FLOAT_EQ(-1.0f, normals[0].z);
    std::vector<uint32_t> indices;
    mesh.GetIndices(indices, 0);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 3, 0}), indices);

    ASSERT_EQ(2, mesh.GetSubMeshCount());
    EXPECT_EQ(Vector3f(0, 0, 0), mesh.GetSubMesh(1).localAABB.GetExtent());
    // Both lists run parallel to the submeshes: slot 1 is the placeholder, with material 0 and its
    // flag set.
    EXPECT_EQ((std::vector<int32_t>{1, 0}), data.materialIDs);
    EXPECT_EQ((std::vector<uint8_t>{0, 1}), data.nestedFlags);
    // The quad spans x 5..25 and y 0..20. If the placeholder's empty box at the origin were
    // counted, x would start at 0 and the centre would move to 12.5.
    EXPECT_EQ(Vector3f(15, 10, 0), mesh.GetBounds().GetCenter());
}

namespace
{
struct CanvasHierarchy : UITest
{
    UI::CanvasRenderer& Element(const char* name, Transform& parent)
    {
        UI::RectTransform& rect = MakeRect(name, &parent, false);
        UI::CanvasRenderer& renderer = Add<UI::CanvasRenderer>(rect);
        // Four zeroed vertices are enough to make the element produce an entry; these tests look
        // at order, not at shape.
        UIVertex v{};
        const UIVertex quad[4] = {v, v, v, v};
        renderer.SetVertices(quad, 4);
        return renderer;
    }
};

// Reduces the entries to a list that is easy to compare, with 9 as a local marker for a nested
// canvas's placeholder.
std::vector<int> EntryKinds(Canvas& canvas)
{
    std::vector<int> kinds;
    for (const DrawEntry& entry : canvas.GetRenderData().entries)
        kinds.push_back(entry.nestedCanvas ? 9 : entry.kind);
    return kinds;
}
} // namespace

TEST_F(CanvasHierarchy, AMaskWrapsItsDescendantsBetweenPushAndPop)
{
    Canvas& canvas = MakeCanvas("canvas", Canvas::kScreenSpaceOverlay);
    UI::CanvasRenderer& mask = Element("mask", RectOf(canvas));
    mask.SetIsMask(true);
    UI::CanvasRenderer& a = Element("a", RectOf(mask));
    UI::CanvasRenderer& b = Element("b", RectOf(mask));
    UI::CanvasRenderer& sibling = Element("sibling", RectOf(canvas));
    canvas.PrepareForRender();
    // Four renderers give five entries, as the mask contributes both a push and a pop. The pop
    // takes position 3, which is why the sibling's absolute depth below is 4.
    EXPECT_EQ((std::vector<int>{kDrawEntryMaskPush, kDrawEntryPlain, kDrawEntryPlain, kDrawEntryMaskPop, kDrawEntryPlain}), EntryKinds(canvas));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 4}), (std::vector<int>{mask.GetAbsoluteDepth(), a.GetAbsoluteDepth(), b.GetAbsoluteDepth(),
                                                                 sibling.GetAbsoluteDepth()}));
    // The pop entry sorts with its mask.
    EXPECT_EQ(0, canvas.GetRenderData().entries[3].sortIndex);

    mask.SetIsMask(false);
    // The entry list is rebuilt by the preparation, so the pop disappears only after this call.
    canvas.PrepareForRender();
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), EntryKinds(canvas));
}

TEST_F(CanvasHierarchy, NestedCanvasesDrawInSortingOrderAtTheirPlaceholders)
{
    Canvas& root = MakeCanvas("root", Canvas::kScreenSpaceOverlay);
    UI::CanvasRenderer& before = Element("before", RectOf(root));
    // Created out of order on purpose: sorted order is nested[1], nested[2], nested[0], which
    // differs from creation order.
    const int16_t orders[] = {2, 0, 1};
    std::vector<Canvas*> nested;
    std::vector<UI::CanvasRenderer*> inner;
    for (int i = 0; i < 3; ++i)
    {
        const std::string name = "nested" + std::to_string(orders[i]);
        Canvas& canvas = MakeCanvas(name.c_str(), Canvas::kWorldSpace, &RectOf(root));
        canvas.SetSortingOrder(orders[i]);
        nested.push_back(&canvas);
        inner.push_back(&Element((name + "-element").c_str(), RectOf(canvas)));
    }
    UI::CanvasRenderer& after = Element("after", RectOf(root));
    for (Canvas* canvas : nested)
        canvas->PrepareForRender();
    // Depth numbering spans the whole tree, so the depths below are read once the root has been
    // prepared as well.
    root.PrepareForRender();

    EXPECT_EQ((std::vector<int>{0, 9, 9, 9, 0}), EntryKinds(root));
    EXPECT_EQ((std::vector<Canvas*>{nested[1], nested[2], nested[0]}), root.GetNestedCanvases());
    // Depths run through the nested canvases in their sorted order, at the placeholders.
    EXPECT_EQ(0, before.GetAbsoluteDepth());
    EXPECT_EQ(1, inner[1]->GetAbsoluteDepth());
    EXPECT_EQ(2, inner[2]->GetAbsoluteDepth());
    EXPECT_EQ(3, inner[0]->GetAbsoluteDepth());
    EXPECT_EQ(4, after.GetAbsoluteDepth());
}

// A level unload destroys every object, the canvas's batched meshes possibly first.
TEST_F(CanvasBatches, AMeshDestroyedBeforeItsStoreIsForgottenAndMadeAgain)
{
    BatchedMeshData& data = GetOrCreateBatchedMesh(store, 0);
    Mesh* first = data.mesh.Get();
    ASSERT_NE(nullptr, first);
    // Deletes the mesh behind the store's back. The record's handle must then resolve to null
    // instead of a dangling pointer, and asking for the same index must make a new mesh.
    DeleteObject(first);
    EXPECT_EQ(nullptr, data.mesh.Get());
    EXPECT_NE(nullptr, GetOrCreateBatchedMesh(store, 0).mesh.Get());
    DeleteObject(store[0].mesh.Get());
    // Clearing has to cope with a record whose mesh is already gone, and TearDown will clear the
    // emptied store once more.
    ClearBatches(store);
    EXPECT_EQ(0, CountBatches(store));
}
