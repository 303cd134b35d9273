// libFuzzer target: the widget kit's label text (shown strings may come from downloaded texts):
// UTF-8 decoding and the FreeType layout into an image. The first byte picks the pixel size;
// the image must match its stated size and stay within the kit's bounds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include "substitutes/widgetkit/WidgetFont.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int pixelSize = 1 + data[0] % 48;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (uint32_t point : widgetkit::WidgetDecodeUtf8(text))
        if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            abort();
    widgetkit::WidgetTextImage image;
    std::string error;
    if (!widgetkit::RenderWidgetText(text, pixelSize, image, &error))
        return 0;
    if (image.rgba.size() != size_t(image.width) * size_t(image.height) * 4 || image.width > widgetkit::kWidgetTextMaxImageSide ||
        image.height > widgetkit::kWidgetTextMaxImageSide)
        abort();
    return 0;
}
