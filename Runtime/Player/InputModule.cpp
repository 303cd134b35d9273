// The Input module's record: the frame's input steps forward to the input manager, which lives
// in an area above the player and registers itself (Runtime/Input/Interface) when its class
// starts. Without it the frame reads no input.
#include "Runtime/Input/Interface/InputFrameInterface.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Player/PlayerServiceModules.h"
#include "Runtime/Talvex/MouseEventDispatch.h"

namespace
{
void InputModuleUpdate()
{
    if (IInputFrame* input = GetInputFrameInterface())
        input->Update();
}

bool InputModuleGetResetFlag()
{
    IInputFrame* input = GetInputFrameInterface();
    return input != nullptr && input->GetResetFlag();
}

void InputModuleEndFrame()
{
    if (IInputFrame* input = GetInputFrameInterface())
        input->EndFrame();
}

void InputModuleResetAll()
{
    if (IInputFrame* input = GetInputFrameInterface())
        input->ResetAll();
}

bool InputModuleGetMousePosition(float* x, float* y)
{
    IInputFrame* input = GetInputFrameInterface();
    return input != nullptr && input->GetMousePosition(x, y);
}

void InputModuleEventQueueEndFrame()
{
    if (IInputFrame* input = GetInputFrameInterface())
        input->EventQueueEndFrame();
}

// A pass that found no camera and nothing entered or pressed marks the hook idle; the camera
// manager's first camera wakes it.
void InputModuleSendMouseEvents()
{
    if (IInputFrame* input = GetInputFrameInterface())
    {
        input->SendMouseEvents();
        if (TakeScriptMousePassFoundNothing())
            GetIdlePlayerLoopHooks().sendMouseEvents = &InputModuleSendMouseEvents;
    }
}
} // namespace

void InstallInputModule(ModuleInstallation& installation)
{
    PlayerLoopHooks& hooks = installation.hooks;
    hooks.inputUpdate = &InputModuleUpdate;
    hooks.inputGetResetFlag = &InputModuleGetResetFlag;
    hooks.inputEndFrame = &InputModuleEndFrame;
    hooks.inputResetAll = &InputModuleResetAll;
    hooks.inputGetMousePosition = &InputModuleGetMousePosition;
    hooks.inputEventQueueEndFrame = &InputModuleEventQueueEndFrame;
    hooks.sendMouseEvents = &InputModuleSendMouseEvents;
}
