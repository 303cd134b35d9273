#include "Runtime/GfxDevice/VertexKernels.h"
#include <cmath>
#include <cstring>
#include <initializer_list>
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/Simd/SimdLevel.h"
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KYREL_SKIN_AVX2 1
#endif

// Plain loops written so the compiler can keep the matrix in registers and vectorise the
// per-vertex arithmetic; one vertex per iteration, no branches but the loop test.

void CopyMatrix4x4(const float* source, float* destination)
{
    std::memmove(destination, source, 16 * sizeof(float));
}

void TransposeMatrix4x4(const float* source, float* destination)
{
    float t[16];
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            t[c * 4 + r] = source[r * 4 + c];
    std::memcpy(destination, t, sizeof(t));
}

void CalculateSkinMatrices(const Matrix4x4f& m, const Matrix4x4f* bones, const Matrix4x4f* bindPoses, Matrix4x4f* out, int count)
{
    const Matrix4x4f root = m;
    for (int i = 0; i < count; i++)
    {
        Matrix4x4f rootBone;
        MultiplyMatrices4x4(root, bones[i], rootBone);
        MultiplyMatrices4x4(rootBone, bindPoses[i], out[i]);
    }
}

namespace
{
// The upper 3x4 of a matrix: columns 0..3, rows 0..2.
struct Matrix3x4
{
    float c[4][3];
};

inline void Load3x4(const Matrix4x4f& m, Matrix3x4& out)
{
    for (int col = 0; col < 4; col++)
        for (int r = 0; r < 3; r++)
            out.c[col][r] = m.m_Data[col * 4 + r];
}

inline void AddWeighted(const Matrix4x4f& m, float w, Matrix3x4& out)
{
    for (int col = 0; col < 4; col++)
        for (int r = 0; r < 3; r++)
            out.c[col][r] += m.m_Data[col * 4 + r] * w;
}

inline void SetWeighted(const Matrix4x4f& m, float w, Matrix3x4& out)
{
    for (int col = 0; col < 4; col++)
        for (int r = 0; r < 3; r++)
            out.c[col][r] = m.m_Data[col * 4 + r] * w;
}

inline void Point(const Matrix3x4& m, const float* v, float* out)
{
    for (int r = 0; r < 3; r++)
        out[r] = m.c[0][r] * v[0] + m.c[1][r] * v[1] + m.c[2][r] * v[2] + m.c[3][r];
}

inline void Direction(const Matrix3x4& m, const float* v, float* out)
{
    for (int r = 0; r < 3; r++)
        out[r] = m.c[0][r] * v[0] + m.c[1][r] * v[1] + m.c[2][r] * v[2];
}

template<int Channels, int CopyWords>
void TransformVerticesT(const uint8_t* begin, const uint8_t* end, const uint8_t* copySource, const Matrix4x4f& matrix, uint8_t* out,
                        int stride, const uint8_t* tangentSource)
{
    Matrix3x4 m;
    Load3x4(matrix, m);
    for (const uint8_t* in = begin; in < end; in += stride, copySource += stride, tangentSource += stride)
    {
        float v[6];
        float r[3];
        std::memcpy(v, in, Channels == kKernelP ? 12 : 24);
        Point(m, v, r);
        std::memcpy(out, r, 12);
        out += 12;
        if constexpr (Channels != kKernelP)
        {
            Direction(m, v + 3, r);
            std::memcpy(out, r, 12);
            out += 12;
        }
        if constexpr (CopyWords != 0)
        {
            std::memcpy(out, copySource, CopyWords * 4);
            out += CopyWords * 4;
        }
        if constexpr (Channels == kKernelPNT)
        {
            float t[4];
            std::memcpy(t, tangentSource, 16);
            float rt[4];
            Direction(m, t, rt);
            rt[3] = t[3];
            std::memcpy(out, rt, 16);
            out += 16;
        }
    }
}

template<int Channels>
TransformVerticesKernel PickTransformKernel(int copyWords)
{
    switch (copyWords)
    {
    case 0: return &TransformVerticesT<Channels, 0>;
    case 1: return &TransformVerticesT<Channels, 1>;
    case 2: return &TransformVerticesT<Channels, 2>;
    case 3: return &TransformVerticesT<Channels, 3>;
    case 4: return &TransformVerticesT<Channels, 4>;
    case 5: return &TransformVerticesT<Channels, 5>;
    default: return nullptr;
    }
}

template<int Variant>
void TransformPointsT(const uint8_t* begin, const uint8_t* end, const Matrix4x4f& matrix, uint8_t* out, uint32_t color)
{
    const float normal[3] = {-matrix.m_Data[8], -matrix.m_Data[9], -matrix.m_Data[10]};
    const float tangent[4] = {matrix.m_Data[0], matrix.m_Data[1], matrix.m_Data[2], -1.0f};
#ifdef KYREL_SKIN_AVX2
    // The position through the four columns in one register; its 16-byte store spills one
    // float into the next field, which is written right after.
    const __m128 c0 = _mm_loadu_ps(matrix.m_Data);
    const __m128 c1 = _mm_loadu_ps(matrix.m_Data + 4);
    const __m128 c2 = _mm_loadu_ps(matrix.m_Data + 8);
    const __m128 c3 = _mm_loadu_ps(matrix.m_Data + 12);
    for (const uint8_t* in = begin; in < end; in += 20)
    {
        const __m128 v = _mm_loadu_ps(reinterpret_cast<const float*>(in));
        __m128 p = _mm_add_ps(_mm_mul_ps(c0, _mm_shuffle_ps(v, v, 0x00)), c3);
        p = _mm_add_ps(_mm_mul_ps(c1, _mm_shuffle_ps(v, v, 0x55)), p);
        p = _mm_add_ps(_mm_mul_ps(c2, _mm_shuffle_ps(v, v, 0xAA)), p);
        _mm_storeu_ps(reinterpret_cast<float*>(out), p);
        out += 12;
#else
    Matrix3x4 m;
    Load3x4(matrix, m);
    for (const uint8_t* in = begin; in < end; in += 20)
    {
        float v[3];
        float r[3];
        std::memcpy(v, in, 12);
        Point(m, v, r);
        std::memcpy(out, r, 12);
        out += 12;
#endif
        if constexpr (Variant != kTransformPointsPlain)
        {
            std::memcpy(out, normal, 12);
            out += 12;
        }
        std::memcpy(out, &color, 4);
        std::memcpy(out + 4, in + 12, 8);
        out += 12;
        if constexpr (Variant == kTransformPointsWithNormalTangent)
        {
            std::memcpy(out, tangent, 16);
            out += 16;
        }
    }
}

template<int Bones>
inline void BlendSkinMatrix(const Matrix4x4f* bones, const uint8_t* influence, Matrix3x4& s)
{
    if constexpr (Bones == 1)
    {
        uint32_t index;
        std::memcpy(&index, influence, 4);
        Load3x4(bones[index], s);
    }
    else
    {
        float w[Bones];
        uint32_t index[Bones];
        std::memcpy(w, influence, Bones * 4);
        std::memcpy(index, influence + Bones * 4, Bones * 4);
        SetWeighted(bones[index[0]], w[0], s);
        for (int b = 1; b < Bones; b++)
            AddWeighted(bones[index[b]], w[b], s);
    }
}

template<int Bones, int Channels>
void SkinT(const Matrix4x4f* bones, const uint8_t* begin, const uint8_t* end, const uint8_t* influences, uint8_t* out)
{
    constexpr int kStride = Channels == kKernelP ? 12 : (Channels == kKernelPN ? 24 : 40);
    constexpr int kInfluenceSize = Bones == 1 ? 4 : Bones * 8;
    for (const uint8_t* in = begin; in < end; in += kStride, out += kStride, influences += kInfluenceSize)
    {
        Matrix3x4 s;
        BlendSkinMatrix<Bones>(bones, influences, s);
        float v[10];
        std::memcpy(v, in, kStride);
        float r[10];
        Point(s, v, r);
        if constexpr (Channels != kKernelP)
            Direction(s, v + 3, r + 3);
        if constexpr (Channels == kKernelPNT)
        {
            Direction(s, v + 6, r + 6);
            r[9] = v[9];
        }
        std::memcpy(out, r, kStride);
    }
}

#ifdef KYREL_SKIN_AVX2
// The first three floats of a register: eight bytes and four.
__attribute__((target("avx2,fma"), always_inline)) inline void StoreThreeFloats(float* out, __m128 v)
{
    _mm_storel_pi(reinterpret_cast<__m64*>(out), v);
    _mm_store_ss(out + 2, _mm_movehl_ps(v, v));
}

// The same kernels with the four blended columns in two 256-bit registers and fused
// multiply-adds. A record's inputs are all read before anything of it is written. The last part
// of a P or PN record (the position, the normal) is stored as three floats in place, where the
// next record is still to be read (a 16-byte store there would also stall that read), and into
// another buffer (kSeparateOutput) as one 16-byte store whose fourth float lands on the next
// output record, written next; PNT records ignore it. The other 16-byte stores' fourth floats
// are the record's next part, read already and stored right after. The 16-byte loads of a P or
// PN record reach into the next record, so the last record of such streams goes through the
// plain kernel.
template<int Bones, int Channels, bool kSeparateOutput = false>
__attribute__((target("avx2,fma"))) void SkinAVX2(const Matrix4x4f* bones, const uint8_t* begin, const uint8_t* end, const uint8_t* influences,
                                                   uint8_t* out)
{
    constexpr int kStride = Channels == kKernelP ? 12 : (Channels == kKernelPN ? 24 : 40);
    constexpr int kInfluenceSize = Bones == 1 ? 4 : Bones * 8;
    const size_t count = size_t(end - begin) / kStride;
    const size_t vectorCount = Channels == kKernelPNT ? count : (count > 0 ? count - 1 : 0);
    const uint8_t* in = begin;
    for (size_t v = 0; v < vectorCount; v++, in += kStride, out += kStride, influences += kInfluenceSize)
    {
        __m256 c01, c23;
        if constexpr (Bones == 1)
        {
            uint32_t index;
            std::memcpy(&index, influences, 4);
            c01 = _mm256_loadu_ps(bones[index].m_Data);
            c23 = _mm256_loadu_ps(bones[index].m_Data + 8);
        }
        else
        {
            // Weights broadcast straight from the record (no round trip through the stack).
            const float* w = reinterpret_cast<const float*>(influences);
            uint32_t index[Bones];
            std::memcpy(index, influences + Bones * 4, Bones * 4);
            __m256 weight = _mm256_broadcast_ss(w);
            c01 = _mm256_mul_ps(_mm256_loadu_ps(bones[index[0]].m_Data), weight);
            c23 = _mm256_mul_ps(_mm256_loadu_ps(bones[index[0]].m_Data + 8), weight);
            weight = _mm256_broadcast_ss(w + 1);
            c01 = _mm256_fmadd_ps(_mm256_loadu_ps(bones[index[1]].m_Data), weight, c01);
            c23 = _mm256_fmadd_ps(_mm256_loadu_ps(bones[index[1]].m_Data + 8), weight, c23);
            if constexpr (Bones == 4)
            {
                // Bones 2 and 3 summed apart and added last: two short chains instead of one long.
                weight = _mm256_broadcast_ss(w + 2);
                __m256 d01 = _mm256_mul_ps(_mm256_loadu_ps(bones[index[2]].m_Data), weight);
                __m256 d23 = _mm256_mul_ps(_mm256_loadu_ps(bones[index[2]].m_Data + 8), weight);
                weight = _mm256_broadcast_ss(w + 3);
                d01 = _mm256_fmadd_ps(_mm256_loadu_ps(bones[index[3]].m_Data), weight, d01);
                d23 = _mm256_fmadd_ps(_mm256_loadu_ps(bones[index[3]].m_Data + 8), weight, d23);
                c01 = _mm256_add_ps(c01, d01);
                c23 = _mm256_add_ps(c23, d23);
            }
        }
        const __m128 c0 = _mm256_castps256_ps128(c01);
        const __m128 c1 = _mm256_extractf128_ps(c01, 1);
        const __m128 c2 = _mm256_castps256_ps128(c23);
        const __m128 c3 = _mm256_extractf128_ps(c23, 1);
        // Sixteen-byte loads stay inside this record and the next one (the last record of a P
        // or PN stream is not handled here).
        const float* r = reinterpret_cast<const float*>(in);
        const __m128 pin = _mm_loadu_ps(r);
        __m128 p = _mm_fmadd_ps(c0, _mm_permute_ps(pin, 0x00), c3);
        p = _mm_fmadd_ps(c1, _mm_permute_ps(pin, 0x55), p);
        p = _mm_fmadd_ps(c2, _mm_permute_ps(pin, 0xAA), p);
        __m128 n = _mm_setzero_ps(), t = _mm_setzero_ps();
        if constexpr (Channels != kKernelP)
        {
            const __m128 nin = _mm_loadu_ps(r + 3);
            n = _mm_mul_ps(c0, _mm_permute_ps(nin, 0x00));
            n = _mm_fmadd_ps(c1, _mm_permute_ps(nin, 0x55), n);
            n = _mm_fmadd_ps(c2, _mm_permute_ps(nin, 0xAA), n);
        }
        if constexpr (Channels == kKernelPNT)
        {
            const __m128 tin = _mm_loadu_ps(r + 6);
            t = _mm_mul_ps(c0, _mm_permute_ps(tin, 0x00));
            t = _mm_fmadd_ps(c1, _mm_permute_ps(tin, 0x55), t);
            t = _mm_fmadd_ps(c2, _mm_permute_ps(tin, 0xAA), t);
            t = _mm_blend_ps(t, tin, 8);
        }
        float* o = reinterpret_cast<float*>(out);
        if constexpr (Channels == kKernelP && !kSeparateOutput)
            StoreThreeFloats(o, p);
        else
            _mm_storeu_ps(o, p);
        if constexpr (Channels == kKernelPN && !kSeparateOutput)
            StoreThreeFloats(o + 3, n);
        else if constexpr (Channels != kKernelP)
            _mm_storeu_ps(o + 3, n);
        if constexpr (Channels == kKernelPNT)
            _mm_storeu_ps(o + 6, t);
    }
    if (vectorCount < count)
        SkinT<Bones, Channels>(bones, in, end, influences, out);
}
#endif

#ifdef KYREL_SKIN_AVX2
// The same arithmetic again with the whole blended matrix in one 512-bit register: one load
// and one fused multiply-add per bone, and position, normal and tangent transformed together
// in the register's first three lanes. Records are read and written with masked moves, so no
// record needs the plain kernel and nothing past the stream is touched. Sums run in the same
// order as above (a -0 addend where those kernels multiply), so both give the same bits.
// GCC 12's AVX-512 headers fill the unused source of their unmasked shuffles, permutes and
// extracts with a self-initialised "undefined" register, which its uninitialised-use warnings
// then report at every call; no lane of that register reaches a result.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template<int Bones, int Channels>
__attribute__((target("avx512f,avx2,fma"))) void SkinAVX512(const Matrix4x4f* bones, const uint8_t* begin, const uint8_t* end,
                                                             const uint8_t* influences, uint8_t* out)
{
    constexpr int kStride = Channels == kKernelP ? 12 : (Channels == kKernelPN ? 24 : 40);
    constexpr int kInfluenceSize = Bones == 1 ? 4 : Bones * 8;
    const __mmask16 recordMask = __mmask16((1u << (kStride / 4)) - 1);
    const size_t count = size_t(end - begin) / kStride;
    // Lanes 0-3 take the position's x, y, z; lanes 4-7 the normal's; lanes 8-11 the tangent's.
    const __m512i pickX = _mm512_setr_epi32(0, 0, 0, 0, 3, 3, 3, 3, 6, 6, 6, 6, 0, 0, 0, 0);
    const __m512i pickY = _mm512_setr_epi32(1, 1, 1, 1, 4, 4, 4, 4, 7, 7, 7, 7, 1, 1, 1, 1);
    const __m512i pickZ = _mm512_setr_epi32(2, 2, 2, 2, 5, 5, 5, 5, 8, 8, 8, 8, 2, 2, 2, 2);
    // Back to the record: x, y, z of each lane, then the tangent's w from the input (16 + 9).
    const __m512i pack = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 25, 0, 0, 0, 0, 0, 0);
    const __m512 negativeZero = _mm512_set1_ps(-0.0f);
    const uint8_t* in = begin;
    for (size_t v = 0; v < count; v++, in += kStride, out += kStride, influences += kInfluenceSize)
    {
        __m512 m;
        if constexpr (Bones == 1)
        {
            uint32_t index;
            std::memcpy(&index, influences, 4);
            m = _mm512_loadu_ps(bones[index].m_Data);
        }
        else
        {
            const float* w = reinterpret_cast<const float*>(influences);
            uint32_t index[Bones];
            std::memcpy(index, influences + Bones * 4, Bones * 4);
            m = _mm512_mul_ps(_mm512_loadu_ps(bones[index[0]].m_Data), _mm512_set1_ps(w[0]));
            m = _mm512_fmadd_ps(_mm512_loadu_ps(bones[index[1]].m_Data), _mm512_set1_ps(w[1]), m);
            if constexpr (Bones == 4)
            {
                __m512 d = _mm512_mul_ps(_mm512_loadu_ps(bones[index[2]].m_Data), _mm512_set1_ps(w[2]));
                d = _mm512_fmadd_ps(_mm512_loadu_ps(bones[index[3]].m_Data), _mm512_set1_ps(w[3]), d);
                m = _mm512_add_ps(m, d);
            }
        }
        __m512 record;
        if constexpr (Channels == kKernelPNT)
        {
            // Eight floats and two: masked moves across cache lines cost more than split ones.
            record = _mm512_castps256_ps512(_mm256_loadu_ps(reinterpret_cast<const float*>(in)));
            record = _mm512_insertf32x4(record, _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(in + 32))), 2);
        }
        else
            record = _mm512_maskz_loadu_ps(recordMask, in);
        const __m512 c0 = _mm512_shuffle_f32x4(m, m, 0x00);
        const __m512 c1 = _mm512_shuffle_f32x4(m, m, 0x55);
        const __m512 c2 = _mm512_shuffle_f32x4(m, m, 0xAA);
        // The translation only in the position's lane.
        const __m512 c3 = _mm512_mask_shuffle_f32x4(negativeZero, 0x000F, m, m, 0xFF);
        __m512 r = _mm512_fmadd_ps(c0, _mm512_permutexvar_ps(pickX, record), c3);
        r = _mm512_fmadd_ps(c1, _mm512_permutexvar_ps(pickY, record), r);
        r = _mm512_fmadd_ps(c2, _mm512_permutexvar_ps(pickZ, record), r);
        const __m512 result = _mm512_permutex2var_ps(r, pack, record);
        if constexpr (Channels == kKernelPNT)
        {
            _mm256_storeu_ps(reinterpret_cast<float*>(out), _mm512_castps512_ps256(result));
            _mm_store_sd(reinterpret_cast<double*>(out + 32), _mm_castps_pd(_mm512_extractf32x4_ps(result, 2)));
        }
        else
            _mm512_mask_storeu_ps(out, recordMask, result);
    }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

