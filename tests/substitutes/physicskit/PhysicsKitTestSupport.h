#pragma once
// The kit suites' allocator (counts what is live), error stream (records the codes) and a
// fixture with an SDK and one scene under gravity.
#include <gtest/gtest.h>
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

// An SDK and a scene with gravity (0, -9.81, 0); every kit allocation is checked to be given
// back at the end.
class GravitySceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sdk = CreatePhysicsSDK(kSDKVersion, &allocator, &stream, SDKDesc());
        ASSERT_NE(sdk, nullptr);
        SceneDesc desc;
        desc.gravity = Vec3{0.0f, -9.81f, 0.0f};
        scene = sdk->createScene(desc);
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override
    {
        sdk->releaseScene(*scene);
        sdk->release();
        EXPECT_EQ(allocator.live, 0) << "every kit allocation is given back";
    }

    CountingAllocator allocator;
    RecordingStream stream;
    PhysicsSDK* sdk = nullptr;
    Scene* scene = nullptr;
};
} // namespace physicskittest
