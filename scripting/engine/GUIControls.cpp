// KyrelEngine.GUI's labels, textures, boxes, buttons, repeat buttons, toggles and the toolbar's
// button grid. Labels, buttons and toggles are native behind one internal call each; the rest is
// decided here from the control's identifier, the hot control and the current event.
#include "scripting/engine/GUIControls.h"
#include <algorithm>
#include <cmath>
#include <string>
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/Texture.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine
{
// The leading space is part of the lookup: a style named "button" is searched for as "button
// first", "button middle" and "button last".
const char* const kGUIToolbarFirstSuffix = " first";
const char* const kGUIToolbarMidSuffix = " middle";
const char* const kGUIToolbarLastSuffix = " last";

namespace
{
// Gives the native record behind a style and raises a null reference for a null style. Some
// callers drop the result and call it for that check alone, just before they draw.
void* ControlsStylePointer(GUIStyle* style)
{
    if (style == nullptr)
        TalvexRaiseNullReference();
    return style->m_Ptr;
}

// Half-open on the far edges, as Rect's own test.
bool ControlsRectContains(const Rect& rect, Vector2 point)
{
    return point.x >= rect.m_XMin && point.x < rect.m_XMin + rect.m_Width && point.y >= rect.m_YMin && point.y < rect.m_YMin + rect.m_Height;
}

// The event type as the control with this identifier sees it. Controls that can hold the hot
// control switch on this, while GUI_DrawTexture and GUI_Box read the event's own type because they
// only draw.
int32_t ControlsEventTypeFor(int32_t id)
{
    return Event_GetTypeForControl(Event_get_current(), id);
}

Vector2 ControlsMouse()
{
    return Event_get_mousePosition(Event_get_current());
}

// The result may be null when the skin has no style of that name; GUI_FindStyles relies on this to
// choose its fallbacks.
GUIStyle* ControlsFindStyle(GUISkin* skin, TalvexString* base, const char* suffix)
{
    return GUISkin_FindStyle(skin, TalvexString_Concat(base, TalvexStringNew(suffix)));
}
} // namespace

// ---- Labels, textures, boxes ----------------------------------------------------------------------
void GUI_Label(Rect position, TalvexString* text)
{
    GUI_Label(position, GUIContent_Temp(text), GUISkin_get_label(GUI_get_skin()));
}

void GUI_Label(Rect position, GUIContent* content, GUIStyle* style)
{
    // Fetched before the internal call so that a null style raises here and never reaches native
    // code.
    void* record = ControlsStylePointer(style);
    TalvexICall::KyrelEngine_GUI::INTERNAL_CALL_DoLabel(&position, content, record);
}

void GUI_DrawTexture(Rect position, Texture* image)
{
    // An aspect of 0 means "take it from the texture"; stretching then ignores it, since the image
    // fills the rectangle whatever its shape.
    GUI_DrawTexture(position, image, ScaleMode_StretchToFill, true, 0);
}

void GUI_DrawTexture(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend, float imageAspect)
{
    // This test comes first, so the null texture warning below is also logged on repaints only and
    // not once for every event of a frame.
    if (Event_get_type(Event_get_current()) != EventType_Repaint)
        return;
    if (Object_op_Equality(image, nullptr))
    {
        // A missing texture costs a warning rather than an exception, so the rest of the caller's
        // GUI code still runs.
        Debug_LogWarning(TalvexStringNew("GUI.DrawTexture: the texture is null, nothing is drawn"));
        return;
    }
    // A 200 by 100 texture gives an aspect of 2. The casts to float matter: integer division would
    // turn 100 by 200 into 0.
    if (imageAspect == 0)
        imageAspect = float(Texture_get_width(image)) / float(Texture_get_height(image));
    InternalDrawTextureArguments arguments{};
    arguments.texture = image;
    arguments.color = Color32_op_Implicit(GUI_get_color());
    arguments.mat = alphaBlend ? GUI_get_blendMaterial() : GUI_get_blitMaterial();
    arguments.sourceRect = Rect{0, 0, 1, 1};
    const float rectAspect = position.m_Width / position.m_Height;
    // m and o are reciprocals, and each branch below uses the one that does not exceed 1 as the
    // share of a side to keep. For an image of aspect 2 in a square rectangle, m is 2 and o is
    // 0.5, so o is used.
    const float m = imageAspect / rectAspect;
    const float o = rectAspect / imageAspect;
    switch (scaleMode)
    {
    case ScaleMode_StretchToFill:
        arguments.screenRect = position;
        break;
    case ScaleMode_ScaleToFit:
        // Shrinks one side of the screen rectangle and centres it. In a 100 by 100 rectangle an
        // image of aspect 0.5 has m = 0.5, so it is 50 wide and starts 25 in from the left. An
        // image of aspect 2 has o = 0.5, so it is 50 high and starts 25 down.
        if (imageAspect < rectAspect)
            arguments.screenRect = Rect{position.m_XMin + position.m_Width * (1.0f - m) * 0.5f, position.m_YMin, m * position.m_Width, position.m_Height};
        else
            arguments.screenRect = Rect{position.m_XMin, position.m_YMin + position.m_Height * (1.0f - o) * 0.5f, position.m_Width, o * position.m_Height};
        break;
    case ScaleMode_ScaleAndCrop:
        // The screen rectangle stays whole and the part of the texture that is sampled shrinks
        // instead, in 0 to 1 texture coordinates. An aspect of 0.5 in a square rectangle samples
        // the full width and the middle half of the height, from 0.25 to 0.75; an aspect of 2 does
        // the same across the width.
        arguments.screenRect = position;
        if (imageAspect < rectAspect)
            arguments.sourceRect = Rect{0, (1.0f - m) * 0.5f, 1, m};
        else
            arguments.sourceRect = Rect{0.5f - o * 0.5f, 0, o, 1};
        break;
    default:
        // An unknown mode leaves screenRect empty, so it returns without drawing.
        return;
    }
    Graphics_DrawTexture(&arguments);
}

void GUI_Box(Rect position, TalvexString* text)
{
    GUI_Box(position, GUIContent_Temp(text), GUISkin_get_box(GUI_get_skin()));
}

void GUI_Box(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility_CheckOnGUI();
    // Passive and without a rectangle: boxes keep the identifier sequence but never take focus.
    const int32_t id = GUIUtility_GetControlID(GUI_Statics()->boxHash, FocusType_Passive);
    if (Event_get_type(Event_get_current()) == EventType_Repaint)
    {
        // Called for its null check only. A null style therefore raises on repaint and passes
        // unnoticed during other events.
        ControlsStylePointer(style);
        GUIStyle_Draw(style, position, content, id, false);
    }
}

// ---- Buttons and toggles --------------------------------------------------------------------------
bool GUI_Button(Rect position, TalvexString* text)
{
    return GUI_Button(position, GUIContent_Temp(text), GUISkin_get_button(GUI_get_skin()));
}

bool GUI_Button(Rect position, Texture* image)
{
    return GUI_Button(position, GUIContent_Temp(image), GUISkin_get_button(GUI_get_skin()));
}

bool GUI_Button(Rect position, GUIContent* content, GUIStyle* style)
{
    void* record = ControlsStylePointer(style);
    return TalvexICall::KyrelEngine_GUI::INTERNAL_CALL_DoButton(&position, content, record);
}

bool GUI_RepeatButton(Rect position, TalvexString* text)
{
    return GUI_DoRepeatButton(position, GUIContent_Temp(text), GUISkin_get_button(GUI_get_skin()), FocusType_Native);
}

bool GUI_RepeatButton(Rect position, GUIContent* content, GUIStyle* style)
{
    return GUI_DoRepeatButton(position, content, style, FocusType_Native);
}

// A press inside the rectangle takes the hot control and returns false. While it is held, each
// repaint with the mouse inside returns true, and so does the release if it happens inside. One
// press can therefore report true many times, and the caller must expect its action to repeat.
bool GUI_DoRepeatButton(Rect position, GUIContent* content, GUIStyle* style, FocusType focusType)
{
    GUIUtility_CheckOnGUI();
    const int32_t id = GUIUtility_GetControlID(GUI_Statics()->repeatButtonHash, focusType, position);
    Event* current = Event_get_current();
    switch (ControlsEventTypeFor(id))
    {
    case EventType_MouseDown:
        if (ControlsRectContains(position, ControlsMouse()))
        {
            // Holding the hot control is the only memory of the press between events; the release
            // and repaint cases compare against it. Using the event keeps controls handled later
            // from reacting to the same press.
            GUIUtility_set_hotControl(id);
            Event_Use(current);
        }
        return false;
    case EventType_MouseUp:
        // A release belongs to the control that took the press. Any other leaves the event unused
        // so that its owner can still see it.
        if (GUIUtility_get_hotControl() != id)
            return false;
        // Let go before the position is tested, because a release outside the rectangle must also
        // end the press; otherwise the button would stay hot.
        GUIUtility_set_hotControl(0);
        Event_Use(current);
        return ControlsRectContains(position, ControlsMouse());
    case EventType_Repaint:
        ControlsStylePointer(style);
        GUIStyle_Draw(style, position, content, id, false);
        return id == GUIUtility_get_hotControl() && ControlsRectContains(position, ControlsMouse());
    default:
        return false;
    }
}

bool GUI_Toggle(Rect position, bool value, TalvexString* text)
{
    return GUI_Toggle(position, value, GUIContent_Temp(text), GUISkin_get_toggle(GUI_get_skin()));
}

bool GUI_Toggle(Rect position, bool value, GUIContent* content, GUIStyle* style)
{
    // The identifier is taken here and passed down, whereas the label and button calls pass none.
    // The toggle keeps no state: the caller passes the current value and has to store the returned
    // one.
    const int32_t id = GUIUtility_GetControlID(GUI_Statics()->toggleHash, FocusType_Native, position);
    void* record = ControlsStylePointer(style);
    return TalvexICall::KyrelEngine_GUI::INTERNAL_CALL_DoToggle(&position, id, value, content, record);
}

// ---- Toolbar and button grid ----------------------------------------------------------------------
int32_t GUI_Toolbar(Rect position, int32_t selected, TalvexArrayOf<TalvexString*>* texts)
{
    if (texts == nullptr)
        TalvexRaiseNullReference();
    const intptr_t count = TalvexArrayLength(texts);
    TalvexArrayOf<GUIContent*>* contents = TalvexArrayNewOf<GUIContent*>(count);
    // Builds one content per text on each call, whatever the event is. Callers that want to avoid
    // the allocations can keep their own contents and use the other overload.
    for (intptr_t i = 0; i < count; ++i)
        TalvexArraySet(contents, i, GUIContent_New(TalvexArrayGet(texts, i)));
    return GUI_Toolbar(position, selected, contents, GUISkin_get_button(GUI_get_skin()));
}

int32_t GUI_Toolbar(Rect position, int32_t selected, TalvexArrayOf<GUIContent*>* contents, GUIStyle* style)
{
    GUIStyle* first = nullptr;
    GUIStyle* mid = nullptr;
    GUIStyle* last = nullptr;
    // Must run before the grid call: style is passed by reference and a null one comes back as the
    // skin's button style, whose margins and fixed sizes the grid reads.
    GUI_FindStyles(style, first, mid, last, kGUIToolbarFirstSuffix, kGUIToolbarMidSuffix, kGUIToolbarLastSuffix);
    if (contents == nullptr)
        TalvexRaiseNullReference();
    // The number of columns equals the number of contents, which puts everything in one row. An
    // empty array gives zero columns too, but the grid returns on the empty count before it would
    // warn about columns.
    return GUI_DoButtonGrid(position, selected, contents, int32_t(TalvexArrayLength(contents)), style, first, mid, last);
}

// Finds the variants of a style by name in the current skin, with fallbacks: middle falls back to
// the style itself, first and last fall back to middle. A skin that defines only the middle
// variant therefore uses it for each segment of a longer toolbar.
void GUI_FindStyles(GUIStyle*& style, GUIStyle*& firstStyle, GUIStyle*& midStyle, GUIStyle*& lastStyle, const char* first, const char* mid,
                    const char* last)
{
    GUISkin* skin = GUI_get_skin();
    if (style == nullptr)
        style = GUISkin_get_button(skin);
    // Read after the null replacement above, since the base name has to come from the style that
    // is really used.
    TalvexString* base = GUIStyle_get_name(style);
    // Resolved before first and last, because both fall back to it.
    midStyle = ControlsFindStyle(skin, base, mid);
    if (midStyle == nullptr)
        midStyle = style;
    firstStyle = ControlsFindStyle(skin, base, first);
    if (firstStyle == nullptr)
        firstStyle = midStyle;
    lastStyle = ControlsFindStyle(skin, base, last);
    if (lastStyle == nullptr)
        lastStyle = midStyle;
}

// Sums the gaps across one row. Margins of neighbours collapse: each gap is the larger of the left
// button's right margin and the right button's left margin. A row has one gap after the first
// button, one before the last and xCount - 3 between middle ones, so five columns with margins of
// 4 throughout give 4 + 4 * 2 + 4 = 16.
int32_t GUI_CalcTotalHorizSpacing(int32_t xCount, GUIStyle*, GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle)
{
    if (xCount < 2)
        return 0;
    auto left = [](GUIStyle* s) { return RectOffset_get_left(GUIStyle_get_margin(s)); };
    auto right = [](GUIStyle* s) { return RectOffset_get_right(GUIStyle_get_margin(s)); };
    // With two columns the first button borders the last directly and no middle style takes part.
    // The general formula would count the inner gap -1 times here; from three columns on its
    // factor is 0 or more.
    if (xCount == 2)
        return std::max(right(firstStyle), left(lastStyle));
    const int32_t inner = std::max(right(midStyle), left(midStyle));
    return std::max(right(firstStyle), left(midStyle)) + inner * (xCount - 3) + std::max(right(midStyle), left(lastStyle));
}

// Lays the buttons out left to right and then down, one rectangle per index in the order of the
// contents. Element sizes come from the caller, and the origin is the corner of position, so the
// result is in the same coordinates as that argument.
TalvexArrayOf<Rect>* GUI_CalcMouseRects(Rect position, int32_t count, int32_t xCount, float elemWidth, float elemHeight, GUIStyle* style,
                                        GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle, bool addBorders)
{
    // A negative count gives an empty array, and the loop then does not run.
    TalvexArrayOf<Rect>* rects = TalvexArrayNewOf<Rect>(std::max(count, 0));
    float x = position.m_XMin;
    float y = position.m_YMin;
    int32_t column = 0;
    // A lone button uses the plain style, neither first nor last. GUI_DoButtonGrid makes the same
    // choice when it draws, and the two must stay in step.
    GUIStyle* current = count < 2 ? style : firstStyle;
    RectOffset* styleMargin = GUIStyle_get_margin(style);
    // The same collapsed margin of the base style from which GUI_DoButtonGrid works out its
    // vertical space. If the two differed, the rows would no longer fill the height they were
    // sized for.
    const float rowGap = float(std::max(RectOffset_get_top(styleMargin), RectOffset_get_bottom(styleMargin)));
    for (int32_t i = 0; i < count; ++i)
    {
        Rect rect{x, y, elemWidth, elemHeight};
        // Grows only the stored rectangle by the button's margin; the running x and y stay as they
        // were, so the following buttons do not move.
        if (addBorders)
            rect = RectOffset_Add(GUIStyle_get_margin(current), rect);
        // Whole units, so neighbouring buttons neither overlap nor leave a seam.
        rect.m_Width = std::round(rect.m_XMin + rect.m_Width) - std::round(rect.m_XMin);
        // Comes after the width, which needs the unrounded left edge. With x = 33.3, a width of
        // 33.3 and no gap, the rectangle runs from 33 to 67 and the next starts at round(66.6) =
        // 67. The running x stays unrounded, so errors do not add up along the row.
        rect.m_XMin = std::round(rect.m_XMin);
        TalvexArraySet(rects, i, rect);
        // First and last go by index in the whole grid, not by column. With three buttons, index 0
        // is followed by the middle style and index 1 by the last.
        GUIStyle* next = i == count - 2 ? lastStyle : midStyle;
        const float spacing = float(std::max(RectOffset_get_right(GUIStyle_get_margin(current)), RectOffset_get_left(GUIStyle_get_margin(next))));
        if (++column >= xCount)
        {
            column = 0;
            x = position.m_XMin;
            // A new row starts at the left edge again, and the horizontal spacing just computed is
            // not used.
            y += elemHeight + rowGap;
        }
        else
            x += elemWidth + spacing;
        current = next;
    }
    return rects;
}

// Returns the index of the button under the mouse, the lowest one if rectangles overlap. Without a
// hit it returns -1, or the nearest button when findNearest is set; an empty array gives -1 either
// way.
int32_t GUI_GetButtonGridMouseSelection(TalvexArrayOf<Rect>* buttonRects, Vector2 mousePos, bool findNearest)
{
    const intptr_t count = TalvexArrayLength(buttonRects);
    for (intptr_t i = 0; i < count; ++i)
        if (ControlsRectContains(TalvexArrayGet(buttonRects, i), mousePos))
            return int32_t(i);
    if (!findNearest)
        return -1;
    // This limit is a squared distance, so buttons more than about 3162 units away do not count
    // and -1 can come back even with findNearest.
    float best = 10000000.0f;
    int32_t nearest = -1;
    for (intptr_t i = 0; i < count; ++i)
    {
        const Rect r = TalvexArrayGet(buttonRects, i);
        // Moves the mouse to the closest point of the rectangle. For one spanning 0 to 10 and a
        // mouse at x = 13 this gives 10, so dx is 3 and the squared distance 9 when y lies inside.
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow.
        const float px = std::clamp(mousePos.x, r.m_XMin, std::max(r.m_XMin, r.m_XMin + r.m_Width));
        const float py = std::clamp(mousePos.y, r.m_YMin, std::max(r.m_YMin, r.m_YMin + r.m_Height));
        const float dx = mousePos.x - px, dy = mousePos.y - py;
        const float distance = dx * dx + dy * dy;
        // Strictly less, so of two equally near buttons the lower index wins. Squares order the
        // same way as distances, so no root is needed.
        if (distance < best)
        {
            best = distance;
            nearest = int32_t(i);
        }
    }
    return nearest;
}

// Returns the new selection and leaves storing it to the caller. It hands back selected unchanged
// for every event except the release of a press this grid took, which picks the button nearest to
// the mouse. The hot control links press, drag and release.
int32_t GUI_DoButtonGrid(Rect position, int32_t selected, TalvexArrayOf<GUIContent*>* contents, int32_t xCount, GUIStyle* style,
                         GUIStyle* firstStyle, GUIStyle* midStyle, GUIStyle* lastStyle)
{
    GUIUtility_CheckOnGUI();
    const int32_t count = contents == nullptr ? 0 : int32_t(TalvexArrayLength(contents));
    // Leaves before asking for an identifier, so a grid without contents takes no place in the
    // identifier sequence.
    if (count == 0)
        return selected;
    // Must precede the divisions by xCount below.
    if (xCount <= 0)
    {
        Debug_LogWarning(TalvexStringNew("A button grid needs at least one button per row; the selection is left as it was"));
        return selected;
    }
    const int32_t id = GUIUtility_GetControlID(GUI_Statics()->buttonGridHash, FocusType_Native, position);
    // Rounds up: 7 buttons with 3 per row need 7 / 3 = 2 full rows and one more for the remainder.
    const int32_t rows = count / xCount + (count % xCount != 0 ? 1 : 0);
    const float horizontal = float(GUI_CalcTotalHorizSpacing(xCount, style, firstStyle, midStyle, lastStyle));
    RectOffset* margin = GUIStyle_get_margin(style);
    const float vertical = float(std::max(RectOffset_get_top(margin), RectOffset_get_bottom(margin)) * (rows - 1));
    const float fixedWidth = GUIStyle_get_fixedWidth(style);
    const float fixedHeight = GUIStyle_get_fixedHeight(style);
    // A fixed size in the style wins, even if the buttons then do not fill position or run past
    // it. Otherwise the space left after the gaps is shared out: 316 wide with 16 of spacing and
    // four columns gives 75 each.
    const float elemWidth = fixedWidth != 0 ? fixedWidth : (position.m_Width - horizontal) / float(xCount);
    const float elemHeight = fixedHeight != 0 ? fixedHeight : (position.m_Height - vertical) / float(rows);
    Event* current = Event_get_current();
    // Wrapped in a lambda so that rectangles are computed only for events that need them, and over
    // either position or the clip's local area.
    auto rectsOver = [&](Rect area) { return GUI_CalcMouseRects(area, count, xCount, elemWidth, elemHeight, style, firstStyle, midStyle, lastStyle, false); };
    switch (ControlsEventTypeFor(id))
    {
    case EventType_MouseDown:
        // The mouse must be within the whole grid, but the nearest button counts, so a press in
        // the gap between two buttons is accepted as well.
        if (ControlsRectContains(position, ControlsMouse()) && GUI_GetButtonGridMouseSelection(rectsOver(position), ControlsMouse(), true) != -1)
        {
            GUIUtility_set_hotControl(id);
            Event_Use(current);
        }
        return selected;
    case EventType_MouseDrag:
        // Consumes drags while the grid is held, so that other controls do not act on them. The
        // selection does not change until the release.
        if (GUIUtility_get_hotControl() == id)
            Event_Use(current);
        return selected;
    case EventType_MouseUp:
        if (GUIUtility_get_hotControl() != id)
            return selected;
        // There is no test that the mouse is still inside: unlike the repeat button, a release
        // outside the grid still selects the nearest button.
        GUIUtility_set_hotControl(0);
        Event_Use(current);
        // Set on each completed press, also when the button picked is the one already selected.
        GUI_set_changed(true);
        return GUI_GetButtonGridMouseSelection(rectsOver(position), ControlsMouse(), true);
    case EventType_Repaint:
    {
        // From here to the matching pop, coordinates count from the grid's own corner. This is why
        // the rectangles are built over local and the mouse is read only after the push.
        GUIClip_Push(position, Vector2{0, 0}, Vector2{0, 0}, false);
        const Rect local{0, 0, position.m_Width, position.m_Height};
        TalvexArrayOf<Rect>* rects = rectsOver(local);
        const Vector2 mouse = ControlsMouse();
        const int32_t hot = GUIUtility_get_hotControl();
        const int32_t hover = hot == id ? GUI_GetButtonGridMouseSelection(rects, mouse, true) : -1;
        // Tests the whole area, so the gaps between buttons also count as the mouse being used.
        if (ControlsRectContains(local, mouse))
            GUIUtility_set_mouseUsed(true);
        const bool enabled = GUI_get_enabled();
        // Picks the style by index just as GUI_CalcMouseRects does for its spacing. The last index
        // is tested before the first, and a single button gets the plain style.
        auto segmentStyle = [&](int32_t i) {
            if (count == 1)
                return style;
            if (i == count - 1)
                return lastStyle;
            return i == 0 ? firstStyle : midStyle;
        };
        auto isHover = [&](int32_t i) { return i == hover && (enabled || id == hot) && (hot == id || hot == 0); };
        // The selected button is left out here and drawn afterwards, so it lies on top where its
        // graphics overlap its neighbours.
        for (int32_t i = 0; i < count; ++i)
            if (i != selected)
                GUIStyle_Draw(segmentStyle(i), TalvexArrayGet(rects, i), TalvexArrayGet(contents, i), isHover(i), id == hot && enabled, false, false);
        // The range test lets a value such as -1 stand for no selection, and keeps an index beyond
        // the contents from reaching the arrays.
        if (selected >= 0 && selected < count)
            GUIStyle_Draw(segmentStyle(selected), TalvexArrayGet(rects, selected), TalvexArrayGet(contents, selected), isHover(selected), id == hot,
                          true, false);
        if (hover >= 0)
        {
            GUIContent* hovered = TalvexArrayGet(contents, hover);
            if (hovered == nullptr)
                TalvexRaiseNullReference();
            GUI_set_tooltip(GUIContent_get_tooltip(hovered));
        }
        GUIClip_Pop();
        return selected;
    }
    default:
        return selected;
    }
}

namespace
{
// Each of these forwarders gives one overload a name of its own, because an overloaded name does
// not say which function to register. Functions with a single form, such as GUI_DoButtonGrid, are
// registered directly.
void GUIControls_LabelText(Rect position, TalvexString* text) { GUI_Label(position, text); }
void GUIControls_LabelContent(Rect position, GUIContent* content, GUIStyle* style) { GUI_Label(position, content, style); }
void GUIControls_DrawTextureShort(Rect position, Texture* image) { GUI_DrawTexture(position, image); }
void GUIControls_DrawTextureFull(Rect position, Texture* image, ScaleMode mode, bool alphaBlend, float aspect)
{
    GUI_DrawTexture(position, image, mode, alphaBlend, aspect);
}
void GUIControls_BoxText(Rect position, TalvexString* text) { GUI_Box(position, text); }
void GUIControls_BoxContent(Rect position, GUIContent* content, GUIStyle* style) { GUI_Box(position, content, style); }
bool GUIControls_ButtonText(Rect position, TalvexString* text) { return GUI_Button(position, text); }
bool GUIControls_ButtonImage(Rect position, Texture* image) { return GUI_Button(position, image); }
bool GUIControls_ButtonContent(Rect position, GUIContent* content, GUIStyle* style) { return GUI_Button(position, content, style); }
bool GUIControls_RepeatText(Rect position, TalvexString* text) { return GUI_RepeatButton(position, text); }
bool GUIControls_RepeatContent(Rect position, GUIContent* content, GUIStyle* style) { return GUI_RepeatButton(position, content, style); }
bool GUIControls_ToggleText(Rect position, bool value, TalvexString* text) { return GUI_Toggle(position, value, text); }
bool GUIControls_ToggleContent(Rect position, bool value, GUIContent* content, GUIStyle* style) { return GUI_Toggle(position, value, content, style); }
int32_t GUIControls_ToolbarTexts(Rect position, int32_t selected, TalvexArrayOf<TalvexString*>* texts) { return GUI_Toolbar(position, selected, texts); }
int32_t GUIControls_ToolbarContents(Rect position, int32_t selected, TalvexArrayOf<GUIContent*>* contents, GUIStyle* style)
{
    return GUI_Toolbar(position, selected, contents, style);
}
} // namespace

TALVEX_ENUM_CLASS(ScaleMode, KYREL_ENGINE_IMAGE, "KyrelEngine", "ScaleMode");

// Overloads share one script name here and differ only in the parameter types of the function they
// are bound to, so a forwarder's signature has to match the overload it stands for.
TALVEX_CLASS_EXTENSION(GUI, Controls)
{
    TALVEX_STATIC_METHOD("Label", GUIControls_LabelText, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Label", GUIControls_LabelContent, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DrawTexture", GUIControls_DrawTextureShort, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DrawTexture", GUIControls_DrawTextureFull, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Box", GUIControls_BoxText, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Box", GUIControls_BoxContent, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Button", GUIControls_ButtonText, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Button", GUIControls_ButtonImage, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Button", GUIControls_ButtonContent, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("RepeatButton", GUIControls_RepeatText, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("RepeatButton", GUIControls_RepeatContent, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DoRepeatButton", GUI_DoRepeatButton, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("Toggle", GUIControls_ToggleText, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Toggle", GUIControls_ToggleContent, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Toolbar", GUIControls_ToolbarTexts, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Toolbar", GUIControls_ToolbarContents, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DoButtonGrid", GUI_DoButtonGrid, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("CalcTotalHorizSpacing", GUI_CalcTotalHorizSpacing, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("CalcMouseRects", GUI_CalcMouseRects, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("GetButtonGridMouseSelection", GUI_GetButtonGridMouseSelection, kTalvexMethodPrivate);
}
} // namespace KyrelEngine
