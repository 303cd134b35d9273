// KyrelEngine.GUI's sliders and scrollbars, SliderHandler (what one slider does in one event:
// drag, jump, trough paging with timed repeats, drawing), SliderState and SystemClock.
#include <algorithm>
#include <atomic>
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/GUIStatics.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine
{
// ---- SystemClock ---------------------------------------------------------------------------------
namespace
{
// Null means that no replacement is installed and the corlib clock is read.
std::atomic<SystemClockSource> s_SliderClockSource{nullptr};

// Holding a press repeats first after 250 ms and then at intervals of at least 30 ms. Trough
// paging and the arrow buttons share both delays.
constexpr double kSliderFirstRepeatMs = 250.0;
constexpr double kSliderNextRepeatMs = 30.0;
// The smallest width and height, in pixels, of the area that grabs the thumb, however small the
// thumb is drawn.
constexpr float kSliderMinThumbHit = 12.0f;
} // namespace

TalvexDateTime SystemClock_get_now()
{
    // The source is loaded once into a local, so clearing it from another thread between the test
    // and the call cannot lead to a call through null. The acquire pairs with the release in
    // SystemClock_SetSource and makes what the setter wrote beforehand visible here.
    if (SystemClockSource source = s_SliderClockSource.load(std::memory_order_acquire))
        return source();
    return TalvexDateTime_get_Now();
}

// Null brings the real clock back. Step times already stored are compared with the new source, so
// one that runs behind the old clock delays the next repeat until it catches up.
void SystemClock_SetSource(SystemClockSource source)
{
    s_SliderClockSource.store(source, std::memory_order_release);
}

// These accessors are registered for access by name; the slider code goes to GUI_Statics directly.
// There is one step time for all sliders and arrow buttons, which works because one press is held
// at a time.
TalvexDateTime GUI_get_nextScrollStepTime() { return GUI_Statics()->nextScrollStepTime; }
void GUI_set_nextScrollStepTime(TalvexDateTime value) { GUI_Statics()->nextScrollStepTime = value; }
int32_t GUI_get_scrollTroughSide() { return GUI_Statics()->scrollTroughSide; }
void GUI_set_scrollTroughSide(int32_t value) { GUI_Statics()->scrollTroughSide = value; }

namespace
{
TalvexDateTime SliderLater(double milliseconds)
{
    TalvexDateTime now = SystemClock_get_now();
    return TalvexDateTime_AddMilliseconds(&now, milliseconds);
}

// The near edges belong to the rectangle and the far edges do not: with m_XMin 10 and width 20, x
// = 10 is inside and x = 30 is outside. Adjoining rectangles therefore never both claim a point.
bool SliderRectContains(const Rect& rect, Vector2 point)
{
    return point.x >= rect.m_XMin && point.x < rect.m_XMin + rect.m_Width && point.y >= rect.m_YMin && point.y < rect.m_YMin + rect.m_Height;
}

Vector2 SliderMouse()
{
    return Event_get_mousePosition(Event_get_current());
}

RectOffset* SliderPadding(SliderHandler* self)
{
    return GUIStyle_get_padding(self->slider);
}

// start may be greater than end, so the limits are sorted here and the callers need not care about
// the direction.
float SliderMinValue(SliderHandler* self) { return std::min(self->start, self->end); }
// The value marks the low end of a span of length size, so the span is taken off the top. From 0
// to 100 with size 20 the value stops at 80; a slider running from 100 to 0 has the same limits, 0
// and 80.
float SliderMaxValue(SliderHandler* self) { return std::max(self->start, self->end) - self->size; }
float SliderClamp(SliderHandler* self, float value) { return Mathf_Clamp(value, SliderMinValue(self), SliderMaxValue(self)); }
// Plain sliders pass size 0 and so never page; a press in their trough jumps to the pointer
// instead.
bool SliderSupportsPageMovements(SliderHandler* self) { return self->size != 0 && GUI_get_usePageScrollbars(); }

// Records where the pointer and the value were at the press. Later drags are computed from this
// pair and not from the previous event, so clamping along the way does not build up an offset.
void SliderStartDraggingWithValue(SliderHandler* self, float value)
{
    SliderState* state = SliderHandler_SliderState(self);
    state->dragStartPos = SliderHandler_MousePosition(self);
    state->dragStartValue = value;
    state->isDragging = true;
}

// The thumb's far edge, measured from the slider's own corner so that it can be compared with
// SliderHandler_MousePosition. A pointer beyond it pages forward.
float SliderPageUpMovementBound(SliderHandler* self)
{
    const Rect thumb = SliderHandler_ThumbRect(self);
    return self->horiz ? thumb.m_XMin + thumb.m_Width - self->position.m_XMin : thumb.m_YMin + thumb.m_Height - self->position.m_YMin;
}

// Take a slider at x = 0, 110 wide, without padding, with a 10 pixel thumb, range 0 to 100 and
// size 20. The scale is 1, so the value 30 puts the thumb at 30 with width 20 + 10 = 30. At the
// greatest value, 80, it ends at 110, exactly the trough's end.
Rect SliderHorizontalThumbRect(SliderHandler* self)
{
    const float p = SliderHandler_ValuesPerPixel(self);
    const float c = SliderHandler_ClampedCurrentValue(self);
    RectOffset* padding = SliderPadding(self);
    const float thumbSize = SliderHandler_ThumbSize(self);
    Rect r;
    r.m_YMin = self->position.m_YMin + float(RectOffset_get_top(padding));
    r.m_Height = self->position.m_Height - float(RectOffset_get_vertical(padding));
    if (self->start < self->end)
    {
        r.m_XMin = (c - self->start) * p + self->position.m_XMin + float(RectOffset_get_left(padding));
        r.m_Width = self->size * p + thumbSize;
    }
    else
    {
        // With start above end the scale is negative, and the near edge belongs to the high end of
        // the span. For 100 to 0 with size 20, scale -1 and value 30, the offset is (30 + 20 -
        // 100) * -1 = 50. The width subtracts the negative product and comes to 10 + 20 = 30.
        r.m_XMin = (c + self->size - self->start) * p + self->position.m_XMin + float(RectOffset_get_left(padding));
        r.m_Width = thumbSize - self->size * p;
    }
    return r;
}

// The horizontal calculation carried over to y, with the padding's top as the offset. The start
// value lies at the top, since y grows downwards, and a reversed range again needs the second
// branch to keep the height positive.
Rect SliderVerticalThumbRect(SliderHandler* self)
{
    const float p = SliderHandler_ValuesPerPixel(self);
    const float c = SliderHandler_ClampedCurrentValue(self);
    RectOffset* padding = SliderPadding(self);
    const float thumbSize = SliderHandler_ThumbSize(self);
    Rect r;
    r.m_XMin = self->position.m_XMin + float(RectOffset_get_left(padding));
    r.m_Width = self->position.m_Width - float(RectOffset_get_horizontal(padding));
    if (self->start < self->end)
    {
        r.m_YMin = (c - self->start) * p + self->position.m_YMin + float(RectOffset_get_top(padding));
        r.m_Height = self->size * p + thumbSize;
    }
    else
    {
        r.m_YMin = (c + self->size - self->start) * p + self->position.m_YMin + float(RectOffset_get_top(padding));
        r.m_Height = thumbSize - self->size * p;
    }
    return r;
}
} // namespace

// ---- SliderHandler -------------------------------------------------------------------------------
SliderHandler SliderHandler_New(Rect position, float currentValue, float size, float start, float end, GUIStyle* slider, GUIStyle* thumb,
                                bool horiz, int32_t id)
{
    // The braces fill the fields by position, so this order must follow the order of the fields in
    // the struct. The styled sliders further down rely on the same order.
    return SliderHandler{position, currentValue, size, start, end, slider, thumb, horiz, id};
}

// An exact comparison: a tiny but nonzero range still counts as a slider. It keeps
// SliderHandler_ValuesPerPixel from dividing by zero.
bool SliderHandler_IsEmptySlider(SliderHandler* self)
{
    return self->start == self->end;
}

// The thumb's length along the slider before anything is added for size. A fixed length of 0 in
// the style means unset, and the sum of the style's padding on both sides is used instead.
float SliderHandler_ThumbSize(SliderHandler* self)
{
    if (self->horiz)
    {
        const float fixed = GUIStyle_get_fixedWidth(self->thumb);
        return fixed != 0 ? fixed : float(RectOffset_get_horizontal(GUIStyle_get_padding(self->thumb)));
    }
    const float fixed = GUIStyle_get_fixedHeight(self->thumb);
    return fixed != 0 ? fixed : float(RectOffset_get_vertical(GUIStyle_get_padding(self->thumb)));
}

// The result is pixels per unit of value, so callers multiply by it to place the thumb and divide
// by it to read the pointer. A width of 120 with 10 of padding and a 10 pixel thumb leaves 100
// pixels of travel; over 0 to 50 that gives 2, and over 50 to 0 it gives -2.
float SliderHandler_ValuesPerPixel(SliderHandler* self)
{
    RectOffset* padding = SliderPadding(self);
    const float travel = self->horiz ? self->position.m_Width - float(RectOffset_get_horizontal(padding)) - SliderHandler_ThumbSize(self)
                                     : self->position.m_Height - float(RectOffset_get_vertical(padding)) - SliderHandler_ThumbSize(self);
    // An empty slider, or a trough with no room beside its thumb, has no scale: 0 puts the
    // thumb at the trough's start, and the callers that divide by it leave the value alone.
    if (SliderHandler_IsEmptySlider(self) || !(travel > 0))
        return 0;
    return travel / (self->end - self->start);
}

Rect SliderHandler_ThumbRect(SliderHandler* self)
{
    return self->horiz ? SliderHorizontalThumbRect(self) : SliderVerticalThumbRect(self);
}

// Widens a small thumb equally on both sides so that it stays centred. A thumb at x = 100 with
// width 4 is grabbed from 96 up to 108. Only the press test uses this; drawing and paging use the
// real rectangle.
Rect SliderHandler_ThumbSelectionRect(SliderHandler* self)
{
    Rect r = SliderHandler_ThumbRect(self);
    if (r.m_Width < kSliderMinThumbHit)
    {
        r.m_XMin -= (kSliderMinThumbHit - r.m_Width) / 2;
        r.m_Width = kSliderMinThumbHit;
    }
    if (r.m_Height < kSliderMinThumbHit)
    {
        r.m_YMin -= (kSliderMinThumbHit - r.m_Height) / 2;
        r.m_Height = kSliderMinThumbHit;
    }
    return r;
}

// The incoming value may lie outside the range. The thumb is placed by the clamped value, while
// events that change nothing return the caller's value as it came.
float SliderHandler_ClampedCurrentValue(SliderHandler* self)
{
    return SliderClamp(self, self->currentValue);
}

// Measured from the slider's outer corner, padding included, along its own axis.
float SliderHandler_MousePosition(SliderHandler* self)
{
    const Vector2 mouse = SliderMouse();
    return self->horiz ? mouse.x - self->position.m_XMin : mouse.y - self->position.m_YMin;
}

// A page is nine tenths of the visible span, so a little of the old view stays in sight. With size
// 20 the step is 18: from 30, a press beyond the thumb gives 48 and one before it gives 12. For a
// reversed range the sign flips, because moving forward on screen then lowers the value.
float SliderHandler_PageMovementValue(SliderHandler* self)
{
    float step = 0.9f * self->size;
    if (self->start > self->end)
        step = -step;
    const float value = SliderHandler_MousePosition(self) > SliderPageUpMovementBound(self) ? self->currentValue + step : self->currentValue - step;
    return SliderClamp(self, value);
}

// Finds the value that centres the thumb under the pointer. For size 0, no padding, scale 2, start
// 0 and a 10 pixel thumb, a pointer at 55 gives (55 - 5) / 2 = 25, and that value draws the thumb
// from 50 to 60. The result is not clamped; the caller does that.
float SliderHandler_ValueForCurrentMousePosition(SliderHandler* self)
{
    const float p = SliderHandler_ValuesPerPixel(self);
    if (p == 0)
        return self->currentValue;
    const Rect thumb = SliderHandler_ThumbRect(self);
    const float half = (self->horiz ? thumb.m_Width : thumb.m_Height) * 0.5f;
    return (SliderHandler_MousePosition(self) - half) / p + self->start - self->size * 0.5f;
}

// Yields 1 beyond the thumb's near edge and -1 otherwise, never 0, which leaves 0 free to mean
// that no paging is going on. Both callers have already dealt with a pointer on the thumb.
int32_t SliderHandler_CurrentScrollTroughSide(SliderHandler* self)
{
    const Vector2 mouse = SliderMouse();
    const Rect thumb = SliderHandler_ThumbRect(self);
    return (self->horiz ? mouse.x > thumb.m_XMin : mouse.y > thumb.m_YMin) ? 1 : -1;
}

// The handler is rebuilt for every call, so whatever must last from press to drag lives in this
// object, looked up by the control's identifier. The identifier must stay the same between events
// or the drag loses its start.
SliderState* SliderHandler_SliderState(SliderHandler* self)
{
    static TalvexObject* const type = TypeOf<SliderState>();
    return static_cast<SliderState*>(GUIUtility_GetStateObject(type, self->id));
}

// Processes one event and returns the value to keep. Without a trough or thumb style nothing is
// drawn or handled. The event type is asked for this control's identifier, and types without a
// case leave the value alone.
float SliderHandler_Handle(SliderHandler* self)
{
    if (self->slider == nullptr || self->thumb == nullptr)
        return self->currentValue;
    switch (Event_GetTypeForControl(Event_get_current(), self->id))
    {
    case EventType_MouseDown: return SliderHandler_OnMouseDown(self);
    case EventType_MouseDrag: return SliderHandler_OnMouseDrag(self);
    case EventType_MouseUp: return SliderHandler_OnMouseUp(self);
    case EventType_Repaint: return SliderHandler_OnRepaint(self);
    default: return self->currentValue;
    }
}

float SliderHandler_OnMouseDown(SliderHandler* self)
{
    // A press outside the slider, or on one without a range, is neither used nor captured, so
    // other controls can still receive it.
    if (!SliderRectContains(self->position, SliderMouse()) || SliderHandler_IsEmptySlider(self))
        return self->currentValue;
    GUIStatics* statics = GUI_Statics();
    // Cleared before the cases split, so a side left over from earlier paging cannot make a
    // repaint treat this press as paging.
    statics->scrollTroughSide = 0;
    GUIUtility_set_hotControl(self->id);
    Event_Use(Event_get_current());
    if (SliderRectContains(SliderHandler_ThumbSelectionRect(self), SliderMouse()))
    {
        // Starts from the clamped value because that is where the thumb is drawn. The press itself
        // moves nothing, so the value is returned unchanged and GUI_set_changed is not called.
        SliderStartDraggingWithValue(self, SliderHandler_ClampedCurrentValue(self));
        return self->currentValue;
    }
    GUI_set_changed(true);
    if (SliderSupportsPageMovements(self))
    {
        // With the flag off, moving the pointer while paging is ignored by
        // SliderHandler_OnMouseDrag. The first page turns at once, and further ones wait for the
        // repaints.
        SliderHandler_SliderState(self)->isDragging = false;
        statics->nextScrollStepTime = SliderLater(kSliderFirstRepeatMs);
        statics->scrollTroughSide = SliderHandler_CurrentScrollTroughSide(self);
        return SliderHandler_PageMovementValue(self);
    }
    const float value = SliderHandler_ValueForCurrentMousePosition(self);
    // The drag remembers the unclamped value although the clamped one is returned. If the press
    // near the start works out at -2 with scale 2, the pointer must move 4 pixels before the thumb
    // follows, and by then it is centred under the pointer again.
    SliderStartDraggingWithValue(self, value);
    return SliderClamp(self, value);
}

// Needs both the hot control and the flag: the first says that the press belongs to this slider,
// the second that it was not a paging press.
float SliderHandler_OnMouseDrag(SliderHandler* self)
{
    if (GUIUtility_get_hotControl() != self->id)
        return self->currentValue;
    SliderState* state = SliderHandler_SliderState(self);
    if (!state->isDragging)
        return self->currentValue;
    // The event is used and the change reported even when the slider has no scale, in which case
    // the value stays as it was.
    GUI_set_changed(true);
    Event_Use(Event_get_current());
    const float p = SliderHandler_ValuesPerPixel(self);
    if (p == 0)
        return self->currentValue;
    // From a start value of 25 at position 55 with scale 2, a pointer at 65 gives 25 + 10 / 2 =
    // 30. A reversed range has a negative scale, so the same movement lowers the value.
    return SliderClamp(self, state->dragStartValue + (SliderHandler_MousePosition(self) - state->dragStartPos) / p);
}

// Only the owner of the press releases it. isDragging may stay set, since drags also need the hot
// control and a press that takes it sets the flag anew.
float SliderHandler_OnMouseUp(SliderHandler* self)
{
    if (GUIUtility_get_hotControl() == self->id)
    {
        Event_Use(Event_get_current());
        GUIUtility_set_hotControl(0);
    }
    return self->currentValue;
}

// Draws the slider and also drives the paging repeats, because a button held with a still pointer
// produces no mouse events to do so. This means a repaint can return a changed value.
float SliderHandler_OnRepaint(SliderHandler* self)
{
    GUIContent* none = GUIContent_get_none();
    // The trough is drawn first so that the thumb lies on top of it.
    GUIStyle_Draw(self->slider, self->position, none, self->id, false);
    const Rect thumb = SliderHandler_ThumbRect(self);
    GUIStyle_Draw(self->thumb, thumb, none, self->id, false);
    const Vector2 mouse = SliderMouse();
    if (GUIUtility_get_hotControl() != self->id || !SliderRectContains(self->position, mouse) || SliderHandler_IsEmptySlider(self))
        return self->currentValue;
    GUIStatics* statics = GUI_Statics();
    if (SliderRectContains(thumb, mouse))
    {
        // Paging stops once the thumb has reached the pointer.
        if (statics->scrollTroughSide != 0)
            GUIUtility_set_hotControl(0);
        return self->currentValue;
    }
    // Called before the time test, so a repaint is asked for on every pass while the trough is
    // held, including those too early to turn a page.
    GUI_InternalRepaintEditorWindow();
    TalvexDateTime now = SystemClock_get_now();
    // The side must match the one recorded at the press. Once a page carries the thumb past the
    // pointer the side flips and paging stops, so the thumb does not jump back and forth. A drag
    // leaves 0 recorded, which matches neither side.
    if (TalvexDateTime_Compare(now, statics->nextScrollStepTime) < 0 || SliderHandler_CurrentScrollTroughSide(self) != statics->scrollTroughSide)
        return self->currentValue;
    // The next step is timed from now and not from the missed deadline, so a late repaint causes
    // one page turn and not a burst of them.
    statics->nextScrollStepTime = TalvexDateTime_AddMilliseconds(&now, kSliderNextRepeatMs);
    if (SliderSupportsPageMovements(self))
    {
        SliderHandler_SliderState(self)->isDragging = false;
        GUI_set_changed(true);
        return SliderHandler_PageMovementValue(self);
    }
    return SliderHandler_ClampedCurrentValue(self);
}

// ---- Sliders and scrollbars ------------------------------------------------------------------------
float GUI_Slider(Rect position, float value, float size, float start, float end, GUIStyle* slider, GUIStyle* thumb, bool horiz, int32_t id)
{
    // This entry takes an identifier the caller already has, as GUI_Scroller does; the sliders
    // below obtain their own.
    GUIUtility_CheckOnGUI();
    SliderHandler handler = SliderHandler_New(position, value, size, start, end, slider, thumb, horiz, id);
    return SliderHandler_Handle(&handler);
}

float GUI_HorizontalSlider(Rect position, float value, float leftValue, float rightValue)
{
    GUISkin* skin = GUI_get_skin();
    return GUI_HorizontalSlider(position, value, leftValue, rightValue, GUISkin_get_horizontalSlider(skin), GUISkin_get_horizontalSliderThumb(skin));
}

namespace
{
// A slider whose identifier is asked for with its rectangle. The handler is built first, the
// check for a GUI call made, and then the identifier asked for with the handler's own copy of
// the rectangle: the engine reads the rectangle whole, and reading it straight after its two
// halves were stored stalled every call (no store forwarding across two stores).
float SliderWithNewID(SliderHandler& handler)
{
    GUIUtility_CheckOnGUI();
    handler.id = TalvexICall::KyrelEngine_GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2(GUI_Statics()->sliderHash, FocusType_Native,
                                                                                              &handler.position);
    return SliderHandler_Handle(&handler);
}
} // namespace

float GUI_HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb)
{
    // Size 0 makes this a plain slider without paging, and its thumb has just the style's length.
    // The last 0 holds the identifier's place until SliderWithNewID fills it in.
    SliderHandler handler{position, value, 0, leftValue, rightValue, slider, thumb, true, 0};
    return SliderWithNewID(handler);
}

