#pragma once
// The 128 x 64 render texture the GUI pixel suites draw into, on the headless player.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"

namespace guipixels
{
constexpr int kWidth = 128, kHeight = 64;

// Null when the device cannot make it.
inline RenderTexture* MakeTarget()
{
    auto* target = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    target->SetWidth(kWidth);
    target->SetHeight(kHeight);
    if (!target->Create())
    {
        DeleteObject(target);
        return nullptr;
    }
    return target;
}

// The target's pixels, rows bottom-up.
inline std::vector<uint8_t> ReadTarget(RenderTexture* target)
{
    RenderTexture::SetActive(target, 0, -1, 0);
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4, 0);
    GetGfxDevice().CaptureScreenshot(0, 0, kWidth, kHeight, frame.data());
    RenderTexture::SetActive(nullptr, 0, -1, 0);
    return frame;
}
} // namespace guipixels
