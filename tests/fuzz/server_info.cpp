// libFuzzer target: the server information reader (the information server's JSON array into
// InfoData records) and the match for this platform and version on outside text. A managed
// exception is an allowed answer, anything else is a finding.
#include <cstdint>
#include "Runtime/Startup/RuntimeInitialize.h"
#include "game/ServerInfo.h"
#include "talvex/Talvex.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    TalvexInitialize("TALVEX Root Domain");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kServerInfoMaxBytes)
        return 0;
    try
    {
        TalvexArrayOf<InfoData*>* records = ServerInfo_Read(reinterpret_cast<const char*>(data), size);
        ServerInfo_Match(records, TalvexStringNew(kServerInfoPlatform), TalvexStringNew("1.4"));
    }
    catch (const TalvexExceptionWrapper&)
    {
    }
    return 0;
}
