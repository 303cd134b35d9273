#pragma once
// Welding of a triangle mesh's positions before its collision data is built: vertices at
// exactly the same position become one, the vertex array is compacted in first-seen order
// and the triangle indices are rewritten to the merged vertices.
#include <cstdint>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"

// Returns true when at least one vertex was merged. Otherwise (and on bad input, which is
// reported) vertices and indices are left as they are and remap is the identity.
// remap[i] is the new index of incoming vertex i. Positions compare as floats, exactly:
// 0.0 and -0.0 merge, a NaN component never matches anything.
bool WeldVertexArray(DynamicArray<Vector3f>& vertices, DynamicArray<uint16_t>& indices, DynamicArray<int32_t>& remap);
