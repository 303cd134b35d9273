/*
 * Multiplies particle colours by the colour of a MinMaxGradient, looked up by age or by speed.
 * Each module's Update passes a lambda that turns a chunk of particles into 16-bit times;
 * ModulateByGradient bakes the gradient once per call, walks the range in chunks and picks a route
 * by state. A single gradient goes to ModulateByBakedGradient, which looks up and modulates
 * together, while the other states supply an array of colours that ModulateColors applies. The
 * SSE2 loops and their scalar tails do the same integer arithmetic, so a colour does not depend on
 * its place in a chunk. EvaluateVarying is a separate route that reads the unbaked keys for one
 * colour.
 */
#include "Runtime/Particles/ParticleColors.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Particles/ParticleBuffer.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// Combined with a particle's seed for its random pick. The two modules use different salts so that
// their picks for one particle are not tied together.
const uint32_t kColorSalt = 1494990940u;
const uint32_t kColorBySpeedSalt = 1089181156u;

// The span index i (keys i and i + 1) holding T, and T clamped to the keys' range.
int FindSpan(const uint16_t* times, int count, uint32_t& time)
{
    // Written back through the reference, because SpanFactor subtracts a key time from it and a
    // time below the first key would wrap around.
    time = std::clamp<uint32_t>(time, times[0], times[count - 1]);
    int i = 0;
    // Stopping at count - 2 keeps key i + 1 valid, so callers must have at least two keys. The
    // strict comparison leaves a time equal to a key in the earlier span: keys 0, 32768, 65535 and
    // time 32768 give i = 0, with a factor of 256.
    while (i + 2 < count && times[i + 1] < time)
        ++i;
    return i;
}

// Position of a clamped time within its span as 0..256, the range PackedLerp takes. For a span of
// 200 and 50 elapsed, 50 x 65536 / 200 = 16384, and the shift by 8 gives 64.
uint32_t SpanFactor(const uint16_t* times, int i, uint32_t time)
{
    uint32_t span = uint32_t(times[i + 1]) - times[i];
    // The largest product, 65535 x 65536, still fits in 32 bits. Two keys at the same time would
    // divide by zero, so their span counts as 1.
    return ((time - times[i]) * 65536u / (span != 0 ? span : 1)) >> 8;
}

// Branch-free form of NormalizedTimeTo16 for the module loops (NaN gives 0 there too).
inline uint32_t TimeTo16(float t)
{
    // The comparison must have this form: a NaN fails it and takes the 0.
    t = t > 0.0f ? t : 0.0f;
    t = t < 1.0f ? t : 1.0f;
    // Adding a half rounds to nearest, so 0.5 becomes 32768 and 1 stays 65535.
    return uint32_t(t * 65535.0f + 0.5f);
}

// out[k] = ModulateColor(out[k], g[k]) for k < n. Each channel product c x (g + 1) is at most
// 255 x 256, so 16-bit lanes hold it exactly: four colours per step.
void ModulateColors(uint32_t* out, const uint32_t* g, size_t n)
{
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1);
    for (; k + 4 <= n; k += 4)
    {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + k));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + k));
        // Interleaving with zero widens each byte to a 16-bit lane. A channel of 200 under a g of
        // 127 becomes 200 x 128 = 25600, and the shift by 8 below leaves 100.
        const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), _mm_add_epi16(_mm_unpacklo_epi8(m, zero), one));
        const __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), _mm_add_epi16(_mm_unpackhi_epi8(m, zero), one));
        // After the shift no lane exceeds 255, so the saturating pack changes no value.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
    }
#endif
    // Takes the last one to three colours, or the whole run without SSE2.
    for (; k < n; ++k)
        out[k] = ModulateColor(out[k], g[k]);
}

