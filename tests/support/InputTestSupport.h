#pragma once
// The real input manager for suites that need one: the class registered once per process
// (which builds the key tables and installs the player loop's input hooks), and a fresh
// manager in slot 1 per test.
class InputManager;

// Registers the input manager's class once; safe to call from every test.
void EnsureInputClassRegistered();
// A new manager with the default axes in slot 1 (the previous one is deleted).
InputManager& MakeFreshInputManager();
// Empties slot 1 and deletes the manager made above.
void ReleaseInputManager();
