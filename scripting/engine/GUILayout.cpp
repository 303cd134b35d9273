// The automatic layout's entries, groups and their caches. A group's width and height passes
// are one algorithm over an axis: along the axis a group stacks its children (a horizontal
// group along the width), across it every child spans the group.
#include "scripting/engine/GUILayout.h"
#include "scripting/engine/GUIStatics.h"
#include <cstring>
#include <algorithm>
#include <cmath>
#include "Runtime/Rendering/Bindings/GraphicsCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexReflection.h"
#include "talvex/corlib/Object.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine
{
namespace
{
using MarginCall = TalvexVirtualCall<GUILayoutEntry, "get_margin", RectOffset*(GUILayoutEntry*)>;
using CalcWidthCall = TalvexVirtualCall<GUILayoutEntry, "CalcWidth", void(GUILayoutEntry*)>;
using CalcHeightCall = TalvexVirtualCall<GUILayoutEntry, "CalcHeight", void(GUILayoutEntry*)>;
using SetHorizontalCall = TalvexVirtualCall<GUILayoutEntry, "SetHorizontal", void(GUILayoutEntry*, float, float)>;
using SetVerticalCall = TalvexVirtualCall<GUILayoutEntry, "SetVertical", void(GUILayoutEntry*, float, float)>;
using ApplyStyleSettingsCall = TalvexVirtualCall<GUILayoutEntry, "ApplyStyleSettings", void(GUILayoutEntry*, GUIStyle*)>;
using ApplyOptionsCall = TalvexVirtualCall<GUILayoutEntry, "ApplyOptions", void(GUILayoutEntry*, TalvexArrayOf<GUILayoutOption*>*)>;

// Stands in for a real rectangle wherever none exists yet: GetRect and GetLastRect return it
// during layout and used events, and GetLast returns it after logging an error.
const Rect kDummyRect{0, 0, 1, 1};

// The lower bound is tested first, which matters when the bounds cross: Clamp(5, 10, 8) gives 10,
// while Clamp(12, 10, 8) gives 8.
float Clamp(float value, float lo, float hi)
{
    return value < lo ? lo : (value > hi ? hi : value);
}

// Whole numbers, halves away from zero.
float Round(float value)
{
    return std::round(value);
}

// Four sides held by value, so the passes can read and change them without touching a RectOffset.
struct Margins
{
    // ReadOffset and GroupMargins fill this by position, so the order left, right, top, bottom
    // must stay as it is.
    int32_t left, right, top, bottom;
};

// An entry of the entry class itself, not of a group or a sizer deriving from it.
bool IsPlainEntry(GUILayoutEntry* entry)
{
    // Exact class equality, not assignability: a deriving class may override the pass slots, and
    // Axis::Calc and Axis::Set bypass those slots for entries that pass this test.
    return TalvexObjectGetClass(entry) == TalvexClassOf<GUILayoutEntry>();
}

// True for classes deriving from the group as well, such as the scroll group. AxisMarginsOf relies
// on this before it casts the entry down to a group.
bool IsGroup(GUILayoutEntry* entry)
{
    return TalvexClassIsAssignableFrom(TalvexClassOf<GUILayoutGroup>(), TalvexObjectGetClass(entry));
}

// Costs four engine calls. Code that works along one axis uses ReadAxisOffset, which makes two.
Margins ReadOffset(RectOffset* o)
{
    return Margins{RectOffset_get_left(o), RectOffset_get_right(o), RectOffset_get_top(o), RectOffset_get_bottom(o)};
}

// A group's margin lives in one of two places: in the four integers until Group_get_margin has
// created m_Margin, and in that object from then on. Reading the integers directly could give
// stale values.
Margins GroupMargins(GUILayoutGroup* g)
{
    if (g->m_Margin != nullptr)
        return ReadOffset(g->m_Margin);
    return Margins{g->m_MarginLeft, g->m_MarginRight, g->m_MarginTop, g->m_MarginBottom};
}

// Writes to the place GroupMargins reads from. Once m_Margin exists the integers are left alone,
// and whoever holds that RectOffset sees the new margin.
void SetGroupMargins(GUILayoutGroup* g, const Margins& m)
{
    if (g->m_Margin != nullptr)
    {
        RectOffset_set_left(g->m_Margin, m.left);
        RectOffset_set_right(g->m_Margin, m.right);
        RectOffset_set_top(g->m_Margin, m.top);
        RectOffset_set_bottom(g->m_Margin, m.bottom);
        return;
    }
    g->m_MarginLeft = m.left;
    g->m_MarginRight = m.right;
    g->m_MarginTop = m.top;
    g->m_MarginBottom = m.bottom;
}

// One axis of the passes: 0 the width (x, left, right), 1 the height (y, top, bottom).
struct Axis
{
    // The accessors below turn this into a field or side. Most return references, so GroupCalc and
    // GroupSet can write through them and one body serves both axes.
    int index;
    float& Min(GUILayoutEntry* e) const { return index == 0 ? e->minWidth : e->minHeight; }
    float& Max(GUILayoutEntry* e) const { return index == 0 ? e->maxWidth : e->maxHeight; }
    int32_t& Stretch(GUILayoutEntry* e) const { return index == 0 ? e->stretchWidth : e->stretchHeight; }
    float& Position(GUILayoutEntry* e) const { return index == 0 ? e->rect.m_XMin : e->rect.m_YMin; }
    float& Size(GUILayoutEntry* e) const { return index == 0 ? e->rect.m_Width : e->rect.m_Height; }
    int32_t Near(const Margins& m) const { return index == 0 ? m.left : m.top; }
    int32_t Far(const Margins& m) const { return index == 0 ? m.right : m.bottom; }
    void SetNear(Margins& m, int32_t v) const { (index == 0 ? m.left : m.top) = v; }
    void SetFar(Margins& m, int32_t v) const { (index == 0 ? m.right : m.bottom) = v; }
    float Fixed(GUIStyle* s) const { return index == 0 ? GUIStyle_get_fixedWidth(s) : GUIStyle_get_fixedHeight(s); }
    bool StretchFlag(GUIStyle* s) const { return index == 0 ? GUIStyle_get_stretchWidth(s) : GUIStyle_get_stretchHeight(s); }
    float& ChildMin(GUILayoutGroup* g) const { return index == 0 ? g->childMinWidth : g->childMinHeight; }
    float& ChildMax(GUILayoutGroup* g) const { return index == 0 ? g->childMaxWidth : g->childMaxHeight; }
    // A sum of stretch weights, not a count of children: a child with weight 3 adds 3.
    int32_t& StretchableCount(GUILayoutGroup* g) const { return index == 0 ? g->stretchableCountX : g->stretchableCountY; }
    bool UserSpecified(GUILayoutGroup* g) const { return index == 0 ? g->userSpecifiedWidth : g->userSpecifiedHeight; }
    // Exactly one of the two axes stacks for a given group, so in GroupCalc and GroupSet one pass
    // takes the stacking branch and the other the spanning branch.
    bool Stacks(GUILayoutGroup* g) const { return index == 0 ? !g->isVertical : g->isVertical; }
    // A plain entry's own passes are known (its range is fixed, placing stores the rectangle):
    // they run without the dispatch, which costs more than they do.
    void Calc(GUILayoutEntry* e) const
    {
        // Must agree with Entry_Nothing, which fills both measuring slots of the entry class.
        if (IsPlainEntry(e))
            return;
        index == 0 ? CalcWidthCall::Call(e) : CalcHeightCall::Call(e);
    }
    void Set(GUILayoutEntry* e, float position, float size) const
    {
        // Must do what Entry_SetHorizontal and Entry_SetVertical do. A change to either of them
        // has to be repeated here, or plain entries placed by a group will miss it.
        if (IsPlainEntry(e))
        {
            Position(e) = position;
            Size(e) = size;
            return;
        }
        index == 0 ? SetHorizontalCall::Call(e, position, size) : SetVerticalCall::Call(e, position, size);
    }
};
constexpr Axis kWidth{0};
constexpr Axis kHeight{1};

// The two sides of an offset along one axis, the other two left 0: a pass along an axis reads no
// more, and each side is a call into the engine.
Margins ReadAxisOffset(RectOffset* o, const Axis& axis)
{
    Margins m{0, 0, 0, 0};
    if (axis.index == 0)
    {
        m.left = RectOffset_get_left(o);
        m.right = RectOffset_get_right(o);
    }
    else
    {
        m.top = RectOffset_get_top(o);
        m.bottom = RectOffset_get_bottom(o);
    }
    return m;
}

// The margin last read in one pass over a group's children, by style: neighbours of one style
// (a column of buttons) read it once. Nothing changes a style during a pass.
struct MarginMemo
{
    // Null means nothing has been read yet, so AxisMarginsOf tests for it before comparing.
    // Otherwise an entry without a style would match the empty memo.
    GUIStyle* style = nullptr;
    // Holds the sides of one axis, with the other two at 0. A memo therefore must not be carried
    // from a width pass to a height pass; GroupCalc and GroupSet make a fresh one per call.
    Margins margins{0, 0, 0, 0};
};

// An entry's margin as the passes read it: a group's own, an entry's style's (along the axis).
Margins AxisMarginsOf(GUILayoutEntry* entry, const Axis& axis, MarginMemo* memo = nullptr)
{
    if (IsPlainEntry(entry))
    {
        // Styles are compared by identity, not by content.
        if (memo != nullptr && memo->style != nullptr && memo->style == entry->m_Style)
            return memo->margins;
        const Margins margins = ReadAxisOffset(GUIStyle_get_margin(entry->m_Style), axis);
        if (memo != nullptr)
            *memo = MarginMemo{entry->m_Style, margins};
        return margins;
    }
    // Returns all four sides, whereas the other two paths fill the axis's sides alone. Callers may
    // read just the Near and Far of the axis they passed in.
    if (IsGroup(entry))
        return GroupMargins(static_cast<GUILayoutGroup*>(entry));
    // Entries that are neither plain nor groups, such as the word-wrap sizer, go through their
    // class's get_margin slot and are not remembered in the memo.
    return ReadAxisOffset(MarginCall::Call(entry), axis);
}

bool IsSpace(GUILayoutEntry* entry)
{
    // The shared style object is the marker of a space. It is created on first use, so until then
    // s_SpaceStyle is null, and the second test keeps an entry with a null style from counting as
    // a space.
    return entry->m_Style == GUILayoutUtility_Statics()->s_SpaceStyle && entry->m_Style != nullptr;
}

GUILayoutEntry* ChildAt(GUILayoutGroup* group, int32_t index)
{
    return TalvexList_get_Item(group->entries, index);
}

// ---- Entry ---------------------------------------------------------------------------------------
void Entry_ctor(GUILayoutEntry* self, float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style)
{
    self->minWidth = minWidth;
    self->maxWidth = maxWidth;
    self->minHeight = minHeight;
    self->maxHeight = maxHeight;
    // The setter dispatches to the class's ApplyStyleSettings. For a group this writes margins as
    // well, so the group's fields have to be initialised before this constructor runs.
    GUILayoutEntry_set_style(self, style ? style : GUIStyle_get_none());
}
void Entry_ctorOptions(GUILayoutEntry* self, float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                       TalvexArrayOf<GUILayoutOption*>* options)
{
    self->minWidth = minWidth;
    self->maxWidth = maxWidth;
    self->minHeight = minHeight;
    self->maxHeight = maxHeight;
    // Unlike Entry_ctor, the style is passed on as it is, without putting the none style in place
    // of null.
    GUILayoutEntry_set_style(self, style);
    // Options come after the style, so that an explicit size or stretch replaces the stretch flags
    // the style has just set.
    GUILayoutEntry_ApplyOptions(self, options);
}
RectOffset* Entry_get_margin(GUILayoutEntry* self)
{
    return GUIStyle_get_margin(self->m_Style);
}
// Fills the CalcWidth and CalcHeight slots of the entry class: a plain entry's range is settled by
// its constructor and options, so there is nothing left to measure.
void Entry_Nothing(GUILayoutEntry*) {}
void Entry_SetHorizontal(GUILayoutEntry* self, float x, float width)
{
    self->rect.m_XMin = x;
    self->rect.m_Width = width;
}
void Entry_SetVertical(GUILayoutEntry* self, float y, float height)
{
    self->rect.m_YMin = y;
    self->rect.m_Height = height;
}
void Entry_ApplyStyleSettings(GUILayoutEntry* self, GUIStyle* style)
{
    // A fixed size in the style beats its stretch flag: fixedWidth 120 with stretchWidth on still
    // gives 0 here.
    self->stretchWidth = GUIStyle_get_fixedWidth(style) == 0.0f && GUIStyle_get_stretchWidth(style) ? 1 : 0;
    self->stretchHeight = GUIStyle_get_fixedHeight(style) == 0.0f && GUIStyle_get_stretchHeight(style) ? 1 : 0;
    // Stored here too, so that a direct call, without the setter, leaves the entry holding the
    // style its flags came from.
    self->m_Style = style;
}

// A value of the wrong type raises System.InvalidCastException.
float FloatValue(GUILayoutOption* option)
{
    return *static_cast<float*>(TalvexObjectUnboxChecked(option->value, TalvexTypeRefOf<float>().klass->klass));
}
int32_t IntValue(GUILayoutOption* option)
{
    return *static_cast<int32_t*>(TalvexObjectUnboxChecked(option->value, TalvexTypeRefOf<int32_t>().klass->klass));
}

// Options take effect in array order, so a later one can undo an earlier one. A null array means
// no options, but a null element raises a null reference.
void Entry_ApplyOptions(GUILayoutEntry* self, TalvexArrayOf<GUILayoutOption*>* options)
{
    if (options == nullptr)
        return;
    for (intptr_t i = 0; i < intptr_t(options->length); ++i)
    {
        GUILayoutOption* option = TalvexArrayGet(options, i);
        if (option == nullptr)
            TalvexRaiseNullReference();
        switch (option->type)
        {
        case GUILayoutOptionType_fixedWidth:
            // Collapses the range to one value and turns stretching off, so spare room in the
            // parent does not widen the entry.
            self->minWidth = self->maxWidth = FloatValue(option);
            self->stretchWidth = 0;
            break;
        case GUILayoutOptionType_fixedHeight:
            self->minHeight = self->maxHeight = FloatValue(option);
            self->stretchHeight = 0;
            break;
        case GUILayoutOptionType_minWidth:
            // Raising the minimum drags the maximum along to keep the range in order: 40 to 40
            // with a minWidth of 100 becomes 100 to 100.
            self->minWidth = FloatValue(option);
            if (self->minWidth > self->maxWidth)
                self->maxWidth = self->minWidth;
            break;
        case GUILayoutOptionType_maxWidth:
            // Lowering the maximum drags the minimum down: 80 to 80 with a maxWidth of 50 becomes
            // 50 to 50.
            self->maxWidth = FloatValue(option);
            if (self->maxWidth < self->minWidth)
                self->minWidth = self->maxWidth;
            // A stretching child is given room beyond its maximum by GroupSet, so the limit holds
            // only with stretching off. A stretchWidth option later in the array turns it back on.
            self->stretchWidth = 0;
            break;
        case GUILayoutOptionType_minHeight:
            self->minHeight = FloatValue(option);
            if (self->minHeight > self->maxHeight)
                self->maxHeight = self->minHeight;
            break;
        case GUILayoutOptionType_maxHeight:
            self->maxHeight = FloatValue(option);
            if (self->maxHeight < self->minHeight)
                self->minHeight = self->maxHeight;
            self->stretchHeight = 0;
            break;
        // The integer is used as a weight when spare room is shared out, so values above 1 claim a
        // larger part.
        case GUILayoutOptionType_stretchWidth: self->stretchWidth = IntValue(option); break;
        case GUILayoutOptionType_stretchHeight: self->stretchHeight = IntValue(option); break;
        default: break;
        }
    }
    // Repairs a range that was already crossed when the entry was constructed, such as 50 to 20,
    // which becomes 50 to 50. A maximum of 0 is left alone because the measuring passes read it as
    // not set.
    if (self->maxWidth != 0.0f && self->maxWidth < self->minWidth)
        self->maxWidth = self->minWidth;
    if (self->maxHeight != 0.0f && self->maxHeight < self->minHeight)
        self->maxHeight = self->minHeight;
}

TalvexString* Entry_ToString(GUILayoutEntry* self)
{
    // Names come from styles and can be long; snprintf cuts the text to fit the buffer.
    char text[256];
    const std::string name = self->m_Style ? TalvexStringToUtf8(GUIStyle_get_name(self->m_Style)) : "NULL";
    // The parentheses hold the left and right edges, then the top and bottom ones, not two corner
    // points. A plus sign marks an axis that stretches.
    std::snprintf(text, sizeof(text), "%s%s (%g,%g - %g,%g)  %g-%g%s, %g-%g%s", "", name.c_str(), self->rect.m_XMin,
                  self->rect.m_XMin + self->rect.m_Width, self->rect.m_YMin, self->rect.m_YMin + self->rect.m_Height, self->minWidth,
                  self->maxWidth, self->stretchWidth ? "+" : "", self->minHeight, self->maxHeight, self->stretchHeight ? "+" : "");
    return TalvexStringNew(text);
}

// ---- Group ---------------------------------------------------------------------------------------
void Group_InitFields(GUILayoutGroup* self, TalvexList<GUILayoutEntry*>* entries)
{
    // The list comes from the caller, so RenewedGroup can hand back the one the group already had.
    // Fields not set here, such as the cursor, spacing and resetCoords, are expected to be zero
    // beforehand.
    self->entries = entries;
    self->isVertical = true;
    self->sameSize = true;
    // Marks a group that is not a window. GUILayoutUtility_Layout chooses between fitting to the
    // screen and LayoutSingleGroup by this value.
    self->windowID = -1;
    // Starting values that GroupCalc replaces as soon as the group has children. For an empty
    // group they stay, but GroupSet returns before it would read them.
    self->stretchableCountX = self->stretchableCountY = 100;
    self->childMinWidth = self->childMaxWidth = self->childMinHeight = self->childMaxHeight = 100.0f;
    self->m_Margin = nullptr;
    self->m_MarginLeft = self->m_MarginRight = self->m_MarginTop = self->m_MarginBottom = 0;
}
void Group_ctor(GUILayoutGroup* self)
{
    // Has to precede Entry_ctor, which applies the none style and thereby writes the margins. The
    // other way round, those margins would be reset to 0.
    Group_InitFields(self, TalvexList_New<GUILayoutEntry*>());
    // Zero ranges mean not set: GroupCalc fills them from the children unless options put numbers
    // there first.
    Entry_ctor(self, 0, 0, 0, 0, GUIStyle_get_none());
}
RectOffset* Group_get_margin(GUILayoutGroup* self)
{
    // Created on demand from the four integers. After this call the object holds the margin, and
    // GroupMargins and SetGroupMargins work on it.
    if (self->m_Margin == nullptr)
        self->m_Margin = RectOffset_New(self->m_MarginLeft, self->m_MarginRight, self->m_MarginTop, self->m_MarginBottom);
    return self->m_Margin;
}
void Group_ApplyStyleSettings(GUILayoutGroup* self, GUIStyle* style)
{
    Entry_ApplyStyleSettings(self, style);
    // Adds the one thing a group needs beyond an entry: an entry's margin is read from its style
    // during the passes, but a group carries its own, which GroupCalc may later replace.
    SetGroupMargins(self, ReadOffset(GUIStyle_get_margin(style)));
}
void Group_ApplyOptions(GUILayoutGroup* self, TalvexArrayOf<GUILayoutOption*>* options)
{
    if (options == nullptr)
        return;
    // Handles the sizes and raises on a null element, which is why the loop below reads
    // option->type without a test.
    Entry_ApplyOptions(self, options);
    for (intptr_t i = 0; i < intptr_t(options->length); ++i)
    {
        GUILayoutOption* option = TalvexArrayGet(options, i);
        switch (option->type)
        {
        case GUILayoutOptionType_fixedWidth:
        case GUILayoutOptionType_minWidth:
        case GUILayoutOptionType_maxWidth: self->userSpecifiedHeight = true; break;
        case GUILayoutOptionType_fixedHeight:
        case GUILayoutOptionType_minHeight:
        case GUILayoutOptionType_maxHeight: self->userSpecifiedWidth = true; break;
        // Group-only option, ignored by Entry_ApplyOptions. The value must be a boxed integer,
        // although the field is a float; a boxed float raises.
        case GUILayoutOptionType_spacing: self->spacing = float(IntValue(option)); break;
        default: break;
        }
    }
}

// Measuring pass, from the leaves up: it settles the children's ranges, combines them into
// childMin, childMax and the stretch sum that GroupSet needs later, then derives the group's own
// range. It must run before GroupSet on the same axis.
void GroupCalc(GUILayoutGroup* self, const Axis& axis)
{
    GUIStyle* style = self->m_Style;
    const Margins padding = ReadAxisOffset(GUIStyle_get_padding(style), axis);
    const int32_t count = TalvexList_get_Count(self->entries);
    if (count == 0)
    {
        // An empty group is as large as its padding, and a range it had before is overwritten:
        // padding of 4 and 6 gives 10 to 10.
        axis.Min(self) = axis.Max(self) = float(axis.Near(padding) + axis.Far(padding));
        return;
    }
    float& childMin = axis.ChildMin(self);
    float& childMax = axis.ChildMax(self);
    int32_t& stretchable = axis.StretchableCount(self);
    // The totals start from zero on each pass, so measuring again, as a scroll group may do, does
    // not add the children twice.
    childMin = childMax = 0.0f;
    stretchable = 0;
    // Margins left over at the group's two outer edges. They end up either merged with the padding
    // or handed on as the group's own margin.
    int32_t nearMin = 0, farMin = 0;
    bool first = true;
    MarginMemo memo;
    if (!axis.Stacks(self))
    {
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = ChildAt(self, i);
            // Must come before the margin is read: measuring an unstyled child group replaces that
            // group's margins with those of its own children.
            axis.Calc(child);
            const Margins margin = AxisMarginsOf(child, axis, &memo);
            // A space has no say in the size across the group, but its stretch weight below still
            // counts.
            if (!IsSpace(child))
            {
                if (first)
                {
                    nearMin = axis.Near(margin);
                    farMin = axis.Far(margin);
                    first = false;
                }
                else
                {
                    // The smallest margin is the part common to all children that are not spaces,
                    // so it can be moved out of the group. A child with a larger margin keeps the
                    // difference inside.
                    nearMin = std::min(nearMin, axis.Near(margin));
                    farMin = std::min(farMin, axis.Far(margin));
                }
                // Across a horizontal group the children's vertical margins do not add to the extent.
                const float outer = axis.index == 0 ? float(axis.Near(margin) + axis.Far(margin)) : 0.0f;
                childMin = std::max(childMin, axis.Min(child) + outer);
                childMax = std::max(childMax, axis.Max(child) + outer);
            }
            stretchable += axis.Stretch(child);
        }
        if (axis.index == 0)
        {
            // Removes the shared margin from the width. With children of 100 (margins 4 and 4) and
            // 90 (margins 10 and 10), the larger outer width is 110, less 8 gives 102; an unstyled
            // group then reports margins of 4 and 4 around it.
            childMin -= float(nearMin + farMin);
            childMax -= float(nearMin + farMin);
        }
    }
    else
    {
        // Far margin of the last child that was not a space. It outlives spaces in between, so the
        // margins on both sides of a space still meet.
        int32_t lastMargin = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = ChildAt(self, i);
            axis.Calc(child);
            const Margins margin = AxisMarginsOf(child, axis, &memo);
            if (!IsSpace(child))
            {
                // Neighbouring margins overlap rather than add up: a far margin of 4 next to a
                // near margin of 10 leaves a gap of 10. The first child's near margin is left out
                // because it belongs to the group's edge.
                const float gap = first ? 0.0f : float(std::max(lastMargin, axis.Near(margin)));
                childMin += axis.Min(child) + self->spacing + gap;
                childMax += axis.Max(child) + self->spacing + gap;
                lastMargin = axis.Far(margin);
                first = false;
            }
            else
            {
                // A space adds its bare size, with neither spacing nor margins.
                childMin += axis.Min(child);
                childMax += axis.Max(child);
            }
            stretchable += axis.Stretch(child);
        }
        // One spacing was added per child that is not a space, one more than there are gaps
        // between them. Three children of 10 with spacing 5 reach 45 in the loop and 40 here.
        childMin -= self->spacing;
        childMax -= self->spacing;
        // Read anew from the first entry, because the memo holds whichever style came last in the
        // loop.
        nearMin = axis.Near(AxisMarginsOf(ChildAt(self, 0), axis));
        farMin = lastMargin;
    }
    float nearPadding = 0.0f, farPadding = 0.0f;
    if (style != GUIStyle_get_none() || axis.UserSpecified(self))
    {
        // Padding and the edge margin overlap as well, the larger one winning: padding 6 with
        // margin 4 insets by 6, not 10. GroupSet applies the same rule when placing.
        nearPadding = float(std::max(axis.Near(padding), nearMin));
        farPadding = float(std::max(axis.Far(padding), farMin));
    }
    else
    {
        // An unstyled group hands its children's outer margins on as its own.
        Margins own = GroupMargins(self);
        axis.SetNear(own, nearMin);
        axis.SetFar(own, farMin);
        SetGroupMargins(self, own);
    }
    // The minimum can rise but not fall here. That keeps a minimum from options, and it also means
    // a repeated pass cannot shrink the group unless the value is cleared first, as the scroll
    // group does.
    axis.Min(self) = std::max(axis.Min(self), childMin + nearPadding + farPadding);
    // A maximum still at 0 was not set by options, so the group takes its children's maximum.
    if (axis.Max(self) == 0.0f)
    {
        // Adds to the weight ApplyStyleSettings left, so a group stretches more strongly the more
        // its children do: an initial 1, child weights of 2 and a stretching style give 4.
        axis.Stretch(self) += stretchable + (axis.StretchFlag(style) ? 1 : 0);
        axis.Max(self) = childMax + nearPadding + farPadding;
    }
    else
        axis.Stretch(self) = 0;
    // Content that needs more than the allowed maximum wins: a maximum of 200 with a minimum of
    // 250 becomes 250.
    axis.Max(self) = std::max(axis.Max(self), axis.Min(self));
    // Comes last because a fixed size in the style overrides both the children and the options.
    if (const float fixed = axis.Fixed(style); fixed != 0.0f)
    {
        axis.Min(self) = axis.Max(self) = fixed;
        axis.Stretch(self) = 0;
    }
}

