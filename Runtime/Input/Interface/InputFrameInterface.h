#pragma once
// The input manager's steps of each frame, as the player's Input module record calls them. The
// input area sets its interface when its class starts and clears it with null at its clean-up;
// without one the frame reads no input (no mouse position, no reset request).
class IInputFrame
{
public:
    virtual ~IInputFrame() {}
    // The frame's input: axes, keys and the emulated mouse.
    virtual void Update() = 0;
    // Whether a script asked to reset the axes this frame.
    virtual bool GetResetFlag() = 0;
    virtual void EndFrame() = 0;
    virtual void ResetAll() = 0;
    // False when there is no mouse position to give.
    virtual bool GetMousePosition(float* x, float* y) = 0;
    virtual void EventQueueEndFrame() = 0;
    virtual void SendMouseEvents() = 0;
    // The player's shut-down: the touch table and the sensor samples the host filled go.
    virtual void ShutdownPlatformInput() = 0;
};

void SetInputFrameInterface(IInputFrame* input);
IInputFrame* GetInputFrameInterface();
