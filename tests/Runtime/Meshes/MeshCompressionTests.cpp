/*
 * Tests the packing of floats, integers and rotations into few bits, then the animation curves and
 * meshes stored with them. The lower tests pin down bit sizes, byte counts and header bits; the
 * later ones compress, read back and compare within the step that the bit size allows. Values
 * meant to survive exactly, such as signs, bone indices and the ends of a range, are compared
 * without tolerance.
 */
#include <cmath>
#include "tests/Runtime/Meshes/MeshTestSupport.h"

namespace
{
TEST(PackedBitVector, FloatsOfOneValueReadBackExactly)
{
    const float values[4] = {-3.25f, -3.25f, -3.25f, -3.25f};
    PackedBitVector vector;
    // Equal values span a range of zero, the case where scaling by the range would divide by zero.
    // They must come back exactly.
    vector.PackFloats(values, 1, 4, 4, 8, false);
    float out[4] = {};
    // A count of -1 reads every item from the start index on.
    vector.UnpackFloats(out, 1, 4, 0, -1);
    for (float v : out)
        EXPECT_EQ(-3.25f, v);
}

TEST(PackedBitVector, FloatsKeepTheirStepAndClampOddSizes)
{
    const float values[3] = {0.0f, 0.5f, 1.0f};
    PackedBitVector vector;
    // The items are single floats 4 bytes apart. Three items of 2 bits take 6 bits, which fit in
    // one byte.
    vector.PackFloats(values, 1, 4, 3, 2, false);
    EXPECT_EQ(2, vector.m_BitSize);
    EXPECT_EQ(1u, vector.m_Data.size());
    float out[3] = {};
    vector.UnpackFloats(out, 1, 4, 0, 3);
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_NEAR(1.0f / 3.0f, out[1], 1e-6f); // 0.5 quantised down to 1 of 3 steps
    EXPECT_EQ(1.0f, out[2]);

    // Adjusting a tiny range would leave no bits, a huge one more than 31.
    const float tiny[2] = {0.0f, 1e-9f};
    // The last argument lets the packer adjust the bit size to the range; the outcome is held
    // between 1 and 31.
    vector.PackFloats(tiny, 1, 4, 2, 8, true);
    EXPECT_EQ(1, vector.m_BitSize);
    const float huge[2] = {0.0f, 1e20f};
    vector.PackFloats(huge, 1, 4, 2, 16, true);
    EXPECT_EQ(31, vector.m_BitSize);
    // In single precision 2^31 - 1 rounds up to 2^31, whose low 31 bits are all zero, so the top
    // of the range is the value most at risk.
    vector.UnpackFloats(out, 1, 4, 0, 2);
    EXPECT_EQ(1e20f, out[1]); // the top item is the top of the range, not wrapped to 0
}

TEST(PackedBitVector, IntegersUseTheFewestBits)
{
    const uint32_t values[4] = {0, 1, 2, 3};
    PackedBitVector vector;
    // The largest value, 3, needs 2 bits, and four such items fill exactly one byte.
    vector.PackInts(values, 4);
    EXPECT_EQ(2, vector.m_BitSize);
    EXPECT_EQ(1u, vector.m_Data.size());
    uint32_t out[4] = {};
    vector.UnpackInts(out);
    EXPECT_EQ(3u, out[3]);
    const uint32_t zero = 0;
    // When the largest value is 0 no bits are needed and no data is stored.
    vector.PackInts(&zero, 1);
    EXPECT_EQ(0, vector.m_BitSize);
    EXPECT_TRUE(vector.m_Data.empty());
    const uint32_t all = 0xFFFFFFFFu;
    // Full width is a case of its own, because shifting a 32-bit value by 32 is undefined in C++.
    vector.PackInts(&all, 1);
    EXPECT_EQ(32, vector.m_BitSize);
    vector.UnpackInts(out);
    EXPECT_EQ(0xFFFFFFFFu, out[0]);
}

// Every bit size, item counts around the 8-item groups and the array's end, reads from any
// first item: the values come back as packed.
TEST(PackedBitVector, RoundTripsAtEveryBitSizeAndStart)
{
    for (int bits = 1; bits <= 32; ++bits)
    {
        for (uint32_t count : {1u, 7u, 8u, 9u, 63u, 200u})
        {
            std::vector<uint32_t> values(count);
            // Spreads the values over the bit size under test. The mask for 32 bits is written
            // out, matching the line that sets the largest value, where 1u << 32 would be
            // undefined.
            for (uint32_t i = 0; i < count; ++i)
                values[i] = uint32_t((uint64_t(i) * 2654435761u + 12345u) & (bits == 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1)));
            values[0] = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; // the largest value sets the size
            PackedBitVector vector;
            vector.PackInts(values.data(), count);
            ASSERT_EQ(bits, vector.m_BitSize);
            std::vector<uint32_t> back(count);
            vector.UnpackInts(back.data());
            ASSERT_EQ(values, back) << bits << " bits, " << count << " items";
            // The 16-bit overload can only give the same values back while each item fits in 16
            // bits.
            if (bits <= 16)
            {
                std::vector<uint16_t> narrow(count);
                vector.UnpackInts(narrow.data());
                ASSERT_EQ(std::vector<uint16_t>(values.begin(), values.end()), narrow);
            }
        }
    }
    // Sines times 5 stay within -5 and 5, so the range is at most 10, and 10 split into 2^bits - 1
    // steps bounds the error. For 3 bits that is 10 / 7, about 1.43.
    std::vector<float> floats(301);
    for (size_t i = 0; i < floats.size(); ++i)
        floats[i] = std::sin(float(i)) * 5.0f;
    for (int bits : {3, 7, 10, 16, 23, 31})
    {
        PackedBitVector vector;
        vector.PackFloats(floats.data(), 1, 4, int(floats.size()), bits, false);
        std::vector<float> all(floats.size());
        vector.UnpackFloats(all.data(), 1, 4, 0, -1);
        const float step = 10.0f / float((1u << bits) - 1);
        for (size_t i = 0; i < floats.size(); ++i)
            ASSERT_NEAR(floats[i], all[i], step * 1.01f + 4e-6f) << bits; // single-precision rounding at fine steps
        // These starts fall inside bytes: at 3 bits item 5 begins at bit 15. Both reads decode the
        // same stored integers, so the results must be equal, not just close.
        for (int first : {1, 5, 13, 100})
        {
            std::vector<float> tail(floats.size() - first);
            vector.UnpackFloats(tail.data(), 1, 4, first, int(tail.size()));
            for (size_t i = 0; i < tail.size(); ++i)
                ASSERT_EQ(all[first + i], tail[i]) << bits << " bits from " << first;
        }
        // Strided chunks of three items land where the stride says.
        std::vector<float> strided(99 * 5, -7.0f);
        // Each chunk writes 3 floats and then moves 20 bytes, or 5 floats. Starting at item 2, 99
        // chunks use items 2 to 298 of the 301.
        vector.UnpackFloats(strided.data(), 3, 20, 2, 99);
        for (int c = 0; c < 99; ++c)
        {
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(all[2 + 3 * c + k], strided[5 * c + k]);
            // The gap must keep its filler. As -7 lies outside the packed range of -5 to 5, a
            // stray write would show.
            ASSERT_EQ(-7.0f, strided[5 * c + 3]);
        }
    }
}

