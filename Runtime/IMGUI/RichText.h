#pragma once
// Rich-text markup: the tags of a UTF-16 text turned into a list of format changes (where
// each tag starts, how many characters it hides, what it switches), for the text layout.
#include <cstdint>
#include <vector>
#include "Runtime/Math/Color.h"

enum TextFormatFlags
{
    kTextFormatBold = 1,
    kTextFormatItalic = 2,
    kTextFormatColor = 4,
    kTextFormatSize = 8,
    kTextFormatMaterial = 16,
    kTextFormatQuad = 32,
    kTextFormatClosing = 0x8000,
};

struct TextFormatChange
{
    int start = 0;
    int length = 0; // characters the tag hides; 0 for the closing record of a quad
    int reserved = 0;
    ColorRGBA32 color{255, 255, 255, 255};
    int size = 0; // 0: unchanged; never above the glyph size limit
    int material = 0;
    float x = 0, y = 0, width = 1, height = 1;
    int flags = 0;
};

// The format changes of text, in text order; empty when the tags do not nest properly (the
// text is then shown as it is, tags and all).
std::vector<TextFormatChange> ParseRichText(const uint16_t* text, int length);

// A colour value of markup: a colour name, #rgb, #rgba, #rrggbb or #rrggbbaa; white otherwise.
ColorRGBA32 ParseRichTextColor(const uint16_t* text, int length);
