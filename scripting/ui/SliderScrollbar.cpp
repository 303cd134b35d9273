/*
 * Turns pointer and arrow-key input into the value of two controls, and draws that value by moving
 * the anchors of child rectangles. In both, input ends in Set, which limits the value, stops if
 * nothing changed, then calls UpdateVisuals and, when asked, the change event. UpdateVisuals reads
 * container rectangles cached by UpdateCachedReferences, so the cache must be refreshed after a
 * rectangle is assigned and before drawing. The free functions at the top hold the axis, key and
 * flip logic both controls share, and the macros at the end register the members with the
 * scripting runtime.
 */
#include <cmath>
#include "scripting/engine/ScriptMembers.h"
#include "scripting/ui/Controls.h"

namespace KyrelEngine::UI
{
namespace
{
using namespace EventSystems;

// The result is an axis index: 0 for x, 1 for y. Along, SetAlong and the layout flips use the same
// numbering.
int32_t AxisOf(SliderDirection direction) { return direction == Direction_LeftToRight || direction == Direction_RightToLeft ? 0 : 1; }
// True when the value grows towards smaller coordinates. Local y grows upwards, so top-to-bottom
// is the reversed vertical direction.
bool ReversedOf(SliderDirection direction) { return direction == Direction_RightToLeft || direction == Direction_TopToBottom; }
float Along(Vector2 v, int32_t axis) { return axis == 0 ? v.x : v.y; }
// The conditional yields a reference to one component, so the other keeps what the caller put
// there.
void SetAlong(Vector2& v, int32_t axis, float value) { (axis == 0 ? v.x : v.y) = value; }
Vector2 SizeOfRect(Rect r) { return Vector2{r.m_Width, r.m_Height}; }

// Both controls run this before acting on a press or a drag, so an inactive or non-interactable
// control, or a button other than the left one, leaves the value alone.
bool MayDrag(Selectable* self, PointerEventData* eventData)
{
    return self->UIBehaviour::IsActive() && self->IsInteractable() && TalvexSelf(eventData)->button == InputButton_Left;
}

RectTransform* ParentRect(Transform* transform)
{
    // A root transform has no parent, so that case must return before GetComponent is called
    // through it.
    Transform* parent = transform->parent();
    return parent == nullptr ? nullptr : parent->GetComponent<RectTransform>();
}

// The arrow keys along the control's axis change its value; across it they navigate.
template<typename Control, typename SetFn>
void MoveControl(Control* self, AxisEventData* eventData, float value, float step, SetFn set)
{
    // A control that can't be used hands the move to Selectable, and its value stays as it is.
    if (!self->UIBehaviour::IsActive() || !self->IsInteractable())
    {
        self->Selectable::OnMove(eventData);
        return;
    }
    // A key steps the value only if it lies on the control's axis and no live neighbour is found
    // on that side; otherwise the move goes to Selectable::OnMove. Reversed controls swap the sign
    // so that the value follows the key on screen: with right-to-left, value 0.5 and step 0.1, the
    // left key gives 0.6 and the right key 0.4.
    const int32_t axis = AxisOf(self->m_Direction);
    const bool reversed = ReversedOf(self->m_Direction);
    switch (TalvexSelf(eventData)->moveDir)
    {
    case MoveDirection_Left:
        if (axis == 0 && !Alive(self->Selectable::FindSelectableOnLeft()))
            set(reversed ? value + step : value - step);
        else
            self->Selectable::OnMove(eventData);
        break;
    case MoveDirection_Right:
        if (axis == 0 && !Alive(self->Selectable::FindSelectableOnRight()))
            set(reversed ? value - step : value + step);
        else
            self->Selectable::OnMove(eventData);
        break;
    case MoveDirection_Up:
        if (axis == 1 && !Alive(self->Selectable::FindSelectableOnUp()))
            set(reversed ? value - step : value + step);
        else
            self->Selectable::OnMove(eventData);
        break;
    case MoveDirection_Down:
        if (axis == 1 && !Alive(self->Selectable::FindSelectableOnDown()))
            set(reversed ? value + step : value - step);
        else
            self->Selectable::OnMove(eventData);
        break;
    // Other directions neither step the value nor navigate.
    default: break;
    }
}

// With automatic navigation, the FindSelectable overrides of both controls use this to report no
// neighbour along the control's own axis, which leaves those keys free to change the value. In
// other navigation modes the base search runs.
bool AutomaticAlong(Selectable* self, SliderDirection direction, int32_t axis)
{
    return self->m_Navigation.m_Mode == NavigationMode_Automatic && AxisOf(direction) == axis;
}

// The caller passes both directions because m_Direction already holds the new one by now. Both
// steps can run: going from left-to-right to top-to-bottom swaps the axes and then mirrors along
// y, while left-to-right to right-to-left only mirrors along x.
void FlipForDirection(Component* self, SliderDirection oldDirection, SliderDirection newDirection)
{
    RectTransform* rect = TalvexAs<RectTransform>(self->transform());
    if (AxisOf(oldDirection) != AxisOf(newDirection))
        RectTransformUtility::FlipLayoutAxes(rect, true, true);
    // The mirror uses the new axis, since any swap of axes has been done by this point.
    if (ReversedOf(oldDirection) != ReversedOf(newDirection))
        RectTransformUtility::FlipLayoutOnAxis(rect, AxisOf(newDirection), true, true);
}

void DriveAnchors(DrivenRectTransformTracker* tracker, Object* driver, RectTransform* rect, Vector2 anchorMin, Vector2 anchorMax)
{
    // The rectangle is entered in the tracker before its anchors are written. Callers clear the
    // tracker once at the start of a redraw, so entries from the previous pass don't pile up.
    DrivenRectTransformTracker_Add(tracker, driver, rect, 3840);
    rect->set_anchorMin(anchorMin);
    rect->set_anchorMax(anchorMax);
}

} // namespace

// ---- Slider -----------------------------------------------------------------------------------
void Slider::ctor()
{
    // With value and maximum both 1, a new slider starts at the top of its range. The fields are
    // filled before the base constructor runs.
    m_MaxValue = 1.0f;
    m_Value = 1.0f;
    m_OnValueChanged = static_cast<SliderEvent*>(Events::KyrelEventN_New(TalvexClassOf<SliderEvent>()));
    Selectable::ctor();
}

// Derives the containers and the fill image from the two assigned rectangles. The containers
// matter most: UpdateVisuals and UpdateDrag test them, not the rectangles, to decide whether a
// part is present.
void Slider::UpdateCachedReferences()
{
    if (Alive(m_FillRect))
    {
        m_FillTransform = m_FillRect->transform();
        m_FillImage = m_FillRect->GetComponent<Image>();
        if (m_FillTransform->parent() != nullptr)
            m_FillContainerRect = ParentRect(m_FillTransform);
    }
    else
    {
        // Without a container UpdateVisuals skips the fill, so m_FillRect is not touched while it
        // is missing.
        m_FillContainerRect = nullptr;
        m_FillImage = nullptr;
    }
    if (Alive(m_HandleRect))
    {
        m_HandleTransform = m_HandleRect->transform();
        if (m_HandleTransform->parent() != nullptr)
            m_HandleContainerRect = ParentRect(m_HandleTransform);
    }
    else
        m_HandleContainerRect = nullptr;
}

void Slider::UpdateVisuals()
{
    // Drops the rectangles driven by the last pass; the ones still present are added again below.
    m_Tracker.Clear();
    const int32_t axis = AxisOf(m_Direction);
    const bool reversed = ReversedOf(m_Direction);
    const float normalized = normalizedValue();
    if (Alive(m_FillContainerRect))
    {
        // The anchors start as the full container, and only the side that shows the value is
        // moved. At 0.3 a normal fill spans 0 to 0.3 along the axis, and a reversed one 0.7 to 1.
        // A Filled image shows the value through its fill amount instead, so its anchors stay at
        // the full container.
        Vector2 anchorMin{0.0f, 0.0f}, anchorMax{1.0f, 1.0f};
        if (Alive(m_FillImage) && m_FillImage->m_Type == ImageType_Filled)
            m_FillImage->set_fillAmount(normalized);
        else if (reversed)
            SetAlong(anchorMin, axis, 1.0f - normalized);
        else
            SetAlong(anchorMax, axis, normalized);
        DriveAnchors(&m_Tracker, this, m_FillRect, anchorMin, anchorMax);
    }
    if (Alive(m_HandleContainerRect))
    {
        Vector2 anchorMin{0.0f, 0.0f}, anchorMax{1.0f, 1.0f};
        // Both anchors get the same position along the axis, which pins the handle to a point
        // while it still spans the container across it. At 0.3 that point is 0.3, or 0.7 when
        // reversed.
        const float at = reversed ? 1.0f - normalized : normalized;
        SetAlong(anchorMin, axis, at);
        SetAlong(anchorMax, axis, at);
        DriveAnchors(&m_Tracker, this, m_HandleRect, anchorMin, anchorMax);
    }
}

void Slider::Set(float input, bool sendCallback)
{
    // Limits come before rounding: in a range of 0 to 10 with whole numbers, 12.4 becomes 10 and
    // 3.6 becomes 4.
    float newValue = Mathf::Clamp(input, m_MinValue, m_MaxValue);
    if (m_WholeNumbers)
        newValue = Mathf::Round(newValue);
    // An unchanged value ends here with no redraw and no event. Callers that alter something else
    // the drawing depends on must therefore call UpdateVisuals themselves.
    if (m_Value == newValue)
        return;
    m_Value = newValue;
    UpdateVisuals();
    // Listeners run last, so they see the new value and the moved anchors.
    if (sendCallback)
        Events::KyrelEvent1_Invoke<float>(m_OnValueChanged, newValue);
}

void Slider::UpdateDrag(PointerEventData* eventData, Camera* camera)
{
    // The handle's container is the track when there is one; a slider with only a fill is dragged
    // along the fill's container.
    RectTransform* clickRect = Alive(m_HandleContainerRect) ? m_HandleContainerRect : m_FillContainerRect;
    if (!Alive(clickRect))
        return;
    const int32_t axis = AxisOf(m_Direction);
    const Rect rect = clickRect->rect();
    const float size = Along(SizeOfRect(rect), axis);
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes,
    // before the division below.
    if (!(size > 0.0f))
        return;
    Vector2 local{};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(clickRect, eventData->position, camera, local))
        return;
    // Moves the origin to the rectangle's lower left corner, so that the coordinates run from 0 to
    // the size.
    local = Vector2{local.x - rect.m_XMin, local.y - rect.m_YMin};
    // Taking off m_Offset keeps the grabbed spot of the handle under the pointer. On a track 200
    // wide, x = 50 with no offset gives 0.25, or 0.75 when reversed; in a range of 0 to 10 these
    // become the values 2.5 and 7.5. Points beyond the ends are held at 0 or 1.
    const float fraction = Mathf::Clamp01(Along(Vector2{local.x - m_Offset.x, local.y - m_Offset.y}, axis) / size);
    set_normalizedValue(ReversedOf(m_Direction) ? 1.0f - fraction : fraction);
}

