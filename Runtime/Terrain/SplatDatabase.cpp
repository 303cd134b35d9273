/*
 * Blends a terrain's tiled splat textures into one base-map texture on the CPU, and sets up the
 * materials that draw the terrain. AwakeAfterLoad repairs the resolutions, makes missing alpha
 * maps and marks the base map dirty; UpdateBaseMapIfDirty then leads to RegenerateBaseMap. That
 * picks a mip level for each splat, walks it in 16.16 fixed point, weighs four splats per alpha
 * map, builds the mip levels and uploads on request. SplatMaterials reaches the same database
 * through the terrain data's id and drops its shaders and materials when the template material
 * changes.
 */
#include "Runtime/Terrain/SplatDatabase.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Simd/SimdLevel.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Threads/Thread.h"

namespace
{
const int kTerrainHideFlags = 13;

struct SplatNames
{
    // Shader property ids; entry i of splat and normal serves the splats whose index modulo 4 is
    // i.
    int mainTex, control, splat[4], normal[4];
};

const SplatNames& Names()
{
    // Initialised on the first call; C++ runs this once even when the loading thread and the main
    // thread arrive together.
    static const SplatNames names = [] {
        SplatNames n;
        n.mainTex = FastPropertyName().Init("_MainTex");
        n.control = FastPropertyName().Init("_Control");
        char text[16];
        for (int i = 0; i < 4; ++i)
        {
            std::snprintf(text, sizeof(text), "_Splat%d", i);
            n.splat[i] = FastPropertyName().Init(text);
            std::snprintf(text, sizeof(text), "_Normal%d", i);
            n.normal[i] = FastPropertyName().Init(text);
        }
        return n;
    }();
    return names;
}

// Falls back to the default instead of clamping, so a zero or negative size from a saved asset
// does not reach the size arithmetic and divisions further on.
int ValidResolution(int resolution, const char* what, int reportID)
{
    if (resolution >= 1 && resolution <= SplatDatabase::kMaxResolution)
        return resolution;
    ErrorStringObject(FormatString("Terrain %s resolution %d is out of range (1 to %d); %d is used.", what, resolution,
                                   SplatDatabase::kMaxResolution, SplatDatabase::kDefaultResolution)
                          .c_str(),
                      reportID);
    return SplatDatabase::kDefaultResolution;
}

// A float turned into a 32-bit fixed-point word: 0 when it is not finite or out of range.
uint32_t FixedWord(float value)
{
    // Converting a float outside the int32 range is undefined, hence the test first. Negative
    // values pass and wrap: half a texel to the left is -32768, or 0xFFFF8000, which the mask of a
    // 4-texel row (0x3FFFF) turns into 0x38000, texel 3.5.
    if (!std::isfinite(value) || value >= 2147483648.0f || value < -2147483648.0f)
        return 0;
    return uint32_t(int32_t(value));
}

// The number of base-map texels one splat tile covers along an axis (at least 1).
int TexelsPerTile(int resolution, float tiles)
{
    // 1024 texels over 16 tiles give 64. Zero tiles divide to infinity and give 1, so callers can
    // divide by the result; the cap of 2^20 keeps the product of two results within 64 bits.
    const float texels = float(resolution) / tiles;
    if (!std::isfinite(texels) || texels < 1.0f)
        return 1;
    return texels > 1048576.0f ? 1048576 : int(texels);
}

// A texture reference of the asset. The base map is also made on the loading thread (the
// asset's threaded awake), where a reference resolves through the loading thread's own lookup:
// the main-thread path would read a second copy of the texture there and upload it from a
// thread without the device, leaving the materials with empty textures.
Texture2D* ResolveTexture(const PPtr<Texture2D>& reference)
{
    if (CurrentThreadIsMainThread())
        return reference;
    Object* object = ObjectFromInstanceId(reference.GetInstanceID());
    // The lookup by id yields a plain Object, so its class is tested before the cast; an object of
    // another class counts as null.
    return object != nullptr && IsDerivedFrom(object->GetClassID(), kClassID_Texture2D) ? static_cast<Texture2D*>(object) : nullptr;
}

// One splat's sampler over its mip level: the texture column of every base-map column (the
// same for every row), and the base-map rows it makes, one per texture row, kept while few.
struct SplatSampler
{
    // The chosen mip level, rows times rowWidth texels. A null splat keeps the defaults below and
    // one white texel, which Row then repeats without a special case.
    std::vector<uint32_t> pixels;
    // 16.16 fixed-point positions in texels. A mask is the side times 65536 less 1: for a side of
    // 4 it is 0x3FFFF, and position 0x45000 wraps to 0x05000. A masked value cannot exceed its
    // mask, so the texel index stays inside the level.
    uint32_t maskU = 0, maskV = 0, stepU = 0, stepV = 0, startU = 0, V = 0;
    int rowWidth = 1, rows = 1;
    std::vector<uint32_t> columns;
    std::vector<uint32_t> made;  // rows * R texels when kept, else one row
    std::vector<uint8_t> isMade; // per texture row, when kept

    // The splat's texels across base-map row (V >> 16).
    const uint32_t* Row(int R)
    {
        // V is masked with maskV by whoever sets it, so v is a valid texture row.
        const int v = int(V >> 16);
        const bool kept = !isMade.empty();
        // When rows are not kept, each call overwrites the same single row, so the pointer holds
        // only until the next call on this sampler.
        uint32_t* out = made.data() + (kept ? size_t(v) * size_t(R) : 0);
        if (kept && isMade[size_t(v)])
            return out;
        const uint32_t* source = pixels.data() + size_t(v) * size_t(rowWidth);
        for (int x = 0; x < R; ++x)
            out[x] = source[columns[size_t(x)]];
        if (kept)
            isMade[size_t(v)] = 1;
        return out;
    }
};

// Base-map rows of texture rows are kept up to this many texels a splat.
const size_t kMaxKeptSplatTexels = size_t(1) << 18;

// One splat texel c weighted by q (0..255): red, green and blue each times q / 256, alpha 0.
inline uint32_t Weigh(uint32_t c, uint32_t q)
{
    // Red and blue are multiplied together in one word, green apart; a product is at most 255 *
    // 255 = 65025, so none spills into its neighbour. Red 200 with weight 128 gives 25600 >> 8 =
    // 100, and 255 with weight 255 gives 254. Sums stay within a byte while the weights of a texel
    // total at most 255.
    return ((((c & 0x00FF00FFu) * q) >> 8) & 0x00FF00FFu) | ((((c >> 8) & 0x00FF00FFu) * q) & 0xFF00u);
}

// The truncated average of each byte pair (as the image code halves a level).
inline uint32_t AverageBytes(uint32_t a, uint32_t b)
{
    // The shared bits plus half of the differing ones. Clearing each byte's lowest bit before the
    // shift keeps it from falling into the byte below: for 5 and 8 this is 0 + (13 & 0xFE) / 2 =
    // 6.
    return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1);
}