// out[k] = ModulateColor(out[k], EvaluateGradientBaked(gradient, times[k])) for k < n. The
// span search and the lerp factor are scalar; the lerp (a x (256 - f) + b x f) >> 8, which is
// PackedLerp's a + floor((b - a) x f / 256) and never above 255 x 256, and the modulation run
// on 16-bit lanes, four colours per step.
void ModulateByBakedGradient(uint32_t* out, const OptimizedGradient& gradient, const uint32_t* times, size_t n)
{
    // The same limit of 16 keys as in EvaluateGradientBaked, so both read the same last key.
    const uint32_t count = gradient.count < 16u ? gradient.count : 16u;
    if (count < 2)
        return; // white leaves the colours as they are
    const uint32_t first = gradient.times[0], last = gradient.times[count - 1];
    size_t k = 0;
#if defined(__SSE2__)
    // Two keys, the common gradient: one span, so the factor, the lerp and the modulation run in
    // one pass with the two colours held in registers.
    if (count == 2)
    {
        const __m128i low = _mm_set1_epi32(int32_t(first)), high = _mm_set1_epi32(int32_t(last));
        // The mask keeps the low 32 bits of each 64-bit lane, where the products of the even
        // particles land.
        const __m128i cap = _mm_set1_epi32(256), lowWords = _mm_set_epi32(0, -1, 0, -1);
        const __m128i inv = _mm_set1_epi32(int32_t(gradient.invLengths[1])), invOdd = _mm_srli_epi64(inv, 32);
        const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), full = _mm_set1_epi16(256);
        const __m128i a = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(gradient.colors[0])), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_set1_epi32(int32_t(gradient.colors[1])), zero);
        // Copies a factor into both 16-bit halves of its 32-bit lane. With the unpack of f with
        // itself at the call, one factor covers the four channels of its colour.
        const auto spread = [](__m128i f) { return _mm_or_si128(f, _mm_slli_epi32(f, 16)); };
        const auto lane = [&](__m128i c, __m128i f) {
            // For a = 100, b = 200 and f = 64 this is (100 x 192 + 200 x 64) >> 8 = 125. At f =
            // 256 the a term vanishes and b comes out exactly.
            const __m128i g = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(full, f)), _mm_mullo_epi16(b, f)), 8);
            return _mm_srli_epi16(_mm_mullo_epi16(c, _mm_add_epi16(g, one)), 8);
        };
        for (; k + 4 <= n; k += 4)
        {
            __m128i time = _mm_loadu_si128(reinterpret_cast<const __m128i*>(times + k));
            // SSE2 has no 32-bit integer min or max, so the clamp is built from compare masks that
            // select either the bound or the time. The signed compare is sound because the times
            // stay within 0..65535.
            const __m128i below = _mm_cmpgt_epi32(low, time);
            time = _mm_or_si128(_mm_and_si128(below, low), _mm_andnot_si128(below, time));
            const __m128i above = _mm_cmpgt_epi32(time, high);
            time = _mm_or_si128(_mm_and_si128(above, high), _mm_andnot_si128(above, time));
            const __m128i dt = _mm_sub_epi32(time, low);
            // _mm_mul_epu32 multiplies just lanes 0 and 2, so lanes 1 and 3 are shifted down and
            // multiplied separately, then merged back into place.
            const __m128i even = _mm_srli_epi64(_mm_mul_epu32(inv, dt), 16);
            const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(invOdd, _mm_srli_epi64(dt, 32)), 16);
            __m128i f = _mm_or_si128(_mm_and_si128(even, lowWords), _mm_slli_epi64(odd, 32));
            // A factor above 256 would make 256 - f wrap in its 16-bit lane, hence the cap.
            const __m128i over = _mm_cmpgt_epi32(f, cap);
            f = _mm_or_si128(_mm_and_si128(over, cap), _mm_andnot_si128(over, f));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + k));
            const __m128i lo = lane(_mm_unpacklo_epi8(c, zero), spread(_mm_unpacklo_epi32(f, f)));
            const __m128i hi = lane(_mm_unpackhi_epi8(c, zero), spread(_mm_unpackhi_epi32(f, f)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(lo, hi));
        }
        // Finishes the last one to three particles with the scalar form of the same steps.
        for (; k < n; ++k)
        {
            uint32_t time = times[k];
            time = time < first ? first : (time > last ? last : time);
            const uint32_t f = uint32_t((uint64_t(gradient.invLengths[1]) * (time - first)) >> 16);
            out[k] = ModulateColor(out[k], PackedLerp(gradient.colors[0], gradient.colors[1], f < 256u ? f : 256u));
        }
        return;
    }
