#pragma once
// Sprite outline generation: reads a texture's pixels, traces and simplifies the alpha outlines
// of the sprite's rectangle and gives them as closed paths in the sprite's local units.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/DynamicArray.h"

class Texture2D;

struct SpritePixelRect
{
    int x0, y0, x1, y1;
};

// The integer pixel block of the rectangle, limited to the texture on every side.
SpritePixelRect ComputePixelRect(int textureWidth, int textureHeight, const Rectf& rect);

// Replaces paths by the outlines; an unresolved texture leaves them untouched, unreadable pixels
// report and leave them untouched, an empty block or no opaque pixel leaves no path.
void GenerateSpriteOutline(PPtr<Texture2D> texture, const Rectf& rect, const Vector2f& pivotOffset, uint32_t alphaThreshold, uint32_t holeFlag,
                           int extrude, std::vector<DynamicArray<Vector2f>>& paths, float pixelsPerUnit, float detail);

// Drops points within 0.0001 of the segment joining their neighbours.
void RemoveCollinearPoints(std::vector<Vector2f>& points);