float GUI_VerticalSlider(Rect position, float value, float topValue, float bottomValue)
{
    GUISkin* skin = GUI_get_skin();
    return GUI_VerticalSlider(position, value, topValue, bottomValue, GUISkin_get_verticalSlider(skin), GUISkin_get_verticalSliderThumb(skin));
}

float GUI_VerticalSlider(Rect position, float value, float topValue, float bottomValue, GUIStyle* slider, GUIStyle* thumb)
{
    // Differs from the horizontal slider only in the direction flag, which makes the handler work
    // along y with topValue at the start.
    SliderHandler handler{position, value, 0, topValue, bottomValue, slider, thumb, false, 0};
    return SliderWithNewID(handler);
}

namespace
{
// Finds the style of a scrollbar's part by name: a style called "bar" with the suffix "thumb"
// leads to "barthumb". A custom scrollbar style therefore needs matching part styles in the skin
// that is passed in.
GUIStyle* SliderPartStyle(GUISkin* skin, GUIStyle* style, const char* suffix)
{
    if (style == nullptr)
        TalvexRaiseNullReference();
    return GUISkin_GetStyle(skin, TalvexString_Concat(GUIStyle_get_name(style), TalvexStringNew(suffix)));
}
} // namespace

float GUI_HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue)
{
    return GUI_HorizontalScrollbar(position, value, size, leftValue, rightValue, GUISkin_get_horizontalScrollbar(GUI_get_skin()));
}

