/*
 * Fills the installation records of the navigation, animation, terrain and 2D physics modules with
 * class registration functions and frame hooks. Most classes are registered as placeholders, so
 * their data can load without the module's own code. The hooks look up their manager or interface
 * on each call and do nothing while it is missing, which lets the real code register later than
 * the hook. The animation hooks also mark themselves idle when their lists are empty, and the
 * animation code gets its time through small functions that ask the time manager.
 */
#include "Runtime/Player/PlaceholderModules.h"
#include <cstddef>
#include <iterator>
#include "Runtime/Animation/Clip/Animation.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Clip/LegacyAnimation.h"
#include "Runtime/Animator/Component/AnimatorManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/NavMesh/Interface/NavigationFrameInterface.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Player/PlaceholderObject.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// The registration functions are static members without arguments, so built classes and
// placeholders fit in one table through this type.
typedef void (*RegisterModuleClassFunction)();

// Calls the functions in table order, so the order of a table below is the order in which its
// classes register.
void RegisterModuleClassList(const RegisterModuleClassFunction* functions, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        functions[i]();
}

// Each navigation class is a placeholder here; the navigation work itself is reached through
// NavigationModuleUpdate.
void RegisterNavigationModuleClasses()
{
    static const RegisterModuleClassFunction kClasses[] = {
        &PlaceholderClass<kClassID_NavMeshLayers>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_NavMesh>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_NavMeshAgent>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_NavMeshSettings>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_OffMeshLink>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_NavMeshObstacle>::RegisterClassCallbacks,
    };
    RegisterModuleClassList(kClasses, std::size(kClasses));
}


// A mixed table: Animation, AnimationClip and Motion register through their own classes, the
// controller, animator and avatar entries through placeholders. When a class gets built, its entry
// changes in place so that the order stays the same.
void RegisterAnimationModuleClasses()
{
    static const RegisterModuleClassFunction kClasses[] = {
        &Animation::RegisterClassCallbacks,
        &AnimationClip::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_RuntimeAnimatorController>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AnimatorController>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_Animator>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_Avatar>::RegisterClassCallbacks,
        &Motion::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_AnimatorOverrideController>::RegisterClassCallbacks,
    };
    RegisterModuleClassList(kClasses, std::size(kClasses));
}

// Unlike the other tables this one is not put into an installation record; it is reached through
// RegisterPhysicsClassesWithPlaceholders. Keep the order of the entries when editing, since the
// registration order follows it.
void RegisterPhysicsModuleClasses()
{
    static const RegisterModuleClassFunction kClasses[] = {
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
    RegisterModuleClassList(kClasses, std::size(kClasses));
}

// The terrain's collider is not in this table; it is registered with the physics classes.
void RegisterTerrainModuleClasses()
{
    static const RegisterModuleClassFunction kClasses[] = {
        &PlaceholderClass<kClassID_TerrainData>::RegisterClassCallbacks,
        &PlaceholderClass<kClassID_Tree>::RegisterClassCallbacks,
    };
    RegisterModuleClassList(kClasses, std::size(kClasses));
}

// Joints, colliders and the settings class are all placeholders in this table, while the stepping
// goes through the IPhysics2D hooks further down.
void RegisterPhysics2DModuleClasses()
{
    static const RegisterModuleClassFunction kClasses[] = {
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
    RegisterModuleClassList(kClasses, std::size(kClasses));
}

} // namespace

// The navigation manager lives in an area above the player and registers its step when the
// level manager's class starts; without it the frame does no navigation.
void NavigationModuleUpdate()
{
    // Fetched on each call, so a step registered after installation is picked up without changing
    // the hook.
    if (NavigationUpdateFunction update = GetNavigationUpdate())
        update();
}

void InstallNavigationModule(ModuleInstallation& installation)
{
    // Sets neither startup nor cleanup, as this module has no state of its own here to prepare or
    // release.
    installation.registerClasses = &RegisterNavigationModuleClasses;
    installation.hooks.navigationUpdate = &NavigationModuleUpdate;
}

namespace
{
// Handed to InitializeLegacyAnimation, so the animation code can ask for the time without knowing
// the time manager. Without a time manager the clock stands at 0.
double LegacyAnimationClock()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// Inside the fixed step the animate-physics list, else the frame list, at the step's time.
// With both lists empty the hook is marked idle until an animation joins one.
void UpdateLegacyAnimationsOfTheStep()
{
    const LegacyAnimationLists* lists = GetLegacyAnimationLists();
    // Both lists must be empty before the hook goes idle. If one animation sits in the frame list,
    // the hook stays active during fixed steps too, although the fixed list has nothing to do.
    if (lists == nullptr || (lists->frame.IsEmpty() && lists->fixed.IsEmpty()))
    {
        GetIdlePlayerLoopHooks().legacyAnimationUpdate = &UpdateLegacyAnimationsOfTheStep;
        return;
    }
    // IsInFixedStep picks the list to update. Without a time manager there is no time to sample
    // at, so the update is skipped and the hook is not marked idle.
    if (TimeManager* time = GetTimeManagerPtr())
        UpdateLegacyAnimations(time->GetCurTime(), time->IsInFixedStep());
}

float AnimatorFrameDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    // A step of 0 without a time manager means that no animator time passes.
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

float AnimatorFixedDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
}

float AnimatorRealDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    // The unscaled step is narrowed to float, the type the clock's functions return.
    return time != nullptr ? float(time->GetUnscaledDeltaTime()) : 0.0f;
}

