/*
 * Holds the process-wide kit pointer, borrowed from whoever installs it.
 */
#include "substitutes/occlusionkit/OcclusionKit.h"

namespace
{
IOcclusionKit* s_OcclusionKit = nullptr;
}

IOcclusionKit* GetOcclusionKit()
{
    return s_OcclusionKit;
}

void SetOcclusionKit(IOcclusionKit* kit)
{
    s_OcclusionKit = kit;
}
