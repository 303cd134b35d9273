/*
 * Registers the engine's classes by calling their RegisterClassCallbacks functions, the core
 * classes from one fixed list and the others through a table of modules. RegisterCoreClasses goes
 * through the core list and then runs registerClasses of the module records;
 * RegisterAllInternalCalls makes a similar walk for registerInternalCalls. Both walks share
 * s_ModuleTable, which is filled by whichever of them comes first. A record is a pair of function
 * pointers, either of which may be null. Nothing here takes a lock, so calls that fill or walk the
 * table must not overlap.
 */
#include "Runtime/BaseClasses/RegisterCoreClasses.h"
#include <iterator>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PlaceholderObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// A static registration function without arguments or result, so that real classes and
// PlaceholderClass instances can stand in one array.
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
    &PlaceholderClass<12>::RegisterClassCallbacks,  // ParticleAnimator
    &PlaceholderClass<13>::RegisterClassCallbacks,  // InputManager
    &PlaceholderClass<15>::RegisterClassCallbacks,  // EllipsoidParticleEmitter
    &PlaceholderClass<17>::RegisterClassCallbacks,  // Pipeline
    &EditorExtension::RegisterClassCallbacks,
    &PlaceholderClass<20>::RegisterClassCallbacks,  // Camera
    &PlaceholderClass<21>::RegisterClassCallbacks,  // Material
    &PlaceholderClass<43>::RegisterClassCallbacks,  // Mesh
    &PlaceholderClass<23>::RegisterClassCallbacks,  // MeshRenderer
    &PlaceholderClass<33>::RegisterClassCallbacks,  // MeshFilter
    &PlaceholderClass<25>::RegisterClassCallbacks,  // Renderer
    &PlaceholderClass<26>::RegisterClassCallbacks,  // ParticleRenderer
    &PlaceholderClass<27>::RegisterClassCallbacks,  // Texture
    &PlaceholderClass<28>::RegisterClassCallbacks,  // Texture2D
    &PlaceholderClass<29>::RegisterClassCallbacks,  // SceneSettings
    &PlaceholderClass<41>::RegisterClassCallbacks,  // OcclusionPortal
    &PlaceholderClass<45>::RegisterClassCallbacks,  // Skybox
    &PlaceholderClass<47>::RegisterClassCallbacks,  // QualitySettings
    &PlaceholderClass<48>::RegisterClassCallbacks,  // Shader
    &PlaceholderClass<49>::RegisterClassCallbacks,  // TextAsset
    &PlaceholderClass<72>::RegisterClassCallbacks,  // ComputeShader
    &PlaceholderClass<76>::RegisterClassCallbacks,  // WorldParticleCollider
    &TagManager::RegisterClassCallbacks,
    &PlaceholderClass<84>::RegisterClassCallbacks,  // RenderTexture
    &PlaceholderClass<87>::RegisterClassCallbacks,  // MeshParticleEmitter
    &PlaceholderClass<88>::RegisterClassCallbacks,  // ParticleEmitter
    &PlaceholderClass<89>::RegisterClassCallbacks,  // Cubemap
    &PlaceholderClass<92>::RegisterClassCallbacks,  // GUILayer
    &PlaceholderClass<94>::RegisterClassCallbacks,  // ScriptMapper
    &PlaceholderClass<96>::RegisterClassCallbacks,  // TrailRenderer
    &PlaceholderClass<98>::RegisterClassCallbacks,  // DelayedCallManager
    &PlaceholderClass<102>::RegisterClassCallbacks, // TextMesh
    &PlaceholderClass<108>::RegisterClassCallbacks, // Light
    &PlaceholderClass<109>::RegisterClassCallbacks, // CGProgram
    &PlaceholderClass<197>::RegisterClassCallbacks, // LightProbes
    &PlaceholderClass<147>::RegisterClassCallbacks, // ResourceManager
    &PlaceholderClass<117>::RegisterClassCallbacks, // Texture3D
    &PlaceholderClass<119>::RegisterClassCallbacks, // Projector
    &PlaceholderClass<120>::RegisterClassCallbacks, // LineRenderer
    &PlaceholderClass<121>::RegisterClassCallbacks, // Flare
    &PlaceholderClass<122>::RegisterClassCallbacks, // Halo
    &PlaceholderClass<123>::RegisterClassCallbacks, // LensFlare
    &PlaceholderClass<124>::RegisterClassCallbacks, // FlareLayer
    &PlaceholderClass<125>::RegisterClassCallbacks, // HaloLayer
    &PlaceholderClass<127>::RegisterClassCallbacks, // HaloManager
    &PlaceholderClass<150>::RegisterClassCallbacks, // PreloadData
    &PlaceholderClass<157>::RegisterClassCallbacks, // LightmapSettings
    &PlaceholderClass<104>::RegisterClassCallbacks, // RenderSettings
    &NamedObject::RegisterClassCallbacks,
    &PlaceholderClass<132>::RegisterClassCallbacks, // GUIText
    &PlaceholderClass<131>::RegisterClassCallbacks, // GUITexture
    &PlaceholderClass<128>::RegisterClassCallbacks, // Font
    &PlaceholderClass<133>::RegisterClassCallbacks, // GUIElement
    &PlaceholderClass<137>::RegisterClassCallbacks, // SkinnedMeshRenderer
    &BuildSettings::RegisterClassCallbacks,
    &PlaceholderClass<142>::RegisterClassCallbacks, // AssetBundle
    &PlaceholderClass<192>::RegisterClassCallbacks, // OcclusionArea
    &PlaceholderClass<198>::RegisterClassCallbacks, // ParticleSystem
    &PlaceholderClass<199>::RegisterClassCallbacks, // ParticleSystemRenderer
    &PlaceholderClass<30>::RegisterClassCallbacks,  // GraphicsSettings
    &PlayerSettings::RegisterClassCallbacks,
    &PlaceholderClass<184>::RegisterClassCallbacks, // SubstanceArchive
    &PlaceholderClass<185>::RegisterClassCallbacks, // ProceduralMaterial
    &PlaceholderClass<186>::RegisterClassCallbacks, // ProceduralTexture
    &PlaceholderClass<205>::RegisterClassCallbacks, // LODGroup
    &PlaceholderClass<220>::RegisterClassCallbacks, // LightProbeGroup
    &PlaceholderClass<182>::RegisterClassCallbacks, // WindZone
    &PlaceholderClass<115>::RegisterClassCallbacks, // TalvexScript
    &PlaceholderClass<116>::RegisterClassCallbacks, // TalvexManager
    &PlaceholderClass<114>::RegisterClassCallbacks, // TalvexBehaviour
    &PlaceholderClass<148>::RegisterClassCallbacks, // NetworkView
    &PlaceholderClass<149>::RegisterClassCallbacks, // NetworkManager
    &PlaceholderClass<155>::RegisterClassCallbacks, // MasterServerInterface
    &PlaceholderClass<212>::RegisterClassCallbacks, // SpriteRenderer
    &PlaceholderClass<213>::RegisterClassCallbacks, // Sprite
    &PlaceholderClass<171>::RegisterClassCallbacks, // SparseTexture
};