float AnimatorTimeScale()
{
    TimeManager* time = GetTimeManagerPtr();
    // The fallback is 1 and not 0 as in the functions above, because a factor of 1 leaves a time
    // unchanged while 0 would stop it.
    return time != nullptr ? time->GetTimeScale() : 1.0f;
}

// The animator manager reads the step's times itself (the time manager's, through the clock).
// A phase whose list is empty marks its hook idle; the list's first animator wakes it.
void AnimatorFixedPhase1Hook(float)
{
    // The hook's float argument is unnamed and unused; it is there to match the hook's signature.
    const AnimatorManager* manager = GetAnimatorManagerPtr();
    // Looks at the physics list, while AnimatorPhase1Hook looks at the normal list, so one phase
    // can go idle while the other still runs.
    if (manager == nullptr || manager->GetPhysicsList().empty())
    {
        GetIdlePlayerLoopHooks().animatorFixedPhase1 = &AnimatorFixedPhase1Hook;
        return;
    }
    AnimatorManagerFixedPhase1();
}

void AnimatorPhase1Hook(float)
{
    const AnimatorManager* manager = GetAnimatorManagerPtr();
    // A missing manager counts as an empty list, so this hook goes idle before a manager exists.
    if (manager == nullptr || manager->GetNormalList().empty())
    {
        GetIdlePlayerLoopHooks().animatorPhase1 = &AnimatorPhase1Hook;
        return;
    }
    AnimatorManagerPhase1();
}

// Connects both animation systems to the time manager: the legacy one takes a single clock
// function, the animator a set of four. CleanupAnimationModule undoes the two steps in reverse.
void StartAnimationModule()
{
    InitializeLegacyAnimation(&LegacyAnimationClock);
    AnimatorClock clock;
    clock.deltaTime = &AnimatorFrameDeltaTime;
    clock.fixedDeltaTime = &AnimatorFixedDeltaTime;
    clock.realDeltaTime = &AnimatorRealDeltaTime;
    clock.timeScale = &AnimatorTimeScale;
    SetAnimatorClock(clock);
}

void CleanupAnimationModule()
{
    // A default clock replaces the four functions set at start-up, so the animator code no longer
    // calls into this module after clean-up.
    SetAnimatorClock(AnimatorClock());
    CleanupLegacyAnimation();
}
} // namespace

// The one record here with startup and cleanup functions, which must be installed together because
// the second undoes the first. The first-phase hooks go through the wrappers that can mark
// themselves idle; the second-phase hooks point straight at the animator manager's functions.
void InstallAnimationModule(ModuleInstallation& installation)
{
    installation.registerClasses = &RegisterAnimationModuleClasses;
    installation.startup = &StartAnimationModule;
    installation.cleanup = &CleanupAnimationModule;
    installation.hooks.legacyAnimationUpdate = &UpdateLegacyAnimationsOfTheStep;
    installation.hooks.animatorFixedPhase1 = &AnimatorFixedPhase1Hook;
    installation.hooks.animatorFixedPhase2 = &AnimatorManagerFixedPhase2;
    installation.hooks.animatorPhase1 = &AnimatorPhase1Hook;
    installation.hooks.animatorPhase2 = &AnimatorManagerPhase2;
}

// The built physics classes (Runtime/Physics/Module) take their placeholders' places.
void RegisterPhysicsClassesWithPlaceholders()
{
    // Gives other files a way to the table above, which is local to this file.
    RegisterPhysicsModuleClasses();
}

void InstallTerrainModule(ModuleInstallation& installation)
{
    // Classes are the whole installation: terrain adds no hook to the frame.
    installation.registerClasses = &RegisterTerrainModuleClasses;
}

// The 2D module lives above the player and registers its interface when its settings class
// starts: the frame's 2D hooks forward to it.
void Physics2DModuleFixedStep()
{
    // The interface is read on each step and not kept, since it can be set after the hook is
    // installed and cleared again later.
    if (IPhysics2D* physics = GetPhysics2DInterface())
        physics->Physics2DFixedStep();
}

void Physics2DModuleInterpolate()
{
    if (IPhysics2D* physics = GetPhysics2DInterface())
        physics->Interpolate2DBodies();
}

// The hooks are installed before an interface has to exist; until one is registered, a call costs
// a null test.
void InstallPhysics2DModule(ModuleInstallation& installation)
{
    installation.registerClasses = &RegisterPhysics2DModuleClasses;
    installation.hooks.physics2DFixedStep = &Physics2DModuleFixedStep;
    installation.hooks.physics2DInterpolate = &Physics2DModuleInterpolate;
}

