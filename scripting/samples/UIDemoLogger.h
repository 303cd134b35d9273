#pragma once
// UIDemoLogger: the script of the UI demo's cube. The cube's event trigger calls it by name:
// OnClicked logs "clicked <game object name>", OnDragBegun, OnDragged and OnDragEnded log
// "begin drag <name>", "drag <name>" and "end drag <name>".
#include "scripting/engine/KyrelEngine.h"

struct UIDemoLogger : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(UIDemoLogger);
};
