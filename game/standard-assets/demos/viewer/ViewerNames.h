#pragma once
// The texts the viewer demo scripts pass to the engine or show: the clips the buttons play (the
// clip buttons' and the creature's buttons share them), the captions and the window title. The
// viewer level names its clips from here too.
#include <cstdint>

namespace ViewerNames
{
// The ten clips of the clip buttons, in button order.
inline constexpr const char* kClipIdle = "Idle";
inline constexpr const char* kClipWalk = "Walk";
inline constexpr const char* kClipRun = "Run";
inline constexpr const char* kClipAttack = "Attack";
inline constexpr const char* kClipHit = "Hit";
inline constexpr const char* kClipJump = "Jump";
inline constexpr const char* kClipCast = "Cast";
inline constexpr const char* kClipDie = "Die";
inline constexpr const char* kClipDance = "Dance";
inline constexpr const char* kClipVictory = "Victory";
inline constexpr int kClipCount = 10;
inline constexpr const char* kClips[kClipCount] = {kClipIdle, kClipWalk, kClipRun, kClipAttack, kClipHit,
                                                   kClipJump, kClipCast, kClipDie, kClipDance, kClipVictory};
// The creature's four buttons play the clips of the clip buttons 1, 4, 2 and 10.
inline constexpr const char* kCreatureClips[4] = {kClipIdle, kClipAttack, kClipWalk, kClipVictory};

// The variant selector's rows, its step buttons and its reset button.
inline constexpr const char* kCharacterRow = "Character";
inline constexpr const char* kAnimationRow = "Animation";
inline constexpr const char* kWandRow = "Wand";
inline constexpr const char* kPetRow = "Pet";
inline constexpr const char* kPreviousCaption = "<";
inline constexpr const char* kNextCaption = ">";
inline constexpr const char* kResetCaption = "Reset";

// The viewer camera's buttons.
inline constexpr const char* kZoomInCaption = "Zoom In";
inline constexpr const char* kResetZoomCaption = "Reset Zoom";
inline constexpr const char* kZoomOutCaption = "Zoom Out";
inline constexpr const char* kTurnLeftCaption = "Turn Left";
inline constexpr const char* kResetTurnCaption = "Reset Turn";
inline constexpr const char* kTurnRightCaption = "Turn Right";

// The procedural-material window's title.
inline constexpr const char* kPropertiesTitle = "Material Properties";
// The clip buttons' unused direction text.
inline constexpr const char* kTouchDirection = "none";
} // namespace ViewerNames