TEST(PackedQuatVector, HeadersAndReadBackValues)
{
    const Quaternionf quaternions[2] = {{0, 0, 0, -1}, {0.5f, 0.5f, 0.5f, 0.5f}};
    PackedQuatVector vector;
    vector.PackQuats(quaternions, 2);
    // Each rotation takes 32 bits: 3 for the header, then components of 9, 10 and 10 bits. The
    // largest component is left out and rebuilt from unit length.
    ASSERT_EQ(8u, vector.m_Data.size());
    uint32_t first, second;
    // Copying the bytes into an integer avoids reading the byte array through a pointer of another
    // type.
    memcpy(&first, vector.m_Data.data(), 4);
    memcpy(&second, vector.m_Data.data() + 4, 4);
    // The header is 3 for the omitted w plus 4 for its negative sign.
    EXPECT_EQ(7u, first & 7);
    // A component c is stored as (c + 1) / 2 of the top value, rounded down: 0 gives 255 of 511 in
    // 9 bits and 511 of 1023 in 10 bits.
    EXPECT_EQ(255u, (first >> 3) & 511);
    EXPECT_EQ(511u, (first >> 12) & 1023);
    EXPECT_EQ(511u, (first >> 22) & 1023);
    // With four equal components the first, x, is omitted and is positive, so the header is 0. The
    // value 0.5 is stored as 383 of 511 for y and 767 of 1023 for z and w.
    EXPECT_EQ(0u, second & 7);
    EXPECT_EQ(383u, (second >> 3) & 511);
    EXPECT_EQ(767u, (second >> 12) & 1023);
    EXPECT_EQ(767u, (second >> 22) & 1023);

    Quaternionf out[2];
    vector.UnpackQuats(out);
    // Zero lies between two steps, so it reads back slightly negative: 2 * 255 / 511 - 1 is about
    // -0.00196. The 10-bit components miss by about half as much.
    EXPECT_NEAR(-0.00196f, out[0].x, 1e-5f);
    EXPECT_NEAR(-0.00098f, out[0].y, 1e-5f);
    EXPECT_NEAR(-0.00098f, out[0].z, 1e-5f);
    EXPECT_NEAR(-0.999997f, out[0].w, 1e-6f);
    // The omitted x is the square root of 1 minus the other squares, so it absorbs their rounding
    // and ends slightly above 0.5.
    EXPECT_NEAR(0.50195f, out[1].x, 1e-5f);
    EXPECT_NEAR(0.49902f, out[1].y, 1e-5f);
    EXPECT_NEAR(0.49951f, out[1].z, 1e-5f);
    EXPECT_NEAR(0.49951f, out[1].w, 1e-5f);
}

