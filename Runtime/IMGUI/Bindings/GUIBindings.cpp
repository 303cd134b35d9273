// The engine side of the GUI state, clip stack and style internal calls (definition lists in
// Runtime/IMGUI/Bindings/Calls/GUICalls.h). A style without its native record raises
// System.NullReferenceException "GetRef"; a state or offset index outside the record raises
// System.IndexOutOfRangeException. Calls that take a managed GUIContent convert it first
// (MakeTempGUIContent).
#include "Runtime/IMGUI/Bindings/Calls/GUICalls.h"
#include "Runtime/IMGUI/Bindings/GUIContentConversion.h"
#include <unordered_set>
#include <utility>
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/GUITextureDrawing.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/Manager/GUIManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/CommandLine.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/KyrelEngine.h"

namespace
{
// The native record a wrapper keeps in m_Ptr ("GetRef" without one).
template<class Native, class Managed>
Native& RecordOf(TalvexObject* self)
{
    // Both casts are unchecked, so the caller must name the managed and native types that belong
    // together. The raise has to leave the function, as the last line dereferences the pointer.
    auto* managed = static_cast<Managed*>(self);
    if (managed == nullptr || managed->m_Ptr == nullptr)
        RaiseNullReferenceException("GetRef");
    return *static_cast<Native*>(managed->m_Ptr);
}

// The records managed wrappers own, listed natively until their wrapper frees them: a wrapper
// still alive at exit is never finalized, and its record must not read as lost memory.
// The list itself outlives the static destructors, which run before the leak check.
std::unordered_set<void*>& OwnedRecords()
{
    static auto* records = new std::unordered_set<void*>();
    return *records;
}

// A new record for a wrapper that has none.
template<class Native, class Managed, class... Arguments>
void InitRecord(TalvexObject* self, Arguments&&... arguments)
{
    // A second Init on the same wrapper changes nothing: the record it has is kept, so neither its
    // values nor its memory are lost.
    auto* managed = static_cast<Managed*>(self);
    if (managed != nullptr && managed->m_Ptr == nullptr)
    {
        // Allocated under kMemFont, the label the Cleanup functions pass when they delete it.
        managed->m_Ptr = KYREL_NEW(Native, kMemFont)(std::forward<Arguments>(arguments)...);
        // Paired with the erase in TakeRecord; a record deleted without passing through there
        // would stay listed.
        OwnedRecords().insert(managed->m_Ptr);
    }
}

// The wrapper lets go of its record (null when it had none).
template<class Native, class Managed>
Native* TakeRecord(TalvexObject* self)
{
    // Frees nothing: the caller decides whether the returned record is its own to delete.
    auto* managed = static_cast<Managed*>(self);
    if (managed == nullptr)
        return nullptr;
    Native* native = static_cast<Native*>(managed->m_Ptr);
    // With the pointer cleared, a second Cleanup gets null and deletes nothing, and later use of
    // the wrapper raises through RecordOf.
    managed->m_Ptr = nullptr;
    // Erasing an address that is not listed does nothing, so null and pointers into a style's
    // record may pass through here too.
    OwnedRecords().erase(native);
    return native;
}

// For calls that cannot work without a style; StyleOfOrNull is the variant for an optional one.
GUIStyle& StyleOf(TalvexObject* self)
{
    return RecordOf<GUIStyle, KyrelEngine::GUIStyle>(self);
}

GUIState& State()
{
    // The waiting frame begins before the state is fetched, so the caller reads the values of its
    // own frame and not those from before it. Every binding that goes through State() therefore
    // counts as a use of the GUI.
    BeginGUIFrameOnUse();
    GUIState* state = GetGUIStatePtr();
    if (state == nullptr)
        RaiseNullReferenceException("GetRef");
    return *state;
}

Rectf ToRect(const KyrelEngine::Rect* rect)
{
    // The four values are position and size, not two corners: x 10 and width 100 put the right
    // edge at 110. A null pointer gives an empty rectangle at the origin.
    return rect ? Rectf(rect->m_XMin, rect->m_YMin, rect->m_Width, rect->m_Height) : Rectf(0, 0, 0, 0);
}

Vector2f ToVector(const KyrelEngine::Vector2* v)
{
    // Callers cannot tell a null pointer from a real 0, 0.
    return v ? Vector2f(v->x, v->y) : Vector2f(0, 0);
}

KyrelEngine::Rect FromRect(const Rectf& r)
{
    // Filled by position, so the order must stay x, y, width, height as in the managed struct.
    return KyrelEngine::Rect{r.x, r.y, r.width, r.height};
}

// The static calls get the style's native record itself: null from a script is an error, not
// an address.
const GUIStyle& StyleRecord(const void* style)
{
    if (style == nullptr)
        RaiseNullReferenceException("GetRef");
    return *static_cast<const GUIStyle*>(style);
}

const GUIStyle* StyleOfOrNull(TalvexObject* self)
{
    // A null wrapper and a wrapper without a record both give null, with no exception; DoWindow
    // uses this for its style.
    auto* managed = static_cast<KyrelEngine::GUIStyle*>(self);
    return managed ? static_cast<const GUIStyle*>(managed->m_Ptr) : nullptr;
}

// ---- GUI -------------------------------------------------------------------------------------
void KyrelEngine_GUI_INTERNAL_get_color(KyrelEngine::Color* out)
{
    // The state is fetched before out is tested, so the call begins the frame, or raises without a
    // state, even when out is null.
    const ColorRGBAf& c = State().color;
    if (out)
        *out = KyrelEngine::Color{c.r, c.g, c.b, c.a};
}

void KyrelEngine_GUI_INTERNAL_set_color(KyrelEngine::Color* value)
{
    // A null value returns without touching the state, so it does not begin a frame either.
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
    // The state keeps its flags as numbers: bools are stored as 1 or 0 and read back by comparing
    // with 0.
    State().changed = changed ? 1 : 0;
}

bool KyrelEngine_GUI_get_enabled()
{
    return State().enabled != 0;
}

void KyrelEngine_GUI_Internal_SetTooltip(TalvexString*)
{
}

void KyrelEngine_GUI_INTERNAL_CALL_DoLabel(KyrelEngine::Rect* rect, TalvexObject* content, void* style)
{
    // Taken in a statement of its own, because C++ leaves the order of evaluating arguments open:
    // a null style now raises before the content is converted or the control runs. The other
    // content calls below do the same.
    const GUIStyle& record = StyleRecord(style);
    GUI::DoLabel(State(), ToRect(rect), MakeTempGUIContent(content), record);
}

bool KyrelEngine_GUI_INTERNAL_CALL_DoButton(KyrelEngine::Rect* rect, TalvexObject* content, void* style)
{
    const GUIStyle& record = StyleRecord(style);
    return GUI::DoButton(State(), ToRect(rect), MakeTempGUIContent(content), record);
}

bool KyrelEngine_GUI_INTERNAL_CALL_DoToggle(KyrelEngine::Rect* rect, int32_t id, bool value, TalvexObject* content, void* style)
{
    const GUIStyle& record = StyleRecord(style);
    return GUI::DoToggle(State(), ToRect(rect), id, value, MakeTempGUIContent(content), record);
}

// Runs a declared window's function through the managed GUI.CallWindowDelegate, with the skin
// and style current at its declaration; an exception that ends the call is asked whether it
// quietly ends the GUI (ExitGUIException), else logged.
void CallWindowFunction(GUIState&, GUIWindow& window)
{
    // The signature is that of the callWindowFunction hook, which DoWindow sets; the state is part
    // of it but not needed here.
    ScriptingInvocation call("KyrelEngine.dll", "KyrelEngine", "GUI", "CallWindowDelegate");
    // Without the managed method or a function there is nothing to run, and the window is passed
    // over silently.
    if (call.method.IsNull() || window.functionHandle == 0)
        return;
    // Handle 0 stands for no object, matching the handle lambda in DoWindow, so a window without
    // skin or style passes null on.
    const auto target = [](uint32_t handle) { return handle ? TalvexGCHandleGetTarget(handle) : nullptr; };
    // The arguments are added in the order of CallWindowDelegate's parameters: function, id, skin,
    // forceRect, width, height, style. A swapped pair would reach the script as wrong values.
    call.AddObject(target(window.functionHandle));
    call.AddInt(window.id);
    call.AddObject(target(window.skinHandle));
    call.AddInt(window.forceRect ? 1 : 0);
    call.AddFloat(window.rect.width);
    call.AddFloat(window.rect.height);
    call.AddObject(target(window.styleHandle));
    // Logging is held back because the exception may be the normal way to leave the GUI; whether
    // to log is decided below.
    call.logException = false;
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
    if (exception == nullptr)
        return;
    // The managed side judges the exception, since it knows the type that ends the GUI quietly.
    ScriptingInvocation fromException("KyrelEngine.dll", "KyrelEngine", "GUIUtility", "EndGUIFromException");
    // Stays false when the method is not found, so the exception is then logged and not lost.
    bool handled = false;
    if (!fromException.method.IsNull())
    {
        fromException.AddObject(exception);
        handled = fromException.InvokeBoolean();
    }
    if (!handled)
        LogScriptException(exception, 0, "");
}

// The window keeps GC handles to its function, style and skin for one event.
KyrelEngine::Rect KyrelEngine_GUI_INTERNAL_CALL_DoWindow(int32_t id, KyrelEngine::Rect* rect, TalvexObject* function, TalvexObject* title,
                                                         TalvexObject* style, TalvexObject* skin, bool forceRect)
{
    // Fetched first, so a call without a GUI state raises before any handle is created.
    GUIState& state = State();
    const GUIContent& content = MakeTempGUIContent(title);
    // The handles keep the managed objects reachable after this call returns, as the window's
    // function may run later. A null object becomes 0, which must not be resolved.
    const auto handle = [](TalvexObject* object) { return object ? TalvexGCHandleNew(object, false) : 0u; };
    // The window code gets the scripting functions through these hooks. They are set before
    // DoWindow, which receives handles that releaseHandle must free; setting them again on each
    // call changes nothing.
    GetGUIWindowHooks().releaseHandle = &TalvexGCHandleFree;
    GetGUIWindowHooks().callWindowFunction = &CallWindowFunction;
    // The style goes in twice: as the native record, which may be null, and as a handle, from
    // which the managed object is handed to the window's function.
    return FromRect(GUIWindows::DoWindow(state, id, ToRect(rect), handle(function), content, StyleOfOrNull(style), handle(style), handle(skin),
                                         forceRect));
}

TalvexObject* KyrelEngine_GUI_get_blendMaterial()
{
    // The managed name says blend; the material handed out is the clip one.
    return ObjectToScriptingObject(GetGUIMaterial(kGUIMaterialClip));
}

TalvexObject* KyrelEngine_GUI_get_blitMaterial()
{
    return ObjectToScriptingObject(GetGUIMaterial(kGUIMaterialBlit));
}

bool KyrelEngine_GUI_get_usePageScrollbars()
{
    return true;
}

void KyrelEngine_GUI_InternalRepaintEditorWindow()
{
}

// ---- GUILayoutUtility ------------------------------------------------------------------------
KyrelEngine::Rect KyrelEngine_GUILayoutUtility_Internal_GetWindowRect(int32_t id)
{
    return FromRect(GUIWindows::GetWindowRect(State(), id));
}

void KyrelEngine_GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow(int32_t id, KyrelEngine::Rect* rect)
{
    // Tested here because ToRect would turn null into an empty rectangle and the window would be
    // moved to it.
    if (rect)
        GUIWindows::MoveWindow(State(), id, ToRect(rect));
}

// ---- Event -----------------------------------------------------------------------------------
GUIEvent& EventOf(TalvexObject* self)
{
    // The current event is the clip's once the frame has begun.
    BeginGUIFrameOnUse();
    // Read only after the frame has begun, as beginning it can change which event is current.
    return RecordOf<GUIEvent, KyrelEngine::Event>(self);
}

void KyrelEngine_Event_Init(TalvexObject* self)
{
    // Unlike the getters, this neither begins a frame nor needs a GUI state, so scripts can create
    // events at any time.
    InitRecord<GUIEvent, KyrelEngine::Event>(self);
}

void KyrelEngine_Event_Cleanup(TalvexObject* self)
{
    // The state is looked up below with GetGUIStatePtr and not State(), so cleaning up neither
    // begins a frame nor raises when there is no state.
    GUIEvent* native = TakeRecord<GUIEvent, KyrelEngine::Event>(self);
    if (native == nullptr)
        return;
    // The GUI must not go on reading a freed record.
    if (GUIState* state = GetGUIStatePtr(); state && &state->GetEvent() == native)
        state->SetNativeEvent(nullptr);
    // Deleted last, once neither the wrapper nor the GUI state points at it.
    KYREL_DELETE(native, kMemFont);
}

int32_t KyrelEngine_Event_get_rawType(TalvexObject* self)
{
    // Unfiltered, so it can differ from get_type for the same event, for instance when the GUI is
    // disabled.
    return EventOf(self).type;
}

// The event's own type, filtered by the GUI state (disabled GUI, mouse outside the clip).
int32_t KyrelEngine_Event_get_type(TalvexObject* self)
{
    return State().FilterEventType(EventOf(self).type);
}

int32_t KyrelEngine_Event_GetTypeForControl(TalvexObject* self, int32_t controlID)
{
    // Called only for its check and to begin the frame. The answer comes from the GUI state and
    // the control ID, whichever event self holds.
    EventOf(self);
    return State().GetTypeForControl(controlID);
}

void KyrelEngine_Event_Internal_GetMousePosition(TalvexObject* self, KyrelEngine::Vector2* out)
{
    // Refers into the event's record, so self is checked even when out is null.
    const Vector2f& p = EventOf(self).mousePosition;
    if (out)
        *out = KyrelEngine::Vector2{p.x, p.y};
}

void KyrelEngine_Event_Internal_GetMouseDelta(TalvexObject* self, KyrelEngine::Vector2* out)
{
    const Vector2f& d = EventOf(self).delta;
    if (out)
        *out = KyrelEngine::Vector2{d.x, d.y};
}

int32_t KyrelEngine_Event_get_modifiers(TalvexObject* self)
{
    return EventOf(self).modifiers;
}

char16_t KyrelEngine_Event_get_character(TalvexObject* self)
{
    // A managed char is one UTF-16 unit, and the value is cast to that width.
    return char16_t(EventOf(self).character);
}

int32_t KyrelEngine_Event_get_keyCode(TalvexObject* self)
{
    return EventOf(self).keyCode;
}

// The GUI's events carry no command names.
TalvexString* KyrelEngine_Event_get_commandName(TalvexObject* self)
{
    // Called for its check alone, so an event without a record raises here as in the other
    // getters.
    EventOf(self);
    return CreateScriptingString("");
}

void KyrelEngine_Event_Use(TalvexObject* self)
{
    // Only the type changes. Since it is written into the record itself, get_rawType reports the
    // event as used from then on, while position, key and modifiers stay readable.
    EventOf(self).type = kGUIUsed;
}

void KyrelEngine_Event_Internal_SetNativeEvent(void* event)
{
    // The state takes the pointer as given, null included, and the record must outlive that use;
    // Event_Cleanup detaches a record that is still current before deleting it.
    State().SetNativeEvent(static_cast<GUIEvent*>(event));
}

bool KyrelEngine_Event_PopEvent(TalvexObject* event)
{
    // Resolved before the queue is touched: if this raised after PopEvent, the event taken off the
    // queue would be lost.
    GUIEvent& out = EventOf(event);
    InputEvent next;
    // An empty queue returns false and leaves the script's event as it was.
    if (!GetInputEventQueue().PopEvent(next))
        return false;
    // Overwrites the whole record in place, so the wrapper keeps its pointer and no old field
    // survives.
    out = GUIEventFromInputEvent(next);
    return true;
}

// ---- GUIUtility ------------------------------------------------------------------------------
int32_t KyrelEngine_GUIUtility_GetControlID(int32_t hint, int32_t focus)
{
    return State().GetControlID(hint, focus);
}

int32_t KyrelEngine_GUIUtility_INTERNAL_CALL_Internal_GetNextControlID2(int32_t hint, int32_t focus, KyrelEngine::Rect* rect)
{
    // A null rect becomes 0, 0, 0, 0 and still takes the overload with a rectangle, not the one
    // used by GetControlID.
    return State().GetControlID(hint, focus, ToRect(rect));
}

int32_t KyrelEngine_GUIUtility_Internal_GetHotControl()
{
    // The hot control lives in the record that controls points to, while the keyboard control is a
    // field of the state itself.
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

void KyrelEngine_GUIUtility_Internal_WatchPendingFrames(std::atomic<int32_t>* word)
{
    // Does not go through State(), so handing over the word does not itself begin a frame.
    WatchPendingGUIFrames(word);
}

void KyrelEngine_GUIUtility_Internal_BeginPendingFrame()
{
    // The same step State() and EventOf take. The managed side calls it when it wants to read its
    // GUI data without another engine call that would begin the frame.
    BeginGUIFrameOnUse();
}

TalvexObject* KyrelEngine_GUIUtility_Internal_GetDefaultSkin()
{
    return ObjectToScriptingObject(GetBuiltinSkin());
}

// The process's own copy text, not a system clipboard.
TalvexString* KyrelEngine_GUIUtility_get_systemCopyBuffer()
{
    return CreateScriptingString(GetCopyBuffer().c_str());
}

void KyrelEngine_GUIUtility_set_systemCopyBuffer(TalvexString* text)
{
    // A null text clears the buffer.
    SetCopyBuffer(text ? std::string(ScriptingStringToUtf8(text).c_str()) : std::string());
}

// ---- GUIClip ---------------------------------------------------------------------------------
void KyrelEngine_GUIClip_INTERNAL_CALL_Push(KyrelEngine::Rect* rect, KyrelEngine::Vector2* scroll, KyrelEngine::Vector2* offset, bool reset)
{
    // One state supplies both the clip stack and the current event, and Push gets them together,
    // so the two stay in step.
    GUIState& state = State();
    GUIClip::Push(state.clipState, state.GetEvent(), ToRect(rect), ToVector(scroll), ToVector(offset), reset);
}

void KyrelEngine_GUIClip_Pop()
{
    // Takes the same pair as Push, so each Pop must run with the state and event of the Push it
    // undoes.
    GUIState& state = State();
    GUIClip::Pop(state.clipState, state.GetEvent());
}

// ---- GUIStyle --------------------------------------------------------------------------------
void KyrelEngine_GUIStyle_Init(TalvexObject* self)
{
    InitRecord<GUIStyle, KyrelEngine::GUIStyle>(self);
}

void KyrelEngine_GUIStyle_Cleanup(TalvexObject* self)
{
    // A style owns its record outright, so there is no source to check. Pointers handed out by
    // GetStyleStatePtr and GetRectOffsetPtr point into this memory and end with it.
    if (GUIStyle* native = TakeRecord<GUIStyle, KyrelEngine::GUIStyle>(self))
        KYREL_DELETE(native, kMemFont);
}

TalvexString* KyrelEngine_GUIStyle_get_name(TalvexObject* self)
{
    return CreateScriptingString(StyleOf(self).m_Name.c_str());
}

void KyrelEngine_GUIStyle_set_name(TalvexObject* self, TalvexString* name)
{
    GUIStyle& style = StyleOf(self);
    // A null name becomes an empty one.
    style.m_Name = name ? ScriptingStringToUtf8(name) : EngineString();
}

void KyrelEngine_GUIStyle_SetFontInternal(TalvexObject* self, TalvexObject* font)
{
    // The style keeps an instance ID and no pointer, with 0 for no font. The ID is taken without
    // resolving the font, unlike in SetBackgroundInternal.
    StyleOf(self).m_Font.instanceID = font ? ScriptingObjectToInstanceId(font) : 0;
}

TalvexObject* KyrelEngine_GUIStyle_GetFontInternal(TalvexObject* self)
{
    // The style's field holds a bare ID, so a temporary PPtr does the lookup to a live font.
    PPtr<Font> font;
    font.SetInstanceID(StyleOf(self).m_Font.instanceID);
    return ObjectToScriptingObject(static_cast<Font*>(font));
}

void KyrelEngine_GUIStyle_SetDefaultFont(TalvexObject* font)
{
    // The argument is the font itself and not a style, as the managed method is static. The note
    // that a script chose the font comes before the change.
    NoteGUIDefaultFontSet();
    SetDefaultFont(ScriptingObjectToObject<Font>(font));
}

void* KyrelEngine_GUIStyle_GetStyleStatePtr(TalvexObject* self, int32_t index)
{
    GUIStyle& style = StyleOf(self);
    // The index comes from script code: an address outside the record must never be made.
    if (index < 0 || index >= GUIStyle::kStateCount)
        RaiseIndexOutOfRangeException("Style state index %d is outside 0 to %d.", int(index), GUIStyle::kStateCount - 1);
    // Points into the style's record, so the wrapper around it must have m_SourceStyle set;
    // otherwise its Cleanup would delete memory inside the style.
    return &style.GetState(index);
}

void* KyrelEngine_GUIStyle_GetRectOffsetPtr(TalvexObject* self, int32_t index)
{
    GUIStyle& style = StyleOf(self);
    // The order fixes what the managed index means: 0 border, 1 margin, 2 padding, 3 overflow.
    // Index 2 returns the address of m_Padding.
    RectOffset* offsets[] = {&style.m_Border, &style.m_Margin, &style.m_Padding, &style.m_Overflow};
    // The 4 is the length of the array above; a new entry must change it and the range in the
    // message as well.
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
    // Null resets the offset to 0, 0, whereas the colour setters leave their value alone on null.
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

// ---- GUIStyle: drawing and measuring ---------------------------------------------------------
float KyrelEngine_GUIStyle_Internal_GetLineHeight(void* style)
{
    // Measured from the style alone, so it neither needs a GUI state nor begins a frame.
    return GUIStyleDrawing::GetLineHeight(StyleRecord(style));
}

void KyrelEngine_GUIStyle_Internal_Draw(TalvexObject* content, KyrelEngine::Internal_DrawArguments* arguments)
{
    // Missing arguments draw nothing and raise nothing, but a null style record inside them
    // raises.
    if (arguments == nullptr)
        return;
    const GUIStyle& record = StyleRecord(arguments->target);
    // The struct holds its flags as integers, and any value other than 0 counts as set.
    GUIStyleDrawing::Draw(State(), record, ToRect(&arguments->position), MakeTempGUIContent(content), arguments->isHover != 0,
                          arguments->isActive != 0, arguments->on != 0, arguments->hasKeyboardFocus != 0);
}

void KyrelEngine_GUIStyle_INTERNAL_CALL_Internal_Draw2(void* style, KyrelEngine::Rect* rect, TalvexObject* content, int32_t id, bool on)
{
    const GUIStyle& record = StyleRecord(style);
    // The caller gives a control ID in place of the hover, active and focus flags that
    // Internal_Draw takes from its arguments.
    GUIStyleDrawing::DrawWithControlID(State(), record, ToRect(rect), MakeTempGUIContent(content), id, on);
}

void KyrelEngine_GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* style, KyrelEngine::Rect* rect, TalvexObject* content, int32_t index,
                                                                        KyrelEngine::Vector2* out)
{
    const GUIStyle& record = StyleRecord(style);
    // Worked out even when out is null, so a bad style or a missing state still raises.
    const Vector2f p = GUIStyleDrawing::GetCursorPixelPosition(State(), record, ToRect(rect), MakeTempGUIContent(content), index);
    if (out)
        *out = KyrelEngine::Vector2{p.x, p.y};
}

void KyrelEngine_GUIStyle_Internal_CalcSize(void* style, TalvexObject* content, KyrelEngine::Vector2* out)
{
    const GUIStyle& record = StyleRecord(style);
    // Measuring goes through State() too, so it can be the call that begins the frame.
    const Vector2f size = GUIStyleDrawing::CalcSize(State(), record, MakeTempGUIContent(content));
    if (out)
        *out = KyrelEngine::Vector2{size.x, size.y};
}

float KyrelEngine_GUIStyle_Internal_CalcHeight(void* style, TalvexObject* content, float width)
{
    const GUIStyle& record = StyleRecord(style);
    return GUIStyleDrawing::CalcHeight(State(), record, MakeTempGUIContent(content), width);
}

void KyrelEngine_GUIStyle_Internal_CalcMinMaxWidth(void* style, TalvexObject* content, float* minWidth, float* maxWidth)
{
    const GUIStyle& record = StyleRecord(style);
    // Both results go to locals first, so a caller may pass null for the one it does not want.
    float lo = 0.0f, hi = 0.0f;
    GUIStyleDrawing::CalcMinMaxWidth(State(), record, MakeTempGUIContent(content), lo, hi);
    if (minWidth)
        *minWidth = lo;
    if (maxWidth)
        *maxWidth = hi;
}

// ---- GUIStyleState and RectOffset ------------------------------------------------------------
// A wrapper that points into a style's record frees nothing: the style owns it.
template<class Native, class Managed>
void CleanupRecord(TalvexObject* self)
{
    // A wrapper made from a style has m_SourceStyle set, so owned is false; one that went through
    // Init has none, so owned is true.
    auto* managed = static_cast<Managed*>(self);
    const bool owned = managed != nullptr && managed->m_SourceStyle == nullptr;
    // TakeRecord runs in both cases: a borrowing wrapper also loses its pointer, and only the
    // delete is skipped.
    if (Native* native = TakeRecord<Native, Managed>(self); native && owned)
        KYREL_DELETE(native, kMemFont);
}

GUIStyleState& StateOf(TalvexObject* self)
{
    // The record may be the wrapper's own or part of a style; in the second case a write through
    // the reference changes that style directly.
    return RecordOf<GUIStyleState, KyrelEngine::GUIStyleState>(self);
}

RectOffset& OffsetOf(TalvexObject* self)
{
    // As with StateOf, writing through a borrowed record changes the style's own border, margin,
    // padding or overflow.
    return RecordOf<RectOffset, KyrelEngine::RectOffset>(self);
}

void KyrelEngine_GUIStyleState_Init(TalvexObject* self)
{
    // A new state starts with no background, as ID 0 means none, and with opaque black text.
    InitRecord<GUIStyleState, KyrelEngine::GUIStyleState>(self, GUIStyleState{GUITextureReference{{0}}, GUIColor{ColorRGBAf(0, 0, 0, 1)}});
}

void KyrelEngine_GUIStyleState_Cleanup(TalvexObject* self)
{
    CleanupRecord<GUIStyleState, KyrelEngine::GUIStyleState>(self);
}

void KyrelEngine_GUIStyleState_SetBackgroundInternal(TalvexObject* self, TalvexObject* texture)
{
    GUIStyleState& state = StateOf(self);
    // Resolved first, so a texture that has been destroyed is stored as 0 and not as an ID that
    // leads nowhere.
    Texture2D* resolved = ScriptingObjectToObject<Texture2D>(texture);
    state.m_Background.instanceID = resolved ? resolved->GetInstanceID() : 0;
}

TalvexObject* KyrelEngine_GUIStyleState_GetBackgroundInternal(TalvexObject* self)
{
    PPtr<Texture2D> background;
    // Looked up afresh on each call, so a texture destroyed since it was set is not handed out
    // through a stale pointer.
    background.SetInstanceID(StateOf(self).m_Background.instanceID);
    return ObjectToScriptingObject(static_cast<Texture2D*>(background));
}

void KyrelEngine_GUIStyleState_INTERNAL_set_textColor(TalvexObject* self, KyrelEngine::Color* value)
{
    // Checked before value, so a wrapper without a record raises even for a null colour.
    GUIStyleState& state = StateOf(self);
    if (value)
        static_cast<ColorRGBAf&>(state.m_TextColor) = ColorRGBAf(value->r, value->g, value->b, value->a);
}

void KyrelEngine_RectOffset_Init(TalvexObject* self)
{
    // All four sides start at zero.
    InitRecord<RectOffset, KyrelEngine::RectOffset>(self, RectOffset{0, 0, 0, 0});
}

void KyrelEngine_RectOffset_Cleanup(TalvexObject* self)
{
    CleanupRecord<RectOffset, KyrelEngine::RectOffset>(self);
}

// The side accessors read and write the record directly; values are stored as given, negative ones
// included, with no range check.
int32_t KyrelEngine_RectOffset_get_left(TalvexObject* self) { return OffsetOf(self).left; }
void KyrelEngine_RectOffset_set_left(TalvexObject* self, int32_t v) { OffsetOf(self).left = v; }
int32_t KyrelEngine_RectOffset_get_right(TalvexObject* self) { return OffsetOf(self).right; }
void KyrelEngine_RectOffset_set_right(TalvexObject* self, int32_t v) { OffsetOf(self).right = v; }
int32_t KyrelEngine_RectOffset_get_top(TalvexObject* self) { return OffsetOf(self).top; }
void KyrelEngine_RectOffset_set_top(TalvexObject* self, int32_t v) { OffsetOf(self).top = v; }
int32_t KyrelEngine_RectOffset_get_bottom(TalvexObject* self) { return OffsetOf(self).bottom; }
void KyrelEngine_RectOffset_set_bottom(TalvexObject* self, int32_t v) { OffsetOf(self).bottom = v; }

int32_t KyrelEngine_RectOffset_get_horizontal(TalvexObject* self)
{
    const RectOffset& o = OffsetOf(self);
    // Computed on each call and never stored: left 4 and right 6 give 10, and a changed side shows
    // at once.
    return o.left + o.right;
}

int32_t KyrelEngine_RectOffset_get_vertical(TalvexObject* self)
{
    const RectOffset& o = OffsetOf(self);
    // In the same way, top 3 and bottom 5 give 8.
    return o.top + o.bottom;
}

KyrelEngine::Rect KyrelEngine_RectOffset_INTERNAL_CALL_Add(TalvexObject* self, KyrelEngine::Rect* rect)
{
    // The result is a new rectangle and the one passed in is not written. A null rect is treated
    // as 0, 0, 0, 0 before the offsets are applied.
    return FromRect(GUIStyleDrawing::Grow(ToRect(rect), OffsetOf(self)));
}

KyrelEngine::Rect KyrelEngine_RectOffset_INTERNAL_CALL_Remove(TalvexObject* self, KyrelEngine::Rect* rect)
{
    // The counterpart of Add, with the same treatment of a null rect.
    return FromRect(GUIStyleDrawing::Shrink(ToRect(rect), OffsetOf(self)));
}
} // namespace

GUIContent& MakeTempGUIContent(TalvexObject* managedContent)
{
    // One shared object serves all calls, so the returned reference holds only until the next
    // conversion; code that needs two contents at once must copy the first.
    static GUIContent content;
    auto* managed = static_cast<KyrelEngine::GUIContent*>(managedContent);
    if (managed == nullptr)
    {
        // A null content is reported but still drawable: every field is reset, since the shared
        // object still holds what the previous call left in it.
        WarningString("GUIContent is null. Use GUIContent.none.");
        content.text.Borrow(nullptr, 0);
        content.tooltip.Borrow(nullptr, 0);
        content.image = 0;
        return content;
    }
    // Borrows the managed characters without copying them, so the managed string has to stay alive
    // and in place while the content is in use. A null string becomes an empty text.
    const auto borrow = [](UTF16String& into, const TalvexString* from) {
        if (from)
            into.Borrow(reinterpret_cast<const uint16_t*>(from->Chars()), from->length);
        else
            into.Borrow(nullptr, 0);
    };
    borrow(content.text, managed->m_Text);
    borrow(content.tooltip, managed->m_Tooltip);
    // A destroyed image no longer resolves and shows nothing.
    Texture* image = ScriptingObjectToObject<Texture>(managed->m_Image);
    // Written in both cases, so an image from an earlier call cannot show up here.
    content.image = image ? image->GetInstanceID() : 0;
    return content;
}

// The binds follow the definitions because the functions are local to this file. Each list
// declared in GUICalls.h has its line here, and their order need not match the header's.
TALVEX_ICALL_BIND(KYRELENGINE_GUI_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_EVENT_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GUIUTILITY_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GUICLIP_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GUISTYLE_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GUISTYLE_CONTENT_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GUILAYOUTUTILITY_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GUISTYLESTATE_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_RECTOFFSET_INTERNAL_CALLS)