// Calls the functions in array order; a count of 0 calls nothing. Entries are not checked for
// null, so a list must hold only real functions. No finished run is remembered: a second call with
// the same list calls them all again.
void RegisterAll(const RegisterCallbacksFunction* functions, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        functions[i]();
}

// ---- The modules' class lists, each in its module's order ----------------------------------

void RegisterNavigationModuleClasses()
{
    // To turn a placeholder into a real class, replace its line with the class's own
    // RegisterClassCallbacks, as the core list has for GameObject, and do not keep both. The count
    // is taken from the array by std::size, so adding or removing a line needs no other change.
    static const RegisterCallbacksFunction kClasses[] = {
        &PlaceholderClass<126>::RegisterClassCallbacks, // NavMeshLayers
        &PlaceholderClass<194>::RegisterClassCallbacks, // NavMesh
        &PlaceholderClass<195>::RegisterClassCallbacks, // NavMeshAgent
        &PlaceholderClass<196>::RegisterClassCallbacks, // NavMeshSettings
        &PlaceholderClass<191>::RegisterClassCallbacks, // OffMeshLink
        &PlaceholderClass<208>::RegisterClassCallbacks, // NavMeshObstacle
    };
    RegisterAll(kClasses, std::size(kClasses));
}

// A class listed here must not stand in kCoreClasses as well: RegisterCoreClasses runs the core
// list and the module lists in one call and would call its registration function twice.
void RegisterAnimationModuleClasses()
{
    static const RegisterCallbacksFunction kClasses[] = {
        &PlaceholderClass<111>::RegisterClassCallbacks, // Animation
        &PlaceholderClass<74>::RegisterClassCallbacks,  // AnimationClip
        &PlaceholderClass<93>::RegisterClassCallbacks,  // RuntimeAnimatorController
        &PlaceholderClass<91>::RegisterClassCallbacks,  // AnimatorController
        &PlaceholderClass<95>::RegisterClassCallbacks,  // Animator
        &PlaceholderClass<90>::RegisterClassCallbacks,  // Avatar
        &PlaceholderClass<207>::RegisterClassCallbacks, // Motion
        &PlaceholderClass<221>::RegisterClassCallbacks, // AnimatorOverrideController
    };
    RegisterAll(kClasses, std::size(kClasses));
}

