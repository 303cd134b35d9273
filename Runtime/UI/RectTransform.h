#pragma once
// RectTransform: the transform of every UI element. Besides the pose it lays out a rectangle
// against its parent's: two anchors (fractions of the parent rectangle), an anchored
// position, a size delta and a pivot. A change recomputes the rectangle and the local
// position, walks the children whose rectangles change and tells each changed game object
// with "OnRectTransformDimensionsChange", deepest first.
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Transform/Transform.h"

class Camera;
class Canvas;

namespace UI
{
class RectTransform : public Transform
{
    REGISTER_CLASS(RectTransform, Transform, kClassID_RectTransform);
    DECLARE_OBJECT_SERIALIZE();
public:
    RectTransform(MemLabel label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetFields() override;
    void ResetWithDefaults() override;
    void SupportedMessagesChanged(uint32_t mask) override;
    void Deactivate(int deactivateMode) override;

    // The cached rectangle in local space; computed first while it is all zero. By reference:
    // a rect returned by value came back in two registers that a caller's copy into managed
    // memory stored and read back as one wider load, stalling on every read.
    const Rectf& GetRect();
    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }

    // Each stores a value that is not approximately the stored one and lays out again.
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);

    enum { kLocalPositionRecalculated = 1, kRectRecalculated = 2 };
    // Brings the rectangle and the local position in step with the fields; the bits above.
    int RecalculateRect();
    void ApplyRectChanges();
    Rectf GetRectInParentSpace();

    // Around a re-parent that keeps the world pose: the rectangle keeps its world size and
    // position under the new parent.
    void SaveWorldPlacement(Vector3f& worldPosition, Rectf& rect);
    void RestoreWorldPlacement(const Vector3f& worldPosition, const Rectf& rect);

    // Asks the scripting side to re-apply what components drive on this rectangle.
    void SendReapplyDrivenProperties();

    void OnTransformChanged(int mask);

private:
    bool SetField(Vector2f& field, const Vector2f& value);
    void ApplyToChildren();

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
};

// True when, on x and then y, |b - a| < max(1e-6 * max(|a|, |b|), 8e-5).
bool CompareApproximately(const Vector2f& a, const Vector2f& b);

// The object's RectTransform when its transform is one (class 224 or derived), else null.
RectTransform* AsRectTransform(Transform* transform);
} // namespace UI

// The native side of the scripts' RectTransformUtility.
namespace RectTransformUtility
{
// No rectangle: true. Without a camera, the even-odd test in the screen plane (edges inside);
// with one, the camera ray against the rectangle's two triangles.
bool RectangleContainsScreenPoint(UI::RectTransform* rect, const Vector2f& screenPoint, Camera* camera);
// Snaps to the root canvas's pixel grid; unchanged for world-space canvases and missing parts.
Vector2f PixelAdjustPoint(const Vector2f& point, Transform* element, Canvas* canvas);
Rectf PixelAdjustRect(UI::RectTransform* rect, Canvas* canvas);
// Sum of the ancestors' (between element and canvas, both excluded) rounding remainders.
Vector3f GetAncestorRoundingOffset(Transform& element, Transform* canvasTransform, float scale);
// Distance from a point to a quadrilateral (0 inside or on an edge).
float PointToQuadDistance(const Vector2f& point, const Vector2f* corners);
} // namespace RectTransformUtility