RectTransform* Slider::fillRect() { return m_FillRect; }
RectTransform* Slider::handleRect() { return m_HandleRect; }
SliderDirection Slider::direction() { return m_Direction; }
float Slider::minValue() { return m_MinValue; }
float Slider::maxValue() { return m_MaxValue; }
bool Slider::wholeNumbers() { return m_WholeNumbers; }
SliderEvent* Slider::onValueChanged() { return m_OnValueChanged; }
void Slider::set_onValueChanged(SliderEvent* value) { m_OnValueChanged = value; }
Transform* Slider::get_transform() { return transform(); }
bool Slider::IsDestroyed() { return UIBehaviour::IsDestroyed(); }
// Nothing is deferred to a canvas rebuild: changes are drawn at once through UpdateVisuals.
void Slider::Rebuild(CanvasUpdate) {}

void Slider::OnEnable()
{
    Selectable::OnEnable();
    // The containers must be cached before anything is drawn. Set then brings the stored value
    // within its limits without telling listeners, and the separate UpdateVisuals is needed
    // because Set draws nothing when the value was already valid.
    UpdateCachedReferences();
    Set(m_Value, false);
    UpdateVisuals();
}
void Slider::OnDisable()
{
    // Gives up the driven anchors while the control is disabled; OnEnable takes them again by
    // redrawing.
    m_Tracker.Clear();
    Selectable::OnDisable();
}
void Slider::OnRectTransformDimensionsChange()
{
    if (IsActive())
        UpdateVisuals();
}

