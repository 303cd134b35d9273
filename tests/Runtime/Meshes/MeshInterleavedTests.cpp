// Mesh::SetInterleavedGeometry and SetInterleavedQuads: a whole geometry from interleaved
// records in one call.
#include <cstddef>
#include "tests/Runtime/Meshes/MeshTestSupport.h"

namespace
{
using MeshInterleaved = MeshTest;

// The mesh's own stream for position, colour and uv.
struct PackedVertex
{
    Vector3f position;
    ColorRGBA32 colour;
    Vector2f uv;
};

// Another record: uv first, padding, the position last; no colour.
struct LooseVertex
{
    Vector2f uv;
    float unused;
    Vector3f position;
};

// Describes the PackedVertex layout: stride, channels present and where each starts in a record. A
// null pointer with count 0 passes the layout alone, as the calls that fill records through a
// writer need. The pointer is stored as it is, so the array must live until the mesh call returns.
InterleavedVertices Packed(const PackedVertex* vertices, uint32_t count)
{
    InterleavedVertices records;
    records.data = vertices;
    records.count = count;
    records.stride = sizeof(PackedVertex);
    records.channelMask = kVertexChannelBit | kColorChannelBit | kUVChannelBit;
    records.offsets[kShaderChannelVertex] = offsetof(PackedVertex, position);
    records.offsets[kShaderChannelColor] = offsetof(PackedVertex, colour);
    records.offsets[kShaderChannelTexCoord0] = offsetof(PackedVertex, uv);
    return records;
}

// Both record forms give the same channels, one sub-mesh of the indices, bounds and the
// channels of exactly the records (a normal channel set before goes); a second call of the
// same size reuses the storage.
TEST_F(MeshInterleaved, ReplacesChannelsIndicesAndBounds)
{
    // The corners span x 0..2, y 0..3 and z 0..1, which puts the centre of the bounds at (1, 1.5,
    // 0.5). Position, colour and uv differ from record to record, so a wrong offset or order shows
    // up.
    const PackedVertex packed[4] = {{{0, 0, 0}, {255, 0, 0, 255}, {0, 0}},
                                    {{2, 0, 0}, {0, 255, 0, 255}, {1, 0}},
                                    {{2, 3, 1}, {0, 0, 255, 128}, {1, 1}},
                                    {{0, 3, 0}, {9, 9, 9, 9}, {0, 1}}};
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    // Starts with six indices, as many as the new geometry has, so their contents must change and
    // not just their number.
    Mesh* mesh = MakeMesh({{5, 5, 5}, {6, 6, 6}, {7, 7, 7}}, {0, 1, 2, 2, 1, 0});
    const Vector3f normals[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh->SetNormals(normals, 3);
    ASSERT_TRUE(mesh->SetInterleavedGeometry(Packed(packed, 4), indices, 6));
    EXPECT_EQ(uint32_t(kVertexChannelBit | kColorChannelBit | kUVChannelBit), mesh->GetAvailableChannels());
    ASSERT_EQ(4u, mesh->GetVertexCount());
    EXPECT_EQ(1, mesh->GetSubMeshCount());
    std::vector<uint32_t> triangles;
    mesh->GetTriangles(triangles);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 3, 0}), triangles);
    EXPECT_EQ(Vector3f(1, 1.5f, 0.5f), mesh->GetBounds().GetCenter());
    EXPECT_EQ(Vector3f(1, 1.5f, 0.5f), mesh->GetSubMesh(0).localAABB.GetCenter());
    EXPECT_EQ(4u, mesh->GetSubMesh(0).vertexCount);

    LooseVertex loose[4];
    for (int i = 0; i < 4; ++i)
        loose[i] = LooseVertex{packed[i].uv, 0.0f, packed[i].position + Vector3f(1, 0, 0)};
    InterleavedVertices records;
    records.data = loose;
    records.count = 4;
    records.stride = sizeof(LooseVertex);
    records.channelMask = kVertexChannelBit | kUVChannelBit;
    records.offsets[kShaderChannelVertex] = offsetof(LooseVertex, position);
    records.offsets[kShaderChannelTexCoord0] = offsetof(LooseVertex, uv);
    Mesh* other = NewMesh();
    ASSERT_TRUE(other->SetInterleavedGeometry(records, indices, 6));
    EXPECT_EQ(uint32_t(kVertexChannelBit | kUVChannelBit), other->GetAvailableChannels());

    Vector3f positions[4];
    Vector2f uvs[4];
    ColorRGBA32 colours[4];
    mesh->GetVertices(positions);
    mesh->GetUv(0, uvs);
    mesh->ExtractColors32(colours);
    Vector3f otherPositions[4];
    Vector2f otherUvs[4];
    other->GetVertices(otherPositions);
    other->GetUv(0, otherUvs);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(packed[i].position, positions[i]) << i;
        EXPECT_EQ(packed[i].uv, uvs[i]) << i;
        EXPECT_EQ(packed[i].colour, colours[i]) << i;
        EXPECT_EQ(packed[i].position + Vector3f(1, 0, 0), otherPositions[i]) << i;
        EXPECT_EQ(packed[i].uv, otherUvs[i]) << i;
    }

    // The address is kept for comparison: four records again need the same size, so the block must
    // not move. The records go in reversed, which proves that new data arrived, since positions[0]
    // becomes packed[3]. Three indices instead of six show that the index count may shrink
    // meanwhile.
    const uint8_t* block = mesh->GetVertexData().GetDataPtr();
    const PackedVertex moved[4] = {packed[3], packed[2], packed[1], packed[0]};
    ASSERT_TRUE(mesh->SetInterleavedGeometry(Packed(moved, 4), indices, 3));
    EXPECT_EQ(block, mesh->GetVertexData().GetDataPtr()) << "same size: the block is reused";
    mesh->GetVertices(positions);
    EXPECT_EQ(packed[3].position, positions[0]);
    EXPECT_EQ(3u, mesh->GetSubMesh(0).indexCount);
}

