#pragma once
// The engine's class list: hands the callbacks of every native class to the class registry
// in one step at engine initialisation, the core classes first, then the modules through the
// module table (PlayerModules.h). Classes whose area is built hand over their own callbacks;
// the others are registered as placeholders (PlaceholderObject.h). Nothing here runs on its own: engine
// initialisation calls RegisterCoreClasses just before BuildClassTables.

// The core classes' callbacks, then the modules' classes in table order.
void RegisterCoreClasses();
// When the managed runtime starts: the modules' internal calls.
void RegisterAllInternalCalls();
