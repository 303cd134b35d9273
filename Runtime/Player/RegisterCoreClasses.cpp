/*
 * Fills two sets of registrations that the rest of the engine relies on: native class callbacks
 * and the functions that managed code calls into. The class half walks a constant table of
 * function pointers and then lets the modules add theirs. The internal-call half binds the
 * project's calls, plugs in player functions and again ends with the modules. The halves share no
 * data and run at different moments, class registration at engine initialisation and internal
 * calls at managed runtime start. Neither keeps state here or reports a result, so a caller learns
 * nothing from them about a failed step.
 */
#include "Runtime/Player/ScriptPlayerServices.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Player/LoadLevel.h"
#include "Runtime/Talvex/CoreInternalCalls.h"
#include "Runtime/Talvex/Bindings/ProjectInternalCalls.h"
#include <iterator>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/DelayedCallManager.h"
#include "Runtime/Player/PlaceholderObject.h"
#include "Runtime/Player/PlayerModules.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// A plain function pointer, so a class can be listed below only if its RegisterClassCallbacks is a
// static member taking no arguments; a non-static one would not convert. Placeholders fit the same
// type because the class ID is a template argument: each ID yields its own function and nothing
// has to be passed at the call. When a class gets its own implementation, its entry replaces the
// placeholder with that ID rather than joining it.
typedef void (*RegisterCallbacksFunction)();

// The core classes in the engine's list order. The order carries no meaning: the registry
// runs every kind of callback in ascending class ID.
const RegisterCallbacksFunction kCoreClasses[] = {
    &GameObject::RegisterClassCallbacks,
    &Component::RegisterClassCallbacks,
    &LevelGameManager::RegisterClassCallbacks,
    &Transform::RegisterClassCallbacks,
    &TimeManager::RegisterClassCallbacks,
    &GlobalGameManager::RegisterClassCallbacks,
    &Behaviour::RegisterClassCallbacks,
    &GameManager::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_ParticleAnimator>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_InputManager>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_EllipsoidParticleEmitter>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Pipeline>::RegisterClassCallbacks,
    &EditorExtension::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Camera>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Material>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Mesh>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_MeshRenderer>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_MeshFilter>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Renderer>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_ParticleRenderer>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Texture>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Texture2D>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_SceneSettings>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_OcclusionPortal>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Skybox>::RegisterClassCallbacks,
    &QualitySettings::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Shader>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_TextAsset>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_ComputeShader>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_WorldParticleCollider>::RegisterClassCallbacks,
    &TagManager::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_RenderTexture>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_MeshParticleEmitter>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_ParticleEmitter>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Cubemap>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_GUILayer>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_ScriptMapper>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_TrailRenderer>::RegisterClassCallbacks,
    &DelayedCallManager::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_TextMesh>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Light>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_CGProgram>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_LightProbes>::RegisterClassCallbacks,
    &ResourceManager::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Texture3D>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Projector>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_LineRenderer>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Flare>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Halo>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_LensFlare>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_FlareLayer>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_HaloLayer>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_HaloManager>::RegisterClassCallbacks,
    &PreloadData::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_LightmapSettings>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_RenderSettings>::RegisterClassCallbacks,
    &NamedObject::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_GUIText>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_GUITexture>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Font>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_GUIElement>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_SkinnedMeshRenderer>::RegisterClassCallbacks,
    &BuildSettings::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_AssetBundle>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_OcclusionArea>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_ParticleSystem>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_ParticleSystemRenderer>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_GraphicsSettings>::RegisterClassCallbacks,
    &PlayerSettings::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_SubstanceArchive>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_ProceduralMaterial>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_ProceduralTexture>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_LODGroup>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_LightProbeGroup>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_WindZone>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_TalvexScript>::RegisterClassCallbacks,
    &TalvexManager::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_TalvexBehaviour>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_NetworkView>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_NetworkManager>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_MasterServerInterface>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_SpriteRenderer>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_Sprite>::RegisterClassCallbacks,
    &PlaceholderClass<kClassID_SparseTexture>::RegisterClassCallbacks,
};

// The array arrives as a bare pointer, so its length is lost and count must match it exactly: a
// larger value would call through memory past the table. Entries are called without a null check,
// so each must be a real function.
void RegisterAll(const RegisterCallbacksFunction* functions, size_t count)
{
    // Runs from the first entry up with no early exit: a count of 3 calls entries 0, 1 and 2, and
    // a count of 0 calls nothing and does not read the pointer.
    for (size_t i = 0; i < count; ++i)
        functions[i]();
}
} // namespace

// Keeps no record of having run, so a second call would hand over every callback again; calling it
// once is up to engine initialisation.
void RegisterCoreClasses()
{
    // The count comes from the array's type at compile time, so adding or removing a table entry
    // needs no change here. If the table became a plain pointer, this would stop compiling rather
    // than pass a wrong length.
    RegisterAll(kCoreClasses, std::size(kCoreClasses));
    // Done within the same call so that module classes, too, are handed over before the caller
    // goes on to build the class tables.
    RunModuleClassRegistration();
}

// Kept apart from RegisterCoreClasses because it belongs to the start of the managed runtime, not
// to class registration. The steps run unconditionally, one after the other.
void RegisterAllInternalCalls()
{
    RegisterProjectInternalCalls();
    // Passes the function's address without calling it; the receiving side can then reach the
    // player's implementation through a pointer instead of naming it.
    SetDontDestroyOnLoadFunction(&DontDestroyOnLoad);
    InstallScriptPlayerServices();
    // Last, so any module code run here finds the project's calls bound and the two player hooks
    // above already in place. Moving it up would take that guarantee away from the modules.
    RunModuleInternalCallRegistration();
}