float GUI_HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle* style)
{
    // The parts are looked up in the current skin even when the caller brings a style of its own.
    GUISkin* skin = GUI_get_skin();
    GUIStyle* thumb = SliderPartStyle(skin, style, "thumb");
    GUIStyle* left = SliderPartStyle(skin, style, "leftbutton");
    GUIStyle* right = SliderPartStyle(skin, style, "rightbutton");
    return GUI_Scroller(position, value, size, leftValue, rightValue, style, thumb, left, right, true);
}

float GUI_VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue)
{
    return GUI_VerticalScrollbar(position, value, size, topValue, bottomValue, GUISkin_get_verticalScrollbar(GUI_get_skin()));
}

float GUI_VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle* style)
{
    GUISkin* skin = GUI_get_skin();
    GUIStyle* thumb = SliderPartStyle(skin, style, "thumb");
    GUIStyle* up = SliderPartStyle(skin, style, "upbutton");
    GUIStyle* down = SliderPartStyle(skin, style, "downbutton");
    return GUI_Scroller(position, value, size, topValue, bottomValue, style, thumb, up, down, false);
}

// Tells whether an arrow should step in this event. Held from time 0, it steps at once, then at
// the first call from 250 ms on, then whenever at least 30 ms have passed since the last step.
bool GUI_ScrollerRepeatButton(int32_t scrollerID, Rect rect, GUIStyle* style)
{
    if (!GUI_DoRepeatButton(rect, GUIContent_get_none(), style, FocusType_Passive))
        return false;
    GUIStatics* statics = GUI_Statics();
    // The identifier is the scrollbar's, shared by its two arrows, so sliding from one arrow to
    // the other during a hold continues the timing and does not count as a new press.
    const bool newPress = statics->scrollControlID != scrollerID;
    statics->scrollControlID = scrollerID;
    bool step = false;
    TalvexDateTime now = SystemClock_get_now();
    if (newPress)
    {
        step = true;
        statics->nextScrollStepTime = TalvexDateTime_AddMilliseconds(&now, kSliderFirstRepeatMs);
    }
    else if (TalvexDateTime_Compare(now, statics->nextScrollStepTime) >= 0)
    {
        step = true;
        statics->nextScrollStepTime = TalvexDateTime_AddMilliseconds(&now, kSliderNextRepeatMs);
    }
    // Asks for another repaint while the arrow is held, so that the timing is checked again even
    // if the pointer does not move.
    if (Event_get_type(Event_get_current()) == EventType_Repaint)
        GUI_InternalRepaintEditorWindow();
    return step;
}

