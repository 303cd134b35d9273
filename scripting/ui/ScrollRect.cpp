/*
 * Scrolls a content rectangle inside a view, driven by dragging, the wheel, scrollbars or code.
 * UpdateBounds measures both rectangles in the view's local space and stores them, and
 * CalculateOffset works out from these how far the content has left an edge, so the bounds must be
 * fresh before it runs. Drag and wheel events move the content at once; LateUpdate adds
 * spring-back and inertia and measures the drag velocity. LateUpdate then compares with the values
 * kept by UpdatePrevData, and only a difference updates the scrollbars and calls the listeners.
 */
#include <cmath>
#include <limits>
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/Controls.h"

namespace KyrelEngine::UI
{
namespace
{
using namespace EventSystems;

// Axis 0 is x and any other number is y; the same holds for the two helpers below.
float Axis2(Vector2 v, int32_t axis) { return axis == 0 ? v.x : v.y; }
float Axis3(Vector3 v, int32_t axis) { return axis == 0 ? v.x : v.y; }
void SetAxis2(Vector2& v, int32_t axis, float value) { (axis == 0 ? v.x : v.y) = value; }
Vector2 Minus(Vector2 a, Vector2 b) { return Vector2{a.x - b.x, a.y - b.y}; }
bool IsZero(Vector2 v) { return !Vector2_op_Inequality(v, Vector2{0.0f, 0.0f}); }

// Each call makes a new delegate, so RemoveListener gets a different object from the one
// AddListener got, but with the same target and method.
Events::KyrelAction1<float>* PositionListener(ScrollRect* self, int32_t axis)
{
    const TalvexMethod* method = axis == 0 ? TalvexMemberMethod<&ScrollRect::SetHorizontalNormalizedPosition>()
                                           : TalvexMemberMethod<&ScrollRect::SetVerticalNormalizedPosition>();
    return static_cast<Events::KyrelAction1<float>*>(TalvexDelegateNew(TalvexClassOf<Events::KyrelAction1<float>>(), self, method));
}
void Listen(ScrollRect* self, Scrollbar* scrollbar, int32_t axis, bool add)
{
    // Unassigned or destroyed scrollbars are passed over, so callers need no test of their own.
    if (!Alive(scrollbar))
        return;
    if (add)
        scrollbar->m_OnValueChanged->AddListener(PositionListener(self, axis));
    else
        scrollbar->m_OnValueChanged->RemoveListener(PositionListener(self, axis));
}

Vector2 RectCenter(Rect r) { return Vector2{r.m_XMin + r.m_Width * 0.5f, r.m_YMin + r.m_Height * 0.5f}; }

// Gives 0 when the lower edges of content and view meet and 1 when the upper edges do. With
// content 300 long starting at -50 and a view 100 long starting at 0, the result is 50 / 200 =
// 0.25.
float NormalizedPosition(ScrollRect* self, int32_t axis)
{
    self->UpdateBounds();
    const float contentSize = Axis3(self->m_ContentBounds.size(), axis);
    const float viewSize = Axis3(self->m_ViewBounds.size(), axis);
    const float contentMin = Axis3(self->m_ContentBounds.min(), axis);
    const float viewMin = Axis3(self->m_ViewBounds.min(), axis);
    // With nothing hidden the division below would have no positive divisor, so the answer is
    // simply one end or the other.
    if (contentSize <= viewSize)
        return viewMin > contentMin ? 1.0f : 0.0f;
    return (viewMin - contentMin) / (contentSize - viewSize);
}

// These lines supply the get and set functions that the class registration at the end refers to by
// name.
TALVEX_FIELD_PROPERTY(ScrollRect, content, m_Content)
TALVEX_FIELD_PROPERTY(ScrollRect, horizontal, m_Horizontal)
TALVEX_FIELD_PROPERTY(ScrollRect, vertical, m_Vertical)
TALVEX_FIELD_PROPERTY(ScrollRect, movementType, m_MovementType)
TALVEX_FIELD_PROPERTY(ScrollRect, elasticity, m_Elasticity)
TALVEX_FIELD_PROPERTY(ScrollRect, inertia, m_Inertia)
TALVEX_FIELD_PROPERTY(ScrollRect, decelerationRate, m_DecelerationRate)
TALVEX_FIELD_PROPERTY(ScrollRect, scrollSensitivity, m_ScrollSensitivity)
TALVEX_FIELD_PROPERTY(ScrollRect, onValueChanged, m_OnValueChanged)
TALVEX_FIELD_PROPERTY(ScrollRect, velocity, m_Velocity)

} // namespace

void ScrollRect::ctor()
{
    m_Horizontal = true;
    m_Vertical = true;
    m_MovementType = MovementType_Elastic;
    // Used as the smoothing time of the spring in LateUpdate; a larger value brings the content
    // back more slowly.
    m_Elasticity = 0.1f;
    m_Inertia = true;
    // The share of the velocity left after one second: 1000 units per second fall to 135.
    m_DecelerationRate = 0.135f;
    m_ScrollSensitivity = 1.0f;
    m_OnValueChanged = static_cast<ScrollRectEvent*>(Events::KyrelEventN_New(TalvexClassOf<ScrollRectEvent>()));
    // Allocated once and refilled by each GetBounds call, which avoids a new array every frame.
    m_Corners = TalvexArrayNewOf<Vector3>(4);
}

RectTransform* ScrollRect::viewRect()
{
    // The view is the object's own rectangle, looked up once and then kept.
    if (m_ViewRect == nullptr)
        m_ViewRect = TalvexAs<RectTransform>(transform());
    return m_ViewRect;
}

bool ScrollRect::IsActive()
{
    return isActiveAndEnabled() && Alive(m_Content);
}

void ScrollRect::EnsureLayoutHasRebuilt()
{
    // Sizes are not final until the first layout pass after enabling, so that pass is forced here.
    // While a layout rebuild is already running it is skipped, since it would start a second one
    // inside the first.
    if (!m_HasRebuiltLayout && !CanvasUpdateRegistry::IsRebuildingLayout())
        Canvas::ForceUpdateCanvases();
}

// Refreshes both stored bounds. Anything that moves the content must call this before edges or
// normalized positions are read from the fields again.
void ScrollRect::UpdateBounds()
{
    const Rect view = viewRect()->rect();
    const Vector2 viewCenter = RectCenter(view);
    m_ViewBounds = Bounds::New(Vector3{viewCenter.x, viewCenter.y, 0.0f}, Vector3{view.m_Width, view.m_Height, 0.0f});
    m_ContentBounds = GetBounds();
    if (!Alive(m_Content))
        return;
    // Content smaller than the view counts as view-sized, grown away from its pivot.
    Vector3 contentSize = m_ContentBounds.size();
    Vector3 contentPos = m_ContentBounds.m_Center;
    const Vector3 viewSize = m_ViewBounds.size();
    const Vector2 pivot = m_Content->pivot();
    const Vector3 excess{viewSize.x - contentSize.x, viewSize.y - contentSize.y, viewSize.z - contentSize.z};
    if (excess.x > 0.0f)
    {
        // Content 60 wide in a view 100 wide has an excess of 40. With pivot 0 the centre moves by
        // +20 and the left edge stays put; with pivot 1 it moves by -20 and the right edge stays;
        // with 0.5 the centre does not move.
        contentPos.x -= excess.x * (pivot.x - 0.5f);
        contentSize.x = viewSize.x;
    }
    if (excess.y > 0.0f)
    {
        contentPos.y -= excess.y * (pivot.y - 0.5f);
        contentSize.y = viewSize.y;
    }
    m_ContentBounds.set_size(contentSize);
    m_ContentBounds.m_Center = contentPos;
}

// Returns what must be added to bring the content back to the view's edges after a move by delta.
// With a view from 0 to 100 and content from -20 to 180, a delta of 50 puts the left edge at 30,
// so the offset is -30. Locked axes, and unrestricted movement as a whole, give zero.
Vector2 ScrollRect::CalculateOffset(Vector2 delta)
{
    Vector2 offset{0.0f, 0.0f};
    if (m_MovementType == MovementType_Unrestricted)
        return offset;
    const Vector3 contentMin = m_ContentBounds.min(), contentMax = m_ContentBounds.max();
    const Vector3 viewMin = m_ViewBounds.min(), viewMax = m_ViewBounds.max();
    Vector2 min{contentMin.x, contentMin.y}, max{contentMax.x, contentMax.y};
    if (m_Horizontal)
    {
        min.x += delta.x;
        max.x += delta.x;
        // UpdateBounds makes the content at least as large as the view, so a gap can open on only
        // one side of an axis at a time.
        if (min.x > viewMin.x)
            offset.x = viewMin.x - min.x;
        else if (max.x < viewMax.x)
            offset.x = viewMax.x - max.x;
    }
    if (m_Vertical)
    {
        min.y += delta.y;
        max.y += delta.y;
        if (max.y < viewMax.y)
            offset.y = viewMax.y - max.y;
        else if (min.y > viewMin.y)
            offset.y = viewMin.y - min.y;
    }
    return offset;
}

// Moves the content for drag, wheel and inertia. A locked axis keeps its present value whatever
// the caller passes in.
void ScrollRect::SetContentAnchoredPosition(Vector2 position)
{
    const Vector2 current = m_Content->anchoredPosition();
    if (!m_Horizontal)
        position.x = current.x;
    if (!m_Vertical)
        position.y = current.y;
    if (Vector2_op_Inequality(position, current))
    {
        m_Content->set_anchoredPosition(position);
        // Keeps the stored bounds in step with the move for whatever reads them next.
        UpdateBounds();
    }
}

// The reverse of NormalizedPosition. With content 300 long and a view 100 long starting at 0, a
// value of 0.25 asks for a lower content edge at 0 - 0.25 * 200 = -50, and the content is shifted
// by the difference from its present edge.
void ScrollRect::SetNormalizedPosition(float value, int32_t axis)
{
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    const float hiddenLength = Axis3(m_ContentBounds.size(), axis) - Axis3(m_ViewBounds.size(), axis);
    const float contentBoundsMinPosition = Axis3(m_ViewBounds.min(), axis) - value * hiddenLength;
    Transform* content = ::TalvexSelf(m_Content);
    Vector3 localPosition = content->localPosition();
    const float newLocalPosition = Axis3(localPosition, axis) + contentBoundsMinPosition - Axis3(m_ContentBounds.min(), axis);
    // Shifts of 0.01 or less are ignored, so a scrollbar that echoes the position it was just
    // given does not move the content again.
    if (std::fabs(Axis3(localPosition, axis) - newLocalPosition) > 0.01f)
    {
        (axis == 0 ? localPosition.x : localPosition.y) = newLocalPosition;
        content->set_localPosition(localPosition);
        // Otherwise inertia would carry the content on from the position just set.
        SetAxis2(m_Velocity, axis, 0.0f);
        UpdateBounds();
    }
}

void ScrollRect::UpdateScrollbars(Vector2 offset)
{
    const Vector3 contentSize = m_ContentBounds.size(), viewSize = m_ViewBounds.size();
    if (Alive(m_HorizontalScrollbar))
    {
        // The handle shows the visible share: a view of 100 over content of 400 gives 0.25. Pulled
        // 20 past the edge it becomes 80 / 400 = 0.2, so the handle shrinks. Content without
        // length fills the bar.
        m_HorizontalScrollbar->set_size(contentSize.x > 0.0f ? Mathf::Clamp01((viewSize.x - std::fabs(offset.x)) / contentSize.x) : 1.0f);
        m_HorizontalScrollbar->set_value(horizontalNormalizedPosition());
    }
    if (Alive(m_VerticalScrollbar))
    {
        m_VerticalScrollbar->set_size(contentSize.y > 0.0f ? Mathf::Clamp01((viewSize.y - std::fabs(offset.y)) / contentSize.y) : 1.0f);
        m_VerticalScrollbar->set_value(verticalNormalizedPosition());
    }
}

// Records the state that LateUpdate compares against, so it belongs after the change has been
// reported.
void ScrollRect::UpdatePrevData()
{
    m_PrevPosition = !Alive(m_Content) ? Vector2{0.0f, 0.0f} : m_Content->anchoredPosition();
    m_PrevViewBounds = m_ViewBounds;
    m_PrevContentBounds = m_ContentBounds;
}

void ScrollRect::OnEnable()
{
    Listen(this, m_HorizontalScrollbar, 0, true);
    Listen(this, m_VerticalScrollbar, 1, true);
    // Puts this object in line for the layout rebuild that calls Rebuild and so sets
    // m_HasRebuiltLayout.
    CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(reinterpret_cast<ICanvasElement*>(this));
}
void ScrollRect::OnDisable()
{
    CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(reinterpret_cast<ICanvasElement*>(this));
    Listen(this, m_HorizontalScrollbar, 0, false);
    Listen(this, m_VerticalScrollbar, 1, false);
    // The layout may change while disabled, so the next use after enabling has to wait for a new
    // pass.
    m_HasRebuiltLayout = false;
}

void ScrollRect::StopMovement() { m_Velocity = Vector2{0.0f, 0.0f}; }
// Pressing on moving content stops it, even if no drag follows.
void ScrollRect::OnInitializePotentialDrag(PointerEventData*) { m_Velocity = Vector2{0.0f, 0.0f}; }
Transform* ScrollRect::get_transform() { return transform(); }
bool ScrollRect::IsDestroyed() { return UIBehaviour::IsDestroyed(); }

Scrollbar* ScrollRect::horizontalScrollbar() { return m_HorizontalScrollbar; }
Scrollbar* ScrollRect::verticalScrollbar() { return m_VerticalScrollbar; }
void ScrollRect::set_horizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
void ScrollRect::set_verticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

void ScrollRect::set_horizontalScrollbar(Scrollbar* value)
{
    // The old scrollbar is let go first; otherwise it would go on moving this content. Setting the
    // same scrollbar again removes and re-adds its listener.
    Listen(this, m_HorizontalScrollbar, 0, false);
    m_HorizontalScrollbar = value;
    Listen(this, value, 0, true);
}
void ScrollRect::set_verticalScrollbar(Scrollbar* value)
{
    Listen(this, m_VerticalScrollbar, 1, false);
    m_VerticalScrollbar = value;
    Listen(this, value, 1, true);
}

Vector2 ScrollRect::normalizedPosition()
{
    return Vector2{horizontalNormalizedPosition(), verticalNormalizedPosition()};
}
void ScrollRect::set_normalizedPosition(Vector2 value)
{
    // Each call measures the bounds afresh, so the second axis works from the result of the first.
    SetNormalizedPosition(value.x, 0);
    SetNormalizedPosition(value.y, 1);
}
float ScrollRect::horizontalNormalizedPosition() { return NormalizedPosition(this, 0); }
float ScrollRect::verticalNormalizedPosition() { return NormalizedPosition(this, 1); }
void ScrollRect::SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
void ScrollRect::SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

// Gives the part of an overstretch that stays visible, with the sign of the input. Pulling 100
// past the edge of a view of 100 gives (1 - 1 / 1.55) * 100, about 35.5. The result approaches the
// view size but does not reach it, so pulling gets harder with distance.
float ScrollRect::RubberDelta(float overStretching, float viewSize)
{
    return (1.0f - 1.0f / (std::fabs(overStretching) * 0.55f / viewSize + 1.0f)) * viewSize * Mathf::Sign(overStretching);
}

// Measures the content in the view's local space by converting its four world corners and taking
// the box around them, which also covers rotated or scaled content.
Bounds ScrollRect::GetBounds()
{
    if (!Alive(m_Content))
        return Bounds{};
    constexpr float kMax = std::numeric_limits<float>::max();
    // Starts inside out, so that the first corner replaces both limits.
    Vector3 vMin{kMax, kMax, kMax}, vMax{-kMax, -kMax, -kMax};
    Matrix4x4 toLocal = viewRect()->worldToLocalMatrix();
    m_Content->GetWorldCorners(m_Corners);
    for (int32_t j = 0; j < 4; ++j)
    {
        const Vector3 v = toLocal.MultiplyPoint3x4(TalvexArrayGet(m_Corners, j));
        vMin = Vector3::Min(v, vMin);
        vMax = Vector3::Max(v, vMax);
    }
    // Begins as a point at the lower corner and grows to take in the upper one.
    Bounds bounds = Bounds::New(vMin, Vector3{0.0f, 0.0f, 0.0f});
    bounds.Encapsulate(vMax);
    return bounds;
}

void ScrollRect::Rebuild(CanvasUpdate executing)
{
    // Content and view have their final sizes only after layout, so the other stages are ignored.
    if (executing != CanvasUpdate_PostLayout)
        return;
    UpdateBounds();
    UpdateScrollbars(Vector2{0.0f, 0.0f});
    // Takes the rebuilt state as the starting point, so that LateUpdate does not report the
    // rebuild itself as a scroll.
    UpdatePrevData();
    m_HasRebuiltLayout = true;
}

void ScrollRect::OnScroll(PointerEventData* data)
{
    if (!UIBehaviour::IsActive())
        return;
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    Vector2 delta = ::TalvexSelf(data)->scrollDelta;
    // Turning the wheel up is positive, but the content has to move down to show what lies above.
    delta.y *= -1.0f;
    if (m_Vertical && !m_Horizontal)
    {
        // With one free axis, the larger wheel movement drives it: after the flip, a delta of (3,
        // 1) scrolls vertically by 3. A sideways wheel can therefore scroll a vertical list.
        if (std::fabs(delta.x) > std::fabs(delta.y))
            delta.y = delta.x;
        delta.x = 0.0f;
    }
    if (m_Horizontal && !m_Vertical)
    {
        if (std::fabs(delta.y) > std::fabs(delta.x))
            delta.x = delta.y;
        delta.y = 0.0f;
    }
    const Vector2 anchored = m_Content->anchoredPosition();
    Vector2 position = anchored + (delta * m_ScrollSensitivity);
    // Only clamped movement is corrected at once. Elastic content may pass the edge here and is
    // pulled back by LateUpdate.
    if (m_MovementType == MovementType_Clamped)
        position = position + CalculateOffset(Minus(position, anchored));
    SetContentAnchoredPosition(position);
    UpdateBounds();
}

void ScrollRect::OnBeginDrag(PointerEventData* eventData)
{
    if (::TalvexSelf(eventData)->button != InputButton_Left || !UIBehaviour::IsActive())
        return;
    UpdateBounds();
    // Gives a defined start point should the conversion below fail.
    m_PointerStartLocalCursor = Vector2{0.0f, 0.0f};
    RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), eventData->position, eventData->pressEventCamera(), m_PointerStartLocalCursor);
    // Cursor and content start together define the drag; OnDrag works out every position from this
    // pair.
    m_ContentStartPosition = m_Content->anchoredPosition();
    m_Dragging = true;
}

