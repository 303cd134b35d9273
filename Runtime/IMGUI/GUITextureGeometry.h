#pragma once
// The vertices and indices of a textured screen quad: stretched, or nine-sliced so that its
// borders keep their texel size (the middle column or row turns inside out when the borders
// are wider than the quad; nothing clamps them). The GUI's textures and the GUI texture
// element draw these through the device's dynamic vertex buffer.
#include <cstdint>
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

// Position (z 0), colour, one UV pair: 24 bytes.
struct GUITextureVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};

struct GUITextureGeometry
{
    GUITextureVertex vertices[16];
    uint16_t indices[54];
    int vertexCount = 0;
    int indexCount = 0;
};

// The nine cells of a 4 x 4 vertex grid stored row by row, two triangles each.
extern const uint16_t kGUINineSliceIndices[54];

// In GUI coordinates (y down): the rect's bottom edge takes the source rect's v = y and its top
// edge v = y + height. Without borders two triangles, else the nine-slice grid. tw, th: the
// texture's data size.
void BuildGUITextureGeometry(const Rectf& rect, const Rectf& source, int tw, int th, const RectOffset& borders, ColorRGBA32 color, GUITextureGeometry& out);

// The GUI texture element's quad in pixels with y up from y0: always the full grid, borders 0
// included.
void BuildGUIElementGeometry(const Rectf& rect, int tw, int th, const RectOffset& borders, ColorRGBA32 color, GUITextureGeometry& out);
