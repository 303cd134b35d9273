/*
 * Checks how a Mesh is written to its binary form and read back, including how malformed data is
 * refused. MeshBytes holds a small triangle as plain fields and its Build method lays them out in
 * the reader's order, so a test can compare that array with what a mesh writes, or change a field
 * and feed the result to ReadBytes. Loading has two steps: ReadBytes fills the mesh, then
 * AwakeAfterLoad settles the stream layout and the device buffer, so tests that look at those
 * results call both. Meshes belong to the fixture, which deletes them after the test.
 */
#include <algorithm>
#include <array>
#include <string>
#include <functional>
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tools/lib/SerializedFileWriter.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"

namespace
{
// A Mesh's serialized form written field by field, so that tests can state the exact bytes
// and damage any one field.
struct PackedRecord
{
    // Counts packed values, not bytes: each value takes bitSize bits of data, so 9 items of 8 bits
    // need 9 bytes.
    uint32_t items = 0;
    // The range and start reach the stream for the first five records only; Build leaves them out
    // for the integer records.
    float range = 0.0f;
    float start = 0.0f;
    std::vector<uint8_t> data;
    uint8_t bitSize = 0;
};

// The defaults describe a valid triangle whose fields agree with one another: 3 indices, 3
// vertices and 36 vertex bytes. A test that changes one field must adapt the related ones too,
// unless the mismatch is what it is after.
struct MeshBytes
{
    std::string name = "broken";
    // Start, index count, topology, first vertex and vertex count, then six words for the local
    // bounds, left at zero.
    std::vector<std::array<uint32_t, 11>> subMeshes = {{0, 3, 0, 0, 3, 0, 0, 0, 0, 0, 0}};
    // Nine words of offsets and, last, the index of the vertex they apply to.
    std::vector<std::array<uint32_t, 10>> shapeVertices;
    std::vector<std::array<uint32_t, 2>> shapes; // firstVertex, vertexCount
    std::vector<std::pair<std::string, std::array<int32_t, 3>>> channels; // name, hash, frameIndex, frameCount
    std::vector<float> fullWeights;
    std::vector<std::array<float, 16>> bindPoses;
    uint8_t compression = 0;
    uint8_t streamCompression = 0;
    uint8_t readable = 1;
    std::vector<uint16_t> indices = {0, 1, 2};
    // Four weights as raw float bits, then four bone indices, so bone slot k of an entry is
    // element 4 + k.
    std::vector<std::array<uint32_t, 8>> skin;
    uint32_t currentChannels = 1;
    uint32_t vertexCount = 3;
    // Stream, offset, format and component count: the first record is three floats at the start of
    // stream 0. The zero records are absent channels, which still take their place in the array.
    std::vector<std::array<uint8_t, 4>> channelRecords = {{0, 0, 0, 3}, {}, {}, {}, {}, {}};
    // mask, offset, stride, dividerOp (frequency 0)
    std::vector<std::array<uint32_t, 4>> streamRecords = {{1, 0, 12, 0}, {}, {}, {}};
    // 3 vertices x 12 bytes of stride = 36.
    std::vector<uint8_t> vertexBytes = std::vector<uint8_t>(36, 0);
    PackedRecord packed[11];
    // Centre, then extent, of the box around (0,0,0), (1,0,0) and (0,1,0).
    float bounds[6] = {0.5f, 0.5f, 0, 0.5f, 0.5f, 0};
    int32_t usage = 0;

