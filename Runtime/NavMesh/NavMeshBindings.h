#pragma once
// Registers the navigation internal calls (with the navigation manager's class).
void RegisterNavigationInternalCalls();
