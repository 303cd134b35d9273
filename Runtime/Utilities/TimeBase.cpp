#include "Runtime/Utilities/TimeBase.h"
#include <atomic>
#include <ctime>

namespace
{
// Filled on first use without a lock: every thread computes the same two values, so a race
// only repeats the fill. The fields are atomic so that such a race is still well defined.
struct TimeBase
{
    std::atomic<uint64_t> numerator{0};
    std::atomic<uint64_t> denominator{0};
    std::atomic<bool> filled{false};
};

TimeBase s_TimeBase;

// The monotonic clock counts nanoseconds already: its timebase is 1/1.
void ReadPlatformTimebase(uint64_t& numerator, uint64_t& denominator)
{
    numerator = 1;
    denominator = 1;
}
}

uint64_t GetAbsoluteTimeTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    if (!s_TimeBase.filled.load(std::memory_order_acquire))
    {
        uint64_t numerator, denominator;
        ReadPlatformTimebase(numerator, denominator);
        s_TimeBase.numerator.store(numerator, std::memory_order_relaxed);
        s_TimeBase.denominator.store(denominator, std::memory_order_relaxed);
        s_TimeBase.filled.store(true, std::memory_order_release);
    }
    uint64_t denominator = s_TimeBase.denominator.load(std::memory_order_relaxed);
    return ticks * s_TimeBase.numerator.load(std::memory_order_relaxed) / (denominator != 0 ? denominator : 1);
}

void SetTimebaseForTests(uint64_t numerator, uint64_t denominator)
{
    s_TimeBase.numerator.store(numerator, std::memory_order_relaxed);
    s_TimeBase.denominator.store(denominator, std::memory_order_relaxed);
    s_TimeBase.filled.store(numerator != 0 || denominator != 0, std::memory_order_release);
}
