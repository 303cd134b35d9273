/*
 * Builds the vertices of a sprite-based UI element and answers whether a screen point hits an
 * opaque enough part of it. OnFillVBO picks one generator by image type; each takes the sprite
 * from overrideSprite(), works out positions and texture coordinates, and appends quads of four
 * vertices to the list. The sliced and filled generators work in scratch arrays shared by all
 * images, which the static constructor must allocate first and which hold meaningful values only
 * within one call. Setters change a field and mark the element dirty, so geometry is rebuilt later
 * rather than on the spot. IsRaycastLocationValid goes the opposite way, from a point in the
 * rectangle back to a texel. The blocks at the end register methods under their script names.
 */
#include <cmath>
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/Graphics.h"

namespace KyrelEngine::UI
{
namespace
{
// Stands in for both the sprite's and the canvas's value in pixelsPerUnit(), so with neither alive
// the ratio is 1.
constexpr float kDefaultPixelsPerUnit = 100.0f;
// Fill amounts below this draw nothing, for a whole image as well as for one piece of a radial
// fill.
constexpr float kFillEpsilon = 0.001f;
// Limit on tiles along one axis, which bounds the number of quads GenerateTiledSprite emits.
constexpr float kTileCap = 100.0f;

ImageStatics* Image_Statics() { return TalvexStaticsOf<ImageStatics, Image>(); }
Vector2* Scratch(TalvexArrayOf<Vector2>* array) { return reinterpret_cast<Vector2*>(array->Elements()); }

// Index access lets one loop serve both axes: for a border, index i is the low side of axis i and
// i + 2 its high side.
float ImageGet(const Vector4& v, int32_t i) { return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w; }
void ImageSet(Vector4& v, int32_t i, float value) { (i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w) = value; }
float ImageGet(const Vector2& v, int32_t i) { return i == 0 ? v.x : v.y; }
void ImageSet(Vector2& v, int32_t i, float value) { (i == 0 ? v.x : v.y) = value; }
// Divides by s, turning sprite pixels into rect units when s is pixelsPerUnit().
Vector4 ImageScale(Vector4 v, float s) { return Vector4{v.x / s, v.y / s, v.z / s, v.w / s}; }
// t is clamped to 0..1, so the result never leaves the span between a and b.
float ImageLerp(float a, float b, float t) { return a + (b - a) * Mathf::Clamp01(t); }

void Image_cctor()
{
    // The length of 4 matches the four grid lines of a sliced sprite and the four corners of a
    // filled one; Scratch hands out raw pointers without a bounds check.
    ImageStatics* statics = Image_Statics();
    statics->s_VertScratch = TalvexArrayNewOf<Vector2>(4);
    statics->s_UVScratch = TalvexArrayNewOf<Vector2>(4);
    statics->s_Xy = TalvexArrayNewOf<Vector2>(4);
    statics->s_Uv = TalvexArrayNewOf<Vector2>(4);
}

void AddQuad(VertexList* vbo, Color32 color, Vector2 posMin, Vector2 posMax, Vector2 uvMin, Vector2 uvMax)
{
    // Corners run low-low, low-high, high-high, high-low, the same order the filled generator uses
    // for xy[0] to xy[3].
    vbo->Add(Graphic::Vertex(color, posMin.x, posMin.y, uvMin.x, uvMin.y));
    vbo->Add(Graphic::Vertex(color, posMin.x, posMax.y, uvMin.x, uvMax.y));
    vbo->Add(Graphic::Vertex(color, posMax.x, posMax.y, uvMax.x, uvMax.y));
    vbo->Add(Graphic::Vertex(color, posMax.x, posMin.y, uvMax.x, uvMin.y));
}

void AddCorners(VertexList* vbo, Color32 color, const Vector2* xy, const Vector2* uv)
{
    for (int32_t i = 0; i < 4; ++i)
        vbo->Add(Graphic::Vertex(color, xy[i].x, xy[i].y, uv[i].x, uv[i].y));
}

// Shrinks opposite borders in proportion when they don't fit the rect together. With borders of 30
// and 30 on a width of 40, the ratio is 40 / 60 and both become 20, so they meet without
// overlapping.
Vector4 GetAdjustedBorders(Vector4 border, Rect rect)
{
    const Vector2 size = rect.size();
    for (int32_t axis = 0; axis <= 1; ++axis)
    {
        const float combined = ImageGet(border, axis) + ImageGet(border, axis + 2);
        // The test against 0 matters for a negative size, where a combined border of 0 would pass
        // the first test and then be divided by.
        if (combined > ImageGet(size, axis) && combined != 0.0f)
        {
            const float ratio = ImageGet(size, axis) / combined;
            ImageSet(border, axis, ImageGet(border, axis) * ratio);
            ImageSet(border, axis + 2, ImageGet(border, axis + 2) * ratio);
        }
    }
    return border;
}

Color32 ImageColor(Image* self) { return Color32_op_Implicit(self->m_Color); }

// The drawn rectangle (x0, y0, x1, y1); false when a size it divides by is 0 (nothing is drawn then).
bool GetDrawingDimensions(Image* self, bool shouldPreserveAspect, Vector4& result)
{
    // Without a sprite the size stays zero, so the function returns false below.
    Sprite* sprite = self->overrideSprite();
    const Vector4 padding = sprite == nullptr ? Vector4{} : Sprites::DataUtility::GetPadding(sprite);
    const Vector2 size = sprite == nullptr ? Vector2{} : sprite->rect().size();
    Rect r = self->GetPixelAdjustedRect();
    // A side shorter than half a pixel rounds to 0 and counts as empty.
    const float w = std::round(size.x), h = std::round(size.y);
    if (w == 0.0f || h == 0.0f)
        return false;
    // Padding as fractions of the sprite: a width of 64 with 4 on both sides gives 0.0625 and
    // 0.9375, so a rect 100 wide is drawn from 6.25 to 93.75.
    const Vector4 f{padding.x / w, padding.y / h, (w - padding.z) / w, (h - padding.w) / h};
    if (shouldPreserveAspect && size.x * size.x + size.y * size.y > 0.0f)
    {
        if (r.m_Height == 0.0f)
            return false;
        // size.y can't be 0 here, because a height that rounds to 0 has already returned.
        const float spriteRatio = size.x / size.y;
        const float rectRatio = r.m_Width / r.m_Height;
        const Vector2 pivot = self->rectTransform()->pivot();
        // The side with room to spare is shortened, and the pivot decides where the gap goes. A
        // 200x100 sprite in a 100x100 rect has ratio 2 against 1, so the height becomes 50 and a
        // pivot.y of 0.5 moves the bottom up by 25.
        if (spriteRatio > rectRatio)
        {
            const float oldHeight = r.m_Height;
            r.m_Height = r.m_Width * (1.0f / spriteRatio);
            r.m_YMin += (oldHeight - r.m_Height) * pivot.y;
        }
        else
        {
            const float oldWidth = r.m_Width;
            r.m_Width = r.m_Height * spriteRatio;
            r.m_XMin += (oldWidth - r.m_Width) * pivot.x;
        }
    }
    result = Vector4{r.m_XMin + r.m_Width * f.x, r.m_YMin + r.m_Height * f.y, r.m_XMin + r.m_Width * f.z, r.m_YMin + r.m_Height * f.w};
    return true;
}

void GenerateSimpleSprite(Image* self, VertexList* vbo, bool preserveAspect)
{
    Vector4 v{};
    if (!GetDrawingDimensions(self, preserveAspect, v))
        return;
    Sprite* sprite = self->overrideSprite();
    const Vector4 uv = sprite == nullptr ? Vector4{} : Sprites::DataUtility::GetOuterUV(sprite);
    AddQuad(vbo, ImageColor(self), Vector2{v.x, v.y}, Vector2{v.z, v.w}, Vector2{uv.x, uv.y}, Vector2{uv.z, uv.w});
}

bool HasBorder(Image* self)
{
    Sprite* sprite = self->overrideSprite();
    if (sprite == nullptr)
        return false;
    const Vector4 b = sprite->border();
    // The squared length is positive as soon as one side is non-zero, so a border on a single side
    // is enough.
    return b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w > 0.0f;
}

void GenerateSlicedSprite(Image* self, VertexList* vbo)
{
    // Without a border there is nothing to slice, so the sprite is stretched over the whole rect,
    // with aspect preservation off.
    if (!HasBorder(self))
    {
        GenerateSimpleSprite(self, vbo, false);
        return;
    }
    Sprite* sprite = self->overrideSprite();
    const Vector4 outer = Sprites::DataUtility::GetOuterUV(sprite);
    const Vector4 inner = Sprites::DataUtility::GetInnerUV(sprite);
    const float ppu = self->pixelsPerUnit();
    const Rect rect = self->GetPixelAdjustedRect();
    const Vector4 padding = ImageScale(Sprites::DataUtility::GetPadding(sprite), ppu);
    const Vector4 border = GetAdjustedBorders(ImageScale(sprite->border(), ppu), rect);

    ImageStatics* statics = Image_Statics();
    Vector2* vert = Scratch(statics->s_VertScratch);
    Vector2* uv = Scratch(statics->s_UVScratch);
    // Entry i holds the x of vertical grid line i and the y of horizontal grid line i; the two are
    // used independently. With a rect 100 wide, borders of 10 and no padding, the x values are 0,
    // 10, 90 and 100.
    vert[0] = Vector2{padding.x, padding.y};
    vert[3] = Vector2{rect.m_Width - padding.z, rect.m_Height - padding.w};
    vert[1] = Vector2{border.x, border.y};
    vert[2] = Vector2{rect.m_Width - border.z, rect.m_Height - border.w};
    // Positions so far are measured from the rect's low corner; this moves them to its real place.
    for (int32_t i = 0; i < 4; ++i)
    {
        vert[i].x += rect.m_XMin;
        vert[i].y += rect.m_YMin;
    }
    uv[0] = Vector2{outer.x, outer.y};
    uv[1] = Vector2{inner.x, inner.y};
    uv[2] = Vector2{inner.z, inner.w};
    uv[3] = Vector2{outer.z, outer.w};
    const Color32 color = ImageColor(self);
    for (int32_t x = 0; x < 3; ++x)
    {
        for (int32_t y = 0; y < 3; ++y)
        {
            // Leaving out the middle cell gives a hollow frame of eight quads.
            if (!self->m_FillCenter && x == 1 && y == 1)
                continue;
            // x picks the column and y the row, so x = 0, y = 2 takes its corners from vert[0].x,
            // vert[2].y and vert[1].x, vert[3].y.
            AddQuad(vbo, color, Vector2{vert[x].x, vert[y].y}, Vector2{vert[x + 1].x, vert[y + 1].y}, Vector2{uv[x].x, uv[y].y},
                    Vector2{uv[x + 1].x, uv[y + 1].y});
        }
    }
}

void GenerateTiledSprite(Image* self, VertexList* vbo)
{
    Sprite* sprite = self->overrideSprite();
    Vector4 outer{}, inner{}, border{};
    Vector2 spriteSize{100.0f, 100.0f};
    if (sprite != nullptr)
    {
        outer = Sprites::DataUtility::GetOuterUV(sprite);
        inner = Sprites::DataUtility::GetInnerUV(sprite);
        border = sprite->border();
        spriteSize = sprite->rect().size();
    }
    const Rect rect = self->GetPixelAdjustedRect();
    const float ppu = self->pixelsPerUnit();
    // Must come before the border is rescaled below, since it needs the border in sprite pixels. A
    // sprite 100 wide with borders of 10 and a ratio of 1 gives tiles 80 wide.
    float tileW = (spriteSize.x - border.x - border.z) / ppu;
    float tileH = (spriteSize.y - border.y - border.w) / ppu;
    border = GetAdjustedBorders(ImageScale(border, ppu), rect);

    const Vector2 uvMin{inner.x, inner.y}, uvMax{inner.z, inner.w};
    const float xMin = border.x, xMax = rect.m_Width - border.z;
    const float yMin = border.y, yMax = rect.m_Height - border.w;
    // Going over the cap on one axis replaces both tile sizes. A region 1000 wide with tiles of 2
    // would need 500 columns; the tile becomes 10 wide instead, and the rows are set to a
    // hundredth of the height too.
    if (xMax - xMin > tileW * kTileCap || yMax - yMin > tileH * kTileCap)
    {
        tileW = (xMax - xMin) / kTileCap;
        tileH = (yMax - yMin) / kTileCap;
    }
    // A tile without extent would never advance.
    if (!(tileW > 0.0f) || !(tileH > 0.0f))
        return;
    const Color32 color = ImageColor(self);
    const float ox = rect.m_XMin, oy = rect.m_YMin;
    // Takes coordinates relative to the rect's low corner and adds the offset in one place.
    auto quad = [&](float x1, float y1, float x2, float y2, Vector2 uv1, Vector2 uv2) {
        AddQuad(vbo, color, Vector2{x1 + ox, y1 + oy}, Vector2{x2 + ox, y2 + oy}, uv1, uv2);
    };
    // The end of a tile cut at the region's edge, and the texture coordinate it shows there.
    auto clip = [](float from, float& to, float limit, float uvFrom, float uvTo) {
        // Shortens the tile through the reference and cuts the texture by the same share. A tile
        // from 240 to 320 with a limit of 300 keeps 60 / 80, so texture coordinates 0.1 to 0.9 end
        // at 0.7.
        if (to > limit)
        {
            const float clipped = uvFrom + (uvTo - uvFrom) * (limit - from) / (to - from);
            to = limit;
            return clipped;
        }
        return uvTo;
    };
    if (self->m_FillCenter)
    {
        for (float y1 = yMin; y1 < yMax; y1 += tileH)
        {
            float y2 = y1 + tileH;
            // clip also changes y2, so it has to run before the row's quads are emitted.
            const float clippedY = clip(y1, y2, yMax, uvMin.y, uvMax.y);
            for (float x1 = xMin; x1 < xMax; x1 += tileW)
            {
                float x2 = x1 + tileW;
                const float clippedX = clip(x1, x2, xMax, uvMin.x, uvMax.x);
                quad(x1, y1, x2, y2, uvMin, Vector2{clippedX, clippedY});
            }
        }
    }
    // The frame is drawn whether or not the centre is filled, but just for a sprite that has a
    // border.
    if (!HasBorder(self))
        return;
    // Left and right edges repeat along y only; across x they show the texture between its outer
    // and inner coordinates once.
    for (float y1 = yMin; y1 < yMax; y1 += tileH)
    {
        float y2 = y1 + tileH;
        const float clippedY = clip(y1, y2, yMax, uvMin.y, uvMax.y);
        quad(0.0f, y1, xMin, y2, Vector2{outer.x, uvMin.y}, Vector2{uvMin.x, clippedY});
        quad(xMax, y1, rect.m_Width, y2, Vector2{uvMax.x, uvMin.y}, Vector2{outer.z, clippedY});
    }
    // Bottom and top edges, repeated along x in the same way.
    for (float x1 = xMin; x1 < xMax; x1 += tileW)
    {
        float x2 = x1 + tileW;
        const float clippedX = clip(x1, x2, xMax, uvMin.x, uvMax.x);
        quad(x1, 0.0f, x2, yMin, Vector2{uvMin.x, outer.y}, Vector2{clippedX, uvMin.y});
        quad(x1, yMax, x2, rect.m_Height, Vector2{uvMin.x, uvMax.y}, Vector2{clippedX, outer.w});
    }
    // The four corners are drawn once each and never repeated.
    quad(0.0f, 0.0f, xMin, yMin, Vector2{outer.x, outer.y}, Vector2{uvMin.x, uvMin.y});
    quad(xMax, 0.0f, rect.m_Width, yMin, Vector2{uvMax.x, outer.y}, Vector2{outer.z, uvMin.y});
    quad(0.0f, yMax, xMin, rect.m_Height, Vector2{outer.x, uvMax.y}, Vector2{uvMin.x, outer.w});
    quad(xMax, yMax, rect.m_Width, rect.m_Height, Vector2{uvMax.x, uvMax.y}, Vector2{outer.z, outer.w});
}

// Collapses the corners outside the swept angle onto the cut line.
void RadialCutCorner(Vector2* xy, float cos, float sin, bool invert, int32_t corner)
{
    // i0 is the corner the cut turns around and i2 the one opposite it. Dividing the smaller of
    // cos and sin by the larger finds where the cut line leaves the box.
    const int32_t i0 = corner, i1 = (corner + 1) % 4, i2 = (corner + 2) % 4, i3 = (corner + 3) % 4;
    if ((corner & 1) == 1)
    {
        if (sin > cos)
        {
            cos /= sin;
            sin = 1.0f;
            if (invert)
            {
                xy[i1].x = ImageLerp(xy[i0].x, xy[i2].x, cos);
                xy[i2].x = xy[i1].x;
            }
        }
        else if (cos > sin)
        {
            sin /= cos;
            cos = 1.0f;
            if (!invert)
            {
                xy[i2].y = ImageLerp(xy[i0].y, xy[i2].y, sin);
                xy[i3].y = xy[i2].y;
            }
        }
        else
        {
            cos = 1.0f;
            sin = 1.0f;
        }
        // The branch above changed at most one coordinate of xy[i2], and this reads the other one,
        // so the order of the steps keeps the far edge intact.
        if (!invert)
            xy[i3].x = ImageLerp(xy[i0].x, xy[i2].x, cos);
        else
            xy[i1].y = ImageLerp(xy[i0].y, xy[i2].y, sin);
    }
    else
    {
        // Example on a unit box with corner 0, not inverted, at 30 degrees: sin / cos is 0.577, so
        // points 1 and 2 both land on (1, 0.577). With (0, 0) and (1, 0) that leaves the triangle
        // below the cut. Inverted, only point 3 moves, to (1, 0.577), and the part above the cut
        // remains.
        if (cos > sin)
        {
            sin /= cos;
            cos = 1.0f;
            if (!invert)
            {
                xy[i1].y = ImageLerp(xy[i0].y, xy[i2].y, sin);
                xy[i2].y = xy[i1].y;
            }
        }
        else if (sin > cos)
        {
            cos /= sin;
            sin = 1.0f;
            if (invert)
            {
                xy[i2].x = ImageLerp(xy[i0].x, xy[i2].x, cos);
                xy[i3].x = xy[i2].x;
            }
        }
        else
        {
            // At exactly 45 degrees the cut passes through the opposite corner, so no edge point
            // has to be computed.
            cos = 1.0f;
            sin = 1.0f;
        }
        if (invert)
            xy[i3].y = ImageLerp(xy[i0].y, xy[i2].y, sin);
        else
            xy[i1].x = ImageLerp(xy[i0].x, xy[i2].x, cos);
    }
}

// Trims one box, positions and texture alike, to a quarter-turn sweep around a corner. False means
// there is nothing to draw; true means the arrays are ready for AddCorners.
bool RadialCut(Vector2* xy, Vector2* uv, float fill, bool invert, int32_t corner)
{
    if (fill < kFillEpsilon)
        return false;
    // Going round the box, neighbouring corners mirror each other, so the same turning direction
    // needs the opposite sense at odd corners.
    if ((corner & 1) == 1)
        invert = !invert;
    // An almost full sweep keeps the box as it is.
    if (!invert && fill > 0.999f)
        return true;
    // The inverted case keeps the part beyond the cut, so the angle comes from what is left out. A
    // fill of 1/3 gives 30 degrees normally and 60 degrees inverted.
    float angle = Mathf::Clamp01(fill);
    if (invert)
        angle = 1.0f - angle;
    angle *= 1.5707964f;
    const float cos = std::cos(angle), sin = std::sin(angle);
    // Both arrays get the same cut, which keeps the texture in place while the shape shrinks.
    RadialCutCorner(xy, cos, sin, invert, corner);
    RadialCutCorner(uv, cos, sin, invert, corner);
    return true;
}

// One piece of a radial fill: the part (fx0..fx1, fy0..fy1) of the drawn rectangle and texture.
void SetPiece(Vector2* xy, Vector2* uv, const Vector4& v, const Vector4& t, float fx0, float fx1, float fy0, float fy1)
{
    // Writes all four corners afresh, which is what lets a loop reuse arrays that RadialCut has
    // already distorted for the previous piece.
    xy[0].x = xy[1].x = ImageLerp(v.x, v.z, fx0);
    xy[2].x = xy[3].x = ImageLerp(v.x, v.z, fx1);
    xy[0].y = xy[3].y = ImageLerp(v.y, v.w, fy0);
    xy[1].y = xy[2].y = ImageLerp(v.y, v.w, fy1);
    uv[0].x = uv[1].x = ImageLerp(t.x, t.z, fx0);
    uv[2].x = uv[3].x = ImageLerp(t.x, t.z, fx1);
    uv[0].y = uv[3].y = ImageLerp(t.y, t.w, fy0);
    uv[1].y = uv[2].y = ImageLerp(t.y, t.w, fy1);
}

// Keeps `amount` of the span [low, high] and of its texture span, from the high end or the low one.
void LinearCut(float& low, float& high, float& uvLow, float& uvHigh, bool fromHigh, float amount)
{
    // Taken before either end moves. Keeping 0.25 of a span from 0 to 200 from the high end gives
    // 150 to 200, and texture coordinates 0 to 1 become 0.75 to 1.
    const float fill = (uvHigh - uvLow) * amount;
    if (fromHigh)
    {
        low = high - (high - low) * amount;
        uvLow = uvHigh - fill;
    }
    else
    {
        high = low + (high - low) * amount;
        uvHigh = uvLow + fill;
    }
}

void GenerateFilledSprite(Image* self, VertexList* vbo, bool preserveAspect)
{
    const float amount = self->m_FillAmount;
    if (amount < kFillEpsilon)
        return;
    Vector4 v{};
    if (!GetDrawingDimensions(self, preserveAspect, v))
        return;
    Sprite* sprite = self->overrideSprite();
    Vector4 t = sprite == nullptr ? Vector4{} : Sprites::DataUtility::GetOuterUV(sprite);
    const FillMethod method = self->m_FillMethod;
    // Linear fills are cut here, before the corners are written, and then reach the plain
    // AddCorners at the end. Origin 1 keeps the high end; other values keep the low one.
    if (method == FillMethod_Horizontal)
        LinearCut(v.x, v.z, t.x, t.z, self->m_FillOrigin == 1, amount);
    else if (method == FillMethod_Vertical)
        LinearCut(v.y, v.w, t.y, t.w, self->m_FillOrigin == 1, amount);
    ImageStatics* statics = Image_Statics();
    Vector2* xy = Scratch(statics->s_Xy);
    Vector2* uv = Scratch(statics->s_Uv);
    xy[0] = Vector2{v.x, v.y};
    xy[1] = Vector2{v.x, v.w};
    xy[2] = Vector2{v.z, v.w};
    xy[3] = Vector2{v.z, v.y};
    uv[0] = Vector2{t.x, t.y};
    uv[1] = Vector2{t.x, t.w};
    uv[2] = Vector2{t.z, t.w};
    uv[3] = Vector2{t.z, t.y};
    const Color32 color = ImageColor(self);
    const bool clockwise = self->m_FillClockwise;
    // The stored origin is unchecked; one outside the four corners or edges counts as the first.
    const int32_t origin = self->m_FillOrigin < 0 || self->m_FillOrigin > 3 ? 0 : self->m_FillOrigin;
    // A full radial fill skips all three radial branches and is drawn as one quad. Here the origin
    // is itself the corner to turn around.
    if (amount < 1.0f && method == FillMethod_Radial90)
    {
        if (RadialCut(xy, uv, amount, clockwise, origin))
            AddCorners(vbo, color, xy, uv);
        return;
    }
    if (amount < 1.0f && method == FillMethod_Radial180)
    {
        // For origins 2 and 3 the halves swap places, so that side 0 still comes first in a
        // clockwise sweep.
        const int32_t even = origin > 1 ? 1 : 0;
        for (int32_t side = 0; side < 2; ++side)
        {
            const bool first = side == even;
            if (origin == 0 || origin == 2)
                SetPiece(xy, uv, v, t, first ? 0.0f : 0.5f, first ? 0.5f : 1.0f, 0.0f, 1.0f);
            else
                SetPiece(xy, uv, v, t, 0.0f, 1.0f, first ? 0.5f : 0.0f, first ? 1.0f : 0.5f);
            // Each half takes its share of the doubled amount. At 0.75 clockwise, side 0 gets 1.5,
            // clamped to full, and side 1 gets 0.5.
            const float value = clockwise ? amount * 2.0f - float(side) : amount * 2.0f - float(1 - side);
            // The corner chosen is the one at the middle of the origin's edge: for origin 0,
            // corner 3 of the left half and corner 0 of the right half, both at the bottom centre.
            if (RadialCut(xy, uv, Mathf::Clamp01(value), clockwise, (side + origin + 3) % 4))
                AddCorners(vbo, color, xy, uv);
        }
        return;
    }
    if (amount < 1.0f && method == FillMethod_Radial360)
    {
        for (int32_t corner = 0; corner < 4; ++corner)
        {
            const bool left = corner < 2, bottom = corner == 0 || corner == 3;
            SetPiece(xy, uv, v, t, left ? 0.0f : 0.5f, left ? 0.5f : 1.0f, bottom ? 0.0f : 0.5f, bottom ? 0.5f : 1.0f);
            // k is the quadrant's place in a clockwise sweep. At 0.6 with origin 0, the values 2.4
            // - k clamp to 1, 1, 0.4 and 0.
            const int32_t k = (corner + origin) % 4;
            const float value = clockwise ? amount * 4.0f - float(k) : amount * 4.0f - float(3 - k);
            // The corner opposite a quadrant's own outer corner is the centre of the image, which
            // all four sweeps share.
            if (RadialCut(xy, uv, Mathf::Clamp01(value), clockwise, (corner + 2) % 4))
                AddCorners(vbo, color, xy, uv);
        }
        return;
    }
    AddCorners(vbo, color, xy, uv);
}

// The point in sprite pixels under a point of the rect (from its lower-left corner); false when a
// size it divides by is 0.
bool MapCoordinate(Image* self, Sprite* sprite, Vector2 local, Rect rect, Vector2& mapped)
{
    Rect spriteRect = sprite->rect();
    if (self->m_Type == ImageType_Simple || self->m_Type == ImageType_Filled)
    {
        if (rect.m_Width == 0.0f || rect.m_Height == 0.0f)
            return false;
        // These types stretch the sprite over the rect, so one scale per axis is enough.
        mapped = Vector2{local.x * spriteRect.m_Width / rect.m_Width, local.y * spriteRect.m_Height / rect.m_Height};
        return true;
    }
    const Vector4 border = sprite->border();
    const Vector4 adjusted = GetAdjustedBorders(ImageScale(border, self->pixelsPerUnit()), rect);
    const Vector2 size = rect.size(), spriteSize = spriteRect.size();
    for (int32_t i = 0; i <= 1; ++i)
    {
        const float value = ImageGet(local, i);
        // Points inside the low border keep their distance from the low edge.
        if (value <= ImageGet(adjusted, i))
            continue;
        if (ImageGet(size, i) - value <= ImageGet(adjusted, i + 2))
        {
            // Points inside the high border keep their distance from the high edge: at 295 of 300,
            // a sprite 100 wide gives 95.
            ImageSet(local, i, value - (ImageGet(size, i) - ImageGet(spriteSize, i)));
            continue;
        }
        if (self->m_Type == ImageType_Sliced)
        {
            // The stretched middle maps linearly. With a rect of 300, a sprite of 100 and borders
            // of 10, the point 150 lies halfway between 10 and 290 and maps to 50.
            const float along = Mathf::InverseLerp(ImageGet(adjusted, i), ImageGet(size, i) - ImageGet(adjusted, i + 2), value);
            ImageSet(local, i, ImageLerp(ImageGet(border, i), ImageGet(spriteSize, i) - ImageGet(border, i + 2), along));
        }
        else
        {
            const float length = ImageGet(spriteSize, i) - ImageGet(border, i) - ImageGet(border, i + 2);
            if (length == 0.0f)
                return false;
            // The tiled middle wraps instead: with the same numbers, 150 - 10 repeats over a
            // length of 80 to give 60, and adding the border gives 70.
            ImageSet(local, i, Mathf::Repeat(value - ImageGet(adjusted, i), length) + ImageGet(border, i));
        }
    }
    mapped = local;
    return true;
}

} // namespace

void Image::ctor()
{
    // The base constructor runs first, then the defaults: an image filled completely, and a
    // threshold of 1 that makes hit tests succeed without reading the texture.
    MaskableGraphic::ctor();
    m_FillCenter = true;
    m_FillMethod = FillMethod_Radial360;
    m_FillAmount = 1.0f;
    m_FillClockwise = true;
    m_EventAlphaThreshold = 1.0f;
}

// ---- Properties ------------------------------------------------------------------------------
Sprite* Image::sprite() { return m_Sprite; }
ImageType Image::type() { return m_Type; }
bool Image::preserveAspect() { return m_PreserveAspect; }
bool Image::fillCenter() { return m_FillCenter; }
FillMethod Image::fillMethod() { return m_FillMethod; }
float Image::fillAmount() { return m_FillAmount; }
bool Image::fillClockwise() { return m_FillClockwise; }
float Image::eventAlphaThreshold() { return m_EventAlphaThreshold; }
bool Image::hasBorder() { return HasBorder(this); }

Texture* Image::mainTexture()
{
    Sprite* sprite = overrideSprite();
    // Without a sprite the white texture is used, so that the vertex colour shows unchanged.
    return sprite == nullptr ? Statics()->s_WhiteTexture : static_cast<Texture*>(sprite->texture());
}

// Empty on purpose for layout: the preferred sizes are computed when asked for, so there is
// nothing to prepare.
void Image::Nothing() {}
void Image::OnBeforeSerialize() {}
float Image::minSize() { return 0.0f; }
float Image::flexibleSize() { return -1.0f; }
int32_t Image::layoutPriority() { return 0; }

void Image::set_overrideSprite(Sprite* value)
{
    if (SetPropertyUtility::SetClass(m_OverrideSprite, value))
        SetAllDirty();
}

Sprite* Image::overrideSprite()
{
    // The override wins over the assigned sprite. A reference that is no longer alive yields
    // nullptr here, so callers need just a null test.
    return Alive(m_OverrideSprite) ? m_OverrideSprite
           : Alive(m_Sprite)                    ? m_Sprite
                                                                               : nullptr;
}

void Image::set_sprite(Sprite* value)
{
    if (SetPropertyUtility::SetClass(m_Sprite, value))
        SetAllDirty();
}

// Each expansion is a free function Image_set_<name> with the image as first argument, and the
// registrations at the end refer to it by that name. Only the vertices are marked dirty, and only
// when SetStruct reports true.
#define KYREL_IMAGE_VERTEX_SETTER(name, Type, field) \
    void Image_set_##name(Image* self, Type value) \
    { \
        if (SetPropertyUtility::SetStruct(TalvexSelf(self)->field, value)) \
            self->SetVerticesDirty(); \
    }
KYREL_IMAGE_VERTEX_SETTER(type, ImageType, m_Type)
KYREL_IMAGE_VERTEX_SETTER(preserveAspect, bool, m_PreserveAspect)
KYREL_IMAGE_VERTEX_SETTER(fillCenter, bool, m_FillCenter)
KYREL_IMAGE_VERTEX_SETTER(fillClockwise, bool, m_FillClockwise)
KYREL_IMAGE_VERTEX_SETTER(fillOrigin, int32_t, m_FillOrigin)
#undef KYREL_IMAGE_VERTEX_SETTER

void Image::set_fillMethod(FillMethod value)
{
    if (SetPropertyUtility::SetStruct(m_FillMethod, value))
    {
        SetVerticesDirty();
        // An origin chosen for one method may not exist for another: linear fills have two, radial
        // ones four.
        m_FillOrigin = 0;
    }
}

void Image::set_fillAmount(float value)
{
    // Clamping comes before the comparison, so setting 1.5 on an image already at 1 compares 1
    // with 1.
    if (SetPropertyUtility::SetStruct(m_FillAmount, Mathf::Clamp01(value)))
        SetVerticesDirty();
}

// Ratio that turns sprite pixels into rect units by division: 50 for the sprite against 100 for
// the canvas gives 0.5, so 64 pixels take up 128 units.
float Image::pixelsPerUnit()
{
    const float spritePixelsPerUnit = Alive(m_Sprite) ? m_Sprite->pixelsPerUnit() : kDefaultPixelsPerUnit;
    Canvas* canvas = this->canvas();
    const float referencePixelsPerUnit = Alive(canvas) ? canvas->referencePixelsPerUnit() : kDefaultPixelsPerUnit;
    return spritePixelsPerUnit / referencePixelsPerUnit;
}

float Image::preferredWidth()
{
    Sprite* sprite = overrideSprite();
    if (sprite == nullptr)
        return 0.0f;
    // Sliced and tiled sprites can grow through their middle, so they ask for the sprite's minimum
    // size rather than its full width.
    if (m_Type == ImageType_Sliced || m_Type == ImageType_Tiled)
        return Sprites::DataUtility::GetMinSize(sprite).x / pixelsPerUnit();
    return sprite->rect().m_Width / pixelsPerUnit();
}

float Image::preferredHeight()
{
    Sprite* sprite = overrideSprite();
    if (sprite == nullptr)
        return 0.0f;
    if (m_Type == ImageType_Sliced || m_Type == ImageType_Tiled)
        return Sprites::DataUtility::GetMinSize(sprite).y / pixelsPerUnit();
    return sprite->rect().m_Height / pixelsPerUnit();
}

void Image::OnFillVBO(VertexList* vbo)
{
    // Handled first, so the generators below are entered with a live sprite. A type outside the
    // four cases adds no vertices.
    if (overrideSprite() == nullptr)
    {
        OnFillVBOBase(vbo);
        return;
    }
    switch (m_Type)
    {
    case ImageType_Simple: GenerateSimpleSprite(this, vbo, m_PreserveAspect); break;
    case ImageType_Sliced: GenerateSlicedSprite(this, vbo); break;
    case ImageType_Tiled: GenerateTiledSprite(this, vbo); break;
    case ImageType_Filled: GenerateFilledSprite(this, vbo, m_PreserveAspect); break;
    }
}

void Image::SetNativeSize()
{
    Sprite* sprite = overrideSprite();
    if (sprite == nullptr)
        return;
    const Rect rect = sprite->rect();
    const float ppu = pixelsPerUnit();
    RectTransform* rectTransform = this->rectTransform();
    // With both anchors at one point the parent's size no longer contributes, so sizeDelta alone
    // sets the size. A 128x64 sprite at a ratio of 2 becomes 64x32.
    rectTransform->set_anchorMax(rectTransform->anchorMin());
    rectTransform->set_sizeDelta(Vector2{rect.m_Width / ppu, rect.m_Height / ppu});
    SetAllDirty();
}

bool Image::IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera)
{
    // Checked first, so the default threshold costs no coordinate mapping or texture read. The
    // fallbacks further down also return true, counting the whole rectangle as hit.
    if (m_EventAlphaThreshold >= 1.0f)
        return true;
    Sprite* sprite = overrideSprite();
    if (sprite == nullptr)
        return true;
    RectTransform* rectTransform = this->rectTransform();
    Vector2 local{};
    RectTransformUtility::ScreenPointToLocalPointInRectangle(rectTransform, screenPoint, eventCamera, local);
    const Rect rect = GetPixelAdjustedRect();
    const Vector2 pivot = rectTransform->pivot();
    // Moves the origin from the pivot to the low corner, as MapCoordinate expects: with a width of
    // 200 and a pivot of 0.5, -100 becomes 0.
    local.x += pivot.x * rect.m_Width;
    local.y += pivot.y * rect.m_Height;
    // local can be both input and output because MapCoordinate takes its input by value.
    if (!MapCoordinate(this, sprite, local, rect, local))
        return true;
    const Rect t = sprite->textureRect();
    Texture2D* texture = sprite->texture();
    // Guards the divisions below and the texture read.
    if (t.m_Width == 0.0f || t.m_Height == 0.0f || !Alive(texture))
        return true;
    const int32_t textureWidth = texture->width(), textureHeight = texture->height();
    if (textureWidth == 0 || textureHeight == 0)
        return true;
    // Goes from sprite pixels to the sprite's place in its texture, then to 0..1. With a start of
    // 64, a width of 32 and a texture 256 wide, local 16 gives 80 / 256 = 0.3125.
    const float u = ImageLerp(t.m_XMin, t.m_XMin + t.m_Width, local.x / t.m_Width) / float(textureWidth);
    const float v = ImageLerp(t.m_YMin, t.m_YMin + t.m_Height, local.y / t.m_Height) / float(textureHeight);
    try
    {
        return texture->GetPixelBilinear(u, v).a >= m_EventAlphaThreshold;
    }
    catch (const TalvexExceptionWrapper& error)
    {
        TalvexObject* exception = error.GetException();
        // Just this exception type is turned into a log entry and a hit; others continue to the
        // caller unchanged.
        if (!TalvexObjectIsInstance(exception, TalvexClassOf<KyrelException>()))
            throw;
        Debug::LogError(UIStringFormat("Image.AlphaTestFailed", static_cast<TalvexException*>(exception)->message), this);
        return true;
    }
}

