// The HUD's scenario, message-panel notice and windows: empty until their own files bring them
// (delete each body here as its file defines it).
#include "game/UIMain.h"

TalvexCoroutine UIMain_showNewGhostInfo(UIMain*, int32_t)
{
    co_return;
}
