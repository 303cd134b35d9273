/*
 * Exercises edits to a mesh through its setters and the script functions: the messages for refused
 * calls, how channels follow the vertex count, how index ranges move and what clearing keeps.
 * Tests edit a small mesh and read it back through the getters, or through the raw 16-bit indices
 * where the storage layout matters. The vertex array sets the size that every other channel must
 * match, so it is always set first.
 */
#include <functional>
#include "Runtime/Meshes/MeshScripting.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"

namespace
{
class MeshEditing : public MeshTest
{
protected:
    // The sub-mesh's indices as stored.
    static std::vector<uint16_t> Stored(const Mesh& mesh, int subMesh)
    {
        // A sub-mesh without stored indices may give null, which becomes an empty list. The result
        // is a copy, so later edits to the mesh do not disturb it.
        const uint16_t* indices = mesh.GetSubMeshIndices(subMesh);
        if (indices == nullptr)
            return {};
        return std::vector<uint16_t>(indices, indices + mesh.GetSubMesh(subMesh).indexCount);
    }
};

// Every message the editing interface reports, with the call that makes it.
TEST_F(MeshEditing, EveryMessageExactly)
{
    // Pairs a message with the call that should cause it. Some calls capture the arrays below by
    // reference, so they must run while this function is active.
    struct Case
    {
        const char* message;
        std::function<void(Mesh&)> call;
    };
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const Vector2f uvs[2] = {{0, 0}, {1, 1}};
    const uint32_t bad[] = {0, 1, 9};
    const uint32_t four[] = {0, 1, 2, 3};
    const int32_t strip[] = {0, 1, 2};
    const Case cases[] = {
        {"Mesh.vertices is too large. A mesh may not have more than 65000 vertices.",
         [](Mesh& m) {
             // This is the smallest refused count: one less, 65535, is accepted in
             // VertexCountLimitsAndBounds.
             std::vector<Vector3f> many(65536, Vector3f(0, 0, 0));
             m.SetVertices(many.data(), 65536);
         }},
        {"Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.",
         [&](Mesh& m) { m.SetVertices(positions, 3); }},
        {"Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [&](Mesh& m) { m.SetNormals(positions, 3); }},
        {"Mesh.tangents is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [](Mesh& m) {
             const Vector4f t[1] = {{0, 0, 0, 1}};
             m.SetTangents(t, 1);
         }},
        {"Mesh.colors is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [](Mesh& m) {
             const ColorRGBA32 c[1] = {{1, 2, 3, 4}};
             m.SetColors32(c, 1);
         }},
        {"Mesh.uv is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [&](Mesh& m) { m.SetUv(0, uvs, 2); }},
        {"Mesh.uv2 is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.",
         [&](Mesh& m) { m.SetUv(1, uvs, 2); }},
        {"failed setting triangles. triangles is NULL", [](Mesh& m) { m.SetIndices(nullptr, 3, 0, kPrimitiveTriangles); }},
        {"Failed setting triangles. Submesh index is out of bounds.", [&](Mesh& m) { m.SetIndices(four, 3, 5, kPrimitiveTriangles); }},
        {"Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
         [&](Mesh& m) { m.SetIndices(four, 4, 0, kPrimitiveTriangles); }},
        {"Failed setting triangles. Some indices are referencing out of bounds vertices.",
         [&](Mesh& m) { m.SetIndices(bad, 3, 0, kPrimitiveTriangles); }},
        {"Failed getting triangles. Submesh index is out of bounds.",
         [](Mesh& m) {
             std::vector<uint32_t> out;
             m.GetIndices(out, 7);
         }},
        {"Failed getting triangles. Submesh topology is lines or points.",
         [&](Mesh& m) {
             // The call itself succeeds, as four indices make two lines. It is reading them back
             // as triangles that is refused.
             m.SetIndices(four, 4, 0, kPrimitiveLines);
             std::vector<uint32_t> out;
             m.GetIndices(out, 0);
         }},
        {"subMeshCount can't be set to negative value", [](Mesh& m) { MeshScriptSetSubMeshCount(m, -1); }},
        {"Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 channel. UVs will be dropped.",
         [&](Mesh& m) {
             // Fills only the second uv set, the one case in which compression drops uvs and
             // reports it.
             const Vector2f four2[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
             m.SetUv(1, four2, 4);
             CompressedMesh compressed;
             compressed.Compress(m, 2);
         }},
        {"Not allowed to access vertices on mesh 'locked'", [](Mesh& m) { m.SetIsReadable(false), MeshScriptGetVertices(m); }},
        {"Not allowed to access normals on mesh 'locked'", [](Mesh& m) { m.SetIsReadable(false), MeshScriptGetNormals(m); }},
        {"Not allowed to access tangents on mesh 'locked'", [](Mesh& m) { m.SetIsReadable(false), MeshScriptGetTangents(m); }},
        {"Not allowed to access uv on mesh 'locked'", [](Mesh& m) { m.SetIsReadable(false), MeshScriptGetUv(m, 0); }},
        {"Not allowed to access uv2 on mesh 'locked'", [](Mesh& m) { m.SetIsReadable(false), MeshScriptGetUv(m, 1); }},
        {"Not allowed to access colors on mesh 'locked'", [](Mesh& m) { m.SetIsReadable(false), MeshScriptGetColors32(m); }},
        {"Not allowed to call RecalculateBounds() on mesh 'locked'", [](Mesh& m) { m.SetIsReadable(false), MeshScriptRecalculateBounds(m); }},
        {"Not allowed to call RecalculateNormals() on mesh 'locked'", [](Mesh& m) { m.SetIsReadable(false), MeshScriptRecalculateNormals(m); }},
        {"Not allowed to access triangles on mesh 'locked'", [](Mesh& m) { m.SetIsReadable(false), MeshScriptGetTriangles(m); }},
        {"Not allowed to call GetTriangles() on mesh 'locked'", [](Mesh& m) { m.SetIsReadable(false), MeshScriptGetSubMeshTriangles(m, 0); }},
        {"Not allowed to call SetTriangles() on mesh 'locked'",
         [&](Mesh& m) { m.SetIsReadable(false), MeshScriptSetSubMeshTriangles(m, strip, 3, 0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Each case changes the mesh, so each gets a new one. The triangle refers to vertex 3, the
        // last of four, which makes shrinking to three vertices an error, and the name appears in
        // the access messages.
        Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 3}, kPrimitiveTriangles, "locked");
        ConsoleCapture console;
        c.call(*mesh);
        EXPECT_TRUE(console.Contains(c.message)) << console.Text();
        // Exactly one message: a call must stop at its first error and not report a second one.
        EXPECT_EQ(1u, console.Chunks().size()) << console.Text();
    }
}

TEST_F(MeshEditing, ScriptCallsOnAnUnreadableMeshChangeNothing)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    mesh->SetIsReadable(false);
    ConsoleCapture console;
    const Vector3f moved[3] = {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
    MeshScriptSetVertices(*mesh, moved, 3);
    MeshScriptMarkDynamic(*mesh);
    // The getters refuse an unreadable mesh as well, so access is restored before checking that
    // neither the vertices nor the dynamic flag changed.
    mesh->SetIsReadable(true);
    EXPECT_EQ(Vector3f(0, 0, 0), MeshScriptGetVertices(*mesh)[0]);
    EXPECT_FALSE(mesh->IsDynamic());
}

TEST_F(MeshEditing, VertexCountLimitsAndBounds)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 2, 2}}, {0, 1, 2});
    std::vector<Vector3f> many(65535, Vector3f(0, 0, 0));
    Mesh* big = NewMesh();
    big->SetVertices(many.data(), 65535);
    EXPECT_EQ(65535u, big->GetVertexCount());

    // Fewer vertices than before, none referenced: accepted, bounds recomputed.
    const Vector3f three[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    // From four vertices to three. The triangle uses only 0 to 2, and the new points span 0 to 4
    // in x and y, so the centre is (2, 2, 0).
    mesh->SetVertices(three, 3);
    EXPECT_EQ(Vector3f(2, 2, 0), mesh->GetBounds().m_Center);
    // The same count keeps the bounds as they were.
    const Vector3f far[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    // Recomputed bounds would be centred on (9, 9, 9). After moving vertices without changing
    // their number, the caller has to ask for new bounds.
    mesh->SetVertices(far, 3);
    EXPECT_EQ(Vector3f(2, 2, 0), mesh->GetBounds().m_Center);
}

TEST_F(MeshEditing, GrowingFillsNewVerticesWithDefaults)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}}, {});
    const ColorRGBA32 colors[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const Vector2f uv[2] = {{0.5f, 0.5f}, {0.25f, 0.25f}};
    mesh->SetColors32(colors, 2);
    mesh->SetUv(0, uv, 2);
    mesh->SetUv(1, uv, 2);
    const Vector3f four[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    // Growing from two to four vertices keeps the existing entries. New ones get opaque white as
    // colour and zero in both uv sets.
    mesh->SetVertices(four, 4);
    std::vector<ColorRGBA32> c(4);
    std::vector<Vector2f> u(4), u2(4);
    mesh->ExtractColors32(c.data());
    mesh->GetUv(0, u.data());
    mesh->GetUv(1, u2.data());
    EXPECT_EQ(5, c[1].r);
    EXPECT_EQ(255, c[3].r);
    EXPECT_EQ(255, c[3].a);
    EXPECT_EQ(Vector2f(0, 0), u[3]);
    EXPECT_EQ(u[3], u2[3]);
    EXPECT_EQ(Vector2f(0.25f, 0.25f), u2[1]);
}

TEST_F(MeshEditing, ChannelSettersAddAndRemoveChannels)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    const Vector3f normals[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh->SetNormals(normals, 3);
    EXPECT_NE(0u, mesh->GetAvailableChannels() & kNormalChannelBit);
    ConsoleCapture console;
    // A wrong count is refused and the earlier normals stay, while null with a count of 0 is the
    // way to remove the channel.
    mesh->SetNormals(normals, 2);
    std::vector<Vector3f> kept(3);
    mesh->GetNormals(kept.data());
    EXPECT_EQ(Vector3f(0, 0, 1), kept[2]);
    mesh->SetNormals(nullptr, 0);
    EXPECT_EQ(0u, mesh->GetAvailableChannels() & kNormalChannelBit);

    const ColorRGBA floats[3] = {{1, 0.5f, 2, -1}, {0, 0, 0, 0}, {1, 1, 1, 1}};
    mesh->SetColors(floats, 3);
    std::vector<ColorRGBA32> packed(3);
    mesh->ExtractColors32(packed.data());
    EXPECT_EQ(255, packed[0].r);
    // Float colours are rounded, not cut: 0.5 * 255 = 127.5 becomes 128. Values outside 0 to 1 are
    // clamped, so 2 gives 255 and -1 gives 0.
    EXPECT_EQ(128, packed[0].g);
    EXPECT_EQ(255, packed[0].b); // clamped
    EXPECT_EQ(0, packed[0].a);

    mesh->SetStreamCompression(1);
    // The normals were removed above, so a channel that is still absent shows that the edit was
    // refused.
    mesh->SetNormals(normals, 3); // stream-compressed meshes refuse edits silently
    EXPECT_EQ(0u, mesh->GetAvailableChannels() & kNormalChannelBit);
}

TEST_F(MeshEditing, IndexBufferMovesBehindTheEditedSubMesh)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2});
    mesh->SetSubMeshCount(2, false);
    const uint32_t second[] = {3, 2, 1};
    ASSERT_TRUE(mesh->SetIndices(second, 3, 1, kPrimitiveTriangles));
    // Sub-meshes lie one after another in a single buffer, and firstByte counts bytes: three
    // 16-bit indices put the second at 6.
    EXPECT_EQ(6u, mesh->GetSubMesh(1).firstByte);
    const uint32_t six[] = {0, 1, 2, 2, 1, 3};
    // Doubling the first sub-mesh pushes the second from byte 6 to 12, and its contents must move
    // along unchanged.
    ASSERT_TRUE(mesh->SetIndices(six, 6, 0, kPrimitiveTriangles));
    EXPECT_EQ(12u, mesh->GetSubMesh(1).firstByte);
    EXPECT_EQ((std::vector<uint16_t>{3, 2, 1}), Stored(*mesh, 1));
    // Shrinking moves it back; null with count 0 empties without an error.
    ConsoleCapture console;
    ASSERT_TRUE(mesh->SetIndices(nullptr, 0, 0, kPrimitiveTriangles));
    EXPECT_TRUE(console.Text().empty());
    EXPECT_EQ(0u, mesh->GetSubMesh(1).firstByte);
    EXPECT_EQ((std::vector<uint16_t>{3, 2, 1}), Stored(*mesh, 1));
    // The size is in bytes: only the second sub-mesh's three indices are left.
    EXPECT_EQ(6u, mesh->GetIndexBuffer().size());

    // Quads take a count of 4; reserving makes room (zeros behind the old range) without writing.
    const uint32_t quad[] = {0, 1, 3, 2};
    EXPECT_TRUE(mesh->SetIndices(quad, 4, 0, kPrimitiveQuads));
    EXPECT_TRUE(mesh->SetSubMeshIndices(nullptr, 6, 1, kPrimitiveTriangles, kSubMeshIndices16Bit | kSubMeshOnlyReserve | kSubMeshSkipBounds));
    EXPECT_EQ((std::vector<uint16_t>{3, 2, 1, 0, 0, 0}), Stored(*mesh, 1));

    // Cutting and adding sub-meshes.
    mesh->SetSubMeshCount(4, true);
    // The quad takes 8 bytes and the reserved range 12, so new, empty sub-meshes start at the end,
    // byte 20.
    EXPECT_EQ(20u, mesh->GetSubMesh(2).firstByte);
    EXPECT_EQ(20u, mesh->GetSubMesh(3).firstByte);
    // Cutting removes the index data of the dropped sub-meshes too, leaving the quad's 8 bytes.
    mesh->SetSubMeshCount(1, true);
    EXPECT_EQ(8u, mesh->GetIndexBuffer().size());
}