float GUI_Scroller(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb,
                   GUIStyle* leftButton, GUIStyle* rightButton, bool horiz)
{
    GUIUtility_CheckOnGUI();
    // One identifier serves the whole scrollbar: the trough slider handles its events under it,
    // and both arrows pass it on as the owner of their repeats.
    const int32_t id = GUIUtility_GetControlID(GUI_Statics()->sliderHash, FocusType_Passive, position);
    if (leftButton == nullptr || rightButton == nullptr)
        TalvexRaiseNullReference();
    Rect trough, first, second;
    if (horiz)
    {
        const float a = GUIStyle_get_fixedWidth(leftButton), b = GUIStyle_get_fixedWidth(rightButton);
        // The arrows take their fixed widths from the two ends and the slider gets the rest. At x
        // = 0 with width 200 and arrows of 15, the trough runs from 15 to 185 and the second arrow
        // starts at 185.
        trough = Rect{position.m_XMin + a, position.m_YMin, position.m_Width - a - b, position.m_Height};
        first = Rect{position.m_XMin, position.m_YMin, a, position.m_Height};
        second = Rect{position.m_XMin + position.m_Width - b, position.m_YMin, b, position.m_Height};
    }
    else
    {
        const float a = GUIStyle_get_fixedHeight(leftButton), b = GUIStyle_get_fixedHeight(rightButton);
        trough = Rect{position.m_XMin, position.m_YMin + a, position.m_Width, position.m_Height - a - b};
        first = Rect{position.m_XMin, position.m_YMin, position.m_Width, a};
        second = Rect{position.m_XMin, position.m_YMin + position.m_Height - b, position.m_Width, b};
    }
    // The slider goes first and its result feeds the arrows, so a step is added to the value the
    // slider has just returned.
    value = GUI_Slider(trough, value, size, leftValue, rightValue, slider, thumb, horiz, id);
    Event* current = Event_get_current();
    // Read after the slider has run: a release the slider took already shows as used, so this is
    // true only for a release that the arrows could still take.
    const bool wasMouseUp = Event_get_type(current) == EventType_MouseUp;
    // On a reversed range the first arrow must raise the value to move towards its own end, so the
    // step changes sign.
    const float step = leftValue > rightValue ? -GUI_Statics()->scrollStepSize : GUI_Statics()->scrollStepSize;
    if (GUI_ScrollerRepeatButton(id, first, leftButton))
        value -= step;
    if (GUI_ScrollerRepeatButton(id, second, rightButton))
        value += step;
    // A release used by an arrow ends the hold. Clearing the owner makes the next press count as
    // new, so it steps at once instead of waiting for the old deadline.
    if (wasMouseUp && Event_get_type(current) == EventType_Used)
        GUI_Statics()->scrollControlID = 0;
    // Runs in every event, so an out-of-range value comes back clamped even without input, unlike
    // that of a plain slider. For 0 to 100 or 100 to 0 with size 20, the limits are 0 and 80.
    return leftValue < rightValue ? Mathf_Clamp(value, leftValue, rightValue - size) : Mathf_Clamp(value, rightValue, leftValue - size);
}