// Placing pass, from the root down: stores the group's own position and size, then divides the
// room among the children with the totals GroupCalc left. Child groups recurse through Axis::Set.
void GroupSet(GUILayoutGroup* self, const Axis& axis, float position, float size)
{
    axis.Position(self) = position;
    axis.Size(self) = size;
    // The group's own rectangle has just been stored in its parent's coordinates; from here on the
    // children count from 0, as suits a group that starts its own coordinate origin.
    if (self->resetCoords)
        position = 0.0f;
    const int32_t count = TalvexList_get_Count(self->entries);
    if (count == 0)
        return;
    GUIStyle* style = self->m_Style;
    const Margins padding = ReadAxisOffset(GUIStyle_get_padding(style), axis);
    const Margins own = GroupMargins(self);
    // Decides where the edge margins went in GroupCalc: into the padding of a styled group, or out
    // to the group's own margin otherwise.
    const bool styled = style != GUIStyle_get_none();
    MarginMemo memo;
    // A stretching child takes the whole room; another is held to its range. With 200 on offer, a
    // child of 50 to 120 gets 120 unless it stretches, and with 30 on offer it gets 50 and
    // overflows.
    const auto place = [&](GUILayoutEntry* child, float at, float extent) {
        axis.Set(child, at, axis.Stretch(child) != 0 ? extent : Clamp(extent, axis.Min(child), axis.Max(child)));
    };
    if (!axis.Stacks(self))
    {
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = ChildAt(self, i);
            const Margins margin = AxisMarginsOf(child, axis, &memo);
            if (styled)
            {
                // The inset on each side is the larger of margin and padding. At position 10 with
                // size 200, padding 6 and margin 4 on both sides, the child starts at 16 and is
                // offered 188.
                const float nearSide = float(std::max(axis.Near(margin), axis.Near(padding)));
                const float farSide = float(std::max(axis.Far(margin), axis.Far(padding)));
                place(child, position + nearSide, size - farSide - nearSide);
            }
            else
            {
                // The group's rectangle leaves out its own margin, so the band is widened by it
                // before each child's margin is taken off. At position 10, size 100, own margins
                // of 4, the band runs from 6 for 108; a child with margins of 10 starts at 16 and
                // is offered 88.
                const float bandStart = position - float(axis.Near(own));
                const float bandSize = size + float(axis.Near(own) + axis.Far(own));
                place(child, bandStart + float(axis.Near(margin)), bandSize - float(axis.Near(margin) + axis.Far(margin)));
            }
        }
        return;
    }
    if (styled)
    {
        // Insets the stack by the larger of padding and the outermost child's margin. An unstyled
        // group skips this, having passed those margins to its parent.
        float nearSide = float(axis.Near(padding)), farSide = float(axis.Far(padding));
        nearSide = std::max(nearSide, float(axis.Near(AxisMarginsOf(ChildAt(self, 0), axis))));
        farSide = std::max(farSide, float(axis.Far(AxisMarginsOf(ChildAt(self, count - 1), axis))));
        position += nearSide;
        size -= farSide + nearSide;
    }
    size -= self->spacing * float(count - 1);
    const float childMin = axis.ChildMin(self), childMax = axis.ChildMax(self);
    // Tells how far the children grow from minimum to maximum: with totals of 100 and 200, a size
    // of 150 gives 0.5. Equal totals would divide by zero, and a size below the minimum gives 0,
    // so the children keep their minimums and run past the end.
    const float ratio = childMin == childMax ? 0.0f : Clamp((size - childMin) / (childMax - childMin), 0.0f, 1.0f);
    const int32_t stretchable = axis.StretchableCount(self);
    // Room beyond the combined maximum goes to the stretching children by weight. Size 260 with a
    // maximum of 200 and weights summing to 3 gives 20 per unit, so a child of weight 2 grows by
    // 40. Without weights the room stays empty.
    const float perStretch = size > childMax && stretchable >= 1 ? (size - childMax) / float(stretchable) : 0.0f;
    int32_t lastMargin = 0;
    bool first = true;
    for (int32_t i = 0; i < count; ++i)
    {
        GUILayoutEntry* child = ChildAt(self, i);
        const float t = ratio;
        const float extent = axis.Min(child) + (axis.Max(child) - axis.Min(child)) * t + perStretch * float(axis.Stretch(child));
        if (!IsSpace(child))
        {
            const Margins margin = AxisMarginsOf(child, axis, &memo);
            // The first child's near margin has already been accounted for at the group's edge, by
            // the inset above or by the group's own margin.
            const int32_t nearMargin = first ? 0 : axis.Near(margin);
            first = false;
            position += float(std::max(lastMargin, nearMargin));
            lastMargin = axis.Far(margin);
        }
        // Rounds what the child receives but not the running position, so errors do not build up:
        // three children of 33.4 without gaps start at 0, 33 and 67, each 33 wide.
        axis.Set(child, Round(position), Round(extent));
        position += extent + self->spacing;
    }
}