// The velocity is left alone, so the content glides on from the speed LateUpdate measured. There
// is no test for being active, so the flag is cleared on a disabled object too.
void ScrollRect::OnEndDrag(PointerEventData* eventData)
{
    if (::TalvexSelf(eventData)->button != InputButton_Left)
        return;
    m_Dragging = false;
}

void ScrollRect::OnDrag(PointerEventData* eventData)
{
    if (::TalvexSelf(eventData)->button != InputButton_Left || !UIBehaviour::IsActive())
        return;
    Vector2 localCursor{};
    // If the pointer cannot be placed on the view's plane, the content stays where it is.
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), eventData->position, eventData->pressEventCamera(), localCursor))
        return;
    UpdateBounds();
    const Vector2 pointerDelta = Minus(localCursor, m_PointerStartLocalCursor);
    // Measured from the start of the drag instead of adding up small steps, so no error builds up
    // and the content stays under the cursor.
    Vector2 position = m_ContentStartPosition + pointerDelta;
    // The stored bounds belong to the present position, so the offset is asked for with the move
    // from there, not from the drag's start.
    const Vector2 offset = CalculateOffset(Minus(position, m_Content->anchoredPosition()));
    position = position + offset;
    if (m_MovementType == MovementType_Elastic)
    {
        const Vector3 viewSize = m_ViewBounds.size();
        // The position now sits on the edge, and part of the overstretch is given back. An offset
        // of -30 in a view of 100 gives a RubberDelta of about -14.2, so the content shows about
        // 14.2 of the 30 past the edge.
        if (offset.x != 0.0f)
            position.x -= RubberDelta(offset.x, viewSize.x);
        if (offset.y != 0.0f)
            position.y -= RubberDelta(offset.y, viewSize.y);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::LateUpdate()
{
    if (!Alive(m_Content))
        return;
    EnsureLayoutHasRebuilt();
    UpdateBounds();
    // Unscaled time keeps scrolling alive while the game's time is slowed or paused.
    const float deltaTime = TalvexICall::KyrelEngine_Time::get_unscaledDeltaTime();
    // A delta of zero asks how far the content is past an edge right now.
    Vector2 offset = CalculateOffset(Vector2{0.0f, 0.0f});
    // During a drag OnDrag decides the position, so spring and inertia wait until it ends.
    if (!m_Dragging && (!IsZero(offset) || !IsZero(m_Velocity)))
    {
        const Vector2 anchored = m_Content->anchoredPosition();
        Vector2 position = anchored;
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            float speed = Axis2(m_Velocity, axis);
            if (m_MovementType == MovementType_Elastic && Axis2(offset, axis) != 0.0f)
            {
                const float current = Axis2(anchored, axis);
                // Pulls towards the edge, with m_Elasticity as the smoothing time. The speed is
                // updated in place and stored below so that the next frame continues the same
                // motion.
                SetAxis2(position, axis,
                         Mathf::SmoothDamp(current, current + Axis2(offset, axis), speed, m_Elasticity, std::numeric_limits<float>::infinity(), deltaTime));
                SetAxis2(m_Velocity, axis, speed);
            }
            else if (m_Inertia)
            {
                // The power makes the slowdown independent of the frame rate: two frames of half
                // the time multiply to the same factor as one whole frame.
                speed *= Mathf::Pow(m_DecelerationRate, deltaTime);
                // Repeated multiplying would never reach zero, so speeds below one unit per second
                // count as standing still.
                if (std::fabs(speed) < 1.0f)
                    speed = 0.0f;
                SetAxis2(m_Velocity, axis, speed);
                SetAxis2(position, axis, Axis2(position, axis) + speed * deltaTime);
            }
            else
                SetAxis2(m_Velocity, axis, 0.0f);
        }
        if (!IsZero(m_Velocity))
        {
            if (m_MovementType == MovementType_Clamped)
            {
                // Keeps the step within the edges. The new offset also replaces the one passed to
                // UpdateScrollbars further down.
                offset = CalculateOffset(Minus(position, anchored));
                position = position + offset;
            }
            SetContentAnchoredPosition(position);
        }
    }
    // A frame of no time measures no velocity: the last one stands.
    if (m_Dragging && m_Inertia && deltaTime > 0.0f)
    {
        const Vector2 anchored = m_Content->anchoredPosition();
        const Vector2 newVelocity = Minus(anchored, m_PrevPosition) / deltaTime;
        // Blends the measured speed in by frame time: a frame of 0.02 seconds takes 20 percent of
        // the new value and keeps 80 percent of the old, which evens out jerky pointer movement.
        m_Velocity = Vector2::Lerp(m_Velocity, newVelocity, deltaTime * 10.0f);
    }
    // Compares bounds as well as position, so a resized view or content updates the scrollbars
    // even when nothing was scrolled.
    if (Bounds_op_Inequality(m_ViewBounds, m_PrevViewBounds) || Bounds_op_Inequality(m_ContentBounds, m_PrevContentBounds) ||
        Vector2_op_Inequality(m_Content->anchoredPosition(), m_PrevPosition))
    {
        UpdateScrollbars(offset);
        Events::KyrelEvent1_Invoke<Vector2>(m_OnValueChanged, normalizedPosition());
        // Recorded after the listeners have run, so a move made by a listener is not reported
        // again in the next frame.
        UpdatePrevData();
    }
}

} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

