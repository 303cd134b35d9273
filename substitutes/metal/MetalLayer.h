#pragma once
// The layer of a Metal view: it hands out the drawables of the screen, one per frame, from a
// small pool of textures of its drawable size. Tests can withhold drawables to see a frame in
// which none could be had (nextDrawable answers null then, as the platform does when all of
// them are still in flight). Main thread only.
#include <cstdint>
#include "substitutes/metal/MetalCommands.h"
#include "substitutes/metal/MetalResources.h"

namespace mtl
{
class MetalLayer : public Object
{
public:
    MetalLayer() : Object("CAMetalLayer") {}

    bool presentsWithTransaction = false;
    bool drawsAsynchronously = false;
    bool framebufferOnly = true;
    float backgroundColor[4] = {0, 0, 0, 0};
    Ref<Device> device;
    PixelFormat pixelFormat = PixelFormatBGRA8Unorm;
    // In pixels; the drawables are made again when it changes.
    uint32_t drawableWidth = 0;
    uint32_t drawableHeight = 0;

    // The next drawable of the pool; null without a device or size, or while withheld.
    Ref<Drawable> nextDrawable();

    // Tests: the next `count` calls of nextDrawable answer null.
    void WithholdDrawables(int count) { m_Withheld = count; }
    int GetDrawablesHandedOut() const { return m_HandedOut; }

private:
    enum { kPoolSize = 3 };
    Ref<Drawable> m_Pool[kPoolSize];
    uint32_t m_PoolWidth = 0, m_PoolHeight = 0;
    PixelFormat m_PoolFormat = PixelFormatInvalid;
    int m_Next = 0;
    int m_Withheld = 0;
    int m_HandedOut = 0;
};
} // namespace mtl
