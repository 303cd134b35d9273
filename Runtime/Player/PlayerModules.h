#pragma once
// The player's module table: the one list of module records (Interface/ModuleRecord.h) the
// player reads, in the order their parts run. Each record's install function runs once, at the
// first question, and what it installed is kept for the life of the process; the player then
// runs each kind of part of every module at its time, skipping the parts a module left empty.
#include "Runtime/Player/Interface/ModuleRecord.h"

// The records in table order.
int GetPlayerModuleCount();
const ModuleRecord& GetPlayerModuleRecord(int index);
// What the record's install function filled in.
const ModuleInstallation& GetPlayerModuleInstallation(int index);

// When the managed runtime starts: every module's internal calls, in table order.
void RunModuleInternalCallRegistration();
// With the core classes, before the class tables are built: every module's classes.
void RunModuleClassRegistration();
// At engine initialisation, in table order: a module's start-up, then its hooks join the
// frame's table (GetPlayerLoopHooks).
void StartPlayerModules();
// At engine clean-up, in reverse table order: a module's hooks leave the frame's table, then
// its clean-up runs.
void StopPlayerModules();