Selectable* Slider::FindSelectableOnLeft() { return AutomaticAlong(this, m_Direction, 0) ? nullptr : FindSelectableOnLeftBase(); }
Selectable* Slider::FindSelectableOnRight() { return AutomaticAlong(this, m_Direction, 0) ? nullptr : FindSelectableOnRightBase(); }
Selectable* Slider::FindSelectableOnUp() { return AutomaticAlong(this, m_Direction, 1) ? nullptr : FindSelectableOnUpBase(); }
Selectable* Slider::FindSelectableOnDown() { return AutomaticAlong(this, m_Direction, 1) ? nullptr : FindSelectableOnDownBase(); }

// ---- Scrollbar --------------------------------------------------------------------------------
void Scrollbar::ctor()
{
    // Value 1 with size 0.2 puts a new handle at the far end, covering 0.8 to 1 of the container.
    m_Value = 1.0f;
    m_Size = 0.2f;
    m_OnValueChanged = static_cast<ScrollEvent*>(Events::KyrelEventN_New(TalvexClassOf<ScrollEvent>()));
    Selectable::ctor();
}

void Scrollbar::UpdateCachedReferences()
{
    // A missing handle and a handle without a parent both clear the container, which turns off
    // drawing and dragging.
    if (Alive(m_HandleRect) && m_HandleRect->parent() != nullptr)
        m_ContainerRect = ParentRect(m_HandleRect);
    else
        m_ContainerRect = nullptr;
}

