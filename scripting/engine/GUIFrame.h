#pragma once
// The managed frame of one immediate-mode GUI call as compiled scripts use it: KyrelEngine.Event
// (the script-side view of an input event, the master event shared with the native GUI state),
// GUIUtility (begin and end of a call, control identifiers, hot and keyboard control, state
// objects), the frame members of GUI (skin, colours, window functions), GUIClip, and
// ExitGUIException, which ends a call quietly. The native state is the GUI state's
// (Runtime/IMGUI/Bindings/Calls/GUICalls.h).
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/IMGUI/Bindings/Calls/GUICalls.h"
#include "scripting/engine/GUIStyles.h"
#include "talvex/corlib/DateTime.h"
#include "talvex/corlib/Dictionary.h"

namespace KyrelEngine
{
struct Material;

// ---- Event -------------------------------------------------------------------------------------
enum EventType : int32_t
{
    EventType_MouseDown = 0, EventType_MouseUp = 1, EventType_MouseMove = 2, EventType_MouseDrag = 3, EventType_KeyDown = 4,
    EventType_KeyUp = 5, EventType_ScrollWheel = 6, EventType_Repaint = 7, EventType_Layout = 8, EventType_DragUpdated = 9,
    EventType_DragPerform = 10, EventType_Ignore = 11, EventType_Used = 12, EventType_ValidateCommand = 13,
    EventType_ExecuteCommand = 14, EventType_DragExited = 15, EventType_ContextClick = 16,
};
TALVEX_DECLARE_ENUM(EventType);
// The type's name as scripts spell it ("Layout"), or its number.
const char* EventType_Name(int32_t type);
enum EventModifiers : int32_t
{
    EventModifiers_None = 0, EventModifiers_Shift = 1, EventModifiers_Control = 2, EventModifiers_Alt = 4, EventModifiers_Command = 8,
    EventModifiers_Numeric = 16, EventModifiers_CapsLock = 32, EventModifiers_FunctionKey = 64,
};
TALVEX_DECLARE_ENUM(EventModifiers);
enum FocusType : int32_t { FocusType_Native = 0, FocusType_Keyboard = 1, FocusType_Passive = 2 };
TALVEX_DECLARE_ENUM(FocusType);

struct EventStatics
{
    Event* s_Current;
    Event* s_MasterEvent;
};
EventStatics* Event_Statics();
Event* Event_New();
inline Event* Event_get_current() { return Event_Statics()->s_Current; }
inline EventType Event_get_type(Event* self) { return EventType(TalvexICall::KyrelEngine_Event::get_type(self)); }
inline EventType Event_get_rawType(Event* self) { return EventType(TalvexICall::KyrelEngine_Event::get_rawType(self)); }
inline EventType Event_GetTypeForControl(Event* self, int32_t controlID) { return EventType(TalvexICall::KyrelEngine_Event::GetTypeForControl(self, controlID)); }
Vector2 Event_get_mousePosition(Event* self);
Vector2 Event_get_delta(Event* self);
inline EventModifiers Event_get_modifiers(Event* self) { return EventModifiers(TalvexICall::KyrelEngine_Event::get_modifiers(self)); }
inline char16_t Event_get_character(Event* self) { return TalvexICall::KyrelEngine_Event::get_character(self); }
inline int32_t Event_get_keyCode(Event* self) { return TalvexICall::KyrelEngine_Event::get_keyCode(self); }
inline TalvexString* Event_get_commandName(Event* self) { return TalvexICall::KyrelEngine_Event::get_commandName(self); }
bool Event_get_isKey(Event* self);
bool Event_get_isMouse(Event* self);
inline void Event_Use(Event* self) { TalvexICall::KyrelEngine_Event::Use(self); }
// A null outEvent raises System.NullReferenceException "GetRef".
inline bool Event_PopEvent(Event* outEvent) { return TalvexICall::KyrelEngine_Event::PopEvent(outEvent); }
void Event_Internal_MakeMasterEventCurrent();
bool Event_Equals(Event* self, TalvexObject* other);
int32_t Event_GetHashCode(Event* self);
TalvexString* Event_ToString(Event* self);

// ---- ExitGUIException ----------------------------------------------------------------------------
struct ExitGUIException : TalvexException { TALVEX_OBJECT(ExitGUIException); };
[[noreturn]] void GUIUtility_ExitGUI();

// ---- GUIUtility ----------------------------------------------------------------------------------
struct GUIUtilityStatics
{
    int32_t s_SkinMode;
    int32_t s_OriginalID;
};
GUIUtilityStatics* GUIUtility_Statics();
void GUIUtility_BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout);
void GUIUtility_EndGUI(int32_t layoutType);
bool GUIUtility_EndGUIFromException(TalvexException* exception);
// System.ArgumentException outside a GUI call.
void GUIUtility_CheckOnGUI();
inline int32_t GUIUtility_GetControlID(int32_t hint, FocusType focus) { return TalvexICall::KyrelEngine_GUIUtility::GetControlID(hint, focus); }
inline int32_t GUIUtility_GetControlID(int32_t hint, FocusType focus, Rect position)
{
    return TalvexICall::KyrelEngine_GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2(hint, focus, &position);
}
inline int32_t GUIUtility_GetControlID(FocusType focus, Rect position) { return GUIUtility_GetControlID(0, focus, position); }
inline int32_t GUIUtility_get_hotControl() { return TalvexICall::KyrelEngine_GUIUtility::Internal_GetHotControl(); }
inline void GUIUtility_set_hotControl(int32_t value) { TalvexICall::KyrelEngine_GUIUtility::Internal_SetHotControl(value); }
inline int32_t GUIUtility_get_keyboardControl() { return TalvexICall::KyrelEngine_GUIUtility::get_keyboardControl(); }
inline void GUIUtility_set_keyboardControl(int32_t value) { TalvexICall::KyrelEngine_GUIUtility::set_keyboardControl(value); }
inline bool GUIUtility_get_mouseUsed() { return TalvexICall::KyrelEngine_GUIUtility::get_mouseUsed(); }
inline void GUIUtility_set_mouseUsed(bool value) { TalvexICall::KyrelEngine_GUIUtility::set_mouseUsed(value); }
inline int32_t GUIUtility_Internal_GetGUIDepth() { return TalvexICall::KyrelEngine_GUIUtility::Internal_GetGUIDepth(); }
inline void GUIUtility_Internal_ExitGUI() { TalvexICall::KyrelEngine_GUIUtility::Internal_ExitGUI(); }
GUISkin* GUIUtility_GetDefaultSkin();
// The control's state object of exactly that type, made with its parameterless constructor
// when there is none (replacing one of another type).
TalvexObject* GUIUtility_GetStateObject(TalvexObject* type, int32_t controlID);