    // Appends the fields in serialized order, with a count before each array and padding measured
    // from the start of the returned bytes. Nothing is checked for consistency, so contradictory
    // fields go out as they stand, which the damage cases depend on.
    std::vector<uint8_t> Build() const
    {
        ByteBuilder b;
        b.U32(uint32_t(name.size()));
        for (char c : name)
            b.U8(uint8_t(c));
        // The name "tri" takes 4 + 3 bytes and gets one byte of padding; without it the sub-mesh
        // count would be read from the wrong offset.
        b.Align();
        b.U32(uint32_t(subMeshes.size()));
        for (const auto& s : subMeshes)
            for (uint32_t v : s)
                b.U32(v);
        b.U32(uint32_t(shapeVertices.size()));
        for (const auto& v : shapeVertices)
            for (uint32_t x : v)
                b.U32(x);
        b.U32(uint32_t(shapes.size()));
        for (const auto& s : shapes)
        {
            b.U32(s[0]);
            b.U32(s[1]);
            // Two one-byte flags, kept false here, and two bytes of padding bring a shape to 12
            // bytes.
            b.U8(0);
            b.U8(0);
            b.Align();
        }
        b.U32(uint32_t(channels.size()));
        for (const auto& c : channels)
        {
            b.U32(uint32_t(c.first.size()));
            for (char ch : c.first)
                b.U8(uint8_t(ch));
            b.Align();
            for (int32_t v : c.second)
                b.U32(uint32_t(v));
        }
        b.U32(uint32_t(fullWeights.size()));
        for (float w : fullWeights)
            b.F32(w);
        b.U32(uint32_t(bindPoses.size()));
        for (const auto& m : bindPoses)
            for (float f : m)
                b.F32(f);
        b.U32(0); // bone name hashes
        b.U32(0); // root bone hash
        b.U8(compression);
        b.U8(streamCompression);
        b.U8(readable);
        // With these two zero bytes the one-byte fields come to five, so Align adds three more.
        b.U8(0);
        b.U8(0);
        b.Align();
        // The length of the index buffer is stored in bytes, not indices: three 16-bit indices
        // give 6.
        b.U32(uint32_t(indices.size() * 2));
        for (uint16_t i : indices)
        {
            b.U8(uint8_t(i));
            b.U8(uint8_t(i >> 8));
        }
        b.Align();
        b.U32(uint32_t(skin.size()));
        for (const auto& s : skin)
            for (uint32_t v : s)
                b.U32(v);
        b.U32(currentChannels);
        b.U32(vertexCount);
        b.U32(uint32_t(channelRecords.size()));
        for (const auto& c : channelRecords)
            for (uint8_t v : c)
                b.U8(v);
        b.U32(uint32_t(streamRecords.size()));
        for (const auto& s : streamRecords)
        {
            b.U32(s[0]);
            b.U32(s[1]);
            // Stride and divider shrink to one byte each, so a stream record is 12 bytes: two
            // words and four single bytes. A stride above 255 would lose its high bits here.
            b.U8(uint8_t(s[2]));
            b.U8(uint8_t(s[3]));
            b.U8(0);
            b.U8(0);
        }
        b.U32(uint32_t(vertexBytes.size()));
        b.bytes.insert(b.bytes.end(), vertexBytes.begin(), vertexBytes.end());
        b.Align();
        // Adds nothing, because the call before it already left a multiple of four.
        b.Align();
        for (int i = 0; i < 11; ++i)
        {
            const PackedRecord& p = packed[i];
            b.U32(p.items);
            // Only records 0 to 4 hold quantised floats and need a range and start to be unpacked;
            // writing them for the others would shift everything after.
            if (i < 5)
            {
                b.F32(p.range);
                b.F32(p.start);
            }
            b.U32(uint32_t(p.data.size()));
            b.bytes.insert(b.bytes.end(), p.data.begin(), p.data.end());
            b.Align();
            // The bit size follows the padded data as a single byte and is padded in turn, so that
            // the next record starts on a word boundary.
            b.U8(p.bitSize);
            b.Align();
        }
        for (float f : bounds)
            b.F32(f);
        b.U32(uint32_t(usage));
        return b.bytes;
    }
};

std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    ByteBuilder b;
    for (float f : values)
        b.F32(f);
    return b.bytes;
}

// Finds the pattern at any offset, so a needle must be distinctive enough not to turn up elsewhere
// in the mesh by chance.
bool ContainsBytes(const std::vector<uint8_t>& haystack, const std::vector<uint8_t>& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Gives these tests their own suite name, since GoogleTest names a suite after its fixture class.
class MeshSerialize : public MeshTest
{
};

TEST_F(MeshSerialize, PlainMeshLayoutByteForByte)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, kPrimitiveTriangles, "tri");
    MeshBytes expected;
    expected.name = "tri";
    // MakeMesh skips SetIndices for an empty index list, so the sub-mesh keeps zeros even for its
    // vertex range.
    expected.subMeshes = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    expected.indices.clear();
    expected.vertexBytes = FloatBytes({0, 0, 0, 1, 0, 0, 0, 1, 0});
    EXPECT_EQ(expected.Build(), WriteBytes(*mesh));
    // Asking for file references must not change a single byte of this mesh.
    EXPECT_EQ(expected.Build(), WriteObjectBytes(*mesh, kTransferFileReferences));

    Mesh* back = NewMesh();
    // Reads the hand-built bytes instead of the mesh's own output, so a mistake made alike in
    // writing and reading cannot cancel out.
    ReadBytes(*back, expected.Build());
    EXPECT_STREQ("tri", back->GetName());
    EXPECT_EQ(3u, back->GetVertexCount());
    std::vector<Vector3f> p(3);
    back->GetVertices(p.data());
    EXPECT_EQ(Vector3f(0, 1, 0), p[2]);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0), back->GetBounds().m_Center);
}

