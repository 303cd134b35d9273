/*
 * Places GUI controls without explicit rectangles by joining a layout request to the matching GUI
 * call. A public control picks its styles from the current skin and hands them, with its content,
 * to a worker that makes both calls; the text field does it all in one function, and spaces only
 * reserve room. Begin calls open a group whose direction decides which axis a space uses, and End
 * calls return to the enclosing one. The shared state is the current layout cache and its topLevel
 * group, so calls must nest. Areas and scroll views configure their groups in Layout events and
 * only read them in the others.
 */
#include "scripting/engine/GUILayoutControls.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/GUIGroups.h"
#include "scripting/engine/ObjectModel.h"

namespace KyrelEngine
{
namespace
{
// Measured with the slider style, it gives a layout slider its default height.
constexpr const char* kLayoutSliderSampleText = "mmmm";
// A flexible space outweighs any number of controls that merely expand (weight 1).
constexpr int32_t kFlexibleSpaceWeight = 10000;

// Asks for the skin on each use instead of keeping it, so a skin swapped between two controls
// applies from the next control on.
GUISkin* LayoutCtl_Skin()
{
    return GUI_get_skin();
}

// The innermost open group. A space reads isVertical from it to choose its axis, and
// GUILayout_EndArea sets it again from the group stack, so it is meaningful only while Begin and
// End calls are balanced.
GUILayoutGroup* LayoutCtl_TopLevel()
{
    return GUILayoutUtility_Statics()->current->topLevel;
}

// Areas and scroll views write their group's settings only when this is true. In the other events
// they take the group's rectangle as the layout left it.
bool LayoutCtl_IsLayoutEvent()
{
    return Event_get_type(Event_get_current()) == EventType_Layout;
}

// Wraps a single option, because GUILayoutUtility_GetRect takes its options as an array even when
// there is just one.
GUILayoutOptions* LayoutCtl_OneOption(GUILayoutOption* option)
{
    GUILayoutOptions* options = TalvexArrayNewOf<GUILayoutOption*>(1);
    TalvexArraySet(options, 0, option);
    return options;
}

// BeginLayoutGroup is not told a direction, so it is set on the returned group, in every event and
// before anything is placed inside. A space in the group would otherwise grow along the wrong
// axis.
GUILayoutGroup* LayoutCtl_OpenGroup(GUIStyle* style, GUILayoutOptions* options, bool vertical)
{
    GUILayoutGroup* group = GUILayoutUtility_BeginLayoutGroup(style, options, TypeOf<GUILayoutGroup>());
    group->isVertical = vertical;
    return group;
}

// The members as scripts find them by name (the overloads' default arguments spelled out).
void Layout_LabelImage(Texture* image, GUILayoutOptions* options) { GUILayout_Label(image, options); }
void Layout_LabelText(TalvexString* text, GUILayoutOptions* options) { GUILayout_Label(text, options); }
bool Layout_Button(TalvexString* text, GUILayoutOptions* options) { return GUILayout_Button(text, options); }
bool Layout_RepeatButton(Texture* image, GUILayoutOptions* options) { return GUILayout_RepeatButton(image, options); }
bool Layout_Toggle(bool value, TalvexString* text, GUILayoutOptions* options) { return GUILayout_Toggle(value, text, options); }
float Layout_HorizontalSlider(float value, float left, float right, GUILayoutOptions* options)
{
    return GUILayout_HorizontalSlider(value, left, right, options);
}
TalvexString* Layout_TextField(TalvexString* text, GUILayoutOptions* options) { return GUILayout_TextField(text, options); }
void Layout_BeginHorizontalOptions(GUILayoutOptions* options) { GUILayout_BeginHorizontal(options); }
void Layout_BeginHorizontalStyle(GUIStyle* style, GUILayoutOptions* options) { GUILayout_BeginHorizontal(style, options); }
void Layout_BeginHorizontalFull(GUIContent* content, GUIStyle* style, GUILayoutOptions* options) { GUILayout_BeginHorizontal(content, style, options); }
void Layout_BeginVerticalOptions(GUILayoutOptions* options) { GUILayout_BeginVertical(options); }
void Layout_BeginVerticalFull(GUIContent* content, GUIStyle* style, GUILayoutOptions* options) { GUILayout_BeginVertical(content, style, options); }
void Layout_BeginAreaRect(Rect screenRect) { GUILayout_BeginArea(screenRect); }
void Layout_BeginAreaFull(Rect screenRect, GUIContent* content, GUIStyle* style) { GUILayout_BeginArea(screenRect, content, style); }
Vector2 Layout_BeginScrollViewShort(Vector2 position, GUILayoutOptions* options) { return GUILayout_BeginScrollView(position, options); }
Vector2 Layout_BeginScrollViewFull(Vector2 position, bool alwaysShowHorizontal, bool alwaysShowVertical, GUIStyle* horizontalScrollbar,
                                   GUIStyle* verticalScrollbar, GUIStyle* background, GUILayoutOptions* options)
{
    return GUILayout_BeginScrollView(position, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar, background, options);
}
void Layout_EndScrollViewShort() { GUILayout_EndScrollView(); }
void Layout_EndScrollViewWheel(bool handleScrollWheel) { GUILayout_EndScrollView(handleScrollWheel); }
} // namespace

// ---- Options -------------------------------------------------------------------------------------
GUILayoutOption* GUILayout_Width(float width)
{
    // The size travels as a boxed float, while the expand options box an int32, so code that reads
    // an option must look at its type before unboxing the value.
    return GUILayoutOption_New(GUILayoutOptionType_fixedWidth, TalvexBox<float>(width));
}

GUILayoutOption* GUILayout_Height(float height)
{
    return GUILayoutOption_New(GUILayoutOptionType_fixedHeight, TalvexBox<float>(height));
}

// The value is a stretch weight and not a flag: true becomes 1 and false becomes 0.
// GUILayout_FlexibleSpace starts from the same option and raises the weight.
GUILayoutOption* GUILayout_ExpandWidth(bool expand)
{
    return GUILayoutOption_New(GUILayoutOptionType_stretchWidth, TalvexBox<int32_t>(expand ? 1 : 0));
}

GUILayoutOption* GUILayout_ExpandHeight(bool expand)
{
    return GUILayoutOption_New(GUILayoutOptionType_stretchHeight, TalvexBox<int32_t>(expand ? 1 : 0));
}

// Copies the list in order into a new array of exactly its length. An empty list gives an array of
// length zero, not null.
GUILayoutOptions* GUILayout_Options(std::initializer_list<GUILayoutOption*> options)
{
    GUILayoutOptions* array = TalvexArrayNewOf<GUILayoutOption*>(intptr_t(options.size()));
    intptr_t index = 0;
    for (GUILayoutOption* option : options)
        TalvexArraySet(array, index++, option);
    return array;
}

// ---- Controls ------------------------------------------------------------------------------------
void GUILayout_Label(Texture* image, GUILayoutOptions* options)
{
    GUILayout_DoLabel(GUIContent_Temp(image), GUISkin_get_label(LayoutCtl_Skin()), options);
}

void GUILayout_Label(TalvexString* text, GUILayoutOptions* options)
{
    GUILayout_DoLabel(GUIContent_Temp(text), GUISkin_get_label(LayoutCtl_Skin()), options);
}

// The same content and style serve to measure and to draw, so the rectangle fits what is shown.
// Changing one of the two calls alone would break that match.
void GUILayout_DoLabel(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    GUI_Label(GUILayoutUtility_GetRect(content, style, options), content, style);
}

bool GUILayout_Button(TalvexString* text, GUILayoutOptions* options)
{
    return GUILayout_DoButton(GUIContent_Temp(text), GUISkin_get_button(LayoutCtl_Skin()), options);
}

// GetRect is an argument of the GUI call, so it runs in every event, Layout included. Skipping it
// in some events would make the sequence of requests differ from the one that was laid out.
bool GUILayout_DoButton(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    return GUI_Button(GUILayoutUtility_GetRect(content, style, options), content, style);
}

// Uses the skin's button style, as GUILayout_Button does; only the GUI call in the worker differs.
bool GUILayout_RepeatButton(Texture* image, GUILayoutOptions* options)
{
    return GUILayout_DoRepeatButton(GUIContent_Temp(image), GUISkin_get_button(LayoutCtl_Skin()), options);
}

bool GUILayout_DoRepeatButton(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    return GUI_RepeatButton(GUILayoutUtility_GetRect(content, style, options), content, style);
}

bool GUILayout_Toggle(bool value, TalvexString* text, GUILayoutOptions* options)
{
    return GUILayout_DoToggle(value, GUIContent_Temp(text), GUISkin_get_toggle(LayoutCtl_Skin()), options);
}

// The layout is not given the value, so a toggle asks for the same room on or off. The caller must
// store the returned state and pass it in next time, since nothing here remembers it.
bool GUILayout_DoToggle(bool value, GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    return GUI_Toggle(GUILayoutUtility_GetRect(content, style, options), value, content, style);
}

// Both styles come from one skin pointer, so the trough and the thumb belong together.
float GUILayout_HorizontalSlider(float value, float leftValue, float rightValue, GUILayoutOptions* options)
{
    GUISkin* skin = LayoutCtl_Skin();
    return GUILayout_DoHorizontalSlider(value, leftValue, rightValue, GUISkin_get_horizontalSlider(skin), GUISkin_get_horizontalSliderThumb(skin), options);
}

// A slider has no text of its own, so the sample string gives the trough style something to
// measure; it is never drawn. The thumb style and the value range play no part in the size.
float GUILayout_DoHorizontalSlider(float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb, GUILayoutOptions* options)
{
    const Rect position = GUILayoutUtility_GetRect(GUIContent_Temp(TalvexStringNew(kLayoutSliderSampleText)), slider, options);
    return GUI_HorizontalSlider(position, value, leftValue, rightValue, slider, thumb);
}

// The rectangle is measured from the text as it was before this call edits it, so a newly typed
// character counts only when the caller passes the returned string in again.
TalvexString* GUILayout_TextField(TalvexString* text, GUILayoutOptions* options)
{
    GUIStyle* style = GUISkin_get_textField(LayoutCtl_Skin());
    const Rect position = GUILayoutUtility_GetRect(GUIContent_Temp(text), style, options);
    return GUI_TextField(position, text, -1, style);
}

// ---- Spaces --------------------------------------------------------------------------------------
void GUILayout_Space(float pixels)
{
    // Checked first, because the next steps read the current layout group, which has a meaning
    // only inside a GUI call.
    GUIUtility_CheckOnGUI();
    GUIStyle* space = GUILayoutUtility_get_spaceStyle();
    // The pixels go along the group's axis and the other axis asks for 0. In a vertical group
    // Space(8) requests 0 by 8 with Height(8); in a horizontal group it requests 8 by 0 with
    // Width(8).
    if (LayoutCtl_TopLevel()->isVertical)
        GUILayoutUtility_GetRect(0.0f, pixels, space, LayoutCtl_OneOption(GUILayout_Height(pixels)));
    else
        GUILayoutUtility_GetRect(pixels, 0.0f, space, LayoutCtl_OneOption(GUILayout_Width(pixels)));
}

// Builds an ordinary expand option along the group's axis and then replaces its weight. Next to
// three expanding controls the weights are 10000 against 3, so the space takes nearly all of the
// spare room, while two flexible spaces in one group weigh the same.
void GUILayout_FlexibleSpace()
{
    GUIUtility_CheckOnGUI();
    GUILayoutOption* option = LayoutCtl_TopLevel()->isVertical ? GUILayout_ExpandHeight(true) : GUILayout_ExpandWidth(true);
    // The option was made for this call alone, so overwriting it affects no other entry. The new
    // value is boxed as int32, the type the expand options use.
    option->value = TalvexBox<int32_t>(kFlexibleSpaceWeight);
    GUILayoutUtility_GetRect(0.0f, 0.0f, GUILayoutUtility_get_spaceStyle(), LayoutCtl_OneOption(option));
}

// ---- Groups --------------------------------------------------------------------------------------
void GUILayout_BeginHorizontal(GUILayoutOptions* options)
{
    GUILayout_BeginHorizontal(GUIContent_get_none(), GUIStyle_get_none(), options);
}

// The content is the none object, so the style alone decides whether a box is drawn behind the
// group.
void GUILayout_BeginHorizontal(GUIStyle* style, GUILayoutOptions* options)
{
    GUILayout_BeginHorizontal(GUIContent_get_none(), style, options);
}

void GUILayout_BeginHorizontal(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    // The group must be open before the box is drawn, since the box takes its rectangle from it.
    GUILayoutGroup* group = LayoutCtl_OpenGroup(style, options, false);
    // Both tests compare pointers with the none objects. An empty style or content that is a
    // different object still leads to a box.
    if (style != GUIStyle_get_none() || content != GUIContent_get_none())
        GUI_Box(group->rect, content, style);
}

// The call names no direction: horizontal and vertical groups are closed by the same function, so
// nesting order alone decides which group ends here.
void GUILayout_EndHorizontal()
{
    GUILayoutUtility_EndLayoutGroup();
}

void GUILayout_BeginVertical(GUILayoutOptions* options)
{
    GUILayout_BeginVertical(GUIContent_get_none(), GUIStyle_get_none(), options);
}

void GUILayout_BeginVertical(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    GUILayoutGroup* group = LayoutCtl_OpenGroup(style, options, true);
    // Unlike the horizontal form, a content alone draws nothing.
    if (style != GUIStyle_get_none())
        GUI_Box(group->rect, content, style);
}

void GUILayout_EndVertical()
{
    GUILayoutUtility_EndLayoutGroup();
}

void GUILayout_BeginArea(Rect screenRect)
{
    GUILayout_BeginArea(screenRect, GUIContent_get_none(), GUIStyle_get_none());
}

// Opens two things that GUILayout_EndArea closes together: the layout's area group and the GUI
// group its contents are drawn in. The GUI group is opened in every event, not just in Layout.
void GUILayout_BeginArea(Rect screenRect, GUIContent* content, GUIStyle* style)
{
    GUIUtility_CheckOnGUI();
    GUILayoutGroup* group = GUILayoutUtility_BeginLayoutArea(style, TypeOf<GUILayoutGroup>());
    if (LayoutCtl_IsLayoutEvent())
    {
        group->resetCoords = true;
        // Equal minimum and maximum pin the area to the requested size, whatever its contents
        // would ask for.
        group->minWidth = group->maxWidth = screenRect.m_Width;
        group->minHeight = group->maxHeight = screenRect.m_Height;
        // Moves the near corner to the requested position and keeps the far edges the group
        // already had: with a right edge at 200 and m_XMin at 50, the width becomes 150. The new
        // Rect is complete before it is assigned, so the old edges are the ones read.
        group->rect = Rect{screenRect.m_XMin, screenRect.m_YMin, group->rect.m_XMin + group->rect.m_Width - screenRect.m_XMin,
                           group->rect.m_YMin + group->rect.m_Height - screenRect.m_YMin};
    }
    GUI_BeginGroup(group->rect, content, style);
}

void GUILayout_EndArea()
{
    GUIUtility_CheckOnGUI();
    // A used event leaves before either the layout stack or the GUI group is touched.
    if (Event_get_type(Event_get_current()) == EventType_Used)
        return;
    LayoutCache* current = GUILayoutUtility_Statics()->current;
    // Pop comes before Peek because topLevel must become the group around the area, not the area
    // itself. Peek needs an entry to be left, so a group has to lie beneath the area.
    KyrelEngineInternal::GenericStack_Pop(current->layoutGroups);
    current->topLevel = static_cast<GUILayoutGroup*>(KyrelEngineInternal::GenericStack_Peek(current->layoutGroups));
    GUI_EndGroup();
}

// Forces neither scrollbar, and takes both bar styles and the background from one skin.
Vector2 GUILayout_BeginScrollView(Vector2 scrollPosition, GUILayoutOptions* options)
{
    GUISkin* skin = LayoutCtl_Skin();
    return GUILayout_BeginScrollView(scrollPosition, false, false, GUISkin_get_horizontalScrollbar(skin), GUISkin_get_verticalScrollbar(skin),
                                     GUISkin_get_scrollView(skin), options);
}

// Returns the new scroll position, which the caller must keep and pass in again. The scrolled
// content is a rectangle at 0, 0 with the client size stored in the group.
Vector2 GUILayout_BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, GUIStyle* horizontalScrollbar,
                                  GUIStyle* verticalScrollbar, GUIStyle* background, GUILayoutOptions* options)
{
    GUIUtility_CheckOnGUI();
    // The type argument asks for a scroll group, and the cast recovers it from the base pointer.
    // The caller's options are held back here, with null in their place, and applied below.
    auto* group = TalvexCast<GUIScrollGroup>(GUILayoutUtility_BeginLayoutGroup(background, nullptr, TypeOf<GUIScrollGroup>()));
    if (LayoutCtl_IsLayoutEvent())
    {
        group->resetCoords = true;
        group->isVertical = true;
        // Stretching both ways is the default. The options are applied after it, so
        // ExpandHeight(false) can switch it off; in the opposite order the defaults would win.
        group->stretchWidth = group->stretchHeight = 1;
        group->horizontalScrollbar = horizontalScrollbar;
        group->verticalScrollbar = verticalScrollbar;
        // The group starts out with the bars the caller insists on, so the layout knows of them
        // before it sizes the content.
        group->needsHorizontalScrollbar = alwaysShowHorizontal;
        group->needsVerticalScrollbar = alwaysShowVertical;
        GUILayoutEntry_ApplyOptions(group, options);
    }
    return GUI_BeginScrollView(group->rect, scrollPosition, Rect{0, 0, group->clientWidth, group->clientHeight}, alwaysShowHorizontal,
                               alwaysShowVertical, horizontalScrollbar, verticalScrollbar, background);
}

