/*
 * Keeps one navigation update callback for the whole program, null until set; a later set replaces
 * it.
 */
#include "Runtime/NavMesh/Interface/NavigationFrameInterface.h"

namespace
{
NavigationUpdateFunction s_NavigationUpdate = nullptr;
} // namespace

void SetNavigationUpdate(NavigationUpdateFunction update)
{
    s_NavigationUpdate = update;
}

NavigationUpdateFunction GetNavigationUpdate()
{
    return s_NavigationUpdate;
}
