#pragma once
// Shader property IDs from the property names scripts pass to the material and shader calls.
#include <cstdint>
#include "Runtime/Talvex/ScriptingTypes.h"

// Interns the name and returns its property ID (an ordinary one or its built-in tagged value);
// -1 when the reference holds null, and then nothing is interned. An empty name is a name like
// any other. Main thread only, as the name map is.
int32_t ScriptingStringToPropertyID(const ScriptingStringPtr& name);
