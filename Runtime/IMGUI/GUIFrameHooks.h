#pragma once
// The frame's two GUI steps, filled by the GUI manager (an area above the player, which the
// player's GUI module forwards to): the input pass over the queued events after rigid-body
// interpolation, and the repaint at the end of the frame. Null: the frame has no GUI events.
struct GUIFrameHooks
{
    void (*dispatchEvents)() = nullptr;
    // True when the repaint found nothing to do and will find nothing until the GUI wakes it:
    // the player may skip it until then.
    bool (*repaint)() = nullptr;
    // Filled by the player's GUI module: the repaint runs again from now on (null: nothing skips it).
    void (*wakeRepaint)() = nullptr;
};
GUIFrameHooks& GetGUIFrameHooks();