TEST_F(MeshEditing, TrianglesOfEveryTopology)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {3, 0, 0}}, {0, 1, 2});
    mesh->SetSubMeshCount(3, false);
    const uint32_t quad[] = {3, 4, 5, 6};
    const uint32_t strip[] = {0, 1, 2, 3};
    mesh->SetIndices(quad, 4, 1, kPrimitiveQuads);
    mesh->SetIndices(strip, 4, 2, kPrimitiveTriangleStrip);
    std::vector<uint32_t> triangles;
    mesh->GetTriangles(triangles);
    // The sub-meshes follow each other in order. The quad splits into 3, 4, 5 and 3, 5, 6; the
    // strip gives 0, 1, 2 and then 2, 1, 3, with two indices swapped so that both triangles face
    // the same way.
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 3, 5, 6, 0, 1, 2, 2, 1, 3}), triangles);
}

TEST_F(MeshEditing, ClearKeepsOrDropsTheLayout)
{
    for (bool keep : {true, false})
    {
        Mesh* mesh = MakeMesh({{0, 0, 0}, {2, 2, 2}, {0, 1, 0}}, {0, 1, 2});
        const Vector3f normals[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        mesh->SetNormals(normals, 3);
        mesh->GetBindPosesForWrite().push_back(Matrix4x4f::identity);
        // Copied by value before clearing, so the later comparison is with the old bounds.
        const AABB bounds = mesh->GetBounds();
        mesh->Clear(keep);
        EXPECT_EQ(0u, mesh->GetVertexCount());
        // With keep set the channel layout outlives the vertices. The bounds, the bind poses and
        // one empty sub-mesh remain either way.
        EXPECT_EQ(keep ? uint32_t(kVertexChannelBit | kNormalChannelBit) : 0u, mesh->GetAvailableChannels());
        EXPECT_EQ(1, mesh->GetSubMeshCount());
        EXPECT_EQ(0u, mesh->GetTotalIndexCount());
        EXPECT_EQ(1u, mesh->GetBindPoses().size());
        EXPECT_TRUE(mesh->GetBounds() == bounds);
        EXPECT_TRUE(mesh->IsIndexDataDirty());
    }
}

TEST_F(MeshEditing, RecalculateNormalsOfAFlatQuad)
{
    // Vertices 0 and 2 belong to both triangles, which face the same way, so their normals are
    // exactly +z. Vertex 4 is in no triangle and must give zero, not the result of normalizing a
    // zero vector.
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 1, 2, 0, 2, 3});
    mesh->RecalculateNormals();
    std::vector<Vector3f> normals(5);
    mesh->GetNormals(normals.data());
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(Vector3f(0, 0, 1), normals[v]) << v;
    EXPECT_EQ(Vector3f(0, 0, 0), normals[4]);
}

TEST_F(MeshEditing, ScriptStripsRoundTrip)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {});
    const int32_t strip[] = {0, 1, 2, 3};
    MeshScriptSetTriangleStrip(*mesh, strip, 4, 0);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 1, 3}), MeshScriptGetTriangles(*mesh));
    // The strip comes back reversed but describes the same surface: 3, 2, 1 is 2, 1, 3 rotated,
    // and 1, 2, 0 is 0, 1, 2 rotated, so both triangles keep their facing.
    EXPECT_EQ((std::vector<int32_t>{3, 2, 1, 0}), MeshScriptGetTriangleStrip(*mesh, 0));
    // Null with a count of 0 empties the triangles, and a mesh without triangles gives an empty
    // strip.
    MeshScriptSetTriangles(*mesh, nullptr, 0);
    EXPECT_TRUE(MeshScriptGetTriangleStrip(*mesh, 0).empty());
}
} // namespace
