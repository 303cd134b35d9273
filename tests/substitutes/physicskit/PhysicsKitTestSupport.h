/*
 * Shared scaffolding for suites that run against the kit: an allocator and an error stream handed
 * to the SDK, a stream held in memory, and a fixture that builds and tears down an SDK with a
 * scene. The fixture holds the allocator and error stream as members, so both outlive the SDK that
 * was given their addresses. Teardown releases the scene, then the SDK, and then expects the count
 * of live blocks to be zero. The byte stream stands apart from the fixture: stores append at the
 * end, while reads advance a separate position.
 */
#pragma once
// The kit suites' allocator (counts what is live), error stream (records the codes) and a
// fixture with an SDK and one scene under gravity.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "substitutes/physicskit/Cooking.h"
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
        // The size given to aligned_alloc has to be a multiple of the alignment, so it is rounded
        // up: 20 bytes become 35 / 16 * 16 = 32.
        return std::aligned_alloc(16, (size + 15) / 16 * 16);
    }
    void* realloc(void*, size_t) override { return nullptr; }
    void free(void* memory) override
    {
        // Freeing null is allowed and matches no counted allocation, so it must leave the count
        // alone.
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

// A stream over a byte vector: reads stop at the end of what was stored.
struct ByteStream : Stream
{
    std::vector<uint8_t> bytes;
    mutable size_t position = 0;

    template<class T>
    T Read() const
    {
        T value{};
        readBuffer(&value, sizeof(T));
        return value;
    }
    uint8_t readByte() const override { return Read<uint8_t>(); }
    uint16_t readWord() const override { return Read<uint16_t>(); }
    uint32_t readDword() const override { return Read<uint32_t>(); }
    float readFloat() const override { return Read<float>(); }
    double readDouble() const override { return Read<double>(); }
    void readBuffer(void* buffer, uint32_t size) const override
    {
        // A read that does not fit copies nothing and leaves the position in place. Read starts
        // from a zeroed value, so with 3 bytes left readDword gives 0 and a following readByte
        // still succeeds.
        if (position + size > bytes.size())
            return;
        std::memcpy(buffer, bytes.data() + position, size);
        position += size;
    }
    Stream& storeByte(uint8_t value) override { return storeBuffer(&value, 1); }
    Stream& storeWord(uint16_t value) override { return storeBuffer(&value, 2); }
    Stream& storeDword(uint32_t value) override { return storeBuffer(&value, 4); }
    Stream& storeFloat(float value) override { return storeBuffer(&value, 4); }
    Stream& storeDouble(double value) override { return storeBuffer(&value, 8); }
    Stream& storeBuffer(const void* buffer, uint32_t size) override
    {
        const uint8_t* data = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), data, data + size);
        return *this;
    }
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
