/*
 * Lists, class by class, the functions through which managed GUI code reaches the native GUI. Each
 * list is a macro that applies a given CALL macro to its rows, so the same rows are declared here
 * and bound in GUIBindings.cpp. Instance calls take the managed wrapper and find its native record
 * through m_Ptr, while several style calls take the record itself as void*. Wrappers of events,
 * styles, style states and offsets get a record in Init, use it and let go of it in Cleanup; using
 * one without a record raises an exception. Calls that need the GUI state begin a waiting frame
 * first.
 */
#pragma once
// The internal calls of the native GUI's state, clip stack and style records, bound by
// Runtime/IMGUI/Bindings/GUIBindings.cpp. Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h.
#include <atomic>
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// Travels by pointer in both directions: INTERNAL_get_color writes through it, while the colour
// setters read from it. A null pointer makes a setter leave the stored colour as it was, and makes
// the getter skip its write. Because the lists use only pointers to it, the full type is needed
// just where the functions are defined.
struct Color;
// Passed in by pointer but returned by value, as from INTERNAL_CALL_DoWindow. A declaration may
// name an incomplete return type; a definition or a call may not, so GUIBindings.cpp includes the
// full managed types. A null pointer is read as the rectangle 0, 0, 0, 0, except in
// INTERNAL_CALL_Internal_MoveWindow, which then leaves the window alone.
struct Rect;
// An output for the mouse position, mouse delta, cursor position and content size, and an input
// for the clip's scroll and offset and the style's content offset. A null output skips the write
// once the value has been worked out; a null input counts as 0, 0, so a null content offset resets
// the stored one.
struct Vector2;
// Bundles what Internal_Draw needs besides the content: the style's native record in target, the
// position, and the hover, active, on and keyboard focus flags as integers. Both sides read the
// same memory through a pointer, so the field order and sizes here and in the managed struct must
// change together.
struct Internal_DrawArguments;
} // namespace KyrelEngine

// A row holds the function prefix, the managed class, the method, the return type and the
// parameters. The first row stands for void
// KyrelEngine_GUI_INTERNAL_get_color(KyrelEngine::Color*). These calls are static, so no wrapper
// comes first. Label, button and toggle take the style as its native record (void*), but DoWindow
// takes the managed style and skin, because the window's function later gets those objects back.
// Each row but the last ends in a backslash that joins it to the next, so a line comment between
// rows would swallow the rest of the list.
#define KYRELENGINE_GUI_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", INTERNAL_get_color, void, (KyrelEngine::Color*)) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", INTERNAL_set_color, void, (KyrelEngine::Color*)) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", INTERNAL_set_backgroundColor, void, (KyrelEngine::Color*)) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", set_changed, void, (bool)) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", get_enabled, bool, ()) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", Internal_SetTooltip, void, (TalvexString*)) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", INTERNAL_CALL_DoLabel, void, (KyrelEngine::Rect*, TalvexObject*, void*)) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", INTERNAL_CALL_DoButton, bool, (KyrelEngine::Rect*, TalvexObject*, void*)) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", INTERNAL_CALL_DoToggle, bool, (KyrelEngine::Rect*, int32_t, bool, TalvexObject*, void*)) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", INTERNAL_CALL_DoWindow, KyrelEngine::Rect, (int32_t, KyrelEngine::Rect*, TalvexObject*, TalvexObject*, TalvexObject*, TalvexObject*, bool)) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", get_blendMaterial, TalvexObject*, ()) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", get_blitMaterial, TalvexObject*, ()) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", get_usePageScrollbars, bool, ()) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", InternalRepaintEditorWindow, void, ())
// Nine lists are declared in this header, and GUIBindings.cpp binds the same nine, so a new list
// needs a line in both places. A new call needs a row here and a function there whose name is the
// row's prefix, an underscore and the method, with exactly the row's types. The two GUIStyle lists
// share one prefix and one managed class, so a method name must not appear in both.
TALVEX_ICALL_DECLARE(KYRELENGINE_GUI_INTERNAL_CALLS)