namespace
{
float SliderHandler_HandleMember(SliderHandler* self) { return SliderHandler_Handle(self); }
float GUISlider_HorizontalShort(Rect position, float value, float leftValue, float rightValue)
{
    return GUI_HorizontalSlider(position, value, leftValue, rightValue);
}
float GUISlider_HorizontalStyled(Rect position, float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb)
{
    return GUI_HorizontalSlider(position, value, leftValue, rightValue, slider, thumb);
}
float GUISlider_VerticalShort(Rect position, float value, float topValue, float bottomValue)
{
    return GUI_VerticalSlider(position, value, topValue, bottomValue);
}
float GUISlider_VerticalStyled(Rect position, float value, float topValue, float bottomValue, GUIStyle* slider, GUIStyle* thumb)
{
    return GUI_VerticalSlider(position, value, topValue, bottomValue, slider, thumb);
}
float GUISlider_HScrollShort(Rect position, float value, float size, float leftValue, float rightValue)
{
    return GUI_HorizontalScrollbar(position, value, size, leftValue, rightValue);
}
float GUISlider_HScrollStyled(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle* style)
{
    return GUI_HorizontalScrollbar(position, value, size, leftValue, rightValue, style);
}
float GUISlider_VScrollShort(Rect position, float value, float size, float topValue, float bottomValue)
{
    return GUI_VerticalScrollbar(position, value, size, topValue, bottomValue);
}
float GUISlider_VScrollStyled(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle* style)
{
    return GUI_VerticalScrollbar(position, value, size, topValue, bottomValue, style);
}
} // namespace