void Scrollbar::UpdateVisuals()
{
    m_Tracker.Clear();
    if (!Alive(m_ContainerRect))
        return;
    const int32_t axis = AxisOf(m_Direction);
    // The handle covers m_Size of the track, so its near edge can travel only the remaining part.
    // At value 0.5 and size 0.2 that edge is at 0.4 and the handle spans 0.4 to 0.6. Using value()
    // makes a stepped handle snap to its steps.
    const float movement = value() * (1.0f - m_Size);
    Vector2 anchorMin{0.0f, 0.0f}, anchorMax{1.0f, 1.0f};
    if (ReversedOf(m_Direction))
    {
        // Mirrors the span: at value 0.25 and size 0.2 the movement is 0.2, so the reversed handle
        // covers 0.6 to 0.8, not 0.2 to 0.4.
        SetAlong(anchorMin, axis, 1.0f - movement - m_Size);
        SetAlong(anchorMax, axis, 1.0f - movement);
    }
    else
    {
        SetAlong(anchorMin, axis, movement);
        SetAlong(anchorMax, axis, movement + m_Size);
    }
    DriveAnchors(&m_Tracker, this, m_HandleRect, anchorMin, anchorMax);
}

// The stored value is compared with the new reported one, so a value stored between two steps
// that is set to its step still reports it.
void Scrollbar::Set(float input, bool sendCallback)
{
    // m_Value keeps the clamped input unrounded, while value() rounds it to a step. With 5 steps
    // and 0.25 stored, setting 0.3 stores 0.3 but still reports 0.25, so there is no redraw or
    // event. With 0.3 stored, setting 0.25 differs from the old raw value and does raise the
    // event.
    const float currentValue = m_Value;
    m_Value = Mathf::Clamp01(input);
    if (currentValue == value())
        return;
    UpdateVisuals();
    if (sendCallback)
        Events::KyrelEvent1_Invoke<float>(m_OnValueChanged, value());
}

void Scrollbar::UpdateDrag(PointerEventData* eventData)
{
    if (eventData->button != InputButton_Left || !Alive(m_ContainerRect))
        return;
    Vector2 local{};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(m_ContainerRect, eventData->position, eventData->pressEventCamera(), local))
        return;
    const Rect container = m_ContainerRect->rect();
    // m_Offset is measured from the handle's centre, so taking it off the pointer gives where that
    // centre should be, counted from the container's lower left corner.
    const Vector2 handleCenter{local.x - m_Offset.x - container.m_XMin, local.y - m_Offset.y - container.m_YMin};
    const Vector2 handleSize = SizeOfRect(m_HandleRect->rect());
    const Vector2 sizeDelta = m_HandleRect->sizeDelta();
    // Size less sizeDelta is the part of the handle spanned by its anchors, and half of it leads
    // from the centre to the lower corner. In a container 100 wide with size 0.2, a handle 20 wide
    // and no sizeDelta, a centre at 50 gives a corner at 40. The free travel is 80, so the value
    // is 0.5.
    const Vector2 handleCorner{handleCenter.x - (handleSize.x - sizeDelta.x) * 0.5f, handleCenter.y - (handleSize.y - sizeDelta.y) * 0.5f};
    const float parentSize = AxisOf(m_Direction) == 0 ? container.m_Width : container.m_Height;
    const float remainingSize = parentSize * (1.0f - m_Size);
    // A handle as long as the track has nowhere to go, and dividing by the zero travel must be
    // avoided.
    if (remainingSize <= 0.0f)
        return;
    switch (m_Direction)
    {
    case Direction_LeftToRight: Set(handleCorner.x / remainingSize, true); break;
    case Direction_RightToLeft: Set(1.0f - handleCorner.x / remainingSize, true); break;
    case Direction_BottomToTop: Set(handleCorner.y / remainingSize, true); break;
    case Direction_TopToBottom: Set(1.0f - handleCorner.y / remainingSize, true); break;
    }
}

