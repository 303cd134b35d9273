/*
 * Keeps the host's keyboard pointer without ever deleting it; the getter returns null until one is
 * set.
 */
#include "Runtime/Input/Interface/TouchScreenKeyboardInterface.h"

namespace
{
ITouchScreenKeyboards* s_TouchScreenKeyboards = nullptr;
}

void SetTouchScreenKeyboardInterface(ITouchScreenKeyboards* keyboards)
{
    s_TouchScreenKeyboards = keyboards;
}

ITouchScreenKeyboards* GetTouchScreenKeyboardInterface()
{
    return s_TouchScreenKeyboards;
}