#endif
    // The arrays below hold one chunk, so n must not exceed kChunk. ModulateByGradient cuts its
    // chunks to the same size.
    enum { kChunk = 256 };
    uint32_t from[kChunk], to[kChunk], factor[kChunk];
#if defined(__SSE2__)
    // Four particles at a time: the clamp, the span (the keys below the time, counted) and the
    // factor from the 64-bit products (below 2^41, so the shifted ones fit in 32 bits). Two
    // keys, the common gradient, have one span; more keys fetch their span's values per particle.
    {
        const __m128i low = _mm_set1_epi32(int32_t(first)), high = _mm_set1_epi32(int32_t(last));
        const __m128i cap = _mm_set1_epi32(256), lowWords = _mm_set_epi32(0, -1, 0, -1);
        for (; k + 4 <= n; k += 4)
        {
            __m128i time = _mm_loadu_si128(reinterpret_cast<const __m128i*>(times + k));
            __m128i below = _mm_cmpgt_epi32(low, time);
            time = _mm_or_si128(_mm_and_si128(below, low), _mm_andnot_si128(below, time));
            const __m128i above = _mm_cmpgt_epi32(time, high);
            time = _mm_or_si128(_mm_and_si128(above, high), _mm_andnot_si128(above, time));
            __m128i start, inv, a, b;
            if (count == 2)
            {
                start = _mm_set1_epi32(int32_t(gradient.times[0]));
                inv = _mm_set1_epi32(int32_t(gradient.invLengths[1]));
                a = _mm_set1_epi32(int32_t(gradient.colors[0]));
                b = _mm_set1_epi32(int32_t(gradient.colors[1]));
            }
            else
            {
                // A true compare is -1, so subtracting it counts the inner keys below the time.
                // With keys 0, 20000, 40000, 65535 and time 30000 one inner key is below, giving
                // span 1, between keys 1 and 2.
                __m128i span = _mm_setzero_si128();
                for (uint32_t j = 1; j + 1 < count; ++j)
                    span = _mm_sub_epi32(span, _mm_cmpgt_epi32(time, _mm_set1_epi32(int32_t(gradient.times[j]))));
                // _mm_store_si128 requires a 16-byte aligned target.
                alignas(16) uint32_t i[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(i), span);
                // Offset 0 reads the span's start key and offset 1 its end key; inverse lengths
                // are stored under the end key. _mm_set_epi32 takes the highest lane first, hence
                // the order from i[3] down.
                const auto fetch = [&i](const uint32_t* table, uint32_t offset) {
                    return _mm_set_epi32(int32_t(table[i[3] + offset]), int32_t(table[i[2] + offset]), int32_t(table[i[1] + offset]),
                                         int32_t(table[i[0] + offset]));
                };
                start = fetch(gradient.times, 0);
                inv = fetch(gradient.invLengths, 1);
                a = fetch(gradient.colors, 0);
                b = fetch(gradient.colors, 1);
            }
            const __m128i dt = _mm_sub_epi32(time, start);
            const __m128i even = _mm_srli_epi64(_mm_mul_epu32(inv, dt), 16);
            const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(inv, 32), _mm_srli_epi64(dt, 32)), 16);
            __m128i f = _mm_or_si128(_mm_and_si128(even, lowWords), _mm_slli_epi64(odd, 32));
            const __m128i over = _mm_cmpgt_epi32(f, cap);
            f = _mm_or_si128(_mm_and_si128(over, cap), _mm_andnot_si128(over, f));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(factor + k), f);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(from + k), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), b);
        }
    }
