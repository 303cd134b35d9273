// The input area's two interfaces: its frame steps and the host's on-screen keyboards.
#include "Runtime/Input/Interface/InputFrameInterface.h"
#include "Runtime/Input/Interface/TouchScreenKeyboardInterface.h"

namespace
{
IInputFrame* s_InputFrameInterface = nullptr;
ITouchScreenKeyboards* s_TouchScreenKeyboards = nullptr;
} // namespace

void SetInputFrameInterface(IInputFrame* input)
{
    s_InputFrameInterface = input;
}

IInputFrame* GetInputFrameInterface()
{
    return s_InputFrameInterface;
}

void SetTouchScreenKeyboardInterface(ITouchScreenKeyboards* keyboards)
{
    s_TouchScreenKeyboards = keyboards;
}

ITouchScreenKeyboards* GetTouchScreenKeyboardInterface()
{
    return s_TouchScreenKeyboards;
}
