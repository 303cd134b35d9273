#pragma once
// Runs a test's body at each SIMD level (Runtime/Simd/SimdLevel.h), the level in force capped at
// each in turn, so that every processor-chosen path this processor has runs, and is compared
// with the plain one, on every machine that has it. A level the processor lacks (or that
// KYREL_SIMD rules out) is skipped with a line that says which.
#include <gtest/gtest.h>
#include <cstdio>
#include <initializer_list>
#include <string>
#include "Runtime/Simd/SimdLevel.h"

namespace simdtest
{
// Caps the level in force for a scope, then puts back the cap before it.
class ScopedSimdLevel
{
public:
    explicit ScopedSimdLevel(SimdLevel cap) : m_Before(SetSimdLevelCapForTesting(cap)) {}
    ~ScopedSimdLevel() { SetSimdLevelCapForTesting(m_Before); }
    ScopedSimdLevel(const ScopedSimdLevel&) = delete;
    ScopedSimdLevel& operator=(const ScopedSimdLevel&) = delete;

private:
    SimdLevel m_Before;
};

// Why the level cannot run here, or an empty text when it can.
inline std::string MissingSimdLevel(SimdLevel level)
{
    if (level <= GetAvailableSimdLevel())
        return std::string();
    if (level > GetProcessorSimdLevel())
        return std::string("this processor has no ") + GetSimdLevelName(level);
    return std::string("KYREL_SIMD caps the level at ") + GetSimdLevelName(GetEnvironmentSimdCap());
}

// body(level) once per level of the list (lowest first), with the level in force capped at it
// and a trace naming it; a level that cannot run here is skipped with a printed line.
template<class Body>
void ForEachSimdLevel(std::initializer_list<SimdLevel> levels, Body&& body)
{
    for (SimdLevel level : levels)
    {
        const std::string missing = MissingSimdLevel(level);
        if (!missing.empty())
        {
            // Not GoogleTest's own skip mark: ctest would report the whole test as skipped, though
            // the other levels ran.
            std::printf("SIMD level %s not run: %s\n", GetSimdLevelName(level), missing.c_str());
            continue;
        }
        ScopedSimdLevel cap(level);
        SCOPED_TRACE(std::string("SIMD level ") + GetSimdLevelName(level));
        body(level);
    }
}

// The same for every level, plain to avx512.
template<class Body>
void ForEachSimdLevel(Body&& body)
{
    ForEachSimdLevel({SimdLevel::kPlain, SimdLevel::kSSSE3, SimdLevel::kAVX2, SimdLevel::kAVX512}, body);
}
} // namespace simdtest
