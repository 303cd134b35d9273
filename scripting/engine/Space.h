#pragma once
// KyrelEngine.Space as a managed enum, for script fields of that type (a transform's turn in its
// own space or the world's).
#include "scripting/engine/ObjectModel.h"

namespace KyrelEngine
{
TALVEX_DECLARE_ENUM(Space);
} // namespace KyrelEngine
