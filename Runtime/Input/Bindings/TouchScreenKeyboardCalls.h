#pragma once
// The internal calls of KyrelEngine.TouchScreenKeyboard, bound by the input area
// (Runtime/Input/TouchScreenKeyboardBindings.cpp) over the host's on-screen keyboard, and called by
// scripting/engine/Input.h.
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h; managed enums travel as int32_t.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
struct TouchScreenKeyboard_InternalConstructorHelperArguments;
} // namespace KyrelEngine

#define KYRELENGINE_TOUCHSCREENKEYBOARD_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_TouchScreenKeyboard, "KyrelEngine.TouchScreenKeyboard", TouchScreenKeyboard_InternalConstructorHelper, void, \
         (TalvexObject*, KyrelEngine::TouchScreenKeyboard_InternalConstructorHelperArguments*, TalvexString*, TalvexString*)) \
    CALL(KyrelEngine_TouchScreenKeyboard, "KyrelEngine.TouchScreenKeyboard", Destroy, void, (TalvexObject*), TouchScreenKeyboard) \
    CALL(KyrelEngine_TouchScreenKeyboard, "KyrelEngine.TouchScreenKeyboard", get_text, TalvexString*, (TalvexObject*)) \
    CALL(KyrelEngine_TouchScreenKeyboard, "KyrelEngine.TouchScreenKeyboard", set_text, void, (TalvexObject*, TalvexString*), TouchScreenKeyboard) \
    CALL(KyrelEngine_TouchScreenKeyboard, "KyrelEngine.TouchScreenKeyboard", set_hideInput, void, (bool), TouchScreenKeyboard) \
    CALL(KyrelEngine_TouchScreenKeyboard, "KyrelEngine.TouchScreenKeyboard", get_active, bool, (TalvexObject*), TouchScreenKeyboard) \
    CALL(KyrelEngine_TouchScreenKeyboard, "KyrelEngine.TouchScreenKeyboard", set_active, void, (TalvexObject*, bool), TouchScreenKeyboard) \
    CALL(KyrelEngine_TouchScreenKeyboard, "KyrelEngine.TouchScreenKeyboard", get_done, bool, (TalvexObject*)) \
    CALL(KyrelEngine_TouchScreenKeyboard, "KyrelEngine.TouchScreenKeyboard", INTERNAL_GetState, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_TouchScreenKeyboard, "KyrelEngine.TouchScreenKeyboard", get_wasCanceled, bool, (TalvexObject*), TouchScreenKeyboard)
TALVEX_ICALL_DECLARE(KYRELENGINE_TOUCHSCREENKEYBOARD_INTERNAL_CALLS)

// The bits of INTERNAL_GetState: what get_active and get_done answer, read in one call by code
// that polls the keyboard every frame.
enum TouchScreenKeyboardStateBits : int32_t
{
    kTouchScreenKeyboardActive = 1,
    kTouchScreenKeyboardDone = 2,
};
