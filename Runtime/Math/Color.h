#pragma once
// Colours: ColorRGBA has float channels (nominally 0..1); ColorRGBA32 has one byte per channel
// in r, g, b, a memory order and is handled as one 32-bit word (r in bits 0-7, a in bits 24-31).
#include <cstdint>

struct ColorRGBA
{
    float r, g, b, a;

    ColorRGBA() = default;
    constexpr ColorRGBA(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    bool operator==(const ColorRGBA& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBA& c) const { return !(*this == c); }
};

// The float colour is also known by this name across the engine.
using ColorRGBAf = ColorRGBA;

inline ColorRGBA operator+(const ColorRGBA& x, const ColorRGBA& y) { return ColorRGBA(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a); }
inline ColorRGBA operator-(const ColorRGBA& x, const ColorRGBA& y) { return ColorRGBA(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a); }
inline ColorRGBA operator*(const ColorRGBA& x, const ColorRGBA& y) { return ColorRGBA(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a); }
inline ColorRGBA operator*(const ColorRGBA& c, float s) { return ColorRGBA(c.r * s, c.g * s, c.b * s, c.a * s); }
inline ColorRGBA Lerp(const ColorRGBA& from, const ColorRGBA& to, float t) { return to * t + from * (1.0f - t); }

struct ColorRGBA32
{
    uint8_t r, g, b, a;

    ColorRGBA32() = default;
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    explicit constexpr ColorRGBA32(uint32_t word)
        : r(uint8_t(word)), g(uint8_t(word >> 8)), b(uint8_t(word >> 16)), a(uint8_t(word >> 24)) {}

    constexpr uint32_t GetUInt32() const { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }

    // Channel by channel: below 0 (or NaN) gives 0, above 1 gives 255, otherwise value * 255 + 0.5
    // truncated (0.5 gives 128).
    static uint8_t FloatToByte(float value)
    {
        if (!(value >= 0.0f)) // also NaN
            return 0;
        if (value > 1.0f)
            return 255;
        return uint8_t(value * 255.0f + 0.5f);
    }
    static ColorRGBA32 FromColorRGBA(const ColorRGBA& c)
    {
        return ColorRGBA32(FloatToByte(c.r), FloatToByte(c.g), FloatToByte(c.b), FloatToByte(c.a));
    }
    // Each byte divided by 255; FromColorRGBA turns the result back into the same bytes.
    ColorRGBA ToColorRGBA() const { return ColorRGBA(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f); }

    bool operator==(const ColorRGBA32& c) const { return GetUInt32() == c.GetUInt32(); }
    bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }
};
