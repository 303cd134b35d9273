#include "Runtime/Math/FloatToHalfConverter.h"

void FloatToHalfConverter::InitTables()
{
    for (int biased = 0; biased < 256; ++biased)
    {
        const int e = biased - 127;
        if (e < -24)
        {
            // Too small even for a half denormal: signed zero.
            m_BaseTable[biased] = 0;
            m_ShiftTable[biased] = 24;
        }
        else if (e < -14)
        {
            // Half denormal: the implicit leading one becomes an explicit mantissa bit.
            m_BaseTable[biased] = uint16_t(0x400 >> (-14 - e));
            m_ShiftTable[biased] = uint8_t(-1 - e);
        }
        else if (e <= 15)
        {
            m_BaseTable[biased] = uint16_t((e + 15) << 10);
            m_ShiftTable[biased] = 13;
        }
        else if (e < 128)
        {
            // Overflow: signed infinity.
            m_BaseTable[biased] = 0x7c00;
            m_ShiftTable[biased] = 24;
        }
        else
        {
            // Infinity or NaN: keep the top 10 mantissa bits.
            m_BaseTable[biased] = 0x7c00;
            m_ShiftTable[biased] = 13;
        }
    }
    m_Initialized = 1;
}
