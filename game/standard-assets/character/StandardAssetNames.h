#pragma once
// The names the standard character, camera and utility scripts pass to the engine as text,
// chosen once and shared: the input manager's default axes and buttons, the messages the
// scripts send each other, the player tag, and the names of the objects they make.
#include "talvex/Talvex.h"

namespace StandardAssetNames
{
// The input manager's default axes and buttons.
inline constexpr const char* kHorizontalAxis = "Horizontal";
inline constexpr const char* kVerticalAxis = "Vertical";
inline constexpr const char* kJumpButton = "Jump";
inline constexpr const char* kMouseXAxis = "Mouse X";
inline constexpr const char* kMouseYAxis = "Mouse Y";
// Held, it swings the third-person camera straight behind the character.
inline constexpr const char* kSnapButton = "Fire2";

// What the character motor tells the other scripts of its object.
inline constexpr const char* kFallMessage = "OnFall";
inline constexpr const char* kLandMessage = "OnLand";
inline constexpr const char* kJumpMessage = "OnJump";
inline constexpr const char* kExternalVelocityMessage = "OnExternalVelocity";
// What the third-person controller tells its own object; the jump message reaches DidJump.
inline constexpr const char* kDidJumpMessage = "DidJump";
inline constexpr const char* kJumpApexMessage = "DidJumpReachApex";
inline constexpr const char* kDidLandMessage = "DidLand";
// A trigger passed on by message: named after its receiver, so triggers set each other off.
inline constexpr const char* kTriggerMessage = "DoActivateTrigger";

inline constexpr const char* kPlayerTag = "Player";

// What the dragger and the mesh combiner make.
inline constexpr const char* kDragAnchorName = "Rigidbody dragger";
inline constexpr const char* kDragCoroutine = "DragObject";
inline constexpr const char* kRigidbodyClass = "Rigidbody";
inline constexpr const char* kSpringJointClass = "SpringJoint";
inline constexpr const char* kCombinedMeshName = "Combined Mesh";
inline constexpr const char* kCombinedObjectName = "Combined mesh";
inline constexpr const char* kMeshRendererClass = "MeshRenderer";

// The script image of the standard scripts that are written in the engine maker's dialect.
#define KYREL_SCRIPT_IMAGE "Assembly-KyrelScript"
// The main script image.
#define KYREL_MAIN_SCRIPT_IMAGE "Assembly-CSharp"

inline TalvexString* Text(const char* name) { return TalvexStringNew(name); }

// The empty entry every class of the script image carries.
template<typename T>
void ScriptMain(T*)
{
}
} // namespace StandardAssetNames