void GUILayout_EndScrollView()
{
    GUILayout_EndScrollView(true);
}

// Closes one layout group and one GUI scroll view, the pair that GUILayout_BeginScrollView opened.
// The wheel setting concerns only the GUI half.
void GUILayout_EndScrollView(bool handleScrollWheel)
{
    GUILayoutUtility_EndLayoutGroup();
    GUI_EndScrollView(handleScrollWheel);
}

// Functions with overloads or default arguments are registered through the Layout_ wrappers,
// because one script name may stand for several signatures and each needs a function of its own.
// The others are registered directly, and the Do workers are private. GUILayout_Options is absent,
// as its initializer list serves C++ callers.
TALVEX_CLASS(GUILayout, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUILayout", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("Width", GUILayout_Width, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Height", GUILayout_Height, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ExpandWidth", GUILayout_ExpandWidth, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ExpandHeight", GUILayout_ExpandHeight, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Label", Layout_LabelImage, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Label", Layout_LabelText, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DoLabel", GUILayout_DoLabel, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("Button", Layout_Button, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DoButton", GUILayout_DoButton, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("RepeatButton", Layout_RepeatButton, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DoRepeatButton", GUILayout_DoRepeatButton, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("Toggle", Layout_Toggle, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DoToggle", GUILayout_DoToggle, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("HorizontalSlider", Layout_HorizontalSlider, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("DoHorizontalSlider", GUILayout_DoHorizontalSlider, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("TextField", Layout_TextField, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Space", GUILayout_Space, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("FlexibleSpace", GUILayout_FlexibleSpace, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BeginHorizontal", Layout_BeginHorizontalOptions, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BeginHorizontal", Layout_BeginHorizontalStyle, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BeginHorizontal", Layout_BeginHorizontalFull, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("EndHorizontal", GUILayout_EndHorizontal, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BeginVertical", Layout_BeginVerticalOptions, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BeginVertical", Layout_BeginVerticalFull, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("EndVertical", GUILayout_EndVertical, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BeginArea", Layout_BeginAreaRect, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BeginArea", Layout_BeginAreaFull, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("EndArea", GUILayout_EndArea, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BeginScrollView", Layout_BeginScrollViewShort, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("BeginScrollView", Layout_BeginScrollViewFull, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("EndScrollView", Layout_EndScrollViewShort, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("EndScrollView", Layout_EndScrollViewWheel, kTalvexMethodPublic);
}
} // namespace KyrelEngine
