#pragma once
// LevelUpWindow: the window a level-up opens (UIMain_ShowlevelUpWindow raises the level, sets the
// girl's life and tap power from the room's tables, pays the cost, saves, then instantiates the
// window with only the new level's pair of messages left). Its button closes it (closeWindow):
// the HUD then runs one scenario step, which opens the level's chapter or lets the room act again.
#include "scripting/engine/KyrelEngine.h"

struct LevelUpWindow : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* upObj;   // shown only below level 36

TALVEX_PRIVATE:
    void Start();
TALVEX_UNLISTED:
    // The first of the pair of window objects (0-based, of the twelve) left for the new level, or -1.
    static int32_t VisiblePair(int32_t level);

    TALVEX_OBJECT(LevelUpWindow);

private:
TALVEX_PRIVATE:
    void Update();
TALVEX_PUBLIC:
    void closeWindow();
};