// Refused calls log why and leave the mesh as it was.
TEST_F(MeshInterleaved, RefusedGeometryChangesNothing)
{
    const PackedVertex packed[3] = {{{0, 0, 0}, {1, 1, 1, 1}, {0, 0}}, {{1, 0, 0}, {1, 1, 1, 1}, {1, 0}}, {{0, 1, 0}, {1, 1, 1, 1}, {0, 1}}};
    const uint16_t past[3] = {0, 1, 3};
    const uint16_t fine[3] = {0, 1, 2};
    InterleavedVertices outside = Packed(packed, 3);
    // A uv is two floats, 8 bytes; starting 4 bytes before the end of the record, it would run 4
    // bytes past it.
    outside.offsets[kShaderChannelTexCoord0] = sizeof(PackedVertex) - 4;
    InterleavedVertices noPositions = Packed(packed, 3);
    noPositions.channelMask = kUVChannelBit;
    // 65536 is over the limit of 65000 named in the message. The vector must outlive the loop, as
    // the case table holds a pointer into it.
    std::vector<PackedVertex> many(65536, packed[0]);
    struct Case
    {
        const char* message;
        InterleavedVertices records;
        const uint16_t* indices;
        uint32_t indexCount;
    };
    // One fault a row, with the other arguments valid, so the message found names the rule that
    // refused the call.
    const Case cases[] = {
        {"Some indices are referencing out of bounds vertices.", Packed(packed, 3), past, 3},
        {"must be a multiple of 3.", Packed(packed, 3), fine, 2},
        {"a channel lies outside its vertex record.", outside, fine, 3},
        {"no positions or no data.", noPositions, fine, 3},
        {"A mesh may not have more than 65000 vertices.", Packed(many.data(), 65536), fine, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Two vertices with positions alone differ from the records in both count and channels, so
        // a partly applied call would show in the checks at the end.
        Mesh* mesh = MakeMesh({{5, 5, 5}, {6, 6, 6}}, {});
        ConsoleCapture console;
        EXPECT_FALSE(mesh->SetInterleavedGeometry(c.records, c.indices, c.indexCount));
        EXPECT_TRUE(console.Contains(c.message)) << console.Text();
        EXPECT_EQ(2u, mesh->GetVertexCount());
        EXPECT_EQ(uint32_t(kVertexChannelBit), mesh->GetAvailableChannels());
    }
}

// Quads written by the caller into the mesh: two triangles a quad, the writer's bounds, the same
// records through a layout the mesh stores otherwise; a quad list of the same length stays
// (not marked for upload), other indices of that length are replaced by it.
TEST_F(MeshInterleaved, QuadsWrittenInPlaceKeepTheirQuadList)
{
    struct Quads
    {
        float shift;
        int calls;
    };
    auto write = [](void* userData, void* out, AABB& bounds) {
        Quads& quads = *static_cast<Quads*>(userData);
        ++quads.calls;
        PackedVertex* records = static_cast<PackedVertex*>(out);
        // Corner c of a quad gets x from c >> 1 (0, 0, 1, 1) and y from ((c + 1) >> 1) & 1 (0, 1,
        // 1, 0), which walks round a unit square. Quad q starts at x = 2q, so the two quads cover
        // x 0..1 and 2..3 before the shift.
        for (int q = 0; q < 2; ++q)
            for (int c = 0; c < 4; ++c)
                records[q * 4 + c] = PackedVertex{{float(q * 2 + (c >> 1)) + quads.shift, float(((c + 1) >> 1) & 1), 0}, {255, 255, 255, 255}, {0, 0}};
        bounds = AABB(Vector3f(1.5f + quads.shift, 0.5f, 0), Vector3f(1.5f, 0.5f, 0));
    };
    // Twelve indices, as many as two quads need, but not in the quad pattern.
    Mesh* mesh = MakeMesh({{5, 5, 5}, {6, 6, 6}, {7, 7, 7}}, {0, 1, 2, 2, 1, 0, 0, 1, 2, 2, 1, 0});
    Quads quads{0.0f, 0};
    ASSERT_TRUE(mesh->SetInterleavedQuads(Packed(nullptr, 0), 2, write, &quads));
    EXPECT_EQ(1, quads.calls);
    ASSERT_EQ(8u, mesh->GetVertexCount());
    // Quad q takes its vertices from 4q on in the order 0, 1, 2, 2, 3, 0, so the second quad gives
    // 4, 5, 6, 6, 7, 4.
    std::vector<uint32_t> triangles;
    mesh->GetTriangles(triangles);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}), triangles) << "other indices of the same length are replaced";
    EXPECT_TRUE(mesh->IsIndexDataDirty());
    EXPECT_EQ(Vector3f(1.5f, 0.5f, 0), mesh->GetBounds().GetCenter());
    EXPECT_EQ(Vector3f(1.5f, 0.5f, 0), mesh->GetSubMesh(0).localAABB.GetCenter());
    Vector3f positions[8];
    mesh->GetVertices(positions);
    EXPECT_EQ(Vector3f(3, 1, 0), positions[6]);

    // Uploaded: nothing left to send.
    ASSERT_NE(nullptr, mesh->GetVBO(kVertexChannelBit | kColorChannelBit | kUVChannelBit));
    // The flag has to be clear here; otherwise the check after the next call could not tell a quad
    // list left alone from one written again.
    ASSERT_FALSE(mesh->IsIndexDataDirty());
    quads.shift = 10.0f;
    ASSERT_TRUE(mesh->SetInterleavedQuads(Packed(nullptr, 0), 2, write, &quads));
    EXPECT_FALSE(mesh->IsIndexDataDirty()) << "the quad list stands";
    mesh->GetVertices(positions);
    EXPECT_EQ(Vector3f(13, 1, 0), positions[6]);
    EXPECT_EQ(Vector3f(11.5f, 0.5f, 0), mesh->GetBounds().GetCenter());

    // Records the mesh stores otherwise (no colour): written aside, taken channel by channel.
    InterleavedVertices loose = Packed(nullptr, 0);
    // Drops the colour bit but keeps the offsets and stride, so the same writer still fills whole
    // PackedVertex records and the colours it writes do not reach the mesh.
    loose.channelMask = kVertexChannelBit | kUVChannelBit;
    Mesh* other = NewMesh();
    ASSERT_TRUE(other->SetInterleavedQuads(loose, 2, write, &quads));
    EXPECT_EQ(uint32_t(kVertexChannelBit | kUVChannelBit), other->GetAvailableChannels());
    other->GetVertices(positions);
    EXPECT_EQ(Vector3f(13, 1, 0), positions[6]);

    ConsoleCapture console;
    // One quad over the most a list may hold. The refusal has to come before the writer runs: its
    // count stays at 3, two calls on mesh and one on other.
    EXPECT_FALSE(mesh->SetInterleavedQuads(Packed(nullptr, 0), Mesh::kMaxQuadListQuads + 1, write, &quads));
    EXPECT_TRUE(console.Contains("A mesh may not have more than 65000 vertices.")) << console.Text();
    EXPECT_EQ(8u, mesh->GetVertexCount());
    EXPECT_EQ(3, quads.calls) << "a refused call writes nothing";
}

