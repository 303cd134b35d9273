// The widget kit's drawing side: the panel geometry (depth order, batches per texture run, the
// panel's alpha, changes between builds) without a device, and the labels' text laid out in
// the engine's built-in dynamic font.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/IMGUI/Font.h"
#include "substitutes/widgetkit/WidgetGeometry.h"
#include "substitutes/widgetkit/WidgetText.h"
#include "tests/substitutes/widgetkit/WidgetKitLive.h"

namespace widgetgeometrytest
{
using widgetkit::WidgetBatch;
using widgetkit::WidgetColour;
using widgetkit::WidgetPanelGeometry;
using widgetkit::WidgetQuad;

const WidgetColour kWhite{1, 1, 1, 1};

// A unit quad at x.
WidgetQuad QuadAt(float x)
{
    WidgetQuad quad = {{{x, 0, 0}, {x, 1, 0}, {x + 1, 1, 0}, {x + 1, 0, 0}}, {{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    return quad;
}

void SetQuad(WidgetPanelGeometry& geometry, size_t slot, int32_t depth, int32_t texture, const WidgetQuad& quad, const WidgetColour& colour = kWhite)
{
    geometry.SetQuads(slot, depth, texture, colour, &quad, 1);
}

// Slots come out by depth (ties in slot order), one batch per run of one texture; a hidden
// slot draws nothing and a changed depth sorts again.
TEST(WidgetGeometry, DepthOrderAndOneBatchPerTextureRun)
{
    WidgetPanelGeometry geometry;
    geometry.Reset(6);
    SetQuad(geometry, 0, 2, 7, QuadAt(0));
    SetQuad(geometry, 1, 0, 7, QuadAt(1));
    SetQuad(geometry, 2, 1, 9, QuadAt(2));
    SetQuad(geometry, 3, 1, 9, QuadAt(3));
    SetQuad(geometry, 4, 2, 7, QuadAt(4));
    std::vector<WidgetBatch> batches;
    EXPECT_TRUE(geometry.Build(batches));
    ASSERT_EQ(3u, batches.size());
    const int32_t textures[] = {7, 9, 7};
    const std::vector<std::vector<float>> firstXs = {{1}, {2, 3}, {0, 4}};
    for (size_t b = 0; b < 3; ++b)
    {
        EXPECT_EQ(textures[b], batches[b].textureID) << b;
        ASSERT_EQ(firstXs[b].size() * 4, batches[b].vertices.size()) << b;
        ASSERT_EQ(firstXs[b].size() * 6, batches[b].indices.size()) << b;
        for (size_t q = 0; q < firstXs[b].size(); ++q)
            EXPECT_EQ(firstXs[b][q], batches[b].vertices[q * 4].x) << "batch " << b << " quad " << q;
        for (uint32_t index : batches[b].indices)
            EXPECT_LT(index, batches[b].vertices.size());
    }
    // Corners keep their texture coordinates: bottom left (0, 0) .. top right (1, 1).
    EXPECT_EQ(0.0f, batches[0].vertices[0].v);
    EXPECT_EQ(1.0f, batches[0].vertices[2].u);
    EXPECT_EQ(1.0f, batches[0].vertices[2].v);
    EXPECT_FALSE(geometry.Build(batches)) << "nothing changed";
    EXPECT_EQ(3u, batches.size());

    // Slot 1 moves on top and slot 3 goes: the texture 9 run shrinks, the 7s join.
    SetQuad(geometry, 1, 5, 7, QuadAt(1));
    geometry.HideSlot(3);
    EXPECT_TRUE(geometry.Build(batches));
    ASSERT_EQ(2u, batches.size());
    EXPECT_EQ(9, batches[0].textureID);
    ASSERT_EQ(4u, batches[0].vertices.size());
    EXPECT_EQ(2.0f, batches[0].vertices[0].x);
    const std::vector<float> last = {0, 4, 1};
    ASSERT_EQ(12u, batches[1].vertices.size());
    for (size_t q = 0; q < last.size(); ++q)
        EXPECT_EQ(last[q], batches[1].vertices[q * 4].x) << q;
    EXPECT_EQ(8u, batches[1].indices[12]) << "indices count from the batch's own first vertex";
}

// A build writes only the batches whose slots changed (each written batch takes a new
// version); a colour alone recolours a slot's quads; fewer quads kept than written show fewer.
TEST(WidgetGeometry, OnlyChangedBatchesAreWrittenAgain)
{
    WidgetPanelGeometry geometry;
    geometry.Reset(3);
    SetQuad(geometry, 0, 0, 7, QuadAt(0));
    SetQuad(geometry, 1, 1, 9, QuadAt(1));
    SetQuad(geometry, 2, 2, 7, QuadAt(2));
    std::vector<WidgetBatch> batches;
    ASSERT_TRUE(geometry.Build(batches));
    ASSERT_EQ(3u, batches.size());
    const uint64_t versions[3] = {batches[0].version, batches[1].version, batches[2].version};
    geometry.SetColour(1, WidgetColour{0, 1, 0, 0.5f});
    ASSERT_TRUE(geometry.Build(batches));
    EXPECT_FALSE(batches[0].changed);
    EXPECT_TRUE(batches[1].changed);
    EXPECT_FALSE(batches[2].changed);
    EXPECT_EQ(versions[0], batches[0].version);
    EXPECT_NE(versions[1], batches[1].version);
    EXPECT_EQ(0, batches[1].vertices[0].r);
    EXPECT_EQ(255, batches[1].vertices[3].g);
    EXPECT_EQ(128, batches[1].vertices[2].a);
    EXPECT_EQ(1.0f, batches[1].vertices[0].x) << "the corners stay";

    const WidgetQuad three[3] = {QuadAt(5), QuadAt(6), QuadAt(7)};
    uint8_t bytes[4];
    widgetkit::WidgetVertex* out = geometry.WriteQuads(2, 2, 7, kWhite, 3, bytes);
    for (int corner = 0; corner < 4; ++corner)
        out[corner] = widgetkit::WidgetVertex{three[0].corners[corner][0], 0, 0, bytes[0], bytes[1], bytes[2], bytes[3], 0, 0};
    geometry.KeepQuads(2, 1);
    ASSERT_TRUE(geometry.Build(batches));
    ASSERT_EQ(3u, batches.size());
    ASSERT_EQ(4u, batches[2].vertices.size());
    EXPECT_EQ(5.0f, batches[2].vertices[0].x);
    geometry.WriteQuads(2, 2, 7, kWhite, 2, bytes);
    geometry.KeepQuads(2, 0);
    ASSERT_TRUE(geometry.Build(batches));
    EXPECT_EQ(2u, batches.size()) << "a slot that kept no quad shows nothing";
}

// A run longer than a mesh can address is split between slots: every batch stays within 65535
// vertices of 16-bit indices.
TEST(WidgetGeometry, ALongRunSplitsIntoBatchesAMeshCanHold)
{
    WidgetPanelGeometry geometry;
    geometry.Reset(5);
    const std::vector<WidgetQuad> quads(4000, QuadAt(0));
    for (size_t slot = 0; slot < 5; ++slot)
        geometry.SetQuads(slot, 0, 7, kWhite, quads.data(), quads.size());
    std::vector<WidgetBatch> batches;
    ASSERT_TRUE(geometry.Build(batches));
    ASSERT_EQ(2u, batches.size());
    EXPECT_EQ(16000u * 4, batches[0].vertices.size());
    EXPECT_EQ(4000u * 4, batches[1].vertices.size());
    EXPECT_EQ(uint16_t(16000 * 4 - 1), batches[0].indices[batches[0].indices.size() - 2]);
}

// The panel's alpha multiplies each widget's; 0 draws nothing and the storage is reused.
TEST(WidgetGeometry, PanelAlphaMultipliesAndZeroDrawsNothing)
{
    WidgetPanelGeometry geometry;
    geometry.Reset(1);
    geometry.SetPanelAlpha(0.5f);
    SetQuad(geometry, 0, 0, 1, QuadAt(0), WidgetColour{1, 1, 1, 0.5f});
    std::vector<WidgetBatch> batches;
    geometry.Build(batches);
    ASSERT_EQ(1u, batches.size());
    EXPECT_EQ(64, batches[0].vertices[0].a);
    EXPECT_EQ(255, batches[0].vertices[0].r);
    geometry.SetPanelAlpha(0.0f);
    EXPECT_TRUE(geometry.Build(batches));
    EXPECT_TRUE(batches.empty());
    geometry.SetPanelAlpha(1.0f);
    EXPECT_TRUE(geometry.Build(batches));
    ASSERT_EQ(1u, batches.size());
    EXPECT_EQ(128, batches[0].vertices[0].a);
}

// A batch's vertices written out give their bounds and whether any alpha shows, wherever in
// the batch the extreme corner or the one visible vertex lies.
TEST(WidgetGeometry, WriteBatchGivesTheBoundsAndWhetherAnyAlphaShows)
{
    const size_t quads = 3;
    for (size_t at = 0; at <= quads * 4; ++at)
    {
        WidgetPanelGeometry geometry;
        geometry.Reset(quads);
        uint8_t bytes[4];
        for (size_t q = 0; q < quads; ++q)
        {
            widgetkit::WidgetVertex* out = geometry.WriteQuads(q, 0, 7, WidgetColour{1, 1, 1, 0}, 1, bytes);
            for (size_t c = 0; c < 4; ++c)
            {
                const size_t v = q * 4 + c;
                const float x = v == at ? -50.0f : float(v), y = v == at ? 60.0f : 1.0f, z = v == at ? -7.0f : 0.0f;
                out[c] = widgetkit::WidgetVertex{x, y, z, 255, 255, 255, uint8_t(v == at ? 1 : 0), 0, 0};
            }
            geometry.KeepQuads(q, 1);
        }
        std::vector<WidgetBatch> batches;
        ASSERT_TRUE(geometry.BuildRuns(batches));
        ASSERT_EQ(1u, batches.size());
        std::vector<widgetkit::WidgetVertex> out(quads * 4);
        float bounds[6];
        bool seen = true;
        geometry.WriteBatch(batches[0], out.data(), bounds, &seen);
        const bool one = at < quads * 4;
        EXPECT_EQ(one, seen) << at;
        const float expected[6] = {one ? -50.0f : 0.0f, 1.0f, one ? -7.0f : 0.0f, at == quads * 4 - 1 ? 10.0f : 11.0f, one ? 60.0f : 1.0f, 0.0f};
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(expected[k], bounds[k]) << at << " " << k;
        EXPECT_EQ(one ? -50.0f : 0.0f, out[one ? at : 0].x) << at;
    }
}

// While the slots' layout stands, a quad written again in place changes its batch alone, and
// the batches come back whole after the panel was hidden.
TEST(WidgetGeometry, AQuadMovedInPlaceChangesItsBatchAlone)
{
    WidgetPanelGeometry geometry;
    geometry.Reset(3);
    SetQuad(geometry, 0, 0, 7, QuadAt(0));
    SetQuad(geometry, 1, 1, 9, QuadAt(1));
    SetQuad(geometry, 2, 2, 7, QuadAt(2));
    std::vector<WidgetBatch> batches;
    ASSERT_TRUE(geometry.Build(batches));
    ASSERT_EQ(3u, batches.size());
    for (int frame = 0; frame < 2; ++frame)
    {
        widgetkit::WidgetVertex* out = geometry.RewriteQuad(2, kWhite);
        ASSERT_NE(nullptr, out);
        for (int corner = 0; corner < 4; ++corner)
            out[corner].x = float(20 + frame);
        ASSERT_TRUE(geometry.Build(batches));
        EXPECT_FALSE(batches[0].changed) << frame;
        EXPECT_FALSE(batches[1].changed) << frame;
        EXPECT_TRUE(batches[2].changed) << frame;
        EXPECT_EQ(float(20 + frame), batches[2].vertices[3].x) << frame;
    }
    EXPECT_FALSE(geometry.Build(batches));
    geometry.SetPanelAlpha(0.0f);
    ASSERT_TRUE(geometry.Build(batches));
    geometry.SetPanelAlpha(1.0f);
    ASSERT_TRUE(geometry.Build(batches));
    ASSERT_EQ(3u, batches.size());
    for (const WidgetBatch& batch : batches)
        EXPECT_TRUE(batch.changed);
    EXPECT_EQ(21.0f, batches[2].vertices[0].x);
    EXPECT_EQ(1.0f, batches[1].vertices[0].x);
}

// The batches' vertices written into storage of their own, as a panel's drawing writes them
// into its meshes.
std::vector<std::vector<widgetkit::WidgetVertex>> WriteOut(const WidgetPanelGeometry& geometry, const std::vector<WidgetBatch>& batches)
{
    std::vector<std::vector<widgetkit::WidgetVertex>> out(batches.size());
    for (size_t b = 0; b < batches.size(); ++b)
    {
        out[b].resize(size_t(batches[b].quads) * 4);
        geometry.WriteBatch(batches[b], out[b].data(), nullptr);
    }
    return out;
}

// Handed over, the batches' storage holds the vertices: a quad rewritten or recoloured is written
// there in place and its batch measured where it lies; a change of layout, the panel hidden by
// its alpha and shown again, bring every vertex back as it was; the storage lost leaves nothing
// shown. A geometry with changes not yet built is not handed over.
TEST(WidgetGeometry, HandedOverTheBatchesHoldTheVertices)
{
    WidgetPanelGeometry geometry;
    geometry.Reset(3);
    SetQuad(geometry, 0, 0, 7, QuadAt(0));
    SetQuad(geometry, 1, 1, 9, QuadAt(1));
    SetQuad(geometry, 2, 2, 7, QuadAt(2));
    std::vector<WidgetBatch> batches;
    ASSERT_TRUE(geometry.BuildRuns(batches));
    ASSERT_EQ(3u, batches.size());
    std::vector<std::vector<widgetkit::WidgetVertex>> meshes = WriteOut(geometry, batches);
    geometry.SetColour(0, WidgetColour{1, 0, 0, 1});
    EXPECT_FALSE(geometry.HandOverToBatches()) << "a change not built";
    ASSERT_TRUE(geometry.BuildRuns(batches));
    meshes = WriteOut(geometry, batches);
    ASSERT_TRUE(geometry.HandOverToBatches());
    EXPECT_TRUE(geometry.HeldByBatches());
    for (size_t b = 0; b < meshes.size(); ++b)
        geometry.BindBatch(b, meshes[b].data());

    widgetkit::WidgetVertex* out = geometry.RewriteQuad(2, kWhite);
    ASSERT_EQ(meshes[2].data(), out) << "written where its batch holds it";
    for (int corner = 0; corner < 4; ++corner)
        out[corner].x = 20.0f + float(corner & 2);
    geometry.SetColour(1, WidgetColour{0, 1, 0, 1});
    EXPECT_EQ(0, meshes[1][3].r);
    EXPECT_EQ(255, meshes[1][3].g);
    ASSERT_TRUE(geometry.BuildRuns(batches));
    ASSERT_EQ(3u, batches.size());
    EXPECT_FALSE(batches[0].changed);
    for (size_t b = 1; b < 3; ++b)
        EXPECT_TRUE(batches[b].changed && batches[b].inPlace) << b;
    float bounds[6];
    bool seen = false;
    geometry.WriteBatch(batches[2], meshes[2].data(), bounds, &seen);
    EXPECT_TRUE(seen);
    EXPECT_EQ(20.0f, bounds[0]);
    EXPECT_EQ(22.0f, bounds[3]);
    EXPECT_EQ(20.0f, meshes[2][0].x) << "measured, left as it lies";

    // Slot 0 grows to two quads: the store takes every slot back, packed again.
    const WidgetQuad two[2] = {QuadAt(5), QuadAt(6)};
    geometry.SetQuads(0, 0, 7, kWhite, two, 2);
    ASSERT_TRUE(geometry.BuildRuns(batches));
    EXPECT_FALSE(geometry.HeldByBatches());
    ASSERT_EQ(3u, batches.size());
    std::vector<std::vector<widgetkit::WidgetVertex>> again = WriteOut(geometry, batches);
    ASSERT_EQ(8u, again[0].size());
    EXPECT_EQ(6.0f, again[0][4].x);
    EXPECT_EQ(0, again[1][0].r);
    EXPECT_EQ(255, again[1][0].g);
    EXPECT_EQ(1.0f, again[1][0].x);
    EXPECT_EQ(22.0f, again[2][3].x);
    for (const WidgetBatch& batch : batches)
        EXPECT_FALSE(batch.inPlace);

    // Handed over again, hidden by the panel's alpha and shown: the store has them back.
    meshes = again;
    ASSERT_TRUE(geometry.HandOverToBatches());
    for (size_t b = 0; b < meshes.size(); ++b)
        geometry.BindBatch(b, meshes[b].data());
    geometry.SetPanelAlpha(0.0f);
    ASSERT_TRUE(geometry.BuildRuns(batches));
    EXPECT_TRUE(batches.empty());
    EXPECT_FALSE(geometry.HeldByBatches());
    meshes.clear();
    geometry.SetPanelAlpha(1.0f);
    std::vector<WidgetBatch> whole;
    ASSERT_TRUE(geometry.Build(whole));
    ASSERT_EQ(3u, whole.size());
    for (size_t b = 0; b < whole.size(); ++b)
    {
        ASSERT_EQ(again[b].size(), whole[b].vertices.size()) << b;
        EXPECT_EQ(0, std::memcmp(again[b].data(), whole[b].vertices.data(), again[b].size() * sizeof(widgetkit::WidgetVertex))) << b;
    }

    // Handed over and lost: nothing left to show until the slots are set again.
    ASSERT_TRUE(geometry.HandOverToBatches());
    geometry.LoseBatches();
    EXPECT_FALSE(geometry.HeldByBatches());
    ASSERT_TRUE(geometry.BuildRuns(batches));
    EXPECT_TRUE(batches.empty());
}

// The positions' bounds of the vertices as they lie (low x y z, then high).
void MeasureAsTheyLie(const std::vector<widgetkit::WidgetVertex>& vertices, float bounds[6])
{
    for (int k = 0; k < 3; ++k)
    {
        bounds[k] = 1e30f;
        bounds[k + 3] = -1e30f;
    }
    for (const widgetkit::WidgetVertex& v : vertices)
    {
        const float p[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k)
        {
            bounds[k] = std::min(bounds[k], p[k]);
            bounds[k + 3] = std::max(bounds[k + 3], p[k]);
        }
    }
}

// Quads moved where QuadPlace puts them are measured by what they were written with when every
// slot of the batch moved, read back where they lie when only some did; either way the bounds
// are those of the batch's vertices. The places hold while the layout stands, and a change of
// layout ends it.
TEST(WidgetGeometry, QuadsMovedInPlaceMeasureTheirBatch)
{
    WidgetPanelGeometry geometry;
    geometry.Reset(4);
    SetQuad(geometry, 0, 1, 7, QuadAt(0));
    SetQuad(geometry, 1, 0, 7, QuadAt(1));
    SetQuad(geometry, 2, 1, 7, QuadAt(2));
    const WidgetQuad two[2] = {QuadAt(8), QuadAt(9)};
    geometry.SetQuads(3, 2, 9, kWhite, two, 2);
    std::vector<WidgetBatch> batches;
    ASSERT_TRUE(geometry.BuildRuns(batches));
    ASSERT_EQ(2u, batches.size());
    EXPECT_EQ(0u, geometry.StandingLayout()) << "not handed over";
    std::vector<std::vector<widgetkit::WidgetVertex>> meshes = WriteOut(geometry, batches);
    ASSERT_TRUE(geometry.HandOverToBatches());
    for (size_t b = 0; b < meshes.size(); ++b)
        geometry.BindBatch(b, meshes[b].data());
    const uint64_t layout = geometry.StandingLayout();
    EXPECT_NE(0u, layout);
    uint32_t run = 0, vertex = 0;
    EXPECT_FALSE(geometry.QuadPlace(3, &run, &vertex)) << "two quads";
    // Depth order: slot 1, then 0 and 2.
    const uint32_t expectedVertex[3] = {4, 0, 8};
    for (size_t slot = 0; slot < 3; ++slot)
    {
        ASSERT_TRUE(geometry.QuadPlace(slot, &run, &vertex)) << slot;
        EXPECT_EQ(0u, run);
        EXPECT_EQ(expectedVertex[slot], vertex) << slot;
    }

    const WidgetColour clear{1, 1, 1, 0};
    auto move = [&](std::initializer_list<size_t> slots, float dy, const WidgetColour& colour) {
        widgetkit::WidgetQuadPlacer placer;
        uint32_t moved = 0;
        uint32_t packed = 0;
        const widgetkit::WidgetColourBytes bytes = geometry.BytesOf(colour);
        std::memcpy(&packed, &bytes, sizeof(packed));
        for (size_t slot : slots)
        {
            ASSERT_TRUE(geometry.QuadPlace(slot, &run, &vertex));
            const float pose[5] = {float(slot) * 3.0f, dy, 0.5f, 2.0f, 1.0f};
            const float rect[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
            placer.Place(geometry.RunVertices(run) + vertex, pose, rect, packed);
            geometry.MovedQuad(slot, &colour);
            ++moved;
        }
        float b[6];
        placer.Bounds(b);
        geometry.MovedQuads(0, moved, b, bytes.a != 0);
    };
    float bounds[6], expected[6];
    bool seen = true;
    auto build = [&](bool otherChanged) {
        EXPECT_TRUE(geometry.BuildRuns(batches));
        ASSERT_EQ(2u, batches.size());
        EXPECT_TRUE(batches[0].changed && batches[0].inPlace);
        EXPECT_EQ(otherChanged, batches[1].changed);
        geometry.WriteBatch(batches[0], meshes[0].data(), bounds, &seen);
        MeasureAsTheyLie(meshes[0], expected);
    };
    move({0, 1, 2}, 10.0f, clear);
    build(false);
    EXPECT_EQ(layout, geometry.StandingLayout()) << "moves keep the layout";
    EXPECT_FALSE(seen) << "every quad at alpha 0";
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(expected[k], bounds[k]) << k;
    EXPECT_EQ(-1.0f, bounds[0]);
    EXPECT_EQ(7.0f, bounds[3]);
    EXPECT_EQ(9.5f, bounds[1]);

    move({2}, 40.0f, kWhite);
    build(false);
    EXPECT_TRUE(seen);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(expected[k], bounds[k]) << k;
    EXPECT_EQ(9.5f, bounds[1]) << "the quads that stayed count";
    EXPECT_EQ(40.5f, bounds[4]);

    // Moved, then recoloured by the panel's alpha: the moved colour is the one it takes.
    move({0, 1, 2}, 0.0f, WidgetColour{0, 1, 0, 1});
    geometry.SetPanelAlpha(0.5f);
    build(true);
    EXPECT_TRUE(seen);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(expected[k], bounds[k]) << k;
    EXPECT_EQ(0, meshes[0][0].r);
    EXPECT_EQ(255, meshes[0][0].g);
    EXPECT_EQ(128, meshes[0][0].a);

    geometry.HideSlot(2);
    ASSERT_TRUE(geometry.BuildRuns(batches));
    EXPECT_NE(layout, geometry.StandingLayout()) << "a change of layout ends it";
}

// The SSE2 placer writes the bits the plain one does: corners, colour, bounds, texture
// coordinates left alone; flipped, flat and not-a-number poses alike.
TEST(WidgetGeometry, QuadPlacersAgree)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float pose[5];   // position x y z, scale x y
        float rect[4];
        uint32_t colour;
    };
    const Case cases[] = {
        {{10.0f, 20.0f, 0.0f, 1.0f, 1.0f}, {-5.0f, -5.0f, 5.0f, 5.0f}, 0xFF00FF00u},
        {{-3.25f, 7.5f, -2.0f, 0.1f, 3.0f}, {0.0f, -60.0f, 80.0f, 0.0f}, 0x80402010u},
        {{1.0f, 1.0f, 1.0f, -2.0f, -0.5f}, {-1.0f, -2.0f, 3.0f, 4.0f}, 0u},
        {{0.0f, -0.0f, -0.0f, 0.0f, 0.0f}, {-1.0f, -1.0f, 1.0f, 1.0f}, 0xFFFFFFFFu},
        {{1e30f, -1e30f, 5.0f, 1e10f, 1e-10f}, {-7.0f, 3.0f, 9.0f, 11.0f}, 0x01020304u},
        {{nan, 2.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, 0x7F7F7F7Fu},
    };
    widgetkit::WidgetQuadPlacerPlain plain;
    widgetkit::WidgetQuadPlacer fast;
    for (size_t c = 0; c < std::size(cases); ++c)
    {
        const Case& one = cases[c];
        widgetkit::WidgetVertex a[4], b[4];
        for (int v = 0; v < 4; ++v)
            a[v] = b[v] = widgetkit::WidgetVertex{-9, -9, -9, 1, 2, 3, 4, float(v), float(v) * 0.5f};
        plain.Place(a, one.pose, one.rect, one.colour);
        fast.Place(b, one.pose, one.rect, one.colour);
        EXPECT_EQ(0, std::memcmp(a, b, sizeof(a))) << c;
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(float(v), b[v].u) << c;
        float boundsA[6], boundsB[6];
        plain.Bounds(boundsA);
        fast.Bounds(boundsB);
        EXPECT_EQ(0, std::memcmp(boundsA, boundsB, sizeof(boundsA))) << c;
    }
    // The corners as a rectangle placed by scale and position makes them, in the vertex order.
    const Case& first = cases[1];
    widgetkit::WidgetVertex v[4];
    widgetkit::WidgetQuadPlacerPlain().Place(v, first.pose, first.rect, first.colour);
    const float x0 = 0.1f * 0.0f + -3.25f, x1 = x0 + 0.1f * 80.0f, y0 = 3.0f * -60.0f + 7.5f, y1 = y0 + 3.0f * 60.0f;
    const float xs[4] = {x0, x0, x1, x1}, ys[4] = {y0, y1, y1, y0};
    for (int corner = 0; corner < 4; ++corner)
    {
        EXPECT_EQ(xs[corner], v[corner].x) << corner;
        EXPECT_EQ(ys[corner], v[corner].y) << corner;
        EXPECT_EQ(-2.0f, v[corner].z);
        EXPECT_EQ(0x10, v[corner].r);
        EXPECT_EQ(0x80, v[corner].a);
    }
}

// A glyph placed by a matrix, turned or not, with signed zeros and a NaN: the writer this build
// uses gives the reference's bits, texture coordinates and colour included.
TEST(WidgetGeometry, GlyphWritersAgree)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float m[12];
        float rect[4];
    };
    const Case cases[] = {
        {{1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 0}, {-5.0f, -3.0f, 4.5f, 7.0f}},
        {{0.25f, -0.5f, 0, -3.75f, 0.5f, 0.25f, 0, 1e-3f, 0.1f, 0.2f, 1, -2.0f}, {0.0f, 0.0f, 13.0f, 17.0f}},
        {{-0.0f, 0.0f, 0, -0.0f, 0.0f, -0.0f, 0, 0.0f, 0, 0, 0, -0.0f}, {-1.0f, 0.0f, -0.0f, 1.0f}},
        {{1e30f, 1e-30f, 0, 5, 3, 1e30f, 0, -5, 1, 1, 0, 1e30f}, {-7.0f, 3.0f, 9.0f, 11.0f}},
        {{nan, 1, 0, 0, 1, nan, 0, 0, 0, 0, 1, nan}, {1.0f, 2.0f, 3.0f, 4.0f}},
    };
    const float uv[4][2] = {{0.125f, 0.5f}, {0.125f, 0.75f}, {0.25f, 0.75f}, {0.25f, 0.5f}};
    const uint32_t colour = 0x80402010u;
    for (size_t c = 0; c < std::size(cases); ++c)
    {
        widgetkit::WidgetVertex a[4], b[4];
        std::memset(a, 0x5A, sizeof(a));
        std::memset(b, 0xA5, sizeof(b));
        widgetkit::WidgetGlyphWriterPlain::Put(a, cases[c].m, cases[c].rect, uv, colour);
        widgetkit::WidgetGlyphWriter::Put(b, cases[c].m, cases[c].rect, uv, colour);
        EXPECT_EQ(0, std::memcmp(a, b, sizeof(a))) << c;
    }
    // The corners in the vertex order: bottom left, top left, top right, bottom right.
    widgetkit::WidgetVertex v[4];
    widgetkit::WidgetGlyphWriterPlain::Put(v, cases[0].m, cases[0].rect, uv, colour);
    const float xs[4] = {5.0f, 5.0f, 14.5f, 14.5f}, ys[4] = {17.0f, 27.0f, 27.0f, 17.0f};
    for (int corner = 0; corner < 4; ++corner)
    {
        EXPECT_EQ(xs[corner], v[corner].x) << corner;
        EXPECT_EQ(ys[corner], v[corner].y) << corner;
        EXPECT_EQ(0.0f, v[corner].z) << corner;
        EXPECT_EQ(uv[corner][0], v[corner].u) << corner;
        EXPECT_EQ(uv[corner][1], v[corner].v) << corner;
        EXPECT_EQ(0x10, v[corner].r) << corner;
        EXPECT_EQ(0x80, v[corner].a) << corner;
    }
}

// In place, a build that only recoloured a batch takes the bounds of its last measure (its
// vertices not read back) and its alpha from the colours: all at 0 draws nothing, a slot
// recoloured twice in one build counts as its last colour, and a rewritten quad is measured.
TEST(WidgetGeometry, ARecolouredBatchKeepsItsMeasure)
{
    WidgetPanelGeometry geometry;
    geometry.Reset(2);
    SetQuad(geometry, 0, 0, 7, QuadAt(0));
    SetQuad(geometry, 1, 0, 7, QuadAt(1));
    std::vector<WidgetBatch> batches;
    ASSERT_TRUE(geometry.BuildRuns(batches));
    std::vector<std::vector<widgetkit::WidgetVertex>> meshes = WriteOut(geometry, batches);
    ASSERT_TRUE(geometry.HandOverToBatches());
    geometry.BindBatch(0, meshes[0].data());
    const WidgetColour clear{1, 1, 1, 0};
    float bounds[6];
    bool seen = false;
    auto build = [&] {
        EXPECT_TRUE(geometry.BuildRuns(batches));
        ASSERT_EQ(1u, batches.size());
        ASSERT_TRUE(batches[0].inPlace);
        geometry.WriteBatch(batches[0], meshes[0].data(), bounds, &seen);
    };
    geometry.SetColour(1, clear);
    build();
    EXPECT_TRUE(seen);
    EXPECT_EQ(2.0f, bounds[3]);
    geometry.SetColour(0, clear);
    build();
    EXPECT_FALSE(seen) << "every quad at alpha 0";
    // Behind the geometry's back: a recolour alone does not read it.
    meshes[0][0].x = 100.0f;
    geometry.SetColour(0, kWhite);
    geometry.SetColour(1, kWhite);
    build();
    EXPECT_TRUE(seen);
    EXPECT_EQ(2.0f, bounds[3]) << "the last measure's bounds";
    geometry.SetColour(1, clear);
    geometry.SetColour(0, clear);
    geometry.SetColour(0, kWhite);
    geometry.SetColour(0, clear);
    build();
    EXPECT_FALSE(seen) << "the last colour counts";
    widgetkit::WidgetVertex* out = geometry.RewriteQuad(0, clear);
    ASSERT_NE(nullptr, out);
    for (int corner = 0; corner < 4; ++corner)
        out[corner].x = 50.0f;
    build();
    EXPECT_EQ(50.0f, bounds[3]) << "measured again";
    EXPECT_EQ(1.0f, bounds[0]);
}

// Malformed UTF-8 becomes U+FFFD one byte at a time, never reading past the end.
TEST(WidgetText, Utf8DecodingReplacesMalformedBytes)
{
    struct Case { std::string text; std::vector<uint32_t> points; };
    const Case cases[] = {
        {"LV 12", {'L', 'V', ' ', '1', '2'}},
        {"\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", {0xE9, 0x3042, 0x1F600}},
        {"a\xC3", {'a', 0xFFFD}},
        {"\xE3\x81" "b", {0xFFFD, 0xFFFD, 'b'}},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},              // overlong
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
        {"\xFF", {0xFFFD}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.points, widgetkit::WidgetDecodeUtf8(c.text)) << c.text;
    EXPECT_EQ(widgetkit::kWidgetTextMaxCodePoints, widgetkit::WidgetDecodeUtf8(std::string(100000, 'x')).size());
}

// The glyphs of a layout inside its block, each with its own place in the atlas.
void ExpectGlyphsInBlock(const widgetkit::WidgetTextLayout& layout, const char* text)
{
    for (const widgetkit::WidgetGlyph& glyph : layout.glyphs)
    {
        EXPECT_GE(glyph.rect[0], -2.0f) << text;
        EXPECT_LE(glyph.rect[2], float(layout.width) + 2.0f) << text;
        EXPECT_GE(glyph.rect[1], -float(layout.height)) << text;
        EXPECT_LE(glyph.rect[3], float(layout.height) + 2.0f) << text;
        EXPECT_NE(glyph.uv[0][0], glyph.uv[2][0]) << text;
    }
}

// Text lays out into one quad a visible glyph in the shared font atlas: a line break adds a
// line, the size scales the block, empty text gives nothing, an absurd size is clamped and a
// character beyond the first plane shows as one replacement glyph. Laying out again leaves the
// atlas as it was.
TEST(WidgetText, LaysOutLinesAtThePixelSizeInTheSharedAtlas)
{
    ASSERT_TRUE(widgetkitlive::StartPlayer());
    Font* font = widgetkit::WidgetLabelFont();
    ASSERT_NE(nullptr, font);
    ASSERT_TRUE(font->IsDynamic());
    widgetkit::WidgetTextLayout one, two, large, empty, huge, astral;
    widgetkit::LayOutWidgetText(*font, "LV 12", 16, one);
    EXPECT_EQ(1, one.lineCount);
    EXPECT_EQ(4u, one.glyphs.size()) << "the space draws nothing";
    EXPECT_GT(one.width, 16);
    EXPECT_GE(one.height, 16);
    ExpectGlyphsInBlock(one, "LV 12");
    const uint32_t generation = font->GetTextureGeneration();
    widgetkit::WidgetTextLayout again;
    widgetkit::LayOutWidgetText(*font, "LV 12", 16, again);
    EXPECT_EQ(generation, font->GetTextureGeneration());
    ASSERT_EQ(one.glyphs.size(), again.glyphs.size());
    EXPECT_EQ(0, std::memcmp(one.glyphs.data(), again.glyphs.data(), one.glyphs.size() * sizeof(one.glyphs[0])));

    widgetkit::LayOutWidgetText(*font, "LV\n12", 16, two);
    EXPECT_EQ(2, two.lineCount);
    EXPECT_EQ(2 * one.height, two.height);
    EXPECT_LT(two.width, one.width);
    ExpectGlyphsInBlock(two, "LV\n12");
    widgetkit::LayOutWidgetText(*font, "LV 12", 32, large);
    EXPECT_GT(large.width, one.width * 3 / 2);
    widgetkit::LayOutWidgetText(*font, "", 16, empty);
    EXPECT_TRUE(empty.glyphs.empty());
    EXPECT_EQ(0, empty.width);
    widgetkit::LayOutWidgetText(*font, "W", 100000, huge);
    EXPECT_LE(huge.height, 2 * widgetkit::kWidgetTextMaxPixelSize);
    widgetkit::LayOutWidgetText(*font, "\xF0\x9F\x98\x80", 16, astral);
    EXPECT_EQ(1u, astral.glyphs.size());
}
} // namespace widgetgeometrytest
