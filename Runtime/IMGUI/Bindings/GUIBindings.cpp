// The engine side of the GUI state, clip stack and style internal calls (definition lists in
// Runtime/IMGUI/Bindings/Calls/GUICalls.h). A style without its native record raises
// System.NullReferenceException "GetRef"; a state or offset index outside the record raises
// System.IndexOutOfRangeException.
#include "Runtime/IMGUI/Bindings/Calls/GUICalls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/KyrelEngine.h"

namespace
{
GUIStyle& StyleOf(TalvexObject* self)
{
    auto* managed = static_cast<KyrelEngine::GUIStyle*>(self);
    if (managed == nullptr || managed->m_Ptr == nullptr)
        RaiseNullReferenceException("GetRef");
    return *static_cast<GUIStyle*>(managed->m_Ptr);
}

GUIState& State()
{
    GUIState* state = GetGUIStatePtr();
    if (state == nullptr)
        RaiseNullReferenceException("GetRef");
    return *state;
}

Rectf ToRect(const KyrelEngine::Rect* rect)
{
    return rect ? Rectf(rect->m_XMin, rect->m_YMin, rect->m_Width, rect->m_Height) : Rectf(0, 0, 0, 0);
}

Vector2f ToVector(const KyrelEngine::Vector2* v)
{
    return v ? Vector2f(v->x, v->y) : Vector2f(0, 0);
}

// ---- GUI -------------------------------------------------------------------------------------
void KyrelEngine_GUI_INTERNAL_get_color(KyrelEngine::Color* out)
{
    const ColorRGBAf& c = State().color;
    if (out)
        *out = KyrelEngine::Color{c.r, c.g, c.b, c.a};
}

void KyrelEngine_GUI_INTERNAL_set_color(KyrelEngine::Color* value)
{
    if (value)
        State().color = ColorRGBAf(value->r, value->g, value->b, value->a);
}

void KyrelEngine_GUI_INTERNAL_set_backgroundColor(KyrelEngine::Color* value)
{
    if (value)
        State().backgroundColor = ColorRGBAf(value->r, value->g, value->b, value->a);
}

void KyrelEngine_GUI_set_changed(bool changed)
{
    State().changed = changed ? 1 : 0;
}

bool KyrelEngine_GUI_get_enabled()
{
    return State().enabled != 0;
}

void KyrelEngine_GUI_Internal_SetTooltip(TalvexString*)
{
}

// ---- Event -----------------------------------------------------------------------------------
int32_t KyrelEngine_Event_get_type(TalvexObject*)
{
    return State().GetEventType();
}

int32_t KyrelEngine_Event_GetTypeForControl(TalvexObject*, int32_t controlID)
{
    return State().GetTypeForControl(controlID);
}

// ---- GUIUtility ------------------------------------------------------------------------------
int32_t KyrelEngine_GUIUtility_GetControlID(int32_t hint, int32_t focus)
{
    return State().GetControlID(hint, focus);
}

int32_t KyrelEngine_GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(int32_t hint, int32_t focus, KyrelEngine::Rect* rect)
{
    return State().GetControlID(hint, focus, ToRect(rect));
}

int32_t KyrelEngine_GUIUtility_Internal_GetHotControl()
{
    return State().controls->hotControl;
}

void KyrelEngine_GUIUtility_Internal_SetHotControl(int32_t id)
{
    State().controls->hotControl = id;
}

int32_t KyrelEngine_GUIUtility_get_keyboardControl()
{
    return State().keyboardControl;
}

void KyrelEngine_GUIUtility_set_keyboardControl(int32_t id)
{
    State().keyboardControl = id;
}

int32_t KyrelEngine_GUIUtility_Internal_GetGUIDepth()
{
    return State().onGUIDepth;
}

bool KyrelEngine_GUIUtility_get_mouseUsed()
{
    return State().mouseUsed != 0;
}

void KyrelEngine_GUIUtility_set_mouseUsed(bool used)
{
    State().mouseUsed = used ? 1 : 0;
}

void KyrelEngine_GUIUtility_Internal_ExitGUI()
{
}

TalvexObject* KyrelEngine_GUIUtility_Internal_GetDefaultSkin()
{
    return ObjectToScriptingObject(GetBuiltinSkin());
}

// ---- GUIClip ---------------------------------------------------------------------------------
void KyrelEngine_GUIClip_INTERNAL_CALL_Push(KyrelEngine::Rect* rect, KyrelEngine::Vector2* scroll, KyrelEngine::Vector2* offset, bool reset)
{
    GUIState& state = State();
    GUIClip::Push(state.clipState, state.GetEvent(), ToRect(rect), ToVector(scroll), ToVector(offset), reset);
}

void KyrelEngine_GUIClip_Pop()
{
    GUIState& state = State();
    GUIClip::Pop(state.clipState, state.GetEvent());
}

// ---- GUIStyle --------------------------------------------------------------------------------
void KyrelEngine_GUIStyle_Init(TalvexObject* self)
{
    auto* managed = static_cast<KyrelEngine::GUIStyle*>(self);
    if (managed != nullptr && managed->m_Ptr == nullptr)
        managed->m_Ptr = KYREL_NEW(GUIStyle, kMemFont)();
}

void KyrelEngine_GUIStyle_Cleanup(TalvexObject* self)
{
    auto* managed = static_cast<KyrelEngine::GUIStyle*>(self);
    if (managed == nullptr || managed->m_Ptr == nullptr)
        return;
    GUIStyle* native = static_cast<GUIStyle*>(managed->m_Ptr);
    managed->m_Ptr = nullptr;
    KYREL_DELETE(native, kMemFont);
}

TalvexString* KyrelEngine_GUIStyle_get_name(TalvexObject* self)
{
    return CreateScriptingString(StyleOf(self).m_Name.c_str());
}

void KyrelEngine_GUIStyle_set_name(TalvexObject* self, TalvexString* name)
{
    GUIStyle& style = StyleOf(self);
    style.m_Name = name ? ScriptingStringToUtf8(name) : EngineString();
}

void KyrelEngine_GUIStyle_SetFontInternal(TalvexObject* self, TalvexObject* font)
{
    StyleOf(self).m_Font.instanceID = font ? ScriptingObjectToInstanceId(font) : 0;
}

TalvexObject* KyrelEngine_GUIStyle_GetFontInternal(TalvexObject* self)
{
    PPtr<Font> font;
    font.SetInstanceID(StyleOf(self).m_Font.instanceID);
    return ObjectToScriptingObject(static_cast<Font*>(font));
}

void KyrelEngine_GUIStyle_SetDefaultFont(TalvexObject* font)
{
    SetDefaultFont(ScriptingObjectToObject<Font>(font));
}

void* KyrelEngine_GUIStyle_GetStyleStatePtr(TalvexObject* self, int32_t index)
{
    GUIStyle& style = StyleOf(self);
    // The index comes from script code: an address outside the record must never be made.
    if (index < 0 || index >= GUIStyle::kStateCount)
        RaiseIndexOutOfRangeException("Style state index %d is outside 0 to %d.", int(index), GUIStyle::kStateCount - 1);
    return &style.GetState(index);
}

void* KyrelEngine_GUIStyle_GetRectOffsetPtr(TalvexObject* self, int32_t index)
{
    GUIStyle& style = StyleOf(self);
    RectOffset* offsets[] = {&style.m_Border, &style.m_Margin, &style.m_Padding, &style.m_Overflow};
    if (index < 0 || index >= 4)
        RaiseIndexOutOfRangeException("Rect offset index %d is outside 0 to 3.", int(index));
    return offsets[index];
}

int32_t KyrelEngine_GUIStyle_get_imagePosition(TalvexObject* self)
{
    return StyleOf(self).m_ImagePosition;
}

int32_t KyrelEngine_GUIStyle_get_alignment(TalvexObject* self)
{
    return StyleOf(self).m_Alignment;
}

void KyrelEngine_GUIStyle_set_alignment(TalvexObject* self, int32_t value)
{
    StyleOf(self).m_Alignment = value;
}

bool KyrelEngine_GUIStyle_get_wordWrap(TalvexObject* self)
{
    return StyleOf(self).m_WordWrap;
}

void KyrelEngine_GUIStyle_INTERNAL_set_contentOffset(TalvexObject* self, KyrelEngine::Vector2* value)
{
    GUIStyle& style = StyleOf(self);
    const Vector2f v = ToVector(value);
    style.m_ContentOffset.x = v.x;
    style.m_ContentOffset.y = v.y;
}

float KyrelEngine_GUIStyle_get_fixedWidth(TalvexObject* self)
{
    return StyleOf(self).m_FixedWidth;
}

float KyrelEngine_GUIStyle_get_fixedHeight(TalvexObject* self)
{
    return StyleOf(self).m_FixedHeight;
}

bool KyrelEngine_GUIStyle_get_stretchWidth(TalvexObject* self)
{
    return StyleOf(self).m_StretchWidth;
}

void KyrelEngine_GUIStyle_set_stretchWidth(TalvexObject* self, bool value)
{
    StyleOf(self).m_StretchWidth = value;
}

bool KyrelEngine_GUIStyle_get_stretchHeight(TalvexObject* self)
{
    return StyleOf(self).m_StretchHeight;
}

void KyrelEngine_GUIStyle_set_stretchHeight(TalvexObject* self, bool value)
{
    StyleOf(self).m_StretchHeight = value;
}

void KyrelEngine_GUIStyle_set_fontSize(TalvexObject* self, int32_t value)
{
    StyleOf(self).m_FontSize = value;
}
} // namespace

TALVEX_ICALL_BIND(KYRELENGINE_GUI_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_EVENT_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GUIUTILITY_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GUICLIP_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GUISTYLE_INTERNAL_CALLS)