TEST_F(MeshSerialize, IndicesMatricesAndChannelNamesAreAligned)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    Matrix4x4f translation = Matrix4x4f::identity;
    // A different value in each row makes swapped rows and columns visible: 7, 8 and 9 must each
    // end a row in the stream.
    translation.Get(0, 3) = 7;
    translation.Get(1, 3) = 8;
    translation.Get(2, 3) = 9;
    mesh->GetBindPosesForWrite().push_back(translation);
    MeshBlendShapeChannel channel;
    channel.name.SetText("smile", kMemGeometry);
    channel.nameHash = 0x11223344;
    mesh->GetBlendShapesForWrite().channels.push_back(channel);
    const std::vector<uint8_t> bytes = WriteBytes(*mesh);

    // Index byte count 6, the six bytes, two bytes of alignment, then the skin count.
    EXPECT_TRUE(ContainsBytes(bytes, {6, 0, 0, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    // The matrix row by row: the translation ends the first three rows.
    EXPECT_TRUE(ContainsBytes(bytes, FloatBytes({1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 0, 0, 0, 1})));
    // Length 5, the five letters and three zeros to reach 12 bytes, then the hash with its low
    // byte first.
    EXPECT_TRUE(ContainsBytes(bytes, {5, 0, 0, 0, 's', 'm', 'i', 'l', 'e', 0, 0, 0, 0x44, 0x33, 0x22, 0x11}));
    Mesh* back = NewMesh();
    ReadBytes(*back, bytes);
    // Both sides read the same storage slot, so the check holds whatever order the matrix has in
    // memory.
    EXPECT_EQ(translation.m_Data[13], back->GetBindPoses()[0].m_Data[13]);
    ASSERT_EQ(1u, back->GetBlendShapes().channels.size());
    EXPECT_STREQ("smile", back->GetBlendShapes().channels[0].name.GetText());
}

TEST_F(MeshSerialize, EverythingRoundTrips)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 2, 1, 3}, kPrimitiveTriangles, "all");
    const Vector2f uv[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    mesh->SetUv(0, uv, 4);
    // The reader wants one skin entry per vertex, hence 4, and a bind pose for each bone index
    // used; index 1 below therefore needs two bind poses.
    mesh->GetSkinForWrite().resize(4);
    mesh->GetSkinForWrite()[3] = BoneInfluence{{1, 0, 0, 0}, {1, 0, 0, 0}};
    mesh->GetBindPosesForWrite().resize(2, Matrix4x4f::identity);
    mesh->GetBoneNameHashesForWrite().push_back(77);
    BlendShapeVertex vertex = {};
    vertex.vertex = Vector3f(0, 0, 1);
    vertex.index = 3;
    mesh->GetBlendShapesForWrite().vertices.push_back(vertex);
    mesh->GetBlendShapesForWrite().shapes.push_back(MeshBlendShape{0, 1, true, false});
    mesh->GetBlendShapesForWrite().fullWeights.push_back(100.0f);
    mesh->SetMeshUsageFlags(4);
    mesh->AwakeAfterLoad(kDefaultAwake); // skinned: split streams

    Mesh* back = NewMesh();
    ReadBytes(*back, WriteBytes(*mesh));
    // Comparing the rewritten bytes also covers fields with no assertion of their own, such as the
    // bone name hash 77.
    EXPECT_EQ(WriteBytes(*mesh), WriteBytes(*back));
    EXPECT_EQ(4u, back->GetVertexCount());
    // Stream 1 must hold the split layout's channels for that stream, limited to those the mesh
    // has.
    EXPECT_EQ(SplitStreamLayout.masks[1] & back->GetAvailableChannels(), back->GetVertexData().GetStream(1).channelMask);
    EXPECT_EQ(6u, back->GetTotalIndexCount());
    EXPECT_EQ(1, back->GetSkin()[3].boneIndex[0]);
    EXPECT_EQ(1u, back->GetBlendShapes().shapes.size());
    EXPECT_TRUE(back->GetBlendShapes().shapes[0].hasNormals);
    EXPECT_EQ(4, back->GetMeshUsageFlags());
}

