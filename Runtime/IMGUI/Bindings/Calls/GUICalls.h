#pragma once
// The internal calls of the native GUI's state, clip stack and style records, bound by
// Runtime/IMGUI/Bindings/GUIBindings.cpp. Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
struct Color;
struct Rect;
struct Vector2;
} // namespace KyrelEngine

#define KYRELENGINE_GUI_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", INTERNAL_get_color, void, (KyrelEngine::Color*)) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", INTERNAL_set_color, void, (KyrelEngine::Color*)) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", INTERNAL_set_backgroundColor, void, (KyrelEngine::Color*)) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", set_changed, void, (bool)) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", get_enabled, bool, ()) \
    CALL(KyrelEngine_GUI, "KyrelEngine.GUI", Internal_SetTooltip, void, (TalvexString*))
TALVEX_ICALL_DECLARE(KYRELENGINE_GUI_INTERNAL_CALLS)

// The event the GUI is handling, as scripts and controls see its type.
#define KYRELENGINE_EVENT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", get_type, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_Event, "KyrelEngine.Event", GetTypeForControl, int32_t, (TalvexObject*, int32_t))
TALVEX_ICALL_DECLARE(KYRELENGINE_EVENT_INTERNAL_CALLS)

#define KYRELENGINE_GUIUTILITY_INTERNAL_CALLS(CALL) \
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
    CALL(KyrelEngine_GUIUtility, "KyrelEngine.GUIUtility", Internal_GetDefaultSkin, TalvexObject*, ())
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
