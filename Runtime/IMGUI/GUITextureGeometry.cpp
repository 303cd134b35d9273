/*
 * Builds the vertices and indices of a GUI quad: rect edges are snapped to whole pixels, then
 * either a single quad or a 4 by 4 grid of vertices is written. In the grid the border columns and
 * rows keep one pixel to a texel while the middle ones stretch. Two builders share the grid and
 * differ in which way y runs.
 */
#include "Runtime/IMGUI/GUITextureGeometry.h"
#include <cmath>

namespace
{
// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
float SnapToPixel(float v)
{
    return std::floor(v + 0.5f);
}

// The grid from its four column and row positions and their texture coordinates.
void FillGrid(const float xs[4], const float us[4], const float ys[4], const float vs[4], ColorRGBA32 color, GUITextureGeometry& out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.vertices[4 * r + c] = GUITextureVertex{Vector3f(xs[c], ys[r], 0.0f), color, Vector2f(us[c], vs[r])};
    for (int i = 0; i < 54; ++i)
        out.indices[i] = kGUINineSliceIndices[i];
    out.vertexCount = 16;
    out.indexCount = 54;
}
} // namespace

// Cell (r, c) with corner vertex v = 4r + c: (v, v + 4, v + 1) and (v + 1, v + 4, v + 5).
const uint16_t kGUINineSliceIndices[54] = {
    0, 4, 1, 1, 4, 5,
    1, 5, 2, 2, 5, 6,
    2, 6, 3, 3, 6, 7,
    4, 8, 5, 5, 8, 9,
    5, 9, 6, 6, 9, 10,
    6, 10, 7, 7, 10, 11,
    8, 12, 9, 9, 12, 13,
    9, 13, 10, 10, 13, 14,
    10, 14, 11, 11, 14, 15,
};

void BuildGUITextureGeometry(const Rectf& rect, const Rectf& source, int tw, int th, const RectOffset& b, ColorRGBA32 color, GUITextureGeometry& out)
{
    // The far edge is snapped rather than the width, so rects sharing an edge meet on one pixel.
    // With x 10.4 and width 100.2 the edges are 10 and 111.
    const float x0 = SnapToPixel(rect.x), x1 = SnapToPixel(rect.x + rect.width);
    const float top = SnapToPixel(rect.y), bottom = SnapToPixel(rect.y + rect.height);
    const float sx = source.x, sy = source.y, sw = source.width, sh = source.height;
    if (b.left == 0 && b.right == 0 && b.top == 0 && b.bottom == 0)
    {
        // y runs down the screen while v runs up the texture, so the bottom edge takes the lowest
        // v.
        out.vertices[0] = GUITextureVertex{Vector3f(x0, bottom, 0.0f), color, Vector2f(sx, sy)};
        out.vertices[1] = GUITextureVertex{Vector3f(x1, bottom, 0.0f), color, Vector2f(sx + sw, sy)};
        out.vertices[2] = GUITextureVertex{Vector3f(x0, top, 0.0f), color, Vector2f(sx, sy + sh)};
        out.vertices[3] = GUITextureVertex{Vector3f(x1, top, 0.0f), color, Vector2f(sx + sw, sy + sh)};
        const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
        for (int i = 0; i < 6; ++i)
            out.indices[i] = quad[i];
        out.vertexCount = 4;
        out.indexCount = 6;
        return;
    }
    const float fw = float(tw), fh = float(th);
    const float xs[4] = {x0, x0 + float(b.left), x1 - float(b.right), x1};
    // Borders are fractions of the whole texture, not of source: 8 texels of a 32-wide texture
    // take 0.25 of u and 8 pixels of the rect.
    const float us[4] = {sx, sx + float(b.left) / fw, sx + sw - float(b.right) / fw, sx + sw};
    const float ys[4] = {bottom, bottom - float(b.bottom), top + float(b.top), top};
    const float vs[4] = {sy, sy + float(b.bottom) / fh, sy + sh - float(b.top) / fh, sy + sh};
    FillGrid(xs, us, ys, vs, color, out);
}

// Here y runs up, so the lowest y takes v 0. Zero borders still give the full grid, with outer
// cells of no area.
void BuildGUIElementGeometry(const Rectf& rect, int tw, int th, const RectOffset& b, ColorRGBA32 color, GUITextureGeometry& out)
{
    const float x0 = SnapToPixel(rect.x), x1 = SnapToPixel(rect.x + rect.width);
    const float y0 = SnapToPixel(rect.y), y1 = SnapToPixel(rect.y + rect.height);
    const float fw = float(tw), fh = float(th);
    const float xs[4] = {x0, x0 + float(b.left), x1 - float(b.right), x1};
    const float us[4] = {0.0f, float(b.left) / fw, 1.0f - float(b.right) / fw, 1.0f};
    const float ys[4] = {y0, y0 + float(b.bottom), y1 - float(b.top), y1};
    const float vs[4] = {0.0f, float(b.bottom) / fh, 1.0f - float(b.top) / fh, 1.0f};
    FillGrid(xs, us, ys, vs, color, out);
}
