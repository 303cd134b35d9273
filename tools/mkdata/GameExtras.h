#pragma once
// The game's promotion panel and debug windows (part of kyrel-mkdata --demo game), every name
// from game/GameNames.h, in the room:
// - the promotion panel: a hidden GUI texture carrying PRTexture, its black back and the
//   loader, whose two addresses are the build's settings (KYREL_GAME_PROMOTION_TABLE_URL and
//   KYREL_GAME_PROMOTION_PICTURE_URL, https; empty: nothing is asked and the panel stays hidden);
// - in the test data only (--demo game-test): the debug window (its menu button, six hidden
//   buttons with their labels, the ghost-rush label and the statistics line) and the 20-times
//   speed button, small, at the top middle of the HUD.
#include "tools/mkdata/GameDanger.h"

namespace gamecontent
{
// The debug windows go into the data written after this.
void UseDebugWindows();
bool AddExtraRoomObjects(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts, GameObject& hudPanel);
} // namespace gamecontent
