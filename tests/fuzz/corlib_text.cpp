// libFuzzer target: the core library's parsers and formatters of outside text (numbers, dates
// and Base64 in downloaded or stored texts, format strings). The input's first byte picks how
// the rest is used; a managed exception is an allowed answer, anything else is a finding.
#include <cstdint>
#include <cstring>
#include <string>
#include "Runtime/Startup/RuntimeInitialize.h"
#include "talvex/Talvex.h"
#include "talvex/corlib/Corlib.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    TalvexInitialize("TALVEX Root Domain");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    uint8_t mode = data[0];
    TalvexString* text = TalvexStringNewLength(reinterpret_cast<const char*>(data + 1), static_cast<uint32_t>(size - 1));
    try
    {
        switch (mode % 6)
        {
        case 0:
        {
            int32_t integer = 0;
            double floating = 0;
            TalvexDateTime date;
            TalvexInt32_TryParse(text, integer);
            TalvexDouble_TryParse(text, floating);
            TalvexDateTime_TryParse(text, date);
            break;
        }
        case 1:
            TalvexConvert_FromBase64String(text);
            break;
        case 2:
            TalvexString_Format(text, TalvexBox<int32_t>(-1234), TalvexBox<double>(3.25), TalvexStringNew("x"));
            break;
        case 3:
            TalvexDouble_ToString(-12345.678, text);
            TalvexInt32_ToString(987654, text);
            break;
        case 4:
        {
            TalvexDateTime date = TalvexDateTime_New(2026, 12, 17, 1, 2, 3, 45);
            TalvexDateTime_ToString(&date, text);
            break;
        }
        default:
        {
            TalvexArrayOf<char16_t>* separators = TalvexArrayNewOf<char16_t>(2);
            TalvexArraySet(separators, 0, u'}');
            TalvexArraySet(separators, 1, u'{');
            TalvexString_Split(text, separators, kTalvexSplitRemoveEmptyEntries);
            TalvexString_Trim(TalvexString_ToUpper(text));
            break;
        }
        }
    }
    catch (const TalvexExceptionWrapper&)
    {
        // Bad input answered by a managed exception: the documented behaviour.
    }
    return 0;
}
