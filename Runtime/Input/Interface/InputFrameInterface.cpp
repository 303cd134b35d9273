/*
 * Holds the one registered frame-step pointer; it stays null until set, unowned here.
 */
#include "Runtime/Input/Interface/InputFrameInterface.h"

namespace
{
IInputFrame* s_InputFrameInterface = nullptr;
}

void SetInputFrameInterface(IInputFrame* input)
{
    s_InputFrameInterface = input;
}

IInputFrame* GetInputFrameInterface()
{
    return s_InputFrameInterface;
}
