// libFuzzer target: the master-table reader (a JSON array of objects into records by key) on
// outside text. The input's first byte picks the record class; a managed exception is an
// allowed answer, anything else is a finding.
#include <cstdint>
#include "Runtime/Startup/RuntimeInitialize.h"
#include "game/JsonRecords.h"
#include "game/Masters.h"
#include "talvex/Talvex.h"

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
    TalvexClass* const classes[] = {TalvexClassOf<GhostData>(), TalvexClassOf<GhostAppearData>(), TalvexClassOf<GhostActionData>(),
                                    TalvexClassOf<MessageData>(), TalvexClassOf<HealItemData>()};
    try
    {
        JsonRecords_Read(classes[data[0] % 5], reinterpret_cast<const char*>(data + 1), size - 1);
    }
    catch (const TalvexExceptionWrapper&)
    {
    }
    return 0;
}
