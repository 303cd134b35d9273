#pragma once
// One module's record: its name and the one function that installs it. The function fills a
// ModuleInstallation: the module's classes, its script internal calls, its start-up and
// clean-up, and the frame hooks it joins. The player's module table
// (Runtime/Player/PlayerModules.h) lists the records and runs each part at its time:
//
//   internal calls (managed runtime start) -> classes (with the core classes, before the class
//   tables) -> start-up, then its hooks join the frame (engine initialisation) -> frames ->
//   its hooks leave the frame, then clean-up (engine clean-up, in reverse table order)
//
// A module sets its module interface (Runtime/<Area>/Interface/) in its start-up and clears it
// in its clean-up. Every part is optional.
#include "Runtime/Player/Interface/PlayerLoopHooks.h"

struct ModuleInstallation
{
    // Hands the module's class callbacks to the class registry.
    void (*registerClasses)() = nullptr;
    // Registers the module's script internal calls.
    void (*registerInternalCalls)() = nullptr;
    // At engine initialisation, after the class tables and the manager context exist.
    void (*startup)() = nullptr;
    // At engine clean-up, after the module's hooks have left the frame.
    void (*cleanup)() = nullptr;
    // The frame hooks the module fills; the others stay null.
    PlayerLoopHooks hooks;
};

struct ModuleRecord
{
    const char* name;
    void (*install)(ModuleInstallation& installation);
};
