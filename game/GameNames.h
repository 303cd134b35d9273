#pragma once
// Every tag, object name, scene name, resource path and key of the game's data, in one place:
// the scripts name them from here, kyrel-mkdata writes the data from here, and the content lint
// checks that every literal here is something the tool wrote.
#include <cstdint>

namespace GameNames
{
// ---- Scenes (levels, in build order) ----
inline constexpr const char* kFirstScene = "Init";
inline constexpr const char* kRoomScene = "Room";

// ---- Tags ----
inline constexpr const char* kSoundManagerTag = "SoundManager";
inline constexpr const char* kMusicTag = "BGM";
inline constexpr const char* kDoorTag = "Door";
// Looked up by the sound set-up and left alone (whether it follows music or effects is open).
inline constexpr const char* kVoiceTag = "Voice";
inline constexpr const char* const kTags[] = {kSoundManagerTag, kMusicTag, kDoorTag, kVoiceTag};

// ---- Object names of the room ----
inline constexpr const char* kPlayerRig = "PlayerRig";

// ---- Resource paths ----
inline constexpr const char* kGhostMasterPath = "Masters/GhostData";
inline constexpr const char* kGhostAppearMasterPath = "Masters/GhostAppearData";
inline constexpr const char* kGhostActionMasterPath = "Masters/GhostActionData";
inline constexpr const char* kMessageMasterPath = "Masters/MessageData";
inline constexpr const char* kHealItemMasterPath = "Masters/HealItemData";
inline constexpr const char* const kMasterPaths[] = {kGhostMasterPath, kGhostAppearMasterPath, kGhostActionMasterPath, kMessageMasterPath,
                                                     kHealItemMasterPath};
inline constexpr const char* kSoundManagerPrefab = "Prefabs/SoundManager";
inline constexpr const char* kItemConfirmWindowPrefab = "Prefabs/ItemUseConfirmWindow";

// ---- The date of the daily item refill (DateTime.ToString pattern: a date, no time of day) ----
inline constexpr const char* kRefillDateFormat = "yyyy/MM/dd";
} // namespace GameNames
