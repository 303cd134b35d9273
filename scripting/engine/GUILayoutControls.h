#pragma once
// KyrelEngine.GUILayout: the automatic-layout face of the controls. Each control asks the
// layout for a rectangle sized from its content and style (a dummy one in the Layout event)
// and runs the fixed-position control of the same name there; groups, areas and scroll views
// open and close layout groups, which must pair up alike in every event of a frame.
#include "scripting/engine/ScriptMemberLists.h"
#include "scripting/engine/GUILayout.h"

namespace KyrelEngine
{
struct GUILayout : TalvexObject { TALVEX_MEMBERS_GUILayout TALVEX_OBJECT(GUILayout); };

using GUILayoutOptions = TalvexArrayOf<GUILayoutOption*>;

GUILayoutOption* GUILayout_Width(float width);
GUILayoutOption* GUILayout_Height(float height);
GUILayoutOption* GUILayout_ExpandWidth(bool expand);
GUILayoutOption* GUILayout_ExpandHeight(bool expand);
// An options array for a few options, as a script's params array would be.
GUILayoutOptions* GUILayout_Options(std::initializer_list<GUILayoutOption*> options);

void GUILayout_Label(Texture* image, GUILayoutOptions* options = nullptr);
void GUILayout_Label(TalvexString* text, GUILayoutOptions* options = nullptr);
void GUILayout_DoLabel(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
bool GUILayout_Button(TalvexString* text, GUILayoutOptions* options = nullptr);
bool GUILayout_DoButton(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
bool GUILayout_RepeatButton(Texture* image, GUILayoutOptions* options = nullptr);
bool GUILayout_DoRepeatButton(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
bool GUILayout_Toggle(bool value, TalvexString* text, GUILayoutOptions* options = nullptr);
bool GUILayout_DoToggle(bool value, GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
float GUILayout_HorizontalSlider(float value, float leftValue, float rightValue, GUILayoutOptions* options = nullptr);
float GUILayout_DoHorizontalSlider(float value, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb, GUILayoutOptions* options);
// The skin's text field at a rectangle measured for the text.
TalvexString* GUILayout_TextField(TalvexString* text, GUILayoutOptions* options = nullptr);

void GUILayout_Space(float pixels);
void GUILayout_FlexibleSpace();
void GUILayout_BeginHorizontal(GUILayoutOptions* options = nullptr);
void GUILayout_BeginHorizontal(GUIStyle* style, GUILayoutOptions* options);
void GUILayout_BeginHorizontal(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
void GUILayout_EndHorizontal();
void GUILayout_BeginVertical(GUILayoutOptions* options = nullptr);
void GUILayout_BeginVertical(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
void GUILayout_EndVertical();
void GUILayout_BeginArea(Rect screenRect);
void GUILayout_BeginArea(Rect screenRect, GUIContent* content, GUIStyle* style);
void GUILayout_EndArea();
Vector2 GUILayout_BeginScrollView(Vector2 scrollPosition, GUILayoutOptions* options = nullptr);
Vector2 GUILayout_BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, GUIStyle* horizontalScrollbar,
                                  GUIStyle* verticalScrollbar, GUIStyle* background, GUILayoutOptions* options);
void GUILayout_EndScrollView();
void GUILayout_EndScrollView(bool handleScrollWheel);
} // namespace KyrelEngine