#define KYRELENGINE_GUILAYOUTUTILITY_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GUILayoutUtility, "KyrelEngine.GUILayoutUtility", Internal_GetWindowRect, KyrelEngine::Rect, (int32_t)) \
    CALL(KyrelEngine_GUILayoutUtility, "KyrelEngine.GUILayoutUtility", INTERNAL_CALL_Internal_MoveWindow, void, (int32_t, KyrelEngine::Rect*))
TALVEX_ICALL_DECLARE(KYRELENGINE_GUILAYOUTUTILITY_INTERNAL_CALLS)

// A managed Event owns its native event record (m_Ptr) unless one was installed as the GUI's
// current event; the type getters answer the type as scripts and controls see it.
#define KYRELENGINE_EVENT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", Init, void, (TalvexObject*)) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", Cleanup, void, (TalvexObject*)) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", get_rawType, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", get_type, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", GetTypeForControl, int32_t, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", Internal_GetMousePosition, void, (TalvexObject*, KyrelEngine::Vector2*)) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", Internal_GetMouseDelta, void, (TalvexObject*, KyrelEngine::Vector2*)) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", get_modifiers, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", get_character, char16_t, (TalvexObject*)) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", get_keyCode, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", get_commandName, TalvexString*, (TalvexObject*)) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", Use, void, (TalvexObject*)) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", Internal_SetNativeEvent, void, (void*)) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", PopEvent, bool, (TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_EVENT_INTERNAL_CALLS)

// A script's GUI call begins its frame on its first use of the GUI: the managed side hands the
// engine its word (non-zero while a frame waits), reads it before its GUI data and begins the
// frame through the call.
#define KYRELENGINE_GUIUTILITY_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", Internal_WatchPendingFrames, void, (std::atomic<int32_t>*)) \
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", Internal_BeginPendingFrame, void, ()) \
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", GetControlID, int32_t, (int32_t, int32_t)) \
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", INTERNAL_CALL_Internal_GetNextControlID2, int32_t, (int32_t, int32_t, KyrelEngine::Rect*)) \
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", Internal_GetHotControl, int32_t, ()) \
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", Internal_SetHotControl, void, (int32_t)) \
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", get_keyboardControl, int32_t, ()) \
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", set_keyboardControl, void, (int32_t)) \
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", Internal_GetGUIDepth, int32_t, ()) \
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", get_mouseUsed, bool, ()) \
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", set_mouseUsed, void, (bool)) \
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", Internal_ExitGUI, void, ()) \
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", Internal_GetDefaultSkin, TalvexObject*, ()) \
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", get_systemCopyBuffer, TalvexString*, ()) \
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", set_systemCopyBuffer, void, (TalvexString*))
TALVEX_ICALL_DECLARE(KYRELENGINE_GUIUTILITY_INTERNAL_CALLS)

#define KYRELENGINE_GUICLIP_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GUIClip, "KyrelEngine.GUIClip", INTERNAL_CALL_Push, void, (KyrelEngine::Rect*, KyrelEngine::Vector2*, KyrelEngine::Vector2*, bool)) \
    CALL(KyrelEngine_GUIClip, "KyrelEngine.GUIClip", Pop, void, ())
TALVEX_ICALL_DECLARE(KYRELENGINE_GUICLIP_INTERNAL_CALLS)

// A managed style keeps its native record in m_Ptr; the state and offset pointers point into it.
#define KYRELENGINE_GUISTYLE_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", Init, void, (TalvexObject*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", Cleanup, void, (TalvexObject*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", get_name, TalvexString*, (TalvexObject*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", set_name, void, (TalvexObject*, TalvexString*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", SetFontInternal, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", GetFontInternal, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", SetDefaultFont, void, (TalvexObject*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", GetStyleStatePtr, void*, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", GetRectOffsetPtr, void*, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", get_imagePosition, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", get_alignment, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", set_alignment, void, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", get_wordWrap, bool, (TalvexObject*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", INTERNAL_set_contentOffset, void, (TalvexObject*, KyrelEngine::Vector2*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", get_fixedWidth, float, (TalvexObject*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", get_fixedHeight, float, (TalvexObject*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", get_stretchWidth, bool, (TalvexObject*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", set_stretchWidth, void, (TalvexObject*, bool)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", get_stretchHeight, bool, (TalvexObject*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", set_stretchHeight, void, (TalvexObject*, bool)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", set_fontSize, void, (TalvexObject*, int32_t))
TALVEX_ICALL_DECLARE(KYRELENGINE_GUISTYLE_INTERNAL_CALLS)

