#pragma once
// Table-driven float to half-float conversion for packing vertex and constant data. The
// mantissa is truncated, not rounded. The tables are filled on the first conversion; a converter
// shared between threads must be initialised (InitTables) before it is shared.
#include <cstdint>
#include <cstring>

class FloatToHalfConverter
{
public:
    FloatToHalfConverter() : m_Initialized(0) {}

    void InitTables();

    uint16_t Convert(float value)
    {
        if (!m_Initialized)
            InitTables();
        return ConvertWithTables(value);
    }

    void ConvertArray(int count, const float* in, uint16_t* out)
    {
        if (!m_Initialized)
            InitTables();
        for (int i = 0; i < count; ++i)
            out[i] = ConvertWithTables(in[i]);
    }

    uint16_t m_BaseTable[256];
    uint8_t m_ShiftTable[256];
    uint8_t m_Initialized;

private:
    uint16_t ConvertWithTables(float value) const
    {
        uint32_t u;
        std::memcpy(&u, &value, sizeof(u));
        const uint32_t exponent = (u >> 23) & 0xff;
        const uint32_t half = m_BaseTable[exponent] | ((u >> 16) & 0x8000) | ((u & 0x7fffff) >> m_ShiftTable[exponent]);
        // Truncation would turn a NaN whose payload sits in the low 13 bits into infinity; the
        // quiet bit keeps every NaN a NaN.
        const uint32_t quietNaN = uint32_t((u & 0x7fffffff) > 0x7f800000) << 9;
        return uint16_t(half | quietNaN);
    }
};
