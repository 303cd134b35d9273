/*
 * Answers two kinds of question about UI rectangles: whether a screen point hits one, and where a
 * point or rectangle lands once snapped to the canvas's pixels. Hit tests turn the local rectangle
 * into four world corners, then use either the distance to that quadrilateral or a camera ray.
 * Snapping first fills a PixelSnapFrame, then takes each point into canvas space, rounds it there
 * and brings it back into the element's space. When no frame can be prepared, the input comes back
 * unsnapped.
 */
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/RectTransform.h"

namespace
{
float PointToSegmentDistance(const Vector2f& point, const Vector2f& a, const Vector2f& b)
{
    const Vector2f edge = b - a;
    const float lengthSquared = SqrMagnitude(edge);
    // Both ends coincide, so there is no direction to project on and the division below would be
    // by zero.
    if (lengthSquared == 0.0f)
        return Magnitude(point - b);
    // The projection's place along the edge, 0 at a and 1 at b. For a = (0, 0), b = (10, 0) and
    // the point (13, 4), t is 1.3, so the distance is taken to b and is 5.
    const float t = Dot(point - a, edge) / lengthSquared;
    if (t < 0.0f)
        return Magnitude(point - a);
    if (t > 1.0f)
        return Magnitude(point - b);
    return Magnitude(point - (a + edge * t));
}

// A point with perspective divide; the origin when w vanishes.
Vector3f ProjectPointWithDivide(const Matrix4x4f& m, const Vector3f& v)
{
    const Vector4f r = m.MultiplyVector4(Vector4f(v.x, v.y, v.z, 1.0f));
    if (std::fabs(r.w) <= 1e-7f)
        return Vector3f(0, 0, 0);
    return Vector3f(r.x / r.w, r.y / r.w, r.z / r.w);
}

// What both snapping operations share: the canvas space, its rectangle and the scale.
struct PixelSnapFrame
{
    Matrix4x4f toCanvas;
    Matrix4x4f fromCanvas;
    Rectf canvasRect;
    // The ancestors' rounding, added to a point before toCanvas is applied.
    Vector3f offset;
    float scale;
};

bool PreparePixelSnap(Transform& element, Canvas* canvas, PixelSnapFrame& frame)
{
    if (canvas == nullptr || canvas->GetRenderMode() == Canvas::kWorldSpace)
        return false;
    frame.scale = canvas->GetScaleFactor();
    GameObject* canvasObject = canvas->GetGameObject();
    UI::RectTransform* canvasRect = canvasObject != nullptr ? UI::AsRectTransform(canvasObject->GetTransform()) : nullptr;
    // Later steps divide by the scale. On a false return the frame is only partly filled and must
    // not be used.
    if (frame.scale == 0.0f || canvasRect == nullptr)
        return false;
    // Element to world, then world to canvas.
    MultiplyMatrices4x4(canvasRect->GetWorldToLocalMatrix(), element.GetLocalToWorldMatrix(), frame.toCanvas);
    InvertMatrix4x4Full(frame.toCanvas, frame.fromCanvas);
    frame.canvasRect = canvasRect->GetRect();
    frame.offset = RectTransformUtility::GetAncestorRoundingOffset(element, canvasRect, frame.scale);
    return true;
}

Vector2f SnapToPixel(const PixelSnapFrame& frame, float x, float y)
{
    Vector3f v = ProjectPointWithDivide(frame.toCanvas, Vector3f(x + frame.offset.x, y + frame.offset.y, frame.offset.z));
    const float s = frame.scale;
    const Rectf& r = frame.canvasRect;
    // Whole pixels counted from the canvas rectangle's corner, which sits on the screen's: the
    // corner's own offset is scaled with the point (unscaled it left a canvas whose corner is
    // not a whole number of units off by a fraction of a pixel at any scale but 1).
    v.x = r.x + std::floor(s * (v.x - r.x) + 0.5f) / s;
    // With scale 2, a corner at -50.25 and v.y at -40, the point lies 20.5 pixels from the corner,
    // which rounds to 21, so v.y becomes -50.25 + 10.5 = -39.75.
    v.y = r.y + std::floor(s * (v.y - r.y) + 0.5f) / s;
    const Vector3f back = ProjectPointWithDivide(frame.fromCanvas, v);
    return Vector2f(back.x, back.y);
}
} // namespace

