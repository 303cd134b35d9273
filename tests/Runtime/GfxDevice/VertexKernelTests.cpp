/*
 * Checks the matrix, skinning, vertex transform and normal routines against cases worked out by
 * hand or by plain scalar loops. Matrices are column-major, with translation in elements 12 to 14,
 * and source ranges are passed as begin and end pointers. Several buffers carry a sentinel after
 * the expected output, so a write beyond the last record shows up. The skinning kernels run inside
 * ForEachSimdLevel, so one expectation must hold whichever instruction set does the work. A
 * uniform scale of 2 serves as a probe: a direction that comes back with length 2 was not
 * renormalised.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/GfxDevice/TransformVertices.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/VertexKernels.h"
#include "Runtime/Math/Quaternion.h"
#include "tests/support/SimdLevels.h"

namespace
{
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetScale(Vector3f(x, y, z));
    return m;
}

float Length3(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void ExpectMatrixNear(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(a.m_Data[i], b.m_Data[i], 1e-5f) << "element " << i;
}
} // namespace

TEST(VertexKernels, MatrixRoutinesAllowInPlaceResults)
{
    Matrix4x4f a;
    // The quaternion holds sin and cos of 22.5 degrees, a 45-degree turn about y.
    a.SetTRS(Vector3f(1, 2, 3), Quaternionf(0.0f, 0.38268343f, 0.0f, 0.9238795f), Vector3f(1, 2, 1));
    Matrix4x4f transposed = a;
    // Source and destination are the same array, so the routine must not read an element it has
    // already overwritten. Moving values involves no arithmetic, which is why the check below is
    // exact.
    TransposeMatrix4x4(transposed.m_Data, transposed.m_Data);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(a.Get(r, c), transposed.Get(c, r));
    Matrix4x4f copy;
    CopyMatrix4x4(a.m_Data, copy.m_Data);
    ExpectMatrixNear(a, copy);

    // Identity everywhere gives identity; skin matrices computed into the bone array match
    // those computed into a separate one.
    Matrix4x4f identity[2];
    identity[0].SetIdentity();
    identity[1].SetIdentity();
    Matrix4x4f out[2];
    // Arguments are root, bone poses, bind poses, output and count; each result is root * bones[i]
    // * bind[i].
    CalculateSkinMatrices(identity[0], identity, identity, out, 2);
    ExpectMatrixNear(out[1], identity[0]);

    Matrix4x4f bones[3] = {a, Translation(0, 5, 0), Scale(2, 2, 2)};
    Matrix4x4f bind[3] = {Translation(-1, 0, 0), a, Translation(0, 0, 3)};
    const Matrix4x4f root = Translation(0, -1, 0);
    Matrix4x4f separate[3];
    // The separate result has to be computed first, because the next call overwrites the bone
    // poses it reads.
    CalculateSkinMatrices(root, bones, bind, separate, 3);
    CalculateSkinMatrices(root, bones, bind, bones, 3);
    for (int i = 0; i < 3; i++)
        ExpectMatrixNear(separate[i], bones[i]);
    Matrix4x4f expected;
    // Bone 1 is rebuilt from its literal because bones[1] now holds a skin matrix. The second
    // multiply writes over its own left operand, so it relies on MultiplyMatrices4x4 accepting
    // that alias.
    MultiplyMatrices4x4(root, Translation(0, 5, 0), expected);
    MultiplyMatrices4x4(expected, a, expected);
    ExpectMatrixNear(separate[1], expected);
}

// Hand-sized cases for the three influence layouts SkinKernel reads: a bare 32-bit index, two
// weights followed by two indices, and BoneInfluence4. The bone count passed first must match the
// layout behind the untyped pointer, since the pointer itself does not tell them apart.
TEST(VertexKernels, SkinningBlendsMatricesByStoredWeights)
{
    simdtest::ForEachSimdLevel([](SimdLevel) {
        const Matrix4x4f bones[2] = {Translation(4, 0, 0), Translation(0, 4, 0)};
        // Two bones, weights (0.25, 0.75): the origin lands at (1, 3, 0).
        struct Two
        {
            float w[2];
            uint32_t i[2];
        } two = {{0.25f, 0.75f}, {0, 1}};
        const float origin[3] = {0, 0, 0};
        float out[4] = {0, 0, 0, 99};
        const uint8_t* in = reinterpret_cast<const uint8_t*>(origin);
        // The source end is begin + 12 bytes, one position of three floats. The blend gives x =
        // 0.25 * 4 = 1 and y = 0.75 * 4 = 3.
        SkinKernel(2, kKernelP, bones, in, in + 12, &two, reinterpret_cast<uint8_t*>(out));
        EXPECT_FLOAT_EQ(1.0f, out[0]);
        EXPECT_FLOAT_EQ(3.0f, out[1]);
        EXPECT_FLOAT_EQ(0.0f, out[2]);
        EXPECT_EQ(99.0f, out[3]); // nothing past the record

        // One bone per vertex: the index alone, the bone's full matrix.
        const uint32_t one = 1;
        SkinKernel(1, kKernelP, bones, in, in + 12, &one, reinterpret_cast<uint8_t*>(out));
        EXPECT_FLOAT_EQ(0.0f, out[0]);
        EXPECT_FLOAT_EQ(4.0f, out[1]);

        // Four bones, PNT: tangent w -1 survives, normals are not renormalised.
        BoneInfluence4 four = {{0.5f, 0.5f, 0.0f, 0.0f}, {0, 1, 0, 0}};
        const Matrix4x4f scaled[2] = {Scale(2, 2, 2), Scale(2, 2, 2)};
        // Position (1, 0, 0), normal (0, 1, 0) and tangent (1, 0, 0) with w = -1: ten floats,
        // hence the 40-byte range below.
        const float pnt[10] = {1, 0, 0, 0, 1, 0, 1, 0, 0, -1};
        float skinned[10];
        in = reinterpret_cast<const uint8_t*>(pnt);
        SkinKernel(4, kKernelPNT, scaled, in, in + 40, &four, reinterpret_cast<uint8_t*>(skinned));
        EXPECT_FLOAT_EQ(2.0f, skinned[0]);
        EXPECT_FLOAT_EQ(2.0f, Length3(skinned + 3));
        EXPECT_FLOAT_EQ(2.0f, skinned[6]);
        EXPECT_EQ(-1.0f, skinned[9]);
    });
}

TEST(VertexKernels, SkinnedStreamsMatchAReferenceInPlaceAndStopAtTheEnd)
{
    // Five vertices over three rotated, scaled, translated bones, for every bone count and
    // channel set at every SIMD level: each record against a plain reference, in-place skinning
    // (as the skinning pass does it) equal to skinning into another buffer, the float after the
    // stream left alone in both, and the AVX-512 kernels giving the AVX2 kernels' bits.
    Matrix4x4f bones[3];
    // Each bone turns by 0.6 * (b + 1) radians about y and has its own scale and offset, so
    // picking the wrong bone or swapping weights changes the result.
    for (int b = 0; b < 3; b++)
        bones[b].SetTRS(Vector3f(float(b), 2.0f - b, 0.5f * b), Quaternionf(0.0f, std::sin(0.3f * (b + 1)), 0.0f, std::cos(0.3f * (b + 1))),
                        Vector3f(1.0f + b, 1.0f, 0.5f + b));
    const int kCount = 5;
    BoneInfluence4 four[kCount];
    struct Two
    {
        float w[2];
        uint32_t i[2];
    } two[kCount];
    uint32_t one[kCount];
    for (int v = 0; v < kCount; v++)
    {
        // Weights sum to 1. The fourth index repeats the first, so that bone counts 0.4 + 0.1 =
        // 0.5; vertex 4 uses bones 1, 2, 0, 1.
        four[v] = BoneInfluence4{{0.4f, 0.3f, 0.2f, 0.1f}, {v % 3, (v + 1) % 3, (v + 2) % 3, v % 3}};
        two[v] = Two{{0.25f, 0.75f}, {uint32_t((v + 1) % 3), uint32_t(v % 3)}};
        one[v] = uint32_t((v + 2) % 3);
    }
    std::vector<float> avx2Results[3][3]; // by bones per vertex (1, 2, 4) and channels
    simdtest::ForEachSimdLevel([&](SimdLevel level) {
        for (int bonesPerVertex : {1, 2, 4})
            for (int channels = 0; channels < 3; channels++)
            {
                const int floats = channels == kKernelP ? 3 : (channels == kKernelPN ? 6 : 10);
                std::vector<float> source(size_t(kCount * floats));
                for (size_t i = 0; i < source.size(); i++)
                    source[i] = std::sin(float(i) * 1.7f + 0.3f) * 3.0f;
                const void* influences = bonesPerVertex == 1 ? static_cast<const void*>(one)
                                         : bonesPerVertex == 2 ? static_cast<const void*>(two)
                                                               : static_cast<const void*>(four);
                std::vector<float> out(source.size() + 1, 77.0f);
                const uint8_t* begin = reinterpret_cast<const uint8_t*>(source.data());
                SkinKernel(bonesPerVertex, VertexKernelChannels(channels), bones, begin, begin + source.size() * 4, influences,
                           reinterpret_cast<uint8_t*>(out.data()));
                SCOPED_TRACE(testing::Message() << bonesPerVertex << " bones, channels " << channels);
                EXPECT_EQ(77.0f, out.back());
                for (int v = 0; v < kCount; v++)
                {
                    // The reference blends whole matrices first and then transforms; a single bone
                    // takes its matrix with weight 1.
                    float m[16] = {};
                    for (int k = 0; k < bonesPerVertex; k++)
                    {
                        const uint32_t bone = bonesPerVertex == 1 ? one[v] : (bonesPerVertex == 2 ? two[v].i[k] : uint32_t(four[v].boneIndex[k]));
                        const float w = bonesPerVertex == 1 ? 1.0f : (bonesPerVertex == 2 ? two[v].w[k] : four[v].weight[k]);
                        for (int e = 0; e < 16; e++)
                            m[e] += bones[bone].m_Data[e] * w;
                    }
                    const float* in = source.data() + v * floats;
                    const float* got = out.data() + v * floats;
                    // The bound leaves out the tangent's w: 3 floats give one part, 6 give two,
                    // and 10 give three (0, 3 and 6 are below 9, 9 is not).
                    for (int part = 0; part * 3 < floats - 1; part++)
                        for (int axis = 0; axis < 3; axis++)
                        {
                            const float* x = in + part * 3;
                            // Column-major product for one axis. Translation is added for part 0,
                            // the position, and left off for normals and tangents, which are
                            // directions.
                            const float expected = m[axis] * x[0] + m[4 + axis] * x[1] + m[8 + axis] * x[2] + (part == 0 ? m[12 + axis] : 0.0f);
                            EXPECT_NEAR(expected, got[part * 3 + axis], 1e-4f) << "vertex " << v << " part " << part;
                        }
                    if (floats == 10)
                    {
                        EXPECT_EQ(in[9], got[9]);
                    }
                }
                // Source and destination start at the same address here. The sentinel is appended
                // to this copy too, so one byte comparison covers the stream and the float after
                // it.
                std::vector<float> inPlace = source;
                inPlace.push_back(77.0f);
                uint8_t* place = reinterpret_cast<uint8_t*>(inPlace.data());
                SkinKernel(bonesPerVertex, VertexKernelChannels(channels), bones, place, place + source.size() * 4, influences, place);
                EXPECT_EQ(0, std::memcmp(inPlace.data(), out.data(), inPlace.size() * 4));

                // Integer division maps 1, 2 and 4 bones to rows 0, 1 and 2. The stored results
                // come from an earlier AVX2 pass; where that level has not run, the entry is empty
                // and the AVX-512 comparison is skipped.
                std::vector<float>& avx2 = avx2Results[bonesPerVertex / 2][channels];
                if (level == SimdLevel::kAVX2)
                    avx2 = out;
                if (level == SimdLevel::kAVX512 && !avx2.empty())
                {
                    EXPECT_EQ(0, std::memcmp(avx2.data(), out.data(), out.size() * 4)) << "not the AVX2 kernels' bits";
                }
            }
    });
}

// Takes one SkinMeshInfo through the packed entry point and the generic one. SkinVerticesNEON
// returns false for a layout it does not take, having written nothing, so SkinVerticesGeneric can
// still run on the same info.
TEST(VertexKernels, SkinRecordDispatchAndFallback)
{
    const Matrix4x4f bones[1] = {Translation(0, 0, 5)};
    const BoneInfluence4 influence = {{1, 0, 0, 0}, {0, 0, 0, 0}};
    // Position and tangent only (stride 28): the packed kernels refuse, the generic one writes
    // the positions and leaves the rest of each record alone.
    float in[7] = {1, 2, 3, 1, 0, 0, -1};
    float out[7] = {7, 7, 7, 7, 7, 7, 7};
    SkinMeshInfo info;
    info.inVertices = reinterpret_cast<const uint8_t*>(in);
    info.inStride = info.outStride = 28;
    info.vertexCount = 1;
    info.boneWeights = &influence;
    info.cachedPose = bones;
    info.boneCount = 1;
    info.skinTangents = true;
    info.outVertices = out;
    EXPECT_FALSE(SkinVerticesNEON(info));
    EXPECT_EQ(7.0f, out[0]);
    SkinVerticesGeneric(info);
    // z = 3 + 5 from the bone's translation; out[3], where the tangent starts, keeps its 7.
    EXPECT_FLOAT_EQ(8.0f, out[2]);
    EXPECT_EQ(7.0f, out[3]);

    // A bones-per-vertex value the kernels do not know writes nothing.
    info.skinTangents = false;
    info.inStride = info.outStride = 12;
    info.bonesPerVertex = 3;
    float untouched[3] = {9, 9, 9};
    info.outVertices = untouched;
    // The packed path accepts position-only records of 12 bytes, so it returns true even though a
    // count of 3 matches no kernel and the output stays as it was.
    EXPECT_TRUE(SkinVerticesNEON(info));
    EXPECT_EQ(9.0f, untouched[0]);
}

// Begin and end are the same pointer for 18 transform kernels, three point variants and nine
// skinning combinations per SIMD level. A loop that handled a vertex before testing the end would
// overwrite the 0xAB fill.
TEST(VertexKernels, EmptyRangesWriteNothing)
{
    const Matrix4x4f m = Translation(1, 1, 1);
    uint8_t source[64] = {};
    uint8_t out[64];
    std::memset(out, 0xAB, sizeof(out));
    for (int channels = 0; channels < 3; channels++)
        for (int words = 0; words <= 5; words++)
            GetTransformVerticesKernel(VertexKernelChannels(channels), words)(source, source, source, m, out, 24, source);
    for (int variant = 0; variant < 3; variant++)
        TransformPointsKernel(TransformPointsVariant(variant), source, source, m, out, 0x01020304u);
    const uint32_t index = 0;
    simdtest::ForEachSimdLevel([&](SimdLevel) {
        for (int bones : {1, 2, 4})
            for (int channels = 0; channels < 3; channels++)
                SkinKernel(bones, VertexKernelChannels(channels), &m, source, source, &index, out);
    });
    for (uint8_t b : out)
        ASSERT_EQ(0xAB, b);
}

TEST(VertexKernels, StreamTransformLayouts)
{
    // PNT with colour, uv and uv2 copied (index 5): position', normal', 5 words, tangent'.
    struct Vertex
    {
        float p[3], n[3];
        uint32_t color;
        float uv[2], uv2[2];
        float t[4];
    } v = {{1, 0, 0}, {0, 1, 0}, 0xFF00FF00u, {0.25f, 0.5f}, {0.75f, 1.0f}, {1, 0, 0, -1}};
    const Matrix4x4f scale = Scale(2, 2, 2);
    // 3 position, 3 normal, 5 copied and 4 tangent words make 15, and the last slot is the
    // sentinel.
    float out[3 + 3 + 5 + 4 + 1];
    out[15] = 42;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&v);
    // The copied words start at byte 24, the colour, and run for 20 bytes through uv2; the tangent
    // follows at byte 44. Both are handed over as separate pointers beside the vertex range, and
    // the stride is 60 bytes.
    GetTransformVerticesKernel(kKernelPNT, 5)(base, base + sizeof(v), base + 24, scale, reinterpret_cast<uint8_t*>(out), int(sizeof(v)),
                                              base + 44);
    EXPECT_FLOAT_EQ(2.0f, out[0]);
    EXPECT_FLOAT_EQ(2.0f, Length3(out + 3)); // twice as long: no renormalisation
    EXPECT_EQ(0, std::memcmp(out + 6, &v.color, 20));
    EXPECT_FLOAT_EQ(2.0f, out[11]);
    EXPECT_EQ(-1.0f, out[14]);
    EXPECT_EQ(42.0f, out[15]);

    // Sprite points: the colour word right after the position (or the normal) of every record.
    const float sprite[10] = {0, 0, 0, 0.1f, 0.2f, 1, 1, 0, 0.3f, 0.4f};
    const uint8_t* s = reinterpret_cast<const uint8_t*>(sprite);
    // Two sources of 20 bytes each become records of 52 bytes: position at 0, normal at 12, colour
    // at 24 and tangent at 36.
    uint8_t records[2 * 52];
    const uint32_t color = 0x11223344u;
    TransformPointsKernel(kTransformPointsWithNormalTangent, s, s + 40, Translation(0, 0, 1), records, color);
    for (int r = 0; r < 2; r++)
    {
        const uint8_t* rec = records + r * 52;
        uint32_t word;
        std::memcpy(&word, rec + 24, 4);
        EXPECT_EQ(color, word);
        float tail[7];
        std::memcpy(tail, rec + 12, 12);
        EXPECT_FLOAT_EQ(-1.0f, tail[2]); // normal = -z axis
        std::memcpy(tail, rec + 36, 16);
        EXPECT_FLOAT_EQ(1.0f, tail[0]);
        EXPECT_EQ(-1.0f, tail[3]);
    }
    // Without normal and tangent the record is 24 bytes, so the colour lands in float slot 3. The
    // range s to s + 20 covers the first sprite point alone.
    float plain[6];
    TransformPointsKernel(kTransformPointsPlain, s, s + 20, Translation(0, 0, 1), reinterpret_cast<uint8_t*>(plain), color);
    uint32_t word;
    std::memcpy(&word, &plain[3], 4);
    EXPECT_EQ(color, word);
    EXPECT_FLOAT_EQ(1.0f, plain[2]);
}

// One triangle over four vertices. Its edges (1, 0, 0) and (0, 1, 0) have the cross product (0, 0,
// 1), which fixes the winding the kernel must use. Vertex 3 belongs to no triangle and must end up
// with a zero normal.
TEST(VertexKernels, RecalculateNormals)
{
    const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
    const uint32_t indices[3] = {0, 1, 2};
    float normals[4][3];
    // Fills the output with huge floats, so the zero expected for vertex 3 has to be written by
    // the kernel and cannot be left over.
    std::memset(normals, 0x7F, sizeof(normals));
    RecalculateNormalsKernel(reinterpret_cast<const uint8_t*>(positions), 12, indices, 4, 1, reinterpret_cast<uint8_t*>(normals), 12);
    for (int v = 0; v < 3; v++)
    {
        EXPECT_FLOAT_EQ(0.0f, normals[v][0]);
        EXPECT_FLOAT_EQ(0.0f, normals[v][1]);
        EXPECT_FLOAT_EQ(1.0f, normals[v][2]);
    }
    EXPECT_EQ(0.0f, Length3(normals[3]));
}

namespace
{
// A one-vertex buffer of the given channels, interleaved in channel order in one stream or,
// with split, positions/normals/tangents in stream 0 and the rest in stream 1.
struct OneVertexBuffer
{
    // data.buffer points into this storage, so it must not be resized afterwards, and a copied
    // struct would still point at the original's bytes.
    std::vector<uint8_t> bytes;
    VertexBufferData data;

    OneVertexBuffer(uint32_t mask, bool split)
    {
        bytes.assign(256, 0);
        data.buffer = bytes.data();
        data.vertexCount = 1;
        uint32_t offsets[2] = {0, 0};
        // Bits follow the channel numbers: 1, 2 and 32 are position, normal and tangent, and 63
        // selects all six channels.
        const uint32_t streamMask0 = split ? (1u | 2u | 32u) : 63u;
        for (int c = 0; c < kShaderChannelCount; c++)
        {
            if (!(mask & (1u << c)))
                continue;
            const int stream = (streamMask0 & (1u << c)) ? 0 : 1;
            ChannelInfo& channel = data.channels[c];
            channel.stream = uint8_t(stream);
            channel.offset = uint8_t(offsets[stream]);
            channel.format = c == kShaderChannelColor ? 2 : 0;
            // Colour counts as one four-byte element; the others count floats, for example 16
            // bytes / 4 = 4 for the tangent.
            channel.dimension = uint8_t(c == kShaderChannelColor ? 1 : GetDefaultChannelByteSize(c) / 4);
            data.streams[stream].channelMask |= 1u << c;
            offsets[stream] += uint32_t(GetDefaultChannelByteSize(c));
        }
        data.streams[0].stride = offsets[0];
        data.streams[1].stride = offsets[1];
        // Stream 1 starts in the second half of the 256 bytes. All six channels together need 60
        // bytes, so the streams cannot overlap.
        data.streams[1].offset = 128;
        data.bufferSize = 256;
        // Writes a value at stream offset plus channel offset and skips channels the mask left
        // out, so the calls below need no conditions of their own.
        auto put = [&](int c, const float* v, int n) {
            if (data.channels[c].IsValid())
                std::memcpy(bytes.data() + data.streams[data.channels[c].stream].offset + data.channels[c].offset, v, size_t(n) * 4);
        };
        const float p[3] = {1, 2, 3}, n[3] = {0, 1, 0}, t[4] = {1, 0, 0, -1}, uv[2] = {0.5f, 0.25f}, uv2[2] = {0.125f, 0.0625f};
        put(0, p, 3);
        put(1, n, 3);
        put(3, uv, 2);
        put(4, uv2, 2);
        put(5, t, 4);
        if (data.channels[2].IsValid())
        {
            const uint32_t color = 0xCAFEF00Du;
            std::memcpy(bytes.data() + data.streams[data.channels[2].stream].offset + data.channels[2].offset, &color, 4);
        }
    }
};
} // namespace

TEST(VertexKernels, TransformVerticesStridedPicksKernelOrGenericLoop)
{
    // Under a uniform scale of 2 the kernels return normals (and tangents) twice as long, the
    // generic loop keeps their length.
    struct Case
    {
        const char* name;
        uint32_t mask;
        bool split;
        float expectedLength; // normal, or tangent when there is no normal
    };
    // The last three rows fall to the generic loop: uv2 without the uv before it, a tangent
    // without a normal, and data spread over two streams.
    const Case cases[] = {
        {"position normal", 1 | 2, false, 2.0f},
        {"colour uv uv2 (index 5)", 1 | 2 | 4 | 8 | 16, false, 2.0f},
        {"tangent", 1 | 2 | 32, false, 2.0f},
        {"colour and uv2 without uv", 1 | 2 | 4 | 16, false, 1.0f},
        {"tangents without normals", 1 | 8 | 32, false, 1.0f},
        {"two streams", 1 | 2 | 8, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        OneVertexBuffer buffer(c.mask, c.split);
        std::vector<uint8_t> out(GetDefaultVertexStride(c.mask) + 4, 0xEE);
        TransformVerticesStrided(buffer.data, 0, 1, Scale(2, 2, 2), c.mask, out.data());
        float position[3];
        std::memcpy(position, out.data(), 12);
        EXPECT_FLOAT_EQ(2.0f, position[0]);
        EXPECT_FLOAT_EQ(6.0f, position[2]);
        // Walks the output in channel order, adding each present channel's default size; with mask
        // 1 | 2 | 4 | 16 the offsets are 0, 12, 24 and 28.
        int offset = 0;
        float direction[3] = {0, 0, 0};
        for (int ch = 0; ch < kShaderChannelCount; ch++)
        {
            if (!(c.mask & (1u << ch)))
                continue;
            if (ch == kShaderChannelNormal || (ch == kShaderChannelTangent && !(c.mask & 2)))
                std::memcpy(direction, out.data() + offset, 12);
            if (ch == kShaderChannelColor)
            {
                uint32_t color;
                std::memcpy(&color, out.data() + offset, 4);
                EXPECT_EQ(0xCAFEF00Du, color);
            }
            if (ch == kShaderChannelTexCoord1)
            {
                float uv2[2];
                std::memcpy(uv2, out.data() + offset, 8);
                EXPECT_EQ(0.125f, uv2[0]);
            }
            offset += GetDefaultChannelByteSize(ch);
        }
        EXPECT_FLOAT_EQ(c.expectedLength, Length3(direction));
        EXPECT_EQ(0xEE, out[GetDefaultVertexStride(c.mask)]);
    }

    // Non-uniform scale in the generic loop: divided by the first column only, not renormalised.
    OneVertexBuffer buffer(1 | 2 | 4 | 16, false);
    float out[9];
    TransformVerticesStrided(buffer.data, 0, 1, Scale(2, 4, 1), 1 | 2 | 4 | 16, reinterpret_cast<uint8_t*>(out));
    // Normal (0, 1, 0) becomes (0, 4, 0), and dividing by the first column's length 2 leaves (0,
    // 2, 0). The mask has uv2 without uv, which selects the generic loop.
    EXPECT_FLOAT_EQ(2.0f, out[4]);
    // No vertices: nothing written.
    float sentinel = 5.0f;
    TransformVerticesStrided(buffer.data, 0, 0, Scale(2, 2, 2), 1 | 2, reinterpret_cast<uint8_t*>(&sentinel));
    EXPECT_EQ(5.0f, sentinel);
}
