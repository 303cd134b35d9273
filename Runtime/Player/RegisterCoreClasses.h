#pragma once
// The engine's class list: hands the callbacks of every native class to the class registry
// in one step at engine initialisation, the core classes first, then the modules through the
// module table. Classes whose area is built hand over their own callbacks; the others are
// registered as placeholders (PlaceholderObject.h). Nothing here runs on its own: engine
// initialisation calls RegisterCoreClasses just before BuildClassTables.

// One module's entry of the module table.
struct ModuleRegistration
{
    void (*registerClasses)();       // hands the module's class callbacks to the class registry
    void (*registerInternalCalls)(); // registers the module's script internal calls; may be null
};

// A fixed table of module records; it never grows.
struct ModuleRegistrationTable
{
    enum { kCapacity = 10 };
    int count;
    ModuleRegistration records[kCapacity];
};

// Appends the record to the table; a full table refuses it with an error and returns false.
bool AppendModuleRegistration(ModuleRegistrationTable& table, const ModuleRegistration& record);

// Appends the record to the engine's module table.
bool RegisterModuleClasses(const ModuleRegistration& record);
// Appends the engine's seven modules in order: navigation, animation, physics, terrain,
// 2D physics, audio, UI.
void BuildModuleRegistrationTable();
// The engine's module table (built or not).
const ModuleRegistrationTable& GetModuleRegistrationTable();

// Each builds the module table when it is still empty, then calls that kind of callback of
// every record in table order, skipping null entries.
void RunModuleClassRegistration();
void RunModuleInternalCallRegistration();

// The core classes' callbacks, then the module chain.
void RegisterCoreClasses();
// When the managed runtime starts: the modules' internal calls.
void RegisterAllInternalCalls();
