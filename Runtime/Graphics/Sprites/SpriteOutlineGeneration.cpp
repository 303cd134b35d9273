#include "Runtime/Graphics/Sprites/SpriteOutlineGeneration.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Sprites/SpriteOutline.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"

namespace SpriteOutlineDetail
{
float DistanceToSegment(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    const float abx = b.x - a.x, aby = b.y - a.y;
    const float lengthSquared = abx * abx + aby * aby;
    float t = 0.0f;
    if (lengthSquared > 0.0f)
        t = std::clamp(((p.x - a.x) * abx + (p.y - a.y) * aby) / lengthSquared, 0.0f, 1.0f);
    const float dx = p.x - (a.x + t * abx), dy = p.y - (a.y + t * aby);
    return std::sqrt(dx * dx + dy * dy);
}

bool NearlyCollinear(const Vector2f& p, const Vector2f& a, const Vector2f& b)
{
    return DistanceToSegment(p, a, b) <= 0.0001f;
}
} // namespace SpriteOutlineDetail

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
    for (size_t i = 0; i + 2 < p.size(); ++i)
        while (i + 2 < p.size() && NearlyCollinear(p[i + 1], p[i], p[i + 2]))
            p.erase(p.begin() + std::ptrdiff_t(i + 1));
    if (p.size() >= 3 && NearlyCollinear(p[0], p.back(), p[1]))
        p.erase(p.begin());
    if (p.size() >= 3 && NearlyCollinear(p.back(), p[p.size() - 2], p[0]))
        p.pop_back();
}

void GenerateSpriteOutline(PPtr<Texture2D> texturePtr, const Rectf& rect, const Vector2f& pivotOffset, uint32_t alphaThreshold, uint32_t holeFlag,
                           int extrude, std::vector<DynamicArray<Vector2f>>& paths, float pixelsPerUnit, float detail)
{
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
    // GetPixels32 writes compressed levels at their format's minimum size at least.
    int readWidth = textureWidth, readHeight = textureHeight;
    if (IsCompressedTextureFormat(texture->GetTextureFormat()))
    {
        const int minimum = std::max(GetMinimumTextureSize(texture->GetTextureFormat()), 1);
        readWidth = std::max(readWidth, minimum);
        readHeight = std::max(readHeight, minimum);
    }
    std::vector<ColorRGBA32> pixels(size_t(readWidth) * size_t(readHeight));
    if (!texture->GetPixels32(0, pixels.data()))
    {
        ErrorString("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?");
        return;
    }
    // The block is traced where it lies when it is the whole image; otherwise it is cut out.
    const uint8_t* blockPixels = reinterpret_cast<const uint8_t*>(pixels.data());
    std::vector<uint8_t> cut;
    if (block.x0 != 0 || block.y0 != 0 || w != readWidth || h != readHeight)
    {
        cut.resize(size_t(w) * size_t(h) * 4);
        for (int y = 0; y < h; ++y)
            std::memcpy(cut.data() + size_t(y) * size_t(w) * 4, pixels.data() + size_t(block.y0 + y) * size_t(readWidth) + size_t(block.x0),
                        size_t(w) * 4);
        std::vector<ColorRGBA32>().swap(pixels);
        blockPixels = cut.data();
    }
    const float tracerDetail = 1.0f - std::clamp(detail, 0.0f, 1.0f);
    const int tracerExtrude = extrude == 0 ? 1 : int(std::min(uint32_t(extrude), 32u));
    OutlineTracer tracer;
    tracer.Trace(blockPixels, w, h, alphaThreshold, holeFlag, tracerExtrude, tracerDetail, 1.0f);

    const float cx = float(w) / 2.0f + pivotOffset.x - (rect.x - float(block.x0));
    const float cy = float(h) / 2.0f + pivotOffset.y - (rect.y - float(block.y0));
    const std::vector<OutlinePath>& traced = tracer.GetPaths();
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