// A quad list's records open for rewriting in place only as SetInterleavedQuads left them: the
// rewrite uploads the vertices again and takes the bounds, the quad list standing; intermediate
// users hear of the bounds only when they moved.
TEST_F(MeshInterleaved, QuadsOpenedInPlaceTakeTheirRewriteAndItsBounds)
{
    auto write = [](void*, void* out, AABB& bounds) {
        PackedVertex* records = static_cast<PackedVertex*>(out);
        for (int v = 0; v < 8; ++v)
            records[v] = PackedVertex{{float(v), 0, 0}, {255, 255, 255, 255}, {0, 0}};
        bounds = AABB(Vector3f(3.5f, 0, 0), Vector3f(3.5f, 0, 0));
    };
    Mesh* mesh = NewMesh();
    ASSERT_TRUE(mesh->SetInterleavedQuads(Packed(nullptr, 0), 2, write, nullptr));
    ASSERT_NE(nullptr, mesh->GetVBO(kVertexChannelBit | kColorChannelBit | kUVChannelBit));
    ASSERT_FALSE(mesh->IsVertexDataDirty());
    InterleavedVertices loose = Packed(nullptr, 0);
    loose.channelMask = kVertexChannelBit | kUVChannelBit;
    // The mesh holds two quads with colour, so a count of 3 or 0, or a layout without colour, must
    // give null and not a pointer to records of another shape.
    EXPECT_EQ(nullptr, mesh->OpenInterleavedQuads(Packed(nullptr, 0), 3)) << "another count";
    EXPECT_EQ(nullptr, mesh->OpenInterleavedQuads(Packed(nullptr, 0), 0));
    EXPECT_EQ(nullptr, mesh->OpenInterleavedQuads(loose, 2)) << "records stored otherwise";
    // Eight vertices, as two quads have, but three indices: the vertex count alone does not open a
    // mesh.
    EXPECT_EQ(nullptr, MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}, {3, 1, 0}}, {0, 1, 2})->OpenInterleavedQuads(Packed(nullptr, 0), 2))
        << "no quad list";

    // Static, so that the lambda below can count without a capture. It would keep its value if the
    // test ran again in the same process, hence the reset.
    static int s_BoundsHeard;
    s_BoundsHeard = 0;
    MeshIntermediateUser user;
    user.notify = [](MeshIntermediateUser&, int event) { s_BoundsHeard += event == 1 ? 1 : 0; };
    mesh->AddIntermediateUser(user);
    // Points into the mesh's own records. The writes below change vertex 7 alone, and the others
    // keep what the writer left, as the check on vertex 6 shows. RewroteInterleavedQuads must
    // follow, since it marks the vertices for upload and takes the new bounds.
    PackedVertex* records = static_cast<PackedVertex*>(mesh->OpenInterleavedQuads(Packed(nullptr, 0), 2));
    ASSERT_NE(nullptr, records);
    records[7].position = Vector3f(20, 2, 0);
    records[7].colour = ColorRGBA32(0, 0, 0, 0);
    // Centre and extent (10, 1, 0) cover x 0..20 and y 0..2, from vertex 0 at the origin to the
    // moved vertex 7.
    mesh->RewroteInterleavedQuads(AABB(Vector3f(10, 1, 0), Vector3f(10, 1, 0)));
    EXPECT_TRUE(mesh->IsVertexDataDirty());
    EXPECT_FALSE(mesh->IsIndexDataDirty()) << "the quad list stands";
    EXPECT_EQ(1, s_BoundsHeard);
    EXPECT_EQ(Vector3f(10, 1, 0), mesh->GetBounds().GetCenter());
    EXPECT_EQ(Vector3f(10, 1, 0), mesh->GetSubMesh(0).localAABB.GetCenter());
    Vector3f positions[8];
    mesh->GetVertices(positions);
    EXPECT_EQ(Vector3f(20, 2, 0), positions[7]);
    EXPECT_EQ(Vector3f(6, 0, 0), positions[6]);
    // A colour alone rewritten: the bounds stand and nobody is told of them.
    ASSERT_NE(nullptr, mesh->GetVBO(kVertexChannelBit | kColorChannelBit | kUVChannelBit));
    static_cast<PackedVertex*>(mesh->OpenInterleavedQuads(Packed(nullptr, 0), 2))[0].colour = ColorRGBA32(1, 2, 3, 4);
    // Handing back the mesh's own bounds says that nothing moved, so the count of notices stays at
    // 1 while the vertices are still marked for upload.
    mesh->RewroteInterleavedQuads(mesh->GetBounds());
    EXPECT_TRUE(mesh->IsVertexDataDirty());
    EXPECT_EQ(1, s_BoundsHeard);
    // The user is a local linked to the mesh, so it has to be unlinked before it goes out of
    // scope.
    user.Unlink();
}
} // namespace

