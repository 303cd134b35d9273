#pragma once
// Performing one animation event: every script on the player's game object with a method of
// the event's name is called with the argument its one parameter asks for (none, the float,
// int or string parameter, the object reference, an enumeration from the int, or a view of the
// event itself). Immediate destruction is refused while a handler runs.
#include "Runtime/Animation/Clip/AnimationEvent.h"

// 0 when the player's game object is not active in the hierarchy (nothing is called), else 1.
int FireAnimationEvent(const AnimationEvent& event, AnimationState* state, Component* player);

// Fills the clip's event seam with FireAnimationEvent (null clears it).
void InstallAnimationEventFiring();
void RemoveAnimationEventFiring();
