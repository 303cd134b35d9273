#pragma once
// The start-up registration of every internal call the compiled scripting interface uses,
// against the one checked-in list of their names (ProjectInternalCallNames.cpp).
#include <cstddef>
#include <string>
#include <vector>

// Registers every internal call the engine implements so far; runs before any managed code.
void RegisterProjectInternalCalls();
// The calls of Vector3, Quaternion, Matrix4x4, Bounds and Mathf.
void RegisterMathsInternalCalls();

// The list of registered names ("KyrelEngine.Transform::INTERNAL_get_position"), in
// registration order.
const char* const* GetProjectInternalCallNames(size_t& count);
// The names of the list that have no engine function in the internal-call map yet.
std::vector<std::string> GetPendingProjectInternalCalls();