// These four give the shared passes the signatures the class slots need. The scroll group and
// GUILayoutUtility_Layout also call them directly to skip the dispatch.
void Group_CalcWidth(GUILayoutGroup* self) { GroupCalc(self, kWidth); }
void Group_CalcHeight(GUILayoutGroup* self) { GroupCalc(self, kHeight); }
void Group_SetHorizontal(GUILayoutGroup* self, float x, float width) { GroupSet(self, kWidth, x, width); }
void Group_SetVertical(GUILayoutGroup* self, float y, float height) { GroupSet(self, kHeight, y, height); }

TalvexString* Group_ToString(GUILayoutGroup* self)
{
    TalvexString* text = TalvexString_Concat(Entry_ToString(self), TalvexStringNew(" {\n"));
    for (int32_t i = 0; i < TalvexList_get_Count(self->entries); ++i)
        text = TalvexString_Concat(text, TalvexStringNew("    "), TalvexObject_ToString(ChildAt(self, i)), TalvexStringNew("\n"));
    return TalvexString_Concat(text, TalvexStringNew("}"));
}

// ---- Scroll group --------------------------------------------------------------------------------
void ScrollGroup_ctor(GUIScrollGroup* self)
{
    self->allowHorizontalScroll = true;
    self->allowVerticalScroll = true;
    Group_ctor(self);
}