// ---- GUI (the frame's members) -------------------------------------------------------------------
struct WindowFunction : TalvexMulticastDelegate { TALVEX_OBJECT(WindowFunction); };
struct GUIStatics
{
    float scrollStepSize;
    int32_t scrollControlID;
    int32_t hotTextField;
    GUISkin* s_Skin;
    int32_t boxHash, repeatButtonHash, toggleHash, buttonGridHash, sliderHash, beginGroupHash, scrollviewHash;
    TalvexObject* s_ScrollViewStates;
    int32_t scrollTroughSide;
    // When a held scrollbar arrow or slider trough may step next.
    TalvexDateTime nextScrollStepTime;
};
GUIStatics* GUI_Statics();
GUISkin* GUI_get_skin();
void GUI_set_skin(GUISkin* value);
Color GUI_get_color();
inline void GUI_set_color(Color value) { TalvexICall::KyrelEngine_GUI::INTERNAL_set_color(&value); }
inline void GUI_set_backgroundColor(Color value) { TalvexICall::KyrelEngine_GUI::INTERNAL_set_backgroundColor(&value); }
inline void GUI_set_changed(bool value) { TalvexICall::KyrelEngine_GUI::set_changed(value); }
inline bool GUI_get_enabled() { return TalvexICall::KyrelEngine_GUI::get_enabled(); }
inline void GUI_set_tooltip(TalvexString* value) { TalvexICall::KyrelEngine_GUI::Internal_SetTooltip(value); }
Material* GUI_get_blendMaterial();
Material* GUI_get_blitMaterial();
// Runs one window's function for the native window list, in the window's layout cache and skin.
void GUI_CallWindowDelegate(WindowFunction* func, int32_t id, GUISkin* skin, int32_t forceRect, float width, float height, GUIStyle* style);

// ---- GUIClip -------------------------------------------------------------------------------------
inline void GUIClip_Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
{
    TalvexICall::KyrelEngine_GUIClip::INTERNAL_CALL_Push(&screenRect, &scrollOffset, &renderOffset, resetOffset);
}
inline void GUIClip_Pop() { TalvexICall::KyrelEngine_GUIClip::Pop(); }
} // namespace KyrelEngine

namespace KyrelEngineInternal
{
// Last in, first out, of objects; Pop and Peek of an empty stack raise
// System.InvalidOperationException.
struct GenericStack : TalvexObject
{
    TalvexArrayOf<TalvexObject*>* m_Items;
    int32_t m_Count;
    TALVEX_MEMBERS_GenericStack TALVEX_OBJECT(GenericStack);
};
GenericStack* GenericStack_New();
void GenericStack_Push(GenericStack* self, TalvexObject* item);
TalvexObject* GenericStack_Pop(GenericStack* self);
TalvexObject* GenericStack_Peek(GenericStack* self);
void GenericStack_Clear(GenericStack* self);
inline int32_t GenericStack_get_Count(GenericStack* self) { return self->m_Count; }
} // namespace KyrelEngineInternal