TEST_F(MeshSerialize, CompressedMeshStoresNoRawDataAndCopiesKeepTheirs)
{
    // A value that quantisation cannot keep exactly, so that the test can tell packed positions
    // from raw ones.
    Mesh* mesh = MakeMesh({{0.1234567f, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    const std::vector<uint8_t> raw = WriteBytes(*mesh);
    mesh->SetMeshCompression(2);
    const std::vector<uint8_t> compressed = WriteBytes(*mesh);
    // An empty VertexData: no channels, no vertices, 6 zero channels, 4 zero streams, no data.
    ByteBuilder empty;
    empty.U32(0); // skin
    empty.U32(0);
    empty.U32(0);
    empty.U32(6);
    for (int i = 0; i < 6; ++i)
        empty.U32(0);
    empty.U32(4);
    // Three words per stream: the mask, the offset, and one word shared by the single-byte fields.
    for (int i = 0; i < 4 * 3; ++i)
        empty.U32(0);
    empty.U32(0);
    EXPECT_TRUE(ContainsBytes(compressed, empty.bytes));

    Mesh* back = NewMesh();
    ReadBytes(*back, compressed);
    ASSERT_EQ(3u, back->GetVertexCount());
    std::vector<Vector3f> p(3);
    back->GetVertices(p.data());
    EXPECT_NE(0.1234567f, p[0].x);
    // The x positions span 1, so this tolerance is one step of a 16-bit quantisation.
    EXPECT_NEAR(0.1234567f, p[0].x, 1.0f / 65535.0f);
    EXPECT_EQ(3u, back->GetTotalIndexCount());

    Mesh* copy = NewMesh();
    CopySerializedData(*mesh, *copy);
    copy->GetVertices(p.data());
    EXPECT_EQ(0.1234567f, p[0].x); // the copy carries the raw geometry
    EXPECT_EQ(2, copy->GetMeshCompression());
    (void)raw;
}

// Written into a serialized file by the project's writer and loaded from it in memory.
TEST_F(MeshSerialize, MeshesLoadFromASerializedFileInMemory)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 1}}, {0, 1, 2, 2, 1, 3}, kPrimitiveTriangles, "filed");
    SerializedFileWriter writer;
    writer.AddObject(1, *mesh);
    // The same mesh is added twice with different settings. Object 1 is expected to load with
    // compression 0, so AddObject has to serialize the mesh at the time of the call.
    mesh->SetMeshCompression(3);
    writer.AddObject(2, *mesh);
    std::vector<uint8_t> bytes = writer.WriteToMemory();
    std::vector<uint8_t*> blocks;
    // The blocks point into bytes and the last one may be shorter than the block size. The vector
    // must not be resized or destroyed while the file is in use.
    for (size_t start = 0; start < bytes.size(); start += kSerializedFileMemoryBlockSize)
        blocks.push_back(bytes.data() + start);
    ObjectFile* file = KYREL_NEW(ObjectFile, kMemSerialization)();
    ASSERT_TRUE(file->InitializeReadFromMemory(blocks.data(), bytes.size(), 0, 0));
    for (int32_t pathID : {1, 2})
    {
        Object* object = nullptr;
        // The instance IDs come out as 1002 and 1004, distinct for the two objects.
        file->LoadObject(pathID, 1000 + 2 * pathID, kCreateObjectDefault, true, object);
        ASSERT_NE(nullptr, object);
        // Hands the loaded mesh to the fixture, so it outlives the file and is deleted in
        // TearDown.
        Mesh* loaded = Adopt(static_cast<Mesh*>(object));
        loaded->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_STREQ("filed", loaded->GetName());
        EXPECT_EQ(4u, loaded->GetVertexCount());
        EXPECT_EQ(pathID == 1 ? 0 : 3, loaded->GetMeshCompression());
        std::vector<uint32_t> triangles;
        loaded->GetTriangles(triangles);
        EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 2, 1, 3}), triangles);
        EXPECT_NE(nullptr, loaded->GetDeviceBuffer());
    }
    KYREL_DELETE(file, kMemSerialization);
}