// Pages by the handle's size towards the pointer once a frame while it is held off the handle.
TalvexCoroutine Scrollbar::ClickRepeat(PointerEventData* eventData)
{
    // The flag is tested again after each wait, so OnBeginDrag and OnPointerUp stop the paging by
    // clearing it.
    while (isPointerDownAndNotDragging)
    {
        Vector2 localMousePos{};
        // Once the handle has moved under the pointer nothing more is set, but the loop keeps
        // waiting, so paging resumes if the pointer leaves the handle while still held.
        if (!RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->position, eventData->enterEventCamera()) &&
            RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, eventData->position, eventData->pressEventCamera(), localMousePos))
        {
            // The point is in the handle's own space, so its sign tells the side of the handle's
            // origin. From value 0.5 with size 0.2 one pass goes to 0.3 or 0.7, and Set stops it
            // at 0 and 1.
            const float axisCoordinate = AxisOf(m_Direction) == 0 ? localMousePos.x : localMousePos.y;
            if (axisCoordinate < 0.0f)
                Set(value() - m_Size, true);
            else
                Set(value() + m_Size, true);
        }
        co_yield TalvexNew<WaitForEndOfFrame>(TalvexClassOf<WaitForEndOfFrame>());
    }
    m_PointerDownRepeat = nullptr;
}

RectTransform* Scrollbar::handleRect() { return m_HandleRect; }
SliderDirection Scrollbar::direction() { return m_Direction; }
float Scrollbar::size() { return m_Size; }
int32_t Scrollbar::numberOfSteps() { return m_NumberOfSteps; }
ScrollEvent* Scrollbar::onValueChanged() { return m_OnValueChanged; }
void Scrollbar::set_onValueChanged(ScrollEvent* value) { m_OnValueChanged = value; }
Transform* Scrollbar::get_transform() { return transform(); }
bool Scrollbar::IsDestroyed() { return UIBehaviour::IsDestroyed(); }
void Scrollbar::Rebuild(CanvasUpdate) {}

void Scrollbar::OnEnable()
{
    Selectable::OnEnable();
    UpdateCachedReferences();
    // Silently clamps the stored value to 0 to 1; a redraw must follow since Set may return early.
    Set(m_Value, false);
    UpdateVisuals();
}
void Scrollbar::OnDisable()
{
    m_Tracker.Clear();
    Selectable::OnDisable();
}
void Scrollbar::OnRectTransformDimensionsChange()
{
    if (IsActive())
        UpdateVisuals();
}

Selectable* Scrollbar::FindSelectableOnLeft()
{
    return AutomaticAlong(this, m_Direction, 0) ? nullptr : FindSelectableOnLeftBase();
}
Selectable* Scrollbar::FindSelectableOnRight()
{
    return AutomaticAlong(this, m_Direction, 0) ? nullptr : FindSelectableOnRightBase();
}
Selectable* Scrollbar::FindSelectableOnUp() { return AutomaticAlong(this, m_Direction, 1) ? nullptr : FindSelectableOnUpBase(); }
Selectable* Scrollbar::FindSelectableOnDown()
{
    return AutomaticAlong(this, m_Direction, 1) ? nullptr : FindSelectableOnDownBase();
}

