// KyrelEngine.Texture3D and KyrelEngine.ComputeBuffer as compiled scripts use them, over the
// started player: creation and its refusal, pixels into the voxel data, and a compute buffer's
// native record from constructor to Release, with data sent to the device.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "scripting/engine/TextureCompute.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GfxDeviceFakes.h"
#include "tests/support/LiveEngine.h"
#include "tests/support/RecordingGfxDevice.h"

namespace texturecomputetest
{
using KyrelEngine::Color;
using KyrelEngine::ComputeBuffer;
using KyrelEngine::Texture3D;

class TextureComputeCalls : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
};

TEST_F(TextureComputeCalls, Texture3DIsCreatedFilledOrRefused)
{
    Texture3D* texture = KyrelEngine::Texture3D_New(4, 2, 2, 4, false);
    ::Texture3D* native = ScriptingObjectToObject<::Texture3D>(texture);
    ASSERT_NE(nullptr, native);
    EXPECT_EQ(4, native->GetDataWidth());
    EXPECT_EQ(2, native->GetDepth());

    // 16 voxels of RGBA32, written in order.
    TalvexArrayOf<Color>* colors = TalvexArrayNewOf<Color>(16);
    for (int i = 0; i < 16; ++i)
        TalvexArraySet(colors, i, Color{1.0f, 0.0f, i == 15 ? 1.0f : 0.0f, 1.0f});
    KyrelEngine::Texture3D_SetPixels(texture, colors, 0);
    const uint8_t* data = native->GetData();
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(data, data + 4));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 255, 255}), std::vector<uint8_t>(data + 60, data + 64));
    EXPECT_EQ("", liveengine::RaisedBy([&] { KyrelEngine::Texture3D_Apply(texture, true); }));
    {
        ConsoleCapture console;
        KyrelEngine::Texture3D_SetPixels(texture, colors, 3);
        EXPECT_TRUE(console.Contains("Invalid mip level"));
        // Sixteen ints are four colours' worth of bytes: too few, refused without reading on.
        TalvexICall::KyrelEngine_Texture3D::SetPixels(texture, TalvexArrayNewOf<int32_t>(16), 0);
        EXPECT_TRUE(console.Contains("Array size must be at least width*height"));
        EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(data, data + 4));
    }

    // Sizes must be powers of two; the refused texture stays unbound.
    const struct
    {
        int32_t width, height, depth;
    } refused[] = {{3, 4, 4}, {4, 4, 2048}};
    for (const auto& c : refused)
    {
        ConsoleCapture console;
        Texture3D* bad = nullptr;
        EXPECT_EQ("KyrelException: Failed to create texture because of invalid parameters.",
                  liveengine::RaisedBy([&] { bad = KyrelEngine::Texture3D_New(c.width, c.height, c.depth, 4, false); }))
            << c.width << " x " << c.height << " x " << c.depth;
        EXPECT_EQ(nullptr, bad);
    }

    KyrelEngine::Object_DestroyImmediate(texture);
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { KyrelEngine::Texture3D_Apply(texture, false); }).rfind("NullReferenceException", 0));
}