void Image::OnAfterDeserialize()
{
    // Loaded values reach the fields without passing through the setters, so the ranges are
    // restored here. A vertical fill with origin 3 goes back to 0, while a radial one keeps it.
    const bool linear = m_FillMethod == FillMethod_Horizontal || m_FillMethod == FillMethod_Vertical;
    if (m_FillOrigin < 0 || (linear && m_FillOrigin > 1) || m_FillOrigin > 3)
        m_FillOrigin = 0;
    m_FillAmount = Mathf::Clamp01(m_FillAmount);
}
} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

#include "Image.talvex.h"

TALVEX_MORE_OF(Image)
{
    // Registers the allocation of the scratch arrays that the sliced and filled generators write
    // to.
    TALVEX_STATIC_CONSTRUCTOR(Image_cctor);
}

TALVEX_MORE_AT_OF(Image, 2)
{
    // The string is the name scripts use, and the function comes from the setter macro, so
    // renaming a macro entry means changing its registration too.
    TALVEX_METHOD("set_type", Image_set_type, kTalvexMethodPublic);
}

TALVEX_MORE_AT_OF(Image, 3)
{
    TALVEX_METHOD("set_preserveAspect", Image_set_preserveAspect, kTalvexMethodPublic);
}

TALVEX_MORE_AT_OF(Image, 4)
{
    TALVEX_METHOD("set_fillCenter", Image_set_fillCenter, kTalvexMethodPublic);
}

TALVEX_MORE_AT_OF(Image, 5)
{
    TALVEX_METHOD("set_fillClockwise", Image_set_fillClockwise, kTalvexMethodPublic);
}

TALVEX_MORE_AT_OF(Image, 6)
{
    TALVEX_METHOD("set_fillOrigin", Image_set_fillOrigin, kTalvexMethodPublic);
}

TALVEX_MORE_AT_OF(Image, 7)
{
    // Shares the empty method, as the vertical pass has nothing to compute either.
    TALVEX_VIRTUAL_METHOD("CalculateLayoutInputVertical", Image::Nothing, kTalvexMethodPublic);
}

TALVEX_MORE_AT_OF(Image, 8)
{
    // Height and width have the same fixed minimum, so one function can serve both.
    TALVEX_VIRTUAL_METHOD("get_minHeight", Image::minSize, kTalvexMethodPublic);
}

TALVEX_MORE_AT_OF(Image, 9)
{
    TALVEX_VIRTUAL_METHOD("get_flexibleHeight", Image::flexibleSize, kTalvexMethodPublic);
}
