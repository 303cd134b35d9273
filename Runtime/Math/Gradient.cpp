/*
 * Serializes colour gradients, repairs the key counts that come out of a stream, and bakes a
 * gradient into a table of merged key times for fast sampling. Reading ends in RepairKeyCounts, so
 * a gradient that was read has between two and eight keys of each kind. Baking evaluates the
 * colour ramp and the alpha ramp separately at the union of their key times, in integer arithmetic
 * throughout. It relies on the keys in use being in ascending time order, because each ramp is
 * searched for the first key at or after a time.
 */
#include "Runtime/Math/Gradient.h"
#include <algorithm>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Strings/StringUtility.h"

static_assert(sizeof(GradientKeyColor) == 4, "a key is one 32-bit word");
static_assert(sizeof(OptimizedGradient) == 49 * 4, "the baked record is 49 words");

template<class TransferFunction>
void GradientKeyColor::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        // The builder only records the field's address; the key is aligned to 4.
        transfer.Transfer(*reinterpret_cast<uint32_t*>(this), "rgba");
    }
    else
    {
        // The key travels as one word through a local copy, so byte order is handled for the whole
        // word; only a reading backend stores the copy back.
        uint32_t rgba = GetUInt32();
        transfer.Transfer(rgba, "rgba");
        if constexpr (TransferFunction::kIsReading)
            *static_cast<ColorRGBA32*>(this) = ColorRGBA32(rgba);
    }
}

INSTANTIATE_TEMPLATE_TRANSFER(GradientKeyColor)

Gradient::Gradient()
    : m_Keys()
    , m_ColorTimes()
    , m_AlphaTimes()
    , m_NumColorKeys(2)
    , m_NumAlphaKeys(2)
{
    // The initialiser list has already zeroed every array, so time 0 of both ramps and the unused
    // keys 2 to 7 need no assignment here.
    m_Keys[0] = GradientKeyColor(255, 255, 255, 255);
    m_Keys[1] = GradientKeyColor(255, 255, 255, 255);
    m_ColorTimes[1] = 65535;
    m_AlphaTimes[1] = 65535;
}

namespace
{
const char* const kKeyNames[Gradient::kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
const char* const kColorTimeNames[Gradient::kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
const char* const kAlphaTimeNames[Gradient::kMaxKeys] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
}

template<class TransferFunction>
void Gradient::Transfer(TransferFunction& transfer)
{
    // Order and names are the serialized layout: 8 * 4 key bytes, two times 8 * 2 time bytes and 2
    // count bytes make 66, which Align pads to 68.
    for (int i = 0; i < kMaxKeys; i++)
        transfer.Transfer(m_Keys[i], kKeyNames[i], kHideInEditorMask);
    for (int i = 0; i < kMaxKeys; i++)
        transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i], kHideInEditorMask);
    for (int i = 0; i < kMaxKeys; i++)
        transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i], kHideInEditorMask);
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys", kHideInEditorMask);
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys", kHideInEditorMask);
    transfer.Align();
    // Must come after both counts are read, since the repair may rewrite keys and times as well as
    // the counts.
    if constexpr (TransferFunction::kIsReading)
        RepairKeyCounts();
}

INSTANTIATE_TEMPLATE_TRANSFER(Gradient)

void Gradient::RepairKeyCounts()
{
    // The key arrays hold eight keys and the baked times sixteen: a larger count can only come
    // from corrupt data.
    if (m_NumColorKeys > kMaxKeys)
    {
        ErrorString(FormatString("Gradient has %d color keys; only %d are kept", int(m_NumColorKeys), int(kMaxKeys)));
        m_NumColorKeys = kMaxKeys;
    }
    if (m_NumAlphaKeys > kMaxKeys)
    {
        ErrorString(FormatString("Gradient has %d alpha keys; only %d are kept", int(m_NumAlphaKeys), int(kMaxKeys)));
        m_NumAlphaKeys = kMaxKeys;
    }
    if (m_NumColorKeys < 2)
    {
        m_NumColorKeys = 2;
        // Only r, g and b are copied: the a byte of key 1 belongs to the alpha ramp, which is
        // repaired on its own below.
        m_Keys[1].r = m_Keys[0].r;
        m_Keys[1].g = m_Keys[0].g;
        m_Keys[1].b = m_Keys[0].b;
        m_ColorTimes[0] = 0;
        m_ColorTimes[1] = 65535;
    }
    if (m_NumAlphaKeys < 2)
    {
        m_NumAlphaKeys = 2;
        m_Keys[1].a = m_Keys[0].a;
        m_AlphaTimes[0] = 0;
        m_AlphaTimes[1] = 65535;
    }
}

