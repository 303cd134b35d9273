/*
 * Pulls every engine header into one place and then expands two generated macros that need the
 * types from those headers. The includes come first because the macros name engine classes that
 * must already be declared. The statics are expanded at global scope and the operators inside the
 * engine namespace, so the two expansions cannot be swapped or merged.
 */
#pragma once
// The script-facing engine API in member form, for a script to include once: every engine
// class's header, the static members and the value types' operators (generated lists in
// ScriptMemberLists.h, tools/gen-script-members.py).
//   transform()->position() + KE::Vector3::up() * KE::Time::deltaTime()
#include "scripting/engine/Animation.h"
#include "scripting/engine/Animator.h"
#include "scripting/engine/Attributes.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Canvas.h"
#include "scripting/engine/Digest.h"
#include "scripting/engine/Display.h"
#include "scripting/engine/Events.h"
#include "scripting/engine/Files.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/GUIElements.h"
#include "scripting/engine/GUIFrame.h"
#include "scripting/engine/GUIGroups.h"
#include "scripting/engine/GUILayout.h"
#include "scripting/engine/GUILayoutControls.h"
#include "scripting/engine/GUIStatics.h"
#include "scripting/engine/GUIStyles.h"
#include "scripting/engine/GameCenter.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "talvex/TalvexMembers.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/Mesh.h"
#include "scripting/engine/MouseEvents.h"
#include "scripting/engine/NavMesh.h"
#include "scripting/engine/Network.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/Physics2D.h"
#include "scripting/engine/ProceduralMaterials.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/SocialPlatforms.h"
#include "scripting/engine/Space.h"
#include "scripting/engine/Sprite.h"
#include "scripting/engine/Terrain.h"
#include "scripting/engine/TextGenerator.h"
#include "scripting/engine/Texture.h"
#include "scripting/engine/TextureCompute.h"
#include "scripting/engine/UserAuthorizationDialog.h"
#include "scripting/engine/WebCam.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "talvex/TalvexMembers.h"

// Stands outside any namespace, so the generated text has to qualify the classes it names. It must
// stay below the includes that declare them.
TALVEX_STATICS_ENGINE_ALL
namespace KyrelEngine
{
// Expanded inside the namespace so that argument-dependent lookup finds the operators: a script
// can add two KyrelEngine value types without a using directive.
TALVEX_OPERATORS_ENGINE
} // namespace KyrelEngine