#include "ScrollRect.talvex.h"

TALVEX_PUBLIC_CLASS(ScrollRect, UIBehaviour, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI")
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Scroll Rect");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::SelectionBaseAttribute);
    TALVEX_IMPLEMENTS(EventSystems::IBeginDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IInitializePotentialDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IEndDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IScrollHandler);
    // OnEnable and OnDisable hand this object to the canvas registry under this interface.
    TALVEX_IMPLEMENTS(ICanvasElement);
    TALVEX_FIELDS_WITH_ATTRIBUTE(KyrelEngine::SerializeField, kTalvexFieldPrivate, m_Content, m_Horizontal, m_Vertical,
        m_MovementType, m_Elasticity, m_Inertia, m_DecelerationRate, m_ScrollSensitivity, m_HorizontalScrollbar,
        m_VerticalScrollbar, m_OnValueChanged);
    // Working state that is rebuilt at run time, so it is kept out of saved data, unlike the
    // settings above.
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldNotSerialized, m_PointerStartLocalCursor, m_ContentStartPosition, m_ViewRect,
        m_ContentBounds, m_ViewBounds, m_Velocity, m_Dragging, m_PrevPosition, m_PrevContentBounds, m_PrevViewBounds,
        m_HasRebuiltLayout);
    // Assigned once in the constructor; its elements are still overwritten by GetBounds.
    TALVEX_FIELD(m_Corners, kTalvexFieldPrivate | kTalvexFieldNotSerialized | kTalvexFieldInitOnly);
    TALVEX_CONSTRUCTOR(ScrollRect::ctor);
    TALVEX_METHOD("get_content", ScrollRect_get_content, kTalvexMethodPublic);
    TALVEX_METHOD("set_content", ScrollRect_set_content, kTalvexMethodPublic);
    TALVEX_METHOD("get_horizontal", ScrollRect_get_horizontal, kTalvexMethodPublic);
    TALVEX_METHOD("set_horizontal", ScrollRect_set_horizontal, kTalvexMethodPublic);
    TALVEX_METHOD("get_vertical", ScrollRect_get_vertical, kTalvexMethodPublic);
    TALVEX_METHOD("set_vertical", ScrollRect_set_vertical, kTalvexMethodPublic);
    TALVEX_METHOD("get_movementType", ScrollRect_get_movementType, kTalvexMethodPublic);
    TALVEX_METHOD("set_movementType", ScrollRect_set_movementType, kTalvexMethodPublic);
    TALVEX_METHOD("get_elasticity", ScrollRect_get_elasticity, kTalvexMethodPublic);
    TALVEX_METHOD("set_elasticity", ScrollRect_set_elasticity, kTalvexMethodPublic);
    TALVEX_METHOD("get_inertia", ScrollRect_get_inertia, kTalvexMethodPublic);
    TALVEX_METHOD("set_inertia", ScrollRect_set_inertia, kTalvexMethodPublic);
    TALVEX_METHOD("get_decelerationRate", ScrollRect_get_decelerationRate, kTalvexMethodPublic);
    TALVEX_METHOD("set_decelerationRate", ScrollRect_set_decelerationRate, kTalvexMethodPublic);
    TALVEX_METHOD("get_scrollSensitivity", ScrollRect_get_scrollSensitivity, kTalvexMethodPublic);
    TALVEX_METHOD("set_scrollSensitivity", ScrollRect_set_scrollSensitivity, kTalvexMethodPublic);
    TALVEX_PROPERTIES(kTalvexMethodPublic, horizontalScrollbar, verticalScrollbar);
    TALVEX_METHOD("get_onValueChanged", ScrollRect_get_onValueChanged, kTalvexMethodPublic);
    TALVEX_METHOD("set_onValueChanged", ScrollRect_set_onValueChanged, kTalvexMethodPublic);
    TALVEX_METHOD("get_velocity", ScrollRect_get_velocity, kTalvexMethodPublic);
    TALVEX_METHOD("set_velocity", ScrollRect_set_velocity, kTalvexMethodPublic);
    TALVEX_PROPERTIES(kTalvexMethodPublic, normalizedPosition, horizontalNormalizedPosition, verticalNormalizedPosition);
    TALVEX_METHOD("get_viewRect", ScrollRect::viewRect, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHODS(kTalvexMethodFamily, OnEnable, OnDisable, SetContentAnchoredPosition, LateUpdate);
    TALVEX_VIRTUAL_METHODS(kTalvexMethodPublic, IsActive, Rebuild, StopMovement, OnScroll, OnInitializePotentialDrag, OnBeginDrag,
        OnEndDrag, OnDrag);
    TALVEX_VIRTUAL_METHODS(kTalvexMethodPublic, get_transform, IsDestroyed);
    // The scrollbar listeners are delegates to the first two of these, so the methods are reached
    // from outside although they are private.
    TALVEX_METHODS(kTalvexMethodPrivate, SetHorizontalNormalizedPosition, SetVerticalNormalizedPosition, SetNormalizedPosition);
    TALVEX_STATIC_METHOD("RubberDelta", ScrollRect::RubberDelta, kTalvexMethodPrivate);
    TALVEX_METHODS(kTalvexMethodPrivate, EnsureLayoutHasRebuilt, UpdateBounds, GetBounds, CalculateOffset, UpdateScrollbars,
        UpdatePrevData);
}
