#pragma once
// 32-bit atomic operations with full barriers, on plain int32_t fields, so shared counters
// stay ordinary data that can be read in a debugger and laid out in records.
#include <cstdint>

// Adds amount and returns the new value.
inline int32_t AtomicAdd(int32_t* value, int32_t amount)
{
    return __atomic_add_fetch(value, amount, __ATOMIC_SEQ_CST);
}

inline int32_t AtomicIncrement(int32_t* value)
{
    return AtomicAdd(value, 1);
}

inline int32_t AtomicDecrement(int32_t* value)
{
    return AtomicAdd(value, -1);
}

// Stores newValue when *value equals expected; true when it did.
inline bool AtomicCompareExchange(int32_t* value, int32_t newValue, int32_t expected)
{
    return __atomic_compare_exchange_n(value, &expected, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

inline int32_t AtomicLoad(const int32_t* value)
{
    return __atomic_load_n(value, __ATOMIC_SEQ_CST);
}

inline void AtomicStore(int32_t* value, int32_t newValue)
{
    __atomic_store_n(value, newValue, __ATOMIC_SEQ_CST);
}

inline void FullMemoryBarrier()
{
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