// Each key gets equal in and out slopes. A broken tangent changes the first key's out slope only,
// which is enough to make the curve need both sets.
QuaternionCurve MakeCurve(std::initializer_list<float> times, bool brokenTangent)
{
    QuaternionCurve curve;
    curve.path = "Root/Arm";
    for (float t : times)
    {
        KeyframeQuat key(t, Quaternionf(0, 0, 0, 1));
        key.inSlope = key.outSlope = Quaternionf(0.1f, 0.2f, 0.3f, 0.4f);
        curve.curve.m_Curve.push_back(key);
    }
    if (brokenTangent)
        curve.curve.m_Curve[0].outSlope = Quaternionf(-0.5f, 0, 0, 0);
    curve.curve.m_PreInfinity = 1;
    curve.curve.m_PostInfinity = 2;
    return curve;
}

TEST(CompressedAnimationCurve, KeyTimesAndSlopes)
{
    CompressedAnimationCurve compressed;
    compressed.CompressQuaternionCurve(MakeCurve({0.0f, 0.5f, 1.25f}, false));
    // Times are stored as differences in hundredths of a second: 0, then 0.5 gives 50, then 1.25 -
    // 0.5 gives 75.
    uint32_t differences[3];
    compressed.m_Times.UnpackInts(differences);
    EXPECT_EQ(0u, differences[0]);
    EXPECT_EQ(50u, differences[1]);
    EXPECT_EQ(75u, differences[2]);
    // In and out slopes are equal, so one set is stored: 3 keys * 4 components = 12.
    EXPECT_EQ(12u, compressed.m_Slopes.m_NumItems);
    QuaternionCurve back;
    ASSERT_TRUE(compressed.DecompressQuaternionCurve(back));
    ASSERT_EQ(3, int(back.curve.m_Curve.size()));
    EXPECT_EQ(0.5f, back.curve.m_Curve[1].time);
    EXPECT_EQ(1.25f, back.curve.m_Curve[2].time);
    EXPECT_EQ("Root/Arm", back.path);
    EXPECT_EQ(1, back.curve.m_PreInfinity);
    EXPECT_EQ(2, back.curve.m_PostInfinity);
    // The slopes run from 0.1 to 0.4, so the tolerance is that range of 0.3 divided into 63 steps.
    EXPECT_NEAR(0.3f, back.curve.m_Curve[2].outSlope.z, 0.3f / 63.0f);

    // The same object is compressed again, so its earlier contents must be replaced. One differing
    // slope doubles the storage: 2 keys * 4 components * 2 sets = 16.
    compressed.CompressQuaternionCurve(MakeCurve({0.999f, 2.0f}, true));
    EXPECT_EQ(16u, compressed.m_Slopes.m_NumItems);
    ASSERT_TRUE(compressed.DecompressQuaternionCurve(back));
    // Times are cut, not rounded: 0.999 becomes 99 hundredths.
    EXPECT_NEAR(0.99f, back.curve.m_Curve[0].time, 1e-6f);
    // The lowest value of the range comes back almost exactly, while a value inside it may be off
    // by up to a step of 0.9 / 63.
    EXPECT_NEAR(-0.5f, back.curve.m_Curve[0].outSlope.x, 1e-6f);
    EXPECT_NEAR(0.1f, back.curve.m_Curve[0].inSlope.x, 0.9f / 63.0f);
}

