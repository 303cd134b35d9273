#pragma once
// The story's data (part of kyrel-mkdata --demo game), every name from game/StoryNames.h:
// - resources: the tutorial's two walk hints, its fire and move hints and the level-1 chapter's
//   prefab (the second walk hint and the chapter's prefab chime once and remove themselves);
// - in the room, on the HUD's panel: the two overlays, the markers with their holders, the three
//   finger objects, the chapter pictures Lv5 to Lv32, the talk picture's child, the ending
//   picture (transparent) and the nine credit pictures (panels of a drawn scene and its
//   caption, transparent; the second the message window's panel, the third and fourth the
//   window's gold rules, shown);
//   the story's effect objects, the credits' music and the talk music (UIMain.excbgm), with the
//   HUD's references to them and to the two groups of room controls.
#include <string>
#include <utility>
#include <vector>
#include "tools/mkdata/GameDanger.h"

namespace gamecontent
{
bool MakeStoryResources(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts,
                        std::vector<std::pair<std::string, Object*>>& made);
// The room's story objects; `hud` is the UIMain behaviour, `haze` the talk picture, `baseIF` and
// `levelMeter` the two groups of room controls the story hides and reveals.
bool AddStoryRoomObjects(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts,
                         const std::vector<AudioClip*>& clips, GameObject& hudPanel, TalvexBehaviour& hud, GameObject& haze, GameObject& baseIF,
                         GameObject& levelMeter);
} // namespace gamecontent
