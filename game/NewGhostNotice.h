#pragma once
// The new-ghost notice: UIMain's showNewGhostInfo slides a panel with the ghost's name, text and
// picture in from the right and holds the room's events; its OK button (onClickNewGhostWindow)
// sends it toward the dictionary button, lets the room go on and removes it a second later.
#include "game/UIMain.h"
#include "talvex/TalvexCoroutine.h"

struct onClickNewGhostWindow : KyrelEngine::TalvexBehaviour
{

    void onNewGhostOKClick();
TALVEX_PRIVATE:
    TalvexCoroutine toDictButtonAnim();

    TALVEX_OBJECT(onClickNewGhostWindow);
};