namespace RectTransformUtility
{
float PointToQuadDistance(const Vector2f& point, const Vector2f* corners)
{
    bool inside = false;
    for (int i = 0; i < 4; ++i)
    {
        const Vector2f& a = corners[i];
        // The previous corner, so i = 0 closes the outline with corner 3. The corners must run
        // around the shape in order.
        const Vector2f& b = corners[(i + 3) % 4];
        // Counts edges crossed by a ray towards larger x. A horizontal edge never has its ends on
        // different sides, so the division is not by zero.
        if ((a.y > point.y) != (b.y > point.y) && point.x < (b.x - a.x) * (point.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    if (inside)
        return 0.0f;
    float best = PointToSegmentDistance(point, corners[0], corners[3]);
    for (int i = 1; i < 4; ++i)
        best = std::fmin(best, PointToSegmentDistance(point, corners[i], corners[i - 1]));
    return best;
}

bool RectangleContainsScreenPoint(UI::RectTransform* rect, const Vector2f& screenPoint, Camera* camera)
{
    if (rect == nullptr)
        return true;
    const Rectf r = rect->GetRect();
    const Vector3f c0 = rect->TransformPoint(Vector3f(r.x, r.y, 0));
    const Vector3f c1 = rect->TransformPoint(Vector3f(r.x, r.y + r.height, 0));
    const Vector3f c2 = rect->TransformPoint(Vector3f(r.x + r.width, r.y + r.height, 0));
    const Vector3f c3 = rect->TransformPoint(Vector3f(r.x + r.width, r.y, 0));
    if (camera == nullptr)
    {
        // Without a camera, world x and y are taken as screen coordinates directly.
        const Vector2f corners[4] = {Vector2f(c0.x, c0.y), Vector2f(c1.x, c1.y), Vector2f(c2.x, c2.y), Vector2f(c3.x, c3.y)};
        return PointToQuadDistance(screenPoint, corners) == 0.0f;
    }
    const Ray ray = camera->ScreenPointToRay(screenPoint.x, screenPoint.y);
    // The triangles share the diagonal from c0 to c2 and together cover the rectangle.
    return IntersectRayTriangle(ray, c0, c1, c2) || IntersectRayTriangle(ray, c0, c2, c3);
}

Vector3f GetAncestorRoundingOffset(Transform& element, Transform* canvasTransform, float scale)
{
    float dx = 0.0f;
    float dy = 0.0f;
    for (Transform* t = element.GetParent(); t != nullptr && t != canvasTransform; t = t->GetParent())
    {
        const Vector3f& p = t->GetLocalPosition();
        // With 0.4999 an exact half rounds down, unlike in SnapToPixel. A position of 10.3 at
        // scale 2 is 20.6 pixels and rounds to 21, so it adds 0.4, or 0.2 units after the division
        // below.
        dx += std::floor(p.x * scale + 0.4999f) - p.x * scale;
        dy += std::floor(p.y * scale + 0.4999f) - p.y * scale;
    }
    return Vector3f(dx / scale, dy / scale, 0.0f);
}

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas)
{
    PixelSnapFrame frame;
    if (element == nullptr || !PreparePixelSnap(*element, canvas, frame))
        return point;
    return SnapToPixel(frame, point.x, point.y);
}

Rectf PixelAdjustRect(UI::RectTransform* rect, Canvas* canvas)
{
    if (rect == nullptr)
        return Rectf(0, 0, 0, 0);
    const Rectf r = rect->GetRect();
    PixelSnapFrame frame;
    if (!PreparePixelSnap(*rect, canvas, frame))
        return r;
    // Each edge is snapped at its midpoint and gives one coordinate. The size is the distance
    // between snapped edges: on an unscaled grid starting at 0, edges at 0.4 and 10.6 become 0 and
    // 11, so a width of 10.2 turns into 11.
    const Vector2f left = SnapToPixel(frame, r.x, r.y + r.height * 0.5f);
    const Vector2f bottom = SnapToPixel(frame, r.x + r.width * 0.5f, r.y);
    const Vector2f right = SnapToPixel(frame, r.x + r.width, r.y + r.height * 0.5f);
    const Vector2f top = SnapToPixel(frame, r.x + r.width * 0.5f, r.y + r.height);
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}
} // namespace RectTransformUtility
