#pragma once
// The vector instruction level that the processor-chosen kernels may use: the processor's
// highest, capped by KYREL_SIMD in the environment (plain, ssse3, avx2 or avx512; read once) and
// by a cap the tests set to run each plainer path. Every kernel site asks at each dispatch (one
// relaxed load of the cached level), so a cap set between two calls holds from the next one.
// "plain" takes no processor-chosen path: only the code every processor of the build's target
// runs (on x86-64 that includes its baseline SSE2).
#include <atomic>

enum class SimdLevel : int
{
    kPlain = 0,
    kSSSE3 = 1,
    kAVX2 = 2,   // AVX2 and FMA both
    kAVX512 = 3, // AVX-512 F and VL, with AVX2 and FMA
};

namespace simdDetail
{
// The level in force, or -1 until the first question.
extern std::atomic<int> g_SimdLevel;
int ResolveSimdLevel();
} // namespace simdDetail

// The level in force.
inline SimdLevel GetSimdLevel()
{
    int level = simdDetail::g_SimdLevel.load(std::memory_order_relaxed);
    if (__builtin_expect(level < 0, 0))
        level = simdDetail::ResolveSimdLevel();
    return SimdLevel(level);
}

inline bool SimdLevelAtLeast(SimdLevel level)
{
    return GetSimdLevel() >= level;
}

// What the processor has, without either cap.
SimdLevel GetProcessorSimdLevel();
// The cap KYREL_SIMD sets (kAVX512, no cap, when it is unset; an unknown value is reported once
// on stderr and caps nothing).
SimdLevel GetEnvironmentSimdCap();
// The highest level a test can have: the processor's under the environment's cap.
SimdLevel GetAvailableSimdLevel();

// For tests: caps the level in force (kAVX512 lifts the cap) and returns the cap before.
SimdLevel SetSimdLevelCapForTesting(SimdLevel cap);

// "plain", "ssse3", "avx2", "avx512".
const char* GetSimdLevelName(SimdLevel level);
// The level a name gives (as above, any case); false for another text.
bool ParseSimdLevelName(const char* text, SimdLevel& level);
