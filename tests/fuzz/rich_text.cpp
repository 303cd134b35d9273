// libFuzzer target: rich-text markup from outside text (UTF-16 units). Every format change
// must lie inside the text, sizes stay within the glyph size limit, and the changes must
// walk a format stack without ever popping its base entry.
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/RichText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint16_t> text(size / 2);
    for (size_t i = 0; i < text.size(); i++)
        text[i] = uint16_t(data[2 * i] | data[2 * i + 1] << 8);
    const std::vector<TextFormatChange> changes = ParseRichText(text.data(), int(text.size()));
    TextFormatStack stack(ColorRGBA32(255, 255, 255, 255), 0, 0);
    int depth = 0, previousStart = -1;
    for (const TextFormatChange& change : changes)
    {
        if (change.start < previousStart || change.start < 0 || change.length < 0 ||
            int64_t(change.start) + change.length > int64_t(text.size()) || change.size > kFontGlyphSizeLimit)
            abort();
        previousStart = change.start;
        depth += (change.flags & kTextFormatClosing) ? -1 : 1;
        if (depth < 0)
            abort();
        stack.Apply(change);
    }
    if (depth != 0)
        abort();
    return 0;
}