TEST_F(TextureComputeCalls, ComputeBufferKeepsItsRecordUntilReleaseAndSendsNoMoreThanTheArrayHolds)
{
    RecordingGfxDevice device;
    ScopedMainGfxDevice mainDevice(device);
    const int live = ::ComputeBuffer::GetLiveCount();

    ComputeBuffer* buffer = KyrelEngine::ComputeBuffer_New(8, 4);
    ASSERT_NE(nullptr, buffer->m_Ptr);
    EXPECT_EQ(live + 1, ::ComputeBuffer::GetLiveCount());
    const int handle = static_cast<::ComputeBuffer*>(buffer->m_Ptr)->GetHandle();
    ASSERT_NE(0, handle);

    // Six ints are 24 bytes; a script's element size larger than the array's own never reaches
    // past the array.
    TalvexArrayOf<int32_t>* ints = TalvexArrayNewOf<int32_t>(6);
    const struct
    {
        int32_t elementSize;
        int sent;
    } cases[] = {{4, 24}, {2, 12}, {64, 24}, {0, 0}};
    for (const auto& c : cases)
    {
        device.ClearCalls();
        TalvexICall::KyrelEngine_ComputeBuffer::InternalSetData(buffer, ints, c.elementSize);
        const std::vector<std::string> expected =
            c.sent != 0 ? std::vector<std::string>{"SetComputeBufferData(" + std::to_string(handle) + ", " + std::to_string(c.sent) + " bytes)"}
                        : std::vector<std::string>{};
        EXPECT_EQ(expected, device.CallsNamed("SetComputeBufferData")) << c.elementSize;
    }
    device.ClearCalls();
    KyrelEngine::ComputeBuffer_SetData(buffer, ints);
    EXPECT_EQ(1u, device.CallsNamed("SetComputeBufferData").size());

    // A counter buffer's count is copied; a plain source copies nothing.
    ComputeBuffer* counter = KyrelEngine::ComputeBuffer_New(4, 4, 4);
    device.ClearCalls();
    KyrelEngine::ComputeBuffer_CopyCount(counter, buffer, 8);
    KyrelEngine::ComputeBuffer_CopyCount(buffer, counter, 8);
    KyrelEngine::ComputeBuffer_CopyCount(nullptr, buffer, 0);
    EXPECT_EQ(1u, device.CallsNamed("CopyComputeBufferCount").size());

    KyrelEngine::ComputeBuffer_Release(counter);
    KyrelEngine::ComputeBuffer_Release(buffer);
    EXPECT_EQ(nullptr, buffer->m_Ptr);
    EXPECT_EQ(live, ::ComputeBuffer::GetLiveCount());
    // A second release does nothing; data after it raises.
    KyrelEngine::ComputeBuffer_Release(buffer);
    EXPECT_EQ("NullReferenceException: GetRef", liveengine::RaisedBy([&] { KyrelEngine::ComputeBuffer_SetData(buffer, ints); }));
}

// However a buffer ends (Dispose, Release, the finalizer, or more than one of them) its native
// record is destroyed once; SetData with no array raises before reaching the native side.
TEST_F(TextureComputeCalls, ComputeBufferIsDestroyedOnceHoweverItEnds)
{
    RecordingGfxDevice device;
    ScopedMainGfxDevice mainDevice(device);
    const int live = ::ComputeBuffer::GetLiveCount();
    const struct
    {
        const char* ends;
        void (*end)(ComputeBuffer*);
    } endings[] = {
        {"Dispose twice", [](ComputeBuffer* b) { KyrelEngine::ComputeBuffer_Dispose(b); KyrelEngine::ComputeBuffer_Dispose(b); }},
        {"Dispose then finalizer", [](ComputeBuffer* b) { KyrelEngine::ComputeBuffer_Dispose(b); KyrelEngine::ComputeBuffer_Finalize(b); }},
        {"Release then Dispose", [](ComputeBuffer* b) { KyrelEngine::ComputeBuffer_Release(b); KyrelEngine::ComputeBuffer_Dispose(b, false); }},
        {"finalizer alone", [](ComputeBuffer* b) { KyrelEngine::ComputeBuffer_Finalize(b); }},
    };
    for (const auto& c : endings)
    {
        ComputeBuffer* buffer = KyrelEngine::ComputeBuffer_New(4, 16);
        ASSERT_EQ(live + 1, ::ComputeBuffer::GetLiveCount()) << c.ends;
        EXPECT_EQ("", liveengine::RaisedBy([&] { c.end(buffer); })) << c.ends;
        EXPECT_EQ(nullptr, buffer->m_Ptr) << c.ends;
        EXPECT_EQ(live, ::ComputeBuffer::GetLiveCount()) << c.ends;
    }

    ComputeBuffer* buffer = KyrelEngine::ComputeBuffer_New(4, 16);
    device.ClearCalls();
    EXPECT_EQ("NullReferenceException: ", liveengine::RaisedBy([&] { KyrelEngine::ComputeBuffer_SetData(buffer, nullptr); }));
    EXPECT_TRUE(device.CallsNamed("SetComputeBufferData").empty());
    KyrelEngine::ComputeBuffer_Release(buffer);
}
} // namespace texturecomputetest
