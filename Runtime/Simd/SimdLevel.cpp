/*
 * Settles which vector instruction level the kernels may use and caches it in one atomic integer.
 * The level is the lowest of three: what the processor reports, the environment's cap and the test
 * cap. The first two are each worked out once and kept in function-local statics, while the test
 * cap can change and is guarded by a mutex. The first question and each change of the test cap
 * both end in StoreLevel, which expects that mutex to be held.
 */
#include "Runtime/Simd/SimdLevel.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <mutex>

namespace simdDetail
{
// Constant-initialised, so a static initialiser that asks early finds -1 and resolves the level,
// and no later initialisation overwrites the answer.
constinit std::atomic<int> g_SimdLevel{-1};
} // namespace simdDetail

namespace
{
std::mutex s_CapMutex;
SimdLevel s_TestCap = SimdLevel::kAVX512; // under s_CapMutex

SimdLevel DetectProcessorLevel()
{
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
    // The level may be asked for by a static initialiser that runs before the run-time's own.
    __builtin_cpu_init();
    // A processor with AVX2 but no FMA drops to the SSSE3 test, because kernels at the AVX2 level
    // may use both.
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
        return SimdLevel::kAVX512;
    if (avx2)
        return SimdLevel::kAVX2;
    if (__builtin_cpu_supports("ssse3"))
        return SimdLevel::kSSSE3;
#endif
    return SimdLevel::kPlain;
}

SimdLevel ReadEnvironmentCap()
{
    const char* text = std::getenv("KYREL_SIMD");
    if (text == nullptr || *text == '\0')
        return SimdLevel::kAVX512;
    SimdLevel level;
    // The parser writes level only on success, so a failed parse must not return it.
    if (ParseSimdLevelName(text, level))
        return level;
    std::fprintf(stderr, "KYREL_SIMD=%s is none of plain, ssse3, avx2, avx512: ignored\n", text);
    return SimdLevel::kAVX512;
}

SimdLevel Lower(SimdLevel a, SimdLevel b)
{
    return a < b ? a : b;
}

// Under s_CapMutex, so that a level resolved on one thread never undoes a cap set on another.
int StoreLevel()
{
    // With an AVX2 processor (2), no environment cap (3) and a test cap of SSSE3 (1), this stores
    // 1. A test cap above the available level raises nothing.
    const int level = int(Lower(GetAvailableSimdLevel(), s_TestCap));
    simdDetail::g_SimdLevel.store(level, std::memory_order_relaxed);
    return level;
}
} // namespace

int simdDetail::ResolveSimdLevel()
{
    std::lock_guard<std::mutex> lock(s_CapMutex);
    return StoreLevel();
}

SimdLevel GetProcessorSimdLevel()
{
    static const SimdLevel s_Level = DetectProcessorLevel();
    return s_Level;
}

SimdLevel GetEnvironmentSimdCap()
{
    static const SimdLevel s_Cap = ReadEnvironmentCap();
    return s_Cap;
}

SimdLevel GetAvailableSimdLevel()
{
    return Lower(GetProcessorSimdLevel(), GetEnvironmentSimdCap());
}

SimdLevel SetSimdLevelCapForTesting(SimdLevel cap)
{
    std::lock_guard<std::mutex> lock(s_CapMutex);
    const SimdLevel before = s_TestCap;
    s_TestCap = cap;
    // Stored at once, because GetSimdLevel resolves only while the cached value is negative and
    // would otherwise keep the old level.
    StoreLevel();
    return before;
}

const char* GetSimdLevelName(SimdLevel level)
{
    switch (level)
    {
    case SimdLevel::kPlain: return "plain";
    case SimdLevel::kSSSE3: return "ssse3";
    case SimdLevel::kAVX2: return "avx2";
    case SimdLevel::kAVX512: return "avx512";
    }
    return "?";
}

bool ParseSimdLevelName(const char* text, SimdLevel& level)
{
    for (SimdLevel candidate : {SimdLevel::kPlain, SimdLevel::kSSSE3, SimdLevel::kAVX2, SimdLevel::kAVX512})
    {
        const char* name = GetSimdLevelName(candidate);
        size_t i = 0;
        // A text that ends early stops the loop at its terminator, so nothing past it is read. The
        // cast matters because tolower is undefined for negative char values other than EOF.
        while (name[i] != '\0' && std::tolower(static_cast<unsigned char>(text[i])) == name[i])
            i++;
        if (name[i] == '\0' && text[i] == '\0')
        {
            level = candidate;
            return true;
        }
    }
    return false;
}
