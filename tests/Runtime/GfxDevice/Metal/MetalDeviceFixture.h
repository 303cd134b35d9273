#pragma once
// The Metal device on the stand-in, driven through the player's Metal host: a screen of
// 64 x 32, the device made the current one. Every test ends with no stand-in object alive
// and no validation message (tests that provoke one take it with TakeValidationErrors).
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Classes/MetalHost.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "tests/support/ConsoleCapture.h"

class MetalDeviceTest : public testing::Test
{
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 32;

    void SetUp() override
    {
        mtl::ClearValidationErrors();
        StartMetalHost(kWidth, kHeight);
        device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device);
        mtl::SetCommitObserver([this](mtl::CommandBuffer& buffer) { committed.push_back(&buffer); });
    }

    void TearDown() override
    {
        mtl::HoldCompletions(false);
        mtl::ReleaseHeldCompletions();
        committed.clear();
        DestroyGfxDevice();
        device = nullptr;
        StopMetalHost();
        ResetGraphicsCaps();
        EXPECT_EQ(mtl::TotalLiveObjectCount(), 0) << mtl::DescribeLiveObjects();
        EXPECT_TRUE(mtl::GetValidationErrors().empty()) << (mtl::GetValidationErrors().empty() ? "" : mtl::GetValidationErrors()[0]);
        mtl::ClearValidationErrors();
    }

    // Starts a host frame and the device frame, as the player does.
    void BeginHostFrame()
    {
        HostPrepareMetalFrame();
        device->BeginFrame();
    }
    void EndHostFrame()
    {
        device->EndFrame();
        device->PresentToScreen();
    }

    std::vector<std::string> TakeValidationErrors()
    {
        std::vector<std::string> errors = mtl::GetValidationErrors();
        mtl::ClearValidationErrors();
        return errors;
    }

    // The commands of the last committed command buffer.
    const std::vector<mtl::RecordedCommand>& LastCommands() const { return committed.back()->commands(); }

    GfxDeviceMetal* device = nullptr;
    std::vector<mtl::Ref<mtl::CommandBuffer>> committed;
};

// The index of the first command at or after `from` whose text starts with `prefix`; -1 when none.
inline int FindCommand(const std::vector<mtl::RecordedCommand>& commands, const std::string& prefix, int from = 0)
{
    for (int i = from; i < int(commands.size()); i++)
        if (commands[i].text.compare(0, prefix.size(), prefix) == 0)
            return i;
    return -1;
}
