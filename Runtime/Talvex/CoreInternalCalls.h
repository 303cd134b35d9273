#pragma once
// Registration of the engine's internal calls with the managed runtime's internal-call map:
// every call is registered by its full managed name ("KyrelEngine.Transform::INTERNAL_get_position")
// before the runtime starts.
class Object;

// Adds the pair to the internal-call map; the name is copied; a second registration of a name
// keeps the later function.
void RegisterScriptBinding(const char* name, const void* function);
// Where KyrelEngine.Object::DontDestroyOnLoad sends its object (the level loader's keep-alive
// list); null: the call does nothing.
void SetDontDestroyOnLoadFunction(void (*function)(Object& object));
