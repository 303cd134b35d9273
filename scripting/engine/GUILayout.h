#pragma once
// The automatic layout of the immediate-mode GUI: options, entries, groups, scroll groups and
// word-wrapped entries, measured bottom-up (CalcWidth, CalcHeight) and placed top-down
// (SetHorizontal, SetVertical); GUILayoutUtility records a tree per script and per window in
// the Layout event and replays it in the events after.
#include "scripting/engine/ScriptMemberLists.h"
#include "scripting/engine/GUIFrame.h"
#include "talvex/corlib/List.h"

namespace KyrelEngine
{
enum GUILayoutOptionType : int32_t
{
    GUILayoutOptionType_fixedWidth = 0, GUILayoutOptionType_fixedHeight = 1, GUILayoutOptionType_minWidth = 2,
    GUILayoutOptionType_maxWidth = 3, GUILayoutOptionType_minHeight = 4, GUILayoutOptionType_maxHeight = 5,
    GUILayoutOptionType_stretchWidth = 6, GUILayoutOptionType_stretchHeight = 7, GUILayoutOptionType_alignStart = 8,
    GUILayoutOptionType_alignMiddle = 9, GUILayoutOptionType_alignEnd = 10, GUILayoutOptionType_alignJustify = 11,
    GUILayoutOptionType_equalSize = 12, GUILayoutOptionType_spacing = 13,
};
TALVEX_DECLARE_ENUM(GUILayoutOptionType);
struct GUILayoutOption : TalvexObject
{
    GUILayoutOptionType type;
    TalvexObject* value;
    TALVEX_MEMBERS_GUILayoutOption TALVEX_OBJECT(GUILayoutOption);
};
GUILayoutOption* GUILayoutOption_New(GUILayoutOptionType type, TalvexObject* value);

struct GUILayoutEntry : TalvexObject
{
    float minWidth, maxWidth, minHeight, maxHeight;
    Rect rect;
    int32_t stretchWidth, stretchHeight;
    GUIStyle* m_Style;
    TALVEX_MEMBERS_GUILayoutEntry TALVEX_OBJECT(GUILayoutEntry);
};
struct GUILayoutGroup : GUILayoutEntry
{
    TalvexList<GUILayoutEntry*>* entries;
    bool isVertical, resetCoords;
    float spacing;
    bool sameSize, isWindow;
    int32_t windowID, cursor, stretchableCountX, stretchableCountY;
    bool userSpecifiedWidth, userSpecifiedHeight;
    float childMinWidth, childMaxWidth, childMinHeight, childMaxHeight;
    // The group's own margin. The layout passes keep it in the four values; its RectOffset is
    // made when first asked for (a wrapper for every group of every layout event cost most of
    // the event) and holds the margin from then on.
    RectOffset* m_Margin;
    int32_t m_MarginLeft, m_MarginRight, m_MarginTop, m_MarginBottom;
    TALVEX_MEMBERS_GUILayoutGroup TALVEX_OBJECT(GUILayoutGroup);
};
struct GUIScrollGroup : GUILayoutGroup
{
    float calcMinWidth, calcMaxWidth, calcMinHeight, calcMaxHeight, clientWidth, clientHeight;
    bool allowHorizontalScroll, allowVerticalScroll, needsHorizontalScrollbar, needsVerticalScrollbar;
    GUIStyle* horizontalScrollbar;
    GUIStyle* verticalScrollbar;
    TALVEX_MEMBERS_GUIScrollGroup TALVEX_OBJECT(GUIScrollGroup);
};
struct GUIWordWrapSizer : GUILayoutEntry
{
    GUIContent* content;
    float forcedMinHeight, forcedMaxHeight;
    TALVEX_MEMBERS_GUIWordWrapSizer TALVEX_OBJECT(GUIWordWrapSizer);
};

// The virtual operations, dispatched to the entry's override.
RectOffset* GUILayoutEntry_get_margin(GUILayoutEntry* self);
void GUILayoutEntry_CalcWidth(GUILayoutEntry* self);
void GUILayoutEntry_CalcHeight(GUILayoutEntry* self);
void GUILayoutEntry_SetHorizontal(GUILayoutEntry* self, float x, float width);
void GUILayoutEntry_SetVertical(GUILayoutEntry* self, float y, float height);
void GUILayoutEntry_ApplyStyleSettings(GUILayoutEntry* self, GUIStyle* style);
void GUILayoutEntry_ApplyOptions(GUILayoutEntry* self, TalvexArrayOf<GUILayoutOption*>* options);

GUILayoutEntry* GUILayoutEntry_New(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style);
GUILayoutEntry* GUILayoutEntry_New(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle* style,
                                   TalvexArrayOf<GUILayoutOption*>* options);
inline GUIStyle* GUILayoutEntry_get_style(GUILayoutEntry* self) { return self->m_Style; }
void GUILayoutEntry_set_style(GUILayoutEntry* self, GUIStyle* value);
GUILayoutGroup* GUILayoutGroup_New();
void GUILayoutGroup_Add(GUILayoutGroup* self, GUILayoutEntry* entry);
inline void GUILayoutGroup_ResetCursor(GUILayoutGroup* self) { self->cursor = 0; }
// Past the recorded entries: System.ArgumentException.
GUILayoutEntry* GUILayoutGroup_GetNext(GUILayoutGroup* self);
Rect GUILayoutGroup_GetLast(GUILayoutGroup* self);
GUIScrollGroup* GUIScrollGroup_New();
GUIWordWrapSizer* GUIWordWrapSizer_New(GUIStyle* style, GUIContent* content, TalvexArrayOf<GUILayoutOption*>* options);

// ---- GUILayoutUtility ----------------------------------------------------------------------------
struct LayoutCache : TalvexObject
{
    GUILayoutGroup* topLevel;
    KyrelEngineInternal::GenericStack* layoutGroups;
    GUILayoutGroup* windows;
    TALVEX_OBJECT(LayoutCache);
};
struct GUILayoutUtility : TalvexObject { TALVEX_MEMBERS_GUILayoutUtility TALVEX_OBJECT(GUILayoutUtility); };
struct GUILayoutUtilityStatics
{
    TalvexDictionary<int32_t, LayoutCache*>* storedLayouts;
    TalvexDictionary<int32_t, LayoutCache*>* storedWindows;
    LayoutCache* current;
    Rect kDummyRect;
    GUIStyle* s_SpaceStyle;
    // The cache selected last, with the dictionary and its version it was found in: a GUI call
    // selects its script's cache at its begin and again at its end.
    TalvexDictionary<int32_t, LayoutCache*>* lastSelectedIn;
    int32_t lastSelectedVersion;
    int32_t lastSelectedID;
    LayoutCache* lastSelected;
};
GUILayoutUtilityStatics* GUILayoutUtility_Statics();
LayoutCache* GUILayoutUtility_SelectIDList(int32_t instanceID, bool isWindow);
void GUILayoutUtility_Begin(int32_t instanceID);
void GUILayoutUtility_BeginWindow(int32_t windowID, GUIStyle* style, TalvexArrayOf<GUILayoutOption*>* options);
void GUILayoutUtility_Layout();
void GUILayoutUtility_LayoutFromEditorWindow();
void GUILayoutUtility_LayoutFreeGroup(GUILayoutGroup* toplevel);
void GUILayoutUtility_LayoutSingleGroup(GUILayoutGroup* group);
// groupType: GUILayoutGroup's or GUIScrollGroup's class.
GUILayoutGroup* GUILayoutUtility_BeginLayoutGroup(GUIStyle* style, TalvexArrayOf<GUILayoutOption*>* options, TalvexObject* layoutType);
void GUILayoutUtility_EndLayoutGroup();
GUILayoutGroup* GUILayoutUtility_BeginLayoutArea(GUIStyle* style, TalvexObject* layoutType);
Rect GUILayoutUtility_GetRect(GUIContent* content, GUIStyle* style, TalvexArrayOf<GUILayoutOption*>* options = nullptr);
Rect GUILayoutUtility_GetRect(float width, float height, GUIStyle* style, TalvexArrayOf<GUILayoutOption*>* options = nullptr);
Rect GUILayoutUtility_GetLastRect();
GUIStyle* GUILayoutUtility_get_spaceStyle();
GUILayoutGroup* GUILayoutUtility_CreateGUILayoutGroupInstanceOfType(TalvexObject* layoutType);
} // namespace KyrelEngine