// Holds the four collider classes that CreatePrimitive names (135, 136, 65 and 64) and Collider
// (56), by which it looks up the box and mesh colliders, so a change to these lines concerns
// primitives too.
void RegisterPhysicsModuleClasses()
{
    static const RegisterCallbacksFunction kClasses[] = {
        &PlaceholderClass<54>::RegisterClassCallbacks,  // Rigidbody
        &PlaceholderClass<55>::RegisterClassCallbacks,  // PhysicsManager
        &PlaceholderClass<56>::RegisterClassCallbacks,  // Collider
        &PlaceholderClass<57>::RegisterClassCallbacks,  // Joint
        &PlaceholderClass<59>::RegisterClassCallbacks,  // HingeJoint
        &PlaceholderClass<64>::RegisterClassCallbacks,  // MeshCollider
        &PlaceholderClass<65>::RegisterClassCallbacks,  // BoxCollider
        &PlaceholderClass<75>::RegisterClassCallbacks,  // ConstantForce
        &PlaceholderClass<134>::RegisterClassCallbacks, // PhysicMaterial
        &PlaceholderClass<135>::RegisterClassCallbacks, // SphereCollider
        &PlaceholderClass<136>::RegisterClassCallbacks, // CapsuleCollider
        &PlaceholderClass<138>::RegisterClassCallbacks, // FixedJoint
        &PlaceholderClass<140>::RegisterClassCallbacks, // RaycastCollider
        &PlaceholderClass<143>::RegisterClassCallbacks, // CharacterController
        &PlaceholderClass<144>::RegisterClassCallbacks, // CharacterJoint
        &PlaceholderClass<145>::RegisterClassCallbacks, // SpringJoint
        &PlaceholderClass<146>::RegisterClassCallbacks, // WheelCollider
        &PlaceholderClass<153>::RegisterClassCallbacks, // ConfigurableJoint
        &PlaceholderClass<183>::RegisterClassCallbacks, // Cloth
        &PlaceholderClass<160>::RegisterClassCallbacks, // InteractiveCloth
        &PlaceholderClass<161>::RegisterClassCallbacks, // ClothRenderer
        &PlaceholderClass<163>::RegisterClassCallbacks, // SkinnedCloth
        &PlaceholderClass<154>::RegisterClassCallbacks, // TerrainCollider
    };
    RegisterAll(kClasses, std::size(kClasses));
}