// The room a scrollbar takes across its side.
float ScrollbarRoom(GUIStyle* scrollbar, const Axis& across)
{
    // Without a scrollbar style no room is set aside.
    if (scrollbar == nullptr)
        return 0.0f;
    // The near margin is the gap between content and scrollbar: a vertical bar of fixed width 15
    // with a left margin of 1 takes 16. The far margin is not counted.
    return across.Fixed(scrollbar) + float(across.Near(ReadOffset(GUIStyle_get_margin(scrollbar))));
}

// Measures the content without regard to the options' limits, keeps that size for SetHorizontal,
// and then reports a range to the parent that lets the view be smaller than its content.
void ScrollGroup_CalcWidth(GUIScrollGroup* self)
{
    // Limits given by options, saved because the measuring below overwrites them.
    const float oldMin = self->minWidth, oldMax = self->maxWidth;
    // Cleared so that GroupCalc measures the bare content. When scrolling along the width is off,
    // the limits stay and the group measures like an ordinary one.
    if (self->allowHorizontalScroll)
        self->minWidth = self->maxWidth = 0.0f;
    Group_CalcWidth(self);
    // The content's true range, taken before the cap below. SetHorizontal compares the view
    // against it to decide on a scrollbar.
    self->calcMinWidth = self->minWidth;
    self->calcMaxWidth = self->maxWidth;
    if (self->allowHorizontalScroll)
    {
        // A view that can scroll may be squeezed to 32 units: content of 300 reports a minimum of
        // 32 while calcMinWidth stays 300.
        if (self->minWidth > 32.0f)
            self->minWidth = 32.0f;
        // A limit from options replaces the cap. A minWidth option of 100 on a fresh group also
        // raised its maximum to 100, so both are restored and the view reports 100 to 100 without
        // stretching.
        if (oldMin != 0.0f)
            self->minWidth = oldMin;
        if (oldMax != 0.0f)
        {
            self->maxWidth = oldMax;
            self->stretchWidth = 0;
        }
    }
}

void ScrollGroup_SetHorizontal(GUIScrollGroup* self, float x, float width)
{
    // The content loses the vertical scrollbar's room, while the view's own rectangle keeps the
    // full width in both branches below.
    const float clientWidth = self->needsVerticalScrollbar ? width - ScrollbarRoom(self->verticalScrollbar, kWidth) : width;
    if (self->allowHorizontalScroll && clientWidth < self->calcMinWidth)
    {
        self->needsHorizontalScrollbar = true;
        self->minWidth = self->calcMinWidth;
        self->maxWidth = self->calcMaxWidth;
        // The children are laid out over the full content width, not the visible one. A view of
        // 200 over content of 300 places them across 300, keeps its rectangle at 200 and sets
        // clientWidth to 300.
        Group_SetHorizontal(self, x, self->calcMinWidth);
        // Has to follow the call above, which stores the content's width in the rectangle.
        self->rect.m_Width = width;
        self->clientWidth = self->calcMinWidth;
    }
    else
    {
        // Reset explicitly, since the flag may still be set from an earlier placement, and both
        // height methods read it.
        self->needsHorizontalScrollbar = false;
        if (self->allowHorizontalScroll)
        {
            self->minWidth = self->calcMinWidth;
            self->maxWidth = self->calcMaxWidth;
        }
        Group_SetHorizontal(self, x, clientWidth);
        self->rect.m_Width = width;
        self->clientWidth = clientWidth;
    }
}

// Needs SetHorizontal to have run: it settles the widths that wrapped text depends on and whether
// a horizontal scrollbar takes room here.
void ScrollGroup_CalcHeight(GUIScrollGroup* self)
{
    const float oldMin = self->minHeight, oldMax = self->maxHeight;
    if (self->allowVerticalScroll)
        self->minHeight = self->maxHeight = 0.0f;
    Group_CalcHeight(self);
    // Saved before the scrollbar's room is added, so these two describe the content alone.
    self->calcMinHeight = self->minHeight;
    self->calcMaxHeight = self->maxHeight;
    if (self->needsHorizontalScrollbar)
    {
        const float room = ScrollbarRoom(self->horizontalScrollbar, kHeight);
        self->minHeight += room;
        self->maxHeight += room;
    }
    if (self->allowVerticalScroll)
    {
        // The same cap and restoring of option limits as in the width pass: 32 unless options gave
        // a minimum, and no stretching once they gave a maximum.
        if (self->minHeight > 32.0f)
            self->minHeight = 32.0f;
        if (oldMin != 0.0f)
            self->minHeight = oldMin;
        if (oldMax != 0.0f)
        {
            self->maxHeight = oldMax;
            self->stretchHeight = 0;
        }
    }
}

void ScrollGroup_SetVertical(GUIScrollGroup* self, float y, float height)
{
    float available = height;
    // A horizontal scrollbar lies inside the view, so it lowers the height left for content.
    if (self->needsHorizontalScrollbar)
        available -= ScrollbarRoom(self->horizontalScrollbar, kHeight);
    if (self->allowVerticalScroll && available < self->calcMinHeight)
    {
        if (!self->needsHorizontalScrollbar && !self->needsVerticalScrollbar)
        {
            // Room for a vertical scrollbar narrows the content: its heights are measured again.
            self->clientWidth = std::max(self->rect.m_Width - ScrollbarRoom(self->verticalScrollbar, kWidth), self->calcMinWidth);
            // The placement below stores the narrower client width in the rectangle, so the view's
            // full width is set aside and put back afterwards.
            const float width = self->rect.m_Width;
            // Width placement must come before the new height pass, because text that wraps within
            // fewer units may grow taller. Both go through the class slots, so calcMinHeight is
            // fresh when it is read below.
            SetHorizontalCall::Call(self, self->rect.m_XMin, self->clientWidth);
            CalcHeightCall::Call(self);
            self->rect.m_Width = width;
        }
        // The reported range is swapped for the content's while the children are placed, then put
        // back.
        const float oldMin = self->minHeight, oldMax = self->maxHeight;
        self->minHeight = self->calcMinHeight;
        self->maxHeight = self->calcMaxHeight;
        // As with the width, the children get the full content height: content of 400 in a view of
        // 100 is placed over 400, with the rectangle at 100 and clientHeight at 400.
        Group_SetVertical(self, y, self->calcMinHeight);
        self->minHeight = oldMin;
        self->maxHeight = oldMax;
        // Has to follow the placement, which stored the content's height in the rectangle.
        self->rect.m_Height = height;
        self->clientHeight = self->calcMinHeight;
    }
    else
    {
        if (self->allowVerticalScroll)
        {
            self->minHeight = self->calcMinHeight;
            self->maxHeight = self->calcMaxHeight;
        }
        Group_SetVertical(self, y, available);
        self->rect.m_Height = height;
        self->clientHeight = available;
    }
}