// Half normals from a file: kept on a device with half-float vertex attributes when the mesh
// asks for the half formats, widened to floats on one without.
TEST_F(MeshSerialize, StoredHalfChannelsFollowTheDevicesFormats)
{
    for (bool halfSupport : {false, true})
    {
        SCOPED_TRACE(halfSupport);
        // Set before the mesh is read and woken, because the stored format is kept or widened
        // according to this capability. TearDown resets it for later tests.
        GetGraphicsCaps().hasHalfVertexData = halfSupport;
        MeshBytes bytes;
        bytes.currentChannels = kVertexChannelBit | kNormalChannelBit;
        // Four halves at offset 12, straight after the three position floats, which gives the
        // stride 12 + 4 x 2 = 20.
        bytes.channelRecords[1] = {0, 12, kChannelFormatHalf, 4};
        bytes.streamRecords[0] = {kVertexChannelBit | kNormalChannelBit, 0, 20, 0};
        ByteBuilder data;
        for (int v = 0; v < 3; ++v)
        {
            data.F32(float(v));
            data.F32(0);
            data.F32(0);
            for (uint16_t half : {uint16_t(0), uint16_t(0x3C00), uint16_t(0xB800), uint16_t(0)}) // 0, 1, -0.5
            {
                data.U8(uint8_t(half));
                data.U8(uint8_t(half >> 8));
            }
        }
        bytes.vertexBytes = data.bytes;
        bytes.streamCompression = 1; // the half formats
        Mesh* mesh = NewMesh();
        ReadBytes(*mesh, bytes.Build());
        ASSERT_EQ(3u, mesh->GetVertexCount());
        mesh->AwakeAfterLoad(kDidLoadFromDisk);
        const ChannelInfo& normal = mesh->GetVertexData().GetChannel(kShaderChannelNormal);
        if (halfSupport)
        {
            EXPECT_EQ(kChannelFormatHalf, normal.format);
            EXPECT_EQ(4, normal.dimension);
        }
        else
        {
            EXPECT_EQ(kChannelFormatFloat, normal.format);
            EXPECT_EQ(3, normal.dimension);
            // Widening drops the fourth stored component and keeps the values: 0x3C00 becomes 1
            // and 0xB800 becomes -0.5.
            EXPECT_EQ(Vector3f(0, 1, -0.5f), mesh->GetVertexData().GetVector3ChannelIterator(kShaderChannelNormal)[2]);
        }
        // Positions were stored as floats and must read the same on both devices, even if the
        // normals beside them changed size.
        EXPECT_EQ(Vector3f(2, 0, 0), mesh->GetVertexData().GetVector3ChannelIterator(kShaderChannelVertex)[2]);
    }
}

// A type tree describes the layout of a class rather than of one object, so a setting on a single
// mesh must not alter it.
TEST_F(MeshSerialize, TypeTreeDoesNotDependOnCompression)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    TypeTree raw, compressed;
    GenerateTypeTree(*mesh, raw, 0);
    mesh->SetMeshCompression(1);
    GenerateTypeTree(*mesh, compressed, 0);
    EXPECT_TRUE(TypeTree::Equals(raw, compressed));
}

