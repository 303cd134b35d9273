/*
 * Checks when a mesh creates, refills and deletes its device buffer by comparing the recorded
 * device calls as text. Each test builds a mesh, makes an edit and calls GetVBO, then reads the
 * log, whose lines name the channels, counts and byte sizes sent. ClearCalls between steps
 * separates the uploads of one request from those before it, so moving it changes what the
 * expected lists must hold.
 */
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"

namespace
{
class MeshBuffers : public MeshTest
{
protected:
    // Matches only at position 0, so "Update" covers both vertex and index uploads while draws and
    // storage-mode calls are dropped. The device's order is kept, which lets tests compare whole
    // sequences.
    std::vector<std::string> Uploads() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : device.Calls())
            if (line.rfind("Update", 0) == 0 || line.rfind("CreateVBO", 0) == 0 || line.rfind("DeleteVBO", 0) == 0)
                lines.push_back(line);
        return lines;
    }
};

TEST_F(MeshBuffers, NoIndicesNoBufferThenBothPartsOnceIndicesExist)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {});
    device.ClearCalls();
    // Vertices alone are not enough: with an empty index list the request returns null and no
    // buffer is created.
    EXPECT_EQ(nullptr, mesh->GetVBO(kVertexChannelBit));
    EXPECT_EQ(0, device.CountCalls("CreateVBO"));
    const uint32_t indices[] = {0, 1, 2};
    mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
    ASSERT_NE(nullptr, mesh->GetVBO(kVertexChannelBit));
    // Three vertices with one 12-byte position each make 36 bytes, and the position channel alone
    // gives mask 0x1.
    EXPECT_EQ((std::vector<std::string>{"CreateVBO()", "UpdateVertexData(channels=0x1, vertices=3, bytes=36)",
                                        "UpdateIndexData(indices=3, topologies=0x1)"}),
              Uploads());
    device.ClearCalls();
    mesh->GetVBO(0); // mask 0 asks for positions: nothing new
    EXPECT_TRUE(Uploads().empty());
}

TEST_F(MeshBuffers, ColourRequestAddsWhiteColoursThatStayUploaded)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    mesh->GetVBO(kVertexChannelBit);
    device.ClearCalls();
    mesh->GetVBO(kVertexChannelBit | kColorChannelBit);
    // The mask is position 0x1 plus colour 0x4. Each vertex grows from 12 to 16 bytes, so three
    // take 48. The indices are not sent again.
    EXPECT_EQ((std::vector<std::string>{"UpdateVertexData(channels=0x5, vertices=3, bytes=48)"}), Uploads());
    EXPECT_NE(0u, mesh->GetAvailableChannels() & kColorChannelBit);
    EXPECT_NE(0u, mesh->GetUploadedChannels() & kColorChannelBit);
    std::vector<ColorRGBA32> colors(3);
    // Four bytes can only add up to 255 * 4 when each is 255, so one sum per vertex proves opaque
    // white.
    mesh->ExtractColors32(colors.data());
    for (const ColorRGBA32& c : colors)
        EXPECT_EQ(255 * 4, c.r + c.g + c.b + c.a);
    device.ClearCalls();
    // Asking for fewer channels than were uploaded neither drops the colours nor sends the
    // vertices again.
    mesh->GetVBO(kVertexChannelBit);
    EXPECT_TRUE(Uploads().empty());
}

TEST_F(MeshBuffers, UvTwoIsDescribedAtUvsOffset)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    const Vector2f uv[] = {{0, 0}, {1, 0}, {0, 1}};
    mesh->SetUv(0, uv, 3);
    // Only the first uv set exists, yet the second is requested. The description sent to the
    // device points both texture coordinates at the same stream and offset, so no bytes are
    // duplicated.
    RecordingVBO* vbo = static_cast<RecordingVBO*>(mesh->GetVBO(kVertexChannelBit | kUV2ChannelBit));
    ASSERT_NE(nullptr, vbo);
    const VertexBufferData& sent = vbo->lastVertexData;
    EXPECT_EQ(sent.channels[kShaderChannelTexCoord0].offset, sent.channels[kShaderChannelTexCoord1].offset);
    EXPECT_EQ(sent.channels[kShaderChannelTexCoord0].stream, sent.channels[kShaderChannelTexCoord1].stream);
    EXPECT_NE(0u, sent.streams[0].channelMask & kUV2ChannelBit);
    EXPECT_FALSE(mesh->GetVertexData().HasChannel(kShaderChannelTexCoord1)); // the mesh's own records stay
}

TEST_F(MeshBuffers, EachEditResendsOnlyItsPart)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2});
    mesh->GetVBO(kVertexChannelBit);
    device.ClearCalls();
    const uint32_t indices[] = {1, 3, 2};
    // Same count, new values: the vertices were sent by the first request and are untouched, so
    // only the index part goes out.
    mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
    mesh->GetVBO(kVertexChannelBit);
    EXPECT_EQ((std::vector<std::string>{"UpdateIndexData(indices=3, topologies=0x1)"}), Uploads());
    device.ClearCalls();
    const Vector3f normals[] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh->SetNormals(normals, 4);
    mesh->GetVBO(kVertexChannelBit);
    // Mask 0x3 is position plus normal, 24 bytes a vertex, so four vertices make 96.
    EXPECT_EQ((std::vector<std::string>{"UpdateVertexData(channels=0x3, vertices=4, bytes=96)"}), Uploads());
}

