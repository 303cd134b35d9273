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

void RegisterAll(const RegisterCallbacksFunction* functions, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        functions[i]();
}

// ---- The modules' class lists, each in its module's order ----------------------------------

void RegisterNavigationModuleClasses()
{
    static const RegisterCallbacksFunction kClasses[] = {
        &PlaceholderClass<kClassID_NavMeshLayers>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_NavMesh>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_NavMeshAgent>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_NavMeshSettings>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_OffMeshLink>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_NavMeshObstacle>::RegisterClassCallbacks,
    };
    RegisterAll(kClasses, std::size(kClasses));
}

void RegisterAnimationModuleClasses()
{
    static const RegisterCallbacksFunction kClasses[] = {
        &PlaceholderClass<kClassID_Animation>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AnimationClip>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_RuntimeAnimatorController>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AnimatorController>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_Animator>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_Avatar>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_Motion>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AnimatorOverrideController>::RegisterClassCallbacks,
    };
    RegisterAll(kClasses, std::size(kClasses));
}

void RegisterPhysicsModuleClasses()
{
    static const RegisterCallbacksFunction kClasses[] = {
        &PlaceholderClass<kClassID_Rigidbody>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_PhysicsManager>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_Collider>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_Joint>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_HingeJoint>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_MeshCollider>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_BoxCollider>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_ConstantForce>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_PhysicMaterial>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_SphereCollider>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_CapsuleCollider>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_FixedJoint>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_RaycastCollider>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_CharacterController>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_CharacterJoint>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_SpringJoint>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_WheelCollider>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_ConfigurableJoint>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_Cloth>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_InteractiveCloth>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_ClothRenderer>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_SkinnedCloth>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_TerrainCollider>::RegisterClassCallbacks,
    };
    RegisterAll(kClasses, std::size(kClasses));
}

void RegisterTerrainModuleClasses()
{
    static const RegisterCallbacksFunction kClasses[] = {
        &PlaceholderClass<kClassID_TerrainData>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_Tree>::RegisterClassCallbacks,
    };
    RegisterAll(kClasses, std::size(kClasses));
}

void RegisterPhysics2DModuleClasses()
{
    static const RegisterCallbacksFunction kClasses[] = {
        &PlaceholderClass<kClassID_Physics2DSettings>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_Rigidbody2D>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_Collider2D>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_CircleCollider2D>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_PolygonCollider2D>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_PolygonColliderBase2D>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_BoxCollider2D>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_EdgeCollider2D>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_Joint2D>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AnchoredJoint2D>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_SpringJoint2D>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_DistanceJoint2D>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_HingeJoint2D>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_SliderJoint2D>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_WheelJoint2D>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_PhysicsMaterial2D>::RegisterClassCallbacks,
    };
    RegisterAll(kClasses, std::size(kClasses));
}

// The audio module's interface object belongs to the audio area; until that is built the
// engine runs as without an audio module, so this record installs none.
void RegisterAudioModuleClasses()
{
    static const RegisterCallbacksFunction kClasses[] = {
        &PlaceholderClass<kClassID_AudioManager>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AudioListener>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AudioSource>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AudioClip>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AudioBehaviour>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AudioReverbFilter>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AudioHighPassFilter>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AudioChorusFilter>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AudioReverbZone>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AudioEchoFilter>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AudioLowPassFilter>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AudioDistortionFilter>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AudioFilter>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_WebCamTexture>::RegisterClassCallbacks,
    };
    RegisterAll(kClasses, std::size(kClasses));
}

void RegisterUIModuleClasses()
{
    static const RegisterCallbacksFunction kClasses[] = {
        &PlaceholderClass<kClassID_CanvasRenderer>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_CanvasGroup>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_RectTransform>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_Canvas>::RegisterClassCallbacks,
    };
    RegisterAll(kClasses, std::size(kClasses));
}

// Zero until the table is built; never cleared.
ModuleRegistrationTable s_ModuleTable = {};

void EnsureModuleTableBuilt()
{
    if (s_ModuleTable.count == 0)
        BuildModuleRegistrationTable();
}
} // namespace

bool AppendModuleRegistration(ModuleRegistrationTable& table, const ModuleRegistration& record)
{
    if (table.count < 0 || table.count >= ModuleRegistrationTable::kCapacity)
    {
        ErrorString(FormatString("The module registration table is full (%d records); the module is not registered",
                                 int(ModuleRegistrationTable::kCapacity)));
        return false;
    }
    table.records[table.count] = record;
    table.count++;
    return true;
}

bool RegisterModuleClasses(const ModuleRegistration& record)
{
    return AppendModuleRegistration(s_ModuleTable, record);
}

void BuildModuleRegistrationTable()
{
    // No module of this build registers internal calls yet.
    RegisterModuleClasses(ModuleRegistration{&RegisterNavigationModuleClasses, nullptr});
    RegisterModuleClasses(ModuleRegistration{&RegisterAnimationModuleClasses, nullptr});
    RegisterModuleClasses(ModuleRegistration{&RegisterPhysicsModuleClasses, nullptr});
    RegisterModuleClasses(ModuleRegistration{&RegisterTerrainModuleClasses, nullptr});
    RegisterModuleClasses(ModuleRegistration{&RegisterPhysics2DModuleClasses, nullptr});
    RegisterModuleClasses(ModuleRegistration{&RegisterAudioModuleClasses, nullptr});
    RegisterModuleClasses(ModuleRegistration{&RegisterUIModuleClasses, nullptr});
}

const ModuleRegistrationTable& GetModuleRegistrationTable()
{
    return s_ModuleTable;
}

void RunModuleClassRegistration()
{
    EnsureModuleTableBuilt();
    for (int i = 0; i < s_ModuleTable.count; ++i)
    {
        if (s_ModuleTable.records[i].registerClasses != nullptr)
            s_ModuleTable.records[i].registerClasses();
    }
}

void RunModuleInternalCallRegistration()
{
    EnsureModuleTableBuilt();
    for (int i = 0; i < s_ModuleTable.count; ++i)
    {
        if (s_ModuleTable.records[i].registerInternalCalls != nullptr)
            s_ModuleTable.records[i].registerInternalCalls();
    }
}

void RegisterCoreClasses()
{
    RegisterAll(kCoreClasses, std::size(kCoreClasses));
    RunModuleClassRegistration();
}

void RegisterAllInternalCalls()
{
    RegisterProjectInternalCalls();
    SetDontDestroyOnLoadFunction(&DontDestroyOnLoad);
    InstallScriptPlayerServices();
    RunModuleInternalCallRegistration();
}