template<int Bones>
void SkinForChannels(VertexKernelChannels channels, const Matrix4x4f* bones, const uint8_t* begin, const uint8_t* end, const uint8_t* influences,
                     uint8_t* out)
{
#ifdef KYREL_SKIN_AVX2
    const SimdLevel level = GetSimdLevel();
    if (level >= SimdLevel::kAVX512)
    {
        switch (channels)
        {
        case kKernelP: SkinAVX512<Bones, kKernelP>(bones, begin, end, influences, out); break;
        case kKernelPN: SkinAVX512<Bones, kKernelPN>(bones, begin, end, influences, out); break;
        case kKernelPNT: SkinAVX512<Bones, kKernelPNT>(bones, begin, end, influences, out); break;
        }
        return;
    }
    if (level >= SimdLevel::kAVX2)
    {
        switch (channels)
        {
        case kKernelP:
            if (out == begin)
                SkinAVX2<Bones, kKernelP>(bones, begin, end, influences, out);
            else
                SkinAVX2<Bones, kKernelP, true>(bones, begin, end, influences, out);
            break;
        case kKernelPN:
            if (out == begin)
                SkinAVX2<Bones, kKernelPN>(bones, begin, end, influences, out);
            else
                SkinAVX2<Bones, kKernelPN, true>(bones, begin, end, influences, out);
            break;
        case kKernelPNT: SkinAVX2<Bones, kKernelPNT>(bones, begin, end, influences, out); break;
        }
        return;
    }
#endif
    switch (channels)
    {
    case kKernelP: SkinT<Bones, kKernelP>(bones, begin, end, influences, out); break;
    case kKernelPN: SkinT<Bones, kKernelPN>(bones, begin, end, influences, out); break;
    case kKernelPNT: SkinT<Bones, kKernelPNT>(bones, begin, end, influences, out); break;
    }
}
} // namespace