// ---- Word-wrap sizer -----------------------------------------------------------------------------
void WordWrap_ctor(GUIWordWrapSizer* self, GUIStyle* style, GUIContent* content, TalvexArrayOf<GUILayoutOption*>* options)
{
    // Zeros mark both ranges as still to be measured; options applied below may fill some of them
    // in.
    Entry_ctor(self, 0, 0, 0, 0, style);
    // The text is measured later, in the passes, so the sizer keeps a GUIContent of its own made
    // from the caller's.
    self->content = GUIContent_New(content);
    GUILayoutEntry_ApplyOptions(self, options);
    // CalcHeight overwrites the height range on each run, so the limits from options are
    // remembered apart from it. Zero means no limit was given.
    self->forcedMinHeight = self->minHeight;
    self->forcedMaxHeight = self->maxHeight;
}

void WordWrap_CalcWidth(GUIWordWrapSizer* self)
{
    // With both ends known, from options or from an earlier pass, there is no need to measure the
    // text.
    if (self->minWidth != 0.0f && self->maxWidth != 0.0f)
        return;
    float lo = 0.0f, hi = 0.0f;
    GUIStyle_CalcMinMaxWidth(self->m_Style, self->content, lo, hi);
    // Fills just the end that is missing, so a maxWidth option survives while its counterpart is
    // measured if still 0.
    if (self->minWidth == 0.0f)
        self->minWidth = lo;
    if (self->maxWidth == 0.0f)
        self->maxWidth = hi;
}

void WordWrap_CalcHeight(GUIWordWrapSizer* self)
{
    if (self->forcedMinHeight != 0.0f && self->forcedMaxHeight != 0.0f)
        return;
    // Reads the width stored by the horizontal placement, so the result holds only if
    // SetHorizontal ran first. This is why the layout finishes the widths before it starts on the
    // heights.
    const float h = GUIStyle_CalcHeight(self->m_Style, self->content, self->rect.m_Width);
    // An end fixed by options stays; the other takes the measured height. Starting from the forced
    // values rather than the current ones lets a later pass with another width give another
    // height.
    self->minHeight = self->forcedMinHeight != 0.0f ? self->forcedMinHeight : h;
    self->maxHeight = self->forcedMaxHeight != 0.0f ? self->forcedMaxHeight : h;
}

// ---- Layout caches -------------------------------------------------------------------------------
void LayoutCache_ctor(LayoutCache* self)
{
    self->topLevel = GUILayoutGroup_New();
    self->layoutGroups = KyrelEngineInternal::GenericStack_New();
    // The top-level group is the bottom of the stack, so closing the last nested group finds it
    // there again.
    KyrelEngineInternal::GenericStack_Push(self->layoutGroups, self->topLevel);
    // Holds the groups that are laid out on their own, outside the top-level group, such as those
    // opened by BeginLayoutArea.
    self->windows = GUILayoutGroup_New();
}

LayoutCache* LayoutCache_New()
{
    LayoutCache* cache = TalvexNew<LayoutCache>(TalvexClassOf<LayoutCache>());
    LayoutCache_ctor(cache);
    return cache;
}

// The caches selected lately, by identifier: the manager's passes select every script's cache
// in turn, each once per call, so one remembered selection alone misses on every call. An entry
// stands for its dictionary's value while that dictionary has not changed since (objects never
// move, and the dictionary keeps the cache alive).
struct RecentSelection
{
    TalvexDictionary<int32_t, LayoutCache*>* stored = nullptr;
    // The dictionary's version at the time of remembering. A different version now means the
    // dictionary has changed and the entry no longer counts.
    int32_t version = 0;
    int32_t instanceID = 0;
    // Null marks an unused slot; the selection tests for it.
    LayoutCache* cache = nullptr;
};
// Tied to the shift by 28 in GUILayoutUtility_SelectIDList, which leaves four bits and so an index
// from 0 to 15. Changing one requires changing the other.
const uint32_t kRecentSelections = 16; // the top four bits of the hash pick one
RecentSelection s_RecentSelections[kRecentSelections];

void GUILayoutUtility_cctor()
{
    // New dictionaries: nothing remembered of the old ones holds.
    for (RecentSelection& recent : s_RecentSelections)
        recent = RecentSelection{};
    GUILayoutUtilityStatics* statics = GUILayoutUtility_Statics();
    statics->storedLayouts = TalvexDictionary_New<int32_t, LayoutCache*>();
    statics->storedWindows = TalvexDictionary_New<int32_t, LayoutCache*>();
    // A working copy outside both dictionaries. Selecting a cache copies its references into this
    // object instead of replacing it.
    statics->current = LayoutCache_New();
    statics->kDummyRect = kDummyRect;
}

// The working copy the layout calls operate on. Its topLevel is the innermost open group, which
// moves as groups open and close, while the selected cache's own topLevel stays at the root.
LayoutCache* Current()
{
    return GUILayoutUtility_Statics()->current;
}

EventType CurrentType()
{
    return Event_get_type(Event_get_current());
}

// The group as GUILayoutGroup_New makes it, from the cache's last tree when that group is a plain
// group: every layout event of every script starts two trees, and two allocations each cost more
// than the rest of an empty OnGUI. Its entry list is kept, emptied. `like`, when given, is a group
// that took its settings from the same style just before: they are copied rather than read from the
// style again (each is a call into the engine).
GUILayoutGroup* RenewedGroup(GUILayoutGroup* group, GUILayoutGroup* like = nullptr)
{
    // The exact class is required because the clearing below covers the size of a plain group; a
    // deriving class would keep its extra fields.
    if (group == nullptr || TalvexObjectGetClass(group) != TalvexClassOf<GUILayoutGroup>())
        return GUILayoutGroup_New();
    // Taken out before the memory is cleared, which would otherwise lose the list.
    TalvexList<GUILayoutEntry*>* entries = group->entries;
    // Clears the fields after the TalvexObject part, so the object keeps its class. This also
    // drops m_Margin, and the margin goes back to the four integers.
    std::memset(reinterpret_cast<char*>(group) + sizeof(TalvexObject), 0, sizeof(GUILayoutGroup) - sizeof(TalvexObject));
    Group_InitFields(group, entries);
    // Drops the children of the last tree, so the new one starts out empty.
    TalvexList_Clear(entries);
    GUIStyle* none = GUIStyle_get_none();
    group->m_Style = none;
    // Copying is valid only if the other group's settings came from the none style as well;
    // otherwise the style is applied in full.
    if (like != nullptr && like->m_Style == none)
    {
        group->stretchWidth = like->stretchWidth;
        group->stretchHeight = like->stretchHeight;
        SetGroupMargins(group, GroupMargins(like));
    }
    else
        Group_ApplyStyleSettings(group, none);
    return group;
}

// A fresh tree for the cache and the working copy. `renewedTop`: the top-level group was just
// renewed, so the windows group can copy its settings.
void StartTree(LayoutCache* cache, GUILayoutGroup* topLevel, bool renewedTop)
{
    LayoutCache* current = Current();
    // Cache and working copy point to the same group, so what this layout event builds is what
    // later events find in the cache.
    cache->topLevel = current->topLevel = topLevel;
    // Clears the stack of whichever cache was last replayed. The cache has to be selected first,
    // or another cache's stack would be emptied and then shared.
    KyrelEngineInternal::GenericStack_Clear(current->layoutGroups);
    KyrelEngineInternal::GenericStack_Push(current->layoutGroups, topLevel);
    cache->layoutGroups = current->layoutGroups;
    cache->windows = current->windows = RenewedGroup(cache->windows, renewedTop ? topLevel : nullptr);
}

// Copies references, not contents: groups pushed and cursors moved afterwards act on the cached
// objects themselves.
void Replay(LayoutCache* cache)
{
    LayoutCache* current = Current();
    current->topLevel = cache->topLevel;
    current->layoutGroups = cache->layoutGroups;
    current->windows = cache->windows;
}

// Opens a group in two ways. A layout or used event builds a new group and adds it to the parent;
// other events fetch the group built at the same place in the call order, so scripts must open the
// same groups in the same order in both.
GUILayoutGroup* OpenGroup(GUILayoutGroup* parent, GUIStyle* style, TalvexArrayOf<GUILayoutOption*>* options, TalvexObject* layoutType)
{
    GUILayoutGroup* group;
    const EventType type = CurrentType();
    if (type == EventType_Layout || type == EventType_Used)
    {
        group = GUILayoutUtility_CreateGUILayoutGroupInstanceOfType(layoutType);
        // The style goes first so that options can override its stretch flags.
        GUILayoutEntry_set_style(group, style);
        if (options != nullptr)
            GUILayoutEntry_ApplyOptions(group, options);
        GUILayoutGroup_Add(parent, group);
    }
    else
    {
        GUILayoutEntry* next = GUILayoutGroup_GetNext(parent);
        // The entry at this position may be a control instead of a group if the calls differ from
        // those made during layout; that ends in the exception below rather than a bad cast.
        group = next && TalvexClassIsAssignableFrom(TalvexClassOf<GUILayoutGroup>(), TalvexObjectGetClass(next)) ? static_cast<GUILayoutGroup*>(next) : nullptr;
        if (group == nullptr)
            TalvexRaise<TalvexArgumentException>(
                (std::string("GUILayout: Mismatched LayoutGroup.") + EventType_Name(Event_get_rawType(Event_get_current()))).c_str());
        // Starts reading at the first entry, since an earlier event may have moved the cursor.
        GUILayoutGroup_ResetCursor(group);
    }
    LayoutCache* current = Current();
    // Stack top and topLevel are set together. GUILayoutUtility_EndLayoutGroup depends on the two
    // matching.
    KyrelEngineInternal::GenericStack_Push(current->layoutGroups, group);
    current->topLevel = group;
    return group;
}
} // namespace

