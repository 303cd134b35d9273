#pragma once
// KyrelEngine.Input, Touch and TouchScreenKeyboard as compiled scripts use them. Input reads
// the input manager's per-frame state through its internal calls (engine side:
// Runtime/Input/InputBindings.cpp); the keyboard forwards to the host's on-screen keyboard.
// mousePresent and touchSupported are answered here: this player always runs on a touch
// device without a mouse.
#include "scripting/engine/ScriptMemberLists.h"
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
enum TouchPhase : int32_t
{
    TouchPhase_Began = 0,
    TouchPhase_Moved,
    TouchPhase_Stationary,
    TouchPhase_Ended,
    TouchPhase_Canceled,
};
TALVEX_DECLARE_ENUM(TouchPhase);

enum IMECompositionMode : int32_t
{
    IMECompositionMode_Auto = 0,
    IMECompositionMode_On,
    IMECompositionMode_Off,
};
TALVEX_DECLARE_ENUM(IMECompositionMode);

enum TouchScreenKeyboardType : int32_t
{
    TouchScreenKeyboardType_Default = 0,
    TouchScreenKeyboardType_ASCIICapable,
    TouchScreenKeyboardType_NumbersAndPunctuation,
    TouchScreenKeyboardType_URL,
    TouchScreenKeyboardType_NumberPad,
    TouchScreenKeyboardType_PhonePad,
    TouchScreenKeyboardType_NamePhonePad,
    TouchScreenKeyboardType_EmailAddress,
};
TALVEX_DECLARE_ENUM(TouchScreenKeyboardType);

// One touch, laid out as the engine's touch value.
struct Touch
{
    int32_t m_FingerId;
    Vector2 m_Position;
    Vector2 m_RawPosition;
    Vector2 m_PositionDelta;
    float m_TimeDelta;
    int32_t m_TapCount;
    TouchPhase m_Phase;
    TALVEX_MEMBERS_Touch TALVEX_VALUE_TYPE(Touch);
};

// The keyboard constructor's settings, flags as 1 or 0.
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    uint32_t keyboardType;
    uint32_t autocorrection;
    uint32_t multiline;
    uint32_t secure;
    uint32_t alert;
    TALVEX_VALUE_TYPE(TouchScreenKeyboard_InternalConstructorHelperArguments);
};

struct Input : TalvexObject { TALVEX_MEMBERS_Input TALVEX_OBJECT(Input); };
// Keeps the native keyboard's handle.
struct TouchScreenKeyboard : TalvexObject
{
    void* keyboardWrapper;
    TALVEX_MEMBERS_TouchScreenKeyboard TALVEX_OBJECT(TouchScreenKeyboard);
};
} // namespace KyrelEngine

#include "Runtime/Input/Bindings/TouchScreenKeyboardCalls.h"
#include "Runtime/Input/Bindings/InputCalls.h"

namespace KyrelEngine
{
namespace InputCalls = TalvexICall::KyrelEngine_Input;

inline bool Input_GetKey(TalvexString* name) { return InputCalls::GetKeyString(name); }
inline bool Input_GetKey(int32_t key) { return InputCalls::GetKeyInt(key); }
inline bool Input_GetKeyDown(TalvexString* name) { return InputCalls::GetKeyDownString(name); }
inline bool Input_GetKeyDown(int32_t key) { return InputCalls::GetKeyDownInt(key); }
inline bool Input_GetKeyUp(int32_t key) { return InputCalls::GetKeyUpInt(key); }
KYRELENGINE_INPUT_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline void Input_set_compositionCursorPos(Vector2 value) { InputCalls::INTERNAL_set_compositionCursorPos(&value); }
inline bool Input_get_mousePresent() { return false; }
inline bool Input_get_touchSupported() { return true; }
// Every current touch, in index order; an empty array without touches.
TalvexArrayOf<Touch>* Input_get_touches();

inline int32_t Touch_get_fingerId(Touch* self) { return self->m_FingerId; }
inline Vector2 Touch_get_position(Touch* self) { return self->m_Position; }
inline int32_t Touch_get_tapCount(Touch* self) { return self->m_TapCount; }
inline TouchPhase Touch_get_phase(Touch* self) { return self->m_Phase; }

// ---- TouchScreenKeyboard -----------------------------------------------------------------------
namespace KeyboardCalls = TalvexICall::KyrelEngine_TouchScreenKeyboard;

void TouchScreenKeyboard_ctor(TouchScreenKeyboard* self, TalvexString* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure,
                              bool alert, TalvexString* textPlaceholder);
TouchScreenKeyboard* TouchScreenKeyboard_Open(TalvexString* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                                              TalvexString* textPlaceholder);
TouchScreenKeyboard* TouchScreenKeyboard_Open(TalvexString* text, int32_t keyboardType, bool autocorrection, bool multiline);
// True on the platforms with an on-screen keyboard: 8, 11, 21, 22 and 23.
bool TouchScreenKeyboard_get_isSupported();
KYRELENGINE_TOUCHSCREENKEYBOARD_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
} // namespace KyrelEngine
