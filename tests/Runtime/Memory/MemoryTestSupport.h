#pragma once
// Shared by the memory tests: routing checks are meaningless when every label is served by
// plain malloc, so they skip in that build.
#include <gtest/gtest.h>
#include "Runtime/Memory/MemoryManager.h"

#if defined(KYREL_PLAIN_MALLOC) && KYREL_PLAIN_MALLOC
#define SKIP_IN_PLAIN_MALLOC_BUILD() GTEST_SKIP() << "allocator routing is replaced by plain malloc in this build"
#else
#define SKIP_IN_PLAIN_MALLOC_BUILD() do {} while (0)
#endif
// A sanitizer that interposes the allocator brings its own global new and delete: the engine's
// are left out of that build, and the checks of what they do skip.
#if defined(KYREL_NO_GLOBAL_NEW) && KYREL_NO_GLOBAL_NEW
#define SKIP_WITHOUT_OWN_GLOBAL_NEW() GTEST_SKIP() << "the global new and delete are the sanitizer's in this build"
#else
#define SKIP_WITHOUT_OWN_GLOBAL_NEW() do {} while (0)
#endif

// The test main starts the runtime; this makes the suite independent of what else it does.
inline void EnsureMemoryManagerSetUp()
{
    if (!GetMemoryManager().IsActive())
        InitializeMainThreadAllocator();
}