// ---- Public operations ---------------------------------------------------------------------------
GUILayoutOption* GUILayoutOption_New(GUILayoutOptionType type, TalvexObject* value)
{
    GUILayoutOption* option = TalvexNew<GUILayoutOption>(TalvexClassOf<GUILayoutOption>());
    option->type = type;
    option->value = value;
    return option;
}

// These seven go through the class's slots, so a caller holding any entry gets the behaviour of
// its real class.
RectOffset* GUILayoutEntry_get_margin(GUILayoutEntry* self) { return MarginCall::Call(self); }
void GUILayoutEntry_CalcWidth(GUILayoutEntry* self) { CalcWidthCall::Call(self); }
void GUILayoutEntry_CalcHeight(GUILayoutEntry* self) { CalcHeightCall::Call(self); }
void GUILayoutEntry_SetHorizontal(GUILayoutEntry* self, float x, float width) { SetHorizontalCall::Call(self, x, width); }
void GUILayoutEntry_SetVertical(GUILayoutEntry* self, float y, float height) { SetVerticalCall::Call(self, y, height); }
void GUILayoutEntry_ApplyStyleSettings(GUILayoutEntry* self, GUIStyle* style) { ApplyStyleSettingsCall::Call(self, style); }
void GUILayoutEntry_ApplyOptions(GUILayoutEntry* self, TalvexArrayOf<GUILayoutOption*>* options) { ApplyOptionsCall::Call(self, options); }

void GUILayoutEntry_set_style(GUILayoutEntry* self, GUIStyle* value)
{
    self->m_Style = value;
    // Dispatched, so a group also takes its margins from the style here.
    GUILayoutEntry_ApplyStyleSettings(self, value);
}

GUILayoutEntry* GUILayoutEntry_New(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style)
{
    GUILayoutEntry* entry = TalvexNew<GUILayoutEntry>(TalvexClassOf<GUILayoutEntry>());
    // A null style is accepted and becomes the none style.
    Entry_ctor(entry, minWidth, maxWidth, minHeight, maxHeight, style);
    return entry;
}

GUILayoutEntry* GUILayoutEntry_New(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                                   TalvexArrayOf<GUILayoutOption*>* options)
{
    GUILayoutEntry* entry = TalvexNew<GUILayoutEntry>(TalvexClassOf<GUILayoutEntry>());
    Entry_ctorOptions(entry, minWidth, maxWidth, minHeight, maxHeight, style, options);
    return entry;
}

GUILayoutGroup* GUILayoutGroup_New()
{
    GUILayoutGroup* group = TalvexNew<GUILayoutGroup>(TalvexClassOf<GUILayoutGroup>());
    Group_ctor(group);
    return group;
}

void GUILayoutGroup_Add(GUILayoutGroup* self, GUILayoutEntry* entry)
{
    TalvexList_Add(self->entries, entry);
}

// Hands out the entries in the order they were added, one per call. Asking for more than layout
// recorded, such as a fourth control in a group of three, raises an exception instead of returning
// null.
GUILayoutEntry* GUILayoutGroup_GetNext(GUILayoutGroup* self)
{
    const int32_t count = TalvexList_get_Count(self->entries);
    // The cursor moves on only when an entry is returned, so GetLast finds that entry at cursor -
    // 1.
    if (self->cursor < count)
        return ChildAt(self, self->cursor++);
    char text[256];
    std::snprintf(text, sizeof(text), "Getting control %d's position in a group with only %d controls when doing %s", int(self->cursor), int(count),
                  EventType_Name(Event_get_rawType(Event_get_current())));
    // Does not return, which is why no value follows.
    TalvexRaise<TalvexArgumentException>(text);
}

Rect GUILayoutGroup_GetLast(GUILayoutGroup* self)
{
    const int32_t count = TalvexList_get_Count(self->entries);
    // Nothing has been handed out yet. Unlike GetNext, this method logs its errors and returns the
    // dummy rectangle, so the script's OnGUI carries on.
    if (self->cursor == 0)
    {
        Debug_LogError(TalvexStringNew("You cannot call GetLast immediately after beginning a group."));
        return kDummyRect;
    }
    if (self->cursor <= count)
        return ChildAt(self, self->cursor - 1)->rect;
    char text[256];
    std::snprintf(text, sizeof(text), "Getting control %d's position in a group with only %d controls when doing %s", int(self->cursor), int(count),
                  EventType_Name(Event_get_type(Event_get_current())));
    Debug_LogError(TalvexStringNew(text));
    return kDummyRect;
}

GUIScrollGroup* GUIScrollGroup_New()
{
    GUIScrollGroup* group = TalvexNew<GUIScrollGroup>(TalvexClassOf<GUIScrollGroup>());
    ScrollGroup_ctor(group);
    return group;
}

GUIWordWrapSizer* GUIWordWrapSizer_New(GUIStyle* style, GUIContent* content, TalvexArrayOf<GUILayoutOption*>* options)
{
    GUIWordWrapSizer* sizer = TalvexNew<GUIWordWrapSizer>(TalvexClassOf<GUIWordWrapSizer>());
    WordWrap_ctor(sizer, style, content, options);
    return sizer;
}

GUILayoutUtilityStatics* GUILayoutUtility_Statics()
{
    return GUIStaticsOf<GUILayoutUtilityStatics, GUILayoutUtility>();
}


// Looks in three places, cheapest first: the last selection, the small table of recent ones, then
// the dictionary, where a missing cache is created. Whichever answers, the cache is replayed into
// the working copy before it is returned.
LayoutCache* GUILayoutUtility_SelectIDList(int32_t instanceID, bool isWindow)
{
    GUILayoutUtilityStatics* statics = GUILayoutUtility_Statics();
    // Scripts and windows have separate dictionaries, so one number can name a script's cache and
    // a window's cache at once. The quick checks compare the dictionary as well for that reason.
    TalvexDictionary<int32_t, LayoutCache*>* stored = isWindow ? statics->storedWindows : statics->storedLayouts;
    LayoutCache* cache = nullptr;
    // Multiplicative hashing: instance IDs of one kind of object come in steps of a power of two.
    RecentSelection& recent = s_RecentSelections[(uint32_t(instanceID) * 2654435761u) >> 28];
    // The version test rejects a remembered cache once the dictionary has changed, even if the
    // identifier matches.
    if (stored != nullptr && stored == statics->lastSelectedIn && instanceID == statics->lastSelectedID && stored->_version == statics->lastSelectedVersion)
        cache = statics->lastSelected;
    else if (stored != nullptr && recent.stored == stored && recent.instanceID == instanceID && recent.version == stored->_version &&
             recent.cache != nullptr)
    {
        // The table slot comes from the hash's top bits: identifiers 16 and 32, alike in their low
        // four bits, fall into slots 14 and 12.
        cache = recent.cache;
        statics->lastSelectedIn = stored;
        statics->lastSelectedVersion = stored->_version;
        statics->lastSelectedID = instanceID;
        statics->lastSelected = cache;
    }
    else
    {
        // A stored null counts as missing and is replaced by a new cache.
        if (!TalvexDictionary_TryGetValue(stored, instanceID, cache) || cache == nullptr)
        {
            cache = LayoutCache_New();
            TalvexDictionary_set_Item(stored, instanceID, cache);
        }
        statics->lastSelectedIn = stored;
        // The version is read after the insertion above; read earlier, it would already be out of
        // date for the cache just added.
        statics->lastSelectedVersion = stored->_version;
        statics->lastSelectedID = instanceID;
        statics->lastSelected = cache;
        // Overwrites whatever shared this slot. The displaced identifier is still found through
        // the dictionary.
        recent = RecentSelection{stored, stored->_version, instanceID, cache};
    }
    Replay(cache);
    return cache;
}

void GUILayoutUtility_Begin(int32_t instanceID)
{
    // Selecting the cache replays it already; a layout event starts its tree over.
    LayoutCache* cache = GUILayoutUtility_SelectIDList(instanceID, false);
    // Events other than layout keep the cached tree, whose rectangles the controls then read back
    // in order.
    if (CurrentType() == EventType_Layout)
        StartTree(cache, RenewedGroup(cache->topLevel), true);
}

void GUILayoutUtility_BeginWindow(int32_t windowID, GUIStyle* style, TalvexArrayOf<GUILayoutOption*>* options)
{
    LayoutCache* cache = GUILayoutUtility_SelectIDList(windowID, true);
    // Controls need the tree from the last layout event, so it is left as it stands.
    if (CurrentType() != EventType_Layout)
    {
        Replay(cache);
        return;
    }
    // The window's last tree's group, renewed as a script's is: its entry list keeps the room
    // the window's controls took.
    GUILayoutGroup* group = RenewedGroup(cache->topLevel);
    // Gives the renewed group the window's style and margins in place of the none style's. Options
    // follow, so they can override it.
    GUILayoutEntry_set_style(group, style);
    // Makes GUILayoutUtility_Layout treat the group as a window, keeping its own position rather
    // than starting at 0.
    group->windowID = windowID;
    if (options != nullptr)
        GUILayoutEntry_ApplyOptions(group, options);
    // The group now carries the window's style, so the windows group must not copy its settings
    // and false is passed.
    StartTree(cache, group, false);
}

