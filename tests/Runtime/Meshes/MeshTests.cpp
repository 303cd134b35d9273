/*
 * Exercises a Mesh in memory: bounds, sub-meshes, primitive counts, skinning data, instancing,
 * upload and transformed copies. Tests build small meshes through the fixture's helpers, change
 * them with the setters and compare the derived values with results worked out by hand. Those
 * values follow the edits at different times: some are refreshed by the setters, others need
 * RecalculateBounds, and device buffers and runtime indices appear only once AwakeAfterLoad has
 * run. The fixture's recording device shows which device calls a mesh made.
 */
#include "tests/Runtime/Meshes/MeshTestSupport.h"

namespace
{
class MeshCore : public MeshTest
{
};

TEST_F(MeshCore, NewMeshHasOneEmptySubMeshAndIsDirty)
{
    Mesh* mesh = NewMesh();
    ASSERT_EQ(1, mesh->GetSubMeshCount());
    EXPECT_EQ(0u, mesh->GetSubMesh(0).indexCount);
    EXPECT_TRUE(mesh->GetIsReadable());
    EXPECT_TRUE(mesh->IsVertexDataDirty());
    EXPECT_TRUE(mesh->IsIndexDataDirty());
    EXPECT_TRUE(mesh->GetBounds() == AABB::zero);
    // With no vertices to enclose, the result must be the zero box and not an inverted minimum and
    // maximum.
    mesh->RecalculateBounds();
    EXPECT_TRUE(mesh->GetBounds() == AABB::zero);
    EXPECT_TRUE(mesh->GetSubMesh(0).localAABB == AABB::zero);
}

TEST_F(MeshCore, BoundsWidenByBlendShapeOffsets)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {2, 4, 6}}, {});
    EXPECT_EQ(Vector3f(1, 2, 3), mesh->GetBounds().m_Center);
    EXPECT_EQ(Vector3f(1, 2, 3), mesh->GetBounds().m_Extent);
    BlendShapeVertex shape = {};
    shape.vertex = Vector3f(1, 0, 0);
    shape.index = 1;
    mesh->GetBlendShapesForWrite().vertices.push_back(shape);
    // Editing the blend shapes directly does not refresh the bounds, so this call is needed.
    // Vertex 1 at x = 2 can move by 1 to x = 3, so x spans 0 to 3: centre and extent 1.5.
    mesh->RecalculateBounds();
    EXPECT_EQ(Vector3f(1.5f, 2, 3), mesh->GetBounds().m_Center);
    EXPECT_EQ(Vector3f(1.5f, 2, 3), mesh->GetBounds().m_Extent);
}

TEST_F(MeshCore, SubMeshVertexRangeAndBounds)
{
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> positions(10, Vector3f(0, 0, 0));
    positions[5] = Vector3f(-1, 0, 0);
    positions[9] = Vector3f(3, 2, 0);
    mesh->SetVertices(positions.data(), 10);
    const uint32_t indices[] = {5, 9, 7};
    ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles));
    // The range runs from the lowest index to the highest, 5 to 9, and so counts 9 - 5 + 1 = 5
    // vertices, including 6 and 8, which no index uses.
    EXPECT_EQ(5u, mesh->GetSubMesh(0).firstVertex);
    EXPECT_EQ(5u, mesh->GetSubMesh(0).vertexCount);
    // The used corners are (-1,0,0) and (3,2,0), with vertex 7 at the origin between them: centre
    // (1,1,0), extent (2,1,0).
    EXPECT_EQ(Vector3f(1, 1, 0), mesh->GetSubMesh(0).localAABB.m_Center);
    EXPECT_EQ(Vector3f(2, 1, 0), mesh->GetSubMesh(0).localAABB.m_Extent);
}

TEST_F(MeshCore, CountPrimitivesOverEveryTopology)
{
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> positions(8, Vector3f(0, 0, 0));
    mesh->SetVertices(positions.data(), 8);
    // The sub-meshes have to exist before SetIndices can fill slots 1 to 5.
    mesh->SetSubMeshCount(6, false);
    const uint32_t six[] = {0, 1, 2, 3, 4, 5};
    const uint32_t eight[] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(mesh->SetIndices(six, 6, 0, kPrimitiveTriangles));
    ASSERT_TRUE(mesh->SetIndices(six, 6, 1, kPrimitiveTriangleStrip));
    ASSERT_TRUE(mesh->SetIndices(eight, 8, 2, kPrimitiveQuads));
    ASSERT_TRUE(mesh->SetIndices(six, 6, 3, kPrimitiveLines));
    ASSERT_TRUE(mesh->SetIndices(six, 6, 4, kPrimitiveLineStrip));
    ASSERT_TRUE(mesh->SetIndices(six, 6, 5, kPrimitivePoints));
    EXPECT_EQ(2 + 4 + 4 + 3 + 5 + 6, mesh->CountPrimitives());

    // Strips too short for one primitive count none (not a negative number).
    mesh->SetSubMeshCount(2, false);
    ASSERT_TRUE(mesh->SetIndices(six, 1, 0, kPrimitiveTriangleStrip));
    ASSERT_TRUE(mesh->SetIndices(six, 0, 1, kPrimitiveLineStrip));
    EXPECT_EQ(0, mesh->CountPrimitives());
}

