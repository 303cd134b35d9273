/*
 * Turns the alpha of a sprite's rectangle in a texture into closed paths in units around the
 * pivot. GenerateSpriteOutline resolves the texture, cuts the rectangle to whole pixels with
 * ComputePixelRect, and gets RGBA rows either in place or through a scratch copy. OutlineTracer
 * works on that block in block-relative pixels. Each traced path then loses its collinear points,
 * and only after that is it shifted and scaled, so the collinearity tolerance is measured in
 * pixels.
 */
#include "Runtime/Graphics/Sprites/SpriteOutlineGeneration.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Sprites/SpriteOutline.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"

namespace SpriteOutlineDetail
{
// Projects p onto the line through a and b and clamps the parameter to the segment, so beyond an
// end the distance is to that end point.
float SquaredDistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const float abx = b.x - a.x, aby = b.y - a.y;
    const float lengthSquared = abx * abx + aby * aby;
    float t = 0.0f;
    // When a and b coincide, t stays 0 and the result is the distance to a, which avoids dividing
    // by zero.
    if (lengthSquared > 0.0f)
        t = std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / lengthSquared, 0.0f, 1.0f);
    const float dx = p.x - (a.x + t * abx), dy = p.y - (a.y + t * aby);
    return dx * dx + dy * dy;
}

// Lets unique_ptr free the scratch pixels on every return path, with the same label they are
// allocated under.
struct TempFree
{
    void operator()(uint8_t* p) const { FreeWithLabel(p, kMemTempAlloc); }
};

// The distance is to the segment, not the endless line: a spike whose tip lies beyond b is not
// collinear and survives.
bool NearlyCollinear(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    return std::sqrt(SquaredDistanceToSegment(p, a, b)) <= 0.0001f;
}
} // namespace SpriteOutlineDetail

// Rounds outward so partly covered pixels count: x 1.5 with width 2 gives x0 1 and x1 4. A
// rectangle wholly outside the texture yields x1 <= x0 or y1 <= y0, which the caller must test.
SpritePixelRect ComputePixelRect(int textureWidth, int textureHeight, const Rectf& rect)
{
    SpritePixelRect r;
    // A rectangle left of or below the texture is cut at its edge like one reaching past the right or top.
    r.x0 = std::max(int(std::floor(rect.x)), 0);
    r.y0 = std::max(int(std::floor(rect.y)), 0);
    r.x1 = std::min(int(std::ceil(rect.x + rect.width)), textureWidth);
    r.y1 = std::min(int(std::ceil(rect.y + rect.height)), textureHeight);
    return r;
}

void RemoveCollinearPoints(std::vector<Vector2f>& p)
{
    using SpriteOutlineDetail::NearlyCollinear;
    // Forward pass in place: a point is dropped when it lies on the segment from the last kept
    // point to the point after it.
    if (p.size() >= 3)
    {
        // The first point is kept for now, because its neighbours across the closing edge are
        // known only after the pass. For (0,0), (1,0), (2,0), (2,2) the pass drops (1,0) and keeps
        // the rest.
        size_t kept = 1;
        for (size_t j = 1; j < p.size(); ++j)
        {
            if (j + 1 < p.size() && NearlyCollinear(p[j], p[kept - 1], p[j + 1]))
                continue;
            // kept never exceeds j, so the write cannot overwrite a point still to be read.
            p[kept++] = p[j];
        }
        p.resize(kept);
    }
    // The path is closed, so the two ends are tested across the seam. The size is checked again
    // because the pass or the first erase may have left fewer than three points.
    if (p.size() >= 3 && NearlyCollinear(p[0], p.back(), p[1]))
        p.erase(p.begin());
    if (p.size() >= 3 && NearlyCollinear(p.back(), p[p.size() - 2], p[0]))
        p.pop_back();
}