// Turns the tree recorded during a layout event into rectangles. The order is fixed: widths
// measured, widths placed, heights measured, heights placed, since wrapped text needs its final
// width before its height is known.
void GUILayoutUtility_Layout()
{
    LayoutCache* current = Current();
    GUILayoutGroup* top = current->topLevel;
    if (top->windowID == -1)
    {
        const float screenWidth = float(TalvexICall::KyrelEngine_Screen::get_width());
        const float screenHeight = float(TalvexICall::KyrelEngine_Screen::get_height());
        // The class test is exact because a deriving group may measure an empty list differently.
        if (TalvexObjectGetClass(top) == TalvexClassOf<GUILayoutGroup>() && TalvexList_get_Count(top->entries) == 0)
        {
            // A script without layout calls: an empty group spans its padding, both passes at once
            // (what the four passes give an empty group, with its style read once).
            const Margins padding = ReadOffset(GUIStyle_get_padding(top->m_Style));
            top->minWidth = top->maxWidth = float(padding.left + padding.right);
            top->rect.m_XMin = 0.0f;
            // The size is the smaller of screen and padding: padding of 4 and 6 gives a width of
            // 10.
            top->rect.m_Width = std::min(screenWidth, top->maxWidth);
            top->minHeight = top->maxHeight = float(padding.top + padding.bottom);
            top->rect.m_YMin = 0.0f;
            top->rect.m_Height = std::min(screenHeight, top->maxHeight);
        }
        else if (TalvexObjectGetClass(top) == TalvexClassOf<GUILayoutGroup>())
        {
            // A script's top-level group is a plain group (Begin makes it): its own passes, called
            // directly rather than through its class's slots.
            Group_CalcWidth(top);
            // The group gets its own maximum if the screen has room for it: content of at most 300
            // on a screen of 800 is laid out over 300. Stretching children do not widen it
            // further.
            Group_SetHorizontal(top, 0.0f, std::min(screenWidth, top->maxWidth));
            Group_CalcHeight(top);
            Group_SetVertical(top, 0.0f, std::min(screenHeight, top->maxHeight));
        }
        else
        {
            // A deriving class may override the passes, so they go through its slots.
            CalcWidthCall::Call(top);
            SetHorizontalCall::Call(top, 0.0f, std::min(screenWidth, top->maxWidth));
            CalcHeightCall::Call(top);
            SetVerticalCall::Call(top, 0.0f, std::min(screenHeight, top->maxHeight));
        }
    }
    else
        GUILayoutUtility_LayoutSingleGroup(top);
    // Areas are laid out after the main group and independently of it.
    GUILayoutUtility_LayoutFreeGroup(current->windows);
}

void GUILayoutUtility_LayoutFromEditorWindow()
{
    LayoutCache* current = Current();
    GUILayoutGroup* top = current->topLevel;
    CalcWidthCall::Call(top);
    // Spans the full screen size whatever the group's maximum is, unlike GUILayoutUtility_Layout,
    // which stops at the maximum.
    SetHorizontalCall::Call(top, 0.0f, float(TalvexICall::KyrelEngine_Screen::get_width()));
    CalcHeightCall::Call(top);
    SetVerticalCall::Call(top, 0.0f, float(TalvexICall::KyrelEngine_Screen::get_height()));
    GUILayoutUtility_LayoutFreeGroup(current->windows);
}

void GUILayoutUtility_LayoutFreeGroup(GUILayoutGroup* toplevel)
{
    // The entries here are groups added by OpenGroup, each laid out at the position it already
    // holds.
    for (int32_t i = 0; i < TalvexList_get_Count(toplevel->entries); ++i)
        GUILayoutUtility_LayoutSingleGroup(TalvexCast<GUILayoutGroup>(ChildAt(toplevel, i)));
    // Later events fetch these groups through GetNext, which has to start from the first one
    // again.
    GUILayoutGroup_ResetCursor(toplevel);
}

void GUILayoutUtility_LayoutSingleGroup(GUILayoutGroup* group)
{
    // The range is read before measuring, which changes it, and then bounds the result. With
    // limits of 100 to 200 and content needing 250, the measured maximum becomes 250 but the group
    // is still placed at 200.
    float lo = group->minWidth, hi = group->maxWidth;
    CalcWidthCall::Call(group);
    // The position is kept as it was; only the size is worked out here.
    SetHorizontalCall::Call(group, group->rect.m_XMin, Clamp(group->maxWidth, lo, hi));
    // Like the widths, the height limits have to be read before CalcHeight replaces them.
    lo = group->minHeight;
    hi = group->maxHeight;
    CalcHeightCall::Call(group);
    SetVerticalCall::Call(group, group->rect.m_YMin, Clamp(group->maxHeight, lo, hi));
}

GUILayoutGroup* GUILayoutUtility_BeginLayoutGroup(GUIStyle* style, TalvexArrayOf<GUILayoutOption*>* options, TalvexObject* layoutType)
{
    // The parent is the innermost open group, so nesting follows the order of the calls.
    return OpenGroup(Current()->topLevel, style, options, layoutType);
}

void GUILayoutUtility_EndLayoutGroup()
{
    LayoutCache* current = Current();
    // Call once for each group opened. The bottom entry, pushed when the tree was started, must
    // stay on the stack, because the next line makes the top entry current again.
    KyrelEngineInternal::GenericStack_Pop(current->layoutGroups);
    current->topLevel = static_cast<GUILayoutGroup*>(KyrelEngineInternal::GenericStack_Peek(current->layoutGroups));
}

GUILayoutGroup* GUILayoutUtility_BeginLayoutArea(GUIStyle* style, TalvexObject* layoutType)
{
    // The parent is the windows group, so an area takes no room in the group around it. It is
    // still pushed on the same stack, and controls that follow go into it until EndLayoutGroup.
    return OpenGroup(Current()->windows, style, nullptr, layoutType);
}

// Does half its work per event: during layout it records an entry for the control, and later it
// returns the rectangle computed for that entry. The calls must come in the same order in both
// events, since entries are matched by position alone.
Rect GUILayoutUtility_GetRect(GUIContent* content, GUIStyle* style, TalvexArrayOf<GUILayoutOption*>* options)
{
    GUIUtility_CheckOnGUI();
    const EventType type = CurrentType();
    if (type == EventType_Layout)
    {
        // Such a style's height is unknown until the width is settled, so measuring is left to a
        // sizer that runs within the passes.
        if (GUIStyle_get_isHeightDependantOnWidth(style))
            GUILayoutGroup_Add(Current()->topLevel, GUIWordWrapSizer_New(style, content, options));
        else
        {
            // The measured size serves as both minimum and maximum; the options may then widen or
            // narrow that range.
            const Vector2 size = GUIStyle_CalcSize(style, content);
            GUILayoutGroup_Add(Current()->topLevel, GUILayoutEntry_New(size.x, size.x, size.y, size.y, style, options));
        }
        return kDummyRect;
    }
    // Returns before GetNext, so a used event does not advance the cursor.
    if (type == EventType_Used)
        return kDummyRect;
    return GUILayoutGroup_GetNext(Current()->topLevel)->rect;
}

// Same two halves as the overload above, but the caller supplies the size and no content is
// measured.
Rect GUILayoutUtility_GetRect(float width, float height, GUIStyle* style, TalvexArrayOf<GUILayoutOption*>* options)
{
    const EventType type = CurrentType();
    if (type == EventType_Layout)
    {
        GUILayoutGroup_Add(Current()->topLevel, GUILayoutEntry_New(width, width, height, height, style, options));
        return kDummyRect;
    }
    if (type == EventType_Used)
        return kDummyRect;
    return GUILayoutGroup_GetNext(Current()->topLevel)->rect;
}

Rect GUILayoutUtility_GetLastRect()
{
    const EventType type = CurrentType();
    // In these events GetRect has handed out no real rectangle, so there is none to repeat.
    if (type == EventType_Layout || type == EventType_Used)
        return kDummyRect;
    return GUILayoutGroup_GetLast(Current()->topLevel);
}

GUIStyle* GUILayoutUtility_get_spaceStyle()
{
    GUILayoutUtilityStatics* statics = GUILayoutUtility_Statics();
    // Created once and then shared, because IsSpace recognises a space by this very object.
    if (statics->s_SpaceStyle == nullptr)
        statics->s_SpaceStyle = GUIStyle_New();
    // Set again on each call, so a change made to the shared style does not last. A space
    // therefore stretches through its own options, not through its style.
    GUIStyle_set_stretchWidth(statics->s_SpaceStyle, false);
    return statics->s_SpaceStyle;
}

GUILayoutGroup* GUILayoutUtility_CreateGUILayoutGroupInstanceOfType(TalvexObject* layoutType)
{
    TalvexClass* klass = TalvexClassFromTypeObject(layoutType);
    // Checked before the instance is created, so an unsuitable type raises an argument exception
    // and the cast below holds.
    if (klass == nullptr || !TalvexClassIsAssignableFrom(TalvexClassOf<GUILayoutGroup>(), klass))
        TalvexRaise<TalvexArgumentException>("LayoutType needs to be of type GUILayoutGroup");
    // Passes no constructor arguments, so the type is created through its parameterless
    // constructor.
    return static_cast<GUILayoutGroup*>(TalvexReflectionCreateInstance(static_cast<TalvexTypeObject*>(layoutType), nullptr));
}