TEST_F(MeshCore, BoneInfluenceCaches)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}}, {});
    DynamicArray<BoneInfluence>& skin = mesh->GetSkinForWrite();
    skin.resize(2);
    skin[0] = BoneInfluence{{0.3f, 0.1f, 0.6f, 0.0f}, {2, 5, 1, 9}};
    // Both leading weights zero: the first bone takes the whole vertex.
    skin[1] = BoneInfluence{{0.0f, 0.0f, 1.0f, 0.0f}, {4, 3, 1, 0}};
    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(mesh->GetBoneInfluences(2));
    ASSERT_NE(nullptr, two);
    // The two leading weights are rescaled to add up to 1: 0.3 / (0.3 + 0.1) = 0.75. The larger
    // third weight, 0.6, is left out, as influences are taken by position and not by size.
    EXPECT_FLOAT_EQ(0.75f, two[0].weight[0]);
    EXPECT_FLOAT_EQ(0.25f, two[0].weight[1]);
    EXPECT_EQ(2, two[0].boneIndex[0]);
    EXPECT_EQ(1.0f, two[1].weight[0]);
    EXPECT_EQ(0.0f, two[1].weight[1]);
    const int32_t* one = static_cast<const int32_t*>(mesh->GetBoneInfluences(1));
    EXPECT_EQ(4, one[1]);
    // Four influences are the stored form, so the skin array itself is returned without
    // conversion. Three is not an offered count and gives null.
    EXPECT_EQ(skin.data(), mesh->GetBoneInfluences(4));
    EXPECT_EQ(nullptr, mesh->GetBoneInfluences(3));
    EXPECT_EQ(9, mesh->GetHighestBoneIndex()); // zero-weight influences count
}

TEST_F(MeshCore, PerBoneBoundsFollowPositionEditsOnly)
{
    Mesh* mesh = MakeMesh({{1, 0, 0}, {3, 0, 0}}, {});
    Matrix4x4f shift = Matrix4x4f::identity;
    shift.Get(1, 3) = 10.0f; // bind pose moves y by 10
    mesh->GetBindPosesForWrite().push_back(shift);
    mesh->GetSkinForWrite().resize(2);
    mesh->GetSkinForWrite()[0] = BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}};
    mesh->GetSkinForWrite()[1] = BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, 0}};
    const DynamicArray<MinMaxAABB>& bounds = mesh->GetPerBoneBounds();
    ASSERT_EQ(1u, bounds.size());
    // Both vertices hang fully on bone 0, so its box encloses their positions after the bind pose:
    // (1,0,0) becomes (1,10,0) and (3,0,0) becomes (3,10,0).
    EXPECT_EQ(Vector3f(1, 10, 0), bounds[0].m_Min);
    EXPECT_EQ(Vector3f(3, 10, 0), bounds[0].m_Max);

    const Vector3f normals[] = {{0, 1, 0}, {0, 1, 0}};
    mesh->SetNormals(normals, 2);
    EXPECT_EQ(1u, mesh->GetPerBoneBounds().size()); // still cached
    const Vector3f moved[] = {{0, 0, 0}, {5, 0, 0}};
    mesh->SetVertices(moved, 2);
    // New positions must invalidate the cached boxes: x = 5 now sets the maximum, still with y
    // moved by 10.
    EXPECT_EQ(Vector3f(5, 10, 0), mesh->GetPerBoneBounds()[0].m_Max);
}

TEST_F(MeshCore, InstantiateForOwnerCopiesOncePerOwner)
{
    Mesh* owner = NewMesh("Owner");
    Mesh* shared = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, kPrimitiveTriangles, "Rock");
    Mesh* copy = Adopt(Mesh::InstantiateForOwner(shared, owner));
    ASSERT_NE(shared, copy);
    EXPECT_STREQ("Rock Instance", copy->GetName());
    EXPECT_EQ(owner->GetInstanceID(), copy->GetInstanceOwnerID());
    EXPECT_EQ(3u, copy->GetVertexCount());
    // A mesh that already belongs to the owner comes back as it is; otherwise repeated calls would
    // pile up copies.
    EXPECT_EQ(copy, Mesh::InstantiateForOwner(copy, owner));

    // With no source the owner gets an empty mesh that takes the owner's name, without the
    // "Instance" suffix.
    Mesh* fresh = Adopt(Mesh::InstantiateForOwner(nullptr, owner));
    EXPECT_STREQ("Owner", fresh->GetName());
    EXPECT_EQ(0u, fresh->GetVertexCount());
}