// A whole geometry written by the caller into the mesh: the mesh keeps just the records and
// indices written (fewer than the room given), with the writer's bounds, also through records
// it stores otherwise; a writer's bad index leaves no geometry and is reported; a refused
// layout calls no writer and changes nothing.
TEST_F(MeshInterleaved, GeometryWrittenInPlaceKeepsWhatWasWritten)
{
    // lastIndex chooses between a good and a bad triangle: 2 names the last vertex written, 3 is
    // one past it.
    struct Writer
    {
        uint16_t lastIndex;
        int calls;
    };
    // Reports through its reference parameters how much of the room it used: three of four
    // vertices and three of six indices. The vertices (0, 0, 1), (1, 2, 1) and (2, 4, 1) give the
    // centre (1, 2, 1) and the extent (1, 2, 0).
    auto write = [](void* userData, void* out, uint16_t* indices, uint32_t& vertexCount, uint32_t& indexCount, AABB& bounds) {
        Writer& writer = *static_cast<Writer*>(userData);
        ++writer.calls;
        PackedVertex* records = static_cast<PackedVertex*>(out);
        for (int v = 0; v < 3; ++v)
            records[v] = PackedVertex{{float(v), float(v * 2), 1}, {255, 0, 0, 255}, {0, 1}};
        indices[0] = 0;
        indices[1] = 1;
        indices[2] = writer.lastIndex;
        vertexCount = 3;
        indexCount = 3;
        bounds = AABB(Vector3f(1, 2, 1), Vector3f(1, 2, 0));
    };
    Writer writer{2, 0};
    InterleavedVertices loose = Packed(nullptr, 0);
    loose.channelMask = kVertexChannelBit | kUVChannelBit;
    // Offsets and stride are alike in both layouts, so one writer serves both and need not know
    // which it fills. The channels expected come from the mask of the layout.
    for (const InterleavedVertices& layout : {Packed(nullptr, 0), loose})
    {
        Mesh* mesh = MakeMesh({{5, 5, 5}, {6, 6, 6}}, {0, 1, 0});
        ASSERT_TRUE(mesh->SetInterleavedGeometryInPlace(layout, 4, 6, write, &writer));
        EXPECT_EQ(layout.channelMask, mesh->GetAvailableChannels());
        ASSERT_EQ(3u, mesh->GetVertexCount());
        Vector3f positions[3];
        mesh->GetVertices(positions);
        EXPECT_EQ(Vector3f(2, 4, 1), positions[2]);
        std::vector<uint32_t> triangles;
        mesh->GetTriangles(triangles);
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), triangles);
        EXPECT_EQ(Vector3f(1, 2, 1), mesh->GetBounds().GetCenter());
        EXPECT_EQ(Vector3f(1, 2, 1), mesh->GetSubMesh(0).localAABB.GetCenter());
    }

    Mesh* mesh = MakeMesh({{5, 5, 5}, {6, 6, 6}}, {0, 1, 0});
    // Index 3 fits the room for four vertices but not the three written, so the check must go by
    // the count the writer reports.
    writer.lastIndex = 3;
    {
        ConsoleCapture console;
        EXPECT_FALSE(mesh->SetInterleavedGeometryInPlace(Packed(nullptr, 0), 4, 6, write, &writer));
        EXPECT_TRUE(console.Contains("Some indices are referencing out of bounds vertices.")) << console.Text();
        // The two old vertices are gone as well: a bad index can be found only after the writer
        // has run, unlike a bad layout, which is refused before it.
        EXPECT_EQ(0u, mesh->GetVertexCount());
        EXPECT_EQ(0u, mesh->GetTotalIndexCount());
    }
    Mesh* kept = MakeMesh({{5, 5, 5}, {6, 6, 6}}, {0, 1, 0});
    InterleavedVertices noPositions = Packed(nullptr, 0);
    noPositions.channelMask = kUVChannelBit;
    const int calls = writer.calls;
    ConsoleCapture console;
    EXPECT_FALSE(kept->SetInterleavedGeometryInPlace(noPositions, 4, 6, write, &writer));
    EXPECT_TRUE(console.Contains("no positions or no data.")) << console.Text();
    EXPECT_EQ(calls, writer.calls);
    EXPECT_EQ(2u, kept->GetVertexCount());
}
