#pragma once
// The frame's two GUI steps, filled by the GUI manager (an area above the player, which the
// player's GUI module forwards to): the input pass over the queued events after rigid-body
// interpolation, and the repaint at the end of the frame. Null: the frame has no GUI events.
struct GUIFrameHooks
{
    void (*dispatchEvents)() = nullptr;
    void (*repaint)() = nullptr;
};
GUIFrameHooks& GetGUIFrameHooks();