TEST_F(MeshCore, NonReadableMeshDropsItsCpuCopiesAfterUpload)
{
    struct Case
    {
        bool bufferKeepsIndices;
        bool keepVertices;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{false, true}})
    {
        SCOPED_TRACE(testing::Message() << "keeps indices " << c.bufferKeepsIndices << ", keep vertices " << c.keepVertices);
        Mesh* source = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
        source->SetIsReadable(false);
        source->SetKeepVertices(c.keepVertices);
        // The flags travel in the serialized bytes, so the mesh under test gets them by loading,
        // as it would from disk.
        const std::vector<uint8_t> bytes = WriteBytes(*source);
        Mesh* mesh = NewMesh();
        ReadBytes(*mesh, bytes);
        // Must be set before AwakeAfterLoad, which creates the buffer that takes on this setting.
        device.newVBOsUseCPUIndices = c.bufferKeepsIndices;
        device.ClearCalls();
        mesh->AwakeAfterLoad(kDidLoadFromDisk);
        RecordingVBO* vbo = static_cast<RecordingVBO*>(mesh->GetDeviceBuffer());
        ASSERT_NE(nullptr, vbo);
        EXPECT_EQ(3u, mesh->GetVertexCount());
        // The vertex count stays 3 in each case; what goes is the data behind it, and the source
        // copy is released only when the vertices are not kept.
        EXPECT_EQ(c.keepVertices, mesh->GetVertexData().GetDataPtr() != nullptr);
        EXPECT_EQ(c.keepVertices ? 0 : 1, device.CountCalls("ReleaseSourceCopy"));
        // Whether the indices survive depends on the buffer alone: in the case that keeps vertices
        // they are still dropped.
        EXPECT_EQ(c.bufferKeepsIndices ? 3u : 0u, mesh->GetTotalIndexCount());
        // The dropped data left white colours in the buffer, and the buffer still draws.
        if (!c.keepVertices)
        {
            EXPECT_NE(0u, mesh->GetUploadedChannels() & kColorChannelBit);
        }
        // The mesh has no normals and may no longer have vertex data to rebuild from, so asking
        // for them must return the existing buffer.
        EXPECT_EQ(vbo, mesh->GetVBO(kVertexChannelBit | kNormalChannelBit));
        EXPECT_NE(0u, mesh->GetRuntimeMeshIndex());
    }
}

TEST_F(MeshCore, RuntimeIndicesAreReusedLastReleasedFirst)
{
    Mesh* a = NewMesh();
    Mesh* b = NewMesh();
    a->AwakeAfterLoad(kDefaultAwake);
    b->AwakeAfterLoad(kDefaultAwake);
    // The index is read before the release, which resets it to 0, the value for a mesh without
    // one.
    const uint32_t released = a->GetRuntimeMeshIndex();
    EXPECT_NE(released, b->GetRuntimeMeshIndex());
    a->ReleaseMainThreadResources();
    EXPECT_EQ(0u, a->GetRuntimeMeshIndex());
    Mesh* c = NewMesh();
    c->AwakeAfterLoad(kDefaultAwake);
    EXPECT_EQ(released, c->GetRuntimeMeshIndex());
}

TEST_F(MeshCore, CopyWithTransformMovesPositionsAndRenormalisesNormals)
{
    Mesh* source = MakeMesh({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2});
    const Vector3f normals[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    source->SetNormals(normals, 3);
    Matrix4x4f transform = Matrix4x4f::identity;
    transform.Get(0, 0) = 2.0f; // scale x by 2
    transform.Get(2, 3) = 5.0f; // move z by 5
    Mesh* copy = NewMesh();
    copy->CopyWithTransform(*source, transform);
    std::vector<Vector3f> p(3), n(3);
    copy->GetVertices(p.data());
    copy->GetNormals(n.data());
    EXPECT_EQ(Vector3f(2, 0, 5), p[0]);
    EXPECT_EQ(Vector3f(0, 1, 5), p[1]);
    // Scaling x by 2 would change the length of this normal, so it is brought back to 1, and the
    // translation must not touch it.
    EXPECT_EQ(Vector3f(1, 0, 0), n[0]);
    // A zero normal has no length to divide by and must stay zero instead of turning into NaN.
    EXPECT_EQ(Vector3f(0, 0, 0), n[2]);
    EXPECT_EQ(3u, copy->GetTotalIndexCount());
    // The bounds are taken over from the source and not recomputed: they still span 0 to 1 on each
    // axis, although the copied positions reach x = 2 and z = 6.
    EXPECT_TRUE(copy->GetBounds() == source->GetBounds());
}
} // namespace