// The weight of splat k of a map sits in byte bytes[k] of the map's 32-bit words (RGBA32: k;
// ARGB32: k + 1, wrapping), so the maps are read as they are stored.

typedef uint32_t U32x4 __attribute__((vector_size(16)));
// Unsigned lanes shift right with zeros, which products of 32768 and above need.
typedef uint16_t U16x8 __attribute__((vector_size(16)));

// out[x] (+)= the texels of up to four splats weighted by their alpha map's bytes, four texels
// at a time. Each product of a channel and a weight fits 16 bits, so the pairs of channels
// multiply in 16-bit lanes with the weight in both halves, as the 32-bit products do.
void AddWeightedRowsSSE(uint32_t* out, const uint32_t* const* texels, int count, const uint32_t* alpha, const int* bytes, bool accumulate, int R)
{
    int x = 0;
    for (; x + 4 <= R; x += 4)
    {
        // Loads and stores go through memcpy because the rows are only sure to be aligned to 4
        // bytes, not 16.
        U32x4 sum = {0, 0, 0, 0}, a;
        if (accumulate)
            std::memcpy(&sum, out + x, 16);
        std::memcpy(&a, alpha + x, 16);
        for (int k = 0; k < count; ++k)
        {
            U32x4 c;
            std::memcpy(&c, texels[k] + x, 16);
            // Moves this splat's weight byte to the bottom of each texel's word; the next line
            // copies it to the upper half, so 0x80 becomes 0x00800080.
            U32x4 q = (a >> uint32_t(8 * bytes[k])) & 0xFFu;
            q |= q << 16;
            const U16x8 rb = (reinterpret_cast<U16x8>(c & 0x00FF00FFu) * reinterpret_cast<U16x8>(q)) >> 8;
            // The shift leaves green in the low lane and alpha in the high one. Green's product
            // already has its upper byte in the right place, and the 0xFF00 mask below drops
            // alpha's product.
            const U16x8 g = (reinterpret_cast<U16x8>(c) >> 8) * reinterpret_cast<U16x8>(q);
            sum += reinterpret_cast<U32x4>(rb) | (reinterpret_cast<U32x4>(g) & 0xFF00u);
        }
        std::memcpy(out + x, &sum, 16);
    }
    // The last R % 4 texels, with the same arithmetic, so a texel's result does not depend on
    // which loop made it.
    for (; x < R; ++x)
    {
        uint32_t sum = accumulate ? out[x] : 0;
        for (int k = 0; k < count; ++k)
            sum += Weigh(texels[k][x], (alpha[x] >> (8 * bytes[k])) & 0xFF);
        out[x] = sum;
    }
}

// The next level of a square RGBA32 level of side w (even): each pixel the average of the
// averages of its two pixel pairs.
void HalveLevelScalar(const uint32_t* source, uint32_t* target, int w, int from)
{
    // Columns before `from` are left alone: the vector version has filled them already and passes
    // the count here. Both levels are tightly packed, with no padding between rows.
    const int w2 = w / 2;
    for (int y = 0; y < w2; ++y)
    {
        const uint32_t* s0 = source + size_t(2 * y) * size_t(w);
        const uint32_t* s1 = s0 + w;
        uint32_t* d = target + size_t(y) * size_t(w2);
        for (int x = from; x < w2; ++x)
            d[x] = AverageBytes(AverageBytes(s0[2 * x], s0[2 * x + 1]), AverageBytes(s1[2 * x], s1[2 * x + 1]));
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same eight texels at a time; one byte shuffle spreads each weight into both halves.
__attribute__((target("avx2"))) void AddWeightedRowsAVX2(uint32_t* out, const uint32_t* const* texels, int count, const uint32_t* alpha,
                                                         const int* bytes, bool accumulate, int R)
{
    const __m256i low = _mm256_set1_epi32(0x00FF00FF), green = _mm256_set1_epi32(0x0000FF00);
    __m256i spread[4];
    for (int k = 0; k < count; ++k)
    {
        alignas(32) int8_t mask[32];
        for (int i = 0; i < 32; i += 4)
        {
            // The byte shuffle works within 128-bit halves, so indices restart at 16. For i = 20
            // and byte 2 the index is 4 + 2 = 6: the weight of the second texel in the upper half.
            // It lands in bytes 0 and 2 of the texel's word.
            mask[i] = mask[i + 2] = int8_t((i & 15) + bytes[k]);
            // An index with its top bit set writes zero, so each 16-bit lane holds just the
            // weight.
            mask[i + 1] = mask[i + 3] = int8_t(0x80);
        }
        spread[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(mask));
    }
    int x = 0;
    for (; x + 8 <= R; x += 8)
    {
        __m256i sum = accumulate ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + x)) : _mm256_setzero_si256();
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(alpha + x));
        for (int k = 0; k < count; ++k)
        {
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels[k] + x));
            const __m256i q = _mm256_shuffle_epi8(a, spread[k]);
            // A 16-bit multiply keeps the low half of a product, which is the whole product here
            // as it is at most 65025.
            const __m256i rb = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(c, low), q), 8);
            const __m256i g = _mm256_and_si256(_mm256_mullo_epi16(_mm256_srli_epi16(c, 8), q), green);
            sum = _mm256_add_epi32(sum, _mm256_or_si256(rb, g));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), sum);
    }
    // Up to seven texels remain when R is not a multiple of 8; Weigh gives them the same values.
    for (; x < R; ++x)
    {
        uint32_t sum = accumulate ? out[x] : 0;
        for (int k = 0; k < count; ++k)
            sum += Weigh(texels[k][x], (alpha[x] >> (8 * bytes[k])) & 0xFF);
        out[x] = sum;
    }
}