// One damaged mesh per rule the reader checks: each gives one error naming the mesh and the
// rule, and an empty mesh that uploads nothing.
TEST_F(MeshSerialize, DamagedMeshesAreRefusedAndLeftEmpty)
{
    struct Case
    {
        // The part of the message after the mesh name, without the closing full stop that the
        // check appends.
        const char* rule;
        std::function<void(MeshBytes&)> damage;
    };
    // Packs through PackedBitVector, so that item count, bit size and bytes agree. Range and start
    // are not copied, so it suits the integer fields only.
    auto packedInts = [](MeshBytes& m, int field, std::vector<uint32_t> values) {
        PackedBitVector v;
        v.PackInts(values.data(), uint32_t(values.size()));
        m.packed[field].items = v.m_NumItems;
        m.packed[field].bitSize = v.m_BitSize;
        m.packed[field].data.assign(v.m_Data.begin(), v.m_Data.end());
    };
    // Field 0 holds nine 8-bit position values, three per vertex, and field 9 the indices. The raw
    // arrays are emptied so that the geometry comes from the packed fields alone, while the
    // default sub-mesh still asks for three indices.
    auto compressedBase = [&](MeshBytes& m) {
        // A valid compressed triangle: three positions, three indices.
        m.compression = 1;
        m.indices.clear();
        m.currentChannels = 0;
        m.vertexCount = 0;
        m.channelRecords.assign(6, {});
        m.streamRecords.assign(4, {});
        m.vertexBytes.clear();
        m.packed[0].items = 9;
        m.packed[0].range = 1;
        m.packed[0].bitSize = 8;
        m.packed[0].data.assign(9, 0);
        packedInts(m, 9, {0, 1, 2});
    };
    // Each entry damages a fresh MeshBytes and, where its change would also break another rule,
    // adjusts the related fields so that only the named rule fails. The sub-mesh start 0xFFFFFFFE
    // is chosen because adding the count 3 wraps 32 bits to 1, which would look in range.
    const Case cases[] = {
        {"a vertex channel has an unknown format", [](MeshBytes& m) { m.channelRecords[0] = {0, 0, 7, 3}; }},
        {"a vertex channel has more than 4 components", [](MeshBytes& m) { m.channelRecords[0] = {0, 0, 0, 5}; }},
        {"a vertex channel is stored in more than one stream", [](MeshBytes& m) { m.streamRecords[1] = {1, 0, 0, 0}; }},
        {"the stored vertex data size does not match its layout", [](MeshBytes& m) { m.vertexBytes.resize(24); }},
        {"the stored vertex data size does not match its layout", [](MeshBytes& m) { m.vertexCount = 5000; }},
        // 12 x 0x15555556 wraps 32 bits to 8: the size must not pass as small.
        {"the stored vertex data size does not match its layout",
         [](MeshBytes& m) {
             m.vertexCount = 0x15555556;
             m.vertexBytes.resize(8);
         }},
        {"a sub-mesh has an unknown topology", [](MeshBytes& m) { m.subMeshes[0][2] = 6; }},
        {"a sub-mesh reaches past the index buffer", [](MeshBytes& m) { m.subMeshes[0][1] = 4; }},
        {"a sub-mesh reaches past the index buffer", [](MeshBytes& m) { m.subMeshes[0][0] = 0xFFFFFFFE; }},
        {"an index refers to a vertex the mesh does not have", [](MeshBytes& m) { m.indices[1] = 3; }},
        {"the skin does not have one entry per vertex", [](MeshBytes& m) { m.skin.resize(2); }},
        {"a bone index refers to a bone the mesh does not have",
         [](MeshBytes& m) {
             m.skin.resize(3);
             m.bindPoses.resize(2);
             // The last bone slot of the last vertex: two bind poses allow only the indices 0 and
             // 1.
             m.skin[2][4 + 3] = 2;
         }},
        {"a bone index refers to a bone the mesh does not have",
         [](MeshBytes& m) {
             m.skin.resize(3);
             m.bindPoses.resize(1);
             // Stored as all ones and read as -1, which a signed comparison with the upper limit
             // alone would let through.
             m.skin[0][4] = uint32_t(-1);
         }},
        {"a blend-shape vertex refers to a vertex the mesh does not have",
         [](MeshBytes& m) {
             m.shapeVertices.resize(1);
             // Element 9 is the vertex index, and a mesh of three vertices ends at 2.
             m.shapeVertices[0][9] = 3;
         }},
        {"a blend-shape frame reaches past the blend-shape vertices",
         [](MeshBytes& m) {
             m.shapeVertices.resize(1);
             // First vertex 1 plus one vertex ends at 2, with a single vertex stored. The full
             // weight below keeps the weight-per-frame rule satisfied.
             m.shapes.push_back({1, 1});
             m.fullWeights.push_back(100);
         }},
        {"a blend-shape channel reaches past the blend-shape frames",
         [](MeshBytes& m) {
             m.shapes.push_back({0, 0});
             m.fullWeights.push_back(100);
             // Frame index 1 plus one frame ends at 2, but only one frame exists.
             m.channels.push_back({"blink", {0, 1, 1}});
         }},
        {"the blend shapes do not have one full weight per frame", [](MeshBytes& m) { m.shapes.push_back({0, 0}); }},
        {"a compressed array has a bit size above 32",
         [&](MeshBytes& m) {
             compressedBase(m);
             m.packed[9].bitSize = 33;
         }},
        {"a compressed array holds fewer bytes than its items need",
         [&](MeshBytes& m) {
             compressedBase(m);
             m.packed[0].data.resize(8);
         }},
        {"the compressed normals do not match the vertex count",
         [&](MeshBytes& m) {
             compressedBase(m);
             // Four normal values with two entries in field 6 fit together as two normals, yet the
             // positions make three vertices.
             m.packed[3].items = 4;
             m.packed[3].bitSize = 8;
             m.packed[3].data.assign(4, 0);
             packedInts(m, 6, {1, 1});
         }},
        {"the compressed uvs do not match the vertex count",
         [&](MeshBytes& m) {
             compressedBase(m);
             // Three vertices with two coordinates each need 6 values, not 5.
             m.packed[1].items = 5;
             m.packed[1].bitSize = 8;
             m.packed[1].data.assign(5, 0);
         }},
        {"the compressed bone weights run past the last vertex",
         [&](MeshBytes& m) {
             compressedBase(m);
             // A weight of 31 completes a vertex by itself, so four of them describe four vertices
             // where the mesh has three.
             packedInts(m, 5, {31, 31, 31, 31});
             packedInts(m, 8, {0, 0, 0, 0});
         }},
        {"the compressed bone weights need more bone indices than are stored",
         [&](MeshBytes& m) {
             compressedBase(m);
             // The weights add up to 30, short of the 31 that completes a vertex, so the remainder
             // calls for a fourth bone index and only three are stored.
             packedInts(m, 5, {10, 10, 10});
             packedInts(m, 8, {0, 0, 0});
         }},
        {"a compressed array has more items than a mesh can hold",
         [&](MeshBytes& m) {
             compressedBase(m);
             // A lone zero packs into no bits, so the huge count below gets past the byte-size
             // check and only a limit on items can stop it.
             packedInts(m, 9, {0});
             m.packed[9].items = 0x40000000; // 0-bit items cost no bytes
         }},
        {"an index refers to a vertex the mesh does not have",
         [&](MeshBytes& m) {
             compressedBase(m);
             // The same rule as for raw indices, now applied to indices that come out of the
             // packed field.
             packedInts(m, 9, {0, 1, 3});
         }},
    };
    // The undamaged defaults must load without a message; otherwise the errors below could not be
    // put down to the damage.
    MeshBytes good;
    {
        Mesh* mesh = NewMesh();
        ConsoleCapture console;
        ReadBytes(*mesh, good.Build());
        ASSERT_TRUE(console.Text().empty()) << console.Text();
        ASSERT_EQ(3u, mesh->GetVertexCount());
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rule);
        MeshBytes bytes;
        c.damage(bytes);
        Mesh* mesh = NewMesh();
        ConsoleCapture console;
        ReadBytes(*mesh, bytes.Build());
        // Exactly one message: the reader has to stop at the first broken rule instead of
        // reporting follow-on errors.
        EXPECT_EQ(1u, console.Chunks().size()) << console.Text();
        EXPECT_TRUE(console.Contains(std::string("Mesh 'broken' could not be loaded and was left empty: ") + c.rule + ".")) << console.Text();
        EXPECT_EQ(0u, mesh->GetVertexCount());
        EXPECT_EQ(0u, mesh->GetAvailableChannels());
        EXPECT_EQ(0u, mesh->GetTotalIndexCount());
        EXPECT_TRUE(mesh->GetSkin().empty());
        EXPECT_TRUE(mesh->GetBlendShapes().vertices.empty());
        // Clears the record so that the count below covers only the wake-up of the refused mesh.
        device.ClearCalls();
        mesh->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_EQ(nullptr, mesh->GetVBO(kVertexChannelBit));
        EXPECT_EQ(0, device.CountCalls("CreateVBO"));
    }
}
} // namespace
