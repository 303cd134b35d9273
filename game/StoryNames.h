#pragma once
// The literals of the story's steps (the opening tutorial, the level chapters, the ending and
// its credits): scene objects the steps find by name, the prefabs they spawn and the names they
// give them. kyrel-mkdata writes them from here and the content lint checks them as it checks
// the names of GameNames.h.
namespace StoryNames
{
// Sounding objects: effect object 1 is the arrow item's sound (GameNames::kObjectArrowSound);
// the others, and the credits' music, are the story's own.
inline constexpr const char* kObjectEffect2 = "StoryEffect2";
inline constexpr const char* kObjectEffect3 = "StoryEffect3";
inline constexpr const char* kObjectEffect4 = "StoryEffect4";
inline constexpr const char* kObjectEffect5 = "StoryEffect5";
inline constexpr const char* kObjectEffect6 = "StoryEffect6";
inline constexpr const char* kObjectEffect7 = "StoryEffect7";
inline constexpr const char* kObjectEffect8 = "StoryEffect8";
inline constexpr const char* kObjectCreditsMusic = "CreditsMusic";
// Widgets the tutorial fades (over the whole screen, transparent until faded in).
inline constexpr const char* kObjectOverlay1 = "StoryOverlay1";
inline constexpr const char* kObjectOverlay2 = "StoryOverlay2";
// The two markers, each a child of a scene object of its own.
inline constexpr const char* kObjectMarker1Holder = "StoryMarkerHolder1";
inline constexpr const char* kObjectMarker1 = "StoryMarker1";
inline constexpr const char* kObjectMarker2Holder = "StoryMarkerHolder2";
inline constexpr const char* kObjectMarker2 = "StoryMarker2";
// The tutorial's hints: prefabs and the names their instances get.
inline constexpr const char* kWalkHint1Prefab = "Prefabs/WalkHint1";
inline constexpr const char* kWalkHint1 = "WalkHint1";
inline constexpr const char* kWalkHint2Prefab = "Prefabs/WalkHint2";
inline constexpr const char* kWalkHint2 = "WalkHint2";
inline constexpr const char* kFireHintPrefab = "Prefabs/FireHint";
inline constexpr const char* kFireHint = "FireHint";
inline constexpr const char* kMoveHintPrefab = "Prefabs/MoveHint";
inline constexpr const char* kMoveHint = "MoveHint";
// The level-1 chapter's prefab (it removes itself) and its instance's name.
inline constexpr const char* kChapter1Prefab = "Prefabs/ChapterOne";
inline constexpr const char* kChapter1 = "ChapterOne";
// The ending: the talk picture's child and the ending picture; the credits' nine pictures.
inline constexpr const char* kObjectTalkChild = "HazeEnding";
inline constexpr const char* kObjectEndingPicture = "EndingPicture";
inline constexpr const char* const kObjectCreditPictures[9] = {"Credit1", "Credit2", "Credit3", "Credit4", "Credit5",
                                                               "Credit6", "Credit7", "Credit8", "Credit9"};
// The names of the fields of UIMain that hold the chapter pictures (Lv5 to Lv32).
inline constexpr const char* const kChapterPictures[13] = {"Lv5",  "Lv8",  "Lv11", "Lv13", "Lv15", "Lv17", "Lv19",
                                                           "Lv21", "Lv23", "Lv25", "Lv27", "Lv30", "Lv32"};
} // namespace StoryNames