// TerrainCollider (154) is in the physics list, not here, so leaving out the physics record would
// take it away from terrain as well.
void RegisterTerrainModuleClasses()
{
    static const RegisterCallbacksFunction kClasses[] = {
        &PlaceholderClass<156>::RegisterClassCallbacks, // TerrainData
        &PlaceholderClass<193>::RegisterClassCallbacks, // Tree
    };
    RegisterAll(kClasses, std::size(kClasses));
}

// Shares no class with the 3D physics list, so either record can be left out without losing
// classes of the other. Names come close: SpringJoint is 145 there, SpringJoint2D is 231 here.
void RegisterPhysics2DModuleClasses()
{
    static const RegisterCallbacksFunction kClasses[] = {
        &PlaceholderClass<19>::RegisterClassCallbacks,  // Physics2DSettings
        &PlaceholderClass<50>::RegisterClassCallbacks,  // Rigidbody2D
        &PlaceholderClass<53>::RegisterClassCallbacks,  // Collider2D
        &PlaceholderClass<58>::RegisterClassCallbacks,  // CircleCollider2D
        &PlaceholderClass<60>::RegisterClassCallbacks,  // PolygonCollider2D
        &PlaceholderClass<69>::RegisterClassCallbacks,  // PolygonColliderBase2D
        &PlaceholderClass<61>::RegisterClassCallbacks,  // BoxCollider2D
        &PlaceholderClass<68>::RegisterClassCallbacks,  // EdgeCollider2D
        &PlaceholderClass<230>::RegisterClassCallbacks, // Joint2D
        &PlaceholderClass<229>::RegisterClassCallbacks, // AnchoredJoint2D
        &PlaceholderClass<231>::RegisterClassCallbacks, // SpringJoint2D
        &PlaceholderClass<232>::RegisterClassCallbacks, // DistanceJoint2D
        &PlaceholderClass<233>::RegisterClassCallbacks, // HingeJoint2D
        &PlaceholderClass<234>::RegisterClassCallbacks, // SliderJoint2D
        &PlaceholderClass<235>::RegisterClassCallbacks, // WheelJoint2D
        &PlaceholderClass<62>::RegisterClassCallbacks,  // PhysicsMaterial2D
    };
    RegisterAll(kClasses, std::size(kClasses));
}

// The audio module's interface object belongs to the audio area; until that is built the
// engine runs as without an audio module, so this record installs none.
void RegisterAudioModuleClasses()
{
    // Besides the audio classes the list holds WebCamTexture (158), while Texture (27) and
    // Texture2D (28) are in the core list.
    static const RegisterCallbacksFunction kClasses[] = {
        &PlaceholderClass<11>::RegisterClassCallbacks,  // AudioManager
        &PlaceholderClass<81>::RegisterClassCallbacks,  // AudioListener
        &PlaceholderClass<82>::RegisterClassCallbacks,  // AudioSource
        &PlaceholderClass<83>::RegisterClassCallbacks,  // AudioClip
        &PlaceholderClass<180>::RegisterClassCallbacks, // AudioBehaviour
        &PlaceholderClass<164>::RegisterClassCallbacks, // AudioReverbFilter
        &PlaceholderClass<165>::RegisterClassCallbacks, // AudioHighPassFilter
        &PlaceholderClass<166>::RegisterClassCallbacks, // AudioChorusFilter
        &PlaceholderClass<167>::RegisterClassCallbacks, // AudioReverbZone
        &PlaceholderClass<168>::RegisterClassCallbacks, // AudioEchoFilter
        &PlaceholderClass<169>::RegisterClassCallbacks, // AudioLowPassFilter
        &PlaceholderClass<170>::RegisterClassCallbacks, // AudioDistortionFilter
        &PlaceholderClass<181>::RegisterClassCallbacks, // AudioFilter
        &PlaceholderClass<158>::RegisterClassCallbacks, // WebCamTexture
    };
    RegisterAll(kClasses, std::size(kClasses));
}