void GenerateSpriteOutline(PPtr<Texture2D> texturePtr, const Rectf& rect, const Vector2f& pivotOffset, uint32_t alphaThreshold, uint32_t holeFlag,
                           int extrude, std::vector<DynamicArray<Vector2f>>& paths, float pixelsPerUnit, float detail)
{
    // An ID of 0 or an object of another type ends as null, and paths keep their old content.
    Texture2D* texture = texturePtr.GetInstanceID() != 0 ? dynamic_cast<Texture2D*>(ObjectFromInstanceId(texturePtr.GetInstanceID())) : nullptr;
    if (texture == nullptr)
        return;
    const int textureWidth = texture->GetDataWidth(), textureHeight = texture->GetDataHeight();
    const SpritePixelRect block = ComputePixelRect(textureWidth, textureHeight, rect);
    const int w = block.x1 - block.x0, h = block.y1 - block.y0;
    if (w <= 0 || h <= 0)
    {
        paths.clear();
        return;
    }
    // RGBA32 data is traced where it lies; other formats are read as RGBA32 first (GetPixels32
    // writes compressed levels at their format's minimum size at least, so the scratch image is
    // that large). The block is traced in place, rows a whole image row apart.
    const uint8_t* image = nullptr;
    size_t rowBytes = 0;
    ImageReference level;
    std::unique_ptr<uint8_t, SpriteOutlineDetail::TempFree> pixels;
    if (texture->GetTextureFormat() == kTexFormatRGBA32 && texture->GetImageReference(&level, 0, 0))
    {
        image = level.GetImageData();
        rowBytes = size_t(level.GetRowBytes());
    }
    else
    {
        int readWidth = textureWidth, readHeight = textureHeight;
        if (IsCompressedTextureFormat(texture->GetTextureFormat()))
        {
            const int minimum = std::max(GetMinimumTextureSize(texture->GetTextureFormat()), 1);
            readWidth = std::max(readWidth, minimum);
            readHeight = std::max(readHeight, minimum);
        }
        // Widening to size_t before multiplying keeps large images from overflowing int.
        const size_t pixelBytes = size_t(readWidth) * size_t(readHeight) * 4;
        pixels.reset(static_cast<uint8_t*>(AllocateWithLabel(pixelBytes, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__)));
        if (pixels == nullptr || !texture->GetPixels32(0, reinterpret_cast<ColorRGBA32*>(pixels.get())))
        {
            ErrorString("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?");
            return;
        }
        image = pixels.get();
        rowBytes = size_t(readWidth) * 4;
    }
    const uint8_t* blockPixels = image + size_t(block.y0) * rowBytes + size_t(block.x0) * 4;

    // The scale is reversed for the tracer, which aims at n x (1 - its detail) vertices: a detail
    // of 0.25 becomes 0.75 and aims at a quarter of them, but at least 5.
    const float tracerDetail = 1.0f - std::clamp(detail, 0.0f, 1.0f);
    // 0 selects an extrusion of 1. The unsigned comparison turns a negative value into a huge one,
    // so it ends at the cap of 32.
    const int tracerExtrude = extrude == 0 ? 1 : int(std::min(uint32_t(extrude), 32u));
    OutlineTracer tracer;
    tracer.Trace(blockPixels, w, h, alphaThreshold, holeFlag, tracerExtrude, tracerDetail, 1.0f, rowBytes);

    // The origin of the output in block pixels. With w 64, no pivot offset and a whole rect.x
    // inside the texture, cx is 32, so x 64 at 100 pixels per unit becomes 0.32.
    const float cx = float(w) / 2.0f + pivotOffset.x - (rect.x - float(block.x0));
    const float cy = float(h) / 2.0f + pivotOffset.y - (rect.y - float(block.y0));
    const std::vector<OutlinePath>& traced = tracer.GetPaths();
    // Entries added here copy an empty array made with the kMemDynamicArray label; entries already
    // present are reused and cleared in the loop.
    paths.resize(traced.size(), DynamicArray<Vector2f>(kMemDynamicArray));
    std::vector<Vector2f> points;
    for (size_t i = 0; i < traced.size(); ++i)
    {
        points.clear();
        for (const OutlinePoint& p : traced[i].points)
            points.push_back(Vector2f(p.x, p.y));
        RemoveCollinearPoints(points);
        DynamicArray<Vector2f>& out = paths[i];
        out.clear();
        for (const Vector2f& p : points)
            out.push_back(Vector2f((p.x - cx) / pixelsPerUnit, (p.y - cy) / pixelsPerUnit));
    }
}
