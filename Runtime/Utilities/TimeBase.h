#pragma once
// The platform's absolute-time ticks and their conversion to nanoseconds. Used to time level
// loads and the unloading of unused assets for their log lines.
#include <cstdint>

// The platform's monotonic tick counter (here nanoseconds of the monotonic clock).
uint64_t GetAbsoluteTimeTicks();

// ticks x numerator / denominator of the platform timebase, read once on first use. Unsigned
// 64-bit arithmetic: the product wraps for very large tick counts.
uint64_t TicksToNanoseconds(uint64_t ticks);

// Test hook: replaces the timebase (a denominator of 0 counts as 1); SetTimebaseForTests(0, 0)
// makes the next conversion read the platform's again.
void SetTimebaseForTests(uint64_t numerator, uint64_t denominator);
