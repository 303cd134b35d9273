#pragma once
// The text fuzz targets' engine: the runtime, a quiet console, the null device with a small
// texture limit (so glyph sizes from the input stay cheap), the font and texture classes and
// the font engine; and one layout of a text with markup, whose indices must address its vertices.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/FontEngine.h"
#include "Runtime/IMGUI/TextLayout.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Startup/RuntimeInitialize.h"

namespace fuzztext
{
inline int QuietTextConsole(int, const char*, va_list)
{
    return 0;
}

inline void StartTextEngine()
{
    RuntimeInitialize();
    SetConsolePrintCallback(&QuietTextConsole);
    NullGfxDevice* device = new NullGfxDevice();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    GetGraphicsCaps().maxTextureSize = 512;
    Texture2D::RegisterClass(); // registers its bases first
    Font::RegisterClass();
    BuildClassTables();
    if (!IsFontEngineAvailable())
        InitFontEngine();
}

inline void LayOutText(const uint16_t* text, int length, Font* font, int pixelSize, float wrapWidth)
{
    std::vector<UIVertex> vertices(size_t(length) * 4 + 4);
    TextLayoutSettings settings;
    settings.text = text;
    settings.length = length;
    settings.font = font;
    settings.pixelSize = pixelSize;
    settings.wrapWidth = wrapWidth;
    settings.maxHeight = 1e6f;
    settings.richText = true;
    settings.vertices = vertices.data();
    settings.vertexCount = int(vertices.size());
    TextLayout layout(settings);
    if (layout.Prepare())
        layout.Layout();
    layout.GetBounds();
    for (int i = 0; i < TextLayout::kMaxMaterials; i++)
        for (uint16_t index : layout.indices[i])
            if (index >= vertices.size())
                abort();
}
} // namespace fuzztext
