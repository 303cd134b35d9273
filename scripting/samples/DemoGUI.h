#pragma once
// DemoGUI: the demo level's immediate-mode GUI. Its OnGUI lays out a label and under it a
// clickable box with GUILayoutUtility, draws both in the skin's styles when repainting, and
// uses a mouse-down inside the box, logging "used".
#include "scripting/engine/KyrelEngine.h"

struct DemoGUI : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(DemoGUI);
};