// ---- Event handlers -------------------------------------------------------------------------
void Slider::OnPointerDown(PointerEventData* eventData)
{
    if (!MayDrag(this, eventData))
        return;
    Selectable::OnPointerDown(eventData);
    // An offset left from an earlier press would shift the value, so it is cleared first. A press
    // on the handle only records where it was grabbed and leaves the value alone; a press
    // elsewhere makes the value jump to the pointer.
    m_Offset = Vector2{0.0f, 0.0f};
    if (Alive(m_HandleContainerRect) &&
        RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->position, eventData->enterEventCamera()))
    {
        Vector2 localMousePos{};
        if (RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, eventData->position, eventData->pressEventCamera(), localMousePos))
            m_Offset = localMousePos;
    }
    else
        UpdateDrag(eventData, eventData->pressEventCamera());
}
void Slider::OnDrag(PointerEventData* eventData)
{
    if (!MayDrag(this, eventData))
        return;
    UpdateDrag(eventData, eventData->pressEventCamera());
}
// With the threshold off, a drag need not first cover a minimum distance, so small movements
// change the value too.
void Slider::OnInitializePotentialDrag(PointerEventData* eventData) { ::TalvexSelf(eventData)->useDragThreshold = false; }
void Slider::OnMove(AxisEventData* eventData)
{
    // Steps start from the reported value, and Set limits the result: a step past either end
    // changes nothing and raises no event.
    MoveControl(this, eventData, value(), stepSize(), [this](float v) { Set(v, true); });
}
void Scrollbar::OnMove(AxisEventData* eventData)
{
    MoveControl(this, eventData, value(), stepSize(), [this](float v) { Set(v, true); });
}
void Scrollbar::OnPointerDown(PointerEventData* eventData)
{
    if (!MayDrag(this, eventData))
        return;
    Selectable::OnPointerDown(eventData);
    // Must be set before the coroutine starts, because ClickRepeat tests it first and would end at
    // once.
    isPointerDownAndNotDragging = true;
    m_PointerDownRepeat = ClickRepeat(eventData).GetEnumerator();
    StartCoroutine(m_PointerDownRepeat);
}
void Scrollbar::OnBeginDrag(PointerEventData* eventData)
{
    // Cleared ahead of the checks, so paging stops even when the drag itself is refused.
    isPointerDownAndNotDragging = false;
    if (!MayDrag(this, eventData) || !Alive(m_ContainerRect))
        return;
    // Stays zero when the drag begins off the handle, which centres the handle on the pointer.
    m_Offset = Vector2{0.0f, 0.0f};
    Vector2 localMousePos{};
    if (RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, eventData->position, eventData->enterEventCamera()) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(m_HandleRect, eventData->position, eventData->pressEventCamera(), localMousePos))
    {
        const Rect handle = m_HandleRect->rect();
        // Measured from the centre, wherever the handle's origin lies: with a left edge at 0 and
        // width 20, a pointer at 14 gives an offset of 4. UpdateDrag relies on this reference
        // point.
        m_Offset = Vector2{localMousePos.x - (handle.m_XMin + handle.m_Width * 0.5f), localMousePos.y - (handle.m_YMin + handle.m_Height * 0.5f)};
    }
}
void Scrollbar::OnDrag(PointerEventData* eventData)
{
    if (!MayDrag(this, eventData) || !Alive(m_ContainerRect))
        return;
    UpdateDrag(eventData);
}
void Scrollbar::OnPointerUp(PointerEventData* eventData)
{
    Selectable::OnPointerUp(eventData);
    // Done for any button and state, so a press can't leave the paging loop running after release.
    isPointerDownAndNotDragging = false;
}
void Scrollbar::OnInitializePotentialDrag(PointerEventData* eventData) { ::TalvexSelf(eventData)->useDragThreshold = false; }

// ---- Slider -----------------------------------------------------------------------------------
float Slider::value() { return m_WholeNumbers ? Mathf::Round(m_Value) : m_Value; }
void Slider::set_value(float value) { Set(value, true); }
float Slider::normalizedValue()
{
    // An empty range has no position to compute, so it counts as 0 and the fill or handle sits at
    // the start.
    if (Mathf::Approximately(m_MinValue, m_MaxValue))
        return 0.0f;
    return Mathf::InverseLerp(m_MinValue, m_MaxValue, value());
}
// Goes through set_value, so limits, whole-number rounding and the event all apply.
void Slider::set_normalizedValue(float value) { set_value(Mathf::Lerp(m_MinValue, m_MaxValue, value)); }
// One unit for whole numbers, otherwise a tenth of the range: 5 for a range of 0 to 50.
float Slider::stepSize() { return m_WholeNumbers ? 1.0f : (m_MaxValue - m_MinValue) * 0.1f; }
void Slider::set_minValue(float value)
{
    if (SetPropertyUtility::SetStruct(m_MinValue, value))
    {
        // Set pulls the value inside the new limit and raises the event if it moved. The extra
        // redraw covers a value that stays: 5 in 0 to 10 sits at 0.5, but with the minimum raised
        // to 2 it sits at 0.375.
        Set(m_Value, true);
        UpdateVisuals();
    }
}
void Slider::set_maxValue(float value)
{
    if (SetPropertyUtility::SetStruct(m_MaxValue, value))
    {
        // Lowering the maximum from 10 to 5 turns a value of 8 into 5, with an event.
        Set(m_Value, true);
        UpdateVisuals();
    }
}
void Slider::set_wholeNumbers(bool value)
{
    if (SetPropertyUtility::SetStruct(m_WholeNumbers, value))
    {
        // Turning whole numbers on stores the rounded value, so 2.6 becomes 3 and turning them off
        // again doesn't bring the fraction back.
        Set(m_Value, true);
        UpdateVisuals();
    }
}
void Slider::set_fillRect(RectTransform* value)
{
    if (SetPropertyUtility::SetClass(m_FillRect, value))
    {
        // The new rectangle may sit in another container, so the cache is renewed before the
        // redraw uses it.
        UpdateCachedReferences();
        UpdateVisuals();
    }
}
void Slider::set_handleRect(RectTransform* value)
{
    if (SetPropertyUtility::SetClass(m_HandleRect, value))
    {
        UpdateCachedReferences();
        UpdateVisuals();
    }
}
void Slider::set_direction(SliderDirection value)
{
    // Only the drawing depends on the direction, so the value stays and no event is raised.
    if (SetPropertyUtility::SetStruct(m_Direction, value))
        UpdateVisuals();
}
void Slider::SetDirection(SliderDirection direction, bool includeRectLayouts)
{
    // Read before set_direction overwrites it, since the flip compares old with new.
    const SliderDirection old = m_Direction;
    set_direction(direction);
    if (includeRectLayouts)
        FlipForDirection(this, old, direction);
}

