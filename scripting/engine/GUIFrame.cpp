// KyrelEngine.Event, ExitGUIException, GUIUtility, the frame members of GUI, GUIClip and
// KyrelEngineInternal.GenericStack.
#include "scripting/engine/GUIFrame.h"
#include "scripting/engine/GUIStatics.h"
#include <cstring>
#include <string>
#include "scripting/engine/Camera.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/GUILayout.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexReflection.h"
#include "talvex/corlib/String.h"

namespace KyrelEngine
{
namespace Calls = TalvexICall::KyrelEngine_Event;

// ---- Event -------------------------------------------------------------------------------------
namespace
{
// Indexed directly by the event type's number, so the order must follow the EventType values. The
// 17 names cover 0 to 16; index 7, for instance, gives "Repaint".
const char* const kEventTypeNames[] = {
    "MouseDown", "MouseUp", "MouseMove", "MouseDrag", "KeyDown", "KeyUp", "ScrollWheel", "Repaint", "Layout",
    "DragUpdated", "DragPerform", "Ignore", "Used", "ValidateCommand", "ExecuteCommand", "DragExited", "ContextClick",
};

void Event_ctor(Event* self)
{
    Calls::Init(self);
}
// Pairs with the Init call in the constructor, so the engine's side of the event is released when
// the managed object is collected.
void Event_Finalize(Event* self)
{
    Calls::Cleanup(self);
}

bool IsKeyType(int32_t type)
{
    return type == EventType_KeyDown || type == EventType_KeyUp;
}
// A range test, which holds only while the four mouse types stay consecutive. ScrollWheel and
// ContextClick lie outside it, so they count as neither mouse nor key events here.
bool IsMouseType(int32_t type)
{
    return type >= EventType_MouseDown && type <= EventType_MouseDrag;
}

// Equality of the scripting core's Vector2: a squared distance below the square of 0.00001.
bool Vector2Equal(Vector2 a, Vector2 b)
{
    // The squared distance is compared, which avoids a square root. Points 0.000005 apart give
    // 2.5e-11 and are equal; points 0.00002 apart give 4e-10 and are not.
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy < 9.99999944e-11f;
}
// Returns the float's bit pattern, not its converted value: 1.0 gives 0x3F800000. Copying the
// bytes avoids reading a float through an integer pointer, which the language does not allow.
int32_t EventFloatHash(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Bit i selects names[i], so 5 (bits 0 and 2) gives "Shift, Alt". A value with none of the seven
// known bits is printed as a number, so 128 gives "128", while 129 gives just "Shift".
std::string ModifiersText(int32_t modifiers)
{
    static const char* const names[] = {"Shift", "Control", "Alt", "Command", "Numeric", "CapsLock", "FunctionKey"};
    if (modifiers == 0)
        return "None";
    std::string text;
    for (int i = 0; i < 7; ++i)
        if (modifiers & (1 << i))
            text += (text.empty() ? "" : ", ") + std::string(names[i]);
    return text.empty() ? std::to_string(modifiers) : text;
}
} // namespace

// A type outside the table is returned as its number in text. That text lives in a per-thread
// buffer and is overwritten by the next such call on the same thread, so callers should copy it at
// once, as Event_ToString does.
const char* EventType_Name(int32_t type)
{
    if (type >= 0 && type < int32_t(sizeof(kEventTypeNames) / sizeof(kEventTypeNames[0])))
        return kEventTypeNames[type];
    static thread_local std::string number;
    number = std::to_string(type);
    return number.c_str();
}

EventStatics* Event_Statics()
{
    return GUIStaticsOf<EventStatics, Event>();
}

// The constructor is called directly after the allocation, so Init has run before anyone sees the
// event.
Event* Event_New()
{
    Event* event = TalvexNew<Event>(TalvexClassOf<Event>());
    Event_ctor(event);
    return event;
}

Vector2 Event_get_mousePosition(Event* self)
{
    // The zero start value is what the caller gets if the engine leaves the vector untouched.
    Vector2 out{0, 0};
    Calls::Internal_GetMousePosition(self, &out);
    return out;
}

Vector2 Event_get_delta(Event* self)
{
    Vector2 out{0, 0};
    Calls::Internal_GetMouseDelta(self, &out);
    return out;
}

bool Event_get_isKey(Event* self)
{
    return IsKeyType(Event_get_type(self));
}

bool Event_get_isMouse(Event* self)
{
    return IsMouseType(Event_get_type(self));
}

// Points the managed and the native side at the same event. The master event is created on the
// first call and reused from then on, so a script that keeps a reference to it holds an object
// whose contents change with later events.
void Event_Internal_MakeMasterEventCurrent()
{
    // Every GUI event begins here, before any script's GUI call: the engine learns where the
    // managed side watches for frames held back.
    static bool s_Watching = false;
    if (!s_Watching)
    {
        // Set before the engine call, so the address is registered once. The engine keeps the
        // location of the word, not its value at this moment, so the word has to remain in place
        // for the life of the process.
        s_Watching = true;
        TalvexICall::KyrelEngine_GUIUtility::Internal_WatchPendingFrames(&g_GUIFramePendingWord);
    }
    EventStatics* statics = Event_Statics();
    if (statics->s_MasterEvent == nullptr)
        statics->s_MasterEvent = Event_New();
    statics->s_Current = statics->s_MasterEvent;
    // Must go with the assignment above: managed code reads s_Current, while the engine works on
    // the native record behind m_Ptr.
    Calls::Internal_SetNativeEvent(statics->s_MasterEvent->m_Ptr);
}

// Two distinct events are equal only if they share class, type and modifiers and are both key
// events with the same key code or both mouse events at nearly the same position. For the
// remaining types identity decides: two separate Layout events are unequal, though each equals
// itself.
bool Event_Equals(Event* self, TalvexObject* other)
{
    if (other == nullptr)
        return false;
    if (other == self)
        return true;
    if (TalvexObjectGetClass(other) != TalvexObjectGetClass(self))
        return false;
    Event* event = static_cast<Event*>(other);
    const int32_t type = Event_get_type(self);
    if (type != Event_get_type(event) || Event_get_modifiers(self) != Event_get_modifiers(event))
        return false;
    if (IsKeyType(type))
        return Event_get_keyCode(self) == Event_get_keyCode(event) && Event_get_modifiers(self) == Event_get_modifiers(event);
    if (IsMouseType(type))
        return Vector2Equal(Event_get_mousePosition(self), Event_get_mousePosition(event));
    return false;
}

// Key events hash their key code, mouse events their position, and other types start from 1. Key
// code 97 with modifiers 2 gives 97 * 37 = 3589, and or-ing in the 2 makes 3591. A Layout event
// without modifiers gives 37.
int32_t Event_GetHashCode(Event* self)
{
    int32_t hash = 1;
    const int32_t type = Event_get_type(self);
    if (IsKeyType(type))
        hash = Event_get_keyCode(self);
    if (IsMouseType(type))
    {
        const Vector2 p = Event_get_mousePosition(self);
        // Shifting y by two bits makes the order of the coordinates count. Without the shift, a
        // point such as (5, 5) would cancel out to 0, as would each point with x equal to y.
        hash = EventFloatHash(p.x) ^ (EventFloatHash(p.y) << 2);
    }
    // The multiplication is done unsigned, where overflow wraps around; on a signed integer it
    // would be undefined.
    return int32_t(uint32_t(hash) * 37u) | Event_get_modifiers(self);
}

// The text depends on the kind of event: keys show modifiers and key code, mouse events their
// position, commands the quoted command name, and the rest just the type name. The command branch
// returns early because its name is already a managed string and is joined as one.
TalvexString* Event_ToString(Event* self)
{
    const int32_t type = Event_get_type(self);
    const std::string typeName = EventType_Name(type);
    const std::string modifiers = ModifiersText(Event_get_modifiers(self));
    std::string text;
    if (IsKeyType(type))
    {
        // The character is printed as its number, so "a" appears as 97. Zero means the event
        // carries no character, and that part is then left out.
        const int32_t character = Event_get_character(self);
        if (character != 0)
            text = "Event:" + typeName + "   Character:" + std::to_string(character) + "   Modifiers:" + modifiers +
                   "   KeyCode:" + std::to_string(Event_get_keyCode(self));
        else
            text = "Event:" + typeName + "   Modifiers:" + modifiers + "   KeyCode:" + std::to_string(Event_get_keyCode(self));
    }
    else if (IsMouseType(type))
    {
        const Vector2 p = Event_get_mousePosition(self);
        char position[64];
        // One decimal is shown, so (12, 7.5) prints as "(12.0, 7.5)". Extremely large coordinates
        // are cut off at the buffer's end instead of running past it.
        std::snprintf(position, sizeof(position), "(%.1f, %.1f)", p.x, p.y);
        text = "Event: " + typeName + "   Position: " + position + " Modifiers: " + modifiers;
    }
    else if (type == EventType_ValidateCommand || type == EventType_ExecuteCommand)
        return TalvexString_Concat(TalvexStringNew(("Event: " + typeName + "  \"").c_str()), Event_get_commandName(self), TalvexStringNew("\""));
    else
        text = typeName;
    return TalvexStringNew(text.c_str());
}

// ---- GUIUtility ----------------------------------------------------------------------------------
namespace
{
struct GUIStateObjectsStatics
{
    TalvexDictionary<int32_t, TalvexObject*>* s_StateCache;
};
// Has no instance fields; it gives the state cache a class to hold its statics and run its static
// constructor.
struct GUIStateObjects : TalvexObject { TALVEX_OBJECT(GUIStateObjects); };

GUIStateObjectsStatics* GUIStateObjects_Statics()
{
    return GUIStaticsOf<GUIStateObjectsStatics, GUIStateObjects>();
}
void GUIStateObjects_cctor()
{
    // GUIUtility_GetStateObject uses this dictionary without a null check, so it must exist before
    // the first lookup.
    GUIStateObjects_Statics()->s_StateCache = TalvexDictionary_New<int32_t, TalvexObject*>();
}

// Answers false for null, so EndGUIFromException can pass an innerException that may not be there.
bool IsExitGUI(TalvexException* exception)
{
    return exception != nullptr && TalvexClassIsAssignableFrom(TalvexClassOf<ExitGUIException>(), TalvexObjectGetClass(exception));
}
} // namespace

// Leaves the current GUI code by unwinding: nothing after the call runs. EndGUIFromException later
// recognises this exception type and treats it as a normal end of the event.
void GUIUtility_ExitGUI()
{
    TalvexRaise<ExitGUIException>("");
}

GUIUtilityStatics* GUIUtility_Statics()
{
    return GUIStaticsOf<GUIUtilityStatics, GUIUtility>();
}

// Prepares one behaviour's GUI event. The instance identifier is stored because GUIUtility_EndGUI
// needs it to select the same layout list again.
void GUIUtility_BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout)
{
    GUIUtilityStatics* statics = GUIUtility_Statics();
    statics->s_SkinMode = skinMode;
    statics->s_OriginalID = instanceID;
    // Null selects the default skin, so a skin set by one behaviour does not carry over to the
    // next. The setter checks the GUI depth, so the engine must already have entered the GUI when
    // it calls BeginGUI.
    GUI_set_skin(nullptr);
    // Begin selects the behaviour's layout cache itself.
    if (useGUILayout != 0)
        GUILayoutUtility_Begin(instanceID);
    // Starts the event with a clear flag, so a change seen later comes from this behaviour's own
    // controls.
    GUI_set_changed(false);
}

// Closes what BeginGUI opened. Layout is calculated only in the Layout event, with layoutType 1 or
// 2 choosing the method; with another value the step is skipped.
void GUIUtility_EndGUI(int32_t layoutType)
{
    try
    {
        if (Event_get_type(Event_get_current()) == EventType_Layout)
        {
            if (layoutType == 1)
                GUILayoutUtility_Layout();
            else if (layoutType == 2)
                GUILayoutUtility_LayoutFromEditorWindow();
        }
        // A window drawn in between may have left its own list selected, since CallWindowDelegate
        // switches to it and does not switch back. The identifier saved by BeginGUI restores the
        // behaviour's list.
        GUILayoutUtility_SelectIDList(GUIUtility_Statics()->s_OriginalID, false);
        GUIContent_ClearStaticCache();
    }
    catch (...)
    {
        // The exit call stands here and after the try block, so it runs once on either path. Left
        // out here, a failing layout would leave the GUI depth raised. The exception still travels
        // on to the caller.
        GUIUtility_Internal_ExitGUI();
        throw;
    }
    GUIUtility_Internal_ExitGUI();
}

// Returns true when the exception was just a request to leave the GUI, thrown directly or wrapped
// one level deep, as a reflective call would wrap it. With false nothing has been closed, and the
// exception remains the caller's to handle.
bool GUIUtility_EndGUIFromException(TalvexException* exception)
{
    if (exception == nullptr)
        return false;
    if (!IsExitGUI(exception) && !IsExitGUI(exception->innerException))
        return false;
    GUIUtility_Internal_ExitGUI();
    return true;
}

// A depth of zero or less means no GUI event is in progress. The skin getter and setter both start
// with this check.
void GUIUtility_CheckOnGUI()
{
    if (GUIUtility_Internal_GetGUIDepth() <= 0)
        TalvexRaise<TalvexArgumentException>("You can only call GUI functions from inside OnGUI.");
}

GUISkin* GUIUtility_GetDefaultSkin()
{
    return static_cast<GUISkin*>(TalvexICall::KyrelEngine_GUIUtility::Internal_GetDefaultSkin());
}

// State is looked up by control identifier and must match the requested class exactly. If
// identifier 42 holds a SliderState and a TextEditor is asked for, a new TextEditor replaces the
// entry and the slider's state is lost. An identifier that shifts between events therefore loses
// its state or picks up another control's.
TalvexObject* GUIUtility_GetStateObject(TalvexObject* type, int32_t controlID)
{
    TalvexDictionary<int32_t, TalvexObject*>* cache = GUIStateObjects_Statics()->s_StateCache;
    TalvexObject* found = nullptr;
    if (TalvexDictionary_TryGetValue(cache, controlID, found) && found != nullptr &&
        TalvexObjectGetClass(found) == TalvexClassFromTypeObject(type))
        return found;
    TalvexObject* made = TalvexReflectionCreateInstance(static_cast<TalvexTypeObject*>(type), nullptr);
    TalvexDictionary_set_Item(cache, controlID, made);
    return made;
}

// ---- GUI -----------------------------------------------------------------------------------------
namespace
{
// A control's hint is the hash of its name, so equal names give equal hints.
int32_t HintOf(const char* name)
{
    return TalvexStringHash(TalvexStringView(TalvexStringNew(name)));
}

// Fills the statics that the controls rely on. The skin is the one field not set here: it stays
// null until GUI_set_skin runs, which BeginGUI does for each behaviour.
void GUI_cctor()
{
    GUIStatics* statics = GUI_Statics();
    statics->scrollStepSize = 10.0f;
    statics->scrollControlID = 0;
    statics->hotTextField = -1;
    statics->boxHash = HintOf("Box");
    statics->repeatButtonHash = HintOf("repeatButton");
    statics->toggleHash = HintOf("Toggle");
    statics->buttonGridHash = HintOf("ButtonGrid");
    statics->sliderHash = HintOf("Slider");
    statics->beginGroupHash = HintOf("BeginGroup");
    statics->scrollviewHash = HintOf("scrollView");
    statics->s_ScrollViewStates = KyrelEngineInternal::GenericStack_New();
    statics->scrollTroughSide = 0;
    // Starting from the current time means the first held scroll step has no old deadline to
    // compare with.
    statics->nextScrollStepTime = SystemClock_get_now();
}
} // namespace

GUIStatics* GUI_Statics()
{
    return GUIStaticsOf<GUIStatics, GUI>();
}

// No fallback is needed here, because the setter has already replaced a null skin with the default
// one.
GUISkin* GUI_get_skin()
{
    GUIUtility_CheckOnGUI();
    return GUI_Statics()->s_Skin;
}

// Besides a plain null, a reference that the engine's own comparison counts as null is also
// replaced by the default skin. If there is no default skin either, null is stored and no skin is
// made current.
void GUI_set_skin(GUISkin* value)
{
    GUIUtility_CheckOnGUI();
    // Every GUI call begins with a null skin: that needs no engine comparison.
    if (value == nullptr || Object_op_Equality(value, nullptr))
        value = GUIUtility_GetDefaultSkin();
    GUI_Statics()->s_Skin = value;
    if (value != nullptr)
        GUISkin_MakeCurrent(value);
}

Material* GUI_get_blendMaterial()
{
    return static_cast<Material*>(TalvexICall::KyrelEngine_GUI::get_blendMaterial());
}

Material* GUI_get_blitMaterial()
{
    return static_cast<Material*>(TalvexICall::KyrelEngine_GUI::get_blitMaterial());
}

Color GUI_get_color()
{
    // Opaque white is the result if the engine writes nothing, which leaves drawing untinted.
    Color color{1, 1, 1, 1};
    TalvexICall::KyrelEngine_GUI::INTERNAL_get_color(&color);
    return color;
}

// Runs a window's script function inside its own layout list and skin. In a Layout event the call
// is framed by BeginWindow before and Layout after; in other events func simply runs against the
// list selected for the window.
void GUI_CallWindowDelegate(WindowFunction* func, int32_t id, GUISkin* skin, int32_t forceRect, float width, float height, GUIStyle* style)
{
    // The true marks the identifier as a window's, where EndGUI passes false for a behaviour, so
    // the two kinds of identifier are kept apart.
    GUILayoutUtility_SelectIDList(id, true);
    // Saved before the window's skin is set, and put back as the last step, so the window's choice
    // doesn't affect what is drawn after it.
    GUISkin* saved = GUI_get_skin();
    if (Event_get_type(Event_get_current()) == EventType_Layout)
    {
        // Stays null unless the size is forced, which leaves the size to the layout. With
        // forceRect 1, width 200 and height 100, the window gets a fixed width of 200 and a fixed
        // height of 100.
        TalvexArrayOf<GUILayoutOption*>* options = nullptr;
        if (forceRect != 0)
        {
            options = TalvexArrayNewOf<GUILayoutOption*>(2);
            TalvexArraySet(options, 0, GUILayoutOption_New(GUILayoutOptionType_fixedWidth, TalvexBox<float>(width)));
            TalvexArraySet(options, 1, GUILayoutOption_New(GUILayoutOptionType_fixedHeight, TalvexBox<float>(height)));
        }
        GUILayoutUtility_BeginWindow(id, style, options);
    }
    GUI_set_skin(skin);
    TalvexInvokeDelegate<void>(func, id);
    // The type is read again instead of being kept from above, because func may have used up or
    // changed the current event.
    if (Event_get_type(Event_get_current()) == EventType_Layout)
        GUILayoutUtility_Layout();
    GUI_set_skin(saved);
}

namespace
{
// These forms give the class records below one exact signature each. Enum results become plain
// integers, and the vector calls take references where the internal calls take pointers.
int32_t Event_get_typeMember(Event* self) { return Event_get_type(self); }
int32_t Event_get_rawTypeMember(Event* self) { return Event_get_rawType(self); }
int32_t Event_GetTypeForControlMember(Event* self, int32_t id) { return Event_GetTypeForControl(self, id); }
int32_t Event_get_modifiersMember(Event* self) { return Event_get_modifiers(self); }
void Event_Internal_GetMousePosition(Event* self, Vector2& out) { Calls::Internal_GetMousePosition(self, &out); }
void Event_Internal_GetMouseDelta(Event* self, Vector2& out) { Calls::Internal_GetMouseDelta(self, &out); }
void Event_Internal_SetNativeEvent(void* record) { Calls::Internal_SetNativeEvent(record); }
// GUIUtility_GetControlID is overloaded, so its name alone does not identify one function. Each of
// these three forms fixes one overload, and all are registered under the same name, told apart by
// their parameters.
int32_t GUIUtility_GetControlIDHint(int32_t hint, FocusType focus) { return GUIUtility_GetControlID(hint, focus); }
int32_t GUIUtility_GetControlIDHintRect(int32_t hint, FocusType focus, Rect position) { return GUIUtility_GetControlID(hint, focus, position); }
int32_t GUIUtility_GetControlIDRect(FocusType focus, Rect position) { return GUIUtility_GetControlID(focus, position); }
void ExitGUIException_ctor(ExitGUIException*) {}
} // namespace

TALVEX_ENUM_CLASS(EventType, KYREL_ENGINE_IMAGE, "KyrelEngine", "EventType");
TALVEX_ENUM_CLASS(EventModifiers, KYREL_ENGINE_IMAGE, "KyrelEngine", "EventModifiers");
TALVEX_ENUM_CLASS(FocusType, KYREL_ENGINE_IMAGE, "KyrelEngine", "FocusType");

TALVEX_CLASS(Event, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Event", kSealedClass)
{
    TALVEX_FIELD(m_Ptr, kHiddenField);
    TALVEX_STATIC_FIELDS(EventStatics);
    TALVEX_STATIC_FIELD(EventStatics, s_Current, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(EventStatics, s_MasterEvent, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(Event_ctor);
    TALVEX_VIRTUAL_METHOD("Finalize", Event_Finalize, kTalvexMethodFamily);
    // Equals and GetHashCode are registered as overrides, so managed code that compares or hashes
    // events through the base class reaches the rules above.
    TALVEX_VIRTUAL_METHOD("Equals", Event_Equals, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetHashCode", Event_GetHashCode, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", Event_ToString, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_current", Event_get_current, kTalvexMethodPublic);
    TALVEX_METHOD("get_type", Event_get_typeMember, kTalvexMethodPublic);
    TALVEX_METHOD("get_rawType", Event_get_rawTypeMember, kTalvexMethodPublic);
    TALVEX_METHOD("GetTypeForControl", Event_GetTypeForControlMember, kTalvexMethodPublic);
    TALVEX_METHOD("get_mousePosition", Event_get_mousePosition, kTalvexMethodPublic);
    TALVEX_METHOD("get_delta", Event_get_delta, kTalvexMethodPublic);
    TALVEX_METHOD("Internal_GetMousePosition", Event_Internal_GetMousePosition, kTalvexMethodPrivate);
    TALVEX_METHOD("Internal_GetMouseDelta", Event_Internal_GetMouseDelta, kTalvexMethodPrivate);
    TALVEX_METHOD("get_modifiers", Event_get_modifiersMember, kTalvexMethodPublic);
    TALVEX_METHOD("get_character", Event_get_character, kTalvexMethodPublic);
    TALVEX_METHOD("get_keyCode", Event_get_keyCode, kTalvexMethodPublic);
    TALVEX_METHOD("get_commandName", Event_get_commandName, kTalvexMethodPublic);
    TALVEX_METHOD("get_isKey", Event_get_isKey, kTalvexMethodPublic);
    TALVEX_METHOD("get_isMouse", Event_get_isMouse, kTalvexMethodPublic);
    TALVEX_METHOD("Use", Event_Use, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("PopEvent", Event_PopEvent, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Internal_SetNativeEvent", Event_Internal_SetNativeEvent, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("Internal_MakeMasterEventCurrent", Event_Internal_MakeMasterEventCurrent, kTalvexMethodPrivate);
}

TALVEX_CLASS(ExitGUIException, TalvexException, KYREL_ENGINE_IMAGE, "KyrelEngine", "ExitGUIException", kSealedClass)
{
    TALVEX_CONSTRUCTOR(ExitGUIException_ctor);
}

TALVEX_CLASS(GUIStateObjects, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUIStateObjects", kTalvexTypeAttrSealed)
{
    TALVEX_STATIC_FIELDS(GUIStateObjectsStatics);
    TALVEX_STATIC_FIELD(GUIStateObjectsStatics, s_StateCache, kTalvexFieldPrivate);
    TALVEX_STATIC_CONSTRUCTOR(GUIStateObjects_cctor);
}

TALVEX_CLASS(GUIUtility, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUIUtility", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(GUIUtilityStatics);
    TALVEX_STATIC_FIELD(GUIUtilityStatics, s_SkinMode, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUIUtilityStatics, s_OriginalID, kTalvexFieldPrivate);
    TALVEX_STATIC_METHOD("BeginGUI", GUIUtility_BeginGUI, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("EndGUI", GUIUtility_EndGUI, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("EndGUIFromException", GUIUtility_EndGUIFromException, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("CheckOnGUI", GUIUtility_CheckOnGUI, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetControlID", GUIUtility_GetControlIDHint, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetControlID", GUIUtility_GetControlIDHintRect, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetControlID", GUIUtility_GetControlIDRect, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_hotControl", GUIUtility_get_hotControl, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_hotControl", GUIUtility_set_hotControl, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_keyboardControl", GUIUtility_get_keyboardControl, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_keyboardControl", GUIUtility_set_keyboardControl, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_mouseUsed", GUIUtility_get_mouseUsed, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_mouseUsed", GUIUtility_set_mouseUsed, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetDefaultSkin", GUIUtility_GetDefaultSkin, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetStateObject", GUIUtility_GetStateObject, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Internal_GetGUIDepth", GUIUtility_Internal_GetGUIDepth, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Internal_ExitGUI", GUIUtility_Internal_ExitGUI, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ExitGUI", GUIUtility_ExitGUI, kTalvexMethodPublic);
}

using WindowFunctionMembers = TalvexDelegateMembers<WindowFunction, void, int32_t>;
// The parameter list here, one integer and no result, has to agree with the TalvexInvokeDelegate
// call in GUI_CallWindowDelegate.
TALVEX_CLASS(WindowFunction, TalvexMulticastDelegate, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUI+WindowFunction", kSealedClass)
{
    TALVEX_DELEGATE_MEMBERS(WindowFunctionMembers);
}

TALVEX_CLASS(GUI, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUI", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(GUIStatics);
    TALVEX_STATIC_FIELD(GUIStatics, scrollStepSize, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(GUIStatics, scrollControlID, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUIStatics, hotTextField, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUIStatics, s_Skin, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUIStatics, boxHash, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUIStatics, repeatButtonHash, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUIStatics, toggleHash, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUIStatics, buttonGridHash, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUIStatics, sliderHash, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUIStatics, beginGroupHash, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUIStatics, scrollviewHash, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUIStatics, s_ScrollViewStates, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUIStatics, scrollTroughSide, kTalvexFieldPrivate);
    TALVEX_STATIC_FIELD(GUIStatics, nextScrollStepTime, kTalvexFieldPrivate);
    // Without this the control hints would all be zero and the scroll view stack would be null.
    TALVEX_STATIC_CONSTRUCTOR(GUI_cctor);
    TALVEX_STATIC_METHOD("get_skin", GUI_get_skin, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_skin", GUI_set_skin, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_color", GUI_get_color, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_color", GUI_set_color, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_backgroundColor", GUI_set_backgroundColor, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_changed", GUI_set_changed, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_enabled", GUI_get_enabled, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_tooltip", GUI_set_tooltip, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_blendMaterial", GUI_get_blendMaterial, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_blitMaterial", GUI_get_blitMaterial, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("CallWindowDelegate", GUI_CallWindowDelegate, kTalvexMethodPrivate);
}

// Carries no data; the class exists so that Push and Pop can be found by name.
struct GUIClip : TalvexObject { TALVEX_OBJECT(GUIClip); };
TALVEX_CLASS(GUIClip, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUIClip", kSealedClass)
{
    TALVEX_STATIC_METHOD("Push", GUIClip_Push, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Pop", GUIClip_Pop, kTalvexMethodPublic);
}
} // namespace KyrelEngine

namespace KyrelEngineInternal
{
namespace
{
// Only the array is created here. The count is not set, so the stack relies on a new object's
// fields being zero.
void GenericStack_ctor(GenericStack* self)
{
    self->m_Items = TalvexArrayNewOf<TalvexObject*>(4);
}
} // namespace

GenericStack* GenericStack_New()
{
    GenericStack* stack = TalvexNew<GenericStack>(TalvexClassOf<GenericStack>());
    GenericStack_ctor(stack);
    return stack;
}

// Null is a valid item, because emptiness is judged by the count and not by the slot's content.
void GenericStack_Push(GenericStack* self, TalvexObject* item)
{
    if (self->m_Count == int32_t(self->m_Items->length))
    {
        // Room grows from 4 to 12 to 28 slots, doubling plus four each time, so repeated pushes
        // rarely copy. The count is widened before the multiplication, so on 64-bit platforms
        // doubling can't overflow.
        TalvexArrayOf<TalvexObject*>* grown = TalvexArrayNewOf<TalvexObject*>(intptr_t(self->m_Count) * 2 + 4);
        for (int32_t i = 0; i < self->m_Count; ++i)
            TalvexArraySet<TalvexObject*>(grown, i, TalvexArrayGet(self->m_Items, i));
        self->m_Items = grown;
    }
    TalvexArraySet<TalvexObject*>(self->m_Items, self->m_Count++, item);
}

// Raises InvalidOperationException on an empty stack. Pop depends on this check, as it has none of
// its own before it lowers the count.
TalvexObject* GenericStack_Peek(GenericStack* self)
{
    if (self->m_Count == 0)
        TalvexRaiseInvalidOperation("Stack empty.");
    return TalvexArrayGet(self->m_Items, self->m_Count - 1);
}

TalvexObject* GenericStack_Pop(GenericStack* self)
{
    TalvexObject* top = GenericStack_Peek(self);
    // The slot is cleared so the array no longer keeps the popped object alive. With three items,
    // index 2 is read and cleared, and the count becomes 2.
    TalvexArraySet<TalvexObject*>(self->m_Items, --self->m_Count, nullptr);
    return top;
}

// Clears the used slots from the top down but keeps the array, so the stack can fill up again to
// its earlier size without allocating.
void GenericStack_Clear(GenericStack* self)
{
    while (self->m_Count > 0)
        TalvexArraySet<TalvexObject*>(self->m_Items, --self->m_Count, nullptr);
}

TALVEX_CLASS(GenericStack, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngineInternal", "GenericStack", KyrelEngine::kSealedClass)
{
    TALVEX_FIELD(m_Items, KyrelEngine::kHiddenField);
    TALVEX_FIELD(m_Count, KyrelEngine::kHiddenField);
    TALVEX_CONSTRUCTOR(GenericStack_ctor);
    TALVEX_METHOD("Push", GenericStack_Push, kTalvexMethodPublic);
    TALVEX_METHOD("Pop", GenericStack_Pop, kTalvexMethodPublic);
    TALVEX_METHOD("Peek", GenericStack_Peek, kTalvexMethodPublic);
    TALVEX_METHOD("Clear", GenericStack_Clear, kTalvexMethodPublic);
    TALVEX_METHOD("get_Count", GenericStack_get_Count, kTalvexMethodPublic);
}
} // namespace KyrelEngineInternal
