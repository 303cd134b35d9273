/*
 * Keeps one atomic counter: concurrent increments are not lost, but relaxed order publishes no
 * other data with it.
 */
#include "Runtime/Serialize/LoadErrorCount.h"
#include <atomic>

namespace
{
std::atomic<int> s_LoadErrorCount{0};
}

int GetLoadErrorCount()
{
    return s_LoadErrorCount.load(std::memory_order_relaxed);
}

void CountLoadError()
{
    s_LoadErrorCount.fetch_add(1, std::memory_order_relaxed);
}

void ResetLoadErrorCount()
{
    s_LoadErrorCount.store(0, std::memory_order_relaxed);
}