// ---- Scrollbar --------------------------------------------------------------------------------
float Scrollbar::value()
{
    const int32_t steps = m_NumberOfSteps;
    // Both ends count as steps, hence the division by steps - 1: three steps report 0, 0.5 and 1,
    // and a stored 0.6 reads as 0.5. Counts of 1 or less mean a continuous value and never reach
    // the division.
    if (steps > 1)
        return Mathf::Round(m_Value * float(steps - 1)) / float(steps - 1);
    return m_Value;
}
void Scrollbar::set_value(float value) { Set(value, true); }
void Scrollbar::set_size(float value)
{
    // Clamped before the comparison, so asking for 1.5 when the size is already 1 changes nothing.
    // The value is not affected and no event is raised.
    if (SetPropertyUtility::SetStruct(m_Size, Mathf::Clamp01(value)))
        UpdateVisuals();
}
void Scrollbar::set_numberOfSteps(int32_t value)
{
    if (SetPropertyUtility::SetStruct(m_NumberOfSteps, value))
    {
        // Passing the stored value back makes Set compare it with its rounded form: a stored 0.3
        // under 5 steps now reports 0.25, so the event is raised while 0.3 stays stored.
        Set(m_Value, true);
        UpdateVisuals();
    }
}
void Scrollbar::set_handleRect(RectTransform* value)
{
    if (SetPropertyUtility::SetClass(m_HandleRect, value))
    {
        UpdateCachedReferences();
        UpdateVisuals();
    }
}
void Scrollbar::set_direction(SliderDirection value)
{
    if (SetPropertyUtility::SetStruct(m_Direction, value))
        UpdateVisuals();
}
// Matches the spacing used by value(), so one key press moves one step: 0.25 for 5 steps.
float Scrollbar::stepSize() { return m_NumberOfSteps > 1 ? 1.0f / float(m_NumberOfSteps - 1) : 0.1f; }
void Scrollbar::SetDirection(SliderDirection direction, bool includeRectLayouts)
{
    const SliderDirection old = m_Direction;
    set_direction(direction);
    if (includeRectLayouts)
        FlipForDirection(this, old, direction);
}

} // namespace KyrelEngine::UI

using namespace KyrelEngine;
using namespace KyrelEngine::UI;

TALVEX_REGISTERS(SliderDirection, SliderEvent);
#include "SliderScrollbar.talvex.h"