#endif
    for (; k < n; ++k)
    {
        uint32_t time = times[k];
        time = time < first ? first : (time > last ? last : time);
        uint32_t i = 0;
        // Counts without stopping early. As key times ascend, this finds the same span as the
        // search in EvaluateGradientBaked.
        for (uint32_t j = 1; j + 1 < count; ++j)
            i += gradient.times[j] < time ? 1u : 0u;
        const uint32_t f = uint32_t((uint64_t(gradient.invLengths[i + 1]) * (time - gradient.times[i])) >> 16);
        factor[k] = f < 256u ? f : 256u;
        from[k] = gradient.colors[i];
        to[k] = gradient.colors[i + 1];
    }
    // Starts again from the first particle: the loops above only filled from, to and factor, and
    // out is changed from here on.
    k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), full = _mm_set1_epi16(256);
    // The factors of two colours, each repeated over its four channels.
    const auto spread = [](__m128i f) { return _mm_or_si128(f, _mm_slli_epi32(f, 16)); };
    const auto lane = [&](__m128i c, __m128i a, __m128i b, __m128i f) {
        const __m128i g = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(full, f)), _mm_mullo_epi16(b, f)), 8);
        return _mm_srli_epi16(_mm_mullo_epi16(c, _mm_add_epi16(g, one)), 8);
    };
    for (; k + 4 <= n; k += 4)
    {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + k));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + k));
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(factor + k));
        const __m128i lo = lane(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), spread(_mm_unpacklo_epi32(f, f)));
        const __m128i hi = lane(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), spread(_mm_unpackhi_epi32(f, f)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; k < n; ++k)
        out[k] = ModulateColor(out[k], PackedLerp(from[k], to[k], factor[k]));
}

// Modulates colors[first, end) by the module colour at each particle's time, a chunk of
// particles at a time: their times first (timesOf fills them, a loop the compiler
// vectorises), then the module colours in a loop specialised for the state (a span search and
// integer arithmetic per particle), then the modulation four colours at a time.
template<class TimesOf>
void ModulateByGradient(const MinMaxGradient& gradient, uint32_t salt, const ParticleBuffer& particles, ColorRGBA32* colors,
                        size_t first, size_t end, TimesOf timesOf)
{
    // Bake takes the max gradient first. It leaves min with no keys unless the state blends two
    // gradients.
    OptimizedGradient max, min;
    gradient.Bake(max, min);
    uint32_t* out = reinterpret_cast<uint32_t*>(colors);
    // Seeds, colours and the lambdas' times are indexed by the particle's place in the buffer, so
    // chunks offset by begin rather than by begin - first.
    const uint32_t* seeds = particles.seed.data();
    int state = gradient.minMaxState;
    // An unknown state is treated as a plain colour, as EvaluateVarying does in its default case.
    if (state != kMMGGradient && state != kMMGRandomBetweenTwoColors && state != kMMGRandomBetweenTwoGradients)
        state = kMMGColor;
    enum { kChunk = 256 };
    uint32_t times[kChunk], g[kChunk];
    // Filled once, since no case in the loop writes g in this state.
    if (state == kMMGColor)
        std::fill(g, g + kChunk, gradient.maxColor.GetUInt32());
    const uint32_t lo = gradient.minColor.GetUInt32(), hi = gradient.maxColor.GetUInt32();
    for (size_t begin = first; begin < end; begin += kChunk)
    {
        // The last chunk is shorter: 600 particles go as 256, 256 and 88.
        const size_t n = std::min<size_t>(kChunk, end - begin);
        const uint32_t* seed = seeds + begin;
        switch (state)
        {
        case kMMGRandomBetweenTwoColors:
            // The generator is built afresh from seed and salt, so the pick belongs to the
            // particle and does not depend on the order of the loop.
            for (size_t k = 0; k < n; ++k)
                g[k] = PackedLerp(lo, hi, ParticleRandomGenerator(seed[k], salt).GetByte());
            break;
        case kMMGGradient:
            timesOf(begin, n, times);
            ModulateByBakedGradient(out + begin, max, times, n);
            // The colours are already modulated, and g has not been filled in this state, so the
            // call after the switch must be skipped.
            continue;
        case kMMGRandomBetweenTwoGradients:
            timesOf(begin, n, times);
            for (size_t k = 0; k < n; ++k)
            {
                const uint32_t r = ParticleRandomGenerator(seed[k], salt).GetByte();
                // One random byte blends the two gradients, both read at the same time, so a
                // particle keeps its relative place between them as it moves along.
                g[k] = PackedLerp(EvaluateGradientBaked(min, times[k]), EvaluateGradientBaked(max, times[k]), r);
            }
            break;
        default:
            break;
        }
        ModulateColors(out + begin, g, n);
    }
}
} // namespace