namespace
{
void Entry_ctorMember(GUILayoutEntry* self, float a, float b, float c, float d, GUIStyle* style) { Entry_ctor(self, a, b, c, d, style); }
// The two wrappers give each GetRect overload a name of its own, since an overloaded name does not
// say which function to register below.
Rect GUILayoutUtility_GetRectContent(GUIContent* content, GUIStyle* style, TalvexArrayOf<GUILayoutOption*>* options)
{
    return GUILayoutUtility_GetRect(content, style, options);
}
Rect GUILayoutUtility_GetRectSize(float width, float height, GUIStyle* style, TalvexArrayOf<GUILayoutOption*>* options)
{
    return GUILayoutUtility_GetRect(width, height, style, options);
}
// Registered under its name but has nothing to do; groups are closed by EndLayoutGroup.
void GUILayoutUtility_EndGroup(TalvexString*) {}
Rect GUILayoutUtility_Internal_GetWindowRect(int32_t id) { return TalvexICall::KyrelEngine_GUILayoutUtility::Internal_GetWindowRect(id); }
void GUILayoutOption_ctor(GUILayoutOption* self, GUILayoutOptionType type, TalvexObject* value)
{
    self->type = type;
    self->value = value;
}
} // namespace

TALVEX_ENUM_CLASS(GUILayoutOptionType, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUILayoutOption+Type");

TALVEX_CLASS(GUILayoutOption, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUILayoutOption", kSealedClass)
{
    TALVEX_FIELD(type, kHiddenField);
    TALVEX_FIELD(value, kHiddenField);
    TALVEX_CONSTRUCTOR(GUILayoutOption_ctor);
}

// The method names registered here have to match the strings in the TalvexVirtualCall aliases at
// the top, through which the passes find their slots.
TALVEX_CLASS(GUILayoutEntry, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUILayoutEntry", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(minWidth, kPublicField);
    TALVEX_FIELD(maxWidth, kPublicField);
    TALVEX_FIELD(minHeight, kPublicField);
    TALVEX_FIELD(maxHeight, kPublicField);
    TALVEX_FIELD(rect, kPublicField);
    TALVEX_FIELD(stretchWidth, kPublicField);
    TALVEX_FIELD(stretchHeight, kPublicField);
    TALVEX_FIELD(m_Style, kHiddenField);
    TALVEX_CONSTRUCTOR(Entry_ctorMember);
    TALVEX_CONSTRUCTOR(Entry_ctorOptions);
    TALVEX_VIRTUAL_METHOD("ToString", Entry_ToString, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_margin", Entry_get_margin, kTalvexMethodPublic);
    // Both measuring slots share the empty function. If either gets a body of its own, Axis::Calc
    // must stop skipping plain entries.
    TALVEX_VIRTUAL_METHOD("CalcWidth", Entry_Nothing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalcHeight", Entry_Nothing, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetHorizontal", Entry_SetHorizontal, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetVertical", Entry_SetVertical, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ApplyStyleSettings", Entry_ApplyStyleSettings, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("ApplyOptions", Entry_ApplyOptions, kTalvexMethodPublic);
    TALVEX_METHOD("get_style", GUILayoutEntry_get_style, kTalvexMethodPublic);
    TALVEX_METHOD("set_style", GUILayoutEntry_set_style, kTalvexMethodPublic);
}

// Replaces all the entry's virtual methods, so a group differs from an entry in measuring,
// placing, margins, styles and options alike.
TALVEX_CLASS(GUILayoutGroup, GUILayoutEntry, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUILayoutGroup", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(entries, kPublicField);
    TALVEX_FIELD(isVertical, kPublicField);
    TALVEX_FIELD(resetCoords, kPublicField);
    TALVEX_FIELD(spacing, kPublicField);
    TALVEX_FIELD(sameSize, kPublicField);
    TALVEX_FIELD(isWindow, kPublicField);
    TALVEX_FIELD(windowID, kPublicField);
    TALVEX_FIELD(cursor, kHiddenField);
    TALVEX_FIELD(stretchableCountX, kHiddenField);
    TALVEX_FIELD(stretchableCountY, kHiddenField);
    TALVEX_FIELD(userSpecifiedWidth, kHiddenField);
    TALVEX_FIELD(userSpecifiedHeight, kHiddenField);
    TALVEX_FIELD(childMinWidth, kHiddenField);
    TALVEX_FIELD(childMaxWidth, kHiddenField);
    TALVEX_FIELD(childMinHeight, kHiddenField);
    TALVEX_FIELD(childMaxHeight, kHiddenField);
    TALVEX_FIELD(m_Margin, kHiddenField);
    TALVEX_FIELD(m_MarginLeft, kHiddenField);
    TALVEX_FIELD(m_MarginRight, kHiddenField);
    TALVEX_FIELD(m_MarginTop, kHiddenField);
    TALVEX_FIELD(m_MarginBottom, kHiddenField);
    TALVEX_CONSTRUCTOR(Group_ctor);
    TALVEX_VIRTUAL_METHOD("ToString", Group_ToString, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("get_margin", Group_get_margin, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalcWidth", Group_CalcWidth, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalcHeight", Group_CalcHeight, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetHorizontal", Group_SetHorizontal, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetVertical", Group_SetVertical, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ApplyStyleSettings", Group_ApplyStyleSettings, kTalvexMethodFamily);
    TALVEX_VIRTUAL_METHOD("ApplyOptions", Group_ApplyOptions, kTalvexMethodPublic);
    TALVEX_METHOD("Add", GUILayoutGroup_Add, kTalvexMethodPublic);
    TALVEX_METHOD("ResetCursor", GUILayoutGroup_ResetCursor, kTalvexMethodPublic);
    TALVEX_METHOD("GetNext", GUILayoutGroup_GetNext, kTalvexMethodPublic);
    TALVEX_METHOD("GetLast", GUILayoutGroup_GetLast, kTalvexMethodPublic);
}

// Overrides the four passes alone. Margins, style settings and options work as in a plain group.
TALVEX_CLASS(GUIScrollGroup, GUILayoutGroup, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUIScrollGroup", kSealedClass)
{
    TALVEX_FIELD(calcMinWidth, kPublicField);
    TALVEX_FIELD(calcMaxWidth, kPublicField);
    TALVEX_FIELD(calcMinHeight, kPublicField);
    TALVEX_FIELD(calcMaxHeight, kPublicField);
    TALVEX_FIELD(clientWidth, kPublicField);
    TALVEX_FIELD(clientHeight, kPublicField);
    TALVEX_FIELD(allowHorizontalScroll, kPublicField);
    TALVEX_FIELD(allowVerticalScroll, kPublicField);
    TALVEX_FIELD(needsHorizontalScrollbar, kPublicField);
    TALVEX_FIELD(needsVerticalScrollbar, kPublicField);
    TALVEX_FIELD(horizontalScrollbar, kPublicField);
    TALVEX_FIELD(verticalScrollbar, kPublicField);
    TALVEX_CONSTRUCTOR(ScrollGroup_ctor);
    TALVEX_VIRTUAL_METHOD("CalcWidth", ScrollGroup_CalcWidth, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalcHeight", ScrollGroup_CalcHeight, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetHorizontal", ScrollGroup_SetHorizontal, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetVertical", ScrollGroup_SetVertical, kTalvexMethodPublic);
}

// Overrides just the measuring; placing is inherited from the entry and stores the width that
// CalcHeight then reads.
TALVEX_CLASS(GUIWordWrapSizer, GUILayoutEntry, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUIWordWrapSizer", kSealedClass)
{
    TALVEX_FIELD(content, kHiddenField);
    TALVEX_FIELD(forcedMinHeight, kHiddenField);
    TALVEX_FIELD(forcedMaxHeight, kHiddenField);
    TALVEX_CONSTRUCTOR(WordWrap_ctor);
    TALVEX_VIRTUAL_METHOD("CalcWidth", WordWrap_CalcWidth, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalcHeight", WordWrap_CalcHeight, kTalvexMethodPublic);
}

TALVEX_CLASS(LayoutCache, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUILayoutUtility+LayoutCache", kSealedClass)
{
    TALVEX_FIELD(topLevel, kHiddenField);
    TALVEX_FIELD(layoutGroups, kHiddenField);
    TALVEX_FIELD(windows, kHiddenField);
    TALVEX_CONSTRUCTOR(LayoutCache_ctor);
}

// The lastSelected fields used by SelectIDList are not listed among the registered static fields;
// they serve the native lookup.
TALVEX_CLASS(GUILayoutUtility, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUILayoutUtility", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(GUILayoutUtilityStatics);
    TALVEX_STATIC_FIELD(GUILayoutUtilityStatics, storedLayouts, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUILayoutUtilityStatics, storedWindows, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUILayoutUtilityStatics, current, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUILayoutUtilityStatics, kDummyRect, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUILayoutUtilityStatics, s_SpaceStyle, kTalvexFieldPrivate);
    TALVEX_STATIC_CONSTRUCTOR(GUILayoutUtility_cctor);
    TALVEX_STATIC_METHOD("SelectIDList", GUILayoutUtility_SelectIDList, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Begin", GUILayoutUtility_Begin, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BeginWindow", GUILayoutUtility_BeginWindow, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Layout", GUILayoutUtility_Layout, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LayoutFromEditorWindow", GUILayoutUtility_LayoutFromEditorWindow, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LayoutFreeGroup", GUILayoutUtility_LayoutFreeGroup, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LayoutSingleGroup", GUILayoutUtility_LayoutSingleGroup, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("BeginLayoutGroup", GUILayoutUtility_BeginLayoutGroup, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("EndLayoutGroup", GUILayoutUtility_EndLayoutGroup, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BeginLayoutArea", GUILayoutUtility_BeginLayoutArea, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("EndGroup", GUILayoutUtility_EndGroup, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetRect", GUILayoutUtility_GetRectContent, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetRect", GUILayoutUtility_GetRectSize, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetLastRect", GUILayoutUtility_GetLastRect, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_spaceStyle", GUILayoutUtility_get_spaceStyle, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("CreateGUILayoutGroupInstanceOfType", GUILayoutUtility_CreateGUILayoutGroupInstanceOfType, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Internal_GetWindowRect", GUILayoutUtility_Internal_GetWindowRect, kTalvexMethodPrivate);
}
} // namespace KyrelEngine
