#pragma once
// The game's data for the girl's life and the game over, the phenomena's effects, the item
// windows, the screen shots and the adverts (part of kyrel-mkdata --demo game), every name from
// game/GameNames.h:
// - resources: the heart, the game-over panel, scare pictures A and B, the death cry and the
//   game-over music, phenomenon effects A and B, the item window and its confirmation, the three
//   arrows and the shot viewer;
// - in the room: the sting, poltergeist and effect sounds, the shutter sound, the arrows' base
//   and sound and the share object;
// - in the first scene: the advert controller with both networks' objects;
// - the hand-over scene a game over leads to: a camera and a LoadScene on to the first scene.
#include <string>
#include <utility>
#include <vector>

class AudioClip;
class AudioSource;
class DemoWriter;
class GameObject;
class Object;
class SerializedFileWriter;
class TalvexBehaviour;
class TalvexManager;
class TalvexScript;

namespace gamecontent
{
typedef std::vector<std::pair<std::string, TalvexScript*>> DangerScripts;
// The helpers of the game's data the parts here use.
struct DangerKit
{
    TalvexBehaviour* (*attach)(DemoWriter&, GameObject&, const char*, TalvexManager*, DangerScripts&);
    bool (*setField)(TalvexBehaviour&, const char*, const void*, size_t);
    bool (*setReference)(TalvexBehaviour&, const char*, Object*);
    AudioSource* (*sound)(DemoWriter&, GameObject&, AudioClip*, bool);
};

// The prefabs and clips, each with its resource path.
bool MakeDangerResources(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts,
                         std::vector<std::pair<std::string, Object*>>& made);
bool AddDangerRoomObjects(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts,
                          const std::vector<AudioClip*>& clips);
bool AddAdvertObjects(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting, DangerScripts& scripts);
// The hand-over scene's objects (its writer the caller's).
bool AddHandOverScene(DemoWriter& demo, const DangerKit& kit, TalvexManager* scripting);
} // namespace gamecontent
