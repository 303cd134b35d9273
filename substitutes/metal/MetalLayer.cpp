/*
 * Hands out drawables round-robin from three pool slots, making each slot's texture on first use
 * and keeping it until the layer's size or pixel format changes. Withheld calls are counted down
 * before anything else is looked at.
 */
#include "substitutes/metal/MetalLayer.h"

namespace mtl
{
Ref<Drawable> MetalLayer::nextDrawable()
{
    if (m_Withheld > 0)
    {
        m_Withheld--;
        return nullptr;
    }
    if (!device || drawableWidth == 0 || drawableHeight == 0)
        return nullptr;
    if (drawableWidth != m_PoolWidth || drawableHeight != m_PoolHeight || pixelFormat != m_PoolFormat)
    {
        for (Ref<Drawable>& d : m_Pool)
            d = nullptr;
        m_PoolWidth = drawableWidth;
        m_PoolHeight = drawableHeight;
        m_PoolFormat = pixelFormat;
        m_Next = 0;
    }
    Ref<Drawable>& slot = m_Pool[m_Next];
    // Slots go 0, 1, 2, 0; the slot is bound first, so this moves on even when making its texture
    // fails.
    m_Next = (m_Next + 1) % kPoolSize;
    if (!slot)
    {
        Ref<TextureDescriptor> desc = TextureDescriptor::texture2DDescriptorWithPixelFormat(pixelFormat, drawableWidth, drawableHeight, false);
        Ref<Texture> texture = device->newTextureWithDescriptor(*desc);
        if (!texture)
            return nullptr;
        texture->label = "Drawable";
        slot = Ref<Drawable>::Adopt(new Drawable(texture));
    }
    // A presented drawable comes back to the pool as a fresh one.
    slot->presented = false;
    m_HandedOut++;
    return slot;
}
} // namespace mtl
