/*
 * Lists the native functions behind the managed Input class once, as a macro that applies another
 * macro to each entry. The declarations here and the binding and registration in InputBindings.cpp
 * all expand that one list, so name, return type and parameters are written in a single place.
 */
#pragma once
// The internal calls of KyrelEngine.Input, bound by Runtime/Input/InputBindings.cpp and called by
// the managed side (scripting/engine/Input.h).
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h; managed enums travel as int32_t.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// Incomplete types are enough to declare functions that return them by value; the file that
// defines those functions needs the full types.
struct Vector2;
struct Vector3;
struct Touch;
} // namespace KyrelEngine

// An entry named GetAxis is defined as KyrelEngine_Input_GetAxis. The parentheses around the
// parameter types keep their commas inside one macro argument. A line comment inside the list
// would swallow the entries after it, since the backslashes join the lines first.
#define KYRELENGINE_INPUT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", GetKeyInt, bool, (int32_t)) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", GetKeyString, bool, (TalvexString*)) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", GetKeyUpInt, bool, (int32_t)) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", GetKeyDownInt, bool, (int32_t)) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", GetKeyDownString, bool, (TalvexString*)) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", GetAxis, float, (TalvexString*), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", GetAxisRaw, float, (TalvexString*), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", GetButton, bool, (TalvexString*), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", GetButtonDown, bool, (TalvexString*), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", GetMouseButton, bool, (int32_t), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", GetMouseButtonDown, bool, (int32_t), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", GetMouseButtonUp, bool, (int32_t), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", ResetInputAxes, void, (), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", get_mousePosition, KyrelEngine::Vector3, (), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", get_mouseScrollDelta, KyrelEngine::Vector2, (), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", get_anyKeyDown, bool, (), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", get_inputString, TalvexString*, (), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", get_touchCount, int32_t, (), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", GetTouch, KyrelEngine::Touch, (int32_t), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", set_imeCompositionMode, void, (int32_t), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", get_compositionString, TalvexString*, (), Input) \
    CALL(KyrelEngine_Input, "KyrelEngine.Input", INTERNAL_set_compositionCursorPos, void, (KyrelEngine::Vector2*))
// The list is passed by name, so its definition has to come before this expansion.
TALVEX_ICALL_DECLARE(KYRELENGINE_INPUT_INTERNAL_CALLS)
