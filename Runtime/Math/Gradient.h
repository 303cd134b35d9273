#pragma once
// A colour over normalised time 0..1: up to eight colour keys and up to eight alpha keys, each
// with its own time (0 = 0.0, 65535 = 1.0), so colour and transparency change independently.
// Key i holds colour key i in its r, g, b bytes and alpha key i in its a byte. Whoever edits the
// keys keeps those in use in ascending time order; the gradient does not sort them.
//
// The particle system samples a gradient through its baked form, OptimizedGradient.
#include <cstdint>
#include "Runtime/Math/Color.h"

// One key word: a ColorRGBA32 with its field list (type "ColorRGBA", version 2, one 32-bit
// word "rgba" in the stream's byte order).
struct alignas(4) GradientKeyColor : public ColorRGBA32
{
    GradientKeyColor() = default;
    constexpr GradientKeyColor(const ColorRGBA32& color) : ColorRGBA32(color) {}
    constexpr GradientKeyColor(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : ColorRGBA32(inR, inG, inB, inA) {}

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// The baked gradient: the merged key times (0..65535, strictly ascending) with the packed
// colour at each, and per segment k >= 1 the reciprocal of its length in 8.24 fixed point plus
// one. invLengths[0] is not written.
struct OptimizedGradient
{
    uint32_t colors[16];
    uint32_t times[16];
    uint32_t invLengths[16];
    uint32_t count;
};

class Gradient
{
public:
    enum { kMaxKeys = 8 };

    // Two colour and two alpha keys, opaque white at 0 and at 65535.
    Gradient();

    static const char* GetTypeString() { return "GradientNEW"; }
    // key0..key7, ctime0..ctime7, atime0..atime7, m_NumColorKeys, m_NumAlphaKeys (each with meta
    // flag 1), then alignment to 4: 68 bytes in the stream. Reading repairs the key counts.
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    void BuildOptimizedGradient(OptimizedGradient& out) const;

    // After reading: a colour or alpha count below 2 becomes a two-key ramp of key 0's value,
    // and a count above 8 (corrupt data) is reported and cut to 8.
    void RepairKeyCounts();

    GradientKeyColor m_Keys[kMaxKeys];
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
};
