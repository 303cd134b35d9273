#pragma once
// A script object's serialized fields written to bytes and read back, as the engine's files carry
// them (the script field serializer's write and read programs, without a cache). For suites that
// check what a component keeps and fixes up on load; the header is free of engine headers, so
// suites whose batches bring the script-facing names into scope can use it.
#include <cstdint>
#include <vector>
#include "talvex/TalvexObject.h"

std::vector<uint8_t> WriteScriptFieldsOf(TalvexObject* object);
// False when the read did not consume exactly the bytes.
bool ReadScriptFieldsInto(TalvexObject* object, const std::vector<uint8_t>& bytes);