// Colour and alpha keys have their own times and counts but share m_Keys: the colour comes from
// the low three bytes of a key and the alpha from its a. Each part is looked up alone and then
// joined. A part with fewer than two keys stays white or opaque.
uint32_t EvaluateGradientDirect(const Gradient& gradient, uint32_t time, bool roundAlphaUp)
{
    int colorCount = std::min<int>(gradient.m_NumColorKeys, Gradient::kMaxKeys);
    int alphaCount = std::min<int>(gradient.m_NumAlphaKeys, Gradient::kMaxKeys);
    uint32_t color = 0x00FFFFFFu;
    if (colorCount >= 2)
    {
        // A copy, because FindSpan clamps its argument and the alpha keys may cover a different
        // range.
        uint32_t t = time;
        int i = FindSpan(gradient.m_ColorTimes, colorCount, t);
        uint32_t f = SpanFactor(gradient.m_ColorTimes, i, t);
        color = PackedLerp(gradient.m_Keys[i].GetUInt32(), gradient.m_Keys[i + 1].GetUInt32(), f) & 0x00FFFFFFu;
    }
    uint32_t alpha = 255;
    if (alphaCount >= 2)
    {
        uint32_t t = time;
        int i = FindSpan(gradient.m_AlphaTimes, alphaCount, t);
        int32_t f = int32_t(SpanFactor(gradient.m_AlphaTimes, i, t));
        int32_t a0 = gradient.m_Keys[i].a, a1 = gradient.m_Keys[i + 1].a;
        // The drop from a0 is rounded up here and towards zero in the other branch, so a falling
        // alpha can come out one lower: 255 to 0 at f = 128 gives 127 here and 128 there. Rising
        // alphas agree.
        if (roundAlphaUp)
            alpha = uint32_t(a0 - (((a0 - a1) * f + 255) >> 8));
        else
            alpha = uint32_t(a0 + (a1 - a0) * f / 256);
        alpha &= 0xFFu;
    }
    return color | alpha << 24;
}

// Plain white, which leaves the colours it modulates unchanged.
MinMaxGradient::MinMaxGradient()
    : minColor(255, 255, 255, 255), maxColor(255, 255, 255, 255), minMaxState(kMMGColor)
{
}

// roundAlphaUp reaches the single gradient alone; the two-gradient blend uses the default rounding
// for both ends.
ColorRGBA32 MinMaxGradient::EvaluateVarying(float t, uint32_t r, bool roundAlphaUp) const
{
    uint32_t time = NormalizedTimeTo16(t);
    switch (minMaxState)
    {
    case kMMGGradient:
        return ColorRGBA32(EvaluateGradientDirect(maxGradient, time, roundAlphaUp));
    case kMMGRandomBetweenTwoColors:
        return ColorRGBA32(PackedLerp(minColor.GetUInt32(), maxColor.GetUInt32(), r));
    case kMMGRandomBetweenTwoGradients:
        return ColorRGBA32(PackedLerp(EvaluateGradientDirect(minGradient, time), EvaluateGradientDirect(maxGradient, time), r));
    default:
        return maxColor;
    }
}

