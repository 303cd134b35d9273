#pragma once
// The names the character sample scene's scripts pass to the engine as text: the objects they
// find by name, the seven motion clips, the toolbar and button captions and the label texts.
// The data tool writes the scene with the same names.
namespace SampleSceneNames
{
// The character every lookup of the toolbars goes to, its head and its four hair styles.
inline constexpr const char* kCharacterName = "SampleCharacter";
inline constexpr const char* kHeadName = "Head";
inline constexpr const char* kHairNames[4] = {"Hair0", "Hair1", "Hair2", "Hair3"};

// The motion clips, in toolbar order; the last five play once and hold their last pose.
inline constexpr int kMotionCount = 7;
inline constexpr const char* kMotionClipNames[kMotionCount] = {"idle_loop", "walk_loop", "wave", "bow", "jump", "kick", "sit_down"};
inline constexpr int kFirstHeldMotion = 2;

inline constexpr const char* kHairCaptions[4] = {"Short", "Long", "Tied", "Curly"};
inline constexpr const char* kFaceCaptions[4] = {"Smile", "Calm", "Angry", "Surprised"};
inline constexpr const char* kMotionCaptions[kMotionCount] = {"Idle", "Walk", "Wave", "Bow", "Jump", "Kick", "Sit"};
// The turn buttons: left (held), face the front, right (held).
inline constexpr const char* kTurnLeftCaption = "<<";
inline constexpr const char* kTurnFrontCaption = "Front";
inline constexpr const char* kTurnRightCaption = ">>";
// Degrees a held turn button adds each GUI event.
inline constexpr float kTurnStep = 1.25f;

inline constexpr const char* kTitleLabel = "Character sample";
inline constexpr const char* kHelpLabel = "Drag to look around";
} // namespace SampleSceneNames