__attribute__((target("avx2"), always_inline)) inline __m256i AverageBytesAVX2(__m256i a, __m256i b)
{
    // AverageBytes on eight words: the 0xFE mask again stops bits from crossing bytes in the
    // 32-bit shift.
    const __m256i fe = _mm256_set1_epi32(int(0xFEFEFEFEu));
    return _mm256_add_epi32(_mm256_and_si256(a, b), _mm256_srli_epi32(_mm256_and_si256(_mm256_xor_si256(a, b), fe), 1));
}

// The averages of the pixel pairs of 16 pixels of a row.
__attribute__((target("avx2"), always_inline)) inline __m256i AveragePairsAVX2(const uint32_t* row)
{
    const __m256 p = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)));
    const __m256 q = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 8)));
    // The casts change only the type. 0x88 takes the even pixels and 0xDD the odd ones, half
    // register by half register, so the pair averages come out in the order 0, 1, 4, 5, 2, 3, 6,
    // 7.
    return AverageBytesAVX2(_mm256_castps_si256(_mm256_shuffle_ps(p, q, 0x88)), _mm256_castps_si256(_mm256_shuffle_ps(p, q, 0xDD)));
}

// Eight target pixels at a time: the even and odd pixels of each source row taken apart, the
// pairs averaged, then the rows.
__attribute__((target("avx2"))) void HalveLevelAVX2(const uint32_t* source, uint32_t* target, int w)
{
    const int w2 = w / 2;
    // The number of target columns done by vectors, the same in each row because it depends only
    // on w2. It stays 0 for targets narrower than 8, and the scalar pass at the end then does the
    // whole level.
    int done = 0;
    for (int y = 0; y < w2; ++y)
    {
        const uint32_t* s0 = source + size_t(2 * y) * size_t(w);
        const uint32_t* s1 = s0 + w;
        uint32_t* d = target + size_t(y) * size_t(w2);
        int x = 0;
        for (; x + 8 <= w2; x += 8)
        {
            // The shuffles leave the 64-bit quarters in the order 0, 2, 1, 3.
            const __m256i v = _mm256_permute4x64_epi64(AverageBytesAVX2(AveragePairsAVX2(s0 + 2 * x), AveragePairsAVX2(s1 + 2 * x)), 0xD8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), v);
        }
        done = x;
    }
    HalveLevelScalar(source, target, w, done);
}
#endif

void AddWeightedRows(uint32_t* out, const uint32_t* const* texels, int count, const uint32_t* alpha, const int* bytes, bool accumulate, int R)
{
#if defined(__x86_64__) && defined(__GNUC__)
    // Tested at run time: the AVX2 version is compiled for that instruction set alone and would
    // fault on a processor without it. Both versions produce the same words.
    if (SimdLevelAtLeast(SimdLevel::kAVX2))
        return AddWeightedRowsAVX2(out, texels, count, alpha, bytes, accumulate, R);
#endif
    AddWeightedRowsSSE(out, texels, count, alpha, bytes, accumulate, R);
}

// The mip levels of a square RGBA32 base map whose side is a power of two, level after level as
// the texture keeps them: the same truncated averages as the texture's own rebuild, on vectors.
void BuildPowerOfTwoMipLevels(uint32_t* level0, int R)
{
    // The buffer must hold the full chain down to 1 x 1. For R = 4 the levels start at texels 0,
    // 16 and 20, 21 texels in total; RegenerateBaseMap checks the side and the level count before
    // calling.
    uint32_t* level = level0;
    for (int w = R; w > 1; w /= 2)
    {
        uint32_t* next = level + size_t(w) * size_t(w);
#if defined(__x86_64__) && defined(__GNUC__)
        if (SimdLevelAtLeast(SimdLevel::kAVX2))
            HalveLevelAVX2(level, next, w);
        else
#endif
            HalveLevelScalar(level, next, w, 0);
        level = next;
    }
}

// An alpha map's rows as its 32-bit words: straight from the texture's data for RGBA32 and
// ARGB32 (no copy when the sizes agree), else read back whole once as RGBA.
struct AlphaRows
{
    // Borrowed from the texture or from readBack below, so the texture's pixels must stay in place
    // while rows are read.
    const uint8_t* data = nullptr; // the level-0 image, null when unusable
    size_t rowBytes = 0;
    bool argb = false;
    std::vector<uint32_t> readBack;
    std::vector<uint32_t> row;

    bool Open(const Texture2D& texture, int A)
    {
        ImageReference level;
        const int format = texture.GetTextureFormat();
        // Without the readable flag the pixels may be dropped by the main thread during the read,
        // so other threads refuse such a texture.
        const bool readable = texture.IsReadable() || CurrentThreadIsMainThread();
        if (readable && (format == kTexFormatRGBA32 || format == kTexFormatARGB32) && texture.GetImageReference(&level, 0, 0) &&
            level.GetWidth() == A && level.GetHeight() == A && level.GetImageData() != nullptr)
        {
            data = level.GetImageData();
            rowBytes = size_t(level.GetRowBytes());
            argb = format == kTexFormatARGB32;
            return true;
        }
        // Reached for other formats, or when the direct image is not the A x A level expected.
        // GetPixels32 yields RGBA order, so argb keeps its default of false.
        readBack.assign(size_t(A) * size_t(A), 0);
        // On failure data stays null, which RegenerateBaseMap takes as a map without weights.
        if (!readable || !texture.GetPixels32(0, reinterpret_cast<ColorRGBA32*>(readBack.data())))
            return false;
        data = reinterpret_cast<const uint8_t*>(readBack.data());
        rowBytes = size_t(A) * 4;
        return true;
    }