void MinMaxGradient::Bake(OptimizedGradient& max, OptimizedGradient& min) const
{
    maxGradient.BuildOptimizedGradient(max);
    // With no keys, EvaluateGradientBaked reads this gradient as white and never touches its
    // tables.
    min.count = 0;
    if (minMaxState == kMMGRandomBetweenTwoGradients)
        minGradient.BuildOptimizedGradient(min);
}

// Uses the share of the lifetime already spent: a particle that started with 4 and has 1 left is
// at 0.75, time 49151.
void ColorModule::Update(const ParticleBuffer& particles, ColorRGBA32* colors, size_t first, size_t end) const
{
    const float* start = particles.startLifetime.data();
    const float* left = particles.lifetime.data();
    ModulateByGradient(gradient, kColorSalt, particles, colors, first, end, [&](size_t begin, size_t n, uint32_t* times) {
        size_t k = 0;
#if defined(__SSE2__)
        // The same four at a time: a NaN age gives 0, as the comparisons below do.
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(65535.0f), half = _mm_set1_ps(0.5f);
        for (; k + 4 <= n; k += 4)
        {
            const __m128 s = _mm_loadu_ps(start + begin + k), l = _mm_loadu_ps(left + begin + k);
            const __m128 living = _mm_cmpgt_ps(s, zero);
            // Lanes whose start lifetime is not above 0 divide by 1 instead, and their result is
            // replaced by age 1 on the next lines.
            const __m128 divisor = _mm_or_ps(_mm_and_ps(living, s), _mm_andnot_ps(living, one));
            __m128 age = _mm_div_ps(_mm_sub_ps(s, l), divisor);
            age = _mm_or_ps(_mm_and_ps(living, age), _mm_andnot_ps(living, one));
            // The operand order matters: _mm_max_ps returns its second operand when one is NaN,
            // which is what yields 0.
            age = _mm_min_ps(_mm_max_ps(age, zero), one);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(times + k), _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(age, scale), half)));
        }
#endif
        for (; k < n; ++k)
        {
            const float s = start[begin + k];
            // Not above 0: age 1 (the lifetime's own clamp lets a 0 through).
            const float age = s > 0.0f ? (s - left[begin + k]) / (s > 0.0f ? s : 1.0f) : 1.0f;
            times[k] = TimeTo16(age);
        }
    });
}

void ColorBySpeedModule::CheckConsistency()
{
    // The upper bound is kept and the lower one moves: a range of 5 to 3 becomes 2.999 to 3.
    range.x = std::min(range.x, range.y - 0.001f);
    // Far from zero, y - 0.001 rounds back to y: keep the span positive.
    if (!(range.x < range.y) && std::isfinite(range.y))
        range.x = std::nextafter(range.y, -INFINITY);
}

void ColorBySpeedModule::Update(const ParticleBuffer& particles, ColorRGBA32* colors, size_t first, size_t end) const
{
    // Worked out once per call. A range of 2 to 6 gives scale 0.25 and offset -0.5, so speed 4
    // lands at 0.5; TimeTo16 clamps speeds outside the range to its ends.
    const std::pair<float, float> scaleOffset = SpeedRangeToScaleOffset(range.x, range.y);
    const Vector3f* velocity = particles.velocity.data();
    const Vector3f* animated = particles.animatedVelocity.data();
    ModulateByGradient(gradient, kColorBySpeedSalt, particles, colors, first, end, [&](size_t begin, size_t n, uint32_t* times) {
        for (size_t k = 0; k < n; ++k)
        {
            // The length of the summed vectors, so an animated velocity opposing the particle's
            // own lowers the speed.
            const float speed = Magnitude(velocity[begin + k] + animated[begin + k]);
            times[k] = TimeTo16(speed * scaleOffset.first + scaleOffset.second);
        }
    });
}