TEST(CompressedAnimationCurve, TooFewValuesOrSlopesGiveAnEmptyCurve)
{
    // The first pass leaves two values for three keys, the second 4 slope numbers where 12 are
    // needed.
    for (int damage = 0; damage < 2; ++damage)
    {
        CompressedAnimationCurve compressed;
        compressed.CompressQuaternionCurve(MakeCurve({0.0f, 1.0f, 2.0f}, false));
        if (damage == 0)
            compressed.m_Values.m_NumItems = 2;
        else
            compressed.m_Slopes.m_NumItems = 4;
        // The target starts with one key, so finding none afterwards proves that a failed read
        // empties the curve instead of leaving the old one.
        QuaternionCurve back = MakeCurve({5.0f}, false);
        ConsoleCapture console;
        EXPECT_FALSE(compressed.DecompressQuaternionCurve(back));
        EXPECT_TRUE(console.Contains("Compressed rotation curve 'Root/Arm' is damaged"));
        EXPECT_EQ(0, int(back.curve.m_Curve.size()));
    }
}

class MeshCompression : public MeshTest
{
protected:
    // A mesh of every channel over a small grid, with a skin.
    Mesh* MakeFullMesh()
    {
        const uint32_t n = 16;
        std::vector<Vector3f> positions, normals;
        std::vector<Vector4f> tangents;
        std::vector<Vector2f> uv, uv2;
        std::vector<ColorRGBA32> colors;
        for (uint32_t i = 0; i < n; ++i)
        {
            const float a = float(i) * 0.4f;
            positions.push_back(Vector3f(std::cos(a) * 3.0f, float(i) * 0.25f - 1.0f, std::sin(a)));
            // The squares add up to 0.36 + 0.64 = 1. Unit length matters because compression
            // stores only x, y and the sign of z.
            normals.push_back(Vector3f(std::cos(a) * 0.6f, 0.8f * (i % 2 ? 1.0f : -1.0f), std::sin(a) * 0.6f));
            // Tangents have unit length too, and w, the only other part, is 1 or -1, with -1 at
            // every third vertex.
            tangents.push_back(Vector4f(std::sin(a), 0.0f, -std::cos(a), i % 3 ? 1.0f : -1.0f));
            uv.push_back(Vector2f(float(i) / n, 1.0f - float(i) / n));
            uv2.push_back(Vector2f(0.5f, float(i) / (2 * n)));
            colors.push_back(ColorRGBA32(uint8_t(i * 10), 20, 30, 255));
        }
        Mesh* mesh = NewMesh("full");
        // Vertices go first, because the other channels must match their count and the indices are
        // checked against it.
        mesh->SetVertices(positions.data(), n);
        mesh->SetNormals(normals.data(), n);
        mesh->SetTangents(tangents.data(), n);
        mesh->SetUv(0, uv.data(), n);
        mesh->SetUv(1, uv2.data(), n);
        mesh->SetColors32(colors.data(), n);
        std::vector<uint32_t> indices;
        // Each run of three neighbouring vertices is a triangle: 14 triangles, 42 indices, with
        // every vertex referenced.
        for (uint32_t i = 0; i + 2 < n; ++i)
            indices.insert(indices.end(), {i, i + 1, i + 2});
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
        mesh->GetSkinForWrite().resize(n);
        // Even vertices use four bones with falling weights and odd ones two equal weights, so
        // both the long and the short stored form occur.
        for (uint32_t i = 0; i < n; ++i)
            mesh->GetSkinForWrite()[i] = i % 2 ? BoneInfluence{{0.5f, 0.5f, 0, 0}, {1, 2, 0, 0}} : BoneInfluence{{0.4f, 0.3f, 0.2f, 0.1f}, {3, 1, 2, 0}};
        // The bone indices above run from 0 to 3, so four bind poses cover them.
        for (int b = 0; b < 4; ++b)
            mesh->GetBindPosesForWrite().push_back(Matrix4x4f::identity);
        return mesh;
    }
};