namespace
{
// Blend factor 0..256 of time t between key times from and to (a zero span counts as 1).
int32_t BlendFactor(int32_t t, int32_t from, int32_t to)
{
    // The product needs 64 bits: 65535 * 65536 exceeds int32. For t = 32768 between 0 and 65535
    // the quotient is 32768, and the shift gives 128; at t = to the result is exactly 256, so the
    // end key is reached in full.
    int64_t span = to - from;
    if (span == 0)
        span = 1;
    return int32_t(((int64_t(t - from) * 65536) / span) >> 8);
}

// from + floor((to - from) * f / 256), rounding towards minus infinity.
uint32_t BlendByte(int32_t from, int32_t to, int32_t f)
{
    int64_t delta = int64_t(to - from) * f;
    // Integer division truncates towards zero, so a negative delta is rounded up in magnitude
    // first. From 255 to 0 with f = 128, delta is -32640, floored is -128 and the result 127, the
    // same as going from 0 to 255.
    int64_t floored = delta >= 0 ? delta / 256 : -((-delta + 255) / 256);
    return uint32_t(from + floored) & 0xFF;
}
}

void Gradient::BuildOptimizedGradient(OptimizedGradient& out) const
{
    // Baking needs at least one key of each kind; counts are held to the array size.
    const int colorCount = std::clamp<int>(m_NumColorKeys, 1, kMaxKeys);
    const int alphaCount = std::clamp<int>(m_NumAlphaKeys, 1, kMaxKeys);

    // Merge the key times, drop duplicates, sort.
    uint32_t times[2 * kMaxKeys];
    int count = 0;
    for (int i = 0; i < colorCount; i++)
        times[count++] = m_ColorTimes[i];
    for (int i = 0; i < alphaCount; i++)
        times[count++] = m_AlphaTimes[i];
    // A duplicate is overwritten by the last entry and the list shrinks. j stays put then, because
    // the entry swapped in has not been compared yet. This scrambles the order, so the sort has to
    // follow.
    for (int i = 0; i < count - 1; i++)
    {
        for (int j = i + 1; j < count;)
        {
            if (times[j] == times[i])
            {
                count--;
                std::swap(times[j], times[count]);
            }
            else
            {
                j++;
            }
        }
    }
    std::sort(times, times + count);

    const int32_t firstColorTime = m_ColorTimes[0];
    const int32_t lastColorTime = m_ColorTimes[colorCount - 1];
    const int32_t firstAlphaTime = m_AlphaTimes[0];
    const int32_t lastAlphaTime = m_AlphaTimes[alphaCount - 1];
    for (int i = 0; i < count; i++)
    {
        const int32_t t = int32_t(times[i]);

        // Colour, alpha byte included.
        uint32_t r = 255, g = 255, b = 255, a = 255;
        // Clamping holds the end colours outside the ramp's own keys, for instance where an alpha
        // key lies before the first colour key. The min and max keep the bounds ordered, which
        // std::clamp requires.
        int32_t tc = std::clamp(t, std::min(firstColorTime, lastColorTime), std::max(firstColorTime, lastColorTime));
        for (int k = 1; k < colorCount; k++)
        {
            // The first key at or after tc closes the segment; a time equal to a key gets that
            // key's exact colour through factor 256.
            if (tc <= m_ColorTimes[k])
            {
                const ColorRGBA32& from = m_Keys[k - 1];
                const ColorRGBA32& to = m_Keys[k];
                int32_t f = BlendFactor(tc, m_ColorTimes[k - 1], m_ColorTimes[k]);
                r = BlendByte(from.r, to.r, f);
                g = BlendByte(from.g, to.g, f);
                b = BlendByte(from.b, to.b, f);
                a = BlendByte(from.a, to.a, f);
                break;
            }
        }

        // Alpha from the alpha keys; without a segment the colour step's alpha stays.
        int32_t ta = std::clamp(t, std::min(firstAlphaTime, lastAlphaTime), std::max(firstAlphaTime, lastAlphaTime));
        for (int k = 1; k < alphaCount; k++)
        {
            if (ta <= m_AlphaTimes[k])
            {
                int32_t f = BlendFactor(ta, m_AlphaTimes[k - 1], m_AlphaTimes[k]);
                a = BlendByte(m_Keys[k - 1].a, m_Keys[k].a, f);
                break;
            }
        }

        out.times[i] = times[i];
        // Packed as in ColorRGBA32: r in the low byte, a in the high one.
        out.colors[i] = r | g << 8 | b << 16 | a << 24;
    }

    out.count = uint32_t(count);
    for (int k = 1; k < count; k++)
    {
        // Times are distinct and sorted by now, so the span is positive. A span of 32768 gives 512
        // + 1 = 513. Entries from count onwards are left unwritten in all three arrays.
        uint32_t span = times[k] - times[k - 1];
        out.invLengths[k] = 16777216u / (span != 0 ? span : 1) + 1;
    }
}