// Registers the members that both controls define under the same names, so renaming one in either
// class means changing this list. The last entry carries its own semicolon, so uses of the macro
// need none.
#define KYREL_VALUE_CONTROL_OVERRIDES(Control) \
    TALVEX_VIRTUAL_METHOD("OnEnable", Control::OnEnable, kTalvexMethodFamily); \
    TALVEX_VIRTUAL_METHOD("OnDisable", Control::OnDisable, kTalvexMethodFamily); \
    TALVEX_VIRTUAL_METHOD("OnRectTransformDimensionsChange", Control::OnRectTransformDimensionsChange, kTalvexMethodFamily); \
    TALVEX_VIRTUAL_METHOD("FindSelectableOnLeft", Control::FindSelectableOnLeft, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("FindSelectableOnRight", Control::FindSelectableOnRight, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("FindSelectableOnUp", Control::FindSelectableOnUp, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("FindSelectableOnDown", Control::FindSelectableOnDown, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("OnMove", Control::OnMove, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("OnPointerDown", Control::OnPointerDown, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("Rebuild", Control::Rebuild, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("get_transform", Control::get_transform, kTalvexMethodPublic); \
    TALVEX_VIRTUAL_METHOD("IsDestroyed", Control::IsDestroyed, kTalvexMethodPublic); \
    TALVEX_METHOD("SetDirection", Control::SetDirection, kTalvexMethodPublic); \
    TALVEX_METHOD("Set", Control::Set, kTalvexMethodPrivate); \
    TALVEX_METHOD("UpdateCachedReferences", Control::UpdateCachedReferences, kTalvexMethodPrivate); \
    TALVEX_METHOD("UpdateVisuals", Control::UpdateVisuals, kTalvexMethodPrivate);

TALVEX_PUBLIC_CLASS(Slider, Selectable, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI")
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Slider");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_IMPLEMENTS(EventSystems::IDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IInitializePotentialDragHandler);
    TALVEX_IMPLEMENTS(ICanvasElement);
    // These are the saved settings. The caches in the next list are left out because OnEnable
    // rebuilds them from these rectangles.
    TALVEX_FIELDS_WITH_ATTRIBUTE(KyrelEngine::SerializeField, kTalvexFieldPrivate, m_FillRect, m_HandleRect, m_Direction,
        m_MinValue, m_MaxValue, m_WholeNumbers, m_Value, m_OnValueChanged);
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldNotSerialized, m_FillImage, m_FillTransform, m_FillContainerRect,
        m_HandleTransform, m_HandleContainerRect, m_Offset, m_Tracker);
    TALVEX_CONSTRUCTOR(Slider::ctor);
    TALVEX_PROPERTIES(kTalvexMethodPublic, fillRect, handleRect, direction, minValue, maxValue, wholeNumbers, value,
        normalizedValue, onValueChanged);
    // Registered by hand because the script name differs from the C++ name.
    TALVEX_METHOD("get_stepSize", Slider::stepSize, kTalvexMethodPrivate);
    KYREL_VALUE_CONTROL_OVERRIDES(Slider)
    TALVEX_VIRTUAL_METHODS(kTalvexMethodPublic, OnDrag, OnInitializePotentialDrag);
    TALVEX_METHOD("UpdateDrag", Slider::UpdateDrag, kTalvexMethodPrivate);
}

#include "SliderScrollbar.talvex.h"

TALVEX_PUBLIC_CLASS(Scrollbar, Selectable, KYREL_ENGINE_UI_IMAGE, "KyrelEngine.UI")
{
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::AddComponentMenu, "UI/Scrollbar");
    TALVEX_CLASS_ATTRIBUTE(KyrelEngine::RequireComponent, TalvexTypeOf<KyrelEngine::RectTransform>());
    TALVEX_IMPLEMENTS(EventSystems::IBeginDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IDragHandler);
    TALVEX_IMPLEMENTS(EventSystems::IInitializePotentialDragHandler);
    TALVEX_IMPLEMENTS(ICanvasElement);
    // The saved m_Value is the unrounded one, so the step count can change later without losing
    // precision.
    TALVEX_FIELDS_WITH_ATTRIBUTE(KyrelEngine::SerializeField, kTalvexFieldPrivate, m_HandleRect, m_Direction, m_Value, m_Size,
        m_NumberOfSteps, m_OnValueChanged);
    // State of a press or drag in progress is not saved, nor is the container, which OnEnable
    // finds again.
    TALVEX_FIELDS(kTalvexFieldPrivate | kTalvexFieldNotSerialized, m_ContainerRect, m_Offset, m_Tracker, m_PointerDownRepeat,
        isPointerDownAndNotDragging);
    TALVEX_CONSTRUCTOR(Scrollbar::ctor);
    TALVEX_PROPERTIES(kTalvexMethodPublic, handleRect, direction, value, size, numberOfSteps, onValueChanged);
    TALVEX_METHOD("get_stepSize", Scrollbar::stepSize, kTalvexMethodPrivate);
    KYREL_VALUE_CONTROL_OVERRIDES(Scrollbar)
    TALVEX_VIRTUAL_METHODS(kTalvexMethodPublic, OnPointerUp, OnBeginDrag, OnDrag, OnInitializePotentialDrag);
    TALVEX_METHODS(kTalvexMethodPrivate, UpdateDrag, ClickRepeat);
}
#undef KYREL_VALUE_CONTROL_OVERRIDES