TEST_F(MeshCompression, BoneWeightsStoreThirtyFirsts)
{
    Mesh* mesh = MakeFullMesh();
    CompressedMesh compressed;
    compressed.Compress(*mesh, 2);
    // The arrays are sized from the stored item counts, since the number of weights and indices
    // differs from vertex to vertex.
    std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems), indices(compressed.m_BoneIndices.m_NumItems);
    compressed.m_Weights.UnpackInts(weights.data());
    compressed.m_BoneIndices.UnpackInts(indices.data());
    // Vertex 0: (0.4, 0.3, 0.2, 0.1) stores 12, 9, 6 and four indices; vertex 1: 15, 16 and two.
    EXPECT_EQ((std::vector<uint32_t>{12, 9, 6, 15, 16}), std::vector<uint32_t>(weights.begin(), weights.begin() + 5));
    // Vertex 0's three weights add up to 27 of 31, so a fourth index is needed for the rest.
    // Vertex 1's 15 and 16 already reach 31, so it ends after two indices.
    EXPECT_EQ((std::vector<uint32_t>{3, 1, 2, 0, 1, 2}), std::vector<uint32_t>(indices.begin(), indices.begin() + 6));
    EXPECT_EQ(16u * 4, compressed.m_UV.m_NumItems); // uv and uv2 of every vertex

    Mesh* back = NewMesh();
    // Checked before decompressing; null means that the stored parts agree with each other.
    ASSERT_EQ(nullptr, compressed.FindInconsistency());
    compressed.Decompress(*back);
    const DynamicArray<BoneInfluence>& skin = back->GetSkin();
    ASSERT_EQ(16u, skin.size());
    // The fourth weight was never stored: it is the remainder, 31 - 12 - 9 - 6 = 4.
    EXPECT_FLOAT_EQ(4.0f / 31.0f, skin[0].weight[3]);
    EXPECT_EQ(0, skin[0].boneIndex[3]);
    EXPECT_FLOAT_EQ(15.0f / 31.0f, skin[1].weight[0]);
    EXPECT_FLOAT_EQ(16.0f / 31.0f, skin[1].weight[1]);
    EXPECT_EQ(0.0f, skin[1].weight[2]);
}

TEST_F(MeshCompression, NormalsPointingDownKeepTheirSignExactly)
{
    Mesh* mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    const Vector3f down[3] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    mesh->SetNormals(down, 3);
    CompressedMesh compressed;
    compressed.Compress(*mesh, 3);
    uint32_t signs[3];
    compressed.m_NormalSigns.UnpackInts(signs);
    // A sign of 0 stands for a negative z. With x and y exactly 0, the rebuilt z is exactly -1.
    EXPECT_EQ(0u, signs[0]);
    Mesh* back = NewMesh();
    compressed.Decompress(*back);
    std::vector<Vector3f> normals(3);
    back->GetNormals(normals.data());
    EXPECT_EQ(Vector3f(0, 0, -1), normals[2]);
    EXPECT_EQ(0u, compressed.m_UV.m_NumItems); // no uv: nothing stored
}

