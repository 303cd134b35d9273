// libFuzzer target: fuzzed text parsed as a downloaded key-value table (the game's application
// strings and promotion links), with the separators the game uses and with ones the input picks.
#include <cstdint>
#include "Runtime/Startup/RuntimeInitialize.h"
#include "game/HashtableHelper.h"
#include "talvex/Talvex.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    TalvexInitialize("TALVEX Root Domain");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TalvexString* text = TalvexStringNewLength(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    HashtableHelper::ParseStrToTable(text, u'}', u'{');
    if (size >= 2)
        HashtableHelper::ParseStrToTable(text, char16_t(data[0]), char16_t(data[1]));
    return 0;
}
