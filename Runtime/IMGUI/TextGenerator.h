#pragma once
// The UI's text generator: runs the text layout with the UI's settings, searches for the
// largest size that fits when best fit is asked for, and places the result by anchor and
// pivot in a y-up space. The managed TextGenerator owns one of these records.
#include <cstdint>
#include <vector>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/UIVertex.h"
#include "Runtime/Math/Vector2.h"

class Font;

struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth;
};

struct UILineInfo
{
    int startCharIdx;
    int height;
};

struct TextGenerationSettings
{
    Font* font = nullptr;
    ColorRGBA32 color{255, 255, 255, 255};
    int fontSize = 0;
    float scaleFactor = 1;
    float lineSpacing = 1;
    int fontStyle = 0;
    bool richText = false;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 0;
    int resizeTextMaxSize = 0;
    int verticalOverflow = 0;   // 1: no limit
    int horizontalOverflow = 0; // 1: no limit
    bool updateBounds = false;
    int textAnchor = 0; // 0-8
    Vector2f extents{0, 0};
    Vector2f pivot{0, 0};
    bool generateOutOfBounds = false; // keep laying out when full
};

class TextGenerator
{
public:
    // Lays text (UTF-16) out; false (and nothing generated) without a font.
    bool Populate(const uint16_t* text, int length, const TextGenerationSettings& settings);

    std::vector<UIVertex> vertices;
    std::vector<UICharInfo> characters;
    std::vector<UILineInfo> lines;
    bool hasGenerated = false;
    Vector2f extents{0, 0};
    int vertexCount = 0;
    int fontSizeUsedForBestFit = 0;
};
