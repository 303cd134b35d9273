#pragma once
// The names the mascot scripts pass to the engine as text, chosen once and shared with the
// content that builds the mascot's level (its animator controller, viewpoints and tags). Where
// the standard character scripts already name an axis or button, the mascot scripts reuse it.
#include "game/standard-assets/character/StandardAssetNames.h"

namespace MascotNames
{
// The mascot controller's four states, as built (short names) and as the animator reports them
// (the name hash of a current state is its full path's, below the base layer).
inline constexpr const char* kIdleStateName = "Idle";
inline constexpr const char* kLocomotionStateName = "Locomotion";
inline constexpr const char* kJumpStateName = "Jump";
inline constexpr const char* kRestStateName = "Rest";
inline constexpr const char* kIdleState = "Base Layer.Idle";
inline constexpr const char* kLocomotionState = "Base Layer.Locomotion";
inline constexpr const char* kJumpState = "Base Layer.Jump";
inline constexpr const char* kRestState = "Base Layer.Rest";

// Animator parameters. Speed and direction are shared by the mascot controller and the
// axis-driven player control; the jump bool has the jump button's name.
inline constexpr const char* kSpeedParameter = "Speed";
inline constexpr const char* kDirectionParameter = "Direction";
inline constexpr const char* kJumpParameter = StandardAssetNames::kJumpButton;
inline constexpr const char* kRestParameter = "Rest";
// Floats the jump clip's curves drive: how much the capsule shrinks and lifts, and whether
// gravity is off.
inline constexpr const char* kJumpHeightParameter = "JumpHeight";
inline constexpr const char* kGravityControlParameter = "GravityControl";

// Input: the movement axes and the jump button of the standard scripts; the wheel axis of the
// input manager's defaults.
inline constexpr const char* kHorizontalAxis = StandardAssetNames::kHorizontalAxis;
inline constexpr const char* kVerticalAxis = StandardAssetNames::kVerticalAxis;
inline constexpr const char* kJumpButton = StandardAssetNames::kJumpButton;
inline constexpr const char* kMouseWheelAxis = "Mouse ScrollWheel";
// Held, the mascot camera jumps to its front viewpoint; the jump-view button is the follow
// camera's snap button.
inline constexpr const char* kFrontViewButton = "Fire1";
inline constexpr const char* kJumpViewButton = StandardAssetNames::kSnapButton;

// The mascot controller finds the camera by this tag and sends it the jump-view message, which
// reaches the mascot camera's operation of that name.
inline constexpr const char* kCameraTag = "MainCamera";
inline constexpr const char* kJumpViewMessage = "setCameraPositionJumpView";

// The mascot camera's three placed viewpoints, found by name.
inline constexpr const char* kStandardViewpoint = "CamPos";
inline constexpr const char* kFrontViewpoint = "FrontPos";
inline constexpr const char* kJumpViewpoint = "JumpPos";
// The object the viewer camera makes and hangs itself from.
inline constexpr const char* kFocusObjectName = "CamFocus";

// The idle changer's two bool parameters, which are also the captions of its buttons and of the
// level loader's: next and back.
inline constexpr const char* kNextFlag = "Next";
inline constexpr const char* kBackFlag = "Back";
// Keys that set them (the input's key names).
inline constexpr const char* kNextKey = "up";
inline constexpr const char* kBackKey = "down";
// The idle changer's coroutine, started by name.
inline constexpr const char* kRandomChangeCoroutine = "RandomChange";

// A name as the managed string literal it is in a script: made once, then the same string. The
// runtime keeps its literals for good, so each use keeps the string it was first handed.
template<const char* const& Name>
TalvexString* Literal()
{
    static TalvexString* const literal = TalvexGetStringLiteral(TalvexRegisterStringLiteral(Name));
    return literal;
}
} // namespace MascotNames