// The drawing and measuring calls take the style's native record itself and a managed content.
#define KYRELENGINE_GUISTYLE_CONTENT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", Internal_GetLineHeight, float, (void*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", Internal_Draw, void, (TalvexObject*, KyrelEngine::Internal_DrawArguments*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", INTERNAL_CALL_Internal_Draw2, void, (void*, KyrelEngine::Rect*, TalvexObject*, int32_t, bool)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", INTERNAL_CALL_Internal_GetCursorPixelPosition, void, (void*, KyrelEngine::Rect*, TalvexObject*, int32_t, KyrelEngine::Vector2*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", Internal_CalcSize, void, (void*, TalvexObject*, KyrelEngine::Vector2*)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", Internal_CalcHeight, float, (void*, TalvexObject*, float)) \
    CALL(KyrelEngine_GUIStyle, "KyrelEngine.GUIStyle", Internal_CalcMinMaxWidth, void, (void*, TalvexObject*, float*, float*))
TALVEX_ICALL_DECLARE(KYRELENGINE_GUISTYLE_CONTENT_INTERNAL_CALLS)

// A state or offset wrapper either points into a style's record (m_SourceStyle set) or owns one.
#define KYRELENGINE_GUISTYLESTATE_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GUIStyleState, "KyrelEngine.GUIStyleState", Init, void, (TalvexObject*)) \
    CALL(KyrelEngine_GUIStyleState, "KyrelEngine.GUIStyleState", Cleanup, void, (TalvexObject*)) \
    CALL(KyrelEngine_GUIStyleState, "KyrelEngine.GUIStyleState", SetBackgroundInternal, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_GUIStyleState, "KyrelEngine.GUIStyleState", GetBackgroundInternal, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_GUIStyleState, "KyrelEngine.GUIStyleState", INTERNAL_set_textColor, void, (TalvexObject*, KyrelEngine::Color*))
TALVEX_ICALL_DECLARE(KYRELENGINE_GUISTYLESTATE_INTERNAL_CALLS)

#define KYRELENGINE_RECTOFFSET_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_RectOffset, "KyrelEngine.RectOffset", Init, void, (TalvexObject*)) \
    CALL(KyrelEngine_RectOffset, "KyrelEngine.RectOffset", Cleanup, void, (TalvexObject*)) \
    CALL(KyrelEngine_RectOffset, "KyrelEngine.RectOffset", get_left, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_RectOffset, "KyrelEngine.RectOffset", set_left, void, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_RectOffset, "KyrelEngine.RectOffset", get_right, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_RectOffset, "KyrelEngine.RectOffset", set_right, void, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_RectOffset, "KyrelEngine.RectOffset", get_top, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_RectOffset, "KyrelEngine.RectOffset", set_top, void, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_RectOffset, "KyrelEngine.RectOffset", get_bottom, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_RectOffset, "KyrelEngine.RectOffset", set_bottom, void, (TalvexObject*, int32_t)) \
    CALL(KyrelEngine_RectOffset, "KyrelEngine.RectOffset", get_horizontal, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_RectOffset, "KyrelEngine.RectOffset", get_vertical, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_RectOffset, "KyrelEngine.RectOffset", INTERNAL_CALL_Add, KyrelEngine::Rect, (TalvexObject*, KyrelEngine::Rect*)) \
    CALL(KyrelEngine_RectOffset, "KyrelEngine.RectOffset", INTERNAL_CALL_Remove, KyrelEngine::Rect, (TalvexObject*, KyrelEngine::Rect*))
TALVEX_ICALL_DECLARE(KYRELENGINE_RECTOFFSET_INTERNAL_CALLS)