// Covers the canvas classes only; GUIText, GUITexture, GUILayer and GUIElement are in the core
// list and do not depend on this record.
void RegisterUIModuleClasses()
{
    static const RegisterCallbacksFunction kClasses[] = {
        &PlaceholderClass<222>::RegisterClassCallbacks, // CanvasRenderer
        &PlaceholderClass<225>::RegisterClassCallbacks, // CanvasGroup
        &PlaceholderClass<224>::RegisterClassCallbacks, // RectTransform
        &PlaceholderClass<223>::RegisterClassCallbacks, // Canvas
    };
    RegisterAll(kClasses, std::size(kClasses));
}

// Zero until the table is built; never cleared.
ModuleRegistrationTable s_ModuleTable = {};

// A count of 0 stands for a table not built yet. The first call adds the seven built-in records,
// the count becomes 7, and later calls add nothing. A record put in by RegisterModuleClasses
// beforehand also makes the count nonzero and so counts as a built table: extra records belong
// after the build.
void EnsureModuleTableBuilt()
{
    if (s_ModuleTable.count == 0)
        BuildModuleRegistrationTable();
}
} // namespace

// Puts a copy of the record at the end of the given table and answers true; when there is no room
// it logs an error, leaves the table as it was and answers false. Duplicates are not looked for,
// so a record appended twice is run twice.
bool AppendModuleRegistration(ModuleRegistrationTable& table, const ModuleRegistration& record)
{
    // Slots 0 to kCapacity - 1 can be filled: the last record goes in at count kCapacity - 1, and
    // the next call fails. A negative count is refused because it would index before the array.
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

// Adds to the table that both walks read. A module added after a walk has ended is not run until
// the next walk, and a false answer means it will not be run at all.
bool RegisterModuleClasses(const ModuleRegistration& record)
{
    return AppendModuleRegistration(s_ModuleTable, record);
}

// Appends the built-in modules in the order in which the walks will run them; none of their
// functions is called here. The count is not tested, so a second direct call would append them
// again. EnsureModuleTableBuilt makes that test.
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

// Gives the live table, so records added later show through the same reference. It does not build
// the table: before the first build or append the count is 0.
const ModuleRegistrationTable& GetModuleRegistrationTable()
{
    return s_ModuleTable;
}

// Runs the records in the order they were added, for the built-in ones from navigation to UI. No
// mark is kept that it ran, so each call registers the module classes again.
void RunModuleClassRegistration()
{
    EnsureModuleTableBuilt();
    // The count is read anew in each round, so a record appended by one of the called functions is
    // still reached in this walk.
    for (int i = 0; i < s_ModuleTable.count; ++i)
    {
        if (s_ModuleTable.records[i].registerClasses != nullptr)
            s_ModuleTable.records[i].registerClasses();
    }
}

// May run before or after the class walk, since either one builds the table. The built-in records
// hold null for internal calls, so with only those seven the loop calls nothing.
void RunModuleInternalCallRegistration()
{
    EnsureModuleTableBuilt();
    for (int i = 0; i < s_ModuleTable.count; ++i)
    {
        if (s_ModuleTable.records[i].registerInternalCalls != nullptr)
            s_ModuleTable.records[i].registerInternalCalls();
    }
}

// Covers core and module classes together. A caller must not add its own call of
// RunModuleClassRegistration, which would run the module lists a second time.
void RegisterCoreClasses()
{
    RegisterAll(kCoreClasses, std::size(kCoreClasses));
    RunModuleClassRegistration();
}

// RegisterCoreClasses does not lead here, so internal calls need this separate call.
void RegisterAllInternalCalls()
{
    // The project's own internal calls join here once the script interface registers them.
    RunModuleInternalCallRegistration();
}