TransformVerticesKernel GetTransformVerticesKernel(VertexKernelChannels channels, int copyWords)
{
    switch (channels)
    {
    case kKernelP: return PickTransformKernel<kKernelP>(copyWords);
    case kKernelPN: return PickTransformKernel<kKernelPN>(copyWords);
    case kKernelPNT: return PickTransformKernel<kKernelPNT>(copyWords);
    }
    return nullptr;
}

void TransformPointsKernel(TransformPointsVariant variant, const uint8_t* begin, const uint8_t* end, const Matrix4x4f& matrix, uint8_t* out,
                           uint32_t color)
{
    switch (variant)
    {
    case kTransformPointsPlain: TransformPointsT<kTransformPointsPlain>(begin, end, matrix, out, color); break;
    case kTransformPointsWithNormal: TransformPointsT<kTransformPointsWithNormal>(begin, end, matrix, out, color); break;
    case kTransformPointsWithNormalTangent: TransformPointsT<kTransformPointsWithNormalTangent>(begin, end, matrix, out, color); break;
    }
}

void SkinKernel(int bonesPerVertex, VertexKernelChannels channels, const Matrix4x4f* bones, const uint8_t* begin, const uint8_t* end,
                const void* influences, uint8_t* out)
{
    const uint8_t* inf = static_cast<const uint8_t*>(influences);
    switch (bonesPerVertex)
    {
    case 1: SkinForChannels<1>(channels, bones, begin, end, inf, out); break;
    case 2: SkinForChannels<2>(channels, bones, begin, end, inf, out); break;
    case 4: SkinForChannels<4>(channels, bones, begin, end, inf, out); break;
    default: break;
    }
}

