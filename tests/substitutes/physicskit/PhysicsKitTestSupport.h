#pragma once
// The kit suites' allocator (counts what is live) and error stream (records the codes).
#include <cstdlib>
#include <vector>
#include "substitutes/physicskit/PhysicsKit.h"

namespace physicskittest
{
using namespace physicskit;

struct CountingAllocator : UserAllocator
{
    int live = 0;
    int total = 0;
    void* mallocDebug(size_t size, const char*, int) override { return malloc(size); }
    void* malloc(size_t size) override
    {
        ++live;
        ++total;
        return std::aligned_alloc(16, (size + 15) / 16 * 16);
    }
    void* realloc(void*, size_t) override { return nullptr; }
    void free(void* memory) override
    {
        if (memory != nullptr)
            --live;
        std::free(memory);
    }
};

struct RecordingStream : ErrorStream
{
    std::vector<int> codes;
    void reportError(int code, const char*, const char*, int) override { codes.push_back(code); }
    int reportAssertViolation(const char*, const char*, int) override { return 0; }
    void print(const char*) override {}
};
} // namespace physicskittest
