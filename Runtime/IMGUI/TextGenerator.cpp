/*
 * Lays a text out for the UI and turns the result into vertices, character records and line
 * records. Populate provides the vertex buffer that TextLayout writes into, lays out once at the
 * start size and, for best fit, again at sizes picked by binary search. The layout works y-down
 * with its lines aligned to x = 0; the last part moves this by anchor and pivot and flips y.
 */
#include "Runtime/IMGUI/TextGenerator.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include "Runtime/IMGUI/TextLayout.h"

namespace
{
const int kMaxGeneratedFontSize = 1000;

int ScaledSize(int size, float scale)
{
    return std::min(int(std::floor(float(size) * scale)), kMaxGeneratedFontSize);
}
} // namespace

bool TextGenerator::Populate(const uint16_t* text, int length, const TextGenerationSettings& settings)
{
    hasGenerated = false;
    if (settings.font == nullptr)
    {
        // Nothing laid out: no sizes or glyphs of an earlier text stay behind.
        vertices.clear();
        characters.clear();
        lines.clear();
        extents = Vector2f(0, 0);
        vertexCount = 0;
        fontSizeUsedForBestFit = 0;
        return false;
    }
    length = std::max(length, 0);

    const float k = settings.scaleFactor > 0 ? settings.scaleFactor : 1.0f;
    // The small addition keeps text that exactly fills the box from failing the layout's
    // comparisons through rounding.
    const float width = settings.horizontalOverflow == 1 ? FLT_MAX : k * settings.extents.x + 0.0001f;
    const float height = settings.verticalOverflow == 1 ? FLT_MAX : k * settings.extents.y + 0.0001f;
    const int size = ScaledSize(settings.fontSize, k);
    const int minSize = ScaledSize(settings.resizeTextMinSize, k);
    const int maxSize = ScaledSize(settings.resizeTextMaxSize, k);
    // The minimum is applied last, so it wins when it lies above the maximum.
    const int startSize = settings.resizeTextForBestFit ? std::max(std::min(size, maxSize), minSize) : size;

    UIVertex blank{};
    blank.normal = Vector3f(0, 0, -1);
    blank.color = ColorRGBA32(255, 255, 255, 255);
    blank.tangent = Vector4f(1, 0, 0, -1);
    // Four vertices per character and four for the newline that the layout adds at the end.
    // TextLayout::Prepare takes its character limit from this size.
    vertices.assign(size_t(length) * 4 + 4, blank);

    int anchor = settings.textAnchor >= 0 && settings.textAnchor <= 8 ? settings.textAnchor : 0;
    std::unique_ptr<TextLayout> layout;
    // Builds a new TextLayout for size z, so no pen or line state carries over from an earlier
    // try; the vertex buffer is reused and written over.
    auto layOut = [&](int z) {
        TextLayoutSettings layoutSettings;
        layoutSettings.text = text;
        layoutSettings.length = length;
        layoutSettings.font = settings.font;
        // A start size of 0 would give 0/0: its scale is 1.
        const float scale = startSize != 0 ? float(z) / float(startSize) : 1.0f;
        // Rounds the product back to z. The scale also goes to the layout, which resizes markup
        // sizes by the same ratio.
        layoutSettings.pixelSize = int(std::floor(float(startSize) * scale + 0.5f));
        layoutSettings.sizeScale = k;
        layoutSettings.scale = scale;
        layoutSettings.color = settings.color;
        layoutSettings.fontStyle = settings.fontStyle;
        layoutSettings.wrapWidth = width;
        layoutSettings.maxHeight = height;
        layoutSettings.textAlignment = anchor % 3;
        layoutSettings.tabSize = 4;
        layoutSettings.lineSpacing = settings.lineSpacing;
        layoutSettings.richText = settings.richText;
        layoutSettings.pixelCorrect = true;
        layoutSettings.keepGoingWhenFull = settings.generateOutOfBounds;
        layoutSettings.vertices = vertices.data();
        layoutSettings.vertexCount = int(vertices.size());
        layout = std::make_unique<TextLayout>(layoutSettings);
        const bool prepared = layout->Prepare();
        const bool fits = layout->Layout();
        return prepared && fits;
    };

    int z = startSize;
    bool fits = layOut(z);
    if (settings.resizeTextForBestFit)
    {
        // A fitting z becomes lower, a failing one puts upper just below it. With a range of 10 to
        // 40 and a start of 20 that fits, the next try is 20 + 21 / 2 = 30; if that fails, upper
        // is 29 and 25 follows.
        int lower = minSize, upper = maxSize, lastFitting = -1;
        for (;;)
        {
            if (fits)
            {
                lower = z;
                lastFitting = z;
            }
            else
            {
                upper = z - 1;
            }
            if (upper < lower)
                lower = upper = minSize;
            if (lower < upper)
            {
                // Rounding up keeps z above lower, so a size that fits also narrows the range and
                // the loop ends.
                z = lower + (upper - lower + 1) / 2;
                fits = layOut(z);
                continue;
            }
            // The last try may have been another size, so the chosen one is laid out again to
            // leave its own vertices and lines behind. If no try fitted, this is the start size.
            z = lastFitting >= 0 ? lastFitting : startSize;
            layOut(z);
            break;
        }
    }

    fontSizeUsedForBestFit = z;
    // A single line taller than the room goes to the top of its column.
    if (layout->GetLineHeight() > height && anchor >= 3)
        anchor %= 3;
    const Rectf bounds = layout->GetBounds();
    extents.x = settings.horizontalOverflow == 1 && settings.updateBounds ? bounds.width : width;
    extents.y = settings.verticalOverflow == 1 && settings.updateBounds ? bounds.height : height;

    const int column = anchor % 3, row = anchor / 3;
    const float W = extents.x, H = extents.y;
    // x = 0 is already the left edge, middle or right edge of the lines, depending on the column;
    // this moves it to the same place in the box.
    float ex = column == 1 ? std::floor(W / 2 + 0.5f) : column == 2 ? std::floor(W + 0.5f) : 0.0f;
    ex -= settings.pivot.x * W;
    const float freeHeight = H - bounds.height;
    // With H = 100, text 40 high, the middle row and a pivot of 0.5, this gives 30 and the next
    // line -20. The text's 0 to 40 then runs from 20 down to -20 once y is flipped.
    float ey = row == 2 ? std::floor(freeHeight + 0.5f) : row == 1 ? std::floor(freeHeight / 2 + 0.5f) : 0.0f;
    ey -= (1 - settings.pivot.y) * H;

    const int count = layout->GetCharacterCount();
    vertexCount = count * 4 + 4;
    vertices.resize(size_t(vertexCount));
    for (UIVertex& vertex : vertices)
    {
        vertex.position.x += ex;
        vertex.position.y = -(vertex.position.y + ey);
    }
    characters.resize(layout->cursorPositions.size());
    for (size_t i = 0; i < characters.size(); ++i)
    {
        const Vector2f& at = layout->cursorPositions[i];
        characters[i].cursorPos = Vector2f(at.x + ex, -(at.y + ey));
        // The last entry stands for the added newline and gets no width.
        characters[i].charWidth = i + 1 < characters.size() ? layout->charWidths[i] : 0.0f;
    }
    lines.resize(layout->lineStarts.size());
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i] = UILineInfo{layout->lineStarts[i], int(layout->lineHeights[i])};
    hasGenerated = true;
    return true;
}