bool SkinVerticesNEON(const SkinMeshInfo& info)
{
    if (info.skinTangents && !info.skinNormals)
        return false;
    const VertexKernelChannels channels = info.skinNormals ? (info.skinTangents ? kKernelPNT : kKernelPN) : kKernelP;
    const uint8_t* begin = info.inVertices;
    const uint8_t* end = begin + size_t(info.inStride) * size_t(info.vertexCount > 0 ? info.vertexCount : 0);
    SkinKernel(info.bonesPerVertex, channels, info.cachedPose, begin, end, info.GetInfluences(), static_cast<uint8_t*>(info.outVertices));
    return true;
}

void SkinVerticesGeneric(const SkinMeshInfo& info)
{
    const int bones = info.bonesPerVertex;
    if (bones != 1 && bones != 2 && bones != 4)
        return;
    const uint8_t* influence = static_cast<const uint8_t*>(info.GetInfluences());
    const int influenceSize = bones == 1 ? 4 : bones * 8;
    const uint8_t* in = info.inVertices;
    uint8_t* out = static_cast<uint8_t*>(info.outVertices);
    for (int v = 0; v < info.vertexCount; v++, in += info.inStride, out += info.outStride, influence += influenceSize)
    {
        Matrix3x4 s;
        if (bones == 1)
            BlendSkinMatrix<1>(info.cachedPose, influence, s);
        else if (bones == 2)
            BlendSkinMatrix<2>(info.cachedPose, influence, s);
        else
            BlendSkinMatrix<4>(info.cachedPose, influence, s);
        float p[3];
        float r[3];
        std::memcpy(p, in, 12);
        Point(s, p, r);
        std::memcpy(out, r, 12);
    }
}

