#pragma once
// A serialized colour: a "ColorRGBA" node with four float children, as the light and the
// render settings write theirs.
#include <cstdint>
#include "Runtime/Math/Color.h"

template<class TransferFunction>
void TransferColorRGBA(TransferFunction& transfer, ColorRGBA& color, const char* name, uint32_t metaFlags)
{
    static const char* const kChannelNames[] = {"r", "g", "b", "a"};
    float* channels = &color.r;
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginField(name, "ColorRGBA", channels, metaFlags);
        for (int i = 0; i < 4; i++)
            transfer.Transfer(channels[i], kChannelNames[i]);
        transfer.EndField();
    }
    else
    {
        for (int i = 0; i < 4; i++)
            transfer.Transfer(channels[i], kChannelNames[i]);
    }
}
