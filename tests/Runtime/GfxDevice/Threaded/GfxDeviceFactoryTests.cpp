// The device factory's requests that concern the threaded device.
#include <gtest/gtest.h>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "tests/support/ConsoleCapture.h"

// Registers a null device for one renderer and requests it with different flags: with the direct
// flag a device comes back silently even if the threaded flag is set too, while three flag sets
// built on 17 yield null and a logged error.
TEST(GfxDeviceFactory, DirectRequestsGiveTheRealDeviceAndAThreadedOneWithoutWorkerThreadIsRefused)
{
    RegisterGfxDeviceFactory(kGfxRendererOpenGLES30, []() -> GfxDevice* { return new NullGfxDevice(); });
    {
        ConsoleCapture console;
        GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES30, kGfxCreateDirect | kGfxCreateThreaded, 0, nullptr);
        EXPECT_NE(device, nullptr);
        EXPECT_EQ(console.Text(), "");
        delete device;
    }
    for (int flags : {17, 17 | 2, 17 | 8})
    {
        ConsoleCapture console;
        EXPECT_EQ(CreateGfxDevice(kGfxRendererOpenGLES30, flags, 0, nullptr), nullptr) << flags;
        EXPECT_TRUE(console.Contains("whose worker has no thread")) << console.Text();
    }
    // The registration is process-wide, so it is cleared for later tests.
    RegisterGfxDeviceFactory(kGfxRendererOpenGLES30, nullptr);
}