TALVEX_CLASS(SystemClock, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "SystemClock", kSealedClass)
{
    TALVEX_STATIC_METHOD("get_now", SystemClock_get_now, kTalvexMethodPublic);
}

// Registered as a value type, so Handle works through a pointer to the caller's handler and the
// fields hold the input of one call. What lasts between events is kept in SliderState and the GUI
// statics.
TALVEX_VALUE_TYPE_CLASS(SliderHandler, KYREL_ENGINE_IMAGE, "KyrelEngine", "SliderHandler", kTalvexTypeAttrSealed)
{
    TALVEX_FIELD(position, kHiddenField);
    TALVEX_FIELD(currentValue, kHiddenField);
    TALVEX_FIELD(size, kHiddenField);
    TALVEX_FIELD(start, kHiddenField);
    TALVEX_FIELD(end, kHiddenField);
    TALVEX_FIELD(slider, kHiddenField);
    TALVEX_FIELD(thumb, kHiddenField);
    TALVEX_FIELD(horiz, kHiddenField);
    TALVEX_FIELD(id, kHiddenField);
    TALVEX_METHOD("Handle", SliderHandler_HandleMember, kTalvexMethodPublic);
}

// Adds these members to the GUI class, which is defined elsewhere. Overloaded names go through the
// GUISlider_ wrappers so that each signature has a function of its own, while those with a single
// form, such as Slider and Scroller, are registered directly.
TALVEX_CLASS_EXTENSION(GUI, Sliders)
{
    TALVEX_STATIC_METHOD("HorizontalSlider", GUISlider_HorizontalShort, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("HorizontalSlider", GUISlider_HorizontalStyled, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("VerticalSlider", GUISlider_VerticalShort, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("VerticalSlider", GUISlider_VerticalStyled, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Slider", GUI_Slider, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("HorizontalScrollbar", GUISlider_HScrollShort, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("HorizontalScrollbar", GUISlider_HScrollStyled, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("VerticalScrollbar", GUISlider_VScrollShort, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("VerticalScrollbar", GUISlider_VScrollStyled, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Scroller", GUI_Scroller, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("ScrollerRepeatButton", GUI_ScrollerRepeatButton, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("get_usePageScrollbars", GUI_get_usePageScrollbars, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("InternalRepaintEditorWindow", GUI_InternalRepaintEditorWindow, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("get_nextScrollStepTime", GUI_get_nextScrollStepTime, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("set_nextScrollStepTime", GUI_set_nextScrollStepTime, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("get_scrollTroughSide", GUI_get_scrollTroughSide, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("set_scrollTroughSide", GUI_set_scrollTroughSide, kTalvexMethodPrivate);
}
} // namespace KyrelEngine