    // The words of alpha row ay at the base-map columns (identity when the sizes agree).
    const uint32_t* Row(int ay, const std::vector<uint32_t>& columns, bool identity, int R)
    {
        const uint8_t* source = data + size_t(ay) * rowBytes;
        // The row is handed out in place only when it starts on a 4-byte boundary, as reading it
        // through a uint32_t pointer requires.
        if (identity && (reinterpret_cast<uintptr_t>(source) & 3) == 0)
            return reinterpret_cast<const uint32_t*>(source);
        // The copy lives in one shared buffer, so the returned pointer holds only until the next
        // call.
        row.resize(size_t(R));
        uint32_t* target = row.data();
        if (identity)
            std::memcpy(target, source, size_t(R) * 4);
        else
            for (int x = 0; x < R; ++x)
                std::memcpy(target + x, source + 4 * size_t(columns[size_t(x)]), 4);
        return target;
    }
};

// A mip level's pixels as RGBA words: straight from the texture's data for the 32-bit formats
// (no conversion pass), else through the texture's read-back.
bool ReadLevelRGBA(const Texture2D& texture, int mip, int width, int height, uint32_t* out)
{
    // Off the main thread only readable textures keep their pixels: the main thread's upload
    // drops the others' at any time.
    if (!texture.IsReadable() && !CurrentThreadIsMainThread())
        return false;
    ImageReference level;
    const int format = texture.GetTextureFormat();
    if ((format == kTexFormatRGBA32 || format == kTexFormatARGB32) && texture.GetImageReference(&level, 0, mip) &&
        level.GetWidth() == width && level.GetHeight() == height && level.GetImageData() != nullptr)
    {
        for (int y = 0; y < height; ++y)
        {
            // The source may pad its rows, so it is stepped by its own row size while the target
            // is packed at width words.
            const uint8_t* row = level.GetImageData() + size_t(y) * size_t(level.GetRowBytes());
            uint32_t* target = out + size_t(y) * size_t(width);
            if (format == kTexFormatRGBA32)
                std::memcpy(target, row, size_t(width) * 4);
            else
                for (int x = 0; x < width; ++x)
                {
                    const uint8_t* p = row + 4 * x;
                    // Stored order is alpha, red, green, blue; alpha moves to the top byte. The
                    // bytes 0, 255, 0, 0 that CreateAlphaTexture writes become 0x000000FF, full
                    // weight in the lowest byte, which is the first splat.
                    target[x] = uint32_t(p[1]) | uint32_t(p[2]) << 8 | uint32_t(p[3]) << 16 | uint32_t(p[0]) << 24;
                }
        }
        return true;
    }
    return texture.GetPixels32(mip, reinterpret_cast<ColorRGBA32*>(out));
}

Texture2D* NewRuntimeTexture()
{
    // May be null, so both callers test the result before use.
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
    if (texture != nullptr)
        texture->ResetFields();
    return texture;
}
} // namespace

template<class TransferFunction>
void SplatPrototype::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(normalMap, "normalMap");
    // Two floats are transferred starting at x, so x and y must lie next to each other in the
    // vector.
    TransferVectorField(transfer, "tileSize", &tileSize.x, 2);
    TransferVectorField(transfer, "tileOffset", &tileOffset.x, 2);
}

// Starts dirty, so the first UpdateBaseMapIfDirty makes the base map even if nothing was loaded.
SplatDatabase::SplatDatabase(TerrainData* owner)
    : m_Owner(owner), m_AlphamapResolution(kDefaultResolution), m_BaseMapResolution(kDefaultResolution), m_BaseMapDirty(true)
{
}

SplatDatabase::~SplatDatabase()
{
    // Only the base map is deleted here; the alpha maps are referenced by the asset and are left
    // alone.
    if (Texture2D* baseMap = m_BaseMap)
        DeleteObject(baseMap);
}

template<class TransferFunction>
void SplatDatabase::Transfer(TransferFunction& transfer)
{
    // The base map and its dirty flag are not serialized: the map is derived from these four
    // fields and the splat textures, and is made again after loading.
    transfer.Transfer(m_Splats, "m_Splats");
    transfer.Transfer(m_AlphaTextures, "m_AlphaTextures");
    transfer.Transfer(m_AlphamapResolution, "m_AlphamapResolution");
    transfer.Transfer(m_BaseMapResolution, "m_BaseMapResolution");
}
INSTANTIATE_TEMPLATE_TRANSFER(SplatDatabase)