TEST_F(MeshBuffers, TopologyBitsOfTrianglesAndQuads)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2});
    mesh->SetSubMeshCount(2, false);
    const uint32_t quad[] = {0, 1, 3, 2};
    mesh->SetIndices(quad, 4, 1, kPrimitiveQuads);
    IndexBufferData data;
    mesh->GetIndexBufferData(data);
    // One bit per topology in use: triangles are topology 0 and give 1, quads give 4, together 5.
    // The count spans both sub-meshes, 3 + 4 = 7.
    EXPECT_EQ(5u, data.topologyBits);
    EXPECT_EQ(7, data.count);
}

TEST_F(MeshBuffers, ClearDeletesTheBufferAndARecreatedBufferGetsEverything)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    ASSERT_NE(nullptr, mesh->GetVBO(kVertexChannelBit));
    device.ClearCalls();
    mesh->SetIndices(nullptr, 0, 0, kPrimitiveTriangles); // empty triangles
    EXPECT_EQ(nullptr, mesh->GetVBO(kVertexChannelBit));  // the draw finds no indices
    const uint32_t indices[] = {0, 1, 2};
    mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles);
    ASSERT_NE(nullptr, mesh->GetVBO(kVertexChannelBit));
    // The vertices were not edited, but the new buffer starts without contents, so both parts must
    // be sent again.
    EXPECT_EQ((std::vector<std::string>{"DeleteVBO()", "CreateVBO()", "UpdateVertexData(channels=0x1, vertices=3, bytes=36)",
                                        "UpdateIndexData(indices=3, topologies=0x1)"}),
              Uploads());

    device.ClearCalls();
    // Clearing leaves neither vertices nor indices, so the buffer made above is deleted once and
    // the next request returns null.
    mesh->Clear(true);
    EXPECT_EQ(nullptr, mesh->GetVBO(kVertexChannelBit));
    EXPECT_EQ(1, device.CountCalls("DeleteVBO"));
}

TEST_F(MeshBuffers, SubMeshCountZeroAloneKeepsTheBuffer)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    VBO* vbo = mesh->GetVBO(kVertexChannelBit);
    // Unlike setting an empty index list, dropping the sub-mesh count to zero leaves the existing
    // buffer in place, and the same pointer comes back.
    mesh->SetSubMeshCount(0, false);
    EXPECT_EQ(vbo, mesh->GetVBO(kVertexChannelBit));
}

TEST_F(MeshBuffers, DynamicMeshesUseDynamicStorageAndRefillLostVertices)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    // Marked before the first request, so that the buffer is set up with dynamic storage for both
    // vertices and indices.
    mesh->MarkDynamic();
    device.ClearCalls();
    RecordingVBO* vbo = static_cast<RecordingVBO*>(mesh->GetVBO(kVertexChannelBit));
    ASSERT_NE(nullptr, vbo);
    EXPECT_EQ((std::vector<std::string>{"SetVertexStreamMode(stream=0, mode=2)"}), device.CallsNamed("SetVertexStreamMode"));
    EXPECT_EQ((std::vector<std::string>{"SetIndicesDynamic(1)"}), device.CallsNamed("SetIndicesDynamic"));
    device.ClearCalls();
    // Simulates the device losing the vertex contents. Nothing in the mesh was edited, yet the
    // next request must refill the vertices and leave the indices alone.
    vbo->vertexBufferLost = true;
    mesh->GetVBO(kVertexChannelBit);
    EXPECT_EQ(1, device.CountCalls("UpdateVertexData"));
    EXPECT_EQ(0, device.CountCalls("UpdateIndexData"));
}

TEST_F(MeshBuffers, DrawMeshSubsetDrawsFromTheMeshsBuffer)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {1, 3, 2});
    ChannelAssigns channels;
    DrawMeshSubset(channels, mesh, 0);
    // The indices 1, 3, 2 use vertices 1 to 3, so the draw starts at vertex 1 and covers 3 - 1 + 1
    // = 3 vertices, skipping the unused vertex 0.
    EXPECT_EQ((std::vector<std::string>{"DrawVBO(firstByte=0, indices=3, topology=0, firstVertex=1, vertices=3)"}), device.CallsNamed("DrawVBO"));
}

TEST_F(MeshBuffers, CopyToVBOLeavesTheMeshsOwnStateAlone)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    VBO* other = device.CreateVBO();
    // The copy goes to the caller's buffer, which the caller also deletes. The mesh does not adopt
    // it and its vertices stay marked as not uploaded, so its own later request still sends them.
    EXPECT_TRUE(mesh->CopyToVBO(kVertexChannelBit, *other));
    EXPECT_EQ(nullptr, mesh->GetDeviceBuffer());
    EXPECT_TRUE(mesh->IsVertexDataDirty());
    device.DeleteVBO(other);
    Mesh* empty = NewMesh();
    VBO* another = device.CreateVBO();
    // A mesh without any data has nothing to copy and reports it through the return value.
    EXPECT_FALSE(empty->CopyToVBO(kVertexChannelBit, *another));
    device.DeleteVBO(another);
}
} // namespace