TEST_F(MeshCompression, EveryLevelRoundTripsWithinItsPrecision)
{
    Mesh* mesh = MakeFullMesh();
    mesh->SetName("full");
    const uint32_t n = mesh->GetVertexCount();
    std::vector<Vector3f> p0(n), n0(n);
    std::vector<Vector4f> t0(n);
    std::vector<Vector2f> uv0(n), uv20(n);
    std::vector<ColorRGBA32> c0(n);
    // The reference values are read from the source mesh once, before any level is applied, and
    // all three levels are compared with them.
    mesh->GetVertices(p0.data());
    mesh->GetNormals(n0.data());
    mesh->GetTangents(t0.data());
    mesh->GetUv(0, uv0.data());
    mesh->GetUv(1, uv20.data());
    mesh->ExtractColors32(c0.data());
    for (int level = 1; level <= 3; ++level)
    {
        SCOPED_TRACE(level);
        const MeshCompressionBits bits = GetMeshCompressionBits(level);
        // The level is set on the source before it is written, so the bytes hold the compressed
        // form and reading them tests the whole path through serialization.
        mesh->SetMeshCompression(uint8_t(level));
        const std::vector<uint8_t> bytes = WriteBytes(*mesh);
        Mesh* back = NewMesh();
        ReadBytes(*back, bytes);
        // Finishes the load; the vertex data is read only after this step.
        back->AwakeAfterLoad(kDidLoadFromDisk);
        ASSERT_EQ(n, back->GetVertexCount());
        std::vector<Vector3f> p(n), nn(n);
        std::vector<Vector4f> t(n);
        std::vector<Vector2f> uv(n), uv2(n);
        std::vector<ColorRGBA32> c(n);
        back->GetVertices(p.data());
        back->GetNormals(nn.data());
        back->GetTangents(t.data());
        back->GetUv(0, uv.data());
        back->GetUv(1, uv2.data());
        back->ExtractColors32(c.data());
        // One range over all position components: 3 - (-3) = 6.
        const float positionStep = 6.0f / float((1u << bits.positions) - 1);
        // x and y share one range: x within +-0.6, y at +-0.8.
        const float normalStep = 1.6f / float((1u << bits.normals) - 1);
        for (uint32_t v = 0; v < n; ++v)
        {
            EXPECT_NEAR(p0[v].x, p[v].x, positionStep);
            EXPECT_NEAR(p0[v].y, p[v].y, positionStep);
            EXPECT_NEAR(p0[v].z, p[v].z, positionStep);
            EXPECT_NEAR(n0[v].x, nn[v].x, normalStep);
            // z is rebuilt from unit length, its sign stored.
            EXPECT_NEAR(1.0f, Magnitude(nn[v]), 1e-4f);
            // Near zero a small error in x or y can swallow z, so the sign is compared only where
            // z is clearly away from it.
            if (std::fabs(n0[v].z) > 0.3f)
            {
                EXPECT_EQ(n0[v].z > 0.0f, nn[v].z > 0.0f);
            }
            // The fourth tangent component is only ever 1 or -1, so it must be exact at every
            // level, as must the red channel below.
            EXPECT_EQ(t0[v].w, t[v].w);
            EXPECT_NEAR(uv0[v].x, uv[v].x, 1.0f / 64.0f);
            EXPECT_NEAR(uv20[v].y, uv2[v].y, 1.0f / 64.0f);
            EXPECT_EQ(c0[v].r, c[v].r);
        }
        EXPECT_EQ(mesh->GetTotalIndexCount(), back->GetTotalIndexCount());
        EXPECT_EQ(16u, back->GetSkin().size());
        EXPECT_EQ(4u, back->GetBindPoses().size());
    }
}
} // namespace