int SplatDatabase::ReportID() const
{
    // Id 0 stands in when there is no owner, so errors can still be reported.
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

void SplatDatabase::ValidateResolutions()
{
    m_AlphamapResolution = ValidResolution(m_AlphamapResolution, "alpha map", ReportID());
    m_BaseMapResolution = ValidResolution(m_BaseMapResolution, "base map", ReportID());
}

Texture2D* SplatDatabase::GetBaseMap() const
{
    // Returns what is there and does not regenerate: null before the first generation, and
    // possibly stale while the dirty flag is set.
    return m_BaseMap;
}

Texture2D* SplatDatabase::GetAlphaTexture(int index) const
{
    // Callers may ask for more maps than the list holds, since they derive the count from the
    // splats; those maps come back as null.
    if (index < 0 || index >= int(m_AlphaTextures.size()))
        return nullptr;
    return ResolveTexture(m_AlphaTextures[size_t(index)]);
}

Texture2D* SplatDatabase::CreateAlphaTexture(int index)
{
    Texture2D* texture = NewRuntimeTexture();
    if (texture == nullptr)
        return nullptr;
    const int a = m_AlphamapResolution;
    // Readable, so that the weights can also be read on the loading thread, where AlphaRows and
    // ReadLevelRGBA turn other textures down.
    texture->SetIsReadable(true);
    if (!texture->InitTexture(a, a, kTexFormatARGB32, 1, 1))
    {
        DeleteObject(texture);
        return nullptr;
    }
    texture->SetWrapMode(kTexWrapClamp);
    // Named by its slot: the list has its full length before the missing maps are made.
    texture->SetName(FormatString("SplatAlpha %u", unsigned(index)).c_str());
    ImageReference image;
    if (!texture->GetImageReference(&image, 0, 0))
        ErrorStringObject("Unable to retrieve image reference", ReportID());
    else
    {
        // ARGB byte order: the first splat of the first map fully weighted.
        const uint8_t pixel[4] = {0, uint8_t(index == 0 ? 255 : 0), 0, 0};
        // Only level 0 is filled, a * a words of 4 bytes; Apply comes after the fill so that it
        // works on the finished pixels.
        uint8_t* data = texture->GetRawImageData();
        for (size_t t = 0, count = size_t(a) * size_t(a); t < count; ++t)
            std::memcpy(data + 4 * t, pixel, 4);
        texture->Apply(true, false);
    }
    return texture;
}

void SplatDatabase::AwakeAfterLoad(AwakeMode mode)
{
    // Goes first because CreateAlphaTexture sizes new maps by the alpha map resolution.
    ValidateResolutions();
    if ((mode & 2) == 0)
    {
        // Four splats share a map, rounded up: 5 splats need 2 maps, none need 0.
        const size_t needed = (m_Splats.size() + 3) / 4;
        // A short list grows first, so that the textures made below have their slots.
        if (m_AlphaTextures.size() < needed)
            m_AlphaTextures.resize(needed);
        for (size_t i = 0; i < needed; ++i)
        {
            // Get resolves the reference, so a map whose object can't be found is replaced as well
            // as an unset one.
            if (m_AlphaTextures[i].Get() != nullptr)
                continue;
            Texture2D* texture = CreateAlphaTexture(int(i));
            m_AlphaTextures[i] = PPtr<Texture2D>(texture);
        }
        // After a threaded load the base map was made on the loading thread and is only
        // uploaded: making it again on the main thread could no longer read splat textures
        // whose upload dropped their pixels.
        m_BaseMapDirty = true;
    }
}

// Reports missing and mismatched maps without removing them. It can change m_AlphamapResolution,
// so callers read that only afterwards.
void SplatDatabase::ValidateAlphaTextures()
{
    for (int i = 0; i < int(m_AlphaTextures.size()); ++i)
    {
        Texture2D* texture = GetAlphaTexture(i);
        if (texture == nullptr)
            ErrorStringObject(FormatString("splatdatabase alphamap %d is null", i).c_str(), ReportID());
        else if (texture->GetDataWidth() != m_AlphamapResolution)
        {
            if (i > 0)
                ErrorStringObject(FormatString("splatdatabase alphamap %d texture size doesn't match to other alphamap textures.", i).c_str(),
                                  ReportID());
            else
            {
                WarningStringObject(FormatString("splatdatabase alphamap %d texture size doesn't match alphamap resolution setting: "
                                                 "please resave the terrain asset.", i)
                                        .c_str(),
                                    ReportID());
                // The first map decides. With a setting of 512 and a first map 256 wide the
                // setting becomes 256, and the maps after it are compared with 256.
                m_AlphamapResolution = ValidResolution(texture->GetDataWidth(), "alpha map", ReportID());
            }
        }
    }
}

// Output is n bytes per alpha texel, row after row: the weight of splat s at (x, z) is at (z * a +
// x) * n + s.
void SplatDatabase::GetInterleavedAlphaWeights(std::vector<uint8_t>& out)
{
    const int n = int(m_Splats.size());
    const int maps = (n + 3) / 4;
    ValidateAlphaTextures();
    const size_t a = size_t(m_AlphamapResolution);
    // Zeroed up front, so the splats of an unusable map, skipped below, end with weight 0.
    out.assign(size_t(n) * a * a, 0);
    std::vector<uint32_t> pixels(a * a);
    for (int i = 0; i < maps; ++i)
    {
        Texture2D* texture = GetAlphaTexture(i);
        if (texture == nullptr || texture->GetDataWidth() != int(a) || texture->GetDataHeight() != int(a) ||
            !ReadLevelRGBA(*texture, 0, int(a), int(a), pixels.data()))
        {
            if (i < int(m_AlphaTextures.size()))
                ErrorStringObject(FormatString("splatdatabase alphamap %d is invalid", i).c_str(), ReportID());
            continue;
        }
        // The last map may be partly used: with 6 splats, map 1 supplies 2 channels, written from
        // byte 4 of each 6-byte group.
        const int channels = std::min(4, n - 4 * i);
        uint8_t* target = out.data() + 4 * i;
        for (size_t t = 0; t < a * a; ++t, target += n)
        {
            const uint32_t word = pixels[t];
            for (int k = 0; k < channels; ++k)
                target[k] = uint8_t(word >> (8 * k));
        }
    }
}

// With upload false, as on the loading thread, the texels are made but not sent to the device;
// UploadBaseMap has to follow on the main thread.
void SplatDatabase::RegenerateBaseMap(bool upload)
{
    ValidateResolutions();
    const int R = m_BaseMapResolution;
    Texture2D* baseMap = m_BaseMap;
    if (baseMap == nullptr)
    {
        baseMap = NewRuntimeTexture();
        if (baseMap == nullptr)
            return;
        baseMap->SetIsReadable(true);
        baseMap->SetHideFlags(kTerrainHideFlags);
        if (!baseMap->InitTexture(R, R, kTexFormatRGBA32, 5, 1))
            return;
        // Stored only once InitTexture has succeeded, so m_BaseMap does not refer to a texture
        // without storage.
        m_BaseMap = PPtr<Texture2D>(baseMap);
    }
    else if (baseMap->GetDataWidth() != R || baseMap->GetDataHeight() != R || baseMap->GetTextureFormat() != kTexFormatRGBA32 ||
             !baseMap->HasMipMap())
    {
        // The texture object is reused, so materials that refer to it stay valid. A failure
        // returns before the dirty flag is cleared, and UpdateBaseMapIfDirty tries again.
        if (!baseMap->InitTexture(R, R, kTexFormatRGBA32, 1, 1))
            return;
    }

    const int n = int(m_Splats.size());
    // Without an owner the size is zero; the tile counts are then 0, and the divisions by zero
    // further down end as 0 in FixedWord.
    const Vector3f size = m_Owner != nullptr ? m_Owner->GetHeightmap().GetSize() : Vector3f(0, 0, 0);
    bool linear = false;
    std::vector<SplatSampler> samplers(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        SplatSampler& s = samplers[size_t(i)];
        const SplatPrototype& splat = m_Splats[size_t(i)];
        Texture2D* texture = ResolveTexture(splat.texture);
        if (texture == nullptr)
        {
            ErrorStringObject(FormatString("Terrain splat %d is null.", i).c_str(), ReportID());
            // The masks and steps stay 0, so this white texel is used everywhere and the splat
            // shows as white, scaled by its weight.
            s.pixels.assign(1, 0xFFFFFFFFu);
            continue;
        }
        // One splat with a non-zero colour space is enough to mark the whole base map so.
        linear |= texture->GetColorSpace() != 0;
        const int w = texture->GetDataWidth();
        const int h = texture->GetDataHeight();
        const float tilesX = size.x / splat.tileSize.x;
        const float tilesZ = size.z / splat.tileSize.y;
        const int kx = TexelsPerTile(R, tilesX);
        const int kz = TexelsPerTile(R, tilesZ);
        // Picks the level whose texels are about the size of base-map texels. A 512 x 512 splat
        // laid 16 times across a 1024 base map covers 64 x 64 texels: 262144 / 4096 = 64, half its
        // log2 is 3, and 512 >> 3 is 64.
        const int64_t quotient = (int64_t(w) * int64_t(h)) / (int64_t(kx) * int64_t(kz));
        int mip = quotient > 0 ? int(0.5 * std::log2(double(quotient))) : 0;
        // A heavily repeated splat may ask for a smaller level than the texture has; the last one
        // is used then.
        mip = std::clamp(mip, 0, std::max(0, texture->CountDataMipmaps() - 1));
        // A level's side is not taken below the format's minimum: 8 >> 2 = 2 becomes 4 where that
        // minimum is 4. It must match the level's real size for the read to fill the buffer.
        const int m = std::max(GetMinimumTextureSize(texture->GetTextureFormat()), 1);
        const int w2 = std::max(w >> mip, m);
        const int h2 = std::max(h >> mip, m);
        s.pixels.assign(size_t(w2) * size_t(h2), 0);
        if (!ReadLevelRGBA(*texture, mip, w2, h2, s.pixels.data()))
        {
            // Cleared again because a failed read may have written part of the buffer; the splat
            // then adds black.
            std::fill(s.pixels.begin(), s.pixels.end(), 0u);
            ErrorStringObject("Failed to get pixels of splat texture", ReportID());
        }
        s.rowWidth = w2;
        s.maskU = uint32_t(w2) * 65536u - 1u;
        s.maskV = uint32_t(h2) * 65536u - 1u;
        // Texels to advance per base-map column. In the example above this is 16 * 64 / 1024 = 1
        // texel, or 65536.
        s.stepU = FixedWord(tilesX * float(w2) / float(R) * 65536.0f);
        s.stepV = FixedWord(tilesZ * float(h2) / float(R) * 65536.0f);
        // The terrain size cancels out, leaving offset / tileSize * w2: an offset of 5 with tiles
        // of 10 and 64 texels starts at texel 32.
        s.startU = FixedWord(tilesX * (splat.tileOffset.x / size.x) * float(w2) * 65536.0f);
        // Half a step is added to sample at the middle of the base-map texel rather than at its
        // edge. The row loop goes on from this V.
        s.V = (FixedWord(tilesZ * (splat.tileOffset.y / size.z) * float(h2) * 65536.0f) + s.stepV / 2) & s.maskV;
    }
    baseMap->SetColorSpaceNoApply(linear ? 1 : 0);

    // Fetched after InitTexture, which sets up the storage; the RGBA32 format checked above makes
    // each texel one word.
    uint32_t* texels = reinterpret_cast<uint32_t*>(baseMap->GetRawImageData());
    if (n == 0)
        std::memset(texels, 0xFF, size_t(R) * size_t(R) * 4);
    else
    {
        // The weights are read straight from the alpha maps (the bytes the interleaved weights
        // hold), a row at a time.
        ValidateAlphaTextures();
        // Read after ValidateAlphaTextures, which may have taken over the first map's width.
        const int A = m_AlphamapResolution;
        // Alpha texels per base-map texel in 16.16. With A = 512 and R = 1024 it is 32768, so
        // column 5 reads alpha column 5 * 32768 >> 16 = 2. Rounding down keeps the last column
        // below A. A must be below 65536 for the product to fit.
        const uint32_t f = uint32_t(A) * 65536u / uint32_t(R);
        std::vector<uint32_t> alphaColumns(static_cast<size_t>(R));
        for (int x = 0; x < R; ++x)
            alphaColumns[size_t(x)] = (uint32_t(x) * f) >> 16;
        // With equal sizes f is 65536 and each column maps to itself, so AlphaRows can hand out
        // whole rows.
        const bool identity = A == R;
        const int maps = (n + 3) / 4;
        std::vector<AlphaRows> alphas(static_cast<size_t>(maps));
        for (int i = 0; i < maps; ++i)
        {
            Texture2D* texture = GetAlphaTexture(i);
            if (texture == nullptr || texture->GetDataWidth() != A || texture->GetDataHeight() != A || !alphas[size_t(i)].Open(*texture, A))
            {
                // Null data makes the row loop leave this map's splats out.
                alphas[size_t(i)].data = nullptr;
                if (i < int(m_AlphaTextures.size()))
                    ErrorStringObject(FormatString("splatdatabase alphamap %d is invalid", i).c_str(), ReportID());
            }
        }
        for (SplatSampler& s : samplers)
        {
            s.columns.resize(size_t(R));
            // The half step gives columns the same centring that V gives rows. The texture column
            // for each x is worked out once here, as it does not change from row to row.
            uint32_t U = (s.startU + s.stepU / 2) & s.maskU;
            for (int x = 0; x < R; ++x)
            {
                s.columns[size_t(x)] = U >> 16;
                U = (U + s.stepU) & s.maskU;
            }
            // Recovered from the mask: 64 rows give (64 * 65536 - 1) >> 16 = 63, plus 1. A null
            // splat's zero mask gives 1.
            s.rows = int((s.maskV >> 16) + 1);
            // Keeping rows pays only if they are used more than once, hence fewer texture rows
            // than R. At R = 1024 the limit allows 256 of them.
            const bool keep = s.rows < R && size_t(s.rows) * size_t(R) <= kMaxKeptSplatTexels;
            s.made.resize(keep ? size_t(s.rows) * size_t(R) : size_t(R));
            if (keep)
                s.isMade.assign(size_t(s.rows), 0);
        }
        const int rgbaBytes[4] = {0, 1, 2, 3}, argbBytes[4] = {1, 2, 3, 0};
        for (int y = 0; y < R; ++y)
        {
            uint32_t* out = texels + size_t(y) * size_t(R);
            // The first usable map overwrites the row and later ones add to it, so old contents of
            // a reused texture do not mix in.
            bool written = false;
            const int ay = int((uint32_t(y) * f) >> 16);
            for (int i = 0; i < maps; ++i)
            {
                const int first = 4 * i, count = std::min(4, n - first);
                AlphaRows& alpha = alphas[size_t(i)];
                if (alpha.data != nullptr)
                {
                    const uint32_t* rows[4];
                    // The rows come from different samplers, so fetching one does not overwrite
                    // another even where rows are not kept.
                    for (int k = 0; k < count; ++k)
                        rows[k] = samplers[size_t(first + k)].Row(R);
                    AddWeightedRows(out, rows, count, alpha.Row(ay, alphaColumns, identity, R), alpha.argb ? argbBytes : rgbaBytes, written, R);
                    written = true;
                }
                // Moves each splat on by one base-map row after its row was used, including splats
                // whose map is unusable.
                for (int k = 0; k < count; ++k)
                {
                    SplatSampler& s = samplers[size_t(first + k)];
                    s.V = (s.V + s.stepV) & s.maskV;
                }
            }
            // Without a usable map nothing has overwritten this row, so it is cleared to zero
            // here.
            if (!written)
                std::memset(out, 0, size_t(R) * 4);
        }
    }
    // R & (R - 1) is 0 only for powers of two: 1024 & 1023 is 0, 1000 & 999 is 992. The level
    // count is checked too, because the vector path writes each level down to 1 x 1 into the
    // texture's own storage.
    if (R > 1 && (R & (R - 1)) == 0 && baseMap->CountDataMipmaps() == CalculateMipMapCount(R, R, 1))
        BuildPowerOfTwoMipLevels(texels, R);
    else
        baseMap->RebuildMipMap();
    // Comes after the mip levels, so the finished chain is what gets uploaded.
    if (upload)
        UploadBaseMap();
    // Cleared without an upload as well: the loading thread's texels are current and only need
    // UploadBaseMap.
    m_BaseMapDirty = false;
}

void SplatDatabase::UploadBaseMap()
{
    Texture2D* baseMap = m_BaseMap;
    if (baseMap == nullptr)
        return;
    baseMap->SetHideFlags(kTerrainHideFlags);
    // Clamped so that filtering at the terrain's border does not blend in the opposite edge.
    baseMap->SetWrapMode(kTexWrapClamp);
    baseMap->AwakeAfterLoad(kDefaultAwake);
}

// True means a regeneration was run, so that the caller knows the base map may have changed; false
// means nothing was touched.
bool SplatDatabase::UpdateBaseMapIfDirty()
{
    if (!m_BaseMapDirty)
        return false;
    RegenerateBaseMap(true);
    return true;
}

// ---- SplatMaterials --------------------------------------------------------------------------

SplatMaterials::SplatMaterials(int terrainDataID) : m_TerrainData(terrainDataID), m_LastTemplate(0), m_HasLastTemplate(false)
{
    for (int i = 0; i < kMaxPasses; ++i)
        m_Resolved[i] = nullptr;
}

SplatMaterials::~SplatMaterials()
{
    Cleanup();
}

TerrainData* SplatMaterials::GetTerrainData() const
{
    // Only the id is stored and it is looked up on each call, so no pointer to the asset is held;
    // callers test for null.
    return static_cast<TerrainData*>(PPtrBase::ResolveOfClass(m_TerrainData, kClassID_TerrainData));
}

// May be called repeatedly, as each reference is emptied once its material is deleted. Material
// pointers handed out earlier are invalid afterwards.
void SplatMaterials::Cleanup()
{
    m_BaseMapShader = PPtr<Shader>();
    m_FirstPassShader = PPtr<Shader>();
    m_AddPassShader = PPtr<Shader>();
    for (int i = 0; i < kMaxPasses; ++i)
    {
        if (Material* material = m_PassMaterials[i])
            DeleteObject(material);
        m_PassMaterials[i] = PPtr<Material>();
        // A raw pointer to the material just deleted, so it has to go with it.
        m_Resolved[i] = nullptr;
    }
    if (Material* material = m_BaseMapMaterial)
        DeleteObject(material);
    m_BaseMapMaterial = PPtr<Material>();
    m_HasLastTemplate = false;
    m_LastTemplate = 0;
}

void SplatMaterials::LoadShaders(Material* materialTemplate)
{
    // A missing template has id 0; m_HasLastTemplate tells that apart from no template having been
    // seen yet.
    const int templateID = materialTemplate != nullptr ? materialTemplate->GetInstanceID() : 0;
    // If the base-map shader has gone while the template is the same, the shaders are looked up
    // again but the materials are kept.
    if (m_BaseMapShader.Get() != nullptr && m_HasLastTemplate && templateID == m_LastTemplate)
        return;
    if (!m_HasLastTemplate || templateID != m_LastTemplate)
    {
        Cleanup();
        // Has to follow Cleanup, which resets both fields.
        m_LastTemplate = templateID;
        m_HasLastTemplate = true;
    }
    Shader* firstPass = nullptr;
    Shader* addPass = nullptr;
    Shader* baseMap = nullptr;
    if (Shader* shader = materialTemplate != nullptr ? materialTemplate->GetShader() : nullptr)
    {
        // The template's shader draws the first pass and names the other two as dependencies;
        // whichever is absent is looked up by name below, independently of the others.
        firstPass = shader;
        addPass = shader->GetDependency("AddPassShader");
        baseMap = shader->GetDependency("BaseMapShader");
    }
    ScriptMapper* mapper = GetScriptMapperPtr();
    auto find = [mapper](const char* name) { return mapper != nullptr ? mapper->FindShader(EngineString(name)) : nullptr; };
    if (baseMap == nullptr)
        baseMap = find("Diffuse");
    if (firstPass == nullptr)
        firstPass = find("Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass");
    if (addPass == nullptr)
        addPass = find("Hidden/TerrainEngine/Splatmap/Lightmap-AddPass");
    if (firstPass == nullptr || addPass == nullptr)
    {
        // Static, so the error is logged once per run and not on each call or for each terrain.
        static bool s_Reported = false;
        if (firstPass == nullptr)
            firstPass = find("Diffuse");
        if (addPass == nullptr)
            addPass = find("Diffuse");
        if (!s_Reported)
        {
            s_Reported = true;
            ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
        }
    }
    // Any of the three may still be null here; the functions that create materials test for it.
    m_BaseMapShader = PPtr<Shader>(baseMap);
    m_FirstPassShader = PPtr<Shader>(firstPass);
    m_AddPassShader = PPtr<Shader>(addPass);
}

Material* SplatMaterials::GetBaseMapMaterial(Material* materialTemplate)
{
    LoadShaders(materialTemplate);
    TerrainData* data = GetTerrainData();
    Texture2D* baseMapTexture = data != nullptr ? data->GetSplatDatabase().GetBaseMap() : nullptr;
    const int mainTex = Names().mainTex;
    Material* material = m_BaseMapMaterial;
    // Without a template the texture is set only at creation, so a material made before the base
    // map existed, or whose texture is gone, is made anew.
    if (material != nullptr && material->GetTexture(mainTex) == nullptr)
    {
        DeleteObject(material);
        material = nullptr;
    }
    if (material == nullptr)
    {
        Shader* shader = m_BaseMapShader;
        if (shader == nullptr)
            return nullptr;
        material = Material::CreateMaterial(*shader, kTerrainHideFlags);
        if (material == nullptr)
            return nullptr;
        material->SetTexture(mainTex, baseMapTexture);
        m_BaseMapMaterial = PPtr<Material>(material);
    }
    if (materialTemplate != nullptr)
    {
        // Copied on each call so that edits to the template show up.
        material->CopyPropertiesFromMaterial(*materialTemplate);
        material->SetShaderKeywords(materialTemplate->GetShaderKeywords());
        // Set again after the copy, which can replace the main texture with the template's own.
        material->SetTexture(mainTex, baseMapTexture);
    }
    return material;
}

// Returns this object's own array, of which the first passCount entries count. The pointers are
// rewritten by the next call and dropped by Cleanup.
Material** SplatMaterials::GetSplatMaterials(Material* materialTemplate, int& passCount)
{
    LoadShaders(materialTemplate);
    // Set before the first return, so that a missing terrain data draws no pass.
    passCount = 0;
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return m_Resolved;
    SplatDatabase& splats = data->GetSplatDatabase();
    const std::vector<SplatPrototype>& prototypes = splats.GetSplatPrototypes();
    const int n = int(prototypes.size());
    const Vector3f size = data->GetHeightmap().GetSize();
    const SplatNames& names = Names();
    // Passes past the last slot are not drawn.
    const int splatCount = std::min(std::max(n, 1), 4 * kMaxPasses);
    // Each fourth splat opens a pass: with 6 splats, i = 0 sets up pass 0 and i = 4 pass 1, and
    // the rest fill texture slots.
    for (int i = 0; i < splatCount; ++i)
    {
        const int p = i / 4;
        Material* material = m_PassMaterials[p];
        if (i % 4 == 0)
        {
            // A pass without a material is still drawn, with no material.
            passCount = p + 1;
            m_Resolved[p] = nullptr;
            if (material == nullptr)
            {
                Shader* shader = p == 0 ? m_FirstPassShader.Get() : m_AddPassShader.Get();
                material = shader != nullptr ? Material::CreateMaterial(*shader, kTerrainHideFlags) : nullptr;
                if (material == nullptr)
                    return m_Resolved;
                // Later passes add onto earlier ones, so each is queued one place further back:
                // from a shader queue of 1900, pass 2 gets 1902. Done only at creation, so it does
                // not grow with each call.
                const int queue = material->GetActualRenderQueue() + p;
                if (queue != material->GetActualRenderQueue())
                    material->SetCustomRenderQueue(queue);
                m_PassMaterials[p] = PPtr<Material>(material);
            }
            m_Resolved[p] = material;
            if (materialTemplate != nullptr)
            {
                material->CopyPropertiesFromMaterial(*materialTemplate);
                material->SetShaderKeywords(materialTemplate->GetShaderKeywords());
            }
            if (material->HasProperty(names.mainTex))
                material->SetTexture(names.mainTex, splats.GetBaseMap());
            // A shader not tagged for four splats, such as the plain fallback, draws the terrain
            // in one pass with the base map as its main texture; control and splat textures are
            // not set.
            if (material->GetTag(EngineString("SplatCount"), false, EngineString()) != EngineString("4"))
                return m_Resolved;
            material->SetTexture(names.control, n > 0 ? static_cast<Texture*>(splats.GetAlphaTexture(p)) : nullptr);
        }
        const int slot = i % 4;
        // Happens only with no splats at all: splatCount is then 1 and i is 0.
        if (i >= n)
        {
            if (material->HasProperty(names.splat[slot]))
                material->SetTexture(names.splat[slot], nullptr);
            if (material->HasProperty(names.normal[slot]))
                material->SetTexture(names.normal[slot], nullptr);
            continue;
        }
        const SplatPrototype& splat = prototypes[size_t(i)];
        if (material->HasProperty(names.splat[slot]))
        {
            // Repeats across the terrain, the same ratio RegenerateBaseMap uses, so the splats and
            // the base map line up.
            const Vector2f scale(size.x / splat.tileSize.x, size.z / splat.tileSize.y);
            material->SetTexture(names.splat[slot], splat.texture.Get());
            material->SetTextureScale(names.splat[slot], scale);
            // The offset as a fraction of a tile: with size 1000, tiles of 10 and an offset of 5
            // it is 0.005 * 100 = 0.5.
            material->SetTextureOffset(names.splat[slot],
                                       Vector2f(splat.tileOffset.x / size.x * scale.x, splat.tileOffset.y / size.z * scale.y));
        }
        // Normal maps get no scale or offset of their own here, only the texture.
        if (material->HasProperty(names.normal[slot]))
            material->SetTexture(names.normal[slot], splat.normalMap.Get());
    }
    return m_Resolved;
}