void RecalculateNormalsKernel(const uint8_t* positions, int positionStride, const uint32_t* indices, int vertexCount, int triangleCount,
                              uint8_t* normals, int normalStride)
{
    const float zero[3] = {0, 0, 0};
    for (int v = 0; v < vertexCount; v++)
        std::memcpy(normals + size_t(v) * normalStride, zero, 12);
    auto position = [&](uint32_t i, float* out) { std::memcpy(out, positions + size_t(i) * positionStride, 12); };
    for (int t = 0; t < triangleCount; t++)
    {
        const uint32_t a = indices[3 * t], b = indices[3 * t + 1], c = indices[3 * t + 2];
        float pa[3], pb[3], pc[3];
        position(a, pa);
        position(b, pb);
        position(c, pc);
        const float e1[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
        const float e2[3] = {pc[0] - pa[0], pc[1] - pa[1], pc[2] - pa[2]};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        for (uint32_t idx : {a, b, c})
        {
            float acc[3];
            uint8_t* dst = normals + size_t(idx) * normalStride;
            std::memcpy(acc, dst, 12);
            for (int k = 0; k < 3; k++)
                acc[k] += n[k];
            std::memcpy(dst, acc, 12);
        }
    }
    for (int v = 0; v < vertexCount; v++)
    {
        uint8_t* dst = normals + size_t(v) * normalStride;
        float n[3];
        std::memcpy(n, dst, 12);
        const float l = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        if (l != 0.0f)
        {
            const float inv = 1.0f / std::sqrt(l);
            for (float& x : n)
                x *= inv;
            std::memcpy(dst, n, 12);
        }
    }
}
