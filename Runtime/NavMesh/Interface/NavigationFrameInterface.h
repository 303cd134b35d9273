#pragma once
// The navigation module's frame step, registered by the module's manager when it is created and
// cleared when it is destroyed; the player's navigation record forwards the frame's hook to it.
typedef void (*NavigationUpdateFunction)();

void SetNavigationUpdate(NavigationUpdateFunction update);
NavigationUpdateFunction GetNavigationUpdate();
