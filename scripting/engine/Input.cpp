// KyrelEngine.Input, Touch and TouchScreenKeyboard: the class records and the members that
// are managed logic (the touch array, the keyboard's constructor and platform test).
#include "scripting/engine/Input.h"
#include <new>
#include "scripting/engine/RuntimeServices.h"

namespace KyrelEngine
{
// Builds a new array on each call, with element i taken from Input_GetTouch(i), so callers may
// keep or change the result without affecting a later one.
TalvexArrayOf<Touch>* Input_get_touches()
{
    // Read once, so the array length and the loop bound are sure to agree.
    const int32_t count = Input_get_touchCount();
    // No touches gives an empty array rather than null, so callers can loop over it without a
    // test. The check also keeps a negative count away from the allocation below.
    if (count <= 0)
        return TalvexArrayNewOf<Touch>(0);
    // A Touch holds no references and each one is written below: an unscanned, uncleared block.
    TalvexArrayOf<Touch>* touches = TalvexArrayNewPlainOf<Touch>(count);
    // Writing through a raw pointer skips the array's own bounds checks, so count is the only
    // limit. The block starts with undefined contents, and the loop must fill every element before
    // the array is returned. Should Touch ever gain a reference to a managed object, this kind of
    // allocation would no longer do, as the collector does not look inside it.
    Touch* elements = reinterpret_cast<Touch*>(touches->Elements());
    // Built in place: the call returns straight into the element, not through a stack copy
    // that the wider loads of an assignment would read back before the stores land.
    for (int32_t i = 0; i < count; ++i)
        ::new (static_cast<void*>(elements + i)) Touch(Input_GetTouch(i));
    return touches;
}

// Packs the type and the four switches into one struct and leaves the rest to the internal call,
// which receives self as the object to set up.
void TouchScreenKeyboard_ctor(TouchScreenKeyboard* self, TalvexString* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure,
                              bool alert, TalvexString* textPlaceholder)
{
    // The empty braces zero the struct, so no member goes to the engine undefined.
    TouchScreenKeyboard_InternalConstructorHelperArguments arguments{};
    // The cast keeps the bit pattern: a type of 3 stays 3, while -1 would become 4294967295. No
    // range is checked here.
    arguments.keyboardType = static_cast<uint32_t>(keyboardType);
    arguments.autocorrection = autocorrection ? 1u : 0u;
    arguments.multiline = multiline ? 1u : 0u;
    arguments.secure = secure ? 1u : 0u;
    arguments.alert = alert ? 1u : 0u;
    // The two strings travel beside the struct, not in it. The struct lives on this stack frame,
    // so its address is good only for the length of the call.
    KeyboardCalls::TouchScreenKeyboard_InternalConstructorHelper(self, &arguments, text, textPlaceholder);
}

// Does the two steps of a managed "new": allocate the object, then run the constructor on it. The
// object is not usable between the two. Platform support is not tested here; get_isSupported is a
// separate question for the caller to ask.
TouchScreenKeyboard* TouchScreenKeyboard_Open(TalvexString* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                                              TalvexString* textPlaceholder)
{
    TouchScreenKeyboard* keyboard = TalvexNew<TouchScreenKeyboard>(TalvexClassOf<TouchScreenKeyboard>());
    TouchScreenKeyboard_ctor(keyboard, text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
    return keyboard;
}

// Short form, with secure and alert both off. It passes through the full overload, so there is one
// construction path.
TouchScreenKeyboard* TouchScreenKeyboard_Open(TalvexString* text, int32_t keyboardType, bool autocorrection, bool multiline)
{
    return TouchScreenKeyboard_Open(text, keyboardType, autocorrection, multiline, false, false, TalvexStringNew(""));
}

// Looks the platform number up in a bit mask, where bit n stands for platform n + 8. 0xE009 has
// bits 0, 3, 13, 14 and 15 set, so the answer is true for platforms 8, 11, 21, 22 and 23.
bool TouchScreenKeyboard_get_isSupported()
{
    // The subtraction is unsigned on purpose of the test below: platform 7 wraps round to
    // 4294967295 and fails index < 16, so one comparison rejects numbers on both sides of the
    // range.
    const uint32_t index = static_cast<uint32_t>(Application_get_platform()) - 8u;
    // The range test has to come first, since shifting a 32-bit value by 32 or more is undefined.
    // Platform 10 gives index 2, whose bit is clear, so it is false; platform 24 gives 16 and
    // never reaches the shift.
    return index < 16u && ((0xE009u >> index) & 1u) != 0;
}

namespace
{
// Like the key functions after it, this gives one overload a name of its own so that the class
// record can refer to it without ambiguity.
TouchScreenKeyboard* Keyboard_OpenAll(TalvexString* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                                      TalvexString* textPlaceholder)
{
    return TouchScreenKeyboard_Open(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
}
TouchScreenKeyboard* Keyboard_OpenShort(TalvexString* text, int32_t keyboardType, bool autocorrection, bool multiline)
{
    return TouchScreenKeyboard_Open(text, keyboardType, autocorrection, multiline);
}
// The key functions come in pairs, by name and by number; the parameter type chooses the overload.
bool Input_GetKeyByName(TalvexString* name) { return Input_GetKey(name); }
bool Input_GetKeyByCode(int32_t key) { return Input_GetKey(key); }
bool Input_GetKeyDownByName(TalvexString* name) { return Input_GetKeyDown(name); }
bool Input_GetKeyDownByCode(int32_t key) { return Input_GetKeyDown(key); }
// The runtime runs this when the collector finds the keyboard unreachable.
void TouchScreenKeyboard_Finalize(TouchScreenKeyboard* self) { TouchScreenKeyboard_Destroy(self); }
} // namespace

// An enum's record needs only the type, image, namespace and name, so these three have no member
// list.
TALVEX_ENUM_CLASS(TouchPhase, KYREL_ENGINE_IMAGE, "KyrelEngine", "TouchPhase")
TALVEX_ENUM_CLASS(IMECompositionMode, KYREL_ENGINE_IMAGE, "KyrelEngine", "IMECompositionMode")
TALVEX_ENUM_CLASS(TouchScreenKeyboardType, KYREL_ENGINE_IMAGE, "KyrelEngine", "TouchScreenKeyboardType")

TALVEX_VALUE_TYPE_CLASS(Touch, KYREL_ENGINE_IMAGE, "KyrelEngine", "Touch", kPublicClass)
{
    // The record describes all seven fields, but only four have a getter: m_RawPosition,
    // m_PositionDelta and m_TimeDelta are entered as fields alone.
    TALVEX_FIELD(m_FingerId, kHiddenField);
    TALVEX_FIELD(m_Position, kHiddenField);
    TALVEX_FIELD(m_RawPosition, kHiddenField);
    TALVEX_FIELD(m_PositionDelta, kHiddenField);
    TALVEX_FIELD(m_TimeDelta, kHiddenField);
    TALVEX_FIELD(m_TapCount, kHiddenField);
    TALVEX_FIELD(m_Phase, kHiddenField);
    TALVEX_METHOD("get_fingerId", Touch_get_fingerId, kTalvexMethodPublic);
    TALVEX_METHOD("get_position", Touch_get_position, kTalvexMethodPublic);
    TALVEX_METHOD("get_tapCount", Touch_get_tapCount, kTalvexMethodPublic);
    TALVEX_METHOD("get_phase", Touch_get_phase, kTalvexMethodPublic);
}

// Carries the constructor's switches to the internal call. Its class flags are 0 where Touch has
// kPublicClass, while the fields themselves are public.
TALVEX_VALUE_TYPE_CLASS(TouchScreenKeyboard_InternalConstructorHelperArguments, KYREL_ENGINE_IMAGE, "KyrelEngine",
                        "TouchScreenKeyboard_InternalConstructorHelperArguments", 0)
{
    TALVEX_FIELD(keyboardType, kPublicField);
    TALVEX_FIELD(autocorrection, kPublicField);
    TALVEX_FIELD(multiline, kPublicField);
    TALVEX_FIELD(secure, kPublicField);
    TALVEX_FIELD(alert, kPublicField);
}

TALVEX_CLASS(Input, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Input", kSealedClass)
{
    // The two GetKey entries differ only in parameter type, a string or a number, and so do the
    // two for GetKeyDown. Functions entered under a single signature need no adapter.
    TALVEX_STATIC_METHOD("GetKey", Input_GetKeyByName, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetKey", Input_GetKeyByCode, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetKeyDown", Input_GetKeyDownByName, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetKeyDown", Input_GetKeyDownByCode, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetKeyUp", Input_GetKeyUp, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetAxis", Input_GetAxis, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetAxisRaw", Input_GetAxisRaw, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetButton", Input_GetButton, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetButtonDown", Input_GetButtonDown, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetMouseButton", Input_GetMouseButton, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetMouseButtonDown", Input_GetMouseButtonDown, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetMouseButtonUp", Input_GetMouseButtonUp, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ResetInputAxes", Input_ResetInputAxes, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_mousePosition", Input_get_mousePosition, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_mouseScrollDelta", Input_get_mouseScrollDelta, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_mousePresent", Input_get_mousePresent, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_touchSupported", Input_get_touchSupported, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_anyKeyDown", Input_get_anyKeyDown, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_inputString", Input_get_inputString, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_touchCount", Input_get_touchCount, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetTouch", Input_GetTouch, kTalvexMethodPublic);
    // Each read of this property allocates an array. Code that runs every frame can use
    // get_touchCount with GetTouch and avoid building one.
    TALVEX_STATIC_METHOD("get_touches", Input_get_touches, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_imeCompositionMode", Input_set_imeCompositionMode, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_compositionString", Input_get_compositionString, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_compositionCursorPos", Input_set_compositionCursorPos, kTalvexMethodPublic);
}

TALVEX_CLASS(TouchScreenKeyboard, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "TouchScreenKeyboard", kSealedClass)
{
    // The constructor in this file does not write this field itself; it passes the whole object to
    // the internal call.
    TALVEX_FIELD(keyboardWrapper, kHiddenField);
    // The constructor takes all seven arguments; both forms of Open end up in it.
    TALVEX_CONSTRUCTOR(TouchScreenKeyboard_ctor);
    // Overrides Object's Finalize, which is protected in .NET, hence the family access. It leads
    // to the same Destroy function that the next entry names.
    TALVEX_VIRTUAL_METHOD("Finalize", TouchScreenKeyboard_Finalize, kTalvexMethodFamily);
    TALVEX_METHOD("Destroy", TouchScreenKeyboard_Destroy, kTalvexMethodPrivate);
    // The two forms are told apart by parameter count, seven against four.
    TALVEX_STATIC_METHOD("Open", Keyboard_OpenAll, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Open", Keyboard_OpenShort, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_isSupported", TouchScreenKeyboard_get_isSupported, kTalvexMethodPublic);
    TALVEX_METHOD("set_text", TouchScreenKeyboard_set_text, kTalvexMethodPublic);
    // Static, unlike set_text and set_active around it: it takes no keyboard, so the setting is
    // not tied to one object.
    TALVEX_STATIC_METHOD("set_hideInput", TouchScreenKeyboard_set_hideInput, kTalvexMethodPublic);
    TALVEX_METHOD("get_active", TouchScreenKeyboard_get_active, kTalvexMethodPublic);
    TALVEX_METHOD("set_active", TouchScreenKeyboard_set_active, kTalvexMethodPublic);
    TALVEX_METHOD("get_wasCanceled", TouchScreenKeyboard_get_wasCanceled, kTalvexMethodPublic);
}
} // namespace KyrelEngine
